// Printer contexts: pages drawn by the raster engine at the printer's resolution, whole
// or in bands, written to a PDF document of their pictures. The document is written to a
// temporary file beside its target (the chosen file, or a spool file for a queue) and
// only an ended document is moved into place or handed to the queue; every failure
// aborts the document, so no job stays open and no half file is left.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "platform/gdi/pdfwriter.h"
#include "platform/gdi/print_internal.h"
#include "platform/kernel/dosfs.h"

namespace gdi {

namespace {

// Above this a page buffer is split into bands.
constexpr int64_t kMaxPageBytes = 64ll << 20;

// How far, in device pixels, a picture stays inside its pixels' edges.
constexpr double kEdge = 1.0 / 256;

enum class DocState { None, Started, InPage };

// The page of the current device mode in device pixels. Device (0, 0) is the top left
// corner of the printable area.
struct Geometry {
    int dpiX = 300, dpiY = 300;
    int paperW = 0, paperH = 0;
    int offX = 0, offY = 0;
    int width = 0, height = 0;
};

int TenthsToPixels(int tenthsMm, int dpi)
{
    return static_cast<int>((static_cast<int64_t>(tenthsMm) * dpi + 127) / 254);
}

bool IsDiskFull(int err) { return err == ENOSPC || err == EFBIG || err == EDQUOT; }

// Writes the PDF document on a thread of its own, so that pictures are compressed and
// written while the next band is drawn. Once open, only that thread touches the document;
// the drawing thread hands it finished band pictures and page ends. What is queued is
// bounded (the drawing waits while the pictures queued pass kMaxQueuedBytes), and every
// picture is written when it is taken: the job's memory is the band's, not the page's.
class PdfWriter {
public:
    using Op = std::function<void(PdfDocumentWriter&)>;
    static constexpr size_t kMaxQueuedBytes = 8u << 20;

    ~PdfWriter() { Close(); }

    bool Open(PdfDocumentWriter::Sink sink, double width, double height, const std::string& title)
    {
        m_document = std::make_unique<PdfDocumentWriter>(std::move(sink), title);
        m_document->SetPageSize(width, height);
        m_failed = m_document->Failed();
        if (m_failed)
            return false;
        m_stop = false;
        m_thread = std::thread([this] { Run(); });
        return true;
    }

    // `bytes`: what the step holds until it is done (its picture).
    void Post(Op op, bool pageEnd = false, size_t bytes = 0)
    {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [&] { return m_queuedBytes <= kMaxQueuedBytes || m_failed || !m_thread.joinable(); });
        m_ops.push_back(Item{std::move(op), pageEnd, bytes});
        m_queuedBytes += bytes;
        if (pageEnd)
            ++m_pages;
        m_wake.notify_all();
    }

    // Waits until at most `pages` page ends are still to be written.
    void WaitPages(int pages)
    {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [&] { return m_pages <= pages || m_failed; });
    }

    bool Failure()
    {
        std::lock_guard lock(m_mutex);
        return m_failed;
    }

    // Writes what is left and ends the document; false when it could not be written.
    bool Finish()
    {
        Join(false);
        if (!m_document)
            return false;
        if (!m_failed)
            m_failed = !m_document->Finish();
        Close();
        return !m_failed;
    }

    // Drops what is queued and the document.
    void Close()
    {
        Join(true);
        m_document.reset();
    }

private:
    struct Item {
        Op op;
        bool pageEnd;
        size_t bytes;
    };

