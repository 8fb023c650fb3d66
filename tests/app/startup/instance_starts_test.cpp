// Many starts at once, starts left by an instance that went, and peers of another user: the one
// running instance per user holds whatever the number of starts, whoever listens on its socket.
// The built program is the start; the running instance is this test process (with a recording
// host) or the built program too.
#include "app/startup/single_instance.h"
#include "windows/render_settings.h"

#include "program_runner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace starts_test {

QString channelName()
{
    return QStringLiteral("kavrin-starts-test-") + QUuid::createUuid().toString(QUuid::Id128);
}

// What a start that waits says once it has waited a while: for room in the instance's queue of
// connections (no process named: it has no connection yet), or for its answers.
const QByteArray kWaitingForRoom =
    "kavrin: waiting for the running program, which has not answered for ";
QByteArray waitingFor(qint64 process)
{
    return "kavrin: waiting for the running program (process " + QByteArray::number(process) +
           "), which has not answered for ";
}

sockaddr_un socketAddress(const QString &path)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(path);
    std::memcpy(addr.sun_path, p.constData(), std::min(size_t(p.size()), sizeof(addr.sun_path) - 1));
    return addr;
}

bool readable(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) == 1;
}

// A listener on path with a queue of one connection that it does not take: filled at once (two
// connections wait in it), so that any further connect must wait for room.
class CFullListener
{
  public:
    explicit CFullListener(const QString &path) : m_path(path)
    {
        const sockaddr_un addr = socketAddress(path);
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<const sockaddr *>(&addr), sizeof(addr)) != 0 ||
            ::listen(m_fd, 1) != 0)
            return;
        for (;;) {
            const int c = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (::connect(c, reinterpret_cast<const sockaddr *>(&addr), sizeof(addr)) != 0) {
                m_full = errno == EAGAIN;
                ::close(c);
                return;
            }
            m_waiting.push_back(c);
        }
    }
    ~CFullListener()
    {
        for (int c : m_waiting)
            ::close(c);
        if (m_fd >= 0)
            ::close(m_fd);
        ::unlink(QFile::encodeName(m_path).constData());
    }
    bool full() const { return m_full && !m_waiting.empty(); }

    // Takes the connections that filled the queue, then the next one, and answers its requests
    // as a running instance does; the paths of the opens it took.
    QStringList serveTheNext()
    {
        for (size_t i = 0; i < m_waiting.size(); ++i)
            if (readable(m_fd, 5000))
                ::close(::accept(m_fd, nullptr, nullptr));
        if (!readable(m_fd, 30000))
            return {};
        const int c = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        QStringList took;
        QByteArray buffer;
        bool front = false;
        while (!front && readable(c, 30000)) {
            char bytes[4096];
            const ssize_t n = ::read(c, bytes, sizeof(bytes));
            if (n <= 0)
                break;
            buffer.append(bytes, n);
            instance::SInstanceFrame frame;
            while (instance::readFrame(buffer, frame) == instance::eFrameRead::Complete) {
                if (frame.msg == kInstanceOpen)
                    took << pathOfPayload(frame.payload);
                front = front || frame.msg == kInstanceToFront;
                const char *answer = frame.msg == kInstanceQuery ? "QZ40" : "\1\0\0\0";
                if (::write(c, answer, 4) != 4)
                    break;
            }
        }
        ::close(c);
        return took;
    }

  private:
    QString m_path;
    int m_fd = -1;
    std::vector<int> m_waiting;
    bool m_full = false;
};

// A running program of its own, held still (SIGSTOP) once it answers: its main window is there.
class CHeldProgram
{
  public:
    bool start(const CProgramRunner &runner, const QString &cwd, const QString &channel)
    {
        m_process.setProcessEnvironment(runner.environment({kOffscreen}));
        m_process.setWorkingDirectory(cwd);
        m_process.start(runner.program, {});
        if (!m_process.waitForStarted())
            return false;
        std::optional<uint32_t> answer;
        for (int i = 0; i < 300 && !answer; ++i) {
            instance::CInstanceClient client;
            if (client.connectTo(channel, 100))
                answer = client.request({kInstanceQuery, 0, {}}, 60000);
            else
                QThread::msleep(100);
        }
        return answer == kAnswerNormal && ::kill(pid_t(m_process.processId()), SIGSTOP) == 0;
    }
    ~CHeldProgram()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() == QProcess::Running; }
    void resume() { ::kill(pid_t(pid()), SIGCONT); }
    void kill()
    {
        ::kill(pid_t(pid()), SIGKILL);
        m_process.waitForFinished(5000);
    }

  private:
    QProcess m_process;
};

