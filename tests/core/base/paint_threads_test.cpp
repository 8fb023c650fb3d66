// The painting threads kept at start-up do their own bookkeeping while memory is to be had.
#include "platform/system/paint_threads.h"
#include "support/allocation_failure.h"

#include <QThreadPool>
#include <gtest/gtest.h>

#include <atomic>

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
