// Moving layers: the move state and growth, plain moves, groups and link groups, the selection
// moving along, refusals, undo, replay and running out of memory.
#include "document/edit/layer_group_ops.h"
#include "document/edit/layer_move.h"
#include "document/events/event_packets.h"
#include "structure_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

// The shared list of moves that the undo, replay and out-of-memory tests run. The layer index
// picks the path: 5 is wider than the paper and moves plainly, 2 is paper-sized and has to grow, 1
// heads a group, and 4 and 0 belong to one link group. The names matter too, since the
// out-of-memory test filters on the word plain.
const std::vector<StructOp> &moveOps()
{
    static const std::vector<StructOp> ops = {
        {"plain move",
         [](TPaper &p, TFlowImage *f) { return eventLayerMove(p, f, 5, 7, 0, true); }},
        {"grown move right",
         [](TPaper &p, TFlowImage *f) { return eventLayerMove(p, f, 2, 10, 0, true); }},
        {"grown move up and left",
         [](TPaper &p, TFlowImage *f) { return eventLayerMove(p, f, 2, -7, -5, true); }},
        {"group move",
         [](TPaper &p, TFlowImage *f) { return eventLayerMove(p, f, 1, 4, 3, true); }},
        {"link move",
         [](TPaper &p, TFlowImage *f) { return eventLayerMove(p, f, 4, -6, 2, true); }},
        {"plain move with the selection",
         [](TPaper &p, TFlowImage *f) {
             return eventLayerSelectMove(p, f, 5, 0, {-9, 0}, true);
         }},
        {"grown move with the selection",
         [](TPaper &p, TFlowImage *f) {
             return eventLayerSelectMove(p, f, 2, 0, {6, 2}, true);
         }},
        {"group move with the selection",
         [](TPaper &p, TFlowImage *f) {
             return eventLayerSelectMove(p, f, 1, 0, {-3, 4}, true);
         }},
        {"link move with the selection",
         [](TPaper &p, TFlowImage *f) {
             // Starts from layer 0, while the link move above starts from layer 4, so the link
             // group is entered from two different layers.
             return eventLayerSelectMove(p, f, 0, 0, {5, 0}, true);
         }},
    };
    return ops;
}

// The fixed part of the last packet of group/code read as T.
template <class T> bool lastPacketAs(StructSession &s, uint8_t group, uint8_t code, T &out)
{
    const std::vector<uint8_t> body = lastPacketOf(s, group, code);
    // A body longer than T passes and its tail is ignored. A shorter one, such as the empty body
    // of a packet that was not found, returns false and leaves out untouched.
    if (body.size() < sizeof(T))
        return false;
    // Copied because a byte vector gives no alignment promise for T, so T has to be a trivially
    // copyable packet struct.
    std::memcpy(&out, body.data(), sizeof(T));
    return true;
}

} // namespace

TEST(LayerMove, APaperSizedLayerMovedRightGrowsOnTheLeft)
{
    LiveReplayApp app;
    StructSession s{1};
    ASSERT_TRUE(s.start());
    TPaper &p = s.paper();
    CLayerData &before = *p.getLayerData(2);
    // The state is a pair of bits: 1 grows in x, 2 in y, 3 in both, and 0 is a plain move. A layer
    // exactly as big as the paper has no spare edge, so even one pixel up gives 2.
    EXPECT_EQ(calcLayerMoveState(p, before, 10, 0), 1);
    EXPECT_EQ(calcLayerMoveState(p, before, 0, -1), 2);
    EXPECT_EQ(calcLayerMoveState(p, before, 3, 3), 3);
    const uint32_t c = 0xFF123456u;
    setPaperPixel(p, 2, 0, 4, c);
    ASSERT_TRUE(eventLayerMove(p, s.flow(), 2, 10, 0, true));
    const CLayerData &ld = *p.getLayerData(2);
    EXPECT_EQ(ld.imageTC->width(), kStructPaper.x + 10);
    EXPECT_EQ(ld.imageTC->height(), kStructPaper.y);
    EXPECT_EQ(ld.viewPos, (sPos{0, 0}));
    EXPECT_EQ(paperPixel(p, 2, 10, 4), c);
    EXPECT_EQ(paperPixel(p, 2, 5, 4) >> 24, 0u); // the new part is empty
    SEvLayerMoveEx pk;
    ASSERT_TRUE(lastPacketAs(s, 4, 7, pk));
    EXPECT_EQ(pk.f, 1);
    EXPECT_EQ(pk.ver, 1);
    EXPECT_EQ(pk.ofs, (sPos{10, 0}));
}

