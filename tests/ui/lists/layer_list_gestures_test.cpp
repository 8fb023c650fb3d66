// The layer list's gestures on a recording document: each runs the recorded document operation,
// and the stream replayed onto the same start gives the same document.
#include "ui/lists/layer_list_views.h"

#include "document/edit/edit_ops.h"
#include "document/edit/layer_group_ops.h"
#include "document/edit/layer_list_ops.h"
#include "document/selection/selection_ops.h"
#include "document/stroke/paper_stroke.h"
#include "document/view/composition.h"
#include "support/live_replay.h"
#include "ui/lists/list_session.h"
#include "ui/base/popup_menu.h"

#include <QAction>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <random>

namespace {

// Fixture for the layer list. A test makes its ListSession and hands it to attach, which may be
// called again for another session. Members are destroyed in reverse order, so the widgets go
// before `app`.
struct DocumentListsLayerGestures : ::testing::Test
{
    void attach(ListSession &s)
    {
        // Replacing the parent destroys the former one together with its list, so `view` has to be
        // set anew right after.
        parent = std::make_unique<QWidget>();
        parent->resize(220, 260);
        view = new TLayerListView(parent.get());
        // As the tool window offers them: no deleting by Ctrl + click.
        view->SetSupportCommand({lvcSelect, lvcMove, lvcDuplicate, lvcDrag, lvcDrop, lvcEditDialog});
        view->SetBounds(0, 0, 200, 240);
        view->Attach(&s);
        parent->show();
    }
    // The x picks the column: the tests use 8 for the eye, 25 for the link mark and 60 or 80 for
    // the name part of the row.
    QPoint rowAt(int index, int x) const { return QPoint(x, view->GetItemRect(index).center().y()); }

    LiveReplayApp app;
    std::unique_ptr<QWidget> parent;
    TLayerListView *view = nullptr;
};

// The same start, changed by the document operation the gesture stands for.
std::string differenceFromDirect(ListSession &s, bool grouped, bool masks,
                                 const std::function<bool(TPaper &, TFlowImage *)> &direct)
{
    // The start must be the one the gesture had, so `grouped` and `masks` have to match the
    // caller's session; the number of layers is fixed at 6. An empty result means that no
    // difference was found.
    ListSession ref(grouped, 6, masks);
    const bool done = direct(ref.paper_(), ref.flowImage());
    // A second session has been made while the first is in use, so the current window is set back
    // to that of s, before any return.
    setCurrentDrawWindow(&s.live.owner);
    if (!done)
        return "the direct operation failed";
    // Counted before the documents are compared: a gesture that records an extra event could still
    // end in the same picture.
    if (ref.ev().eventCnt != s.ev().eventCnt)
        return "events: " + std::to_string(s.ev().eventCnt) + " by the gesture, " +
               std::to_string(ref.ev().eventCnt) + " direct";
    return live_replay::firstDifference(s.paper_(), ref.paper_());
}

} // namespace

TEST_F(DocumentListsLayerGestures, DragMovesToTheInsertionPosition)
{
    ListSession s;
    attach(s);
    // Layers are followed by id, since their index changes with the move.
    const int32_t moved = s.idOf(2);
    // Press on layer 2, drop between layers 4 and 5: insertion position 5, layer index 4.
    QTest::mousePress(view, Qt::LeftButton, {}, rowAt(2, 60));
    // Rows run from the top layer down, so the upper edge of row 4 is the gap between layers 4 and
    // 5.
    const QPoint drop(60, view->GetItemRect(4).top());
    ASSERT_EQ(view->GetDropIndexAt(drop.x(), drop.y()), 5);
    // The drop is called directly instead of moving the mouse; the press before it has set which
    // layer is dragged.
    view->DragDrop(view, drop);
    QTest::mouseRelease(view, Qt::LeftButton, {}, drop);
    EXPECT_EQ(s.idOf(4), moved);
    EXPECT_EQ(s.ev().eventCnt, 1u);
    EXPECT_EQ(differenceFromDirect(
                  s, false, false,
                  [](TPaper &p, TFlowImage *f) { return EventLayerInsert(p, f, 2, 4, true); }),
              "");
    // Comparing with the direct call shows that the right operation ran; this shows that its
    // recording is enough to rebuild the document.
    EXPECT_EQ(s.replayDifference(), "");
}

