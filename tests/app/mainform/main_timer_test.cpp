// The main timer and the idle work of the real main window, with a clock the test moves: what a
// tick does with and without a document, the lazy panel refresh, the throttled replay progress,
// and replays of both stream generations played by the timer and the idle work to the end, to the
// same picture the replay tool makes, and stopped in the middle of a stroke.
#include "main_form_fixture.h"

#include "app/mainform/status_bar.h"

#include "core/image/canvas.h"
#include "document/events/event_manager.h"
#include "document/events/legacy_event_stream.h"
#include "document/paper/layer_manager.h"
#include "document/view/outside_picture.h"
#include "support/captured_messages.h"
#include "support/fixed_clock.h"
#include "ui/forms/progress.h"
#include "windows/docwin/input_script.h"
#include "windows/toolform/tool_form.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QTimer>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

struct MainTimer : MainFormFixture
{
};

// ---- version-1.1 streams written as the old program wrote them

struct SLegacyWriter
{
    QByteArray bytes;
    SLegacyWriter &w(uint16_t v)
    {
        bytes.append(char(v & 0xFF)).append(char(v >> 8));
        return *this;
    }
    SLegacyWriter &s(int16_t v) { return w(uint16_t(v)); }
    SLegacyWriter &b(uint8_t v)
    {
        bytes.append(char(v));
        return *this;
    }
    // A stroke in draw mode 0 on layer, a mid-size pen of one colour, full pressure: the first
    // point, then count more along a diagonal.
    SLegacyWriter &stroke(uint8_t layer, int16_t x, int16_t y, int count)
    {
        w(0).b(layer).b(0x20).b(0x40).b(0x80).b(0);
        for (uint16_t v : {256, 6 * 256, 256, 0, 0, 0})
            w(v);
        s(x).s(y).s(1024).w(uint16_t(count));
        for (int i = 1; i <= count; ++i)
            s(int16_t(x + 2 * i)).s(int16_t(y + i)).s(1024);
        return *this;
    }
};

// A 64 x 48 canvas, a stroke of 20 points, a second layer and a stroke on it; with
// upToFirstStroke the stream ends after the first stroke.
QByteArray legacyStream(bool upToFirstStroke)
{
    SLegacyWriter r;
    r.w(legacy_event::kEditCreate).w(64).w(48);
    r.stroke(0, 4, 4, 20);
    if (!upToFirstStroke) {
        r.w(legacy_event::kLayerAdd).b(0);
        r.stroke(1, 30, 6, 8);
    }
    r.w(legacy_event::kEnd);
    return r.bytes;
}

QString writeBytes(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    return path;
}

// ---- the replay tool and the window's picture

// The picture the replay tool writes for path; null when it failed.
QImage replayToolPicture(const QTemporaryDir &dir, const QString &path)
{
    const QString out = dir.filePath(QFileInfo(path).completeBaseName() + QStringLiteral("-tool.png"));
    QProcess p;
    p.start(QStringLiteral(KAVRIN_TOOLS_DIR "/kavrin-replay"), {path, QStringLiteral("-o"), out});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << "kavrin-replay " << path.toStdString() << ": exit " << p.exitCode()
                      << " " << p.readAllStandardError().toStdString();
        p.kill();
        return {};
    }
    return QImage(out).convertToFormat(QImage::Format_ARGB32);
}

QImage windowPicture(TDrawWindow &w)
{
    TMTC picture;
    if (!composeOutsidePicture(*w.paper, picture))
        return {};
    // A copy: the view lives only as long as picture.
    return picture.imageView().convertToFormat(QImage::Format_ARGB32).copy();
}

// The first differing pixel of two pictures, or empty.
std::string pictureDifference(const QImage &got, const QImage &expected)
{
    if (got.size() != expected.size())
        return "size " + std::to_string(got.width()) + "x" + std::to_string(got.height()) +
               " against " + std::to_string(expected.width()) + "x" +
               std::to_string(expected.height());
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x)
            if (got.pixel(x, y) != expected.pixel(x, y))
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + "): " +
                       QString::number(got.pixel(x, y), 16).toStdString() + " against " +
                       QString::number(expected.pixel(x, y), 16).toStdString();
    return {};
}

