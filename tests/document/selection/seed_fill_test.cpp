// The bucket fill and the magic wand: their limits, the target images, that a fill keeps to the
// selection, the Ex variant of a layer past the paper's left edge, and replay and undo.
#include "core/image/canvas.h"
#include "core/profile/app_profile.h"
#include "document/edit/image_commands.h"
#include "document/paper/flow_image.h"
#include "document/selection/seed_fill_ops.h"
#include "document/stroke/paper_stroke.h"
#include "document/view/composition.h"
#include "paint/fill/seed_fill.h"
#include "paint/gradient/gradient_manager.h"
#include "paint/stroke/stroke.h"
#include "selection_rig.h"
#include "support/recorded_stroke.h"

#include <gtest/gtest.h>

#include <cstdlib>

using enum eMaskAddType;

namespace {

// A session whose layer 0 is a white field with a black frame from (10, 8) to (30, 24) (the
// frame's inside is white too), the other layers empty; fill and wand preferences set.
struct FillSession : EditSession
{
    explicit FillSession(uint32_t s) : EditSession(s) {}

    static void paintFrame(TPaper &p)
    {
        for (int32_t i = 0; i < p.getLayerCount(); ++i) {
            CBlockVMTC &img = *p.getLayerData(i)->imageTC;
            for (int32_t y = 0; y < img.height(); ++y)
                for (int32_t x = 0; x < img.width(); ++x) {
                    const bool frame = (x == 10 || x == 30) && y >= 8 && y <= 24;
                    const bool frameRow = (y == 8 || y == 24) && x >= 10 && x <= 30;
                    const uint32_t c = i > 0 ? 0 : frame || frameRow ? 0xFF000000 : 0xFFFFFFFF;
                    img.setPixel(x, y, c);
                }
        }
        UpdateVRAM(p, false, true);
    }

    // What the layers hold at the start, live and in the replay.
    void (*scene)(TPaper &) = paintFrame;

    // The first difference between this document and its stream replayed onto the same start.
    std::string replayDifference()
    {
        HeadlessDocument replayed;
        if (!replayed.paper || !editStart(*replayed.paper, seed, layerCount))
            return "no start";
        scene(*replayed.paper);
        const std::vector<uint8_t> bytes = stream();
        CEventMngr &evB = replayed.paper->eventMngr();
        if (!evB.restart() || evB.writeDataEx(bytes.data(), uint32_t(bytes.size())) != bytes.size())
            return "no load";
        evB.setupPlayPos(uint32_t(bytes.size()), ev().eventCnt);
        if (!live_replay::playAll(replayed, false))
            return "replay failed: " + evB.playError.toStdString();
        setCurrentDrawWindow(&live.owner);
        // A layer made active without a record (the test's own choice of layer) is not replayed.
        replayed.paper->layerMngr().setCurIndex(paper().ActiveLayer());
        return live_replay::firstDifference(paper(), *replayed.paper);
    }

    bool start()
    {
        gAppProfile->fillLimit = 20;
        gAppProfile->wandLimit = 20;
        gAppProfile->fillTarget = 0;
        gAppProfile->wandTarget = 0;
        if (!EditSession::start())
            return false;
        scene(paper());
        paper().getActiveStroke()->m_drawColor = 0xFF2040C0;
        return true;
    }
};

} // namespace

TEST(SeedFill, Limits)
{
    EXPECT_EQ(wandDistanceLimit(32), 2048);
    EXPECT_EQ(wandDistanceLimit(0), 0);
    EXPECT_EQ(floodTolerance(300), 255);
    EXPECT_EQ(floodTolerance(255), 255);
    EXPECT_EQ(floodTolerance(40), 40);
}

TEST(SeedFill, CompositeTargetTakesTheCanvasColoursAlpha)
{
    LiveReplayApp app;
    EditSession s{70};
    ASSERT_TRUE(s.start());
    TPaper &p = s.paper();
    for (int32_t i = 0; i < p.getLayerCount(); ++i)
        p.getLayerData(i)->visible = false;
    p.bVisCanvasCol = false;
    auto hidden = makeViewImage(p, 0, wandOptTarget::wotVram);
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->getColor(3, 3), p.m_canvascolor & 0xFFFFFF);
    p.bVisCanvasCol = true;
    auto shown = makeViewImage(p, 0, wandOptTarget::wotVram);
    EXPECT_EQ(shown->getColor(3, 3), 0xFF000000u | (p.m_canvascolor & 0xFFFFFF));
    auto flood = makeViewImage2(p, 0, wandOptTarget::wotVram);
    EXPECT_EQ(flood->getColor(3, 3), 0x000000FFu);
}

