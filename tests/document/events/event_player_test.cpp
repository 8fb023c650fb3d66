// The event player: starting, stepping, pausing, strokes point by point, and refusals; and the
// replay rows of status, control and layer-attribute packets.
#include "core/image/canvas.h"
#include "core/image/channel.h"
#include "document/edit/canvas_ops.h"
#include "document/events/event_replay.h"
#include "document/events/image_packet.h"
#include "document/files/native_image.h"
#include "document/paper/layer_data.h"
#include "document/stroke/paper_stroke.h"
#include "document/view/composition.h"
#include "support/live_replay.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

namespace {

// Packets written by hand.
struct StreamBuilder
{
    // Copies the body as it lies in memory behind the two header bytes, so T must be a plain
    // struct whose memory layout is already the packet layout. No length is written; a reader has
    // to know the size from the group and code.
    template <class T> StreamBuilder &packet(uint8_t g, uint8_t c, const T &body)
    {
        bytes.push_back(g);
        bytes.push_back(c);
        const auto *p = reinterpret_cast<const uint8_t *>(&body);
        bytes.insert(bytes.end(), p, p + sizeof(T));
        return *this;
    }
    // Header only. It serves packets without a body, such as 2/255, and also headers whose body is
    // left out on purpose to be refused.
    StreamBuilder &bare(uint8_t g, uint8_t c)
    {
        bytes.push_back(g);
        bytes.push_back(c);
        return *this;
    }
    // The code byte of a point packet is its point count, so n has to fit in one byte. Points
    // start at (x0, 10) and go 3 right and 1 down: 16 points from x0 = 5 end at (50, 25), while 4
    // points from x0 = 60 run to x = 69, past the right edge of the 64-pixel page.
    StreamBuilder &points(uint8_t g, int n, float x0 = 5)
    {
        bytes.push_back(g);
        bytes.push_back(uint8_t(n));
        for (int i = 0; i < n; ++i) {
            const SEvStrokePoint pt{x0 + float(3 * i), 10 + float(i), 0.8f};
            const auto *p = reinterpret_cast<const uint8_t *>(&pt);
            bytes.insert(bytes.end(), p, p + sizeof pt);
        }
        return *this;
    }
    std::vector<uint8_t> bytes;
};

// A replaying two-layer document.
struct PlayerRig
{
    PlayerRig()
    {
        // EXPECT rather than ASSERT, because a fatal assertion returns from its function and
        // cannot be used in a constructor.
        EXPECT_TRUE(setupHeadlessPaper(paper(), {64, 48}, 0xFFFFFF, 2));
        EXPECT_TRUE(startPaintModeQZ5(paper()));
        // Marks the document as replaying. Tests that need a live edit or a recording on the same
        // rig clear this flag first.
        doc.owner.eventPlaying = true;
        setCurrentDrawWindow(&doc.owner);
    }
    TPaper &paper() { return *doc.paper; }
    CEventMngr &ev() { return doc.paper->eventMngr(); }
    // Loads the bytes as cnt events and begins playing them on the document as it is.
    void load(const std::vector<uint8_t> &bytes, uint32_t cnt = 1)
    {
        // Restarting first lets one rig load several streams in turn. A failed ASSERT here leaves
        // only load(), not the calling test, which then goes on with whatever state was reached.
        ASSERT_TRUE(ev().restart());
        ASSERT_EQ(ev().writeDataEx(bytes.data(), uint32_t(bytes.size())), bytes.size());
        ev().setupPlayPos(uint32_t(bytes.size()), cnt);
        ASSERT_EQ(ev().beginPlaying(false), eEvStartStat::ersOK);
        // A visible brush, as the statuses of a recording would set it.
        SPenParam prm;
        // Both renderers and the stroke get the same width and an opaque dark colour. The stroke
        // tests compare a drawn layer with that of a fresh rig, which tells them something only if
        // the dabs leave a mark.
        initPenParam(prm, 6);
        ev().playPenRender5->changePenParam(prm);
        ev().playPenRender->changePenParam(prm);
        ev().playStroke->SetPenWidth(6);
        ev().playStroke->SetDrawColor(0xFF102030);
    }
    // Returns a copy, row by row, so pixel (x, y) is at y * width + x and the result can still be
    // compared after the rig is gone.
    std::vector<uint32_t> layerPixels(int32_t idx)
    {
        const CBlockVMTC &img = *paper().getLayerData(idx)->imageTC;
        std::vector<uint32_t> v;
        for (int32_t y = 0; y < img.height(); ++y)
            for (int32_t x = 0; x < img.width(); ++x)
                v.push_back(img.getColor(x, y));
        return v;
    }

