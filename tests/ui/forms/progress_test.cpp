#include "ui/forms/progress.h"

#include "core/image/display_canvas.h"
#include "platform/desktop/keys.h"
#include "platform/desktop/window_message.h"
#include "platform/system/clock.h"
#include "support/paint_counter.h"
#include "ui/ui_test_support.h"

#include <QCloseEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>
#include <QLabel>
#include <QGuiApplication>
#include <QProgressBar>
#include <QScreen>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

TEST(FormsProgress, DialogPercentages)
{
    TProgressDlg dlg;
    EXPECT_EQ(dlg.size(), QSize(272, 88));
    EXPECT_EQ(dlg.Label3->text(), "100%");
    EXPECT_EQ(dlg.reset(0, 0), 0); // steps become 1
    EXPECT_EQ(dlg.setStep(1), 100);
    EXPECT_EQ(dlg.Label3->text(), "100%");
    dlg.reset(200, 0);
    EXPECT_EQ(dlg.setStep(250), 100); // not 125
    EXPECT_EQ(dlg.getPercent(), 100);
    dlg.reset(3, 0);
    EXPECT_EQ(dlg.incStep(1), 33);
    EXPECT_EQ(dlg.incStep(1), 66);
    EXPECT_EQ(dlg.Label3->text(), "66%");
    EXPECT_EQ(dlg.ProgressBar1->value(), 66);
    EXPECT_EQ(dlg.curValue(), 2);
    // Within a step the bar moves on its own, one figure for the whole work.
    dlg.reset(3, 1);
    EXPECT_EQ(dlg.setStepPart(1, 2), 50);
    EXPECT_EQ(dlg.setStepPart(9, 2), 66); // no further than the step's end
    EXPECT_EQ(dlg.curValue(), 1);
    EXPECT_EQ(dlg.incStep(1), 66);
    EXPECT_EQ(dlg.setStepPart(1, 1), 100);
}

TEST(FormsProgress, AbsentDialogIsHarmless)
{
    TProgressDlg *none = nullptr;
    setMsg1(none, "a");
    setMsg2(none, "b");
    EXPECT_EQ(reset(none, 5, 2), 0);
    EXPECT_EQ(setStep(none, 3), 0);
    EXPECT_EQ(incStep(none, 1), 0);
}

TEST(FormsProgress, ShowProgressDialogCaptionsAndShows)
{
    const auto previous = setVersionCaptionProvider([] { return QStringLiteral("Kavrin 5.0.00"); });
    QWidget owner;
    owner.setGeometry(100, 100, 600, 400);
    std::unique_ptr<TProgressDlg> dlg = showProgressDlg(&owner, 4, "reading", "layer 1");
    ASSERT_TRUE(dlg);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->windowTitle(), "Kavrin 5.0.00");
    EXPECT_EQ(dlg->Label1->text(), "reading");
    EXPECT_EQ(dlg->Label2->text(), "layer 1");
    EXPECT_EQ(dlg->getPercent(), 0);
    setMsg2(dlg.get(), "layer 2");
    EXPECT_EQ(incStep(dlg.get(), 1), 25);
    EXPECT_EQ(dlg->Label2->text(), "layer 2");
    dlg->setCaption("Saving");
    EXPECT_EQ(dlg->windowTitle(), "Saving");
    setVersionCaptionProvider(previous);
}

TEST(FormsProgress, SplittingMilliseconds)
{
    const TSplitTime t = splitMilliseconds(3723004);
    EXPECT_EQ(t.hours, 1u);
    EXPECT_EQ(t.minutes, 2u);
    EXPECT_EQ(t.seconds, 3u);
    EXPECT_EQ(t.milliseconds, 4u);
    const TSplitTime z = splitMilliseconds(0);
    EXPECT_EQ(z.hours + z.minutes + z.seconds + z.milliseconds, 0u);
}

class FormsProgressBar : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        installMillisecondClock([this] { return now; });
        bar.SetBounds(0, 0, 100, 16);
    }
    void TearDown() override { installMillisecondClock({}); }

    uint32_t now = 200000;
    TGraphicProgressBar bar;
};

