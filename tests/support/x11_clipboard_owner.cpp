// Another program on the X clipboard, for the clipboard tests on a display of their own: it takes
// the CLIPBOARD selection and offers one file under one type, handed over as the test asks.
//
//   x11-clipboard-owner FILE TYPE paced PIECE_BYTES PAUSE_MS [ANNOUNCED [cover] [stuck]]
//       always piece by piece (the incremental transfer), PIECE_BYTES a piece, PAUSE_MS before
//       each: a small file whose transfer lasts as long as a large one's. ANNOUNCED, when given,
//       is the size announced (the file's own otherwise). With cover, a window covers the
//       screen once the first piece is out and goes with the second: the windows under it have
//       to repaint while the transfer goes on. With stuck, it answers no request at all while a
//       transfer is under way and never notices a requestor that goes in the middle of one (it
//       waits for it for ever), as xclip does.
//   x11-clipboard-owner FILE TYPE silent     announces TYPE and never answers a request for it
//   x11-clipboard-owner FILE TYPE mute       never answers anything, not even what it offers
//   x11-clipboard-owner FILE TYPE stalled    starts handing over piece by piece, then stops
//
// A requestor that goes in the middle of a transfer ends it; the next request is served
// (unless stuck).
// Prints "ready" once it holds the clipboard, "piece N" as piece N goes out and "cover" and
// "uncover" as the cover comes and goes; ends when another program takes the clipboard over, or
// after ten minutes. Exit 1 on bad arguments or an unreadable file, 2 without a display.
#include <xcb/xcb.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

xcb_atom_t atom(xcb_connection_t *c, const std::string &name)
{
    xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.data()), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

void notify(xcb_connection_t *c, const xcb_selection_request_event_t &req, xcb_atom_t property)
{
    xcb_selection_notify_event_t ev{};
    ev.response_type = XCB_SELECTION_NOTIFY;
    ev.time = req.time;
    ev.requestor = req.requestor;
    ev.selection = req.selection;
    ev.target = req.target;
    ev.property = property;
    xcb_send_event(c, 0, req.requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char *>(&ev));
    xcb_flush(c);
}

