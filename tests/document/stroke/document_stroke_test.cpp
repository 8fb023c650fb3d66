// Strokes through a headless document at levels 5, 4 and 1, against the document-free stand-ins
// under the conditions where both must agree (no selection, tone or gradient, the layer's
// protection equal to the stroke's); the display after every step; undo and recording.
#include "stroke_rig.h"

#include "core/mask/mask_manager.h"
#include "core/tiles/block_channel.h"
#include "core/tiles/work_threads.h"

#include "document/edit/layer_undo.h"
#include "document/events/event_manager.h"
#include "document/paper/layer_manager.h"
#include "document/selection/figure_fill_ops.h"
#include "document/selection/selection_ops.h"
#include "document/undo/undo_manager.h"
#include "document/undo/undo_stock.h"
#include "document/view/composition.h"
#include "document/view/zoom_cache.h"
#include "paint/canvas/stroke_canvas.h"
#include "paint/canvas/stroke_canvas_older.h"
#include "paint/brush/grade_map.h"
#include "paint/presets/pen_presets.h"
#include "paint/render/dab_raster5.h"
#include "support/allocation_failure.h"
#include "support/block_memory.h"
#include "support/live_replay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

namespace {

using namespace stroke_test;

// A pattern both targets start from, so that watercolour and eraser have something to work on.
uint32_t startPixel(int32_t x, int32_t y)
{
    return 0xFF000000u | uint32_t((x * 7) & 0xFF) << 16 | uint32_t((y * 5) & 0xFF) << 8 |
           uint32_t(((x + y) * 3) & 0xFF);
}

void fillBoth(StrokeDoc &d, TMTC &standIn)
{
    CLayerData &ld = *d.paper().getLayerData(0);
    for (int32_t y = 0; y < ld.imageTC->height(); ++y)
        for (int32_t x = 0; x < ld.imageTC->width(); ++x) {
            ld.imageTC->setPixel(x, y, startPixel(x, y));
            standIn.seek32(x, y)->all = startPixel(x, y);
        }
    d.paper().setFlow(d.flow(), 0, true);
}

struct SModeCase
{
    const char *name;
    ePenRenderMode mode;
    uint8_t type;
};
const SModeCase kModes[] = {
    {"normal", ePenRenderMode::PRMODE_Std, 0},
    {"watercolour", ePenRenderMode::PRMODE_WC, 0},
    {"eraser", ePenRenderMode::PRMODE_Erase, 0},
    {"alpha painting", ePenRenderMode::PRMODE_Std, kRenderTypeOneChannel},
};

// What a stroke's shortage sweep compares with, taken with memory to spare: the layer before the
// stroke, after it, after the next stroke drawn then, and after the next stroke alone on a fresh
// document; and how many allocations the stroke makes.
struct SSweepBaseline
{
    std::vector<uint32_t> before, drawn, nextAlone, nextAfter;
    int64_t allocations = 0;
};

template <class Prepare, class Draw>
void takeSweepBaseline(Prepare &&prepared, Draw &&draw, std::span<const SStrokeData> pts,
                       std::span<const SStrokeData> next, SSweepBaseline &out)
{
    {
        StrokeDoc d;
        ASSERT_TRUE(d.ready && prepared(d));
        out.before = layerPixels(d.paper());
        allocation_failure::arm(0);
        const bool ok = draw(d, pts);
        out.allocations = allocation_failure::disarm().allocations;
        ASSERT_TRUE(ok);
        out.drawn = layerPixels(d.paper());
        ASSERT_NE(out.drawn, out.before);
        ASSERT_TRUE(draw(d, next));
        out.nextAfter = layerPixels(d.paper());
    }
    StrokeDoc d;
    ASSERT_TRUE(d.ready && prepared(d));
    ASSERT_TRUE(draw(d, next));
    out.nextAlone = layerPixels(d.paper());
    ASSERT_GT(out.allocations, 0);
}

TEST(DocumentStroke, LevelFiveEqualsTheStandInByteForByte)
{
    std::vector<SStrokeData> pts = sCurve();
    pts[5].p = 0; // samples of pressure 0 inside the stroke
    pts[6].p = 0;
    for (const SModeCase &c : kModes) {
        SCOPED_TRACE(c.name);
        StrokeDoc d;
        ASSERT_TRUE(d.ready);
        d.setRenderMode(c.mode, c.type);
        d.stroke.setOpaque(0.7f);
        CStrokeCanvas canvas(96, 80, 0);
        fillBoth(d, canvas.layer());
        ASSERT_TRUE(d.stroke5(pts));

        CStrokeMngr5 mngr(&d.stroke, &d.render5);
        SStrokeParam sp;
        d.paper().strokeMngr5()->getParam(sp);
        mngr.setParam(sp);
        ASSERT_TRUE(canvas.drawStroke(mngr, d.stroke, pts));
        EXPECT_EQ(layerPixels(d.paper()), imagePixels(canvas.layer()));
        EXPECT_NE(imagePixels(canvas.layer()), [] {
            TMTC img(96, 80);
            for (int32_t y = 0; y < 80; ++y)
                for (int32_t x = 0; x < 96; ++x)
                    img.seek32(x, y)->all = startPixel(x, y);
            return imagePixels(img);
        }());
    }
}

TEST(DocumentStroke, LevelFiveOnALayerBeyondThePaperAtAViewPosition)
{
    StrokeDoc d({64, 48});
    ASSERT_TRUE(d.ready);
    const sPos view{16, 8};
    CLayerData &ld = *d.paper().getLayerData(0);
    ASSERT_TRUE(ld.imageTC->Resize(96, 80));
    ld.viewPos = view;
    CStrokeCanvas canvas(96, 80, 0, view);
    fillBoth(d, canvas.layer());
    const std::vector<SStrokeData> pts = sCurve();
    ASSERT_TRUE(d.stroke5(pts));
    CStrokeMngr5 mngr(&d.stroke, &d.render5);
    SStrokeParam sp;
    d.paper().strokeMngr5()->getParam(sp);
    mngr.setParam(sp);
    ASSERT_TRUE(canvas.drawStroke(mngr, d.stroke, pts));
    EXPECT_EQ(layerPixels(d.paper()), imagePixels(canvas.layer()));
}

TEST(DocumentStroke, LevelFourEqualsTheOlderStandIn)
{
    for (const SModeCase &c : kModes) {
        SCOPED_TRACE(c.name);
        StrokeDoc d;
        ASSERT_TRUE(d.ready);
        ASSERT_TRUE(switchPaintLevel(d.paper(), ePaintLevel::PAINT_LEVEL_qZ4));
        d.setRenderMode(c.mode, c.type);
        d.stroke.setOpaque(0.6f);
        CStrokeCanvasOlder canvas(96, 80, 0);
        fillBoth(d, canvas.layer());
        const std::vector<SStrokeData> pts = sCurve();
        ASSERT_TRUE(d.stroke4(pts));
        CStrokeMngr mngr(&d.stroke, &d.render4);
        ASSERT_TRUE(canvas.drawStroke4(mngr, d.stroke, pts));
        EXPECT_EQ(layerPixels(d.paper()), imagePixels(canvas.layer()));
    }
}

// The oldest procedure paints every stroke fully opaque: a stroke of opacity 0.5 in the document
// equals the stand-in's at 1.0 (the stand-in run while no level-1 window is current).
TEST(DocumentStroke, LevelOneEqualsTheOlderStandInAndPaintsOpaque)
{
    for (TDrawMode mode : {TDrawMode::DM_PEN, TDrawMode::DM_WC, TDrawMode::DM_ERASE}) {
        SCOPED_TRACE(int(mode));
        StrokeDoc d;
        ASSERT_TRUE(d.ready);
        setDrawProcLevel1(d.paper());
        d.stroke.SetDrawMode(mode);
        d.stroke.SetPenWidth(4);
        d.stroke.SetPenIfSize(true);
        CStrokeCanvasOlder canvas(96, 80, 0);
        fillBoth(d, canvas.layer());
        const std::vector<SStrokeData> pts = sCurve();
        d.stroke.setOpaque(0.5f);
        ASSERT_TRUE(d.stroke12(pts));
        EXPECT_EQ(d.paper().undoMngrEx(), nullptr);

        setCurrentDrawWindow(nullptr);
        d.stroke.setOpaque(1.0f);
        ASSERT_TRUE(canvas.drawStroke1(d.stroke, pts));
        EXPECT_EQ(layerPixels(d.paper()), imagePixels(canvas.layer()));
    }
}

// After every step the display image and the zoom caches equal a whole recomposition with the
// flow image as the stroke's layer.
TEST(DocumentStroke, EveryStepShowsWhatAWholeRecompositionShows)
{
    StrokeDoc d({96, 80}, 2);
    ASSERT_TRUE(d.ready);
    d.setRenderMode(ePenRenderMode::PRMODE_Std, kRenderTypeOneChannel);
    const std::vector<SStrokeData> pts = sCurve(12);
    TPaper &paper = d.paper();
    UpdateVRAM(paper, false, true);
    ASSERT_TRUE(eventStrokeBegin5(paper, d.flow(), d.stroke, pts[0].x, pts[0].y, pts[0].p, true));
    for (size_t i = 1; i < pts.size(); ++i) {
        eventStrokeAdd5(paper, d.flow(), d.stroke, pts[i].x, pts[i].y, pts[i].p, &d.doc.owner,
                        true);
        const std::vector<uint32_t> shown = imagePixels(paper.vram());
        std::vector<std::vector<uint32_t>> caches;
        for (int32_t c = 0; c < TPaper::kZoomCacheCount; ++c)
            caches.push_back(imagePixels(paper.zoomCache(c)));
        composeStrokeOpaque(paper, d.flow(), {0, 0, 96, 80}, paper.ActiveLayer());
        updateZoomCache(paper);
        ASSERT_EQ(shown, imagePixels(paper.vram())) << "step " << i;
        for (int32_t c = 0; c < TPaper::kZoomCacheCount; ++c)
            ASSERT_EQ(caches[size_t(c)], imagePixels(paper.zoomCache(c))) << "cache " << c;
    }
    EXPECT_TRUE(d.doc.owner.nowStroking());
    EXPECT_EQ(d.doc.owner.cntStroking(), int32_t(pts.size() - 1));
    sBox box;
    ASSERT_TRUE(eventStrokeEnd5(paper, d.flow(), d.stroke, &d.doc.owner, box, true));
    EXPECT_FALSE(d.doc.owner.nowStroking());
}

// A lifted pen is drawn smooth + 1 times; a negative smoothing never starts a stroke.
TEST(DocumentStroke, APressureZeroPointIsDrawnSmoothPlusOneTimes)
{
    StrokeDoc d;
    ASSERT_TRUE(d.ready);
    SStrokeParam sp;
    d.paper().strokeMngr5()->getParam(sp);
    sp.smooth = 2;
    d.paper().strokeMngr5()->setParam(sp);
    ASSERT_TRUE(eventStrokeBegin5(d.paper(), d.flow(), d.stroke, 10, 10, 1, false));
    eventStrokeAdd5(d.paper(), d.flow(), d.stroke, 30, 12, 1, &d.doc.owner, false);
    const size_t before = d.doc.owner.paintedRects.size();
    eventStrokeAdd5(d.paper(), d.flow(), d.stroke, 40, 14, 0, &d.doc.owner, false);
    EXPECT_EQ(d.doc.owner.paintedRects.size() - before, 3u);
    sBox box;
    EXPECT_TRUE(eventStrokeEnd5(d.paper(), d.flow(), d.stroke, &d.doc.owner, box, false));

    sp.smooth = -1;
    d.paper().strokeMngr5()->setParam(sp);
    const std::vector<uint32_t> pixels = layerPixels(d.paper());
    const uint32_t length = d.paper().eventMngr().curLength;
    EXPECT_FALSE(eventStrokeBegin5(d.paper(), d.flow(), d.stroke, 10, 10, 1, true));
    const size_t painted = d.doc.owner.paintedRects.size();
    eventStrokeAdd5(d.paper(), d.flow(), d.stroke, 40, 14, 0, &d.doc.owner, true);
    EXPECT_EQ(d.doc.owner.paintedRects.size(), painted);
    EXPECT_FALSE(eventStrokeEnd5(d.paper(), d.flow(), d.stroke, &d.doc.owner, box, true));
    EXPECT_EQ(layerPixels(d.paper()), pixels);
    EXPECT_EQ(d.paper().eventMngr().curLength, length);
}

TEST(DocumentStroke, StrokeUndoRedoRestoresThePixelsAndRecordsTheStroke)
{
    StrokeDoc d;
    ASSERT_TRUE(d.ready);
    TPaper &paper = d.paper();
    const std::vector<uint32_t> before = layerPixels(paper);
    const uint32_t events = paper.eventMngr().eventCnt;
    ASSERT_TRUE(d.stroke5(sCurve()));
    const std::vector<uint32_t> after = layerPixels(paper);
    ASSERT_NE(after, before);
    EXPECT_EQ(paper.eventMngr().eventCnt, events + 1);
    ASSERT_TRUE(paper.undoMngrEx()->canUndo());

    int32_t idx = -1;
    sRect r;
    udUpdateType ut;
    ASSERT_TRUE(paper.layerMngr().doUndo(*paper.undoMngrEx(), idx, r, ut));
    EXPECT_EQ(idx, 0);
    EXPECT_EQ(layerPixels(paper), before);
    ASSERT_TRUE(paper.layerMngr().doRedo(*paper.undoMngrEx(), idx, r, ut));
    EXPECT_EQ(layerPixels(paper), after);
}

// The blocks of two images that read differently somewhere, and those of them that held memory
// in the first.
struct SBlockChange
{
    int changed = 0;
    int changedWithMemory = 0;
};
SBlockChange blockChanges(const CBlockVMTC &before, const CBlockVMTC &after)
{
    SBlockChange c;
    for (int32_t k = 0; k < before.blockCount(); ++k) {
        const SBlockPack &b = before.blockAt(k);
        bool differs = false;
        for (int32_t y = b.box.y; y < b.box.y + b.box.h && !differs; ++y)
            for (int32_t x = b.box.x; x < b.box.x + b.box.w && !differs; ++x)
                differs = before.getColor(x, y) != after.getColor(x, y);
        c.changed += differs;
        c.changedWithMemory += differs && b.commit;
    }
    return c;
}

// A diagonal stroke's box is the whole layer while its line crosses a band of blocks: its undo
// record keeps the former pixels of the blocks the stroke changed and gives memory to no other,
// on a layer of uniform blocks and on one whose every block holds memory. Undo gives back every
// pixel and redo the stroke's, by exchanging blocks and by copying them.
TEST(DocumentStroke, ADiagonalStrokesUndoKeepsTheBlocksItChanged)
{
    struct SCase
    {
        const char *name;
        bool painted;
        bool exchange;
    };
    for (const SCase &c : {SCase{"uniform layer", false, true}, SCase{"painted layer", true, true},
                           SCase{"painted layer, copying undo", true, false}}) {
        SCOPED_TRACE(c.name);
        StrokeDoc d({320, 320});
        ASSERT_TRUE(d.ready);
        TPaper &paper = d.paper();
        paper.undoMngrEx()->setBlockExchange(c.exchange);
        CBlockVMTC &layer = *paper.getLayerData(0)->imageTC;
        if (c.painted) {
            for (int32_t y = 0; y < layer.height(); ++y)
                for (int32_t x = 0; x < layer.width(); ++x)
                    layer.setPixel(x, y, startPixel(x, y));
            paper.setFlow(d.flow(), 0, true);
        }
        const CBlockVMTC before(layer);
        std::vector<SStrokeData> diagonal;
        for (int i = 0; i <= 40; ++i)
            diagonal.push_back({4 + 7.8f * float(i), 4 + 7.8f * float(i), 1.0f});
        ASSERT_TRUE(d.stroke5(diagonal));
        const CBlockVMTC after(layer);
        const SBlockChange change = blockChanges(before, after);
        ASSERT_GT(change.changed, 0);
        ASSERT_LT(change.changed, layer.blockCount() / 3) << "the stroke crosses a band";

        const CUndoData &rec = *paper.undoMngrEx()->getUndoList().getAt(0);
        ASSERT_TRUE(rec.hasImage());
        EXPECT_EQ(rec.getBox().w * rec.getBox().h, layer.width() * layer.height());
        EXPECT_EQ(rec.image->getImageDataBytes(),
                  uint32_t(change.changedWithMemory) * layer.getUnitBytes());

        int32_t idx = -1;
        sRect r;
        udUpdateType ut;
        ASSERT_TRUE(paper.layerMngr().doUndo(*paper.undoMngrEx(), idx, r, ut));
        EXPECT_EQ(undo_test::pixelsOf(layer), undo_test::pixelsOf(before));
        EXPECT_EQ(layer.getImageDataBytes(), before.getImageDataBytes());
        ASSERT_TRUE(paper.layerMngr().doRedo(*paper.undoMngrEx(), idx, r, ut));
        EXPECT_EQ(undo_test::pixelsOf(layer), undo_test::pixelsOf(after));
        ASSERT_TRUE(paper.layerMngr().doUndo(*paper.undoMngrEx(), idx, r, ut));
        EXPECT_EQ(undo_test::pixelsOf(layer), undo_test::pixelsOf(before));
    }
}

// startPixel's colours under alphas of every kind, where the source-over and the alpha-keeping
// puts differ.
uint32_t partlyClear(int32_t x, int32_t y)
{
    return (startPixel(x, y) & 0xFFFFFFu) | uint32_t((x * 5 + y) & 0xFF) << 24;
}

// Under a selection of the whole page (Select All) a stroke's puts skip the mask's look-up, and
// under any other the mask is read a tile's run at a time: the same bytes as the masked puts
// pixel by pixel, for every render mode, through undo and redo. A selection with one unselected
// pixel under the stroke leaves that pixel as it was; a rectangle's edge and a soft edge (a ramp
// of bytes over tiles of their own) cross the stroke. One case is the window's stroke at print
// size: a 400-pixel dab crossing a rectangle's edge on a page of many tiles, where the dabs'
// held rows run to hundreds and the watercolour reads the page between them.
TEST(FastEqualsReference, StrokeUnderASelection)
{
    enum class eShape
    {
        all,
        hole,
        rectangle,
        soft
    };
    struct SMaskCase
    {
        const char *name;
        eShape shape;
        bool keepAlpha; // the layer's transparency protected: the alpha-keeping put
        int32_t scale = 1; // the page, the figures and the line this many times larger
        float radius = 14;
    };
    for (const SMaskCase &m : {SMaskCase{"select all", eShape::all, false},
                               SMaskCase{"select all, transparency kept", eShape::all, true},
                               SMaskCase{"one pixel out", eShape::hole, false},
                               SMaskCase{"a rectangle's edge", eShape::rectangle, false},
                               SMaskCase{"a rectangle's edge, transparency kept",
                                         eShape::rectangle, true},
                               SMaskCase{"a soft edge", eShape::soft, false},
                               SMaskCase{"a 400-pixel dab across a rectangle's edge",
                                         eShape::rectangle, false, 7, 200}}) {
        for (const SModeCase &c : kModes) {
            SCOPED_TRACE(std::string(m.name) + ", " + c.name);
            std::vector<uint32_t> ref, fast;
            for (const bool on : {false, true}) {
                const int32_t k = m.scale;
                StrokeDoc d({160 * k, 120 * k});
                ASSERT_TRUE(d.ready);
                TPaper &paper = d.paper();
                CBlockVMTC &img = *paper.getLayerData(0)->imageTC;
                for (int32_t y = 0; y < img.height(); ++y)
                    for (int32_t x = 0; x < img.width(); ++x)
                        img.setPixel(x, y, partlyClear(x, y));
                paper.setFlow(d.flow(), 0, true);
                d.setRenderMode(c.mode, c.type, {60, 40, 20});
                SPenParam prm;
                initPenParam(prm, m.radius);
                d.render5.changePenParam(prm);
                if (m.shape == eShape::rectangle) {
                    ASSERT_TRUE(eventSelectRect(paper, &d.flow(), 0, {70.0f * k, 0},
                                                {160.0f * k, 120.0f * k},
                                                eMaskAddType::matNew, false));
                } else {
                    ASSERT_TRUE(eventSelectAll(paper, &d.flow(), 0, false));
                }
                CBlockVCH &mask = *paper.getActiveMaskData()->maskTC;
                if (m.shape == eShape::hole)
                    mask.setPixel(55, 47, 0);
                if (m.shape == eShape::soft) {
                    // 0 left of column 56, 255 from column 107, a ramp between.
                    for (int32_t y = 0; y < mask.height(); ++y)
                        for (int32_t x = 0; x < 107; ++x)
                            mask.setPixel(x, y, uint32_t(std::max(0, (x - 56) * 5)));
                    mask.shrinkMemory();
                }
                paper.getLayerData(0)->maskProtected = m.keepAlpha;
                setFullMaskPuts(on);
                const std::vector<uint32_t> before = layerPixels(paper);
                std::vector<SStrokeData> line;
                for (int i = 0; i <= 30; ++i)
                    line.push_back({float(k) * (10 + 4.5f * float(i)),
                                    float(k) * (20 + 2.7f * float(i)),
                                    0.3f + 0.7f * float(i % 5) / 4.0f});
                const bool drawn = d.stroke5(line);
                setFullMaskPuts(true);
                ASSERT_TRUE(drawn);
                (on ? fast : ref) = layerPixels(paper);
                ASSERT_NE(layerPixels(paper), before);
                // The pixel out of the selection is one the stroke paints over otherwise.
                EXPECT_EQ(img.getColor(55 * k, 47 * k) == partlyClear(55 * k, 47 * k),
                          m.shape != eShape::all);
                int32_t idx = -1;
                sRect r;
                udUpdateType ut;
                ASSERT_TRUE(paper.layerMngr().doUndo(*paper.undoMngrEx(), idx, r, ut));
                EXPECT_EQ(layerPixels(paper), before);
                ASSERT_TRUE(paper.layerMngr().doRedo(*paper.undoMngrEx(), idx, r, ut));
                EXPECT_EQ(layerPixels(paper), on ? fast : ref);
            }
            EXPECT_EQ(fast, ref);
        }
    }
}

TEST(DocumentStroke, WithoutUndoNothingIsRecordedOrStocked)
{
    StrokeDoc d;
    ASSERT_TRUE(d.ready);
    TPaper &paper = d.paper();
    const uint32_t length = paper.eventMngr().curLength;
    const std::vector<uint32_t> before = layerPixels(paper);
    ASSERT_TRUE(d.stroke5(sCurve(), false));
    EXPECT_NE(layerPixels(paper), before);
    EXPECT_EQ(paper.eventMngr().curLength, length);
    EXPECT_FALSE(paper.undoMngrEx()->canUndo());
}

// A begin that cannot load its layer records and draws nothing until the next begin.
TEST(DocumentStroke, AFailedBeginRecordsAndDrawsNothing)
{
    StrokeDoc d;
    ASSERT_TRUE(d.ready);
    TPaper &paper = d.paper();
    const uint32_t length = paper.eventMngr().curLength;
    const std::vector<uint32_t> before = layerPixels(paper);
    d.stroke.SetDrawLayer(7);
    EXPECT_FALSE(d.stroke5(sCurve()));
    EXPECT_FALSE(d.stroke12(sCurve()));
    EXPECT_EQ(paper.eventMngr().curLength, length);
    EXPECT_EQ(layerPixels(paper), before);
    EXPECT_FALSE(d.doc.owner.nowStroking());
    d.stroke.SetDrawLayer(0);
    EXPECT_TRUE(d.stroke5(sCurve()));
    EXPECT_GT(paper.eventMngr().curLength, length);
}

// A begin whose work image memory refuses (the layer is larger than the image made so far) is
// refused with the memory warning, never without a word: failing each allocation of the begin in
// turn, it either begins or warns, records nothing and leaves no stroke open.
TEST(DocumentStroke, ABeginWhoseWorkImageRunsShortSaysSo)
{
    using FBegin = bool (*)(TPaper &, TFlowImage &, TStroke &, float, float, float, bool);
    const std::pair<const char *, FBegin> begins[] = {
        {"level 5", eventStrokeBegin5}, {"level 4", eventStrokeBegin4}, {"level 2", eventStrokeBegin}};
    for (const auto &[name, begin] : begins) {
        SCOPED_TRACE(name);
        const auto larger = [](StrokeDoc &d) {
            return d.ready && d.paper().getLayerData(0)->imageTC->Resize(112, 90);
        };
        int64_t allocations = 0;
        {
            StrokeDoc d;
            ASSERT_TRUE(larger(d));
            allocation_failure::arm(0);
            const bool ok = begin(d.paper(), d.flow(), d.stroke, 10, 10, 1, true);
            allocations = allocation_failure::disarm().allocations;
            ASSERT_TRUE(ok);
            ASSERT_EQ(d.flow().image().width(), 112);
        }
        int refused = 0;
        for (int64_t n = 1; n <= allocations; ++n) {
            StrokeDoc d;
            ASSERT_TRUE(larger(d));
            const uint32_t events = d.paper().eventMngr().eventCnt;
            allocation_failure::arm(n);
            const bool ok = begin(d.paper(), d.flow(), d.stroke, 10, 10, 1, true);
            if (allocation_failure::disarm().injected == 0 || ok)
                continue;
            ++refused;
            EXPECT_TRUE(memoryWarningPending()) << "allocation " << n;
            discardMemoryWarning();
            EXPECT_EQ(d.paper().eventMngr().eventCnt, events) << "allocation " << n;
            EXPECT_FALSE(d.doc.owner.nowStroking()) << "allocation " << n;
        }
        EXPECT_GT(refused, 0);
    }
}

bool noSegment(MemPtr &, size_t)
{
    return false;
}

// The bytes a stroke's begin and points take in the stream, and those of its end.
std::pair<uint32_t, uint32_t> strokeBytes(std::span<const SStrokeData> pts)
{
    StrokeDoc d;
    CEventMngr &ev = d.paper().eventMngr();
    const uint32_t start = ev.curLength;
    eventStrokeBegin5(d.paper(), d.flow(), d.stroke, pts[0].x, pts[0].y, pts[0].p, true);
    for (const SStrokeData &sd : pts.subspan(1))
        eventStrokeAdd5(d.paper(), d.flow(), d.stroke, sd.x, sd.y, sd.p, &d.doc.owner, true);
    const uint32_t body = ev.curLength - start;
    sBox box;
    eventStrokeEnd5(d.paper(), d.flow(), d.stroke, &d.doc.owner, box, true);
    return {body, ev.curLength - start - body};
}

// A stroke that runs short (the copy of its pixels into the layer, its end packet or one of its
// point packets) is withdrawn whole: no packet and no undo record stays, the history keeps the
// step that was taken back before it (its redo), the layer keeps its pixels, nowStroking is
// cleared, and its paint does not stay in the work image, where the next, different stroke would
// carry it into the layer.
TEST(DocumentStroke, OutOfMemoryWithdrawsTheStrokeAndLeavesNothingBehind)
{
    enum class eShort
    {
        copy,
        endPacket,
        pointPacket
    };
    const std::vector<SStrokeData> pts = sCurve();
    std::vector<SStrokeData> other = sCurve(12);
    for (SStrokeData &sd : other)
        sd = {sd.y * 0.6f, sd.x * 0.7f, sd.p};
    const auto [body, end] = strokeBytes(pts);
    ASSERT_GT(end, 2u);
    std::vector<uint32_t> otherAlone;
    {
        StrokeDoc ref;
        ASSERT_TRUE(ref.stroke5(other));
        otherAlone = layerPixels(ref.paper());
    }
    for (const eShort at : {eShort::copy, eShort::endPacket, eShort::pointPacket}) {
        SCOPED_TRACE(int(at));
        StrokeDoc d;
        ASSERT_TRUE(d.ready);
        TPaper &paper = d.paper();
        CEventMngr &ev = paper.eventMngr();
        // A stroke drawn and taken back: the history holds one step to redo (but where the
        // stream's end is placed by the packets a stroke takes on a new document).
        const int32_t redo = at == eShort::pointPacket ? 0 : 1;
        if (redo) {
            ASSERT_TRUE(d.stroke5(sCurve(8)));
            int32_t active = 0;
            sRect undone;
            ASSERT_TRUE(eventLayerUndo(paper, &d.flow(), active, undone));
            ASSERT_EQ(paper.undoMngrEx()->getRedoCnt(), 1);
        }
        // Where no segment is to be had, the stream's end is placed so that its segment holds
        // the begin and the points but not the end, or not all the points.
        if (at == eShort::endPacket)
            ev.curLength = ev.topEventPos = ev.limitLen - (body + end / 2 + 1);
        if (at == eShort::pointPacket)
            ev.curLength = ev.topEventPos = ev.limitLen - body / 2;
        const uint32_t length = ev.curLength;
        const uint32_t events = ev.eventCnt;
        const std::vector<uint32_t> before = layerPixels(paper);
        const fptrEventSegAlloc prev =
            setEventSegmentAllocator(at == eShort::copy ? nullptr : noSegment);
        ASSERT_TRUE(eventStrokeBegin5(paper, d.flow(), d.stroke, pts[0].x, pts[0].y, pts[0].p, true));
        for (const SStrokeData &sd : std::span(pts).subspan(1))
            eventStrokeAdd5(paper, d.flow(), d.stroke, sd.x, sd.y, sd.p, &d.doc.owner, true);
        EXPECT_GT(ev.curLength, length);
        sBox box;
        bool ended = false;
        {
            ScopedBlockMemoryLimit none(at == eShort::copy ? 0 : 1 << 30);
            ended = eventStrokeEnd5(paper, d.flow(), d.stroke, &d.doc.owner, box, true);
        }
        setEventSegmentAllocator(prev);
        EXPECT_FALSE(ended);
        // Said once the stroke has unwound.
        EXPECT_TRUE(memoryWarningPending());
        discardMemoryWarning();
        EXPECT_EQ(ev.curLength, length);
        EXPECT_EQ(ev.eventCnt, events);
        EXPECT_TRUE(ev.isRecording());
        EXPECT_EQ(layerPixels(paper), before);
        EXPECT_FALSE(paper.undoMngrEx()->canUndo());
        EXPECT_EQ(paper.undoMngrEx()->getRedoCnt(), redo);
        EXPECT_FALSE(d.doc.owner.nowStroking());
        // Recording goes on: the next stroke is recorded whole, and paints only itself.
        ASSERT_TRUE(d.stroke5(other));
        EXPECT_EQ(ev.eventCnt, events + 1);
        EXPECT_EQ(layerPixels(paper), otherAlone);
    }
}

// An image nib: a grey tip of 8 x 8 pixels whose value falls from its middle to its corners.
std::unique_ptr<CPenShapeObj> imageNib()
{
    TChannel tip(8, 8);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            *tip.seek8(x, y) =
                uint8_t(std::max(0, 255 - 18 * (std::abs(2 * x - 7) + std::abs(2 * y - 7))));
    auto nib = std::make_unique<CPenShapeObj>();
    nib->setData(nullptr, nullptr, nullptr);
    EXPECT_TRUE(nib->setImage(tip, true));
    return nib;
}

// A stroke whose dab cannot have what it needs for memory (its nib map, its rub texture, the
// fall-off rows of the version-5 chords) is withdrawn, never finished with those dabs left out:
// failing each allocation of the stroke in turn, the stroke is either drawn as it is with memory
// to spare or not at all (the layer as it was, the warning noted). What it leaves behind (the
// renderer's maps and caches, the nib's size) serves the next stroke as if it had run whole or
// not at all. The pressure sizes the nib, so that its map is made again along the stroke; each
// run starts on new renderers, so that the first dab makes the fall-off rows. A watercolour dab
// lends the stroke the method's pressure-to-opacity switch while it paints: a withdrawn stroke
// gives it back, or the next fill or stroke would record (and paint with) the lent one; so does a
// one-channel dab its real-time nib shape, which the brush records.
TEST(DocumentStroke, OutOfMemoryInADabWithdrawsTheStrokeOrDrawsItWhole)
{
    struct SCase
    {
        const char *name;
        ePaintLevel level;
        TDrawMode drawMode;
        ePenRenderMode renderMode;
        bool image = false;
        uint8_t renderType = 0;
        std::array<uint16_t, 3> effects{};
    };
    const SCase cases[] = {
        {"level 5, plain nib", ePaintLevel::PAINT_LEVEL_qZ5, TDrawMode::DM_PEN,
         ePenRenderMode::PRMODE_Std},
        {"level 5, image nib", ePaintLevel::PAINT_LEVEL_qZ5, TDrawMode::DM_PEN,
         ePenRenderMode::PRMODE_Std, true},
        {"level 4, plain nib", ePaintLevel::PAINT_LEVEL_qZ4, TDrawMode::DM_PEN,
         ePenRenderMode::PRMODE_Std},
        {"level 4, image nib", ePaintLevel::PAINT_LEVEL_qZ4, TDrawMode::DM_PEN,
         ePenRenderMode::PRMODE_Std, true},
        {"level 4, single rub", ePaintLevel::PAINT_LEVEL_qZ4, TDrawMode::DM_PEN,
         ePenRenderMode::PRMODE_RubSingle},
        {"level 4, double rub", ePaintLevel::PAINT_LEVEL_qZ4, TDrawMode::DM_PEN,
         ePenRenderMode::PRMODE_RubDouble},
        {"level 2, rub pen", ePaintLevel::PAINT_LEVEL_qZ2, TDrawMode::DM_RUBPEN,
         ePenRenderMode::PRMODE_Std},
        {"level 4, watercolour", ePaintLevel::PAINT_LEVEL_qZ4, TDrawMode::DM_PEN,
         ePenRenderMode::PRMODE_WC},
        {"level 5, watercolour", ePaintLevel::PAINT_LEVEL_qZ5, TDrawMode::DM_PEN,
         ePenRenderMode::PRMODE_WC},
        {"level 4, one channel", ePaintLevel::PAINT_LEVEL_qZ4, TDrawMode::DM_PEN,
         ePenRenderMode::PRMODE_Std, false, kRenderTypeOneChannel},
        // The window's column sums grow with the nib: a dab they could not grow for was left
        // out of a stroke that then answered done.
        {"level 4, blur", ePaintLevel::PAINT_LEVEL_qZ4, TDrawMode::DM_PEN,
         ePenRenderMode::PRMODE_Blur, false, 0, {80, 0, 0}},
    };
    const std::vector<SStrokeData> pts = sCurve(12);
    std::vector<SStrokeData> next = sCurve(6);
    for (SStrokeData &sd : next)
        sd = {sd.y * 0.9f, sd.x * 0.8f, sd.p};
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<CPenShapeObj> nib = c.image ? imageNib() : nullptr;
        const auto draw = [&](StrokeDoc &d, std::span<const SStrokeData> p) {
            switch (c.level) {
            case ePaintLevel::PAINT_LEVEL_qZ2:
                return d.stroke12(p);
            case ePaintLevel::PAINT_LEVEL_qZ4:
                return d.stroke4(p);
            default:
                return d.stroke5(p);
            }
        };
        const auto prepared = [&](StrokeDoc &d) {
            for (int32_t y = 0; y < 80; ++y)
                for (int32_t x = 0; x < 96; ++x)
                    d.paper().getLayerData(0)->imageTC->setPixel(x, y, startPixel(x, y));
            d.paper().setFlow(d.flow(), 0, true);
            d.setRenderMode(c.renderMode, c.renderType, c.effects);
            d.stroke.SetDrawMode(c.drawMode);
            d.stroke.SetPenWidth(6);
            d.stroke.SetPenIfSize(true);
            d.stroke.m_penIfTrans = false;
            SStrokeParam sp;
            d.paper().strokeMngr5()->getParam(sp);
            sp.enbPrsRadius = true;
            sp.enbPrsOpaque = true;
            d.paper().strokeMngr5()->setParam(sp);
            d.paper().strokeMngr4()->getParam(sp);
            sp.enbPrsRadius = true;
            sp.enbPrsOpaque = true;
            d.paper().strokeMngr4()->setParam(sp);
            SPenParam prm;
            initPenParam(prm, 5);
            prm.radiusMin = 0; // the smallest nib at pressure 0
            d.render4.changePenParam(prm);
            d.render5.changePenParam(prm);
            if (nib) {
                nib->changeZoom(100);
                d.render4.setPenShapeObj(nib.get(), false, false, false);
                d.render5.setPenShapeObj(nib.get(), false, false, false);
            }
            return switchPaintLevel(d.paper(), c.level);
        };
        SSweepBaseline base;
        ASSERT_NO_FATAL_FAILURE(takeSweepBaseline(prepared, draw, pts, next, base));
        const auto &[before, drawn, nextAlone, nextAfter, allocations] = base;
        int withdrawn = 0;
        for (int64_t n = 1; n <= allocations; ++n) {
            StrokeDoc d;
            ASSERT_TRUE(d.ready && prepared(d));
            allocation_failure::arm(n);
            const bool ok = draw(d, pts);
            if (allocation_failure::disarm().injected == 0)
                continue;
            const bool warned = memoryWarningPending();
            discardMemoryWarning();
            if (ok) {
                ASSERT_EQ(layerPixels(d.paper()), drawn) << "allocation " << n;
            } else {
                ++withdrawn;
                ASSERT_EQ(layerPixels(d.paper()), before) << "allocation " << n;
                ASSERT_TRUE(warned) << "allocation " << n;
                EXPECT_FALSE(d.doc.owner.nowStroking());
                EXPECT_FALSE(d.stroke.m_penIfTrans) << "allocation " << n;
                EXPECT_EQ(d.render4.getRenderAttrRef().shapeMode, ePenShapeMode::PSMODE_Std)
                    << "allocation " << n;
            }
            ASSERT_TRUE(draw(d, next)) << "allocation " << n;
            ASSERT_EQ(layerPixels(d.paper()), ok ? nextAfter : nextAlone) << "allocation " << n;
        }
        EXPECT_GT(withdrawn, 0);
    }
}

