// The filter core on a fake host: set-up, preview and its restoring, apply with event and undo,
// the selection weights and the parameter check, and previews in slices.
#include "filters/core/filter_core.h"

#include "core/block_test_support.h"
#include "filters/algorithms/adjustment_filters.h"
#include "filters/algorithms/blur_filters.h"
#include "filters/algorithms/median_filter.h"
#include "filters/core/pixel_mechanics.h"
#include "filters/core/pixel_toolkit.h"
#include "filters/filter_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using filtertest::DirectParams;
using filtertest::FakeFilterHost;
using filtertest::firstDifference;

namespace {

// A test filter: every selected pixel becomes its flow pixel with the colour inverted. It takes
// any of the record sizes; an sFltObj2 with data1 = 1 asks it to change nothing.
bool fltTestInvert(sFlt4Params &p, const void *argp, int32_t args)
{
    // Sizes outside this list make the filter refuse, which the refused preview test relies on
    // with a size of 4.
    static constexpr int32_t kSizes[] = {0, kFltObj2Size, kFltObj4Size, kFltObj6Size,
                                         kFltObjComplexSize, kFltFloorSize};
    // The parameter check comes first, so broken rectangles or null canvases end here, before the
    // walk uses them.
    if (!checkFlt4Params(p) || std::find(std::begin(kSizes), std::end(kSizes), args) == std::end(kSizes))
        return false;
    // Success with unchanged set is a third outcome besides done and refused: the core then
    // answers true but records and refreshes nothing.
    if (args == kFltObj2Size && static_cast<const sFltObj2 *>(argp)->data1.all == 1) {
        p.unchanged = true;
        return true;
    }
    // The source is the flow canvas and not the layer pixel, so running twice over the same flow
    // gives the same target colour. The XOR flips the three colour bytes and keeps the alpha.
    return walkDstRect(p, [&](int32_t x, int32_t y, sBGRA &px, int32_t m) {
        pixelPutAlpha(&px, p.flowTC->getColor(x, y) ^ 0x00FFFFFFu, uint32_t(m));
    });
}

// The record is initialised before its data is set, so the fields not named here hold their
// defaults. A d1 of 1 asks fltTestInvert to change nothing.
sFltObj2 obj2(int32_t d0, int32_t d1)
{
    sFltObj2 r;
    initFltObj2(r);
    r.data0.all = d0;
    r.data1.all = d1;
    return r;
}

// A 64 x 48 layer at viewPos (5, 3) and a selection whose effect rectangle is (15, 11, 45, 33).
class FilterCore : public ::testing::Test
{
  protected:
    FilterCore() : host(64, 48, seed)
    {
        // Layer coordinates are document coordinates plus this offset: the selection (10, 8, 40,
        // 30) becomes (15, 11, 45, 33).
        host.layers[0].viewPos = {5, 3};
        host.select(64, 48, {0, 0}, {10, 8, 40, 30});
        // Copied before a core exists, so it is the unfiltered picture that later comparisons
        // need.
        original = std::make_unique<CBlockVMTC>(*host.layers[0].image);
    }
    CBlockVMTC &layer() { return *host.layers[0].image; }

