#include "core/tiles/work_threads.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

// The pool starts its threads itself, all of them when it is made, each with a call whose failure
// is an answer: a thread the system will not start (the user's process limit, no address space for
// its stack) leaves the pool smaller, and nothing else. A thread pool that starts its threads as
// work first asks for them, each from the one started before it, cannot say such a failure to
// anyone: it ends the program, or spins for ever waiting for the thread that never came.
// Once running, a thread takes nothing from the heap: a call's pieces are described on the
// calling thread's stack and claimed with one atomic count.

namespace {

// A thread's stack: deep enough for any piece, and no more address space than needed under a cap.
constexpr size_t kStackBytes = size_t(4) << 20;
// How long a thread that ran out of pieces looks for more before it sleeps: the bands of a filter
// come one call after the other, and a thread asleep takes a good part of a millisecond to wake.
constexpr std::chrono::microseconds kLingerAfterWork{50};
// How long threads woken ahead of work (wakeWorkThreads) wait for it.
constexpr std::chrono::milliseconds kWaitAhead{2};

int64_t nowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void pauseBriefly()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

void futexWait(std::atomic<uint32_t> &word, uint32_t seen)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t *>(&word), FUTEX_WAIT_PRIVATE, seen, nullptr,
            nullptr, 0);
}

void futexWake(std::atomic<uint32_t> &word, int count)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t *>(&word), FUTEX_WAKE_PRIVATE, count, nullptr,
            nullptr, 0);
}

// One parallel call: pieces of grain indices from from on, the last one taking what is left up
// to count. Lives on the calling thread's stack until every thread that took part has let go.
struct SJob
{
    const std::function<void(int32_t, int32_t)> *body = nullptr;
    int32_t from = 0, count = 0, grain = 1, pieces = 0;
    std::atomic<int32_t> next{0}; // the next piece to be claimed
    std::atomic<int> helpers{0};  // threads of the pool that took part and have not let go
    std::mutex errorLock;
    std::exception_ptr error;
    SJob *link = nullptr; // in the pool's list of calls with pieces to claim

    // Claims and runs pieces until none is left; the first exception a piece throws is kept,
    // and no piece is claimed after it.
    void runPieces()
    {
        for (;;) {
            const int32_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= pieces)
                return;
            const int32_t begin = from + i * grain;
            const int32_t end = i == pieces - 1 ? count : begin + grain;
            try {
                (*body)(begin, end);
            } catch (...) {
                next.store(pieces, std::memory_order_relaxed);
                const std::lock_guard guard(errorLock);
                if (!error)
                    error = std::current_exception();
                return;
            }
        }
    }
};

class CWorkPool
{
public:
    // Starts up to threads - 1 threads (the calling thread is the last).
    explicit CWorkPool(int threads)
    {
        m_threads.reserve(size_t(std::max(threads - 1, 0)));
        pthread_attr_t attr;
        if (pthread_attr_init(&attr) != 0)
            return;
        pthread_attr_setstacksize(&attr, kStackBytes);
        for (int i = 1; i < threads; ++i) {
            pthread_t t;
            if (pthread_create(&t, &attr, &CWorkPool::threadMain, this) != 0)
                break; // the pool works with the threads it has
            m_threads.push_back(t);
        }
        pthread_attr_destroy(&attr);
    }

    ~CWorkPool()
    {
        {
            const std::lock_guard guard(m_lock);
            m_stopping = true;
        }
        m_signal.fetch_add(1, std::memory_order_seq_cst);
        futexWake(m_signal, INT32_MAX);
        for (pthread_t t : m_threads)
            pthread_join(t, nullptr);
    }

    CWorkPool(const CWorkPool &) = delete;
    CWorkPool &operator=(const CWorkPool &) = delete;

    int threads() const { return int(m_threads.size()) + 1; }

