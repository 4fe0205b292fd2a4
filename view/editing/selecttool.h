// Threads: one thread only, the message loop's.
// The document view's own tool, the select mode: a click picks the object under the pointer
// (Shift adds it or takes it out, and Shift-clicking again at one place steps down through
// stacked objects), a drag from an empty place draws a rubber band that picks what lies wholly
// inside it, a drag of a selected object moves the selection (Control keeps it to one axis),
// a drag of a handle resizes or turns the object, Escape drops a drag or the selection, Tab
// and Shift+Tab step through the page's objects, the arrow keys nudge by a screen pixel,
// Delete deletes. Moves, resizes, turns and nudges are undoable; a drag that ends where it
// began records nothing.
#pragma once

#include "view/core/orvview.h"

namespace selectmode {
constexpr SHORT kHandleDrag = 100, kMove = 101, kRubberBand = 102;
}

// What a click (or a double click) on an object asks of the document: pick it, open it (a text
// frame is edited), pick a calendar's day cell, edit a day's text, or open the calendar's
// month and year.
namespace objaction {
constexpr WORD kPick = 1, kOpen = 2, kCell = 100, kDayText = 101, kDayPicture = 102, kCalendar = 103;
}
// The calendar's month and year command (what opening a calendar runs).
constexpr UINT kCalendarDateCommand = 0x8010;
// The picked day's picture command (what opening a day's picture runs).
constexpr UINT kDayPictureCommand = 0x8014;
void DoObjectAction(COrvView* view, WORD action, CPageObject* part, CPageObject* object, POINT point);

// The handle of a turned object as the pointer sees it: the object's angle in whole degrees and
// 22.5 more, each 45 of them one step of the grid clockwise (the rotate handle stays).
int RotatedHandleIndex(double angle, int handle);
HCURSOR GetRotatedHandleCursor(CPageObject* object, int handle);

WORD SelectModeHandler(CViewEvent* event, COrvView* view);
// The view's drag is dropped (its command deleted) when a view or an object goes.
void ForgetSelectDrag(COrvView* view);
