#include "document/edit/layer_geometry.h"

#include "core/base/numeric.h"
#include "core/scale/scale_image.h"
#include "core/tiles/block_layer_image.h"
#include "core/tiles/work_threads.h"
#include "document/edit/geometry_layers.h"
#include "document/edit/scale_layer_image.h"
#include "document/paper/layer_data.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int64_t kOne = 0x10000;  // 1.0 in 16.16
constexpr int64_t kHalf = 0x8000;  // 0.5 in 16.16

// ---- rotation by an angle

// A rotation multiplies (value >> 8) by (factor >> 8); both are signed 16.16, so the shifts are
// arithmetic.
int64_t fixRotMul(int64_t value, int64_t factor)
{
    return (value >> 8) * (factor >> 8);
}

struct SFixTurn
{
    int64_t sn = 0, cs = 0;
    // Clockwise on the screen (y grows downwards).
    void forward(int64_t x, int64_t y, int64_t &rx, int64_t &ry) const
    {
        rx = fixRotMul(x, cs) - fixRotMul(y, sn);
        ry = fixRotMul(x, sn) + fixRotMul(y, cs);
    }
    void inverse(int64_t x, int64_t y, int64_t &rx, int64_t &ry) const
    {
        rx = fixRotMul(x, cs) + fixRotMul(y, sn);
        ry = fixRotMul(y, cs) - fixRotMul(x, sn);
    }
};

SFixTurn fixTurn(float degrees)
{
    const double rad = double(degrees) * (M_PI / 180.0);
    return {floatToFix(float(std::sin(rad))), floatToFix(float(std::cos(rad)))};
}

// One axis of the new image: its length and the paper's place in it. half is the paper's half
// length in 16.16, lo and hi the range of the turned corners about the paper's centre.
void turnedAxis(int64_t paper, int64_t half, int64_t lo, int64_t hi, int64_t &len, int64_t &view)
{
    if (half - std::llabs(lo) > 0) {
        len = std::max(paper, (hi + half) / kOne);
        view = 0;
    } else {
        len = std::max(paper, (hi - lo) / kOne);
        view = (-lo - half) / kOne;
    }
    len = std::max(len, paper + view);
}

// The four source pixels around s (16.16): the left or top index is floor(s) for s >= 0 and
// the truncation toward zero below 0, and the fraction keeps the sign of s.
struct SBilinear
{
    int64_t ix, iy;
    int64_t w[4]; // top-left, top-right, bottom-left, bottom-right, 16.16
};

SBilinear bilinearAt(int64_t sx, int64_t sy)
{
    SBilinear b;
    b.ix = sx / kOne;
    b.iy = sy / kOne;
    const int64_t fx = sx - b.ix * kOne, fy = sy - b.iy * kOne;
    const int64_t wx[2] = {kOne - fx, fx}, wy[2] = {kOne - fy, fy};
    for (int k = 0; k < 4; ++k)
        b.w[k] = (wx[k & 1] * wy[k >> 1]) >> 16;
    return b;
}

uint32_t clampSumByte(int64_t sum)
{
    return uint32_t(std::clamp<int64_t>(sum, 0, 0xFF0000) >> 16);
}

// The four bytes of each pixel mixed directly.
uint32_t mixPlain(const uint32_t px[4], const int64_t w[4])
{
    uint32_t out = 0;
    for (int ch = 0; ch < 4; ++ch) {
        int64_t sum = 0;
        for (int k = 0; k < 4; ++k)
            sum += int64_t((px[k] >> (8 * ch)) & 0xFF) * w[k];
        out |= clampSumByte(sum) << (8 * ch);
    }
    return out;
}