    // Must stay declared before host: members are initialised in declaration order, and the
    // constructor hands seed to host.
    const uint32_t seed = filtertest::testSeed();
    FakeFilterHost host;
    std::unique_ptr<CBlockVMTC> original;
};

// Set-up alone must leave the layer as it was: the backup equals it, and nothing counts as dirty
// until a preview has run.
TEST_F(FilterCore, SetUpFindsTheEffectRectangleAndTakesABackup)
{
    SCOPED_TRACE(seed);
    CFlt4Core core(host, 0, fltTestInvert, true);
    ASSERT_TRUE(core.CheckParams());
    EXPECT_EQ(core.maskRect(), (sRect{15, 11, 45, 33}));
    ASSERT_NE(core.backup(), nullptr);
    EXPECT_EQ(firstDifference(*core.backup(), layer()), "");
    EXPECT_FALSE(core.isDirty());
}

// After a failed set-up the core must refuse both ways of applying, with no event, no undo record
// and no changed pixel.
TEST_F(FilterCore, SetUpFailsAndNothingHappens)
{
    struct Case
    {
        const char *name;
        int32_t idx;
        sRect content;
    } cases[] = {
        {"bad layer index", 3, {10, 8, 40, 30}},
        {"empty selection", 0, {0, 0, 0, 0}},
        {"selection outside the layer", 0, {60, 46, 64, 48}}, // (65..69, 49..51) in the layer
    };
    for (const Case &c : cases) {
        // A new mask for each case, so the previous selection cannot leak into the next.
        host.mask = std::make_unique<CMaskData>(0, 64, 48);
        sRect fill = c.content;
        // The empty case skips the fill and leaves the new mask as it was created.
        if (fill.x1 > fill.x0)
            host.mask->maskTC->fillArea(fill, 255);
        CFlt4Core core;
        EXPECT_FALSE(core.SetParams(host, c.idx, fltTestInvert, true)) << c.name;
        EXPECT_FALSE(core.CheckParams()) << c.name;
        EXPECT_FALSE(core.EventFilter(1)) << c.name;
        EXPECT_FALSE(core.Filter(nullptr, 0, nullptr)) << c.name;
    }
    EXPECT_TRUE(host.events.empty());
    EXPECT_TRUE(host.undo.empty());
    EXPECT_EQ(firstDifference(layer(), *original), "");
}

// Follows one core through two previews and a cancel. An update first puts back what the last
// preview changed and then filters the new view, so previews do not pile up. The layer is checked
// in layer coordinates, the repaints in document coordinates.
TEST_F(FilterCore, PreviewsThenCancelLeaveTheLayerAsTheBackup)
{
    SCOPED_TRACE(seed);
    CFlt4Core core(host, 0, fltTestInvert, true);
    ASSERT_TRUE(core.CheckParams());
    const sFltObj2 rec = obj2(0, 0);

    host.view = sRect{0, 0, 30, 20}; // layer (5, 3, 35, 23): filtered part (15, 11, 35, 23)
    ASSERT_TRUE(core.Updates(&rec, kFltObj2Size));
    EXPECT_NE(layer().getColor(15, 11), original->getColor(15, 11));
    // (34, 22) is the last filtered pixel, since the right and bottom edges of a rectangle are
    // exclusive.
    EXPECT_NE(layer().getColor(34, 22), original->getColor(34, 22));
    EXPECT_EQ(layer().getColor(35, 22), original->getColor(35, 22)) << "outside the view";
    EXPECT_EQ(layer().getColor(14, 11), original->getColor(14, 11)) << "outside the selection";
    ASSERT_FALSE(host.dispatches.empty());
    EXPECT_EQ(host.dispatches.back().r, (sRect{0, 0, 30, 20}));
    EXPECT_FALSE(host.dispatches.back().prv);

    host.view = sRect{20, 10, 60, 45}; // layer (25, 13, 65, 48), past the layer's edge
    ASSERT_TRUE(core.Updates(&rec, kFltObj2Size));
    // (15, 11) lies in the first view but left of the second, which starts at layer x 25, so only
    // the restoring can have reset it.
    EXPECT_EQ(layer().getColor(15, 11), original->getColor(15, 11)) << "the first preview restored";
    EXPECT_NE(layer().getColor(25, 13), original->getColor(25, 13));
    // The right edge stays at 65 although the layer is 64 wide: the dirty rectangle is not cut to
    // the layer.
    EXPECT_EQ(core.dirtyRect(), (sRect{25, 13, 65, 48})) << "the whole visible part, layer coordinates";

    EXPECT_TRUE(core.Revert(true));
    EXPECT_EQ(firstDifference(layer(), *original), "");
    // The dirty rectangle (25, 13, 65, 48) less the layer's offset (5, 3) gives the document
    // rectangle to repaint.
    EXPECT_EQ(host.dispatches.back().r, (sRect{20, 10, 60, 45}));
    EXPECT_FALSE(core.isDirty());
    EXPECT_FALSE(core.Revert(true)) << "nothing left to restore";
    EXPECT_TRUE(host.events.empty());
    EXPECT_TRUE(host.undo.empty());
}

TEST_F(FilterCore, PreviewOfAViewOutsideTheEffectRectangleChangesNothing)
{
    CFlt4Core core(host, 0, fltTestInvert, true);
    const sFltObj2 rec = obj2(0, 0);
    host.view = sRect{50, 0, 90, 40}; // layer (55, 3, 95, 43): right of the effect rectangle
    EXPECT_FALSE(core.Updates(&rec, kFltObj2Size));
    // In the layer this is (-35, -27, 10, 8), which ends before the effect rectangle starts at
    // (15, 11).
    host.view = sRect{-40, -30, 5, 5}; // above and left of it
    EXPECT_FALSE(core.Updates(&rec, kFltObj2Size));
    EXPECT_EQ(firstDifference(layer(), *original), "");
    EXPECT_TRUE(host.dispatches.empty());
    host.view.reset(); // no window
    EXPECT_FALSE(core.Updates(&rec, kFltObj2Size));
}

// The second update restores the first preview before the filter gets to refuse. The layer is then
// right but the window still shows the old preview, so one repaint is due although the answer is
// false.
TEST_F(FilterCore, RefusedPreviewRepaintsWhatItRestored)
{
    CFlt4Core core(host, 0, fltTestInvert, true);
    const sFltObj2 rec = obj2(0, 0);
    host.view = sRect{0, 0, 30, 20};
    ASSERT_TRUE(core.Updates(&rec, kFltObj2Size));
    const size_t before = host.dispatches.size();
    EXPECT_FALSE(core.Updates(&rec, 4)) << "a record size the filter refuses";
    EXPECT_EQ(firstDifference(layer(), *original), "");
    ASSERT_EQ(host.dispatches.size(), before + 1);
    EXPECT_EQ(host.dispatches.back().r, (sRect{0, 0, 30, 20}));
    EXPECT_FALSE(host.dispatches.back().prv);
}

// Runs each kind of record through its own EventFilter overload. The overload decides the event's
// group; the block record and the floor record share 38.
TEST_F(FilterCore, ApplyRecordsOnePacketOfTheRecordsGroupAndOneUndo)
{
    sFltObj4 r4;
    initFltObj4(r4);
    sFltObj6 r6;
    initFltObj6(r6);
    // One item of 56 bytes, matching the count and size given to initFltObjComplex below. The
    // record points at this array, so it must outlive the calls.
    const uint8_t block[56] = {};
    sFltObjComplex rc{};
    initFltObjComplex(rc, 1, 56);
    rc.data = block;
    SFltFloor rf;
    initFltFloor(rf);
    const sFltObj2 r2 = obj2(0, 0);
    struct Case
    {
        int group;
        std::function<bool(CFlt4Core &)> apply;
    } cases[] = {
        {32, [](CFlt4Core &c) { return c.EventFilter(20); }},
        {33, [&](CFlt4Core &c) { return c.EventFilter(21, r2); }},
        {34, [&](CFlt4Core &c) { return c.EventFilter(22, r4); }},
        {35, [&](CFlt4Core &c) { return c.EventFilter(23, r6); }},
        {38, [&](CFlt4Core &c) { return c.EventFilter(74, rc); }},
        {38, [&](CFlt4Core &c) { return c.EventFilter(99, rf); }},
    };
    // Set to a value other than the layer index 0, so an event that mixed up idx and midx would
    // fail.
    host.maskIndex = 2;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.group);
        host.events.clear();
        host.undo.clear();
        // The layer keeps the result of the cases before, so the undo backup is compared with a
        // copy taken in this round and not with original.
        const CBlockVMTC before(layer());
        CFlt4Core core(host, 0, fltTestInvert, true);
        ASSERT_TRUE(c.apply(core));
        ASSERT_EQ(host.events.size(), 1u);
        EXPECT_EQ(host.events[0].group, c.group);
        EXPECT_EQ(host.events[0].idx, 0);
        EXPECT_EQ(host.events[0].midx, 2);
        ASSERT_EQ(host.undo.size(), 1u);
        EXPECT_EQ(host.undo[0].idx, 0);
        EXPECT_EQ(host.undo[0].uid, 100);
        EXPECT_EQ(core.backup(), nullptr) << "the undo entry owns the backup";
        EXPECT_EQ(firstDifference(*host.undo[0].backup, before), "");
        // This also needs the flow canvas to follow the layer after an apply: with a stale flow
        // the next inversion would aim at the colours already there, and the layer would not
        // change.
        EXPECT_NE(firstDifference(layer(), before), "");
    }
    // The refresh: modified, thumbnail, flow, the effect rectangle repainted with previews.
    EXPECT_TRUE(host.modified);
    // One preview and one tool view refresh for each of the six applies.
    EXPECT_EQ(host.previews, 6);
    EXPECT_EQ(host.toolViews, 6);
    EXPECT_EQ(firstDifference(layer(), layer()), "");
    TMTC flow;
    // The flow canvas must hold the filtered layer by now, ready to be the source of the next
    // filter.
    filtertest::copyToCanvas(layer(), flow);
    EXPECT_EQ(host.flow.getColor(20, 20), flow.getColor(20, 20));
    // The effect rectangle (15, 11, 45, 33) taken back to document coordinates. Unlike the dialog
    // previews above, an apply sends it with prv set.
    EXPECT_EQ(host.dispatches.back().r, (sRect{10, 8, 40, 30}));
    EXPECT_TRUE(host.dispatches.back().prv);
}

