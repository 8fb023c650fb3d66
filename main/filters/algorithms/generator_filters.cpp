#include "filters/algorithms/generator_filters.h"

#include "core/base/numeric.h"
#include "core/pixel/blend_modes.h"
#include "core/tiles/block_layer_image.h"
#include "core/tiles/work_threads.h"
#include "filters/algorithms/plasma.h"
#include "filters/core/gauss_kernels.h"
#include "filters/core/pixel_mechanics.h"
#include "filters/core/pixel_toolkit.h"

#include <algorithm>
#include <cmath>
#include <vector>

// ---------------------------------------------------------------------------------------------
// The blend tables

namespace {

BlendPutTable makeBlendPuts(bool layerPrt)
{
    BlendPutTable t{};
    for (int i = 0; i < kBlendModeCount; ++i) {
        const SBlendModeRow *row = getBlendModeRow(blendModeToLayerMode(TBlendMode(i)));
        t[size_t(i)] = row ? row->fnPut : pixelPutAlpha;
    }
    t[size_t(TBlendMode::bmStandard)] = layerPrt ? pixelPutAlpha : pixelMergeStd;
    // The generators' table pairs linear burn with the subtracting put and its negative with
    // the negative subtraction, the other way round from the layer modes.
    t[size_t(TBlendMode::bmBurnLinear)] = pixelPutSub;
    t[size_t(TBlendMode::bmBurnLinearNega)] = putSubNeg;
    return t;
}

} // namespace

const BlendPutTable &generatorBlendPuts(bool layerPrt)
{
    static const BlendPutTable kPrt = makeBlendPuts(true), kFree = makeBlendPuts(false);
    return layerPrt ? kPrt : kFree;
}

// ---------------------------------------------------------------------------------------------
// Clouds and plasma

namespace {

// Each destination pixel at weight mul255(mask, opacity) > 0 gets colour(t) of the noise at its
// place in the effect rectangle through the blend put.
template <class Colour>
bool putNoise(eWalk walk, sFlt4Params &p, fptrPixelPut4core put, uint32_t opacity, Colour colour)
{
    return walkDstRectAs(walk, p, [&] {
        return [&](int32_t x, int32_t y, sBGRA &px, int32_t weight) {
            const uint32_t m = mul255(uint32_t(weight), opacity);
            if (m > 0)
                put(&px, colour(x - p.maskRect.x0, y - p.maskRect.y0), m);
        };
    });
}

bool cloudsPlain(sFlt4Params &p, uint32_t colour1, uint32_t colour2, uint32_t seed,
                 uint32_t contrast, uint32_t mode, uint32_t opacity)
{
    const eWalk walk = eWalk::Plain;
    // Modes past the table have no put: refused.
    if (mode >= uint32_t(kBlendModeCount))
        return false;
    const fptrPixelPut4core put = generatorBlendPuts(p.layerPrt)[mode];
    const sRect &mr = p.maskRect;
    TPlasma plasma;
    if (!plasma.Generate(mr.x1 - mr.x0, mr.y1 - mr.y0, seed, float(contrast / 256.0L)))
        return false;
    const TChannel &ch = plasma.channel1();
    return putNoise(walk, p, put, opacity, [&](int32_t u, int32_t v) {
        sBGRA c{.all = colour1};
        pixelPutAlpha(&c, colour2, ch.getColor(u, v));
        return c.all;
    });
}

// ---- The fast form: the noise made in bands, each noise byte's colour looked up, the puts a run
// at a time with the common puts inlined.

// put(px, colour, m) for the pixels of dstRect at weight mul255(mask, opacity) > 0, colour =
// colourAt(v, u0)(i) for the run's pixel i, u0 and v its place in the effect rectangle.
template <class Put, class RowColours>
bool putNoiseRuns(sFlt4Params &p, uint32_t opacity, Put put, RowColours rowColours)
{
    const sRect mr = p.maskRect;
    return walkDstRunsBands(p, [&] {
        return [&](int32_t x0, int32_t y, int32_t n, sBGRA *px, const int32_t *weight) {
            const auto colour = rowColours(y - mr.y0, x0 - mr.x0);
            for (int32_t i = 0; i < n; ++i) {
                if (weight[i] <= 0)
                    continue;
                const uint32_t m = mul255(uint32_t(weight[i]), opacity);
                if (m > 0)
                    put(&px[i], colour(i), m);
            }
        };
    });
}

// putNoiseRuns with the blend put inlined where it is one of the standard mode's two.
template <class RowColours>
bool putNoiseFast(sFlt4Params &p, fptrPixelPut4core put, uint32_t opacity, bool opaqueColours,
                  RowColours rowColours)
{
    // Without a selection, at full opacity, opaque colours through the standard source-over:
    // every pixel becomes its colour (pixelMergeStd at 255).
    if (put == pixelMergeStd && opacity == 255 && opaqueColours && p.fnEffectMask == effectMaskNone) {
        const sRect mr = p.maskRect;
        return walkDstRunsBands(p, [&] {
            return [&](int32_t x0, int32_t y, int32_t n, sBGRA *px, const int32_t *) {
                const auto colour = rowColours(y - mr.y0, x0 - mr.x0);
                for (int32_t i = 0; i < n; ++i)
                    px[i].all = colour(i) | 0xFF000000u;
            };
        });
    }
    // Both are a plain store at full opacity (the usual case): pixelPutOver at 255 gives the
    // colour with alpha 255 whatever the pixel, pixelPutAlpha the colour with the pixel's alpha.
    if (put == pixelMergeStd)
        return putNoiseRuns(p, opacity, [](sBGRA *d, uint32_t c, uint32_t a) {
            const uint32_t t = mul255(c >> 24, a); // pixelMergeStd
            if (t >= 255)
                d->all = c | 0xFF000000u;
            else
                pixelPutOver(d, c, t);
        }, rowColours);
    if (put == pixelPutAlpha)
        return putNoiseRuns(p, opacity, [](sBGRA *d, uint32_t c, uint32_t a) { pixelPutAlpha(d, c, a); },
                            rowColours);
    return putNoiseRuns(p, opacity, put, rowColours);
}

bool cloudsFast(sFlt4Params &p, uint32_t colour1, uint32_t colour2, uint32_t seed,
                uint32_t contrast, uint32_t mode, uint32_t opacity)
{
    if (mode >= uint32_t(kBlendModeCount))
        return false;
    const fptrPixelPut4core put = generatorBlendPuts(p.layerPrt)[mode];
    const sRect &mr = p.maskRect;
    TPlasma plasma;
    plasma.bandSteps = true;
    plasma.needRows(p.dstRect.y0 - mr.y0, p.dstRect.y1 - mr.y0);
    // The noise's draws, then the put's pixels.
    plasma.progress = p.progress;
    plasma.progressAfter = pixelsOf(p.dstRect);
    if (!plasma.Generate(mr.x1 - mr.x0, mr.y1 - mr.y0, seed, float(contrast / 256.0L)))
        return false;
    // The colour depends on the noise byte alone.
    std::array<uint32_t, 256> colours;
    for (uint32_t t = 0; t < 256; ++t) {
        sBGRA c{.all = colour1};
        pixelPutAlpha(&c, colour2, t);
        colours[t] = c.all;
    }
    const TChannel &ch = plasma.channel1();
    return putNoiseFast(p, put, opacity, colour1 >> 24 == 255, [&](int32_t v, int32_t u0) {
        const uint8_t *row = ch.seek8(u0, v);
        return [row, &colours](int32_t i) { return colours[row[i]]; };
    });
}

} // namespace