// A white paper (layer 0), a red square (layer 1) and, clipped to it, a navy band along the
// diagonal (layer 2): the band shows only inside the square. Layer 3, empty, is filled.
void paintClippedBand(TPaper &p)
{
    for (int32_t i = 0; i < p.getLayerCount(); ++i) {
        CLayerData &ld = *p.getLayerData(i);
        ld.setGroupLevel(0);
        ld.underLyrClip = i == 2;
        CBlockVMTC &img = *ld.imageTC;
        for (int32_t y = 0; y < img.height(); ++y)
            for (int32_t x = 0; x < img.width(); ++x) {
                const bool square = x >= 16 && x < 32 && y >= 12 && y < 28;
                const bool band = std::abs(x - y) <= 1;
                const uint32_t c = i == 0                ? 0xFFFFFFFF
                                   : i == 1 && square    ? 0xFFFF0000
                                   : i == 2 && band      ? 0xFF000080
                                                         : 0;
                img.setPixel(x, y, c);
            }
    }
    UpdateVRAM(p, false, true);
}

// With the shown image as the target, the bucket fill and the wand read what a person sees:
// a clipped layer's pixels outside its base are not seen and do not stop them. The replay takes
// the recorded area and agrees.
TEST(SeedFill, TheShownImageTargetSeesClippingAsShown)
{
    LiveReplayApp app;
    const ScopedUndoMax undoMax(10);
    struct SCase
    {
        const char *name;
        bool wand;
    };
    for (const SCase c : {SCase{"bucket fill", false}, SCase{"magic wand", true}}) {
        SCOPED_TRACE(c.name);
        FillSession s{75};
        s.scene = paintClippedBand;
        ASSERT_TRUE(s.start());
        gAppProfile->fillTarget = 1;
        gAppProfile->wandTarget = 1;
        TPaper &p = s.paper();
        ASSERT_TRUE(EventLayerActive(p, s.flow(), 3, true));
        const sPos seed{40, 4};
        const auto marked = [&](int32_t x, int32_t y) {
            return c.wand ? p.getActiveMaskData()->getMaskValue(x, y) > 0
                          : p.getLayerData(3)->imageTC->getColor(x, y) == 0xFF2040C0u;
        };
        ASSERT_TRUE(c.wand ? eventMagicWand(p, s.flow(), 3, seed, matNew, false, true)
                           : eventSeedFill(p, s.flow(), 3, seed, false, false, true));
        // The paper on both sides of the band and under it, outside the square.
        for (const sPos at : {sPos{40, 4}, sPos{4, 36}, sPos{5, 5}, sPos{36, 36}, sPos{12, 13}})
            EXPECT_TRUE(marked(at.x, at.y)) << at.x << "," << at.y;
        // The square and the band shown inside it.
        for (const sPos at : {sPos{20, 25}, sPos{20, 20}})
            EXPECT_FALSE(marked(at.x, at.y)) << at.x << "," << at.y;
        EXPECT_EQ(s.replayDifference(), "");
    }
}

TEST(SeedFill, FillsTheAreaInsideTheFrameOnly)
{
    LiveReplayApp app;
    const ScopedUndoMax undoMax(10);
    FillSession s{71};
    ASSERT_TRUE(s.start());
    TPaper &p = s.paper();
    ASSERT_TRUE(eventSeedFill(p, s.flow(), 0, {20, 16}, false, false, true));
    const CBlockVMTC &img = *p.getLayerData(0)->imageTC;
    EXPECT_EQ(img.getColor(20, 16), 0xFF2040C0u);
    EXPECT_EQ(img.getColor(11, 9), 0xFF2040C0u);
    EXPECT_EQ(img.getColor(10, 16), 0xFF000000u);
    EXPECT_EQ(img.getColor(5, 5), 0xFFFFFFFFu);
    EXPECT_TRUE(s.historiesInStep());
    EXPECT_EQ(s.replayDifference(), "");
    ASSERT_TRUE(SelectionSession::undoStepOf(s));
    EXPECT_EQ(img.getColor(20, 16), 0xFFFFFFFFu);
}