    // Runs the job's pieces on this thread and as many of the pool's as it has pieces for, and
    // answers once every piece has run (or a piece threw).
    void run(SJob &job)
    {
        const int others = std::min(job.pieces - 1, int(m_threads.size()));
        if (others > 0) {
            {
                const std::lock_guard guard(m_lock);
                job.link = m_open;
                m_open = &job;
            }
            m_signal.fetch_add(1, std::memory_order_seq_cst);
            // Only as many threads are woken as there are pieces for them: one woken for nothing
            // spins before it sleeps again.
            if (m_sleeping.load(std::memory_order_seq_cst) > 0)
                futexWake(m_signal, others);
        }
        job.runPieces();
        if (others <= 0)
            return;
        // Taken out of the list, no thread can join the job any more; those that did finish
        // their pieces and let go.
        std::unique_lock lock(m_lock);
        for (SJob **at = &m_open; *at; at = &(*at)->link)
            if (*at == &job) {
                *at = job.link;
                break;
            }
        if (job.helpers.load(std::memory_order_relaxed) > 0) {
            lock.unlock();
            const int64_t until = nowNs() + 20000;
            while (job.helpers.load(std::memory_order_acquire) > 0 && nowNs() < until)
                pauseBriefly();
            lock.lock();
            m_done.wait(lock, [&] { return job.helpers.load(std::memory_order_relaxed) == 0; });
        }
    }

    // Wakes every sleeping thread to wait for work for a while (wakeWorkThreads).
    void wakeAhead()
    {
        const int64_t until = nowNs() + std::chrono::nanoseconds(kWaitAhead).count();
        if (m_threads.empty() || m_aheadUntil.load(std::memory_order_relaxed) > nowNs())
            return;
        m_aheadUntil.store(until, std::memory_order_relaxed);
        m_signal.fetch_add(1, std::memory_order_seq_cst);
        if (m_sleeping.load(std::memory_order_seq_cst) > 0)
            futexWake(m_signal, INT32_MAX);
    }

    // A call begins: the threads woken ahead stop waiting, and find its pieces if it has any.
    void callBegins()
    {
        if (m_aheadUntil.load(std::memory_order_relaxed) != 0)
            m_aheadUntil.store(0, std::memory_order_relaxed);
    }

private:
    static void *threadMain(void *self)
    {
        static_cast<CWorkPool *>(self)->serve();
        return nullptr;
    }

    // The job with pieces left to claim, joined (its helpers counted) under the lock; null when
    // there is none.
    SJob *join()
    {
        const std::lock_guard guard(m_lock);
        for (SJob *job = m_open; job; job = job->link)
            if (job->next.load(std::memory_order_relaxed) < job->pieces) {
                job->helpers.fetch_add(1, std::memory_order_relaxed);
                return job;
            }
        return nullptr;
    }

    void leave(SJob &job)
    {
        const std::lock_guard guard(m_lock);
        if (job.helpers.fetch_sub(1, std::memory_order_release) == 1)
            m_done.notify_all();
    }

    bool stopping()
    {
        const std::lock_guard guard(m_lock);
        return m_stopping;
    }

    void serve()
    {
        for (;;) {
            const uint32_t seen = m_signal.load(std::memory_order_acquire);
            if (SJob *job = join()) {
                job->runPieces();
                leave(*job);
                linger(nowNs() + std::chrono::nanoseconds(kLingerAfterWork).count(), seen);
                continue;
            }
            if (stopping())
                return;
            const int64_t ahead = m_aheadUntil.load(std::memory_order_relaxed);
            if (ahead > nowNs() && linger(ahead, seen, true))
                continue;
            m_sleeping.fetch_add(1, std::memory_order_seq_cst);
            futexWait(m_signal, seen);
            m_sleeping.fetch_sub(1, std::memory_order_acq_rel);
        }
    }

    // Waits without sleeping until until for the signal to move on from seen; true when it did.
    // Woken ahead, a thread stops waiting when a call begins.
    bool linger(int64_t until, uint32_t seen, bool ahead = false)
    {
        int spins = 0;
        while (m_signal.load(std::memory_order_acquire) == seen) {
            for (int k = 0; k < 64; ++k)
                pauseBriefly();
            if (ahead && m_aheadUntil.load(std::memory_order_relaxed) == 0)
                return false;
            if (++spins % 16 == 0 && nowNs() >= until)
                return false;
        }
        return true;
    }

    std::vector<pthread_t> m_threads;
    std::mutex m_lock;
    std::condition_variable m_done; // a job's last helper let go
    SJob *m_open = nullptr;
    bool m_stopping = false;
    // Moves on whenever a job is posted, threads are woken ahead or the pool stops; the threads
    // sleep on it.
    alignas(64) std::atomic<uint32_t> m_signal{0};
    alignas(64) std::atomic<int> m_sleeping{0};
    std::atomic<int64_t> m_aheadUntil{0};
};

