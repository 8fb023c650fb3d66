// Memory running short with the program's own boxes (offscreen, answered as a person would): no
// window is built where the memory fails; the warning shows once the operation has unwound, one
// box for one shortage; a shortage an event handler lets out is caught by the event dispatch and
// the program goes on; and one operation of each group, swept with every allocation failing in
// turn (malloc's among them, so Qt's own fail too) and with the shortage lasting, ends whole and
// says so in a real box.
#include "app/shell/message_boxes.h"
#include "document/edit/canvas_ops.h"
#include "document/edit/image_commands.h"
#include "document/edit/layer_list_ops.h"
#include "document/edit/layer_merge.h"
#include "document/edit/pasting.h"
#include "document/paper/headless_app.h"
#include "document/selection/selection_ops.h"
#include "document/transform/transform_driving.h"
#include "platform/desktop/messages.h"
#include "platform/system/memory_reserve.h"
#include "platform/widgets/application.h"
#include "support/address_sanitizer.h"
#include "support/box_answerer.h"
#include "support/operation_sweep.h"

#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <string>
#include <thread>

namespace short_memory_boxes {

using allocation_failure::eFailMode;
using operation_sweep::SOperation;

// The program's boxes installed, each answered with answer once it shows.
struct RealBoxes : ::testing::Test
{
    RealBoxes()
    {
        previous = kavrin::installMessageHandlers({});
        installShellMessageBoxes();
    }
    ~RealBoxes() override
    {
        flushMemoryWarning();
        kavrin::installMessageHandlers(previous);
    }

    // An event through the application's dispatch, as the window system's own arrive (nothing
    // allocated: it may be sent while every allocation fails).
    void dispatchAnEvent()
    {
        QEvent e(QEvent::User);
        QCoreApplication::sendEvent(&target, &e);
    }

