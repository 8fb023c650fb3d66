// The clipboard of another program on an X display, fetched by the program itself.
//
// Qt's own X clipboard gives a transfer five seconds in all, however steadily the data comes: a
// picture of a few hundred megabytes from a busy program reads as nothing; and it holds the
// program while it waits. The fetch here talks to the display on a connection of its own, so Qt's
// event handling never sees its events, and it never blocks: CX11ClipboardTransfer handles what
// has come and answers, and whoever drives it waits on its socket meanwhile, doing other work
// (fetchX11Clipboard lets the caller repaint the window and the person give up; a background
// read drives it from the event loop).
//
// Every wait of a transfer is bounded:
//   - the display's answers (the names of the types, the time stamp, the owner, each read of the
//     data, the names of the types offered): patience each;
//   - the owner's answer to the request: patience;
//   - each piece of a transfer in pieces (the incremental transfer of the X clipboard conventions,
//     for large data): patience after the last one;
//   - the whole transfer in pieces: patience and the time the size the owner announced (or the
//     size handed over so far, when that is more) takes at kSlowestOwnerBytesPerSecond, counted
//     from the owner's answer. An owner that hands over a byte now and then never restarts it.
// The data grows with what arrives: the size an owner announces is only checked against the most
// the fetch takes, never reserved.
#pragma once

#include <QByteArray>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

enum class X11Fetch
{
    Pending,      // the transfer goes on (CX11ClipboardTransfer only)
    Got,          // data holds everything the owner handed over (or what enough asked for)
    Refused,      // the owner has no data of that type, or nobody owns the clipboard
    NotDelivered, // the owner did not answer, or stopped handing data over, within patience
    TooSlow,      // the whole transfer took longer than its size allows at the slowest pace
    TooLarge,     // the owner announced or handed over more than maxBytes
    GivenUp,      // the caller gave up (fetchX11Clipboard's wait answered false)
    NoDisplay,    // no X display could be reached, or it did not answer
};

// The slowest pace at which a working program hands its data over: a local one hands over
// hundreds of megabytes a second, one on a remote display a megabyte or more.
inline constexpr int64_t kSlowestOwnerBytesPerSecond = int64_t(256) << 10;

struct SX11FetchLimits
{
    // How long the display and the owner may take to answer, and the owner between two pieces.
    std::chrono::milliseconds patience{5000};
    // The most the fetch takes.
    int64_t maxBytes = int64_t(1) << 30;
    // The slowest pace a whole transfer in pieces may keep (bytes per second).
    int64_t slowestBytesPerSecond = kSlowestOwnerBytesPerSecond;
};

// One fetch of the data of type target (an X atom name such as "image/png") from the owner of the
// CLIPBOARD selection. start, then advance whenever the socket has something to read or the
// deadline has come, until it answers anything but Pending. Destroyed before its end it lets the
// transfer go (its window goes, which tells the owner). Throws std::bad_alloc when the data
// cannot be held (the transfer let go with the object).
class CX11ClipboardTransfer
{
  public:
    using Clock = std::chrono::steady_clock;
    // enough, when given, is asked after every read with the data so far: true ends the transfer
    // as Got with that much (the rest is let go). The target "TARGETS" (the types the owner
    // offers) gives their names, one a line.
    CX11ClipboardTransfer(QByteArray target, SX11FetchLimits limits,
                          std::function<bool(const QByteArray &)> enough = {});
    ~CX11ClipboardTransfer();
    CX11ClipboardTransfer(const CX11ClipboardTransfer &) = delete;
    CX11ClipboardTransfer &operator=(const CX11ClipboardTransfer &) = delete;

    // Connects and asks the display; Pending, or NoDisplay.
    X11Fetch start();
    // Handles what the display has handed over by now, never waiting; Pending while the transfer
    // goes on, then how it ended (the same answer again on later calls).
    X11Fetch advance();
    // The socket to wait on (-1 before start).
    int socket() const;
    // When advance must run even if nothing comes.
    Clock::time_point deadline() const;
    // The size the owner announced for a transfer in pieces (0: none), and the bytes so far.
    int64_t announced() const;
    int64_t received() const;
    // The data (whole once advance answered Got).
    QByteArray &data();

    // The owner is in the middle of handing over a transfer in pieces. An owner left there (the
    // transfer's window gone) may answer nobody again: such a transfer is driven to its end
    // with what comes dropped (dropTheRest) rather than let go. A transfer that enough ended
    // answers Got once and goes on so, dropping the rest; advance answers Pending meanwhile
    // and Got again at the end.
    bool ownerHandsOver() const;
    // What comes from now on is dropped, and the data so far; enough is no longer asked.
    void dropTheRest();

  private:
    struct SState;
    std::unique_ptr<SState> m;
};

// Fetches the data of type target from the owner of the CLIPBOARD selection into data, driving a
// transfer to its end. wait, when given, is called while the fetch runs, at least every
// kX11FetchWaitStepMs, with the bytes so far and the size announced (0: none): the caller does
// what must go on meanwhile (the window's events); false gives the fetch up (GivenUp). Throws
// std::bad_alloc when the data cannot be held, after letting the transfer go.
inline constexpr int kX11FetchWaitStepMs = 25;
X11Fetch fetchX11Clipboard(const QByteArray &target, QByteArray &data, const SX11FetchLimits &limits,
                           const std::function<bool(int64_t got, int64_t announced)> &wait = {});
// Drives a started transfer until advance answers anything but Pending, waiting on its socket
// and calling wait as fetchX11Clipboard does (GivenUp leaves the transfer where it is).
X11Fetch driveX11Transfer(CX11ClipboardTransfer &transfer,
                          const std::function<bool(int64_t got, int64_t announced)> &wait = {});