// A stroke whose begin memory refuses (its record, or its work image) leaves the renderers as if
// it had never been tried: the person then sizes the image nib, a later stroke is withdrawn for
// want of memory before it draws (its work image cannot grow), and the next stroke records the
// nib at the person's size, as in a session where the refused stroke was never tried. Failing
// each allocation of the begin in turn, at levels 4 and 5.
TEST(DocumentStroke, ARefusedBeginLeavesTheImageNibsSizeToThePerson)
{
    struct SCase
    {
        const char *name;
        ePaintLevel level;
    };
    const SCase cases[] = {{"level 4", ePaintLevel::PAINT_LEVEL_qZ4},
                           {"level 5", ePaintLevel::PAINT_LEVEL_qZ5}};
    const std::vector<SStrokeData> pts = sCurve(6);
    const auto recorded = [](const CEventMngr &ev) {
        std::vector<uint8_t> bytes(ev.curLength);
        ev.readDataEx(0, bytes.data(), ev.curLength);
        return bytes;
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<CPenShapeObj> nib = imageNib();
        const auto begin = [&](StrokeDoc &d) {
            return c.level == ePaintLevel::PAINT_LEVEL_qZ4
                       ? eventStrokeBegin4(d.paper(), d.flow(), d.stroke, pts[0].x, pts[0].y,
                                           pts[0].p, true)
                       : eventStrokeBegin5(d.paper(), d.flow(), d.stroke, pts[0].x, pts[0].y,
                                           pts[0].p, true);
        };
        const auto prepared = [&](StrokeDoc &d) {
            nib->changeZoom(100);
            d.render4.setPenShapeObj(nib.get(), false, false, false);
            d.render5.setPenShapeObj(nib.get(), false, false, false);
            return d.ready && switchPaintLevel(d.paper(), c.level);
        };
        // The person's nib size, a stroke withdrawn before it draws, then a whole stroke.
        const auto goOn = [&](StrokeDoc &d) {
            nib->changeZoom(150);
            ASSERT_TRUE(d.paper().getLayerData(0)->imageTC->Resize(112, 90));
            const uint32_t abandoned = d.paper().m_strokesAbandoned;
            allocation_failure::arm(1, allocation_failure::eFailMode::fromThenOn);
            const bool began = begin(d);
            allocation_failure::disarm();
            ASSERT_FALSE(began);
            ASSERT_EQ(d.paper().m_strokesAbandoned, abandoned + 1);
            discardMemoryWarning();
            ASSERT_TRUE(c.level == ePaintLevel::PAINT_LEVEL_qZ4 ? d.stroke4(pts) : d.stroke5(pts));
        };
        std::vector<uint8_t> untried;
        {
            StrokeDoc d;
            const ScopedPaperAppHooks withNib(&d.stroke, &d.render4, &d.render5, nib.get(),
                                              nullptr);
            ASSERT_TRUE(prepared(d));
            ASSERT_NO_FATAL_FAILURE(goOn(d));
            untried = recorded(d.paper().eventMngr());
        }
        int64_t allocations = 0;
        {
            StrokeDoc d;
            const ScopedPaperAppHooks withNib(&d.stroke, &d.render4, &d.render5, nib.get(),
                                              nullptr);
            ASSERT_TRUE(prepared(d));
            allocation_failure::arm(0);
            const bool began = begin(d);
            allocations = allocation_failure::disarm().allocations;
            ASSERT_TRUE(began);
        }
        int refusedByTheRecord = 0;
        for (int64_t n = 1; n <= allocations; ++n) {
            StrokeDoc d;
            const ScopedPaperAppHooks withNib(&d.stroke, &d.render4, &d.render5, nib.get(),
                                              nullptr);
            ASSERT_TRUE(prepared(d));
            const uint32_t abandoned = d.paper().m_strokesAbandoned;
            allocation_failure::arm(n);
            const bool began = begin(d);
            if (allocation_failure::disarm().injected == 0 || began)
                continue;
            discardMemoryWarning();
            if (d.paper().m_strokesAbandoned == abandoned)
                ++refusedByTheRecord;
            ASSERT_NO_FATAL_FAILURE(goOn(d)) << "allocation " << n;
            EXPECT_EQ(nib->zoomRate, 150) << "allocation " << n;
            EXPECT_TRUE(recorded(d.paper().eventMngr()) == untried)
                << "the recording differs, allocation " << n;
        }
        EXPECT_GT(refusedByTheRecord, 0);
    }
}