// Colours premultiplied by their alpha (truncated), then divided by the mixed alpha.
uint32_t mixAlphaWeighted(const uint32_t px[4], const int64_t w[4])
{
    int64_t sums[3] = {}, aSum = 0;
    for (int k = 0; k < 4; ++k) {
        const int64_t a = px[k] >> 24;
        for (int ch = 0; ch < 3; ++ch)
            sums[ch] += int64_t(((px[k] >> (8 * ch)) & 0xFF) * a / 255) * w[k];
        aSum += a * w[k];
    }
    aSum = std::clamp<int64_t>(aSum, 0, 0xFF0000);
    uint32_t out = uint32_t(aSum >> 16) << 24;
    if (aSum == 0)
        return out;
    for (int ch = 0; ch < 3; ++ch) {
        const long double c = (long double)sums[ch] / (long double)aSum * 255.0L;
        out |= uint32_t(std::clamp<long double>(std::trunc(c), 0, 255)) << (8 * ch);
    }
    return out;
}

// dst's pixels set as setting each pixel that differs would set them: a block whose every pixel
// keeps its uniform colour keeps no memory. rows(x0, y, n, out) gives the n colours of row y from
// x0 on. Blocks are given memory on the calling thread only (the commit changes the image's block
// table and trace, and the allocator grows its heap fastest from one thread).
template <class Rows> struct SBlockFiller
{
    static constexpr int32_t kUnit = CBlockVMTC::kUnit;
    static constexpr size_t kSquare = size_t(kUnit) * kUnit;
    CBlockVMTC &dst;
    const Rows &rows;
    sSize grid;

    SBlockPack &pack(int32_t bx, int32_t by) const { return dst.blockAt(by * grid.x + bx); }
    sSize cut(int32_t bx, int32_t by) const
    {
        return {std::min(kUnit, dst.width() - bx * kUnit),
                std::min(kUnit, dst.height() - by * kUnit)};
    }

    // Block (bx, by)'s pixels into the square px; true when one differs from the block's colour.
    bool work(int32_t bx, int32_t by, uint32_t *px) const
    {
        const uint32_t bg = pack(bx, by).bgCol.all;
        const sSize size = cut(bx, by);
        bool differs = false;
        for (int32_t y = 0; y < size.y; ++y) {
            uint32_t *row = px + y * kUnit;
            rows(bx * kUnit, by * kUnit + y, size.x, row);
            for (int32_t x = 0; x < size.x; ++x)
                differs |= row[x] != bg;
        }
        return differs;
    }

    void copyIn(int32_t bx, int32_t by, const uint32_t *px) const
    {
        const sSize size = cut(bx, by);
        auto *to = static_cast<uint32_t *>(pack(bx, by).vAddr.get());
        for (int32_t y = 0; y < size.y; ++y)
            std::copy_n(px + y * kUnit, size.x, to + y * kUnit);
    }

    // Each block worked out in a scratch square and copied in.
    bool oneThread() const
    {
        std::vector<uint32_t> px(kSquare);
        for (int32_t by = 0; by < grid.y; ++by)
            for (int32_t bx = 0; bx < grid.x; ++bx) {
                if (!work(bx, by, px.data()) && !pack(bx, by).commit)
                    continue;
                if (!dst.commitBlock(pack(bx, by)))
                    return false;
                copyIn(bx, by, px.data());
            }
        return true;
    }

    // Bands of block rows (about 4 MiB each): a band is worked out over the threads into a
    // buffer while the blocks of the band before it get memory on this thread; then that band
    // is copied in over the threads.
    struct SBand
    {
        std::vector<uint32_t> pixels;
        std::vector<uint8_t> keep;
        int32_t top = 0, count = 0; // first block row, blocks
    };

    void workBand(SBand &band) const
    {
        // Band block i is block (i mod grid.x, top + i div grid.x).
        parallelRanges(band.count, 1, [&](int32_t begin, int32_t end) {
            for (int32_t i = begin; i < end; ++i) {
                const int32_t bx = i % grid.x, by = band.top + i / grid.x;
                const bool differs = work(bx, by, band.pixels.data() + size_t(i) * kSquare);
                band.keep[size_t(i)] = differs || pack(bx, by).commit;
            }
        });
    }

    bool commitBand(const SBand &band) const
    {
        for (int32_t i = 0; i < band.count; ++i)
            if (band.keep[size_t(i)] && !dst.commitBlock(pack(i % grid.x, band.top + i / grid.x)))
                return false;
        return true;
    }

    void copyBand(const SBand &band) const
    {
        parallelRanges(band.count, 8, [&](int32_t begin, int32_t end) {
            for (int32_t i = begin; i < end; ++i)
                if (band.keep[size_t(i)])
                    copyIn(i % grid.x, band.top + i / grid.x,
                           band.pixels.data() + size_t(i) * kSquare);
        });
    }

    bool inBands() const
    {
        const int32_t rows = int32_t(std::clamp<int64_t>(
            (int64_t(4) << 20) / (int64_t(grid.x) * int64_t(kSquare * 4)), 1, grid.y));
        const size_t blocks = size_t(rows) * size_t(grid.x);
        SBand bands[2];
        for (SBand &band : bands) {
            band.pixels.resize(blocks * kSquare);
            band.keep.resize(blocks);
        }
        const auto place = [&](SBand &band, int32_t top) {
            band.top = top;
            band.count = std::min(rows, grid.y - top) * grid.x;
        };
        place(bands[0], 0);
        workBand(bands[0]);
        for (int32_t k = 0; bands[k].top < grid.y; k ^= 1) {
            SBand &next = bands[k ^ 1];
            place(next, bands[k].top + rows);
            // A thread that cannot be had leaves the next band to this thread; one that runs out
            // of memory fails the turn as this thread would.
            std::thread ahead;
            bool aheadFailed = false;
            if (next.count > 0) {
                try {
                    ahead = std::thread([&] {
                        try {
                            workBand(next);
                        } catch (const std::bad_alloc &) {
                            aheadFailed = true;
                        }
                    });
                } catch (const std::system_error &) {
                }
            }
            const bool committed = commitBand(bands[k]);
            if (ahead.joinable())
                ahead.join();
            else if (next.count > 0)
                workBand(next);
            if (!committed || aheadFailed)
                return false;
            copyBand(bands[k]);
            if (next.count <= 0)
                break;
        }
        return true;
    }
};

