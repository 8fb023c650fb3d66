// The built program on a real X display: scripts/smoke starts kavrin under Xvfb, draws a stroke
// with the pointer, saves by the save-as key, quits and checks the saved picture, then starts it
// again and finds the tool window and the palettes where it left them. Skipped, with
// the script's own line, only where Xvfb or xdotool is missing.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>

#include <string>

#include "support/address_sanitizer.h"

#include <gtest/gtest.h>

namespace {

constexpr int kSkipped = 77;

QString sourceDir()
{
    return QDir::cleanPath(QStringLiteral(KAVRIN_TEST_DATA "/../.."));
}

QString buildDir()
{
    return QFileInfo(QStringLiteral(KAVRIN_PROGRAM_PATH)).absolutePath();
}

struct SScriptRun
{
    bool ended = false;
    int code = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    std::string log;
};

// Runs scripts/NAME --build BUILD --out out (and the further arguments) to its end. The script starts its own display; the
// test's offscreen choice must not reach the program. The scripts bound themselves at 300
// seconds, or at the bound given (KAVRIN_SMOKE_LIMIT); a little more here for their clean-up.
SScriptRun runScript(const QString &name, const QString &out, const QStringList &more = {},
                     int seconds = 300)
{
    SScriptRun run;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    if (seconds != 300)
        env.insert(QStringLiteral("KAVRIN_SMOKE_LIMIT"), QString::number(seconds));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    QStringList args{sourceDir() + QStringLiteral("/scripts/") + name, QStringLiteral("--build"),
                     buildDir(), QStringLiteral("--out"), out};
    p.start(QStringLiteral("bash"), args + more);
    if (!p.waitForStarted(5000))
        return run;
    run.ended = p.waitForFinished((seconds + 20) * 1000);
    if (!run.ended) {
        p.kill();
        p.waitForFinished(5000);
    }
    run.log = p.readAll().toStdString();
    run.code = p.exitCode();
    run.status = p.exitStatus();
    return run;
}

// A folder of this run's own in the build folder (NAME-XXXXXX) for a script's screenshots and
// logs, so that two runs at once never clear or overwrite each other's: kept when the test fails,
// for a look at the screens it failed on, and removed when it passes.
class CRunFolder
{
  public:
    explicit CRunFolder(const QString &name)
        : m_dir(buildDir() + QLatin1Char('/') + name + QStringLiteral("-XXXXXX"))
    {
    }
    ~CRunFolder()
    {
        if (::testing::Test::HasFailure()) {
            m_dir.setAutoRemove(false);
            std::printf("the run's screens and logs are kept in %s\n", qPrintable(m_dir.path()));
        }
    }
    CRunFolder(const CRunFolder &) = delete;
    CRunFolder &operator=(const CRunFolder &) = delete;
    QString path() const { return m_dir.path(); }

  private:
    QTemporaryDir m_dir;
};

// Runs scripts/NAME into a folder of its own and expects it to end by itself and pass; the test
// is skipped where the script finds no X server or xdotool.
void expectScriptPasses(const QString &name, const QStringList &more = {}, int seconds = 300)
{
    const CRunFolder folder(more.isEmpty() ? name : name + QLatin1Char('-') + more.last());
    ASSERT_FALSE(folder.path().isEmpty()) << "no folder could be made in " << qPrintable(buildDir());
    const SScriptRun run = runScript(name, folder.path(), more, seconds);
    ASSERT_TRUE(run.ended) << "the run did not end:\n" << run.log;
    if (run.code == kSkipped)
        GTEST_SKIP() << run.log;
    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.code, 0) << run.log;
}

} // namespace

TEST(RealWindow, DrawsSavesAndQuitsUnderXvfb)
{
    const CRunFolder folder(QStringLiteral("smoke"));
    ASSERT_FALSE(folder.path().isEmpty()) << "no folder could be made in " << qPrintable(buildDir());
    const QString out = folder.path();
    const SScriptRun run = runScript(QStringLiteral("smoke"), out);
    ASSERT_TRUE(run.ended) << "the smoke run did not end:\n" << run.log;
    if (run.code == kSkipped)
        GTEST_SKIP() << run.log;
    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.code, 0) << run.log;
    EXPECT_TRUE(QFileInfo(out + QStringLiteral("/screen.png")).size() > 0) << run.log;
}

// The window manager's close (WM_DELETE_WINDOW) sent while a save runs, through the built program
// on Xvfb (scripts/close-during-save): the program ends once the save is whole and its "saved"
// box has been answered. Held back as input until then, the close reached the main window inside
// that box's loop, which drops it, and the program stayed open.
TEST(RealWindow, AWindowManagersCloseDuringASaveEndsTheProgramAfterIt)
{
    expectScriptPasses(QStringLiteral("close-during-save"));
}

