/*
 * Converts between calendar fields and seconds through the C library's local time, with a current
 * time that can be pinned for the whole process.
 */
#include "platform/framework/ctime.h"

#include <atomic>

namespace {
std::atomic<time_t> g_fixedTime{0};
}

CTimeSpan::CTimeSpan(LONG days, int hours, int minutes, int seconds)
    : m_span(static_cast<time_t>(days) * 86400 + static_cast<time_t>(hours) * 3600 + minutes * 60 + seconds)
{}

CTime::CTime(int year, int month, int day, int hour, int minute, int second, int nDST)
{
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = nDST;
    time_t v = mktime(&t);
    // A failed conversion is stored as 0.
    m_time = v == static_cast<time_t>(-1) ? 0 : v;
}

CTime CTime::GetCurrentTime()
{
    // Loaded once, so the test and the result use the same value.
    const time_t fixed = g_fixedTime.load(std::memory_order_relaxed);
    return CTime(fixed ? fixed : time(nullptr));
}

void CTime::FixCurrentTime(time_t moment) { g_fixedTime.store(moment, std::memory_order_relaxed); }

struct tm CTime::Local() const
{
    struct tm t {};
    localtime_r(&m_time, &t);
    return t;
}
