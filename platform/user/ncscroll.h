// A window's own scroll bars (WS_VSCROLL / WS_HSCROLL) answering the mouse.
#pragma once

#include "platform/base/windef.h"

namespace user {
// The parts of a scroll bar along its length, and the code a press on each sends.
enum class ScrollPart { None, LineUp, PageUp, Thumb, PageDown, LineDown };
WPARAM ScrollCodeOf(ScrollPart part);
// A held arrow or trough repeats after the delay, then at the interval (milliseconds).
constexpr unsigned kScrollRepeatDelay = 400;
constexpr unsigned kScrollRepeatInterval = 50;
// The position of a thumb dragged `at` pixels into the `room` it moves in, the nearest
// of [min, max] (min when there is no room).
int ThumbPositionAt(int at, int room, int min, int max);

// A press at `screen` on the window's bar (SB_VERT or SB_HORZ): an arrow or the trough
// sends WM_VSCROLL / WM_HSCROLL (lParam 0) to the window at once, again after 400 ms and
// then every 50 ms while the mouse stays there; the thumb follows the mouse with
// SB_THUMBTRACK and lands with SB_THUMBPOSITION. SB_ENDSCROLL ends every press. Runs
// under the mouse capture until the button is released.
void TrackWindowScrollBar(HWND hwnd, int bar, POINT screen);
}  // namespace user
