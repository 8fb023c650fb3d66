// The built program on a real X display: scripts/smoke starts kavrin under Xvfb, draws a stroke
// with the pointer, saves by the save-as key, quits and checks the saved picture, then starts it
// again and finds the tool window and the palettes where it left them. Skipped, with
// the script's own line, only where Xvfb or xdotool is missing.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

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

} // namespace

TEST(RealWindow, DrawsSavesAndQuitsUnderXvfb)
{
    const QString out = buildDir() + QStringLiteral("/smoke");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The script starts its own display; the test's offscreen choice must not reach the program.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), {sourceDir() + QStringLiteral("/scripts/smoke"),
                                      QStringLiteral("--build"), buildDir(),
                                      QStringLiteral("--out"), out});
    ASSERT_TRUE(p.waitForStarted(5000));
    // The script bounds itself at 300 seconds; a little more here for its clean-up.
    if (!p.waitForFinished(320000)) {
        p.kill();
        p.waitForFinished(5000);
        FAIL() << "the smoke run did not end:\n" << p.readAll().toStdString();
    }
    const std::string log = p.readAll().toStdString();
    if (p.exitCode() == kSkipped)
        GTEST_SKIP() << log;
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << log;
    EXPECT_TRUE(QFileInfo(out + QStringLiteral("/screen.png")).size() > 0) << log;
}

// The window manager's close (WM_DELETE_WINDOW) sent while a save runs, through the built program
// on Xvfb (scripts/close-during-save): the program ends once the save is whole and its "saved"
// box has been answered. Held back as input until then, the close reached the main window inside
// that box's loop, which drops it, and the program stayed open.
TEST(RealWindow, AWindowManagersCloseDuringASaveEndsTheProgramAfterIt)
{
    const QString out = buildDir() + QStringLiteral("/close-during-save");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), {sourceDir() + QStringLiteral("/scripts/close-during-save"),
                                      QStringLiteral("--build"), buildDir(),
                                      QStringLiteral("--out"), out});
    ASSERT_TRUE(p.waitForStarted(5000));
    if (!p.waitForFinished(320000)) {
        p.kill();
        p.waitForFinished(5000);
        FAIL() << "the run did not end:\n" << p.readAll().toStdString();
    }
    const std::string log = p.readAll().toStdString();
    if (p.exitCode() == kSkipped)
        GTEST_SKIP() << log;
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << log;
}
