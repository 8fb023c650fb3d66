// One instance per user: this test process is the running instance, with a recording host; the
// built program is the second start.
#include "app/startup/single_instance.h"
#include "windows/render_settings.h"

#include "program_runner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

QString uniqueName()
{
    return QStringLiteral("kavrin-instance-test-") + QUuid::createUuid().toString(QUuid::Id128);
}

// Holds the event loop for ms, as a long read does; true when a child process of this one (the
// second start) ended meanwhile. The child is left for QProcess to collect.
bool holdLoop(int ms)
{
    QElapsedTimer held;
    held.start();
    bool ended = false;
    while (held.elapsed() < ms) {
        siginfo_t info{};
        if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0)
            ended = true;
        QThread::msleep(20);
    }
    return ended;
}

struct SingleInstance : ::testing::Test
{
    SingleInstance() : runner(name)
    {
        resetRenderSettings();
        installInstanceHost(
            [this](const QString &p) {
                calls << QStringLiteral("open ") + p;
                // A first picture that takes long to read: the loop is held all the while.
                if (openHoldsMs > 0)
                    startEndedDuringOpen = holdLoop(std::exchange(openHoldsMs, 0));
            },
            [this] { calls << QStringLiteral("front"); });
    }
    ~SingleInstance() override
    {
        releaseInstanceMutex();
        removeInstanceHost();
        resetRenderSettings();
    }

    void becomeFirst() { ASSERT_EQ(checkSingleInstance({}, name), kInstanceFirst); }
    // The host's calls arrive from the event loop once the answers have gone.
    bool waitForFront() { return spinUntil([this] { return calls.contains("front"); }); }

    QString name = uniqueName();
    QTemporaryDir dir;
    CProgramRunner runner;
    QStringList calls;
    int openHoldsMs = 0;
    bool startEndedDuringOpen = false;
};

TEST_F(SingleInstance, ASecondStartHandsOverItsFilesAsAbsolutePathsInOrderAndEnds)
{
    becomeFirst();
    const SProgramRun r = runner.run({"b.qe5", "-png", "sub/a.png"}, dir.path());
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.errText();
    ASSERT_TRUE(waitForFront());
    EXPECT_EQ(calls, (QStringList{"open " + QDir(dir.path()).filePath("b.qe5"),
                                  "open " + QDir(dir.path()).filePath("sub/a.png"), "front"}));
}

// The instance's first open holds its loop for longer than a request may take to arrive: the
// second start still ends as handed over, and each file is opened once, there. Every request was
// answered before the open began, so the start has ended while the instance still opens.
TEST_F(SingleInstance, AnInstanceBusyOpeningStillTakesEveryFileOnce)
{
    becomeFirst();
    openHoldsMs = instance::kFrameTimeoutMs + 1500;
    const SProgramRun r = runner.run({"a.png", "b.png"}, dir.path());
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.exitCode, 0) << r.errText();
    EXPECT_TRUE(startEndedDuringOpen);
    ASSERT_TRUE(waitForFront());
    EXPECT_EQ(calls, (QStringList{"open " + QDir(dir.path()).filePath("a.png"),
                                  "open " + QDir(dir.path()).filePath("b.png"), "front"}));
}

TEST_F(SingleInstance, SwitchesOnlyBringTheInstanceToTheFront)
{
    becomeFirst();
    const SProgramRun r = runner.run({"-png"}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.errText();
    ASSERT_TRUE(waitForFront());
    EXPECT_EQ(calls, QStringList{"front"});
}

TEST_F(SingleInstance, ALongPathArrivesWhole)
{
    becomeFirst();
    const QString rel = QString(120, QLatin1Char('a')) + "/" + QString(120, QLatin1Char('b')) +
                        "/" + QString(54, QLatin1Char('c')) + ".qe5";
    ASSERT_EQ(rel.size(), 300);
    const SProgramRun r = runner.run({rel}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.errText();
    ASSERT_TRUE(waitForFront());
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0], "open " + QDir(dir.path()).filePath(rel));
}

TEST_F(SingleInstance, ARenderNeverAsksTheRunningInstance)
{
    becomeFirst();
    const SProgramRun r = runner.run({"-render", "missing.qe5"}, dir.path());
    EXPECT_EQ(r.exitCode, 10) << r.errText();
    EXPECT_EQ(gInstanceServer->acceptedCount(), 0);
    EXPECT_TRUE(calls.isEmpty());
}