namespace {

bool cloudsFilter(sFlt4Params &p, const void *argp, int32_t args, eWalk walk)
{
    if (!argp || !checkFilterFrame(p, args, kFltObj4Size))
        return false;
    const auto &rec = *static_cast<const sFltObj4 *>(argp);
    return (walk == eWalk::Fast ? cloudsFast : cloudsPlain)(
        p, uint32_t(rec.data0.all), uint32_t(rec.data1.all), uint32_t(rec.data2.all),
        rec.data3.w0, rec.data3.b2 & 0x7Fu, rec.data3.b3);
}

} // namespace

bool fltClouds(sFlt4Params &p, const void *argp, int32_t args)
{
    return cloudsFilter(p, argp, args, eWalk::Fast);
}

bool fltCloudsReference(sFlt4Params &p, const void *argp, int32_t args)
{
    return cloudsFilter(p, argp, args, eWalk::Plain);
}

namespace {

bool plasmaFilter(sFlt4Params &p, const void *argp, int32_t args, eWalk walk)
{
    if (!argp || !checkFilterFrame(p, args, kFltObj4Size))
        return false;
    const auto &rec = *static_cast<const sFltObj4 *>(argp);
    const uint32_t seed = uint32_t(rec.data0.all), contrast = rec.data1.w1;
    const uint32_t mode = rec.data2.b0, opacity = rec.data2.b1;
    if (rec.data1.b0 != 0)
        return (walk == eWalk::Fast ? cloudsFast : cloudsPlain)(
            p, 0xFF000000u, 0xFFFFFFFFu, seed, contrast, mode & 0x7Fu, opacity);
    if (mode >= uint32_t(kBlendModeCount))
        return false;
    const fptrPixelPut4core put = generatorBlendPuts(p.layerPrt)[mode];
    const sRect &mr = p.maskRect;
    TPlasma3 plasma;
    if (walk == eWalk::Fast) {
        plasma.bandSteps = true;
        plasma.needRows(p.dstRect.y0 - mr.y0, p.dstRect.y1 - mr.y0);
        plasma.progress = p.progress;
        plasma.progressAfter = pixelsOf(p.dstRect);
    }
    if (!plasma.Generate(mr.x1 - mr.x0, mr.y1 - mr.y0, seed, float(contrast / 256.0L)))
        return false;
    const TChannel &b = plasma.channel1(), &g = plasma.channel2(), &r = plasma.channel3();
    if (walk == eWalk::Fast)
        return putNoiseFast(p, put, opacity, true, [&](int32_t v, int32_t u0) {
            const uint8_t *rb = b.seek8(u0, v), *rg = g.seek8(u0, v), *rr = r.seek8(u0, v);
            return [rb, rg, rr](int32_t i) {
                return 0xFF000000u | uint32_t(rr[i]) << 16 | uint32_t(rg[i]) << 8 | rb[i];
            };
        });
    return putNoise(walk, p, put, opacity, [&](int32_t u, int32_t v) {
        return 0xFF000000u | uint32_t(r.getColor(u, v)) << 16 | uint32_t(g.getColor(u, v)) << 8 |
               b.getColor(u, v);
    });
}

} // namespace

