// The message queue, sending and dispatching, the default window procedure,
// timers, input with capture, focus and activation, key state and hooks.
#include "platform/display/display.h"
#include "platform/kernel/ticks.h"
#include "platform/user/desktop.h"
#include "platform/user/wm.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <deque>
#include <map>
#include <poll.h>
#include <vector>

namespace user {

namespace {

// A running timer. The due field is an absolute GetTickCount64 value and period is the reload in
// milliseconds. When proc is set it travels in the lParam of WM_TIMER, and DispatchMessage calls
// it in place of the window procedure.
struct Timer {
    HWND hwnd;
    UINT id = 0;
    UINT period = 0;
    uint64_t due = 0;
    TIMERPROC proc = nullptr;
};

struct Hook {
    HHOOK handle;
    int kind = 0;
    HOOKPROC proc = nullptr;
};

// Ties a descriptor to the message posted when it becomes readable. The watch does not own the
// descriptor: nothing here closes it.
struct DescriptorWatch {
    int fd = -1;
    HWND hwnd;
    UINT message = 0;
};

// All the state of the message system. Only posted holds finished messages. WM_QUIT, WM_PAINT and
// WM_TIMER are made up on demand by PeekMessage from the quit flag, the windows' damage and the
// timers, so they come after posted messages and do not pile up.
struct Queue {
    std::deque<MSG> posted;
    std::vector<Timer> timers;
    std::vector<Hook> hooks;  // newest first
    uint16_t nextHook = 1;
    UINT nextTimerId = 1;
    bool quit = false;
    int quitCode = 0;
    HWND capture;
    HWND focus;
    HWND active;
    POINT cursor;
    // Bit 0x80 says the key is held. Bit 0x01 flips on each fresh press of a keyboard key, which
    // is what Caps Lock is read from.
    BYTE keys[256] = {};
    // Time and position of the last message PeekMessage took from posted, for GetMessageTime and
    // GetMessagePos. Quit, paint and timer messages leave both unchanged.
    DWORD lastTime = 0;
    POINT lastPos;
    int sendDepth = 0;
    // Double clicks
    HWND lastClickWnd;
    // The button-down message of the last click, so that a left click followed by a right one does
    // not make a double click.
    UINT lastClickMsg = 0;
    uint64_t lastClickTime = 0;
    POINT lastClickPos;
    UINT doubleClickTime = 500;
    std::map<std::string, UINT> registered;
    bool scripted = false;
    std::function<bool()> idleHook;
    // Display events in order of arrival, not yet turned into messages. PeekMessage converts them
    // one at a time.
    std::deque<display::Event> raw;
    std::vector<DescriptorWatch> watches;
};

Queue& Q()
{
    // Allocated once and never deleted, so the queue stays usable while other static objects are
    // destroyed at exit.
    static Queue* q = new Queue;
    return *q;
}

// A window filter also lets through messages for that window's descendants, and a range of 0 to 0
// means every message.
bool Matches(const MSG& m, HWND filter, UINT first, UINT last)
{
    if (filter && m.hwnd != filter && !IsChild(filter, m.hwnd))
        return false;
    if (first == 0 && last == 0)
        return true;
    return m.message >= first && m.message <= last;
}

// The range test of Matches for messages that do not exist yet, so that PeekMessage can tell
// whether making one up is worthwhile.
bool InRange(UINT msg, UINT first, UINT last) { return (first == 0 && last == 0) || (msg >= first && msg <= last); }

// Reads the key table as it stands now. InputButton therefore updates the table before it posts: a
// left press carries MK_LBUTTON, the matching release does not.
WPARAM MouseKeys()
{
    Queue& q = Q();
    WPARAM k = 0;
    if (q.keys[VK_LBUTTON] & 0x80)
        k |= MK_LBUTTON;
    if (q.keys[VK_RBUTTON] & 0x80)
        k |= MK_RBUTTON;
    if (q.keys[VK_MBUTTON] & 0x80)
        k |= MK_MBUTTON;
    if (q.keys[VK_SHIFT] & 0x80)
        k |= MK_SHIFT;
    if (q.keys[VK_CONTROL] & 0x80)
        k |= MK_CONTROL;
    return k;
}

// Appends without checking the window, and stamps the current time and cursor position. Callers
// check the handle first.
void Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    MSG m;
    m.hwnd = hwnd;
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = GetTickCount();
    m.pt = Q().cursor;
    Q().posted.push_back(m);
}

// A window with paint pending that the filter allows.
bool FindPaint(HWND filter, MSG* out)
{
    for (HWND h : AllWindowsPreOrder()) {
        Window* w = Find(h);
        if (!w || !IsVisible(*w))
            continue;
        if (w->update.IsEmpty() && !w->ncDirty && !w->internalPaint)
            continue;
        if (filter && h != filter && !IsChild(filter, h))
            continue;
        // Only describes the paint; nothing is marked as done. The same window is found again
        // until DispatchMessage or the window's own painting clears its damage.
        out->hwnd = h;
        out->message = WM_PAINT;
        out->wParam = 0;
        out->lParam = 0;
        out->time = GetTickCount();
        out->pt = Q().cursor;
        return true;
    }
    return false;
}

// Picks the timer that has been due longest, so a fast timer cannot starve a slow one. With timers
// due at 100 and 120 and the clock at 130, the first call takes the 100 one and moves it past 130,
// and the next call takes the other.
bool FindTimer(HWND filter, MSG* out, bool remove)
{
    uint64_t now = GetTickCount64();
    Queue& q = Q();
    Timer* best = nullptr;
    for (Timer& t : q.timers) {
        if (t.due > now)
            continue;
        if (filter && t.hwnd != filter && !IsChild(filter, t.hwnd))
            continue;
        if (!best || t.due < best->due)
            best = &t;
    }
    if (!best)
        return false;
    out->hwnd = best->hwnd;
    out->message = WM_TIMER;
    out->wParam = static_cast<WPARAM>(best->id);
    out->lParam = reinterpret_cast<LPARAM>(best->proc);
    out->time = static_cast<DWORD>(now);
    out->pt = q.cursor;
    // The next due time counts from now and not from the old due time, so missed periods collapse
    // into one message: period 50, due at 1000, taken at 1180, gives 1230. A period of 0 counts as
    // 1, or the timer would be due again within the same tick.
    if (remove)
        best->due = now + std::max<UINT>(best->period, 1);
    return true;
}

// Calls only the newest keyboard hook; older ones run if it passes the call on through
// CallNextHookEx. A true answer means the key is to be swallowed. Character messages are left out
// because the key they came from has already been through here.
bool RunKeyboardHooks(const MSG& m, bool remove)
{
    if (m.message < WM_KEYFIRST || m.message > WM_KEYLAST || m.message == WM_CHAR || m.message == WM_SYSCHAR)
        return false;
    // Walks a copy, since a hook may install or remove hooks while it runs.
    for (const Hook& h : std::vector<Hook>(Q().hooks))
        if (h.kind == WH_KEYBOARD && h.proc)
            return h.proc(remove ? HC_ACTION : HC_NOREMOVE, m.wParam, m.lParam) != 0;
    return false;
}

}  // namespace