// Checks the geometry alone, without a move. In these cases a positive offset leaves pos at 0 and
// places the old image further in, while a negative one raises pos and leaves the image at 0. With
// -10 in x, the 48 columns become 58, pos.x is 10 and the image is placed at 0.
TEST(LayerMove, GrowthFollowsTheSignOfTheOffsetOnEachAxis)
{
    LiveReplayApp app;
    HeadlessDocument doc;
    ASSERT_TRUE(doc.paper && structureStart(*doc.paper, 2));
    const CLayerData &ld = *doc.paper->getLayerData(2);
    // The last case repeats the offset {4, -6} with state 1: pos.y still becomes 6 but the height
    // stays 40, so the rows would cover only -6 to 34 of the paper. The geometry does not add a
    // missing axis by itself; the event has to, as the next test checks.
    const struct
    {
        sPos ofs;
        int32_t state;
        sPos pos;
        sSize size;
        sPos placed;
    } cases[] = {
        {{10, 0}, 1, {0, 0}, {58, 40}, {10, 0}}, {{-10, 0}, 1, {10, 0}, {58, 40}, {0, 0}},
        {{0, 6}, 2, {0, 0}, {48, 46}, {0, 6}},   {{4, -6}, 3, {0, 6}, {52, 46}, {4, 0}},
        {{4, -6}, 1, {0, 6}, {52, 40}, {4, 0}},
    };
    for (const auto &c : cases) {
        sPos pos;
        sSize size;
        sBox box;
        // The y offset goes in before the x offset here, the reverse of eventLayerMove.
        ASSERT_TRUE(layerMoveGeometry(ld, pos, size, c.ofs.y, c.ofs.x, c.state, box));
        EXPECT_EQ(pos, c.pos);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ((sPos{box.x, box.y}), c.placed);
    }
    sPos pos;
    sSize size;
    sBox box;
    // 48 plus the largest int32 does not fit in 32 bits, so the call must report failure instead
    // of a wrapped width.
    EXPECT_FALSE(layerMoveGeometry(ld, pos, size, 0, std::numeric_limits<int32_t>::max(), 1, box));
}

// A recording names the state it moved with; one that grows a single axis while the offset
// moves the other still leaves the paper covered, the pixels at their moved place.
TEST(LayerMove, AGrownMoveWhoseStateMissesAnAxisStillCoversThePaper)
{
    // In each pair the offset moves an axis that the state leaves out. State 2 with {-10, 0} names
    // only the height, and a 48-column layer shifted that way would end at column 38.
    const struct
    {
        int32_t state;
        sPos ofs;
    } cases[] = {
        {2, {-10, 0}}, {2, {10, 3}}, {1, {4, -9}}, {1, {0, 12}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + " by " + std::to_string(c.ofs.x) + "," +
                     std::to_string(c.ofs.y));
        LiveReplayApp app;
        StructSession s{1};
        ASSERT_TRUE(s.start());
        TPaper &p = s.paper();
        const uint32_t colour = 0xFF123456u;
        // Pixel 20,20 stays on the paper under each of the offsets, for example at 24,11 after {4,
        // -9}, so it can be read back.
        setPaperPixel(p, 2, 20, 20, colour);
        ASSERT_TRUE(eventLayerMoveEx(p, s.flow(), 2, c.state, c.ofs.x, c.ofs.y, 1, true));
        CLayerData &ld = *p.getLayerData(2);
        // The rect is in paper coordinates and may reach past the paper, so the checks are bounds
        // and not equalities.
        const sRect at = ld.getLayerRect();
        EXPECT_LE(at.x0, 0);
        EXPECT_LE(at.y0, 0);
        EXPECT_GE(at.x1, kStructPaper.x);
        EXPECT_GE(at.y1, kStructPaper.y);
        EXPECT_TRUE(ld.checkViewPos(false));
        EXPECT_EQ(paperPixel(p, 2, 20 + c.ofs.x, 20 + c.ofs.y), colour);
    }
}

// The layer is 40 columns wider than the paper, so a move of 20 changes only viewPos and the image
// keeps its size. viewPos.x ends at 0, with the left edges of layer and paper together; one column
// further right would uncover the paper.
TEST(LayerMove, ALayerWiderThanThePaperMovesPlainly)
{
    LiveReplayApp app;
    StructSession s{3};
    ASSERT_TRUE(s.start());
    TPaper &p = s.paper();
    const uint32_t c = paperPixel(p, 5, 3, 3);
    ASSERT_EQ(calcLayerMoveState(p, *p.getLayerData(5), 20, 0), 0);
    ASSERT_TRUE(eventLayerMove(p, s.flow(), 5, 20, 0, true));
    const CLayerData &ld = *p.getLayerData(5);
    EXPECT_EQ(ld.viewPos, (sPos{0, 0}));
    EXPECT_EQ(ld.imageTC->width(), kStructPaper.x + 40);
    EXPECT_EQ(paperPixel(p, 5, 23, 3), c);
    SEvLayerMove pk;
    ASSERT_TRUE(lastPacketAs(s, 4, 6, pk));
    EXPECT_EQ(pk.ofs, (sPos{20, 0}));
}

