// The figure fills and selection figures: what they refuse, that the selection limits a fill, the
// stroke given back its colour, the gradient line alone, and a selection added to another.
// Their undo, replay and out-of-memory cases run with the other selection operations.
#include "document/edit/image_commands.h"
#include "document/paper/flow_image.h"
#include "document/selection/figure_fill_ops.h"
#include "paint/stroke/stroke.h"
#include "document/undo/undo_fixtures.h"
#include "selection_rig.h"

#include <gtest/gtest.h>

#include <functional>

using enum eMaskAddType;

TEST(FigureFill, EmptyFiguresAreRefusedWithoutRecordOrUndo)
{
    LiveReplayApp app;
    const ScopedUndoMax undoMax(10);
    EditSession s{50};
    ASSERT_TRUE(s.start());
    TPaper &p = s.paper();
    const QString before = dumpPaperState(p);
    const sFPos two[] = {{1, 1}, {20, 20}};
    // Three points are enough for a polygon, so only the NaN coordinate can be the reason this one
    // is refused.
    const sFPos nan[] = {{1, 1}, {20, std::nanf("")}, {3, 30}};
    // The two rectangles lie wholly outside the layer, one past its right and bottom edges and one
    // before its origin; a figure that overlapped the layer in part would not test the refusal.
    EXPECT_FALSE(eventFillRect(p, s.flow(), 0, {60, 50}, {90, 70}, true, true));
    EXPECT_FALSE(eventFillRect(p, s.flow(), 0, {-30, -30}, {-5, -2}, true, true));
    EXPECT_FALSE(eventFillPolygon(p, s.flow(), 0, two, true));
    EXPECT_FALSE(eventFillPolygon(p, s.flow(), 0, nan, true));
    EXPECT_FALSE(eventFillEllipse(p, s.flow(), 0, 1, {100, 100}, {120, 130}, true));
    EXPECT_FALSE(eventFillAll(p, s.flow(), 4, 0xFF000000, true, true));
    EXPECT_FALSE(eventSelectRect(p, s.flow(), 0, {60, 50}, {90, 70}, matNew, true));
    EXPECT_FALSE(eventSelectPolygon(p, s.flow(), 0, two, matAdd, true));
    // The rectangle itself is usable here; it is the add type, cast from 4, that has to be
    // refused.
    EXPECT_FALSE(eventSelectRect(p, s.flow(), 0, {1, 1}, {9, 9}, eMaskAddType(4), true));
    // The state is compared once after all the calls, so a change made by a single refused call is
    // enough to fail.
    EXPECT_EQ(dumpPaperState(p).toStdString(), before.toStdString());
    EXPECT_EQ(s.ev().eventCnt, 0u);
}

// The selection's corners are inclusive: (10, 10) to (19, 14) selects 10 x 5 pixels, which the
// loop tests as x < 20 and y < 15. Every other pixel is compared with a copy taken before the
// fill.
TEST(FigureFill, AFillNeverPaintsOutsideTheSelection)
{
    LiveReplayApp app;
    EditSession s{51};
    ASSERT_TRUE(s.start());
    TPaper &p = s.paper();
    ASSERT_TRUE(eventSelectRect(p, s.flow(), 0, {10, 10}, {19, 14}, matNew, true));
    // This reference is read again after the fill, so the test relies on the fill painting into
    // the same image object.
    const CBlockVMTC &img = *p.getLayerData(0)->imageTC;
    std::vector<uint32_t> before;
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 48; ++x)
            before.push_back(img.getColor(x, y));
    // The stroke and the fill share one colour, so the expected pixels are the same whichever of
    // the two the painting reads.
    p.getActiveStroke()->m_drawColor = 0xFF102030;
    ASSERT_TRUE(eventFillAll(p, s.flow(), 0, 0xFF102030, true, true));
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 48; ++x) {
            const bool inside = x >= 10 && x < 20 && y >= 10 && y < 15;
            const uint32_t now = img.getColor(x, y);
            if (inside)
                EXPECT_EQ(now, 0xFF102030u) << x << "," << y;
            else
                EXPECT_EQ(now, before[size_t(y * 48 + x)]) << x << "," << y;
        }
}