    // Declared before the document, so it is constructed first and destroyed last; the document
    // lives entirely inside the application's lifetime.
    LiveReplayApp app;
    HeadlessDocument doc;
};

// Describes the layer as it stands, so a test can change one field and know that the packet leaves
// the others alone. In the flags, 1 is visible, 2 mask protected and 4 clipped: a visible, clipped
// layer gives 5.
SEvLayerAttr attrOf(const CLayerData &ld, uint16_t idx)
{
    SEvLayerAttr a;
    a.idx = idx;
    a.mode = uint8_t(ld.mode);
    a.trans = ld.trans;
    a.flags = uint16_t((ld.visible ? 1 : 0) | (ld.maskProtected ? 2 : 0) |
                       (ld.getUnderLyrClip() ? 4 : 0));
    return a;
}

// The current version's application status.
SEvAppStat appStat()
{
    SEvAppStat st;
    // getRecordedVersion() gives major * 100 + minor, so this status reads back as 504.
    st.verMajor = 5;
    st.verMinor = 4;
    return st;
}

// An event that resamples the page to 32 x 24 and gives it the resolution dpi (information
// packet 1/18, then the change by area average).
std::vector<uint8_t> resampleWithResolution(int32_t dpi)
{
    // The value is preceded by its own byte length, 4. The designated initializer below names only
    // dpi, so len keeps its default.
    struct SInfoResolution
    {
        uint32_t len = sizeof(int32_t);
        int32_t dpi;
    };
    SEvCanvasResolution change;
    change.ver = 1;
    change.w = 32;
    change.h = 24;
    // The resolution goes ahead of the 2/9 change that uses it. The two are one event: a single
    // step plays both, or refuses both.
    return StreamBuilder().packet(1, 18, SInfoResolution{.dpi = dpi}).packet(2, 9, change).bytes;
}

} // namespace

// Covers both ways to start: from a file, where only a status comes back, and from a loaded stream
// through beginPlayingBlank, which hands the size of the canvas to a callback.
TEST(EventPlayer, AStreamMustOpenWithACanvasCreation)
{
    PlayerRig rig;
    QTemporaryDir dir;
    // A recording of an attribute change only.
    {
        // The recording lives in its own scope, so that its document is gone before the rig opens
        // the exported file.
        HeadlessDocument rec;
        ASSERT_TRUE(setupHeadlessPaper(*rec.paper, {64, 48}, 0xFFFFFF, 1));
        ASSERT_TRUE(rec.paper->eventMngr().pushEventLayerTrans(0, 7));
        ASSERT_TRUE(exportEventFile(dir.filePath("a.qe5"), *rec.paper, false, -1, -1, true));
    }
    // The file exists and can be read, but its first event is an attribute change, which gives the
    // general error. A missing file has a status of its own.
    EXPECT_EQ(rig.ev().startPlaying(dir.filePath("a.qe5")), eEvStartStat::ersErrOther);
    EXPECT_EQ(rig.ev().startPlaying(dir.filePath("none.qe5")), eEvStartStat::ersErrFile);
    EXPECT_EQ(CEventMngr::getPlayStartMessage(eEvStartStat::ersErrOther),
              QStringLiteral("何らかのエラーによりイベント再生の開始に失敗しました!"));

    // A blank start takes the creation's sizes and plays on from there.
    SEvCanvasCreate2 c;
    c.pw = 40;
    c.ph = 30;
    c.ltp = canvasFlagByte(true);
    SEvAppStat st = appStat();
    // A status may stand in front of the creation. It is read on the way, which is why the
    // recorded version is known after the start.
    const std::vector<uint8_t> bytes = StreamBuilder().packet(0, 0, st).packet(2, 8, c).bytes;
    ASSERT_TRUE(rig.ev().restart());
    rig.ev().writeDataEx(bytes.data(), uint32_t(bytes.size()));
    rig.ev().setupPlayPos(uint32_t(bytes.size()), 1);
    int32_t w = 0, h = 0;
    bool transparent = false;
    // The callback stands in for making the page; returning true accepts the size. It stores its
    // arguments by reference so they can be checked afterwards.
    EXPECT_EQ(rig.ev().beginPlayingBlank([&](int32_t pw, int32_t ph, bool t) {
        w = pw, h = ph, transparent = t;
        return true;
    }),
              eEvStartStat::ersOK);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 30);
    EXPECT_TRUE(transparent);
    // Starting has already consumed the creation as the first event, before any step was played.
    EXPECT_EQ(rig.ev().playEventCnt, 1u);
    EXPECT_EQ(rig.ev().getRecordedVersion(), 504);
}