TEST_F(DocumentListsLayerGestures, ClickSelectsAndRenameRecords)
{
    ListSession s;
    attach(s);
    s.keyOnly = true; // a click first ends the window's wait for a key
    QTest::mouseClick(view, Qt::LeftButton, {}, rowAt(3, 80));
    EXPECT_EQ(s.paper_().ActiveLayer(), 3);
    EXPECT_FALSE(s.keyOnly);
    EXPECT_GT(s.refreshes, 0);

    view->SetItemName(1, QStringLiteral("Sky"));
    EXPECT_EQ(view->GetItemName(1), QStringLiteral("Sky"));
    EXPECT_TRUE(view->Modified());
    // A rename may record more than one event, so the count is kept and compared instead of being
    // fixed at 1.
    const uint32_t after = s.ev().eventCnt;
    EXPECT_GE(after, 1u);
    view->SetItemName(1, QStringLiteral("Sky")); // the same name records nothing
    EXPECT_EQ(s.ev().eventCnt, after);
    EXPECT_EQ(s.replayDifference(), "");
}

TEST_F(DocumentListsLayerGestures, DuplicateRecordsACopyAndAMoveOnlyWhenNeeded)
{
    ListSession s;
    attach(s);
    const int32_t original = s.idOf(1);
    // The copy is made right above its source, at 1 + 1 = 2, which is already the wanted position,
    // so no move is recorded.
    ASSERT_TRUE(view->DuplicateItem(2, 1, true)); // just above: the copy alone
    EXPECT_EQ(s.ev().eventCnt, 1u);
    EXPECT_EQ(view->GetItemCount(), 7);
    EXPECT_EQ(s.idOf(1), original);

    // Elsewhere: a copy, then a move. Dropped at insertion position 6 (below the top layer),
    // the copy ends there, with the top layer still above it.
    const int32_t top = s.idOf(6);
    // There are now seven layers, 0 to 6. The copy appears at 2 and pushes the top layer to 7,
    // then moves to 6. Two more events make 3.
    ASSERT_TRUE(view->DuplicateItem(6, 1, true));
    EXPECT_EQ(s.ev().eventCnt, 3u);
    EXPECT_EQ(view->GetItemCount(), 8);
    // The copy is recognised by its title, which is the same as that of its source at 1.
    EXPECT_EQ(s.paper_().getLayerData(6)->title, s.paper_().getLayerData(1)->title);
    EXPECT_EQ(s.idOf(7), top);
    EXPECT_EQ(s.replayDifference(), "");
}

TEST_F(DocumentListsLayerGestures, DeleteAndTheOnlyLayer)
{
    ListSession s;
    attach(s);
    const int32_t above = s.idOf(3);
    ASSERT_TRUE(view->DeleteItem(2, true));
    EXPECT_EQ(view->GetItemCount(), 5);
    // The layer above slides down into the gap, from 3 to 2.
    EXPECT_EQ(s.idOf(2), above);
    EXPECT_EQ(s.replayDifference(), "");

    ListSession single(false, 1);
    // Attaching again replaces the list; from here on `view` works on the session with one layer.
    attach(single);
    EXPECT_FALSE(view->DeleteItem(0, true));
    EXPECT_EQ(single.paper_().getLayerCount(), 1);
    EXPECT_EQ(single.ev().eventCnt, 0u);
}

TEST_F(DocumentListsLayerGestures, EyeColumn)
{
    ListSession s;
    attach(s);
    // One digit per layer, the bottom layer first, so the string index is the layer index.
    const auto visible = [&] {
        QString v;
        for (int i = 0; i < s.paper_().getLayerCount(); ++i)
            v += s.paper_().getLayerData(i)->visible ? u'1' : u'0';
        return v;
    };
    ASSERT_EQ(visible(), "111111");
    QTest::mouseClick(view, Qt::LeftButton, {}, rowAt(2, 8));
    EXPECT_EQ(visible(), "110111");
    EXPECT_EQ(s.paper_().ActiveLayer(), 0); // the eye does not select
    QTest::mouseClick(view, Qt::LeftButton, {}, rowAt(2, 8));
    EXPECT_EQ(visible(), "111111");

    // Alt on one of several visible layers hides the others; on the only one shows all.
    QTest::mouseClick(view, Qt::LeftButton, Qt::AltModifier, rowAt(4, 8));
    EXPECT_EQ(visible(), "000010");
    // Hiding the others is done on the layers themselves; only the second Alt click, on the sole
    // visible layer, asks the window to show all.
    EXPECT_TRUE(s.visAllCalls.isEmpty());
    QTest::mouseClick(view, Qt::LeftButton, Qt::AltModifier, rowAt(4, 8));
    EXPECT_EQ(s.visAllCalls, QList<bool>{true});
    EXPECT_EQ(s.replayDifference(), "");
}

