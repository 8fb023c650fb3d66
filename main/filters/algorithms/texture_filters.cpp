#include "filters/algorithms/texture_filters.h"

#include "core/base/numeric.h"
#include "core/scale/scale_image.h"
#include "core/tiles/block_layer_image.h"
#include "core/tiles/work_threads.h"
#include "filters/core/pixel_mechanics.h"
#include "filters/core/pixel_toolkit.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

constexpr long double kPi = std::numbers::pi_v<long double>;

} // namespace

// ---------------------------------------------------------------------------------------------
// Noise

namespace {

// The walk of the random filters: draw(seed) takes drawsPerPixel steps of the generator it is
// given; makeF() gives a band its f.
template <class Draw, class MakeF>
bool walkDrawing(eWalk walk, sFlt4Params &p, uint32_t drawsPerPixel, Draw draw, MakeF makeF)
{
    if (walk == eWalk::Fast)
        return walkDstRectDrawingBands(p, drawsPerPixel, draw, makeF);
    return walkDstRectDrawing(
        p, [&] { return draw(gRandSeed); }, makeF());
}

// The noise draws of drawGreyNoise / drawColourNoise on a generator of the caller's own.
SNoiseDraw drawNoise(uint32_t &seed, uint32_t n, bool grey)
{
    SNoiseDraw d;
    d.v0 = int32_t(randomBelowFrom(seed, n));
    if (grey) {
        d.v1 = d.v2 = d.v0;
    } else {
        d.v1 = int32_t(randomBelowFrom(seed, n));
        d.v2 = int32_t(randomBelowFrom(seed, n));
    }
    return d;
}

bool noiseFilter(sFlt4Params &p, const void *argp, int32_t args, eWalk walk)
{
    if (!argp || !checkFilterFrame(p, args, kFltObj4Size))
        return false;
    const auto &rec = *static_cast<const sFltObj4 *>(argp);
    const int32_t a = rec.data0.all;
    if (a == 0) { // every draw would be randomBelow(0) = 0
        p.unchanged = true;
        return true;
    }
    const bool grey = rec.data1.all != 0;
    gRandSeed = uint32_t(rec.data2.all);
    const uint32_t n = uint32_t(a) * 2u;
    const auto apply = [a](int32_t, int32_t, sBGRA &px, int32_t m, const SNoiseDraw &d) {
        sBGRA c = px;
        c.R = clampByte(px.R + d.v0 - a);
        c.G = clampByte(px.G + d.v1 - a);
        c.B = clampByte(px.B + d.v2 - a);
        pixelPutAlpha(&px, c.all, uint32_t(m));
    };
    return walkDrawing(
        walk, p, grey ? 1u : 3u, [n, grey](uint32_t &seed) { return drawNoise(seed, n, grey); },
        [&] { return apply; });
}

} // namespace

bool fltNoise(sFlt4Params &p, const void *argp, int32_t args)
{
    return noiseFilter(p, argp, args, eWalk::Fast);
}

bool fltNoiseReference(sFlt4Params &p, const void *argp, int32_t args)
{
    return noiseFilter(p, argp, args, eWalk::Plain);
}

// ---------------------------------------------------------------------------------------------
// Diffuse

uint32_t diffuseModeNone(uint32_t colour, uint32_t)
{
    return colour;
}

uint32_t diffuseModeDarken(uint32_t colour, uint32_t pixel)
{
    uint32_t out = 0;
    for (int s = 0; s < 32; s += 8)
        out |= std::min((colour >> s) & 0xFFu, (pixel >> s) & 0xFFu) << s;
    return out;
}

uint32_t diffuseModeLighten(uint32_t colour, uint32_t pixel)
{
    uint32_t out = 0;
    for (int s = 0; s < 32; s += 8)
        out |= std::max((colour >> s) & 0xFFu, (pixel >> s) & 0xFFu) << s;
    return out;
}

const std::array<fptrDiffuseMode, 3> kDiffuseModes = {diffuseModeNone, diffuseModeDarken,
                                                      diffuseModeLighten};