// The pool is made at its first use and again after every change of the count. It is read on
// every parallel call, often many times a stroke: through the pointer, without taking the lock.
struct SWorkPool
{
    std::mutex lock;
    int requested = 0;
    std::unique_ptr<CWorkPool> pool;
    std::atomic<CWorkPool *> current{nullptr};
};

SWorkPool &workPool()
{
    static SWorkPool w;
    return w;
}

// The processors this process may run on.
int processors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(CPU_COUNT(&set), 1);
    return std::max(int(sysconf(_SC_NPROCESSORS_ONLN)), 1);
}

CWorkPool &currentPool()
{
    SWorkPool &w = workPool();
    if (CWorkPool *p = w.current.load(std::memory_order_acquire))
        return *p;
    const std::lock_guard guard(w.lock);
    if (!w.pool) {
        w.pool = std::make_unique<CWorkPool>(w.requested > 0 ? w.requested : processors());
        w.current.store(w.pool.get(), std::memory_order_release);
    }
    return *w.pool;
}

// The work (processor time of the calling thread) below which a call is not worth spreading.
constexpr std::chrono::microseconds kOwnWork{200};

// The processor time the calling thread has used: time it spent preempted is not its work.
std::chrono::nanoseconds threadTime()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

// The calling thread does a call's pieces itself, one grain at a time, while they have taken it
// less than kOwnWork; what is left then goes to the threads. Handing work out costs each thread
// woken a good part of a millisecond: a stroke's steps make hundreds of calls a second of a few
// dozen microseconds each, and spread they kept every thread busy doing nothing. The clock is
// read after 1, 2, 4, ... pieces (reading it costs a system call, more than a small piece), so a
// long call loses no more than about twice kOwnWork. Returns where the work left begins (count
// when none is).
template <typename Piece>
int32_t takeOwnPieces(int32_t count, int32_t grain, const Piece &piece)
{
    const std::chrono::nanoseconds until = threadTime() + kOwnWork;
    int32_t at = 0, taken = 0, nextLook = 1;
    // A last piece shorter than a grain would be one the threads may not be given.
    while (count - at >= 2 * grain) {
        piece(at, at + grain);
        at += grain;
        if (++taken == nextLook) {
            if (threadTime() >= until)
                return at;
            nextLook *= 2;
        }
    }
    piece(at, count);
    return count;
}

// The two forms of parallelRanges: with ownFirst the calling thread takes pieces itself while
// they are quick.
void runRanges(int32_t count, int32_t grain, const std::function<void(int32_t, int32_t)> &body,
               bool ownFirst)
{
    if (count <= 0)
        return;
    grain = std::max(grain, 1);
    CWorkPool &pool = currentPool();
    // A range is split only while both halves keep at least grain: a piece shorter than its
    // grain is work for a thread woken for less than the waking costs.
    if (count < 2 * int64_t(grain) || pool.threads() <= 1) {
        body(0, count);
        return;
    }
    pool.callBegins();
    const int32_t from = ownFirst ? takeOwnPieces(count, grain, body) : 0;
    if (from >= count)
        return;
    SJob job;
    job.body = &body;
    job.from = from;
    job.count = count;
    job.grain = grain;
    job.pieces = int32_t(std::max<int64_t>((int64_t(count) - from) / grain, 1));
    pool.run(job);
    if (job.error)
        std::rethrow_exception(job.error);
}

} // namespace

void wakeWorkThreads()
{
    try {
        currentPool().wakeAhead();
    } catch (...) {
        // A pool that cannot be made now (memory short) is the next call's to meet.
    }
}

int32_t rowGrain(int32_t width, int32_t minRows)
{
    constexpr int64_t kPiecePixels = int64_t(1) << 16;
    const int64_t rows = width > 0 ? (kPiecePixels + width - 1) / width : kPiecePixels;
    return int32_t(std::max<int64_t>(minRows, rows));
}

void setWorkThreads(int count)
{
    SWorkPool &w = workPool();
    const std::lock_guard guard(w.lock);
    w.requested = count > 0 ? count : 0;
    w.current.store(nullptr, std::memory_order_release);
    w.pool.reset();
}

int workThreads()
{
    return currentPool().threads();
}

void parallelRanges(int32_t count, int32_t grain, const std::function<void(int32_t, int32_t)> &body)
{
    runRanges(count, grain, body, true);
}

void parallelLongRanges(int32_t count, int32_t grain,
                        const std::function<void(int32_t, int32_t)> &body)
{
    runRanges(count, grain, body, false);
}
