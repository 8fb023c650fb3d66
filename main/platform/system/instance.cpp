#include "platform/system/instance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace instance {

namespace {

constexpr qsizetype kHeaderSize = 12;

void appendU32(QByteArray &bytes, uint32_t v)
{
    char b[4];
    qToLittleEndian(v, b);
    bytes.append(b, 4);
}

uint32_t u32At(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<uint32_t>(bytes.constData() + at);
}

// A connection whose start sent no place is served after those that did.
constexpr uint64_t kNoPlace = std::numeric_limits<uint64_t>::max();

// The place a start sent among the whole requests in buffer.
uint64_t placeIn(QByteArray buffer)
{
    SInstanceFrame frame;
    while (readFrame(buffer, frame) == eFrameRead::Complete)
        if (frame.msg == kOrderFrame && frame.payload.size() == 8)
            return qFromLittleEndian<uint64_t>(frame.payload.constData());
    return kNoPlace;
}

bool isThisUser(int64_t user)
{
    return user >= 0 && uint64_t(user) == uint64_t(::geteuid());
}

} // namespace

int64_t peerUser(qintptr socket)
{
    if (socket < 0)
        return -1;
    ucred cred{};
    socklen_t size = sizeof(cred);
    if (::getsockopt(int(socket), SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0)
        return -1;
    return int64_t(cred.uid);
}

QByteArray encodeFrame(const SInstanceFrame &frame)
{
    const qsizetype n = frame.payload.size();
    if (n > qsizetype(kMaxPayload) || n % 2 != 0)
        return {};
    QByteArray bytes;
    bytes.reserve(kHeaderSize + n);
    appendU32(bytes, frame.msg);
    appendU32(bytes, frame.wParam);
    appendU32(bytes, uint32_t(n));
    bytes.append(frame.payload);
    return bytes;
}

eFrameRead readFrame(QByteArray &buffer, SInstanceFrame &frame)
{
    if (buffer.size() < kHeaderSize)
        return eFrameRead::Incomplete;
    const uint32_t n = u32At(buffer, 8);
    if (n > kMaxPayload || n % 2 != 0)
        return eFrameRead::Bad;
    if (buffer.size() < kHeaderSize + qsizetype(n))
        return eFrameRead::Incomplete;
    frame = SInstanceFrame{u32At(buffer, 0), u32At(buffer, 4), buffer.mid(kHeaderSize, n)};
    buffer.remove(0, kHeaderSize + n);
    return eFrameRead::Complete;
}

QString instanceServerName()
{
    const QString given = qEnvironmentVariable("KAVRIN_INSTANCE_NAME");
    if (!given.isEmpty())
        return given;
    const QString name = QStringLiteral("qZ5 Application-%1").arg(uint32_t(::getuid()));
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return QDir::isAbsolutePath(runtime) ? QDir(runtime).filePath(name) : name;
}

QString instanceSocketPath(const QString &name)
{
    if (QDir::isAbsolutePath(name))
        return name;
    return QDir(QDir::tempPath()).filePath(name);
}

// ---- server

struct CInstanceServer::SConnection
{
    std::unique_ptr<QLocalSocket> socket;
    QByteArray buffer;
    QTimer deadline;
    int answered = 0;

    // The socket is cut off from our handlers before it goes (closing it emits "disconnected"),
    // and deleted once the event that brought us here is handled: it may be its sender.
    ~SConnection()
    {
        deadline.stop();
        QLocalSocket *s = socket.release();
        QObject::disconnect(s, nullptr, nullptr, nullptr);
        s->abort();
        s->deleteLater();
    }
};

CInstanceServer::CInstanceServer(FrameHandler handler) : m_handler(std::move(handler)) {}

CInstanceServer::~CInstanceServer()
{
    close();
}

bool CInstanceServer::listen(const QString &name)
{
    close();
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    bool ok = server->listen(name);
    if (!ok && server->serverError() == QAbstractSocket::AddressInUseError) {
        QLocalServer::removeServer(name);
        ok = server->listen(name);
    }
    if (!ok)
        return false;
    m_accepted = 0;
    QObject::connect(server.get(), &QLocalServer::newConnection, server.get(),
                     [this] { accept(); });
    m_server = std::move(server);
    return true;
}

void CInstanceServer::close()
{
    // Nobody who sees a connection dropped may reach this server again: a start that asks anew
    // finds the next instance, or none.
    if (m_server) {
        m_server->close();
        m_server.reset();
    }
    m_awaited.clear();
    m_awaitPoll.reset();
    std::vector<std::unique_ptr<SConnection>> open = std::move(m_connections);
    m_connections.clear();
    open.clear();
}

bool CInstanceServer::isListening() const
{
    return m_server && m_server->isListening();
}

int CInstanceServer::connectionCount() const
{
    return int(m_connections.size());
}

bool CInstanceServer::isOpen(const SConnection *c) const
{
    return std::any_of(m_connections.begin(), m_connections.end(),
                       [c](const auto &p) { return p.get() == c; });
}

void CInstanceServer::setHeld(bool held)
{
    if (held == m_held)
        return;
    // The connections the system keeps for this server that the loop has not taken yet (it has
    // not run since listening began: the program is still starting) are taken now, still held,
    // so that they too are served by their places.
    if (!held)
        takeWaitingConnections();
    m_held = held;
    if (!held)
        letGoInOrder();
}

bool CInstanceServer::holding() const
{
    return m_held || !m_awaited.empty();
}

void CInstanceServer::awaitStarts(std::vector<uint64_t> places,
                                  std::function<bool(uint64_t place)> stillDeciding)
{
    m_awaited = std::move(places);
    m_stillDeciding = std::move(stillDeciding);
    m_awaitingSince.start();
    if (m_awaited.empty())
        return;
    m_awaitPoll = std::make_unique<QTimer>();
    QObject::connect(m_awaitPoll.get(), &QTimer::timeout, m_awaitPoll.get(), [this] {
        takeWaitingConnections();
        letGoInOrder();
    });
    m_awaitPoll->start(20);
}

bool CInstanceServer::awaiting()
{
    // A start is there once its place came; one that no longer decides will not come.
    std::vector<uint64_t> came;
    for (const auto &c : m_connections)
        came.push_back(placeIn(c->buffer));
    std::erase_if(m_awaited, [&](uint64_t place) {
        return std::find(came.begin(), came.end(), place) != came.end() ||
               !m_stillDeciding || !m_stillDeciding(place);
    });
    // One held still (stopped) is not waited for longer than a request may take to come.
    if (m_awaitingSince.isValid() && m_awaitingSince.elapsed() >= kFrameTimeoutMs)
        m_awaited.clear();
    return !m_awaited.empty();
}

void CInstanceServer::letGoInOrder()
{
    if (!m_awaited.empty() && awaiting())
        return;
    if (m_awaitPoll) {
        m_awaitPoll->stop();
        m_awaitPoll.release()->deleteLater();
    }
    if (m_held)
        return;
    // A start made earlier is served first: by the places the starts sent, else in the order the
    // connections were made.
    std::vector<std::pair<uint64_t, SConnection *>> order;
    for (const auto &c : m_connections)
        order.emplace_back(placeIn(c->buffer), c.get());
    std::stable_sort(order.begin(), order.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[place, c] : order) {
        if (holding() || !isOpen(c))
            continue;
        c->deadline.start(kFrameTimeoutMs);
        readFrom(*c);
    }
}

int CInstanceServer::waitingRequests() const
{
    int n = 0;
    for (const auto &c : m_connections) {
        QByteArray buffer = c->buffer;
        SInstanceFrame frame;
        while (readFrame(buffer, frame) == eFrameRead::Complete)
            n += frame.msg == kOrderFrame ? 0 : 1;
    }
    return n;
}

void CInstanceServer::takeWaitingConnections()
{
    while (m_server && m_server->isListening()) {
        bool none = false;
        m_server->waitForNewConnection(0, &none);
        if (none)
            return;
    }
}

void CInstanceServer::accept()
{
    while (QLocalSocket *s = m_server->nextPendingConnection()) {
        // Another user's start is neither read nor answered: where the socket lies in the shared
        // temporary folder, nothing but its mode keeps them out.
        if (!isThisUser(peerUser(s->socketDescriptor()))) {
            s->abort();
            s->deleteLater();
            continue;
        }
        ++m_accepted;
        auto c = std::make_unique<SConnection>();
        c->socket.reset(s);
        s->setParent(nullptr);
        SConnection *raw = c.get();
        c->deadline.setSingleShot(true);
        QObject::connect(&c->deadline, &QTimer::timeout, s, [this, raw] { deadlinePassed(*raw); });
        QObject::connect(s, &QLocalSocket::readyRead, s, [this, raw] { readFrom(*raw); });
        QObject::connect(s, &QLocalSocket::disconnected, s, [this, raw] { drop(*raw); });
        if (!holding())
            c->deadline.start(kFrameTimeoutMs);
        m_connections.push_back(std::move(c));
        // What the start wrote before this connection was taken is read now, before the next
        // connection is: connections are served in the order they were made, not in the order
        // the loop happens to look at them. Reading emits readyRead (handled by readFrom) or,
        // from a peer gone, disconnected (which drops the connection).
        s->waitForReadyRead(0);
        if (isOpen(raw))
            readFrom(*raw);
    }
}

void CInstanceServer::readFrom(SConnection &c)
{
    c.buffer += c.socket->readAll();
    // Held, the requests wait whole in the buffer for the hold to end.
    while (!holding()) {
        SInstanceFrame frame;
        const eFrameRead r = readFrame(c.buffer, frame);
        if (r == eFrameRead::Bad)
            drop(c);
        if (r != eFrameRead::Complete)
            return;
        c.deadline.start(kFrameTimeoutMs);
        ++c.answered;
        const uint32_t answer =
            frame.msg == kOrderFrame ? 1 : m_handler ? m_handler(frame) : 0;
        QByteArray bytes;
        appendU32(bytes, answer);
        c.socket->write(bytes);
        c.socket->flush();
    }
}

void CInstanceServer::deadlinePassed(SConnection &c)
{
    // Held, the connection waits with its requests for as long as the hold lasts.
    if (holding())
        return;
    // A loop held longer than the deadline (a long work in a queued call) may see the deadline
    // pass before it reads what came meanwhile: what the system holds for the connection is read
    // first, and a request that came whole is answered and restarts the wait.
    const int answered = c.answered;
    const SConnection *const raw = &c;
    // Reading emits readyRead (handled by readFrom) or, from a peer gone, disconnected (which
    // drops the connection).
    c.socket->waitForReadyRead(0);
    if (isOpen(raw))
        readFrom(c);
    if (isOpen(raw) && c.answered == answered)
        drop(c);
}

void CInstanceServer::drop(SConnection &c)
{
    auto it = std::find_if(m_connections.begin(), m_connections.end(),
                           [&c](const auto &p) { return p.get() == &c; });
    if (it == m_connections.end())
        return;
    std::unique_ptr<SConnection> gone = std::move(*it);
    m_connections.erase(it);
}

// ---- lock

namespace {

// The lock file, made this user's only when missing; -1 when it cannot be opened or is another
// user's (in the shared temporary folder they could have made it first, and hold it).
int openLockFile(const QString &path)
{
    const QByteArray file = QFile::encodeName(path);
    const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return -1;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

CInstanceLock::CInstanceLock(const QString &path)
{
    const int fd = openLockFile(path);
    if (fd < 0)
        return;
    int r;
    do
        r = ::flock(fd, LOCK_EX);
    while (r != 0 && errno == EINTR);
    if (r != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

CInstanceLock::~CInstanceLock()
{
    release();
}

void CInstanceLock::release()
{
    if (m_fd < 0)
        return;
    // Closing the file gives the lock back.
    ::close(m_fd);
    m_fd = -1;
}

// ---- order of the starts

namespace {

// The next number lies at the file's start; the number n is held by a lock on the byte at
// kNumberLocks + n.
constexpr off_t kNumberLocks = off_t(1) << 32;

bool lockRange(int fd, short type, off_t start, off_t length, bool wait)
{
    struct flock lock{};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    int r;
    do
        r = ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock);
    while (r != 0 && errno == EINTR);
    return r == 0;
}

} // namespace

CStartOrder::CStartOrder(const QString &lockPath) : m_fd(openLockFile(lockPath)) {}

CStartOrder::~CStartOrder()
{
    // Closing the file gives the number's lock back.
    if (m_fd >= 0)
        ::close(m_fd);
}

bool CStartOrder::take()
{
    if (m_fd < 0 || m_taken)
        return m_taken;
    char bytes[8] = {};
    const ssize_t got = ::pread(m_fd, bytes, sizeof(bytes), 0);
    if (got < 0)
        return false;
    // A file too short (new, or cut) counts from 0.
    const uint64_t next = got == ssize_t(sizeof(bytes)) ? qFromLittleEndian<uint64_t>(bytes) : 0;
    if (next >= uint64_t(kNumberLocks))
        return false;
    qToLittleEndian<uint64_t>(next + 1, bytes);
    if (::pwrite(m_fd, bytes, sizeof(bytes), 0) != ssize_t(sizeof(bytes)))
        return false;
    if (!lockRange(m_fd, F_WRLCK, kNumberLocks + off_t(next), 1, false))
        return false;
    m_number = next;
    m_taken = true;
    return true;
}

namespace {

// One of the number locks in [from, to) that another file description holds, if any.
std::optional<uint64_t> heldIn(int fd, uint64_t from, uint64_t to)
{
    if (fd < 0 || from >= to)
        return std::nullopt;
    struct flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kNumberLocks + off_t(from);
    lock.l_len = off_t(to - from);
    if (::fcntl(fd, F_OFD_GETLK, &lock) != 0 || lock.l_type == F_UNLCK ||
        lock.l_start < kNumberLocks)
        return std::nullopt;
    return uint64_t(lock.l_start - kNumberLocks);
}

} // namespace

std::vector<uint64_t> CStartOrder::laterDeciding() const
{
    std::vector<uint64_t> later;
    // The system names one lock at a time: the ranges on either side of it are asked again.
    std::vector<std::pair<uint64_t, uint64_t>> ranges{{m_number + 1, uint64_t(kNumberLocks)}};
    while (!ranges.empty() && later.size() < 1000) {
        const auto [from, to] = ranges.back();
        ranges.pop_back();
        if (const std::optional<uint64_t> held = heldIn(m_fd, from, to)) {
            later.push_back(*held);
            ranges.emplace_back(from, *held);
            ranges.emplace_back(*held + 1, to);
        }
    }
    std::sort(later.begin(), later.end());
    return later;
}

bool CStartOrder::isDeciding(uint64_t number) const
{
    return heldIn(m_fd, number, number + 1).has_value();
}

std::optional<uint64_t> CStartOrder::firstDeciding(uint64_t below) const
{
    // The system names one of the locks in the way, not the first: asked again below it until
    // none is.
    std::optional<uint64_t> first;
    while (const std::optional<uint64_t> held = heldIn(m_fd, 0, first.value_or(below)))
        first = held;
    return first;
}

bool CStartOrder::earlierDeciding() const
{
    if (m_fd < 0 || !m_taken)
        return false;
    return firstDeciding(m_number).has_value();
}

void CStartOrder::waitForEarliest() const
{
    if (m_fd < 0 || !m_taken)
        return;
    const std::optional<uint64_t> first = firstDeciding(m_number);
    if (!first)
        return;
    // Granted once that start no longer holds its number; given back at once.
    const off_t at = kNumberLocks + off_t(*first);
    if (lockRange(m_fd, F_RDLCK, at, 1, true))
        lockRange(m_fd, F_UNLCK, at, 1, false);
}

// ---- client

CInstanceClient::CInstanceClient() : m_socket(std::make_unique<QLocalSocket>()) {}

CInstanceClient::~CInstanceClient()
{
    if (m_socket->state() != QLocalSocket::UnconnectedState) {
        m_socket->disconnectFromServer();
        if (m_socket->state() != QLocalSocket::UnconnectedState)
            m_socket->waitForDisconnected(kConnectTimeoutMs);
    }
}

eConnect CInstanceClient::connect(const QString &name, const std::function<void()> &quiet,
                                  int quietMs)
{
    return connectWithin(name, -1, quiet, quietMs);
}

bool CInstanceClient::connectTo(const QString &name, int timeoutMs)
{
    return connectWithin(name, std::max(0, timeoutMs), {}, 0) == eConnect::Connected;
}

eConnect CInstanceClient::connectWithin(const QString &name, int timeoutMs,
                                        const std::function<void()> &quiet, int quietMs)
{
    const QByteArray path = QFile::encodeName(instanceSocketPath(name));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof(addr.sun_path))
        return eConnect::Unusable;
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return eConnect::Unusable;
    const auto fail = [fd](eConnect why) {
        ::close(fd);
        return why;
    };
    // A blocking connect waits while the server's queue is full, in slices (the socket's send
    // time limit), so that the wait can say whom it waits for and keep to a time limit.
    QElapsedTimer waited;
    waited.start();
    bool told = false;
    for (;;) {
        qint64 slice = 250;
        if (timeoutMs >= 0) {
            const qint64 left = timeoutMs - waited.elapsed();
            if (left <= 0)
                return fail(eConnect::TimedOut);
            slice = std::min(slice, left);
        }
        const timeval limit{time_t(slice / 1000), suseconds_t(slice % 1000 * 1000)};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof(addr)) == 0)
            break;
        const int e = errno;
        // The queue is full: someone listens and has not taken the connections before ours.
        // Never taken for nobody: listening in its place would make a second instance.
        if (e == EAGAIN || e == EINTR) {
            if (quiet && !told && waited.elapsed() >= quietMs) {
                told = true;
                quiet();
            }
            continue;
        }
        if (e == ECONNREFUSED || e == ENOENT)
            return fail(eConnect::NobodyListens);
        return fail(eConnect::Unusable);
    }
    const timeval none{};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &none, sizeof(none));
    m_serverUser = peerUser(fd);
    if (!isThisUser(m_serverUser))
        return fail(eConnect::OtherUser);
    if (!m_socket->setSocketDescriptor(fd))
        return fail(eConnect::Unusable);
    return eConnect::Connected;
}

