// Undo and redo of every merge, seen from the person's side: after an undo the layer that was
// current before the merge is current again (the next stroke lands where it would have before),
// and the selection mask stays the one that was current; a redo makes current what the merge did.
// The work image holds the current layer's pixels after each, or the next stroke would copy
// others back.
#include "document/edit/layer_merge.h"
#include "document/edit/structure_fixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Every pixel of the work image over the active layer's box equals the layer's.
::testing::AssertionResult workImageHoldsTheLayer(TPaper &p, TFlowImage &flow)
{
    const CBlockVMTC &img = *p.getActiveLayerData()->imageTC;
    if (flow.layerIdx() != p.ActiveLayer())
        return ::testing::AssertionFailure() << "bound to layer " << flow.layerIdx();
    for (int32_t y = 0; y < img.height(); ++y)
        for (int32_t x = 0; x < img.width(); ++x)
            if (flow.image().getColor(x, y) != img.getColor(x, y))
                return ::testing::AssertionFailure() << "differs at " << x << ", " << y;
    return ::testing::AssertionSuccess();
}

struct MergeCurrentCase
{
    const char *name;
    int32_t currentBefore;
    std::function<bool(TPaper &, TFlowImage *)> merge;
    int32_t currentAfter;
};

} // namespace

TEST(MergeUndoRedo, UndoGivesBackTheCurrentLayerOfBeforeTheMergeAndRedoThatOfAfter)
{
    const MergeCurrentCase cases[] = {
        {"merge visible, from the top layer", 5,
         [](TPaper &p, TFlowImage *f) { return eventBindLayerAll(p, f, 0, 0, true); }, 0},
        {"merge visible keeping transparency, from a middle layer", 2,
         [](TPaper &p, TFlowImage *f) { return eventBindLayerAll(p, f, 1, 0x30003, true); }, 0},
        {"merge down", 5, [](TPaper &p, TFlowImage *f) { return EventLayerCombLower(p, f, 5, true); },
         4},
        {"merge down by version", 5,
         [](TPaper &p, TFlowImage *f) { return eventLayerBindBelow(p, f, 5, 1, true); }, 4},
        {"merge group, from a member", 2,
         [](TPaper &p, TFlowImage *f) { return eventLayerGroupBind(p, f, 1, 3, true); }, 1},
        {"merge clipping group, from the clipped layer", 3,
         [](TPaper &p, TFlowImage *) { return eventBindClippingGroup(p, 3, true); }, 2},
    };
    for (const MergeCurrentCase &c : cases) {
        SCOPED_TRACE(c.name);
        LiveReplayApp app;
        const ScopedUndoMax undoMax(10);
        StructSession s{3};
        ASSERT_TRUE(s.start());
        TPaper &p = s.paper();
        // A second mask, current, so that a mask falling back to the first shows.
        ASSERT_EQ(p.maskMngr().insertMask(-1), 0);
        p.maskMngr().setCurIndex(1);
        ASSERT_TRUE(EventLayerActive(p, s.flow(), c.currentBefore, false));
        ASSERT_TRUE(c.merge(p, s.flow()));
        EXPECT_EQ(p.ActiveLayer(), c.currentAfter);
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(s.stepUndo());
            EXPECT_EQ(p.ActiveLayer(), c.currentBefore) << "undo " << round;
            EXPECT_EQ(p.maskMngr().getCurIndex(), 1);
            EXPECT_TRUE(workImageHoldsTheLayer(p, *s.flow())) << "undo " << round;
            ASSERT_TRUE(s.stepRedo());
            EXPECT_EQ(p.ActiveLayer(), c.currentAfter) << "redo " << round;
            EXPECT_EQ(p.maskMngr().getCurIndex(), 1);
            EXPECT_TRUE(workImageHoldsTheLayer(p, *s.flow())) << "redo " << round;
        }
        EXPECT_TRUE(s.historiesInStep());
    }
}
