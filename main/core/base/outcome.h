// The answer of a step that may find nothing to do. A plain false cannot tell a normal empty state
// (an empty box, no overlap, no mask, a size of 0) from memory running short, and a caller that
// reads the one as the other warns of memory on a normal page or refuses to open it.
#pragma once

#include <cstdint>

enum class eOutcome : uint8_t
{
    done,          // the step was made
    nothing,       // there was nothing to do; nothing changed but what the step says
    shortOfMemory, // memory ran short; what the step says it leaves on failure is left
};

// The step stands (done, or nothing to do): what a caller asks that only has to know whether
// memory ran short.
constexpr bool stood(eOutcome o)
{
    return o != eOutcome::shortOfMemory;
}