// Row dabs held by a CDabRowBatch5 while memory runs short at each allocation in turn (once, and
// from then on), on four threads: a dab the batch has no room for is put at once, after the held
// ones; rows read through the batch are put, with every held dab, when their lists cannot be had;
// the batch's end puts what is held without new memory, and nothing is thrown (not even while
// unwinding). The canvas and the rows read are those of dab-by-dab painting.
TEST(DocumentStroke, HeldDabsThatRunShortArePutAsDabByDab)
{
    using allocation_failure::eFailMode;
    setWorkThreads(4);
    (void)workThreads(); // the pool is made before memory runs short, as at start-up
    initStrokePixelProcs();
    gStrokeColorPut = pixelPutOver;
    const auto distance = makeDistanceTable();
    CGradeMapObj5 map(1024);
    SGradeMapParam grade;
    grade.flatRate = 400;
    map.setParam(grade);
    const sSize size{97, 110};
    struct SStep
    {
        SDabRaster5 dab;
        int32_t readY; // a row read after the dab, or -1
    };
    std::vector<SStep> steps;
    for (int i = 0; i < 120; ++i) {
        const float r = 2.0f + float((i * 7) % 13);
        SPenParam prm;
        initPenParam(prm, r);
        prm.degree = (i * 379) % 3600;
        SStep st{};
        st.dab.fp = calcFootprint5(prm, r);
        st.dab.fp.cols = false;
        st.dab.x = -6.0f + 0.9f * float(i);
        st.dab.y = float((i * 37) % 120) - 5.0f;
        st.dab.pres = 0.25f + float(i % 5) * 0.15f;
        st.dab.color = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
        st.dab.map = &map;
        st.dab.distance = distance.get();
        st.dab.holdable = true;
        st.readY = i % 4 == 1 ? std::clamp(int32_t(st.dab.y), 0, size.y - 1) : -1;
        steps.push_back(st);
    }
    const auto paint = [&](TMTC &img, CDabAlphaCache5 *alphas, std::vector<uint32_t> &seen) {
        for (SStep st : steps) {
            st.dab.alphas = alphas;
            rasterDabRows5(img, st.dab);
            if (st.readY < 0)
                continue;
            flushHeldDabRows(img, st.readY, st.readY + 1);
            const allocation_failure::ScopedUncounted own;
            for (int32_t x = 0; x < size.x; x += 5)
                seen.push_back(img.getColor(x, st.readY));
        }
    };
    std::vector<uint32_t> plainSeen;
    TMTC plain(size.x, size.y);
    plain.fillAll(0x60C08020);
    paint(plain, nullptr, plainSeen);
    const std::vector<uint32_t> painted = imagePixels(plain);
    // The fall-off rows are had before: a cache that memory refuses is the stroke's to meet.
    CDabAlphaCache5 cache;
    ASSERT_TRUE(cache.prepare(map, *distance));
    cache.fillAll();
    int64_t allocations = 0;
    {
        TMTC img(size.x, size.y);
        img.fillAll(0x60C08020);
        std::vector<uint32_t> seen;
        allocation_failure::arm(0);
        {
            CDabRowBatch5 batch;
            paint(img, &cache, seen);
        }
        allocations = allocation_failure::disarm().allocations;
        ASSERT_EQ(seen, plainSeen);
        ASSERT_EQ(imagePixels(img), painted);
    }
    ASSERT_GT(allocations, 0);
    for (const eFailMode mode : {eFailMode::once, eFailMode::fromThenOn}) {
        SCOPED_TRACE(mode == eFailMode::once ? "once" : "from then on");
        for (int64_t n = 1; n <= allocations; ++n) {
            TMTC img(size.x, size.y);
            img.fillAll(0x60C08020);
            std::vector<uint32_t> seen;
            seen.reserve(plainSeen.size());
            bool threw = false;
            allocation_failure::arm(n, mode);
            try {
                CDabRowBatch5 batch;
                paint(img, &cache, seen);
            } catch (const std::bad_alloc &) {
                threw = true;
            }
            allocation_failure::disarm();
            ASSERT_FALSE(threw) << "allocation " << n;
            ASSERT_EQ(seen, plainSeen) << "allocation " << n;
            ASSERT_EQ(imagePixels(img), painted) << "allocation " << n;
        }
    }
    initStrokePixelProcs();
    setWorkThreads(0);
}

