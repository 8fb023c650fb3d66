// The layer and mask lists' gestures with every allocation they make failing in turn, through
// the real list widgets and, for the presses, the application's own event dispatch: each gesture
// ends whole or leaves the document, its undo and its recording as they were and says so, and
// no shortage leaves the lists' own entries (the dispatch's last net catches none of theirs).
// A drag (a press that selects, then a move) and the bind menu are two steps and a menu of Qt's
// own (Qt's widgets do not survive a failed allocation while they are built); their document
// operations are those of the moves and the presses swept here.
#include "document/edit/layer_list_ops.h"
#include "platform/widgets/application.h"
#include "support/allocation_failure.h"
#include "support/allocation_sweep.h"
#include "support/operation_sweep.h"
#include "support/document_state.h"
#include "support/sweep_document.h"
#include "ui/base/popup_menu.h"
#include "ui/lists/layer_list_views.h"
#include "ui/lists/list_session.h"

#include <QAction>
#include <QMenu>
#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <regex>

namespace list_gesture_short_memory {

// A list session with its layer or mask list shown.
struct SGestureFixture
{
    explicit SGestureFixture(bool masks) : session(renumbered(), 6, masks)
    {
        parent = std::make_unique<QWidget>();
        parent->resize(220, 260);
        TDocumentListView *v = nullptr;
        if (masks)
            v = maskView = new TMaskListView(parent.get());
        else
            v = layerView = new TLayerListView(parent.get());
        v->SetSupportCommand({lvcSelect, lvcMove, lvcDuplicate, lvcDrag, lvcDrop, lvcEditDialog});
        v->SetBounds(0, 0, 200, 240);
        if (masks)
            maskView->Attach(&session);
        else
            layerView->Attach(&session);
        parent->show();
        view = v;
    }

    // Layers and masks numbered as every fixture numbers them (sweep_document.h); false, the
    // session's grouping.
    static bool renumbered()
    {
        resetMaskUniqueID(kSweepMaskIDs);
        resetLayerUniqueID(kSweepLayerIDs);
        return false;
    }

    QPoint rowAt(int index, int x = 80) const
    {
        return QPoint(x, view->GetItemRect(index).center().y());
    }

    // A press or release on the view, made before memory fails: Qt's own event objects do not
    // survive a failed allocation while they are built, and the window system builds them
    // before the program sees them.
    void queue(QEvent::Type type, Qt::MouseButton button, Qt::KeyboardModifiers keys, QPoint at)
    {
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? button : Qt::NoButton;
        events.push_back(std::make_unique<QMouseEvent>(type, QPointF(at), view->mapToGlobal(QPointF(at)),
                                                       button, held, keys));
    }
    void queueClick(Qt::MouseButton button, Qt::KeyboardModifiers keys, QPoint at)
    {
        queue(QEvent::MouseButtonPress, button, keys, at);
        queue(QEvent::MouseButtonRelease, button, keys, at);
    }
    // The queued event k through the application's dispatch, as the window system's arrive.
    // The C heap is held meanwhile: Qt's dispatch copies a mouse event, and its text layout
    // measures the rows the view hit-tests, and neither survives a failed malloc. What the
    // program itself allocates (operator new, blocks) still fails in turn; the gestures called
    // directly fail the C heap too.
    void send(size_t k)
    {
        allocation_failure::holdCHeap(true);
        QApplication::sendEvent(view, events[k].get());
        allocation_failure::holdCHeap(false);
    }
    void sendAll()
    {
        for (size_t k = 0; k < events.size(); ++k)
            send(k);
    }