// Calls the window procedure directly, past the queue, and answers 0 when the window or its
// procedure is missing. The procedure may destroy the window, so w is not used after the call.
LRESULT Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Window* w = Find(hwnd);
    if (!w || !w->proc)
        return 0;
    Queue& q = Q();
    ++q.sendDepth;
    LRESULT r = w->proc(hwnd, msg, wParam, lParam);
    --q.sendDepth;
    return r;
}

// Drops what waits for exactly this window; messages for its children stay.
void RemoveWindowMessages(HWND hwnd)
{
    auto& p = Q().posted;
    p.erase(std::remove_if(p.begin(), p.end(), [&](const MSG& m) { return m.hwnd == hwnd; }), p.end());
}

// Clears each reference the queue state holds to the window without sending it anything, so no
// WM_KILLFOCUS comes from here. Descriptor watches are not touched: PostReadyDescriptors drops
// those whose window is gone.
void WindowDestroyed(HWND hwnd)
{
    Queue& q = Q();
    q.timers.erase(std::remove_if(q.timers.begin(), q.timers.end(), [&](const Timer& t) { return t.hwnd == hwnd; }),
                   q.timers.end());
    if (q.capture == hwnd)
        q.capture = HWND();
    if (q.focus == hwnd)
        q.focus = HWND();
    if (q.active == hwnd)
        q.active = HWND();
    if (q.lastClickWnd == hwnd)
        q.lastClickWnd = HWND();
    DestroyCaretOf(hwnd);
}

// GetMessage relies on this to tell a quiet queue from one that can receive no more input.
bool InputCanArrive() { return Q().scripted || display::Current().Interactive(); }
void SetScripted(bool scripted) { Q().scripted = scripted; }
bool Scripted() { return Q().scripted; }
void SetIdleHook(std::function<bool()> hook) { Q().idleHook = std::move(hook); }
bool RunIdleHook()
{
    if (!Q().idleHook)
        return false;
    // Runs a copy, because the hook may call SetIdleHook and so destroy the function object it is
    // running from.
    auto hook = Q().idleHook;
    return hook();
}

// Puts the event in the same list that PumpDisplay fills, so it takes the same path through
// PeekMessage as real input.
void QueueInput(const display::Event& e) { Q().raw.push_back(e); }

// Hooks, registered message numbers, the idle hook, the scripted flag and the double-click time
// survive a reset. No window is told that it lost capture, focus or activation.
void ResetQueue()
{
    Queue& q = Q();
    q.posted.clear();
    q.raw.clear();
    q.timers.clear();
    q.watches.clear();
    q.quit = false;
    q.capture = q.focus = q.active = HWND();
    std::fill(std::begin(q.keys), std::end(q.keys), BYTE(0));
    q.lastClickWnd = HWND();
    q.lastClickTime = 0;
    q.cursor = POINT{};
}

namespace {
// Turns one display event into messages. The input functions also send messages such as
// WM_NCHITTEST and WM_MOUSEACTIVATE on the spot, so window procedures can run before this returns.
void ConvertInput(const display::Event& e)
{
    switch (e.kind) {
    case display::EventKind::MouseMove: InputMouseMove(e.x, e.y); break;
    case display::EventKind::ButtonDown: InputButton(e.button, true, e.x, e.y); break;
    case display::EventKind::ButtonUp: InputButton(e.button, false, e.x, e.y); break;
    case display::EventKind::Wheel: InputWheel(e.wheel, e.x, e.y); break;
    case display::EventKind::KeyDown: InputKey(e.vk, true, e.repeat, e.textFollows); break;
    case display::EventKind::KeyUp: InputKey(e.vk, false); break;
    case display::EventKind::Char: InputChar(e.ch); break;
    case display::EventKind::Resize:
        // A resize to the present size, or to an empty one, leaves the screen as it is and only
        // asks for a full repaint.
        if (e.x > 0 && e.y > 0 && (e.x != ScreenWidth() || e.y != ScreenHeight()))
            ResizeScreen(e.x, e.y);
        else
            InvalidateScreenArea(gdi::Region::FromRect(0, 0, ScreenWidth(), ScreenHeight()));
        break;
    case display::EventKind::Quit:
        // Closing the desktop window is a log-out that the windows may refuse; a display that
        // went away ends the session whatever they say.
        EndSession(e.x == 1);
        break;
    case display::EventKind::State: DesktopWindowStateChanged(static_cast<display::WindowState>(e.x)); break;
    default: break;
    }
}
}  // namespace

// The largest 64-bit value stands for no timer at all. It compares later than any real time, so
// callers can take a minimum with it directly.
uint64_t NextTimerDue()
{
    uint64_t best = ~uint64_t(0);
    for (const Timer& t : Q().timers)
        best = std::min(best, t.due);
    return best;
}

namespace {

std::vector<DescriptorWatch>& Watches() { return Q().watches; }

// Posts the message of each watched descriptor that has data, unless one of its
// messages still waits; waits up to timeoutMs (0: a look only) for one to have data.
// Answers whether something was posted.
bool PostReadyDescriptors(int timeoutMs)
{
    std::vector<DescriptorWatch>& watches = Watches();
    // Done before the poll list is built, so that fds[i] and watches[i] describe the same watch
    // throughout.
    std::erase_if(watches, [](const DescriptorWatch& w) { return !Find(w.hwnd); });
    if (watches.empty())
        return false;
    std::vector<pollfd> fds;
    for (const DescriptorWatch& w : watches)
        fds.push_back(pollfd{w.fd, POLLIN, 0});
    // Zero means the time ran out and a negative value means failure, for instance a signal during
    // the wait. Either way nothing is posted and the caller looks again later.
    if (poll(fds.data(), fds.size(), timeoutMs) <= 0)
        return false;
    bool posted = false;
    std::vector<int> gone;
    for (size_t i = 0; i < fds.size(); ++i) {
        const DescriptorWatch& w = watches[i];
        if (fds[i].revents & POLLNVAL) {
            // Only noted here: removing the watch inside the loop would shift watches against fds.
            gone.push_back(w.fd);  // closed under the watch
            continue;
        }
        // A hang-up or an error counts as readiness too, so the window gets its message and can
        // learn of the end by reading.
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        // poll keeps reporting a descriptor until its data has been read. Without this test each
        // pump would add another copy of the message.
        const std::deque<MSG>& queued = Q().posted;
        if (std::any_of(queued.begin(), queued.end(),
                        [&](const MSG& m) { return m.hwnd == w.hwnd && m.message == w.message; }))
            continue;
        Post(w.hwnd, w.message, 0, static_cast<LPARAM>(w.fd));
        posted = true;
    }
    for (int fd : gone)
        UnwatchDescriptor(fd);
    return posted;
}

}  // namespace

