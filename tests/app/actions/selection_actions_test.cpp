// The Selection menu's actions on real documents of the main window: which of them a selection
// enables, what each one does to the document's masks, and that what they record replays into
// the same document.
#include "app/actions/family_actions_fixture.h"

#include "app/dialogs/layer_dialogs.h"
#include "document/selection/selection_ops.h"
#include "ui/dialogs/colour_range_dialog.h"
#include "ui/fields/num_mngr.h"
#include "ui/preview/preview_layer.h"
#include "windows/presets/value_dialogs.h"

#include <QLineEdit>
#include <QMenu>
#include <QRect>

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

// The smallest rectangle of the paper holding every pixel the active mask selects.
QRect selectedBox(const TPaper &p)
{
    QRect box;
    for (int32_t y = 0; y < p.m_paperSize.y; ++y)
        for (int32_t x = 0; x < p.m_paperSize.x; ++x)
            if (getViewMaskValue(p, {x, y}) > 0)
                box |= QRect(x, y, 1, 1);
    return box;
}

// Drives the grow and shrink dialogs: the radius typed.
std::function<void(QDialog &)> typeRadius(int n)
{
    return [n](QDialog &d) {
        auto *f = dynamic_cast<TFormValue *>(&d);
        ASSERT_TRUE(f) << d.windowTitle().toStdString();
        f->NumValue->setValue(float(n));
    };
}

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

