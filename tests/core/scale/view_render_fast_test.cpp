// The rotated views sample their squares a row at a time on the work threads, squares of one
// shape summed together: against the scaler's walk pixel by pixel, at every vector level, on
// sources whose means fall on and next to whole numbers, at zooms that put the squares inside one
// source pixel, across a few and over many, at angles that keep them on the pixel grid and off it,
// and with views and boxes reaching past the source and the destination.
#include "core/image/canvas.h"
#include "core/pixel/each_simd_level.h"
#include "core/pixel/pixel_kinds.h"
#include "core/scale/scale_image.h"
#include "core/scale/view_render.h"
#include "core/tiles/work_threads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace {

class FastEqualsReferenceRotatedView : public EachSimdLevel
{
};

const SPixelKind kTurnedKinds[] = {
    opaquePixels(),
    mixedAlphaPixels(),
    // Few levels: many means on or a hair off whole numbers, where the nudge decides.
    {"levels",
     [](int32_t, int32_t, std::mt19937 &rng) {
         static const uint8_t levels[] = {0, 1, 2, 3, 85, 127, 128, 254, 255};
         uint32_t v = 0;
         for (int shift = 0; shift < 32; shift += 8)
             v |= uint32_t(levels[rng() % std::size(levels)]) << shift;
         return v;
     }},
};

void fillTurned(TMTC &tc, const SPixelKind &kind, std::mt19937 &rng)
{
    for (int32_t y = 0; y < tc.height(); ++y)
        for (int32_t x = 0; x < tc.width(); ++x)
            tc.seek32(x, y)->all = kind.make(x, y, rng);
}

struct STurnedView
{
    float zoom;
    float degrees;
};

const STurnedView kTurnedViews[] = {
    {1.0f, 30.0f},  {1.0f, 0.0f},    {1.0f, -90.0f}, {0.5f, 30.0f}, {2.0f, 30.0f},
    {0.75f, -45.0f}, {1.0f / 3, 200.0f}, {3.0f, 12.5f}, {0.0625f, 30.0f}, {1.0f, 0.01f},
};

} // namespace

TEST_P(FastEqualsReferenceRotatedView, RowsOnTheWorkThreadsGiveThePixelWalk)
{
    std::mt19937 rng(87);
    const sSize dstSizes[] = {{33, 20}, {40, 31}, {1, 7}};
    const int was = workThreads();
    setWorkThreads(4);
    for (const SPixelKind &kind : kTurnedKinds) {
        TMTC src(61, 47);
        fillTurned(src, kind, rng);
        for (const STurnedView &v : kTurnedViews)
            for (const sSize &size : dstSizes)
                for (const sPos centre : {sPos{30, 23}, sPos{2, 45}, sPos{70, -5}})
                    for (bool mirror : {false, true}) {
                        // The whole view, and a box reaching past the destination's corner.
                        const sBox boxes[] = {{0, 0, size.x, size.y},
                                              {size.x / 3, size.y / 2, size.x, size.y}};
                        for (const sBox &box : boxes) {
                            TMTC got(size.x, size.y), want(size.x, size.y);
                            fillTurned(got, opaquePixels(), rng);
                            want.copyImage(got);
                            const float rot = v.degrees * std::numbers::pi_v<float> / 180.0f;
                            CScaleImageTMTC a(nullptr, nullptr), b(nullptr, nullptr);
                            const bool ok =
                                mirror ? renderRotatedViewMirror(got, src, a, 0x12345678, v.zoom,
                                                                 rot, box, centre)
                                       : renderRotatedView(got, src, a, 0x12345678, v.zoom, rot,
                                                           box, centre);
                            ASSERT_EQ(ok, renderRotatedViewByPixel(want, src, b, 0x12345678,
                                                                   v.zoom, rot, box, centre,
                                                                   mirror));
                            for (int32_t y = 0; y < size.y; ++y)
                                for (int32_t x = 0; x < size.x; ++x)
                                    ASSERT_EQ(got.getColor(x, y), want.getColor(x, y))
                                        << kind.name << " zoom " << v.zoom << " at " << v.degrees
                                        << (mirror ? " mirrored" : "") << ", view " << size.x
                                        << " x " << size.y << " centre " << centre.x << ","
                                        << centre.y << " box at " << box.x << "," << box.y
                                        << ": pixel " << x << "," << y;
                        }
                    }
    }
    setWorkThreads(was);
}

// Rectangles of any shape, each at its own place, a few alike in a row and then another: the
// averager's pixels, and which rectangles it found inside, are those of calcSrcRect.
TEST_P(FastEqualsReferenceRotatedView, TheAveragerGivesCalcSrcRectForEveryRectangle)
{
    std::mt19937 rng(88);
    const int32_t sides[] = {0x10000, 0x8000, 0x18000, 0x30000, 0x4000, 0x55555, 0x100000};
    for (const SPixelKind &kind : kTurnedKinds) {
        TMTC src(29, 23);
        fillTurned(src, kind, rng);
        CScaleImageTMTC walker(&src, nullptr);
        const CAreaAverager averager(src);
        for (int row = 0; row < 300; ++row) {
            std::vector<sRect> rects;
            while (rects.size() < 37) {
                const int32_t w = sides[rng() % std::size(sides)];
                const int32_t h = rng() % 3 == 0 ? sides[rng() % std::size(sides)] : w;
                // A run of rectangles of one size stepping by a fraction of a pixel, some whole.
                int32_t x = int32_t(rng() % (34u << 16)) - (3 << 16);
                int32_t y = int32_t(rng() % (28u << 16)) - (3 << 16);
                if (rng() % 4 == 0)
                    x &= ~0xFFFF, y &= ~0xFFFF;
                const int32_t dx = int32_t(rng() % 0x20000), dy = int32_t(rng() % 0x8000);
                for (int k = int(rng() % 9); k >= 0 && rects.size() < 37; --k) {
                    rects.push_back({x, y, x + w, y + h});
                    x += dx, y += dy;
                }
            }
            const int32_t n = int32_t(rects.size());
            std::vector<uint32_t> got(static_cast<size_t>(n)), want(static_cast<size_t>(n));
            for (int32_t i = 0; i < n; ++i)
                got[size_t(i)] = want[size_t(i)] = uint32_t(rng());
            std::unique_ptr<bool[]> inside(new bool[size_t(n)]);
            averager.averageRow(got.data(), rects.data(), n, inside.get());
            for (int32_t i = 0; i < n; ++i) {
                sRect r = rects[size_t(i)];
                const bool in =
                    walker.calcSrcRect(reinterpret_cast<uint8_t *>(&want[size_t(i)]), r);
                const sRect &q = rects[size_t(i)];
                ASSERT_EQ(inside[size_t(i)], in) << kind.name << " row " << row << " #" << i;
                ASSERT_EQ(got[size_t(i)], want[size_t(i)])
                    << kind.name << " row " << row << " #" << i << ": " << q.x0 << ", " << q.y0
                    << " to " << q.x1 << ", " << q.y1;
            }
        }
    }
}

INSTANTIATE_EACH_SIMD_LEVEL(FastEqualsReferenceRotatedView);