// The stroke is blue and the fill green: the green pixel shows that the colour passed in was
// painted, and the blue read afterwards that the stroke's own colour was put back.
TEST(FigureFill, FillingTheLayerGivesTheStrokeItsColourBack)
{
    LiveReplayApp app;
    EditSession s{52};
    ASSERT_TRUE(s.start());
    TPaper &p = s.paper();
    TStroke &st = *p.getActiveStroke();
    st.m_drawColor = 0xFF0000FF;
    ASSERT_TRUE(eventFillAll(p, s.flow(), 1, 0xFF00FF00, true, true));
    EXPECT_EQ(st.m_drawColor, 0xFF0000FFu);
    EXPECT_EQ(p.getLayerData(1)->imageTC->getColor(7, 9), 0xFF00FF00u);
    // A refused fill gives it back too.
    EXPECT_FALSE(eventFillAll(p, s.flow(), 7, 0xFF00FF00, true, true));
    EXPECT_EQ(st.m_drawColor, 0xFF0000FFu);
    EXPECT_FALSE(st.m_bUseGradation);
}

TEST(FigureFill, FillingTheLayerWithAToneStrokePaintsTheTone)
{
    LiveReplayApp app;
    app.tones.makeDefault();
    const ScopedUndoMax undoMax(10);
    EditSession s{55};
    ASSERT_TRUE(s.start());
    TPaper &p = s.paper();
    TStroke &st = *p.getActiveStroke();
    st.m_drawColor = 0xFF0000FF;
    st.m_bUseTone = true;
    // The gaps can only be counted as clear on a layer that starts transparent; over existing
    // pixels they would show the old content.
    ASSERT_TRUE(eventLayerAdd(p, s.flow(), 4, 48, 40, TLayerMode::LM_STD, 255, true, true));
    ASSERT_TRUE(eventFillAll(p, s.flow(), 4, 0xFF00FF00, true, true));
    // The tone's dots take the colour at full strength, the gaps between them stay clear.
    const CBlockVMTC &img = *p.getLayerData(4)->imageTC;
    // Both counts are needed: a solid fill would leave no clear pixel, and a fill that painted
    // nothing would leave no full one.
    int32_t full = 0, clear = 0;
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 48; ++x) {
            full += img.getColor(x, y) == 0xFF00FF00u;
            clear += (img.getColor(x, y) >> 24) == 0;
        }
    EXPECT_GT(full, 0);
    EXPECT_GT(clear, 0);
    EXPECT_EQ(st.m_drawColor, 0xFF0000FFu);
    EXPECT_TRUE(st.m_bUseTone);
    EXPECT_EQ(s.replayDifference(false), "");
}

// With the sixth argument true the call succeeds but paints nothing and records no event. The same
// call with false there paints the gradient over the layer.
TEST(FigureFill, GradientSetOnlyChangesTheLineAlone)
{
    LiveReplayApp app;
    EditSession s{53};
    ASSERT_TRUE(s.start());
    TPaper &p = s.paper();
    const QString before = dumpPaperState(p);
    EXPECT_TRUE(eventLayerGradation(p, s.flow(), 0, {1, 2}, {30, 20}, true, true));
    EXPECT_EQ(dumpPaperState(p).toStdString(), before.toStdString());
    EXPECT_EQ(s.ev().eventCnt, 0u);
    EXPECT_FALSE(p.getActiveStroke()->m_bUseGradation);
}

TEST(FigureFill, ARectangleSelectionAddsToTheOneInForce)
{
    LiveReplayApp app;
    EditSession s{54};
    ASSERT_TRUE(s.start());
    TPaper &p = s.paper();
    ASSERT_TRUE(eventSelectRect(p, s.flow(), 0, {2, 2}, {5, 5}, matNew, true));
    ASSERT_TRUE(eventSelectRect(p, s.flow(), 0, {20, 20}, {24, 22}, matAdd, true));
    const CMaskData &md = *p.getActiveMaskData();
    EXPECT_EQ(md.getMaskValue(3, 3), 255);
    EXPECT_EQ(md.getMaskValue(22, 21), 255);
    // The point lies in neither rectangle, so adding must not fill the space between them. The
    // comparison accepts a negative value as well as zero.
    EXPECT_LE(md.getMaskValue(12, 12), 0);
    // The corners are inclusive, so this takes away x and y from 0 to 4: (3, 3) is cleared, while
    // (5, 5), the last pixel of the first rectangle, stays selected.
    ASSERT_TRUE(eventSelectRect(p, s.flow(), 0, {0, 0}, {4, 4}, matSub, true));
    // The mask is fetched again after the subtraction, so these checks do not depend on md still
    // being the one in force.
    EXPECT_EQ(p.getActiveMaskData()->getMaskValue(3, 3), 0);
    EXPECT_EQ(p.getActiveMaskData()->getMaskValue(5, 5), 255);
    EXPECT_EQ(s.replayDifference(false), "");
}