TEST_F(DocumentListsLayerGestures, StepToTheNextVisibleLayer)
{
    ListSession s;
    // Written straight into the document before the list is attached, so no gesture or event is
    // involved.
    for (int i : {1, 3, 4})
        s.paper_().getLayerData(i)->visible = false; // visible: 0, 2, 5
    attach(s);
    // The steps run on from one another. Starting at 0, forward goes 2, 5 and wraps to 0; backward
    // wraps to 5 and returns through 2 to 0.
    struct Step
    {
        bool next;
        int selected;
    } steps[] = {{true, 2}, {true, 5}, {true, 0}, {false, 5}, {false, 2}, {false, 0}};
    for (const Step &st : steps) {
        st.next ? view->SelectNextVisible() : view->SelectPreviousVisible();
        EXPECT_EQ(view->SelectIndex(), st.selected) << st.next;
    }
    // With only the selected layer visible the selection stays.
    for (int i : {2, 5})
        s.paper_().getLayerData(i)->visible = false;
    view->SelectNextVisible();
    view->SelectPreviousVisible();
    EXPECT_EQ(view->SelectIndex(), 0);
}

TEST_F(DocumentListsLayerGestures, ClosedGateDoesNothing)
{
    ListSession s;
    attach(s);
    s.gate = false; // a replay plays
    // The whole state is kept as text, so a change in any dumped property shows up, not just one
    // in the order of the layers.
    const QString before = dumpPaperState(s.paper_());
    QTest::mouseClick(view, Qt::LeftButton, {}, rowAt(3, 80));
    QTest::mouseClick(view, Qt::LeftButton, {}, rowAt(2, 8));
    QTest::mouseClick(view, Qt::LeftButton, Qt::AltModifier, rowAt(2, 8));
    // A double click on the name would ask for the layer's dialog, which infoDialogs counts below.
    QTest::mouseDClick(view, Qt::LeftButton, {}, rowAt(0, 80));
    view->SetItemName(1, QStringLiteral("Sky"));
    EXPECT_FALSE(view->DeleteItem(1, true));
    EXPECT_FALSE(view->MoveItem(5, 2, true));
    EXPECT_FALSE(view->DuplicateItem(view, 4, 1, true));
    EXPECT_FALSE(view->EditItemValue(1));
    EXPECT_EQ(dumpPaperState(s.paper_()), before);
    EXPECT_EQ(s.ev().eventCnt, 0u);
    EXPECT_EQ(s.refreshes, 0);
    EXPECT_EQ(s.infoDialogs, 0);
    EXPECT_TRUE(s.visAllCalls.isEmpty());
}

TEST_F(DocumentListsLayerGestures, GroupHeadIsNotDroppedInsideItself)
{
    ListSession s(true);
    attach(s);
    // The head is layer 3 and the group spans 3 to 5, so insertion position 5, between layers 4
    // and 5, lies inside it.
    ASSERT_EQ(view->LayerGroupCount(3), 3);
    QTest::mousePress(view, Qt::LeftButton, {}, rowAt(3, 60));
    const QPoint inside(60, view->GetItemRect(4).top());
    ASSERT_EQ(view->GetDropIndexAt(inside.x(), inside.y()), 5);
    // Starts as true, so a false afterwards can only have been set by DragOver.
    bool accept = true;
    view->DragOver(view, inside, accept);
    EXPECT_FALSE(accept);
    // Dropped in spite of the refusal: DragDrop has to turn the move down by itself as well.
    view->DragDrop(view, inside);
    QTest::mouseRelease(view, Qt::LeftButton, {}, inside);
    EXPECT_EQ(s.ev().eventCnt, 0u);
    // -1 means that no insertion mark is left in the list after the refused drop.
    EXPECT_EQ(view->DropIndex(), -1);
}

TEST_F(DocumentListsLayerGestures, GroupHeadMovesWithItsMembers)
{
    ListSession s(true);
    attach(s);
    const int32_t head = s.idOf(3), last = s.idOf(5);
    // Press on the head, drop at insertion position 1 (between layers 0 and 1).
    QTest::mousePress(view, Qt::LeftButton, {}, rowAt(3, 60));
    const QPoint drop(60, view->GetItemRect(0).top());
    ASSERT_EQ(view->GetDropIndexAt(drop.x(), drop.y()), 1);
    view->DragDrop(view, drop);
    QTest::mouseRelease(view, Qt::LeftButton, {}, drop);
    // The three layers 3 to 5 land on 1 to 3 in their old order, and the former layers 1 and 2
    // move up to 4 and 5.
    EXPECT_EQ(s.idOf(1), head);
    EXPECT_EQ(s.idOf(3), last);
    EXPECT_EQ(s.paper_().ActiveLayer(), 1);
    // `grouped` is true here because the reference session needs the same group for the direct
    // call to act on.
    EXPECT_EQ(differenceFromDirect(s, true, false,
                                   [](TPaper &p, TFlowImage *f) {
                                       return eventLayerGroupInsert(p, f, 3, 3, 1, true);
                                   }),
              "");
    EXPECT_EQ(s.replayDifference(), "");

    // A layer outside the group moves past it by the same operation.
    const int32_t bottom = s.idOf(0);
    // Position 6 is above the top layer. With layer 0 taken out of its place the highest index is
    // 5, so that is where it ends.
    ASSERT_TRUE(view->MoveItem(6, 0, true));
    EXPECT_EQ(s.idOf(5), bottom);
    EXPECT_EQ(s.ev().eventCnt, 2u);
    EXPECT_EQ(s.replayDifference(), "");
}