// The mask view's pop-up menu in the tool window holds these same actions: opening it updates
// them as the Selection menu does, and choosing one runs it.
TEST_F(SelectionActions, TheMaskViewsMenuShowsTheSameActions)
{
    TDrawWindow *w = document();
    ASSERT_TRUE(w);
    QMenu *menu = form->Tool() ? form->Tool()->PopMask : nullptr;
    ASSERT_TRUE(menu);
    const QList<QAction *> items = menu->actions();
    for (const char *name : {"ActMaskNew", "ActMaskNewFromLyrD", "ActMaskNewFromLyrA", "ActMaskDup",
                             "ActMaskDel", "ActMaskTrimOut", "ActMaskOption"})
        EXPECT_TRUE(items.contains(action(name))) << name;
    TMainAction *del = action("ActMaskDel");
    TMainAction *dup = action("ActMaskDup");
    del->setEnabled(true);
    emit menu->aboutToShow();
    EXPECT_FALSE(del->isEnabled()) << "one mask";
    EXPECT_FALSE(dup->isEnabled()) << "nothing selected";
    action("ActMaskNew")->trigger();
    EXPECT_EQ(getMaskCount(*w->paper), 2);
    emit menu->aboutToShow();
    EXPECT_TRUE(del->isEnabled());
    del->trigger();
    EXPECT_EQ(getMaskCount(*w->paper), 1);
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

// Every command that records a change of the selection or the masks marks the document
// modified, so that closing it asks before the masks a layered file keeps are lost.
TEST_F(SelectionActions, EveryRecordedCommandMarksTheDocument)
{
    const auto rename = [](QDialog &d) {
        auto *f = dynamic_cast<TFormLayerOption *>(&d);
        ASSERT_TRUE(f);
        f->EdtName->setText(QStringLiteral("空"));
    };
    const auto pick = [](QDialog &d) {
        auto *f = dynamic_cast<TFormColorMask *>(&d);
        ASSERT_TRUE(f);
        const TPreviewFrame &view = *f->PreviewLayer1;
        f->PreviewLayer1PaintBox1MouseDown(Qt::LeftButton, view.DstLeft() + view.DstWidth() / 2,
                                           view.DstTop() + view.DstHeight() / 2);
    };
    struct Case
    {
        const char *name;
        std::vector<const char *> first; // run before, the document then saved
        std::function<void(QDialog &)> dialog;
    };
    const std::vector<Case> cases = {
        {"ActSelAll", {}, {}},
        {"ActSelCancel", {"ActSelAll"}, {}},
        {"ActSelInvert", {"ActSelAll"}, {}},
        {"ActSelExp1", {"ActSelAll", "ActSelCol1"}, {}},
        {"ActSelCol1", {"ActSelAll"}, {}},
        {"ActSelExp", {"ActSelAll", "ActSelCol1"}, typeRadius(1)},
        {"ActSelCol2", {"ActSelAll"}, typeRadius(2)},
        {"ActSelColorRange", {}, pick},
        {"ActMaskNew", {}, {}},
        {"ActMaskNewFromLyrD", {}, {}},
        {"ActMaskNewFromLyrA", {}, {}},
        {"ActMaskDup", {"ActSelAll"}, {}},
        {"ActMaskDel", {"ActMaskNew"}, {}},
        {"ActSelEnable", {"ActSelAll"}, {}},
        {"ActMaskTrimOut", {"ActSelAll", "ActSelExp1"}, {}},
        {"ActMaskOption", {"ActSelAll"}, rename},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TDrawWindow *w = document({40, 30});
        ASSERT_TRUE(w);
        for (const char *name : c.first)
            ASSERT_TRUE(run(name)) << name;
        w->setModifiedFlag(false);
        const uint32_t before = eventCount(*w);
        {
            DialogAnswerer answer(true, c.dialog);
            ASSERT_TRUE(run(c.name));
            EXPECT_EQ(answer.runs, c.dialog ? 1 : 0);
        }
        ASSERT_GT(eventCount(*w), before) << "nothing was recorded";
        EXPECT_TRUE(w->isModified());
        w->setModifiedFlag(false);
    }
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

// The dialogs as a user fills them: the radius typed into grow and shrink, a colour picked with
// no tolerance, a mask renamed and moved; each recorded change replays into the same document.
TEST_F(SelectionActionsLiveReplay, DialogCommandsTakeWhatWasTyped)
{
    TDrawWindow *w = document({40, 30});
    ASSERT_TRUE(w);
    TPaper &p = *w->paper;
    ASSERT_TRUE(run("ActSelAll"));
    {
        DialogAnswerer shrink(true, typeRadius(5));
        ASSERT_TRUE(run("ActSelCol2"));
        EXPECT_EQ(shrink.titles, QStringList{QStringLiteral("選択範囲の縮小")});
    }
    EXPECT_EQ(selectedBox(p), QRect(5, 5, 30, 20));
    {
        DialogAnswerer grow(true, typeRadius(3));
        ASSERT_TRUE(run("ActSelExp"));
        EXPECT_EQ(grow.titles, QStringList{QStringLiteral("選択範囲の拡張")});
    }
    EXPECT_EQ(selectedBox(p), QRect(2, 2, 36, 26));

    // Renamed and moved by four pixels.
    {
        DialogAnswerer props(true, [](QDialog &d) {
            auto *f = dynamic_cast<TFormLayerOption *>(&d);
            ASSERT_TRUE(f);
            f->EdtName->setText(QStringLiteral("空"));
            f->NumX->setValue(f->NumX->Value() + 4);
        });
        const uint32_t before = eventCount(*w);
        ASSERT_TRUE(run("ActMaskOption"));
        EXPECT_EQ(props.runs, 1);
        EXPECT_EQ(eventCount(*w), before + 2) << "the name and the move";
    }
    EXPECT_EQ(p.getActiveMaskData()->title, QStringLiteral("空"));
    // The position is the mask's pixel at the paper's corner: a larger one shows it further left.
    EXPECT_EQ(selectedBox(p), QRect(0, 2, 34, 26));

    // A colour picked in the source view with no tolerance selects the pixels of that colour: in
    // the pattern, the one it was picked from.
    uint32_t picked = 0;
    {
        DialogAnswerer range(true, [&picked](QDialog &d) {
            auto *f = dynamic_cast<TFormColorMask *>(&d);
            ASSERT_TRUE(f);
            f->setCurRange(0);
            const TPreviewFrame &view = *f->PreviewLayer1;
            f->PreviewLayer1PaintBox1MouseDown(Qt::LeftButton, view.DstLeft() + view.DstWidth() / 2,
                                               view.DstTop() + view.DstHeight() / 2);
            picked = f->CurColor();
        });
        const uint32_t before = eventCount(*w);
        ASSERT_TRUE(run("ActSelColorRange"));
        EXPECT_EQ(range.runs, 1);
        EXPECT_EQ(eventCount(*w), before + 1);
    }
    std::vector<sPos> same;
    const CBlockVMTC &img = *p.getLayerData(0)->imageTC;
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x)
            if ((img.getColor(x, y) & 0xFFFFFFu) == (picked & 0xFFFFFFu))
                same.push_back({x, y});
    ASSERT_FALSE(same.empty()) << std::hex << picked;
    QRect want;
    for (const sPos &pos : same) {
        EXPECT_GT(getViewMaskValue(p, pos), 0) << pos.x << "," << pos.y;
        want |= QRect(pos.x, pos.y, 1, 1);
    }
    EXPECT_EQ(selectedBox(p), want);

    // The free transform of the selection, applied as the window applies it.
    ASSERT_TRUE(run("ActSelAll"));
    ASSERT_TRUE(run("ActSelTrans"));
    ASSERT_TRUE(w->isFreeTransform());
    w->transformEnd(true);
    EXPECT_FALSE(w->isFreeTransform());

    EXPECT_EQ(replayDifference(*w), "");
    EXPECT_EQ(undoRedoDifference(*w), "");
}
