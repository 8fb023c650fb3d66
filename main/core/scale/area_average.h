// The free transform's sampler over runs of neighbouring destination pixels, on the vector level
// in use. averageAreaF (view_render.h) sums each tap's channels one after another; the AVX2 forms
// keep four pixels (or one pixel's four channels) in the lanes of one register, with the same
// double products, the same float roundings after every tap and the same composite, so they give
// the same pixels. Anything rare (a double sum that may not be exact, a composite within a hair of
// a whole number) is left to averageAreaF itself.
#pragma once

#include "core/base/geometry.h"

#include <cstdint>

class TMTC;
union sBGRA;

// A run of n neighbouring destination pixels: dst[i] gets
// averageAreaF(&dst[i], src, {x[i], y[i], x[i] + stepX, y[i] + stepY}). On the AVX2 level four
// footprints that touch as many columns and rows go through the lanes of one register at a time,
// each lane one pixel.
void averageAreaRun(sBGRA *dst, const TMTC &src, const float *x, const float *y, int32_t n,
                    float stepX, float stepY);
// The same run pixel by pixel through averageAreaF: the reference of the vector run.
void averageAreaRunByPixel(sBGRA *dst, const TMTC &src, const float *x, const float *y, int32_t n,
                           float stepX, float stepY);
