// The chord rasteriser's line scans (edge pixels and the fall-off, several pixels a step) against
// the pixel-by-pixel rasteriser, at every vector level: the same puts in the same order, and the
// same bytes on real pixels through each put the strokes use.
#include "core/image/canvas.h"
#include "core/image/channel.h"
#include "core/pixel/blend_modes.h"
#include "core/pixel/each_simd_level.h"
#include "paint/brush/grade_map.h"
#include "paint/dab_test_support.h"
#include "paint/render/dab_raster5.h"
#include "paint/render/pen_render5.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct LineScanCase
{
    const char *name;
    float r;
    int32_t flatRate, degree; // nib: thousandths, tenths of a degree
    eGradeMap map;
    int32_t gradeFlat;        // fall-off flat rate, thousandths (a saturated core from about 300)
    float x, y, pres;
    bool antiOff;
    int32_t width, height;    // the target
};

constexpr eGradeMap kLinear = eGradeMap::GMAP_LINEAR;

// Sizes odd on purpose; the wide target takes lines longer than a row of alphas (256 pixels).
const LineScanCase kLineScanCases[] = {
    {"r8 on a pixel centre", 8, 1000, 0, kLinear, 0, 30, 23, 1, false, 61, 47},
    {"r8 off the pixel grid", 8, 1000, 0, kLinear, 0, 30.37f, 22.81f, 0.73f, false, 61, 47},
    {"r8 half pressure rounds ties", 8, 1000, 0, kLinear, 0, 29.5f, 23.5f, 0.5f, false, 61, 47},
    {"r8 faint", 8, 1000, 0, kLinear, 0, 30.1f, 23.6f, 1.0f / 64, false, 61, 47},
    {"r8 over-full opacity", 8, 1000, 0, kLinear, 0, 30.9f, 23.2f, 1.1f, false, 61, 47},
    {"r8 saturated core", 8, 1000, 0, kLinear, 700, 30.6f, 23.3f, 1, false, 61, 47},
    {"r9 saturated core, pressure", 9.4f, 1000, 0, eGradeMap::GMAP_ROUNDTOP, 450, 30.2f, 22.7f,
     0.61f, false, 61, 47},
    {"r1.4 few pixels", 1.4f, 1000, 0, kLinear, 0, 20.25f, 11.75f, 1, false, 61, 47},
    {"r3 gamma", 3.2f, 1000, 0, eGradeMap::GMAP_GAMMA, 100, 40.6f, 11.1f, 0.9f, false, 61, 47},
    {"r17 oblique", 17, 450, 300, eGradeMap::GMAP_CIRCLE, 300, 30.4f, 23.9f, 0.8f, false, 61,
     47},
    {"r17 oblique, steep", 17, 450, 1200, eGradeMap::GMAP_PINTOP, 0, 29.8f, 24.2f, 1, false, 61,
     47},
    {"r12 clipped left", 12, 1000, 0, kLinear, 200, -5.3f, 20.4f, 1, false, 61, 47},
    {"r12 clipped right", 12, 1000, 0, kLinear, 500, 57.6f, 20.4f, 0.85f, false, 61, 47},
    {"r12 clipped top", 12, 700, 450, kLinear, 0, 30.2f, -4.2f, 1, false, 61, 47},
    {"r12 clipped bottom", 12, 1000, 0, eGradeMap::GMAP_SQUARE, 0, 30.2f, 44.9f, 1, false, 61,
     47},
    {"r12 in a corner", 12, 1000, 0, kLinear, 600, 59.2f, -3.7f, 0.4f, false, 61, 47},
    {"r40 over the whole target", 40, 1000, 0, kLinear, 0, 30.5f, 23.5f, 1, false, 61, 47},
    {"anti-aliasing off", 8, 1000, 0, kLinear, 0, 30.3f, 23.4f, 0.77f, true, 61, 47},
    {"r150 long lines", 150, 1000, 0, kLinear, 0, 165.3f, 20.6f, 1, false, 331, 41},
    {"r150 long lines, core", 150, 800, 100, kLinear, 400, 160.7f, 19.2f, 0.9f, false, 331, 41},
    {"r150 long lines clipped", 150, 1000, 0, kLinear, 0, 40.2f, 20.6f, 0.5f, false, 331, 41},
};

class FastEqualsReferenceDabLines : public EachSimdLevel
{
  protected:
    // The case's dab; with the cache the rasteriser takes its fast path, without it the
    // reference.
    SDabRaster5 dab(const LineScanCase &c, CDabAlphaCache5 *alphas)
    {
        SGradeMapParam grade;
        grade.mapType = c.map;
        grade.flatRate = c.gradeFlat;
        map.setParam(grade);
        SPenParam prm;
        initPenParam(prm, c.r);
        prm.flatRate = c.flatRate;
        prm.degree = c.degree;
        SDabRaster5 d;
        d.x = c.x, d.y = c.y, d.pres = c.pres;
        d.color = 0xFF2A7C51u;
        d.antiOff = c.antiOff;
        d.fp = calcFootprint5(prm, c.r);
        d.map = &map;
        d.distance = distance.get();
        d.alphas = alphas;
        return d;
    }