bool fltPlasma(sFlt4Params &p, const void *argp, int32_t args)
{
    return plasmaFilter(p, argp, args, eWalk::Fast);
}

bool fltPlasmaReference(sFlt4Params &p, const void *argp, int32_t args)
{
    return plasmaFilter(p, argp, args, eWalk::Plain);
}

// ---------------------------------------------------------------------------------------------
// Clouds and rocks

namespace {

// The 16.16 step of an upsampled axis: trunc((s << 16) / t).
inline int32_t octaveStep(int32_t s, int32_t t)
{
    return int32_t((int64_t(s) << 16) / t);
}

inline long double easedLerp(uint8_t a, uint8_t b, long double w)
{
    return a * (1 - w) + b * w;
}

} // namespace

void addCloudOctaveReference(std::span<uint8_t> acc, int32_t tw, int32_t th,
                             std::span<const uint8_t> grid, int32_t sw, int32_t sh, long double f)
{
    const int32_t stepX = octaveStep(sw, tw), stepY = octaveStep(sh, th);
    for (int32_t y = 0, v = 0; y < th; ++y, v += stepY)
        for (int32_t x = 0, u = 0; x < tw; ++x, u += stepX) {
            const int32_t i0 = u >> 16, j0 = v >> 16;
            const int32_t i1 = i0 + 1 < sw ? i0 + 1 : 0, j1 = j0 + 1 < sh ? j0 + 1 : 0;
            const long double wx = gCosInterp[size_t((u >> 8) & 0xFF)];
            const long double wy = gCosInterp[size_t((v >> 8) & 0xFF)];
            const auto g = [&](int32_t i, int32_t j) { return grid[size_t(j) * size_t(sw) + size_t(i)]; };
            const long double top = easedLerp(g(i0, j0), g(i1, j0), wx);
            const long double bottom = easedLerp(g(i0, j1), g(i1, j1), wx);
            const long double blend = top * (1 - wy) + bottom * wy;
            uint8_t &px = acc[size_t(y) * size_t(tw) + size_t(x)];
            px = clampByte(f * (blend - 128) + px + 0.5L);
        }
}

namespace {

// The columns of an octave: each one's grid indices and weight.
struct SCloudColumns
{
    std::vector<int32_t> i0, i1;
    std::vector<long double> wx;
};

SCloudColumns cloudOctaveColumns(int32_t tw, int32_t sw, int32_t stepX)
{
    const size_t n = static_cast<size_t>(tw);
    SCloudColumns c{std::vector<int32_t>(n), std::vector<int32_t>(n), std::vector<long double>(n)};
    for (int32_t x = 0, u = 0; x < tw; ++x, u += stepX) {
        c.i0[size_t(x)] = u >> 16;
        c.i1[size_t(x)] = (u >> 16) + 1 < sw ? (u >> 16) + 1 : 0;
        c.wx[size_t(x)] = gCosInterp[size_t((u >> 8) & 0xFF)];
    }
    return c;
}

// Accumulator rows y0 .. y1 - 1 of an octave: a grid row blended across is kept while the rows
// fall on the same grid rows; each row is the same long double expression whichever walk makes it.
void addCloudOctaveRows(std::span<uint8_t> acc, int32_t tw, std::span<const uint8_t> grid,
                        int32_t sw, int32_t sh, int32_t stepY, long double f,
                        const SCloudColumns &c, int32_t y0, int32_t y1)
{
    const size_t n = static_cast<size_t>(tw);
    std::vector<long double> top(n), bottom(n);
    const auto across = [&](int32_t j, std::vector<long double> &out) {
        const uint8_t *g = grid.data() + size_t(j) * size_t(sw);
        for (int32_t x = 0; x < tw; ++x)
            out[size_t(x)] = easedLerp(g[c.i0[size_t(x)]], g[c.i1[size_t(x)]], c.wx[size_t(x)]);
    };
    int32_t rowsOf = -1;
    for (int32_t y = y0; y < y1; ++y) {
        // The serial walk's sum of y steps, wrapping in 32 bits as it does.
        const int32_t v = int32_t(uint32_t(y) * uint32_t(stepY));
        const int32_t j0 = v >> 16, j1 = j0 + 1 < sh ? j0 + 1 : 0;
        if (j0 != rowsOf) {
            across(j0, top);
            across(j1, bottom);
            rowsOf = j0;
        }
        const long double wy = gCosInterp[size_t((v >> 8) & 0xFF)];
        uint8_t *row = acc.data() + size_t(y) * size_t(tw);
        for (int32_t x = 0; x < tw; ++x) {
            const long double blend = top[size_t(x)] * (1 - wy) + bottom[size_t(x)] * wy;
            row[x] = clampByte(f * (blend - 128) + row[x] + 0.5L);
        }
    }
}

} // namespace