TEST_F(DocumentListsLayerGestures, LinkColumnLinksWithTheActiveLayer)
{
    ListSession s;
    attach(s);
    // Links are made with the active layer, so the checks below rest on layer 0 being active.
    ASSERT_EQ(s.paper_().ActiveLayer(), 0);
    QTest::mouseClick(view, Qt::LeftButton, {}, rowAt(2, 25));
    EXPECT_TRUE(isLinked(s.paper_(), 0, 2));
    EXPECT_EQ(s.paper_().ActiveLayer(), 0); // the link column does not select
    EXPECT_EQ(s.ev().eventCnt, 1u);
    QTest::mouseClick(view, Qt::LeftButton, {}, rowAt(4, 25));
    EXPECT_TRUE(isLinked(s.paper_(), 0, 4));
    QTest::mouseClick(view, Qt::LeftButton, {}, rowAt(2, 25)); // again: unlinked
    EXPECT_FALSE(isLinked(s.paper_(), 0, 2));
    // Removing the link to layer 2 must leave the one to layer 4 alone.
    EXPECT_TRUE(isLinked(s.paper_(), 0, 4));
    // The active layer's own mark does nothing.
    QTest::mouseClick(view, Qt::LeftButton, {}, rowAt(0, 25));
    // Two links and one unlink make three events; the click on the active layer's own mark adds
    // none.
    EXPECT_EQ(s.ev().eventCnt, 3u);
    EXPECT_EQ(s.replayDifference(), "");
}

TEST_F(DocumentListsLayerGestures, CtrlClickMakesASelectionFromTheLayer)
{
    ListSession s;
    attach(s);
    // Taken before the click, since what matters is that exactly one mask is added, whatever the
    // session starts with.
    const int32_t masks = getMaskCount(s.paper_());
    QTest::mouseClick(view, Qt::LeftButton, Qt::ControlModifier, rowAt(3, 80));
    // A plain click on the same spot would make layer 3 active; with Ctrl the active layer has to
    // stay.
    EXPECT_EQ(s.paper_().ActiveLayer(), 0); // not selected
    EXPECT_EQ(getMaskCount(s.paper_()), masks + 1);
    EXPECT_TRUE(hasActiveMaskImage(s.paper_()));
    EXPECT_EQ(differenceFromDirect(s, false, false,
                                   [](TPaper &p, TFlowImage *f) {
                                       return eventSelectFromLayer(p, f, 3, -1,
                                                                   eMaskLayerConv::mlcMask,
                                                                   eMaskAddType::matNew, true);
                                   }),
              "");
    EXPECT_EQ(s.replayDifference(), "");
}

// Where the list offers deleting by Ctrl + click the press deletes the layer; the selection is not
// then taken from the layer that slid into its place.
TEST_F(DocumentListsLayerGestures, CtrlClickThatDeletesMakesNoSelection)
{
    ListSession s;
    attach(s);
    // Replaces the set given by attach, which has no lvcDelete; this is what turns the Ctrl click
    // from selecting into deleting.
    view->SetSupportCommand({lvcSelect, lvcDelete});
    const int32_t masks = getMaskCount(s.paper_()), above = s.idOf(4);
    QTest::mouseClick(view, Qt::LeftButton, Qt::ControlModifier, rowAt(3, 80));
    EXPECT_EQ(s.paper_().getLayerCount(), 5);
    EXPECT_EQ(s.idOf(3), above);
    EXPECT_EQ(getMaskCount(s.paper_()), masks);
    // One event, the deletion. A selection taken from the layer now at 3 would record another one
    // and raise the mask count.
    EXPECT_EQ(s.ev().eventCnt, 1u);
    EXPECT_EQ(s.replayDifference(), "");
}

TEST_F(DocumentListsLayerGestures, ClosedGateRefusesTheLinkAndSelectionClicks)
{
    ListSession s;
    attach(s);
    // Closed after attaching, so the list is set up as usual and only the clicks meet the closed
    // gate.
    s.gate = false;
    const QString before = dumpPaperState(s.paper_());
    QTest::mouseClick(view, Qt::LeftButton, {}, rowAt(2, 25));
    QTest::mouseClick(view, Qt::LeftButton, Qt::ControlModifier, rowAt(3, 80));
    EXPECT_EQ(dumpPaperState(s.paper_()), before);
    EXPECT_EQ(s.ev().eventCnt, 0u);
    EXPECT_EQ(s.refreshes, 0);
}