    std::vector<std::unique_ptr<QMouseEvent>> events;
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
    // The window system's events of the gesture, made with the fixture.
    std::function<void(SGestureFixture &)> queue = nullptr;
};

// A click with keys held on the third row: its events, and the gesture that sends them.
std::function<void(SGestureFixture &)> clickWith(Qt::MouseButton button, Qt::KeyboardModifiers keys,
                                                 int row)
{
    return [=](SGestureFixture &f) { f.queueClick(button, keys, f.rowAt(row)); };
}

void sendQueued(SGestureFixture &f)
{
    f.sendAll();
}

const SGesture kGestures[] = {
    // The tool window's layer up and down keys.
    {"layer moved up", false, [](SGestureFixture &f) { f.layerView->MoveItem(4, 2, true); }},
    {"layer duplicated", false,
     [](SGestureFixture &f) { f.layerView->DuplicateItem(f.layerView, 2, 1, true); }},
    {"layer deleted", false, [](SGestureFixture &f) { f.layerView->DeleteItem(2, true); }},
    {"layer renamed", false,
     [](SGestureFixture &f) { f.layerView->SetItemName(1, QStringLiteral("Sky")); }},
    {"mask Ctrl press", true, sendQueued, clickWith(Qt::LeftButton, Qt::ControlModifier, 2)},
    {"mask Shift press", true, sendQueued, clickWith(Qt::LeftButton, Qt::ShiftModifier, 2)},
    {"mask Alt press", true, sendQueued, clickWith(Qt::LeftButton, Qt::AltModifier, 2)},
    {"mask Shift Alt press", true, sendQueued,
     clickWith(Qt::LeftButton, Qt::ShiftModifier | Qt::AltModifier, 2)},
    {"mask dragged", true, [](SGestureFixture &f) { f.maskView->MoveItem(4, 1, true); }},
    {"mask duplicated", true,
     [](SGestureFixture &f) { f.maskView->DuplicateItem(f.maskView, 2, 1, true); }},
    {"mask deleted", true, [](SGestureFixture &f) { f.maskView->DeleteItem(2, true); }},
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
    const auto make = [&] {
        auto f = std::make_unique<SGestureFixture>(g.masks);
        if (g.queue)
            g.queue(*f);
        return f;
    };
    const auto run = [&](SGestureFixture &f) {
        const uint32_t events = f.session.ev().eventCnt;
        g.run(f);
        return f.session.ev().eventCnt > events;
    };
    const auto state = [](SGestureFixture &f) {
        TPaper &p = f.session.paper_();
        // The clipping image is scratch the composition writes before it reads: its size is
        // compared, not what an earlier composition left in it.
        static const std::regex clipping("^(clipping \\d+x\\d+) [0-9a-f]{8}", std::regex::multiline);
        std::string s = std::regex_replace(wholeDocumentState(p), clipping, "$1");
        if (TFlowImage *flow = p.getActiveFlow()) {
            const std::string stale = staleWorkImage(p, *flow);
            s += "work image " + (stale.empty() ? std::string("sound") : stale) + "\n";
        }
        return s;
    };
    SSweepOptions opt;
    opt.mayFinish = true;
    // The change made with what it only draws left for later (a work image it could not load
    // again holds no layer), or with its undo record lost, as the document sweeps accept.
    opt.alsoAccept = [](const std::string &now, const std::string &after) {
        using namespace operation_sweep;
        const std::string doc = withoutDrawing(now);
        return doc == withoutDrawing(after) ||
               doc == withoutDrawing(withUndoCleared(after, false)) ||
               doc == withoutDrawing(withUndoCleared(after, true));
    };
    opt.dense = 150;
    opt.spread = 60;
    opt.throughDispatch = true;
    const SSweepCounts counts = sweepAllocationFailures(make, run, state, opt);
    printSweep(g.name, counts);
    EXPECT_GT(counts.failed, 0);
    // A gesture called directly lets nothing out. One sent as the window system's events may
    // meet a shortage in Qt's own dispatch before the view's handler runs: the dispatch's last
    // net catches that one, and the document is whole all the same (above).
    if (!g.queue) {
        EXPECT_EQ(TApplication::caughtByLastNet(), caught) << "a shortage left a handler";
    }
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
