// Inside the printing code: the paper table, the scheduler's side and the hooks the
// device-context code calls for printer contexts.
#pragma once

#include <string>
#include <vector>

#include "platform/gdi/dc_internal.h"
#include "platform/gdi/printers.h"

namespace gdi {

// Known paper: DEVMODE code, shown name, the scheduler's media name, portrait size in
// tenths of a millimetre.
struct PaperKind {
    int16_t code;
    const char* name;
    const char* media;
    int16_t width;
    int16_t length;
};
const std::vector<PaperKind>& PaperKinds();
// The known paper of that code, or of that size within a millimetre; null when none.
const PaperKind* PaperByCode(int16_t code);
const PaperKind* PaperBySize(int width, int length);

// The PDF printer without asking the scheduler (its default flag is not known).
PrinterDescription PdfFilePrinter();

void SetPrintError(std::string message);
void ClearPrintError();

// The scheduler. Each call opens its own connection to the server the environment
// names (CUPS_SERVER), so a test's scheduler is found; a scheduler that is not
// running answers at once with an error.
namespace cups {
// The queues with their descriptions; false with a message when the scheduler
// cannot be reached.
bool ListQueues(std::vector<PrinterDescription>& out, std::string& error);
// Whether the queue exists, runs and takes jobs now.
bool QueueReady(const std::string& queue, std::string& error);
struct JobOptions {
    int copies = 1;
    std::string media;  // the scheduler's media name; empty = the queue's default
    int16_t duplex = DMDUP_SIMPLEX;
    bool color = true;
};
// Hands a PDF file to the queue as one job: the job id, or 0 with a message.
int SubmitPdf(const std::string& queue, const std::string& path, const std::string& title, const JobOptions& options,
              std::string& error);
JobStatus Job(const std::string& queue, int jobId);
}  // namespace cups

}  // namespace gdi
