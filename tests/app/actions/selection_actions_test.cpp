// The Selection menu's actions on real documents of the main window: which of them a selection
// enables, what each one does to the document's masks, and that what they record replays into
// the same document.
#include "app/actions/family_actions_fixture.h"

#include "document/selection/selection_ops.h"

namespace {

using family_actions::DialogAnswerer;
using family_actions::FamilyActionsFixture;

struct SelectionActions : FamilyActionsFixture
{
};
struct SelectionActionsLiveReplay : FamilyActionsFixture
{
};

// The actions that need a selection in the active mask, and those that need none.
constexpr const char *kSelNeedingSelection[] = {"ActSelCancel", "ActSelInvert", "ActSelExp1",
                                                "ActSelCol1",   "ActSelExp",    "ActSelCol2",
                                                "ActSelTrans",  "ActMaskDup",   "ActSelEnable"};
constexpr const char *kSelNeedingNone[] = {"ActSelAll",          "ActSelColorRange",
                                           "ActMaskNew",         "ActMaskNewFromLyrD",
                                           "ActMaskNewFromLyrA", "ActMaskOption"};

} // namespace

TEST_F(SelectionActions, WithoutDocumentNothingIsEnabledAndNothingTicked)
{
    for (const char *name : kSelNeedingSelection)
        EXPECT_FALSE(enabled(name)) << name;
    for (const char *name : kSelNeedingNone)
        EXPECT_FALSE(enabled(name)) << name;
    EXPECT_FALSE(enabled("ActMaskDel"));
    EXPECT_FALSE(enabled("ActMaskTrimOut"));
    EXPECT_FALSE(checked("ActSelEnable"));
    // Invoked anyway: nothing happens and nothing breaks.
    for (const char *name : {"ActSelAll", "ActSelInvert", "ActMaskNew", "ActSelEnable"})
        EXPECT_FALSE(run(name)) << name;
}

TEST_F(SelectionActions, AnEmptyMaskEnablesOnlyWhatNeedsNoSelection)
{
    TDrawWindow *w = document();
    ASSERT_TRUE(w);
    ASSERT_FALSE(hasActiveMaskImage(*w->paper));
    for (const char *name : kSelNeedingSelection)
        EXPECT_FALSE(enabled(name)) << name;
    for (const char *name : kSelNeedingNone)
        EXPECT_TRUE(enabled(name)) << name;
    EXPECT_FALSE(enabled("ActMaskTrimOut"));

    ASSERT_TRUE(run("ActSelAll"));
    ASSERT_TRUE(hasActiveMaskImage(*w->paper));
    for (const char *name : kSelNeedingSelection)
        EXPECT_TRUE(enabled(name)) << name;
    for (const char *name : kSelNeedingNone)
        EXPECT_TRUE(enabled(name)) << name;
}

TEST_F(SelectionActions, DeletingNeedsASecondMask)
{
    TDrawWindow *w = document();
    ASSERT_TRUE(w);
    ASSERT_EQ(getMaskCount(*w->paper), 1);
    EXPECT_FALSE(enabled("ActMaskDel"));
    ASSERT_TRUE(run("ActMaskNew"));
    EXPECT_EQ(getMaskCount(*w->paper), 2);
    EXPECT_TRUE(enabled("ActMaskDel"));
    ASSERT_TRUE(run("ActMaskDel"));
    EXPECT_EQ(getMaskCount(*w->paper), 1);
    EXPECT_FALSE(enabled("ActMaskDel"));
}

TEST_F(SelectionActions, TrimmingNeedsAMaskLargerThanThePaper)
{
    TDrawWindow *w = document();
    ASSERT_TRUE(w);
    ASSERT_TRUE(run("ActSelAll"));
    EXPECT_FALSE(isActiveMaskExtend(*w->paper));
    EXPECT_FALSE(enabled("ActMaskTrimOut"));
    // Growing a selection that touches the edges takes the mask past the paper.
    ASSERT_TRUE(run("ActSelExp1"));
    ASSERT_TRUE(isActiveMaskExtend(*w->paper));
    EXPECT_TRUE(enabled("ActMaskTrimOut"));
    ASSERT_TRUE(run("ActMaskTrimOut"));
    EXPECT_FALSE(isActiveMaskExtend(*w->paper));
    EXPECT_TRUE(hasActiveMaskImage(*w->paper));
    EXPECT_FALSE(enabled("ActMaskTrimOut"));
}