// A zero offset returns true and a refused move returns false, yet neither may leave a trace. The
// dump and the stream are compared once, after the last case, so a mismatch there does not tell
// which case caused it; the trace names only a wrong return value.
TEST(LayerMove, ZeroOffsetsAndRefusedMovesRecordNothing)
{
    LiveReplayApp app;
    StructSession s{4};
    ASSERT_TRUE(s.start());
    TPaper &p = s.paper();
    const QString before = dumpPaperState(p);
    const std::vector<uint8_t> stream = s.stream();
    // Overflows on both paths: as growth it is added to the width of layer 2, and as -big in a
    // plain move it is subtracted from the viewPos of layer 5, which then rises past the limit.
    constexpr int32_t big = std::numeric_limits<int32_t>::max();
    EXPECT_TRUE(eventLayerMove(p, s.flow(), 0, 0, 0, true));
    EXPECT_TRUE(eventLayerSelectMove(p, s.flow(), 0, 0, {0, 0}, true));
    const struct
    {
        const char *name;
        std::function<bool()> run;
    } refused[] = {
        {"bad index", [&] { return eventLayerMove(p, s.flow(), 6, 1, 0, true); }},
        {"growth past 32 bits", [&] { return eventLayerMove(p, s.flow(), 2, big, 0, true); }},
        {"growth past the largest layer",
         [&] { return eventLayerMove(p, s.flow(), 2, 0, -40001, true); }},
        {"plain move past 32 bits", [&] { return eventLayerMove(p, s.flow(), 5, -big, 0, true); }},
        {"bad move state", [&] { return eventLayerMoveEx(p, s.flow(), 2, 4, 1, 0, 1, true); }},
        {"bad mask",
         [&] {
             return eventLayerSelectMove(p, s.flow(), 2, 3, {1, 0}, true);
         }},
        {"group count",
         [&] {
             // The group at 1 spans three layers, so a count of 2 does not match it and the move
             // is refused, not cut short.
             return eventLayerGroupMove(p, s.flow(), 1, 2, {1, 0}, true);
         }},
        {"group with a bad mask",
         [&] {
             return eventLayerGroupSelectMove(p, s.flow(), 1, -1, 3, {1, 0}, true);
         }},
        {"link move of a bad index",
         [&] {
             return eventLayerLinkMove(p, s.flow(), -1, {1, 0}, true);
         }},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.run());
    }
    EXPECT_EQ(dumpPaperState(p), before);
    EXPECT_EQ(s.stream(), stream);
}

// Index 1 heads a group of three layers, 1 to 3. A move right by 5 grows the two paper-sized ones
// by 5 columns, while the wide layer 3 only gets a new viewPos.
TEST(LayerMove, AGroupHeadMovesItsMembersGrowingOnlyThoseThatNeedIt)
{
    LiveReplayApp app;
    StructSession s{5};
    ASSERT_TRUE(s.start());
    TPaper &p = s.paper();
    const std::vector<int32_t> ids = layerIds(p);
    {
        // Building the list moves nothing yet: the widths below must show the growth of 5 once,
        // not twice. It has one entry for each layer of the group, and a null entry stands for a
        // layer that needs no growth. The block frees the list before the real move.
        std::unique_ptr<TUndoLayerList> list = createLayerGroupMoveObj(p, 1, 3, {5, 0});
        ASSERT_TRUE(list);
        ASSERT_EQ(list->size(), 3u);
        EXPECT_TRUE((*list)[0] && (*list)[1]);
        EXPECT_FALSE((*list)[2]); // the wide layer still covers the paper
    }
    ASSERT_TRUE(eventLayerMove(p, s.flow(), 1, 5, 0, true));
    EXPECT_EQ(imageOf(p, 1).width(), kStructPaper.x + 5);
    EXPECT_EQ(imageOf(p, 2).width(), kStructPaper.x + 5);
    // The same id shows that the wide layer was kept and not swapped for another.
    EXPECT_EQ(p.getLayerData(3)->uniqueID, ids[3]);
    EXPECT_EQ(p.getLayerData(3)->viewPos, (sPos{15, 0}));
    EXPECT_EQ(p.getLayerData(0)->viewPos, (sPos{0, 0}));
    SEvGroupMove pk;
    ASSERT_TRUE(lastPacketAs(s, 5, 9, pk));
    EXPECT_EQ(pk.d0, 3u);
    EXPECT_EQ(pk.d1, 6u);
}

