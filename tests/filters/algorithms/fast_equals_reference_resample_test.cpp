// The resampling filters' fast walk against their plain reference, and the footprint average
// under it against the area scaler's own walk.
#include "core/image/canvas.h"
#include "core/scale/scale_image.h"
#include "filters/algorithms/distortion_filters.h"
#include "filters/core/footprint_average.h"

#include "filters/algorithms/fast_equals_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace fastref;

class FastEqualsReferenceResample : public fastref::FastEqualsReference
{
};

// Sizes as factors of the effect rectangle, so that every picture sees shrinking by two (whole
// cells), by odd fractions (partial first and last cells), by a fortieth (footprints of hundreds
// of cells), enlarging, mirrors and the sizes of nothing.
TEST_P(FastEqualsReferenceResample, ScaleFactors)
{
    expectSameBytes(
        [](std::mt19937 &rng, int round) {
            const uint8_t method = uint8_t(round % 2 == 0); // current records, then older ones
            const float fw = pickF(rng,
                                   {0.5f, 1.0f / 3, 2.0f / 3, 0.75f, 1.5f, 2.0f, 3.0f, -0.5f, -2.0f,
                                    0.025f, 0.0f, 1.0f},
                                   -4.0f, 4.0f);
            const float fh = rng() % 2 ? fw : pickF(rng, {0.5f, 0.2f, 2.0f, -1.0f}, -4.0f, 4.0f);
            const auto run = [=](fptrFilter4 fn) {
                return [=](sFlt4Params &p) {
                    const sRect &mr = p.maskRect;
                    sFltObj4 rec{};
                    rec.data0.all = int32_t(std::lround((mr.x1 - mr.x0) * fw));
                    rec.data1.all = int32_t(std::lround((mr.y1 - mr.y0) * fh));
                    rec.data2.b0 = p.layerPrt;
                    rec.data2.b1 = method;
                    return fn(p, &rec, kFltObj4Size);
                };
            };
            const std::string what = " " + std::to_string(fw) + " x " + std::to_string(fh);
            return rng() % 2 ? SFastCase{"scale2" + what, run(fltScale2), run(fltScale2Reference)}
                             : SFastCase{"scale" + what, run(fltScale), run(fltScaleReference)};
        },
        12);
}

// Factors whose footprints weigh their cells in halves, quarters and eighths (shrinking by two
// and four, enlarging by two, four and eight, mirrored too), on pictures wide enough for whole vectors of
// columns and with sizes that leave a partial vector at the right edge: opaque ones (every sum
// whole), opaque ones with a few holes (a vector with one cell that is not opaque), mixed ones;
// plain and protected layers, with and without a selection, the current and the older method.
TEST_P(FastEqualsReferenceResample, ScaleByPowersOfTwo)
{
    const uint32_t seed = filtertest::testSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    initialiseFilters();
    struct SCase
    {
        float factor;
        sSize size;
    };
    static const SCase cases[] = {
        {0.5f, {96, 64}}, {0.5f, {70, 46}},  {2.0f, {66, 40}},  {2.0f, {37, 21}},
        {4.0f, {41, 23}}, {8.0f, {20, 12}},  {-2.0f, {64, 33}}, {-0.5f, {80, 50}},
        {0.5f, {67, 45}}, {2.0f, {1, 17}},
        // Whole blocks beyond the scaled image beside blocks it covers in part, and a last
        // column of blocks cut short.
        {0.5f, {150, 70}}, {0.25f, {133, 99}},
    };
    for (const SCase &k : cases)
        for (int round = 0; round < 8; ++round) {
            setWorkThreads(round % 3 == 2 ? 0 : 1);
            const int32_t w = k.size.x, h = k.size.y;
            auto src = picture(w, h, round % 4 == 3 ? PictureKind::mixed : PictureKind::opaque, rng);
            if (round % 4 == 1) // a few holes
                for (int i = 0; i < 6; ++i)
                    src->setPixel(int32_t(rng() % uint32_t(w)), int32_t(rng() % uint32_t(h)),
                                  rng() & 0x00FFFFFFu);
            const auto mask = softMask(w, h, rng);
            SRunSetup s;
            s.effect = {0, 0, w, h};
            s.dst = round < 4 ? s.effect : edgeDestination(s.effect, rng);
            s.mask = round % 4 == 2 ? mask.get() : nullptr;
            s.prt = round % 2 == 1;
            const uint8_t method = uint8_t(round < 6); // the current records, then older ones
            const auto run = [&](fptrFilter4 fn) {
                return [=](sFlt4Params &p) {
                    sFltObj4 rec{};
                    rec.data0.all = int32_t(std::lround(w * k.factor));
                    rec.data1.all = int32_t(std::lround(h * std::fabs(k.factor)));
                    rec.data2.b0 = p.layerPrt;
                    rec.data2.b1 = method;
                    return fn(p, &rec, kFltObj4Size);
                };
            };
            const SFastCase c =
                method ? SFastCase{"scale2 " + std::to_string(k.factor), run(fltScale2),
                                   run(fltScale2Reference)}
                       : SFastCase{"scale " + std::to_string(k.factor), run(fltScale),
                                   run(fltScaleReference)};
            ASSERT_NO_FATAL_FAILURE(expectSameRunOf(c, *src, s, k.size, round % 3, round));
        }
}

