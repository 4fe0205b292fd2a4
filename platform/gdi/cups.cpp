// The print scheduler through libcups: its queues and what they offer, the state of a
// queue, handing a finished PDF to it and following the job.
#include <cups/cups.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/gdi/print_internal.h"

namespace gdi::cups {

namespace {

// Timeout in milliseconds for the connect attempt in Connect(): a scheduler that does not respond
// holds the caller for about three seconds before the error is reported.
constexpr int kConnectMs = 3000;

// Closes the connection on every return path of the functions below. Destinations, jobs, options
// and destination info are separate libcups allocations, so those still have to be freed by hand.
struct HttpCloser {
    void operator()(http_t* h) const { httpClose(h); }
};
using Http = std::unique_ptr<http_t, HttpCloser>;

// A fresh connection to the server the environment names now.
Http Connect(std::string& error)
{
    // Null clears the server name libcups has cached, so cupsServer() works it out again. Without
    // this a changed CUPS_SERVER would go unnoticed in a running process.
    cupsSetServer(nullptr);
    const char* server = cupsServer();
    http_t* h = httpConnect2(server, ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectMs, nullptr);
    if (!h)
        error = "The print scheduler is not running (" + std::string(server ? server : "") + ").";
    return Http(h);
}

// A missing option and an empty one both come back as "", so callers compare without a null check.
// The result is a copy and stays valid after the destination is freed.
std::string Option(const cups_dest_t* d, const char* name)
{
    const char* v = cupsGetOption(name, d->num_options, d->options);
    return v ? v : "";
}

std::string StateOf(const cups_dest_t* d)
{
    std::string text = Option(d, "printer-state-message");
    return text;
}

// Divides by 10 to get tenths of a millimetre: A4 arrives as 21000 x 29700 and becomes 2100 x
// 2970. A size PaperBySize() knows takes its code and name; others become DMPAPER_USER under the
// CUPS media name.
PaperSize PaperOf(const cups_size_t& s)
{
    PaperSize p;
    // cups sizes are in hundredths of a millimetre.
    p.width = static_cast<int16_t>(s.width / 10);
    p.length = static_cast<int16_t>(s.length / 10);
    p.left = static_cast<int16_t>(s.left / 10);
    p.top = static_cast<int16_t>(s.top / 10);
    p.right = static_cast<int16_t>(s.right / 10);
    p.bottom = static_cast<int16_t>(s.bottom / 10);
    if (const PaperKind* k = PaperBySize(p.width, p.length)) {
        p.code = k->code;
        p.name = k->name;
    } else {
        p.code = DMPAPER_USER;
        p.name = s.media;
    }
    return p;
}

// Fills p in two passes: first from the options the destination already carries, then from the
// capabilities cupsCopyDestInfo() fetches. If that fetch fails, the first pass stands and no
// papers are added.
void Describe(http_t* http, cups_dest_t* d, PrinterDescription& p)
{
    p.device = d->name;
    p.driver = kCupsDriver;
    p.port = d->name;
    p.isDefault = d->is_default != 0;
    p.makeAndModel = Option(d, "printer-make-and-model");
    p.location = Option(d, "printer-location");
    // In IPP, printer-state is 3 for idle, 4 for processing and 5 for stopped.
    p.stopped = Option(d, "printer-state") == "5";
    // Compared with "false" rather than "true", so a queue that does not report the attribute
    // counts as accepting.
    p.acceptingJobs = Option(d, "printer-is-accepting-jobs") != "false";
    p.stateMessage = StateOf(d);
    // The type is a decimal bit mask. If it is missing, strtol() gets "" and yields 0, which
    // leaves colour and duplex to the capability checks below.
    long type = std::strtol(Option(d, "printer-type").c_str(), nullptr, 10);
    p.color = (type & CUPS_PRINTER_COLOR) != 0;
    p.duplex = (type & CUPS_PRINTER_DUPLEX) != 0;
    cups_dinfo_t* info = cupsCopyDestInfo(http, d);
    if (info) {
        p.color = p.color || cupsCheckDestSupported(http, d, info, "print-color-mode", "color");
        p.duplex = p.duplex || cupsCheckDestSupported(http, d, info, "sides", "two-sided-long-edge");
        if (ipp_attribute_t* copies = cupsFindDestSupported(http, d, info, "copies")) {
            // Stays 1 unless the queue gives a range: 1-99 yields 99, while a range up to 9999 is
            // cut to 999.
            int upper = 1;
            if (ippGetValueTag(copies) == IPP_TAG_RANGE)
                ippGetRange(copies, 0, &upper);
            p.maxCopies = static_cast<int16_t>(std::clamp(upper, 1, 999));
        }
        cups_size_t def{}, s{};
        bool haveDefault = cupsGetDestMediaDefault(http, d, info, CUPS_MEDIA_FLAGS_DEFAULT, &def) != 0;
        int n = cupsGetDestMediaCount(http, d, info, CUPS_MEDIA_FLAGS_DEFAULT);
        for (int i = 0; i < n; ++i) {
            if (!cupsGetDestMediaByIndex(http, d, info, i, CUPS_MEDIA_FLAGS_DEFAULT, &s))
                continue;
            PaperSize paper = PaperOf(s);
            if (paper.width <= 0 || paper.length <= 0)
                continue;
            bool isDefault = haveDefault && std::strcmp(s.media, def.media) == 0;
            // The default paper goes to the front and the others keep the order CUPS lists them
            // in, so the first entry is the default when that is among them.
            p.papers.insert(isDefault ? p.papers.begin() : p.papers.end(), paper);
        }
        // If the list gave no usable size, the default alone still provides one paper.
        if (p.papers.empty() && haveDefault)
            p.papers.push_back(PaperOf(def));
        cupsFreeDestInfo(info);
    }
}

}  // namespace

// Appends to out without clearing it. True means that the connection was made, so a scheduler with
// no queues gives true and adds nothing.
bool ListQueues(std::vector<PrinterDescription>& out, std::string& error)
{
    Http http = Connect(error);
    if (!http)
        return false;
    cups_dest_t* dests = nullptr;
    int n = cupsGetDests2(http.get(), &dests);
    for (int i = 0; i < n; ++i) {
        if (dests[i].instance)
            continue;  // instances are option sets of a queue, not printers
        PrinterDescription p;
        Describe(http.get(), &dests[i], p);
        out.push_back(std::move(p));
    }
    cupsFreeDests(n, dests);
    return true;
}

// On false, error holds a sentence for the user. The stopped state is tested first, so a queue
// that is both stopped and rejecting jobs is reported as stopped.
bool QueueReady(const std::string& queue, std::string& error)
{
    Http http = Connect(error);
    if (!http)
        return false;
    cups_dest_t* d = cupsGetNamedDest(http.get(), queue.c_str(), nullptr);
    if (!d) {
        error = "The printer \"" + queue + "\" is not known to the print scheduler.";
        return false;
    }
    bool ready = true;
    std::string state = StateOf(d);
    if (Option(d, "printer-state") == "5") {
        error = "The printer \"" + queue + "\" is stopped.";
        ready = false;
    } else if (Option(d, "printer-is-accepting-jobs") == "false") {
        error = "The printer \"" + queue + "\" does not accept jobs.";
        ready = false;
    }
    if (!ready && !state.empty())
        error += " " + state;
    cupsFreeDests(1, d);
    return ready;
}

// Returns the positive job id, or 0 with error set.
int SubmitPdf(const std::string& queue, const std::string& path, const std::string& title, const JobOptions& options,
              std::string& error)
{
    Http http = Connect(error);
    if (!http)
        return 0;
    cups_option_t* opts = nullptr;
    int n = 0;
    // cupsAddOption() returns the new count and may move the array, so both n and opts have to be
    // carried from call to call.
    n = cupsAddOption("copies", std::to_string(options.copies).c_str(), n, &opts);
    if (!options.media.empty())
        n = cupsAddOption("media", options.media.c_str(), n, &opts);
    // Vertical duplex turns the sheet on its long edge, horizontal on its short edge; other values
    // print one-sided.
    const char* sides = options.duplex == DMDUP_VERTICAL     ? "two-sided-long-edge"
                        : options.duplex == DMDUP_HORIZONTAL ? "two-sided-short-edge"
                                                             : "one-sided";
    n = cupsAddOption("sides", sides, n, &opts);
    n = cupsAddOption("print-color-mode", options.color ? "color" : "monochrome", n, &opts);
    n = cupsAddOption("document-format", CUPS_FORMAT_PDF, n, &opts);
    int id = cupsPrintFile2(http.get(), queue.c_str(), path.c_str(), title.c_str(), n, opts);
    cupsFreeOptions(n, opts);
    if (id <= 0) {
        const char* why = cupsLastErrorString();
        error = "The printer \"" + queue + "\" refused the job: " + (why ? why : "unknown error") + ".";
        return 0;
    }
    return id;
}

// When the connection fails, the connection error becomes the status message and the state keeps
// its initial value.
JobStatus Job(const std::string& queue, int jobId)
{
    JobStatus status;
    std::string error;
    Http http = Connect(error);
    if (!http) {
        status.message = error;
        return status;
    }
    cups_job_t* jobs = nullptr;
    // The 0 asks for the jobs of all users, and CUPS_WHICHJOBS_ALL includes finished ones. With
    // active jobs alone, a completed job would drop off the list and be reported as not known.
    int n = cupsGetJobs2(http.get(), &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
    for (int i = 0; i < n; ++i) {
        if (jobs[i].id != jobId)
            continue;
        switch (jobs[i].state) {
        case IPP_JSTATE_PENDING: status.state = JobState::Pending; break;
        case IPP_JSTATE_HELD: status.state = JobState::Held; break;
        case IPP_JSTATE_PROCESSING: status.state = JobState::Processing; break;
        case IPP_JSTATE_STOPPED: status.state = JobState::Stopped; break;
        case IPP_JSTATE_CANCELED: status.state = JobState::Canceled; break;
        case IPP_JSTATE_ABORTED: status.state = JobState::Aborted; break;
        case IPP_JSTATE_COMPLETED: status.state = JobState::Completed; break;
        }
    }
    cupsFreeJobs(n, jobs);
    // Also reached when the query itself fails: the count is then negative and the loop does not
    // run.
    if (status.state == JobState::Unknown)
        status.message = "The job " + std::to_string(jobId) + " is not known.";
    return status;
}

}  // namespace gdi::cups
