// The selection mask operations: the combination keys, the list commands and their refusals,
// growth at the mask image's edge, and for every recording operation the undo/redo round trip,
// the replay of its events and what running out of memory leaves.
#include "core/tiles/block_channel.h"
#include "document/edit/canvas_ops.h"
#include "document/edit/layer_move.h"
#include "document/files/native_image.h"
#include "document/paper/headless.h"
#include "format/chunk.h"
#include "document/selection/colour_range.h"
#include "document/selection/figure_fill_ops.h"
#include "document/selection/seed_fill_ops.h"
#include "document/undo/undo_stock.h"
#include "selection_rig.h"
#include "support/block_memory.h"
#include "support/captured_messages.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using enum eMaskAddType;

// One row of the table that the undo, replay, mixed-session and memory tests share. The default
// for prepare lets a row that needs no preparation give only its name and the operation.
struct SelectionOpCase
{
    const char *name;
    // Returns true only when the operation was done and the row's own checks hold. The memory test
    // takes false as a refusal and tries again with more memory, so a row must not report success
    // for a partly done operation.
    std::function<bool(SelectionSession &s)> run;
    // What must hold before the operation, done through recorded operations too.
    std::function<bool(SelectionSession &s)> prepare = [](SelectionSession &) { return true; };
};

// Every recording selection operation, each from the session's start.
const std::vector<SelectionOpCase> &selectionOpCases()
{
    // Built once and used by several tests. The lambdas capture nothing and work only on the
    // session handed to them, so no state passes from one test or seed to the next.
    static const std::vector<SelectionOpCase> cases = {
        {"select all", [](SelectionSession &s) { return eventSelectAll(s.paper(), s.flow(), 0, true); }},
        {"delete", [](SelectionSession &s) { return eventSelectDelete(s.paper(), s.flow(), 0, true); }},
        {"invert", [](SelectionSession &s) { return eventSelectInvert(s.paper(), s.flow(), 0, true); }},
        // Inverted in a copy that covers the paper.
        {"invert a selection reaching past the paper",
         [](SelectionSession &s) { return eventSelectInvert(s.paper(), s.flow(), 0, true); },
         [](SelectionSession &s) { return eventMoveActiveMask(s.paper(), {-30, 0}, true); }},
        {"make current",
         [](SelectionSession &s) { return eventSelectActivate(s.paper(), s.flow(), 0, 0, true); }},
        {"make current past the end",
         [](SelectionSession &s) { return eventSelectActivate(s.paper(), s.flow(), 0, 2, true); }},
        {"rename",
         [](SelectionSession &s) { return eventSelectName(s.paper(), s.flow(), 0, 1, "選択の名前", true); }},
        {"insert after the current",
         [](SelectionSession &s) { return eventSelectInsert(s.paper(), s.flow(), 0, -1, true); }},
        {"insert at the bottom",
         [](SelectionSession &s) { return eventSelectInsert(s.paper(), s.flow(), 0, 0, true); }},
        {"remove", [](SelectionSession &s) { return eventSelectRemove(s.paper(), s.flow(), 0, 0, true); }},
        // The current index stays where it was; past the end of the shorter list it is the last
        // mask, here the one that was current.
        {"remove a mask below the current",
         [](SelectionSession &s) {
             // The id is read before the removal because an index alone cannot show that the same
             // mask is still current. Of the three masks the one at 2 is current; with mask 0
             // gone, index 2 is past the end and becomes 1, where that same mask now stands.
             const int32_t id = s.paper().getActiveMaskData()->uniqueID;
             return eventSelectRemove(s.paper(), s.flow(), 0, 0, true) &&
                    s.paper().getActiveMaskIndex() == 1 &&
                    s.paper().getActiveMaskData()->uniqueID == id;
         },
         [](SelectionSession &s) {
             // The session starts with two masks and the second one current, so the insert puts a
             // third at index 2 and makes it current.
             return eventSelectInsert(s.paper(), s.flow(), 0, -1, true) &&
                    s.paper().getActiveMaskIndex() == 2;
         }},
        // The selection that limits painting stays current.
        {"remove a mask above the current",
         [](SelectionSession &s) {
             // Here index and id must both stay: mask 0 is current and the mask removed is the
             // last of three.
             const int32_t id = s.paper().getActiveMaskData()->uniqueID;
             return eventSelectRemove(s.paper(), s.flow(), 0, 2, true) &&
                    s.paper().getActiveMaskIndex() == 0 &&
                    s.paper().getActiveMaskData()->uniqueID == id;
         },
         [](SelectionSession &s) {
             return eventSelectInsert(s.paper(), s.flow(), 0, -1, true) &&
                    eventSelectActivate(s.paper(), s.flow(), 0, 0, true);
         }},
        {"duplicate",
         [](SelectionSession &s) { return eventSelectDuplicate(s.paper(), s.flow(), 0, -1, true); }},
        {"move in the list",
         [](SelectionSession &s) { return eventSelectMove(s.paper(), s.flow(), 0, 0, 1, true); }},
        {"combine by adding",
         [](SelectionSession &s) { return eventSelectBind(s.paper(), s.flow(), 0, 0, 1, matAdd, true); }},
        {"combine by subtracting",
         [](SelectionSession &s) { return eventSelectBind(s.paper(), s.flow(), 0, 2, 1, matSub, true); },
         [](SelectionSession &s) {
             // The copy starts out equal to its source. Shrinking the current mask makes the two
             // differ, so the subtraction does not work on two identical masks.
             return eventSelectDuplicate(s.paper(), s.flow(), 0, -1, true) &&
                    eventSelectInflate(s.paper(), s.flow(), 0, -1, false, true);
         }},
        {"from layer values",
         [](SelectionSession &s) {
             return eventSelectFromLayer(s.paper(), s.flow(), 2, 0, eMaskLayerConv::mlcValue,
                                         matNew, true);
         }},
        {"grow by one pixel",
         [](SelectionSession &s) { return eventSelectInflate(s.paper(), s.flow(), 0, -1, true, true); }},
        {"shrink by one pixel",
         [](SelectionSession &s) { return eventSelectInflate(s.paper(), s.flow(), 0, -1, false, true); }},
        {"grow, second generation",
         [](SelectionSession &s) { return eventSelectInflate2(s.paper(), s.flow(), 0, -1, true, true); }},
        {"mask to alpha",
         [](SelectionSession &s) { return eventSelectCopyLayerMask(s.paper(), s.flow(), 3, 1, true); }},
        // Beside the layer the selection clears it all over: that is done, not a shortage.
        {"mask to alpha of a selection off the paper",
         [](SelectionSession &s) { return eventSelectCopyLayerMask(s.paper(), s.flow(), 3, 1, true); },
         [](SelectionSession &s) { return eventMoveActiveMask(s.paper(), {60, 0}, true); }},
        {"hide", [](SelectionSession &s) { return !eventMaskVisible(s.paper(), false, true); }},
        {"disable", [](SelectionSession &s) { return !eventMaskEnable(s.paper(), false, true); }},
        // Undone, these give back the selection hidden and disabled as it was.
        {"select all while hidden and disabled",
         [](SelectionSession &s) { return eventSelectAll(s.paper(), s.flow(), 0, true); },
         [](SelectionSession &s) {
             // These two calls give back the flag as it stands afterwards, not whether they
             // succeeded. Switching off therefore returns false when it worked, which is why the
             // result is negated here and in the other rows.
             return !eventMaskVisible(s.paper(), false, true) &&
                    !eventMaskEnable(s.paper(), false, true);
         }},
        {"a mask from a layer while hidden",
         [](SelectionSession &s) {
             return eventSelectFromLayer(s.paper(), s.flow(), 2, 0, eMaskLayerConv::mlcMask,
                                         matNew, true);
         },
         [](SelectionSession &s) { return !eventMaskVisible(s.paper(), false, true); }},
        // The undone insert gave its title number back: this one takes the same.
        {"insert after an undone insert",
         [](SelectionSession &s) { return eventSelectInsert(s.paper(), s.flow(), 0, -1, true); },
         [](SelectionSession &s) {
             // The preparation ends on an undone step, so the operation under test is recorded
             // while a redo step is still waiting.
             return eventSelectInsert(s.paper(), s.flow(), 0, -1, true) && s.undoStep();
         }},
        // Neither end of the move is the current mask.
        {"move a mask other than the current",
         [](SelectionSession &s) { return eventSelectMove(s.paper(), s.flow(), 0, 2, 0, true); },
         [](SelectionSession &s) {
             // With three masks and the middle one current, a move from 2 to 0 passes over the
             // current mask without naming it.
             return eventSelectDuplicate(s.paper(), s.flow(), 0, -1, true) &&
                    s.paper().getActiveMaskIndex() == 1;
         }},
        {"move the mask",
         [](SelectionSession &s) { return eventMoveActiveMask(s.paper(), {3, -2}, true); }},
        // Wholly off the paper: the selection stands there, with no outline.
        {"move the mask off the paper",
         [](SelectionSession &s) {
             // A selection wholly off the paper counts as a success of the move. The row also
             // checks that the outline is gone, which the callers do not look at.
             return eventMoveActiveMask(s.paper(), {60, 0}, true) &&
                    !s.paper().maskMngr().hasAnts();
         }},
        {"grow by 3", [](SelectionSession &s) { return growSelection(s.paper(), 0, -1, 3, 0, true); }},
        {"shrink by 1", [](SelectionSession &s) { return shrinkSelection(s.paper(), 0, 1, 1, 0, true); }},
        {"fill a rectangle",
         [](SelectionSession &s) {
             // The rectangle fill is passed no colour, unlike the layer fill below; it is set in
             // the active stroke first. The fractional corners make the edges fall inside pixels.
             s.paper().getActiveStroke()->m_drawColor = 0xFF3366CC;
             return eventFillRect(s.paper(), s.flow(), 0, {0.5f, 1}, {46, 38.25f}, true, true);
         }},
        {"fill the layer",
         [](SelectionSession &s) {
             return eventFillAll(s.paper(), s.flow(), 1, 0xFF20A040, true, true);
         }},
        {"fill a polygon",
         [](SelectionSession &s) {
             const sFPos pts[] = {{2, 2}, {30, 5.5f}, {25, 33}, {6, 20}};
             return eventFillPolygon(s.paper(), s.flow(), 3, pts, true);
         }},
        {"fill an ellipse",
         [](SelectionSession &s) {
             // The box begins at x = -6, so part of the ellipse lies left of the paper. The
             // argument before the corners selects the geometry: 1 here, 0 in the row for the
             // older one, with the same corners in both.
             return eventFillEllipse(s.paper(), s.flow(), 2, 1, {-6, 5}, {30, 44}, true);
         }},
        {"fill an ellipse of the older geometry",
         [](SelectionSession &s) {
             return eventFillEllipse(s.paper(), s.flow(), 2, 0, {-6, 5}, {30, 44}, true);
         }},
        {"fill with the gradient",
         [](SelectionSession &s) {
             return eventLayerGradation(s.paper(), s.flow(), 0, {0, 0}, {40, 30}, false, true);
         }},
        {"select a rectangle, adding",
         [](SelectionSession &s) {
             return eventSelectRect(s.paper(), s.flow(), 0, {5, 5}, {20.5f, 12}, matAdd, true);
         }},
        {"select a polygon",
         [](SelectionSession &s) {
             const sFPos pts[] = {{1, 1}, {40, 8}, {12, 37}};
             return eventSelectPolygon(s.paper(), s.flow(), 1, pts, matNew, true);
         }},
        {"select an ellipse, subtracting",
         [](SelectionSession &s) {
             return eventSelectEllipse(s.paper(), s.flow(), 0, 1, {0, 0}, {30, 25}, matSub, true);
         }},
        {"select an older ellipse, intersecting",
         [](SelectionSession &s) {
             return eventSelectEllipse(s.paper(), s.flow(), 0, 0, {4, 2}, {47, 39}, matAnd, true);
         }},
        {"colour range of the layer",
         [](SelectionSession &s) {
             // param.cnt has to agree with the number of entries in picks, since the array is
             // passed without a length of its own: two here, one in the display image row.
             const SPicCol picks[] = {{0xFFFFFFFF, 1, 200, 0}, {0xFF000000, 0, 40, 0}};
             SColorMask param;
             param.cnt = 2;
             return applyColorRange(s.paper(), s.flow(), 0, 0, param, picks, true) &&
                    s.undo().getUndoCnt() > 1;
         }},
        {"colour range of the display image",
         [](SelectionSession &s) {
             const SPicCol picks[] = {{0xFFFFFFFF, 1, 60, 0}};
             SColorMask param;
             param.cnt = 1;
             param.isVRAM = 1;
             return applyColorRange(s.paper(), s.flow(), 0, 0, param, picks, true) &&
                    s.undo().getUndoCnt() > 1;
         }},
        {"split off the selected part",
         [](SelectionSession &s) {
             // The session has four layers, so a count of five shows that the split part went into
             // a layer of its own.
             return eventSelectSplitLayer(s.paper(), s.flow(), 1, -1, 0, false, true) &&
                    s.paper().getLayerCount() == 5;
         }},
        // The older rule's packet has no room for the copy: the copy must still replay as one.
        {"split a copy, the older rule",
         [](SelectionSession &s) {
             // The 0 before the two flags asks for the older rule, and the first flag asks for a
             // copy. The new layer lands right above its source and becomes the active one: 2 for
             // a split of layer 1, and 4 for layer 3 in the next row.
             return eventSelectSplitLayer(s.paper(), s.flow(), 1, -1, 0, true, true) &&
                    s.paper().ActiveLayer() == 2;
         }},
        {"split a copy, the newer rule",
         [](SelectionSession &s) {
             return eventSelectSplitLayer(s.paper(), s.flow(), 3, 1, 1, true, true) &&
                    s.paper().ActiveLayer() == 4;
         }},
        {"cut the selected part",
         [](SelectionSession &s) { return eventEditCutLayer(s.paper(), s.flow(), 1, -1, true); }},
        // The bucket fills and wands, with no selection or a rectangle of it.
        {"seed fill",
         [](SelectionSession &s) {
             // The preparation makes mask 0 current, which has nothing selected, so this fill runs
             // without a limiting selection.
             return eventSeedFill(s.paper(), s.flow(), 0, {20, 20}, false, false, true);
         },
         [](SelectionSession &s) { return eventSelectActivate(s.paper(), s.flow(), 0, 0, true); }},
        {"seed fill inside a selected rectangle",
         [](SelectionSession &s) {
             return eventSeedFill(s.paper(), s.flow(), 0, {20, 20}, true, false, true);
         },
         [](SelectionSession &s) {
             // The rectangle has to contain the seed point (20, 20); otherwise the row would not
             // fill inside the selection.
             return eventSelectRect(s.paper(), s.flow(), 0, {5, 5}, {30, 28}, matNew, true);
         }},
        {"magic wand, adding",
         [](SelectionSession &s) {
             return eventMagicWand(s.paper(), s.flow(), 0, {20, 20}, matAdd, false, true);
         }},
        {"flood fill",
         [](SelectionSession &s) {
             // Like the plain seed fill, this one starts from mask 0, the empty mask. The
             // flood-fill wand below needs no such step, as its matNew replaces the selection that
             // is there.
             return eventFloodFill(s.paper(), s.flow(), 0, {20, 20}, false, false, true, -1, -1);
         },
         [](SelectionSession &s) { return eventSelectActivate(s.paper(), s.flow(), 0, 0, true); }},
        {"flood-fill wand",
         [](SelectionSession &s) {
             return eventMagicWand2(s.paper(), s.flow(), 0, {20, 20}, matNew, true, true, 0, 20);
         }},
        // A layer reaching past the paper's left and top edges goes through the Ex variants.
        {"seed fill on a layer past the paper",
         [](SelectionSession &s) {
             return eventSeedFill(s.paper(), s.flow(), 4, {30, 20}, false, false, true);
         },
         [](SelectionSession &s) {
             // Adds a fifth layer of 70 x 52 and moves it by (-10, -6). A positive viewPos.x means
             // that the layer begins left of the paper; checking it here keeps the row from
             // quietly testing an ordinary layer.
             TPaper &p = s.paper();
             return eventLayerAdd(p, s.flow(), 4, 70, 52, TLayerMode::LM_STD, 255, true, true) &&
                    eventLayerMove(p, s.flow(), 4, -10, -6, true) &&
                    p.getLayerData(4)->viewPos.x > 0 &&
                    eventSelectActivate(p, s.flow(), 4, 0, true);
         }},
        {"magic wand on a layer past the paper",
         [](SelectionSession &s) {
             return eventMagicWand(s.paper(), s.flow(), 4, {30, 20}, matNew, false, true);
         },
         [](SelectionSession &s) {
             // The same oversized layer as for the seed fill, but the current mask stays as it is,
             // because the wand makes a new selection anyway.
             TPaper &p = s.paper();
             return eventLayerAdd(p, s.flow(), 4, 70, 52, TLayerMode::LM_STD, 255, true, true) &&
                    eventLayerMove(p, s.flow(), 4, -10, -6, true) &&
                    p.getLayerData(4)->viewPos.x > 0;
         }},
        {"crop a mask past the paper",
         [](SelectionSession &s) {
             // The preparation makes sure that the selection reaches past the paper, and this
             // check makes sure that the crop ended that. Either one alone could hold without any
             // cropping.
             return eventSelectCutOutside(s.paper(), s.flow(), 4, -1, true) &&
                    !isActiveMaskExtend(s.paper());
         },
         [](SelectionSession &s) {
             TPaper &p = s.paper();
             return eventLayerAdd(p, s.flow(), 4, 70, 52, TLayerMode::LM_STD, 255, true, true) &&
                    eventSelectAll(p, s.flow(), 4, true) && isActiveMaskExtend(p);
         }},
    };
    return cases;
}

} // namespace