    template <class Target> static void paint(Target &t, const SDabRaster5 &d, bool columns)
    {
        if (columns)
            rasterDabColumns5(t, d);
        else
            rasterDabRows5(t, d);
    }

    CGradeMapObj5 map{1024};
    std::unique_ptr<ADistanceTable> distance = makeDistanceTable();
    CDabAlphaCache5 cache;
};

INSTANTIATE_EACH_SIMD_LEVEL(FastEqualsReferenceDabLines);

TEST_P(FastEqualsReferenceDabLines, EveryPutInOrder)
{
    // Through a put of the stroke context (pixel by pixel, in the reference's order).
    for (const LineScanCase &c : kLineScanCases) {
        for (bool columns : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (columns ? ", columns" : ", rows"));
            TMTC canvas(c.width, c.height);
            TChannel channel(c.width, c.height);
            PutCapture cap;
            const auto puts = [&](CDabAlphaCache5 *alphas) {
                cap.clear();
                const SDabRaster5 d = dab(c, alphas);
                paint(canvas, d, columns);
                paint(channel, d, columns);
                return std::make_pair(cap.canvas, cap.channel);
            };
            const auto plain = puts(nullptr), fast = puts(&cache);
            ASSERT_GT(plain.first.size(), 0u);
            ASSERT_EQ(fast.first.size(), plain.first.size());
            ASSERT_EQ(fast.second.size(), plain.second.size());
            for (size_t k = 0; k < plain.first.size(); ++k) {
                const CapturedPut &p = plain.first[k], &f = fast.first[k];
                ASSERT_TRUE(p.x == f.x && p.y == f.y && p.alpha == f.alpha && p.colour == f.colour)
                    << "put " << k << " at " << p.x << ", " << p.y << ": " << f.x << ", " << f.y
                    << " alpha " << f.alpha << " for " << p.alpha;
                const CapturedPut &pc = plain.second[k], &fc = fast.second[k];
                ASSERT_TRUE(pc.x == fc.x && pc.y == fc.y && pc.alpha == fc.alpha)
                    << "channel put " << k;
            }
        }
    }
}

TEST_P(FastEqualsReferenceDabLines, SameBytesThroughEachPut)
{
    // Onto real pixels through the puts strokes use (source-over and alpha painting take rows of
    // alphas), one taken pixel by pixel, and the channel's.
    for (fptrPixelPut4core base :
         {fptrPixelPut4core(pixelPutOver), fptrPixelPut4core(pixelPutAlpha),
          fptrPixelPut4core(pixelPutMul), fptrPixelPut4core(pixelEraseAlpha)}) {
        for (const LineScanCase &c : kLineScanCases) {
            for (bool columns : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (columns ? ", columns" : ", rows"));
                TMTC fast(c.width, c.height), plain(c.width, c.height);
                TChannel fastCh(c.width, c.height), plainCh(c.width, c.height);
                for (TMTC *t : {&fast, &plain})
                    t->fillAll(0x40C08020);
                for (TChannel *t : {&fastCh, &plainCh})
                    t->PixelFill(30);
                initStrokePixelProcs();
                gStrokeColorPut = base;
                paint(fast, dab(c, &cache), columns);
                paint(fastCh, dab(c, &cache), columns);
                paint(plain, dab(c, nullptr), columns);
                paint(plainCh, dab(c, nullptr), columns);
                initStrokePixelProcs();
                int changed = 0;
                for (int y = 0; y < c.height; ++y)
                    for (int x = 0; x < c.width; ++x) {
                        ASSERT_EQ(fast.getColor(x, y), plain.getColor(x, y)) << x << ", " << y;
                        ASSERT_EQ(fastCh.getColor(x, y), plainCh.getColor(x, y))
                            << x << ", " << y;
                        changed += plain.getColor(x, y) != 0x40C08020u;
                    }
                EXPECT_GT(changed, 0);
            }
        }
    }
}

TEST_P(FastEqualsReferenceDabLines, LinesOfEveryShortLength)
{
    // Radii of 3 to 12 pixels on two sub-pixel positions: their lines, of a few pixels to about
    // 25, have edges of every width at both ends, around the eight pixels a line's two ends
    // take in one step. Through the source-over rows of alphas onto real pixels.
    for (float r = 3.0f; r < 12.0f; r += 0.37f) {
        for (const float at : {0.13f, 0.71f}) {
            SCOPED_TRACE("r " + std::to_string(r) + " at " + std::to_string(at));
            const LineScanCase c{"", r, 1000, 0, kLinear, 0, 20 + at, 19 + at / 3, 0.83f,
                                 false, 41, 39};
            TMTC fast(c.width, c.height), plain(c.width, c.height);
            for (TMTC *t : {&fast, &plain})
                t->fillAll(0x40C08020);
            initStrokePixelProcs();
            gStrokeColorPut = pixelPutOver;
            paint(fast, dab(c, &cache), false);
            paint(plain, dab(c, nullptr), false);
            initStrokePixelProcs();
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x)
                    ASSERT_EQ(fast.getColor(x, y), plain.getColor(x, y)) << x << ", " << y;
        }
    }
}

} // namespace