// The last constructor argument decides whether an apply is recorded. Without it the layer still
// changes, and the backup stays with the core because no undo entry takes it over.
TEST_F(FilterCore, NoEventOrUndoWithoutPushOrWithoutAChange)
{
    {
        CFlt4Core core(host, 0, fltTestInvert, false); // a replay
        ASSERT_TRUE(core.EventFilter(21, obj2(0, 0)));
        EXPECT_NE(firstDifference(layer(), *original), "");
        EXPECT_NE(core.backup(), nullptr) << "freed with the core";
    }
    EXPECT_TRUE(host.events.empty());
    EXPECT_TRUE(host.undo.empty());

    // The replay above has already changed the layer, so the second half needs its own starting
    // copy and refresh count.
    const CBlockVMTC before(layer());
    const int refreshes = host.flowRefreshes;
    CFlt4Core core(host, 0, fltTestInvert, true);
    // With data1 = 1 the filter reports success without a change. The answer is true, yet
    // recording is on and still nothing is recorded.
    EXPECT_TRUE(core.EventFilter(21, obj2(0, 1))) << "the filter changed nothing";
    EXPECT_EQ(firstDifference(layer(), before), "");
    EXPECT_TRUE(host.events.empty());
    EXPECT_TRUE(host.undo.empty());
    EXPECT_EQ(host.flowRefreshes, refreshes) << "nothing to refresh";
}