// Layers 0 and 4 are linked without being neighbours, so moving 4 up by 3 also makes 0 three rows
// taller. Layer 2 lies between them but is not linked, and keeps its height.
TEST(LayerMove, ALinkedLayerMovesItsWholeLinkGroup)
{
    LiveReplayApp app;
    StructSession s{6};
    ASSERT_TRUE(s.start());
    TPaper &p = s.paper();
    ASSERT_TRUE(eventLayerMove(p, s.flow(), 4, 0, -3, true));
    EXPECT_EQ(imageOf(p, 0).height(), kStructPaper.y + 3);
    EXPECT_EQ(imageOf(p, 4).height(), kStructPaper.y + 3);
    EXPECT_EQ(p.getLayerData(0)->viewPos, (sPos{0, 3}));
    EXPECT_EQ(imageOf(p, 2).height(), kStructPaper.y);
    EXPECT_FALSE(lastPacketOf(s, 4, 66).empty());
}

TEST(LayerMove, TheSelectionMovesAlongOnlyWhenItHoldsOne)
{
    LiveReplayApp app;
    for (bool selection : {false, true}) {
        SCOPED_TRACE(selection);
        StructSession s{7, selection};
        ASSERT_TRUE(s.start());
        TPaper &p = s.paper();
        ASSERT_TRUE(eventLayerSelectMove(p, s.flow(), 2, 0, {3, 0}, true));
        EXPECT_EQ(imageOf(p, 2).width(), kStructPaper.x + 3);
        // The mask does not follow the grown layer's rule: its viewPos drops by the offset, to -3
        // for a move of 3 to the right.
        EXPECT_EQ(p.maskMngr().getMask(0)->viewPos, (sPos{selection ? -3 : 0, 0}));
        // Without a selection the call is recorded as an ordinary grown move, 4/7; with one it
        // becomes 4/13. Exactly one of the two may be present, since a replay applies what the
        // packet says.
        EXPECT_EQ(lastPacketOf(s, 4, 13).empty(), !selection);
        EXPECT_EQ(lastPacketOf(s, 4, 7).empty(), selection);
        EXPECT_EQ(s.replayDifference(), "");
    }
}

TEST(LayerMove, TheOldestMoveShiftsPixelsInsideThePaper)
{
    LiveReplayApp app;
    HeadlessDocument doc;
    ASSERT_TRUE(doc.paper && structureStart(*doc.paper, 8));
    TPaper &p = *doc.paper;
    setPaperPixel(p, 2, 1, 1, 0xFF00FF00u);
    // This older path shifts the pixels within an image of unchanged size, so 1,1 lands on 5,3 and
    // nothing grows.
    orgEventLayerMove(p, nullptr, 2, 4, 2);
    EXPECT_EQ(imageOf(p, 2).width(), kStructPaper.x);
    EXPECT_EQ(paperPixel(p, 2, 5, 3), 0xFF00FF00u);
}

TEST(LayerMoveUndoRedo, EveryMoveRoundTripsWithTheSameLayers)
{
    for (const StructOp &op : moveOps())
        expectUndoRedoRoundTrip(op);
}

TEST(LayerMoveLiveReplay, EveryMoveReplaysToTheSameDocument)
{
    for (const StructOp &op : moveOps())
        expectOpLiveEqualsReplay(op);
}

TEST(LayerMoveOutOfMemory, AFailedMoveLeavesEverythingAsItWas)
{
    // The name decides: entries with plain in it, the moves that keep the image size, are left
    // out. A new entry whose name contains the word is skipped here as well.
    for (const StructOp &op : moveOps())
        if (std::strstr(op.name, "plain") == nullptr)
            expectOutOfMemoryLeavesAll(op);
}

TEST(LayerMoveUndoRedo, AMoveWithTheSelectionIsNotUndoneWithoutItsMask)
{
    const struct
    {
        const char *name;
        int32_t idx;
        sPos ofs;
    } cases[] = {
        {"grown", 2, {6, 2}},
        {"group", 1, {-3, 4}},
        {"link", 0, {5, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LiveReplayApp app;
        const ScopedUndoMax undoMax(10);
        StructSession s{9};
        ASSERT_TRUE(s.start());
        TPaper &p = s.paper();
        ASSERT_TRUE(eventLayerSelectMove(p, s.flow(), c.idx, 0, c.ofs, true));
        const std::vector<int32_t> ids = layerIds(p);
        // Dropped after the move, so the undo step finds no mask image, and before the snapshot,
        // so the loss is not taken for a change made by the undo.
        p.maskMngr().getMask(0)->maskTC.reset();
        const QString moved = contentOf(p);
        // The undo must fail as a whole: if the layers went back while the mask could not, picture
        // and selection would no longer match.
        EXPECT_FALSE(s.stepUndo());
        EXPECT_EQ(contentOf(p), moved);
        EXPECT_EQ(layerIds(p), ids);
        // The failed step is used up and not kept for another try.
        EXPECT_EQ(s.undo().getUndoCnt(), 0);
    }
}
