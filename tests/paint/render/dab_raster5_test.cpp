// Version-5 dabs through a capturing put: golden dabs of every rasteriser, the symmetries a dab
// must keep, coverage sums against the footprint's area, the saturated core, anti-aliasing off,
// faint dabs and clipping.
#include "core/pixel/blend_modes.h"
#include "core/image/canvas.h"
#include "core/image/channel.h"
#include "core/mask/mask_manager.h"
#include "core/tiles/block_channel.h"
#include "core/tiles/work_threads.h"
#include "paint/dab_test_support.h"
#include "paint/brush/grade_map.h"
#include "paint/presets/pen_presets.h"
#include "paint/render/pen_render5.h"
#include "paint/stroke/stroke.h"
#include "paint/canvas/stroke_canvas.h"
#include "paint/stroke/stroke_placement.h"

#include "core/pixel/each_simd_level.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

struct DabSpec
{
    float r;
    int32_t flatRate, degree; // thousandths, tenths of a degree
    int32_t gradeFlat;        // fall-off flat rate, thousandths
    float x, y, p;
};

// A renderer set up for one standard nib.
struct Dab5
{
    CPenRender5 render{nullptr};
    TMTC canvas{64, 64};
    TChannel channel{64, 64};

    explicit Dab5(const DabSpec &d, bool antiOff = false)
    {
        SPenParam prm;
        initPenParam(prm, d.r);
        prm.flatRate = d.flatRate;
        prm.degree = d.degree;
        render.changePenParam(prm);
        SPenAttr attr;
        penAttrSetAntiOff(attr, antiOff);
        render.changePenAttr(attr);
        SGradeMapParam grade;
        grade.flatRate = d.gradeFlat;
        render.changeGradeParam(grade);
    }
};

std::map<std::pair<int, int>, int> paint(const DabSpec &d, bool antiOff = false)
{
    PutCapture cap;
    Dab5 dab(d, antiOff);
    dab.render.render4chPen(dab.canvas, {d.x, d.y, d.p}, d.r, 0xFF000000);
    return alphaMap(cap.canvas);
}

} // namespace

TEST(Dab5Golden, RowsColumnsSmallAndImage)
{
    // Round nib of radius 3 on a pixel, linear fall-off: no table entry reaches 255, so even the
    // centre is looked up (254).
    EXPECT_EQ(alphaGrid(paint({3, 1000, 0, 0, 10, 10, 1}), 6, 6, 14, 14),
              (std::vector<int>{
                  -1, -1, -1, -1,  -1,  -1,  -1, -1, -1, //
                  -1, -1, 1,  3,   12,  3,   1,  -1, -1, //
                  -1, 1,  12, 66,  86,  66,  12, 1,  -1, //
                  -1, 4,  66, 135, 170, 135, 66, 4,  -1, //
                  -1, 12, 86, 170, 254, 170, 86, 12, -1, //
                  -1, 4,  66, 135, 170, 135, 66, 4,  -1, //
                  -1, 1,  12, 66,  86,  66,  12, 1,  -1, //
                  -1, -1, 1,  3,   12,  3,   1,  -1, -1, //
                  -1, -1, -1, -1,  -1,  -1,  -1, -1, -1, //
              }));
    // Flat 50 % turned by 20 degrees: columns, sheared; half the fall-off flat, so the core is
    // filled at 255.
    EXPECT_EQ(alphaGrid(paint({4, 500, 200, 500, 10.3f, 10.6f, 1}), 6, 8, 13, 12),
              (std::vector<int>{
                  -1, 1,  7,   14,  8,   -1,  -1,  -1,  //
                  -1, 42, 138, 185, 169, 97,  22,  -1,  //
                  -1, 56, 201, 255, 255, 255, 191, 43,  //
                  -1, 3,  94,  234, 255, 255, 255, 146, //
                  -1, -1, 1,   39,  116, 169, 162, 98,  //
              }));
    EXPECT_EQ(paint({4, 500, 200, 500, 10.3f, 10.6f, 1}).at({14, 11}), 15);
    // Flat 40 % at 120 degrees, half opacity: rows sheared the other way; faint edge pixels are
    // put with alpha 0.
    EXPECT_EQ(alphaGrid(paint({4, 400, 1200, 300, 10, 10, 0.5f}), 8, 7, 13, 13),
              (std::vector<int>{
                  -1, -1, 0,   14,  23, 0,  //
                  -1, -1, 27,  78,  48, 1,  //
                  -1, 15, 96,  122, 40, -1, //
                  1,  58, 128, 104, 18, -1, //
                  11, 88, 126, 48,  0,  -1, //
                  18, 75, 58,  3,   -1, -1, //
                  6,  28, 2,   -1,  -1, -1, //
              }));
    // A dab under one pixel across, tested point by point.
    EXPECT_EQ(alphaGrid(paint({0.7f, 600, 0, 0, 10.2f, 10.4f, 1}), 9, 9, 12, 12),
              (std::vector<int>{
                  -1, -1, -1, -1, //
                  -1, 66, 9, -1,  //
                  -1, 22, 2, -1,  //
                  -1, -1, -1, -1, //
              }));
}