// A failed undo push does not roll the apply back: the answer is true, the event stays, and the
// core keeps the backup that the undo entry would have taken.
TEST_F(FilterCore, FailedUndoPushKeepsTheEventAndTheFilteredLayer)
{
    host.undoEnabled = false;
    CFlt4Core core(host, 0, fltTestInvert, true);
    ASSERT_TRUE(core.EventFilter(21, obj2(0, 0)));
    EXPECT_EQ(host.events.size(), 1u);
    EXPECT_TRUE(host.undo.empty());
    EXPECT_NE(core.backup(), nullptr);
    EXPECT_NE(firstDifference(layer(), *original), "");
}

TEST_F(FilterCore, RefusedApplyAndShortComplexBlockDoNothing)
{
    CFlt4Core core(host, 0, fltTestInvert, true);
    sFltObjComplex rc{};
    initFltObjComplex(rc, 2, 56);
    const uint8_t block[56] = {};
    rc.data = block; // one item where the record counts two
    EXPECT_FALSE(core.EventFilter(74, rc));
    // Swaps the filter on a core that is already set up; the layer, the selection and the backup
    // are kept.
    core.AttachFilter(clearDstRect); // takes no record
    EXPECT_FALSE(core.EventFilter(21, obj2(0, 0)));
    EXPECT_EQ(firstDifference(layer(), *original), "");
    EXPECT_TRUE(host.events.empty());
    EXPECT_TRUE(host.undo.empty());
    // A refused apply must not trigger the refresh that follows a successful one.
    EXPECT_EQ(host.previews, 0);
}

