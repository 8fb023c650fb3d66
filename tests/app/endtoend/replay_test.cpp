// The recording of a drawing: exported through the File menu, opened again and replayed in a window
// under the replay actions (pause, step, go on, stop), and rendered by the program run headless as
// a process of its own. Every road ends at the live drawing's pixels.
#include "app/endtoend/end_to_end.h"

#include "document/events/event_manager.h"
#include "document/paper/paper.h"
#include "windows/docwin/draw_window.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <memory>

#include <gtest/gtest.h>

using namespace endtoend;

namespace {

struct EndToEndReplay : ::testing::Test
{
    ~EndToEndReplay() override { program.kill(); }

    // A drawing of a few strokes and a filter; its picture.
    QImage draw()
    {
        TDrawWindow *doc = program.newDocument({320, 240});
        EXPECT_TRUE(doc);
        if (!doc)
            return {};
        program.mouseStroke({{20, 30}, {120, 60}, {300, 200}});
        program.mouseStroke({{40, 220}, {160, 120}, {280, 20}});
        EXPECT_TRUE(program.clickMenu({QStringLiteral("フィルタ(T)"), QStringLiteral("色調補正(A)"),
                                       QStringLiteral("色調反転(I)")}));
        program.mouseStroke({{10, 120}, {310, 120}});
        return documentPicture(*doc);
    }

    // File > Save Events through its menu item and dialog.
    bool exportEvents(const QString &path)
    {
        CDialogAnswer answer([&](QDialog &d) { chooseFile(d, path); });
        EXPECT_TRUE(program.clickMenu({QStringLiteral("ファイル(F)"), QStringLiteral("イベントを保存(V)...")}));
        EXPECT_TRUE(answer.answered()) << "File > Save Events showed no dialog";
        return QFileInfo(path).size() > 0;
    }

    // File > Open Events through its menu item and dialog, ticking its box that opens the
    // replay paused when asked; the replay's window.
    TDrawWindow *openEvents(const QString &path, bool paused = false)
    {
        const size_t before = program.documents().size();
        CDialogAnswer answer([&](QDialog &d) {
            for (QCheckBox *box : d.findChildren<QCheckBox *>())
                if (plainCaption(box->text()) == QStringLiteral("停止状態で開く(A)"))
                    box->setChecked(paused);
            chooseFile(d, path);
        });
        EXPECT_TRUE(program.clickMenu({QStringLiteral("ファイル(F)"), QStringLiteral("イベントを開く(E)...")}));
        EXPECT_TRUE(answer.answered()) << "File > Open Events showed no dialog";
        return program.documents().size() == before + 1 ? program.form().AC() : nullptr;
    }

    // The report a replay shows at its end (or when stopped), closed by its button as a person
    // closes it; armed for the rest of the replay once its file dialog has gone.
    static std::unique_ptr<CDialogAnswer> closeEndReport()
    {
        return std::make_unique<CDialogAnswer>(
            [](QDialog &d) {
                EXPECT_EQ(d.windowTitle(), QStringLiteral("再生結果"));
                EXPECT_TRUE(pressButton(d, QStringLiteral("閉じる(C)")));
            },
            30000);
    }