// How far the window's replay has read its stream.
uint32_t replayPosition(TDrawWindow &w)
{
    return w.eventType == eEventType::evtWPE ? uint32_t(w.eventPacket->memory().position())
                                              : w.paper->eventMngr().playTopPos;
}

// Lets the loop run, the clock moving stepMs a turn, until done() or the deadline (a test that
// would hang fails instead). Whether done() came.
bool runLoopUntil(ScopedFixedClock &clock, uint32_t stepMs, const std::function<bool()> &done)
{
    QDeadlineTimer deadline(60000);
    for (int turn = 0; turn < 1000000 && !deadline.hasExpired(); ++turn) {
        if (done())
            return true;
        clock.advance(stepMs);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return done();
}

// Closes every modal dialog that opens while it lives (the replay's end report) and counts them.
struct SModalCloser
{
    SModalCloser()
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                ++closed;
                d->reject();
            }
        });
        timer.start();
    }
    QTimer timer;
    int closed = 0;
};

} // namespace

TEST_F(MainTimer, WithoutDocumentDoesNothing)
{
    TMainForm &f = make();
    f.Timer1Timer();
    EXPECT_TRUE(tool().calls.empty());
    EXPECT_TRUE(f.statusText(stiResoPanel).isEmpty());
    EXPECT_TRUE(f.mainTimer().isActive());
}

