/*
 * Runs drag and drop between windows: a table maps window handles to drop targets, and an input
 * loop turns mouse and key messages into enter, over, leave and drop calls on them. The loop and
 * the single-shot drop from outside both go through one Drag object, which remembers the window
 * under the mouse and the effect its target last agreed to. The target is looked up again by
 * handle before it is called, so one revoked or destroyed in mid-drag is dropped. Drop relies on
 * an earlier Track, because Track picks the target and the effect.
 */
#include "platform/user/dragdrop.h"

#include "platform/kernel/memory.h"
#include "platform/user/wm.h"

#include <cstring>
#include <map>
#include <utility>

namespace user {

namespace {

// The map holds plain pointers and deletes none of them, so a target must outlive its
// registration.
std::map<uint16_t, DropTarget*>& Targets()
{
    static std::map<uint16_t, DropTarget*> targets;
    return targets;
}

constexpr int kDragDistance = 4;  // the system's drag distance in pixels, either way

bool IsMouseMessage(UINT m) { return m >= WM_MOUSEFIRST && m <= WM_MOUSELAST; }
bool IsKeyMessage(UINT m) { return m >= WM_KEYFIRST && m <= WM_KEYLAST; }

}  // namespace

BOOL RegisterDropTarget(HWND hwnd, DropTarget* target)
{
    if (!target || !Find(hwnd))
        return FALSE;
    // A second registration for the same window replaces the first.
    Targets()[hwnd.value] = target;
    return TRUE;
}

void RevokeDropTarget(HWND hwnd) { Targets().erase(hwnd.value); }

DropTarget* RegisteredDropTarget(HWND hwnd)
{
    if (!hwnd || !Find(hwnd))
        return nullptr;
    auto it = Targets().find(hwnd.value);
    return it == Targets().end() ? nullptr : it->second;
}

// Climbs from the window at the point to the nearest registered ancestor. The climb stops at the
// desktop, so a target registered there is not found.
HWND DropTargetWindowAt(POINT screen)
{
    HWND h = WindowFromPoint(screen);
    while (h && h != GetDesktopWindow() && !RegisteredDropTarget(h))
        h = GetParent(h);
    if (!h || h == GetDesktopWindow())
        return HWND();
    // Under a modal window (a disabled frame) nothing takes drops.
    for (HWND up = h; up && up != GetDesktopWindow(); up = GetParent(up))
        if (!IsWindowEnabled(up))
            return HWND();
    return h;
}

// Reduces a target's answer to one permitted effect, with the scroll bit carried along separately.
// Move wins over copy, and copy over link: copy and move wanted with both allowed gives move. A
// move where only copy is allowed becomes a copy, but a link where only copy is allowed becomes
// none.
DROPEFFECT FitDropEffect(DROPEFFECT wanted, DROPEFFECT allowed)
{
    DROPEFFECT scroll = wanted & DROPEFFECT_SCROLL;
    DROPEFFECT want = wanted & (DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK);
    for (DROPEFFECT one : {DROPEFFECT_MOVE, DROPEFFECT_COPY, DROPEFFECT_LINK})
        if ((want & one) && (allowed & one))
            return one | scroll;
    if ((want & DROPEFFECT_MOVE) && (allowed & DROPEFFECT_COPY))
        return DROPEFFECT_COPY | scroll;
    return DROPEFFECT_NONE | scroll;
}

DWORD DragKeyState()
{
    static constexpr std::pair<int, DWORD> kKeys[] = {{VK_LBUTTON, MK_LBUTTON}, {VK_RBUTTON, MK_RBUTTON},
                                                      {VK_MBUTTON, MK_MBUTTON}, {VK_SHIFT, MK_SHIFT},
                                                      {VK_CONTROL, MK_CONTROL}, {VK_MENU, MK_ALT}};
    DWORD k = 0;
    for (const auto& [vk, flag] : kKeys)
        if (GetKeyState(vk) < 0)
            k |= flag;
    return k;
}

RECT DragStartRect(POINT p)
{
    // The extra 1 is there because PtInRect leaves out the right and bottom edges. For x = 100 the
    // rectangle runs from 96 to 105, so 96 to 104 count as inside, four pixels either way.
    return RECT{p.x - kDragDistance, p.y - kDragDistance, p.x + kDragDistance + 1, p.y + kDragDistance + 1};
}

// Removes the entry so that a later window given the same handle value does not inherit the old
// target.
void DropTargetWindowDestroyed(HWND hwnd) { Targets().erase(hwnd.value); }

// Answers a new moveable block that the caller owns, or a null handle when the source is null or
// cannot be locked, or the allocation fails.
HGLOBAL CopyGlobalBlock(HGLOBAL block)
{
    const void* from = block ? GlobalLock(block) : nullptr;
    if (!from)
        return HGLOBAL();
    DWORD size = GlobalSize(block);
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
    if (void* to = copy ? GlobalLock(copy) : nullptr) {
        std::memcpy(to, from, size);
        GlobalUnlock(copy);
    }
    GlobalUnlock(block);
    return copy;
}

namespace {

// One drag: the target under the mouse and what it last answered.
class Drag {
public:
    Drag(DragData& data, DROPEFFECT allowed) : m_data(data), m_allowed(allowed) {}

