/*
 * Cuts a long parallel run into consecutive pieces so that progress can be reported between them,
 * from the calling thread.
 */
#include "filters/core/filter_progress.h"

#include "core/tiles/work_threads.h"

#include <algorithm>
#include <climits>

void parallelRangesReporting(CFilterProgress *progress, int32_t count, int32_t grain,
                             const std::function<void(int32_t, int32_t)> &body,
                             const std::function<int64_t(int32_t, int32_t)> &units)
{
    if (!progress) {
        parallelRanges(count, grain, body);
        return;
    }
    // Two grains for every thread keep them busy; a hundredth of the whole keeps the steps
    // short when the grains are small.
    const int64_t g = std::max(grain, 1);
    // With grain 16, 8 threads and count 100000, the larger of 256 and 1000 gives pieces of 1000.
    // The 64-bit product cannot overflow before the clamp.
    const int32_t piece = int32_t(std::clamp<int64_t>(
        std::max<int64_t>(g * workThreads() * 2, (int64_t(count) + 99) / 100), 1, INT32_MAX));
    for (int32_t i = 0; i < count;) {
        const int32_t n = std::min(piece, count - i);
        // Each piece's ranges start at 0, so i shifts them back to positions in the whole run.
        parallelRanges(n, grain, [&](int32_t a, int32_t b) { body(i + a, i + b); });
        progress->advance(units(i, i + n));
        i += n;
    }
}

void parallelRangesReporting(CFilterProgress *progress, int32_t count, int32_t grain,
                             int64_t unitsEach, const std::function<void(int32_t, int32_t)> &body)
{
    // Widening b - a first keeps large unit totals from overflowing 32 bits.
    parallelRangesReporting(progress, count, grain, body,
                            [unitsEach](int32_t a, int32_t b) { return int64_t(b - a) * unitsEach; });
}