namespace {

struct SDiffuseDraw
{
    uint32_t a, b;
};


bool diffuseFilter(sFlt4Params &p, const void *argp, int32_t args, eWalk walk)
{
    if (!argp || !checkFilterFrame(p, args, kFltObj4Size))
        return false;
    const auto &rec = *static_cast<const sFltObj4 *>(argp);
    if (!protectionMatches(p, rec.data3.b2))
        return false;
    const uint32_t modeIndex = uint32_t(rec.data1.all);
    if (modeIndex > 2)
        return false;
    const fptrDiffuseMode mode = kDiffuseModes[modeIndex];
    const int32_t r = rec.data0.all;
    gRandSeed = uint32_t(rec.data2.all);
    const fptrPixelPut4core put = filterPut(p);
    const TMTC &flow = *p.flowTC;
    const int32_t w = p.layerTC->width(), h = p.layerTC->height();

    if (rec.data3.b0 == 0) { // normal: an offset of up to r on each axis
        const uint32_t n = uint32_t(r) * 2u + 1u;
        return walkDrawing(
            walk, p, 2u,
            [n](uint32_t &seed) {
                const uint32_t dx = randomBelowFrom(seed, n);
                return SDiffuseDraw{dx, randomBelowFrom(seed, n)};
            },
            [&] {
                return [&](int32_t x, int32_t y, sBGRA &px, int32_t m, const SDiffuseDraw &d) {
                    // Integer sums wrap as the recorded program's do; the clamp keeps them in.
                    const int32_t sx = clampInt(int32_t(uint32_t(x) + d.a - uint32_t(r)), 0, w - 1);
                    const int32_t sy = clampInt(int32_t(uint32_t(y) + d.b - uint32_t(r)), 0, h - 1);
                    put(&px, mode(flow.getColor(sx, sy), px.all), uint32_t(m));
                };
            });
    }

    // Directional: a 16.16 distance of up to r in one of 360 directions; each band samples
    // through a scaler of its own. The direction's sine and cosine come from a table of the 360
    // values the draw can give, each the expression the pixel would evaluate.
    const sRect box{0, 0, (w - 1) << 16, (h - 1) << 16};
    const uint32_t n = (uint32_t(r) << 16) + 1u;
    std::array<long double, 360> cosT, sinT;
    for (uint32_t b = 0; b < 360; ++b) {
        const float phi = float(b * kPi / 180);
        cosT[b] = std::cos((long double)phi);
        sinT[b] = std::sin((long double)phi);
    }
    return walkDrawing(
        walk, p, 2u,
        [n](uint32_t &seed) {
            const uint32_t d = randomBelowFrom(seed, n);
            return SDiffuseDraw{d, randomBelowFrom(seed, 360)};
        },
        [&] {
            return [&, scaler = CScaleImageTMTC(p.flowTC, nullptr)](
                       int32_t x, int32_t y, sBGRA &px, int32_t m, const SDiffuseDraw &d) mutable {
                const long double dist = (long double)int32_t(d.a);
                const int32_t dx = int32_t(std::trunc(cosT[d.b] * dist));
                const int32_t dy = int32_t(std::trunc(sinT[d.b] * dist));
                const sFXPos pos{(x << 16) + 0x8000 + dx, (y << 16) + 0x8000 + dy};
                sBGRA col;
                sampleSquare(col, scaler, mixColour, box, pos);
                put(&px, mode(col.all, px.all), uint32_t(m));
            };
        });
}

} // namespace

bool fltDiffuse(sFlt4Params &p, const void *argp, int32_t args)
{
    return diffuseFilter(p, argp, args, eWalk::Fast);
}

bool fltDiffuseReference(sFlt4Params &p, const void *argp, int32_t args)
{
    return diffuseFilter(p, argp, args, eWalk::Plain);
}

// ---------------------------------------------------------------------------------------------
// Mosaic

