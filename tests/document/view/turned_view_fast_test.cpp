// The turned views over the checker board render bands of rows on the work threads, each row's
// squares averaged together: against the pixel walk through the document's scaler, on a display
// image with every kind of alpha, with the checker and with plain white, at zooms with and
// without a cache, turned and mirrored, into boxes that reach past the destination.
#include "core/pixel/each_simd_level.h"
#include "core/tiles/work_threads.h"
#include "document/view/composition.h"
#include "document/view/view_geometry.h"
#include "document/view/view_present.h"
#include "view_test_support.h"

#include <gtest/gtest.h>

#include <random>

namespace {

class FastEqualsReferenceTurnedMix : public EachSimdLevel
{
};

struct STurnedMixZoom
{
    int32_t num, den;
};

} // namespace

TEST_P(FastEqualsReferenceTurnedMix, RowsOnTheWorkThreadsGiveThePixelWalk)
{
    ViewDocument doc(83, 61, 2);
    ASSERT_TRUE(doc.ok);
    std::mt19937 rng(5);
    for (int32_t i = 0; i < 2; ++i) {
        paintRandom(*doc.layer(i).imageTC, rng);
        doc.layer(i).imageTC->setupTraceRect();
    }
    TPaper &p = doc.p();
    p.bVisCanvasCol = false;
    UpdateVRAM(p, true, true);
    const int was = workThreads();
    setWorkThreads(3);
    const STurnedMixZoom zooms[] = {{1, 1}, {1, 2}, {3, 5}, {2, 1}};
    for (const STurnedMixZoom &z : zooms)
        for (float deg : {30.0f, -135.0f, 0.5f})
            for (bool pattern : {true, false})
                for (bool mirror : {false, true}) {
                    SetZoomFraction(p, z.num, z.den);
                    SetViewDegree(p, deg);
                    p.bVisBGPat = pattern;
                    for (const sBox &box : {sBox{0, 0, 45, 32}, sBox{17, 9, 40, 40}}) {
                        TMTC got(45, 32), want(45, 32);
                        got.PixelFill(0x80402010);
                        want.PixelFill(0x80402010);
                        const sPos centre{40, 33};
                        if (mirror)
                            bltReverseSmoothMix(p, got, p.vram(), box, centre);
                        else
                            bltRotationSmoothMix(p, got, p.vram(), box, centre);
                        rotationSmoothMixByPixel(p, want, p.vram(), box, centre, mirror);
                        ASSERT_EQ(firstDifference(got, want), QString())
                            << z.num << ":" << z.den << " at " << deg
                            << (pattern ? " checker" : " white") << (mirror ? " mirrored" : "")
                            << " box at " << box.x << "," << box.y;
                    }
                }
    setWorkThreads(was);
}

INSTANTIATE_EACH_SIMD_LEVEL(FastEqualsReferenceTurnedMix);
