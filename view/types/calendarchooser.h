// Threads: one thread only, the message loop's.
// The calendar style dialog is one of the program's dialogs; the views' calendar commands reach
// it through the chooser the program installs here.
#pragma once

#include "platform/base/windef.h"

class CWnd;
struct CCalendarInfo;

using CalendarStyleChooser = BOOL (*)(CWnd* parent, CCalendarInfo& info);
void SetCalendarStyleChooser(CalendarStyleChooser chooser);
// TRUE when the user changed the calendar's style, which the description then holds; FALSE
// after Cancel, when nothing changed, or while no chooser is installed.
BOOL ChooseCalendarStyle(CWnd* parent, CCalendarInfo& info);
