// Files that reach the running program from outside: handed over by a second start, dropped from
// a file manager, damaged on the way. Bad input never costs the work already open.
#include "app/endtoend/end_to_end.h"

#include "app/startup/program.h"
#include "app/startup/program_runner.h"
#include "app/startup/single_instance.h"
#include "document/paper/headless.h"
#include "platform/desktop/messages.h"
#include "windows/docwin/draw_window.h"
#include "windows/docwin/draw_window_widget.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMdiSubWindow>
#include <QProcess>

#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

using namespace endtoend;

namespace {

// A picture a person has lying around: white with a red square.
QString writePicture(const QString &path, QSize size = {96, 64})
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    for (int y = 10; y < 30; ++y)
        for (int x = 20; x < 50; ++x)
            picture.setPixel(x, y, qRgb(220, 30, 30));
    EXPECT_TRUE(picture.save(path));
    return path;
}

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Every open document's state and picture, to compare before and after.
QStringList documentStates(CProgram &program)
{
    QStringList out;
    for (TDrawWindow *w : program.documents())
        out << w->filePath + u'\n' + dumpPaperState(*w->paper);
    return out;
}

// A folder made read-only for the guard's lifetime; its permissions come back afterwards, also
// when the test stops early.
struct ReadOnlyFolder
{
    explicit ReadOnlyFolder(const QString &path)
        : path(path), before(QFile::permissions(path))
    {
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    ~ReadOnlyFolder() { QFile::setPermissions(path, before); }
    ReadOnlyFolder(const ReadOnlyFolder &) = delete;
    ReadOnlyFolder &operator=(const ReadOnlyFolder &) = delete;

    // False when a file can be made in it all the same (running as root).
    bool holds() const
    {
        QFile probe(path + QStringLiteral("/probe"));
        if (!probe.open(QIODevice::WriteOnly))
            return true;
        probe.close();
        probe.remove();
        return false;
    }

    QString path;
    QFileDevice::Permissions before;
};

} // namespace

TEST(EndToEndSecondInstance, ASecondStartHandsItsFileToTheRunningProgram)
{
    CProgram program;
    program.start();
    const QString picture = writePicture(program.workFile(QStringLiteral("handed.png")));

    // The second start runs as its own process while this one's loop answers it.
    CProgramRunner second(qEnvironmentVariable("KAVRIN_INSTANCE_NAME"));
    const SProgramRun run = second.run({picture}, program.workDir(), {}, 30000);
    ASSERT_TRUE(run.finished) << run.errText();
    EXPECT_EQ(run.exitCode, 0) << run.errText();
    ASSERT_TRUE(spinUntil([&] { return program.documents().size() == 1; }));
    TDrawWindow *opened = program.documents().front();
    EXPECT_EQ(opened->filePath, picture);
    EXPECT_EQ(program.form().AC(), opened) << "the handed-over file's window is the active one";
    CDrawWindowWidget *view = program.documentWidget();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->subWindow()->windowTitle().contains(QStringLiteral("handed.png")), true)
        << view->subWindow()->windowTitle().toStdString();
}

