/*
 * Answers an application's DSM_Entry calls by driving a SANE device. Control opens, lists, enables
 * and closes, and keeps its state in the one Manager that M() returns. A scan advances by messages
 * posted to the source's window: the application's loop hands them back through MSG_PROCESSEVENT,
 * and Event runs one step and answers with what the application is to hear. Finished frames wait
 * in the Manager until Image has BuildScanDib make a bitmap of them and gives it out as a global
 * block. Fail leaves a condition code that the next DAT_STATUS query reads and resets.
 */
#include "platform/outside/twain/twain.h"

#include "platform/kernel/debugtrace.h"
#include "platform/kernel/memory.h"
#include "platform/kernel/module.h"
#include "platform/outside/twain/scandib.h"
#include "platform/user/dialog.h"
#include "platform/user/wm.h"

#include <sane/sane.h>

#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

// SANE's readers run on threads that ask for asynchronous cancellation, and sane_cancel
// cancels them wherever they are. A reader cancelled inside malloc or free dies holding the
// allocator's lock, and the program's next allocation waits for ever. The program's own
// definition (exported, so that the backends' libraries bind to it) makes every such request
// deferred: a reader then stops at its next read, write or wait, the points where it blocks.
extern "C" int pthread_setcanceltype(int type, int* oldType)
{
    using Set = int (*)(int, int*);
    // RTLD_NEXT finds the definition that follows this one in the search order; a plain call by
    // name would come straight back here and recurse.
    static const Set next = reinterpret_cast<Set>(dlsym(RTLD_NEXT, "pthread_setcanceltype"));
    // The pthread functions return the error number itself and do not set errno.
    if (!next)
        return ENOSYS;
    return next(type == PTHREAD_CANCEL_ASYNCHRONOUS ? PTHREAD_CANCEL_DEFERRED : type, oldType);
}