// A stroke played as the replay plays a packet of points, its dabs held by a show batch and put
// at the batch's end, that runs short at each allocation in turn (once, and from then on) is
// drawn whole or withdrawn whole; the batch's end neither throws nor ends the program. A dab the
// batch has no room for is put at once, after the held ones; the end puts what is held without
// new memory. A broad watercolour's samples read their rows through the batch, whose row lists
// memory may refuse too.
TEST(DocumentStroke, OutOfMemoryUnderAShowBatchDrawsTheStrokeWholeOrWithdrawsIt)
{
    using allocation_failure::eFailMode;
    struct SCase
    {
        const char *name;
        ePenRenderMode mode;
        std::array<uint16_t, 3> effects;
        float radius;
    };
    const SCase cases[] = {
        {"colour", ePenRenderMode::PRMODE_Std, {}, 5},
        {"broad watercolour", ePenRenderMode::PRMODE_WC, {30, 40, 3}, 18},
    };
    const std::vector<SStrokeData> pts = sCurve(10);
    std::vector<SStrokeData> next = sCurve(6);
    for (SStrokeData &sd : next)
        sd = {sd.y * 0.9f, sd.x * 0.8f, sd.p};
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        const auto prepared = [&](StrokeDoc &d) {
            if (!d.ready)
                return false;
            for (int32_t y = 0; y < 80; ++y)
                for (int32_t x = 0; x < 96; ++x)
                    d.paper().getLayerData(0)->imageTC->setPixel(x, y, startPixel(x, y));
            d.paper().setFlow(d.flow(), 0, true);
            SPenParam prm;
            initPenParam(prm, c.radius);
            d.render5.changePenParam(prm);
            d.setRenderMode(c.mode, 0, c.effects);
            UpdateVRAM(d.paper(), false, true);
            return true;
        };
        const auto draw = [](StrokeDoc &d, std::span<const SStrokeData> p) {
            TPaper &paper = d.paper();
            if (!eventStrokeBegin5(paper, d.flow(), d.stroke, p[0].x, p[0].y, p[0].p, true))
                return false;
            {
                CStrokeShowBatch batch(paper);
                for (const SStrokeData &sd : p.subspan(1))
                    eventStrokeAdd5(paper, d.flow(), d.stroke, sd.x, sd.y, sd.p, &d.doc.owner, true);
                eventStrokeAdd5(paper, d.flow(), d.stroke, p.back().x, p.back().y, 0, &d.doc.owner,
                                true);
            }
            sBox box;
            return eventStrokeEnd5(paper, d.flow(), d.stroke, &d.doc.owner, box, true);
        };
        SSweepBaseline base;
        ASSERT_NO_FATAL_FAILURE(takeSweepBaseline(prepared, draw, pts, next, base));
        const auto &[before, drawn, nextAlone, nextAfter, allocations] = base;
        for (const eFailMode mode : {eFailMode::once, eFailMode::fromThenOn}) {
            SCOPED_TRACE(mode == eFailMode::once ? "once" : "from then on");
            int withdrawn = 0, whole = 0;
            for (int64_t n = 1; n <= allocations; ++n) {
                StrokeDoc d;
                ASSERT_TRUE(prepared(d));
                const uint32_t events = d.paper().eventMngr().eventCnt;
                allocation_failure::arm(n, mode);
                const bool ok = draw(d, pts);
                if (allocation_failure::disarm().injected == 0)
                    continue;
                const bool warned = memoryWarningPending();
                discardMemoryWarning();
                if (ok) {
                    ++whole;
                    ASSERT_EQ(layerPixels(d.paper()), drawn) << "allocation " << n;
                    EXPECT_EQ(d.paper().eventMngr().eventCnt, events + 1) << "allocation " << n;
                } else {
                    ++withdrawn;
                    ASSERT_EQ(layerPixels(d.paper()), before) << "allocation " << n;
                    ASSERT_TRUE(warned) << "allocation " << n;
                    EXPECT_EQ(d.paper().eventMngr().eventCnt, events) << "allocation " << n;
                    EXPECT_FALSE(d.doc.owner.nowStroking()) << "allocation " << n;
                }
                ASSERT_TRUE(draw(d, next)) << "allocation " << n;
                ASSERT_EQ(layerPixels(d.paper()), ok ? nextAfter : nextAlone) << "allocation " << n;
            }
            EXPECT_GT(withdrawn, 0);
            if (mode == eFailMode::once) {
                EXPECT_GT(whole, 0);
            }
        }
    }
}