TEST(SeedFill, AFillKeepsToTheSelectionAndAPointOutsideDoesNothing)
{
    LiveReplayApp app;
    FillSession s{72};
    ASSERT_TRUE(s.start());
    TPaper &p = s.paper();
    ASSERT_TRUE(eventSelectRect(p, s.flow(), 0, {0, 0}, {19, 39}, matNew, true));
    const int32_t events = int32_t(s.ev().eventCnt);
    EXPECT_FALSE(eventSeedFill(p, s.flow(), 0, {25, 16}, false, false, true));
    EXPECT_EQ(int32_t(s.ev().eventCnt), events);
    ASSERT_TRUE(eventSeedFill(p, s.flow(), 0, {15, 16}, false, false, true));
    const CBlockVMTC &img = *p.getLayerData(0)->imageTC;
    EXPECT_EQ(img.getColor(15, 16), 0xFF2040C0u);
    EXPECT_EQ(img.getColor(25, 16), 0xFFFFFFFFu);
    EXPECT_EQ(s.replayDifference(), "");
}

TEST(SeedFill, TheWandSelectsTheAreaAndCombines)
{
    LiveReplayApp app;
    const ScopedUndoMax undoMax(10);
    FillSession s{73};
    ASSERT_TRUE(s.start());
    TPaper &p = s.paper();
    ASSERT_TRUE(eventMagicWand(p, s.flow(), 0, {20, 16}, matNew, false, true));
    EXPECT_EQ(p.getActiveMaskData()->getMaskValue(20, 16), 255);
    EXPECT_LE(p.getActiveMaskData()->getMaskValue(5, 5), 0);
    ASSERT_TRUE(eventMagicWand(p, s.flow(), 0, {10, 16}, matAdd, false, true));
    EXPECT_EQ(p.getActiveMaskData()->getMaskValue(10, 12), 255);
    EXPECT_EQ(p.getActiveMaskData()->getMaskValue(20, 16), 255);
    EXPECT_TRUE(p.bVisMask && p.bEnbMask);
    EXPECT_TRUE(s.historiesInStep());
    EXPECT_EQ(s.replayDifference(), "");
    const QString masks = masksOf(p);
    ASSERT_TRUE(SelectionSession::undoStepOf(s));
    ASSERT_TRUE(SelectionSession::redoStepOf(s));
    EXPECT_EQ(masksOf(p).toStdString(), masks.toStdString());
}

TEST(SeedFill, ALayerPastTheLeftEdgeIsFilledThroughTheExVariant)
{
    LiveReplayApp app;
    const ScopedUndoMax undoMax(10);
    FillSession s{74};
    ASSERT_TRUE(s.start());
    TPaper &p = s.paper();
    // The active layer's image starts 6 pixels left of the paper and 4 above it.
    ASSERT_TRUE(eventLayerAdd(p, s.flow(), 4, 60, 50, TLayerMode::LM_STD, 255, true, false));
    CLayerData &ld = *p.getLayerData(4);
    ld.viewPos = {6, 4};
    for (int32_t y = 0; y < 50; ++y)
        for (int32_t x = 0; x < 60; ++x) // a wall at layer x 20, paper x 14
            ld.imageTC->setPixel(x, y, x == 20 ? 0xFF000000 : 0xFFFFFFFF);
    const std::vector<int32_t> before = layerIds(p);
    const int32_t oldId = ld.uniqueID;
    const uint32_t crc = p.getLayerData(4)->imageTC->getColor(3, 3);
    ASSERT_TRUE(eventSeedFill(p, s.flow(), 4, {10, 10}, false, true, true)); // erase
    CLayerData &now = *p.getLayerData(4);
    EXPECT_NE(now.uniqueID, oldId);
    EXPECT_EQ(now.viewPos.x, 6);
    // Erased left of the wall on the paper, kept past it and off the paper.
    EXPECT_EQ(now.imageTC->getColor(10, 10) >> 24, 0u);
    EXPECT_EQ(now.imageTC->getColor(25, 10), 0xFFFFFFFFu);
    EXPECT_EQ(now.imageTC->getColor(3, 3), crc); // left of the paper
    // Recorded with the code of the variant.
    bool ex = false;
    s.ev().walkPackets(0, s.ev().topEventPos, [&](const SEventPacketInfo &pk) {
        ex = ex || (pk.hdr.group == 13 && pk.hdr.code == 5);
        return true;
    });
    EXPECT_TRUE(ex);
    ASSERT_TRUE(SelectionSession::undoStepOf(s));
    EXPECT_EQ(p.getLayerData(4)->uniqueID, oldId);
    EXPECT_EQ(p.getLayerData(4)->imageTC->getColor(10, 10), 0xFFFFFFFFu);
    EXPECT_EQ(layerIds(p), before);
}

