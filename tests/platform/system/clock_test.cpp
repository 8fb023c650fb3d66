#include "platform/system/clock.h"
#include "platform/system/clock_timer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QTimer>

#include <cstdlib>
#include <memory>

TEST(MillisecondClock, InstalledClockIsReadAndTheSystemClockComesBack)
{
    const uint32_t before = timeGetTime();
    const MillisecondClock previous = installMillisecondClock([] { return 0xFFFFFFFFu; });
    EXPECT_FALSE(previous);
    EXPECT_EQ(timeGetTime(), 0xFFFFFFFFu);
    EXPECT_EQ(timeGetTime() + 1u, 0u); // the count wraps in 32 bits

    EXPECT_TRUE(installMillisecondClock(previous));
    const uint32_t after = timeGetTime();
    EXPECT_LT(after - before, 60000u); // the system clock again, moving forward
}

TEST(UtcClock, TheSystemTimeIsUtcWithSundayZero)
{
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const SSystemTime t = getSystemTimeUtc();
    const QDate d(t.wYear, t.wMonth, t.wDay);
    ASSERT_TRUE(d.isValid());
    EXPECT_EQ(t.wDayOfWeek, d.dayOfWeek() % 7);
    const QDateTime got(d, QTime(t.wHour, t.wMinute, t.wSecond, t.wMilliseconds), Qt::UTC);
    EXPECT_LE(std::abs(got.msecsTo(before)), 60000);

    SSystemTime fixed;
    fixed.wYear = 2001;
    const UtcClock previous = installUtcClock([fixed] { return fixed; });
    EXPECT_FALSE(previous);
    EXPECT_EQ(getSystemTimeUtc(), fixed);
    installUtcClock(previous);
    EXPECT_NE(getSystemTimeUtc().wYear, 2001);
}

// A clock timer counts the installed clock: held, it falls due only as the clock is moved (on the
// loop's next turn); a repeating one re-arms from its firing; a change of clock keeps the wait
// that was left, and on the system clock it waits wall time again.
TEST(ClockTimer, FallsDueOnTheInstalledClock)
{
    auto now = std::make_shared<uint32_t>(0xFFFFFF00u); // wraps during the test
    const MillisecondClock previous = installMillisecondClock([now] { return *now; });
    auto turns = [] {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    };
    auto move = [&](uint32_t ms) {
        *now += ms;
        millisecondClockMoved();
        turns();
    };
    CClockTimer repeating;
    repeating.setInterval(250);
    int ticks = 0;
    QObject::connect(&repeating, &CClockTimer::timeout, [&] { ++ticks; });
    repeating.start();
    CClockTimer once;
    once.setSingleShot(true);
    int onceTicks = 0;
    QObject::connect(&once, &CClockTimer::timeout, [&] { ++onceTicks; });
    once.start(0);

    turns();
    EXPECT_EQ(onceTicks, 1) << "nothing to wait for";
    EXPECT_FALSE(once.isActive());
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(ticks, 0) << "woken by the wall clock";
    move(249);
    EXPECT_EQ(ticks, 0);
    move(1);
    EXPECT_EQ(ticks, 1);
    move(1000); // late: one tick, and the next due 250 ms after it
    EXPECT_EQ(ticks, 2);
    move(249);
    EXPECT_EQ(ticks, 2);

    // 1 ms was left: it is counted on the system clock now.
    installMillisecondClock(previous);
    EXPECT_TRUE(repeating.isActive());
    QEventLoop wall;
    QObject::connect(&repeating, &CClockTimer::timeout, &wall, &QEventLoop::quit);
    QTimer::singleShot(60000, &wall, &QEventLoop::quit);
    wall.exec();
    EXPECT_EQ(ticks, 3);
    repeating.stop();
    EXPECT_FALSE(repeating.isActive());
}
