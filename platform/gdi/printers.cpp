// The printer catalogue: the PDF printer and the scheduler's queues, their device
// modes, and the drivers' capability answers.
#include <algorithm>
#include <cstring>

#include "platform/gdi/print_internal.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/module.h"

namespace gdi {

namespace {

// Gathers the printers a program can choose, answers capability questions about them and checks
// device modes against them. EnumPrinters takes the scheduler's queues, appends the PDF printer
// and passes each description through Complete, so papers, resolutions and a default mode are
// there before a caller reads them. FindPrinter, DefaultPrinterName and DeviceCapabilities start
// from a fresh enumeration and keep nothing between calls. ValidateDevMode lays a caller's mode
// over the printer's defaults, and the handle helpers move modes and names through global memory.
// The last error text is held per thread, so threads do not overwrite each other's.
thread_local std::string t_printError;

// Pages may not be smaller than an inch nor larger than the 16-bit device coordinates
// allow at the lowest resolution offered.
constexpr int kMinPaper = 254;    // tenths of a millimetre
// Must stay below 32768: paper sizes are kept in int16_t, and DC_MAXEXTENT packs the value into
// both 16-bit halves of its answer.
constexpr int kMaxPaper = 32000;  // 3.2 m

// Keep this ascending and keep 300 in it: ResolutionFor takes the first entry for draft and the
// last for high quality, while 300 is both its medium and the default of FillDefaults.
const std::vector<int16_t> kResolutions = {75, 100, 150, 200, 300, 600};

// The description as it stands before Complete: the default mode is not filled yet. With maxCopies
// at 1, ValidateDevMode refuses a request for 2 copies.
PrinterDescription PdfPrinter()
{
    PrinterDescription p;
    p.device = kPdfPrinterName;
    p.driver = kPdfDriver;
    p.port = "FILE:";
    p.makeAndModel = "PDF document";
    p.color = true;
    p.duplex = false;
    p.maxCopies = 1;
    for (const PaperKind& k : PaperKinds())
        p.papers.push_back(PaperSize{k.code, k.name, k.width, k.length});
    p.resolutions = kResolutions;
    return p;
}

// Builds the default mode from the description's first paper and its colour ability. The paper
// list must not be empty here, which is why Complete fills the papers first.
void FillDefaults(PrinterDescription& p)
{
    DEVMODE& d = p.defaults;
    d = DEVMODE{};
    // Copies one byte less than the field holds; the structure was cleared just before, so a
    // longer name is cut and still ends in a zero.
    std::strncpy(d.dmDeviceName, p.device.c_str(), sizeof d.dmDeviceName - 1);
    d.dmSize = sizeof(DEVMODE);
    d.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_COPIES | DM_DEFAULTSOURCE |
                 DM_PRINTQUALITY | DM_COLOR | DM_DUPLEX | DM_YRESOLUTION;
    const PaperSize& paper = p.papers.front();
    d.dmPaperSize = paper.code;
    d.dmPaperWidth = paper.width;
    d.dmPaperLength = paper.length;
    d.dmColor = p.color ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
    d.dmPrintQuality = d.dmYResolution = 300;
}

// Turns the symbolic DMRES_ qualities into dots per inch by the ends of the printer's list; other
// values pass through as a plain resolution. With kResolutions, DMRES_DRAFT gives 75 and
// DMRES_HIGH gives 600. The result is not checked here: ValidateDevMode looks it up in the list.
int16_t ResolutionFor(int16_t quality, const PrinterDescription& p)
{
    switch (quality) {
    case DMRES_DRAFT:
    case DMRES_LOW: return p.resolutions.front();
    case DMRES_MEDIUM: return 300;
    case DMRES_HIGH: return p.resolutions.back();
    default: return quality;
    }
}

// Returns false in each case, so a check can refuse and explain in one return statement. A null
// message drops the text.
bool Refuse(std::string* message, std::string text)
{
    if (message)
        *message = std::move(text);
    return false;
}

}  // namespace

// Built at the first call and kept for the program's life, so the pointers that PaperByCode and
// PaperBySize return into it stay valid. Sizes are portrait, in tenths of a millimetre: 8.5 inches
// is 8.5 * 254 = 2159.
const std::vector<PaperKind>& PaperKinds()
{
    static const std::vector<PaperKind> kinds = {
        {DMPAPER_LETTER, "Letter", "na_letter_8.5x11in", 2159, 2794},
        {DMPAPER_LEGAL, "Legal", "na_legal_8.5x14in", 2159, 3556},
        {DMPAPER_EXECUTIVE, "Executive", "na_executive_7.25x10.5in", 1842, 2667},
        {DMPAPER_TABLOID, "Tabloid", "na_ledger_11x17in", 2794, 4318},
        {DMPAPER_STATEMENT, "Statement", "na_invoice_5.5x8.5in", 1397, 2159},
        {DMPAPER_A3, "A3", "iso_a3_297x420mm", 2970, 4200},
        {DMPAPER_A4, "A4", "iso_a4_210x297mm", 2100, 2970},
        {DMPAPER_A5, "A5", "iso_a5_148x210mm", 1480, 2100},
        {DMPAPER_B4, "B4 (JIS)", "jis_b4_257x364mm", 2570, 3640},
        {DMPAPER_B5, "B5 (JIS)", "jis_b5_182x257mm", 1820, 2570},
        {DMPAPER_ENV_10, "Envelope #10", "na_number-10_4.125x9.5in", 1048, 2413},
        {DMPAPER_ENV_DL, "Envelope DL", "iso_dl_110x220mm", 1100, 2200},
        {DMPAPER_ENV_C5, "Envelope C5", "iso_c5_162x229mm", 1620, 2290},
        {DMPAPER_ENV_MONARCH, "Envelope Monarch", "na_monarch_3.875x7.5in", 984, 1905},
    };
    return kinds;
}

const PaperKind* PaperByCode(int16_t code)
{
    for (const PaperKind& k : PaperKinds())
        if (k.code == code)
            return &k;
    return nullptr;
}

// Matches within 1 mm on each side, and the first match in table order wins. 2150 by 2800 finds
// Letter (off by 9 and 6), while 2794 by 2159 finds nothing, because landscape sizes are not
// turned.
const PaperKind* PaperBySize(int width, int length)
{
    for (const PaperKind& k : PaperKinds())
        if (std::abs(k.width - width) <= 10 && std::abs(k.length - length) <= 10)
            return &k;
    return nullptr;
}

void SetPrintError(std::string message) { t_printError = std::move(message); }
void ClearPrintError() { t_printError.clear(); }
const std::string& LastPrintError() { return t_printError; }

namespace {

// Fills only what a description lacks, so values a queue brought along survive. The order matters:
// the default mode is made last because it reads the first paper.
void Complete(PrinterDescription& p)
{
    if (p.papers.empty())
        for (int16_t code : {DMPAPER_LETTER, DMPAPER_A4}) {
            // Both codes are in the table of PaperKinds, so the pointer is not null; a code added
            // to this loop must be in that table too.
            const PaperKind* k = PaperByCode(code);
            p.papers.push_back(PaperSize{k->code, k->name, k->width, k->length});
        }
    if (p.resolutions.empty())
        p.resolutions = kResolutions;
    // A dmSize of 0 marks a default mode that has not been set yet.
    if (p.defaults.dmSize == 0)
        FillDefaults(p);
}

}  // namespace

PrinterDescription PdfFilePrinter()
{
    PrinterDescription p = PdfPrinter();
    Complete(p);
    return p;
}

// A description's place carries meaning: the PDF printer must be pushed last, since out.back() is
// what becomes the default when no queue claims to be it. The scheduler's error text is dropped.
std::vector<PrinterDescription> EnumPrinters()
{
    std::vector<PrinterDescription> out;
    std::string error;
    cups::ListQueues(out, error);  // without a scheduler only the PDF printer is left
    out.push_back(PdfPrinter());
    bool anyDefault = false;
    for (PrinterDescription& p : out) {
        Complete(p);
        anyDefault = anyDefault || p.isDefault;
    }
    if (!anyDefault)
        out.back().isDefault = true;
    return out;
}

// Moves the match out of the temporary list, which lives until the loop ends. Each call lists the
// queues anew, so keep the result instead of asking repeatedly.
std::optional<PrinterDescription> FindPrinter(std::string_view device)
{
    for (PrinterDescription& p : EnumPrinters())
        if (p.device == device)
            return std::move(p);
    return std::nullopt;
}

std::string DefaultPrinterName()
{
    for (const PrinterDescription& p : EnumPrinters())
        if (p.isDefault)
            return p.device;
    return kPdfPrinterName;
}

HGLOBAL NewDevModeHandle(const DEVMODE& mode)
{
    HGLOBAL h = GlobalAlloc(GHND, sizeof(DEVMODE));
    if (auto* p = static_cast<DEVMODE*>(GlobalLock(h))) {
        *p = mode;
        p->dmSize = sizeof(DEVMODE);
        GlobalUnlock(h);
    }
    return h;
}

// Lays out the header and then the driver, device and port strings, each with its closing zero.
// The header holds 16-bit offsets from the start of the block, so a block over 65535 bytes is
// refused with a null handle. The caller owns the handle.
HGLOBAL NewDevNamesHandle(const PrinterDescription& printer)
{
    const std::string* names[] = {&printer.driver, &printer.device, &printer.port};
    size_t size = sizeof(DEVNAMES);
    for (const std::string* n : names)
        size += n->size() + 1;
    if (size > 0xFFFF)
        return HGLOBAL();
    HGLOBAL h = GlobalAlloc(GHND, static_cast<DWORD>(size));
    auto* bytes = static_cast<char*>(GlobalLock(h));
    if (!bytes)
        return h;
    // The header is put together in a local and copied in at the end, when the three offsets are
    // known.
    DEVNAMES head{};
    WORD* offsets[] = {&head.wDriverOffset, &head.wDeviceOffset, &head.wOutputOffset};
    size_t at = sizeof(DEVNAMES);
    for (int i = 0; i < 3; ++i) {
        *offsets[i] = static_cast<WORD>(at);
        std::memcpy(bytes + at, names[i]->c_str(), names[i]->size() + 1);
        at += names[i]->size() + 1;
    }
    head.wDefault = printer.isDefault ? DN_DEFAULTPRN : 0;
    std::memcpy(bytes, &head, sizeof head);
    GlobalUnlock(h);
    return h;
}

// Copies the names out of a block that may come from the program, checking each offset before use.
// After a false return, out may already hold the names that passed before the failing one.
bool ReadDevNames(HGLOBAL devNames, DeviceNames& out)
{
    DWORD size = GlobalSize(devNames);
    const auto* bytes = static_cast<const char*>(GlobalLock(devNames));
    if (!bytes)
        return false;
    // A block shorter than the header leaves head zeroed and skips the loop, but still reaches the
    // unlock below.
    bool ok = size >= sizeof(DEVNAMES);
    DEVNAMES head{};
    if (ok)
        std::memcpy(&head, bytes, sizeof head);
    std::string* fields[] = {&out.driver, &out.device, &out.port};
    WORD offsets[] = {head.wDriverOffset, head.wDeviceOffset, head.wOutputOffset};
    for (int i = 0; ok && i < 3; ++i) {
        // Each string must start past the header and end inside the block.
        ok = offsets[i] >= sizeof(DEVNAMES) && offsets[i] < size &&
             std::memchr(bytes + offsets[i], 0, size - offsets[i]) != nullptr;
        if (ok)
            *fields[i] = bytes + offsets[i];
    }
    out.isDefault = ok && (head.wDefault & DN_DEFAULTPRN) != 0;
    GlobalUnlock(devNames);
    return ok;
}

// Starts from the printer's defaults and takes over only the fields that dmFields names. A null
// mode therefore yields the plain defaults. After a refusal, out holds the fields accepted so far
// and should not be used as a mode.
bool ValidateDevMode(const PrinterDescription& printer, const DEVMODE* in, DEVMODE& out, std::string* message)
{
    out = printer.defaults;
    if (!in)
        return true;
    DWORD f = in->dmFields;
    if (f & DM_ORIENTATION) {
        if (in->dmOrientation != DMORIENT_PORTRAIT && in->dmOrientation != DMORIENT_LANDSCAPE)
            return Refuse(message, "The orientation " + std::to_string(in->dmOrientation) + " is not known.");
        out.dmOrientation = in->dmOrientation;
    }
    if (f & DM_PAPERSIZE) {
        // A listed code brings its own width and length. An unlisted one passes only as
        // DMPAPER_USER with both measures given, because there is nothing else to take the size
        // from.
        auto it = std::find_if(printer.papers.begin(), printer.papers.end(),
                               [&](const PaperSize& p) { return p.code == in->dmPaperSize; });
        if (it != printer.papers.end()) {
            out.dmPaperSize = it->code;
            out.dmPaperWidth = it->width;
            out.dmPaperLength = it->length;
        } else if (in->dmPaperSize != DMPAPER_USER || !(f & DM_PAPERWIDTH) || !(f & DM_PAPERLENGTH)) {
            return Refuse(message, "The printer \"" + printer.device + "\" has no paper of size " +
                                       std::to_string(in->dmPaperSize) + ".");
        } else {
            out.dmPaperSize = DMPAPER_USER;
        }
    }
    // A length or width of its own overrides the paper's.
    if (f & DM_PAPERWIDTH)
        out.dmPaperWidth = in->dmPaperWidth;
    if (f & DM_PAPERLENGTH)
        out.dmPaperLength = in->dmPaperLength;
    if (f & (DM_PAPERWIDTH | DM_PAPERLENGTH)) {
        if (out.dmPaperWidth < kMinPaper || out.dmPaperLength < kMinPaper || out.dmPaperWidth > kMaxPaper ||
            out.dmPaperLength > kMaxPaper)
            return Refuse(message, "A page of " + std::to_string(out.dmPaperWidth / 10) + " by " +
                                       std::to_string(out.dmPaperLength / 10) + " mm cannot be printed.");
        // Keeps the paper's code only while the final size is within 1 mm of it. A4 (2100 wide)
        // with a width of 2000 is 100 off and becomes DMPAPER_USER, so code and size cannot
        // contradict each other.
        if (out.dmPaperSize != DMPAPER_USER) {
            const PaperKind* k = PaperByCode(out.dmPaperSize);
            if (!k || std::abs(k->width - out.dmPaperWidth) > 10 || std::abs(k->length - out.dmPaperLength) > 10)
                out.dmPaperSize = DMPAPER_USER;
        }
    }
    if (f & DM_COPIES) {
        if (in->dmCopies < 1 || in->dmCopies > printer.maxCopies)
            return Refuse(message, "The printer \"" + printer.device + "\" prints 1 to " +
                                       std::to_string(printer.maxCopies) + " copies, not " +
                                       std::to_string(in->dmCopies) + ".");
        out.dmCopies = in->dmCopies;
    }
    if (f & DM_DEFAULTSOURCE)
        out.dmDefaultSource = in->dmDefaultSource;
    if (f & DM_PRINTQUALITY) {
        int16_t x = ResolutionFor(in->dmPrintQuality, printer);
        // Without a positive vertical resolution of its own, the mode prints at the same
        // resolution both ways. Both values must be in the printer's list.
        int16_t y = (f & DM_YRESOLUTION) && in->dmYResolution > 0 ? in->dmYResolution : x;
        for (int16_t r : {x, y})
            if (std::find(printer.resolutions.begin(), printer.resolutions.end(), r) == printer.resolutions.end())
                return Refuse(message, "The printer \"" + printer.device + "\" cannot print at " + std::to_string(r) +
                                           " dots per inch.");
        out.dmPrintQuality = x;
        out.dmYResolution = y;
    }
    if (f & DM_COLOR) {
        if (in->dmColor != DMCOLOR_MONOCHROME && in->dmColor != DMCOLOR_COLOR)
            return Refuse(message, "The colour setting " + std::to_string(in->dmColor) + " is not known.");
        // Colour on a monochrome printer is lowered, not refused; duplex below is treated the same
        // way. Only values outside the known range fail.
        out.dmColor = printer.color ? in->dmColor : DMCOLOR_MONOCHROME;
    }
    if (f & DM_DUPLEX) {
        if (in->dmDuplex < DMDUP_SIMPLEX || in->dmDuplex > DMDUP_HORIZONTAL)
            return Refuse(message, "The double-sided setting " + std::to_string(in->dmDuplex) + " is not known.");
        out.dmDuplex = printer.duplex ? in->dmDuplex : DMDUP_SIMPLEX;
    }
    return true;
}

}  // namespace gdi