// The work image's size follows what it held before: the largest layer it was grown for, or the
// layer a stroke last painted, which may be smaller than the paper. A fill or wand must mark and
// replay alike whatever it was: after a layer was scaled up and the scale undone (a step a replay
// never plays) the anti-aliased rim of an area reaching the paper's right and bottom edges grew
// past them live, and the replay, whose work image never grew, refused the packet; after a
// stroke on a layer smaller than the paper the fill was refused altogether.
TEST(SeedFill, AFillOrWandReplaysWhateverTheWorkImageHeldBefore)
{
    const struct
    {
        const char *name;
        std::function<bool(TPaper &, TFlowImage &)> before; // the layer to fill is made active
    } befores[] = {
        {"the layer's scale undone",
         [](TPaper &p, TFlowImage &flow) {
             int32_t idx = 0;
             sRect rect;
             return EventLayerActive(p, &flow, 0) && eventLayerZoom(p, &flow, 0, 72, 60, true) &&
                    eventLayerUndo(p, &flow, idx, rect) && p.eventMngr().eventCnt == 0;
         }},
        {"a stroke on a layer smaller than the paper",
         [](TPaper &p, TFlowImage &flow) {
             auto point = [](int i, float &x, float &y, float &pr) {
                 x = 4.0f + 3.0f * float(i), y = 20.0f, pr = 0.8f;
             };
             return eventLayerAdd(p, &flow, 4, 30, 24, TLayerMode::LM_STD, 255, true, true) &&
                    recorded_stroke::draw(p, flow, *p.getActiveStroke(),
                                          ePaintLevel::PAINT_LEVEL_qZ5, 6, point) &&
                    flow.image().width() < p.m_paperSize.x;
         }},
    };
    for (const auto &b : befores) {
        for (const bool wand : {false, true}) {
            SCOPED_TRACE(testing::Message() << (wand ? "wand" : "fill") << " after " << b.name);
            LiveReplayApp app;
            const ScopedUndoMax undoMax(10);
            FillSession s{78};
            ASSERT_TRUE(s.start());
            TPaper &p = s.paper();
            ASSERT_TRUE(b.before(p, *s.flow()));
            // Anti-aliased, from a point the area around which runs to the paper's right and
            // bottom edges.
            const int32_t idx = p.ActiveLayer();
            ASSERT_TRUE(wand ? eventMagicWand(p, s.flow(), idx, {5, 5}, matNew, true, true)
                             : eventSeedFill(p, s.flow(), idx, {5, 5}, true, false, true));
            EXPECT_EQ(s.replayDifference(), "");
        }
    }
}

// A fill (the bucket's or the flood's) with the gradient on paints with the working gradient,
// whose stops its event carries, not with the one an earlier gradient stroke or fill left bound
// to the paper: a person who changed the gradient since would see the old colours, and the
// replay the new ones.
TEST(SeedFill, AGradientFillPaintsWithTheWorkingGradient)
{
    enum class eFill
    {
        seed,
        seedPastTheEdge,
        flood
    };
    for (const eFill fill : {eFill::seed, eFill::seedPastTheEdge, eFill::flood}) {
        const bool pastTheEdge = fill == eFill::seedPastTheEdge;
        SCOPED_TRACE(fill == eFill::flood ? "the flood fill"
                     : pastTheEdge        ? "a layer past the left edge"
                                          : "a layer on the paper");
        LiveReplayApp app;
        FillSession s{81};
        if (pastTheEdge)
            s.scene = [](TPaper &p) {
                FillSession::paintFrame(p);
                p.getLayerData(0)->viewPos = {4, 0};
            };
        ASSERT_TRUE(s.start());
        TPaper &p = s.paper();
        ASSERT_TRUE(p.setFlow(*s.flow(), 0, true));
        // Blue to red, bound as a gradient stroke binds it; then green to cyan chosen in the
        // gradient window.
        app.grads.appendGrad(sRGBA{{0, 0, 255, kCrsKindOwn}}, sRGBA{{255, 0, 0, kCrsKindOwn}});
        app.grads.appendGrad(sRGBA{{0, 255, 0, kCrsKindOwn}}, sRGBA{{0, 255, 255, kCrsKindOwn}});
        app.grads.setCurGrad(0);
        p.getActiveStroke()->m_bUseGradation = true;
        setGradation(p, sPos{0, 0}, sPos{p.m_paperSize.x, 0});
        bindCurGradColorGroup(p);
        app.grads.setCurGrad(1);
        ASSERT_TRUE(fill == eFill::flood
                        ? eventFloodFill(p, s.flow(), 0, {20, 16}, false, false, true, -1, -1)
                        : eventSeedFill(p, s.flow(), 0, {pastTheEdge ? 24 : 20, 16}, false, false,
                                        true));
        // Inside the frame, on the paper's (20, 16): the working gradient's colours only.
        const uint32_t inside = p.getLayerData(0)->imageTC->getColor(pastTheEdge ? 24 : 20, 16);
        EXPECT_EQ(inside & 0xFFFF0000u, 0xFF000000u) << std::hex << inside; // no red
        EXPECT_EQ(s.replayDifference(), "");
    }
}