// A level-1 document keeps its undo in each layer's own history. A stroke withdrawn for memory
// (at each allocation in turn, once and from then on) takes its record back from that history
// whole: the undo steps and the step to redo stay as they were, and the next undo takes the layer
// back past the earlier stroke. A stroke made whole adds its step and drops the redo; one whose
// record memory refused takes the layer's history with it, never leaving a step without its
// record.
TEST(DocumentStroke, OutOfMemoryAtLevelOneLeavesTheLayersOwnHistoryAsItWas)
{
    using allocation_failure::eFailMode;
    // The earlier strokes stay in the first block, so that the copy of the stroke swept takes
    // blocks of its own after its record is stocked.
    std::vector<SStrokeData> first = sCurve(8), taken = sCurve(6);
    for (SStrokeData &sd : first)
        sd = {sd.x * 0.3f, sd.y * 0.3f, sd.p};
    for (SStrokeData &sd : taken)
        sd = {sd.y * 0.3f, sd.x * 0.3f, sd.p};
    const std::vector<SStrokeData> pts = sCurve(12);
    std::vector<uint32_t> initial;
    // A level-1 layer with a history: one stroke to undo, one taken back to redo.
    const auto prepared = [&](StrokeDoc &d) {
        if (!d.ready)
            return false;
        setDrawProcLevel1(d.paper());
        CLayerData &ld = *d.paper().getLayerData(0);
        ld.undoMngr = std::make_unique<CUndoMngr>(8, 8);
        d.stroke.SetPenWidth(4);
        initial = layerPixels(d.paper());
        int32_t active = 0;
        sRect undone;
        return d.stroke12(first) && d.stroke12(taken) &&
               eventLayerUndo(d.paper(), &d.flow(), active, undone) &&
               ld.undoMngr->getUndoCnt() == 1 && ld.undoMngr->getRedoCnt() == 1;
    };
    const auto history = [](StrokeDoc &d) { return d.paper().getLayerData(0)->undoMngr.get(); };
    std::vector<uint32_t> before, drawn;
    int64_t allocations = 0;
    {
        StrokeDoc d;
        ASSERT_TRUE(prepared(d));
        before = layerPixels(d.paper());
        allocation_failure::arm(0);
        const bool ok = d.stroke12(pts);
        allocations = allocation_failure::disarm().allocations;
        ASSERT_TRUE(ok);
        drawn = layerPixels(d.paper());
        ASSERT_NE(drawn, before);
        EXPECT_EQ(history(d)->getUndoCnt(), 2);
        EXPECT_EQ(history(d)->getRedoCnt(), 0);
    }
    ASSERT_GT(allocations, 0);
    for (const eFailMode mode : {eFailMode::once, eFailMode::fromThenOn}) {
        SCOPED_TRACE(mode == eFailMode::once ? "once" : "from then on");
        int withdrawn = 0;
        for (int64_t n = 1; n <= allocations; ++n) {
            StrokeDoc d;
            ASSERT_TRUE(prepared(d));
            allocation_failure::arm(n, mode);
            const bool ok = d.stroke12(pts);
            if (allocation_failure::disarm().injected == 0)
                continue;
            const bool warned = memoryWarningPending();
            discardMemoryWarning();
            const CUndoMngr &um = *history(d);
            if (ok) {
                ASSERT_EQ(layerPixels(d.paper()), drawn) << "allocation " << n;
                // Its step with its record, or (the record refused, said) no step at all.
                if (um.getUndoCnt() == 2) {
                    EXPECT_EQ(um.getRedoCnt(), 0) << "allocation " << n;
                } else {
                    EXPECT_TRUE(warned) << "allocation " << n;
                    EXPECT_FALSE(um.canUndo()) << "allocation " << n;
                    EXPECT_FALSE(um.canRedo()) << "allocation " << n;
                }
                continue;
            }
            ++withdrawn;
            ASSERT_EQ(layerPixels(d.paper()), before) << "allocation " << n;
            EXPECT_TRUE(warned) << "allocation " << n;
            ASSERT_EQ(um.getUndoCnt(), 1) << "allocation " << n;
            ASSERT_EQ(um.getRedoCnt(), 1) << "allocation " << n;
            int32_t active = 0;
            sRect undone;
            ASSERT_TRUE(eventLayerUndo(d.paper(), &d.flow(), active, undone)) << "allocation " << n;
            EXPECT_EQ(layerPixels(d.paper()), initial) << "allocation " << n;
        }
        EXPECT_GT(withdrawn, 0);
    }
}

} // namespace