TEST_F(FilterCore, BackupFailureGivesFalse)
{
    CBlockVMTC image(100, 40);
    image.setPixel(0, 0, 0xFF123456);
    image.setPixel(99, 39, 0xFF123456);
    std::unique_ptr<CBlockVMTC> backup;
    {
        // The simulated shortage ends with this scope, so the second call below can allocate
        // again.
        blocktest::OutOfMemory oom(1);
        EXPECT_FALSE(backupLayerImage(backup, image));
    }
    // A failed copy must leave the pointer null, so that no partial backup can be taken for a
    // whole one.
    EXPECT_EQ(backup, nullptr);
    ASSERT_TRUE(backupLayerImage(backup, image));
    EXPECT_EQ(firstDifference(*backup, image), "");
}

// A layer position goes to the document and then to the mask image, and a miss counts as not
// selected. The -1 must not get through: a filter that casts the weight to unsigned, as
// fltTestInvert does, would see a huge value.
TEST_F(FilterCore, SelectionWeightOutsideTheMaskImageIsZero)
{
    CMaskData mask(0, 10, 10);
    mask.viewPos = {2, 0}; // document x = mask x - 2
    sRect all{0, 0, 10, 10};
    mask.maskTC->fillArea(all, 200);
    const sPos layerPos{1, 1}; // layer (x, y) is document (x - 1, y - 1): mask (x + 1, y - 1)
    struct Case
    {
        int32_t x, y, weight;
    } cases[] = {
        {0, 1, 200}, {-1, 1, 200}, {8, 10, 200},
        {-2, 1, 0}, // mask (-1, 0): outside the image, where getMaskValue answers -1
        {9, 10, 0}, // mask (10, 9)
        {0, 0, 0},  // mask (1, -1)
    };
    for (const Case &c : cases)
        EXPECT_EQ(effectMaskOnLayer(&mask, &layerPos, c.x, c.y), c.weight) << c.x << "," << c.y;
    // The variant without a selection must not touch its pointers, and gives full weight even at a
    // negative position.
    EXPECT_EQ(effectMaskNone(nullptr, nullptr, -5, 7), 255);
}