TEST_F(SelectionActions, UseSelectionTickFollowsThePaper)
{
    TDrawWindow *w = document();
    ASSERT_TRUE(w);
    ASSERT_TRUE(run("ActSelAll"));
    const bool before = w->paper->bEnbMask;
    EXPECT_EQ(checked("ActSelEnable"), before);
    ASSERT_TRUE(run("ActSelEnable"));
    EXPECT_EQ(w->paper->bEnbMask, !before);
    EXPECT_EQ(checked("ActSelEnable"), !before);
    ASSERT_TRUE(run("ActSelEnable"));
    EXPECT_EQ(w->paper->bEnbMask, before);
    EXPECT_EQ(checked("ActSelEnable"), before);
}

TEST_F(SelectionActions, CommandsChangeTheActiveMask)
{
    TDrawWindow *w = document({40, 30});
    ASSERT_TRUE(w);
    TPaper &p = *w->paper;
    const sPos centre{20, 15};
    ASSERT_TRUE(run("ActSelAll"));
    EXPECT_EQ(getViewMaskValue(p, centre), 255);
    ASSERT_TRUE(run("ActSelInvert"));
    EXPECT_LE(getViewMaskValue(p, centre), 0) << "the inverse of everything selects nothing";
    ASSERT_TRUE(run("ActSelAll"));
    ASSERT_TRUE(run("ActSelCancel"));
    EXPECT_FALSE(hasActiveMaskImage(p));

    // New masks go after the active one and become active.
    ASSERT_TRUE(run("ActMaskNewFromLyrA"));
    EXPECT_EQ(getMaskCount(p), 2);
    EXPECT_EQ(p.getActiveMaskIndex(), 1);
    EXPECT_TRUE(hasActiveMaskImage(p)) << "the layer's transparency selects";
    ASSERT_TRUE(run("ActMaskDup"));
    EXPECT_EQ(getMaskCount(p), 3);
    ASSERT_TRUE(run("ActMaskNewFromLyrD"));
    EXPECT_EQ(getMaskCount(p), 4);

    ASSERT_TRUE(run("ActSelTrans"));
    EXPECT_TRUE(w->isFreeTransform());
    // The transform holds the document: no selection command while it runs.
    EXPECT_FALSE(enabled("ActSelAll"));
    EXPECT_FALSE(enabled("ActMaskNew"));
    w->transformEnd(false);
    EXPECT_TRUE(enabled("ActSelAll"));
}

TEST_F(SelectionActions, DialogCommandsAskBeforeTheyChangeAnything)
{
    TDrawWindow *w = document({40, 30});
    ASSERT_TRUE(w);
    ASSERT_TRUE(run("ActSelAll"));
    ASSERT_TRUE(run("ActSelCol1"));
    const char *dialogs[] = {"ActSelExp", "ActSelCol2", "ActSelColorRange", "ActMaskOption"};
    {
        // Cancelled: one dialog each, nothing recorded.
        DialogAnswerer cancel(false);
        const uint32_t before = eventCount(*w);
        for (const char *name : dialogs)
            ASSERT_TRUE(run(name)) << name;
        EXPECT_EQ(cancel.runs, 4);
        EXPECT_EQ(eventCount(*w), before);
    }
    // Accepted with their first values, growing and shrinking record one event each.
    DialogAnswerer ok;
    for (const char *name : {"ActSelExp", "ActSelCol2"}) {
        const uint32_t before = eventCount(*w);
        ASSERT_TRUE(run(name)) << name;
        EXPECT_EQ(eventCount(*w), before + 1) << name;
    }
    EXPECT_EQ(ok.runs, 2);
    EXPECT_EQ(replayDifference(*w), "");
}

TEST_F(SelectionActionsLiveReplay, RecordedCommandsReplayEqual)
{
    TDrawWindow *w = document({40, 30}, 2);
    ASSERT_TRUE(w);
    const char *script[] = {
        "ActSelAll",          "ActSelExp1",   "ActMaskTrimOut", "ActSelCol1",
        "ActSelInvert",       "ActSelInvert", "ActMaskNew",     "ActMaskNewFromLyrD",
        "ActMaskNewFromLyrA", "ActSelExp1",   "ActMaskDup",     "ActMaskDel",
        "ActSelEnable",       "ActSelEnable", "ActSelCancel",   "ActSelAll"};
    for (const char *name : script) {
        const uint32_t before = eventCount(*w);
        ASSERT_TRUE(run(name)) << name;
        EXPECT_EQ(eventCount(*w), before + 1) << name << " records one event";
    }
    EXPECT_EQ(replayDifference(*w), "");
    EXPECT_EQ(undoRedoDifference(*w), "");
}