namespace {

// The selection delete's blit: the layer box back into the flow image, then the layer mode's
// background through the coverage, erasing alpha unless the stroke protects transparency; the
// colour put is the stroke's again afterwards.
TEST(DocumentStroke, FlowBltAlphaEraseMask)
{
    for (bool protect : {false, true}) {
        SCOPED_TRACE(protect);
        StrokeDoc d({32, 24});
        ASSERT_TRUE(d.ready);
        CLayerData &ld = *d.paper().getLayerData(0);
        ld.imageTC->maskImage({0, 0, 32, 24}, 0xFFFFFFFF, 0xFF336699);
        d.paper().setFlow(d.flow(), 0, true);
        d.flow().image().fillAll(0xFF000000); // stale flow pixels are replaced over the box
        sBox cov{4, 4, 8, 8};
        d.flow().alpha().fillBox(cov, 255);
        d.stroke.m_bProtectMask = protect;
        gStrokeColorPut = protect ? pixelPutAlpha : pixelPutOver;
        const fptrPixelPut4core put = gStrokeColorPut;
        flowBltAlphaEraseMask(d.paper(), d.flow(), d.stroke, {0, 0, 16, 16});
        EXPECT_EQ(gStrokeColorPut, put);
        const uint32_t inside = d.flow().image().getColor(6, 6);
        const uint32_t outside = d.flow().image().getColor(14, 14);
        EXPECT_EQ(outside, 0xFF336699u);
        EXPECT_EQ(inside, protect ? 0xFFFFFFFFu : 0x00336699u);
        EXPECT_EQ(d.flow().image().getColor(20, 20), 0xFF000000u); // outside the box
    }
}

} // namespace

