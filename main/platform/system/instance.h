// The single-instance channel: a local socket server per user through which a second start of the
// program asks the running one what it is and hands it files. Frames are little-endian:
// a request {u32 msg, u32 wParam, u32 n, n payload bytes}, an answer one u32. The server reads
// any number of requests per connection and answers each as soon as its loop runs; a payload of
// an odd length or of more than 65534 bytes, or a request still incomplete 5 s after the previous
// one, drops that connection only. A request that came whole while the loop was held is answered,
// however late; connections are served in the order they were made. The server can hold the
// requests back (they wait, unanswered, until it lets them go or closes). The client waits for its
// answers as long as the connection stays open: a busy instance is waited for, one that ended is
// not. Starts take a lock beside the socket to decide who listens. Only this user's peers are
// talked to, on either side: the socket may lie in the shared temporary folder.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLocalServer;
class QLocalSocket;
class QTimer;

namespace instance {

// The largest payload: 32767 UTF-16 units.
inline constexpr uint32_t kMaxPayload = 65534;
// How long a request may take to arrive whole.
inline constexpr int kFrameTimeoutMs = 5000;
// How long the client tries to connect.
inline constexpr int kConnectTimeoutMs = 1000;
// How long a client waits for an answer before it says whom it waits for.
inline constexpr int kQuietAnswerMs = 3000;
// A request the server takes for itself, never handed to its handler and answered 1: the place of
// the start in the order the starts were made (the payload, a little-endian u64; see CStartOrder).
inline constexpr uint32_t kOrderFrame = 0x4F524452;

struct SInstanceFrame
{
    uint32_t msg = 0;
    uint32_t wParam = 0;
    QByteArray payload;
};

// The request's bytes; empty when the payload is longer than kMaxPayload or of odd length.
QByteArray encodeFrame(const SInstanceFrame &frame);

enum class eFrameRead : uint8_t
{
    Complete,   // a request was taken off the buffer into frame
    Incomplete, // the buffer holds less than one request: wait for more
    Bad,        // the payload length is odd or too large: drop the connection
};
// Takes the first request off the front of buffer.
eFrameRead readFrame(QByteArray &buffer, SInstanceFrame &frame);

// "qZ5 Application-<uid>" in the user's private runtime folder ($XDG_RUNTIME_DIR, when set), so
// that no other user can put a socket of theirs where ours is looked for; $KAVRIN_INSTANCE_NAME
// as given when set. Read anew on every call.
QString instanceServerName();
// Where the server's socket file lies: the name itself when it is an absolute path, else the
// name in the temporary folder (as QLocalServer places it).
QString instanceSocketPath(const QString &name);

// Answers a request; called on the server's thread as the request arrives.
using FrameHandler = std::function<uint32_t(const SInstanceFrame &frame)>;

class CInstanceServer
{
  public:
    explicit CInstanceServer(FrameHandler handler);
    ~CInstanceServer();
    CInstanceServer(const CInstanceServer &) = delete;
    CInstanceServer &operator=(const CInstanceServer &) = delete;

    // Listens on name, readable and writable by this user only. A socket file left by an
    // instance that ended without closing is removed and listening tried again; the caller makes
    // sure nobody answers on it first. False when the server cannot listen.
    bool listen(const QString &name);
    // Stops listening, so that nobody reaches this server any more, and then drops the open
    // connections with the requests still unanswered; the socket file goes.
    void close();
    bool isListening() const;
    // Connections open now, and accepted since listening began.
    int connectionCount() const;
    int acceptedCount() const { return m_accepted; }

    // Held, requests are read but neither handled nor answered, and no connection's deadline runs;
    // let go, the requests waiting are answered connection by connection, in the order of the
    // places the starts sent (kOrderFrame; the connections that sent none after, in the order they
    // were made): the starts that lost an instance that went come back in whatever order, and are
    // still served in the order they were made.
    void setHeld(bool held);
    bool isHeld() const { return m_held; }
    // Requests that came whole and wait for the hold to end (a start's place not counted).
    int waitingRequests() const;

    // The starts with these places, still deciding when this server began to listen, come to it
    // (they lost the instance before it): until each has sent its place or no longer decides
    // (stillDeciding), and for at most kFrameTimeoutMs, the requests are held as by setHeld, so
    // that a start slow to come back is still served in its place.
    void awaitStarts(std::vector<uint64_t> places,
                     std::function<bool(uint64_t place)> stillDeciding);

  private:
    struct SConnection;
    void takeWaitingConnections();
    // Held by setHeld, or awaiting starts.
    bool holding() const;
    bool awaiting();
    // Serves the waiting requests by the starts' places, once nothing holds them.
    void letGoInOrder();
    void accept();
    void readFrom(SConnection &c);
    void deadlinePassed(SConnection &c);
    void drop(SConnection &c);
    bool isOpen(const SConnection *c) const;