// Halving on both axes, where eight footprints read two rows of sixteen cells: a picture with one
// cell that is not opaque (transparent or half so) moved across the first cells of two rows,
// so that it falls in every lane, column and row of a vector; the destination starting inside a
// vector and ending short of the last one; plain and protected layers; the current method's
// alpha-weighted and plain means.
TEST_P(FastEqualsReferenceResample, ScaleByHalfWithAHoleInEveryLane)
{
    initialiseFilters();
    setWorkThreads(1);
    struct SCase
    {
        sSize size;
        int32_t dstX0, dstX1; // of the destination's columns, from the left and the right
        bool prt;
    };
    static const SCase cases[] = {
        {{128, 20}, 0, 0, false},
        {{134, 18}, 37, 5, true}, // odd halves: every footprint starts on an odd cell
        {{130, 22}, 33, 33, false},
    };
    std::mt19937 rng(filtertest::testSeed());
    for (const SCase &k : cases) {
        const int32_t w = k.size.x, h = k.size.y;
        const auto opaque = picture(w, h, PictureKind::opaque, rng);
        SRunSetup s;
        s.effect = {0, 0, w, h};
        s.dst = {k.dstX0, 0, w - k.dstX1, h};
        s.prt = k.prt;
        for (int32_t hole = -1; hole < 36; ++hole) {
            CBlockVMTC src(*opaque);
            if (hole >= 0) // rows 6 and 7, or 7 and 8: the two rows of one footprint
                src.setPixel(w / 4 + hole, 6 + hole % 2,
                             (src.getColor(w / 4 + hole, 6) & 0x00FFFFFFu) |
                                 (hole % 3 == 0 ? 0u : 0x80000000u));
            for (const bool alpha : {true, false}) {
                const auto run = [&](fptrFilter4 fn) {
                    return [=](sFlt4Params &p) {
                        sFltObj4 rec{};
                        rec.data0.all = w / 2, rec.data1.all = h / 2;
                        rec.data2.b0 = p.layerPrt;
                        rec.data2.b1 = 1;
                        return fn(p, &rec, kFltObj4Size);
                    };
                };
                const SFastCase c = alpha ? SFastCase{"scale2 half", run(fltScale2),
                                                      run(fltScale2Reference)}
                                          : SFastCase{"scale half", run(fltScale),
                                                      run(fltScaleReference)};
                ASSERT_NO_FATAL_FAILURE(expectSameRunOf(c, src, s, k.size, 1, hole));
            }
        }
    }
}