using namespace gdi;

// Answers -1 for an unknown device or index. The list queries return the number of entries and
// write them only when output is given, so a caller asks once for the count, provides the room and
// asks again.
DWORD DeviceCapabilities(LPCSTR device, LPCSTR, WORD index, LPSTR output, const DEVMODE* mode)
{
    if (!device)
        return DWORD(-1);
    std::optional<PrinterDescription> p = FindPrinter(device);
    if (!p)
        return DWORD(-1);
    // A mode the printer refuses is replaced by the defaults, so the version answers below have
    // something to read.
    DEVMODE dm;
    if (!ValidateDevMode(*p, mode, dm, nullptr))
        dm = p->defaults;
    // The index and the item go to put, which copies by memcpy because output is a plain byte
    // buffer with no promised alignment.
    auto list = [&](const auto& items, auto put) -> DWORD {
        if (output)
            for (size_t i = 0; i < items.size(); ++i)
                put(i, items[i]);
        return static_cast<DWORD>(items.size());
    };
    switch (index) {
    case DC_FIELDS: return p->defaults.dmFields;
    case DC_PAPERS:
        return list(p->papers, [&](size_t i, const PaperSize& s) {
            WORD v = static_cast<WORD>(s.code);
            std::memcpy(output + 2 * i, &v, 2);
        });
    case DC_PAPERSIZE:
        return list(p->papers, [&](size_t i, const PaperSize& s) {
            POINT v{s.width, s.length};
            std::memcpy(output + sizeof(POINT) * i, &v, sizeof v);
        });
    case DC_PAPERNAMES:
        return list(p->papers, [&](size_t i, const PaperSize& s) {
            // Names sit in fixed cells of 64 bytes; clearing the cell and copying at most 63 keeps
            // the closing zero.
            std::memset(output + 64 * i, 0, 64);
            std::strncpy(output + 64 * i, s.name.c_str(), 63);
        });
    case DC_MINEXTENT: return MAKELONG(kMinPaper, kMinPaper);
    case DC_MAXEXTENT: return MAKELONG(kMaxPaper, kMaxPaper);
    case DC_BINS:
        if (output) {
            WORD v = static_cast<WORD>(DMBIN_AUTO);
            std::memcpy(output, &v, 2);
        }
        return 1;
    case DC_BINNAMES:
        if (output) {
            std::memset(output, 0, 24);
            std::strncpy(output, "Automatic", 23);
        }
        return 1;
    case DC_DUPLEX: return p->duplex ? 1 : 0;
    case DC_SIZE: return sizeof(DEVMODE);
    case DC_EXTRA: return 0;
    case DC_VERSION: return dm.dmSpecVersion;
    case DC_DRIVER: return dm.dmDriverVersion;
    case DC_ENUMRESOLUTIONS:
        return list(p->resolutions, [&](size_t i, int16_t r) {
            LONG v[2] = {r, r};
            std::memcpy(output + sizeof v * i, v, sizeof v);
        });
    case DC_ORIENTATION: return 90;
    case DC_COPIES: return static_cast<DWORD>(p->maxCopies);
    default: return DWORD(-1);
    }
}

namespace {

// The drivers' modules, as the program loads them by name to ask for capabilities.
const bool kDriverModulesRegistered = [] {
    // The names are the two driver names with .DRV added, and both lead to the same function,
    // which tells the printers apart by device name.
    for (const char* name : {"CUPS.DRV", "PDFFILE.DRV"})
        RegisterBuiltinModule(name, {{"DeviceCapabilities", 0, reinterpret_cast<FARPROC>(&::DeviceCapabilities)}});
    return true;
}();

}  // namespace
