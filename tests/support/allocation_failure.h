// Allocation failure on demand, for the tests of what an operation does when memory runs out.
// While armed, every allocation on every thread is counted: the heap (the global operator new and
// new[] in all their forms, replaced in the test programs that link allocation_failure.cpp), block
// memory (through the block allocator switch) and raw buffers (through the raw allocation probe).
// The allocation whose count is the one armed for fails: operator new throws std::bad_alloc, its
// nothrow forms and the others answer nothing. Disarmed, nothing is counted and the heap costs
// one flag test per allocation.
//
// The work threads allocate too, so the order of the counts may differ from run to run of the
// same operation.
#pragma once

#include <cstdint>

namespace allocation_failure {

enum class eFailMode
{
    once,      // the nth allocation fails, later ones succeed
    fromThenOn // the nth and every later one fail
};

// What an armed stretch saw.
struct SArmedRun
{
    int64_t allocations = 0; // counted
    int64_t injected = 0;    // failures made
};

// Starts counting from zero; the nth allocation (1-based) fails, none for n <= 0. Arming while
// armed starts again.
void arm(int64_t n, eFailMode mode = eFailMode::once);
// Stops counting and failing; answers what was seen since arm.
SArmedRun disarm();
bool isArmed();

// While held, the C heap (malloc, calloc, realloc) on this thread is neither counted nor failed:
// for Qt's own work around a handler that does not survive a failed allocation (the dispatch
// builds a copy of each mouse event before the program's handler sees it). The program's own
// allocations (operator new, blocks) still count.
void holdCHeap(bool hold);

// While one lives, the allocations of this thread are neither counted nor failed: for a test's
// own bookkeeping in the middle of an armed stretch (what it notes of the step it drives).
class ScopedUncounted
{
  public:
    ScopedUncounted();
    ~ScopedUncounted();
    ScopedUncounted(const ScopedUncounted &) = delete;
    ScopedUncounted &operator=(const ScopedUncounted &) = delete;
};

// Armed for the lifetime of the object (or until finish).
class ScopedAllocationFailure
{
  public:
    explicit ScopedAllocationFailure(int64_t n, eFailMode mode = eFailMode::once) { arm(n, mode); }
    ~ScopedAllocationFailure()
    {
        if (!m_finished)
            disarm();
    }
    ScopedAllocationFailure(const ScopedAllocationFailure &) = delete;
    ScopedAllocationFailure &operator=(const ScopedAllocationFailure &) = delete;

    SArmedRun finish()
    {
        m_finished = true;
        return disarm();
    }

  private:
    bool m_finished = false;
};

} // namespace allocation_failure
