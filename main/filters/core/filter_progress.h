// How far a pixel function that runs over the whole effect rectangle at once has come. A long
// filter that cannot run in bands of rows (its noise, passes or dot spirals are made for the
// whole rectangle) reports its work as it goes, so that the core can show the progress window
// between two pieces of it. Reporting never changes what is computed: the pieces a function
// reports after are pieces it would do in that order anyway.
#pragma once

#include <cstdint>
#include <functional>

class CFilterProgress
{
  public:
    virtual ~CFilterProgress() = default;
    // The whole run's work, in units of the function's choosing (pixels written, cells made):
    // what the reports that follow add up to. The core plans the destination's pixels before
    // the call; a function with work beyond its destination's walk plans its own total.
    virtual void plan(int64_t units) = 0;
    // Units done since the last report. Only the thread that called the pixel function reports;
    // reports from other threads are ignored.
    virtual void advance(int64_t units) = 0;
};

inline void progressPlan(CFilterProgress *progress, int64_t units)
{
    if (progress)
        progress->plan(units);
}

inline void progressAdvance(CFilterProgress *progress, int64_t units)
{
    if (progress)
        progress->advance(units);
}

// parallelRanges(count, grain, body), reporting units(begin, end) for each piece done: without
// progress one call; with it, consecutive pieces of a few grains for every work thread, each
// reported on the calling thread when it is done. body must give the same result however
// [0, count) is cut (as parallelRanges already requires).
void parallelRangesReporting(CFilterProgress *progress, int32_t count, int32_t grain,
                             const std::function<void(int32_t, int32_t)> &body,
                             const std::function<int64_t(int32_t, int32_t)> &units);
// The same with unitsEach units an item.
void parallelRangesReporting(CFilterProgress *progress, int32_t count, int32_t grain,
                             int64_t unitsEach, const std::function<void(int32_t, int32_t)> &body);
