// The layer and mask lists' gestures with every allocation they make failing in turn (malloc's
// among them), through the real list widgets and the application's own event dispatch: each
// gesture ends whole or leaves the document, its undo and its recording as they were and says
// so; no shortage leaves a handler (the dispatch's last net catches none).
#include "document/edit/layer_list_ops.h"
#include "platform/widgets/application.h"
#include "support/allocation_sweep.h"
#include "support/document_state.h"
#include "ui/base/popup_menu.h"
#include "ui/lists/layer_list_views.h"
#include "ui/lists/list_session.h"

#include <QAction>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace list_gesture_short_memory {

// A list session with its layer or mask list shown.
struct SGestureFixture
{
    explicit SGestureFixture(bool masks) : session(false, 6, masks)
    {
        parent = std::make_unique<QWidget>();
        parent->resize(220, 260);
        TDocumentListView *v = masks ? static_cast<TDocumentListView *>(
                                           maskView = new TMaskListView(parent.get()))
                                     : (layerView = new TLayerListView(parent.get()));
        v->SetSupportCommand({lvcSelect, lvcMove, lvcDuplicate, lvcDrag, lvcDrop, lvcEditDialog});
        v->SetBounds(0, 0, 200, 240);
        v->Attach(&session);
        parent->show();
        view = v;
    }

    QPoint rowAt(int index, int x = 80) const
    {
        return QPoint(x, view->GetItemRect(index).center().y());
    }

    ListSession session;
    std::unique_ptr<QWidget> parent;
    TDocumentListView *view = nullptr;
    TLayerListView *layerView = nullptr;
    TMaskListView *maskView = nullptr;
};

struct SGesture
{
    const char *name;
    bool masks;
    std::function<void(SGestureFixture &)> run;
};

void pressWith(SGestureFixture &f, Qt::KeyboardModifiers keys)
{
    QTest::mouseClick(f.view, Qt::LeftButton, keys, f.rowAt(2));
}

const SGesture kGestures[] = {
    {"layer dragged", false,
     [](SGestureFixture &f) {
         QTest::mousePress(f.view, Qt::LeftButton, {}, f.rowAt(2, 60));
         const QPoint drop(60, f.view->GetItemRect(4).top());
         f.view->DragDrop(f.view, drop);
         QTest::mouseRelease(f.view, Qt::LeftButton, {}, drop);
     }},
    // The tool window's layer up and down keys.
    {"layer moved up", false, [](SGestureFixture &f) { f.layerView->MoveItem(4, 2, true); }},
    {"layer duplicated", false,
     [](SGestureFixture &f) { f.layerView->DuplicateItem(f.layerView, 5, 1, true); }},
    {"layer deleted", false, [](SGestureFixture &f) { f.layerView->DeleteItem(2, true); }},
    {"layer renamed", false,
     [](SGestureFixture &f) { f.layerView->SetItemName(1, QStringLiteral("Sky")); }},
    {"mask Ctrl press", true, [](SGestureFixture &f) { pressWith(f, Qt::ControlModifier); }},
    {"mask Shift press", true, [](SGestureFixture &f) { pressWith(f, Qt::ShiftModifier); }},
    {"mask Shift Alt press", true,
     [](SGestureFixture &f) { pressWith(f, Qt::ShiftModifier | Qt::AltModifier); }},
    {"mask dragged", true, [](SGestureFixture &f) { f.maskView->MoveItem(4, 1, true); }},
    {"mask duplicated", true,
     [](SGestureFixture &f) { f.maskView->DuplicateItem(f.maskView, 3, 1, true); }},
    {"mask deleted", true, [](SGestureFixture &f) { f.maskView->DeleteItem(2, true); }},
    {"mask bind menu", true,
     [](SGestureFixture &f) { QTest::mouseClick(f.view, Qt::RightButton, {}, f.rowAt(3)); }},
};

class ListGestureShortMemory : public testing::TestWithParam<const SGesture *>
{
  protected:
    ListGestureShortMemory()
    {
        // The bind menu's entry "subtract" chosen.
        previousRunner = installPopupMenuRunner([](QMenu &menu, QPoint) -> QAction * {
            for (QAction *a : menu.actions())
                if (a->data().toInt() == 1002)
                    return a;
            return nullptr;
        });
    }
    ~ListGestureShortMemory() override { installPopupMenuRunner(previousRunner); }

    LiveReplayApp app;
    TPopupMenuRunner previousRunner;
};

TEST_P(ListGestureShortMemory, FailuresLeaveTheDocumentWholeAndSaySo)
{
    const SGesture &g = *GetParam();
    const int caught = TApplication::caughtByLastNet();
    const auto make = [&] { return std::make_unique<SGestureFixture>(g.masks); };
    const auto run = [&](SGestureFixture &f) {
        const uint32_t events = f.session.ev().eventCnt;
        g.run(f);
        return f.session.ev().eventCnt > events;
    };
    const auto state = [](SGestureFixture &f) {
        TPaper &p = f.session.paper_();
        std::string s = wholeDocumentState(p);
        if (TFlowImage *flow = p.getActiveFlow()) {
            const std::string stale = staleWorkImage(p, *flow);
            s += "work image " + (stale.empty() ? std::string("sound") : stale) + "\n";
        }
        return s;
    };
    SSweepOptions opt;
    opt.mayFinish = true;
    opt.dense = 150;
    opt.spread = 60;
    const SSweepCounts counts = sweepAllocationFailures(make, run, state, opt);
    printSweep(g.name, counts);
    EXPECT_GT(counts.failed, 0);
    EXPECT_EQ(TApplication::caughtByLastNet(), caught) << "a shortage left a handler";
}

INSTANTIATE_TEST_SUITE_P(, ListGestureShortMemory,
                         testing::ValuesIn([] {
                             std::vector<const SGesture *> out;
                             for (const SGesture &g : kGestures)
                                 out.push_back(&g);
                             return out;
                         }()),
                         [](const testing::TestParamInfo<const SGesture *> &info) {
                             std::string out;
                             bool up = true;
                             for (const char *p = info.param->name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) {
                                     out += up ? char(std::toupper(*p)) : *p;
                                     up = false;
                                 } else {
                                     up = true;
                                 }
                             return out;
                         });

} // namespace list_gesture_short_memory