namespace {

bool mosaicFilter(sFlt4Params &p, const void *argp, int32_t args, eWalk walk)
{
    if (!argp || !checkFilterFrame(p, args, kFltObj2Size))
        return false;
    const auto &rec = *static_cast<const sFltObj2 *>(argp);
    const int64_t b = rec.data0.all;
    if (b < 1)
        return false;
    const fptrPixelPut4core put =
        rec.data1.all != 0 || p.layerPrt ? pixelPutAlpha : pixelPutWithAlpha;
    const sRect mr = p.maskRect, dr = p.dstRect;
    if (dr.x1 <= dr.x0 || dr.y1 <= dr.y0)
        return true;
    // A cell's right (lower) edge stops at the effect rectangle, its left (upper) edge does not:
    // the cells are aligned to multiples of b in layer coordinates. 64 bits: b may be anything.
    const auto cellEnd = [b](int64_t i, int64_t limit) {
        const int64_t e = b * (i + 1);
        return e < b ? b : (e > limit ? limit : e);
    };
    const int64_t i0 = dr.x0 / b, i1 = (dr.x1 - 1) / b, j0 = dr.y0 / b, j1 = (dr.y1 - 1) / b;
    const auto cellRect = [&](int64_t i, int64_t j) {
        return sRect{int32_t(b * i), int32_t(b * j), int32_t(cellEnd(i, mr.x1)),
                     int32_t(cellEnd(j, mr.y1))};
    };
    // The cell's pixels inside the destination, each of weight m > 0 put at col; false when a
    // layer block cannot be had.
    const auto putCell = [&](const sFlt4Params &q, const sRect &c, sBGRA col) {
        for (int32_t y = std::max(c.y0, dr.y0); y < std::min(c.y1, dr.y1); ++y)
            for (int32_t x = std::max(c.x0, dr.x0); x < std::min(c.x1, dr.x1); ++x) {
                const int32_t m = q.maskWeight(x, y);
                if (m <= 0)
                    continue;
                sBGRA *px = q.layerTC->seekPixelNC(x, y);
                if (!px)
                    return false;
                put(px, col.all, uint32_t(m));
            }
        return true;
    };
    if (walk == eWalk::Plain) {
        for (int64_t j = j0; j <= j1; ++j)
            for (int64_t i = i0; i <= i1; ++i) {
                const sRect c = cellRect(i, j);
                sBGRA col;
                averageRect(col, *p.flowTC, c);
                if (!putCell(p, c, col))
                    return false;
            }
        return true;
    }
    // The fast form first commits, on this thread and in the plain walk's order (cells, then
    // rows, then columns), every layer block the puts will write, as the plain walk would
    // (committing adds to the layer's trace). Then each row of cells is averaged and put on the
    // work threads: rows of cells cover rows of pixels of their own.
    constexpr int32_t kUnit = CBlockVMTC::kUnit;
    for (int64_t j = j0; j <= j1; ++j)
        for (int64_t i = i0; i <= i1; ++i) {
            const sRect c = cellRect(i, j);
            const int32_t xa = std::max(c.x0, dr.x0), xb = std::min(c.x1, dr.x1);
            for (int32_t y = std::max(c.y0, dr.y0); y < std::min(c.y1, dr.y1); ++y)
                for (int32_t x0 = xa; x0 < xb;) {
                    const int32_t n = std::min(xb, (x0 & ~(kUnit - 1)) + kUnit) - x0;
                    const SBlockPack *pack = p.layerTC->seekBlock(x0, y);
                    if (!pack || !pack->commit)
                        for (int32_t k = 0; k < n; ++k)
                            if (p.maskWeight(x0 + k, y) > 0) {
                                if (!p.layerTC->seekPixelNC(x0 + k, y))
                                    return false;
                                break;
                            }
                    x0 += n;
                }
        }
    std::atomic<bool> ok{true};
    parallelRanges(int32_t(j1 - j0 + 1), 1, [&](int32_t r0, int32_t r1) {
        const sFlt4Params band = p;
        for (int64_t j = j0 + r0; j < j0 + r1; ++j)
            for (int64_t i = i0; i <= i1; ++i) {
                const sRect c = cellRect(i, j);
                sBGRA col;
                averageRect(col, *p.flowTC, c);
                if (!putCell(band, c, col))
                    ok = false;
            }
    });
    return ok;
}

} // namespace