TEST_F(FormsProgressBar, Texts)
{
    EXPECT_EQ(bar.Text(), "0.00%");
    bar.SetPositions(452, 1000, now);
    EXPECT_EQ(bar.Text(), "45.20%");
    bar.SetPositions(150, 100, now);
    EXPECT_EQ(bar.Text(), "100.00%"); // clamped
    bar.setTextType(gpbPosition);
    bar.SetPositions(7, 42, now);
    EXPECT_EQ(bar.Text(), "7 / 42");
    bar.setTextType(gpbRestTime);
    bar.SetPositions(0, 42, now - 5000);
    EXPECT_EQ(bar.Text(), QString::fromUtf8("残り: 0:00:00.000"));
    bar.setTextType(gpbPastTime);
    bar.setStartTime(now - 3723004);
    EXPECT_EQ(bar.Text(), QString::fromUtf8("経過: 1:02:03.004"));
}

TEST_F(FormsProgressBar, RemainingTimeOfALongRunDoesNotOverflow)
{
    bar.setTextType(gpbRestTime);
    bar.SetPositions(7000, 50000, now - 100000);
    EXPECT_EQ(bar.remainingTime(), 614285u);
    EXPECT_EQ(bar.Text(), QString::fromUtf8("残り: 0:10:14.285"));
}

TEST_F(FormsProgressBar, GoldenBars)
{
    QList<QImage> shots;
    QList<QRect> masks;
    int x = 0;
    for (int pos : {0, 100, 150}) {
        bar.SetPositions(pos, 100, now);
        shots << pictureOf(bar.picture());
        // The text sits right-aligned in the inner area; its pixels depend on the fonts.
        sRect text{0, 0, 1, 1};
        TMemoryGraphic measure(1, 1);
        measure.DrawText(bar.Text(), text, bar.font(), clBlack32, DT_CALCRECT | DT_SINGLELINE);
        const int w = std::min(text.x1 + 2, 96);
        masks << QRect(x + 98 - w, 2, w, 12);
        x += 101;
    }
    EXPECT_GOLDEN(sideBySide(shots), "progress-bars", masks);
}

TEST_F(FormsProgressBar, PictureFollowsTheBounds)
{
    bar.SetBounds(5, 5, 2, 2);
    EXPECT_EQ(bar.picture().Width(), 4);
    EXPECT_EQ(bar.picture().Height(), 4);
    bar.show();
    bar.resize(60, 10); // a resize by Qt goes through SetBounds
    EXPECT_EQ(bar.picture().Width(), 60);
    EXPECT_EQ(bar.picture().Height(), 10);
}

// Centred on its owner, yet never out of sight: an owner partly off the screen (or not laid out
// yet) still gets its progress wholly on the screen.
TEST(FormsProgress, StartsCentredOnItsOwnerAndOnTheScreen)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case { QRect owner; bool centred; };
    const Case cases[] = {
        {QRect(area.left() + 100, area.top() + 100, 600, 400), true},
        {QRect(area.left() - 2000, area.top() - 1500, 300, 200), false},
        {QRect(area.right() + 500, area.bottom() + 500, 300, 200), false},
    };
    for (const Case &c : cases) {
        QWidget owner;
        owner.setGeometry(c.owner);
        std::unique_ptr<TProgressDlg> dlg = showProgressDlg(&owner, 4, "reading", "layer 1");
        ASSERT_TRUE(dlg);
        const QRect g = dlg->frameGeometry();
        EXPECT_TRUE(area.contains(g)) << g.x() << ", " << g.y();
        if (c.centred) {
            EXPECT_LE((g.center() - owner.frameGeometry().center()).manhattanLength(), 2);
        }
    }
}

// The work calls the dialog for every small step; painting each one cost the work a fifth of its
// time. Within an interval the steps only change the dialog's state, and the first step after it
// paints what the last one left.
// Neither a file operation's progress nor the clipboard's wait can be resized: a window manager
// draws a resize handle along the bottom edge of a window that can be, under the button.
TEST(FormsProgress, WindowsAreOfAFixedSize)
{
    TProgressDlg progress;
    TClipboardWaitDlg wait;
    for (const TProgressDlg *dlg : {&progress, static_cast<TProgressDlg *>(&wait)}) {
        EXPECT_EQ(dlg->minimumSize(), dlg->maximumSize());
        EXPECT_EQ(dlg->size(), dlg->minimumSize());
    }
    EXPECT_EQ(wait.size(), QSize(272, 120)) << "the button is cut off";
}

