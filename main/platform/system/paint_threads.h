// The threads Qt paints with. Qt spreads a large fill, an image's conversion and its smooth scaling
// over its global thread pool, and waits for every piece it hands out; the pool starts a thread
// when a piece finds none idle, and ends one that idled for half a minute. A thread that cannot be
// started then (memory short: its stack cannot be had) takes its piece with it, and the painter
// waits for ever. So the pool's threads are started once, at start-up, while memory is to be had,
// and kept: the pool never starts another.
//
// Spread, a fill does not survive a shortage: Qt makes and hands out its pieces one at a time (each
// a function object, a runnable and a page of the pool's queue: allocations) and only then waits
// for them, so a failed allocation between two of them leaves the painter by an exception while
// the pieces handed out still paint through it, on a stack that is gone. Qt spreads nothing from
// a thread of the pool itself: the program's large paints run there (paintOnPaintThread).
#pragma once

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

// Starts every thread the pool may have (up to eight: a fill is cut into four pieces at most, and
// more threads would mostly take address space under a cap) and keeps them for the program's life; where
// fewer can be started, the pool is held to those (one Qt could not start is known as its start
// returns, and counted nowhere: nothing waits for it). Answers how many run. With none the program
// cannot paint at all (every large fill would wait for ever), and must not try: the pool is then
// left as it was. Called once, after the application is made and before anything paints.
int keepPaintThreads();
// True when Qt could not start a thread of the pool and its books could not be mended (another Qt
// release runs the program than the one it was built with): the pool counts that thread as busy
// for ever, so nothing may wait for it, the end of the program included (keepPaintThreads then
// answered 0).
bool paintThreadsStuck();

class QThreadPool;

namespace paint_threads_detail {

// keepPaintThreads on the pool given.
int keepThreads(QThreadPool &pool);
// The same as if runningQt were the release of Qt that runs the program.
int keepThreads(QThreadPool &pool, const char *runningQt);
// Whether the pool's private books may be read and mended: only in the Qt release the program
// was built with (the layout differs between releases).
bool poolBooksReadable(const char *runningQt);
// Waits until every thread of the pool is idle again (bounded by half a minute): a thread that
// ends a piece puts itself on the pool's list of idle ones, which allocates while the list grows.
void waitIdle(QThreadPool &pool);

// The hand-over of paintOnPaintThread: runs paint on a thread of the pool and waits for it. Throws
// std::bad_alloc, with paint not run, when the hand-over cannot be had; paint runs here when this
// thread is one of the pool's own.
void runOnPaintThread(void (*paint)(void *), void *context);
// The same on the pool given.
void runOnPaintThread(QThreadPool &pool, void (*paint)(void *), void *context);

} // namespace paint_threads_detail

// Runs paint (a painter made and ended inside it) on one of the pool's threads and waits for it to
// end: Qt then does all of its work on that thread, spreading none, so that memory running short
// anywhere in it unwinds a painter nothing else paints through, and the pixels are those Qt paints
// spread. What paint throws is thrown here. When the hand-over itself cannot be had for memory,
// std::bad_alloc is thrown and paint has not run. On a thread of the pool paint runs at once.
// For images only (a widget is painted on its own thread), and paint must not wait for the
// calling thread. The hand-over costs a wake and a wait, some microseconds; the one-pixel lines
// the view draws come out quicker all the same, since spread each piece is a few single pixels.
template <class F>
auto paintOnPaintThread(F &&paint)
{
    using R = std::invoke_result_t<F &>;
    struct SCall
    {
        F &paint;
        std::exception_ptr thrown;
        std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> result{};
    } call{paint, {}, {}};
    paint_threads_detail::runOnPaintThread(
        [](void *c) {
            auto &call = *static_cast<SCall *>(c);
            try {
                if constexpr (std::is_void_v<R>)
                    call.paint();
                else
                    call.result.emplace(call.paint());
            } catch (...) {
                call.thrown = std::current_exception();
            }
        },
        &call);
    if (call.thrown)
        std::rethrow_exception(call.thrown);
    if constexpr (!std::is_void_v<R>)
        return std::move(*call.result);
}