    // The recording rendered by the program run headless as a process of its own into the
    // folder out; the one picture it wrote (null when it failed).
    static QImage renderHeadless(const QString &events, const QString &out)
    {
        EXPECT_TRUE(QDir().mkpath(out));
        QProcess render;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        render.setProcessEnvironment(env);
        render.start(QStringLiteral(KAVRIN_PROGRAM_PATH),
                     {QStringLiteral("-render"), events, QStringLiteral("-png"),
                      QStringLiteral("-txt"), QStringLiteral("-o"), out});
        EXPECT_TRUE(render.waitForFinished(60000));
        EXPECT_EQ(render.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();
        const QStringList pngs = QDir(out).entryList({QStringLiteral("*.png")});
        EXPECT_EQ(pngs.size(), 1) << QDir(out).entryList().join(u' ').toStdString();
        return pngs.size() == 1 ? QImage(out + u'/' + pngs.front()) : QImage();
    }

    CProgram program;
};

} // namespace

TEST_F(EndToEndReplay, TheExportedRecordingReplaysStepByStepToTheSamePixels)
{
    program.start();
    const QImage live = draw();
    ASSERT_FALSE(live.isNull());
    const QString events = program.workFile(QStringLiteral("drawing.qe5"));
    ASSERT_TRUE(exportEvents(events));

    // Opened paused, as the stopped replay below is: played on, the short replay could end
    // before the report's closer is armed.
    TDrawWindow *replay = openEvents(events, true);
    ASSERT_TRUE(replay);
    const auto report = closeEndReport();
    ASSERT_TRUE(replay->isEventPlaying()) << "the opened recording does not play";
    // Paused, then stepped: each step moves the replay on.
    EXPECT_TRUE(replay->isEventPlayPaused());
    const float paused = replay->getEventPlayProgress();
    settle(300);
    EXPECT_EQ(replay->getEventPlayProgress(), paused) << "a paused replay went on";
    // One step moves it on, and it stays paused after it.
    ASSERT_TRUE(program.clickMenuItemNamed(QStringLiteral("ActEventStep")));
    const float stepped = replay->getEventPlayProgress();
    EXPECT_GT(stepped, paused) << "stepping did not move the replay";
    if (replay->isEventPlaying()) {
        settle(300);
        EXPECT_EQ(replay->getEventPlayProgress(), stepped) << "a stepped replay went on";
        // Going on, it plays to its end: the live drawing's pixels.
        ASSERT_TRUE(program.clickMenuItemNamed(QStringLiteral("ActEventPause")));
        EXPECT_FALSE(replay->isEventPlayPaused());
    }
    EXPECT_TRUE(spinUntil([&] { return !replay->isEventPlaying(); }, 20000))
        << "the replay did not end";
    EXPECT_TRUE(report->answered()) << "the replay's end showed no report";
    EXPECT_EQ(differingPixels(documentPicture(*replay), live), 0);
}

TEST_F(EndToEndReplay, StoppingAReplayKeepsWhatItHasDrawn)
{
    program.start();
    ASSERT_FALSE(draw().isNull());
    const QString events = program.workFile(QStringLiteral("drawing.qe5"));
    ASSERT_TRUE(exportEvents(events));
    // Opened paused: a short replay played on could end, and show its report, before the
    // report's closer is armed.
    TDrawWindow *replay = openEvents(events, true);
    ASSERT_TRUE(replay);
    const auto report = closeEndReport();
    ASSERT_TRUE(replay->isEventPlayPaused());
    program.messages().answer = kavrin::mrYes;
    ASSERT_TRUE(program.clickMenuItemNamed(QStringLiteral("ActEventStop")));
    EXPECT_FALSE(replay->isEventPlaying());
    EXPECT_EQ(program.documents().size(), 2u) << "the stopped replay's window stays";
}

TEST_F(EndToEndReplay, TheHeadlessRenderWritesTheLiveDrawingsPixels)
{
    program.start();
    const QImage live = draw();
    ASSERT_FALSE(live.isNull());
    const QString events = program.workFile(QStringLiteral("render.qe5"));
    ASSERT_TRUE(exportEvents(events));

    const QString out = program.workFile(QStringLiteral("rendered"));
    const QImage rendered = renderHeadless(events, out);
    EXPECT_EQ(rendered.size(), live.size());
    EXPECT_EQ(differingPixels(rendered, live), 0);
    EXPECT_FALSE(QDir(out).entryList({QStringLiteral("*.txt")}).isEmpty()) << "no count text";
}

TEST_F(EndToEndReplay, ExportingTwiceWritesTheSameRecordingAndItRendersTheLivePixels)
{
    program.start();
    const QImage live = draw();
    ASSERT_FALSE(live.isNull());
    const QString first = program.workFile(QStringLiteral("first.qe5"));
    const QString second = program.workFile(QStringLiteral("second.qe5"));
    ASSERT_TRUE(exportEvents(first));
    ASSERT_TRUE(exportEvents(second));
    QFile a(first), b(second);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_TRUE(a.readAll() == b.readAll()) << "an export changed the recording";

    const QImage rendered = renderHeadless(first, program.workFile(QStringLiteral("rendered")));
    EXPECT_EQ(rendered.size(), live.size());
    EXPECT_EQ(differingPixels(rendered, live), 0);
}

// The step and stop keys the menu shows (Ctrl+Enter, Ctrl+Shift+Enter) drive a paused replay as
// their menu items do.
TEST_F(EndToEndReplay, TheReplaysKeysStepAndStopIt)
{
    program.start();
    ASSERT_FALSE(draw().isNull());
    const QString events = program.workFile(QStringLiteral("drawing.qe5"));
    ASSERT_TRUE(exportEvents(events));
    TDrawWindow *replay = openEvents(events, true);
    ASSERT_TRUE(replay);
    const auto report = closeEndReport();
    ASSERT_TRUE(replay->isEventPlayPaused()) << "the replay opened stopped plays";
    for (int i = 0; i < 2; ++i) {
        const float before = replay->getEventPlayProgress();
        program.key(Qt::Key_Return, Qt::ControlModifier);
        EXPECT_GT(replay->getEventPlayProgress(), before) << "Ctrl+Enter did not step";
        EXPECT_TRUE(replay->isEventPlayPaused());
    }
    program.messages().answer = kavrin::mrYes;
    program.key(Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(spinUntil([&] { return !replay->isEventPlaying(); }))
        << "Ctrl+Shift+Enter did not stop";
    EXPECT_EQ(program.messages().questions,
              QStringList(QStringLiteral("イベント再生の途中ですが、再生を終了しますか?")));
    EXPECT_TRUE(report->answered()) << "the stopped replay showed no report";
}

// A replayed stroke is not the user's: while one is open (the replay paused in its middle) the
// menus' keys still open their dialogs, while the editing keys stay refused by their commands.
TEST_F(EndToEndReplay, MenuKeysWorkWhileAReplayedStrokeIsOpen)
{
    program.start();
    const QImage live = draw();
    ASSERT_FALSE(live.isNull());
    const QString events = program.workFile(QStringLiteral("drawing.qe5"));
    ASSERT_TRUE(exportEvents(events));
    // Paced, a stroke plays a point a step.
    ASSERT_TRUE(program.clickMenuItemNamed(QStringLiteral("ActEventWait5")));
    TDrawWindow *replay = openEvents(events, true);
    ASSERT_TRUE(replay);
    for (int i = 0; i < 100 && replay->isEventPlaying() && !replay->isStrokingNow(); ++i)
        ASSERT_TRUE(program.clickMenuItemNamed(QStringLiteral("ActEventStep")));
    ASSERT_TRUE(replay->isStrokingNow()) << "no replayed stroke is open";
    const uint32_t played = replay->paper->eventMngr().playEventCnt;
    const QImage before = documentPicture(*replay);

    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char *what;
    } menuKeys[] = {
        {Qt::Key_N, Qt::ControlModifier, "New"},
        {Qt::Key_O, Qt::ControlModifier, "Open"},
        {Qt::Key_O, Qt::ControlModifier | Qt::AltModifier, "Open Events"},
    };
    for (const auto &k : menuKeys) {
        SCOPED_TRACE(k.what);
        CDialogAnswer cancel([](QDialog &d) { d.reject(); });
        program.key(k.key, k.mods);
        EXPECT_TRUE(cancel.answered()) << "the key opened no dialog";
    }
    for (const auto &[key, mods] :
         {std::pair{Qt::Key_Delete, Qt::KeyboardModifiers()},
          std::pair{Qt::Key_Z, Qt::KeyboardModifiers(Qt::ControlModifier)},
          std::pair{Qt::Key_A, Qt::KeyboardModifiers(Qt::ControlModifier)}})
        program.key(key, mods);
    EXPECT_EQ(differingPixels(documentPicture(*replay), before), 0) << "an edit ran in the replay";
    EXPECT_FALSE(replay->paper->bEnbMask) << "a selection was made in the replay";
    EXPECT_EQ(replay->paper->eventMngr().playEventCnt, played);
    EXPECT_TRUE(replay->isStrokingNow());
    EXPECT_EQ(program.documents().size(), 2u);

    const auto report = closeEndReport();
    program.key(Qt::Key_Return);
    EXPECT_FALSE(replay->isEventPlayPaused()) << "Enter did not resume the replay";
    EXPECT_TRUE(spinUntil([&] { return !replay->isEventPlaying(); }, 30000))
        << "the replay did not end";
    EXPECT_EQ(differingPixels(documentPicture(*replay), live), 0);
}