// The main timer counts the installed clock: with the clock held, wall time does not tick it;
// a move of 250 ms ticks it once, and the tick does its work.
TEST_F(MainTimer, TicksOnTheInstalledClock)
{
    ScopedFixedClock clock(5000);
    TMainForm &f = make();
    TDrawWindow *w = document({640, 480});
    ASSERT_TRUE(w);
    ASSERT_TRUE(f.mainTimer().isActive());
    int ticks = 0;
    QObject::connect(&f.mainTimer(), &CClockTimer::timeout, [&] { ++ticks; });
    QEventLoop loop;
    QTimer::singleShot(400, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(ticks, 0) << "ticked by the wall clock";
    clock.advance(249);
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(ticks, 0) << "ticked before its time";
    clock.advance(1);
    for (int turn = 0; turn < 100 && ticks == 0; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(f.statusText(stiResoPanel), QStringLiteral("640 × 480 px"));
}

TEST_F(MainTimer, RefreshesPanelsLazily)
{
    TMainForm &f = make();
    uint32_t now = 10000;
    f.clock = [&] { return now; };
    TDrawWindow *w = document();
    ASSERT_TRUE(w);
    struct Case
    {
        TPaperMode mode;
        uint32_t advance;     // since the last refresh
        uint32_t strokeAge;   // since the last stroke point
        std::vector<std::string> calls;
        bool playing = false;
    } cases[] = {
        {TPaperMode::PM_NORMAL, 600, 600,
         {"UpdateNavigatorView", "UpdateLayerView", "UpdateMaskView"}},
        {TPaperMode::PM_NORMAL, 500, 600, {}},   // not more than 500 ms since the last
        {TPaperMode::PM_NORMAL, 600, 400, {}},   // the user is drawing
        // A replay drawing its strokes refreshes all the same.
        {TPaperMode::PM_NORMAL, 600, 100,
         {"UpdateNavigatorView", "UpdateLayerView", "UpdateMaskView"}, true},
        {TPaperMode::PM_NETWORK, 600, 900, {}},  // network mode waits 1000 ms
        {TPaperMode::PM_NETWORK, 600, 1100, {"UpdateNavigatorView", "UpdateLayerView"}},
        {TPaperMode::PM_SHUTDOWN, 600, 5000, {}},
    };
    for (const Case &c : cases) {
        f.refreshPanelsLazily(w); // sets the time of the last refresh
        tool().calls.clear();
        w->paper->m_paperMode = c.mode;
        w->m_eventPlaying = c.playing;
        now += c.advance;
        f.m_lastStroke() = now - c.strokeAge;
        f.refreshPanelsLazily(w);
        EXPECT_EQ(tool().calls, c.calls) << int(c.mode) << " " << c.advance << " " << c.strokeAge;
        now += 1000;
    }
    w->m_eventPlaying = false;
    w->paper->m_paperMode = TPaperMode::PM_NORMAL;
}

TEST_F(MainTimer, TickWritesTheSizePanel)
{
    TMainForm &f = make();
    document({640, 480});
    f.Timer1Timer();
    EXPECT_EQ(f.statusText(stiResoPanel), QStringLiteral("640 × 480 px"));
    EXPECT_EQ(f.statusText(stiTabletEnabled), QStringLiteral("Off"));
    f.FStatusType = TStatusType::stAll;
    f.outputStatus();
    EXPECT_TRUE(f.statusText(stiResoPanel).startsWith(QStringLiteral("使用メモリ : ")));
}

TEST_F(MainTimer, ProgressAtMostOncePerSecond)
{
    TMainForm &f = make();
    TDrawWindow *w = document();
    EXPECT_TRUE(f.updateEventPlayCaption(w, 1001, 10, 1));
    EXPECT_FALSE(f.updateEventPlayCaption(w, 2001, 10, 2));
    // The menu bar is open: nothing shown, but the time stamp moves on.
    f.setMenuLoop(true);
    EXPECT_TRUE(f.updateEventPlayCaption(w, 2002, 10, 3));
    f.setMenuLoop(false);
    EXPECT_FALSE(f.updateEventPlayCaption(w, 3002, 10, 4));
    EXPECT_TRUE(f.updateEventPlayCaption(w, 3003, 10, 5));
    int progress = 0;
    for (const std::string &c : tool().calls)
        progress += c.rfind("SetPlayProgress", 0) == 0;
    EXPECT_EQ(progress, 2);
}


TEST_F(MainTimer, AStrokeInProgressStopsTheTick)
{
    TMainForm &f = make();
    TDrawWindow *w = document({640, 480});
    ASSERT_TRUE(w);
    f.clock = [] { return 100000u; }; // long after any refresh
    const sSize c = w->clientSize();
    const QString script = QStringLiteral("press L %1 %2\nmove %3 %4\n")
                               .arg(c.x / 2)
                               .arg(c.y / 2)
                               .arg(c.x / 2 + 6)
                               .arg(c.y / 2 + 3);
    std::vector<SInputStep> steps;
    QString error;
    ASSERT_TRUE(parseInputScript(script, steps, error)) << error.toStdString();
    for (const SInputStep &s : steps)
        ASSERT_TRUE(applyInputStep(*w, s));
    ASSERT_TRUE(w->isStrokingNow());
    tool().calls.clear();
    f.statusPanels().setPanelText(stiResoPanel, QString());
    f.Timer1Timer();
    EXPECT_TRUE(tool().calls.empty()) << "no panel refresh while the user draws";
    EXPECT_TRUE(f.statusText(stiResoPanel).isEmpty()) << "no status update either";

    ASSERT_TRUE(parseInputScript(QStringLiteral("release L %1 %2\n").arg(c.x / 2 + 6).arg(c.y / 2 + 3),
                                 steps, error));
    ASSERT_TRUE(applyInputStep(*w, steps.back()));
    ASSERT_FALSE(w->isStrokingNow());
    f.Timer1Timer();
    EXPECT_EQ(f.statusText(stiResoPanel), QStringLiteral("640 × 480 px"));
}

TEST_F(MainTimer, ReplaysPlayToTheEndByTimerAndIdleAsTheReplayToolPlaysThem)
{
    QTemporaryDir dir;
    const QString legacy =
        writeBytes(dir, QStringLiteral("session.wpe"), legacyStream(false));
    const QString files[] = {QStringLiteral(KAVRIN_TEST_DATA "/events/strokes.qe5"), legacy};
    for (const QString &path : files) {
        SCOPED_TRACE(path.toStdString());
        const QImage expected = replayToolPicture(dir, path);
        ASSERT_FALSE(expected.isNull());

        CapturedMessages messages;
        SModalCloser reports;
        ScopedFixedClock clock(5000);
        prof().eventWait = 4; // paced: the idle work waits for the clock
        TMainForm &f = make();
        f.show();
        f.initOnFirstActivate();
        TDrawWindow *w = f.CreateMDIChild(QString());
        ASSERT_TRUE(w);
        const bool wpe = path.endsWith(QStringLiteral(".wpe"));
        ASSERT_TRUE(wpe ? w->openWPE(path) : w->openQES(path));
        ASSERT_EQ(f.AC(), w);
        f.UpdateEnable(true);
        EXPECT_TRUE(f.fastUpdate());

        // The timer's tick plays one step when it is due, none when it is not.
        clock.advance(300);
        const uint32_t before = replayPosition(*w);
        f.Timer1Timer();
        const uint32_t after = replayPosition(*w);
        EXPECT_GT(after, before);
        f.Timer1Timer();
        EXPECT_EQ(replayPosition(*w), after) << "the pacing holds the next step";

        // The idle work plays the rest.
        ASSERT_TRUE(runLoopUntil(clock, 10, [&] { return !w->m_eventPlaying; }))
            << "the replay stopped at " << replayPosition(*w);
        EXPECT_TRUE(runLoopUntil(clock, 10, [&] { return !f.fastUpdate(); }))
            << "the idle work ends with the replay";
        EXPECT_EQ(pictureDifference(windowPicture(*w), expected), "");
        // The replay ends within a second of its last progress: the bar still shows the end.
        auto *toolForm = dynamic_cast<TToolForm *>(&f.toolForm());
        ASSERT_TRUE(toolForm);
        EXPECT_GT(toolForm->FPlayProgress->PositionMax(), 0);
        EXPECT_EQ(toolForm->FPlayProgress->Position(), toolForm->FPlayProgress->PositionMax());
        if (wpe) {
            EXPECT_EQ(w->paper->getLayerCount(), 2);
            EXPECT_TRUE(messages.informations.contains(QStringLiteral("イベントの再生が終了しました")));
        } else {
            EXPECT_EQ(reports.closed, 1) << "the end report";
        }
        form.reset();
    }
}

TEST_F(MainTimer, AStopInTheMiddleOfAVersionOneStrokeActsAfterTheStroke)
{
    QTemporaryDir dir;
    const QString path = writeBytes(dir, QStringLiteral("long.wpe"), legacyStream(false));
    const QImage firstStroke = replayToolPicture(
        dir, writeBytes(dir, QStringLiteral("first.wpe"), legacyStream(true)));
    ASSERT_FALSE(firstStroke.isNull());

    CapturedMessages messages;
    ScopedFixedClock clock(5000);
    prof().eventWait = 4;
    TMainForm &f = make();
    f.show();
    f.initOnFirstActivate();
    TDrawWindow *w = f.CreateMDIChild(QString());
    ASSERT_TRUE(w && w->openWPE(path));
    ASSERT_EQ(f.AC(), w);
    // Ticks until the stroke is under way, then the stop.
    for (int i = 0; i < 5 && !w->eventPacket->isStroking(); ++i) {
        clock.advance(300);
        f.Timer1Timer();
    }
    ASSERT_TRUE(w->eventPacket->isStroking());
    w->m_eventStop = true;
    clock.advance(300);
    f.Timer1Timer();
    EXPECT_TRUE(w->m_eventPlaying) << "the stroke is played to its end first";
    int ticks = 0;
    for (; ticks < 100 && w->m_eventPlaying; ++ticks) {
        clock.advance(300);
        f.Timer1Timer();
    }
    EXPECT_FALSE(w->m_eventPlaying);
    EXPECT_GT(ticks, 5) << "the stroke's points each took a step";
    EXPECT_EQ(messages.informations, QStringList{QStringLiteral("イベントの再生を中断しました")});
    // Stopped right after the stroke: the stream is cut there, nothing after it was played.
    EXPECT_EQ(w->paper->getLayerCount(), 1);
    EXPECT_EQ(w->eventPacket->memory().writed(), w->eventPacket->memory().position());
    EXPECT_EQ(pictureDifference(windowPicture(*w), firstStroke), "");
}