void addCloudOctave(std::span<uint8_t> acc, int32_t tw, int32_t th, std::span<const uint8_t> grid,
                    int32_t sw, int32_t sh, long double f)
{
    const int32_t stepX = octaveStep(sw, tw), stepY = octaveStep(sh, th);
    addCloudOctaveRows(acc, tw, grid, sw, sh, stepY, f, cloudOctaveColumns(tw, sw, stepX), 0, th);
}

namespace {

// One separable pass of the value-weighted Gaussian over a w x h byte texture, along columns
// (down) or rows (across), wrapping around the texture and the kernel: each byte becomes
// sum(v^2 k) div sum(v k) over its 2r + 1 taps, 0 when every tap is 0.
void valueWeightedPass(const std::vector<uint8_t> &src, std::vector<uint8_t> &dst, int32_t w,
                       int32_t h, const std::vector<int32_t> &kernel, int32_t radius, bool down)
{
    const int32_t n = down ? h : w;
    const int32_t centre = n / 2;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint64_t num = 0, den = 0;
            const int32_t pos = down ? y : x;
            for (int32_t t = -radius; t <= radius; ++t) {
                const int32_t q = posMod(pos + t, n);
                const uint64_t v = down ? src[size_t(q) * size_t(w) + size_t(x)]
                                        : src[size_t(y) * size_t(w) + size_t(q)];
                const uint64_t k = uint32_t(kernel[size_t(posMod(centre + t, n))]);
                num += v * v * k;
                den += v * k;
            }
            dst[size_t(y) * size_t(w) + size_t(x)] = den == 0 ? 0 : uint8_t(std::min<uint64_t>(num / den, 255));
        }
}

} // namespace

