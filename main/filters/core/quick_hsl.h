// The HSL analysis of a pixel in integers alone. pixelToHSL divides through an extended-precision
// quotient rounded half to even; every division of the analysis has a dividend and a divisor of
// at most 2^17 in magnitude, and for such a quotient the nearest half-way point lies so far from
// it (1 / (2 |b|), against a 64-bit rounding of the quotient) that the rounded integer is the
// exact quotient's rounded half to even. This form gives the same bytes at a fraction of the
// cost; the hue/saturation filter's fast path uses it, its plain path keeps pixelToHSL.
#pragma once

#include "core/base/numeric.h"
#include "core/pixel/pixel.h"

#include <algorithm>
#include <cstdint>

// round(a / b * 65536) half to even, exactly, for |a|, |b| <= 2^17 and b != 0.
inline int32_t fixDivQuick(int32_t a, int32_t b)
{
    const int64_t n = int64_t(a) * 65536;
    int64_t q = n / b;
    const int64_t r = n % b;
    const int64_t twice = 2 * (r < 0 ? -r : r), den = b < 0 ? -int64_t(b) : int64_t(b);
    if (twice > den || (twice == den && (q & 1) != 0))
        q += (n < 0) != (b < 0) ? -1 : 1;
    return int32_t(q);
}

// pixelToHSL with fixDivQuick: the same fields for every colour.
inline void pixelToHSLQuick(sBGRA p, sFixHSL &hsl)
{
    const int32_t R = p.R, G = p.G, B = p.B;
    const int32_t mx = std::max({R, G, B}), mn = std::min({R, G, B});
    if (mx == mn) {
        hsl = {0, R << 16, 0};
        return;
    }
    const auto frac = [](int32_t v) { return (v << 16) / 255; };
    const int32_t r = frac(R), g = frac(G), b = frac(B), fx = frac(mx), fn = frac(mn);
    const int32_t sum = fx + fn, L = sum / 2, d = fx - fn;
    const int32_t S = L <= 0x8000 ? fixDivQuick(d, sum) : fixDivQuick(d, 0x20000 - sum);
    int32_t t;
    if (mx == R)
        t = fixDivQuick(g - b, d);
    else if (mx == G)
        t = fixDivQuick(b - r, d) + 0x20000;
    else
        t = fixDivQuick(r - g, d) + 0x40000;
    int32_t h = t * 60;
    if (h < 0)
        h += 0x1680000; // 360 degrees
    hsl.h = h;
    hsl.l = L * 255;
    hsl.s = S * 255;
}
