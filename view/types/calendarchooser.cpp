/*
 * Forwards calendar style requests to one installed function pointer, answering FALSE while it is
 * null.
 */
#include "view/types/calendarchooser.h"

namespace {

CalendarStyleChooser g_chooser = nullptr;

}  // namespace

void SetCalendarStyleChooser(CalendarStyleChooser chooser) { g_chooser = chooser; }

BOOL ChooseCalendarStyle(CWnd* parent, CCalendarInfo& info) { return g_chooser ? g_chooser(parent, info) : FALSE; }