template <class Rows> bool putPixelsByBlock(CBlockVMTC &dst, const Rows &rows)
{
    const SBlockFiller<Rows> filler{dst, rows, dst.getRepSize()};
    return workThreads() <= 1 ? filler.oneThread() : filler.inBands();
}

// The source of a turn as the fast rows read it: each block's memory (nullptr while uniform) and
// colour, side by side for a quick look-up.
struct STurnSource
{
    static constexpr int32_t kShift = 5, kMask = CBlockVMTC::kUnit - 1;
    const CBlockVMTC &img;
    int32_t w, h, gx;
    std::vector<const uint32_t *> memory;
    std::vector<uint32_t> colour;

    explicit STurnSource(const CBlockVMTC &src)
        : img(src), w(src.width()), h(src.height()), gx(src.getRepSize().x)
    {
        const int32_t n = src.blockCount();
        memory.resize(size_t(n));
        colour.resize(size_t(n));
        for (int32_t i = 0; i < n; ++i) {
            const SBlockPack &p = src.blockAt(i);
            memory[size_t(i)] = p.commit ? static_cast<const uint32_t *>(p.vAddr.get()) : nullptr;
            colour[size_t(i)] = p.bgCol.all;
        }
    }

    // The four pixels around (ix, iy), which with its right and lower neighbours lies inside.
    void square(int32_t ix, int32_t iy, uint32_t px[4]) const
    {
        const size_t b = size_t((iy >> kShift) * gx + (ix >> kShift));
        if ((ix & kMask) != kMask && (iy & kMask) != kMask) {
            const uint32_t *m = memory[b];
            if (!m) {
                px[0] = px[1] = px[2] = px[3] = colour[b];
                return;
            }
            m += (iy & kMask) * CBlockVMTC::kUnit + (ix & kMask);
            px[0] = m[0], px[1] = m[1];
            px[2] = m[CBlockVMTC::kUnit], px[3] = m[CBlockVMTC::kUnit + 1];
            return;
        }
        px[0] = at(ix, iy), px[1] = at(ix + 1, iy), px[2] = at(ix, iy + 1);
        px[3] = at(ix + 1, iy + 1);
    }

