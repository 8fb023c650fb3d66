#include "platform/desktop/x11_selection.h"

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <poll.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace {

using Clock = CX11ClipboardTransfer::Clock;

struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
template <class T> using XcbReply = std::unique_ptr<T, FreeDeleter>;

uint8_t eventType(const xcb_generic_event_t *e)
{
    return e->response_type & 0x7f;
}

// The reply to request seq when it has come: true with reply set (null when the display answered
// with an error), false while it has not come yet. Never waits.
template <class R> bool replyCame(xcb_connection_t *c, unsigned int seq, XcbReply<R> &reply)
{
    void *got = nullptr;
    xcb_generic_error_t *error = nullptr;
    if (!xcb_poll_for_reply(c, seq, &got, &error))
        return false;
    std::free(error);
    reply.reset(static_cast<R *>(got));
    return true;
}

} // namespace

struct CX11ClipboardTransfer::SState
{
    enum class eStep
    {
        Idle,
        Atoms,  // the names of the types asked
        Stamp,  // a time of the display's asked (a change of a property of the window's own)
        Owner,  // the owner asked
        Answer, // the data asked of the owner
        Read,   // a read of the property asked
        Piece,  // the next piece awaited
        Names,  // the names of the types an owner offers asked
        Ended,
    };

    QByteArray target;
    SX11FetchLimits limits;
    std::function<bool(const QByteArray &)> enough;

    xcb_connection_t *c = nullptr;
    xcb_window_t window = XCB_NONE;
    xcb_atom_t clipboard = XCB_NONE, wanted = XCB_NONE, incr = XCB_NONE, prop = XCB_NONE;

    eStep step = eStep::Idle;
    X11Fetch result = X11Fetch::Pending;
    Clock::time_point due;   // the deadline of the step under way
    Clock::time_point whole; // the deadline of a whole transfer in pieces
    Clock::time_point answered;
    std::array<unsigned int, 4> atomRequests{};
    unsigned int request = 0; // the reply awaited
    bool pieces = false;      // a transfer in pieces
    bool firstRead = true;    // the read under way is the answer's own property
    uint32_t readOffsetWords = 0;
    int64_t pieceBytes = 0; // of the piece read so far
    int64_t receivedBytes = 0;
    // What comes is taken and dropped: the data has been handed over, or is no longer wanted,
    // while the owner goes on handing over its pieces.
    bool discard = false;
    uint32_t lastBytesAfter = 0, lastLength = 0; // of the last read
    int64_t announced = 0;
    QByteArray data;
    xcb_timestamp_t stampTime = XCB_CURRENT_TIME;
    bool targets = false;              // the types offered asked for: their names are the data
    std::vector<unsigned int> names{}; // the name requests, in the order of the types
    size_t namesDone = 0;
    QByteArray nameList;

    ~SState()
    {
        if (!c)
            return;
        if (window != XCB_NONE)
            xcb_destroy_window(c, window);
        xcb_disconnect(c);
    }

    X11Fetch end(X11Fetch how)
    {
        step = eStep::Ended;
        result = how;
        if (how != X11Fetch::Got || discard)
            data.clear();
        return how;
    }

    void waitFor(eStep next, Clock::time_point deadline)
    {
        step = next;
        due = deadline;
    }

    Clock::time_point answerDue() const { return Clock::now() + limits.patience; }

    // The deadline of the whole transfer in pieces, grown with what has come when that passes
    // what was announced.
    void growWhole()
    {
        const int64_t size = std::max(announced, receivedBytes);
        const int64_t rate = std::max<int64_t>(limits.slowestBytesPerSecond, 1);
        const std::chrono::milliseconds pace(size * 1000 / rate); // size is at most a few GiB
        whole = answered + limits.patience + pace;
    }

