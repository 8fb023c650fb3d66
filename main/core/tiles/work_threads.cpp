#include "core/tiles/work_threads.h"

// oneTBB names a member "emit", which Qt's keyword macro (present wherever a Qt header came
// first) would erase.
#pragma push_macro("emit")
#undef emit
#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>
#pragma pop_macro("emit")

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>

#include <thread>
#include <sys/mman.h>
#include <time.h>
#include <vector>

namespace {

// The most threads a call is narrowed to by its pieces (see narrowArena).
constexpr int kNarrowArenas = 64;

// The arena is made at its first use and again after every change of the count. It is read on
// every parallel call, often many times a stroke: through the pointer, without taking the lock.
// Beside it, arenas of fewer threads for calls of few pieces, made as they are first asked for.
struct WorkArena
{
    std::mutex lock;
    int requested = 0;
    std::unique_ptr<tbb::task_arena> arena;
    std::atomic<tbb::task_arena *> current{nullptr};
    std::unique_ptr<tbb::task_arena> narrowOwned[kNarrowArenas];
    std::atomic<tbb::task_arena *> narrow[kNarrowArenas] = {};
};

WorkArena &workArena()
{
    static WorkArena w;
    return w;
}

// Of the threads an arena of asked threads may have, those the process is let start (counting
// the calling thread): no more than oneTBB allows it, one per core unless told otherwise.
int threadsStarted(int asked)
{
    return int(std::min<size_t>(
        size_t(asked),
        tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism)));
}

// Starts every thread the arena may have, now. oneTBB starts its threads only when work first
// asks for them, and each from the thread started before it: a thread that then cannot start the
// next, or cannot allocate its own state, throws where nothing catches it, and the program ends.
// Started while the pool is made (at start-up, with memory to spare), they live as long as the
// program and later work only wakes them. Each piece of the call below waits until every thread
// holds one, so that no thread can take two; one that does not come is waited for no longer than
// the time limit.
void startEveryThread(tbb::task_arena &arena)
{
    const int threads = threadsStarted(arena.max_concurrency());
    if (threads <= 1)
        return;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(100);
    std::atomic<int> holding{0};
    try {
        arena.execute([&] {
            tbb::parallel_for(
                0, threads, 1,
                [&](int) {
                    holding.fetch_add(1, std::memory_order_relaxed);
                    while (holding.load(std::memory_order_relaxed) < threads &&
                           Clock::now() < until)
                        std::this_thread::yield();
                },
                tbb::simple_partitioner());
        });
    } catch (...) {
        // A pool that cannot start them all works with those it has; what it cannot hand out,
        // the calling thread does.
    }
}

// Of the threads asked for, as many as the process has room for the stacks of, counting the
// calling thread. oneTBB starts each thread from the one before it: one started when there is no
// room for the next ends the program (see startEveryThread), so the pool is made no larger than
// the room. The room is tried by mapping the stacks' address space without touching it, which
// meets both a cap on the address space and a limit on what may be committed.
int threadsWithRoom(int asked)
{
    const size_t each =
        tbb::global_control::active_value(tbb::global_control::thread_stack_size) +
        (size_t(1) << 20); // the guard page and the thread's own state
    const int allowed = threadsStarted(asked);
    if (allowed <= 1)
        return asked; // no thread is started
    for (int threads = allowed; threads > 1; --threads) {
        const size_t bytes = size_t(threads - 1) * each;
        void *room = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                          -1, 0);
        if (room != MAP_FAILED) {
            munmap(room, bytes);
            return threads == allowed ? asked : threads;
        }
    }
    return 1;
}

tbb::task_arena &currentArena()
{
    WorkArena &w = workArena();
    if (tbb::task_arena *a = w.current.load(std::memory_order_acquire))
        return *a;
    const std::lock_guard guard(w.lock);
    if (!w.arena) {
        const int asked = w.requested > 0 ? w.requested : tbb::info::default_concurrency();
        w.arena = std::make_unique<tbb::task_arena>(threadsWithRoom(asked));
        w.arena->initialize();
        startEveryThread(*w.arena);
        w.current.store(w.arena.get(), std::memory_order_release);
    }
    return *w.arena;
}

