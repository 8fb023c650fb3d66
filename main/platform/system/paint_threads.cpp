#include "platform/system/paint_threads.h"

#include <QDeadlineTimer>
#include <QRunnable>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr int kMostPaintThreads = 8;
// A started thread runs its first piece at once; the wait is bounded all the same.
constexpr int kStartWaitMs = 30000;

// How many threads, up to want, can run at once now: each is started and waits until the last
// could or could not be, and all are then ended. A thread the pool fails to start stays counted
// as busy in it for ever (the pool would then wait for it at the program's end): the pool is only
// asked for threads known to start.
int startableThreads(int want)
{
    std::mutex m;
    std::condition_variable cv;
    bool go = false;
    std::vector<std::thread> threads;
    try {
        threads.reserve(size_t(want));
        for (int i = 0; i < want; ++i)
            threads.emplace_back([&] {
                std::unique_lock lock(m);
                cv.wait(lock, [&] { return go; });
            });
    } catch (const std::system_error &) {
    } catch (const std::bad_alloc &) {
    }
    {
        std::lock_guard lock(m);
        go = true;
    }
    cv.notify_all();
    for (std::thread &t : threads)
        t.join();
    return int(threads.size());
}

// Has count pieces run at once, each on a thread of its own, and answers how many ran (the pool
// starts a thread for each piece that finds none idle).
int runAtOnce(QThreadPool &pool, int count)
{
    struct SGate
    {
        QSemaphore started;
        QSemaphore go;
    };
    const auto gate = std::make_shared<SGate>();
    for (int i = 0; i < count; ++i)
        pool.start([gate] {
            gate->started.release();
            gate->go.acquire();
        });
    const int running =
        gate->started.tryAcquire(count, kStartWaitMs) ? count : gate->started.available();
    gate->go.release(count);
    return running;
}

} // namespace

void paint_threads_detail::waitIdle(QThreadPool &pool)
{
    const QDeadlineTimer deadline(kStartWaitMs);
    while (pool.activeThreadCount() > 0 && !deadline.hasExpired())
        QThread::yieldCurrentThread();
}

int paint_threads_detail::keepThreads(QThreadPool &pool)
{
    const int count = startableThreads(std::clamp(pool.maxThreadCount(), 1, kMostPaintThreads));
    if (count == 0)
        return 0;
    pool.setExpiryTimeout(-1);
    pool.setMaxThreadCount(count);
    // Each piece holds its thread until every piece runs, so that each runs on a thread of its
    // own: the pool then has count threads, and never starts another.
    const int running = runAtOnce(pool, count);
    // Each thread puts itself on the pool's list of idle ones after its piece, which allocates
    // while the list grows: that is done before this answers, while memory is to be had, since a
    // thread of the pool that met a shortage there would end the program.
    waitIdle(pool);
    return running;
}

int keepPaintThreads()
{
    return paint_threads_detail::keepThreads(*QThreadPool::globalInstance());
}

void paint_threads_detail::runOnPaintThread(void (*paint)(void *), void *context)
{
    QThreadPool *pool = QThreadPool::globalInstance();
    if (!pool) {
        paint(context);
        return;
    }
    runOnPaintThread(*pool, paint, context);
}

void paint_threads_detail::runOnPaintThread(QThreadPool &pool, void (*paint)(void *), void *context)
{
    if (pool.contains(QThread::currentThread())) {
        paint(context);
        return;
    }
    // The runnable lives here, and the wait keeps it alive: the pool reads whether to delete it
    // before it runs, and the semaphore is the last it touches.
    struct SRun final : QRunnable
    {
        void (*paint)(void *);
        void *context;
        QSemaphore done;
        void run() override
        {
            paint(context);
            done.release();
        }
    } run;
    run.paint = paint;
    run.context = context;
    run.setAutoDelete(false);
    // A start that throws has queued nothing: the pool either takes the runnable or fails first.
    pool.start(&run);
    run.done.acquire();
}
