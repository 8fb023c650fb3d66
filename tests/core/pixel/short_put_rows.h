// Short rows through a row put against the per-pixel put they stand for.
#pragma once

#include "core/pixel/blend_modes.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

// Rows of every length 0..19 at every start modulo starts, the source also the destination row
// itself, trials times with random pixels (the first four trials at opacities 0, 85, 170, 255):
// the row put gives the put's pixels and leaves the pixels around the row as they were.
inline void expectShortRowsAsPut(std::mt19937 &rng, int trials, int starts, fptrPutRow row,
                                 fptrPixelPut4core put, const std::string &what)
{
    const int guard = 8, room = 19 + 2 * guard + starts;
    for (int trial = 0; trial < trials; ++trial)
        for (int n = 0; n <= 19; ++n)
            for (int off = guard; off < guard + starts; ++off)
                for (bool inPlace : {false, true}) {
                    const uint32_t a = trial < 4 ? uint32_t(trial) * 85 : rng() & 0xFF;
                    std::vector<sBGRA> src(room), start(room);
                    for (int i = 0; i < room; ++i)
                        src[i].all = uint32_t(rng()), start[i].all = uint32_t(rng());
                    std::vector<sBGRA> fast = start, plain = start;
                    const sBGRA *from = inPlace ? fast.data() + off : src.data() + off;
                    row(fast.data() + off, from, n, a, put);
                    for (int i = off; i < off + n; ++i)
                        put(&plain[i], inPlace ? plain[i].all : src[i].all, a);
                    for (int i = 0; i < room; ++i)
                        ASSERT_EQ(fast[i].all, plain[i].all)
                            << what << " length " << n << " start " << off << " opacity " << a
                            << " in place " << inPlace << " pixel " << i;
                }
}