// Starts from a valid parameter block and breaks one thing per case, so a refusal can be put down
// to that one change.
TEST_F(FilterCore, ParameterCheck)
{
    CBlockVMTC layer(20, 10);
    DirectParams d(layer);
    EXPECT_TRUE(checkFlt4Params(d.p));
    struct Case
    {
        const char *name;
        std::function<void(sFlt4Params &)> change;
    } cases[] = {
        {"inverted on both axes", [](sFlt4Params &p) { p.dstRect = {10, 8, 5, 2}; }},
        {"inverted effect rectangle", [](sFlt4Params &p) { p.maskRect = {10, 8, 5, 2}; }},
        {"empty", [](sFlt4Params &p) { p.dstRect = {5, 5, 5, 9}; }},
        {"destination outside the effect rectangle",
         [](sFlt4Params &p) { p.maskRect = {0, 0, 10, 10}; p.dstRect = {5, 0, 15, 10}; }},
        {"effect rectangle outside the layer", [](sFlt4Params &p) { p.maskRect = {0, 0, 21, 10}; }},
        {"no layer", [](sFlt4Params &p) { p.layerTC = nullptr; }},
        {"no mask", [](sFlt4Params &p) { p.maskData = nullptr; }},
        {"no backup", [](sFlt4Params &p) { p.bkupTC = nullptr; }},
        {"no flow", [](sFlt4Params &p) { p.flowTC = nullptr; }},
        {"no flow channel", [](sFlt4Params &p) { p.flowCh = nullptr; }},
        {"no weights", [](sFlt4Params &p) { p.fnEffectMask = nullptr; }},
    };
    for (const Case &c : cases) {
        // A copy, so that the change of one case does not carry over to the next.
        sFlt4Params p = d.p;
        c.change(p);
        EXPECT_FALSE(checkFlt4Params(p)) << c.name;
        // A size of 0 is one the filter accepts, so the refusal must come from its parameter
        // check.
        EXPECT_FALSE(fltTestInvert(p, nullptr, 0)) << c.name;
    }
    // Comes last because it changes the shared flow canvas itself, here to one column less than
    // the layer's 20.
    d.flow.Resize(19, 10);
    EXPECT_FALSE(checkFlt4Params(d.p)) << "a flow canvas smaller than the layer";
}

} // namespace

// ---- previews in slices

// The slices of a view: every row once, the middle slice first and at most the pixels asked,
// then growing outwards, so that a tall view takes a few slices and not one per slice of pixels.
TEST(PreviewSlices, CoverTheViewOnceFromTheMiddleOut)
{
    struct Case
    {
        sRect r;
        int64_t pixels;
        size_t slices;
    };
    // The first view has rows of 10 pixels, so 70 pixels allow 7 rows in the middle slice; slices
    // of that height throughout would take 15 for the 100 rows, not 5. The third asks for less
    // than a row and still gets one.
    const Case cases[] = {{{0, 0, 10, 100}, 70, 5},     {{3, 5, 13, 6}, 1000, 1},
                          {{0, 0, 7, 9}, 1, 3},         {{2, 1, 9, 40}, 7 * 39, 1},
                          {{-4, -8, 60, 33}, 64 * 5, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.r.x0 << "," << c.r.y0 << "," << c.r.x1 << "," << c.r.y1);
        const std::vector<sRect> s = previewSlices(c.r, c.pixels);
        ASSERT_EQ(s.size(), c.slices);
        // Counts the visits to each row: 0 would be a gap and 2 an overlap, which would filter a
        // row twice.
        std::vector<int> hits(size_t(c.r.y1 - c.r.y0), 0);
        for (const sRect &q : s) {
            EXPECT_EQ(q.x0, c.r.x0);
            EXPECT_EQ(q.x1, c.r.x1);
            ASSERT_LT(q.y0, q.y1);
            for (int32_t y = q.y0; y < q.y1; ++y)
                ++hits[size_t(y - c.r.y0)];
        }
        EXPECT_TRUE(std::all_of(hits.begin(), hits.end(), [](int n) { return n == 1; }));
        // Filtered last first: the slice at the back holds the middle row, within the pixels.
        const int32_t middle = c.r.y0 + (c.r.y1 - c.r.y0) / 2;
        const sRect &first = s.back();
        EXPECT_LE(first.y0, middle);
        // The bound is at least one row's width: a view 7 wide with 1 pixel asked may still use 7.
        EXPECT_GT(first.y1, middle);
        EXPECT_LE(int64_t(first.x1 - first.x0) * (first.y1 - first.y0),
                  std::max<int64_t>(c.pixels, first.x1 - first.x0));
    }
}