TEST(FormsProgress, StepsPaintAtMostOncePerInterval)
{
    uint32_t now = 5000;
    const MillisecondClock previous = installMillisecondClock([&now] { return now; });
    QWidget owner;
    owner.setGeometry(100, 100, 600, 400);
    std::unique_ptr<TProgressDlg> dlg = showProgressDlg(&owner, 100, "merging", QString());
    ASSERT_TRUE(dlg);
    CPaintCounter counter(dlg.get());
    for (int i = 0; i < 50; ++i) {
        setMsg1(dlg.get(), QStringLiteral("layer %1").arg(i));
        incStep(dlg.get(), 1);
    }
    EXPECT_EQ(counter.paints, 0);
    EXPECT_EQ(dlg->getPercent(), 50);
    EXPECT_EQ(dlg->ProgressBar1->value(), 0);
    now += TProgressDlg::kPaintInterval;
    incStep(dlg.get(), 1);
    const int painted = counter.paints;
    EXPECT_GT(painted, 0);
    EXPECT_EQ(dlg->ProgressBar1->value(), 51);
    EXPECT_EQ(dlg->Label1->text(), "layer 49");
    incStep(dlg.get(), 1);
    EXPECT_EQ(counter.paints, painted);
    // A new caption is shown at once.
    dlg->setCaption("saving");
    EXPECT_GT(counter.paints, painted);
    installMillisecondClock(previous);
}

// Work that opens the window late (a long filter once it looks long) brings it at once to what is
// done, inside the paint interval; closing it repaints at once what it covered of its owner, before
// the work after it (a filter's refresh of a large layer) lets the event loop run.
TEST(FormsProgress, CatchingUpIsPaintedAtOnceAndClosingRepaintsTheOwnerUnderIt)
{
    uint32_t now = 5000;
    const MillisecondClock previous = installMillisecondClock([&now] { return now; });
    struct Canvas : QWidget
    {
        using QWidget::QWidget;
        int paints = 0;
        QRegion painted;
        void paintEvent(QPaintEvent *e) override
        {
            ++paints;
            painted += e->region();
        }
    };
    QWidget owner;
    owner.setGeometry(100, 100, 600, 400);
    auto *canvas = new Canvas(&owner);
    canvas->setGeometry(0, 0, 600, 400);
    owner.show();
    QCoreApplication::processEvents();
    std::unique_ptr<TProgressDlg> dlg = showProgressDlg(&owner, 200, "filter", QString());
    ASSERT_TRUE(dlg);
    dlg->catchUp(80);
    EXPECT_EQ(dlg->curValue(), 80);
    EXPECT_EQ(dlg->ProgressBar1->value(), 40) << "painted, though within the interval";
    EXPECT_EQ(dlg->Label3->text(), "40%");

    const QRect covered(owner.mapFromGlobal(dlg->frameGeometry().topLeft()), dlg->frameGeometry().size());
    ASSERT_TRUE(owner.rect().intersects(covered));
    canvas->paints = 0, canvas->painted = QRegion();
    dlg->finish();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_GT(canvas->paints, 0) << "repainted before the event loop runs";
    EXPECT_TRUE(canvas->painted.contains(covered & owner.rect()));
    installMillisecondClock(previous);
}

// File work runs on the program's own thread and does not return to the event loop: while its
// progress window takes the window system's events to show and paint itself, no timer of the
// program runs, a posted window message (a tablet's packet) waits for the window to go, input is
// refused rather than kept for whatever the work ends with (its key changes still noted), and a
// close of the window itself is refused.
TEST(FormsProgress, ShowingAndPaintingRunNothingElseOfTheProgram)
{
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(1);
    struct SMessages : QObject
    {
        int received = 0;
        bool event(QEvent *e) override
        {
            if (e->type() != TWindowMessageEvent::eventType())
                return QObject::event(e);
            ++received;
            return true;
        }
    } messages;
    QLineEdit field;
    field.show();
    setKeyDown('A', true);
    QThread::msleep(5); // the timer is due
    postWindowMessage(&messages, 0x7FF0, 1, 2);
    QCoreApplication::postEvent(&field, new QKeyEvent(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier,
                                                      QStringLiteral("b")));
    QCoreApplication::postEvent(&field, new QKeyEvent(QEvent::KeyRelease, Qt::Key_A,
                                                      Qt::NoModifier, QStringLiteral("a")));
    {
        std::unique_ptr<TProgressDlg> dlg = showProgressDlg(nullptr, 10, "saving", QString());
        ASSERT_TRUE(dlg);
        QCoreApplication::postEvent(dlg.get(), new QCloseEvent);
        for (int i = 1; i <= 3; ++i) {
            QThread::msleep(2);
            dlg->catchUp(1);
        }
        EXPECT_TRUE(dlg->isVisible()) << "the progress window was closed";
        dlg->finish();
        EXPECT_EQ(ticks, 0) << "a timer ran in the middle of the work";
        EXPECT_EQ(messages.received, 0) << "a posted message ran in the middle of the work";
        EXPECT_TRUE(field.text().isEmpty()) << "a key reached a field in the middle of the work";
        EXPECT_FALSE(isKeyDown('A')) << "a key released in the middle of the work stays down";
    }
    for (int i = 0; i < 20 && (ticks == 0 || messages.received == 0); ++i) {
        QThread::msleep(2);
        QCoreApplication::processEvents();
    }
    EXPECT_GT(ticks, 0);
    EXPECT_EQ(messages.received, 1);
    EXPECT_TRUE(field.text().isEmpty()) << "a key refused during the work came afterwards";
}