struct SingleInstanceStarts : ::testing::Test
{
    SingleInstanceStarts()
    {
        resetRenderSettings();
        installInstanceHost([this](const QString &p) { calls << QStringLiteral("open ") + p; },
                            [this] { calls << QStringLiteral("front"); });
    }
    ~SingleInstanceStarts() override
    {
        releaseInstanceMutex();
        removeInstanceHost();
        resetRenderSettings();
    }

    QString inDir(const QString &file) const { return QDir(dir.path()).filePath(file); }
    // Small pictures named as given, in the test's folder; their paths.
    QStringList pictures(const QStringList &files) const
    {
        QStringList paths;
        for (const QString &file : files) {
            QImage picture(16, 16, QImage::Format_RGB32);
            picture.fill(Qt::white);
            paths << inDir(file);
            EXPECT_TRUE(picture.save(paths.back()));
        }
        return paths;
    }
    std::unique_ptr<QProcess> start(const CProgramRunner &runner, const QString &file,
                                    const QStringList &env = {})
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(runner.environment(env));
        p->setWorkingDirectory(dir.path());
        p->start(runner.program, {file});
        EXPECT_TRUE(p->waitForStarted());
        return p;
    }

    QTemporaryDir dir;
    QStringList calls;
};

// A running instance whose queue of connections is full (it has not taken them for a while: it is
// busy or held, or many starts came at once) is there all the same: a start waits for room, says
// so, and hands its file over; the socket is never taken over. Taking a connect that did not come
// through within a second for nobody listening, the start removed the instance's socket and
// listened in its place: a second program.
TEST_F(SingleInstanceStarts, AStartWaitsOnAFullQueueAndNeverTakesTheSocketOver)
{
    const QString channel = channelName();
    const QString path = instance::instanceSocketPath(channel);
    CFullListener listener(path);
    ASSERT_TRUE(listener.full());
    struct stat before{};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);

    const CProgramRunner runner(channel);
    const std::unique_ptr<QProcess> p = start(runner, QStringLiteral("a.png"));
    QByteArray err;
    spinUntil(
        [&] {
            err += p->readAllStandardError();
            return err.contains(kWaitingForRoom) || p->state() == QProcess::NotRunning;
        },
        60000);
    ASSERT_TRUE(err.contains(kWaitingForRoom)) << err.toStdString();
    EXPECT_EQ(p->state(), QProcess::Running) << err.toStdString();
    struct stat after{};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the socket was taken over";

    EXPECT_EQ(listener.serveTheNext(), QStringList{inDir("a.png")});
    ASSERT_TRUE(spinUntil([&] { return p->state() == QProcess::NotRunning; }, 30000));
    err += p->readAllStandardError();
    EXPECT_EQ(p->exitCode(), 0) << err.toStdString();
    EXPECT_EQ(err.count(kWaitingForRoom), 1) << err.toStdString();
}