namespace {

// The mask list over a session with four masks, as the tool window offers its commands.
struct DocumentListsMaskGestures : ::testing::Test
{
    DocumentListsMaskGestures()
    {
        // Stands in for showing the menu, which would wait for a user. It counts the menus, keeps
        // the captions of the latest one and returns the entry whose data equals `choose`, or null
        // when none does, as if the menu had been dismissed.
        previousRunner = installPopupMenuRunner([this](QMenu &menu, QPoint) -> QAction * {
            ++menus;
            captions.clear();
            QAction *chosen = nullptr;
            for (QAction *a : menu.actions()) {
                captions << a->text();
                if (a->data().toInt() == choose)
                    chosen = a;
            }
            return chosen;
        });
    }
    // The runner is shared by the whole program and the one installed above holds `this`, so it
    // has to be taken out before the fixture goes away.
    ~DocumentListsMaskGestures() override { installPopupMenuRunner(previousRunner); }

    void attach(ListSession &s)
    {
        parent = std::make_unique<QWidget>();
        parent->resize(220, 260);
        view = new TMaskListView(parent.get());
        view->SetSupportCommand({lvcSelect, lvcMove, lvcDuplicate, lvcDrag, lvcDrop, lvcEditDialog});
        view->SetBounds(0, 0, 200, 240);
        view->Attach(&s);
        parent->show();
    }
    QPoint rowAt(int index) const { return QPoint(80, view->GetItemRect(index).center().y()); }

    LiveReplayApp app;
    TPopupMenuRunner previousRunner;
    // Both start at 0 for every test, as gtest builds a new fixture each time. A test that wants
    // an entry chosen sets `choose` before it clicks.
    int menus = 0, choose = 0;
    QStringList captions;
    std::unique_ptr<QWidget> parent;
    TMaskListView *view = nullptr;
};

} // namespace