TEST(Dab5Golden, ImageNib)
{
    auto tip = std::make_unique<TChannel>(6, 4);
    tip->PixelFill(255);
    sBox ink{1, 1, 4, 2};
    tip->fillBox(ink, 0);
    CPenShapeObj nib;
    nib.setData(nullptr, nullptr, nullptr);
    ASSERT_TRUE(nib.attachImage(std::move(tip), true));
    PutCapture cap;
    CPenRender5 render(nullptr);
    render.setPenShapeObj(&nib, true, true, true);
    TMTC canvas(32, 32);
    ASSERT_TRUE(render.render4chPen(canvas, {10.25f, 10.5f, 0.8f}, 150, 0xFF000000));
    EXPECT_EQ(nib.zoomRate, 150);
    EXPECT_EQ(alphaGrid(alphaMap(cap.canvas), 6, 7, 14, 11),
              (std::vector<int>{
                  -1, -1, -1,  -1,  -1,  -1,  -1,  -1, -1, //
                  -1, 66, 115, 135, 140, 127, 102, 18, -1, //
                  -1, 76, 135, 165, 175, 151, 119, 21, -1, //
                  -1, 79, 140, 175, 191, 158, 123, 22, -1, //
                  -1, -1, -1,  -1,  -1,  -1,  -1,  -1, -1, //
              }));
    EXPECT_EQ(cap.canvas.size(), 21u);
}

TEST(Dab5, RoundDabsAreSymmetric)
{
    // Mirrored left to right and top to bottom (rows and columns are sampled differently, so a
    // round dab is not its own transpose). Radii whose chords end on a pixel edge are left out:
    // spans are cut a sixth short of the rectangle's right edge, which shades the last column
    // differently.
    for (float r : {1.0f, 2.7f, 6.0f, 11.0f}) {
        const auto m = paint({r, 1000, 0, 300, 30, 30, 1});
        for (const auto &[pos, a] : m) {
            const auto [x, y] = pos;
            ASSERT_EQ(m.at({60 - x, y}), a) << r << " mirror " << x << ", " << y;
            ASSERT_EQ(m.at({x, 60 - y}), a) << r << " flip " << x << ", " << y;
        }
    }
}

TEST(Dab5, ColumnsAreRowsTransposed)
{
    // Flat 50 % at 0 degrees is rasterised by columns, at 90 by rows: the same dab turned.
    for (float r : {2.0f, 5.5f, 14.0f}) {
        const auto cols = paint({r, 500, 0, 200, 20.3f, 25.6f, 0.9f});
        const auto rows = paint({r, 500, 900, 200, 25.6f, 20.3f, 0.9f});
        ASSERT_EQ(cols.size(), rows.size()) << r;
        for (const auto &[pos, a] : cols)
            ASSERT_EQ(rows.at({pos.second, pos.first}), a) << r << " at " << pos.first;
    }
    // Oblique nibs: 30 degrees by columns is 60 degrees by rows mirrored across the diagonal.
    const auto c30 = paint({6, 500, 300, 0, 20, 20, 1});
    const auto r60 = paint({6, 500, 600, 0, 20, 20, 1});
    ASSERT_EQ(c30.size(), r60.size());
    for (const auto &[pos, a] : c30)
        EXPECT_NEAR(r60.at({pos.second, pos.first}), a, 1) << pos.first << ", " << pos.second;
}

TEST(Dab5, CoverageSumsMatchTheFootprint)
{
    // With the whole fall-off flat every covered pixel is strength × coverage, so the dab's
    // alphas add up to 255 × the ellipse's area.
    const struct
    {
        float r;
        int32_t flat, degree;
    } cases[] = {{1.5f, 1000, 0},  {3, 1000, 0},     {7.5f, 1000, 0}, {20, 1000, 0},
                 {7.5f, 500, 300}, {7.5f, 500, 600}, {12, 300, 1350}, {12, 700, 2700},
                 {20, 250, 450},   {5, 800, 100}};
    for (const auto &c : cases) {
        const auto m = paint({c.r, c.flat, c.degree, 1000, 30.3f, 31.7f, 1});
        const double area = M_PI * c.r * c.r * c.flat / 1000.0;
        EXPECT_NEAR(alphaSum(m) / 255, area, 0.05 * area + 1.0)
            << "r " << c.r << " flat " << c.flat << " angle " << c.degree / 10;
    }
}

TEST(Dab5, CoreFillAndFallOff)
{
    // Linear fall-off from the centre: no entry is 255, so nothing is put at 255.
    const auto soft = paint({10, 1000, 0, 0, 30, 30, 1});
    for (const auto &[pos, a] : soft)
        ASSERT_LT(a, 255);
    EXPECT_EQ(soft.at({30, 30}), 254);
    // Half of it flat: the inner half is the saturated core.
    const auto core = paint({10, 1000, 0, 500, 30, 30, 1});
    int full = 0;
    for (const auto &[pos, a] : core) {
        const double d = std::hypot(pos.first + 0.5 - 30.5, pos.second + 0.5 - 30.5);
        if (d < 4.5) {
            ASSERT_EQ(a, 255) << d;
        } else if (d > 5.5) {
            ASSERT_LT(a, 255) << d;
        }
        full += a == 255;
    }
    EXPECT_GT(full, 55);
    // A faint dab: the core rounds to 1, edges may round to 0 and are still put.
    const auto faint = paint({10, 1000, 0, 1000, 30, 30, 0.002f});
    EXPECT_EQ(faint.at({30, 30}), 1);
    int zeros = 0;
    for (const auto &[pos, a] : faint) {
        ASSERT_LE(a, 1);
        zeros += a == 0;
    }
    EXPECT_GT(zeros, 0);
}

