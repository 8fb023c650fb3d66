/*
 * Supplies the millisecond count and the UTC calendar time, each from a replaceable function that
 * falls back to the system while it is empty. Only a change of the millisecond clock also tells
 * the clock timers, before and after the swap.
 */
#include "platform/system/clock.h"

#include <QDateTime>

#include <chrono>
#include <utility>

namespace {

MillisecondClock gInstalledClock;
UtcClock gUtcClock;

SSystemTime systemUtc()
{
    // One reading serves both date and time, so the two cannot fall on either side of midnight.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDate d = now.date();
    const QTime t = now.time();
    SSystemTime st;
    st.wYear = uint16_t(d.year());
    st.wMonth = uint16_t(d.month());
    st.wDayOfWeek = uint16_t(d.dayOfWeek() % 7); // Sunday is 0
    st.wDay = uint16_t(d.day());
    st.wHour = uint16_t(t.hour());
    st.wMinute = uint16_t(t.minute());
    st.wSecond = uint16_t(t.second());
    st.wMilliseconds = uint16_t(t.msec());
    return st;
}

uint32_t systemMilliseconds()
{
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return uint32_t(uint64_t(ms)); // the low 32 bits: the count wraps
}

} // namespace

uint32_t timeGetTime()
{
    return gInstalledClock ? gInstalledClock() : systemMilliseconds();
}

// The timers that count the installed clock's milliseconds follow it to the new one
// (clock_timer.cpp).
void clockTimersBeforeClockChange();
void clockTimersAfterClockChange();

MillisecondClock installMillisecondClock(MillisecondClock clock)
{
    // The first call needs the old clock still installed to measure each timer's remaining wait:
    // 300 of 1000 ms gone leaves 700 to arm on the new clock.
    clockTimersBeforeClockChange();
    MillisecondClock previous = std::exchange(gInstalledClock, std::move(clock));
    clockTimersAfterClockChange();
    return previous;
}

bool systemMillisecondClock()
{
    return !gInstalledClock;
}

SSystemTime getSystemTimeUtc()
{
    return gUtcClock ? gUtcClock() : systemUtc();
}

UtcClock installUtcClock(UtcClock clock)
{
    return std::exchange(gUtcClock, std::move(clock));
}
