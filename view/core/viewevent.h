// Threads: one thread only, the message loop's.
// The one input-event record every mouse, key and character message of a document view is
// turned into, and the handler it goes to: a tool is nothing but such a handler with modes of
// its own (kept in the view), installed with COrvView::SetEventHandler.
#pragma once

#include "platform/base/windef.h"

class COrvView;

namespace viewevent {
enum : SHORT {
    kMouseMove = 0,
    kLeftDown = 1,
    kLeftUp = 2,
    kLeftDoubleClick = 3,
    kRightDown = 4,
    kRightUp = 5,
    kRightDoubleClick = 6,
    kKeyDown = 7,
    kKeyUp = 8,
    kKeyRepeat = 9,
    kChar = 10,
    kDeleteSelection = 14,
    kNotification = 4000,  // this and above: notifications
    kEntered = 4000,
    kLeft = 4001,
    kReinstalled = 4002,
};
// Key state bits (the mouse messages' flags).
enum : WORD { kLeftButton = 1, kRightButton = 2, kShift = 4, kControl = 8, kMiddleButton = 0x10 };
}  // namespace viewevent

struct CViewEvent {
    SHORT type = 0;
    WORD keyState = 0;
    POINT point{};
    POINT previous{};
    WORD moved = 0;
    WORD key = 0;
    WORD repeat = 0;
    WORD keyFlags = 0;
    DWORD argument = 0;

    bool IsNotification() const { return type >= viewevent::kNotification; }
    bool LeftDown() const { return (keyState & viewevent::kLeftButton) != 0; }
    bool RightDown() const { return (keyState & viewevent::kRightButton) != 0; }
    bool Shift() const { return (keyState & viewevent::kShift) != 0; }
    bool Control() const { return (keyState & viewevent::kControl) != 0; }
};

// 1 when handled; the default handler's modes answer 0 when a click found nothing.
using ViewEventHandler = WORD (*)(CViewEvent* event, COrvView* view);

// A key-down of Escape: every tool cancels its drag with it.
inline bool IsEscapeKeyEvent(const CViewEvent* event)
{
    return event->type == viewevent::kKeyDown && event->key == 27;
}
