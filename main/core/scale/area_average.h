// The free transform's sampler on the vector level in use. averageAreaF (view_render.h) sums each
// tap's four channels one after another; the AVX2 form keeps them in the four lanes of one
// register, with the same double products, the same float roundings after every tap and the same
// composite, so both give the same pixel. Anything rare (a double sum that is not exact, a
// composite within a hair of a whole number) is left to averageAreaF itself.
#pragma once

#include "core/base/geometry.h"

class TMTC;
union sBGRA;

// averageAreaF's signature: composites the average of src over r (clipped and written back) over
// *dst.
using TAreaAverageFn = void (*)(sBGRA *dst, const TMTC &src, sFRect &r);

// averageAreaF, or its AVX2 form when that is the level in use. Taken once per mapping, not per
// pixel.
TAreaAverageFn areaAverageFunction();

// The AVX2 form (callers test simdUseAvx2() first); the same pixel and the same r as averageAreaF.
void averageAreaFAvx2(sBGRA *dst, const TMTC &src, sFRect &r);

// A run of n neighbouring destination pixels: dst[i] gets
// averageAreaF(&dst[i], src, {x[i], y[i], x[i] + stepX, y[i] + stepY}). On the AVX2 level four
// footprints that touch as many columns and rows go through the lanes of one register at a time,
// each lane one pixel.
void averageAreaRun(sBGRA *dst, const TMTC &src, const float *x, const float *y, int32_t n,
                    float stepX, float stepY);
// The same run pixel by pixel through averageAreaF: the reference of the vector run.
void averageAreaRunByPixel(sBGRA *dst, const TMTC &src, const float *x, const float *y, int32_t n,
                           float stepX, float stepY);