// A preview in slices ends as the whole preview does, for the filters whose dialogs slice: the
// blur and the median read rows that earlier slices have written by then.
TEST_F(FilterCore, SlicedPreviewEqualsTheWholeOne)
{
    // For each filter, one core previews the view whole and a second one previews it in slices;
    // both must leave the same layer. The two would differ if a slice took its source from rows
    // that an earlier slice had already filtered.
    SCOPED_TRACE(seed);
    sFltObj2 blur{};
    blur.data0._float = 3.5f;
    sFltObj4 hue{};
    hue.data0.all = 50, hue.data1.all = 30, hue.data2.all = -10;
    sFltObj2 median{}, wideMedian{};
    median.data0.b0 = 2, wideMedian.data0.b0 = 6; // a network and the sliding histograms
    struct Case
    {
        const char *name;
        fptrFilter4 fn;
        const void *rec;
        int32_t size;
    };
    const Case cases[] = {{"gaussian", fltGaussianBlur, &blur, kFltObj2Size},
                          {"hue/saturation", fltHueSaturation, &hue, kFltObj4Size},
                          {"median", fltMedian, &median, kFltObj2Size},
                          {"median, wide", fltMedian, &wideMedian, kFltObj2Size}};
    // The view shows the effect rectangle and beyond it, in document coordinates.
    host.view = sRect{0, 2, 50, 40};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CFlt4Core whole(host, 0, c.fn, false);
        ASSERT_TRUE(whole.Updates(c.rec, c.size));
        EXPECT_FALSE(whole.PreviewPending());
        const CBlockVMTC expected(layer());
        // The layer has to be restored before the second core is made, since that core takes its
        // backup from it.
        ASSERT_TRUE(whole.Recovery(nullptr));

        CFlt4Core sliced(host, 0, c.fn, false);
        // The effect rectangle is 45 - 15 = 30 pixels wide, so the first slice is a single row of
        // its 22.
        sliced.setSlicedPreview(true, 30); // a row of the effect rectangle first
        // Drops the repaints of the whole preview, so that the count below covers the slices
        // alone.
        host.dispatches.clear();
        ASSERT_TRUE(sliced.Updates(c.rec, c.size));
        EXPECT_TRUE(sliced.PreviewPending());
        // Starts at 1 because Updates has already filtered the first slice.
        int steps = 1;
        while (sliced.ContinueUpdates())
            ++steps;
        EXPECT_GT(steps, 3);
        EXPECT_FALSE(sliced.PreviewPending());
        EXPECT_EQ(firstDifference(layer(), expected), "");
        // Every slice was shown as it came.
        EXPECT_EQ(int(host.dispatches.size()), steps);
        // Puts the layer back for the next case, whose cores take their backups from it.
        ASSERT_TRUE(sliced.Revert(false));
        EXPECT_EQ(firstDifference(layer(), *original), "");
    }
}

// Slices still to come are dropped by a restore (a new preview, Cancel) and by a change of the
// record: what was shown is restored with the rest of the view.
TEST_F(FilterCore, RestoreDropsTheSlicesToCome)
{
    SCOPED_TRACE(seed);
    sFltObj4 hue{};
    hue.data0.all = 120;
    host.view = sRect{0, 0, 64, 48};
    CFlt4Core core(host, 0, fltHueSaturation, false);
    // Small enough that slices remain after Updates and one ContinueUpdates, which the pending
    // check below needs.
    core.setSlicedPreview(true, 64 * 2);
    ASSERT_TRUE(core.Updates(&hue, kFltObj4Size));
    ASSERT_TRUE(core.ContinueUpdates());
    ASSERT_TRUE(core.PreviewPending());
    sRect restored;
    ASSERT_TRUE(core.Recovery(&restored));
    EXPECT_FALSE(core.PreviewPending());
    EXPECT_FALSE(core.ContinueUpdates());
    // The whole view in document coordinates comes back, although only two slices had been shown.
    EXPECT_EQ(restored, (sRect{0, 0, 64, 48}));
    EXPECT_EQ(firstDifference(layer(), *original), "");

    ASSERT_TRUE(core.Updates(&hue, kFltObj4Size));
    // Cancels the slices to come but leaves the shown one on the layer, so the Revert below still
    // has something to restore and answers true.
    core.DropPendingPreview();
    EXPECT_FALSE(core.ContinueUpdates());
    ASSERT_TRUE(core.Revert(false));
    EXPECT_EQ(firstDifference(layer(), *original), "");
}
