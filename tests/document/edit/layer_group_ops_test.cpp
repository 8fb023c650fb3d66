// Groups, links and clipping: what each operation changes and records, what it refuses, its undo
// and its replay.
#include "document/edit/layer_attr.h"
#include "document/edit/layer_group_ops.h"
#include "document/edit/layer_list_ops.h"
#include "document/events/event_packets.h"
#include "structure_fixtures.h"
#include "support/document_state.h"

#include <gtest/gtest.h>

namespace {

// Index 0 is the bottom layer, and a group's head sits directly below its members with a level one
// less than theirs. The starting document gives {0, 0, 1, 1, 0, 0}: layer 1 heads layers 2 and 3.
std::vector<int32_t> levels(const TPaper &p)
{
    std::vector<int32_t> v;
    for (int32_t i = 0; i < p.getLayerCount(); ++i)
        v.push_back(p.getLayerData(i)->groupLevel);
    return v;
}

// The round-trip and the replay test both walk this table, so an entry added here is checked by
// both. The indices rely on the starting document: layer 1 heads 2 and 3, layers 0 and 4 are
// linked, and layer 3 is clipped to 2. A group move names the head, the number of layers with the
// head counted (3), and the target position, where 6 is above the top layer.
const std::vector<StructOp> &groupOps()
{
    static const std::vector<StructOp> ops = {
        {"into a group",
         [](TPaper &p, TFlowImage *f) { return eventLayerGroup(p, f, 4, true, true); }},
        {"out of a group",
         [](TPaper &p, TFlowImage *f) { return eventLayerGroup(p, f, 3, false, true); }},
        {"group moved to the top",
         [](TPaper &p, TFlowImage *f) { return eventLayerGroupInsert(p, f, 1, 3, 6, true); }},
        {"group moved to the bottom",
         [](TPaper &p, TFlowImage *f) { return eventLayerGroupInsert(p, f, 1, 3, 0, true); }},
        {"group head deleted",
         [](TPaper &p, TFlowImage *f) { return eventLayerGroupDelete(p, f, 1, true); }},
        {"whole group deleted",
         [](TPaper &p, TFlowImage *f) {
             // The whole-group delete is refused unless the active layer heads a group, so the
             // head has to be made active first.
             EventLayerActive(p, f, 1);
             return eventGroupDelLayers(p, f, 1, 3, true);
         }},
        {"link", [](TPaper &p, TFlowImage *) { return eventLayerLink(p, 0, 5, true); }},
        {"unlink", [](TPaper &p, TFlowImage *) { return eventLayerLink(p, 4, 0, true); }},
        {"clipping on", [](TPaper &p, TFlowImage *) { return eventLayerClipping(p, 4, true); }},
        {"clipping off", [](TPaper &p, TFlowImage *) { return eventLayerClipping(p, 3, true); }},
        {"clipping group released",
         [](TPaper &p, TFlowImage *) { return eventReleaseClippingGroup(p, 3, true); }},
    };
    return ops;
}

} // namespace

TEST(LayerGroupOps, IntoAGroupAndOutAgainRecordMirroredTables)
{
    LiveReplayApp app;
    const ScopedUndoMax undoMax(10);
    StructSession s{1};
    ASSERT_TRUE(s.start());
    TPaper &p = s.paper();
    const std::vector<int32_t> start = levels(p);
    // Layer 4 lies directly above the group's last member, so joining gives it level 1 and extends
    // the group to layers 1 to 4.
    ASSERT_TRUE(eventLayerGroup(p, s.flow(), 4, true, true));
    const std::vector<int32_t> in = levels(p);
    EXPECT_EQ(in, (std::vector<int32_t>{0, 0, 1, 1, 1, 0}));
    ASSERT_TRUE(eventLayerGroup(p, s.flow(), 4, false, true));
    EXPECT_EQ(levels(p), start);

    // Each packet is a fixed head followed by two tables of one byte per layer: the levels before
    // the step, then those after it. With six layers that is 12 bytes behind the head.
    const std::vector<uint8_t> a = lastPacketOf(s, 5, 0), b = lastPacketOf(s, 5, 1);
    const size_t head = sizeof(SEvLinkLevel), n = 6;
    ASSERT_EQ(a.size(), head + 2 * n);
    ASSERT_EQ(b.size(), head + 2 * n);
    // The before table of one is the after table of the other.
    EXPECT_TRUE(std::equal(a.begin() + head, a.begin() + head + n, b.begin() + head + n));
    EXPECT_TRUE(std::equal(a.begin() + head + n, a.end(), b.begin() + head));
    // Entry 4 of the after table is layer 4, now at level 1. This fixes which table comes second,
    // which the mirrored comparisons alone would not.
    EXPECT_EQ(a[head + n + 4], 1);

    // The steps come back in reverse: the first undo takes back the leaving, so the layer is in
    // the group again, and the second takes back the joining.
    ASSERT_TRUE(s.stepUndo());
    EXPECT_EQ(levels(p), in);
    ASSERT_TRUE(s.stepUndo());
    EXPECT_EQ(levels(p), start);
    EXPECT_TRUE(s.historiesInStep());
}