TEST(SeedFill, RefusalsChangeNothing)
{
    LiveReplayApp app;
    FillSession s{75};
    ASSERT_TRUE(s.start());
    TPaper &p = s.paper();
    const QString before = dumpPaperState(p);
    EXPECT_FALSE(eventSeedFill(p, s.flow(), 0, {60, 16}, false, false, true)); // off the paper
    EXPECT_FALSE(eventSeedFill(p, s.flow(), 7, {5, 5}, false, false, true));
    EXPECT_FALSE(eventMagicWand(p, s.flow(), 0, {-1, 3}, matNew, false, true));
    EXPECT_FALSE(eventMagicWand(p, s.flow(), 0, {3, 3}, eMaskAddType(4), false, true));
    EXPECT_EQ(dumpPaperState(p).toStdString(), before.toStdString());
    EXPECT_EQ(s.ev().eventCnt, 0u);
}

TEST(SeedFill, TheFloodFillReplaysByFillingAgain)
{
    LiveReplayApp app;
    const ScopedUndoMax undoMax(10);
    FillSession s{76};
    ASSERT_TRUE(s.start());
    TPaper &p = s.paper();
    ASSERT_TRUE(eventFloodFill(p, s.flow(), 0, {20, 16}, false, false, true, -1, -1));
    const CBlockVMTC &img = *p.getLayerData(0)->imageTC;
    EXPECT_EQ(img.getColor(20, 16), 0xFF2040C0u);
    EXPECT_EQ(img.getColor(5, 5), 0xFFFFFFFFu);
    ASSERT_TRUE(eventMagicWand2(p, s.flow(), 0, {5, 5}, eMaskAddType::matNew, true, true, 0, 20));
    EXPECT_EQ(p.getActiveMaskData()->getMaskValue(2, 2), 255);
    EXPECT_LE(p.getActiveMaskData()->getMaskValue(20, 16), 0);
    EXPECT_TRUE(s.historiesInStep());
    EXPECT_EQ(s.replayDifference(), "");
    // A seed off the selection does nothing.
    const uint32_t events = s.ev().eventCnt;
    EXPECT_FALSE(eventFloodFill(p, s.flow(), 0, {20, 16}, false, true, true, -1, -1));
    EXPECT_EQ(s.ev().eventCnt, events);
    EXPECT_EQ(img.getColor(20, 16), 0xFF2040C0u);
}

TEST(SeedFill, AnAreaTooComplexForTheSpanStackChangesNothing)
{
    LiveReplayApp app;
    const ScopedUndoMax undoMax(10);
    EditSession s{77, 1};
    ASSERT_TRUE(s.live.paper);
    TPaper &p = s.paper();
    // A white line between two combs of one-pixel teeth: its fill leaves 10000 teeth to visit.
    ASSERT_TRUE(setupHeadlessPaper(p, {10000, 3}, 0xFFFFFF, 1) && startPaintModeQZ5(p));
    CBlockVMTC &img = *p.getLayerData(0)->imageTC;
    for (int32_t x = 0; x < 10000; ++x) {
        img.setPixel(x, 1, 0xFFFFFFFF);
        for (int32_t y : {0, 2})
            img.setPixel(x, y, x % 2 ? 0xFFFFFFFF : 0xFF000000);
    }
    gAppProfile->fillLimit = 10;
    gAppProfile->fillTarget = 0;
    gAppProfile->wandLimit = 10;
    gAppProfile->wandTarget = 0;
    const QString before = dumpPaperState(p);
    EXPECT_FALSE(eventSeedFill(p, s.flow(), 0, {5000, 1}, false, false, true));
    EXPECT_FALSE(eventMagicWand(p, s.flow(), 0, {5000, 1}, eMaskAddType::matNew, false, true));
    EXPECT_EQ(app.messages.warnings.count(seedFillTooComplexMessage()), 2);
    EXPECT_EQ(dumpPaperState(p).toStdString(), before.toStdString());
}