namespace {

// The one thing the signal handler writes. sig_atomic_t can be written in one piece from a
// handler, and volatile makes the main code read it afresh.
volatile std::sig_atomic_t g_endSignal = 0;
// True while EndSession is asking the windows. It blocks a second log-out started from inside one
// of their answers.
bool g_inEndSession = false;

void NoteEndSignal(int) { g_endSignal = 1; }

}  // namespace

// A signal noted by the handler becomes the log-out here, outside the handler.
void HandleEndSignal()
{
    // A signal that arrives during a log-out stays noted and is taken up by a later pump.
    if (!g_endSignal || g_inEndSession)
        return;
    // Cleared before the call, so that a signal arriving while EndSession runs is not lost.
    g_endSignal = 0;
    EndSession(true);
}

bool QuitPending() { return Q().quit; }

// Moves waiting display events into raw without converting them, and posts the messages of ready
// descriptors. The signal is checked at both ends: first so that a noted one does not sit through
// the wait, then so that one arriving during the wait is acted on at once. A waitMs of 0 only
// looks.
void PumpDisplay(int waitMs)
{
    HandleEndSignal();
    display::Backend& b = display::Current();
    if (waitMs != 0)
        b.Wait(waitMs);
    display::Event e;
    while (b.Poll(e))
        Q().raw.push_back(e);
    PostReadyDescriptors(0);
    HandleEndSignal();
}

// ---- input ----

namespace {

// A capturing window gets all mouse input and counts as hit in its client area, so it is not asked
// WM_NCHITTEST. Otherwise the window under the point decides which of its parts was hit.
HWND MouseTarget(POINT screen, LRESULT* hit)
{
    Queue& q = Q();
    if (q.capture && IsWindow(q.capture)) {
        *hit = HTCLIENT;
        return q.capture;
    }
    HWND h = WindowFromPoint(screen);
    *hit = Send(h, WM_NCHITTEST, 0, MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y)));
    return h;
}

// Climbs only through WS_CHILD windows, so an owned popup is its own top level. Answers a null
// handle if the chain breaks.
HWND TopLevelOf(HWND h)
{
    Window* w = Find(h);
    while (w && (w->style & WS_CHILD))
        w = Find(w->parent);
    return w ? w->hwnd : HWND();
}

void PostMouse(HWND target, LRESULT hit, UINT clientMsg, POINT screen)
{
    // The desktop window itself gets no mouse messages.
    if (!target || target == GetDesktopWindow())
        return;
    bool captured = Q().capture == target;
    // Sent at once, ahead of the mouse message that is only posted, so the cursor shape is settled
    // first. A window with the capture is not asked and keeps the cursor it has.
    if (!captured)
        Send(target, WM_SETCURSOR, target.value, MAKELPARAM(static_cast<WORD>(hit), static_cast<WORD>(clientMsg)));
    // The WM_SETCURSOR handler may have destroyed the window.
    if (!IsWindow(target))
        return;
    if (hit == HTCLIENT || captured) {
        POINT c = screen;
        ScreenToClient(target, &c);
        // Under capture the point can lie outside the window and be negative. The cast to WORD
        // keeps the low 16 bits, so -5 is packed as 0xFFFB and reads as -5 again when taken as a
        // signed 16-bit value.
        Post(target, clientMsg, MouseKeys(), MAKELPARAM(static_cast<WORD>(c.x), static_cast<WORD>(c.y)));
    } else if (hit != HTNOWHERE && hit != HTERROR && hit != HTTRANSPARENT) {
        // Client and non-client mouse messages run in the same order, so a shift converts one to
        // the other: WM_LBUTTONDOWN, 0x201 - 0x200 + 0xA0, gives 0xA1, WM_NCLBUTTONDOWN. These
        // carry the hit code in wParam and screen coordinates in lParam.
        UINT nc = clientMsg - WM_MOUSEFIRST + WM_NCMOUSEMOVE;
        Post(target, nc, static_cast<WPARAM>(hit),
             MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y)));
    }
}

// A button pressed in a child's client area is told to the child's parents first, each with
// the point in its own client coordinates, up to the first window that asks not to hear it.
void NotifyParentsOfButton(HWND target, UINT msg, POINT screen)
{
    for (Window* w = Find(target); w && (w->style & WS_CHILD) && !(w->exStyle & WS_EX_NOPARENTNOTIFY);) {
        HWND parent = w->parent;
        POINT c = screen;
        ScreenToClient(parent, &c);
        Send(parent, WM_PARENTNOTIFY, msg, MAKELPARAM(static_cast<WORD>(c.x), static_cast<WORD>(c.y)));
        // Looked up again by handle after the send, since the parent may have been destroyed while
        // handling it; the loop then ends.
        w = Find(parent);
    }
}

}  // namespace

// Only a move at the very end of the queue and for the same window is replaced. A click posted in
// between keeps the earlier move in its place, so the order of moves and clicks holds.
void InputMouseMove(int x, int y)
{
    Queue& q = Q();
    q.cursor = POINT{x, y};
    LRESULT hit = HTNOWHERE;
    HWND target = MouseTarget(q.cursor, &hit);
    // Merge with a move still waiting, as the platform did.
    if (!q.posted.empty() && q.posted.back().message == WM_MOUSEMOVE && q.posted.back().hwnd == target)
        q.posted.pop_back();
    PostMouse(target, hit, WM_MOUSEMOVE, q.cursor);
}

