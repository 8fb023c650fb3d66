// The free transform's mapping of the lifted pixels over the work threads against the pixel walk
// it replaced: the same pixels, the same blocks given memory, on one thread and on all. The
// selection's drag steps, written and scanned where the frames reach, against the whole image.
#include "document/transform/transform_mapping.h"

#include "core/image/canvas.h"
#include "core/tiles/block_layer_image.h"
#include "core/tiles/work_thread_count.h"
#include "core/tiles/work_threads.h"
#include "same_pixels.h"
#include "transform_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// Corners of a w x h frame centred at (cx, cy), turned by degrees and scaled by s.
void turnedFrame(float cx, float cy, float w, float h, float degrees, float s, sFPos *P)
{
    const float a = degrees * 3.14159265f / 180, c = std::cos(a) * s, n = std::sin(a) * s;
    const float xs[4] = {-w / 2, w / 2, w / 2, -w / 2}, ys[4] = {-h / 2, -h / 2, h / 2, h / 2};
    for (int i = 0; i < 4; ++i)
        P[i] = {cx + xs[i] * c - ys[i] * n, cy + xs[i] * n + ys[i] * c};
}

// A layer with scattered colours (some transparent), so that part of its blocks hold memory.
void scatter(CBlockVMTC &img, std::mt19937 &rng)
{
    for (int k = 0; k < 40; ++k)
        img.setPixel(int32_t(rng() % uint32_t(img.width())), int32_t(rng() % uint32_t(img.height())),
                     uint32_t(rng()) & (rng() % 2 ? 0xFFFFFFFFu : 0x00FFFFFFu));
}

} // namespace

TEST(FastEqualsReference, TheBandedTransformMappingGivesThePixelWalksLayer)
{
    struct Case
    {
        float cx, cy, w, h, degrees, scale;
    };
    // A reduction turned, an enlargement, a frame crossing the layer's edges, a bow-tie (the
    // last two corners swapped), a frame wholly outside.
    const Case cases[] = {
        {100, 80, 150, 120, 30, 0.6f}, {90, 70, 40, 30, -65, 2.5f}, {10, 150, 120, 90, 12, 1.0f},
        {100, 80, 90, 60, 0, 1.3f},    {-300, 40, 30, 30, 0, 1.0f},
    };
    std::mt19937 rng(31);
    for (int threads : {1, 0}) {
        WorkThreadCount tc(threads);
        for (size_t i = 0; i < std::size(cases); ++i)
            for (bool aa : {false, true}) {
                const Case &c = cases[i];
                SCOPED_TRACE(testing::Message() << "case " << i << (aa ? " aa" : "")
                                                << ", threads " << threads);
                const int32_t sw = 60 + int32_t(rng() % 90), sh = 50 + int32_t(rng() % 90);
                TMTC src(sw + 2, sh + 2);
                for (int32_t y = 0; y < sh + 2; ++y)
                    for (int32_t x = 0; x < sw + 2; ++x)
                        src.seek32(x, y)->all =
                            (x == 0 || y == 0 || x == sw + 1 || y == sh + 1)
                                ? 0x00FFFFFFu
                                : uint32_t(rng()) | (rng() % 3 ? 0xFF000000u : 0u);
                sFPos P[4];
                turnedFrame(c.cx, c.cy, float(sw), float(sh), c.degrees, c.scale, P);
                if (i == 3)
                    std::swap(P[2], P[3]);
                CBlockVMTC got(200, 170), want(200, 170);
                std::mt19937 same = rng;
                scatter(got, rng);
                scatter(want, same);
                EXPECT_EQ(mapImageContent(got, src, P, aa), mapImageContentByPixel(want, src, P, aa));
                for (int32_t b = 0; b < got.blockCount(); ++b)
                    ASSERT_EQ(got.blockAt(b).commit, want.blockAt(b).commit) << "block " << b;
                ASSERT_NO_FATAL_FAILURE(expectSamePixels(got, want));
            }
    }
}

namespace {

// The mask image's bytes and which of its tiles hold memory, in one list.
std::vector<int32_t> maskState(const CBlockVCH &m)
{
    std::vector<int32_t> v;
    for (int32_t y = 0; y < m.height(); ++y)
        for (int32_t x = 0; x < m.width(); ++x)
            v.push_back(m.getColor(x, y));
    for (int32_t b = 0; b < m.blockCount(); ++b)
        v.push_back(m.blockAt(b).commit ? -1 : -2);
    return v;
}

std::vector<sPos> antPositions(const CPointList &list)
{
    std::vector<sPos> v;
    for (int32_t b = 0; b < list.getTableTotal(); ++b)
        for (int32_t i = 0; i < list.getTableCount(b); ++i)
            v.push_back(list.getTable(b)[i]);
    return v;
}

} // namespace