namespace {

// The value-weighted passes of rocksTexture in bands of rows; the same integer sums over the
// same taps (their order is free), so the same bytes.
void valueWeightedPassBands(const std::vector<uint8_t> &src, std::vector<uint8_t> &dst, int32_t w,
                            int32_t h, const std::vector<int32_t> &kernel, int32_t radius, bool down,
                            CFilterProgress *progress)
{
    const int32_t n = down ? h : w;
    const int32_t centre = n / 2;
    // The taps' kernel weights, once.
    std::vector<uint64_t> k(size_t(2 * radius + 1));
    for (int32_t t = -radius; t <= radius; ++t)
        k[size_t(t + radius)] = uint32_t(kernel[size_t(posMod(centre + t, n))]);
    parallelRangesReporting(progress, h, std::max<int32_t>(1, 4096 / std::max(w, 1)), w, [&](int32_t y0, int32_t y1) {
        std::vector<uint64_t> num(static_cast<size_t>(w)), den(static_cast<size_t>(w));
        std::vector<int32_t> across(down ? 0 : size_t(w) + size_t(2 * radius));
        if (!down)
            for (int32_t i = 0; i < w + 2 * radius; ++i)
                across[size_t(i)] = posMod(i - radius, w);
        for (int32_t y = y0; y < y1; ++y) {
            uint8_t *out = dst.data() + size_t(y) * size_t(w);
            if (down) {
                std::fill(num.begin(), num.end(), 0);
                std::fill(den.begin(), den.end(), 0);
                for (int32_t t = -radius; t <= radius; ++t) {
                    const uint8_t *row = src.data() + size_t(posMod(y + t, h)) * size_t(w);
                    const uint64_t kt = k[size_t(t + radius)];
                    for (int32_t x = 0; x < w; ++x) {
                        const uint64_t v = row[x];
                        num[size_t(x)] += v * v * kt;
                        den[size_t(x)] += v * kt;
                    }
                }
                for (int32_t x = 0; x < w; ++x)
                    out[x] = den[size_t(x)] == 0
                                 ? 0
                                 : uint8_t(std::min<uint64_t>(num[size_t(x)] / den[size_t(x)], 255));
                continue;
            }
            const uint8_t *row = src.data() + size_t(y) * size_t(w);
            for (int32_t x = 0; x < w; ++x) {
                uint64_t nm = 0, dn = 0;
                const int32_t *q = across.data() + x; // q[t + radius] = posMod(x + t, w)
                for (int32_t t = 0; t <= 2 * radius; ++t) {
                    const uint64_t v = row[q[t]];
                    nm += v * v * k[size_t(t)];
                    dn += v * k[size_t(t)];
                }
                out[x] = dn == 0 ? 0 : uint8_t(std::min<uint64_t>(nm / dn, 255));
            }
        }
    });
}

// addCloudOctave in bands of accumulator rows: each row is the same long double expression of
// the same grid rows and weights, whichever thread makes it.
void addCloudOctaveBands(std::span<uint8_t> acc, int32_t tw, int32_t th,
                         std::span<const uint8_t> grid, int32_t sw, int32_t sh, long double f,
                         CFilterProgress *progress)
{
    const int32_t stepX = octaveStep(sw, tw), stepY = octaveStep(sh, th);
    const SCloudColumns cols = cloudOctaveColumns(tw, sw, stepX);
    parallelRangesReporting(progress, th, std::max<int32_t>(1, 4096 / tw), tw, [&](int32_t y0, int32_t y1) {
        addCloudOctaveRows(acc, tw, grid, sw, sh, stepY, f, cols, y0, y1);
    });
}

// The tileable texture: six octaves of seeded grids added up, then the value-weighted Gaussian
// down and across. Empty when the kernels cannot be had. The fast form reports the texture's
// bytes of each octave and pass to progress.
constexpr int64_t kRocksTextureWalks = 8;
std::vector<uint8_t> rocksTexture(uint32_t seed, int32_t tw, int32_t th, int32_t contrast,
                                  int32_t softness, bool fast, CFilterProgress *progress)
{
    const size_t area = size_t(tw) * size_t(th);
    SRand rand;
    randInit(rand, seed, 0, 255);
    std::vector<uint8_t> acc(area, 128), grid;
    constexpr int32_t kGrid[6] = {64, 32, 16, 8, 3, 1}, kAmp[6] = {2, 3, 4, 8, 12, 8};
    const long double k = softness == 0 ? 0.01L : 0.005L;
    for (int i = 0; i < 6; ++i) {
        const int32_t sw = std::max(tw / kGrid[i], 1), sh = std::max(th / kGrid[i], 1);
        grid.resize(size_t(sw) * size_t(sh));
        for (uint8_t &g : grid)
            g = uint8_t(randNext(rand));
        const long double f = i < 5 ? k * contrast / kAmp[i] : 1.0L / 8;
        if (fast)
            addCloudOctaveBands(acc, tw, th, grid, sw, sh, f, progress);
        else
            addCloudOctave(acc, tw, th, grid, sw, sh, f);
    }

    std::vector<int32_t> hk(static_cast<size_t>(tw)), vk(static_cast<size_t>(th));
    int32_t rx = 0, ry = 0;
    if (!makeGaussKernels(hk, vk, tw, 1.5, th, rx, ry))
        return {};
    std::vector<uint8_t> columns(area), texture(area);
    if (fast) {
        valueWeightedPassBands(acc, columns, tw, th, vk, ry, true, progress);
        valueWeightedPassBands(columns, texture, tw, th, hk, rx, false, progress);
    } else {
        valueWeightedPass(acc, columns, tw, th, vk, ry, true);
        valueWeightedPass(columns, texture, tw, th, hk, rx, false);
    }
    return texture;
}

// The colour of texture byte t: colour 2 over colour 1 at t, or, with softness, at an opacity
// that rises with t's distance from the middle.
uint32_t rocksColour(uint8_t t, int32_t softness, uint32_t colour1, uint32_t colour2)
{
    uint32_t opacity = t;
    if (softness != 0) {
        const int32_t d = std::abs(int32_t(t) - 128);
        opacity = 2 * d >= softness ? 255u : uint32_t(std::trunc(d * 510.0L / softness + 0.5L));
    }
    sBGRA c{.all = colour1};
    pixelPutAlpha(&c, colour2, opacity);
    return c.all;
}

// The fast put: the colour of each texture byte looked up, the tile walked without divisions,
// runs in bands, the two puts inlined (each a store at full weight).
bool rocksPutFast(sFlt4Params &p, const std::vector<uint8_t> &texture, int32_t tw, int32_t th,
                  int32_t softness, uint32_t colour1, uint32_t colour2)
{
    std::array<uint32_t, 256> colours;
    for (uint32_t t = 0; t < 256; ++t)
        colours[t] = rocksColour(uint8_t(t), softness, colour1, colour2);
    const auto runs = [&](auto put) {
        return walkDstRunsBands(p, [&] {
            return [&, put](int32_t x0, int32_t y, int32_t n, sBGRA *px, const int32_t *weight) {
                const uint8_t *row = texture.data() + size_t(y % th) * size_t(tw);
                for (int32_t i = 0, u = x0 % tw; i < n; ++i) {
                    if (weight[i] > 0)
                        put(&px[i], colours[row[u]], uint32_t(weight[i]));
                    if (++u == tw)
                        u = 0;
                }
            };
        });
    };
    if (p.layerPrt)
        return runs([](sBGRA *d, uint32_t c, uint32_t m) { pixelPutAlpha(d, c, m); });
    return runs([](sBGRA *d, uint32_t c, uint32_t m) {
        if (m >= 255)
            d->all = c | 0xFF000000u; // pixelPutOver at 255
        else
            pixelPutOver(d, c, m);
    });
}

bool cloudsRocksFilter(sFlt4Params &p, const void *argp, int32_t args, eWalk walk)
{
    if (!argp || !checkFilterFrame(p, args, kFltObj6Size))
        return false;
    const auto &rec = *static_cast<const sFltObj6 *>(argp);
    const int32_t tileW = rec.data3.w0, tileH = rec.data3.w1;
    const int32_t contrast = rec.data4.w0, softness = rec.data4.w1;
    if (tileW == 0 || tileH == 0)
        return false;
    if (contrast == 0) {
        p.unchanged = true;
        return true;
    }
    const int32_t tw = std::min(tileW, p.layerTC->width()), th = std::min(tileH, p.layerTC->height());
    const bool fast = walk == eWalk::Fast;
    if (fast) // the texture's walks, then the put's pixels
        progressPlan(p.progress, kRocksTextureWalks * tw * th + pixelsOf(p.dstRect));
    const std::vector<uint8_t> texture =
        rocksTexture(uint32_t(rec.data2.all), tw, th, contrast, softness, fast, p.progress);
    if (texture.empty())
        return false;

    const uint32_t colour2 = uint32_t(rec.data0.all), colour1 = uint32_t(rec.data1.all);
    if (fast)
        return rocksPutFast(p, texture, tw, th, softness, colour1, colour2);
    const fptrPixelPut4core put = p.layerPrt ? pixelPutAlpha : pixelPutOver;
    return walkDstRectAs(walk, p, [&] {
        return [&](int32_t x, int32_t y, sBGRA &px, int32_t m) {
            const uint8_t t = texture[size_t(y % th) * size_t(tw) + size_t(x % tw)];
            put(&px, rocksColour(t, softness, colour1, colour2), uint32_t(m));
        };
    });
}

} // namespace

