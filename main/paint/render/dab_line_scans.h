// The scans of one line of a version-5 dab, several pixels at a time. The fall-off scans: from an
// end of the line's interior inwards, each pixel's fall-off alpha is read from the alpha cache's row of the
// line until the first pixel where it is 255 (where the dab's saturated core begins), and the
// alphas before it are scaled by the opacity factor. The pixels and bytes are those of the
// pixel-by-pixel scan (the chord rasteriser's reference); the AVX2 level runs eight pixels a
// step, the SSE2 level four, and the level in use (simdLevel) chooses.
#pragma once

#include <cstdint>

struct SFallOffLine
{
    // The alpha cache's row of the line: 513 fall-off alphas by along-distance index, readable up
    // to 3 bytes past its end (the cache keeps that margin).
    const uint8_t *alphas = nullptr;
    float ca = 0;    // the dab centre along the line
    float v = 0;     // the line's shift of the chord's middle
    float k = 0;     // 512 / the half axis along the line
    double pres = 1; // the opacity factor
};

// Pixels lo, lo + 1, ... up to hi: returns the first whose fall-off alpha is 255 (hi + 1 when
// none is), and writes Round(alpha × pres) (ties to even, 0 to 255) of each pixel `along`
// before it to out[along - lo].
int32_t fallOffForward(const SFallOffLine &line, int32_t lo, int32_t hi, uint8_t *out);

// Pixels hi, hi - 1, ... down to lo + 1: returns the first whose fall-off alpha is 255 (lo when
// none is), and writes the scaled alpha of each pixel `along` after it to out[along - lo].
int32_t fallOffBackward(const SFallOffLine &line, int32_t lo, int32_t hi, uint8_t *out);

// The edge pixels of a line: their coverage on the line's sub-rows (or sub-columns) and the
// distance indexes of the middle of what they cover, eight pixels at a time. AVX2 only: the SSE2
// level keeps the sub-rows in lanes, one pixel at a time.
struct SEdgeLine
{
    // The sub-rows by lane (k in lane k): the span along each covers, its offset across from the
    // centre; lanes first .. last are read.
    const float *spanLo = nullptr, *spanHi = nullptr, *offset = nullptr;
    int first = 0, last = -1;
    float ca = 0, v = 0; // the dab centre along the line, the line's shift
    float ai = 0, bo = 0; // the half axes along and across
    float kAlong = 0, kAcross = 0; // 512 / ai, 512 / bo
};

// For the pixels x .. x + 7 (lane i for x + i): the coverage count f (36 = full; may be below 0
// on spans clipped away) and the distance-table indexes along and across of the middle of the
// covered sub-spans, each exactly as the one-pixel sum gives them. False (nothing written) when
// the AVX2 level is not in use.
bool edgeCoverage8(const SEdgeLine &line, int32_t x, int32_t *f, int32_t *along, int32_t *across);

// The AVX2 level's scans themselves, for a caller that has decided the level once for a dab
// (simdUseAvx2()) rather than at every call: the results of fallOffForward, fallOffBackward and
// edgeCoverage8 at that level. Only to be called when that level is in use.
int32_t fallOffForwardAvx2(const SFallOffLine &line, int32_t lo, int32_t hi, uint8_t *out);
int32_t fallOffBackwardAvx2(const SFallOffLine &line, int32_t lo, int32_t hi, uint8_t *out);
void edgeCoverage8Avx2(const SEdgeLine &line, int32_t x, int32_t *f, int32_t *along,
                       int32_t *across);
// edgeCoverage8Avx2 for the four pixels at each end of a line: lanes 0 .. 3 for the pixels lo ..
// lo + 3, lanes 4 .. 7 for hi - 3 .. hi (the two fours may overlap or reach past the line: each
// lane is its own pixel's result).
void edgeCoverageEndsAvx2(const SEdgeLine &line, int32_t lo, int32_t hi, int32_t *f,
                          int32_t *along, int32_t *across);
