#include "core/tiles/work_threads.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <cstring>
#include <ctime>
#include <string>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "support/address_sanitizer.h"
#include "support/allocation_failure.h"
#include "support/address_space.h"

namespace {

using namespace std::chrono_literals;

// Keeps the calling thread busy for the given processor time: a piece worth handing out (the
// calling thread keeps a call's pieces to itself while they take it a fifth of a millisecond).
void busyFor(std::chrono::microseconds cpu)
{
    const auto now = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
    };
    const auto until = now() + cpu;
    while (now() < until) {
    }
}

// Work threads that cannot be started (no address space left for their stacks) must fail
// neither the making of the pool nor the work: what the pool could not hand out is done on the
// calling thread, every index once. The room left is none, or a stack's and a little: the pool
// then has fewer threads than asked. Each runs in a fresh child process, so that no work thread
// exists before the cap.
TEST(WorkThreads, APoolThatCannotStartItsThreadsLeavesTheWorkToTheCaller)
{
    KAVRIN_SKIP_UNDER_ADDRESS_SANITIZER();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const long room : {1L << 20, 6L << 20}) {
        EXPECT_EXIT(
            {
                constexpr int32_t kCount = 4096;
                static std::atomic<int> seen[kCount];
                kavrin::test::capAddressSpace(size_t(room));
                setWorkThreads(8);
                try {
                    (void)workThreads(); // the pool is made, and cannot start its threads
                    parallelRanges(kCount, 16, [](int32_t begin, int32_t end) {
                        if (begin == 0)
                            busyFor(1ms); // the rest is handed out
                        for (int32_t i = begin; i < end; ++i)
                            seen[i].fetch_add(1);
                    });
                } catch (...) {
                    std::_Exit(3);
                }
                for (const std::atomic<int> &s : seen)
                    if (s.load() != 1)
                        std::_Exit(4);
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), "")
            << (room >> 20) << " MiB of room";
    }
}

// A pool that starts a thread when work first asks for it cannot say that the thread could not be
// started, nor that it could not allocate its own state: the program ends. Every thread starts
// when the pool is made, so memory running short in the first shared call starts none: the call
// is done whole or fails before any piece ran. Each allocation of that call fails from it on, in a
// fresh process each.
TEST(WorkThreads, MemoryRunningShortInTheFirstSharedCallEndsNothing)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int64_t n = 1; n <= 40; ++n) {
        EXPECT_EXIT(
            {
                setWorkThreads(8);
                (void)workThreads(); // the pool is made, memory to spare
                constexpr int32_t kCount = 256;
                static std::atomic<int> seen[kCount];
                bool threw = false;
                allocation_failure::arm(n, allocation_failure::eFailMode::fromThenOn);
                try {
                    parallelRanges(kCount, 4, [](int32_t begin, int32_t end) {
                        busyFor(50us); // worth handing out
                        for (int32_t i = begin; i < end; ++i)
                            seen[i].fetch_add(1);
                    });
                } catch (const std::bad_alloc &) {
                    threw = true;
                }
                // Threads still finishing their part of the call may allocate yet.
                std::this_thread::sleep_for(20ms);
                allocation_failure::disarm();
                for (const std::atomic<int> &s : seen)
                    if (s.load() != (threw ? 0 : 1))
                        std::_Exit(4);
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), "")
            << "allocation " << n;
    }
}

} // namespace

// Every piece handed out is at least a grain long (the whole count when it is shorter), and the
// pieces cover the count once: the callers size their grain so that a piece pays for the thread
// that takes it.
TEST(WorkThreads, PiecesAreNeverShorterThanTheGrain)
{
    setWorkThreads(8);
    for (const int32_t grain : {1, 7, 16}) {
        for (const int32_t count : {1, grain - 1, grain, grain + 1, 2 * grain - 1, 2 * grain,
                                    2 * grain + 1, 10 * grain + 3, 1000}) {
            if (count <= 0)
                continue;
            std::vector<std::atomic<int>> seen(static_cast<size_t>(count));
            std::atomic<int> shortPieces{0};
            parallelRanges(count, grain, [&](int32_t begin, int32_t end) {
                if (end - begin < std::min(grain, count))
                    ++shortPieces;
                for (int32_t i = begin; i < end; ++i)
                    ++seen[size_t(i)];
            });
            EXPECT_EQ(shortPieces.load(), 0) << "grain " << grain << ", count " << count;
            for (int32_t i = 0; i < count; ++i)
                ASSERT_EQ(seen[size_t(i)].load(), 1) << "grain " << grain << ", count " << count;
        }
    }
    setWorkThreads(0);
}