    void Run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stop || !m_ops.empty(); });
            if (m_ops.empty() || (m_stop && m_drop))
                break;
            Item item = std::move(m_ops.front());
            m_ops.pop_front();
            bool failed = m_failed;
            lock.unlock();
            if (!failed) {
                item.op(*m_document);  // after a failure the rest is only dropped
                failed = m_document->Failed();
            }
            item.op = nullptr;
            lock.lock();
            m_failed = m_failed || failed;
            m_queuedBytes -= item.bytes;
            if (item.pageEnd)
                --m_pages;
            m_done.notify_all();
        }
        m_ops.clear();
        m_queuedBytes = 0;
        m_done.notify_all();
    }

    void Join(bool drop)
    {
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
            m_drop = drop;
            m_wake.notify_all();
        }
        m_thread.join();
        m_ops.clear();
        m_pages = 0;
        m_queuedBytes = 0;
    }

    std::unique_ptr<PdfDocumentWriter> m_document;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    std::deque<Item> m_ops;
    int m_pages = 0;
    size_t m_queuedBytes = 0;
    bool m_stop = false, m_drop = false, m_failed = false;
};

class PrinterContext : public DeviceContext {
public:
    PrinterContext(PrinterDescription p, const DEVMODE& m, std::string portName, bool infoOnly)
        : DeviceContext(DcKind::Printer), printer(std::move(p)), port(std::move(portName)), info(infoOnly)
    {
        SetMode(m);
    }
    ~PrinterContext() override { Abort(); }

    PrinterDescription printer;
    DEVMODE mode;
    std::string port;
    bool info;
    Geometry geo;
    int bandRowsWanted = 0;  // 0 = whole pages unless they are too big
    ABORTPROC abortProc = nullptr;
    int copies = 1;
    int lastJobId = 0;

    void SetMode(const DEVMODE& m)
    {
        mode = m;
        copies = m.dmCopies;
        geo.dpiX = m.dmPrintQuality;
        geo.dpiY = m.dmYResolution;
        PaperSize margins;
        for (const PaperSize& s : printer.papers)
            if (s.code == m.dmPaperSize && s.code != DMPAPER_USER)
                margins = s;
        int w = m.dmPaperWidth, l = m.dmPaperLength;
        int left = margins.left, top = margins.top, right = margins.right, bottom = margins.bottom;
        if (m.dmOrientation == DMORIENT_LANDSCAPE) {
            // Turned a quarter counter-clockwise: the portrait top edge is now on the left.
            std::swap(w, l);
            int pl = left, pt = top, pr = right, pb = bottom;
            left = pt, top = pr, right = pb, bottom = pl;
        }
        geo.paperW = TenthsToPixels(w, geo.dpiX);
        geo.paperH = TenthsToPixels(l, geo.dpiY);
        geo.offX = TenthsToPixels(left, geo.dpiX);
        geo.offY = TenthsToPixels(top, geo.dpiY);
        geo.width = std::max(1, geo.paperW - geo.offX - TenthsToPixels(right, geo.dpiX));
        geo.height = std::max(1, geo.paperH - geo.offY - TenthsToPixels(bottom, geo.dpiY));
    }

    int Bpp() const { return mode.dmColor == DMCOLOR_MONOCHROME ? 1 : 24; }

    int BandRows() const
    {
        int rows = geo.height;
        if (bandRowsWanted > 0) {
            rows = (bandRowsWanted + 7) / 8 * 8;  // patterns keep their phase across bands
        } else {
            int64_t stride = Surface::StrideFor(geo.width, Bpp(), 4);
            if (stride * geo.height > kMaxPageBytes)
                rows = static_cast<int>(kMaxPageBytes / stride) / 8 * 8;
        }
        return std::clamp(rows, 1, geo.height);
    }
    bool Banding() const { return BandRows() < geo.height; }

    // ---- the document ----

    DocState state = DocState::None;
    bool pageBanded = false;
    int bandTop = 0, bandRows = 0;
    std::string title, target, temp;
    int fd = -1;
    std::atomic<int> writeErrno = 0;  // set by the writer's thread
    PdfWriter writer;

    // The document comes in many small pieces (every object's header and end): they are
    // gathered and written in large blocks. Only the writer's thread fills the buffer;
    // the rest is written once that thread has ended.
    static constexpr size_t kWriteBlock = 1 << 18;
    std::vector<unsigned char> pending;

