// The row loops of the memory graphic's BlendImage and single-colour FillRectangle. The plain form
// puts each pixel through the blend procedures; the fast form gives the same bytes without a call
// per channel for the procedures it knows (blendNormal, blendCopy and blendKeep for either
// argument), with the AVX2 form where the processor has it, and answers false, doing nothing,
// for any other procedure.
#pragma once

#include "ui/graphics/colour32.h"

#include <cstdint>

// Each src[i] put onto dst[i] with colour weight src[i].a / 255 and alpha weight 1.
void blendRowPlain(TColor32 *dst, const TColor32 *src, int32_t n, TBlendProc BlendRGB,
                   TBlendProc BlendA);
bool blendRowFast(TColor32 *dst, const TColor32 *src, int32_t n, TBlendProc BlendRGB,
                  TBlendProc BlendA);

// C put onto each of dst[0 .. n) with colour weight C.a / 255 and alpha weight 1.
void fillRowPlain(TColor32 *dst, TColor32 C, int32_t n, TBlendProc BlendRGB, TBlendProc BlendA);
bool fillRowFast(TColor32 *dst, TColor32 C, int32_t n, TBlendProc BlendRGB, TBlendProc BlendA);