    // The mouse is at the point, with the keys as they are: the target there hears of it.
    void Track(POINT screen, DWORD keys)
    {
        Forget();
        HWND now = DropTargetWindowAt(screen);
        // On a change of window the old target hears DragLeave before the new one hears DragEnter;
        // the same window again gets DragOver.
        if (now != m_over) {
            Leave();
            m_over = now;
            if (DropTarget* t = Target())
                m_effect = FitDropEffect(t->DragEnter(now, m_data, keys, screen, m_allowed), m_allowed);
        } else if (DropTarget* t = Target()) {
            m_effect = FitDropEffect(t->DragOver(now, m_data, keys, screen, m_allowed), m_allowed);
        }
        // The target may have revoked itself or destroyed its window during the call, and its
        // answer must not survive that.
        Forget();
    }
    // A bare scroll bit still shows the refusing cursor, since scrolling alone accepts no data.
    void ShowCursor() const { SetCursor(LoadCursor(HINSTANCE(), m_effect & ~DROPEFFECT_SCROLL ? IDC_ARROW : IDC_NO)); }
    void Leave()
    {
        Forget();
        HWND was = m_over;
        DropTarget* t = Target();
        // State is cleared before the call, so a repeated Leave finds no target and does nothing.
        m_over = HWND();
        m_effect = DROPEFFECT_NONE;
        if (t)
            t->DragLeave(was);
    }
    DROPEFFECT Drop(POINT screen, DWORD keys)
    {
        Forget();
        DropTarget* t = Target();
        DROPEFFECT effect = m_effect & ~DROPEFFECT_SCROLL;
        if (!t)
            return DROPEFFECT_NONE;
        // A target that refused at the last Track hears DragLeave instead of Drop.
        if (!effect) {
            Leave();
            return DROPEFFECT_NONE;
        }
        HWND over = m_over;
        // Cleared first so that the Leave at the end of the loop sends no DragLeave after a drop.
        m_over = HWND();
        m_effect = DROPEFFECT_NONE;
        return FitDropEffect(t->Drop(over, m_data, keys, screen, effect), m_allowed) & ~DROPEFFECT_SCROLL;
    }

private:
    DropTarget* Target() const { return RegisteredDropTarget(m_over); }
    // A target whose window went away (or that was revoked) hears nothing more.
    void Forget()
    {
        if (m_over && !Target()) {
            m_over = HWND();
            m_effect = DROPEFFECT_NONE;
        }
    }

    DragData& m_data;
    DROPEFFECT m_allowed;
    HWND m_over;
    DROPEFFECT m_effect = DROPEFFECT_NONE;
};

}  // namespace

// Expects a mouse button to be down already, and start in screen coordinates. Answers the effect
// of the drop, or none for a click, a cancel or a lost capture.
DROPEFFECT DoDragLoop(HWND source, DragData& data, DROPEFFECT allowed, const RECT& start)
{
    if (!IsWindow(source))
        return DROPEFFECT_NONE;
    // The button held now drags; the other one cancels.
    bool left = GetKeyState(VK_LBUTTON) < 0;
    if (!left && GetKeyState(VK_RBUTTON) >= 0)
        return DROPEFFECT_NONE;
    const UINT up = left ? WM_LBUTTONUP : WM_RBUTTONUP;
    const UINT otherDown = left ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
    const UINT otherDouble = left ? WM_RBUTTONDBLCLK : WM_LBUTTONDBLCLK;

    HCURSOR before = GetCursor();
    SetCapture(source);
    Drag drag(data, allowed);
    bool dragging = false;
    DWORD keys = DragKeyState();
    POINT at;
    GetCursorPos(&at);
    DROPEFFECT result = DROPEFFECT_NONE;
    RunInputLoop(source, true, [&](MSG& m) {
        if (IsMouseMessage(m.message)) {
            at = m.pt;
            keys = DragKeyState();
            if (m.message == up) {
                // Counts as a click only if the drag never began; once begun, a release back
                // inside the rectangle is a drop.
                if (!dragging && PtInRect(&start, at)) {
                    // A click: the window gets its button-up as if nothing had happened.
                    DispatchMessage(&m);
                    return InputStep::Done;
                }
                if (!dragging)  // released outside with no move reported on the way
                    drag.Track(at, keys);
                result = drag.Drop(at, keys);
                return InputStep::Done;
            }
            if (m.message == otherDown || m.message == otherDouble) {
                drag.Leave();
                return InputStep::Done;
            }
            if (m.message == WM_MOUSEMOVE) {
                // Stays set for the rest of the loop, even if the mouse comes back.
                if (!dragging && !PtInRect(&start, at))
                    dragging = true;
                if (dragging) {
                    drag.Track(at, keys);
                    drag.ShowCursor();
                }
            }
            return InputStep::Handled;
        }
        if (IsKeyMessage(m.message)) {
            if ((m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) && m.wParam == VK_ESCAPE) {
                drag.Leave();
                return InputStep::Done;
            }
            // Shift, Ctrl and Alt change the effect where the mouse is.
            DWORD now = DragKeyState();
            // Auto-repeat of a held key changes nothing here, so the target is not called again
            // for it.
            if (now != keys) {
                keys = now;
                if (dragging) {
                    drag.Track(at, keys);
                    drag.ShowCursor();
                }
            }
            return InputStep::Handled;
        }
        return InputStep::Dispatch;
    });
    // Lost (the source went away or lost the capture), a quit or no more input: the
    // target under the mouse hears that the data left.
    drag.Leave();
    // Another window may hold the capture by now, and it must keep it.
    if (IsWindow(source) && GetCapture() == source)
        ReleaseCapture();
    if (dragging)
        SetCursor(before);
    return result;
}

DROPEFFECT DropFromOutside(DragData& data, DWORD keyState, POINT screen, DROPEFFECT allowed)
{
    Drag drag(data, allowed);
    // Enters the target first, since Drop uses the effect agreed here.
    drag.Track(screen, keyState);
    return drag.Drop(screen, keyState);
}

}  // namespace user