bool fltMosaic(sFlt4Params &p, const void *argp, int32_t args)
{
    return mosaicFilter(p, argp, args, eWalk::Fast);
}

bool fltMosaicReference(sFlt4Params &p, const void *argp, int32_t args)
{
    return mosaicFilter(p, argp, args, eWalk::Plain);
}

// ---------------------------------------------------------------------------------------------
// Colour halftone

namespace {

bool makeCanvas(TMTC &tc, int32_t w, int32_t h)
{
    return tc.Resize(w, h) && tc.isEnable() && tc.width() == w && tc.height() == h;
}

fptrHalftoneCanvasMaker gHalftoneCanvasMaker = makeCanvas;

} // namespace

fptrHalftoneCanvasMaker setHalftoneCanvasMaker(fptrHalftoneCanvasMaker maker)
{
    const fptrHalftoneCanvasMaker old = gHalftoneCanvasMaker;
    gHalftoneCanvasMaker = maker ? maker : makeCanvas;
    return old;
}

bool fltColorHalftoneReference(sFlt4Params &p, const void *argp, int32_t args)
{
    if (!argp || !checkFilterFrame(p, args, kFltObj4Size))
        return false;
    const auto &rec = *static_cast<const sFltObj4 *>(argp);
    const int32_t r = rec.data0.all;
    if (r < 1)
        return false;
    const sRect mr = p.maskRect, dr = p.dstRect;
    const int32_t w = mr.x1 - mr.x0, h = mr.y1 - mr.y0;

    // The ink is subtracted from white: in a canvas over the destination rectangle or, when that
    // cannot be had, in the layer itself (its colour is put back by the mask at the end).
    TMTC canvas;
    const bool direct = !gHalftoneCanvasMaker(canvas, dr.x1 - dr.x0, dr.y1 - dr.y0);
    if (direct) {
        for (int32_t y = dr.y0; y < dr.y1; ++y)
            for (int32_t x = dr.x0; x < dr.x1; ++x) {
                sBGRA *px = p.layerTC->seekPixelNC(x, y);
                if (!px)
                    return false;
                px->all |= 0x00FFFFFFu;
            }
    } else {
        canvas.PixelFill(0xFFFFFFFFu);
    }
    const auto ink = [&](int32_t x, int32_t y) -> sBGRA * {
        return direct ? p.layerTC->seekPixelNC(x, y) : canvas.seek32(x - dr.x0, y - dr.y0);
    };

    const int32_t degrees[3] = {rec.data3.all % 360, rec.data2.all % 360, rec.data1.all % 360};
    const float ox = float(mr.x0 + w * 0.5L), oy = float(mr.y0 + h * 0.5L);
    const long double pitch = 2.0L * r / std::sqrt(2.0L);
    const int64_t legs =
        int64_t(std::ceil(std::sqrt(2.0L) * std::sqrt((long double)w * w + (long double)h * h) / r)) + 1;
    for (int k = 0; k < 3; ++k) {
        const int32_t angle = degrees[k] < 0 ? degrees[k] + 90 : degrees[k];
        float stepX[4], stepY[4];
        for (int q = 0; q < 4; ++q) {
            const long double beta = (angle + 90.0L * q) * kPi / 180;
            stepX[q] = float(std::cos(beta) * pitch);
            stepY[q] = float(std::sin(beta) * pitch);
        }
        float cx = ox, cy = oy;
        const auto dot = [&] {
            const int64_t sx0 = int64_t(std::trunc((long double)cx - r));
            const int64_t sy0 = int64_t(std::trunc((long double)cy - r));
            const int64_t sx1 = int64_t(std::ceil((long double)cx + r));
            const int64_t sy1 = int64_t(std::ceil((long double)cy + r));
            // Clipped first: a huge dot costs only what it covers; one that misses the
            // destination changes nothing.
            if (sx1 <= mr.x0 || sy1 <= mr.y0 || sx0 >= mr.x1 || sy0 >= mr.y1 || sx1 <= dr.x0 ||
                sy1 <= dr.y0 || sx0 >= dr.x1 || sy0 >= dr.y1)
                return;
            sBGRA avg;
            averageRect(avg, *p.flowTC,
                        {int32_t(std::max<int64_t>(sx0, mr.x0)), int32_t(std::max<int64_t>(sy0, mr.y0)),
                         int32_t(std::min<int64_t>(sx1, mr.x1)), int32_t(std::min<int64_t>(sy1, mr.y1))});
            const uint8_t v = k == 0 ? avg.B : (k == 1 ? avg.G : avg.R);
            const int64_t inkAmount = int64_t(r) * (255 - v);
            for (int32_t y = int32_t(std::max<int64_t>(sy0, dr.y0)); y < std::min<int64_t>(sy1, dr.y1); ++y)
                for (int32_t x = int32_t(std::max<int64_t>(sx0, dr.x0)); x < std::min<int64_t>(sx1, dr.x1); ++x) {
                    const long double ex = std::fabs(x - (long double)cx) - 0.5L;
                    const long double ey = std::fabs(y - (long double)cy) - 0.5L;
                    const int64_t d = roundSingle(float(std::sqrt(ex * ex + ey * ey) * 255));
                    const int64_t sub = std::clamp<int64_t>(inkAmount - d, 0, 255);
                    if (sub == 0)
                        continue;
                    sBGRA *px = ink(x, y);
                    if (!px)
                        continue;
                    uint8_t &c = k == 0 ? px->B : (k == 1 ? px->G : px->R);
                    c = uint8_t(std::max<int64_t>(int64_t(c) - sub, 0));
                }
        };
        // A square spiral from the origin: leg D has D div 2 + 1 dots along step vector D mod 4.
        for (int64_t leg = 0; leg <= legs; ++leg) {
            const int q = int(leg % 4);
            for (int64_t i = 0; i <= leg / 2; ++i) {
                dot();
                cx += stepX[q];
                cy += stepY[q];
            }
        }
    }

    if (direct) {
        // The layer's own colour back by the part of the mask that does not take the ink: the
        // same blend as putting the ink at the mask's weight.
        for (int32_t y = dr.y0; y < dr.y1; ++y)
            for (int32_t x = dr.x0; x < dr.x1; ++x) {
                const int32_t m = std::clamp(p.maskWeight(x, y), 0, 255);
                pixelPutAlpha(p.layerTC->seekPixelNC(x, y), p.flowTC->getColor(x, y),
                              uint32_t(255 - m));
            }
        return true;
    }
    return walkDstRect(p, [&](int32_t x, int32_t y, sBGRA &px, int32_t m) {
        pixelPutAlpha(&px, canvas.seek32(x - dr.x0, y - dr.y0)->all, uint32_t(m));
    });
}