TEST(Dab5, AntiAliasingOffPutsTheSameAlphaEverywhere)
{
    for (const DabSpec &d :
         {DabSpec{6, 1000, 0, 0, 20.4f, 20.2f, 0.6f}, DabSpec{6, 500, 300, 0, 20, 20, 0.6f},
          DabSpec{6, 400, 1100, 0, 20, 20, 0.6f}, DabSpec{0.8f, 1000, 0, 0, 20, 20, 0.6f}}) {
        const auto m = paint(d, true);
        ASSERT_FALSE(m.empty());
        for (const auto &[pos, a] : m)
            ASSERT_EQ(a, 153) << "Round(0.6 × 255), angle " << d.degree;
        // Every pixel the anti-aliased dab touches, and no other.
        const auto aa = paint(d, false);
        EXPECT_EQ(m.size(), aa.size());
    }
}

TEST(Dab5, ClippedDabsVisitOnlyTheTarget)
{
    // A round dab over the top-left corner puts exactly the in-target pixels of the same dab
    // painted whole elsewhere.
    const auto clipped = paint({5, 1000, 0, 300, 1.3f, 2.6f, 1});
    const auto whole = paint({5, 1000, 0, 300, 31.3f, 32.6f, 1});
    int inside = 0;
    for (const auto &[pos, a] : whole) {
        const int x = pos.first - 30, y = pos.second - 30;
        if (x < 0 || y < 0)
            continue;
        ++inside;
        ASSERT_EQ(clipped.at({x, y}), a) << x << ", " << y;
    }
    EXPECT_EQ(int(clipped.size()), inside);
    // Beyond the right and bottom edges nothing is put either.
    for (const auto &[pos, a] : paint({7, 500, 450, 0, 62.5f, 63, 1})) {
        ASSERT_LT(pos.first, 64);
        ASSERT_LT(pos.second, 64);
    }
    EXPECT_TRUE(paint({5, 1000, 0, 0, -20, 10, 1}).empty());
    EXPECT_TRUE(paint({5, 1000, 0, 0, 10, 80, 1}).empty());
}

TEST(Dab5, ChannelDabsMatchColourDabs)
{
    for (const DabSpec &d :
         {DabSpec{4, 1000, 0, 200, 10.2f, 11.7f, 0.7f}, DabSpec{7, 450, 300, 0, 20, 20, 1},
          DabSpec{7, 450, 1000, 0, 20, 20, 1}}) {
        PutCapture cap;
        Dab5 dab(d);
        dab.render.render4chPen(dab.canvas, {d.x, d.y, d.p}, d.r, 0xFF112233);
        dab.render.render1chPen(dab.channel, {d.x, d.y, d.p}, d.r, 255);
        EXPECT_EQ(alphaMap(cap.channel), alphaMap(cap.canvas)) << d.degree;
        for (const CapturedPut &p : cap.canvas)
            ASSERT_EQ(p.colour, 0xFF112233u);
        for (const CapturedPut &p : cap.channel)
            ASSERT_EQ(p.colour, 255u);
    }
}

TEST(Dab5, SmallDabThresholds)
{
    // One channel: below 2 pixels the small rasteriser; colour: only below 1 pixel.
    const DabSpec d{1.5f, 1000, 0, 300, 10.3f, 10.1f, 1};
    Dab5 dab(d);
    const SDabFootprint5 fp = calcFootprint5(dab.render.penParam(), d.r);
    SDabRaster5 raster;
    raster.x = d.x, raster.y = d.y, raster.pres = d.p, raster.color = 255, raster.fp = fp;
    raster.map = &dab.render.gradeMap();
    const auto table = makeDistanceTable();
    raster.distance = table.get();

    PutCapture cap;
    dab.render.render1chPen(dab.channel, {d.x, d.y, d.p}, d.r, 255);
    const auto viaRender1 = alphaMap(cap.channel);
    cap.clear();
    rasterDabSmall5(dab.channel, raster);
    EXPECT_EQ(viaRender1, alphaMap(cap.channel));
    cap.clear();
    rasterDabRows5(dab.channel, raster);
    EXPECT_NE(viaRender1, alphaMap(cap.channel));

    cap.clear();
    dab.render.render4chPen(dab.canvas, {d.x, d.y, d.p}, d.r, 255);
    const auto viaRender4 = alphaMap(cap.canvas);
    cap.clear();
    rasterDabRows5(dab.canvas, raster);
    EXPECT_EQ(viaRender4, alphaMap(cap.canvas));
    // Zero axes paint nothing.
    cap.clear();
    raster.fp.B = 0;
    rasterDabSmall5(dab.canvas, raster);
    rasterDabRows5(dab.canvas, raster);
    EXPECT_TRUE(cap.canvas.empty());
}

namespace {

// The plain chain written out as a put of its own, so the rasterisers take their general path.
void forwardCanvasPut(sBGRA *pixel, int32_t, int32_t, uint32_t alpha, uint32_t colour)
{
    gStrokeColorPut(pixel, colour, alpha);
}

void forwardChannelPut(uint8_t *pixel, int32_t, int32_t, uint32_t alpha, uint32_t value)
{
    gChannelValuePut(pixel, value, alpha);
}

} // namespace