namespace orv::twain {

namespace {

// The source window's own message: wParam one of the steps below. It reaches the source
// through the application's loop (MSG_PROCESSEVENT), so a scan never runs inside a call.
constexpr UINT kSourceEvent = WM_USER + 0x5A1;
// kStart begins the first frame, kRead takes one portion and is posted again until the scan ends,
// kCancel drops a scan that is idle or running.
enum Step : WPARAM { kStart = 1, kRead = 2, kCancel = 3 };
// The control whose text SetStatus replaces; the next id, 11, is the label with the scanner's
// name.
constexpr int kStatusText = 10;
// What one step reads at most, so the loop stays responsive during a long scan.
constexpr size_t kStepBytes = size_t(256) << 10;

// Idle waits for a start and Scanning has a frame under way. Ready, Failed and Cancelled are
// outcomes waiting for the application's image request, which turns them into Transferred.
// MSG_ENDXFER brings any of these four back to Idle. Only Ready keeps its frames.
enum class Scan { Idle, Scanning, Ready, Failed, Cancelled, Transferred };

// Own copies of the strings, because SANE may replace its list at the next sane_get_devices.
struct Device {
    std::string name, vendor, model, type;
};

// The state shared by the functions below. A handle that is not null means a source is open, and
// source then holds the identity whose Id the application must name in its calls. No lock guards
// it, so calls must not overlap on several threads.
struct Manager {
    bool open = false;             // sane_init done
    TW_UINT32 nextAppId = 1;
    std::vector<Device> devices;   // as last listed; a source's Id is its index + 1
    // The index MSG_GETNEXT describes next; MSG_GETFIRST sets it back to 0.
    size_t nextListed = 0;
    std::string defaultName;       // the last source chosen or opened
    SANE_Handle handle = nullptr;  // the open source
    TW_IDENTITY source{};
    bool enabled = false;
    bool started = false;          // sane_start answered: sane_cancel ends the scan
    HWND window;                   // the source's window while enabled
    Scan scan = Scan::Idle;
    std::vector<ScanFrame> frames;
    // Why the last call or scan failed. A DAT_STATUS query resets it, and so does the start of a
    // scan, so that Image can tell whether the scan left a reason of its own.
    TW_UINT16 condition = TWCC_SUCCESS;
};

Manager& M()
{
    static Manager m;
    return m;
}

void CopyText(TW_STR32& to, const std::string& text)
{
    // Two bytes of the zeroed field are never written over, so the text is terminated even when it
    // had to be cut.
    std::memset(to, 0, sizeof to);
    std::memcpy(to, text.data(), std::min(text.size(), sizeof to - 2));
}

TW_UINT16 Fail(TW_UINT16 condition)
{
    // Stores the reason and supplies the return code at once, so callers can refuse with a single
    // return.
    M().condition = condition;
    return TWRC_FAILURE;
}

void ListDevices()
{
    Manager& m = M();
    m.devices.clear();
    const SANE_Device** list = nullptr;
    // SANE_FALSE asks for network devices as well as local ones. The old list is already cleared,
    // so a failed listing leaves none, and the callers answer TWCC_NODS.
    if (sane_get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list)
        return;
    for (; *list; ++list) {
        const SANE_Device* d = *list;
        // A string SANE leaves null becomes empty, as std::string must not be built from a null
        // pointer.
        m.devices.push_back({d->name ? d->name : "", d->vendor ? d->vendor : "", d->model ? d->model : "",
                             d->type ? d->type : ""});
    }
}

void DescribeSource(TW_IDENTITY& id, size_t index)
{
    const Device& d = M().devices[index];
    std::memset(&id, 0, sizeof id);
    // Starting at 1 leaves 0 free to mean that no source is named; FindDevice subtracts the 1
    // again. The number only has meaning for the list it was made from.
    id.Id = static_cast<TW_UINT32>(index + 1);
    id.Version.MajorNum = 1;
    id.Version.MinorNum = 0;
    id.Version.Language = TWLG_USA;
    id.Version.Country = TWCY_USA;
    CopyText(id.Version.Info, d.name);
    id.ProtocolMajor = 1;
    id.ProtocolMinor = 5;
    id.SupportedGroups = DG_CONTROL | DG_IMAGE;
    CopyText(id.Manufacturer, d.vendor);
    CopyText(id.ProductFamily, d.type);
    // FindDevice has to use this same fallback to the device name, or a source without a model
    // could not be found by its product name.
    CopyText(id.ProductName, d.model.empty() ? d.name : d.model);
}

// The device an identity names: by Id, else by product name, else the default one.
long FindDevice(const TW_IDENTITY* id)
{
    const Manager& m = M();
    // Id 3 is index 2. An Id beyond the list is not an error yet: the product name is tried next.
    if (id && id->Id >= 1 && id->Id <= m.devices.size())
        return static_cast<long>(id->Id - 1);
    if (id && id->ProductName[0]) {
        for (size_t i = 0; i < m.devices.size(); ++i) {
            const Device& d = m.devices[i];
            // CopyText cut the name to fit its field, so only 32 characters are compared. Of two
            // devices with the same model the first listed wins.
            if (std::strncmp(id->ProductName, (d.model.empty() ? d.name : d.model).c_str(), 32) == 0)
                return static_cast<long>(i);
        }
        // A name that matches nothing fails, so the application never gets another scanner than
        // the one it named.
        return -1;
    }
    for (size_t i = 0; i < m.devices.size(); ++i)
        if (m.devices[i].name == m.defaultName)
            return static_cast<long>(i);
    // With no default chosen yet, or one that is no longer listed, the first device serves.
    return m.devices.empty() ? -1 : 0;
}

// ---- the source's window -----------------------------------------------------------------

void SetStatus(const std::string& text)
{
    if (M().window)
        SetDlgItemText(M().window, kStatusText, text.c_str());
}

LRESULT SourceProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The buttons and the close box only post a step; the work is done in Event when the
    // application hands that message back.
    switch (msg) {
    case WM_COMMAND:
        // Two quick clicks can both pass this test before the first message is handled, so Event
        // tests for Idle again.
        if (LOWORD(static_cast<DWORD>(wParam)) == kScanButton && M().scan == Scan::Idle)
            PostMessage(hwnd, kSourceEvent, kStart, 0);
        else if (LOWORD(static_cast<DWORD>(wParam)) == kCancelButton)
            PostMessage(hwnd, kSourceEvent, kCancel, 0);
        return 0;
    case WM_CLOSE:
        // The window is not destroyed here. The application hears MSG_CLOSEDSREQ and is expected
        // to disable the source, which destroys it.
        PostMessage(hwnd, kSourceEvent, kCancel, 0);
        return 0;
    default: return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

// A class of the source manager's windows, on the dialogs' face colour.
void RegisterWindowClass(const char* name, WNDPROC proc)
{
    WNDCLASS wc{};
    wc.lpfnWndProc = proc;
    // By Windows convention a system colour's index plus one stands for its brush in a window
    // class.
    wc.hbrBackground = HBRUSH(static_cast<WORD>(COLOR_BTNFACE + 1));
    wc.hCursor = LoadCursor(HINSTANCE(), IDC_ARROW);
    wc.lpszClassName = name;
    RegisterClass(&wc);
}

void RegisterWindowClasses()
{
    static bool done = false;
    if (done)
        return;
    RegisterWindowClass(kSourceWindowClass, SourceProc);
    done = true;
}

HWND MakeSourceWindow(HWND parent, bool visible)
{
    RegisterWindowClasses();
    const int w = 380, h = 112;
    const int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
    HWND hwnd = CreateWindow(kSourceWindowClass, "Scan", WS_POPUP | WS_CAPTION | WS_SYSMENU, x, y, w, h, parent,
                             HMENU(), HINSTANCE(), nullptr);
    if (!hwnd)
        return hwnd;
    const Device& d = M().devices[M().source.Id - 1];
    const std::string what = d.vendor.empty() ? d.name : d.vendor + " " + d.model;
    CreateWindow("STATIC", ("Scanner: " + what).c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT, 10, 8, w - 28, 16, hwnd,
                 HMENU(static_cast<WORD>(kStatusText + 1)), HINSTANCE(), nullptr);
    CreateWindow("STATIC", "Put the picture on the scanner, then choose Scan.", WS_CHILD | WS_VISIBLE | SS_LEFT, 10,
                 28, w - 28, 16, hwnd, HMENU(static_cast<WORD>(kStatusText)), HINSTANCE(), nullptr);
    CreateWindow("BUTTON", "&Scan", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, w - 184, 52, 80, 24, hwnd,
                 HMENU(static_cast<WORD>(kScanButton)), HINSTANCE(), nullptr);
    CreateWindow("BUTTON", "Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, w - 96, 52, 80, 24, hwnd,
                 HMENU(static_cast<WORD>(kCancelButton)), HINSTANCE(), nullptr);
    // A hidden window is still needed when the application wants no interface, since the steps of
    // a scan are messages posted to it.
    if (visible) {
        ShowWindow(hwnd, SW_SHOWNORMAL);
        UpdateWindow(hwnd);
    }
    return hwnd;
}

// ---- scanning ------------------------------------------------------------------------------

// Ends the device's scan, however it went: the device's reader stops before anything else
// happens to the device.
void StopDevice()
{
    Manager& m = M();
    // A device that was not started is left alone, and clearing the flag below makes a second call
    // skip sane_cancel.
    if (m.handle && m.started)
        sane_cancel(m.handle);
    m.started = false;
}

void EndScan(Scan how)
{
    Manager& m = M();
    StopDevice();
    m.scan = how;
    // This invalidates references into frames. ReadStep holds one, so it must return after EndScan
    // without touching it again.
    if (how != Scan::Ready)
        m.frames.clear();
}

// Starts the next frame; false (the scan ended) when the device refuses or reports sizes
// no picture has.
bool StartFrame()
{
    Manager& m = M();
    // The device's estimate first: a picture refused now never starts the device's reader.
    SANE_Parameters estimate{};
    if (sane_get_parameters(m.handle, &estimate) == SANE_STATUS_GOOD) {
        const ScanParameters guess{static_cast<int>(estimate.format), estimate.last_frame != 0, estimate.bytes_per_line,
                                   estimate.pixels_per_line, estimate.lines, estimate.depth};
        const std::string bad = CheckScanParameters(guess);
        // Before sane_start these numbers are an estimate, so only a side that is too long is
        // refused here; other complaints wait for the real parameters.
        if (!bad.empty() && (estimate.pixels_per_line > kMaxSide || estimate.lines > kMaxSide)) {
            DebugTrace("Scanner: refused a picture of %d x %d pixels before it started: %s\n",
                       estimate.pixels_per_line, estimate.lines, bad.c_str());
            m.condition = TWCC_BADVALUE;
            EndScan(Scan::Failed);
            return false;
        }
    }
    SANE_Status status = sane_start(m.handle);
    m.started = true;  // also a failed start is ended with sane_cancel
    if (status != SANE_STATUS_GOOD) {
        DebugTrace("Scanner: the scan did not start: %s\n", sane_strstatus(status));
        // No condition is set here, so Image later reports a failed start as TWCC_OPERATIONERROR.
        EndScan(status == SANE_STATUS_CANCELLED ? Scan::Cancelled : Scan::Failed);
        return false;
    }
    SANE_Parameters p{};
    // Asked again because SANE gives exact values only once the frame has started.
    if (sane_get_parameters(m.handle, &p) != SANE_STATUS_GOOD) {
        EndScan(Scan::Failed);
        return false;
    }
    ScanFrame frame;
    frame.parameters = {static_cast<int>(p.format), p.last_frame != 0, p.bytes_per_line, p.pixels_per_line, p.lines,
                        p.depth};
    const std::string bad = CheckScanParameters(frame.parameters);
    if (!bad.empty()) {
        DebugTrace("Scanner: refused a picture of %d x %d pixels (%d bytes a line, depth %d): %s\n",
                   p.pixels_per_line, p.lines, p.bytes_per_line, p.depth, bad.c_str());
        m.condition = TWCC_BADVALUE;
        EndScan(Scan::Failed);
        return false;
    }
    // A picture needs three frames at most, one per colour. A device that keeps announcing another
    // one is stopped at the fourth.
    if (m.frames.size() >= 3) {
        EndScan(Scan::Failed);
        return false;
    }
    // The reported sizes may allow up to 512 MiB. Reserving at most 64 MiB makes a larger claim
    // cost memory only as its bytes arrive.
    frame.bytes.reserve(std::min(MaxFrameBytes(frame.parameters), size_t(64) << 20));
    // ReadStep appends to the last frame, so the new one has to be in place before the next kRead
    // is handled.
    m.frames.push_back(std::move(frame));
    m.scan = Scan::Scanning;
    return true;
}

// One step of reading; answers the message the application is to hear (MSG_NULL: none).
TW_UINT16 ReadStep()
{
    Manager& m = M();
    // A kRead that was posted before a cancel can still arrive after it and must not touch the
    // stopped device.
    if (m.scan != Scan::Scanning)
        return MSG_NULL;
    ScanFrame& f = m.frames.back();
    const size_t limit = MaxFrameBytes(f.parameters);
    size_t taken = 0;
    bool ended = false;
    SANE_Byte buffer[32768];
    // Eight full buffers of 32768 bytes make one step of 256 KiB; short reads take more turns.
    while (taken < kStepBytes) {
        SANE_Int got = 0;
        SANE_Status status = sane_read(m.handle, buffer, sizeof buffer, &got);
        // This ends the frame, not always the scan: a device sending separate colours has further
        // frames to start.
        if (status == SANE_STATUS_EOF) {
            ended = true;
            break;
        }
        if (status != SANE_STATUS_GOOD) {
            DebugTrace("Scanner: reading stopped: %s\n", sane_strstatus(status));
            EndScan(status == SANE_STATUS_CANCELLED ? Scan::Cancelled : Scan::Failed);
            // A cancel at the device asks the application to close the source. Other failures are
            // announced like a finished picture, so that the application asks for it and gets the
            // error from Image.
            return status == SANE_STATUS_CANCELLED ? MSG_CLOSEDSREQ : MSG_XFERREADY;
        }
        // The sign is tested before the casts, and the limit before the bytes are added, so a
        // frame never grows past what BuildScanDib accepts.
        if (got < 0 || static_cast<size_t>(got) > sizeof buffer || f.bytes.size() + static_cast<size_t>(got) > limit) {
            DebugTrace("Scanner: the device sent more than its picture holds\n");
            EndScan(Scan::Failed);
            return MSG_XFERREADY;
        }
        if (got == 0)
            break;  // nothing yet: look again in the next step
        f.bytes.insert(f.bytes.end(), buffer, buffer + got);
        taken += static_cast<size_t>(got);
    }
    if (!ended) {
        // 500000 of 2000000 bytes show as 25%. With an unknown height the limit is only an upper
        // bound, so no share can be given.
        if (f.parameters.lines > 0)
            SetStatus("Scanning: " + std::to_string(f.bytes.size() * 100 / std::max<size_t>(limit, 1)) + "%");
        // Posting the next step instead of looping on lets the application's loop handle a click
        // on Cancel between two portions.
        PostMessage(m.window, kSourceEvent, kRead, 0);
        return MSG_NULL;
    }
    // A known height must be filled completely. With an unknown one the end of the data sets the
    // height, and BuildScanDib drops a partial last line.
    if (f.parameters.lines > 0 && f.bytes.size() < limit) {
        DebugTrace("Scanner: the frame ended after %zu of its %zu bytes\n", f.bytes.size(), limit);
        EndScan(Scan::Failed);
        return MSG_XFERREADY;
    }
    // The frame is complete (EOF).
    if (!f.parameters.lastFrame) {
        // On failure StartFrame has already set the scan's outcome. On success its push may have
        // moved the frames in memory, so f must not be used after this call.
        if (!StartFrame())
            return m.scan == Scan::Cancelled ? MSG_CLOSEDSREQ : MSG_XFERREADY;
        PostMessage(m.window, kSourceEvent, kRead, 0);
        return MSG_NULL;
    }
    // SANE wants sane_cancel after a normal end too. EndScan(Scan::Ready) would do the same two
    // things.
    StopDevice();
    m.scan = Scan::Ready;
    SetStatus("The picture is scanned.");
    return MSG_XFERREADY;
}

TW_UINT16 Event(TW_EVENT* e)
{
    Manager& m = M();
    e->TWMessage = MSG_NULL;
    const MSG* msg = static_cast<const MSG*>(e->pEvent);
    // Anything but the source's own steps, clicks and painting included, is left for the
    // application to dispatch itself.
    if (!msg || !m.window || msg->hwnd != m.window || msg->message != kSourceEvent)
        return TWRC_NOTDSEVENT;
    switch (msg->wParam) {
    case kStart:
        // A second start during a scan, or before MSG_ENDXFER, is swallowed: it counts as handled
        // but does nothing.
        if (m.scan != Scan::Idle)
            break;
        m.frames.clear();
        m.condition = TWCC_SUCCESS;
        SetStatus("Scanning...");
        if (StartFrame())
            PostMessage(m.window, kSourceEvent, kRead, 0);
        else
            e->TWMessage = m.scan == Scan::Cancelled ? MSG_CLOSEDSREQ : MSG_XFERREADY;
        break;
    case kRead: e->TWMessage = ReadStep(); break;
    case kCancel:
        // Once a scan has an outcome, a late cancel no longer changes it, and a finished picture
        // can still be fetched.
        if (m.scan == Scan::Idle || m.scan == Scan::Scanning) {
            EndScan(Scan::Cancelled);
            e->TWMessage = MSG_CLOSEDSREQ;
        }
        break;
    default: break;
    }
    return TWRC_DSEVENT;
}

// ---- the source chooser --------------------------------------------------------------------

struct Chooser {
    // Ends the modal loop in ChooseSource, for a choice and a cancel alike.
    bool done = false;
    // An index into the Manager's devices; it stays -1 unless a row is chosen.
    long chosen = -1;
};
// Points to the local Chooser in ChooseSource while its modal loop runs and is null otherwise.
// ChooserProc tests it because messages also arrive while the window is being created or
// destroyed.
Chooser* g_chooser = nullptr;

LRESULT ChooserProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_COMMAND && g_chooser) {
        const WORD id = LOWORD(static_cast<DWORD>(wParam));
        // The notification code is in the high word of lParam, as in 16-bit Windows; Win32 has it
        // in wParam.
        const WORD code = HIWORD(static_cast<DWORD>(lParam));
        if (id == IDOK || (id == kChooserList && code == LBN_DBLCLK)) {
            // With no row selected the list box answers LB_ERR, which is -1 and so counts as
            // cancelled.
            g_chooser->chosen = static_cast<long>(SendDlgItemMessage(hwnd, kChooserList, LB_GETCURSEL, 0, 0));
            g_chooser->done = true;
        } else if (id == IDCANCEL) {
            g_chooser->done = true;
        }
        return 0;
    }
    if (msg == WM_CLOSE && g_chooser) {
        g_chooser->done = true;
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// The user's choice of source: its index, or -1 when cancelled.
long ChooseSource(HWND owner, long preselected)
{
    static bool registered = false;
    if (!registered) {
        RegisterWindowClass(kChooserWindowClass, ChooserProc);
        registered = true;
    }
    const int w = 320, h = 200;
    const int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
    HWND hwnd = CreateWindow(kChooserWindowClass, "Select Source", WS_POPUP | WS_CAPTION | WS_SYSMENU, x, y, w, h,
                             owner, HMENU(), HINSTANCE(), nullptr);
    if (!hwnd)
        return -1;
    CreateWindow("STATIC", "&Sources:", WS_CHILD | WS_VISIBLE | SS_LEFT, 10, 8, 200, 16, hwnd, HMENU(), HINSTANCE(),
                 nullptr);
    HWND list = CreateWindow("LISTBOX", "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY,
                             10, 26, w - 116, h - 64, hwnd, HMENU(static_cast<WORD>(kChooserList)), HINSTANCE(),
                             nullptr);
    CreateWindow("BUTTON", "Select", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, w - 96, 26, 80, 24, hwnd,
                 HMENU(static_cast<WORD>(IDOK)), HINSTANCE(), nullptr);
    CreateWindow("BUTTON", "Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, w - 96, 56, 80, 24, hwnd,
                 HMENU(static_cast<WORD>(IDCANCEL)), HINSTANCE(), nullptr);
    // The list box has no LBS_SORT style, so its rows keep the order of devices and a row number
    // is a device index.
    for (const Device& d : M().devices) {
        const std::string line = d.vendor.empty() ? d.name : d.vendor + " " + d.model + " (" + d.name + ")";
        SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    }
    // A preselection of -1, when no device matched, becomes the first row.
    SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(std::max(preselected, 0L)), 0);
    // Only an owner that was enabled is disabled here and enabled again later; one that was
    // already disabled stays so.
    const bool ownerEnabled = owner && IsWindowEnabled(owner);
    if (ownerEnabled)
        EnableWindow(owner, FALSE);
    ShowWindow(hwnd, SW_SHOWNORMAL);
    SetFocus(list);
    Chooser chooser;
    g_chooser = &chooser;
    user::ModalLoop([&] { return chooser.done; }, hwnd, MSGF_DIALOGBOX);
    // The Chooser is a local variable, so the pointer must be gone before this function returns.
    g_chooser = nullptr;
    // Enabled before the chooser is destroyed, or Windows could find the owner disabled and
    // activate some other window.
    if (ownerEnabled)
        EnableWindow(owner, TRUE);
    DestroyWindow(hwnd);
    return chooser.chosen;
}

// ---- the entry point -------------------------------------------------------------------------

TW_UINT16 CloseSourceDevice()
{
    Manager& m = M();
    // Each part is tested by itself, since MSG_CLOSEDSM comes here whether or not a source is open
    // or enabled.
    if (m.window)
        DestroyWindow(m.window);
    m.window = HWND();
    m.enabled = false;
    // Has to precede sane_close: stopping the device needs the handle.
    EndScan(Scan::Idle);
    if (m.handle)
        sane_close(m.handle);
    m.handle = nullptr;
    std::memset(&m.source, 0, sizeof m.source);
    return TWRC_SUCCESS;
}

TW_UINT16 Control(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
{
    Manager& m = M();
    // Answered before the tests for an open manager, so that the reason for a failed open can be
    // asked. Reading the code also resets it.
    if (dat == DAT_STATUS && msg == MSG_GET) {
        if (!data)
            return Fail(TWCC_BADVALUE);
        auto* status = static_cast<TW_STATUS*>(data);
        status->ConditionCode = m.condition;
        status->Reserved = 0;
        m.condition = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    }
    if (dat == DAT_PARENT) {
        if (msg == MSG_OPENDSM) {
            if (m.open)
                return Fail(TWCC_SEQERROR);
            SANE_Int version = 0;
            if (sane_init(&version, nullptr) != SANE_STATUS_GOOD)
                return Fail(TWCC_BUMMER);
            m.open = true;
            // DSM_Entry has already refused a null origin.
            origin->Id = m.nextAppId++;
            return TWRC_SUCCESS;
        }
        if (msg == MSG_CLOSEDSM) {
            if (!m.open)
                return Fail(TWCC_SEQERROR);
            // The device must be closed before sane_exit, after which its handle is no longer
            // valid.
            CloseSourceDevice();
            sane_exit();
            m.open = false;
            m.devices.clear();
            return TWRC_SUCCESS;
        }
        return Fail(TWCC_BADPROTOCOL);
    }
    if (!m.open)
        return Fail(TWCC_SEQERROR);
    if (dat == DAT_IDENTITY) {
        auto* id = static_cast<TW_IDENTITY*>(data);
        if (!id)
            return Fail(TWCC_BADVALUE);
        switch (msg) {
        case MSG_GETFIRST:
            ListDevices();
            m.nextListed = 0;
            // The first entry is simply the next one after a fresh listing and a reset index.
            [[fallthrough]];
        case MSG_GETNEXT:
            // No devices at all is a failure; reaching the end of a list that has some is only
            // TWRC_ENDOFLIST.
            if (m.nextListed >= m.devices.size())
                return m.devices.empty() ? Fail(TWCC_NODS) : TWRC_ENDOFLIST;
            DescribeSource(*id, m.nextListed++);
            return TWRC_SUCCESS;
        case MSG_GETDEFAULT: {
            if (m.devices.empty())
                ListDevices();
            const long i = FindDevice(nullptr);
            if (i < 0)
                return Fail(TWCC_NODS);
            DescribeSource(*id, static_cast<size_t>(i));
            return TWRC_SUCCESS;
        }
        case MSG_USERSELECT: {
            ListDevices();
            if (m.devices.empty())
                return Fail(TWCC_NODS);
            // An identity with neither Id nor product name stands for the default device.
            const long chosen = ChooseSource(HWND(), FindDevice(id->Id || id->ProductName[0] ? id : nullptr));
            if (chosen < 0 || static_cast<size_t>(chosen) >= m.devices.size())
                return TWRC_CANCEL;
            // Kept by name, not by index, because a new listing may put the devices in another
            // order.
            m.defaultName = m.devices[static_cast<size_t>(chosen)].name;
            DescribeSource(*id, static_cast<size_t>(chosen));
            return TWRC_SUCCESS;
        }
        case MSG_OPENDS: {
            // One source at a time: the open one must be closed first.
            if (m.handle)
                return Fail(TWCC_SEQERROR);
            if (m.devices.empty())
                ListDevices();
            const long i = FindDevice(id->Id || id->ProductName[0] ? id : nullptr);
            if (i < 0)
                return Fail(TWCC_NODS);
            SANE_Handle handle = nullptr;
            SANE_Status status = sane_open(m.devices[static_cast<size_t>(i)].name.c_str(), &handle);
            if (status != SANE_STATUS_GOOD) {
                DebugTrace("Scanner: %s did not open: %s\n", m.devices[static_cast<size_t>(i)].name.c_str(),
                           sane_strstatus(status));
                return Fail(TWCC_OPERATIONERROR);
            }
            m.handle = handle;
            m.defaultName = m.devices[static_cast<size_t>(i)].name;
            DescribeSource(*id, static_cast<size_t>(i));
            // Later calls must carry this Id in dest, or they are refused.
            m.source = *id;
            return TWRC_SUCCESS;
        }
        case MSG_CLOSEDS:
            if (!m.handle)
                return Fail(TWCC_SEQERROR);
            return CloseSourceDevice();
        default: return Fail(TWCC_BADPROTOCOL);
        }
    }
    // The rest is for the open source.
    if (!m.handle || !dest || dest->Id != m.source.Id)
        return Fail(m.handle ? TWCC_BADDEST : TWCC_SEQERROR);
    switch (dat) {
    case DAT_CAPABILITY: {
        auto* cap = static_cast<TW_CAPABILITY*>(data);
        if (!cap || msg != MSG_SET)
            return Fail(TWCC_BADPROTOCOL);
        // The transfer mechanism is the one capability that can be set, and native transfer the
        // one value accepted.
        if (cap->Cap != ICAP_XFERMECH)
            return Fail(TWCC_BADCAP);
        auto* one = static_cast<TW_ONEVALUE*>(GlobalLock(cap->hContainer));
        // The order counts: the block's size is tested before ItemType and Item are read, so a
        // block too small for a TW_ONEVALUE is not read past its end.
        const bool native = one && cap->ConType == TWON_ONEVALUE && GlobalSize(cap->hContainer) >= sizeof(TW_ONEVALUE) &&
                            one->ItemType == TWTY_UINT16 && one->Item == TWSX_NATIVE;
        // The answer is already in native, as one must not be used after the unlock.
        if (one)
            GlobalUnlock(cap->hContainer);
        return native ? TWRC_SUCCESS : Fail(TWCC_BADVALUE);
    }
    case DAT_USERINTERFACE: {
        auto* ui = static_cast<TW_USERINTERFACE*>(data);
        if (msg == MSG_ENABLEDS) {
            if (!ui || m.enabled)
                return Fail(m.enabled ? TWCC_SEQERROR : TWCC_BADVALUE);
            m.window = MakeSourceWindow(ui->hParent, ui->ShowUI != 0);
            if (!m.window)
                return Fail(TWCC_LOWMEMORY);
            m.enabled = true;
            m.scan = Scan::Idle;
            // With no interface shown nobody can press Scan, so the start is posted instead. It
            // still runs only when the application hands the message in, after this call has
            // returned.
            if (!ui->ShowUI)
                PostMessage(m.window, kSourceEvent, kStart, 0);
            return TWRC_SUCCESS;
        }
        if (msg == MSG_DISABLEDS) {
            if (!m.enabled)
                return Fail(TWCC_SEQERROR);
            // Disabling during a scan cancels it and drops its frames. The device itself stays
            // open and can be enabled again.
            EndScan(Scan::Idle);
            if (m.window)
                DestroyWindow(m.window);
            m.window = HWND();
            m.enabled = false;
            return TWRC_SUCCESS;
        }
        return Fail(TWCC_BADPROTOCOL);
    }
    case DAT_EVENT:
        if (msg != MSG_PROCESSEVENT || !data)
            return Fail(TWCC_BADPROTOCOL);
        return Event(static_cast<TW_EVENT*>(data));
    case DAT_PENDINGXFERS: {
        auto* pending = static_cast<TW_PENDINGXFERS*>(data);
        if (msg != MSG_ENDXFER || !pending)
            return Fail(TWCC_BADPROTOCOL);
        // There must be an outcome to finish; a running scan is ended by a cancel or by disabling
        // the source.
        if (m.scan == Scan::Idle || m.scan == Scan::Scanning)
            return Fail(TWCC_SEQERROR);
        // A scan yields one picture, so none is left waiting. Going back to Idle below makes the
        // Scan button work again.
        pending->Count = 0;
        m.frames.clear();
        m.scan = Scan::Idle;
        SetStatus("Put the picture on the scanner, then choose Scan.");
        return TWRC_SUCCESS;
    }
    default: return Fail(TWCC_BADPROTOCOL);
    }
}

TW_UINT16 Image(TW_IDENTITY* dest, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
{
    Manager& m = M();
    if (!m.open || !m.handle || !dest || dest->Id != m.source.Id)
        return Fail(TWCC_SEQERROR);
    if (dat != DAT_IMAGENATIVEXFER || msg != MSG_GET || !data)
        return Fail(TWCC_BADPROTOCOL);
    // The caller's handle is emptied first, so it holds no stale block when a later step fails.
    auto* out = static_cast<HGLOBAL*>(data);
    *out = HGLOBAL();
    // Each outcome is handed over once: it becomes Transferred, and a second request then falls to
    // the default case as a sequence error.
    switch (m.scan) {
    case Scan::Cancelled: m.scan = Scan::Transferred; return TWRC_CANCEL;
    case Scan::Failed:
        m.scan = Scan::Transferred;
        // Refused sizes left TWCC_BADVALUE in condition; a failure without a recorded reason
        // becomes a general operation error.
        return Fail(m.condition == TWCC_SUCCESS ? TWCC_OPERATIONERROR : m.condition);
    case Scan::Ready: break;
    default: return Fail(TWCC_SEQERROR);
    }
    std::string why;
    std::vector<uint8_t> dib = BuildScanDib(m.frames, &why);
    // Freed before the global block is allocated, so that frames, bitmap and block are not all in
    // memory together.
    m.frames.clear();
    m.scan = Scan::Transferred;
    if (dib.empty()) {
        DebugTrace("Scanner: the picture was refused: %s\n", why.c_str());
        return Fail(TWCC_BADVALUE);
    }
    // The size fits a DWORD: BuildScanDib allows 512 MiB of rows plus at most 1064 bytes of header
    // and colour table.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(dib.size()));
    void* p = block ? GlobalLock(block) : nullptr;
    if (!p) {
        if (block)
            GlobalFree(block);
        return Fail(TWCC_LOWMEMORY);
    }
    std::memcpy(p, dib.data(), dib.size());
    GlobalUnlock(block);
    *out = block;
    // The block now belongs to the application, which has to free it.
    return TWRC_XFERDONE;
}

}  // namespace

void RegisterSourceManager()
{
    // The leading :: names the global DSM_Entry, which is defined outside this namespace.
    RegisterBuiltinModule("twain.dll", {{"DSM_Entry", 1, reinterpret_cast<FARPROC>(&::DSM_Entry)}});
}

}  // namespace orv::twain

TW_UINT16 DSM_Entry(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 group, TW_UINT16 dat, TW_UINT16 msg,
                    TW_MEMREF data)
{
    using namespace orv::twain;
    // Returns without Fail, so an earlier condition code stays as it was.
    if (!origin)
        return TWRC_FAILURE;
    if (group == DG_CONTROL)
        return Control(origin, dest, dat, msg, data);
    if (group == DG_IMAGE)
        return Image(dest, dat, msg, data);
    return Fail(TWCC_BADPROTOCOL);
}