TEST(LayerGroupOps, DeletingAHeadKeepsItsMembersOneLevelShallower)
{
    LiveReplayApp app;
    const ScopedUndoMax undoMax(10);
    StructSession s{2};
    ASSERT_TRUE(s.start());
    TPaper &p = s.paper();
    const std::vector<int32_t> ids = layerIds(p);
    // Only the head goes: layers 2 and 3 move down one index and from level 1 to 0, so no member
    // is left pointing at a missing head.
    ASSERT_TRUE(eventLayerGroupDelete(p, s.flow(), 1, true));
    EXPECT_EQ(layerIds(p), (std::vector<int32_t>{ids[0], ids[2], ids[3], ids[4], ids[5]}));
    EXPECT_EQ(levels(p), (std::vector<int32_t>{0, 0, 0, 0, 0}));
    ASSERT_TRUE(s.stepUndo());
    EXPECT_EQ(layerIds(p), ids);
    // One undo has to bring back both the layer and its members' levels; the order of ids alone
    // would not show a group that stayed flattened.
    EXPECT_EQ(levels(p), (std::vector<int32_t>{0, 0, 1, 1, 0, 0}));
    // A layer heading nothing is deleted as any layer.
    ASSERT_TRUE(eventLayerGroupDelete(p, s.flow(), 5, true));
    EXPECT_EQ(p.getLayerCount(), 5);
    EXPECT_EQ(s.replayDifference(), "");
}

TEST(LayerGroupOps, RefusedCallsChangeAndRecordNothing)
{
    LiveReplayApp app;
    const ScopedUndoMax undoMax(10);
    StructSession s{3};
    ASSERT_TRUE(s.start());
    TPaper &p = s.paper();
    const QString before = dumpPaperState(p);
    const std::vector<uint8_t> stream = s.stream();
    const struct
    {
        const char *name;
        std::function<bool()> run;
    } refused[] = {
        {"group of a bad index", [&] { return eventLayerGroup(p, s.flow(), 9, true, true); }},
        {"bottom layer into a group", [&] { return eventLayerGroup(p, s.flow(), 0, true, true); }},
        {"level-0 layer out", [&] { return eventLayerGroup(p, s.flow(), 5, false, true); }},
        {"group move with a wrong count",
         [&] { return eventLayerGroupInsert(p, s.flow(), 1, 2, 6, true); }},
        {"group move into itself",
         [&] { return eventLayerGroupInsert(p, s.flow(), 1, 3, 2, true); }},
        {"whole group with a wrong count",
         [&] {
             // With the head active, only the count can cause the refusal: the group holds 3
             // layers, its head included, not 2.
             EventLayerActive(p, s.flow(), 1);
             return eventGroupDelLayers(p, s.flow(), 1, 2, true);
         }},
        {"whole group while the active layer heads none",
         [&] {
             // Here the count of 3 is right and the active layer is the obstacle: layer 0 is at
             // level 0 and so is layer 1 above it, so it heads nothing.
             EventLayerActive(p, s.flow(), 0);
             return eventGroupDelLayers(p, s.flow(), 1, 3, true);
         }},
        {"link of a bad index", [&] { return eventLayerLink(p, 0, 6, true); }},
        {"link with itself", [&] { return eventLayerLink(p, 2, 2, true); }},
        {"clipping of a bad index", [&] { return eventLayerClipping(p, -1, true); }},
        {"clipping of the bottom layer", [&] { return eventLayerClipping(p, 0, true); }},
        {"release of a bad index", [&] { return eventReleaseClippingGroup(p, 6, true); }},
    };
    // The cases share one session and are compared with the same starting state, so a change made
    // by one also fails those after it.
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.run());
        // Two cases move the active layer themselves before the refused call, so its index is cut
        // from both dumps. The stream is still compared whole, which means that activation must
        // not add to it either.
        EXPECT_EQ(dumpPaperState(p).remove(QRegularExpression("active=\\d+")),
                  QString(before).remove(QRegularExpression("active=\\d+")));
        EXPECT_EQ(s.stream(), stream);
    }
}