    FrameHandler m_handler;
    std::unique_ptr<QLocalServer> m_server;
    std::vector<std::unique_ptr<SConnection>> m_connections;
    int m_accepted = 0;
    bool m_held = false;
    std::vector<uint64_t> m_awaited;
    std::function<bool(uint64_t)> m_stillDeciding;
    QElapsedTimer m_awaitingSince;
    std::unique_ptr<QTimer> m_awaitPoll;
};

// The lock the starts take to decide who listens: a kernel lock on a file, so that it goes with
// the process that held it however that ends, and a start waiting for it takes it at once.
class CInstanceLock
{
  public:
    // Waits until the lock on path is held (the file is made, this user's only, when missing).
    explicit CInstanceLock(const QString &path);
    ~CInstanceLock();
    CInstanceLock(const CInstanceLock &) = delete;
    CInstanceLock &operator=(const CInstanceLock &) = delete;

    // False when the file cannot be made or locked, or is not this user's own.
    bool isHeld() const { return m_fd >= 0; }
    void release();

  private:
    int m_fd = -1;
};

// The order the starts were made in. A start takes the next number, under the instance lock, the
// first time it asks, and keeps it while it decides (a lock on a byte of the lock file, which goes
// with the process however that ends), until it has handed its files over or become the instance.
// A start that finds nobody listening while a start with an earlier number still decides waits for
// the earliest of them and asks again: of the starts that waited on an instance that went, the
// one made first becomes the next instance, and the others hand their files to it, which serves
// them in the order of their numbers.
class CStartOrder
{
  public:
    // Opens the lock file (the one CInstanceLock locks); takes no number yet.
    explicit CStartOrder(const QString &lockPath);
    ~CStartOrder();
    CStartOrder(const CStartOrder &) = delete;
    CStartOrder &operator=(const CStartOrder &) = delete;

    // Takes the next number; the instance lock must be held. False when the file cannot be read,
    // written or locked.
    bool take();
    bool isTaken() const { return m_taken; }
    uint64_t number() const { return m_number; }
    // Whether a start that took an earlier number still decides.
    bool earlierDeciding() const;
    // Waits until the earliest start before this one that still decides has decided (with the
    // instance lock let go: it needs it to decide).
    void waitForEarliest() const;
    // The numbers after this one that starts still hold (at most a thousand).
    std::vector<uint64_t> laterDeciding() const;
    // Whether a start still holds the number (none needs to be taken here).
    bool isDeciding(uint64_t number) const;

  private:
    // The earliest number below the one given that a start still holds.
    std::optional<uint64_t> firstDeciding(uint64_t below) const;

    int m_fd = -1;
    uint64_t m_number = 0;
    bool m_taken = false;
};

// What came of a connect.
enum class eConnect : uint8_t
{
    Connected,     // to a server of this user
    NobodyListens, // no socket there, or one nobody listens on: a start may listen in its place
    OtherUser,     // another user listens there: nothing may be sent to it
    TimedOut,      // the server's queue stayed full for the time given
    Unusable,      // the socket cannot be reached (no permission, a name too long)
};

// The asking side: blocking calls with time limits, usable before any event loop runs.
class CInstanceClient
{
  public:
    CInstanceClient();
    ~CInstanceClient();
    CInstanceClient(const CInstanceClient &) = delete;
    CInstanceClient &operator=(const CInstanceClient &) = delete;

    // Connects to the server listening on name. A server whose queue of connections is full does
    // not accept for a while (it is busy or held): it is waited for, as long as it listens;
    // quiet, when given, is called once when the wait has lasted quietMs. Only a socket that is
    // not there or that nobody listens on is NobodyListens.
    eConnect connect(const QString &name, const std::function<void()> &quiet = {},
                     int quietMs = kQuietAnswerMs);
    // True when connect came to Connected within timeoutMs.
    bool connectTo(const QString &name, int timeoutMs = kConnectTimeoutMs);
    // The process that listens on the other end (as the system tells it), or 0.
    int64_t serverProcess() const;
    // The user the listener runs as, once connect has met one (-1 before).
    int64_t serverUser() const { return m_serverUser; }

    // Writes the requests in one go; waits up to timeoutMs (-1: as long as the connection stays
    // open) for the bytes to reach the system, and leaves what is still to go for answers().
    // False when a request cannot be sent (payload too long or odd) or there is no connection.
    bool send(const std::vector<SInstanceFrame> &frames, int timeoutMs = -1);
    // Takes count answers in order, waiting as long as the connection stays open (timeoutMs -1)
    // or for at most timeoutMs. quiet, when given, is called once when no answer has come for
    // quietMs. The answers that came before the connection was lost or the time ran out.
    std::vector<uint32_t> answers(size_t count, int timeoutMs = -1,
                                  const std::function<void()> &quiet = {},
                                  int quietMs = kQuietAnswerMs);
    // send and answers: the answers of the requests, none when one cannot be sent.
    std::vector<uint32_t> requests(const std::vector<SInstanceFrame> &frames, int timeoutMs = -1);
    // One request: its answer, or nothing.
    std::optional<uint32_t> request(const SInstanceFrame &frame, int timeoutMs = -1);

  private:
    eConnect connectWithin(const QString &name, int timeoutMs, const std::function<void()> &quiet,
                           int quietMs);

    std::unique_ptr<QLocalSocket> m_socket;
    int64_t m_serverUser = -1;
};

// The user at the other end of a connected local socket, or -1.
int64_t peerUser(qintptr socket);

} // namespace instance
