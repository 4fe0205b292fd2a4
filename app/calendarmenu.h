// Threads: one thread only, the message loop's.
// The Calendar menu of a calendar project: the month and year (the title's month and year
// follow), the style of its grid (the calendar style dialog), the title's text, the styles of the weekday names and of the day numbers, and the
// selected day's text and clearing it. Each change is one step of Undo.
#pragma once

#include "view/core/orvview.h"

namespace calcmd {
constexpr UINT kDate = 0x8010, kTitle = 0x8011, kDayText = 0x8013, kClearDay = 0x8015, kDayStyle = 0x8019,
               kWeekdayStyle = 0x801B, kLayout = 0x8018, kDayPicture = 0x8014, kDayPictureOptions = 0x804C;
}

// Installs the commands in every document view, beside those installed before.
void RegisterCalendarCommands();
// Puts the Calendar menu after the Page menu of a calendar project's menu bar.
void InsertCalendarMenu(HMENU menu);
// What a command does (ui null) or shows; FALSE for a command it does not know.
BOOL CalendarCommand(COrvView* view, UINT id, CCmdUI* ui);