    QObject target;
    kavrin::MessageHandlers previous;
    CHeadlessPaperApp app;
    BoxAnswerer answerer{kavrin::mrCancel};
};

const QString kNotDone = QStringLiteral("メモリ不足のため実行できませんでした！");

TEST_F(RealBoxes, NoWindowIsBuiltWhereMemoryFailsAndOneBoxShowsOnceTheOperationHasUnwound)
{
    auto d = makeSweepDocument();
    ASSERT_TRUE(d);
    const std::string before = d->state();
    bool copied = true;
    {
        // Every allocation from the first on fails: a box built now would be built on an
        // exhausted heap (the test checks nothing until the failing ends: its checks allocate).
        allocation_failure::ScopedAllocationFailure fail(1, eFailMode::fromThenOn);
        copied = eventLayerCopy(d->paper(), d->flow(), 1, true);
        // The dispatch returning while the shortage lasts shows no box either.
        dispatchAnEvent();
        EXPECT_GT(fail.finish().injected, 0);
    }
    EXPECT_FALSE(copied);
    EXPECT_TRUE(answerer.shown.isEmpty()) << answerer.shown.join(QStringLiteral(" / ")).toStdString();
    EXPECT_EQ(d->state(), before);
    ASSERT_TRUE(memoryWarningPending());
    dispatchAnEvent();
    EXPECT_FALSE(memoryWarningPending());
    ASSERT_EQ(answerer.shown.size(), 1) << answerer.shown.join(QStringLiteral(" / ")).toStdString();
    EXPECT_TRUE(answerer.shown[0].contains(QStringLiteral("メモリ不足")));
    // The operation said what it could not do; the words of a failed block say less.
    EXPECT_FALSE(answerer.shown[0].contains(QStringLiteral("以降動作が不安定")));
}

// A widget whose press runs out of memory where nothing of its own catches it.
class ShortHandedWidget : public QWidget
{
  protected:
    void mousePressEvent(QMouseEvent *) override { throw std::bad_alloc(); }
};

TEST_F(RealBoxes, AShortageAHandlerLetsOutIsCaughtByTheDispatchAndSaidOnce)
{
    ShortHandedWidget w;
    w.resize(40, 40);
    w.show();
    const int caught = TApplication::caughtByLastNet();
    // The dispatch's own copy of each event is lost on the way out (Qt's code releases nothing
    // an exception passes through).
    ScopedLeaksUnreported throughQt;
    QTest::mouseClick(&w, Qt::LeftButton);
    EXPECT_EQ(TApplication::caughtByLastNet(), caught + 1);
    EXPECT_EQ(answerer.shown, QStringList{kNotDone});
    // And the program goes on: the next press is caught and said again.
    QTest::mouseClick(&w, Qt::LeftButton);
    EXPECT_EQ(answerer.shown.size(), 2);
}

// The memory box's own loop runs handlers: a shortage one of them notes while the box is up
// waits for the box to go and then has a box of its own; it never stacks a second box on the
// first.
TEST_F(RealBoxes, AShortageNotedWhileTheMemoryBoxIsUpWaitsForItToGo)
{
    const QString first = QStringLiteral("メモリ不足によりコピーの実行に失敗しました！");
    const QString second = QStringLiteral("メモリ不足により貼り付けの実行に失敗しました！");
    // Installed after the answerer, so it sees each box show first: the first box's loop runs
    // the handler that notes the second shortage before the box is answered.
    struct SWatch : QObject
    {
        QString note;
        int stacked = 0;
        bool noted = false;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            auto *box =
                event->type() == QEvent::Show ? qobject_cast<QMessageBox *>(watched) : nullptr;
            if (!box)
                return false;
            for (QWidget *top : QApplication::topLevelWidgets())
                if (top != box && top->isVisible() && qobject_cast<QMessageBox *>(top))
                    ++stacked;
            if (!noted) {
                noted = true;
                QTimer::singleShot(0, box, [this] { showMemoryWarning(note); });
            }
            return false;
        }
    } watch;
    watch.note = second;
    qApp->installEventFilter(&watch);
    showMemoryWarning(first);
    dispatchAnEvent();
    const QStringList whileUp = answerer.shown;
    const bool waiting = memoryWarningPending();
    dispatchAnEvent();
    qApp->removeEventFilter(&watch);
    EXPECT_TRUE(watch.noted);
    EXPECT_EQ(whileUp, QStringList{first});
    EXPECT_TRUE(waiting);
    EXPECT_EQ(answerer.shown, (QStringList{first, second}));
    EXPECT_EQ(watch.stacked, 0);
}

std::atomic<int> gReliefs{0};

// A shortage that lasts, with no room even for the box: the caches are not given back again at
// every event (the whole relief each time, and a line on standard error each time), but after a
// back-off, or as soon as something was given back; one line says so for the shortage.
TEST_F(RealBoxes, ALastingShortageTriesAgainAfterABackOffAndSaysSoOnce)
{
    const QString text = QStringLiteral("メモリ不足によりコピーの実行に失敗しました！");
    gReliefs = 0;
    installMemoryRelief([] {
        ++gReliefs;
        return false;
    });
    showMemoryWarning(text);
    testing::internal::CaptureStderr();
    int reliefsAtOnce = 0;
    {
        // Every allocation fails, the box's probe among them.
        allocation_failure::ScopedAllocationFailure fail(1, eFailMode::fromThenOn);
        for (int i = 0; i < 300; ++i)
            dispatchAnEvent();
        reliefsAtOnce = gReliefs.load();
        // The back-off over, the next event tries again in full.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        dispatchAnEvent();
        fail.finish();
    }
    const int reliefsAfterBackOff = gReliefs.load();
    const std::string err = testing::internal::GetCapturedStderr();
    const bool waiting = memoryWarningPending();
    const QStringList shownWhileShort = answerer.shown;
    // The shortage is over: the next event, within the back-off, finds room and shows the box.
    dispatchAnEvent();
    installMemoryRelief(nullptr);
    EXPECT_GE(reliefsAtOnce, 1);
    EXPECT_LE(reliefsAtOnce, 2) << "the whole relief ran at every event";
    EXPECT_EQ(reliefsAfterBackOff, reliefsAtOnce + 1);
    EXPECT_EQ(err, "kavrin: warning: out of memory\n");
    EXPECT_TRUE(waiting);
    EXPECT_TRUE(shownWhileShort.isEmpty());
    EXPECT_EQ(answerer.shown, QStringList{text});
    EXPECT_FALSE(memoryWarningPending());
}