bool fltCloudsRocks(sFlt4Params &p, const void *argp, int32_t args)
{
    return cloudsRocksFilter(p, argp, args, eWalk::Fast);
}

bool fltCloudsRocksReference(sFlt4Params &p, const void *argp, int32_t args)
{
    return cloudsRocksFilter(p, argp, args, eWalk::Plain);
}

// ---------------------------------------------------------------------------------------------
// Tiles

namespace {

// Colour i of the record with its alpha taken out: (opaque colour, alpha).
struct STileColour
{
    sBGRA c;
    uint32_t alpha;
};

STileColour tileColour(uint32_t c)
{
    return {sBGRA{.all = c | 0xFF000000u}, c >> 24};
}

// The mean of two colours, channels and alpha alike.
uint32_t averageColour(uint32_t a, uint32_t b)
{
    const sBGRA x{.all = a}, y{.all = b};
    return uint32_t((x.A + y.A) / 2) << 24 | uint32_t((x.R + y.R) / 2) << 16 |
           uint32_t((x.G + y.G) / 2) << 8 | uint32_t((x.B + y.B) / 2);
}

// What a triangle cell puts at one place: its colour and its cover (the opacity's factor), or
// nothing. The same expressions as the plain walk of tilesFilter.
struct STrianglePixel
{
    bool draws = false;
    uint32_t colour = 0;
    long double cover = 0;
    uint32_t fullOpacity = 0; // the opacity at the full weight 255
};

// The opacity of a pixel of weight m under a cover (0..255).
uint32_t tileOpacity(int32_t m, long double cover)
{
    return std::min(uint32_t(std::trunc(m * cover / 255 + 0.5L)), 255u);
}

STrianglePixel trianglePixel(int32_t e, int32_t g, int32_t b, float fb, float fh, uint32_t colA,
                             uint32_t colB, uint32_t colC)
{
    const float share = (float(e) + 0.5f) * 0.5f / fh + (std::fabs(fb / 2 - float(g)) + 0.5f) / fb;
    const float L = std::clamp(fb * (share - 0.5f), 0.0f, 1.0f);
    uint32_t colX = float(g) >= fb / 2 ? colC : colA;
    if (2 * g == b + 1)
        colX = averageColour(colA, colC);
    const sBGRA cb{.all = colB}, cx{.all = colX};
    const long double coverB = cb.A * (1.0L - L), coverX = cx.A * (long double)L;
    const float wB = float(coverB / 255), wX = float(coverX / 255);
    STrianglePixel t;
    if (coverB + coverX == 0 || (long double)wB + wX == 0)
        return t;
    const auto mix = [&](uint8_t vb, uint8_t vx) {
        return uint32_t(std::trunc(
            (vb * (long double)wB + vx * (long double)wX) / ((long double)wB + wX) + 0.5L));
    };
    t.draws = true;
    t.colour = 0xFF000000u | std::min(mix(cb.R, cx.R), 255u) << 16 |
               std::min(mix(cb.G, cx.G), 255u) << 8 | std::min(mix(cb.B, cx.B), 255u);
    t.cover = coverB + coverX;
    t.fullOpacity = tileOpacity(255, t.cover);
    return t;
}

// The triangles' pixels: what a cell puts depends on the place in its row band (e, with the
// band's parity), the first colour index of the row (j mod n), the place in the cell (g) and the
// cell's colour index (c mod n), as c = j mod n + 2k. When the whole set is small it is worked out
// once for all bands (rowH x n tables of b x n); otherwise each row works out its b x n places
// once, when a row is long enough for that to pay, or each pixel its own.
class CTrianglePixels
{
  public:
    CTrianglePixels(const sRect &mr, int32_t b, int32_t n, int32_t rowH, const uint32_t *colours,
                    int32_t width)
        : m_mr(mr), m_b(b), m_n(n), m_rowH(rowH), m_fb(float(b)), m_fh(float(rowH)),
          m_colours(colours)
    {
        const int64_t perRow = int64_t(b) * n;
        if (int64_t(rowH) * n * perRow <= kShared) {
            m_shared.resize(size_t(int64_t(rowH) * n * perRow));
            parallelRanges(rowH, 1, [&](int32_t e0, int32_t e1) {
                for (int32_t e = e0; e < e1; ++e)
                    for (int32_t jn = 0; jn < n; ++jn)
                        for (int32_t g = 0; g < b; ++g)
                            for (int32_t cn = 0; cn < n; ++cn)
                                m_shared[index(e, jn, g, cn)] = pixel(e, g, jn + cn);
            });
        } else {
            m_rowCache = perRow <= std::max(width, 256);
        }
    }

