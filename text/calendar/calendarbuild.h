// Building a calendar's members from its description and layout, and the registration that makes
// document databases create calendars built this way.
#pragma once

#include "platform/base/windef.h"
#include "storage/errorcode.h"

class CCalendarObject;
class CTextStyle;

// Builds the calendar's members for its kind (0: month grid; 1, 2: week layout) from its
// description and layout; build flag 0 only makes sure the four groups exist. The title
// frame takes the style given (the default style when none). Errors: -1 no grid, -3 shadow
// kind, -9 a group, -14 calendar kind, or what creating a member answered.
ERRORCODE BuildCalendarPicture(WORD buildFlag, const CTextStyle* titleStyle, CCalendarObject* calendar);
ERRORCODE BuildCalendarGrid(const CTextStyle* titleStyle, CCalendarObject* calendar);
ERRORCODE BuildCalendarGridVariant(const CTextStyle* titleStyle, CCalendarObject* calendar);

// Names from the resource strings; English ones when no string is loaded. Month 0-11 and
// weekday 0-6; empty outside.
void GetMonthName(int month, char* buffer, int size);
void GetWeekdayName(int weekday, char* buffer, int size);

// Makes new document databases create calendars (6) and day cells (15, 7), built by the
// builder above.
void RegisterCalendarObjectTypes();
