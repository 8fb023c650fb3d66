// A drawing onto a surface, short of memory at each allocation it makes in turn (once, and from
// then on, and two past the last): one that throws std::bad_alloc leaves the surface as it was or
// whole, one that returns leaves it whole.
#pragma once

#include "support/allocation_failure.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <vector>

// restore puts the surface back as it was before the drawing, pixels reads it, draw draws.
template <class Draw, class Restore, class Pixels>
void expectEachShortageLeavesTheDrawingWholeOrUndone(Draw &&draw, Restore &&restore, Pixels &&pixels)
{
    using allocation_failure::eFailMode;
    restore();
    const std::vector<uint32_t> untouched = pixels();
    allocation_failure::arm(0);
    draw();
    const int64_t allocations = allocation_failure::disarm().allocations;
    const std::vector<uint32_t> whole = pixels();
    ASSERT_NE(whole, untouched);
    for (const eFailMode mode : {eFailMode::once, eFailMode::fromThenOn}) {
        const char *how = mode == eFailMode::once ? "" : " and on";
        for (int64_t n = 1; n <= allocations + 2; ++n) {
            restore();
            bool thrown = false;
            allocation_failure::arm(n, mode);
            try {
                draw();
            } catch (const std::bad_alloc &) {
                thrown = true;
            }
            allocation_failure::disarm();
            const std::vector<uint32_t> got = pixels();
            if (thrown)
                EXPECT_TRUE(got == whole || got == untouched)
                    << "allocation " << n << how << " of " << allocations;
            else
                EXPECT_TRUE(got == whole) << "allocation " << n << how << " of " << allocations;
        }
    }
}