    // The pixel at (x, y), inside.
    uint32_t at(int32_t x, int32_t y) const
    {
        const size_t b = size_t((y >> kShift) * gx + (x >> kShift));
        const uint32_t *m = memory[b];
        return m ? m[(y & kMask) * CBlockVMTC::kUnit + (x & kMask)] : colour[b];
    }
};

// mixPlain for weights that are not negative and add up to at most 1.0 (a point inside the
// source): no sum leaves 0 .. 0xFF0000, so none is clamped.
#if defined(__SSE2__)
// Only a point on a pixel has a weight of 1.0 (65536, the others 0): its pixel. Every other
// weight fits 16 bits unsigned, and the low and high halves of each byte-times-weight product
// give the 32-bit products, four channels of two pixels at once.
uint32_t mixInside(const uint32_t px[4], const int64_t w[4])
{
    if (w[0] == kOne)
        return px[0];
    const __m128i zero = _mm_setzero_si128();
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(px));
    const __m128i four = _mm_set_epi32(int32_t(w[3]), int32_t(w[2]), int32_t(w[1]), int32_t(w[0]));
    // Words w0 w0 w1 w1 w2 w2 w3 w3, then each weight four times for its pixel's channels.
    const __m128i pairs = _mm_shufflehi_epi16(_mm_shufflelo_epi16(four, _MM_SHUFFLE(2, 2, 0, 0)),
                                              _MM_SHUFFLE(2, 2, 0, 0));
    const auto products = [&](__m128i bytes, __m128i weights) {
        const __m128i lo = _mm_mullo_epi16(bytes, weights), hi = _mm_mulhi_epu16(bytes, weights);
        return _mm_add_epi32(_mm_unpacklo_epi16(lo, hi), _mm_unpackhi_epi16(lo, hi));
    };
    const __m128i sums =
        _mm_add_epi32(products(_mm_unpacklo_epi8(v, zero), _mm_unpacklo_epi32(pairs, pairs)),
                      products(_mm_unpackhi_epi8(v, zero), _mm_unpackhi_epi32(pairs, pairs)));
    const __m128i words = _mm_packs_epi32(_mm_srli_epi32(sums, 16), zero);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(words, zero)));
}
#else
// Two channels share a 64-bit product, 32 bits apart, where neither can carry into the other.
uint32_t mixInside(const uint32_t px[4], const int64_t w[4])
{
    uint64_t br = 0, ga = 0;
    for (int k = 0; k < 4; ++k) {
        const uint64_t e = px[k];
        br += ((e | e << 16) & 0xFF000000FFull) * uint64_t(w[k]);
        ga += ((e >> 8 | e << 8) & 0xFF000000FFull) * uint64_t(w[k]);
    }
    return uint32_t((br >> 16 & 0xFF) | (ga >> 8 & 0xFF00) | (br >> 32 & 0xFF0000) |
                    (ga >> 24 & 0xFF000000));
}
#endif

// mixPlain of four pixels of one colour c, given the weights' sum: each channel times it.
uint32_t mixOne(uint32_t c, int64_t sum)
{
    uint32_t out = 0;
    for (int ch = 0; ch < 4; ++ch)
        out |= clampSumByte(int64_t((c >> (8 * ch)) & 0xFF) * sum) << (8 * ch);
    return out;
}