TEST(EventPlayer, ATwentyPointStrokeIsOneStepOrTwentyPointByPoint)
{
    for (bool wait : {false, true}) {
        SCOPED_TRACE(wait ? "point by point" : "whole");
        PlayerRig rig;
        SEvStrokeTarget t{0, 0};
        StreamBuilder s;
        // Code 17 packets carry points that leave the stroke open, code 18 carries the last ones
        // and ends it. Here that is 16 + 4 = 20 points.
        s.packet(80, 0, t).points(17, 16).points(18, 4, 60);
        // A second event that changes nothing, so the progress can be checked both after the
        // stroke and at the end.
        s.packet(4, 17, attrOf(*rig.paper().getLayerData(1), 1));
        rig.load(s.bytes, 2);
        rig.ev().setPlayWait(wait);
        int steps = 0;
        // Both conditions are needed: the first keeps stepping until the stroke is counted, the
        // second until it is no longer open.
        while (rig.ev().playEventCnt < 1 || rig.ev().evEnbStat.has(enbPlayStroke)) {
            ASSERT_EQ(rig.ev().playEventSingle(), eEvPlayStat::epsContinue);
            ++steps;
            // Bounds the loop, so a player that stops advancing fails the test instead of hanging
            // it.
            ASSERT_LT(steps, 100);
        }
        // The begin packet takes no step of its own: with waiting on, 20 points are 20 steps, not
        // 21.
        EXPECT_EQ(steps, wait ? 20 : 1);
        EXPECT_NE(rig.layerPixels(0), PlayerRig().layerPixels(0));
        EXPECT_EQ(rig.ev().playEventSingle(), eEvPlayStat::epsContinue);
        EXPECT_EQ(rig.ev().playEventCnt, 2u);
        EXPECT_FLOAT_EQ(rig.ev().getPlayProgress(), 100.0f);
    }
}