TEST(LayerGroupOps, AGroupSpanningEveryLayerCannotBeDeletedWhole)
{
    LiveReplayApp app;
    StructSession s{4};
    ASSERT_TRUE(s.start());
    TPaper &p = s.paper();
    // The levels are set directly, without events: layers 1 to 5 become members of layer 0, so the
    // count from the bottom layer is 6, its head included. Deleting that group would leave the
    // document without a layer.
    for (int32_t i = 1; i < p.getLayerCount(); ++i)
        p.getLayerData(i)->setGroupLevel(1);
    EventLayerActive(p, s.flow(), 0);
    EXPECT_EQ(getActiveLayerGroupCount(p), 6);
    EXPECT_FALSE(canGroupDelLayers(p, 0));
    EXPECT_FALSE(eventGroupDelLayers(p, s.flow(), 0, 6, true));
    EXPECT_EQ(p.getLayerCount(), 6);
    // A group inside it is less than every layer.
    p.getLayerData(2)->setGroupLevel(2);
    // Layer 2 is now at level 2 under layer 1, and layer 3 at level 1 ends that inner group, so
    // deleting it takes 2 of the 6 layers.
    EventLayerActive(p, s.flow(), 1);
    EXPECT_TRUE(canGroupDelLayers(p, 1));
}

TEST(LayerGroupOps, LinkingALinkedPairUnlinksIt)
{
    LiveReplayApp app;
    StructSession s{5};
    ASSERT_TRUE(s.start());
    TPaper &p = s.paper();
    ASSERT_TRUE(isLinked(p, 0, 4));
    // The pair is passed in the opposite order to the check above: a link has no direction, and
    // the same call either makes or removes it.
    ASSERT_TRUE(eventLayerLink(p, 4, 0, true));
    EXPECT_FALSE(isLinked(p, 0, 4));
    // Removing a link is recorded as an event of its own (4, 65), not as a second link event (4,
    // 64), so a replay need not work out which way the toggle went.
    EXPECT_FALSE(lastPacketOf(s, 4, 65).empty());
    EXPECT_TRUE(lastPacketOf(s, 4, 64).empty());
    ASSERT_TRUE(eventLayerLink(p, 5, 2, true));
    EXPECT_TRUE(isLinked(p, 2, 5));
    EXPECT_FALSE(lastPacketOf(s, 4, 64).empty());
    EXPECT_EQ(s.replayDifference(), "");
}

TEST(LayerGroupOps, ClippingTogglesAndReleasing)
{
    LiveReplayApp app;
    StructSession s{6};
    ASSERT_TRUE(s.start());
    TPaper &p = s.paper();
    ASSERT_TRUE(eventLayerClipping(p, 4, true));
    EXPECT_TRUE(p.getLayerData(4)->getUnderLyrClip());
    // Layers 3 and 4 are clipped to 2; releasing from either frees both, the base keeps its flag.
    ASSERT_TRUE(eventReleaseClippingGroup(p, 4, true));
    EXPECT_FALSE(p.getLayerData(3)->getUnderLyrClip());
    EXPECT_FALSE(p.getLayerData(4)->getUnderLyrClip());
    EXPECT_FALSE(p.getLayerData(2)->getUnderLyrClip());
    // A bottom layer flagged as clipped has nothing to clip to: releasing clears its flag.
    p.getLayerData(0)->ChangeUnderLyrClip(true);
    // The result is false although the flag is cleared, because no clipped member was released. A
    // caller must not read false as "nothing changed".
    EXPECT_FALSE(eventReleaseClippingGroup(p, 0, true));
    EXPECT_FALSE(p.getLayerData(0)->getUnderLyrClip());
    EXPECT_FALSE(lastPacketOf(s, 4, 54).empty());
}

// Layer 3 reaches beyond its base's pixels: undoing the release clips it again on the display,
// redoing frees it again, as the release itself showed it.
TEST(LayerGroupOps, UndoAndRedoOfAReleaseRecomposeTheDisplay)
{
    LiveReplayApp app;
    const ScopedUndoMax undoMax(10);
    StructSession s{6};
    ASSERT_TRUE(s.start());
    TPaper &p = s.paper();
    ASSERT_TRUE(eventReleaseClippingGroup(p, 3, true));
    // The display is checked before the undo as well, so that a stale picture found later can only
    // come from the undo or the redo.
    ASSERT_EQ(staleDisplay(p), "");
    ASSERT_TRUE(s.stepUndo());
    EXPECT_TRUE(p.getLayerData(3)->getUnderLyrClip());
    EXPECT_EQ(staleDisplay(p), "") << "undo";
    ASSERT_TRUE(s.stepRedo());
    EXPECT_EQ(staleDisplay(p), "") << "redo";
}