    bool WriteOut(const unsigned char* data, size_t length)
    {
        while (length > 0) {
            ssize_t n = ::write(fd, data, length);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                writeErrno = n < 0 ? errno : ENOSPC;
                return false;
            }
            data += n;
            length -= static_cast<size_t>(n);
        }
        return true;
    }

    bool FlushPending()
    {
        bool ok = WriteOut(pending.data(), pending.size());
        pending.clear();
        return ok;
    }

    bool Write(const unsigned char* data, size_t length)
    {
        if (pending.size() + length > kWriteBlock && !FlushPending())
            return false;
        if (length >= kWriteBlock)
            return WriteOut(data, length);
        pending.insert(pending.end(), data, data + length);
        return true;
    }

    // Fails the document: everything is dropped and the code returned.
    int Fail(int code, std::string message)
    {
        Abort();
        SetPrintError(std::move(message));
        return code;
    }

    int WriteFailure()
    {
        if (IsDiskFull(writeErrno))
            return Fail(SP_OUTOFDISK, "The disk is full: the printed document could not be written.");
        return Fail(SP_ERROR, std::string("The printed document could not be written: ") +
                                  (writeErrno ? std::strerror(writeErrno) : "out of memory") +
                                  ".");
    }

    bool PdfFailed() { return writeErrno != 0 || writer.Failure(); }

    void Abort()
    {
        writer.Close();
        pending.clear();
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        if (!temp.empty())
            ::unlink(temp.c_str());
        temp.clear();
        state = DocState::None;
    }

    // Asks the abort procedure; false when it said stop (the document is then aborted).
    bool Continue()
    {
        if (!abortProc || abortProc(HDC(Handle()), 0))
            return true;
        Abort();
        SetPrintError("The print job was cancelled.");
        return false;
    }

    std::string OutputFile(const DOCINFO* doc) const
    {
        std::string name = doc && doc->lpszOutput ? doc->lpszOutput : "";
        if (name.empty() && port != "FILE:" && !port.empty())
            name = port;
        if (name.empty()) {
            // No file chosen: the title in the documents folder, never over an existing file.
            const char* dir = std::getenv("XDG_DOCUMENTS_DIR");
            if (!dir || !*dir)
                dir = std::getenv("HOME");
            std::string base = std::string(dir && *dir ? dir : ".") + "/";
            std::string stem;
            for (char c : title)
                stem += (c == '/' || c == '\\' || c == ':' || c < ' ') ? '_' : c;
            if (stem.empty())
                stem = "document";
            name = base + stem + ".pdf";
            for (int i = 2; ::access(name.c_str(), F_OK) == 0; ++i)
                name = base + stem + " (" + std::to_string(i) + ").pdf";
            return name;
        }
        return DosPathToHost(name);
    }

    int StartDocument(const DOCINFO* doc)
    {
        ClearPrintError();
        if (info)
            return Fail(SP_ERROR, "An information context cannot print.");
        if (state != DocState::None)
            return Fail(SP_ERROR, "A document is already being printed.");
        title = doc && doc->lpszDocName ? doc->lpszDocName : "";
        lastJobId = 0;
        std::string error;
        if (printer.driver == kCupsDriver) {
            if (!cups::QueueReady(port, error))
                return Fail(SP_ERROR, error);
            const char* tmp = std::getenv("TMPDIR");
            target.clear();
            temp = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvprint-XXXXXX";
        } else {
            target = OutputFile(doc);
            if (target.empty())
                return Fail(SP_ERROR, "The PDF file's name cannot be used.");
            size_t slash = target.rfind('/');
            std::string dir = slash == std::string::npos ? "." : target.substr(0, slash);
            std::string leaf = slash == std::string::npos ? target : target.substr(slash + 1);
            temp = dir + "/." + leaf + "-XXXXXX";
        }
        std::vector<char> pattern(temp.begin(), temp.end());
        pattern.push_back(0);
        fd = ::mkstemp(pattern.data());
        if (fd < 0) {
            int err = errno;
            temp.clear();
            return Fail(IsDiskFull(err) ? SP_OUTOFDISK : SP_ERROR,
                        "The printed document cannot be written: " + std::string(std::strerror(err)) + ".");
        }
        temp = pattern.data();
        writeErrno = 0;
        pending.clear();
        pending.reserve(kWriteBlock);
        if (!writer.Open([this](const unsigned char* data, size_t length) { return Write(data, length); }, geo.paperW * 72.0 / geo.dpiX, geo.paperH * 72.0 / geo.dpiY, title))
            return WriteFailure();
        state = DocState::Started;
        return 1;
    }

    // Clears the buffer for the band (or page) from row `top`, `rows` rows high.
    bool StartBand(int top, int rows)
    {
        Surface& s = OwnSurface();
        if (s.Width() != geo.width || s.Height() != rows || s.Bpp() != Bpp()) {
            if (!s.Allocate(geo.width, rows, Bpp(), 4))
                return false;
        }
        std::memset(s.Bits(), 0xFF, s.ByteSize());  // white paper
        bandTop = top;
        bandRows = rows;
        SetOrigin(POINT{0, -top});
        return true;
    }

    int BeginPage(bool banded)
    {
        if (state == DocState::None)
            return Fail(SP_ERROR, "No document was started.");
        if (state == DocState::InPage)
            return Fail(SP_ERROR, "A page was started twice.");
        pageBanded = banded;
        double w = geo.paperW * 72.0 / geo.dpiX, h = geo.paperH * 72.0 / geo.dpiY;
        writer.Post([w, h](PdfDocumentWriter& pdf) { pdf.SetPageSize(w, h); });
        if (!StartBand(0, banded ? BandRows() : geo.height))
            return Fail(SP_OUTOFMEMORY, "There is not enough memory for a printed page.");
        state = DocState::InPage;
        return 1;
    }

    // The buffer's rows that lie on the page, drawn into the PDF page as one picture cut to
    // the rows and columns that hold ink (white paper is left out). One picture a band, not
    // several side by side: a reader that draws the page at another resolution than the
    // printer's stretches each picture to the pixels its edges touch, so pictures side by side
    // would each be stretched their own way, and a line across them would step and break at
    // their seams.
    void EmitBand()
    {
        Surface& s = OwnSurface();
        const int rows = std::min(bandRows, geo.height - bandTop);
        const bool colour = s.Bpp() == 24;
        const int rowBytes = colour ? geo.width * 3 : (geo.width + 7) / 8;
        int first = rowBytes, last = -1;  // bytes that are not white
        int top = rows, bottom = 0;       // rows that are not
        for (int y = 0; y < rows; ++y) {
            const uint8_t* in = s.Row(y);
            int a = 0;
            while (a < rowBytes && in[a] == 0xFF)
                ++a;
            if (a == rowBytes)
                continue;
            int b = rowBytes - 1;
            while (b > a && in[b] == 0xFF)
                --b;
            first = std::min(first, a);
            last = std::max(last, b);
            top = std::min(top, y);
            bottom = y + 1;
        }
        if (last < first)
            return;
        const int x0 = colour ? first / 3 : first * 8;
        const int x1 = colour ? last / 3 + 1 : std::min(geo.width, last * 8 + 8);
        EmitStrip(x0, top, x1 - x0, bottom - top);
    }

    // The strip's pixels as the document's picture takes them (red, green, blue; or the bits
    // as they are, 1 white), placed with a hair inside the pixel grid on every side: readers
    // that give a picture every pixel its edges touch (poppler does) then draw it at exactly
    // its own size, without resampling, whatever the rounding of the page's coordinates.
    void EmitStrip(int x0, int y0, int width, int rows)
    {
        Surface& s = OwnSurface();
        const bool colour = s.Bpp() == 24;
        const size_t rowBytes = colour ? static_cast<size_t>(width) * 3 : (static_cast<size_t>(width) + 7) / 8;
        auto picture = std::make_shared<std::vector<uint8_t>>();
        try {
            picture->resize(rowBytes * static_cast<size_t>(rows));
        } catch (const std::bad_alloc&) {
            writeErrno = ENOMEM;
            return;
        }
        for (int y = 0; y < rows; ++y) {
            const uint8_t* row = s.Row(y0 + y);
            uint8_t* out = picture->data() + rowBytes * static_cast<size_t>(y);
            if (colour) {
                const uint8_t* in = row + 3 * x0;
                for (int x = 0; x < width; ++x, in += 3, out += 3)
                    out[0] = in[2], out[1] = in[1], out[2] = in[0];
            } else {
                std::memcpy(out, row + x0 / 8, rowBytes);  // strips start on a byte
            }
        }
        const Geometry g = geo;
        const double sx = 72.0 / g.dpiX, sy = 72.0 / g.dpiY;
        const double left = (g.offX + x0 + kEdge) * sx, top = (g.offY + bandTop + y0 + kEdge) * sy;
        const double w = (width - 2 * kEdge) * sx, h = (rows - 2 * kEdge) * sy;
        const int bits = colour ? 8 : 1;
        // The picture goes with the step, so a dropped step frees it too.
        writer.Post([picture, width, rows, bits, left, top, w, h](PdfDocumentWriter& pdf) {
            pdf.AddPicture(picture->data(), width, rows, bits, left, top, w, h);
        }, false, picture->size());
    }

    int FinishPage()
    {
        writer.Post([](PdfDocumentWriter& pdf) { pdf.EndPage(); }, true);
        writer.WaitPages(1);  // the page before is written; this one may still be
        state = DocState::Started;
        if (PdfFailed())
            return WriteFailure();
        if (!Continue())
            return SP_APPABORT;
        return 1;
    }

    int EndPageNow()
    {
        if (state != DocState::InPage)
            return Fail(SP_ERROR, "No page was started.");
        EmitBand();
        return FinishPage();
    }

    // NEXTBAND: the first call of a page starts it; each later one puts the band drawn
    // on the page and gives the next; an empty band means the page is done.
    int NextBand(RECT* band)
    {
        if (state == DocState::Started) {
            int r = BeginPage(true);
            if (r < 0)
                return r;
        } else if (state != DocState::InPage) {
            return Fail(SP_ERROR, "No document was started.");
        } else {
            EmitBand();
            if (PdfFailed())
                return WriteFailure();
            int next = bandTop + bandRows;
            if (next >= geo.height) {
                if (band)
                    *band = RECT{};
                return FinishPage();
            }
            if (!Continue())
                return SP_APPABORT;
            if (!StartBand(next, bandRows))
                return Fail(SP_OUTOFMEMORY, "There is not enough memory for a band.");
        }
        if (band)
            *band = RECT{0, bandTop, geo.width, std::min(bandTop + bandRows, geo.height)};
        return 1;
    }

    int EndDocument()
    {
        if (state == DocState::InPage)
            return Fail(SP_ERROR, "The document ended inside a page.");
        if (state != DocState::Started)
            return Fail(SP_ERROR, "No document was started.");
        if (!Continue())
            return SP_APPABORT;
        const bool finished = writer.Finish();
        if (!finished || writeErrno || !FlushPending())
            return WriteFailure();
        if (::fsync(fd) != 0 || ::close(fd) != 0) {
            fd = -1;
            writeErrno = errno;
            return WriteFailure();
        }
        fd = -1;
        if (printer.driver == kCupsDriver) {
            std::string error;
            cups::JobOptions options;
            options.copies = copies;
            if (const PaperKind* k = PaperByCode(mode.dmPaperSize))
                options.media = k->media;
            options.duplex = mode.dmDuplex;
            options.color = mode.dmColor != DMCOLOR_MONOCHROME;
            // The queue may have stopped while the pages were drawn.
            int id = cups::QueueReady(port, error) ? cups::SubmitPdf(port, temp, title, options, error) : 0;
            if (id <= 0)
                return Fail(SP_ERROR, error);
            lastJobId = id;
            ::unlink(temp.c_str());
        } else if (::rename(temp.c_str(), target.c_str()) != 0) {
            int err = errno;
            return Fail(SP_ERROR, "The PDF file " + target + " cannot be written: " + std::strerror(err) + ".");
        }
        temp.clear();
        state = DocState::None;
        return 1;
    }

    DeviceFacts Facts() const
    {
        DeviceFacts f;
        f.bpp = Bpp();
        f.width = geo.width;
        f.height = geo.height;
        f.dpiX = geo.dpiX;
        f.dpiY = geo.dpiY;
        f.technology = DT_RASPRINTER;
        f.banding = Banding();
        return f;
    }

    static bool Supported(int escape, bool banding)
    {
        switch (escape) {
        case NEWFRAME:
        case ABORTDOC:
        case NEXTBAND:
        case QUERYESCSUPPORT:
        case SETABORTPROC:
        case STARTDOC:
        case ENDDOC:
        case GETPHYSPAGESIZE:
        case GETPRINTINGOFFSET:
        case GETSCALINGFACTOR:
        case SETCOPYCOUNT: return true;
        case BANDINFO: return banding;
        default: return false;  // EPSPRINTING among them: the output is a raster page
        }
    }

    int DoEscape(int escape, int count, LPCSTR input, void* output)
    {
        auto inputWord = [&](int16_t& v) {
            if (!input || count < 2)
                return false;
            std::memcpy(&v, input, 2);
            return true;
        };
        auto put = [&](POINT p) {
            if (output)
                std::memcpy(output, &p, sizeof p);
            return 1;
        };
        switch (escape) {
        case QUERYESCSUPPORT: {
            int16_t which = 0;
            return inputWord(which) && Supported(which, Banding()) ? 1 : 0;
        }
        case GETPHYSPAGESIZE: return put(POINT{geo.paperW, geo.paperH});
        case GETPRINTINGOFFSET: return put(POINT{geo.offX, geo.offY});
        case GETSCALINGFACTOR: return put(POINT{0, 0});
        case SETCOPYCOUNT: {
            int16_t wanted = 1;
            if (!inputWord(wanted))
                return -1;
            copies = std::clamp<int>(wanted, 1, printer.maxCopies);
            if (output) {
                auto actual = static_cast<int16_t>(copies);
                std::memcpy(output, &actual, 2);
            }
            return 1;
        }
        case NEXTBAND: return NextBand(static_cast<RECT*>(output));
        case BANDINFO: {
            if (!Banding())
                return 0;
            if (output) {
                BANDINFOSTRUCT b{TRUE, TRUE, RECT{0, bandTop, geo.width, std::min(bandTop + bandRows, geo.height)}};
                std::memcpy(output, &b, sizeof b);
            }
            return 1;
        }
        case NEWFRAME: {
            // The old protocol has no page start: the next page opens at once.
            int r = EndPageNow();
            return r > 0 ? BeginPage(false) : r;
        }
        case ABORTDOC: Abort(); return 1;
        case STARTDOC: {
            std::string name = input && count > 0 ? std::string(input, strnlen(input, static_cast<size_t>(count))) : "";
            DOCINFO doc;
            doc.lpszDocName = name.c_str();
            int r = StartDocument(&doc);
            if (r > 0 && state == DocState::Started)
                r = BeginPage(false);  // NEWFRAME drivers keep a page open
            return r;
        }
        case ENDDOC: {
            if (state == DocState::InPage) {
                // The page opened after the last NEWFRAME is empty and not printed.
                state = DocState::Started;
            }
            return EndDocument();
        }
        case SETABORTPROC: {
            ABORTPROC proc = nullptr;
            if (input)
                std::memcpy(&proc, &input, sizeof proc);
            abortProc = proc;
            return 1;
        }
        default: return 0;
        }
    }
};

