// One instance per user: this test process is the running instance, with a recording host; the
// built program is the second start.
#include "app/startup/single_instance.h"
#include "windows/render_settings.h"

#include "program_runner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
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

// An instance whose main window has not installed itself answers 0: the second start goes on as
// an instance of its own (which, with no main window in this build, ends with 1).
TEST_F(SingleInstance, WithoutAHostTheSecondStartGoesOn)
{
    becomeFirst();
    removeInstanceHost();
    // It opens a main window of its own (on the platform asked for: with none to show on it would
    // end), which stays open. It is stopped a second after its question was taken, however long a
    // busy machine takes to start it.
    runner.stopWhen = [] { return gInstanceServer->acceptedCount() >= 1; };
    const SProgramRun r = runner.run({"a.qe5"}, dir.path(), {"QT_QPA_PLATFORM=offscreen"}, 60000);
    EXPECT_FALSE(r.finished) << r.errText();
    EXPECT_EQ(gInstanceServer->acceptedCount(), 1);
    spinUntil([] { return false; }, 50);
    EXPECT_TRUE(calls.isEmpty());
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

// Two starts while the instance's loop is held for longer than any request or lock may take: the
// first waits for the instance's answer, the second for the first's check, and both hand over.
TEST_F(SingleInstance, StartsThatQueueOnABusyInstanceAllHandOver)
{
    becomeFirst();
    std::vector<std::unique_ptr<QProcess>> starts;
    for (const char *file : {"b.png", "c.png"}) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(runner.environment());
        p->setWorkingDirectory(dir.path());
        p->start(runner.program, {QString::fromLatin1(file)});
        ASSERT_TRUE(p->waitForStarted());
        starts.push_back(std::move(p));
    }
    // Longer than a start waited for the other's check before.
    QThread::msleep(13000);
    for (auto &p : starts) {
        ASSERT_TRUE(spinUntil([&] { return p->state() == QProcess::NotRunning; }, 30000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }
    ASSERT_TRUE(spinUntil([this] { return calls.count("front") == 2; }));
    EXPECT_EQ(calls.count("open " + QDir(dir.path()).filePath("b.png")), 1)
        << calls.join(", ").toStdString();
    EXPECT_EQ(calls.count("open " + QDir(dir.path()).filePath("c.png")), 1)
        << calls.join(", ").toStdString();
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
// while a second start talks to it.
class CPeerThatStops
{
  public:
    CPeerThatStops(const QString &name, int answers) : m_answers(answers)
    {
        m_server.listen(name);
        QObject::connect(&m_server, &QLocalServer::newConnection, [this] {
            QLocalSocket *s = m_server.nextPendingConnection();
            QObject::connect(s, &QLocalSocket::readyRead, [this, s] { take(s); });
            take(s);
        });
    }
    bool listening() const { return m_server.isListening(); }
    int requests = 0;

  private:
    void take(QLocalSocket *s)
    {
        m_buffer += s->readAll();
        instance::SInstanceFrame frame;
        while (m_answered < m_answers &&
               instance::readFrame(m_buffer, frame) == instance::eFrameRead::Complete) {
            ++requests;
            const bool query = frame.msg == kInstanceQuery;
            s->write(query ? QByteArray("QZ40", 4) : QByteArray("\1\0\0\0", 4));
            ++m_answered;
        }
        if (m_answered == m_answers) {
            s->flush();
            s->abort();
        }
    }

    QLocalServer m_server;
    QByteArray m_buffer;
    int m_answers = 0;
    int m_answered = 0;
};

// An instance that stops answering before it took a file leaves the files to this start, which
// goes on as the instance (with no display here it says so and ends with 1). Once it took a file
// the start ends as handed over, naming the files it did not take.
TEST_F(SingleInstance, AnInstanceThatStopsAnsweringKeepsWhatItTook)
{
    struct SCase
    {
        int answers;
        int exitCode;
        const char *told;
    };
    const SCase cases[] = {
        {0, 1, "needs a display"},
        {1, 1, "needs a display"},
        {2, 0, "b.png"},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.answers);
        const QString peerName = uniqueName();
        CPeerThatStops peer(peerName, c.answers);
        ASSERT_TRUE(peer.listening());
        CProgramRunner start(peerName);
        const SProgramRun r = start.run({"a.png", "b.png"}, dir.path());
        ASSERT_TRUE(r.finished) << r.errText();
        EXPECT_EQ(r.exitCode, c.exitCode) << r.errText();
        EXPECT_TRUE(r.err.contains(c.told)) << r.errText();
        if (c.exitCode == 0) {
            EXPECT_FALSE(r.err.contains("a.png")) << r.errText();
        }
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