// ---- showing a batch of steps against showing each

// A batch shows once what its steps gathered: after each batch the display image and every zoom
// cache equal a whole recomposition (as after every shown step), the layer ends as a stroke shown
// step by step leaves it, and the window is painted once per batch over every box it gathered.
// A broad watercolour's dabs are held too while each one samples what the earlier ones painted
// (a narrow one's are put at once).
TEST(FastEqualsReference, StrokeShowBatch)
{
    struct SCase
    {
        const char *name;
        ePenRenderMode mode;
        uint8_t type;
        bool canvasShown;
        size_t batch;
        std::array<uint16_t, 3> effects = {};
        float radius = 5;
    };
    const SCase cases[] = {
        {"colour, batches of 16", ePenRenderMode::PRMODE_Std, kRenderTypeVersion5, true, 16},
        {"coverage, batches of 5", ePenRenderMode::PRMODE_Std, kRenderTypeOneChannel, true, 5},
        {"colour, canvas hidden, batches of 3", ePenRenderMode::PRMODE_Std, kRenderTypeVersion5,
         false, 3},
        {"coverage, batches of 1", ePenRenderMode::PRMODE_Std, kRenderTypeOneChannel, true, 1},
        {"watercolour, every effect, batches of 16", ePenRenderMode::PRMODE_WC,
         kRenderTypeVersion5, true, 16, {30, 40, 3}},
        {"watercolour, strong pull, batches of 40", ePenRenderMode::PRMODE_WC,
         kRenderTypeVersion5, false, 40, {0, 100, 1}},
        {"broad watercolour, every effect, batches of 16", ePenRenderMode::PRMODE_WC,
         kRenderTypeVersion5, true, 16, {30, 40, 3}, 18},
        {"broad watercolour, strong pull, batches of 40", ePenRenderMode::PRMODE_WC,
         kRenderTypeVersion5, false, 40, {0, 100, 1}, 24},
    };
    const auto setNib = [](StrokeDoc &d, float radius) {
        SPenParam prm;
        initPenParam(prm, radius);
        d.render5.changePenParam(prm);
    };
    // The curve runs off the right and bottom edges of a canvas of odd sides.
    std::vector<SStrokeData> pts = sCurve(40);
    for (SStrokeData &sd : pts)
        sd = {sd.x * 1.2f, sd.y * 1.3f, sd.p};
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> plainLayer;
        {
            StrokeDoc d({97, 61}, 2);
            ASSERT_TRUE(d.ready);
            setNib(d, c.radius);
            d.setRenderMode(c.mode, c.type, c.effects);
            d.paper().bVisCanvasCol = c.canvasShown;
            UpdateVRAM(d.paper(), false, true);
            ASSERT_TRUE(d.stroke5(pts, false));
            plainLayer = layerPixels(d.paper(), d.paper().ActiveLayer());
        }
        StrokeDoc d({97, 61}, 2);
        ASSERT_TRUE(d.ready);
        setNib(d, c.radius);
        d.setRenderMode(c.mode, c.type, c.effects);
        TPaper &paper = d.paper();
        paper.bVisCanvasCol = c.canvasShown;
        UpdateVRAM(paper, false, true);
        ASSERT_TRUE(eventStrokeBegin5(paper, d.flow(), d.stroke, pts[0].x, pts[0].y, pts[0].p,
                                      false));
        for (size_t i = 1; i < pts.size(); i += c.batch) {
            const int32_t parts = d.doc.owner.eraseGhostCount;
            {
                CStrokeShowBatch batch(paper);
                for (size_t k = i; k < std::min(pts.size(), i + c.batch); ++k)
                    eventStrokeAdd5(paper, d.flow(), d.stroke, pts[k].x, pts[k].y, pts[k].p,
                                    &d.doc.owner, false);
                EXPECT_EQ(d.doc.owner.eraseGhostCount, parts);
            }
            EXPECT_LE(d.doc.owner.eraseGhostCount, parts + 1);
            const std::vector<uint32_t> shown = imagePixels(paper.vram());
            std::vector<std::vector<uint32_t>> caches;
            for (int32_t z = 0; z < TPaper::kZoomCacheCount; ++z)
                caches.push_back(imagePixels(paper.zoomCache(z)));
            if (c.canvasShown)
                composeStrokeOpaque(paper, d.flow(), {0, 0, 97, 61}, paper.ActiveLayer());
            else
                composeStrokeTransparent(paper, d.flow(), {0, 0, 97, 61}, paper.ActiveLayer());
            updateZoomCache(paper);
            ASSERT_EQ(shown, imagePixels(paper.vram())) << "point " << i;
            for (int32_t z = 0; z < TPaper::kZoomCacheCount; ++z)
                ASSERT_EQ(caches[size_t(z)], imagePixels(paper.zoomCache(z))) << "cache " << z;
        }
        eventStrokeAdd5(paper, d.flow(), d.stroke, pts.back().x, pts.back().y, 0, &d.doc.owner,
                        false);
        sBox box;
        ASSERT_TRUE(eventStrokeEnd5(paper, d.flow(), d.stroke, &d.doc.owner, box, false));
        EXPECT_EQ(layerPixels(paper, paper.ActiveLayer()), plainLayer);
    }
}