namespace {

// A block of one colour can stand without pixel memory, and reading its pixels does not reveal
// which state it is in. Counting the commit flags does, which is why the undo test checks this
// number beside the pixels.
int32_t blocksHoldingMemory(const CBlockVMTC &img)
{
    int32_t n = 0;
    for (int32_t i = 0; i < img.blockCount(); ++i)
        n += img.blockAt(i).commit ? 1 : 0;
    return n;
}


} // namespace

// A fill, and a flip inside the selection, have the layer's blocks under them before they paint;
// the undo gives the layer back as it was, the blocks that held one colour without memory again
// without it (not as memory filled with the colour: a page's worth after one undo), and a redo
// and another undo the same. Blocks of a transparent new layer, and blocks of one opaque colour
// as a fill before left them.
TEST(FigureFillUndo, AnUndoGivesBackTheBlocksThatHeldNoMemory)
{
    LiveReplayApp app;
    const ScopedUndoMax undoMax(10);
    const auto fill = [](EditSession &s) {
        return eventFillAll(s.paper(), s.flow(), 4, 0xFF102030, true, true);
    };
    // The corners fall inside blocks, so blocks along the edge are painted only in part and their
    // remaining pixels must survive.
    const auto fillOffGrid = [](EditSession &s) {
        return eventFillRect(s.paper(), s.flow(), 4, {5, 7}, {300, 200}, true, true);
    };
    // Two operations run here, but selecting changes no pixels, so the single undo step taken
    // afterwards has to bring back what the flip changed. If the selection fails, the flip is not
    // tried and the case stops.
    const auto flipInside = [](EditSession &s) {
        return eventSelectRect(s.paper(), s.flow(), 4, {0, 0}, {300, 200}, matNew, true) &&
               eventLayerFlipLR(s.paper(), s.flow(), 4, true);
    };
    // The operations take the session as an argument because each case starts its own, so no
    // history or layer carries over from one case to the next.
    const struct
    {
        const char *name;
        sSize size;
        bool filledBefore;
        std::function<bool(EditSession &)> op;
    } cases[] = {{"fill", {96, 64}, false, fill},
                 {"fill", {96, 64}, true, fill},
                 {"fill", {640, 480}, false, fill},
                 {"fill of a box off the blocks' grid", {640, 480}, false, fillOffGrid},
                 {"flip inside the selection", {640, 480}, false, flipInside}};
    for (const auto &c : cases) {
        // Two cases share both name and size, so the trace adds whether the layer was filled
        // before to tell them apart.
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.size.x) + "x" +
                     std::to_string(c.size.y) + (c.filledBefore ? ", filled before" : ""));
        EditSession s{56};
        ASSERT_TRUE(s.start());
        TPaper &p = s.paper();
        ASSERT_TRUE(
            eventLayerAdd(p, s.flow(), 4, c.size.x, c.size.y, TLayerMode::LM_STD, 255, true, true));
        // The reference is kept through the operation, the undo and the redo, so all of them must
        // work on this same image object.
        const CBlockVMTC &img = *p.getLayerData(4)->imageTC;
        if (c.filledBefore) {
            // This colour differs from the 0xFF102030 of the tested fill; with the same colour
            // that fill would have less to change.
            ASSERT_TRUE(eventFillAll(p, s.flow(), 4, 0xFF405060, true, true));
        }
        // Memory in one block.
        ASSERT_TRUE(eventFillRect(p, s.flow(), 4, {3, 3}, {9, 9}, true, true));
        const int32_t held = blocksHoldingMemory(img);
        // A count of one shows that the small rectangle stays within a single block and that the
        // earlier fill, where there was one, left the other blocks without memory.
        ASSERT_EQ(held, 1);
        const std::vector<uint32_t> before = undo_test::pixelsOf(img);
        ASSERT_TRUE(c.op(s));
        const std::vector<uint32_t> done = undo_test::pixelsOf(img);
        // Without a visible change the undo checks below would pass even if undo did nothing.
        ASSERT_NE(done, before);
        ASSERT_TRUE(SelectionSession::undoStepOf(s));
        EXPECT_EQ(blocksHoldingMemory(img), held);
        EXPECT_TRUE(undo_test::pixelsOf(img) == before);
        ASSERT_TRUE(SelectionSession::redoStepOf(s));
        EXPECT_TRUE(undo_test::pixelsOf(img) == done);
        // The second undo starts from what the redo left behind, so it also checks that redoing
        // keeps the step fit to be undone again.
        ASSERT_TRUE(SelectionSession::undoStepOf(s));
        EXPECT_EQ(blocksHoldingMemory(img), held);
        EXPECT_TRUE(undo_test::pixelsOf(img) == before);
        // The replay is compared while the tested operation stands undone.
        EXPECT_EQ(s.replayDifference(false), "");
    }
}
