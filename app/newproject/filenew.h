// What File New works out for itself; the flow is COrvApp::DoFileNew (app/orvapp.h).
#pragma once

#include "pageobjects/calendardates.h"

// The row of a month's grid that holds the day (1-based) of the given weekday (0 = Sunday),
// counting rows from 0.
int16_t WeekRowOfDay(int day, int weekday);

// A new calendar's description: the defaults, the year and month (0 to 11) of the date, the
// week row of its day, and every weekday shown.
void SetUpCalendarOfDate(CCalendarInfo& info, int year, int month, int day, int weekday);