// Layers 0 to 3 all flagged as clipped (3 is from the start): the bottom one has nothing to clip
// to, so releasing clears its flag first, and then layers 1, 2 and 3 are its members: the event
// names 3 of them of 6 layers, as its undo record does.
TEST(LayerGroupOps, ReleasingAFlaggedBottomGroupRecordsTheMembersAfterTheCorrection)
{
    LiveReplayApp app;
    const ScopedUndoMax undoMax(10);
    StructSession s{4};
    ASSERT_TRUE(s.start());
    TPaper &p = s.paper();
    for (int32_t i : {0, 1, 2})
        p.getLayerData(i)->ChangeUnderLyrClip(true);
    // The call names layer 1, a member, and the group is found from there: down to the bottom
    // layer as its base, and up to layer 3, since layer 4 is not clipped.
    ASSERT_TRUE(eventReleaseClippingGroup(p, 1, true));
    for (int32_t i : {0, 1, 2, 3})
        EXPECT_FALSE(p.getLayerData(i)->getUnderLyrClip()) << i;
    SEvIdxData d;
    ASSERT_TRUE(readEventRecord(lastPacketOf(s, 4, 54), d));
    // The event carries the base's index, 0, and not the index 1 that was passed in.
    EXPECT_EQ(d.idx, 0);
    EXPECT_EQ(d.d0, 3);
    EXPECT_EQ(d.d1, 6u);
}

TEST(LayerGroupOps, UngroupingAllGivesEveryLayerItsEffectiveOpacityAndLevelZero)
{
    LiveReplayApp app;
    const ScopedUndoMax undoMax(20);
    StructSession s{7};
    ASSERT_TRUE(s.start());
    TPaper &p = s.paper();
    p.getLayerData(2)->trans = 128;
    // Taken after the opacity was set directly, since that change has no undo step and undoing
    // everything leads back only to this point.
    const QString before = contentOf(p);
    ungroupAllLayers(p, s.flow());
    EXPECT_EQ(levels(p), (std::vector<int32_t>{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(p.getLayerData(1)->trans, 128);
    // Opacities multiply on the 0 to 255 scale: 128 x 128 / 255 = 64.25, kept as 64. Layer 3 gives
    // 255 x 128 / 255 = 128, and the head keeps its own 128 because nothing is above it in the
    // grouping.
    EXPECT_EQ(p.getLayerData(2)->trans, 64);  // 128 under a head of 128
    EXPECT_EQ(p.getLayerData(3)->trans, 128); // 255 under the same head
    // One call leaves four separate undo steps, so a single undo does not take it back; the loop
    // below runs until none is left.
    EXPECT_EQ(s.undo().getUndoCnt(), 4);
    EXPECT_TRUE(s.historiesInStep());
    EXPECT_EQ(s.replayDifference(), "");
    while (s.undo().canUndo())
        ASSERT_TRUE(s.stepUndo());
    EXPECT_EQ(contentOf(p), before);
}

TEST(LayerGroupOpsUndoRedo, EveryOperationRoundTrips)
{
    for (const StructOp &op : groupOps())
        expectUndoRedoRoundTrip(op);
}

TEST(LayerGroupOpsLiveReplay, EveryOperationReplaysToTheSameDocument)
{
    for (const StructOp &op : groupOps())
        expectOpLiveEqualsReplay(op);
}

TEST(LayerGroupOpsUndoRedo, ReleasingAFlaggedBottomLayerRedoesWithoutTheFlag)
{
    LiveReplayApp app;
    const ScopedUndoMax undoMax(10);
    StructSession s{8};
    ASSERT_TRUE(s.start());
    TPaper &p = s.paper();
    // A clipped layer moved to the bottom keeps its flag (clipping is never turned on there).
    ASSERT_TRUE(eventLayerClipping(p, 1, true));
    ASSERT_TRUE(EventLayerInsert(p, s.flow(), 1, 0, true));
    ASSERT_TRUE(p.getLayerData(0)->getUnderLyrClip());
    // The result is not asserted: releasing a bottom layer that has no clipped members returns
    // false even when it clears the flag, so the flag itself is checked.
    eventReleaseClippingGroup(p, 0, true);
    ASSERT_FALSE(p.getLayerData(0)->getUnderLyrClip());
    // This takes back only the release, not the move to the bottom, so layer 0 is still the moved
    // layer and must show its flag again.
    ASSERT_TRUE(s.stepUndo());
    EXPECT_TRUE(p.getLayerData(0)->getUnderLyrClip());
    ASSERT_TRUE(s.stepRedo());
    EXPECT_FALSE(p.getLayerData(0)->getUnderLyrClip());
    EXPECT_EQ(s.replayDifference(), "");
}