    bool isPropertyNews(const xcb_generic_event_t *e, uint8_t state) const
    {
        if (eventType(e) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto *p = reinterpret_cast<const xcb_property_notify_event_t *>(e);
        return p->window == window && p->atom == prop && p->state == state;
    }

    void askRead()
    {
        // A piece of at most 4 MB per reply; the server deletes the property with the read that
        // reaches its end, which tells an owner handing over pieces to put the next one.
        constexpr uint32_t kPieceWords = 1u << 20;
        request = xcb_get_property(c, 1, window, prop, XCB_GET_PROPERTY_TYPE_ANY, readOffsetWords,
                                   kPieceWords)
                      .sequence;
        xcb_flush(c);
        const Clock::time_point by = answerDue();
        waitFor(eStep::Read, pieces ? std::min(by, whole) : by);
    }

    // One event of the connection; an answer other than Pending ends the transfer.
    X11Fetch onEvent(const xcb_generic_event_t *e)
    {
        if (step == eStep::Stamp && isPropertyNews(e, XCB_PROPERTY_NEW_VALUE)) {
            const xcb_timestamp_t time =
                reinterpret_cast<const xcb_property_notify_event_t *>(e)->time;
            stampTime = time;
            request = xcb_get_selection_owner(c, clipboard).sequence;
            xcb_flush(c);
            waitFor(eStep::Owner, answerDue());
        } else if (step == eStep::Answer && eventType(e) == XCB_SELECTION_NOTIFY) {
            const auto *n = reinterpret_cast<const xcb_selection_notify_event_t *>(e);
            if (n->requestor != window || n->selection != clipboard)
                return X11Fetch::Pending;
            if (n->property == XCB_NONE)
                return end(X11Fetch::Refused);
            answered = Clock::now();
            firstRead = true;
            readOffsetWords = 0;
            askRead();
        } else if (step == eStep::Piece && isPropertyNews(e, XCB_PROPERTY_NEW_VALUE)) {
            readOffsetWords = 0;
            pieceBytes = 0;
            askRead();
        }
        return X11Fetch::Pending;
    }

    // The reply awaited has come (null: the display refused the request).
    X11Fetch onReply(void *reply)
    {
        switch (step) {
        case eStep::Owner: {
            const auto *owner = static_cast<const xcb_get_selection_owner_reply_t *>(reply);
            if (!owner || owner->owner == XCB_NONE)
                return end(X11Fetch::Refused);
            xcb_delete_property(c, window, prop);
            xcb_convert_selection(c, window, clipboard, wanted, prop, stampTime);
            xcb_flush(c);
            waitFor(eStep::Answer, answerDue());
            return X11Fetch::Pending;
        }
        case eStep::Read:
            return onRead(static_cast<const xcb_get_property_reply_t *>(reply));
        default:
            return X11Fetch::Pending;
        }
    }

    X11Fetch onRead(const xcb_get_property_reply_t *reply)
    {
        if (!reply)
            return end(pieces ? X11Fetch::NotDelivered : X11Fetch::NoDisplay);
        const int length = xcb_get_property_value_length(reply);
        if (length < 0)
            return end(X11Fetch::NotDelivered);
        const auto *value = static_cast<const char *>(xcb_get_property_value(reply));
        lastBytesAfter = reply->bytes_after;
        lastLength = uint32_t(length);
        if (firstRead && readOffsetWords == 0 && reply->type == incr) {
            // Piece by piece: the value is a lower bound of the size. Reading (and so deleting)
            // the property asked for the first piece; an empty piece ends the transfer.
            uint32_t bound = 0;
            if (length >= 4)
                std::memcpy(&bound, value, 4);
            announced = bound;
            if (announced > limits.maxBytes)
                return end(X11Fetch::TooLarge);
            pieces = true;
            firstRead = false;
            growWhole();
            waitFor(eStep::Piece, std::min(answerDue(), whole));
            return X11Fetch::Pending;
        }
        if (receivedBytes + int64_t(length) > limits.maxBytes)
            return end(X11Fetch::TooLarge);
        if (!discard)
            data.append(value, length);
        pieceBytes += length;
        receivedBytes += length;
        if (pieces)
            growWhole();
        if (!discard && enough && enough(data)) {
            if (!pieces)
                return end(X11Fetch::Got);
            // The owner hands over the rest all the same: an owner left in the middle of a
            // transfer in pieces may answer nobody again. The data is the caller's now; the
            // transfer goes on, dropping what comes, until the owner ends it.
            discard = true;
            result = X11Fetch::Got;
            nextRead();
            return X11Fetch::Got;
        }
        return nextRead();
    }

    // After a read: the rest of the property, the next piece, or the end.
    X11Fetch nextRead()
    {
        if (lastBytesAfter != 0) {
            // Every part but the last is whole words long.
            readOffsetWords += lastLength / 4;
            askRead();
            return X11Fetch::Pending;
        }
        if (!pieces || pieceBytes == 0)
            return targets ? askNames() : end(X11Fetch::Got);
        waitFor(eStep::Piece, std::min(answerDue(), whole));
        return X11Fetch::Pending;
    }

    // The list of types offered is whole: their names are asked of the display, all at once.
    X11Fetch askNames()
    {
        // An owner offers a few dozen types; a list past this is not one.
        constexpr size_t kMostTypes = 4096;
        const size_t count = std::min(size_t(data.size()) / 4, kMostTypes);
        names.resize(count);
        for (size_t i = 0; i < count; ++i) {
            xcb_atom_t atom = XCB_ATOM_NONE;
            std::memcpy(&atom, data.constData() + i * 4, 4);
            names[i] = xcb_get_atom_name(c, atom).sequence;
        }
        xcb_flush(c);
        waitFor(eStep::Names, answerDue());
        return X11Fetch::Pending;
    }

    X11Fetch onNames()
    {
        while (namesDone < names.size()) {
            XcbReply<xcb_get_atom_name_reply_t> reply;
            if (!replyCame(c, names[namesDone], reply))
                return X11Fetch::Pending;
            ++namesDone;
            if (!reply)
                continue; // an atom the display does not know: no type
            nameList.append(xcb_get_atom_name_name(reply.get()),
                            xcb_get_atom_name_name_length(reply.get()));
            nameList.append('\n');
        }
        data = std::move(nameList);
        return end(X11Fetch::Got);
    }

    X11Fetch onAtoms()
    {
        xcb_atom_t *atoms[] = {&clipboard, &wanted, &incr, &prop};
        for (size_t i = 0; i < atomRequests.size(); ++i) {
            if (atomRequests[i] == 0)
                continue;
            XcbReply<xcb_intern_atom_reply_t> reply;
            if (!replyCame(c, atomRequests[i], reply))
                return X11Fetch::Pending;
            atomRequests[i] = 0;
            if (!reply || reply->atom == XCB_ATOM_NONE)
                return end(X11Fetch::NoDisplay);
            *atoms[i] = reply->atom;
        }
        // The request carries a time of the display's, as the conventions ask: the change of a
        // property of the window's own gives one.
        xcb_change_property(c, XCB_PROP_MODE_APPEND, window, prop, XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(c);
        waitFor(eStep::Stamp, answerDue());
        return X11Fetch::Pending;
    }

    // What the step comes to when its deadline passes.
    X11Fetch onLate()
    {
        switch (step) {
        case eStep::Atoms:
        case eStep::Stamp:
        case eStep::Owner:
        case eStep::Names:
            return end(X11Fetch::NoDisplay);
        case eStep::Answer:
            return end(X11Fetch::NotDelivered);
        default:
            return end(pieces && Clock::now() >= whole ? X11Fetch::TooSlow
                                                        : X11Fetch::NotDelivered);
        }
    }

    X11Fetch advance()
    {
        if (step == eStep::Ended || step == eStep::Idle)
            return result;
        for (;;) {
            if (xcb_connection_has_error(c))
                return end(step < eStep::Answer ? X11Fetch::NoDisplay : X11Fetch::NotDelivered);
            if (step == eStep::Atoms) {
                if (onAtoms() != X11Fetch::Pending || step == eStep::Ended)
                    return result;
                if (step == eStep::Atoms)
                    break;
                continue;
            }
            if (step == eStep::Names) {
                if (onNames() == X11Fetch::Pending)
                    break;
                return result;
            }
            if (step == eStep::Owner || step == eStep::Read) {
                void *reply = nullptr;
                xcb_generic_error_t *error = nullptr;
                if (!xcb_poll_for_reply(c, request, &reply, &error))
                    break;
                std::free(error);
                const XcbReply<void> held(reply);
                if (onReply(reply) != X11Fetch::Pending)
                    return result;
                continue;
            }
            xcb_generic_event_t *e = xcb_poll_for_event(c);
            if (!e)
                break;
            // Other events are dropped: the window is the fetch's own.
            const XcbReply<xcb_generic_event_t> event(e);
            if (onEvent(event.get()) != X11Fetch::Pending)
                return result;
        }
        if (Clock::now() >= due)
            return onLate();
        return X11Fetch::Pending;
    }
};

CX11ClipboardTransfer::CX11ClipboardTransfer(QByteArray target, SX11FetchLimits limits,
                                             std::function<bool(const QByteArray &)> enough)
    : m(std::make_unique<SState>())
{
    m->target = std::move(target);
    m->limits = limits;
    m->enough = std::move(enough);
    m->targets = m->target == "TARGETS";
}

CX11ClipboardTransfer::~CX11ClipboardTransfer() = default;

X11Fetch CX11ClipboardTransfer::start()
{
    SState &s = *m;
    s.c = xcb_connect(nullptr, nullptr);
    if (!s.c || xcb_connection_has_error(s.c))
        return s.end(X11Fetch::NoDisplay);
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(s.c)).data;
    if (!screen)
        return s.end(X11Fetch::NoDisplay);
    s.window = xcb_generate_id(s.c);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(s.c, XCB_COPY_FROM_PARENT, s.window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &events);
    const QByteArray names[] = {QByteArrayLiteral("CLIPBOARD"), s.target, QByteArrayLiteral("INCR"),
                                QByteArrayLiteral("KAVRIN_CLIPBOARD_DATA")};
    for (size_t i = 0; i < s.atomRequests.size(); ++i)
        s.atomRequests[i] =
            xcb_intern_atom(s.c, 0, uint16_t(names[i].size()), names[i].constData()).sequence;
    xcb_flush(s.c);
    s.waitFor(SState::eStep::Atoms, s.answerDue());
    return X11Fetch::Pending;
}

X11Fetch CX11ClipboardTransfer::advance()
{
    return m->advance();
}

int CX11ClipboardTransfer::socket() const
{
    return m->c ? xcb_get_file_descriptor(m->c) : -1;
}

CX11ClipboardTransfer::Clock::time_point CX11ClipboardTransfer::deadline() const
{
    return m->due;
}

int64_t CX11ClipboardTransfer::announced() const
{
    return m->announced;
}

int64_t CX11ClipboardTransfer::received() const
{
    return m->receivedBytes;
}

bool CX11ClipboardTransfer::ownerHandsOver() const
{
    return m->pieces && m->step != SState::eStep::Ended && m->step != SState::eStep::Idle;
}

void CX11ClipboardTransfer::dropTheRest()
{
    m->discard = true;
    m->enough = {};
    m->data.clear();
    m->data.squeeze();
}

QByteArray &CX11ClipboardTransfer::data()
{
    return m->data;
}

X11Fetch fetchX11Clipboard(const QByteArray &target, QByteArray &data, const SX11FetchLimits &limits,
                           const std::function<bool(int64_t, int64_t)> &wait)
{
    data.clear();
    CX11ClipboardTransfer transfer(target, limits);
    X11Fetch result = transfer.start();
    if (result == X11Fetch::Pending)
        result = driveX11Transfer(transfer, wait);
    if (result == X11Fetch::Got)
        data = std::move(transfer.data());
    return result;
}

X11Fetch driveX11Transfer(CX11ClipboardTransfer &transfer,
                          const std::function<bool(int64_t, int64_t)> &wait)
{
    X11Fetch result = X11Fetch::Pending;
    const auto step = std::chrono::milliseconds(kX11FetchWaitStepMs);
    Clock::time_point nextWait = Clock::now() + step;
    while (result == X11Fetch::Pending) {
        result = transfer.advance();
        if (result != X11Fetch::Pending)
            break;
        // Data that streams in still leaves the caller its turn.
        if (wait && Clock::now() >= nextWait) {
            if (!wait(transfer.received(), transfer.announced()))
                return X11Fetch::GivenUp;
            nextWait = Clock::now() + step;
        }
        const Clock::time_point until =
            wait ? std::min(transfer.deadline(), nextWait) : transfer.deadline();
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
        pollfd fd{transfer.socket(), POLLIN, 0};
        ::poll(&fd, 1, int(std::clamp<long long>(left.count(), 0, 60'000)));
    }
    return result;
}