// Threads woken ahead of work that never comes go back to sleep on their own, even when the
// pool they were woken in is replaced meanwhile; work that does come is done whole.
TEST(WorkThreads, WakingAheadChangesNothingButTheTime)
{
    for (const int threads : {1, 4, 8, 3}) {
        setWorkThreads(threads);
        wakeWorkThreads();
        wakeWorkThreads(); // a second hint before any work adds no more waiters
        std::vector<std::atomic<int>> seen(100);
        parallelRanges(100, 4, [&](int32_t begin, int32_t end) {
            for (int32_t i = begin; i < end; ++i)
                ++seen[size_t(i)];
        });
        for (const auto &n : seen)
            ASSERT_EQ(n.load(), 1) << threads;
        wakeWorkThreads(); // left waiting while the pool is replaced
    }
    setWorkThreads(0);
}

// A call of few pieces takes no more threads than it has pieces (one woken for nothing spins
// before it sleeps again); a call of many takes several. A call made from inside a piece is done
// whole, every index once.
TEST(WorkThreads, ACallOfFewPiecesTakesNoMoreThreadsThanPieces)
{
    setWorkThreads(8);
    struct Case
    {
        int32_t count, grain;
        int most, least; // threads that may run the call's pieces
    };
    for (const Case c : {Case{20, 10, 2, 1}, Case{35, 10, 3, 1}, Case{1000, 1, 8, 2}}) {
        std::mutex lock;
        std::set<std::thread::id> threads;
        std::vector<std::atomic<int>> seen(size_t(c.count) * 64);
        parallelRanges(c.count, c.grain, [&](int32_t begin, int32_t end) {
            busyFor(300us); // worth handing out
            {
                const std::lock_guard guard(lock);
                threads.insert(std::this_thread::get_id());
            }
            for (int32_t i = begin; i < end; ++i)
                parallelRanges(64, 4, [&](int32_t b, int32_t e) {
                    for (int32_t k = b; k < e; ++k)
                        ++seen[size_t(i) * 64 + size_t(k)];
                });
        });
        EXPECT_LE(int(threads.size()), c.most) << c.count << " / " << c.grain;
        EXPECT_GE(int(threads.size()), c.least) << c.count << " / " << c.grain;
        for (const auto &n : seen)
            ASSERT_EQ(n.load(), 1) << c.count << " / " << c.grain;
    }
    setWorkThreads(0);
}

// A call hands its pieces out without taking anything from the heap, on the calling thread or the
// pool's: memory short in the middle of drawing fails no call of its own, and no range runs twice
// or is skipped. Every allocation fails from the call's start; the pieces are long enough to be
// shared, a few times over, since which thread takes which piece varies.
TEST(WorkThreads, ACallAllocatesNothing)
{
    setWorkThreads(8);
    constexpr int32_t kCount = 512, kGrain = 4;
    std::vector<std::atomic<int>> seen(static_cast<size_t>(kCount));
    std::atomic<bool> others{false};
    const std::thread::id caller = std::this_thread::get_id();
    const auto run = [&] {
        for (auto &s : seen)
            s.store(0);
        parallelRanges(kCount, kGrain, [&](int32_t begin, int32_t end) {
            busyFor(20us);
            if (std::this_thread::get_id() != caller)
                others.store(true, std::memory_order_relaxed);
            for (int32_t i = begin; i < end; ++i)
                seen[size_t(i)].fetch_add(1);
        });
    };
    run(); // the pool is made before anything is counted
    for (int round = 0; round < 20; ++round) {
        allocation_failure::arm(1, allocation_failure::eFailMode::fromThenOn);
        bool threw = false;
        try {
            run();
        } catch (const std::bad_alloc &) {
            threw = true;
        }
        const allocation_failure::SArmedRun armed = allocation_failure::disarm();
        EXPECT_FALSE(threw);
        EXPECT_EQ(armed.injected, 0) << "round " << round;
        for (const auto &n : seen)
            ASSERT_EQ(n.load(), 1) << "round " << round;
    }
    EXPECT_TRUE(others.load());
    setWorkThreads(0);
}

// A call whose pieces take the calling thread less than a fifth of a millisecond is done on it
// alone, however many pieces it has (a stroke's step makes hundreds of such calls a second, and
// the threads woken for them spun in the kernel after each); one whose pieces take longer is
// shared, and none of its pieces is shorter than the grain. Every index is done once.
TEST(WorkThreads, OnlyACallWorthSpreadingWakesOtherThreads)
{
    setWorkThreads(8);
    struct Case
    {
        int32_t count, grain;
        std::chrono::microseconds perPiece;
        bool shared;
    };
    for (const Case c : {Case{1000, 1, 0us, false}, Case{64, 4, 0us, false},
                         Case{9, 1, 10us, false}, Case{2, 1, 50us, false},
                         Case{48, 1, 1000us, true}, Case{48, 5, 1000us, true}}) {
        const std::thread::id caller = std::this_thread::get_id();
        // Noted without a lock: the pieces' own bookkeeping must cost next to nothing, or it
        // alone (in an instrumented build) passes the calling thread's budget.
        std::atomic<bool> others{false};
        std::vector<std::atomic<int>> seen(size_t(c.count));
        std::atomic<int> shortPieces{0};
        parallelRanges(c.count, c.grain, [&](int32_t begin, int32_t end) {
            if (end - begin < c.grain)
                ++shortPieces;
            for (int32_t i = begin; i < end; ++i) {
                if (c.perPiece > 0us)
                    busyFor(c.perPiece / c.grain);
                ++seen[size_t(i)];
            }
            if (std::this_thread::get_id() != caller)
                others.store(true, std::memory_order_relaxed);
        });
        EXPECT_EQ(others.load(), c.shared) << c.count << " / " << c.grain;
        EXPECT_EQ(shortPieces.load(), 0) << c.count << " / " << c.grain;
        for (const auto &n : seen)
            ASSERT_EQ(n.load(), 1) << c.count << " / " << c.grain;
    }
    setWorkThreads(0);
}

