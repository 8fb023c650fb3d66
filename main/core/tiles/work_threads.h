// The threads that compositing and scaling spread their work over: a pool of the chosen size whose
// threads are all started when it is made (one the system will not start leaves it smaller), and
// that take the pieces of a call as they come free. The pieces handed out never share a
// destination pixel, so the result does not depend on the number of threads; the work that draws
// from a shared random sequence (dithered layers) stays on the calling thread.
#pragma once

#include <cstdint>
#include <functional>
#include <type_traits>

// The number of threads to use; 0 (the default) means every core the process may run on. Meant
// for tests, benchmarks and start-up, between operations.
void setWorkThreads(int count);
// The number of threads in use (at least 1: the calling thread and those the pool could start).
// The first call after a change of the count makes the pool and starts every thread it may have,
// so that no thread is started in the middle of work with memory short; one the system refuses
// is left out. The program calls it at start-up. Once started, the threads take nothing from the
// heap, and a call hands its pieces out without allocating.
int workThreads();

// Runs body(begin, end) over consecutive ranges covering [0, count), each at least grain long
// where count allows, on up to workThreads() threads; on the calling thread alone when one thread
// is set or the count is one grain or less. The calling thread takes the first pieces itself and
// hands out only what is left after a fifth of a millisecond of its processor time: a call done
// sooner wakes no other thread. body must be safe to run on several ranges at once.
void parallelRanges(int32_t count, int32_t grain,
                    const std::function<void(int32_t, int32_t)> &body);
// parallelRanges for any other callable, handed on by reference: no copy of it is made on the
// heap, so that drawing what the document holds does not run short for the call itself.
template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, std::function<void(int32_t, int32_t)>>)
void parallelRanges(int32_t count, int32_t grain, F &&body)
{
    parallelRanges(count, grain, std::function<void(int32_t, int32_t)>(std::ref(body)));
}

// parallelRanges for calls whose every piece is long (a millisecond or more of work): every piece
// is handed out at once, none kept by the calling thread first, which would hold the other
// threads back by a whole piece.
void parallelLongRanges(int32_t count, int32_t grain,
                        const std::function<void(int32_t, int32_t)> &body);
template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, std::function<void(int32_t, int32_t)>>)
void parallelLongRanges(int32_t count, int32_t grain, F &&body)
{
    parallelLongRanges(count, grain, std::function<void(int32_t, int32_t)>(std::ref(body)));
}

// The grain for bands of rows of a box width pixels wide: minRows, or more rows where the rows
// are short, so that each piece holds at least 64 Ki pixels. A stroke's small box is then done
// on the calling thread, which is quicker than waking others for it.
int32_t rowGrain(int32_t width, int32_t minRows);

// Work is about to come: the work threads are woken now and wait for it, so that the next
// parallelRanges finds them running instead of waiting for each to wake (on a virtual machine
// that takes a good part of a millisecond, more than a replayed stroke's whole share of work).
// They go back to sleep when that call begins, or after at most two milliseconds without one.
// A hint: nothing changes but the time, and nothing is thrown (a hint that cannot be sent for
// want of memory is left out).
void wakeWorkThreads();
