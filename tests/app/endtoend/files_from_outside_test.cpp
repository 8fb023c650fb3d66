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

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMdiSubWindow>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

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

// A later start as the channel meets it: it asks, hands one file over and asks for the front,
// then waits for its answers for as long as the connection stays open. It runs on a thread of its
// own, so that this process's loop, the program's, answers it.
class CHandingOverStart
{
  public:
    CHandingOverStart(const QString &name, const QString &path)
        : m_thread([this, name, path] { run(name, path); })
    {
    }
    ~CHandingOverStart() { m_thread.join(); }
    CHandingOverStart(const CHandingOverStart &) = delete;
    CHandingOverStart &operator=(const CHandingOverStart &) = delete;

    // Every answer came, or the connection went.
    bool ended() const { return m_ended.load(); }
    // Once ended: the program answered that it took the file. Else the start is left with it.
    bool taken() const { return m_taken.load(); }

  private:
    void run(const QString &name, const QString &path)
    {
        instance::CInstanceClient client;
        const std::vector<instance::SInstanceFrame> frames{
            {kInstanceQuery, 0, {}}, {kInstanceOpen, 0, pathPayload(path)}, {kInstanceToFront, 0, {}}};
        if (client.connectTo(name, 10000) && client.send(frames, 10000)) {
            const std::vector<uint32_t> answers = client.answers(frames.size(), 120000);
            m_taken = answers.size() >= 2 && answers[0] == kAnswerNormal && answers[1] == 1;
        }
        m_ended = true;
    }

    std::atomic<bool> m_ended{false};
    std::atomic<bool> m_taken{false};
    std::thread m_thread; // last: it starts once the rest is there
};

// The documents of the main window at the moment it went (its close went ahead and hid it).
struct SCloseWatch : QObject
{
    bool went = false;
    QStringList documents;
    TMainForm *form = nullptr;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (o == form && e->type() == QEvent::Hide && !went) {
            went = true;
            for (TDrawWindow *w : form->documentWindows())
                documents << w->filePath;
        }
        return false;
    }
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