// The window of a wait for another program's clipboard takes the window system's events as a file
// operation's progress does (no timer runs, a key for another window is refused), except that its
// own button, Esc and close box are heard: each gives the wait up.
TEST(FormsProgress, ClipboardWaitHearsOnlyItsOwnWindowWhichGivesTheWaitUp)
{
    struct SCase
    {
        const char *name;
        std::function<void(TClipboardWaitDlg &)> act; // null: the person does nothing
    };
    const auto click = [](QWidget *w, QEvent::Type type) {
        const QPointF at = QRectF(w->rect()).center();
        QCoreApplication::postEvent(w, new QMouseEvent(type, at, w->mapToGlobal(at),
                                                       Qt::LeftButton,
                                                       type == QEvent::MouseButtonPress
                                                           ? Qt::LeftButton
                                                           : Qt::NoButton,
                                                       Qt::NoModifier));
    };
    const SCase cases[] = {
        {"nothing", nullptr},
        {"the button",
         [&](TClipboardWaitDlg &d) {
             click(d.BtnCancel, QEvent::MouseButtonPress);
             click(d.BtnCancel, QEvent::MouseButtonRelease);
         }},
        {"Esc",
         [](TClipboardWaitDlg &d) {
             QCoreApplication::postEvent(&d, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape,
                                                           Qt::NoModifier));
         }},
        {"the close box", [](TClipboardWaitDlg &d) { QCoreApplication::postEvent(&d, new QCloseEvent); }},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(0);
        QLineEdit field;
        field.show();
        TClipboardWaitDlg dlg(nullptr, 0);
        EXPECT_TRUE(dlg.goesOn(0, 0));
        EXPECT_TRUE(dlg.isVisible());
        QCoreApplication::postEvent(&field, new QKeyEvent(QEvent::KeyPress, Qt::Key_B,
                                                          Qt::NoModifier, QStringLiteral("b")));
        if (c.act)
            c.act(dlg);
        EXPECT_EQ(dlg.goesOn(512, 2048), c.act == nullptr);
        EXPECT_EQ(dlg.Label2->text(), QStringLiteral("1 KB / 2 KB"));
        EXPECT_TRUE(dlg.isVisible()) << "the window went before the wait";
        EXPECT_EQ(ticks, 0) << "a timer ran in the middle of the wait";
        EXPECT_TRUE(field.text().isEmpty()) << "a key reached another window during the wait";
    }
}

// A pen's packets posted while the work runs: one taken by the window's round of events and held,
// one posted after that round (the work went on). Both arrive once the window goes, in the order
// they were posted; the held one used to be posted again behind the later one.
TEST(FormsProgress, HeldMessagesArriveInTheOrderTheyWerePosted)
{
    struct SMessages : QObject
    {
        std::vector<intptr_t> order;
        bool event(QEvent *e) override
        {
            if (e->type() != TWindowMessageEvent::eventType())
                return QObject::event(e);
            order.push_back(static_cast<TWindowMessageEvent *>(e)->message().wParam);
            return true;
        }
    } messages;
    {
        postWindowMessage(&messages, 0x7FF0, 1, 0);
        std::unique_ptr<TProgressDlg> dlg = showProgressDlg(nullptr, 10, "saving", QString());
        ASSERT_TRUE(dlg);
        dlg->catchUp(1);
        postWindowMessage(&messages, 0x7FF0, 2, 0);
        postWindowMessage(&messages, 0x7FF0, 3, 0);
        EXPECT_TRUE(messages.order.empty()) << "a posted message ran in the middle of the work";
    }
    for (int i = 0; i < 20 && messages.order.size() < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(messages.order, (std::vector<intptr_t>{1, 2, 3}));
}