PrinterContext* LookupPrinter(HDC hdc)
{
    DeviceContext* dc = LookupDC(hdc);
    return dc && dc->DcType() == DcKind::Printer ? static_cast<PrinterContext*>(dc) : nullptr;
}

}  // namespace

HDC CreatePrinterContext(LPCSTR driver, LPCSTR device, LPCSTR port, const void* mode, bool info)
{
    bool pdf = SameDriver(driver, kPdfDriver);
    if (!pdf && !SameDriver(driver, kCupsDriver))
        return HDC();
    ClearPrintError();
    std::string name = device ? device : "";
    // The PDF printer needs no scheduler.
    std::optional<PrinterDescription> printer = pdf && name == kPdfPrinterName ? PdfFilePrinter() : FindPrinter(name);
    if (!printer || (printer->driver == kPdfDriver) != pdf) {
        SetPrintError("The printer \"" + name + "\" is not known.");
        return HDC();
    }
    DEVMODE dm;
    std::string why;
    if (!ValidateDevMode(*printer, static_cast<const DEVMODE*>(mode), dm, &why)) {
        SetPrintError(why);
        return HDC();
    }
    std::string portName = port && *port ? port : printer->port;
    if (!pdf)
        portName = printer->port;  // a queue's port is its own name
    return NewDC(std::make_unique<PrinterContext>(std::move(*printer), dm, std::move(portName), info));
}