// Every way the program comes to close, with a file a later start hands over. One taken before the
// close (answered as taken, its open still queued, or waiting for a save, a load or a box to end)
// is shown before the close goes ahead. One handed over while the close waits (behind a save, a
// load or the box a save ends with) is not answered until the close is decided: the close going
// ahead leaves it to the start (which opens it as the program that comes next), the close refused
// takes it and shows it. Taken while the close waited, the file went with the program, shown
// nowhere; taken just before, the close went ahead without showing it, and the test hook wrote
// its dump and closed without it.
TEST(EndToEndSecondInstance, EveryCloseShowsTheFilesItTookAndHoldsTheOthersUntilDecided)
{
    enum class eClose
    {
        ctrlQ,
        windowManager,
        queued,     // postClose: Alt+F4 on a document, a render's end
        sessionEnd, // the application's quit, as the session manager's end of a session sends it
        testHook,   // KAVRIN_UI_DUMP's dump and close
    };
    enum class eBusy
    {
        none,
        fileWork,        // a save or a load with its progress
        fileWorkThenBox, // a save and the "saved" box it ends with
        box,             // a modal box
    };
    enum class eComes
    {
        answeredQueued,  // answered as taken, its open queued for the loop, before the close
        duringBusy,      // taken while the program is busy, before the close
        whileCloseWaits, // after the close was asked, while it waits
    };
    struct SCase
    {
        const char *how;
        eClose close;
        eBusy busy;
        eComes comes;
        bool changed; // a changed page: the close asks, answered Cancel
    };
    const SCase cases[] = {
        {"the window manager's close during a save, its box answered; a start meanwhile",
         eClose::windowManager, eBusy::fileWorkThenBox, eComes::whileCloseWaits, false},
        {"the window manager's close during a load; a start meanwhile", eClose::windowManager,
         eBusy::fileWork, eComes::whileCloseWaits, false},
        {"the end of the session during a save; a start meanwhile", eClose::sessionEnd,
         eBusy::fileWork, eComes::whileCloseWaits, false},
        {"the window manager's close during a save, then cancelled; a start meanwhile",
         eClose::windowManager, eBusy::fileWork, eComes::whileCloseWaits, true},
        {"Ctrl+Q with a file taken and its open queued", eClose::ctrlQ, eBusy::none,
         eComes::answeredQueued, false},
        {"a queued close with a file taken and its open queued", eClose::queued, eBusy::none,
         eComes::answeredQueued, false},
        {"the window manager's close during a save that took a file", eClose::windowManager,
         eBusy::fileWork, eComes::duringBusy, false},
        {"the end of the session while a box that took a file shows", eClose::sessionEnd,
         eBusy::box, eComes::duringBusy, false},
        {"the test hook's close during a load that took a file", eClose::testHook,
         eBusy::fileWork, eComes::duringBusy, false},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.how);
        QTemporaryDir hookDir;
        const QString dump = hookDir.filePath(QStringLiteral("ui.txt"));
        const QByteArray hookBefore = qgetenv("KAVRIN_UI_DUMP");
        if (c.close == eClose::testHook)
            qputenv("KAVRIN_UI_DUMP", QFile::encodeName(dump));
        const auto hookOff = qScopeGuard([&hookBefore] {
            if (hookBefore.isEmpty())
                qunsetenv("KAVRIN_UI_DUMP");
            else
                qputenv("KAVRIN_UI_DUMP", hookBefore);
        });
        CProgram program;
        TMainForm &form = program.start();
        if (c.changed) {
            ASSERT_TRUE(program.newDocument({200, 150}));
            program.mouseStroke({{20, 20}, {120, 100}});
            program.messages().answer = kavrin::mrCancel;
        }
        const QString picture = writePicture(program.workFile(QStringLiteral("handed.png")));
        const QString channel = qEnvironmentVariable("KAVRIN_INSTANCE_NAME");
        SCloseWatch watch;
        watch.form = &form;
        form.installEventFilter(&watch);
        auto *box = new QDialog(&form); // goes with the main window
        box->setModal(true);

        if (c.busy == eBusy::fileWork || c.busy == eBusy::fileWorkThenBox)
            form.beginFileWork();
        if (c.busy == eBusy::box) {
            box->show();
            ASSERT_TRUE(spinUntil([] { return QApplication::activeModalWidget() != nullptr; }));
        }
        std::unique_ptr<CHandingOverStart> start;
        bool taken = false;
        if (c.comes == eComes::answeredQueued) {
            ASSERT_EQ(handleInstanceRequest({kInstanceOpen, 0, pathPayload(picture)}), 1u);
            taken = true;
        } else if (c.comes == eComes::duringBusy) {
            start = std::make_unique<CHandingOverStart>(channel, picture);
            ASSERT_TRUE(spinUntil([&] { return start->ended(); }, 30000));
            ASSERT_TRUE(start->taken()) << "a busy program holds no request";
        }

        switch (c.close) {
        case eClose::ctrlQ:
            program.key(Qt::Key_Q, Qt::ControlModifier);
            break;
        case eClose::windowManager:
            QWindowSystemInterface::handleCloseEvent(form.windowHandle());
            QApplication::processEvents();
            break;
        case eClose::queued:
            form.postClose();
            break;
        case eClose::sessionEnd: {
            QEvent quit(QEvent::Quit);
            QCoreApplication::sendEvent(qApp, &quit);
            break;
        }
        case eClose::testHook:
            // Its dump is due a moment after the first activation: it comes while busy.
            settle(400);
            break;
        }
        if (c.comes == eComes::whileCloseWaits) {
            start = std::make_unique<CHandingOverStart>(channel, picture);
            EXPECT_TRUE(spinUntil(
                [&] {
                    return start->ended() ||
                           (gInstanceServer && gInstanceServer->waitingRequests() == 3);
                },
                30000));
            EXPECT_FALSE(start->ended()) << "answered while the close was undecided";
        }

        if (c.busy == eBusy::fileWork || c.busy == eBusy::fileWorkThenBox)
            form.endFileWork();
        if (c.busy == eBusy::fileWorkThenBox) {
            box->show();
            settle(3 * TMainForm::kModalPollMs);
            EXPECT_FALSE(watch.went) << "the close went ahead over the box";
        }
        if (!watch.went)
            box->hide();

        if (c.changed) {
            // Asked and cancelled: the program stays, and the start is answered now.
            ASSERT_TRUE(spinUntil([&] { return start->ended(); }, 30000));
            EXPECT_EQ(program.messages().questions.size(), 1);
            EXPECT_FALSE(watch.went);
            if (start->taken()) {
                EXPECT_TRUE(spinUntil([&] {
                    for (TDrawWindow *w : program.documents())
                        if (w->filePath == picture)
                            return true;
                    return false;
                })) << "taken and not opened";
            }
        } else {
            ASSERT_TRUE(spinUntil([&] { return watch.went; }, 30000)) << "the close never went ahead";
            // Ended, the program closes its channel: a start still waiting is left with its file.
            finishApplication();
            program.kill();
            if (start) {
                ASSERT_TRUE(spinUntil([&] { return start->ended(); }, 30000));
            }
        }
        if (start)
            taken = start->taken();

        const QStringList shown = watch.went ? watch.documents : [&] {
            QStringList open;
            for (TDrawWindow *w : program.documents())
                open << w->filePath;
            return open;
        }();
        if (taken) {
            EXPECT_TRUE(shown.contains(picture)) << "taken and shown nowhere: " << shown.join(", ").toStdString();
        }
        if (c.comes == eComes::whileCloseWaits) {
            EXPECT_EQ(taken, c.changed) << (c.changed ? "the cancelled close left the file untaken"
                                                      : "the close that went ahead took the file");
        }
        if (c.close == eClose::testHook) {
            QFile written(dump);
            ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << "the hook wrote no dump";
            EXPECT_TRUE(QString::fromUtf8(written.readAll()).contains(u'\t' + picture + u'\t'))
                << "the dump does not show the file it took";
        }
        if (program.running()) {
            program.messages().answer = kavrin::mrNo;
            EXPECT_TRUE(program.quit());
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