int64_t CInstanceClient::serverProcess() const
{
    const qintptr fd = m_socket->socketDescriptor();
    if (fd < 0)
        return 0;
    ucred cred{};
    socklen_t size = sizeof(cred);
    if (::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0)
        return 0;
    return cred.pid;
}

bool CInstanceClient::send(const std::vector<SInstanceFrame> &frames, int timeoutMs)
{
    QByteArray bytes;
    for (const SInstanceFrame &frame : frames) {
        const QByteArray one = encodeFrame(frame);
        if (one.isEmpty())
            return false;
        bytes += one;
    }
    if (bytes.isEmpty() || m_socket->state() != QLocalSocket::ConnectedState)
        return false;
    if (m_socket->write(bytes) != bytes.size())
        return false;
    // Large payloads leave in several writes. A connection lost meanwhile is found by
    // answers(), which reads what was answered before.
    while (m_socket->bytesToWrite() > 0)
        if (!m_socket->waitForBytesWritten(timeoutMs))
            break;
    return true;
}

std::vector<uint32_t> CInstanceClient::answers(size_t count, int timeoutMs,
                                               const std::function<void()> &quiet, int quietMs)
{
    std::vector<uint32_t> answers;
    QElapsedTimer waited;
    waited.start();
    bool told = false;
    // Waits in slices, so that a wait without end still says once whom it waits for.
    const auto wait = [&](auto &&step) {
        for (;;) {
            int slice = 250;
            if (timeoutMs >= 0)
                slice =
                    int(std::min<qint64>(slice, std::max<qint64>(0, timeoutMs - waited.elapsed())));
            if (step(slice))
                return true;
            if (m_socket->state() != QLocalSocket::ConnectedState)
                return false;
            if (timeoutMs >= 0 && waited.elapsed() >= timeoutMs)
                return false;
            if (quiet && !told && waited.elapsed() >= quietMs) {
                told = true;
                quiet();
            }
        }
    };
    // What is still to go leaves first (the instance, not reading, may hold it up); an instance
    // that answers meanwhile is read on the way.
    QByteArray got;
    while (m_socket->bytesToWrite() > 0)
        if (!wait([this](int ms) { return m_socket->waitForBytesWritten(ms); }))
            break;
    while (answers.size() < count) {
        got += m_socket->readAll();
        if (got.size() >= 4) {
            answers.push_back(u32At(got, 0));
            got.remove(0, 4);
            continue;
        }
        // False once the connection is lost (and nothing is left to read), or the time ran out.
        if (!wait([this](int ms) {
                return m_socket->waitForReadyRead(ms) || m_socket->bytesAvailable() > 0;
            }) &&
            m_socket->bytesAvailable() == 0)
            break;
    }
    return answers;
}

std::vector<uint32_t> CInstanceClient::requests(const std::vector<SInstanceFrame> &frames,
                                                int timeoutMs)
{
    if (!send(frames, timeoutMs))
        return {};
    return answers(frames.size(), timeoutMs);
}

std::optional<uint32_t> CInstanceClient::request(const SInstanceFrame &frame, int timeoutMs)
{
    const std::vector<uint32_t> answers = requests({frame}, timeoutMs);
    if (answers.empty())
        return std::nullopt;
    return answers.front();
}

} // namespace instance
