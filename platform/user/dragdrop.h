// Dragging data from one of the program's windows onto another: windows register as
// drop targets, and a drag loop under the mouse capture tells the target under the
// mouse that data entered, moved, left or was dropped. The data is a set of clipboard
// formats, rendered when a target asks.
//
// The loop starts when the mouse leaves a start rectangle around the press; a button
// released inside it was a click, and the button-up reaches the window as usual. Esc or
// the other mouse button cancels. While the mouse is over no target, or over one that
// answers DROPEFFECT_NONE, the cursor shows "no drop".
#pragma once

#include "platform/base/windef.h"

#include <vector>

using DROPEFFECT = DWORD;
inline constexpr DROPEFFECT DROPEFFECT_NONE = 0, DROPEFFECT_COPY = 1, DROPEFFECT_MOVE = 2, DROPEFFECT_LINK = 4,
                            DROPEFFECT_SCROLL = 0x80000000;
// The key state a target hears of: the MK_ flags of mouse messages and this one for Alt.
inline constexpr DWORD MK_ALT = 0x0020;

namespace user {

// The data a drag carries, as targets see it.
class DragData {
public:
    virtual ~DragData() = default;
    // The formats offered, in the order the source gave them.
    virtual std::vector<UINT> Formats() = 0;
    // A new global block with the format's bytes, which the caller frees; null when the
    // format is not offered or could not be rendered.
    virtual HGLOBAL GetData(UINT format) = 0;
};

// What a registered window is told. Points are screen points; keyState is DragKeyState.
// Each answer is fitted to the effects the source allows (FitDropEffect). A target may
// destroy its window inside any call: the loop then forgets it without a DragLeave.
class DropTarget {
public:
    virtual ~DropTarget() = default;
    virtual DROPEFFECT DragEnter(HWND hwnd, DragData& data, DWORD keyState, POINT screen, DROPEFFECT allowed) = 0;
    virtual DROPEFFECT DragOver(HWND hwnd, DragData& data, DWORD keyState, POINT screen, DROPEFFECT allowed) = 0;
    virtual void DragLeave(HWND hwnd) = 0;
    // effect: what the last DragEnter or DragOver answered (fitted); the answer is the
    // effect the drop had (DROPEFFECT_NONE: nothing was dropped). No DragLeave follows.
    virtual DROPEFFECT Drop(HWND hwnd, DragData& data, DWORD keyState, POINT screen, DROPEFFECT effect) = 0;
};

// FALSE for an unknown window or a null target. A second registration replaces the
// first. A window's registration ends when it is destroyed.
BOOL RegisterDropTarget(HWND hwnd, DropTarget* target);
void RevokeDropTarget(HWND hwnd);
DropTarget* RegisteredDropTarget(HWND hwnd);
// The window under the screen point, or the nearest of its parents, that is a
// registered target; null when there is none, or when it or one of its parents is
// disabled (a modal window is up).
HWND DropTargetWindowAt(POINT screen);

// The effect a target wanted, fitted to what the source allows: an allowed effect
// stands; a move the source does not allow becomes a copy when it allows that (the
// target then gets a copy of data it cannot take away); anything else is NONE.
// DROPEFFECT_SCROLL is kept beside the fitted effect.
DROPEFFECT FitDropEffect(DROPEFFECT wanted, DROPEFFECT allowed);
// MK_LBUTTON, MK_RBUTTON, MK_MBUTTON, MK_SHIFT, MK_CONTROL and MK_ALT as the keys are now.
DWORD DragKeyState();

// Runs a drag of the data from source, which should hold the mouse button that started
// it (called from its button-down). start: the screen rectangle the mouse must leave
// before anything is dragged. Answers the effect of the drop, or DROPEFFECT_NONE for a
// click, a cancel, or a release over no target.
DROPEFFECT DoDragLoop(HWND source, DragData& data, DROPEFFECT allowed, const RECT& start);
// A drop that arrives whole (from the desktop, which tells nothing while the mouse
// moves): the target under the point gets DragEnter, then Drop or DragLeave.
DROPEFFECT DropFromOutside(DragData& data, DWORD keyState, POINT screen, DROPEFFECT allowed);
// The rectangle of the system's drag distance around a screen point.
RECT DragStartRect(POINT screen);

// A new movable block with the bytes of the given one; null for a bad block.
HGLOBAL CopyGlobalBlock(HGLOBAL block);

// The window manager forgets a destroyed window's registration.
void DropTargetWindowDestroyed(HWND hwnd);

}  // namespace user