TEST_F(DocumentListsMaskGestures, EachGestureIsItsDocumentOperation)
{
    using Direct = std::function<bool(TPaper &, TFlowImage *)>;
    struct Case
    {
        const char *name;
        // Gets the fixture as an argument, as the table is built before the view of its session
        // exists.
        std::function<void(DocumentListsMaskGestures &)> gesture;
        Direct direct;
    };
    // Expresses a modifier press as a direct call: the current mask, 1, is combined with mask src
    // in the way mat says. It works only while the session starts with mask 1 current, which the
    // loop asserts.
    const auto bind = [](int32_t src, eMaskAddType mat) -> Direct {
        return [=](TPaper &p, TFlowImage *f) {
            return eventSelectBind(p, f, p.ActiveLayer(), 1, src, mat, true);
        };
    };
    // Returns the gesture itself, a click on mask 2 with the given keys, so the table rows differ
    // only in keys and expected combination.
    const auto press = [](Qt::KeyboardModifiers keys) {
        return [=](DocumentListsMaskGestures &t) {
            QTest::mouseClick(t.view, Qt::LeftButton, keys, t.rowAt(2));
        };
    };
    const Case cases[] = {
        {"select", [](auto &t) { QTest::mouseClick(t.view, Qt::LeftButton, {}, t.rowAt(2)); },
         [](TPaper &p, TFlowImage *f) { return eventSelectActivate(p, f, p.ActiveLayer(), 2, true); }},
        {"rename", [](auto &t) { t.view->SetItemName(2, QStringLiteral("Sky")); },
         [](TPaper &p, TFlowImage *f) {
             return eventSelectName(p, f, p.ActiveLayer(), 2, QStringLiteral("Sky"), true);
         }},
        // Insertion position 4 (after the last mask) is index 3 once mask 1 is out.
        {"move up the list", [](auto &t) { t.view->MoveItem(4, 1, true); },
         [](TPaper &p, TFlowImage *f) { return eventSelectMove(p, f, p.ActiveLayer(), 3, 1, true); }},
        {"move to the top", [](auto &t) { t.view->MoveItem(0, 2, true); },
         [](TPaper &p, TFlowImage *f) { return eventSelectMove(p, f, p.ActiveLayer(), 0, 2, true); }},
        {"duplicate beside", [](auto &t) { t.view->DuplicateItem(2, 1, true); },
         [](TPaper &p, TFlowImage *f) { return eventSelectDuplicate(p, f, p.ActiveLayer(), 1, true); }},
        // Past the list: the position is the count before the copy; the copy, made at Src + 1,
        // goes to the end of the list that now holds it.
        {"duplicate past the list", [](auto &t) { t.view->DuplicateItem(7, 1, true); },
         [](TPaper &p, TFlowImage *f) {
             // Masks 0 to 3: the copy of 1 is made at 2 and moved to 4, the last index of a list
             // that now has five. The move takes the target first, then the source.
             return eventSelectDuplicate(p, f, p.ActiveLayer(), 1, true) &&
                    eventSelectMove(p, f, p.ActiveLayer(), 4, 2, true);
         }},
        // Dropped before mask 3: the copy ends between masks 2 and 3.
        {"duplicate past the next", [](auto &t) { t.view->DuplicateItem(3, 1, true); },
         [](TPaper &p, TFlowImage *f) {
             // The copy at 2 pushes the old masks 2 and 3 to 3 and 4. Moving it to 3 gives the
             // order 0, 1, old 2, copy, old 3.
             return eventSelectDuplicate(p, f, p.ActiveLayer(), 1, true) &&
                    eventSelectMove(p, f, p.ActiveLayer(), 3, 2, true);
         }},
        {"duplicate to the top", [](auto &t) { t.view->DuplicateItem(0, 2, true); },
         [](TPaper &p, TFlowImage *f) {
             // The copy of mask 2 is made at 3, so the move to the top takes it from there.
             return eventSelectDuplicate(p, f, p.ActiveLayer(), 2, true) &&
                    eventSelectMove(p, f, p.ActiveLayer(), 0, 3, true);
         }},
        {"delete", [](auto &t) { t.view->DeleteItem(2, true); },
         [](TPaper &p, TFlowImage *f) { return eventSelectRemove(p, f, p.ActiveLayer(), 2, true); }},
        {"Shift press", press(Qt::ShiftModifier), bind(2, eMaskAddType::matAdd)},
        {"Alt press", press(Qt::AltModifier), bind(2, eMaskAddType::matSub)},
        {"Shift+Alt press", press(Qt::ShiftModifier | Qt::AltModifier), bind(2, eMaskAddType::matAnd)},
        {"Ctrl press", press(Qt::ControlModifier), bind(2, eMaskAddType::matNew)},
        {"menu entry", [](auto &t) {
             // Has to be set before the click, since the menu runner looks at it while the click
             // is handled. Entry 1002 is the one expected to act as matSub.
             t.choose = 1002;
             QTest::mouseClick(t.view, Qt::RightButton, {}, t.rowAt(3));
         },
         bind(3, eMaskAddType::matSub)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new session for each row: the gestures change the document, and the comparison needs
        // an untouched start of six layers with the masks.
        ListSession s(false, 6, true);
        attach(s);
        ASSERT_EQ(view->GetItemCount(), 4);
        // The rows of the table count on these values: four masks, of which mask 1 is current.
        ASSERT_EQ(view->SelectIndex(), 1);
        c.gesture(*this);
        // Guards against a row where neither the gesture nor the direct call does anything, which
        // would compare as equal.
        EXPECT_GE(s.ev().eventCnt, 1u);
        EXPECT_GT(s.refreshes, 0);
        EXPECT_EQ(differenceFromDirect(s, false, true, c.direct), "");
        EXPECT_EQ(s.replayDifference(), "");
    }
}

TEST_F(DocumentListsMaskGestures, BindMenu)
{
    ListSession s(false, 6, true);
    attach(s);
    // On the current mask: no menu.
    QTest::mouseClick(view, Qt::RightButton, {}, rowAt(1));
    EXPECT_EQ(menus, 0);
    // On another: the four ways of combining; nothing chosen changes nothing.
    QTest::mouseClick(view, Qt::RightButton, {}, rowAt(0));
    // `choose` is still 0 and matches no entry, so the runner returns null after it has noted the
    // captions.
    EXPECT_EQ(menus, 1);
    // Built from the same caption function as the menu is expected to use, so the check is about
    // which entries there are and in what order, not about their wording.
    QStringList expected;
    for (eMaskAddType mat : {eMaskAddType::matNew, eMaskAddType::matAdd, eMaskAddType::matSub,
                             eMaskAddType::matAnd})
        expected << maskAddTypeCaption(mat);
    EXPECT_EQ(captions, expected);
    EXPECT_EQ(s.ev().eventCnt, 0u);
}

TEST_F(DocumentListsMaskGestures, TheOnlyMaskStays)
{
    // A session made without the masks argument has a single mask.
    ListSession s;
    attach(s);
    ASSERT_EQ(view->GetItemCount(), 1);
    EXPECT_FALSE(view->DeleteItem(0, true));
    // With deleting offered, a Ctrl press becomes a delete gesture too, and it must spare the last
    // mask just as DeleteItem does.
    view->SetSupportCommand({lvcSelect, lvcDelete});
    QTest::mouseClick(view, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier, rowAt(0));
    EXPECT_EQ(view->GetItemCount(), 1);
    EXPECT_EQ(s.replayDifference(), "");
}

// Making a mask current is refused during a replay and for an index past the list: neither may
// record, and the mask count would append an empty mask.
TEST_F(DocumentListsMaskGestures, SelectionWritesAreGated)
{
    ListSession s(false, 6, true);
    attach(s);
    // With four masks the valid indices are 0 to 3, so 4 is the first one past the end.
    view->SetSelectIndex(4);
    view->SetSelectIndex(-1);
    EXPECT_EQ(view->GetItemCount(), 4);
    EXPECT_EQ(view->SelectIndex(), 1);
    EXPECT_EQ(s.ev().eventCnt, 0u);

    s.gate = false;
    // Taken after the refused indices and before the gestures, so the comparison below covers just
    // the closed gate.
    const QString before = dumpPaperState(s.paper_());
    view->SetSelectIndex(2);
    QTest::mouseClick(view, Qt::LeftButton, {}, rowAt(2));
    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, rowAt(2));
    QTest::mouseClick(view, Qt::LeftButton, Qt::ControlModifier, rowAt(3));
    QTest::mouseClick(view, Qt::RightButton, {}, rowAt(2));
    view->SetItemName(2, QStringLiteral("Sky"));
    EXPECT_FALSE(view->DeleteItem(2, true));
    EXPECT_FALSE(view->MoveItem(4, 1, true));
    EXPECT_FALSE(view->DuplicateItem(view, 3, 1, true));
    EXPECT_FALSE(view->EditItemValue(1));
    // The right click on mask 2, which is not current, would open the menu if the gate were open.
    EXPECT_EQ(menus, 0);
    EXPECT_EQ(dumpPaperState(s.paper_()), before);
    EXPECT_EQ(s.ev().eventCnt, 0u);
    EXPECT_EQ(s.refreshes, 0);
}