TEST(SelectionMask, CombinationFollowsTheKeysOfBothShortcutSets)
{
    struct Row
    {
        bool shift, ctrl, alt;
        // The expected result for each shortcut set, chosen by the last argument of
        // maskAddTypeForKeys. Shift alone adds in both, but Shift+Alt intersects in the first and
        // adds in the older one, and Ctrl alone subtracts only in the older one.
        eMaskAddType fresh, old;
    };
    const Row rows[] = {
        {true, false, false, matAdd, matAdd}, {true, false, true, matAnd, matAdd},
        {true, true, false, matAdd, matAnd},  {false, false, true, matSub, matNew},
        {false, true, false, matNew, matSub}, {false, false, false, matNew, matNew},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.shift << r.ctrl << r.alt);
        EXPECT_EQ(maskAddTypeForKeys(r.shift, r.ctrl, r.alt, false), r.fresh);
        EXPECT_EQ(maskAddTypeForKeys(r.shift, r.ctrl, r.alt, true), r.old);
    }
    LiveReplayApp app;
    EditSession s{1};
    ASSERT_TRUE(s.start());
    // Nothing selected: whatever the keys, a new selection.
    EXPECT_EQ(getMaskAddType(s.paper()), matNew);
}

TEST(SelectionMask, SelectAllOnALayerLargerThanThePaperSelectsTheWholeLayer)
{
    LiveReplayApp app;
    EditSession s{2};
    ASSERT_TRUE(s.start());
    TPaper &p = s.paper();
    ASSERT_TRUE(eventLayerAdd(p, s.flow(), 4, 70, 52, TLayerMode::LM_STD, 255, true, true));
    // Set directly, so that the layer begins at (-10, -6) in document positions. Its 70 x 52
    // pixels then end at 60 and 46, and these are the half-open bounds checked below.
    p.getLayerData(4)->viewPos = {10, 6};
    ASSERT_TRUE(eventSelectAll(p, s.flow(), 4, true));
    const CMaskData &md = *p.getActiveMaskData();
    sRect r;
    ASSERT_TRUE(md.getMaskEnbRect(r));
    EXPECT_EQ(r.x0, -10);
    EXPECT_EQ(r.y0, -6);
    EXPECT_EQ(r.x1, 60);
    EXPECT_EQ(r.y1, 46);
    EXPECT_TRUE(p.bVisMask);
    EXPECT_TRUE(p.bEnbMask);
    EXPECT_TRUE(isActiveMaskExtend(p));
}