TEST(Dab5, ShortcutsOfThePlainChainMatchItsPuts)
{
    const unsigned seed = ::testing::UnitTest::GetInstance()->random_seed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::srand(seed);
    auto rnd = [](float lo, float hi) { return lo + (hi - lo) * float(std::rand()) / RAND_MAX; };
    for (fptrPixelPut4core base :
         {fptrPixelPut4core(pixelPutAlpha), fptrPixelPut4core(pixelPutOver)}) {
        Dab5 dab({1, 1000, 0, 0, 0, 0, 1});
        TMTC fast(64, 64), plain(64, 64);
        TChannel fastCh(64, 64), plainCh(64, 64);
        for (TMTC *c : {&fast, &plain})
            c->fillAll(0x80406080);
        for (TChannel *c : {&fastCh, &plainCh})
            c->PixelFill(30);
        for (int i = 0; i < 40; ++i) {
            const float r = i % 5 == 0 ? rnd(0.2f, 2) : rnd(1, 20);
            SPenParam prm;
            initPenParam(prm, r);
            prm.flatRate = int32_t(rnd(100, 1000));
            prm.degree = int32_t(rnd(0, 3599));
            dab.render.changePenParam(prm);
            SGradeMapParam grade;
            grade.flatRate = int32_t(rnd(0, 1000));
            dab.render.changeGradeParam(grade);
            const SStrokeData at{rnd(-5, 68), rnd(-5, 68), rnd(0.01f, 1)};
            const uint32_t colour = uint32_t(std::rand()) | 0xFF000000u;
            initStrokePixelProcs();
            gStrokeColorPut = base;
            dab.render.render4chPen(fast, at, r, colour);
            dab.render.render1chPen(fastCh, at, r, 255);
            gCanvasPutAt = forwardCanvasPut;
            gChannelPutAt = forwardChannelPut;
            dab.render.render4chPen(plain, at, r, colour);
            dab.render.render1chPen(plainCh, at, r, 255);
        }
        initStrokePixelProcs();
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                ASSERT_EQ(fast.getColor(x, y), plain.getColor(x, y)) << x << ", " << y;
                ASSERT_EQ(fastCh.getColor(x, y), plainCh.getColor(x, y)) << x << ", " << y;
            }
    }
}

namespace {

// A random standard-nib dab for the fast-path comparisons: radii from a pixel to 60, any flat
// rate and angle (axis-aligned and round ones often), any fall-off, faint to over-full opacity,
// anywhere on and around a 64 × 48 target.
struct RandomDab
{
    SDabRaster5 raster;
    SGradeMapParam grade;
};

template <class Target> void chords(Target &t, const SDabRaster5 &dab, bool columns)
{
    if (columns)
        rasterDabColumns5(t, dab);
    else
        rasterDabRows5(t, dab);
}

RandomDab randomDab(const std::function<float(float, float)> &rnd)
{
    RandomDab d;
    const int band = std::rand() % 3;
    const float r = band == 0 ? rnd(1, 3) : band == 1 ? rnd(3, 14) : rnd(14, 60);
    SPenParam prm;
    initPenParam(prm, r);
    prm.flatRate = std::rand() % 4 == 0 ? 1000 : int32_t(rnd(100, 1000));
    prm.degree = std::rand() % 4 == 0 ? 900 * (std::rand() % 4) : int32_t(rnd(0, 3599));
    d.raster.fp = calcFootprint5(prm, r);
    d.grade.mapType = eGradeMap(std::rand() % int(eGradeMap::GMAP_MAX_NUM));
    d.grade.flatRate = std::rand() % 4 == 0 ? 0 : int32_t(rnd(0, 1000));
    d.grade.addRate = std::rand() % 3 == 0 ? int32_t(rnd(0, 1000)) : 0;
    d.raster.x = rnd(-12, 76), d.raster.y = rnd(-12, 60);
    // Halves and quarters round odd alphas on ties; the tiny factors round nearly all to 0.
    const float exact[] = {1.0f, 0.5f, 0.25f, 0.75f, 1.0f / 1024, 3e-6f, 2e-38f};
    d.raster.pres = std::rand() % 4 == 0 ? exact[std::rand() % 7] : rnd(0.002f, 1.1f);
    d.raster.color = uint32_t(std::rand()) | 0xFF000000u;
    d.raster.antiOff = std::rand() % 8 == 0;
    return d;
}

} // namespace