// The steps run in a fixed order: key table, target, activation, double-click test, parents, then
// the posted message. Activation and the parents call window procedures, so the target is checked
// again after each.
void InputButton(int button, bool down, int x, int y)
{
    Queue& q = Q();
    q.cursor = POINT{x, y};
    int vk = button == 1 ? VK_LBUTTON : button == 2 ? VK_RBUTTON : VK_MBUTTON;
    UINT downMsg = button == 1 ? WM_LBUTTONDOWN : button == 2 ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
    // Set before anything can return early, so the table follows the real button even when the
    // click itself is dropped.
    q.keys[vk] = down ? 0x80 : 0;
    LRESULT hit = HTNOWHERE;
    HWND target = MouseTarget(q.cursor, &hit);
    if (!target)
        return;
    // Each button's messages are numbered down, up, double click in a row: for the left button
    // 0x201, 0x202, 0x203.
    UINT msg = down ? downMsg : downMsg + 1;
    // While a window holds the capture, clicks go to it without any change of activation.
    if (down && !q.capture) {
        HWND top = TopLevelOf(target);
        Window* tw = Find(top);
        if (tw && (tw->style & WS_DISABLED)) {
            // A disabled window (the owner of a modal box) takes no clicks.
            MessageBeep(0);
            if (HWND popup = GetLastActivePopup(top); popup && popup != top)
                SetActiveWindow(popup);
            return;
        }
        if (top && top != q.active) {
            LRESULT ma =
                Send(target, WM_MOUSEACTIVATE, top.value, MAKELPARAM(static_cast<WORD>(hit), static_cast<WORD>(msg)));
            // An answer of 0 is taken as consent to activate, as from a procedure that does not
            // handle the message.
            if (ma == MA_ACTIVATE || ma == MA_ACTIVATEANDEAT || ma == 0) {
                // The window may have activated itself, or gone away, while answering.
                if (IsWindow(top) && top != q.active)
                    SetActiveWindowFrom(top, WA_CLICKACTIVE);
            }
            // The two EAT answers swallow the click, whether or not the window was activated.
            if (ma == MA_ACTIVATEANDEAT || ma == MA_NOACTIVATEANDEAT)
                return;
            if (!IsWindow(target))
                return;
        }
    }
    if (down) {
        uint64_t now = GetTickCount64();
        Window* w = Find(target);
        // Outside the client area double clicks are always recognised; inside it the window class
        // must ask for them with CS_DBLCLKS.
        bool dblClass = hit != HTCLIENT || (w && (w->cls->wc.style & CS_DBLCLKS));
        // The metrics give the full size of the area around the first click, so half applies to
        // each side: a width of 4 allows 2 pixels left or right.
        int dx = GetSystemMetrics(SM_CXDOUBLECLK) / 2, dy = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
        if (dblClass && q.lastClickWnd == target && q.lastClickMsg == msg &&
            now - q.lastClickTime <= q.doubleClickTime && std::abs(q.lastClickPos.x - x) <= dx &&
            std::abs(q.lastClickPos.y - y) <= dy) {
            msg = downMsg + 2;
            // Forgetting the click makes a third quick press an ordinary one: the sequence is
            // down, double click, down, not two double clicks.
            q.lastClickWnd = HWND();
        } else {
            q.lastClickWnd = target;
            q.lastClickMsg = msg;
            q.lastClickTime = now;
            q.lastClickPos = q.cursor;
        }
    }
    // Releases and double clicks have another msg by now, so parents hear of plain presses only.
    if (msg == downMsg && hit == HTCLIENT && !q.capture)
        NotifyParentsOfButton(target, msg, q.cursor);
    if (!IsWindow(target))
        return;
    PostMouse(target, hit, msg, q.cursor);
}

void InputWheel(int delta, int x, int y)
{
    Queue& q = Q();
    q.cursor = POINT{x, y};
    if (delta == 0)
        return;
    // To the window under the cursor (the captured one while a button is held), so that a
    // person scrolls what the pointer is over; a window a modal box disables hears nothing.
    LRESULT hit = HTNOWHERE;
    HWND target = MouseTarget(q.cursor, &hit);
    if (!target || target == GetDesktopWindow())
        return;
    if (Window* tw = Find(TopLevelOf(target)); !tw || (tw->style & WS_DISABLED))
        return;
    // Keeps the delta within a signed 16-bit number, as a plain cast of a larger value would wrap
    // and could reverse the direction.
    const int clamped = std::clamp(delta, -32767, 32767);
    // The delta fills wParam by itself, without the key flags of the other mouse messages, and the
    // point stays in screen coordinates.
    Post(target, WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<int16_t>(clamped)),
         MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
}

// Updates the key table first and then posts to the focus window, or to the active window if there
// is no focus. The table changes even when there is no window to tell.
void InputKey(UINT vk, bool down, bool repeat, bool textFollows)
{
    Queue& q = Q();
    bool wasDown = (q.keys[vk & 0xFF] & 0x80) != 0;
    if (down) {
        // Only a fresh press flips the toggle bit; auto-repeat does not. Two presses of Caps Lock
        // take its entry from 0x00 to 0x81, 0x01 on release, 0x80 and back to 0x00.
        if (!wasDown)
            q.keys[vk & 0xFF] ^= 0x01;  // toggle state
        q.keys[vk & 0xFF] |= 0x80;
    } else {
        q.keys[vk & 0xFF] &= ~0x80;
    }
    HWND target = q.focus ? q.focus : q.active;
    if (!target)
        return;
    bool alt = (q.keys[VK_MENU] & 0x80) != 0;
    // Alt makes a system key unless Ctrl is held too. F10 and Alt itself are system keys in any
    // case, the release of Alt included, although alt is already false by then.
    bool sys = (alt && !(q.keys[VK_CONTROL] & 0x80)) || vk == VK_F10 || (vk == VK_MENU);
    if (!q.focus)
        sys = true;  // without a focus window keys go to the active window as system keys
    UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    // Starts from a repeat count of 1. Bit 29 says Alt is held, bit 30 that the key was down
    // before, bit 31 that this is a release: a plain release gives 0xC0000001, one with Alt held
    // 0xE0000001.
    DWORD data = 1;
    if (alt)
        data |= 1u << 29;
    if (wasDown || repeat)
        data |= 1u << 30;
    if (!down)
        data |= 1u << 31 | 1u << 30;
    // Tells TranslateMessage that the display will deliver the text itself, so that the character
    // does not arrive twice.
    if (down && textFollows)
        data |= kTextFollowsBit;
    Post(target, msg, static_cast<WPARAM>(vk), static_cast<LPARAM>(data));
}

void InputChar(BYTE ch)
{
    Queue& q = Q();
    HWND target = q.focus ? q.focus : q.active;
    if (target)
        Post(target, WM_CHAR, ch, 1);
}