// The packets of a stroke played in one step share one batch (their dabs put together, what they
// drew shown once before anything else plays): the layer and the display end as when every point
// is played and shown on its own.
TEST(EventPlayer, JoinedPointPacketsDrawWhatPointByPointDraws)
{
    const SEvStrokeTarget t{0, 0};
    struct Case
    {
        const char *name;
        // Gets the layer as an argument because the rig does not exist yet when the table is
        // built, and the attribute packet has to describe that rig's own layer.
        std::function<void(StreamBuilder &, const CLayerData &)> build;
    };
    // The cases vary what may split or end a batch: several point packets, a status in between, a
    // layer packet instead of code 18, and a second stroke whose dabs overlap the first.
    const Case cases[] = {
        {"three packets and the end",
         [&](StreamBuilder &s, const CLayerData &) {
             s.packet(80, 0, t).points(17, 16).points(17, 16, 2).points(18, 8, 9);
         }},
        {"a status between the packets",
         [&](StreamBuilder &s, const CLayerData &) {
             s.packet(80, 0, t).points(17, 16).packet(0, 0, appStat()).points(17, 16, 3);
             s.points(18, 4, 40);
         }},
        {"ended by a layer packet",
         [&](StreamBuilder &s, const CLayerData &ld) {
             s.packet(80, 0, t).points(17, 16).points(17, 10, 4);
             s.packet(4, 17, attrOf(ld, 1));
         }},
        {"two strokes over each other",
         [&](StreamBuilder &s, const CLayerData &) {
             s.packet(80, 0, t).points(17, 16).points(18, 16, 1);
             s.packet(80, 0, t).points(17, 16, 6).points(18, 3, 20);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Indexed by the bool wait: 0 is the joined run, 1 the run point by point.
        std::vector<uint32_t> layer[2], shown[2];
        for (bool wait : {false, true}) {
            PlayerRig rig;
            StreamBuilder s;
            c.build(s, *rig.paper().getLayerData(1));
            s.bare(2, 255);
            // The count is larger than the number of packets in any case (the longest has 7 with
            // the end), so it is the 2/255 packet that ends the replay.
            rig.load(s.bytes, 8);
            rig.ev().setPlayWait(wait);
            // The display starts whole, as a window's does.
            UpdateVRAM(rig.paper(), false, false);
            eEvPlayStat r = eEvPlayStat::epsContinue;
            for (int steps = 0; r == eEvPlayStat::epsContinue && steps < 1000; ++steps)
                r = rig.ev().playEventSingle();
            ASSERT_EQ(r, eEvPlayStat::epsEnd) << rig.ev().playError.toStdString();
            layer[wait] = rig.layerPixels(0);
            // The display is read without another UpdateVRAM. A refresh here would hide an area
            // that the replay itself failed to show.
            const TMTC &vram = rig.paper().vram();
            for (int32_t y = 0; y < vram.height(); ++y)
                for (int32_t x = 0; x < vram.width(); ++x)
                    shown[wait].push_back(vram.getColor(x, y));
        }
        // Without this, two runs that both drew nothing would compare equal and pass.
        EXPECT_NE(layer[0], PlayerRig().layerPixels(0));
        EXPECT_EQ(layer[0], layer[1]);
        EXPECT_EQ(shown[0], shown[1]);
    }
}

TEST(EventPlayer, PauseWaitsWithoutMoving)
{
    PlayerRig rig;
    rig.load(StreamBuilder().bare(2, 255).bytes);
    // A paused step answers epsWait and leaves the play position at 0, so the same end packet is
    // still there to be played once the pause is lifted.
    rig.ev().setPlayPause(true);
    EXPECT_EQ(rig.ev().playEventSingle(), eEvPlayStat::epsWait);
    EXPECT_EQ(rig.ev().playTopPos, 0u);
    rig.ev().setPlayPause(false);
    EXPECT_EQ(rig.ev().playEventSingle(), eEvPlayStat::epsEnd);
    EXPECT_EQ(rig.ev().curStatus, eEvStat::esEnd);
}

// The replay's stop asks to end the stroke in play first; a replay paused inside the stroke
// still ends it, or the stop was lost and the replay ran on once resumed.
TEST(EventPlayer, AStrokePausedHalfwayStillPlaysToItsEnd)
{
    // The reference: the same stroke played without a pause, compared pixel by pixel with the
    // interrupted one.
    std::vector<uint32_t> whole;
    {
        PlayerRig rig;
        rig.load(StreamBuilder()
                     .packet(80, 0, SEvStrokeTarget{0, 0})
                     .points(17, 16)
                     .points(18, 4, 60)
                     .bytes,
                 2);
        while (rig.ev().playEventCnt < 1 || rig.ev().evEnbStat.has(enbPlayStroke))
            ASSERT_EQ(rig.ev().playEventSingle(), eEvPlayStat::epsContinue);
        whole = rig.layerPixels(0);
    }
    PlayerRig rig;
    rig.load(
        StreamBuilder().packet(80, 0, SEvStrokeTarget{0, 0}).points(17, 16).points(18, 4, 60).bytes,
        2);
    rig.ev().setPlayWait(true);
    // Three of the twenty points are drawn, so the stroke is open with 17 still to come when the
    // pause is set.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(rig.ev().playEventSingle(), eEvPlayStat::epsContinue);
    ASSERT_TRUE(rig.ev().evEnbStat.has(enbPlayStroke));
    rig.ev().setPlayPause(true);
    EXPECT_EQ(rig.ev().playStrokeToEnd(), eEvPlayStat::epsContinue);
    EXPECT_FALSE(rig.ev().evEnbStat.has(enbPlayStroke));
    EXPECT_EQ(rig.layerPixels(0), whole);
    EXPECT_TRUE(rig.ev().isPlayPaused()) << "the pause itself stays";
}

TEST(EventPlayer, ALayerPacketEndsAnOpenStrokeFirst)
{
    PlayerRig rig;
    CLayerData &ld = *rig.paper().getLayerData(1);
    SEvLayerAttr a = attrOf(ld, 1);
    a.trans = 9;
    SEvStrokeTarget t{0, 0};
    // The stroke has no code 18 packet, so only the layer packet can end it. Both events are
    // finished in one step, which is why the count goes straight to 2.
    rig.load(StreamBuilder().packet(80, 0, t).points(17, 5).packet(4, 17, a).bytes, 2);
    EXPECT_EQ(rig.ev().playEventSingle(), eEvPlayStat::epsContinue);
    EXPECT_FALSE(rig.ev().evEnbStat.has(enbPlayStroke));
    EXPECT_NE(rig.layerPixels(0), PlayerRig().layerPixels(0));
    EXPECT_EQ(ld.trans, 9);
    EXPECT_EQ(rig.ev().playEventCnt, 2u);
}

TEST(EventPlayer, PointsWithoutABeginDrawOnTheActiveLayer)
{
    PlayerRig rig;
    // The checks below rest on this: layer 0 is expected to change and layer 1 to stay, which
    // holds only while layer 0 is the active one.
    ASSERT_EQ(rig.paper().ActiveLayer(), 0);
    const std::vector<uint32_t> other = rig.layerPixels(1);
    rig.load(StreamBuilder().points(18, 6).bytes);
    EXPECT_EQ(rig.ev().playEventSingle(), eEvPlayStat::epsContinue);
    EXPECT_NE(rig.layerPixels(0), PlayerRig().layerPixels(0));
    EXPECT_EQ(rig.layerPixels(1), other);
}

TEST(EventPlayer, BadPacketsFailTheStep)
{
    struct Case
    {
        const char *what;
        std::vector<uint8_t> bytes;
        // The group and code of the refused packet, written "group/code". This shows that the step
        // failed on the intended packet and not on a later one.
        const char *error;    // in playError
        const char *why = ""; // in playError too, when given
    };
    // Built by hand, since points() works out its own coordinates. The header 18, 1 announces one
    // point, so only the value of x is wrong.
    std::vector<uint8_t> nanPoint = {18, 1};
    const SEvStrokePoint nan{std::nanf(""), 4, 0.5f};
    nanPoint.insert(nanPoint.end(), reinterpret_cast<const uint8_t *>(&nan),
                    reinterpret_cast<const uint8_t *>(&nan) + sizeof nan);
    std::vector<uint8_t> farPoint = {18, 1};
    // 3e9 is finite but above 2147483647, the largest 32-bit signed integer, so it could not be
    // converted to a pixel position of that type.
    const SEvStrokePoint far{3e9f, 4, 0.5f};
    farPoint.insert(farPoint.end(), reinterpret_cast<const uint8_t *>(&far),
                    reinterpret_cast<const uint8_t *>(&far) + sizeof far);
    SEvPenSize nanSize{std::nanf(""), 1};
    SEvStrokeTarget badLayer{9, 0};
    // A small body shared by several rows; what is refused there is the code or the missing entry,
    // or, for 4/5, merging layer 0 with nothing beneath it.
    SEvIdxPair del{0, 0};
    // A status alone does not finish a step, so the rows for 0/17 add an end packet. If the status
    // were accepted, the step would return epsEnd instead of the error.
    const Case cases[] = {
        {"points of count 0", StreamBuilder().bare(17, 0).bytes, "17/0"},
        {"text without coverage", StreamBuilder().packet(13, 16, std::array<uint8_t, 54>{}).bytes,
         "13/16", "failed"},
        {"filter row without its entries", StreamBuilder().packet(32, 87, del).bytes, "32/87",
         "not played: no filter replay entry is installed"},
        {"merging the bottom layer down", StreamBuilder().packet(4, 5, del).bytes, "4/5", "failed"},
        {"unknown group", StreamBuilder().bare(99, 0).bytes, "99/0"},
        {"cut body", {4, 17, 0, 0}, "4/17"},
        {"stroke on a missing layer", StreamBuilder().packet(80, 0, badLayer).bytes, "80/0"},
        {"stroke begin of code 1", StreamBuilder().packet(80, 1, del).bytes, "80/1"},
        {"a point not a number", nanPoint, "18/1"},
        {"a point far outside", farPoint, "18/1"},
        {"a pen size not a number", StreamBuilder().packet(0, 17, nanSize).bare(2, 255).bytes,
         "0/17"},
        {"a pen minimum above 100 percent",
         StreamBuilder().packet(0, 17, SEvPenSize{5, 150}).bare(2, 255).bytes, "0/17"},
        // The page's file keeps its resolution in 16 bits: 70000 would be saved as 4464.
        {"a resolution above what the page holds", resampleWithResolution(70000), "1/18"},
        {"a resolution one above what the page holds", resampleWithResolution(65536), "1/18"},
        {"a negative resolution", resampleWithResolution(-1), "1/18"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PlayerRig rig;
        rig.load(c.bytes);
        EXPECT_EQ(rig.ev().playEventSingle(), eEvPlayStat::epsError);
        EXPECT_TRUE(rig.ev().playError.contains(QString::fromLatin1(c.error)))
            << rig.ev().playError.toStdString();
        EXPECT_TRUE(rig.ev().playError.contains(QString::fromLatin1(c.why)))
            << rig.ev().playError.toStdString();
    }
}

// A resolution the page can hold, the largest included, replays with its resampling and is what
// the page saved with it opens with; one it cannot hold leaves the page as it was.
TEST(EventPlayer, AResolutionThePageHoldsReplaysAndOpensAgainAsGiven)
{
    QTemporaryDir dir;
    for (const int32_t dpi : {0, 1, 350, kMaxPaperDpi, kMaxPaperDpi + 1}) {
        SCOPED_TRACE(dpi);
        PlayerRig rig;
        // A value that is not in the list, so a kept resolution can be told from a replayed one.
        rig.paper().m_paperDPI = 144;
        rig.load(resampleWithResolution(dpi));
        // The page must be untouched in both respects: the resolution comes before the change in
        // the stream, yet neither it nor the new size may remain after the refusal.
        if (dpi > kMaxPaperDpi) {
            EXPECT_EQ(rig.ev().playEventSingle(), eEvPlayStat::epsError);
            EXPECT_EQ(rig.paper().m_paperDPI, 144);
            EXPECT_EQ(rig.paper().m_paperSize, (sSize{64, 48}));
            continue;
        }
        ASSERT_EQ(rig.ev().playEventSingle(), eEvPlayStat::epsContinue)
            << rig.ev().playError.toStdString();
        // 0 stands for no resolution given: the page keeps its 144 but is still resampled. 350
        // replaces it.
        const int32_t held = dpi > 0 ? dpi : 144;
        EXPECT_EQ(rig.paper().m_paperSize, (sSize{32, 24}));
        EXPECT_EQ(rig.paper().m_paperDPI, held);
        const QString path = dir.filePath(QStringLiteral("page.qzi"));
        ASSERT_TRUE(saveNativeImage(path, rig.paper(), kQziLayers));
        // Loaded into a second document, so the resolution checked below can only come from the
        // file.
        HeadlessDocument back;
        uint8_t damage = 0;
        ASSERT_EQ(loadNativeImage(path, *back.paper, &damage), 0);
        EXPECT_EQ(damage, 0);
        EXPECT_EQ(back.paper->m_paperDPI, held);
    }
    // Nor does the page take one live.
    PlayerRig rig;
    // With the replay flag off this is an ordinary edit, which has to refuse the same value by
    // returning false before it touches the size.
    rig.doc.owner.eventPlaying = false;
    EXPECT_FALSE(eventEditResolutionHQ(rig.paper(), nullptr, 32, 24, 1, true, kMaxPaperDpi + 1));
    EXPECT_EQ(rig.paper().m_paperSize, (sSize{64, 48}));
}

TEST(EventPlayer, ProgressOfAnEmptyStreamIsZero)
{
    PlayerRig rig;
    rig.ev().setupPlayPos(0, 0);
    // An exact comparison with 0 also rules out a NaN from dividing by the empty count, because a
    // NaN equals nothing.
    EXPECT_EQ(rig.ev().getPlayProgress(), 0.0f);
}

TEST(ReplayHandlers, AnApplicationStatusWithExtensionFlagsStops)
{
    PlayerRig rig;
    SEvAppStat st = appStat();
    st.extFlags = 1;
    rig.load(StreamBuilder().packet(0, 0, st).bare(2, 255).bytes);
    EXPECT_EQ(rig.ev().playEventSingle(), eEvPlayStat::epsError);
    // ASSERT, because the next check indexes the list.
    ASSERT_EQ(rig.app.messages.warnings.size(), 1);
    EXPECT_EQ(rig.app.messages.warnings[0],
              QStringLiteral("eventMngr::readAppStat: extFlags version error!"));
}

TEST(ReplayHandlers, TheTargetStatus)
{
    {
        PlayerRig rig;
        // 0xFFFF in a field means leave it as it is, so layer 0 stays active and the replaying
        // stroke keeps drawing there.
        SEvTrgtObj keep{0xFFFF, 0xFFFF};
        rig.load(StreamBuilder().packet(0, 8, keep).bare(2, 255).bytes);
        EXPECT_EQ(rig.ev().playEventSingle(), eEvPlayStat::epsEnd);
        EXPECT_EQ(rig.paper().ActiveLayer(), 0);
        EXPECT_EQ(rig.ev().playStroke->m_drawLayer, 0);
    }
    {
        // Another layer is made the active one.
        PlayerRig rig;
        SEvTrgtObj other{1, 0xFFFF};
        rig.load(StreamBuilder().packet(0, 8, other).bare(2, 255).bytes);
        EXPECT_EQ(rig.ev().playEventSingle(), eEvPlayStat::epsEnd);
        EXPECT_EQ(rig.paper().ActiveLayer(), 1);
        EXPECT_EQ(rig.ev().playStroke->m_drawLayer, 1);
    }
    {
        PlayerRig rig;
        // The page has two layers, so index 7 is refused rather than limited to the last one.
        SEvTrgtObj bad{7, 0xFFFF};
        rig.load(StreamBuilder().packet(0, 8, bad).bare(2, 255).bytes);
        EXPECT_EQ(rig.ev().playEventSingle(), eEvPlayStat::epsError);
    }
}

TEST(ReplayHandlers, BeginClearsTheObjectMaps)
{
    PlayerRig rig;
    rig.load(StreamBuilder().bare(2, 254).bytes);
    // Planted after load(), so nothing but the step itself can have removed them.
    rig.ev().mapToneObj.setAt(3, 4);
    rig.ev().mapPenShapeObj.setAt(5, 6);
    EXPECT_EQ(rig.ev().playEventSingle(), eEvPlayStat::epsContinue);
    uint32_t v = 0;
    EXPECT_FALSE(rig.ev().mapToneObj.lookup(3, v));
    EXPECT_FALSE(rig.ev().mapPenShapeObj.lookup(5, v));
}

TEST(ReplayHandlers, LayerAttributesAreWrittenIntoTheLayerAndBadOnesChangeNothing)
{
    PlayerRig rig;
    CLayerData &ld = *rig.paper().getLayerData(1);
    SEvLayerAttr a = attrOf(ld, 1);
    a.mode = 5;
    a.trans = 77;
    a.flags = 1 | 4;
    // Copies of the good packet with one bad field each. The good values have been applied by the
    // time these play, so any partial write would show. Note that 0xFFFF, which means keep in the
    // target status, is no valid layer here.
    SEvLayerAttr badMode = a;
    badMode.mode = 22;
    SEvLayerAttr badLayer = a;
    badLayer.idx = 0xFFFF;
    rig.load(StreamBuilder().packet(4, 16, a).packet(4, 16, badMode).packet(4, 17, badLayer).bytes,
             3);
    EXPECT_EQ(rig.ev().playEventSingle(), eEvPlayStat::epsContinue);
    EXPECT_EQ(int(ld.mode), 5);
    EXPECT_EQ(ld.trans, 77);
    EXPECT_TRUE(ld.visible);
    EXPECT_TRUE(ld.getUnderLyrClip());
    EXPECT_EQ(rig.ev().playEventSingle(), eEvPlayStat::epsError);
    EXPECT_EQ(int(ld.mode), 5);
    // A refused packet does not advance the play position. The test moves it over the two header
    // bytes and the body to reach the third packet.
    rig.ev().playTopPos += 2 + sizeof a; // past the refused packet
    EXPECT_EQ(rig.ev().playEventSingle(), eEvPlayStat::epsError);
    EXPECT_EQ(ld.trans, 77);
}

TEST(ReplayHandlers, ImagePacketsAreCheckedBeforeAnythingIsMade)
{
    // Fills the body with 0x5A, so that bytes taken from the packet can be told from the zeros
    // filled in for missing ones.
    auto packet = [](SEvImageDesc d, uint32_t bodyBytes) {
        std::vector<uint8_t> b(sizeof d + bodyBytes, 0x5A);
        std::memcpy(b.data(), &d, sizeof d);
        return b;
    };
    // 3 x 2 pixels of 4 bytes are 24 bytes, with no header and no name, so the data length and the
    // total agree. The rows below each break one such relation.
    SEvImageDesc good;
    good.width = 3;
    good.height = 2;
    good.dataBytes = 24;
    good.total = 24;
    struct Case
    {
        const char *what;
        std::function<void(SEvImageDesc &)> spoil;
        uint32_t bodyBytes;
        bool ok;
    };
    // In the row for data beyond the image, the total and the body grow to 26 as well, so that
    // only the comparison of 25 with the image's 24 bytes can refuse it. With nameLen 4 the parts
    // need 4 + 24 = 28 bytes of a total of 24.
    const Case cases[] = {
        {"good", [](SEvImageDesc &) {}, 24, true},
        {"short data fills zero", [](SEvImageDesc &d) { d.dataBytes = 10; }, 24, true},
        {"header flag 2", [](SEvImageDesc &d) { d.hasHeader = 2; }, 24, false},
        {"24 bits", [](SEvImageDesc &d) { d.bpp = 24; }, 24, false},
        {"width 0", [](SEvImageDesc &d) { d.width = 0; }, 24, false},
        {"height 10001", [](SEvImageDesc &d) { d.height = 10001; }, 24, false},
        {"data beyond the image",
         [](SEvImageDesc &d) {
             d.dataBytes = 25;
             d.total = 26;
         },
         26, false},
        {"total beyond the packet", [](SEvImageDesc &d) { d.total = 26; }, 24, false},
        {"parts beyond total", [](SEvImageDesc &d) { d.nameLen = 4; }, 24, false},
        {"header beyond total", [](SEvImageDesc &d) { d.hasHeader = 1; }, 24, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SEvImageDesc d = good;
        c.spoil(d);
        const std::vector<uint8_t> b = packet(d, c.bodyBytes);
        SEvImagePacket out;
        EXPECT_EQ(readImagePacket(b, out), c.ok);
        EXPECT_EQ(out.image != nullptr, c.ok);
        // Ten bytes fill pixels 0 and 1 and half of pixel 2. Its two bytes land in the low half,
        // giving 0x00005A5A, and the second row is zero.
        if (c.ok && d.dataBytes == 10) {
            EXPECT_EQ(out.image->getColor(1, 0), 0x5A5A5A5Au);
            EXPECT_EQ(out.image->getColor(2, 0), 0x00005A5Au);
            EXPECT_EQ(out.image->getColor(0, 1), 0u);
        }
    }
    // A texture status keeps the image for the floor filter.
    PlayerRig rig;
    rig.load(StreamBuilder().bytes);
    std::vector<uint8_t> s = {0, 128};
    const std::vector<uint8_t> b = packet(good, 24);
    s.insert(s.end(), b.begin(), b.end());
    s.push_back(2);
    s.push_back(255);
    rig.load(s);
    EXPECT_EQ(rig.ev().playEventSingle(), eEvPlayStat::epsEnd);
    ASSERT_TRUE(rig.ev().playTC0);
    EXPECT_EQ(rig.ev().playTC0->width(), 3);
}

// The coverage packets of the seed fill (13/0): every size, offset and length of the packet is
// checked against the layer and the body, and the coverage must decompress exactly, before the
// fill paints; a refused packet leaves every layer as it was.
TEST(ReplayHandlers, CoveragePacketsAreCheckedBeforeAnythingIsPainted)
{
    // A packet taken from a real recording, so its compressed data and lengths are consistent
    // before a row spoils one of them. It keeps its two header bytes.
    std::vector<uint8_t> good;
    {
        PlayerRig rec;
        CEventMngr &ev = rec.ev();
        // The rig is set up as replaying; this pass has to record.
        rec.doc.owner.eventPlaying = false;
        ASSERT_TRUE(
            ev.startRecording(appMainStroke(), appMainToneMngrFor(rec.doc.paper.get()), 64, 64));
        TChannel ch(64, 48);
        ch.PixelFill(0);
        // The outer box fixes the coverage at 30 x 20 from (6, 5). The inner one gives it a second
        // value, so the coverage is not uniform.
        ch.fillBox(6, 5, 30, 20, 255);
        ch.fillBox(10, 9, 20, 12, 90);
        ASSERT_TRUE(
            ev.pushEventAlpha(0, rec.paper().getActiveMaskIndex(), ch, {8, 7}, 0, 0, 0, 0, 0));
        ev.walkPackets(0, ev.topEventPos, [&](const SEventPacketInfo &pk) {
            if (pk.hdr.group == 13 && pk.hdr.code == 0) {
                good.resize(2 + pk.bodyLen);
                ev.readDataEx(pk.pos, good.data(), uint32_t(good.size()));
            }
            return true;
        });
        // Ensures that a packet was found and has data behind its descriptor, which the copy and
        // the offsets below rely on.
        ASSERT_GT(good.size(), 2 + sizeof(SEvAlpha));
    }
    // Overwrites a field at its offset behind the two header bytes. The type of v decides how many
    // bytes are written, hence the casts in the rows.
    auto field = [](std::vector<uint8_t> &p, size_t ofs, auto v) {
        std::memcpy(p.data() + 2 + ofs, &v, sizeof v);
    };
    SEvAlpha head;
    std::memcpy(&head, good.data() + 2, sizeof head);
    const uint32_t packed = head.packed;
    struct Case
    {
        const char *what;
        std::function<void(std::vector<uint8_t> &)> spoil;
        bool ok;
    };
    // Box values are checked against the 64 x 48 layer: moved to x = 40, the 30 wide box would end
    // at 70. The box is four 32-bit integers, so + 4 reaches its y.
    const Case cases[] = {
        {"good", [](std::vector<uint8_t> &) {}, true},
        {"layer 9",
         [&](std::vector<uint8_t> &p) { field(p, offsetof(SEvAlpha, idx), uint16_t(9)); }, false},
        {"a mask that is not the current one",
         [&](std::vector<uint8_t> &p) { field(p, offsetof(SEvAlpha, midx), uint16_t(3)); }, false},
        {"mask add type 200",
         [&](std::vector<uint8_t> &p) { field(p, offsetof(SEvAlpha, mt), uint8_t(200)); }, false},
        {"box past the right edge",
         [&](std::vector<uint8_t> &p) { field(p, offsetof(SEvAlpha, box), int32_t(40)); }, false},
        {"box at a negative row",
         [&](std::vector<uint8_t> &p) { field(p, offsetof(SEvAlpha, box) + 4, int32_t(-1)); },
         false},
        {"bytes other than width x height",
         [&](std::vector<uint8_t> &p) {
             field(p, offsetof(SEvAlpha, bytes), uint32_t(30 * 20 + 1));
         },
         false},
        {"packed beyond the padded data",
         [&](std::vector<uint8_t> &p) {
             field(p, offsetof(SEvAlpha, packed), uint32_t(head.padded + 1));
         },
         false},
        {"packed data cut short",
         [&](std::vector<uint8_t> &p) { field(p, offsetof(SEvAlpha, packed), packed / 2); }, false},
        {"packed data garbled",
         [&](std::vector<uint8_t> &p) {
             std::fill(p.begin() + 2 + sizeof(SEvAlpha), p.end(), uint8_t(0xA5));
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PlayerRig rig;
        rig.paper().getActiveStroke()->m_drawColor = 0xFF2040C0;
        std::vector<uint8_t> p = good;
        c.spoil(p);
        p.push_back(2);
        p.push_back(255);
        rig.load(p);
        // Taken after load(), so the comparison covers just the one step.
        const std::vector<uint32_t> before0 = rig.layerPixels(0), before1 = rig.layerPixels(1);
        const eEvPlayStat r = rig.ev().playEventSingle();
        EXPECT_EQ(r, c.ok ? eEvPlayStat::epsContinue : eEvPlayStat::epsError)
            << rig.ev().playError.toStdString();
        // Works in both directions: the good packet has to change layer 0, and a refused one must
        // leave it equal to the copy.
        EXPECT_EQ(rig.layerPixels(0) != before0, c.ok);
        EXPECT_EQ(rig.layerPixels(1), before1);
    }
}