// A later start hands its file over while the program asks its quit question about a changed
// page, after Ctrl+Q or the window manager's close. The start waits for the answer. Cancelled, the
// program stays and opens the file; answered No, the program goes without taking it, and once it
// has ended the start opens the file itself, as the instance that comes next. The open was answered
// at once and queued, the start ended as handed over, and a quit that went ahead took the file with
// it.
TEST(EndToEndSecondInstance, AFileHandedOverDuringTheQuitQuestionWaitsForItsAnswer)
{
    struct SCase
    {
        const char *how;
        bool windowManager; // its close, else Ctrl+Q
        int answer;
    };
    const SCase cases[] = {
        {"Ctrl+Q, Cancel", false, kavrin::mrCancel},
        {"Ctrl+Q, No", false, kavrin::mrNo},
        {"the window manager's close, Cancel", true, kavrin::mrCancel},
        {"the window manager's close, No", true, kavrin::mrNo},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.how);
        CProgram program;
        TMainForm &form = program.start();
        ASSERT_TRUE(program.newDocument({200, 150}));
        program.mouseStroke({{20, 20}, {120, 100}});
        const QString picture = writePicture(program.workFile(QStringLiteral("handed.png")));

        // The start, made while the question is up; were it left to open the file itself, it
        // does so as a program of its own, which writes what it shows and ends.
        CProgramRunner runner(qEnvironmentVariable("KAVRIN_INSTANCE_NAME"));
        const QString dump = program.workFile(QStringLiteral("next.txt"));
        QProcess start;
        start.setProcessEnvironment(
            runner.environment({kOffscreen, QStringLiteral("KAVRIN_UI_DUMP=") + dump}));
        start.setWorkingDirectory(program.workDir());
        bool waitedForTheAnswer = false;
        bool asked = false;
        const kavrin::MessageHandlers captured = kavrin::installMessageHandlers({});
        kavrin::MessageHandlers handlers = captured;
        handlers.confirm = [&](const QString &text, int buttons) {
            captured.confirm(text, buttons);
            if (!text.contains(QStringLiteral("は変更されています")) ||
                start.state() != QProcess::NotRunning)
                return int(kavrin::mrNo);
            start.start(runner.program, {picture});
            EXPECT_TRUE(start.waitForStarted());
            // Its requests came, and it is still there some moments later.
            EXPECT_TRUE(spinUntil(
                [] { return gInstanceServer && gInstanceServer->waitingRequests() == 3; }, 30000));
            settle(500);
            waitedForTheAnswer = start.state() == QProcess::Running;
            asked = true;
            return c.answer;
        };
        kavrin::installMessageHandlers(handlers);
        if (c.windowManager)
            QWindowSystemInterface::handleCloseEvent(form.windowHandle());
        else
            program.key(Qt::Key_Q, Qt::ControlModifier);
        EXPECT_TRUE(spinUntil([&] { return asked; }, 60000)) << "no quit question";
        settle(50);
        kavrin::installMessageHandlers(captured);
        EXPECT_TRUE(waitedForTheAnswer) << start.readAllStandardError().toStdString();

        const auto ended = [&] {
            EXPECT_TRUE(spinUntil([&] { return start.state() == QProcess::NotRunning; }, 60000));
            EXPECT_EQ(start.exitCode(), 0) << start.readAllStandardError().toStdString();
        };
        if (c.answer == kavrin::mrCancel) {
            ended();
            EXPECT_TRUE(form.isVisible()) << "the quit was cancelled";
            EXPECT_TRUE(spinUntil([&] {
                for (TDrawWindow *w : program.documents())
                    if (w->filePath == picture)
                        return true;
                return false;
            })) << "the file did not open";
            EXPECT_FALSE(QFile::exists(dump)) << "the start went on as a program of its own";
            program.messages().answer = kavrin::mrNo;
            EXPECT_TRUE(program.quit());
        } else {
            EXPECT_FALSE(form.isVisible()) << "the quit went ahead";
            EXPECT_EQ(program.documents().size(), 1u) << "the program took the file as it went";
            // The start waits until the program has ended (its settings saved), and then opens
            // the file as the program that comes next.
            settle(300);
            EXPECT_EQ(start.state(), QProcess::Running);
            EXPECT_FALSE(QFile::exists(dump));
            finishApplication();
            program.kill();
            ended();
            QFile shown(dump);
            ASSERT_TRUE(shown.open(QIODevice::ReadOnly)) << "the start opened no program";
            EXPECT_TRUE(QString::fromUtf8(shown.readAll()).contains(u'\t' + picture + u'\t'));
        }
    }
}

TEST(EndToEndBadInput, DamagedFilesGiveTheirMessageAndLeaveTheOpenWorkAsItWas)
{
    CProgram program;
    program.start();
    // Work in progress: a picture opened and drawn on.
    program.dropFiles({writePicture(program.workFile(QStringLiteral("work.png")), {200, 150})});
    ASSERT_EQ(program.documents().size(), 1u);
    program.mouseStroke({{30, 30}, {80, 60}, {140, 90}});
    const QStringList before = documentStates(program);

    const QString bad = program.workDir() + u'/';
    writeBytes(bad + QStringLiteral("cut.qzi"), QByteArray("qZ5I\x01\x00\x00", 7));
    writeBytes(bad + QStringLiteral("cut.psd"), QByteArray("8BPS\x00\x01\x00\x00\x00\x00", 10));
    writeBytes(bad + QStringLiteral("cut.qe5"), QByteArray("QE5\x00garbage", 11));
    QByteArray png = bytesOf(writePicture(bad + QStringLiteral("good.png")));
    png[12] = 'X'; // the header chunk's type
    png[13] = 'X';
    writeBytes(bad + QStringLiteral("broken.png"), png);

    struct Case
    {
        const char *file;
        const char *message; // a part of the Parts' message for it
    } cases[] = {
        {"cut.qzi", "のオープンに失敗しました!"},
        {"cut.psd", "のオープンに失敗しました!"},
        {"cut.qe5", "画像ファイルを開くことができませんでした！"},
        {"broken.png", "画像ファイルを開くことができませんでした！"},
    };
    for (const Case &c : cases) {
        program.messages().clear();
        const QString path = bad + QString::fromLatin1(c.file);
        program.dropFiles({path});
        const QString said = program.messages().warnings.join(u'\n');
        EXPECT_TRUE(said.contains(QString::fromUtf8(c.message))) << c.file << ": " << said.toStdString();
        EXPECT_TRUE(said.contains(path)) << c.file << " is named: " << said.toStdString();
        EXPECT_EQ(documentStates(program), before) << c.file;
    }
    EXPECT_EQ(program.documents().size(), 1u) << "no window is left over from a failed open";
}