TEST(Dab5, FastChordsMatchTheReference)
{
    // The same dabs with the alpha cache (the fast path) and without (the reference read pixel by
    // pixel): every put, in order, alike. One cache serves all, as in a renderer whose fall-off
    // changes between dabs.
    const unsigned seed = ::testing::UnitTest::GetInstance()->random_seed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::srand(seed);
    auto rnd = [](float lo, float hi) { return lo + (hi - lo) * float(std::rand()) / RAND_MAX; };
    CGradeMapObj5 map(1024);
    const auto distance = makeDistanceTable();
    CDabAlphaCache5 cache;
    TMTC canvas(64, 48);
    TChannel channel(64, 48);
    PutCapture cap;
    for (int i = 0; i < 400; ++i) {
        RandomDab d = randomDab(rnd);
        map.setParam(d.grade);
        d.raster.map = &map;
        d.raster.distance = distance.get();
        for (bool columns : {false, true}) {
            const auto paint = [&](CDabAlphaCache5 *alphas) {
                d.raster.alphas = alphas;
                cap.clear();
                chords(canvas, d.raster, columns);
                chords(channel, d.raster, columns);
                return std::make_pair(cap.canvas, cap.channel);
            };
            const auto plain = paint(nullptr), fast = paint(&cache);
            ASSERT_EQ(fast.first.size(), plain.first.size()) << "dab " << i << " cols " << columns;
            ASSERT_EQ(fast.second.size(), plain.second.size()) << "dab " << i;
            for (size_t k = 0; k < plain.first.size(); ++k) {
                const CapturedPut &p = plain.first[k], &f = fast.first[k];
                ASSERT_TRUE(p.x == f.x && p.y == f.y && p.alpha == f.alpha && p.colour == f.colour)
                    << "dab " << i << " cols " << columns << " put " << k << " at " << p.x << ", "
                    << p.y << ": " << f.alpha << " for " << p.alpha;
                const CapturedPut &pc = plain.second[k], &fc = fast.second[k];
                ASSERT_TRUE(pc.x == fc.x && pc.y == fc.y && pc.alpha == fc.alpha)
                    << "channel, dab " << i << " put " << k;
            }
        }
    }
}

// The puts of the fast chords run the source-over row of the vector level in use: the pixel and
// stroke comparisons run at every level the processor has.
class FastChordsAtLevel : public EachSimdLevel
{
};
INSTANTIATE_EACH_SIMD_LEVEL(FastChordsAtLevel);

TEST_P(FastChordsAtLevel, PaintTheReferencePixels)
{
    // Through the plain chain's shortcuts (the value put inlined, the core through the put's row
    // loop) onto real pixels, over each other, for the puts strokes use and one without a
    // shortcut of its own.
    const unsigned seed = ::testing::UnitTest::GetInstance()->random_seed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::srand(seed);
    auto rnd = [](float lo, float hi) { return lo + (hi - lo) * float(std::rand()) / RAND_MAX; };
    for (fptrPixelPut4core base :
         {fptrPixelPut4core(pixelPutAlpha), fptrPixelPut4core(pixelPutOver),
          fptrPixelPut4core(pixelPutMul), fptrPixelPut4core(pixelEraseAlpha)}) {
        CGradeMapObj5 map(1024);
        const auto distance = makeDistanceTable();
        CDabAlphaCache5 cache;
        TMTC fast(64, 48), plain(64, 48);
        TChannel fastCh(64, 48), plainCh(64, 48);
        for (TMTC *c : {&fast, &plain})
            c->fillAll(0x40C08020);
        for (TChannel *c : {&fastCh, &plainCh})
            c->PixelFill(30);
        initStrokePixelProcs();
        gStrokeColorPut = base;
        for (int i = 0; i < 150; ++i) {
            RandomDab d = randomDab(rnd);
            map.setParam(d.grade);
            d.raster.map = &map;
            d.raster.distance = distance.get();
            const bool columns = d.raster.fp.cols;
            d.raster.alphas = &cache;
            chords(fast, d.raster, columns);
            chords(fastCh, d.raster, columns);
            d.raster.alphas = nullptr;
            chords(plain, d.raster, columns);
            chords(plainCh, d.raster, columns);
        }
        initStrokePixelProcs();
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                ASSERT_EQ(fast.getColor(x, y), plain.getColor(x, y)) << x << ", " << y;
                ASSERT_EQ(fastCh.getColor(x, y), plainCh.getColor(x, y)) << x << ", " << y;
            }
    }
}

TEST_P(FastChordsAtLevel, PaintTheReferenceStroke)
{
    // Whole strokes, with the fall-off changed between them so that the alpha cache carries over
    // from one stroke to the next: the layer comes out byte for byte as the reference paints it.
    // Colour and alpha painting, round and oblique nibs, pressure on radius and opacity.
    std::vector<SStrokeData> pts;
    for (int i = 0; i < 120; ++i) {
        const float t = float(i) / 119;
        pts.push_back({10 + 100 * t, 60 + 35 * std::sin(t * 6.2831853f),
                       0.3f + 0.7f * std::sin(t * 3.1415926f)});
    }
    const struct
    {
        float r;
        int32_t flatRate, degree, gradeFlat;
        uint8_t renderType;
    } cases[] = {{8, 1000, 0, 0, 0},     {8, 1000, 0, 500, kRenderTypeOneChannel},
                 {14, 450, 300, 300, 0}, {14, 450, 1200, 700, kRenderTypeOneChannel},
                 {3, 600, 850, 900, 0},  {25, 1000, 0, 200, 0}};
    struct Side
    {
        TStroke stroke{5};
        CPenRender5 render{&stroke};
        CStrokeMngr5 mngr{&stroke, &render};
        CStrokeCanvas canvas{128, 128, 0x00FFFFFF};
    };
    Side fast, plain;
    plain.render.setFastChords(false);
    initStrokePixelProcs();
    for (const auto &c : cases) {
        SCOPED_TRACE("r " + std::to_string(c.r) + " degree " + std::to_string(c.degree));
        for (Side *side : {&fast, &plain}) {
            SPenParam prm;
            initPenParam(prm, c.r);
            prm.flatRate = c.flatRate;
            prm.degree = c.degree;
            side->render.changePenParam(prm);
            SPenRenderAttr attr;
            initPenRenderAttr(attr);
            attr.renderType = uint8_t(kRenderTypeVersion5 | c.renderType);
            side->render.changeRenderAttr(attr, 7);
            SGradeMapParam grade;
            grade.flatRate = c.gradeFlat;
            side->render.changeGradeParam(grade);
            SStrokeParam param;
            param.enbPrsRadius = true;
            param.enbPrsOpaque = true;
            side->mngr.setParam(param);
            side->stroke.SetDrawColor(0xFF000000u | uint32_t(c.degree * 7919 + c.flatRate));
            ASSERT_TRUE(side->canvas.drawStroke(side->mngr, side->stroke, pts));
        }
        int changed = 0;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) {
                ASSERT_EQ(fast.canvas.layer().getColor(x, y), plain.canvas.layer().getColor(x, y))
                    << x << ", " << y;
                changed += fast.canvas.layer().getColor(x, y) != 0x00FFFFFFu;
            }
        EXPECT_GT(changed, 1000);
    }
    initStrokePixelProcs();
}