    // A band's walk: the row's place and, without the shared set, its own cached places.
    struct SBand
    {
        int32_t y = INT32_MIN, j = 0, e = 0;
        std::vector<STrianglePixel> cache;
        std::vector<int32_t> stamp;
        STrianglePixel single;
    };

    SBand band() const
    {
        SBand s;
        if (m_rowCache) {
            s.cache.resize(size_t(m_b) * size_t(m_n));
            s.stamp.assign(size_t(m_b) * size_t(m_n), INT32_MIN);
        }
        return s;
    }

    const STrianglePixel &at(int32_t x, int32_t y, SBand &s) const
    {
        if (y != s.y) {
            s.y = y;
            s.j = (y - m_mr.y0) / m_rowH;
            const int32_t r = (y - m_mr.y0) - s.j * m_rowH;
            s.e = s.j % 2 == 0 ? r : m_rowH - r - 1;
        }
        const int32_t k = (x - m_mr.x0) / m_b, g = (x - m_mr.x0) - k * m_b;
        const int32_t jn = s.j % m_n, c = jn + 2 * k;
        if (!m_shared.empty())
            return m_shared[index(s.e, jn, g, (2 * k) % m_n)];
        if (!m_rowCache) {
            s.single = pixel(s.e, g, c);
            return s.single;
        }
        const size_t i = size_t(g) * size_t(m_n) + size_t(c % m_n);
        if (s.stamp[i] != y) {
            s.stamp[i] = y;
            s.cache[i] = pixel(s.e, g, c);
        }
        return s.cache[i];
    }

  private:
    static constexpr int64_t kShared = 1 << 16;

    size_t index(int32_t e, int32_t jn, int32_t g, int32_t cn) const
    {
        return ((size_t(e) * size_t(m_n) + size_t(jn)) * size_t(m_b) + size_t(g)) * size_t(m_n) +
               size_t(cn);
    }

    STrianglePixel pixel(int32_t e, int32_t g, int32_t c) const
    {
        return trianglePixel(e, g, m_b, m_fb, m_fh, m_colours[c % m_n], m_colours[(c + 1) % m_n],
                             m_colours[(c + 2) % m_n]);
    }

    sRect m_mr;
    int32_t m_b, m_n, m_rowH;
    float m_fb, m_fh;
    const uint32_t *m_colours;
    std::vector<STrianglePixel> m_shared;
    bool m_rowCache = false;
};

// put(px, colour, opacity) for the two puts of the filters, inline: pixelPutWithAlpha mixes the
// alpha first and puts the colour only where some is left.
inline void tilePut(bool keepAlpha, sBGRA &px, uint32_t colour, uint32_t opacity)
{
    const uint32_t a = opacity > 255 ? 255 : opacity;
    if (!keepAlpha) {
        px.A = uint8_t(mix255(colour >> 24, px.A, a));
        if (px.A == 0)
            return;
    }
    pixelPutAlpha(&px, colour, a);
}

} // namespace