namespace {

// One dot of one ink: its centre, the area it averages (clipped to the effect rectangle), the
// area it inks (clipped to the destination) and, once averaged, its ink amount.
struct SHalftoneDot
{
    float cx, cy;
    sRect average, paint;
    int32_t ink; // which byte: 0 B, 1 G, 2 R
    int64_t amount;
};

// roundSingle of a Single below 2^31 in magnitude: the processor's conversion rounds half to
// even, as nearbyint does under the default rounding mode, to the same integer.
inline int64_t roundSmallSingle(float f)
{
#if defined(__SSE__)
    return _mm_cvtss_si32(_mm_set_ss(f));
#else
    return roundSingle(f);
#endif
}

// The reference's distance of a pixel from a dot's centre in 1/255 pixel, from the squared
// distance s = ex * ex + ey * ey.
inline int64_t dotDistance(long double s, bool small)
{
    const float f = float(std::sqrt(s) * 255);
    return small ? roundSmallSingle(f) : roundSingle(f);
}

// Squared distances at or below which every pixel takes the whole 255 (sIn) and at or beyond
// which none takes any ink (sOut). dotDistance is monotone in s while its values stay below
// 2^31 (so for a radius up to 2^20: s < 2 (r + 2)^2), so a bound checked once holds for every s
// past it; the pixels between are worked out one by one.
struct SDotBounds
{
    long double sIn, sOut;
};

SDotBounds dotBounds(int64_t amount)
{
    constexpr long double kUp = 1 + 0x1p-50L, kTiny = 0x1p-60L;
    SDotBounds b{-1, 0};
    long double s = (long double)amount / 255;
    b.sOut = s * s;
    for (int i = 0; dotDistance(b.sOut, true) < amount; ++i) {
        if (i == 200)
            return {-1, std::numeric_limits<long double>::infinity()}; // every pixel worked out
        b.sOut = b.sOut * kUp + kTiny;
    }
    if (amount < 255)
        return b;
    s = (long double)(amount - 255) / 255;
    b.sIn = s * s;
    for (int i = 0; b.sIn >= 0 && dotDistance(b.sIn, true) > amount - 255; ++i) {
        if (i == 200)
            return {-1, b.sOut};
        b.sIn = b.sIn / kUp - kTiny;
    }
    return b;
}

// Rows y0 .. y1 - 1 of one dot inked into the canvas (over dr), as the reference inks them.
// Most pixels are told apart in doubles: with s the extended sum ex^2 + ey^2 and sd the sum of
// their doubles, sd is within 2^-50 s of s, so sd >= sOut (1 + 2^-40) (as doubles) gives
// s >= sOut, and sd <= sIn (1 - 2^-40) gives s <= sIn; only the pixels between take the
// extended sum and, where they take part of the ink, the distance itself.
void inkDotRows(const SHalftoneDot &d, TMTC &canvas, const sRect &dr, int32_t y0, int32_t y1,
                bool small, std::vector<long double> &ex2, std::vector<double> &ex2d)
{
    const sRect &a = d.paint;
    const int32_t w = a.x1 - a.x0;
    ex2.resize(size_t(std::max(w, 0)));
    ex2d.resize(ex2.size());
    for (int32_t x = a.x0; x < a.x1; ++x) {
        const long double ex = std::fabs(x - (long double)d.cx) - 0.5L;
        ex2[size_t(x - a.x0)] = ex * ex;
        ex2d[size_t(x - a.x0)] = double(ex * ex);
    }
    // Without the bounds (a radius past 2^20) every pixel is worked out.
    const SDotBounds b = small ? dotBounds(d.amount) : SDotBounds{};
    constexpr double kOut = 1 + 0x1p-40, kIn = 1 - 0x1p-40;
    const double outD = small ? double(b.sOut) * kOut : std::numeric_limits<double>::infinity();
    const double inD = small && b.sIn >= 0 ? double(b.sIn) * kIn : -1.0;
    for (int32_t y = std::max(y0, a.y0); y < std::min(y1, a.y1); ++y) {
        const long double ey = std::fabs(y - (long double)d.cy) - 0.5L;
        const long double ey2 = ey * ey;
        const double ey2d = double(ey2);
        uint8_t *row = reinterpret_cast<uint8_t *>(canvas.seek32(a.x0 - dr.x0, y - dr.y0)) + d.ink;
        for (int32_t i = 0; i < w; ++i) {
            const double sd = ex2d[size_t(i)] + ey2d;
            if (sd >= outD)
                continue;
            int64_t sub = 255;
            if (!(sd <= inD)) {
                const long double s = ex2[size_t(i)] + ey2;
                if (small && s >= b.sOut)
                    continue;
                if (!small || s > b.sIn) {
                    sub = std::clamp<int64_t>(d.amount - dotDistance(s, small), 0, 255);
                    if (sub == 0)
                        continue;
                }
            }
            uint8_t &c = row[size_t(i) * 4];
            c = uint8_t(std::max<int64_t>(int64_t(c) - sub, 0));
        }
    }
}

// A chunk of dots averaged (each on its own) and inked in bands of kBand canvas rows. Taking ink
// off a byte, floored at 0, commutes: max(max(c - a, 0) - b, 0) = max(c - a - b, 0) for a, b >= 0,
// so the dots may be inked in any order and split by rows.
constexpr int32_t kHalftoneBand = 16;

void inkDots(std::vector<SHalftoneDot> &dots, const TMTC &flow, TMTC &canvas, const sRect &dr,
             int32_t radius)
{
    if (dots.empty())
        return;
    parallelRanges(int32_t(dots.size()), 64, [&](int32_t i0, int32_t i1) {
        for (int32_t i = i0; i < i1; ++i) {
            SHalftoneDot &d = dots[size_t(i)];
            sBGRA avg;
            averageRect(avg, flow, d.average);
            const uint8_t v = d.ink == 0 ? avg.B : (d.ink == 1 ? avg.G : avg.R);
            d.amount = int64_t(radius) * (255 - v);
        }
    });
    std::sort(dots.begin(), dots.end(),
              [](const SHalftoneDot &a, const SHalftoneDot &b) { return a.paint.y0 < b.paint.y0; });
    int32_t tallest = 0;
    for (const SHalftoneDot &d : dots)
        tallest = std::max(tallest, d.paint.y1 - d.paint.y0);
    const bool small = radius <= (1 << 20);
    const int32_t bands = (dr.y1 - dr.y0 + kHalftoneBand - 1) / kHalftoneBand;
    parallelRanges(bands, 1, [&](int32_t b0, int32_t b1) {
        std::vector<long double> ex2;
        std::vector<double> ex2d;
        for (int32_t band = b0; band < b1; ++band) {
            const int32_t y0 = dr.y0 + band * kHalftoneBand;
            const int32_t y1 = std::min(dr.y1, y0 + kHalftoneBand);
            // The dots starting in [y0 - tallest, y1) are the only ones that can reach the band.
            const auto from = std::lower_bound(
                dots.begin(), dots.end(), int64_t(y0) - tallest,
                [](const SHalftoneDot &d, int64_t y) { return d.paint.y0 < y; });
            for (auto it = from; it != dots.end() && it->paint.y0 < y1; ++it)
                if (it->paint.y1 > y0 && it->amount > 0)
                    inkDotRows(*it, canvas, dr, y0, y1, small, ex2, ex2d);
        }
    });
}

} // namespace