// A drag maps the lifted selection step after step: writing only the part of the mask the last
// and the new frame reach, and finding the ants there alone, leaves the mask (bytes and tiles
// given memory) and the four ant lists exactly as clearing, copying and scanning the whole image
// at each step does. Masks of the paper's size, larger and smaller, a layer or a selection alone;
// frames that grow, shrink, turn, cross the paper's edges, leave it, come back, thin to one
// pixel, and a simple move.
TEST(FastEqualsReference, TheSelectionMappedStepByStepGivesTheWholeImagesMask)
{
    using namespace transform_rig;
    struct Case
    {
        const char *name;
        sSize mask;
        bool layer;
    };
    const Case cases[] = {
        {"paper-sized mask, layer", {0, 0}, true},
        {"larger mask, selection only", {230, 170}, false},
        {"smaller mask, layer", {150, 100}, true},
    };
    struct Frame
    {
        float x0, y0, x1, y1, turn;
        bool simple;
    };
    const Frame frames[] = {
        {40, 30, 120, 90, 0, false},    {35, 25, 140, 110, 0, false}, {50, 40, 90, 70, 0, false},
        {-30, -20, 60, 50, 0, false},   {60, 50, 140, 110, 25, false}, {400, 300, 480, 360, 0, false},
        {41, 33, 121, 93, 0, true},     {-5, 150, 75, 210, 0, true},   {70, 60, 71, 120, 0, false},
        {20, 10, 180, 130, -40, false}, {45, 35, 125, 95, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessDocument fastDoc, wholeDoc;
        for (HeadlessDocument *d : {&fastDoc, &wholeDoc}) {
            ASSERT_TRUE(d->paper && startPaper(*d->paper, {200, 140}));
            if (c.layer)
                paintPattern(*d->paper, 0, {20, 20, 160, 120});
            selectRect(*d->paper, {30, 25, 110, 95}, 255, c.mask);
            // Soft and holed bytes, so that every kind of run is found.
            CBlockVCH &m = *d->paper->getActiveMaskData()->maskTC;
            for (int32_t y = 25; y < 95; ++y)
                for (int32_t x = 30; x < 110; ++x)
                    if ((x * 7 + y * 3) % 11 < 3)
                        m.setPixel(x, y, uint32_t((x + y) % 3 == 0 ? 0 : 1 + (x * y) % 254));
            ASSERT_TRUE(c.layer ? doLayerTransform(*d->paper) : doSelectTransform(*d->paper));
            ASSERT_TRUE(d->paper->FFreeTransformer->FIsTransformSelect);
        }
        TSelectTransform &fast = *fastDoc.paper->FFreeTransformer;
        TSelectTransform &whole = *wholeDoc.paper->FFreeTransformer;
        for (size_t i = 0; i < std::size(frames); ++i) {
            SCOPED_TRACE(testing::Message() << "frame " << i);
            const Frame &f = frames[i];
            sFPos P[4];
            turnedFrame((f.x0 + f.x1) / 2, (f.y0 + f.y1) / 2, f.x1 - f.x0, f.y1 - f.y0, f.turn, 1,
                        P);
            for (TSelectTransform *t : {&fast, &whole}) {
                for (int k = 0; k < 4; ++k)
                    t->FViewPoints[size_t(k)] = P[k];
                t->FIsSimpleMove = f.simple;
            }
            EXPECT_EQ(fast.transformMask(), whole.transformMaskWhole());
            const CMaskData &fm = *fastDoc.paper->getActiveMaskData();
            const CMaskData &wm = *wholeDoc.paper->getActiveMaskData();
            ASSERT_EQ(maskState(*fm.maskTC), maskState(*wm.maskTC));
            EXPECT_EQ(fm.viewPos, wm.viewPos);
            const CAntPoints &fa = fastDoc.paper->maskMngr().getAnts();
            const CAntPoints &wa = wholeDoc.paper->maskMngr().getAnts();
            EXPECT_EQ(fa.hasPoint(), wa.hasPoint());
            EXPECT_EQ(antPositions(fa.xon()), antPositions(wa.xon()));
            EXPECT_EQ(antPositions(fa.xoff()), antPositions(wa.xoff()));
            EXPECT_EQ(antPositions(fa.yon()), antPositions(wa.yon()));
            EXPECT_EQ(antPositions(fa.yoff()), antPositions(wa.yoff()));
            EXPECT_EQ(fastDoc.paper->maskMngr().getAntsIndex(),
                      wholeDoc.paper->maskMngr().getAntsIndex());
        }
    }
}