namespace {

// The tiles in bands, with a square's colour looked up per column cell and the triangles' pixels
// worked out once per row and repeat.
bool tilesQuick(sFlt4Params &p, uint8_t shape, int32_t n, int32_t b, const uint32_t *colours)
{
    const sRect mr = p.maskRect;
    const fptrPixelPut4core put = filterPut(p);
    if (shape == 1) {
        return walkDstRectBands(p, [&] {
            return [&, y0 = INT32_MIN, rowCell = 0](int32_t x, int32_t y, sBGRA &px,
                                                    int32_t m) mutable {
                if (y != y0)
                    y0 = y, rowCell = (y - mr.y0) / b;
                const STileColour t = tileColour(colours[(rowCell + (x - mr.x0) / b) % n]);
                put(&px, t.c.all, uint32_t(m) * t.alpha / 255);
            };
        });
    }
    const int32_t rowH = int32_t(std::trunc(b * 0.8660254L + 0.5L));
    const CTrianglePixels pixels(mr, b, n, rowH, colours, p.dstRect.x1 - p.dstRect.x0);
    const bool keepAlpha = put == pixelPutAlpha;
    return walkDstRectBands(p, [&] {
        return [&, band = pixels.band()](int32_t x, int32_t y, sBGRA &px, int32_t m) mutable {
            const STrianglePixel &t = pixels.at(x, y, band);
            if (t.draws)
                tilePut(keepAlpha, px, t.colour,
                        m == 255 ? t.fullOpacity : tileOpacity(m, t.cover));
        };
    });
}

bool tilesFilter(sFlt4Params &p, const void *argp, int32_t args, eWalk walk)
{
    if (!argp || !checkFilterFrame(p, args, kFltObj4Size))
        return false;
    const auto &rec = *static_cast<const sFltObj4 *>(argp);
    const uint8_t shape = rec.data0.b0;
    const int32_t n = rec.data0.b1 + 2, b = rec.data0.w1;
    // The record holds three colours: a larger count would read past it.
    if (shape > 1 || n > 3 || b < 8)
        return false;
    const uint32_t colours[3] = {uint32_t(rec.data1.all), uint32_t(rec.data2.all),
                                 uint32_t(rec.data3.all)};
    const sRect mr = p.maskRect;
    const fptrPixelPut4core put = filterPut(p);

    if (walk == eWalk::Fast)
        return tilesQuick(p, shape, n, b, colours);
    if (shape == 1) { // squares
        return walkDstRectAs(walk, p, [&] {
            return [&](int32_t x, int32_t y, sBGRA &px, int32_t m) {
                const int32_t cell = ((y - mr.y0) / b + (x - mr.x0) / b) % n;
                const STileColour t = tileColour(colours[cell]);
                put(&px, t.c.all, uint32_t(m) * t.alpha / 255);
            };
        });
    }

    // Triangles: rows of height rowH, each cell drawing colour B as a triangle between the side
    // colours A and C.
    const int32_t rowH = int32_t(std::trunc(b * 0.8660254L + 0.5L));
    const float fb = float(b), fh = float(rowH);
    return walkDstRectAs(walk, p, [&] {
        return [&](int32_t x, int32_t y, sBGRA &px, int32_t m) {
            const int32_t j = (y - mr.y0) / rowH, r = (y - mr.y0) - j * rowH;
            const int32_t k = (x - mr.x0) / b, g = (x - mr.x0) - k * b;
            const int32_t c = j % n + 2 * k;
            const uint32_t colA = colours[c % n], colB = colours[(c + 1) % n],
                           colC = colours[(c + 2) % n];
            const int32_t e = j % 2 == 0 ? r : rowH - r - 1;
            const float share =
                (float(e) + 0.5f) * 0.5f / fh + (std::fabs(fb / 2 - float(g)) + 0.5f) / fb;
            const float L = std::clamp(fb * (share - 0.5f), 0.0f, 1.0f);
            uint32_t colX = float(g) >= fb / 2 ? colC : colA;
            if (2 * g == b + 1)
                colX = averageColour(colA, colC);
            const sBGRA cb{.all = colB}, cx{.all = colX};
            const long double coverB = cb.A * (1.0L - L), coverX = cx.A * (long double)L;
            const float wB = float(coverB / 255), wX = float(coverX / 255);
            if (coverB + coverX == 0 || (long double)wB + wX == 0)
                return;
            const auto mix = [&](uint8_t vb, uint8_t vx) {
                return uint32_t(std::trunc(
                    (vb * (long double)wB + vx * (long double)wX) / ((long double)wB + wX) + 0.5L));
            };
            const uint32_t col = 0xFF000000u | std::min(mix(cb.R, cx.R), 255u) << 16 |
                                 std::min(mix(cb.G, cx.G), 255u) << 8 |
                                 std::min(mix(cb.B, cx.B), 255u);
            const uint32_t opacity = uint32_t(std::trunc(m * (coverB + coverX) / 255 + 0.5L));
            put(&px, col, std::min(opacity, 255u));
        };
    });
}

} // namespace

bool fltTiles(sFlt4Params &p, const void *argp, int32_t args)
{
    return tilesFilter(p, argp, args, eWalk::Fast);
}

bool fltTilesReference(sFlt4Params &p, const void *argp, int32_t args)
{
    return tilesFilter(p, argp, args, eWalk::Plain);
}
