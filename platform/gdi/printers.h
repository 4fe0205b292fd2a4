// The printers the layer knows: the queues of the print scheduler (driver "CUPS") and
// the "print to PDF file" printer (driver "PDFFILE"), which is always there. The print
// dialogs list them from here; CreateDC takes their driver, device and port names.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/winprint.h"

namespace gdi {

constexpr const char* kPdfDriver = "PDFFILE";
constexpr const char* kPdfPrinterName = "print to PDF file";
constexpr const char* kCupsDriver = "CUPS";

struct PaperSize {
    int16_t code = DMPAPER_USER;  // DMPAPER_ value, DMPAPER_USER for sizes without one
    std::string name;             // as shown: "Letter", "A4", ...
    int16_t width = 0;            // tenths of a millimetre, portrait
    int16_t length = 0;
    // Unprintable borders, tenths of a millimetre.
    int16_t left = 0, top = 0, right = 0, bottom = 0;
};

struct PrinterDescription {
    std::string device;  // the name shown and passed to CreateDC
    std::string driver;  // kCupsDriver or kPdfDriver
    std::string port;    // the queue's name or "FILE:"
    std::string makeAndModel;
    std::string location;
    bool isDefault = false;
    bool color = true;
    bool duplex = false;
    bool acceptingJobs = true;
    bool stopped = false;
    std::string stateMessage;
    int16_t maxCopies = 999;
    std::vector<PaperSize> papers;     // never empty
    std::vector<int16_t> resolutions;  // dots per inch, the same in both directions
    DEVMODE defaults;                  // every field filled, dmFields says which
};

// Every printer, the default one marked: the scheduler's default queue, else the PDF
// printer. Queues come first in the scheduler's order; the PDF printer is last.
std::vector<PrinterDescription> EnumPrinters();
// The printer of that device name (compared exactly), none when unknown.
std::optional<PrinterDescription> FindPrinter(std::string_view device);
std::string DefaultPrinterName();

// Checks a device mode against a printer: fills the fields it leaves out from the
// printer's defaults and refuses impossible values (sizes, copies, resolution). The
// message says what was refused.
bool ValidateDevMode(const PrinterDescription& printer, const DEVMODE* in, DEVMODE& out, std::string* message);

// Fresh global blocks for the print dialogs' hDevMode and hDevNames: a DEVMODE, and a
// DEVNAMES header followed by the driver, device and port strings (DN_DEFAULTPRN when
// the printer is the default). Null when out of memory.
HGLOBAL NewDevModeHandle(const DEVMODE& mode);
HGLOBAL NewDevNamesHandle(const PrinterDescription& printer);
// The three names of a DEVNAMES block; false for a null, too short or damaged block.
struct DeviceNames {
    std::string driver, device, port;
    bool isDefault = false;
};
bool ReadDevNames(HGLOBAL devNames, DeviceNames& out);

// The last printing failure of this thread (creating a printer context, starting,
// ending or aborting a document) in words the program can show; empty after success.
const std::string& LastPrintError();

// What became of a job handed to a queue.
enum class JobState { Unknown, Pending, Held, Processing, Stopped, Canceled, Aborted, Completed };
struct JobStatus {
    JobState state = JobState::Unknown;
    std::string message;
};
// The scheduler's job id of the last document ended on this context (0 for the PDF
// printer and before any job).
int LastJobId(HDC hdc);
JobStatus QueryJob(std::string_view queue, int jobId);

// Splits the pages of a printer context into bands of that many rows (rounded up to a
// multiple of 8, so brush patterns keep their phase); 0 gives whole pages unless a page
// buffer would be too large. RASTERCAPS then has RC_BANDING and pages are drawn band by
// band through NEXTBAND; StartPage still draws a page whole.
void SetPrinterBandHeight(HDC hdc, int rows);

}  // namespace gdi
