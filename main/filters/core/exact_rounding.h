// Quick forms of the extended-precision roundings of the distortions that give the same integers,
// and the test that lets a double evaluation stand for an extended one when both are bound to
// give the same Single.
#pragma once

#include "core/base/numeric.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

// roundToInt32(v) of a double: the conversion instruction rounds half to even under the default
// rounding mode, as nearbyint does, without saving and restoring the floating environment. Values
// of 2^62 and beyond (and NaN) take the plain path, which knows their limits.
inline int32_t roundToInt32Quick(double v)
{
    if (std::fabs(v) < 0x1p62)
        return int32_t(uint32_t(uint64_t(_mm_cvtsd_si64(_mm_set_sd(v)))));
    return roundToInt32(v);
}

// floatToFix(f): a Single times 2^16 is a double exactly, so it rounds as the extended product.
inline int32_t floatToFixQuick(float f)
{
    return roundToInt32Quick(double(f) * 65536.0);
}

// roundSingle(f): a Single is a double exactly.
inline int32_t roundSingleQuick(float f)
{
    return roundToInt32Quick(double(f));
}

// clampByte(v) of an extended value without switching the x87 rounding mode for the truncation:
// for 0 < v <= 255, double(v) (rounded to nearest) truncates to floor(v), or to floor(v) + 1 where
// v lies just below that integer and rounded up to it, which the comparison in extended precision
// takes back.
inline uint8_t clampByteQuick(long double v)
{
    if (!(v > 0))
        return 0;
    if (v > 255)
        return 255;
    int32_t k = int32_t(double(v));
    if ((long double)k > v)
        --k;
    return uint8_t(k);
}

// The Single nearest to q, when every value within |q| x 2^-40 of q rounds to that same Single:
// then an extended evaluation of the same exact quantity, which lies far closer than that to a
// double one (each is within a few units of its 53rd bit), converts to the same Single. False
// when q is that close to the half-way point between two Singles, or out of their range.
inline bool singleWithMargin(double q, float &out)
{
    const double a = std::fabs(q);
    const float f = float(a);
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    if (!(bits < 0x7F7FFFFFu)) // the largest Single, infinity and NaN
        return false;
    const auto single = [](uint32_t b) {
        float s;
        std::memcpy(&s, &b, sizeof s);
        return double(s);
    };
    // The half-way points to the neighbours are doubles exactly (25 significant bits).
    const double up = (double(f) + single(bits + 1)) / 2;
    const double down = bits == 0 ? -1.0 : (double(f) + single(bits - 1)) / 2;
    const double margin = a * 0x1p-40;
    if (!(a - margin > down && a + margin < up))
        return false;
    out = std::copysign(f, float(q));
    return true;
}