TEST(EndToEndBadInput, ClosingAModifiedDocumentAsksAndCancelKeepsIt)
{
    CProgram program;
    program.start();
    program.dropFiles({writePicture(program.workFile(QStringLiteral("kept.png")), {200, 150})});
    ASSERT_EQ(program.documents().size(), 1u);
    program.mouseStroke({{20, 20}, {120, 100}});
    const QStringList before = documentStates(program);
    CDrawWindowWidget *view = program.documentWidget();
    ASSERT_TRUE(view);

    // The sub-window's close button, answered Cancel.
    program.messages().answer = kavrin::mrCancel;
    view->subWindow()->close();
    settle(20);
    ASSERT_EQ(program.messages().questions.size(), 1);
    EXPECT_TRUE(program.messages().questions[0].contains(QStringLiteral("は変更されています。")))
        << program.messages().questions[0].toStdString();
    ASSERT_EQ(program.documents().size(), 1u);
    EXPECT_EQ(documentStates(program), before);

    // Answered No, it goes without saving; the file stays as it was.
    const QByteArray file = bytesOf(program.workFile(QStringLiteral("kept.png")));
    program.messages().answer = kavrin::mrNo;
    program.documentWidget()->subWindow()->close();
    settle(20);
    EXPECT_TRUE(program.documents().empty());
    EXPECT_EQ(bytesOf(program.workFile(QStringLiteral("kept.png"))), file);
}

TEST(EndToEndBadInput, ASaveThatCannotWriteSaysSoAndLeavesTheOldFileAsItWas)
{
    CProgram program;
    program.start();
    const QString folder = program.workFile(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/drawing.qzi");
    ASSERT_TRUE(program.newDocument({200, 150}));
    program.mouseStroke({{20, 20}, {120, 100}});
    ASSERT_TRUE(program.saveAs(path));
    const QByteArray saved = bytesOf(path);
    ASSERT_FALSE(saved.isEmpty());

    ReadOnlyFolder locked(folder);
    if (!locked.holds())
        GTEST_SKIP() << "a read-only folder is writable to this user (root)";
    const QImage savedPicture = documentPicture(*program.documents().front());
    program.mouseStroke({{30, 130}, {180, 40}});
    ASSERT_GT(differingPixels(documentPicture(*program.documents().front()), savedPicture), 0)
        << "the stroke after the save drew nothing";
    const QStringList before = documentStates(program);
    ASSERT_EQ(program.documents().size(), 1u);
    ASSERT_TRUE(program.documents().front()->isModified()) << "the stroke left the document unmodified";
    program.messages().clear();
    program.messages().answer = kavrin::mrYes; // the overwrite question
    program.key(Qt::Key_S, Qt::ControlModifier);
    settle(20);

    EXPECT_EQ(program.messages().warnings,
              QStringList{QStringLiteral("上書き保存に失敗しました！\r    path = %1\r"
                                         "この場所に書き込む権限がありません。")
                              .arg(path)});
    EXPECT_TRUE(program.messages().informations.isEmpty())
        << program.messages().informations.join(u'\n').toStdString();
    EXPECT_EQ(bytesOf(path), saved) << "the old file was touched";
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("drawing.qzi")})
        << "a temporary file was left behind";
    EXPECT_EQ(documentStates(program), before);
    EXPECT_TRUE(program.documents().front()->isModified()) << "a failed save marked the work saved";
}