namespace {

// The document window over whichever document the harness hands its operation; its gate is open.
struct PaperWindow : IDocumentListWindow
{
    explicit PaperWindow(TPaper &p) : FPaper(p) {}
    TPaper *paper() const override { return &FPaper; }
    // Asked of the document on each call instead of being kept, so the list gets the flow that is
    // active at that moment.
    TFlowImage *flowImage() const override { return FPaper.getActiveFlow(); }
    bool canAcceptEditCmd(bool, bool, bool) override { return true; }
    void refreshAfterEvent(bool, bool, bool) override {}
    bool isKeyOnly() const override { return false; }
    void updateEventProcs(bool) override {}
    bool doLayerVisAll(bool) override { return false; }
    void doLayerInfoWin() override {}
    void DoMaskInfoWin() override {}
    // A reference without ownership: the document has to outlive the window.
    TPaper &FPaper;
};

} // namespace

// Random runs of the layer and mask lists' gestures, recorded live, give the same document when
// replayed onto the same start from memory and through an exported event file.
TEST(DocumentListsLiveReplay, RandomGestureRuns)
{
    LiveReplayApp app;
    // Kept apart from the generator of the gestures, so a menu that opens or stays away does not
    // shift the later steps. It is seeded anew in each run.
    std::mt19937 menuRng(1);
    const TPopupMenuRunner previousRunner =
        installPopupMenuRunner([&](QMenu &menu, QPoint) -> QAction * {
            const QList<QAction *> actions = menu.actions();
            // An empty menu is left without a choice; the remainder by a size of zero would be
            // undefined.
            return actions.isEmpty() ? nullptr : actions[qsizetype(menuRng() % actions.size())];
        });
    // Depends on nothing but the seed, as recording and replay need the same start. Even seeds
    // give a document with a layer group, odd ones a flat one.
    const LiveSetup setup = [](TPaper &paper, uint32_t seed) {
        return startListDocument(paper, seed % 2 == 0, 6, true);
    };
    const LiveOperation operation = [&](TPaper &paper, uint32_t seed) {
        menuRng.seed(seed);
        // Declared before the parent widget, so it is still there when the lists are destroyed.
        PaperWindow window(paper);
        QWidget parent;
        parent.resize(440, 1420);
        const TListViewCommandTypes commands{lvcSelect, lvcMove, lvcDuplicate,
                                             lvcDrag,   lvcDrop, lvcEditDialog};
        auto *layers = new TLayerListView(&parent);
        layers->SetSupportCommand(commands);
        layers->SetBounds(0, 0, 200, 1400); // every row in sight
        layers->Attach(&window);
        auto *masks = new TMaskListView(&parent);
        masks->SetSupportCommand(commands);
        masks->SetBounds(220, 0, 200, 1400);
        masks->Attach(&window);
        parent.show();

        std::mt19937 rng(seed);
        // Gives 0 to n - 1, and 0 for an empty range instead of dividing by zero. A plain
        // remainder is used because the numbers of mt19937 are fixed by the standard while those
        // of the library's distributions are not, so a seed means the same run everywhere.
        const auto pick = [&](int n) { return n > 0 ? int(rng() % uint32_t(n)) : 0; };
        const auto row = [](TqZListView *v, int i, int x) {
            return QPoint(x, v->GetItemRect(i).center().y());
        };
        const Qt::KeyboardModifiers maskKeys[] = {Qt::ShiftModifier, Qt::AltModifier,
                                                  Qt::ShiftModifier | Qt::AltModifier,
                                                  Qt::ControlModifier};
        for (int step = 0; step < 14; ++step) {
            // Read again in each step, since the gestures add and delete rows.
            const int nl = layers->GetItemCount(), nm = masks->GetItemCount();
            // li and mi are rows, lj and mj insertion positions, which may also be one past the
            // last row; hence the + 1. All four are drawn in every step, needed or not, so each
            // step takes the same numbers before its gesture is picked.
            const int li = pick(nl), lj = pick(nl + 1), mi = pick(nm), mj = pick(nm + 1);
            const int gesture = pick(14);
            // Printed with a failure inside the step, so the failing gesture and its positions can
            // be read off.
            SCOPED_TRACE(testing::Message() << "step " << step << " gesture " << gesture << " ("
                                            << li << ", " << lj << ", " << mi << ", " << mj << ")");
            switch (gesture) {
            case 0:
                QTest::mouseClick(layers, Qt::LeftButton, {}, row(layers, li, 80));
                break;
            case 1:
                layers->SetItemName(li, QStringLiteral("L%1").arg(step));
                break;
            case 2:
                layers->MoveItem(lj, li, true);
                break;
            case 3:
                layers->DuplicateItem(lj, li, true);
                break;
            case 4:
                layers->DeleteItem(li, true);
                break;
            case 5:
                QTest::mouseClick(layers, Qt::LeftButton, {}, row(layers, li, 8));
                break;
            case 6:
                QTest::mouseClick(layers, Qt::LeftButton, Qt::AltModifier, row(layers, li, 8));
                break;
            case 7:
                QTest::mouseClick(layers, Qt::LeftButton, {}, row(layers, li, 25));
                break;
            case 8:
                QTest::mouseClick(layers, Qt::LeftButton, Qt::ControlModifier, row(layers, li, 80));
                break;
            case 9:
                QTest::mouseClick(masks, Qt::LeftButton, {}, row(masks, mi, 80));
                break;
            case 10:
                masks->SetItemName(mi, QStringLiteral("M%1").arg(step));
                // Follows the rename of the same mask, so the new name has to travel with the move
                // in the replay too.
                masks->MoveItem(mj, mi, true);
                break;
            case 11:
                masks->DuplicateItem(mj, mi, true);
                // The count is taken after the duplicate, so the copy itself may be the one that
                // is deleted.
                masks->DeleteItem(pick(masks->GetItemCount()), true);
                break;
            case 12:
                QTest::mouseClick(masks, Qt::LeftButton, maskKeys[pick(4)], row(masks, mi, 80));
                break;
            default:
                // Gesture 13. On a mask that is not current the runner picks a random entry of the
                // menu; on the current one no menu opens.
                QTest::mouseClick(masks, Qt::RightButton, {}, row(masks, mi, 80));
                break;
            }
        }
        // Making a layer current records nothing by itself: the next recorded event carries
        // the current layer. A run ending on a click that made another layer current ends
        // with one more recorded operation, so that the replay knows of it.
        layers->SetItemName(paper.ActiveLayer(), QStringLiteral("end"));
        // The lists let go of the document before the window and the widgets are destroyed at the
        // end of this run.
        layers->Detach();
        masks->Detach();
        // The closing rename alone would let a run of refused gestures pass; more than three
        // events show that some of them took effect.
        EXPECT_GT(paper.eventMngr().eventCnt, 3u) << "the run recorded little";
        return true;
    };
    // Seeds start at 1, so any two runs in a row cover both a flat and a grouped document.
    for (int seed = 1; seed <= liveReplayIterations(4); ++seed)
        expectLiveEqualsReplay(setup, operation, uint32_t(seed));
    // The installed runner refers to menuRng, a local of this test, so it must not stay behind.
    installPopupMenuRunner(previousRunner);
}