// True means look at the queue again, not that a message is certain: WaitMessage can return with
// nothing. False means a display without input has run dry.
bool IdleUntilInput()
{
    MSG m;
    if (RunIdleHook() || PeekMessage(&m, HWND(), 0, 0, PM_NOREMOVE))
        return true;
    if (!display::Current().Interactive())
        return false;
    WaitMessage();
    return true;
}

// Runs until step answers Done, the window or its capture is lost, a quit arrives, or nothing more
// can come. Each message goes to step first, which chooses whether it is dispatched as well.
InputLoopEnd RunInputLoop(HWND hwnd, bool capture, const std::function<InputStep(MSG&)>& step,
                          const std::function<void()>& idle)
{
    MSG m;
    for (;;) {
        // Tested before each message, since the previous one may have destroyed the window or
        // released the capture.
        if (!IsWindow(hwnd) || (capture && GetCapture() != hwnd))
            return InputLoopEnd::Lost;
        if (PeekMessage(&m, HWND(), 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) {
                // PeekMessage has just cleared the quit flag. Setting it again lets the outer loop
                // see the quit and end too.
                PostQuitMessage(static_cast<int>(m.wParam));
                return InputLoopEnd::Quit;
            }
            switch (step(m)) {
            case InputStep::Done: return InputLoopEnd::Done;
            case InputStep::Dispatch: DispatchMessage(&m); break;
            case InputStep::Handled: break;
            }
            continue;
        }
        if (idle)
            idle();
        if (!IdleUntilInput())
            return InputLoopEnd::Starved;
    }
}

// True means done() was satisfied; false means the loop ended early, through a quit or for want of
// any further input.
bool ModalLoop(const std::function<bool()>& done, HWND owner, int filterCode)
{
    MSG m;
    while (!done()) {
        if (PeekMessage(&m, HWND(), 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(m.wParam));
                return false;
            }
            // Filter hooks see each message before it is translated, and a nonzero answer keeps it
            // from the windows.
            if (!CallMsgFilter(&m, filterCode)) {
                TranslateMessage(&m);
                DispatchMessage(&m);
            }
            continue;
        }
        // Sent each time the queue runs dry, so the owner can do background work during the modal
        // state.
        if (owner && IsWindow(owner))
            Send(owner, WM_ENTERIDLE, static_cast<WPARAM>(filterCode), 0);
        if (RunIdleHook())
            continue;
        // The owner's WM_ENTERIDLE handler or the idle hook may have met the condition, so it is
        // tested again before sleeping.
        if (done())
            break;
        if (PeekMessage(&m, HWND(), 0, 0, PM_NOREMOVE))
            continue;
        // Headless, nothing can end the loop any more (a test driver has run out of steps).
        if (!display::Current().Interactive())
            return false;
        WaitMessage();
    }
    return true;
}

}  // namespace user

using namespace user;

// ---- sending and posting ----

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!Find(hwnd))
        return 0;
    return Send(hwnd, msg, wParam, lParam);
}

// A null window is accepted and yields a message that no window filter asks for; a handle that no
// longer names a window is refused.
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (hwnd && !Find(hwnd))
        return FALSE;
    Post(hwnd, msg, wParam, lParam);
    return TRUE;
}

// Only sets the flag: PeekMessage reports the quit after the posted messages that match its
// filter. A second call replaces the exit code.
void PostQuitMessage(int exitCode)
{
    Q().quit = true;
    Q().quitCode = exitCode;
}

// Looks in a fixed order: posted messages, quit, paint, then timers. Each later kind is considered
// only when the earlier ones give nothing that passes the filter.
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT flags)
{
    if (!msg)
        return FALSE;
    Queue& q = Q();
    if (hwnd && !Find(hwnd))
        return FALSE;
    PumpDisplay(0);
    bool remove = (flags & PM_REMOVE) != 0;
    // Input becomes messages only when it is reached, so that it goes where the capture
    // and focus are at that moment.
    for (;;) {
        // Conversion stops at the first message that passes the filter; later events stay raw
        // until a later call reaches them.
        bool any =
            std::any_of(q.posted.begin(), q.posted.end(), [&](const MSG& m) { return Matches(m, hwnd, first, last); });
        if (any || q.raw.empty())
            break;
        display::Event e = q.raw.front();
        // Taken off before conversion, because ConvertInput can run window procedures that call
        // PeekMessage themselves and would meet the same event again.
        q.raw.pop_front();
        ConvertInput(e);
    }
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
        if (!Matches(*it, hwnd, first, last))
            continue;
        MSG m = *it;
        if (remove)
            q.posted.erase(it);
        if (RunKeyboardHooks(m, remove)) {
            // A swallowed key that was only peeked at is still queued and has to go, or it would
            // be offered again without end. It is sought by its values because the hook may have
            // changed the queue and made the iterator invalid.
            if (!remove)
                q.posted.erase(std::find_if(q.posted.begin(), q.posted.end(), [&](const MSG& x) {
                    return x.hwnd == m.hwnd && x.message == m.message && x.time == m.time && x.wParam == m.wParam;
                }));
            // Starts over with the same filter, so the caller gets the next message in place of
            // the swallowed one.
            return PeekMessage(msg, hwnd, first, last, flags);
        }
        *msg = m;
        q.lastTime = m.time;
        q.lastPos = m.pt;
        return TRUE;
    }
    // A call limited to one window does not see the quit; it stays set for a call without a window
    // filter.
    if (q.quit && (!hwnd) && InRange(WM_QUIT, first, last)) {
        msg->hwnd = HWND();
        msg->message = WM_QUIT;
        msg->wParam = static_cast<WPARAM>(q.quitCode);
        msg->lParam = 0;
        // Reported once only, which is why nested loops must set the flag again for the loops
        // around them.
        if (remove)
            q.quit = false;
        return TRUE;
    }
    if (InRange(WM_PAINT, first, last) && FindPaint(hwnd, msg))
        return TRUE;
    // The caret blinks only when no posted message, quit or paint was returned, so it gives way to
    // real work.
    BlinkCaret();
    if (InRange(WM_TIMER, first, last) && FindTimer(hwnd, msg, remove))
        return TRUE;
    return FALSE;
}

BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last)
{
    if (!msg)
        return FALSE;
    for (;;) {
        if (PeekMessage(msg, hwnd, first, last, PM_REMOVE))
            return msg->message != WM_QUIT;
        // No input source, no timer and no watched descriptor: waiting would last for ever.
        if (!InputCanArrive() && NextTimerDue() == ~uint64_t(0) && Watches().empty()) {
            // Nothing can ever come: answer as if the program were told to stop.
            msg->hwnd = HWND();
            msg->message = WM_QUIT;
            msg->wParam = 0;
            return FALSE;
        }
        WaitMessage();
    }
}