// The turn's rows: colour(x, y) of rotatedLayer for a run of a row, the source position moved
// on by a constant step (the rotation's products of x are (x * 256 + c) * factor: linear in x).
// Points whose four pixels lie inside the source read them from block memory; points whose four
// pixels all lie outside mix the outside colour; the few others take colour itself.
template <class Colour> struct STurnRows
{
    const STurnSource &src;
    const Colour &colour;
    bool alphaWeighted;
    int64_t sx0, sy0; // source position of destination (0, 0), 16.16, less the half pixel
    int64_t dxx, dxy; // its step along a row (x, y)
    int64_t dyx, dyy; // and down a column

    void operator()(int32_t x0, int32_t y, int32_t n, uint32_t *out) const
    {
        int64_t sx = sx0 + dxx * x0 + dyx * y, sy = sy0 + dxy * x0 + dyy * y;
        const uint32_t outside = src.img.getInitColor();
        // 0 <= s < these: the pixel at floor(s) and the next one lie inside on that axis.
        const uint64_t insideX = uint64_t(src.w - 1) << 16, insideY = uint64_t(src.h - 1) << 16;
        int64_t lastSum = -1; // weights add up to within 4 of 1.0: the first outside point mixes
        uint32_t lastOutside = 0;
        for (int32_t i = 0; i < n; ++i, sx += dxx, sy += dxy) {
            if (uint64_t(sx) < insideX && uint64_t(sy) < insideY) {
                // bilinearAt for s >= 0: the index is s >> 16 and the fraction s & 0xFFFF.
                const int64_t fx = sx & 0xFFFF, fy = sy & 0xFFFF;
                const int64_t w[4] = {((kOne - fx) * (kOne - fy)) >> 16, (fx * (kOne - fy)) >> 16,
                                      ((kOne - fx) * fy) >> 16, (fx * fy) >> 16};
                uint32_t px[4];
                src.square(int32_t(sx >> 16), int32_t(sy >> 16), px);
                out[i] = alphaWeighted ? mixAlphaWeighted(px, w) : mixInside(px, w);
                continue;
            }
            const SBilinear b = bilinearAt(sx, sy);
            if (b.ix >= src.w || b.ix + 1 < 0 || b.iy >= src.h || b.iy + 1 < 0) {
                // Four pixels of one colour mix to what only the weights' sum decides (each sum
                // of either mix is the colour's term times it): the last one is kept.
                const int64_t sum = b.w[0] + b.w[1] + b.w[2] + b.w[3];
                if (sum != lastSum) {
                    const uint32_t px[4] = {outside, outside, outside, outside};
                    lastSum = sum;
                    lastOutside = alphaWeighted ? mixAlphaWeighted(px, b.w) : mixOne(outside, sum);
                }
                out[i] = lastOutside;
                continue;
            }
            out[i] = colour(x0 + i, y);
        }
    }
};

std::unique_ptr<CLayerData> rotatedLayer(const sSize &S, const CLayerData &layer, float degrees,
                                         bool alphaWeighted, bool byBlock)
{
    if (!std::isfinite(degrees) || !layer.imageTC || S.x <= 0 || S.y <= 0)
        return nullptr;
    const SFixTurn turn = fixTurn(degrees);
    const int64_t hw = int64_t(S.x) * 32768, hh = int64_t(S.y) * 32768;
    const sRect rect = layer.getLayerRect();
    int64_t rx[2] = {INT64_MAX, INT64_MIN}, ry[2] = {INT64_MAX, INT64_MIN};
    for (int k = 0; k < 4; ++k) {
        const int64_t cx = int64_t(k & 1 ? rect.x1 : rect.x0) * kOne - hw;
        const int64_t cy = int64_t(k & 2 ? rect.y1 : rect.y0) * kOne - hh;
        int64_t tx, ty;
        turn.forward(cx, cy, tx, ty);
        rx[0] = std::min(rx[0], tx), rx[1] = std::max(rx[1], tx);
        ry[0] = std::min(ry[0], ty), ry[1] = std::max(ry[1], ty);
    }
    int64_t width, height, vx, vy;
    turnedAxis(S.x, hw, rx[0], rx[1], width, vx);
    turnedAxis(S.y, hh, ry[0], ry[1], height, vy);
    auto ld = newGeometryLayer(layer, width, height);
    if (!ld)
        return nullptr;
    ld->viewPos = {int32_t(vx), int32_t(vy)};
    const int64_t dcx = vx * kOne + hw, dcy = vy * kOne + hh;
    const int64_t scx = int64_t(layer.viewPos.x) * kOne + hw;
    const int64_t scy = int64_t(layer.viewPos.y) * kOne + hh;
    const CBlockVMTC &src = *layer.imageTC;
    CBlockVMTC &dst = *ld->imageTC;
    const auto colour = [&](int32_t x, int32_t y) {
        int64_t ux, uy;
        turn.inverse(x * kOne - dcx + kHalf, y * kOne - dcy + kHalf, ux, uy);
        const SBilinear b = bilinearAt(scx + ux - kHalf, scy + uy - kHalf);
        const int32_t ix = int32_t(b.ix), iy = int32_t(b.iy);
        const uint32_t px[4] = {src.getColor2(ix, iy), src.getColor2(ix + 1, iy),
                                src.getColor2(ix, iy + 1), src.getColor2(ix + 1, iy + 1)};
        return alphaWeighted ? mixAlphaWeighted(px, b.w) : mixPlain(px, b.w);
    };
    if (byBlock) {
        // The source position of destination (x, y) is s0 + x * (dxx, dxy) + y * (dyx, dyy):
        // (x * kOne - dcx + kHalf) >> 8 is x * 256 + ((kHalf - dcx) >> 8), and likewise for y.
        const int64_t cs = turn.cs >> 8, sn = turn.sn >> 8;
        const int64_t ox = (kHalf - dcx) >> 8, oy = (kHalf - dcy) >> 8;
        const STurnSource source(src);
        const STurnRows<decltype(colour)> rows{source,
                                               colour,
                                               alphaWeighted,
                                               scx - kHalf + ox * cs + oy * sn,
                                               scy - kHalf + oy * cs - ox * sn,
                                               256 * cs,
                                               -256 * sn,
                                               256 * sn,
                                               256 * cs};
        return putPixelsByBlock(dst, rows) && finishGeometryLayer(*ld, layer, S) ? std::move(ld)
                                                                                   : nullptr;
    }
    for (int32_t y = 0; y < dst.height(); ++y) {
        for (int32_t x = 0; x < dst.width(); ++x) {
            const uint32_t col = colour(x, y);
            // Pixels that already hold the colour stay unwritten, so uniform blocks keep no
            // memory.
            if (dst.getColor(x, y) != col && !dst.setPixel(x, y, col))
                return nullptr;
        }
    }
    return finishGeometryLayer(*ld, layer, S) ? std::move(ld) : nullptr;
}