// Sixty starts at once on an instance that takes no connection meanwhile (this instance's loop
// held, or the program held still): more than its queue holds. Each waits, and once the instance
// runs again every start hands its file over and ends with 0: one program, each file taken once.
// The 52nd start took the socket over as above, became a second program (here, with no display,
// it says so and ends with 1), and the starts after it followed it.
TEST_F(SingleInstanceStarts, SixtyStartsOnAHeldInstanceLeaveOneInstance)
{
    constexpr int kStarts = 60;
    for (const bool program : {false, true}) {
        SCOPED_TRACE(program ? "the program held still" : "this instance's loop held");
        calls.clear();
        const QString channel = channelName();
        const CProgramRunner runner(channel);
        CHeldProgram held;
        if (program) {
            ASSERT_TRUE(held.start(runner, dir.path(), channel));
        } else {
            ASSERT_EQ(checkSingleInstance({}, channel), kInstanceFirst);
        }
        std::vector<std::unique_ptr<QProcess>> starts;
        QStringList files, errFiles;
        for (int i = 0; i < kStarts; ++i) {
            files << inDir(QStringLiteral("s%1.png").arg(i));
            errFiles << inDir(QStringLiteral("s%1-%2.err").arg(i).arg(program));
            auto p = std::make_unique<QProcess>();
            p->setProcessEnvironment(runner.environment());
            p->setWorkingDirectory(dir.path());
            p->setStandardErrorFile(errFiles.back());
            p->start(runner.program, {files.back()});
            ASSERT_TRUE(p->waitForStarted());
            starts.push_back(std::move(p));
        }
        // The queue is full once a start says it waits for room. The loop does not run meanwhile:
        // this instance takes no connection.
        const auto errOf = [&](int i) {
            QFile f(errFiles[i]);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        bool full = false;
        QElapsedTimer waited;
        waited.start();
        while (!full && waited.elapsed() < 120000) {
            for (int i = 0; i < kStarts && !full; ++i)
                full = errOf(i).contains(kWaitingForRoom);
            QThread::msleep(50);
        }
        EXPECT_TRUE(full) << "no start waited for room in the queue";
        if (program)
            held.resume();
        for (int i = 0; i < kStarts; ++i) {
            QProcess &p = *starts[size_t(i)];
            ASSERT_TRUE(spinUntil([&] { return p.state() == QProcess::NotRunning; }, 120000));
            EXPECT_EQ(p.exitCode(), 0) << "start " << i << ": " << errOf(i).toStdString();
        }
        if (program) {
            EXPECT_TRUE(held.running());
            continue;
        }
        ASSERT_TRUE(spinUntil([&] { return calls.count("front") == kStarts; }, 30000))
            << calls.join(", ").toStdString();
        for (const QString &file : files)
            EXPECT_EQ(calls.count("open " + file), 1) << file.toStdString();
        releaseInstanceMutex();
    }
}

// Starts made one after another wait on an instance that then goes: its quit went ahead (their
// requests held meanwhile), or, held still, it is killed. The start made first becomes the next
// program and the others hand their files to it, which opens them all in the order the starts
// were made. The starts raced once the instance went: whichever came first became the program,
// and the others followed in the order they happened to come (b, a, c).
TEST_F(SingleInstanceStarts, StartsLeftByAnInstanceThatGoesHandOverInTheOrderTheyWereMade)
{
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "the program held still and killed" : "the quit went ahead");
        const QString channel = channelName();
        const CProgramRunner runner(channel);
        const QString tag = killed ? QStringLiteral("k") : QStringLiteral("q");
        const QStringList paths = pictures({tag + "a.png", tag + "b.png", tag + "c.png", tag + "d.png"});
        CHeldProgram held;
        if (killed) {
            ASSERT_TRUE(held.start(runner, dir.path(), channel));
        } else {
            ASSERT_EQ(checkSingleInstance({}, channel), kInstanceFirst);
            beginQuitQuestion();
        }
        std::vector<std::unique_ptr<QProcess>> starts;
        QStringList dumps;
        for (const QString &path : paths) {
            dumps << path + QStringLiteral(".dump");
            const int before = killed ? 0 : gInstanceServer->waitingRequests();
            starts.push_back(
                start(runner, path, {kOffscreen, QStringLiteral("KAVRIN_UI_DUMP=") + dumps.back()}));
            QProcess &p = *starts.back();
            // The next start is made once this one waits on the instance.
            QByteArray err;
            EXPECT_TRUE(spinUntil(
                [&] {
                    if (!killed)
                        return gInstanceServer->waitingRequests() == before + 3;
                    err += p.readAllStandardError();
                    return err.contains(waitingFor(held.pid()));
                },
                30000))
                << err.toStdString();
        }
        if (killed) {
            held.kill();
        } else {
            endQuitQuestion(true);
            releaseInstanceMutex();
        }
        for (auto &p : starts) {
            ASSERT_TRUE(spinUntil([&] { return p->state() == QProcess::NotRunning; }, 60000));
            EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        }
        QStringList made;
        for (const QString &dump : dumps)
            if (QFile::exists(dump))
                made << QFileInfo(dump).completeBaseName();
        ASSERT_EQ(made, QStringList{QFileInfo(paths[0]).fileName()}) << "the programs made";
        QFile dump(dumps[0]);
        ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
        QStringList documents;
        for (const QString &line : QString::fromUtf8(dump.readAll()).split(u'\n'))
            if (line.startsWith(QStringLiteral("document\t")))
                documents << line.section(u'\t', 2, 2);
        EXPECT_EQ(documents, paths);
    }
}