// The selection goes into a new image of the layer, which must show what the old one showed
// outside the layer's pixels.
TEST(SelectionMask, MaskToAlphaKeepsTheColourOutsideTheLayer)
{
    LiveReplayApp app;
    EditSession s{5};
    ASSERT_TRUE(s.start());
    TPaper &p = s.paper();
    ASSERT_TRUE(eventSelectAll(p, s.flow(), 0, true));
    // Set after the selection was made and right before the call, with a value that differs from a
    // plain zero. An image created anew without taking this colour over would show up in the
    // check.
    p.getLayerData(0)->imageTC->setInitColor(0x00123456);
    ASSERT_TRUE(eventSelectCopyLayerMask(p, s.flow(), 0, -1, true));
    EXPECT_EQ(p.getLayerData(0)->imageTC->getInitColor(), 0x00123456u);
}

TEST(SelectionMask, ListCommandsRefuseWhatTheyCannotDo)
{
    LiveReplayApp app;
    const ScopedUndoMax undoMax(10);
    EditSession s{3};
    ASSERT_TRUE(s.start());
    TPaper &p = s.paper();
    // One state and one event stream serve for all the cases. Since each call must change neither,
    // the cases can share a session and their order does not matter.
    const QString start = dumpPaperState(p);
    const std::vector<uint8_t> stream = s.stream();
    struct Case
    {
        const char *what;
        std::function<bool()> call;
    };
    // This session starts with a single mask at index 0 and four layers. Index 1, right behind the
    // last mask, is not listed as a refusal for making current, since one past the end is accepted
    // there; 2 is the first that must fail.
    const Case cases[] = {
        {"remove the last mask", [&] { return eventSelectRemove(p, s.flow(), 0, 0, true); }},
        {"delete without a selection", [&] { return eventSelectDelete(p, s.flow(), 0, true); }},
        {"invert without a selection", [&] { return eventSelectInvert(p, s.flow(), 0, true); }},
        {"grow without a selection", [&] { return growSelection(p, 0, -1, 2, 0, true); }},
        {"move the empty mask", [&] { return eventMoveActiveMask(p, {1, 1}, true); }},
        {"make current two past the end",
         [&] { return eventSelectActivate(p, s.flow(), 0, 2, true); }},
        {"rename a missing mask", [&] { return eventSelectName(p, s.flow(), 0, 3, "x", true); }},
        {"insert past the end", [&] { return eventSelectInsert(p, s.flow(), 0, 5, true); }},
        {"move onto itself", [&] { return eventSelectMove(p, s.flow(), 0, 0, 0, true); }},
        {"combine type 4",
         [&] { return eventSelectBind(p, s.flow(), 0, 0, 0, eMaskAddType(4), true); }},
        {"from a missing layer",
         [&] {
             // The conversion is a valid one here and the layer is not, while the next case has a
             // valid layer and an unknown conversion. Each case thus breaks one argument only.
             return eventSelectFromLayer(p, s.flow(), 9, -1, eMaskLayerConv::mlcMask, matNew, true);
         }},
        {"from layer, conversion 2",
         [&] { return eventSelectFromLayer(p, s.flow(), 0, -1, eMaskLayerConv(2), matNew, true); }},
        {"mask to alpha of a missing mask",
         [&] { return eventSelectCopyLayerMask(p, s.flow(), 0, 4, true); }},
        {"select all on a missing layer", [&] { return eventSelectAll(p, s.flow(), 4, true); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.call());
        EXPECT_EQ(dumpPaperState(p).toStdString(), start.toStdString());
        // A refused command must not leave an event behind either: a replay would then carry out
        // something that never happened in the document.
        EXPECT_EQ(s.stream(), stream);
    }
}

TEST(SelectionMask, GrowthBeyondTheMaskImageNeedsTheSecondGeneration)
{
    LiveReplayApp app;
    EditSession s{4};
    ASSERT_TRUE(s.start());
    TPaper &p = s.paper();
    // Set up again before each of the two generations, so that both grow the same shape and not
    // the result of the other.
    CMaskMngr &mm = p.maskMngr();
    // A 10 x 8 mask whose selection touches its right edge.
    auto select = [&] {
        TChannel ch(10, 8);
        ch.PixelFill(0);
        // Covers columns 6 to 9 and rows 2 to 4 of the image. Column 9 is the last one, while
        // above and below there is room to grow.
        ch.fillBox(6, 2, 4, 3, 255);
        std::unique_ptr<CMaskData> old;
        // With a view position of {-5, -5}, image pixel (x, y) stands at document position (x + 5,
        // y + 5), hence the 5 + in the checks. A failing ASSERT leaves only this lambda and not
        // the test.
        ASSERT_TRUE(mm.replaceMask(0, ch, {10, 8}, {-5, -5}, old, matNew));
    };
    select();
    ASSERT_TRUE(eventSelectInflate(p, s.flow(), 0, -1, true, false));
    const CMaskData *md = p.getActiveMaskData();
    EXPECT_EQ(md->maskTC->width(), 10);
    EXPECT_EQ(md->getMaskValue(5 + 9, 5 + 1), 255); // grown upwards inside the image
    // Image column 10 lies outside an image 10 wide, and for such a position getMaskValue gives -1
    // and not 0.
    EXPECT_EQ(md->getMaskValue(5 + 10, 5 + 2), -1); // not past the image
    select();
    ASSERT_TRUE(eventSelectInflate2(p, s.flow(), 0, -1, true, false));
    md = p.getActiveMaskData();
    // Only the side that the selection touches gets a new column. The height stays 8, because rows
    // 2 to 4 grow to 1 to 5, which still fit.
    EXPECT_EQ(md->maskTC->width(), 11);
    EXPECT_EQ(md->maskTC->height(), 8);
    EXPECT_EQ(md->getMaskValue(5 + 10, 5 + 3), 255); // the new column
    EXPECT_EQ(md->getMaskValue(5 + 6, 5 + 2), 255);  // still at its document position
    // Column 4 is two away from the old left end at 6, so a growth by one pixel must not reach it.
    EXPECT_EQ(md->getMaskValue(5 + 4, 5 + 3), 0);
}

TEST(SelectionMask, DeleteWithoutARecordDiscardsTheHistoryButAFailedOneKeepsIt)
{
    LiveReplayApp app;
    const ScopedUndoMax undoMax(10);
    SelectionSession s{5};
    ASSERT_TRUE(s.start());
    TPaper &p = s.paper();
    ASSERT_GT(s.undo().getUndoCnt(), 0);
    // Nothing selected in mask 0: the delete fails and the history stays.
    ASSERT_TRUE(eventSelectActivate(p, s.flow(), 0, 0, true));
    // Both deletes are called without a record. What decides over the history is whether the mask
    // changed: a failed delete must not cost the user the steps made so far.
    const int32_t kept = s.undo().getUndoCnt();
    EXPECT_FALSE(eventSelectDelete(p, s.flow(), 0, false));
    EXPECT_EQ(s.undo().getUndoCnt(), kept);
    // A replayed delete changes the mask without a record: nothing may step back over it.
    ASSERT_TRUE(eventSelectActivate(p, s.flow(), 0, 1, false));
    EXPECT_TRUE(eventSelectDelete(p, s.flow(), 0, false));
    EXPECT_FALSE(hasActiveMaskImage(p));
    EXPECT_EQ(s.undo().getUndoCnt(), 0);
    EXPECT_EQ(s.undo().getRedoCnt(), 0);
}

// A selection moved wholly off the paper, or left off it by changes of the canvas size, stands
// where it is with no outline, and nothing of it is a shortage: no word of memory on the way, and
// the page saved with it opens again whole, its selection where it was. Back on the paper, the
// outline shows again.
TEST(SelectionMask, ASelectionOffThePaperSaysNothingAndOpensAgainWhereItWas)
{
    struct Case
    {
        const char *name;
        std::function<bool(EditSession &s)> run;
        bool outline;         // some of the selection is on the paper afterwards
        bool recorded = true; // false: made as a replay makes it, unrecorded
    };
    const Case cases[] = {
        {"dragged off to the right",
         [](EditSession &s) { return eventMoveActiveMask(s.paper(), {60, 0}, true); }, false},
        {"dragged off up and to the left",
         [](EditSession &s) { return eventMoveActiveMask(s.paper(), {-40, -30}, true); }, false},
        {"the canvas made larger centred, then small at the bottom right",
         [](EditSession &s) {
             // The selection covers 5 to 20 by 5 to 15. Enlarging the canvas around it and then
             // keeping a 10 x 10 corner at the far end leaves it outside, without the selection
             // itself having been dragged.
             return eventEditResize(s.paper(), s.flow(), 96, 80, 4, 1, true) &&
                    eventEditResize(s.paper(), s.flow(), 10, 10, 8, 1, true);
         },
         false},
        {"the canvas size changed without undo",
         [](EditSession &s) {
             // The same two sizes as above but without a record, so the outline has to follow the
             // canvas on this path too.
             return eventEditResize(s.paper(), s.flow(), 96, 80, 4, 1, false) &&
                    eventEditResize(s.paper(), s.flow(), 10, 10, 8, 1, false);
         },
         false, false},
        {"dragged off, then the canvas grown under it",
         [](EditSession &s) {
             // After the move the selection spans x = 65 to 80. A canvas 120 wide takes it in
             // again, so the outline must return though the selection itself was not touched.
             return eventMoveActiveMask(s.paper(), {60, 0}, true) &&
                    eventEditResize(s.paper(), s.flow(), 120, 40, 0, 1, true);
         },
         true},
        {"dragged off and back",
         [](EditSession &s) {
             // The checks sit between the two moves: the outline must vanish at +60 and be back
             // after -58, where the selection stands two pixels right of its start.
             return eventMoveActiveMask(s.paper(), {60, 0}, true) &&
                    !s.paper().maskMngr().hasAnts() &&
                    eventMoveActiveMask(s.paper(), {-58, 0}, true);
         },
         true},
        {"the canvas shrunk away from it, and that undone",
         [](EditSession &s) {
             // The undo takes these two by reference. Nothing here reads them afterwards.
             int32_t idx = 0;
             sRect rect;
             // A 4 x 4 canvas ends before the selection begins at (5, 5), so the outline must go.
             // Undoing the change of size has to bring it back as well as the canvas.
             return eventEditResize(s.paper(), s.flow(), 4, 4, 0, 1, true) &&
                    !s.paper().maskMngr().hasAnts() &&
                    eventLayerUndo(s.paper(), s.flow(), idx, rect);
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new application object for each case, so the captured warnings start empty and a
        // message cannot be charged to the wrong case.
        LiveReplayApp app;
        const ScopedUndoMax undoMax(10);
        EditSession s{40};
        ASSERT_TRUE(s.start());
        TPaper &p = s.paper();
        ASSERT_TRUE(eventSelectRect(p, s.flow(), 0, {5, 5}, {20, 15}, matNew, true));
        ASSERT_TRUE(p.maskMngr().hasAnts());
        ASSERT_TRUE(c.run(s));
        EXPECT_EQ(app.messages.warnings.join('|').toStdString(), "");
        EXPECT_EQ(p.maskMngr().hasAnts(), c.outline);
        EXPECT_TRUE(hasActiveMaskImage(p));
        // A case made without a record has no event of its own in the stream, so a replay could
        // not arrive at the same document.
        if (c.recorded) {
            EXPECT_EQ(s.replayDifference(false), "");
        }

        // Belongs to the loop's body, so each case saves into its own directory, which is removed
        // again when the case ends.
        QTemporaryDir dir;
        const QString path = dir.filePath("off.qzi");
        ASSERT_TRUE(saveNativeImage(path, p, kQziLayers | kQziMasks | kQziEvents));
        HeadlessDocument back;
        back.paper->eventMngr().stopRecording(); // as the window does before it opens a file
        uint8_t damage = 0;
        ASSERT_EQ(loadNativeImage(path, *back.paper, &damage), CS_OK);
        // Damage is reported apart from the result of loading, so the return value alone would not
        // show that the page came back whole.
        EXPECT_EQ(damage, CS_OK);
        EXPECT_EQ(app.messages.warnings.join('|').toStdString(), "");
        EXPECT_EQ(masksOf(*back.paper).toStdString(), masksOf(p).toStdString());
        EXPECT_EQ(back.paper->m_paperSize, p.m_paperSize);
        EXPECT_EQ(back.paper->getLayerCount(), p.getLayerCount());
        // The outline is compared with the same expectation as before saving: it has to be built
        // for the loaded page, and a selection off the paper must again be accepted without one.
        EXPECT_EQ(back.paper->maskMngr().hasAnts(), c.outline);
    }
}

TEST(SelectionMask, SplitMovesOrCopiesTheSelectedPart)
{
    LiveReplayApp app;
    EditSession s{12};
    ASSERT_TRUE(s.start());
    TPaper &p = s.paper();
    CBlockVMTC &img = *p.getLayerData(1)->imageTC;
    // Gives every pixel the same opaque colour, so that any pixel missing after the splits, inside
    // or outside the selection, can be told by its alpha.
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 48; ++x)
            img.setPixel(x, y, 0xFF406080);
    ASSERT_TRUE(eventSelectRect(p, s.flow(), 1, {4, 4}, {9, 9}, matNew, true));
    // The first split copies and the second one moves, in this order, because the copy leaves
    // layer 1 complete for the move that follows.
    ASSERT_TRUE(eventSelectSplitLayer(p, s.flow(), 1, -1, 0, true, true));
    EXPECT_EQ(p.ActiveLayer(), 2);
    EXPECT_EQ(p.getLayerData(2)->imageTC->getColor(6, 6), 0xFF406080u);
    // (20, 20) lies outside the selected square of 4 to 9, so the new layer must be transparent
    // there. Only the alpha byte is compared; the colour under zero alpha does not matter.
    EXPECT_EQ(p.getLayerData(2)->imageTC->getColor(20, 20) >> 24, 0u);
    EXPECT_EQ(p.getLayerData(1)->imageTC->getColor(6, 6), 0xFF406080u); // copied: kept
    ASSERT_TRUE(eventSelectSplitLayer(p, s.flow(), 1, -1, 0, false, true));
    EXPECT_EQ(p.getLayerData(1)->imageTC->getColor(6, 6) >> 24, 0u); // moved: gone
    EXPECT_EQ(p.getLayerData(1)->imageTC->getColor(20, 20), 0xFF406080u);
    // Refused while the selection is disabled or the layer hidden.
    eventMaskEnable(p, false, true);
    EXPECT_FALSE(eventSelectSplitLayer(p, s.flow(), 1, -1, 0, false, true));
}

TEST(SelectionMaskOutOfMemory, AFailedSplitInsertLeavesBothLayersAsTheyWere)
{
    LiveReplayApp app;
    const ScopedUndoMax undoMax(10);
    SelectionSession s{13};
    ASSERT_TRUE(s.start());
    TPaper &p = s.paper();
    // The list is full: the insert fails after the copy was made.
    CLayerMngr &lm = p.layerMngr();
    const QString before = dumpPaperState(p);
    // Allows one more memory commit on each round, so that the failure moves on through the
    // operation step by step until it gets through. After each failed round the document must
    // equal the first dump.
    for (int commits = 0; commits < 60; ++commits) {
        {
            // The inner braces end the limit before the document is dumped, as the dump must not
            // run short of memory itself.
            const ScopedBlockMemoryLimit limit(commits);
            if (eventSelectSplitLayer(p, s.flow(), 1, -1, 0, false, true))
                break;
        }
        ASSERT_EQ(dumpPaperState(p).toStdString(), before.toStdString()) << commits;
    }
    // Also shows that the loop ended because the split succeeded: had all 60 rounds failed, there
    // would still be four layers.
    EXPECT_EQ(lm.getLayerCount(), 5);
}

TEST(SelectionMask, ACutWhoseClipboardFailsChangesNothing)
{
    LiveReplayApp app;
    const ScopedUndoMax undoMax(10);
    SelectionSession s{14};
    ASSERT_TRUE(s.start());
    TPaper &p = s.paper();
    const QString before = dumpPaperState(p);
    const std::vector<uint8_t> stream = s.stream();
    s.live.owner.clipboardWorks = false;
    // The clipboard comes before the cut: if the copy cannot be stored, removing the pixels would
    // lose them. So neither the layer nor the stream may show a trace of the attempt.
    EXPECT_FALSE(eventEditCutLayer(p, s.flow(), 1, -1, true));
    EXPECT_EQ(dumpPaperState(p).toStdString(), before.toStdString());
    EXPECT_EQ(s.stream(), stream);
    // A replayed cut does not ask the clipboard.
    EXPECT_TRUE(eventEditCutLayer(p, s.flow(), 1, -1, false));
    EXPECT_NE(dumpPaperState(p), before);
}

TEST(SelectionMask, InsertAfterTheCurrentMaskMakesTheNewOneCurrent)
{
    LiveReplayApp app;
    SelectionSession s{6};
    ASSERT_TRUE(s.start());
    TPaper &p = s.paper();
    ASSERT_TRUE(eventSelectActivate(p, s.flow(), 0, 0, true));
    ASSERT_TRUE(eventSelectInsert(p, s.flow(), 0, -1, true));
    // From two masks with the first one current, the new mask goes to index 1 and the former mask
    // 1 moves up to 2. The checks below tell them apart: the new one is empty and the one at 2
    // still has its selection.
    EXPECT_EQ(getMaskCount(p), 3);
    EXPECT_EQ(p.getActiveMaskIndex(), 1);
    EXPECT_FALSE(hasActiveMaskImage(p));
    EXPECT_TRUE(CMaskData::hasMask(getMaskData(p, 2)));
}

TEST(SelectionMaskUndoRedo, EveryOperationUndoesAndRedoesToTheSameMasks)
{
    LiveReplayApp app;
    const ScopedUndoMax undoMax(20);
    for (const SelectionOpCase &c : selectionOpCases()) {
        SCOPED_TRACE(c.name);
        SelectionSession s{7};
        ASSERT_TRUE(s.start());
        ASSERT_TRUE(c.prepare(s));
        // Taken after the preparation, whose own steps must not be undone. The step count on the
        // next line marks the same point in the history.
        const QString before = contentOf(s.paper());
        const int32_t steps = s.undo().getUndoCnt();
        ASSERT_TRUE(c.run(s));
        const QString after = contentOf(s.paper());
        ASSERT_NE(after, before);
        ASSERT_TRUE(s.historiesInStep());
        // An operation may record more than one step, so the number is measured and not assumed.
        // The limit of 20 steps set above leaves room for this; a full history that drops old
        // steps would make the difference too small.
        const int32_t done = s.undo().getUndoCnt() - steps;
        for (int32_t i = 0; i < done; ++i)
            ASSERT_TRUE(s.undoStep());
        EXPECT_EQ(contentOf(s.paper()).toStdString(), before.toStdString());
        for (int32_t i = 0; i < done; ++i)
            ASSERT_TRUE(s.redoStep());
        EXPECT_EQ(contentOf(s.paper()).toStdString(), after.toStdString());
        EXPECT_TRUE(s.historiesInStep());
    }
}

TEST(SelectionMaskLiveReplay, EveryOperationReplaysToTheSameDocument)
{
    LiveReplayApp app;
    const ScopedUndoMax undoMax(20);
    for (const SelectionOpCase &c : selectionOpCases()) {
        // Each seed starts a new session, so the operation is replayed from several starting
        // documents. The replay covers the preparation too, as that goes through recorded
        // operations.
        for (uint32_t seed = 20; seed < 20 + uint32_t(liveReplayIterations(2)); ++seed) {
            SCOPED_TRACE(std::string(c.name) + " seed " + std::to_string(seed));
            SelectionSession s{seed};
            ASSERT_TRUE(s.start());
            ASSERT_TRUE(c.prepare(s));
            ASSERT_TRUE(c.run(s));
            EXPECT_EQ(s.replayDifference(false), "");
        }
    }
}

TEST(SelectionMaskLiveReplay, AMixedSessionWithUndoReplaysToTheSameDocument)
{
    LiveReplayApp app;
    const ScopedUndoMax undoMax(100);
    const auto &cases = selectionOpCases();
    for (uint32_t seed = 30; seed < 30 + uint32_t(liveReplayIterations(1)); ++seed) {
        SelectionSession s{seed};
        ASSERT_TRUE(s.start());
        std::mt19937 rng(seed);
        for (int i = 0; i < 40; ++i) {
            const SelectionOpCase &c = cases[rng() % cases.size()];
            SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(i) + " " +
                         c.name);
            // The results of both calls are ignored on purpose. In a random order an operation may
            // meet a state in which it is refused or its own checks do not hold; what counts is
            // that history and replay agree after each step.
            c.prepare(s);
            c.run(s);
            // About one step in four is followed by an undo, so that later operations are also
            // recorded on top of an undone history.
            if (rng() % 4 == 0)
                s.undoStep();
            ASSERT_TRUE(s.historiesInStep());
            ASSERT_EQ(s.replayDifference(false), "");
        }
    }
}

TEST(SelectionMaskOutOfMemory, FailingOperationsLeaveDocumentAndStreamAsTheyWere)
{
    LiveReplayApp app;
    const ScopedUndoMax undoMax(20);
    for (const SelectionOpCase &c : selectionOpCases()) {
        SCOPED_TRACE(c.name);
        SelectionSession s{8};
        ASSERT_TRUE(s.start());
        ASSERT_TRUE(c.prepare(s));
        const QString snapshot = dumpPaperState(s.paper());
        const std::vector<uint8_t> stream = s.stream();
        bool done = false;
        // The number of commits allowed rises from 0, so each place where the operation takes
        // memory fails in turn. The bound of 400 only keeps an operation that never succeeds from
        // looping on; the check after the loop then reports it.
        for (int commits = 0; commits < 400 && !done; ++commits) {
            // The warnings as the person sees them: noted where memory ran short, shown once
            // the operation has returned.
            CapturedMessages boxes(false, CapturedMessages::eMemoryWarnings::deferred);
            {
                // Ends before the warning is shown and the state is dumped: both are done with
                // memory available again, and only the operation itself runs under the limit.
                const ScopedBlockMemoryLimit limit(commits);
                done = c.run(s);
            }
            flushMemoryWarning();
            if (done)
                break;
            ASSERT_EQ(dumpPaperState(s.paper()).toStdString(), snapshot.toStdString()) << "commits " << commits;
            ASSERT_EQ(s.stream(), stream) << "commits " << commits;
            // Refused for memory, said once.
            EXPECT_EQ(boxes.warnings.size() + boxes.questions.size(), 1)
                << "commits " << commits << ": "
                << boxes.warnings.join(QStringLiteral(" / ")).toStdString();
        }
        EXPECT_TRUE(done);
    }
}

TEST(SelectionMaskUndoRedo, TheSelectionStateRecordRestoresBothFlags)
{
    LiveReplayApp app;
    const ScopedUndoMax undoMax(10);
    SelectionSession s{9};
    ASSERT_TRUE(s.start());
    TPaper &p = s.paper();
    ASSERT_TRUE(p.bVisMask && p.bEnbMask);
    // False is the new state of the flag and not a failure; the undo steps below rely on both
    // calls having been recorded.
    EXPECT_FALSE(eventMaskEnable(p, false, true));
    EXPECT_FALSE(eventMaskVisible(p, false, true));
    // The steps come back in reverse order: first the visibility, changed last, and only then the
    // enabling. Checking both flags after the first step shows that each record restores the state
    // of its own moment.
    ASSERT_TRUE(s.undoStep());
    EXPECT_FALSE(p.bEnbMask);
    EXPECT_TRUE(p.bVisMask);
    ASSERT_TRUE(s.undoStep());
    EXPECT_TRUE(p.bEnbMask);
    EXPECT_TRUE(p.bVisMask);
    ASSERT_TRUE(s.redoStep());
    ASSERT_TRUE(s.redoStep());
    EXPECT_FALSE(p.bEnbMask);
    EXPECT_FALSE(p.bVisMask);
    // Recorded also when nothing changes.
    const int32_t n = s.undo().getUndoCnt();
    // The selection is already hidden at this point, and still the count must rise by one. Leaving
    // out the record for an unchanged flag would put the undo history and the events out of step.
    EXPECT_FALSE(eventMaskVisible(p, false, true));
    EXPECT_EQ(s.undo().getUndoCnt(), n + 1);
    EXPECT_TRUE(s.historiesInStep());
}

TEST(SelectionMaskUndoRedo, TheLayerAndMaskTransformRecordExchangesPixelsAndMask)
{
    LiveReplayApp app;
    const ScopedUndoMax undoMax(10);
    SelectionSession s{10};
    ASSERT_TRUE(s.start());
    // The record is pushed without an event of its own: the histories are not kept in step.
    s.ev().stopRecording();
    TPaper &p = s.paper();
    CLayerData &ld = *p.getLayerData(2);
    // The colour of a single pixel, despite the name. It is enough here because the change below
    // touches just this pixel of the layer.
    const uint32_t crcBefore = ld.imageTC->getColor(5, 5);
    const QString masksBefore = masksOf(p);
    // What a transform does: the old mask and pixels go into the record, then both change.
    auto old = std::make_unique<CMaskData>(*p.getActiveMaskData());
    // Pushed before anything changes, so that the record can take the old pixels of layer 2 and
    // the old mask 1. A record made after the change would have nothing to go back to.
    ASSERT_TRUE(pushUndo(p, CUndoObj(old.get()), udCmdName::udcnComplexLayerAndMaskFreeTransform,
                         2, 1, 0, 0));
    // After the successful push the mask belongs to the record, so the unique_ptr has to let go of
    // it or it would be freed twice. If the push fails, the ASSERT leaves the test before this
    // line and the mask is still freed here.
    CMaskData *kept = old.release();
    std::unique_ptr<CMaskData> nm = std::make_unique<CMaskData>(1, 4, 4);
    nm->maskTC->FilterXor(255);
    nm->title = kept->title;
    p.maskMngr().replaceMask(1, nm); // nm now holds the mask that was there
    // Frees the replaced mask at once. What the undo brings back below must therefore come from
    // the record.
    nm.reset();
    ld.imageTC->setPixel(5, 5, 0xFF123456);
    const QString masksAfter = masksOf(p);
    ASSERT_NE(masksAfter, masksBefore);
    ASSERT_TRUE(s.undoStep());
    EXPECT_EQ(ld.imageTC->getColor(5, 5), crcBefore);
    EXPECT_EQ(masksOf(p).toStdString(), masksBefore.toStdString());
    // The outline has to match the mask that the undo put back, not the one that was there before
    // it.
    EXPECT_EQ(p.maskMngr().hasAnts(), hasActiveMaskImage(p));
    // Going forward again works only if the undo kept the newer mask and pixel in the record in
    // exchange for the older ones.
    ASSERT_TRUE(s.redoStep());
    EXPECT_EQ(ld.imageTC->getColor(5, 5), 0xFF123456u);
    EXPECT_EQ(masksOf(p).toStdString(), masksAfter.toStdString());
}

TEST(SelectionMask, TextRenderedIntoTheWorkChannelBecomesTheSelection)
{
    LiveReplayApp app;
    const ScopedUndoMax undoMax(10);
    EditSession s{15};
    ASSERT_TRUE(s.start());
    TPaper &p = s.paper();
    // Either the call attaches the flow to layer 0 or the flow is there already; both will do,
    // since the rendered text only has to lie in the work channel of that layer.
    ASSERT_TRUE(p.setFlow(*s.flow(), 0, true) || s.flow()->layerIdx() == 0);
    // Takes the place of rendered text: columns 3 to 7 and rows 4 to 5. So (4, 5) must be selected
    // and (10, 10) not, where the value may be 0 or, outside the mask image, negative.
    s.flow()->alpha().fillBox(3, 4, 5, 2, 255);
    ASSERT_TRUE(eventSelectText(p, s.flow(), 0, nullptr, true));
    EXPECT_EQ(p.getActiveMaskData()->getMaskValue(4, 5), 255);
    EXPECT_LE(p.getActiveMaskData()->getMaskValue(10, 10), 0);
    sRect r;
    EXPECT_FALSE(s.flow()->alpha().findRect(r)); // cleared
    EXPECT_EQ(s.ev().eventCnt, 0u);              // the text tool records its own packet
    EXPECT_EQ(s.undo().getUndoCnt(), 1);
}