// A call of long pieces hands every piece out at once: while the calling thread runs its first
// piece, another thread has begun one (kept to itself first, the piece would hold every other
// thread back for its whole length). Every index is still run once.
TEST(WorkThreads, LongPiecesGoOutAtOnce)
{
    setWorkThreads(8);
    if (workThreads() < 2)
        GTEST_SKIP() << "one thread";
    for (const bool longForm : {true, false}) {
        const std::thread::id caller = std::this_thread::get_id();
        std::atomic<int> begun{0};
        std::atomic<bool> firstSawAnother{false}, callerFirst{true};
        std::vector<std::atomic<int>> seen(16);
        const auto body = [&](int32_t begin, int32_t end) {
            begun.fetch_add(1);
            if (std::this_thread::get_id() == caller && callerFirst.exchange(false)) {
                // The calling thread's first piece waits a while for another piece to have begun.
                const auto until = std::chrono::steady_clock::now() + 2s;
                while (begun.load() < 2 && std::chrono::steady_clock::now() < until)
                    std::this_thread::yield();
                firstSawAnother = begun.load() >= 2;
            } else {
                busyFor(1000us);
            }
            for (int32_t i = begin; i < end; ++i)
                ++seen[size_t(i)];
        };
        if (longForm)
            parallelLongRanges(16, 1, body);
        else
            parallelRanges(16, 1, body);
        for (const auto &n : seen)
            ASSERT_EQ(n.load(), 1);
        // The quick form keeps its first piece to itself (a call done sooner wakes no thread).
        // Handed out at once, every piece may have gone to the other threads before the calling
        // thread took one (it was not running meanwhile, on a busy machine).
        EXPECT_EQ(firstSawAnother.load() || callerFirst.load(), longForm)
            << (longForm ? "long" : "quick");
    }
    setWorkThreads(0);
}

namespace {

// The processor time (user and system) of every thread of the process but the calling one, in
// clock ticks.
long otherThreadsTicks()
{
    const std::string self = std::to_string(gettid());
    long ticks = 0;
    DIR *dir = opendir("/proc/self/task");
    if (!dir)
        return -1;
    while (const dirent *e = readdir(dir)) {
        if (e->d_name[0] == '.' || self == e->d_name)
            continue;
        FILE *f = std::fopen(("/proc/self/task/" + std::string(e->d_name) + "/stat").c_str(), "r");
        if (!f)
            continue;
        char line[1024] = {};
        const size_t n = std::fread(line, 1, sizeof line - 1, f);
        std::fclose(f);
        line[n] = 0;
        // The fields after the name (which may hold spaces): state is the 3rd, utime the 14th.
        const char *at = std::strrchr(line, ')');
        long utime = 0, stime = 0;
        if (at && std::sscanf(at + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld",
                              &utime, &stime) == 2)
            ticks += utime + stime;
    }
    closedir(dir);
    return ticks;
}

} // namespace

// A stroke's steps make small calls a few hundred times a second; the threads must sleep
// through them instead of being woken for each and spinning in between (which took as much
// processor time as the stroke's own thread). Over a fifth of a second of such calls, the other
// threads use less than a tenth of it.
TEST(WorkThreads, SmallCallsAtAStrokesRateLeaveTheOtherThreadsAsleep)
{
    setWorkThreads(8);
    std::vector<std::atomic<int>> seen(256);
    const auto call = [&] {
        parallelRanges(256, 16, [&](int32_t begin, int32_t end) {
            for (int32_t i = begin; i < end; ++i)
                ++seen[size_t(i)];
        });
    };
    call();
    std::this_thread::sleep_for(100ms); // the threads of earlier tests are asleep again
    const long before = otherThreadsTicks();
    const auto until = std::chrono::steady_clock::now() + 200ms;
    int calls = 1;
    while (std::chrono::steady_clock::now() < until) {
        call();
        ++calls;
        std::this_thread::sleep_for(1ms);
    }
    const long used = otherThreadsTicks() - before;
    EXPECT_LT(double(used) / double(sysconf(_SC_CLK_TCK)), 0.02) << calls << " calls";
    for (const auto &n : seen)
        ASSERT_EQ(n.load(), calls);
    setWorkThreads(0);
}