// Sleeps for a bounded time and promises no message on return, so callers peek again in a loop.
BOOL WaitMessage()
{
    // Shows what has been drawn so far before the program goes to sleep.
    PresentScreen();
    uint64_t due = NextTimerDue();
    uint64_t now = GetTickCount64();
    // No timer gives 200 ms, an overdue one 0, and otherwise the time left up to 200: due at 1000
    // with the clock at 950 waits 50.
    int wait = due == ~uint64_t(0) ? 200 : due <= now ? 0 : static_cast<int>(std::min<uint64_t>(due - now, 200));
    if (display::Current().Interactive()) {
        // Asleep in the back end until input, the next timer or the caret's next blink.
        // The wait is cut into short naps so that a noted SIGTERM is seen soon.
        uint64_t wake = std::min(due, NextCaretBlink());
        PumpDisplay(wake <= now ? 0 : static_cast<int>(std::min<uint64_t>(wake - now, 250)));
    } else if (!IsManualClockActive() && wait > 0) {
        // Asleep until the next timer, or until a watched descriptor has data.
        if (Watches().empty())
            Sleep(static_cast<DWORD>(wait));
        else
            PostReadyDescriptors(wait);
    }
    else if (IsManualClockActive() && due != ~uint64_t(0) && due > now)
        Sleep(static_cast<DWORD>(due - now));  // a manual clock moves straight to the next timer
    return TRUE;
}

BOOL WaitForNextMessage() { return IdleUntilInput() ? TRUE : FALSE; }

namespace {
// The character for a key under the present Shift, Ctrl and Caps Lock state, on a US keyboard
// layout, or 0 if the key makes none.
BYTE CharOfKey(UINT vk)
{
    Queue& q = Q();
    bool shift = (q.keys[VK_SHIFT] & 0x80) != 0;
    bool ctrl = (q.keys[VK_CONTROL] & 0x80) != 0;
    bool caps = (q.keys[VK_CAPITAL] & 0x01) != 0;
    if (vk >= 'A' && vk <= 'Z') {
        // Ctrl with a letter gives its control code: Ctrl+C is 67 - 65 + 1 = 3.
        if (ctrl)
            return static_cast<BYTE>(vk - 'A' + 1);
        // Shift and Caps Lock cancel each other out. Adding 32 turns the upper-case code into
        // lower case, 65 into 97.
        return static_cast<BYTE>((shift != caps) ? vk : vk + 32);
    }
    if (ctrl)
        return 0;
    if (vk >= '0' && vk <= '9') {
        // Indexed by the digit, so Shift+2 gives '@'.
        static const char shifted[] = ")!@#$%^&*(";
        return static_cast<BYTE>(shift ? shifted[vk - '0'] : vk);
    }
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
        return static_cast<BYTE>('0' + (vk - VK_NUMPAD0));
    switch (vk) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return '\r';
    case VK_BACK: return '\b';
    case VK_TAB: return '\t';
    case VK_ESCAPE: return 27;
    case 0xBA: return shift ? ':' : ';';
    case 0xBB: return shift ? '+' : '=';
    case 0xBC: return shift ? '<' : ',';
    case 0xBD: return shift ? '_' : '-';
    case 0xBE: return shift ? '>' : '.';
    case 0xBF: return shift ? '?' : '/';
    default: return 0;
    }
}
}  // namespace

// Adds a character message for a key press and leaves the key message itself to be dispatched by
// the caller.
BOOL TranslateMessage(const MSG* msg)
{
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return FALSE;
    BYTE ch = CharOfKey(msg->wParam);
    if (!ch)
        return FALSE;
    // The desktop sends the text of this key itself; only control characters (Enter, Tab,
    // Backspace, Escape, Ctrl+letter) still come from the key.
    if (msg->message == WM_KEYDOWN && (static_cast<DWORD>(msg->lParam) & kTextFollowsBit) && ch >= 0x20 && ch != 0x7F)
        return FALSE;
    MSG m = *msg;
    m.message = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    m.wParam = ch;
    // Goes to the front so that the character is next, ahead of keys already waiting. At the back,
    // fast typing would mix up the order of keys and characters.
    Q().posted.push_front(m);
    return TRUE;
}

