#include "platform/system/paint_threads.h"

#include <QDeadlineTimer>
#include <QMessageLogContext>
#include <QRunnable>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QtCore/private/qthreadpool_p.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

// dropThreadsNeverStarted reads the pool's private books by their layout in this release, which
// differs between Qt 6 releases (CMakeLists.txt refuses to build against another one).
static_assert(QT_VERSION == QT_VERSION_CHECK(6, 4, 2),
              "the thread pool's books are read by their layout in Qt 6.4.2 only");

namespace {

constexpr int kMostPaintThreads = 8;
// A started thread runs its first piece at once; the wait is bounded all the same.
constexpr int kStartWaitMs = 30000;

// How many threads, up to want, can run at once now: each is started and waits until the last
// could or could not be, and all are then ended. The pool is asked for no more, so that it meets
// a failed start only when room went between the two (another thread took the memory, the user's
// process limit was met): such a thread is then taken out of its books (dropThreadsNeverStarted).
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

// Takes the threads the pool counts but Qt could not start out of its books, at once, and answers
// how many there were. QThread::start reports a failure only as a warning line; the pool, which
// counted the thread as busy before starting it, would wait for it for ever: for its piece, in
// waitIdle, and at the program's end (the application waits for the pool's threads to be done).
// Qt's pool has no public way to say it, so its own bookkeeping is read and mended here: a thread
// of the pool that is neither running nor finished is one whose start failed (a thread that ended
// is finished; one that is being started is running from before its system thread exists).
// The piece handed to such a thread is lost with it (Qt holds it there): a few bytes. The books
// are read by their layout in the Qt release built with: only called when that release runs.
int dropThreadsNeverStarted(QThreadPool &pool)
{
    auto *d = static_cast<QThreadPoolPrivate *>(QObjectPrivate::get(&pool));
    std::vector<QThread *> never;
    {
        const QMutexLocker hold(&d->mutex);
        for (auto it = d->allThreads.begin(); it != d->allThreads.end();) {
            // The pool's thread class is a QThread and derives from nothing else.
            QThread *thread = reinterpret_cast<QThread *>(*it);
            if (thread->isRunning() || thread->isFinished()) {
                ++it;
                continue;
            }
            never.push_back(thread);
            it = d->allThreads.erase(it);
            if (--d->activeThreads == 0)
                d->noActiveThreads.wakeAll();
        }
    }
    for (QThread *thread : never)
        delete thread;
    return int(never.size());
}

// Qt's own warning line for each thread it could not start, left out while this thread fills the
// pool: the failure is handled there, and what follows from it (fewer threads, or a program that
// cannot paint and says so in its own line) is the program's to say. Every other message passes.
thread_local bool tFilling = false;
// The starts Qt said it could not make while this thread filled the pool.
thread_local int tFailedStarts = 0;
QtMessageHandler gPassOn = nullptr;

void quietStartFailure(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (tFilling && text.startsWith(QLatin1String("QThread::start: Thread creation error"))) {
        ++tFailedStarts;
        return;
    }
    if (gPassOn)
        gPassOn(type, context, text);
}

struct SQuietStartFailures
{
    SQuietStartFailures()
    {
        tFilling = true;
        gPassOn = qInstallMessageHandler(quietStartFailure);
    }
    ~SQuietStartFailures()
    {
        qInstallMessageHandler(gPassOn);
        tFilling = false;
    }
    SQuietStartFailures(const SQuietStartFailures &) = delete;
    SQuietStartFailures &operator=(const SQuietStartFailures &) = delete;
};

struct SFill
{
    int running = 0;
    // A thread Qt could not start stays in the pool's books, counted as busy for ever: the pool
    // cannot be waited for, nor painted with.
    bool stuck = false;
};

// Has count pieces run at once, each on a thread of its own, and answers how many ran (the pool
// starts a thread for each piece that finds none idle). A thread that cannot be started is known
// as its start returns (Qt says so), and taken out of the pool with its piece where the books
// can be read: the others go on.
SFill runAtOnce(QThreadPool &pool, int count, bool booksReadable)
{
    struct SGate
    {
        QSemaphore started;
        QSemaphore go;
    };
    const auto gate = std::make_shared<SGate>();
    const SQuietStartFailures quiet;
    int handed = 0;
    SFill fill;
    for (int i = 0; i < count; ++i) {
        const int failedBefore = tFailedStarts;
        pool.start([gate] {
            gate->started.release();
            gate->go.acquire();
        });
        if (tFailedStarts == failedBefore)
            ++handed;
        else if (!booksReadable || dropThreadsNeverStarted(pool) == 0)
            fill.stuck = true;
    }
    // A thread that started runs its piece at once; the wait is bounded all the same (a pool
    // busy with other work would queue the pieces).
    fill.running =
        gate->started.tryAcquire(handed, kStartWaitMs) ? handed : gate->started.available();
    gate->go.release(handed);
    return fill;
}

bool gPoolStuck = false;

} // namespace

bool paintThreadsStuck()
{
    return gPoolStuck;
}

void paint_threads_detail::waitIdle(QThreadPool &pool)
{
    const QDeadlineTimer deadline(kStartWaitMs);
    while (pool.activeThreadCount() > 0 && !deadline.hasExpired())
        QThread::yieldCurrentThread();
}

bool paint_threads_detail::poolBooksReadable(const char *runningQt)
{
    return std::strcmp(runningQt, QT_VERSION_STR) == 0;
}

int paint_threads_detail::keepThreads(QThreadPool &pool)
{
    return keepThreads(pool, qVersion());
}

namespace {

int keepThreadsOf(QThreadPool &pool, const char *runningQt, bool &stuck)
{
    // Another Qt than the one built with keeps its books in another layout: they are left alone,
    // and a thread it could not start makes the pool one that cannot be painted with.
    const bool booksReadable = paint_threads_detail::poolBooksReadable(runningQt);
    // A thread Qt could not start before (one it started when a piece found none idle) is
    // taken out first: the pool would otherwise count it as busy for ever.
    if (booksReadable)
        dropThreadsNeverStarted(pool);
    const int count = startableThreads(std::clamp(pool.maxThreadCount(), 1, kMostPaintThreads));
    if (count == 0)
        return 0;
    const int expiry = pool.expiryTimeout(), most = pool.maxThreadCount();
    pool.setExpiryTimeout(-1);
    pool.setMaxThreadCount(count);
    // Each piece holds its thread until every piece runs, so that each runs on a thread of its
    // own: the pool then has that many threads, and never starts another.
    const SFill fill = runAtOnce(pool, count, booksReadable);
    const int running = fill.stuck ? 0 : fill.running;
    stuck = fill.stuck;
    if (running == 0) {
        pool.setMaxThreadCount(most);
        pool.setExpiryTimeout(expiry);
        return 0;
    }
    pool.setMaxThreadCount(running);
    // Each thread puts itself on the pool's list of idle ones after its piece, which allocates
    // while the list grows: that is done before this answers, while memory is to be had, since a
    // thread of the pool that met a shortage there would end the program.
    paint_threads_detail::waitIdle(pool);
    return running;
}

} // namespace

int paint_threads_detail::keepThreads(QThreadPool &pool, const char *runningQt)
{
    bool stuck = false;
    return keepThreadsOf(pool, runningQt, stuck);
}

int keepPaintThreads()
{
    return keepThreadsOf(*QThreadPool::globalInstance(), qVersion(), gPoolStuck);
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