// A free transform turned by a drag and cancelled in a zoomed-out view, through the built
// program on Xvfb (scripts/transform-cancel): the canvas on the screen is the layer as it was,
// pixel for pixel. The view's own picture kept the turned layer after the cancel while the
// navigator and an export showed it unturned.
TEST(RealWindow, ACancelledTransformLeavesTheCanvasOnTheScreenAsItWas)
{
    expectScriptPasses(QStringLiteral("transform-cancel"));
}

// A selection dragged wholly off the paper, through the built program on Xvfb under a window
// manager (scripts/selection-off-paper): a new 400 x 300 page, a rectangle selection inside it
// dragged 470 pixels to the right, saved as, closed and opened again. No box comes on the way but
// the "saved" one, and the page opens. The drag said memory had failed, and the open refused the
// page saying the same: the selection's outline, empty off the paper, was taken for a shortage.
TEST(RealWindow, ASelectionDraggedOffThePaperSavesAndOpensAgainWithNoWordOfMemory)
{
    expectScriptPasses(QStringLiteral("selection-off-paper"));
}

// Memory running out in the built program on Xvfb (scripts/short-of-memory): started under an
// address-space limit on a 6000 x 6000 picture, its layer duplicated and its resolution raised
// with the menus' own keys until memory runs short. The program lives, one box says so for each
// shortage, and the page saved afterwards is the page before the failed steps. The warning's box
// was built where the memory failed, on an exhausted heap, and the program crashed inside it.
// Then the save: the file dialog's own thread needs a heap arena, which the limit had no room
// for (every thread had reserved one), and the save's packed runs wanted more than was left.
// Then a person goes on under the limit: select all, copy, paste, a stroke, merge down, the close
// of the changed document (asked, answered Cancel) and the save over the file; each step is done
// or says once that it could not be. With a window manager and without; the run saves a page of
// a gigabyte twice, and is given longer.
constexpr int kShortOfMemorySeconds = 1200;

TEST(RealWindow, ShortOfMemoryTheProgramLivesSaysSoOnceAndSavesThePageAsItWas)
{
    KAVRIN_SKIP_UNDER_ADDRESS_SANITIZER();
    expectScriptPasses(QStringLiteral("short-of-memory"), {}, kShortOfMemorySeconds);
}

TEST(RealWindow, ShortOfMemoryUnderAWindowManager)
{
    KAVRIN_SKIP_UNDER_ADDRESS_SANITIZER();
    expectScriptPasses(QStringLiteral("short-of-memory"),
                       {QStringLiteral("--wm"), QStringLiteral("openbox")}, kShortOfMemorySeconds);
}

// Files handed over by later starts while the program is busy, through the built program on Xvfb
// under a window manager (scripts/hand-over-during-work): two during a save of a large page, two
// while its "saved" box is up. None opens inside the box; once it is answered they all open, in
// the order they came. Those of the save were refused without a word, and those of the box opened
// inside it, the warning of an unreadable one over it. Starts made one after another while the
// program is held still hand over in the order they were made, each saying whom it waits for and
// running no painting threads; a start that hands over while the quit question is up waits for its
// answer (cancelled, the file opens; answered No, the start opens it as the next program). The
// quit dropped that file, and the held program's starts handed over in the order they polled a
// lock, the later ones silent.
TEST(RealWindow, FilesHandedOverDuringASaveOrABoxOpenAfterItInOrder)
{
    expectScriptPasses(QStringLiteral("hand-over-during-work"));
}

// Every thread the built program starts, made to fail in turn by a preloaded library, as the
// user's process limit or an address-space cap can (scripts/thread-starts): under a window
// manager on Xvfb, in -render and in -viewer. Each run ends within seconds with its status and
// one line of its own (the marker left in render and viewer mode), or goes on with fewer threads:
// the window runs idle, shows a file a later start hands over, and ends at the window manager's
// close. The display's event reader that could not start left a window never painted that took
// files and never closed; the session bus's thread, one that waited for ever before any window;
// a work thread that could not start the next one, a program that spun on every core or aborted.
constexpr int kThreadStartsSeconds = 900;

TEST(RealWindow, EveryThreadThatCannotStartCostsALineAndAStatusOrNothing)
{
    KAVRIN_SKIP_UNDER_ADDRESS_SANITIZER();
    expectScriptPasses(QStringLiteral("thread-starts"), {}, kThreadStartsSeconds);
}

// The help opened from its menu, through the built program on Xvfb (scripts/help-opener): the
// desktop's opener it starts runs in the environment the program was started with, not the
// program's own (QT_NO_GLIB=1, the runtime folder it made, the display platforms it asked Qt for),
// which reached the opener and the browser the opener started.
TEST(RealWindow, TheHelpsOpenerRunsInTheEnvironmentTheProgramWasStartedWith)
{
    expectScriptPasses(QStringLiteral("help-opener"), {}, 120);
}