// Hands a message to its window procedure, with two exceptions: timers with a callback and the
// painting sequence.
LRESULT DispatchMessage(const MSG* msg)
{
    if (!msg)
        return 0;
    // The callback is called without looking up the window, so timers set without one work too.
    if (msg->message == WM_TIMER && msg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    Window* w = Find(msg->hwnd);
    if (!w)
        return 0;
    if (msg->message == WM_PAINT) {
        HWND h = msg->hwnd;
        // The frame is drawn before the client area, and its flag is cleared first so that damage
        // done during the drawing counts anew.
        if (w->ncDirty) {
            w->ncDirty = false;
            Send(h, WM_NCPAINT, 1, 0);
        }
        if (!(w = Find(h)))
            return 0;
        // Only the frame needed drawing, so the window gets no WM_PAINT.
        if (w->update.IsEmpty() && !w->internalPaint)
            return 0;
        // Cleared before the send, so that a request made during the painting is kept for the next
        // round.
        w->internalPaint = false;
        LRESULT r = Send(h, WM_PAINT, 0, 0);
        // A window that does not paint must not be asked again and again.
        if ((w = Find(h)) != nullptr && !w->inPaint) {
            w->update = gdi::Region();
            w->erase = false;
        }
        return r;
    }
    return Send(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!proc)
        return 0;
    return proc(hwnd, msg, wParam, lParam);
}

UINT RegisterWindowMessage(LPCSTR name)
{
    if (!name || !*name)
        return 0;
    std::string key;
    // Names are compared without regard to case, so the key is the upper-case form.
    for (const char* p = name; *p; ++p)
        key += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    auto& r = Q().registered;
    auto it = r.find(key);
    if (it != r.end())
        return it->second;
    // Numbers are given out in order from 0xC000: the first name gets 0xC000, the second 0xC001.
    // Names are never removed, so the size of the map is always a fresh number.
    UINT id = static_cast<UINT>(0xC000 + r.size());
    r[key] = id;
    return id;
}

DWORD GetMessageTime() { return Q().lastTime; }
DWORD GetMessagePos() { return MAKELONG(static_cast<WORD>(Q().lastPos.x), static_cast<WORD>(Q().lastPos.y)); }
BOOL InSendMessage() { return FALSE; }

// Looks only at what has already been collected; it does not pump the display. Any raw event
// counts, whatever its kind.
BOOL GetInputState()
{
    if (!Q().raw.empty())
        return TRUE;
    for (const MSG& m : Q().posted)
        if ((m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) ||
            (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) ||
            (m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCRBUTTONDBLCLK))
            return TRUE;
    return FALSE;
}

// ---- timers ----

UINT SetTimer(HWND hwnd, UINT id, UINT ms, TIMERPROC proc)
{
    Queue& q = Q();
    if (hwnd && !Find(hwnd))
        return 0;
    // A timer without a window gets a number of its own and the caller's id is ignored; the
    // returned value is needed to kill it.
    if (!hwnd)
        id = q.nextTimerId++;
    // The same window and id restart the existing timer instead of adding a second one.
    for (Timer& t : q.timers)
        if (t.hwnd == hwnd && t.id == id && hwnd) {
            t.period = ms;
            t.due = GetTickCount64() + ms;
            t.proc = proc;
            // 0 means failure to the caller, so a timer with id 0 answers 1 while keeping 0 as its
            // id.
            return id ? id : 1;
        }
    Timer t;
    t.hwnd = hwnd;
    t.id = id;
    t.period = ms;
    t.due = GetTickCount64() + ms;
    t.proc = proc;
    q.timers.push_back(t);
    return id ? id : 1;
}

BOOL KillTimer(HWND hwnd, UINT id)
{
    Queue& q = Q();
    auto it =
        std::find_if(q.timers.begin(), q.timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == q.timers.end())
        return FALSE;
    q.timers.erase(it);
    // FindTimer does not queue its messages, but a program can post WM_TIMER itself; those go
    // along with the timer.
    auto& p = q.posted;
    p.erase(std::remove_if(p.begin(), p.end(),
                           [&](const MSG& m) { return m.hwnd == hwnd && m.message == WM_TIMER && m.wParam == id; }),
            p.end());
    return TRUE;
}

BOOL WatchDescriptor(int fd, HWND hwnd, UINT message)
{
    if (fd < 0 || !Find(hwnd))
        return FALSE;
    // A descriptor has at most one watch, so a new one replaces the old together with its waiting
    // message.
    UnwatchDescriptor(fd);
    Q().watches.push_back(DescriptorWatch{fd, hwnd, message});
    return TRUE;
}

void UnwatchDescriptor(int fd)
{
    Queue& q = Q();
    for (auto it = q.watches.begin(); it != q.watches.end();)
        if (it->fd == fd) {
            // Copied first, because erasing the entry ends the life of what it points to.
            HWND hwnd = it->hwnd;
            UINT message = it->message;
            it = q.watches.erase(it);
            // A notice of it that still waits would name a descriptor that may be reused.
            std::erase_if(q.posted, [&](const MSG& m) {
                return m.hwnd == hwnd && m.message == message && m.lParam == static_cast<LPARAM>(fd);
            });
        } else {
            ++it;
        }
}

// ---- capture, focus, activation ----

HWND SetCapture(HWND hwnd)
{
    Queue& q = Q();
    HWND old = q.capture;
    if (hwnd && !Find(hwnd))
        return old;
    // Changed before WM_CANCELMODE is sent, so the window that loses the capture already sees the
    // new holder.
    q.capture = hwnd;
    if (old && old != hwnd && IsWindow(old))
        Send(old, WM_CANCELMODE, 0, 0);
    return old;
}

// Sends nothing; RunInputLoop finds out by comparing GetCapture with its window.
BOOL ReleaseCapture()
{
    Q().capture = HWND();
    return TRUE;
}

HWND GetCapture() { return Q().capture; }

// Activates the window's top level first if needed, then moves the focus and tells both sides.
// Answers the window that had the focus on entry, even if the activation moved it meanwhile.
HWND SetFocus(HWND hwnd)
{
    Queue& q = Q();
    const HWND prior = q.focus;
    if (hwnd) {
        Window* w = Find(hwnd);
        // A missing or disabled window is refused and the focus stays where it is.
        if (!w || (w->style & WS_DISABLED))
            return HWND();
        HWND top = hwnd;
        while (Window* t = Find(top)) {
            if (!(t->style & WS_CHILD))
                break;
            top = t->parent;
        }
        if (top != q.active)
            SetActiveWindow(top);
        if (!IsWindow(hwnd))
            return prior;
    }
    // Activating the window may itself have moved the focus (a dialog gives it to a control):
    // the window that has it now is the one that loses it.
    const HWND old = q.focus;
    if (old == hwnd)
        return prior;
    // Set before the messages go out, so GetFocus gives the new window inside the WM_KILLFOCUS
    // handler.
    q.focus = hwnd;
    if (old && IsWindow(old))
        Send(old, WM_KILLFOCUS, hwnd.value, 0);
    // The WM_KILLFOCUS handler may have moved the focus elsewhere or destroyed the window; then no
    // WM_SETFOCUS is sent for it.
    if (hwnd && q.focus == hwnd && IsWindow(hwnd))
        Send(hwnd, WM_SETFOCUS, old.value, 0);
    return prior;
}

HWND GetFocus() { return Q().focus; }

namespace user {
// Tells the old window, switches, raises the new one and tells it in turn, with how as the reason
// in WM_ACTIVATE. It does not give the new window the focus itself; it only clears the focus when
// nothing is active any more.
HWND SetActiveWindowFrom(HWND hwnd, WPARAM how)
{
    Queue& q = Q();
    HWND old = q.active;
    if (hwnd == old)
        return old;
    Window* w = hwnd ? Find(hwnd) : nullptr;
    // Only top-level windows can be active, so a child is refused.
    if (hwnd && (!w || (w->style & WS_CHILD)))
        return HWND();
    if (old && IsWindow(old)) {
        Send(old, WM_NCACTIVATE, FALSE, 0);
        Send(old, WM_ACTIVATE, WA_INACTIVE, MAKELPARAM(hwnd.value, 0));
        if (Window* ow = Find(old))
            ow->ncDirty = true;
    }
    q.active = hwnd;
    if (!hwnd) {
        if (q.focus)
            SetFocus(HWND());
        return old;
    }
    // The old window's handlers may have destroyed the new one, so the pointer is fetched again.
    if ((w = Find(hwnd)) == nullptr)
        return old;
    // The owner chain remembers its last active popup.
    for (Window* o = Find(w->owner); o; o = Find(o->owner))
        o->lastActivePopup = hwnd;
    // The activated window comes to the top of the top-level windows.
    auto& tops = Desktop().children;
    auto it = std::find(tops.begin(), tops.end(), hwnd);
    // Nothing is redrawn if the window is already in front.
    if (it != tops.end() && it != tops.begin()) {
        tops.erase(it);
        tops.insert(tops.begin(), hwnd);
        InvalidateScreenArea(VisibleRegion(*w, false, false));
    }
    Send(hwnd, WM_NCACTIVATE, TRUE, 0);
    if (Window* nw = Find(hwnd))
        nw->ncDirty = true;
    // The high word of lParam says whether the window is minimized.
    Send(hwnd, WM_ACTIVATE, how, MAKELPARAM(old.value, (w = Find(hwnd)) && w->minimized ? 1 : 0));
    return old;
}
}  // namespace user

HWND SetActiveWindow(HWND hwnd) { return SetActiveWindowFrom(hwnd, WA_ACTIVE); }
HWND GetActiveWindow() { return Q().active; }

// Answers the window itself when it has no visible popup, so a caller tests for a popup by
// comparing the result with what it passed in.
HWND GetLastActivePopup(HWND hwnd)
{
    Window* w = Find(hwnd);
    if (!w)
        return HWND();
    if (w->lastActivePopup && IsWindowVisible(w->lastActivePopup) && IsWindow(w->lastActivePopup))
        return w->lastActivePopup;
    return hwnd;
}

// A key both held and toggled on gives 0x8001; the top bit makes the result negative while the key
// is held.
int16_t GetKeyState(int vk)
{
    BYTE s = Q().keys[vk & 0xFF];
    return static_cast<int16_t>(((s & 0x80) ? 0x8000 : 0) | (s & 0x01));
}

int16_t GetAsyncKeyState(int vk) { return (Q().keys[vk & 0xFF] & 0x80) ? static_cast<int16_t>(0x8000) : 0; }

BOOL GetCursorPos(POINT* p)
{
    if (!p)
        return FALSE;
    *p = Q().cursor;
    return TRUE;
}

// Only records the position; no mouse move is posted.
BOOL SetCursorPos(int x, int y)
{
    Q().cursor = POINT{x, y};
    return TRUE;
}

UINT GetDoubleClickTime() { return Q().doubleClickTime; }
BOOL SetDoubleClickTime(UINT ms)
{
    Q().doubleClickTime = ms ? ms : 500;
    return TRUE;
}

// ---- hooks ----

HHOOK SetWindowsHookEx(int kind, HOOKPROC proc, HINSTANCE, HTASK)
{
    if (!proc || (kind != WH_KEYBOARD && kind != WH_MSGFILTER))
        return HHOOK();
    Queue& q = Q();
    Hook h;
    h.handle = HHOOK(q.nextHook++);
    h.kind = kind;
    h.proc = proc;
    // Kept newest first, the order in which hooks are called and CallNextHookEx walks on.
    q.hooks.insert(q.hooks.begin(), h);
    return h.handle;
}

HOOKPROC SetWindowsHook(int kind, HOOKPROC proc)
{
    SetWindowsHookEx(kind, proc, HINSTANCE(), HTASK());
    return nullptr;
}

BOOL UnhookWindowsHookEx(HHOOK hook)
{
    auto& v = Q().hooks;
    auto it = std::find_if(v.begin(), v.end(), [&](const Hook& h) { return h.handle == hook; });
    if (it == v.end())
        return FALSE;
    v.erase(it);
    return TRUE;
}

// Removes only the newest hook that matches both kind and procedure.
BOOL UnhookWindowsHook(int kind, HOOKPROC proc)
{
    auto& v = Q().hooks;
    auto it = std::find_if(v.begin(), v.end(), [&](const Hook& h) { return h.kind == kind && h.proc == proc; });
    if (it == v.end())
        return FALSE;
    v.erase(it);
    return TRUE;
}

// Finds the calling hook by its handle and calls the next older one of the same kind. With
// keyboard hook 3, filter hook 2 and keyboard hook 1, a call from 3 goes to 1. Answers 0 at the
// end of the chain, which swallows nothing.
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam)
{
    auto v = Q().hooks;
    auto it = std::find_if(v.begin(), v.end(), [&](const Hook& h) { return h.handle == hook; });
    if (it == v.end())
        return 0;
    int kind = it->kind;
    for (++it; it != v.end(); ++it)
        if (it->kind == kind)
            return it->proc(code, wParam, lParam);
    return 0;
}