#if defined(__SSE2__)
// The exact halving of the whole of src into dst's top-left w x h, whose blocks are committed:
// each destination block is four quarters, each the halving of one source block read straight
// from its memory (a uniform block gives one colour, halved once), bands of block rows on the
// work threads. No two bands share a destination block.
void halveLayerImage(const CBlockVMTC &src, CBlockVMTC &dst, int32_t w, int32_t h, bool alpha)
{
    constexpr int32_t U = CBlockVMTC::kUnit, H = U / 2;
    const sSize sg = src.getRepSize(), dg = dst.getRepSize();
    const int32_t bw = (w + U - 1) / U, bh = (h + U - 1) / U;
    // count x rows pixels at out (a quarter of a destination block) from source block (sbx, sby).
    const auto quarter = [&](uint32_t *out, int32_t sbx, int32_t sby, int32_t count, int32_t rows) {
        const SBlockPack &p = src.blockAt(sby * sg.x + sbx);
        if (p.commit) {
            halveRows(out, U, static_cast<const uint32_t *>(p.vAddr.get()), U, count, rows, alpha);
            return;
        }
        const uint32_t flat[2] = {p.bgCol.all, p.bgCol.all};
        uint32_t c;
        halveRow(&c, flat, flat, 1, alpha);
        for (int32_t y = 0; y < rows; ++y)
            std::fill_n(out + y * U, count, c);
    };
    parallelRanges(bh, 1, [&](int32_t begin, int32_t end) {
        for (int32_t by = begin; by < end; ++by)
            for (int32_t bx = 0; bx < bw; ++bx) {
                auto *out = static_cast<uint32_t *>(dst.blockAt(by * dg.x + bx).vAddr.get());
                const int32_t cw = std::min(U, w - bx * U), ch = std::min(U, h - by * U);
                for (int32_t qy = 0; qy < 2 && qy * H < ch; ++qy)
                    for (int32_t qx = 0; qx < 2 && qx * H < cw; ++qx)
                        quarter(out + qy * H * U + qx * H, 2 * bx + qx, 2 * by + qy,
                                std::min(H, cw - qx * H), std::min(H, ch - qy * H));
            }
    });
}
#endif