// One transfer piece by piece.
struct STransfer
{
    bool active = false;
    xcb_window_t requestor = XCB_NONE;
    xcb_atom_t property = XCB_NONE;
    size_t sent = 0;
    bool ended = false;                   // the empty piece is out
    bool waiting = false;                 // the requestor has not read the last piece yet
    Clock::time_point due = Clock::now(); // when the next piece goes out
};

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4)
        return 1;
    const std::string mode = argv[3];
    size_t pieceBytes = 0;
    int pauseMs = 0;
    long long announce = -1;
    bool cover = false, stuck = false;
    if (mode == "paced") {
        if (argc < 6 || argc > 9)
            return 1;
        pieceBytes = size_t(std::max(1L, std::strtol(argv[4], nullptr, 10)));
        pauseMs = int(std::max(0L, std::strtol(argv[5], nullptr, 10)));
        if (argc >= 7)
            announce = std::max(0LL, std::strtoll(argv[6], nullptr, 10));
        for (int i = 7; i < argc; ++i) {
            const std::string word = argv[i];
            if (word == "cover")
                cover = true;
            else if (word == "stuck")
                stuck = true;
            else
                return 1;
        }
    } else if (mode == "stalled") {
        pieceBytes = 1024;
    } else if (mode != "silent" && mode != "mute") {
        return 1;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in)
        return 1;
    const std::vector<char> file((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());

    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c))
        return 2;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t win = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, win, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t clipboard = atom(c, "CLIPBOARD");
    const xcb_atom_t targets = atom(c, "TARGETS");
    const xcb_atom_t incr = atom(c, "INCR");
    const xcb_atom_t type = atom(c, argv[2]);
    xcb_set_selection_owner(c, win, clipboard, XCB_CURRENT_TIME);
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr);
    const bool owns = owner && owner->owner == win;
    std::free(owner);
    if (!owns)
        return 2;
    std::printf("ready\n");
    std::fflush(stdout);

    STransfer t;
    const auto end = Clock::now() + std::chrono::minutes(10);
    int pieces = 0;
    xcb_window_t coverWindow = XCB_NONE;
    const auto showCover = [&](bool on) {
        if (on) {
            coverWindow = xcb_generate_id(c);
            const uint32_t values[] = {screen->black_pixel, 1};
            xcb_create_window(c, XCB_COPY_FROM_PARENT, coverWindow, screen->root, 0, 0,
                              screen->width_in_pixels, screen->height_in_pixels, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                              XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
            xcb_map_window(c, coverWindow);
            std::printf("cover\n");
        } else {
            xcb_destroy_window(c, coverWindow);
            coverWindow = XCB_NONE;
            std::printf("uncover\n");
        }
        std::fflush(stdout);
    };
    const auto putPiece = [&] {
        const size_t n = std::min(pieceBytes, file.size() - t.sent);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, t.requestor, t.property, type, 8, uint32_t(n),
                            file.data() + t.sent);
        t.sent += n;
        t.ended = n == 0;
        t.waiting = true;
        ++pieces;
        std::printf("piece %d\n", pieces);
        std::fflush(stdout);
        if (cover && pieces == 1)
            showCover(true);
        else if (cover && pieces == 2)
            showCover(false);
        xcb_flush(c);
    };
    while (Clock::now() < end) {
        if (t.active && !t.waiting && Clock::now() >= t.due) {
            if (t.ended || (mode == "stalled" && t.sent > 0)) {
                // Done (or stopped for good): the next request may come.
                t.active = mode == "stalled";
                if (!t.active) {
                    const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
                    xcb_change_window_attributes(c, t.requestor, XCB_CW_EVENT_MASK, &none);
                    xcb_flush(c);
                }
            } else {
                putPiece();
            }
        }
        xcb_generic_event_t *e = xcb_poll_for_event(c);
        if (!e) {
            if (xcb_connection_has_error(c))
                return 2;
            int wait = 100;
            if (t.active && !t.waiting)
                wait = int(std::clamp<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(t.due - Clock::now())
                        .count(),
                    0, 100));
            pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
            ::poll(&fd, 1, wait);
            continue;
        }
        const uint8_t kind = e->response_type & 0x7f;
        const bool requestorGone =
            (kind == XCB_DESTROY_NOTIFY &&
             reinterpret_cast<const xcb_destroy_notify_event_t *>(e)->window == t.requestor) ||
            (kind == 0 &&
             reinterpret_cast<const xcb_generic_error_t *>(e)->resource_id == t.requestor);
        if (t.active && requestorGone && !stuck) {
            // The requestor let the transfer go: the next request is served.
            t = STransfer{};
            std::free(e);
            continue;
        }
        if (kind == XCB_SELECTION_CLEAR) {
            std::free(e);
            std::printf("taken over\n");
            return 0;
        }
        if (kind == XCB_PROPERTY_NOTIFY) {
            const auto *p = reinterpret_cast<const xcb_property_notify_event_t *>(e);
            if (t.active && p->window == t.requestor && p->atom == t.property &&
                p->state == XCB_PROPERTY_DELETE && t.waiting) {
                t.waiting = false;
                // The empty piece read ends the transfer at once.
                t.due = Clock::now() + std::chrono::milliseconds(t.ended ? 0 : pauseMs);
            }
        } else if (kind == XCB_SELECTION_REQUEST) {
            const auto req = *reinterpret_cast<const xcb_selection_request_event_t *>(e);
            const xcb_atom_t property = req.property == XCB_NONE ? req.target : req.property;
            if (mode == "mute" || (stuck && t.active)) {
                // Never answers anything, not even what it offers.
            } else if (req.target == targets) {
                const xcb_atom_t list[] = {targets, type};
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, req.requestor, property,
                                    XCB_ATOM_ATOM, 32, 2, list);
                notify(c, req, property);
            } else if (req.target == type && mode == "silent") {
                // Never answered.
            } else if (req.target == type && !t.active) {
                t = STransfer{};
                t.active = true;
                t.requestor = req.requestor;
                t.property = property;
                const uint32_t events =
                    XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
                xcb_change_window_attributes(c, req.requestor, XCB_CW_EVENT_MASK, &events);
                const uint32_t size = uint32_t(announce >= 0 ? announce : file.size());
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, req.requestor, property, incr, 32, 1,
                                    &size);
                t.waiting = true; // until the requestor deletes INCR
                notify(c, req, property);
            } else {
                notify(c, req, XCB_NONE);
            }
        }
        std::free(e);
    }
    return 0;
}