BOOL CallMsgFilter(MSG* msg, int code)
{
    if (!msg)
        return FALSE;
    for (const Hook& h : std::vector<Hook>(Q().hooks))
        if (h.kind == WH_MSGFILTER)
            return h.proc(code, 0, reinterpret_cast<LPARAM>(msg)) != 0;
    return FALSE;
}

void MessageBeep(UINT) {}

// ---- the log-out ----

bool EndSession(bool force)
{
    // A window asked here may run a message loop of its own, which could start another log-out.
    if (g_inEndSession)
        return false;
    g_inEndSession = true;
    std::vector<HWND> asked;
    bool agreed = true;
    // A copy, since windows may close or change their order while they answer.
    for (HWND t : std::vector<HWND>(Desktop().children)) {
        if (!IsWindow(t) || !IsWindowVisible(t))
            continue;
        asked.push_back(t);
        if (!SendMessage(t, WM_QUERYENDSESSION, 0, 0)) {
            agreed = false;
            // The first refusal ends an unforced round. If A agrees and B refuses, C is not asked,
            // and A and B both get WM_ENDSESSION with FALSE. When forced, each visible window is
            // still asked.
            if (!force)
                break;
        }
    }
    bool ends = agreed || force;
    for (HWND t : asked)
        if (IsWindow(t))
            SendMessage(t, WM_ENDSESSION, ends ? TRUE : FALSE, 0);
    if (ends)
        PostQuitMessage(0);
    g_inEndSession = false;
    return ends;
}

void SetScreenSize(int width, int height) { user::ResizeScreen(width, height); }

// After this SIGTERM and SIGINT no longer kill the process outright; they set a flag that the next
// PumpDisplay turns into a forced log-out.
void EndSessionOnSignals()
{
    struct sigaction sa {};
    sa.sa_handler = NoteEndSignal;
    sigemptyset(&sa.sa_mask);
    // Lets system calls that can be restarted carry on after the handler instead of failing.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}