DeviceFacts PrinterFacts(DeviceContext& dc) { return static_cast<PrinterContext&>(dc).Facts(); }

int PrinterEscape(DeviceContext& dc, int escape, int count, LPCSTR input, void* output)
{
    return static_cast<PrinterContext&>(dc).DoEscape(escape, count, input, output);
}

int LastJobId(HDC hdc)
{
    PrinterContext* p = LookupPrinter(hdc);
    return p ? p->lastJobId : 0;
}

JobStatus QueryJob(std::string_view queue, int jobId) { return cups::Job(std::string(queue), jobId); }

void SetPrinterBandHeight(HDC hdc, int rows)
{
    if (PrinterContext* p = LookupPrinter(hdc))
        p->bandRowsWanted = std::max(0, rows);
}

}  // namespace gdi

using namespace gdi;

int StartDoc(HDC hdc, const DOCINFO* info)
{
    PrinterContext* p = LookupPrinter(hdc);
    return p ? p->StartDocument(info) : SP_ERROR;
}

int EndDoc(HDC hdc)
{
    PrinterContext* p = LookupPrinter(hdc);
    return p ? p->EndDocument() : SP_ERROR;
}

int AbortDoc(HDC hdc)
{
    PrinterContext* p = LookupPrinter(hdc);
    if (!p)
        return SP_ERROR;
    p->Abort();
    return 1;
}

int StartPage(HDC hdc)
{
    PrinterContext* p = LookupPrinter(hdc);
    return p ? p->BeginPage(false) : SP_ERROR;
}

int EndPage(HDC hdc)
{
    PrinterContext* p = LookupPrinter(hdc);
    return p ? p->EndPageNow() : SP_ERROR;
}

int SetAbortProc(HDC hdc, ABORTPROC proc)
{
    PrinterContext* p = LookupPrinter(hdc);
    if (!p)
        return SP_ERROR;
    p->abortProc = proc;
    return 1;
}

HDC ResetDC(HDC hdc, const DEVMODE* mode)
{
    PrinterContext* p = LookupPrinter(hdc);
    if (!p || p->state == DocState::InPage)
        return HDC();
    DEVMODE dm;
    std::string why;
    if (!ValidateDevMode(p->printer, mode, dm, &why)) {
        SetPrintError(why);
        return HDC();
    }
    p->SetMode(dm);
    return hdc;
}