// ---- held row dabs against dab by dab

class FastEqualsReference : public EachSimdLevel
{
};
INSTANTIATE_EACH_SIMD_LEVEL(FastEqualsReference);

// Row dabs held by a CDabRowBatch5 and put in bands of rows on four threads leave the canvas as
// the reference chords put dab by dab leave it, over a half-transparent ground where the order of
// the puts shows. Between the held dabs come the dabs a batch does not hold (columns, small ones,
// another canvas, a changed fall-off or put, row dabs not marked holdable), each of which must
// find the earlier ones put. A reader of a few rows (as the watercolour's samples) finds those
// rows as dab by dab left them, while the rest stays held and is still put once per dab.
TEST_P(FastEqualsReference, DabRowBatch)
{
    enum class eBetween
    {
        none,
        otherDabs,
        otherCanvas,
        fallOffChange,
        putChange,
        notHoldable,
        rowReads
    };
    const struct
    {
        const char *name;
        sSize size;
        float x0, y0, x1, y1; // the dabs run along this line, jittered
        eBetween between;
        size_t dabs = 160;
    } cases[] = {
        {"odd canvas, dabs over every edge", {97, 61}, -14, -10, 112, 72, eBetween::none},
        {"tall canvas, many bands", {53, 301}, 26, -20, 30, 320, eBetween::none},
        {"columns and small dabs between", {97, 61}, 0, 30, 97, 35, eBetween::otherDabs},
        {"another canvas between", {80, 150}, 10, 10, 70, 140, eBetween::otherCanvas},
        {"fall-off changed midway", {80, 150}, 70, 0, 5, 150, eBetween::fallOffChange},
        {"the put changed midway", {80, 150}, 5, 0, 70, 150, eBetween::putChange},
        {"row dabs not marked holdable between", {80, 150}, 70, 140, 5, 10, eBetween::notHoldable},
        {"rows read after every dab", {90, 120}, 5, 8, 85, 110, eBetween::rowReads},
        {"rows read, dabs along the rows", {120, 40}, -10, 18, 130, 22, eBetween::rowReads},
        {"more dabs than are held at once", {37, 29}, -5, -5, 42, 34, eBetween::none,
         CDabRowBatch5::kMaxHeld + 300},
    };
    const unsigned seed = ::testing::UnitTest::GetInstance()->random_seed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::srand(seed);
    auto rnd = [](float lo, float hi) { return lo + (hi - lo) * float(std::rand()) / RAND_MAX; };
    struct SStep
    {
        SDabRaster5 dab;
        int32_t flatRate; // of the fall-off
        bool other;       // onto the second canvas
        int kind;         // 0 rows, 1 columns, 2 small
        bool keepAlpha;   // the alpha-keeping put in place of source-over
        // Rows y up to y + n read after the dab (n 0 for none), at column x; on the second canvas
        // when readOther.
        int32_t readX, readY, readRows;
        bool readOther;
    };
    setWorkThreads(4);
    initStrokePixelProcs();
    gStrokeColorPut = pixelPutOver;
    const auto distance = makeDistanceTable();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CGradeMapObj5 map(1024);
        std::vector<SStep> steps;
        int32_t flatRate = 300;
        const int kDabs = int(c.dabs);
        for (int i = 0; i < kDabs; ++i) {
            const float t = float(i) / float(kDabs - 1);
            SPenParam prm;
            const float r = rnd(1.5f, 14);
            initPenParam(prm, r);
            prm.flatRate = std::rand() % 3 == 0 ? 1000 : int32_t(rnd(300, 1000));
            prm.degree = std::rand() % 3 == 0 ? 0 : int32_t(rnd(0, 3599));
            SStep st{};
            st.dab.fp = calcFootprint5(prm, r);
            st.dab.fp.cols = false;
            st.dab.x = c.x0 + (c.x1 - c.x0) * t + rnd(-3, 3);
            st.dab.y = c.y0 + (c.y1 - c.y0) * t + rnd(-3, 3);
            st.dab.pres = rnd(0.05f, 1.0f);
            st.dab.color = uint32_t(std::rand()) | 0xFF000000u;
            st.dab.map = &map;
            st.dab.distance = distance.get();
            const bool between = i % 7 == 3;
            st.dab.holdable = !(between && c.between == eBetween::notHoldable);
            if (between && c.between == eBetween::fallOffChange)
                flatRate = int32_t(rnd(0, 1000));
            st.flatRate = flatRate;
            st.other = between && c.between == eBetween::otherCanvas;
            st.kind = between && c.between == eBetween::otherDabs ? 1 + i % 2 : 0;
            st.keepAlpha = c.between == eBetween::putChange && (i / 20) % 2 == 1;
            if (c.between == eBetween::rowReads) {
                // Around the dab's top, middle and bottom rows, as the watercolour samples; now
                // and then a band of rows, or off the canvas (clipped), or the other canvas.
                const float edge = std::rand() % 3 == 0 ? 0 : std::rand() % 2 ? -1 : 1;
                st.readY = int32_t(std::floor(st.dab.y + edge * (st.dab.fp.B + 1)));
                st.readX = int32_t(rnd(0, float(c.size.x - 1)));
                st.readRows = std::rand() % 5 == 0 ? 1 + std::rand() % 6 : 1;
                st.readOther = i % 29 == 5;
            }
            steps.push_back(st);
        }
        CDabAlphaCache5 cache;
        TMTC fast(c.size.x, c.size.y), plain(c.size.x, c.size.y);
        TMTC fastOther(40, 40), plainOther(40, 40);
        for (TMTC *img : {&fast, &plain, &fastOther, &plainOther})
            img->fillAll(0x60C08020);
        // The pixels each reader saw, painting dab by dab and then with the batch.
        std::vector<uint32_t> plainReads, fastReads;
        const auto paint = [&](TMTC &main, TMTC &other, CDabAlphaCache5 *alphas,
                               CDabRowBatch5 *batch, std::vector<uint32_t> &reads) {
            size_t mostHeld = 0;
            for (SStep st : steps) {
                SGradeMapParam grade;
                grade.flatRate = st.flatRate;
                map.setParam(grade);
                st.dab.alphas = alphas;
                TMTC &to = st.other ? other : main;
                gStrokeColorPut = st.keepAlpha ? pixelPutAlpha : pixelPutOver;
                if (st.kind == 1)
                    rasterDabColumns5(to, st.dab);
                else if (st.kind == 2)
                    rasterDabSmall5(to, st.dab);
                else
                    rasterDabRows5(to, st.dab);
                if (batch)
                    mostHeld = std::max(mostHeld, batch->held());
                if (batch && !st.dab.holdable) {
                    EXPECT_EQ(batch->held(), 0u) << "a dab not marked holdable was held";
                }
                if (st.readRows > 0) {
                    TMTC &from = st.readOther ? other : main;
                    flushHeldDabRows(from, st.readY, st.readY + st.readRows);
                    for (int32_t y = st.readY; y < st.readY + st.readRows; ++y)
                        if (y >= 0 && y < from.height())
                            reads.push_back(from.getColor(std::min(st.readX, from.width() - 1), y));
                }
            }
            return mostHeld;
        };
        paint(plain, plainOther, nullptr, nullptr, plainReads);
        size_t mostHeld = 0;
        {
            CDabRowBatch5 batch;
            mostHeld = paint(fast, fastOther, &cache, &batch, fastReads);
        }
        EXPECT_EQ(fastReads, plainReads);
        if (c.between == eBetween::rowReads) {
            EXPECT_GT(plainReads.size(), steps.size() / 2);
        }
        EXPECT_GT(mostHeld, 4u);
        EXPECT_LE(mostHeld, CDabRowBatch5::kMaxHeld);
        for (int32_t y = 0; y < c.size.y; ++y)
            for (int32_t x = 0; x < c.size.x; ++x)
                ASSERT_EQ(fast.getColor(x, y), plain.getColor(x, y)) << x << ", " << y;
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 40; ++x)
                ASSERT_EQ(fastOther.getColor(x, y), plainOther.getColor(x, y)) << x << ", " << y;
    }
    initStrokePixelProcs();
    setWorkThreads(0);
}