// Runs body in a child process that has become the user nobody, with the write end of a pipe;
// what it wrote there, once it has ended. run, when given, is called in this process meanwhile.
// The child makes system calls only (this process has threads).
QByteArray asNobody(const std::function<void(int report)> &body,
                    const std::function<void(pid_t child, int ready)> &run = {})
{
    const passwd *nobody = ::getpwnam("nobody");
    const uid_t uid = nobody ? nobody->pw_uid : 65534;
    const gid_t gid = nobody ? nobody->pw_gid : 65534;
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        if (::syscall(SYS_setresgid, gid, gid, gid) != 0 ||
            ::syscall(SYS_setresuid, uid, uid, uid) != 0)
            ::_exit(2);
        body(report[1]);
        ::_exit(0);
    }
    ::close(report[1]);
    if (run)
        run(child, report[0]);
    QByteArray got;
    char bytes[64];
    while (readable(report[0], 60000)) {
        const ssize_t n = ::read(report[0], bytes, sizeof(bytes));
        if (n <= 0)
            break;
        got.append(bytes, n);
    }
    ::close(report[0]);
    ::waitpid(child, nullptr, 0);
    return got;
}

// Where the socket lies in the shared temporary folder another user can listen there first, or
// connect to it: nothing passes between two users. A start hands nothing to another user's
// listener (it goes on by itself, with its files, and says why); an instance answers nothing to
// another user's start (the connection is dropped unread). The start handed its paths to the
// other user's listener, and the instance answered theirs.
TEST_F(SingleInstanceStarts, NothingPassesBetweenTwoUsers)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to run as root to play another user";
    {
        SCOPED_TRACE("the listener is another user's");
        const QString channel = channelName();
        const QString path = instance::instanceSocketPath(channel);
        const auto cleanup = qScopeGuard([&] { ::unlink(QFile::encodeName(path).constData()); });
        int32_t result = 99;
        QStringList untaken;
        // Listens, says it is ready, and reports how many bytes the first connection brought.
        const QByteArray got = asNobody(
            [&path](int report) {
                const sockaddr_un addr = socketAddress(path);
                const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
                if (::bind(s, reinterpret_cast<const sockaddr *>(&addr), sizeof(addr)) != 0 ||
                    ::listen(s, 4) != 0)
                    ::_exit(3);
                (void)!::write(report, "L", 1);
                if (!readable(s, 60000))
                    ::_exit(4);
                const int c = ::accept(s, nullptr, nullptr);
                char bytes[256];
                ssize_t total = 0, n = 0;
                while (total < 12 && readable(c, 30000) && (n = ::read(c, bytes, sizeof(bytes))) > 0)
                    total += n;
                (void)!::write(report, total > 0 ? "B" : "0", 1);
            },
            [&](pid_t, int ready) {
                char l = 0;
                if (readable(ready, 30000) && ::read(ready, &l, 1) == 1 && l == 'L')
                    result = checkSingleInstance({QStringLiteral("a.png")}, channel, &untaken);
            });
        EXPECT_EQ(got, "0") << "bytes reached the other user's listener";
        EXPECT_EQ(result, kInstanceNoAnswer);
        EXPECT_EQ(untaken, QStringList{QStringLiteral("a.png")});
        EXPECT_EQ(gInstanceServer, nullptr);
    }
    {
        SCOPED_TRACE("the start is another user's");
        const QString channel = channelName();
        ASSERT_EQ(checkSingleInstance({}, channel), kInstanceFirst);
        // Its mode would keep them out: opened, as a socket elsewhere may be.
        const QString path = instance::instanceSocketPath(channel);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0777), 0);
        QByteArray query(12, '\0');
        query[0] = char(kInstanceQuery);
        // Connects, asks, and reports the answer ("-" for none: the connection dropped).
        const QByteArray got = asNobody(
            [&path, &query](int report) {
                const sockaddr_un addr = socketAddress(path);
                const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
                if (::connect(s, reinterpret_cast<const sockaddr *>(&addr), sizeof(addr)) != 0) {
                    (void)!::write(report, "C", 1);
                    return;
                }
                // Dropped at once, the connection may refuse the request already.
                char answer[4];
                ssize_t n = -1;
                if (::send(s, query.constData(), 12, MSG_NOSIGNAL) == 12 && readable(s, 30000))
                    n = ::read(s, answer, 4);
                (void)!::write(report, n == 4 ? answer : "-", n == 4 ? 4 : 1);
            },
            [](pid_t child, int) {
                // The instance's loop runs until the child has ended.
                spinUntil(
                    [child] {
                        siginfo_t info{};
                        return ::waitid(P_PID, id_t(child), &info, WEXITED | WNOHANG | WNOWAIT) ==
                                   0 &&
                               info.si_pid == child;
                    },
                    60000);
            });
        EXPECT_EQ(got, "-") << "the other user's start was answered";
        EXPECT_EQ(gInstanceServer->acceptedCount(), 0);
        EXPECT_TRUE(calls.isEmpty());
    }
}

} // namespace starts_test
