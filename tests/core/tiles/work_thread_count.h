// Tests that run a walk on a given number of work threads: the count for one scope, all threads
// again after it.
#pragma once

#include "core/tiles/work_threads.h"

struct WorkThreadCount
{
    explicit WorkThreadCount(int n) { setWorkThreads(n); }
    ~WorkThreadCount() { setWorkThreads(0); }
    WorkThreadCount(const WorkThreadCount &) = delete;
    WorkThreadCount &operator=(const WorkThreadCount &) = delete;
};
