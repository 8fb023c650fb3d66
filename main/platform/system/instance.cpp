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
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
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

} // namespace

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
    m_held = held;
    if (held)
        return;
    // In the order the connections were made: a start made earlier is served first.
    std::vector<SConnection *> order;
    for (const auto &c : m_connections)
        order.push_back(c.get());
    for (SConnection *c : order) {
        if (m_held || !isOpen(c))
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
            ++n;
    }
    return n;
}

void CInstanceServer::accept()
{
    while (QLocalSocket *s = m_server->nextPendingConnection()) {
        ++m_accepted;
        auto c = std::make_unique<SConnection>();
        c->socket.reset(s);
        s->setParent(nullptr);
        SConnection *raw = c.get();
        c->deadline.setSingleShot(true);
        QObject::connect(&c->deadline, &QTimer::timeout, s, [this, raw] { deadlinePassed(*raw); });
        QObject::connect(s, &QLocalSocket::readyRead, s, [this, raw] { readFrom(*raw); });
        QObject::connect(s, &QLocalSocket::disconnected, s, [this, raw] { drop(*raw); });
        if (!m_held)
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
    while (!m_held) {
        SInstanceFrame frame;
        const eFrameRead r = readFrame(c.buffer, frame);
        if (r == eFrameRead::Bad)
            drop(c);
        if (r != eFrameRead::Complete)
            return;
        c.deadline.start(kFrameTimeoutMs);
        ++c.answered;
        const uint32_t answer = m_handler ? m_handler(frame) : 0;
        QByteArray bytes;
        appendU32(bytes, answer);
        c.socket->write(bytes);
        c.socket->flush();
    }
}

void CInstanceServer::deadlinePassed(SConnection &c)
{
    // Held, the connection waits with its requests for as long as the hold lasts.
    if (m_held)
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

CInstanceLock::CInstanceLock(const QString &path)
{
    const QByteArray file = QFile::encodeName(path);
    const int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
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

bool CInstanceClient::connectTo(const QString &name, int timeoutMs)
{
    m_socket->connectToServer(name);
    return m_socket->waitForConnected(timeoutMs);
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