// The same dots as the reference, walked in the same order with the same Single steps, but
// averaged and inked in chunks on the work threads (see inkDots) into the canvas; the canvas
// then put in bands. Without a canvas the reference's direct form runs.
bool fltColorHalftone(sFlt4Params &p, const void *argp, int32_t args)
{
    if (!argp || !checkFilterFrame(p, args, kFltObj4Size))
        return false;
    const auto &rec = *static_cast<const sFltObj4 *>(argp);
    const int32_t r = rec.data0.all;
    if (r < 1)
        return false;
    const sRect mr = p.maskRect, dr = p.dstRect;
    const int32_t w = mr.x1 - mr.x0, h = mr.y1 - mr.y0;
    TMTC canvas;
    if (!gHalftoneCanvasMaker(canvas, dr.x1 - dr.x0, dr.y1 - dr.y0))
        return fltColorHalftoneReference(p, argp, args);
    parallelRanges(dr.y1 - dr.y0, 16, [&](int32_t y0, int32_t y1) {
        for (int32_t y = y0; y < y1; ++y)
            std::fill_n(canvas.seek32(0, y), dr.x1 - dr.x0, sBGRA{.all = 0xFFFFFFFFu});
    });

    const int32_t degrees[3] = {rec.data3.all % 360, rec.data2.all % 360, rec.data1.all % 360};
    const float ox = float(mr.x0 + w * 0.5L), oy = float(mr.y0 + h * 0.5L);
    const long double pitch = 2.0L * r / std::sqrt(2.0L);
    const int64_t legs =
        int64_t(std::ceil(std::sqrt(2.0L) * std::sqrt((long double)w * w + (long double)h * h) / r)) + 1;
    constexpr size_t kChunk = 1 << 14;
    // Grown as dots come, not reserved for a whole chunk: a small picture has a few dozen, and a
    // chunk's worth of room (nearly a megabyte) made and freed at each run would cost it more
    // than its dots.
    std::vector<SHalftoneDot> dots;
    // The progress: the spiral's places of the three inks (a leg's at its end), then the put's
    // pixels.
    int64_t places = 0;
    for (int64_t leg = 0; leg <= legs; ++leg)
        places += leg / 2 + 1;
    progressPlan(p.progress, 3 * places + pixelsOf(dr));
    for (int k = 0; k < 3; ++k) {
        const int32_t angle = degrees[k] < 0 ? degrees[k] + 90 : degrees[k];
        float stepX[4], stepY[4];
        for (int q = 0; q < 4; ++q) {
            const long double beta = (angle + 90.0L * q) * kPi / 180;
            stepX[q] = float(std::cos(beta) * pitch);
            stepY[q] = float(std::sin(beta) * pitch);
        }
        float cx = ox, cy = oy;
        const auto dot = [&] {
            // Most of the spiral lies outside the destination: a dot more than a pixel clear of
            // it (in doubles, whose error here is far below that pixel) is passed over before
            // its exact bounds, which it would fail.
            const double fx = cx, fy = cy;
            if (fx + r < dr.x0 - 2.0 || fy + r < dr.y0 - 2.0 || fx - r > dr.x1 + 2.0 ||
                fy - r > dr.y1 + 2.0)
                return;
            const int64_t sx0 = int64_t(std::trunc((long double)cx - r));
            const int64_t sy0 = int64_t(std::trunc((long double)cy - r));
            const int64_t sx1 = int64_t(std::ceil((long double)cx + r));
            const int64_t sy1 = int64_t(std::ceil((long double)cy + r));
            if (sx1 <= mr.x0 || sy1 <= mr.y0 || sx0 >= mr.x1 || sy0 >= mr.y1 || sx1 <= dr.x0 ||
                sy1 <= dr.y0 || sx0 >= dr.x1 || sy0 >= dr.y1)
                return;
            SHalftoneDot d;
            d.cx = cx, d.cy = cy, d.ink = k, d.amount = 0;
            d.average = {int32_t(std::max<int64_t>(sx0, mr.x0)), int32_t(std::max<int64_t>(sy0, mr.y0)),
                         int32_t(std::min<int64_t>(sx1, mr.x1)), int32_t(std::min<int64_t>(sy1, mr.y1))};
            d.paint = {int32_t(std::max<int64_t>(sx0, dr.x0)), int32_t(std::max<int64_t>(sy0, dr.y0)),
                       int32_t(std::min<int64_t>(sx1, dr.x1)), int32_t(std::min<int64_t>(sy1, dr.y1))};
            dots.push_back(d);
            if (dots.size() == kChunk) {
                inkDots(dots, *p.flowTC, canvas, dr, r);
                dots.clear();
            }
        };
        for (int64_t leg = 0; leg <= legs; ++leg) {
            const int q = int(leg % 4);
            for (int64_t i = 0; i <= leg / 2; ++i) {
                dot();
                cx += stepX[q];
                cy += stepY[q];
            }
            progressAdvance(p.progress, leg / 2 + 1);
        }
    }
    inkDots(dots, *p.flowTC, canvas, dr, r);
    return walkDstRectBands(p, [&] {
        return [&](int32_t x, int32_t y, sBGRA &px, int32_t m) {
            pixelPutAlpha(&px, canvas.seek32(x - dr.x0, y - dr.y0)->all, uint32_t(m));
        };
    });
}

// ---------------------------------------------------------------------------------------------
// Custom kernel

namespace {

bool customFilter(sFlt4Params &p, const void *argp, int32_t args, bool fast)
{
    if (!argp || !checkFilterFrame(p, args, kFltObjComplexSize))
        return false;
    const auto &rec = *static_cast<const sFltObjComplex *>(argp);
    SFltCustom custom;
    if (rec.data.size() < sizeof(custom) || !rec.data.data())
        return false;
    std::memcpy(&custom, rec.data.data(), sizeof(custom));
    if (custom.scale == 0)
        return false;
    return (fast ? convolvePlain : convolvePlainReference)(p, custom.matrix, sBox{-2, -2, 5, 5},
                                                           custom.scale, custom.offset);
}

} // namespace

bool fltCustom(sFlt4Params &p, const void *argp, int32_t args)
{
    return customFilter(p, argp, args, true);
}

bool fltCustomReference(sFlt4Params &p, const void *argp, int32_t args)
{
    return customFilter(p, argp, args, false);
}
