// The AVX2 forms of the halving rows (halveRows): eight destination pixels at a time, the same
// bytes as the SSE2 loop. Each works the longest multiple of 8 of count in every row and returns
// that length; the caller finishes the rest of each row. Call them only when simdUseAvx2() holds.
#pragma once

#include "core/pixel/simd_level.h"

#include <cstddef>
#include <cstdint>

#if KAVRIN_HAS_AVX2_LOOPS
// Row y of dst (dstStride pixels apart) from row0 + y * srcStep and row1 + y * srcStep.
int32_t halveRowsPlainAvx2(uint32_t *dst, ptrdiff_t dstStride, const uint32_t *row0,
                           const uint32_t *row1, ptrdiff_t srcStep, int32_t count,
                           int32_t rows) noexcept;
int32_t halveRowsAlphaAvx2(uint32_t *dst, ptrdiff_t dstStride, const uint32_t *row0,
                           const uint32_t *row1, ptrdiff_t srcStep, int32_t count,
                           int32_t rows) noexcept;
#endif

#if KAVRIN_HAS_AVX2_LOOPS
// The plain two-thirds reduction of one row: destination pixel 2k (2k + 1) is the sum of source
// columns 3k and 3k + 1 (3k + 1 and 3k + 2) weighed 2 and 1 (1 and 2), each column the sum of its
// pixel in heavy weighed 2 and in light weighed 1, divided by 9 and truncated. Works the longest
// multiple of 8 of count, reading 3 count / 2 pixels of each row, and returns that length.
int32_t twoThirdsRowPlainAvx2(uint32_t *dst, const uint32_t *heavy, const uint32_t *light,
                              int32_t count) noexcept;
// The alpha-weighted forms of the zoom caches' rows (the tap walk's weighted mix): each colour
// the sum of the taps' colour times alpha times weight divided by the sum of alpha times weight,
// alpha that sum divided by the weights' total; where that sum is 0 the pixel keeps its colour
// and takes alpha 0. Both work the longest even length of count and return it.
// The halving: destination pixel k from pixels 2k and 2k + 1 of row0 and row1.
int32_t halveRowWeightedAvx2(uint32_t *dst, const uint32_t *row0, const uint32_t *row1,
                             int32_t count) noexcept;
// The two-thirds reduction from an even destination column, with the plain row's weights;
// reads 3 count / 2 pixels of each row.
int32_t twoThirdsRowWeightedAvx2(uint32_t *dst, const uint32_t *heavy, const uint32_t *light,
                                 int32_t count) noexcept;
#endif

// One alpha-weighted destination pixel from two source pixels of each row, as halveRow stores
// it (SSE2); the AVX2 loop hands it the pixels its Single test cannot settle.
void halvePixelAlpha(uint32_t *dst, const uint8_t *p0, const uint8_t *p1);
