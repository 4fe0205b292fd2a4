// A calendar description of the kind for a month, with the default styling.
#pragma once

#include "pageobjects/calendardates.h"

inline CCalendarInfo Info(int16_t kind, int year, int month, int first = 0, int last = 6)
{
    CCalendarInfo info;
    InitCalendarInfo(kind, info);
    info.year = static_cast<int16_t>(year);
    info.month = static_cast<int16_t>(month);
    info.firstWeekday = static_cast<int16_t>(first);
    info.lastWeekday = static_cast<int16_t>(last);
    return info;
}