// An arena of threads threads (2 or more, fewer than the full arena's). oneTBB asks every thread
// an arena may have to join it as soon as work is in it, whatever the number of pieces: a call of
// two pieces in the full arena woke every thread, and those that found nothing to do spun before
// going back to sleep, often longer than the call itself (a stroke makes hundreds of such calls a
// second).
tbb::task_arena &narrowArena(int threads)
{
    WorkArena &w = workArena();
    if (tbb::task_arena *a = w.narrow[threads].load(std::memory_order_acquire))
        return *a;
    const std::lock_guard guard(w.lock);
    if (!w.narrowOwned[threads]) {
        w.narrowOwned[threads] = std::make_unique<tbb::task_arena>(threads);
        w.narrowOwned[threads]->initialize();
        w.narrow[threads].store(w.narrowOwned[threads].get(), std::memory_order_release);
    }
    return *w.narrowOwned[threads];
}

// The work (processor time of the calling thread) below which a call is not worth spreading.
constexpr std::chrono::microseconds kOwnWork{200};

// Set while a thread runs a piece of a call: a call made from inside a piece goes to the full
// arena, as every call did before the narrow ones.
thread_local bool tInPiece = false;

// The counters the woken threads poll while they wait, on a cache line of their own: a line
// shared with data the calling thread writes would be taken from it on every poll.
struct alignas(64) SWakeCounters
{
    // Counts the parallel calls begun, so that threads woken ahead of one see it begin.
    std::atomic<uint64_t> callsBegun{0};
    // The threads woken and still waiting.
    std::atomic<int> waiting{0};
};
SWakeCounters gWake;

void pauseBriefly()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// The processor time the calling thread has used: time it spent preempted is not its work.
std::chrono::nanoseconds threadTime()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

// The calling thread does a call's pieces itself, one grain at a time, while they have taken it
// less than kOwnWork; what is left then goes to the threads. Handing work out costs each thread
// woken a good part of a millisecond, and the threads spin in the kernel for a while after before
// they sleep: a stroke's steps make hundreds of calls a second of a few dozen microseconds each,
// and spread they kept every thread busy doing nothing. The clock is read after 1, 2, 4, ...
// pieces (reading it costs a system call, more than a small piece), so a long call loses no more
// than about twice kOwnWork. Returns where the work left begins (count when none is).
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

} // namespace