namespace {

// An eraser at full strength clears what it passes over: no pixel under the middle of a broad
// eraser keeps a trace of alpha after a few passes, at every paint level.
TEST(DocumentStroke, AFullStrengthEraserClearsToTransparent)
{
    struct SLevel
    {
        const char *name;
        int level;
    };
    for (const SLevel &lv : {SLevel{"level 5", 5}, SLevel{"level 4", 4}, SLevel{"level 2", 2}}) {
        SCOPED_TRACE(lv.name);
        StrokeDoc d({120, 90});
        ASSERT_TRUE(d.ready);
        SPenParam prm;
        initPenParam(prm, 5);
        prm.radius = 2000; // a 40 px nib
        d.render5.changePenParam(prm);
        d.render4.changePenParam(prm);
        d.setRenderMode(ePenRenderMode::PRMODE_Erase);
        d.stroke.setOpaque(1.0f);
        if (lv.level == 4) {
            ASSERT_TRUE(switchPaintLevel(d.paper(), ePaintLevel::PAINT_LEVEL_qZ4));
        }
        if (lv.level == 2) {
            ASSERT_TRUE(switchPaintLevel(d.paper(), ePaintLevel::PAINT_LEVEL_qZ2));
            d.stroke.SetDrawMode(TDrawMode::DM_ERASE);
            d.stroke.SetPenWidth(20);
        }
        CLayerData &ld = *d.paper().getLayerData(0);
        ld.imageTC->maskImage({0, 0, 120, 90}, 0xFFFFFFFF, 0xFF336699);
        d.paper().setFlow(d.flow(), 0, true);
        std::vector<SStrokeData> pts;
        for (int i = 0; i <= 40; ++i)
            pts.push_back({20.0f + 2.0f * float(i), 45.0f, 1.0f});
        for (int pass = 0; pass < 4; ++pass) {
            const bool ok = lv.level == 5   ? d.stroke5(pts)
                            : lv.level == 4 ? d.stroke4(pts)
                                            : d.stroke12(pts);
            ASSERT_TRUE(ok);
        }
        int32_t left = 0;
        for (int32_t y = 40; y < 50; ++y)
            for (int32_t x = 30; x < 90; ++x)
                left += sBGRA{.all = ld.imageTC->getColor(x, y)}.A != 0;
        EXPECT_EQ(left, 0) << "alpha at the middle " << int(sBGRA{.all = ld.imageTC->getColor(60, 45)}.A);
    }
}

} // namespace

namespace {

// Live strokes erase fully; a replay takes the rounding of the version that recorded it: up to
// 5.104 the older one, which leaves alpha 1.
TEST(DocumentStrokeLiveReplay, TheEraserRoundingFollowsTheRecordingsVersion)
{
    const struct
    {
        bool playing;
        uint16_t minor;
        bool full;
    } cases[] = {{false, 104, true}, {true, 104, false}, {true, 103, false}, {true, 105, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.playing) + " 5." + std::to_string(c.minor));
        HeadlessDocument doc;
        ASSERT_TRUE(doc.paper && setupHeadlessPaper(*doc.paper, {16, 16}, 0xFFFFFF, 1));
        SEvAppStat st{};
        st.verMajor = 5;
        st.verMinor = c.minor;
        doc.paper->eventMngr().storeStatusValue(enbAppStat, &st, sizeof st);
        doc.owner.eventPlaying = c.playing;
        gEraseRemovesRoundedUp = !c.full;
        selectEraseRounding(*doc.paper);
        EXPECT_EQ(gEraseRemovesRoundedUp, c.full);
        // Without a recorded version (the oldest recordings) a replay keeps the older rounding.
        doc.paper->eventMngr().evEnbStat.remove(enbAppStat);
        selectEraseRounding(*doc.paper);
        EXPECT_EQ(gEraseRemovesRoundedUp, !c.playing);
        doc.owner.eventPlaying = false;
    }
    gEraseRemovesRoundedUp = true;
}

} // namespace

namespace {

// The work image keeps the size of the largest layer it ever held, and its pixels beyond a
// smaller layer are whatever that layer left there. A stroke across the smaller layer's edge
// must paint as on a work image that never held anything else: dabs clip at the layer's edge
// and watercolour and blur read nothing beyond it. (A replay never repeats an undone layer
// turn, so a work image grown by one would make the live stroke differ from its replay.)
TEST(DocumentStroke, AStrokeAcrossTheLayersEdgeIgnoresWhatTheWorkImageHeldBeyondIt)
{
    struct SCase
    {
        const char *name;
        int level;
        ePenRenderMode mode;
    };
    const SCase cases[] = {
        {"level 5 normal", 5, ePenRenderMode::PRMODE_Std},
        {"level 5 watercolour", 5, ePenRenderMode::PRMODE_WC},
        {"level 4 watercolour", 4, ePenRenderMode::PRMODE_WC},
        {"level 4 blur", 4, ePenRenderMode::PRMODE_Blur},
        {"level 2 pen", 2, ePenRenderMode::PRMODE_Std},
    };
    std::vector<SStrokeData> pts;
    for (int i = 0; i <= 24; ++i)
        pts.push_back({30.0f + float(i), 8.0f + 1.5f * float(i), 0.4f + 0.025f * float(i)});
    auto draw = [&](const SCase &c, bool grownBefore) {
        StrokeDoc d({48, 40}, 2);
        if (!d.ready)
            return std::vector<uint32_t>{};
        SPenParam prm;
        initPenParam(prm, 5);
        prm.radius = 600;
        d.render5.changePenParam(prm);
        d.render4.changePenParam(prm);
        d.setRenderMode(c.mode);
        d.stroke.setOpaque(0.8f);
        d.stroke.SetPenWidth(12);
        CLayerData &small = *d.paper().getLayerData(0);
        for (int32_t y = 0; y < small.imageTC->height(); ++y)
            for (int32_t x = 0; x < small.imageTC->width(); ++x)
                small.imageTC->setPixel(x, y, startPixel(x, y));
        if (grownBefore) {
            // A larger layer held first: the work image grows and keeps its pixels.
            CLayerData &large = *d.paper().getLayerData(1);
            if (!large.imageTC->Resize(80, 72))
                return std::vector<uint32_t>{};
            large.imageTC->maskImage({0, 0, 80, 72}, 0xFFFFFFFF, 0xFF10E040);
            d.paper().setFlow(d.flow(), 1, true);
        }
        d.paper().setFlow(d.flow(), 0, true);
        if (c.level == 4 && !switchPaintLevel(d.paper(), ePaintLevel::PAINT_LEVEL_qZ4))
            return std::vector<uint32_t>{};
        if (c.level == 2) {
            if (!switchPaintLevel(d.paper(), ePaintLevel::PAINT_LEVEL_qZ2))
                return std::vector<uint32_t>{};
            d.stroke.SetDrawMode(TDrawMode::DM_PEN);
        }
        const bool ok = c.level == 5   ? d.stroke5(pts)
                        : c.level == 4 ? d.stroke4(pts)
                                       : d.stroke12(pts);
        return ok ? layerPixels(d.paper()) : std::vector<uint32_t>{};
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint32_t> plain = draw(c, false);
        ASSERT_EQ(plain.size(), size_t(48 * 40));
        EXPECT_EQ(draw(c, true), plain);
    }
}

} // namespace