// An instance still making its main window holds the requests: the second start waits for it,
// and hands its file over once the main window is there. Answered 0 meanwhile, it went on as a
// program of its own.
TEST_F(SingleInstance, AStartWaitsForTheInstancesMainWindow)
{
    becomeFirst();
    removeInstanceHost();
    QProcess start;
    start.setProcessEnvironment(runner.environment({kOffscreen}));
    start.setWorkingDirectory(dir.path());
    start.start(runner.program, {QStringLiteral("a.qe5")});
    ASSERT_TRUE(start.waitForStarted());
    ASSERT_TRUE(spinUntil([] { return gInstanceServer->waitingRequests() == 3; }, 30000));
    spinUntil([] { return false; }, 300);
    EXPECT_EQ(start.state(), QProcess::Running) << start.readAllStandardError().toStdString();
    EXPECT_TRUE(calls.isEmpty());
    installInstanceHost([this](const QString &p) { calls << QStringLiteral("open ") + p; },
                        [this] { calls << QStringLiteral("front"); });
    ASSERT_TRUE(spinUntil([&] { return start.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(start.exitCode(), 0) << start.readAllStandardError().toStdString();
    ASSERT_TRUE(waitForFront());
    EXPECT_EQ(calls, (QStringList{"open " + QDir(dir.path()).filePath("a.qe5"), "front"}));
}

// A socket file left by an instance that crashed: nobody answers on it, so this start becomes the
// instance and listens in its place.
TEST_F(SingleInstance, AStaleSocketFileIsReplaced)
{
    const QString path = instance::instanceSocketPath(name);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(path);
    ASSERT_LT(size_t(p.size()), sizeof(addr.sun_path));
    std::memcpy(addr.sun_path, p.constData(), size_t(p.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(path));

    EXPECT_EQ(checkSingleInstance({}, name), kInstanceFirst);
    ASSERT_TRUE(gInstanceServer && gInstanceServer->isListening());
    releaseInstanceMutex();
    EXPECT_FALSE(QFile::exists(path));
}

QByteArray header(uint32_t msg, uint32_t wParam, uint32_t n)
{
    QByteArray b;
    for (uint32_t v : {msg, wParam, n})
        for (int i = 0; i < 4; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
    return b;
}

// A bad frame drops its own connection only: another connection is still answered.
TEST_F(SingleInstance, ABadFrameDropsOnlyItsConnection)
{
    becomeFirst();
    for (const uint32_t n : {65536u, 65535u, 3u}) {
        SCOPED_TRACE(n);
        QLocalSocket bad, good;
        bad.connectToServer(name);
        good.connectToServer(name);
        ASSERT_TRUE(bad.waitForConnected(1000));
        ASSERT_TRUE(good.waitForConnected(1000));
        bad.write(header(kInstanceOpen, 0, n) + QByteArray(4, 'x'));
        good.write(header(kInstanceQuery, 0, 0));
        EXPECT_TRUE(spinUntil([&] {
            return bad.state() == QLocalSocket::UnconnectedState && good.bytesAvailable() >= 4;
        }));
        EXPECT_EQ(good.read(4), QByteArray("QZ40", 4));
    }
    EXPECT_TRUE(calls.isEmpty());
}

// Starts made one after another (file b, c, d) hand their files over in that order. Made a
// moment apart while the instance's loop is held for longer than any request may take, each
// waits for the instance itself, and all hand over once the loop runs again. Made against an
// instance that holds its requests (it asks whether it may quit), each the moment the one before
// was taken in: the order is the starts' own. With the lock held through the hand-over, the
// later starts took it in the order they happened to look at it, seconds after it was free.
TEST_F(SingleInstance, StartsMadeOneAfterAnotherOnABusyInstanceHandOverInThatOrder)
{
    becomeFirst();
    const QStringList files{"b.png", "c.png", "d.png"};
    std::vector<std::unique_ptr<QProcess>> starts;
    const auto startOne = [&](const QString &file) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(runner.environment());
        p->setWorkingDirectory(dir.path());
        p->start(runner.program, {file});
        EXPECT_TRUE(p->waitForStarted());
        starts.push_back(std::move(p));
    };
    const auto expectHandedOverInOrder = [&] {
        for (auto &p : starts) {
            ASSERT_TRUE(spinUntil([&] { return p->state() == QProcess::NotRunning; }, 30000));
            EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        }
        ASSERT_TRUE(spinUntil([this] { return calls.count("front") == 3; }));
        QStringList expected;
        for (const QString &file : files)
            expected << "open " + QDir(dir.path()).filePath(file) << QStringLiteral("front");
        EXPECT_EQ(calls, expected);
    };
    {
        SCOPED_TRACE("the loop held");
        for (const QString &file : files) {
            startOne(file);
            QThread::msleep(1500);
        }
        // Longer than a request may take to come whole.
        QThread::msleep(instance::kFrameTimeoutMs + 1000);
        expectHandedOverInOrder();
    }
    starts.clear();
    calls.clear();
    {
        SCOPED_TRACE("the requests held");
        beginQuitQuestion();
        for (const QString &file : files) {
            const int before = gInstanceServer->waitingRequests();
            startOne(file);
            EXPECT_TRUE(
                spinUntil([&] { return gInstanceServer->waitingRequests() == before + 3; }, 4000));
        }
        EXPECT_TRUE(calls.isEmpty());
        endQuitQuestion(false);
        expectHandedOverInOrder();
    }
}

// The files of a start that only hands them over: it starts no thread to paint or work with
// before it has handed them over (it is held here waiting for its answers, read from /proc).
TEST_F(SingleInstance, AStartThatHandsOverStartsNoPaintingOrWorkThreads)
{
    becomeFirst();
    beginQuitQuestion();
    QProcess start;
    start.setProcessEnvironment(runner.environment());
    start.setWorkingDirectory(dir.path());
    start.start(runner.program, {QStringLiteral("a.png")});
    ASSERT_TRUE(start.waitForStarted());
    ASSERT_TRUE(spinUntil([] { return gInstanceServer->waitingRequests() == 3; }, 30000));
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(start.processId()));
    QStringList names;
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly))
            names << QString::fromLocal8Bit(comm.readAll().trimmed());
    }
    endQuitQuestion(false);
    ASSERT_TRUE(spinUntil([&] { return start.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(start.exitCode(), 0) << start.readAllStandardError().toStdString();
    ASSERT_FALSE(names.isEmpty());
    EXPECT_FALSE(names.contains(QStringLiteral("Thread (pooled)")))
        << names.join(", ").toStdString();
    // The main thread, and at most one or two of the platform's own: the work threads alone were
    // more.
    EXPECT_LE(names.size(), 3) << names.join(", ").toStdString();
}

// A running program held still (SIGSTOP), with two starts waiting for it: each says once on
// standard error whom it waits for. Killed with nothing taken, exactly one of them becomes the
// instance and the other hands its file over to it: one program opens both files. Both became
// programs before, one with no channel later starts could reach, and the second said nothing
// while it waited.
TEST_F(SingleInstance, StartsWaitingOnAHeldProgramThatDiesLeaveOneInstance)
{
    QStringList pictures;
    for (const char *file : {"a.png", "b.png"}) {
        QImage picture(16, 16, QImage::Format_RGB32);
        picture.fill(Qt::white);
        pictures << QDir(dir.path()).filePath(QString::fromLatin1(file));
        ASSERT_TRUE(picture.save(pictures.back()));
    }
    QProcess running;
    running.setProcessEnvironment(runner.environment({kOffscreen}));
    running.setWorkingDirectory(dir.path());
    running.start(runner.program, {});
    ASSERT_TRUE(running.waitForStarted());
    const auto stop = qScopeGuard([&running] {
        running.kill();
        running.waitForFinished(5000);
    });
    // Ready once it answers: its main window is there.
    std::optional<uint32_t> answer;
    for (int i = 0; i < 300 && !answer; ++i) {
        instance::CInstanceClient client;
        if (client.connectTo(name, 100))
            answer = client.request({kInstanceQuery, 0, {}}, 60000);
        else
            QThread::msleep(100);
    }
    ASSERT_EQ(answer, kAnswerNormal);
    ASSERT_EQ(::kill(pid_t(running.processId()), SIGSTOP), 0);

    struct SStart
    {
        std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
        QString dump;
        QByteArray err;
    };
    std::vector<SStart> starts(2);
    for (int i = 0; i < 2; ++i) {
        SStart &s = starts[size_t(i)];
        s.dump = QDir(dir.path()).filePath(QStringLiteral("ui-%1.txt").arg(i));
        s.process->setProcessEnvironment(
            runner.environment({kOffscreen, QStringLiteral("KAVRIN_UI_DUMP=") + s.dump}));
        s.process->setWorkingDirectory(dir.path());
        s.process->start(runner.program, {pictures[i]});
        ASSERT_TRUE(s.process->waitForStarted());
    }
    const QByteArray waiting = "kavrin: waiting for the running program (process " +
                               QByteArray::number(running.processId()) +
                               "), which has not answered for ";
    const auto said = [&] {
        bool all = true;
        for (SStart &s : starts) {
            s.err += s.process->readAllStandardError();
            all = all && s.err.contains(waiting);
        }
        return all;
    };
    EXPECT_TRUE(spinUntil(said, 30000))
        << starts[0].err.toStdString() << starts[1].err.toStdString();
    ASSERT_EQ(::kill(pid_t(running.processId()), SIGKILL), 0);
    running.waitForFinished(5000);

    QStringList dumps;
    for (SStart &s : starts) {
        ASSERT_TRUE(spinUntil([&] { return s.process->state() == QProcess::NotRunning; }, 60000));
        s.err += s.process->readAllStandardError();
        EXPECT_EQ(s.process->exitCode(), 0) << s.err.toStdString();
        EXPECT_EQ(s.err.count(waiting), 1) << s.err.toStdString();
        QFile dump(s.dump);
        if (dump.open(QIODevice::ReadOnly))
            dumps << QString::fromUtf8(dump.readAll());
    }
    ASSERT_EQ(dumps.size(), 1) << "programs made: " << dumps.size();
    QStringList documents;
    for (const QString &line : dumps.front().split(u'\n'))
        if (line.startsWith(QStringLiteral("document\t")))
            documents << line.section(u'\t', 2, 2);
    documents.sort();
    EXPECT_EQ(documents, pictures);
}

// A request that came while the instance's loop was held (by a long work in a queued call) for
// longer than a request may take is answered once the loop runs again, although the loop sees
// the deadline pass before it sees the request.
TEST_F(SingleInstance, ARequestThatWaitedOnABusyLoopIsAnswered)
{
    becomeFirst();
    QLocalSocket s;
    s.connectToServer(name);
    ASSERT_TRUE(s.waitForConnected(1000));
    ASSERT_TRUE(spinUntil([this] { return gInstanceServer->connectionCount() == 1; }));
    QMetaObject::invokeMethod(
        &s,
        [&s] {
            s.write(header(kInstanceQuery, 0, 0));
            s.flush();
            QThread::msleep(instance::kFrameTimeoutMs + 500);
        },
        Qt::QueuedConnection);
    // A timer due in the same turn of the loop, as a window's timers are.
    QTimer due;
    due.start(1);
    QThread::msleep(5);
    EXPECT_TRUE(spinUntil(
        [&] { return s.bytesAvailable() >= 4 || s.state() == QLocalSocket::UnconnectedState; },
        instance::kFrameTimeoutMs + 5000));
    EXPECT_EQ(s.read(4), QByteArray("QZ40", 4));
}

// A peer that answers some requests and then closes its end, as an instance that ends or crashes
// while a second start talks to it. One that goes stops listening first and then calls gone
// (which may start the next instance) before it closes the connection; one that stays drops every
// later connection at once.
class CPeerThatStops
{
  public:
    CPeerThatStops(const QString &name, int answers, std::function<void()> gone = {})
        : m_answers(answers), m_gone(std::move(gone))
    {
        m_server.listen(name);
        QObject::connect(&m_server, &QLocalServer::newConnection, [this] {
            QLocalSocket *s = m_server.nextPendingConnection();
            QObject::connect(s, &QLocalSocket::readyRead, [this, s] { take(s); });
            take(s);
        });
    }
    bool listening() const { return m_server.isListening(); }
    // The paths of the opens it answered.
    QStringList took;

  private:
    void take(QLocalSocket *s)
    {
        m_buffer += s->readAll();
        instance::SInstanceFrame frame;
        while (m_answered < m_answers &&
               instance::readFrame(m_buffer, frame) == instance::eFrameRead::Complete) {
            const bool query = frame.msg == kInstanceQuery;
            if (frame.msg == kInstanceOpen)
                took << pathOfPayload(frame.payload);
            s->write(query ? QByteArray("QZ40", 4) : QByteArray("\1\0\0\0", 4));
            // The start's place is the channel's own, not one of the requests counted here.
            if (frame.msg != instance::kOrderFrame)
                ++m_answered;
        }
        if (m_answered == m_answers) {
            s->flush();
            if (m_gone) {
                m_server.close();
                std::exchange(m_gone, {})();
            }
            s->abort();
        }
    }

    QLocalServer m_server;
    QByteArray m_buffer;
    int m_answers = 0;
    int m_answered = 0;
    std::function<void()> m_gone;
};

// An instance that goes before it took every file leaves the rest to the start, which asks again:
// the instance that came meanwhile gets them (the start ends as handed over), or with none the
// start becomes the instance itself (with no display here it says so and ends with 1). A peer
// that keeps dropping the start without taking anything is given up on, and the start goes on
// with its files. Told the files it did not take, the start ended as handed over and they opened
// nowhere. (The next instance listens here directly: a later start would wait for this one, made
// earlier and still deciding, to become the instance first.)
TEST_F(SingleInstance, AnInstanceThatGoesLeavesWhatItDidNotTakeToTheNextOne)
{
    struct SCase
    {
        int answers; // the peer answers so many requests, then it stops
        bool goes;   // it stops listening
        bool next;   // this test's instance listens in its place
        int exitCode;
        QStringList opened; // by this test's instance
    };
    const SCase cases[] = {
        {0, true, false, 1, {}},       {0, false, false, 1, {}},
        {2, false, false, 1, {}},      {1, true, true, 0, {"a.png", "b.png"}},
        {2, true, true, 0, {"b.png"}}, {2, true, false, 1, {}},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.answers << (c.goes ? " goes" : " stays") << (c.next ? ", next" : ""));
        const QString peerName = uniqueName();
        std::function<void()> gone;
        if (c.goes)
            gone = [&] {
                if (c.next) {
                    gInstanceServer =
                        std::make_unique<instance::CInstanceServer>(handleInstanceRequest);
                    EXPECT_TRUE(gInstanceServer->listen(peerName));
                }
            };
        CPeerThatStops peer(peerName, c.answers, gone);
        ASSERT_TRUE(peer.listening());
        calls.clear();
        CProgramRunner start(peerName);
        const SProgramRun r = start.run({"a.png", "b.png"}, dir.path());
        ASSERT_TRUE(r.finished) << r.errText();
        EXPECT_EQ(r.exitCode, c.exitCode) << r.errText();
        if (c.exitCode == 1) {
            EXPECT_TRUE(r.err.contains("needs a display")) << r.errText();
        }
        QStringList opened;
        for (const QString &file : c.opened)
            opened << "open " + QDir(dir.path()).filePath(file);
        if (c.next) {
            ASSERT_TRUE(waitForFront());
            opened << QStringLiteral("front");
        }
        EXPECT_EQ(calls, opened);
        // Nothing is handed over twice: what the peer took is not given again.
        for (const QString &path : peer.took)
            EXPECT_FALSE(calls.contains("open " + path)) << path.toStdString();
        releaseInstanceMutex();
    }
}

TEST_F(SingleInstance, TheQueryAnswersByMode)
{
    EXPECT_EQ(answerQuery(0), 0x30345A51u);
    gRenderMode = true;
    EXPECT_EQ(answerQuery(0), 0x65525A51u);
    gViewerMode = true;
    EXPECT_EQ(answerQuery(0), 0x77565A51u);
    EXPECT_EQ(answerQuery(1), 0u);
    resetRenderSettings();
    removeInstanceHost();
    EXPECT_EQ(answerQuery(0), 0u);
}

// Another user cannot put a socket where this user's instance is looked for.
TEST(SingleInstanceName, TheChannelLiesInTheUsersRuntimeFolderUnlessNamed)
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray given = qgetenv("KAVRIN_INSTANCE_NAME");
    qunsetenv("KAVRIN_INSTANCE_NAME");
    qputenv("XDG_RUNTIME_DIR", "/run/user/test");
    const QString name = instance::instanceServerName();
    EXPECT_EQ(name, QStringLiteral("/run/user/test/qZ5 Application-%1").arg(::getuid()));
    EXPECT_EQ(instance::instanceSocketPath(name), name);
    qputenv("KAVRIN_INSTANCE_NAME", "mine");
    EXPECT_EQ(instance::instanceServerName(), "mine");
    qputenv("XDG_RUNTIME_DIR", runtime);
    if (given.isEmpty())
        qunsetenv("KAVRIN_INSTANCE_NAME");
    else
        qputenv("KAVRIN_INSTANCE_NAME", given);
}

TEST(SingleInstancePayload, PathsTravelAsUtf16AndEndAtANull)
{
    const QString path = QStringLiteral("/home/作品/a b.qe5");
    EXPECT_EQ(pathPayload(path).size(), path.size() * 2);
    EXPECT_EQ(pathOfPayload(pathPayload(path)), path);
    EXPECT_EQ(pathOfPayload(pathPayload(path) + QByteArray("\0\0x\0", 4)), path);
}

} // namespace