namespace {

// A selection's masked put as the document installs it: the opacity scaled by the current mask's
// byte at the pixel, nothing put where that gives 0.
void pixelPutThroughMask(sBGRA *pixel, int32_t x, int32_t y, uint32_t alpha,
                         uint32_t colour) noexcept
{
    const uint32_t a = maskScaledAlpha(
        alpha, gCurrentMask->maskTC->pixelGet2(x + gMaskOffset.x, y + gMaskOffset.y));
    if (a != 0)
        gStrokeColorPut(pixel, colour, a);
}

} // namespace

// Dabs through a selection whose mask the rasterisers read a tile's run at a time (held in bands
// on four threads, or put at once) leave the canvas as the masked put pixel by pixel leaves it.
// The mask has tiles of uniform 255, 0 and 128 and tiles of bytes of their own (a ramp, a grain
// with holes), lies off the canvas's corner (rows and columns of the canvas outside it read 0),
// and moves halfway; the put changes between source-over and alpha-keeping, columns and small
// dabs come between the rows, and rows are read as the watercolour samples them.
TEST_P(FastEqualsReference, DabsThroughASelectionsMask)
{
    CMaskData mask(0);
    ASSERT_TRUE(mask.createMask(160, 120));
    CBlockVCH &m = *mask.maskTC;
    const uint8_t uniform[2][3] = {{255, 0, 0}, {0, 128, 255}}; // 0 in (1, 0) and (0, 1): bytes
    for (int32_t ty = 0; ty < 2; ++ty)
        for (int32_t tx = 0; tx < 3; ++tx) {
            sBox tile{tx * 64, ty * 64, 64, 64};
            ASSERT_TRUE(m.fillArea(tile, uniform[ty][tx]));
        }
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 64; x < 128; ++x)
            ASSERT_TRUE(m.setPixel(x, y, uint32_t((x - 64) * 4 + y / 16)));
    for (int32_t y = 64; y < 120; ++y)
        for (int32_t x = 0; x < 64; ++x)
            ASSERT_TRUE(m.setPixel(x, y, (x * 7 + y * 3) % 5 == 0 ? 0u : uint32_t(x * 3 + y) & 0xFF));
    m.shrinkMemory();

    const unsigned seed = ::testing::UnitTest::GetInstance()->random_seed();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::srand(seed);
    auto rnd = [](float lo, float hi) { return lo + (hi - lo) * float(std::rand()) / RAND_MAX; };
    struct SStep
    {
        SDabRaster5 dab;
        int kind; // 0 rows, 1 columns, 2 small
        bool keepAlpha;
        sPos maskOffset;
        int32_t readY; // a row read after the dab, -1 for none
    };
    const auto distance = makeDistanceTable();
    CGradeMapObj5 map(1024);
    SGradeMapParam grade;
    grade.flatRate = 400;
    map.setParam(grade);
    std::vector<SStep> steps;
    constexpr int kDabs = 400;
    for (int i = 0; i < kDabs; ++i) {
        const float t = float(i) / float(kDabs - 1);
        SPenParam prm;
        const float r = i % 3 == 0 ? rnd(20, 45) : rnd(1.5f, 16);
        initPenParam(prm, r);
        prm.flatRate = std::rand() % 3 == 0 ? 1000 : int32_t(rnd(300, 1000));
        prm.degree = std::rand() % 3 == 0 ? 0 : int32_t(rnd(0, 3599));
        SStep st{};
        st.dab.fp = calcFootprint5(prm, r);
        st.dab.fp.cols = false;
        // Two passes over the canvas, corner to corner and back across.
        const float u = t < 0.5f ? t * 2 : (t - 0.5f) * 2;
        st.dab.x = (t < 0.5f ? -20 + 190 * u : 170 - 190 * u) + rnd(-6, 6);
        st.dab.y = (t < 0.5f ? -20 + 180 * u : 30 + 80 * u) + rnd(-6, 6);
        st.dab.pres = std::rand() % 4 == 0 ? 1.0f : rnd(0.05f, 1.0f);
        st.dab.color = uint32_t(std::rand()) | 0xFF000000u;
        st.dab.map = &map;
        st.dab.distance = distance.get();
        st.dab.holdable = true;
        st.kind = i % 11 == 5 ? 1 + i % 2 : 0;
        st.keepAlpha = (i / 30) % 3 == 2;
        st.maskOffset = t < 0.5f ? sPos{5, -9} : sPos{-3, 4};
        st.readY = i % 5 == 1 ? int32_t(st.dab.y) + (i % 3 - 1) * int32_t(st.dab.fp.B) : -1;
        steps.push_back(st);
    }
    setWorkThreads(4);
    const sSize size{150, 140};
    std::vector<uint32_t> reads[2];
    TMTC plain(size.x, size.y), held(size.x, size.y);
    TMTC *canvas[2] = {&plain, &held};
    CDabAlphaCache5 cache;
    for (const bool fast : {false, true}) {
        initStrokePixelProcs();
        gCurrentMask = &mask;
        gCanvasPutAt = pixelPutThroughMask;
        if (fast)
            gMaskScaledPuts = {pixelPutThroughMask, nullptr};
        TMTC &img = *canvas[fast];
        img.fillAll(0x60C08020);
        std::optional<CDabRowBatch5> batch;
        if (fast)
            batch.emplace();
        size_t mostHeld = 0;
        for (SStep st : steps) {
            st.dab.alphas = fast ? &cache : nullptr;
            gStrokeColorPut = st.keepAlpha ? pixelPutAlpha : pixelPutOver;
            gMaskOffset = st.maskOffset;
            if (st.kind == 1)
                rasterDabColumns5(img, st.dab);
            else if (st.kind == 2)
                rasterDabSmall5(img, st.dab);
            else
                rasterDabRows5(img, st.dab);
            if (batch)
                mostHeld = std::max(mostHeld, batch->held());
            if (st.readY >= 0 && st.readY < size.y) {
                flushHeldDabRows(img, st.readY, st.readY + 1);
                for (int32_t x = 0; x < size.x; x += 7)
                    reads[fast].push_back(img.getColor(x, st.readY));
            }
        }
        batch.reset();
        if (fast) {
            EXPECT_GT(mostHeld, 4u);
        }
    }
    EXPECT_EQ(reads[1], reads[0]);
    int changed = 0;
    for (int32_t y = 0; y < size.y; ++y)
        for (int32_t x = 0; x < size.x; ++x) {
            ASSERT_EQ(held.getColor(x, y), plain.getColor(x, y)) << x << ", " << y;
            changed += plain.getColor(x, y) != 0x60C08020u;
        }
    // Much of the canvas is painted, and much of it (under 0 and outside the mask) is not.
    EXPECT_GT(changed, size.x * size.y / 4);
    EXPECT_LT(changed, size.x * size.y * 3 / 4);
    initStrokePixelProcs();
    setWorkThreads(0);
}
