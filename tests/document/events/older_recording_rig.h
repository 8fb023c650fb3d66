// Recordings of older program versions written by hand, packet by packet, and played from their
// canvas creation onto a fresh headless document as the document window plays a file: the
// recorded version comes from the stream's own application status.
#pragma once

#include "core/image/canvas.h"
#include "document/events/event_manager.h"
#include "document/events/event_packets.h"
#include "document/paper/headless_app.h"
#include "document/paper/headless_document.h"
#include "document/paper/layer_data.h"
#include "document/stroke/paper_stroke.h"
#include "document/stroke/stroke_pixel_procs.h"
#include "support/captured_messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace older_rec {

// A stream of packets written by hand.
struct OlderStream
{
    template <class T>
    OlderStream &packet(uint8_t g, uint8_t c, const T &body, const std::vector<uint8_t> &tail = {})
    {
        return raw(g, c, &body, sizeof body, tail);
    }
    OlderStream &raw(uint8_t g, uint8_t c, const void *body, size_t n,
                     const std::vector<uint8_t> &tail = {})
    {
        bytes.push_back(g);
        bytes.push_back(c);
        const auto *p = static_cast<const uint8_t *>(body);
        bytes.insert(bytes.end(), p, p + n);
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        if (g > 1)
            ++events;
        return *this;
    }
    // The application status of version major.minor (2.05 is major 2, minor 5).
    OlderStream &version(uint16_t major, uint16_t minor)
    {
        SEvAppStat st;
        st.verMajor = major;
        st.verMinor = minor;
        return packet(0, 0, st);
    }
    // The older creation packet, without flags.
    OlderStream &create(int32_t w, int32_t h)
    {
        SEvCanvasCreate c;
        c.pw = c.lw = w;
        c.ph = c.lh = h;
        return packet(2, 0, c);
    }
    OlderStream &target(uint16_t layer, uint16_t mask)
    {
        SEvTrgtObj t;
        t.layer = layer;
        t.select = mask;
        return packet(0, 8, t);
    }
    OlderStream &pair(uint8_t g, uint8_t c, uint16_t a, uint16_t b)
    {
        SEvIdxPair p;
        p.idx0 = a;
        p.idx1 = b;
        return packet(g, c, p);
    }
    std::vector<uint8_t> bytes;
    uint32_t events = 0;
};

// A document the stream was played onto, and how the replay ended.
struct OlderReplay
{
    CHeadlessPaperApp app;
    CapturedMessages messages;
    HeadlessDocument doc;
    bool started = false;
    bool finished = false; // every packet played
    QString error;         // the step that failed, with the player's message

    TPaper &paper() { return *doc.paper; }
    CEventMngr &ev() { return doc.paper->eventMngr(); }
    CLayerData &layer(int32_t i) { return *doc.paper->getLayerData(i); }
    uint32_t pixel(int32_t layerIdx, int32_t x, int32_t y)
    {
        return layer(layerIdx).imageTC->getColor(x, y);
    }
};

// Plays the whole stream from its creation, as the window does, at the newest paint level.
inline std::unique_ptr<OlderReplay> playOlder(const OlderStream &s)
{
    auto r = std::make_unique<OlderReplay>();
    TPaper &paper = r->paper();
    CEventMngr &ev = r->ev();
    startPaintModeQZ5(paper);
    EXPECT_TRUE(ev.restart());
    EXPECT_EQ(ev.writeDataEx(s.bytes.data(), uint32_t(s.bytes.size())), s.bytes.size());
    ev.setupPlayPos(uint32_t(s.bytes.size()), s.events);
    r->doc.owner.eventPlaying = true;
    setCurrentDrawWindow(&r->doc.owner);
    r->started = ev.beginPlaying(true) == eEvStartStat::ersOK;
    if (!r->started) {
        r->error = QStringLiteral("no start: ") + ev.playError;
    } else {
        for (int guard = 0; guard < 10000; ++guard) {
            if (ev.playTopPos >= ev.topEventPos) {
                r->finished = true;
                break;
            }
            const uint32_t at = ev.playTopPos;
            const eEvPlayStat st = ev.playEventSingle();
            if (st == eEvPlayStat::epsEnd) {
                r->finished = ev.playTopPos >= ev.topEventPos;
                break;
            }
            if (st != eEvPlayStat::epsContinue) {
                r->error = QStringLiteral("step at %1: %2").arg(at).arg(ev.playError);
                break;
            }
        }
    }
    r->doc.owner.eventPlaying = false;
    setCurrentDrawWindow(nullptr);
    return r;
}

} // namespace older_rec