void wakeWorkThreads()
{
    tbb::task_arena *made = nullptr;
    try {
        made = &currentArena();
    } catch (...) {
        return; // the call that follows meets the shortage itself
    }
    tbb::task_arena &arena = *made;
    const int others = arena.max_concurrency() - 1;
    if (others <= 0 || gWake.waiting.load(std::memory_order_relaxed) > 0)
        return;
    const uint64_t seen = gWake.callsBegun.load(std::memory_order_relaxed);
    for (int i = 0; i < others; ++i) {
        gWake.waiting.fetch_add(1, std::memory_order_relaxed);
        try {
            // The task touches nothing but the two counters: it may outlive the arena it was
            // sent to.
            arena.enqueue([seen] {
                using Clock = std::chrono::steady_clock;
                const Clock::time_point until = Clock::now() + std::chrono::milliseconds(2);
                while (gWake.callsBegun.load(std::memory_order_relaxed) == seen &&
                       Clock::now() < until)
                    for (int k = 0; k < 64; ++k)
                        pauseBriefly();
                gWake.waiting.fetch_sub(1, std::memory_order_relaxed);
            });
        } catch (...) {
            // A hint that cannot be sent (memory short) is left out; a waiter counted for it
            // would keep every later hint from being sent.
            gWake.waiting.fetch_sub(1, std::memory_order_relaxed);
            return;
        }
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
    WorkArena &w = workArena();
    const std::lock_guard guard(w.lock);
    w.requested = count > 0 ? count : 0;
    w.current.store(nullptr, std::memory_order_release);
    w.arena.reset();
    for (int i = 0; i < kNarrowArenas; ++i) {
        w.narrow[i].store(nullptr, std::memory_order_release);
        w.narrowOwned[i].reset();
    }
}

int workThreads()
{
    return std::max(currentArena().max_concurrency(), 1);
}

namespace {

// The two forms of parallelRanges: with ownFirst the calling thread takes pieces itself while
// they are quick.
void runRanges(int32_t count, int32_t grain, const std::function<void(int32_t, int32_t)> &body,
               bool ownFirst)
{
    if (count <= 0)
        return;
    grain = std::max(grain, 1);
    tbb::task_arena &arena = currentArena();
    // A range is split only while both halves keep at least grain: oneTBB splits any range longer
    // than its grain size in two, so a count of grain + 1 would go out as two pieces of half a
    // grain each, to threads woken for less work than the waking costs.
    if (count < 2 * int64_t(grain) || arena.max_concurrency() <= 1) {
        body(0, count);
        return;
    }
    gWake.callsBegun.fetch_add(1, std::memory_order_relaxed);
    const int32_t split = int32_t(std::min<int64_t>(2 * int64_t(grain) - 1, count));
    // No more threads than the call has pieces (oneTBB cuts none below half its grain size, so
    // there are at most count / grain of them). The pieces are the same in any arena.
    const int64_t pieces = count / int64_t(grain);
    tbb::task_arena *runIn = &arena;
    if (!tInPiece && pieces < arena.max_concurrency() && pieces < kNarrowArenas) {
        try {
            runIn = &narrowArena(int(pieces));
        } catch (...) {
            // One that cannot be made leaves the call to the full arena.
        }
    }
    // The ranges done, kept so that a pool that fails itself (a worker thread that cannot be
    // started when memory runs short) leaves the rest to this thread instead of failing the
    // caller's operation with an error that is not its own.
    std::mutex lock;
    std::vector<std::pair<int32_t, int32_t>> done;
    // Room for every range before any runs: a range that ran and could not be noted would run
    // again below, and a body that adds (a blend) would add twice. oneTBB splits no range below
    // half its grain; the calling thread's own pieces are a grain each.
    done.reserve(size_t(count / std::max(split / 2, 1) + 2));
    std::exception_ptr bodyError;
    const auto runPiece = [&](int32_t begin, int32_t end) {
        try {
            struct InPiece
            {
                bool outer = std::exchange(tInPiece, true);
                ~InPiece() { tInPiece = outer; }
            } inPiece;
            body(begin, end);
        } catch (...) {
            const std::lock_guard guard(lock);
            if (!bodyError)
                bodyError = std::current_exception();
            throw;
        }
        const std::lock_guard guard(lock);
        done.emplace_back(begin, end);
    };
    try {
        runIn->execute([&] {
            const int32_t from = ownFirst ? takeOwnPieces(count, grain, runPiece) : 0;
            if (from >= count)
                return;
            tbb::parallel_for(tbb::blocked_range<int32_t>(from, count, size_t(split)),
                              [&](const tbb::blocked_range<int32_t> &r) {
                                  runPiece(r.begin(), r.end());
                              });
        });
    } catch (...) {
        if (bodyError)
            std::rethrow_exception(bodyError);
        std::sort(done.begin(), done.end());
        int32_t at = 0;
        for (const auto &[begin, end] : done) {
            if (at < begin)
                body(at, begin);
            at = end;
        }
        if (at < count)
            body(at, count);
    }
}

} // namespace

void parallelRanges(int32_t count, int32_t grain, const std::function<void(int32_t, int32_t)> &body)
{
    runRanges(count, grain, body, true);
}

void parallelLongRanges(int32_t count, int32_t grain,
                        const std::function<void(int32_t, int32_t)> &body)
{
    runRanges(count, grain, body, false);
}
