// The AVX2 forms of the normal mode's row loops (core/pixel/blend_modes.cpp calls them when
// simdUseAvx2()). Each does the same per-lane arithmetic as the SSE2 loop it stands for, eight
// pixels at a time, and answers how many pixels it did (a multiple of eight, the rest of the row
// left to the caller). Only to be called where the processor has AVX2.
#pragma once

#include "core/pixel/blend_modes.h"
#include "core/pixel/pixel.h"

#include <cstdint>

// dst[i] := the colour of src[i] with dst's alpha (pixelPutAlpha at 255).
int rowCopyColourAvx2(uint32_t *dst, const uint32_t *src, int n) noexcept;
// pixelPutAlpha at opacity t, 0 < t < 255.
int rowMixAvx2(uint32_t *dst, const uint32_t *src, int n, uint32_t t) noexcept;
// pixelPutSrcAlpha at opacity a (0..255).
int rowMixBySourceAlphaAvx2(uint32_t *dst, const uint32_t *src, int n, uint32_t a) noexcept;
// The whole row of pixelPutSrcAlpha at opacity a (0..255), its last pixels included: the row loop
// (rowPutFor) of that put at the AVX2 level.
void rowPutSrcAlphaAvx2(sBGRA *dst, const sBGRA *src, int n, uint32_t a,
                        fptrPixelPut4core put) noexcept;
// rowPutSrcAlphaAvx2 over a box (fptrPutBox): boxPutFor's loop of that put at the AVX2 level.
void boxPutSrcAlphaAvx2(sBGRA *dst, ptrdiff_t dstPitch, const sBGRA *src, ptrdiff_t srcPitch,
                        int n, int h, uint32_t a, const SRowsAhead &ahead) noexcept;
// pixelPutOver of one colour at an opacity per pixel: the whole row (rowPutOverAlphas at the AVX2
// level), its last pixels included; nothing outside the row is read or written.
void rowPutOverAlphasAvx2(sBGRA *dst, uint32_t col, const uint8_t *alpha, int n) noexcept;
// pixelPutAlpha of one colour at an opacity per pixel.
int rowPutAlphaAlphasAvx2(sBGRA *dst, uint32_t col, const uint8_t *alpha, int n) noexcept;
// pixelPutMulA of each source pixel at opacity a (0..255).
int rowPutMulAAvx2(sBGRA *dst, const sBGRA *src, int n, uint32_t a) noexcept;
// pixelMergeStd of each source pixel at opacity a (0..255).
int rowMergeStdAvx2(sBGRA *dst, const sBGRA *src, int n, uint32_t a) noexcept;
// pixelMergeMul of each source pixel at opacity a (0..255).
int rowMergeMulAvx2(sBGRA *dst, const sBGRA *src, int n, uint32_t a) noexcept;
