// The painting threads kept at start-up do their own bookkeeping while memory is to be had.
#include "platform/system/paint_threads.h"
#include "support/address_sanitizer.h"
#include "support/allocation_failure.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

// tests/support/thread_start_failure.c, linked into this program.
extern "C" void kavrinRestartThreadStartCount(void);

namespace {

// The thread starts of Qt's own code that fail (EAGAIN) while the object lives, as
// KAVRIN_TEST_FAIL_THREAD_STARTS names them ("libQt6Core:FIRST", "libQt6Core:FIRST-").
struct ScopedFailingQtStarts
{
    explicit ScopedFailingQtStarts(const char *which)
    {
        kavrinRestartThreadStartCount();
        setenv("KAVRIN_TEST_FAIL_THREAD_STARTS", which, 1);
    }
    ~ScopedFailingQtStarts() { unsetenv("KAVRIN_TEST_FAIL_THREAD_STARTS"); }
    ScopedFailingQtStarts(const ScopedFailingQtStarts &) = delete;
    ScopedFailingQtStarts &operator=(const ScopedFailingQtStarts &) = delete;
};

} // namespace

// Once the threads are kept, a piece handed to one costs its thread nothing from the heap, before
// or after it runs: a thread of the pool that meets a shortage in its own bookkeeping ends the
// program. Every allocation of the pool's threads fails from the moment keepThreads answers (the
// hand-over's own, on the caller's side, throws to the caller, and is not what is seen here).
TEST(PaintThreads, KeptThreadsAllocateNothingAroundTheirPieces)
{
    for (const int threads : {1, 2, 3, 8}) {
        SCOPED_TRACE(threads);
        QThreadPool pool;
        pool.setMaxThreadCount(threads);
        const int running = paint_threads_detail::keepThreads(pool);
        ASSERT_EQ(running, threads);
        std::atomic<int> ran{0};
        allocation_failure::arm(1, allocation_failure::eFailMode::fromThenOn);
        {
            const allocation_failure::ScopedUncounted caller;
            for (int i = 0; i < 100 * running; ++i)
                paint_threads_detail::runOnPaintThread(
                    pool, [](void *c) { static_cast<std::atomic<int> *>(c)->fetch_add(1); },
                    &ran);
            paint_threads_detail::waitIdle(pool);
        }
        const allocation_failure::SArmedRun seen = allocation_failure::disarm();
        EXPECT_EQ(seen.injected, 0);
        EXPECT_EQ(ran.load(), 100 * running);
        EXPECT_EQ(pool.activeThreadCount(), 0);
    }
}

// A thread Qt cannot start (the system answers EAGAIN, as under an address-space cap or the user's
// process limit) is known as its start returns: the pool keeps the threads that did start, counts
// none that never ran, and can be waited for, as the application waits for it at its end. It
// counted the one that never ran as busy for ever: the keeping waited half a minute for its piece
// and half a minute more for it to be idle, and waiting for the pool never ended.
TEST(PaintThreads, AThreadThatCannotStartIsLeftOutAtOnce)
{
    KAVRIN_SKIP_UNDER_ADDRESS_SANITIZER();
    const struct
    {
        const char *failing;
        int running;
    } cases[] = {
        {"libQt6Core:1", 3}, {"libQt6Core:3", 3}, {"libQt6Core:2-", 1}, {"libQt6Core:1-", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.failing);
        QThreadPool pool;
        pool.setMaxThreadCount(4);
        int running = 0;
        {
            const ScopedFailingQtStarts failing(c.failing);
            running = paint_threads_detail::keepThreads(pool);
        }
        EXPECT_EQ(running, c.running);
        EXPECT_EQ(pool.activeThreadCount(), 0);
        std::atomic<int> ran{0};
        if (running > 0)
            for (int i = 0; i < 10; ++i)
                paint_threads_detail::runOnPaintThread(
                    pool, [](void *r) { static_cast<std::atomic<int> *>(r)->fetch_add(1); }, &ran);
        EXPECT_EQ(ran.load(), running > 0 ? 10 : 0);
        EXPECT_TRUE(pool.waitForDone(10000));
    }
}

// The pool's books are mended only in the Qt release the program was built with, whose layout
// they are read by: run by another release, the program leaves them alone. Its threads are kept
// all the same while every start succeeds; a thread that cannot start then leaves a pool that
// counts it as busy for ever, which the keeping answers at once as one that cannot be painted
// with (nothing may wait for it, the end of the program included). Read by the wrong layout, the
// books were written over blindly.
TEST(PaintThreads, AnotherQtReleaseLeavesThePoolsBooksAlone)
{
    KAVRIN_SKIP_UNDER_ADDRESS_SANITIZER();
    EXPECT_TRUE(paint_threads_detail::poolBooksReadable(qVersion()));
    EXPECT_TRUE(paint_threads_detail::poolBooksReadable(QT_VERSION_STR));
    for (const char *other : {"6.5.0", "6.4.3", "6.4", ""})
        EXPECT_FALSE(paint_threads_detail::poolBooksReadable(other)) << other;

    {
        QThreadPool pool;
        pool.setMaxThreadCount(4);
        EXPECT_EQ(paint_threads_detail::keepThreads(pool, "6.5.0"), 4);
        EXPECT_TRUE(pool.waitForDone(10000));
    }
    // The pool keeps the thread that never started in its books: it cannot be waited for, and
    // is left to the end of the test program.
    auto *pool = new QThreadPool;
    pool->setMaxThreadCount(4);
    int running = -1;
    {
        const ScopedFailingQtStarts failing("libQt6Core:2");
        running = paint_threads_detail::keepThreads(*pool, "6.5.0");
    }
    EXPECT_EQ(running, 0);
    // The threads that started end their pieces and are idle; the one that never started is
    // still counted.
    const QDeadlineTimer deadline(10000);
    while (pool->activeThreadCount() > 1 && !deadline.hasExpired())
        QThread::yieldCurrentThread();
    EXPECT_EQ(pool->activeThreadCount(), 1);
}