// One operation of each group the document sweeps cover.
constexpr uint32_t kMergeVersion = 0x30003;

const SOperation kGroups[] = {
    {"resolution",
     [](SweepDocument &d) { return eventEditResolutionHQ(d.paper(), nullptr, 131, 91, 1, true); }},
    {"image half turned", [](SweepDocument &d) { return EventEdit180(d.paper(), d.flow(), true); }},
    {"merge down",
     [](SweepDocument &d) {
         return eventLayerBindBelow(d.paper(), d.flow(), 1, kMergeVersion, true);
     }},
    {"mask duplicated",
     [](SweepDocument &d) { return eventSelectDuplicate(d.paper(), d.flow(), 1, 0, true); }},
    {"mask inserted",
     [](SweepDocument &d) { return eventSelectInsert(d.paper(), d.flow(), 1, 1, true); }},
    {"paste as a new layer",
     [](SweepDocument &d) {
         const QString name = QStringLiteral("貼り付け");
         return eventPasteNewLayer(d.paper(), d.flow(), sweepPastedPicture(), nullptr, &name, true);
     },
     [](SweepDocument &) { return sweepPastedPicture().width() == 50; }},
    {"layer duplicated",
     [](SweepDocument &d) { return eventLayerCopy(d.paper(), d.flow(), 1, true); }},
    {"free transform committed", [](SweepDocument &d) { return doTransformEnd(d.paper(), true); },
     [](SweepDocument &d) {
         if (!doLayerTransform(d.paper()))
             return false;
         d.paper().FFreeTransformer->changeTransformParam(kTransRotate, 0, 0, 0.4f);
         return true;
     },
     20, true},
};

struct SGroupCase
{
    const SOperation *op;
    eFailMode mode;
};

std::vector<SGroupCase> groupCases()
{
    std::vector<SGroupCase> out;
    for (const SOperation &c : kGroups)
        for (eFailMode m : {eFailMode::once, eFailMode::fromThenOn})
            out.push_back({&c, m});
    return out;
}

class RealBoxSweep : public RealBoxes, public ::testing::WithParamInterface<SGroupCase>
{
};

// Nothing is counted as caught: an exception out of the operation is a fault.
TEST_P(RealBoxSweep, FailuresLeaveTheDocumentWholeAndARealBoxSaysSo)
{
    const SGroupCase &c = GetParam();
    const int caught = TApplication::caughtByLastNet();
    const SSweepCounts counts =
        operation_sweep::sweepOperation(*c.op, operation_sweep::eStep::change, false, c.mode, true);
    printSweep(std::string(c.op->name) + (c.mode == eFailMode::once ? "" : ", lasting"), counts);
    EXPECT_GT(counts.failed, 0);
    EXPECT_EQ(TApplication::caughtByLastNet(), caught);
    // Every warning went through a real box.
    EXPECT_GE(answerer.shown.size(), counts.leftBefore);
}

INSTANTIATE_TEST_SUITE_P(, RealBoxSweep, testing::ValuesIn(groupCases()),
                         [](const testing::TestParamInfo<SGroupCase> &info) {
                             return operation_sweep::caseName(info.param.op->name) +
                                    (info.param.mode == eFailMode::once ? "" : "Lasting");
                         });

} // namespace short_memory_boxes