std::unique_ptr<CLayerData> zoomedLayer(const sSize &S, const CLayerData &layer, int32_t w,
                                        int32_t h, bool alphaWeighted,
                                        [[maybe_unused]] bool byWalk)
{
    if (w <= 0 || h <= 0 || !layer.imageTC || layer.imageTC->width() <= 0 ||
        layer.imageTC->height() <= 0)
        return nullptr;
    const int64_t e = int64_t(w) * layer.viewPos.x / layer.imageTC->width();
    const int64_t f = int64_t(h) * layer.viewPos.y / layer.imageTC->height();
    auto ld = newGeometryLayer(layer, e + std::max<int64_t>(w - e, S.x),
                               f + std::max<int64_t>(h - f, S.y));
    if (!ld)
        return nullptr;
    CScaleLayerImage scaler(layer.imageTC.get(), ld->imageTC.get());
    const sBox from = boxFromSize(layer.imageTC->FPSZ()), to{0, 0, w, h};
    // Every pixel of the box is written: its blocks are had first, so that running out of memory
    // stops before the walk rather than during it.
    if (!commitLayerArea(*ld->imageTC, to))
        return nullptr;
#if defined(__SSE2__)
    if (!byWalk && int64_t(w) * 2 == from.w && int64_t(h) * 2 == from.h) {
        halveLayerImage(*layer.imageTC, *ld->imageTC, w, h, alphaWeighted);
    } else
#endif
    {
        const bool done = alphaWeighted ? scaler.scale2(from, to) : scaler.scale(from, to);
        if (!done || !scaler.allStored())
            return nullptr;
    }
    ld->viewPos = {int32_t(e), int32_t(f)};
    return finishGeometryLayer(*ld, layer, S) ? std::move(ld) : nullptr;
}

