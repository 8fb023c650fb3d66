#include "platform/desktop/x11_selection.h"

#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace {

using Clock = std::chrono::steady_clock;

struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
template <class T> using XcbReply = std::unique_ptr<T, FreeDeleter>;

// The connection and the hidden window that receives the data; both go with the fetch.
struct SConnection
{
    xcb_connection_t *c = nullptr;
    xcb_window_t window = XCB_NONE;
    ~SConnection()
    {
        if (!c)
            return;
        if (window != XCB_NONE)
            xcb_destroy_window(c, window);
        xcb_disconnect(c);
    }
};

xcb_atom_t internAtom(xcb_connection_t *c, const QByteArray &name)
{
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The next event that accepts takes, or null when none came before deadline or the connection
// broke. Other events are dropped: the window is the fetch's own.
template <class Accept>
XcbReply<xcb_generic_event_t> waitForEvent(xcb_connection_t *c, Clock::time_point deadline,
                                           Accept accepts)
{
    xcb_flush(c);
    for (;;) {
        while (xcb_generic_event_t *e = xcb_poll_for_event(c)) {
            XcbReply<xcb_generic_event_t> event(e);
            if (accepts(event.get()))
                return event;
        }
        if (xcb_connection_has_error(c))
            return nullptr;
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return nullptr;
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&fd, 1, int(std::min<long long>(left, 60'000)));
    }
}

uint8_t eventType(const xcb_generic_event_t *e)
{
    return e->response_type & 0x7f;
}

// Appends the whole value of prop on the window to data and deletes the property (which tells an
// owner in an incremental transfer to put the next piece). type gets the property's type and
// bytes the length read. False when the server answers nothing or data would pass maxBytes.
bool readProperty(SConnection &conn, xcb_atom_t prop, QByteArray &data, xcb_atom_t &type,
                  int64_t &bytes, int64_t maxBytes)
{
    // A piece of at most 4 MB per reply.
    constexpr uint32_t kPieceWords = 1u << 20;
    uint32_t offsetWords = 0;
    bytes = 0;
    for (;;) {
        // Deleted by the server with the read that reaches the end.
        const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            conn.c,
            xcb_get_property(conn.c, 1, conn.window, prop, XCB_GET_PROPERTY_TYPE_ANY, offsetWords,
                             kPieceWords),
            nullptr));
        if (!reply)
            return false;
        type = reply->type;
        const int length = xcb_get_property_value_length(reply.get());
        if (length < 0)
            return false;
        if (data.size() + int64_t(length) > maxBytes)
            return false;
        data.append(static_cast<const char *>(xcb_get_property_value(reply.get())), length);
        bytes += length;
        if (reply->bytes_after == 0)
            return true;
        // Every piece but the last is whole words long.
        offsetWords += uint32_t(length) / 4;
    }
}

} // namespace

X11Fetch fetchX11Clipboard(const QByteArray &target, QByteArray &data,
                           std::chrono::milliseconds patience, int64_t maxBytes)
{
    data.clear();
    SConnection conn;
    conn.c = xcb_connect(nullptr, nullptr);
    if (!conn.c || xcb_connection_has_error(conn.c))
        return X11Fetch::NoDisplay;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(conn.c)).data;
    if (!screen)
        return X11Fetch::NoDisplay;

    conn.window = xcb_generate_id(conn.c);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(conn.c, XCB_COPY_FROM_PARENT, conn.window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &events);
    const xcb_atom_t clipboard = internAtom(conn.c, "CLIPBOARD");
    const xcb_atom_t wanted = internAtom(conn.c, target);
    const xcb_atom_t incr = internAtom(conn.c, "INCR");
    const xcb_atom_t prop = internAtom(conn.c, "KAVRIN_CLIPBOARD_DATA");
    if (!clipboard || !wanted || !incr || !prop)
        return X11Fetch::NoDisplay;

    const auto isPropertyNews = [&](const xcb_generic_event_t *e, uint8_t state) {
        if (eventType(e) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto *p = reinterpret_cast<const xcb_property_notify_event_t *>(e);
        return p->window == conn.window && p->atom == prop && p->state == state;
    };

    // The request carries a time of the server's, as the conventions ask: the change of a
    // property of the window's own gives one.
    xcb_change_property(conn.c, XCB_PROP_MODE_APPEND, conn.window, prop, XCB_ATOM_STRING, 8, 0,
                        nullptr);
    const auto stamp = waitForEvent(conn.c, Clock::now() + patience, [&](auto *e) {
        return isPropertyNews(e, XCB_PROPERTY_NEW_VALUE);
    });
    if (!stamp)
        return X11Fetch::NoDisplay;
    const xcb_timestamp_t time = reinterpret_cast<xcb_property_notify_event_t *>(stamp.get())->time;

    const XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(conn.c, xcb_get_selection_owner(conn.c, clipboard), nullptr));
    if (!owner || owner->owner == XCB_NONE)
        return X11Fetch::Refused;

    xcb_delete_property(conn.c, conn.window, prop);
    xcb_convert_selection(conn.c, conn.window, clipboard, wanted, prop, time);
    const auto notified = waitForEvent(conn.c, Clock::now() + patience, [&](auto *e) {
        if (eventType(e) != XCB_SELECTION_NOTIFY)
            return false;
        const auto *n = reinterpret_cast<const xcb_selection_notify_event_t *>(e);
        return n->requestor == conn.window && n->selection == clipboard;
    });
    if (!notified)
        return X11Fetch::NotDelivered;
    if (reinterpret_cast<xcb_selection_notify_event_t *>(notified.get())->property == XCB_NONE)
        return X11Fetch::Refused;

    // A shortage lets the transfer go: the window and the connection go with the exception, and
    // the owner sees the transfer end.
    xcb_atom_t type = XCB_NONE;
    int64_t bytes = 0;
    if (!readProperty(conn, prop, data, type, bytes, maxBytes))
        return X11Fetch::NotDelivered;
    if (type != incr)
        return X11Fetch::Got;

    // Piece by piece: the value of INCR is a lower bound of the size; reading (and so deleting)
    // the property asked for the first piece. An empty piece ends the transfer.
    int64_t announced = 0;
    if (data.size() >= 4) {
        uint32_t bound = 0;
        std::memcpy(&bound, data.constData(), 4);
        announced = bound;
    }
    data.clear();
    if (announced > 0 && announced <= maxBytes)
        data.reserve(announced);
    for (;;) {
        const auto piece = waitForEvent(conn.c, Clock::now() + patience, [&](auto *e) {
            return isPropertyNews(e, XCB_PROPERTY_NEW_VALUE);
        });
        if (!piece)
            return X11Fetch::NotDelivered;
        if (!readProperty(conn, prop, data, type, bytes, maxBytes))
            return X11Fetch::NotDelivered;
        if (bytes == 0)
            return X11Fetch::Got;
    }
}
