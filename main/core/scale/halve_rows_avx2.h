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

// One alpha-weighted destination pixel from two source pixels of each row, as halveRow stores
// it (SSE2); the AVX2 loop hands it the pixels its Single test cannot settle.
void halvePixelAlpha(uint32_t *dst, const uint8_t *p0, const uint8_t *p1);