// Memory that runs out while a builder works answers nullptr like any other failure.
template <class F> std::unique_ptr<CLayerData> guarded(F build)
{
    try {
        return build();
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

} // namespace

std::unique_ptr<CLayerData> makeMovedLayer(const CLayerData &layer, const sSize &size,
                                           const sSize &previewSize, int32_t mode,
                                           const sPos &dpos, const sPos &viewPos,
                                           const sSize &paperSize)
{
    auto ld = newGeometryLayer(layer, size.x, size.y);
    if (!ld)
        return nullptr;
    try {
        if (mode == 0) {
            ld->trans = layer.trans;
            ld->visible = layer.visible;
            ld->title = layer.title;
        } else {
            ld->copyAttr(layer);
        }
        ld->viewPos = viewPos;
        ld->viewSize = layer.viewSize;
        if (!ld->resizePreview(previewSize.x, previewSize.y) ||
            !copyLayerImage(*ld->imageTC, *layer.imageTC, dpos, layer.imageBox()))
            return nullptr;
        ld->imageTC->shrinkMemory();
        ld->updatePreview();
        // A layer left unfitted would differ from the one its replay makes.
        if (mode > 0 && !replaceWithFittedLayer(paperSize, ld))
            return nullptr;
        return ld;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

std::unique_ptr<CLayerData> fitLayerToPaper(const sSize &paperSize, const CLayerData &layer,
                                            bool *ok)
{
    bool dummy;
    bool &good = ok ? *ok : dummy;
    good = false;
    if (!layer.imageTC)
        return nullptr;
    const CBlockVMTC &img = *layer.imageTC;
    sRect r = rectFromSize(paperSize);
    sRect vis;
    if (img.findVisibleRect(vis)) {
        rectOffset(vis, -layer.viewPos.x, -layer.viewPos.y);
        rectUnion(r, vis);
    }
    const int64_t rw = int64_t(r.x1) - r.x0, rh = int64_t(r.y1) - r.y0;
    const int32_t unit = img.blockUnit();
    // The same number of blocks is not enough: an image shifted off the paper (a move whose
    // state grew only one axis) has them too and leaves part of the paper uncovered.
    const sRect at = layer.getLayerRect();
    const bool covers = at.x0 <= 0 && at.y0 <= 0 && at.x1 >= paperSize.x && at.y1 >= paperSize.y;
    if (covers && (rw + unit - 1) / unit == img.getRepSize().x &&
        (rh + unit - 1) / unit == img.getRepSize().y) {
        good = true;
        return nullptr;
    }
    auto ld = newGeometryLayer(layer, rw, rh);
    if (!ld)
        return nullptr;
    const sBox from{r.x0 + layer.viewPos.x, r.y0 + layer.viewPos.y, int32_t(rw), int32_t(rh)};
    if (!copyLayerImage(*ld->imageTC, img, {0, 0}, from))
        return nullptr;
    ld->viewPos = {-r.x0, -r.y0};
    if (!finishGeometryLayer(*ld, layer, paperSize))
        return nullptr;
    good = true;
    return ld;
}

bool replaceWithFittedLayer(const sSize &paperSize, std::unique_ptr<CLayerData> &layer)
{
    if (!layer)
        return false;
    bool ok = false;
    auto fitted = fitLayerToPaper(paperSize, *layer, &ok);
    if (fitted)
        layer = std::move(fitted);
    return ok;
}

std::unique_ptr<CLayerData> makeRotated90Layer(const sSize &S, const CLayerData &layer,
                                               bool right)
{
    if (!layer.imageTC)
        return nullptr;
    const int64_t iw = layer.imageTC->width(), ih = layer.imageTC->height();
    const sRect rect = layer.getLayerRect();
    int64_t b = right ? int64_t(rect.y1) - S.y : layer.viewPos.y;
    int64_t a = right ? int64_t(layer.viewPos.x) : int64_t(rect.x1) - S.x;
    b += S.y / 2 - S.x / 2;
    a += S.x / 2 - S.y / 2;
    int64_t ofsX = 0, ofsY = 0;
    if (b < 0)
        ofsX = -b, b = 0;
    if (a < 0)
        ofsY = -a, a = 0;
    const int64_t l = std::max({ih, int64_t(S.x), ih + ofsX});
    const int64_t o = std::max({iw, int64_t(S.y), iw + ofsY});
    const int64_t r = std::max<int64_t>(S.x + b - l, 0);
    const int64_t height = S.y + a - o > 0 ? S.y + a : o;
    auto ld = newGeometryLayer(layer, l + r, height);
    if (!ld || ofsX > INT32_MAX || ofsY > INT32_MAX ||
        !layer.imageTC->rot90({int32_t(ofsX), int32_t(ofsY)}, *ld->imageTC, right))
        return nullptr;
    ld->viewPos = {int32_t(b), int32_t(a)};
    return finishGeometryLayer(*ld, layer, S) ? std::move(ld) : nullptr;
}

std::unique_ptr<CLayerData> makeRotatedLayer(const sSize &paperSize, const CLayerData &layer,
                                             float degrees)
{
    return guarded([&] { return rotatedLayer(paperSize, layer, degrees, false, true); });
}

std::unique_ptr<CLayerData> makeRotatedLayerByPixel(const sSize &paperSize,
                                                    const CLayerData &layer, float degrees,
                                                    bool alphaWeighted)
{
    return guarded([&] { return rotatedLayer(paperSize, layer, degrees, alphaWeighted, false); });
}

std::unique_ptr<CLayerData> makeRotatedLayer2(const sSize &paperSize, const CLayerData &layer,
                                              float degrees)
{
    return guarded([&] { return rotatedLayer(paperSize, layer, degrees, true, true); });
}

std::unique_ptr<CLayerData> makeZoomedLayer(const sSize &paperSize, const CLayerData &layer,
                                            int32_t w, int32_t h)
{
    return guarded([&] { return zoomedLayer(paperSize, layer, w, h, false, false); });
}

std::unique_ptr<CLayerData> makeZoomedLayer2(const sSize &paperSize, const CLayerData &layer,
                                             int32_t w, int32_t h)
{
    return guarded([&] { return zoomedLayer(paperSize, layer, w, h, true, false); });
}

std::unique_ptr<CLayerData> makeZoomedLayerByWalk(const sSize &paperSize, const CLayerData &layer,
                                                  int32_t w, int32_t h, bool alphaWeighted)
{
    return guarded([&] { return zoomedLayer(paperSize, layer, w, h, alphaWeighted, true); });
}