// Angles whose footprints fall on whole cells (the quarter turns) and between them.
TEST_P(FastEqualsReferenceResample, RotateAngles)
{
    expectSameBytes(
        [](std::mt19937 &rng, int round) {
            const float angle =
                pickF(rng, {90.0f, -90.0f, 270.0f, 45.0f, 30.0f, 1e-3f, 0.5f, 179.9f, 360.0f},
                      -400.0f, 400.0f);
            sFltObj2 rec{};
            rec.data0._float = angle;
            rec.data1.b1 = uint8_t(round % 2 == 0);
            const auto run = [rec](fptrFilter4 fn) {
                return [rec, fn](sFlt4Params &p) mutable {
                    rec.data1.b0 = p.layerPrt;
                    return fn(p, &rec, kFltObj2Size);
                };
            };
            return rng() % 2 ? SFastCase{"rotate2 " + std::to_string(angle), run(fltRotate2),
                                         run(fltRotate2Reference)}
                             : SFastCase{"rotate " + std::to_string(angle), run(fltRotate),
                                         run(fltRotateReference)};
        },
        12);
}

// The footprint average against the scaler's walk on random footprints of a random canvas:
// inside one cell, one row or one column, aligned on whole cells, up to far beyond the exact
// bound of the double sums, and reaching past the canvas's far edges (which the walk clips).
TEST_P(FastEqualsReferenceResample, FootprintAverageIsTheScalerWalk)
{
    const uint32_t seed = filtertest::testSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    for (int round = 0; round < 8; ++round) {
        const int32_t w = 1 + int32_t(rng() % 60), h = 1 + int32_t(rng() % 40);
        TMTC canvas(w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                canvas.seek32(x, y)->all = filtertest::randomPixel(rng);
        std::vector<const sBGRA *> rows(static_cast<size_t>(h));
        for (int32_t y = 0; y < h; ++y)
            rows[size_t(y)] = canvas.seek32(0, y);
        const sFootSource src{rows.data(), w, h};
        CScaleImageTMTC walk(&canvas, nullptr);
        const auto span = [&](int32_t size, int32_t &a0, int32_t &a1) {
            const int32_t end = size << 16;
            switch (rng() % 4) {
            case 0: // whole cells
                a0 = int32_t(rng() % uint32_t(size)) << 16;
                a1 = a0 + ((1 + int32_t(rng() % 3)) << 16);
                break;
            case 1: // inside one cell
                a0 = int32_t(rng() % uint32_t(end));
                a1 = a0 + 1 + int32_t(rng() % uint32_t(0x10000 - (a0 & 0xFFFF)));
                break;
            default:
                a0 = int32_t(rng() % uint32_t(end));
                a1 = a0 + 1 + int32_t(rng() % uint32_t(rng() % 2 ? 0x30000 : end));
                break;
            }
        };
        constexpr int kCount = 2000;
        std::vector<sRect> rects(kCount);
        std::vector<sFootAxis> xs(kCount), ys(kCount);
        for (int i = 0; i < kCount; ++i) {
            sRect &r = rects[size_t(i)];
            span(w, r.x0, r.x1);
            span(h, r.y0, r.y1);
            xs[size_t(i)] = footAxis(r.x0, r.x1, w << 16, 0);
            ys[size_t(i)] = footAxis(r.y0, r.y1, h << 16, 0);
        }
        // Rows read through their pointers, and (the vector walk) as cells counted from row 0.
        sFootSource evenly = src;
        evenly.stride = footEvenStride(rows.data(), w, h);
        ASSERT_NE(evenly.stride, 0);
        for (const sFootSource &from : {src, evenly})
            for (const bool alpha : {false, true}) {
                std::vector<uint32_t> fast(kCount, 0);
                std::unique_ptr<bool[]> done(new bool[kCount]);
                footAverageRun(from, xs.data(), ys.data(), 1, kCount, alpha, fast.data(),
                               done.get());
                for (int i = 0; i < kCount; ++i) {
                    const sFootAxis &x = xs[size_t(i)], &y = ys[size_t(i)];
                    if (int64_t(x.count) * y.count <= 32) {
                        ASSERT_TRUE(done[size_t(i)]) << x.count << " x " << y.count << " cells";
                    }
                    if (!done[size_t(i)])
                        continue;
                    sRect r = rects[size_t(i)];
                    sBGRA expected{.all = 0};
                    auto *dst = reinterpret_cast<uint8_t *>(&expected);
                    alpha ? walk.calcSrcRectNC2(dst, r) : walk.calcSrcRectNC(dst, r);
                    ASSERT_EQ(fast[size_t(i)], expected.all)
                        << (alpha ? "alpha-weighted " : "plain ") << std::hex << r.x0 << " " << r.y0
                        << " " << r.x1 << " " << r.y1 << " on " << std::dec << w << " x " << h
                        << (from.stride ? " by stride" : " by rows");
                }
            }
    }
}

// Rows of columns that halve (each reading two whole cells), taken by the scale's vector walk,
// against the footprint average of each footprint alone: runs starting on every column of a
// vector and ending inside one, first cells odd and even, rows halved, whole, or two halves; a
// canvas opaque throughout, then with one transparent or half-transparent cell in every lane's
// footprint; cells read as they are, made opaque (a protected layer) and with transparent ones
// given a colour (a plain one).
TEST_P(FastEqualsReferenceResample, ScaleRunHalvingRowsEqualEachFootprint)
{
    const uint32_t seed = filtertest::testSeed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    constexpr int32_t w = 83, h = 7, kCols = 37;
    struct SRule
    {
        uint32_t opaque, keep, fill;
    };
    static const SRule rules[] = {
        {0, 0xFFFFFFFFu, 0}, {0xFF000000u, 0x00FFFFFFu, 0xFF000000u}, {0, 0, 0x00406080u}};
    for (int holes = 0; holes < 3; ++holes) {
        TMTC canvas(w, h);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                uint32_t c = filtertest::randomPixel(rng) | 0xFF000000u;
                // One cell of every footprint's four (each lane's, whichever cell starts it).
                if (holes > 0 && (x + 2 * y) % 4 == holes % 4)
                    c = (c & 0x00FFFFFFu) | (holes == 1 ? 0u : 0x7F000000u);
                canvas.seek32(x, y)->all = c;
            }
        std::vector<const sBGRA *> rows(static_cast<size_t>(h));
        for (int32_t y = 0; y < h; ++y)
            rows[size_t(y)] = canvas.seek32(0, y);
        for (const SRule &rule : rules)
            for (const int32_t first : {0, 1}) {
                sFootSource src{rows.data(), w, h, rule.opaque, rule.keep, rule.fill};
                src.stride = footEvenStride(rows.data(), w, h);
                std::vector<sFootAxis> xs(kCols);
                std::vector<uint8_t> reads(kCols, 1);
                for (int32_t i = 0; i < kCols; ++i)
                    xs[size_t(i)] = footAxis((first + 2 * i) << 16, (first + 2 * i + 2) << 16, w << 16, 0);
                const sFootColumns cols = footColumns(xs.data(), reads.data(), kCols, src);
                // Rows: halved, one whole cell, two halves.
                for (const auto &[a0, a1] : {std::pair{2 << 16, 4 << 16}, std::pair{3 << 16, 4 << 16},
                                             std::pair{(1 << 16) + 0x8000, (2 << 16) + 0x8000}}) {
                    const sFootAxis y = footAxis(a0, a1, h << 16, 0);
                    for (const bool alpha : {false, true})
                        for (int32_t c0 = 0; c0 < 8; ++c0) {
                            const int32_t n = kCols - c0 - (c0 % 3);
                            std::vector<uint32_t> fast(size_t(n), 0), each(size_t(n), 0);
                            std::unique_ptr<bool[]> done(new bool[size_t(n)]), eachDone(new bool[size_t(n)]);
                            if (!footScaleRun(src, cols, c0, y, n, alpha, fast.data(), done.get()))
                                continue; // no vector walk at this level
                            footAverageRun(src, xs.data() + c0, &y, 0, n, alpha, each.data(),
                                           eachDone.get());
                            for (int32_t i = 0; i < n; ++i) {
                                ASSERT_TRUE(done[size_t(i)] && eachDone[size_t(i)]) << i;
                                ASSERT_EQ(fast[size_t(i)], each[size_t(i)])
                                    << (alpha ? "alpha-weighted" : "plain") << " column " << c0 + i
                                    << " from cell " << first << ", rows " << std::hex << a0 << " "
                                    << a1 << ", holes " << holes << ", opaque " << rule.opaque
                                    << " keep " << rule.keep;
                            }
                        }
                }
            }
    }
}

INSTANTIATE_EACH_SIMD_LEVEL(FastEqualsReferenceResample);
