// A new document: its first layer by procedure and transparency, its recorded creation replayed
// from the stream's own creation packet, the paper size and the canvas colour.
#include "../edit/edit_op_table.h"
#include "../edit/edit_rig.h"
#include "core/mask/mask_manager.h"
#include "document/edit/layer_undo.h"
#include "document/files/new_document.h"
#include "document/view/zoom_cache.h"
#include "platform/desktop/messages.h"
#include "support/allocation_failure.h"
#include "support/captured_messages.h"

#include <gtest/gtest.h>

namespace {

// Plays a whole recorded stream onto a fresh document, its creation included.
std::string replayFromCreation(TPaper &live, std::vector<uint8_t> bytes)
{
    // The replay target is destroyed on return, so the result leaves as text: an empty string
    // means the two documents match, and anything else names the step that failed or the first
    // difference.
    HeadlessDocument d;
    CEventMngr &ev = d.paper->eventMngr();
    // Only the event count is taken from the live stream, and it is read at the time of the call.
    // The bytes passed in must therefore be a snapshot of the stream as it stands now; an older
    // copy would be paired with a count that is too high.
    const CEventMngr &src = live.eventMngr();
    // The window starts its paint level before it replays, as it did before it recorded.
    startPaintModeQZ5(*d.paper);
    // A short write counts as a failed load, since playing a cut stream would blame the replay for
    // missing data.
    if (!ev.restart() || ev.writeDataEx(bytes.data(), uint32_t(bytes.size())) != bytes.size())
        return "no load";
    ev.setupPlayPos(uint32_t(bytes.size()), src.eventCnt);
    d.owner.eventPlaying = true;
    // The current draw window is global state. It points at the replaying owner while events play
    // and goes back to the live owner before the comparison, because this owner dies with d.
    setCurrentDrawWindow(&d.owner);
    if (ev.beginPlaying(true) != eEvStartStat::ersOK)
        return "no start: " + ev.playError.toStdString();
    // The bound ends a replay that never advances. Normal exits are the play position reaching the
    // end of the stream or a step reporting the end; whichever it is, the comparison below decides
    // the result.
    for (int guard = 0; guard < 100000; ++guard) {
        if (ev.playTopPos >= ev.topEventPos)
            break;
        const eEvPlayStat r = ev.playEventSingle();
        if (r == eEvPlayStat::epsEnd)
            break;
        if (r != eEvPlayStat::epsContinue)
            return "step failed: " + ev.playError.toStdString();
    }
    d.owner.eventPlaying = false;
    setCurrentDrawWindow(live.owner());
    return live_replay::firstDifference(live, *d.paper);
}

struct NewDoc
{
    // The draw procedure is settled before recording starts and before a test creates anything,
    // because the first layer's size, mode and fill depend on it.
    NewDoc(bool newProc = true)
    {
        if (!newProc)
            doc.paper->m_fnDraw = eDrawProc::Draw1;
        else
            startPaintModeQZ5(*doc.paper);
        setCurrentDrawWindow(&doc.owner);
        const int32_t depth = eventUndoDepth(gAppProfile->undoMax);
        recording = doc.paper->eventMngr().startRecording(
            appMainStroke(), appMainToneMngrFor(doc.paper.get()), depth, depth);
    }
    TPaper &paper() { return *doc.paper; }
    // Declared before doc so that it is built first and destroyed last: the document lives its
    // whole life under the fixed clock.
    ScopedFixedClock clock{1000};
    HeadlessDocument doc;
    // Kept as a flag because a fatal gtest assertion cannot be used in a constructor; tests that
    // need the stream assert it themselves.
    bool recording = false;
};

} // namespace

TEST(NewDocument, TheFirstLayerByProcedureAndTransparency)
{
    LiveReplayApp app;
    struct Case
    {
        const char *what;
        bool newProc, ltp;
        sSize layer;
        TLayerMode mode;
        uint32_t alpha;
    };
    // All three rows ask for a 40x24 paper and a 30x20 layer. The older procedure ignores both the
    // layer size and the transparency request: its layer takes the paper's 40x24, is opaque, and
    // has mode LM_MUL.
    const Case cases[] = {
        {"transparent", true, true, {30, 20}, TLayerMode::LM_STD, 0},
        {"opaque", true, false, {30, 20}, TLayerMode::LM_STD, 255},
        {"the older procedure", false, true, {40, 24}, TLayerMode::LM_MUL, 255},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        NewDoc n(c.newProc);
        ASSERT_TRUE(eventEditCreate(n.paper(), QStringLiteral("新規"), nullptr, 40, 24, 30, 20, 350,
                                    true, c.ltp));
        TPaper &p = n.paper();
        ASSERT_EQ(p.getLayerCount(), 1);
        const CLayerData &ld = *p.getLayerData(0);
        EXPECT_EQ(ld.imageTC->FPSZ(), c.layer);
        EXPECT_EQ(ld.mode, c.mode);
        EXPECT_EQ(ld.title, QStringLiteral("レイヤ1"));
        // Alpha is the top byte of the colour. Sampling every third pixel both ways checks 10 by 7
        // points on a 30x20 layer, and the fatal assertion stops at the first wrong one instead of
        // reporting each.
        for (int32_t y = 0; y < c.layer.y; y += 3)
            for (int32_t x = 0; x < c.layer.x; x += 3)
                ASSERT_EQ(ld.imageTC->getColor(x, y) >> 24, c.alpha);
        EXPECT_EQ(p.m_paperSize, (sSize{40, 24}));
        EXPECT_EQ(p.m_paperDPI, 350);
        EXPECT_FALSE(p.bVisCanvasCol);
        EXPECT_TRUE(p.m_ready);
        EXPECT_EQ(p.m_filename, QStringLiteral("新規"));
        EXPECT_EQ(p.ActiveLayer(), 0);
    }
}

TEST(NewDocument, TheCreationIsRecordedFirstThenTheBegin)
{
    LiveReplayApp app;
    NewDoc n;
    ASSERT_TRUE(n.recording);
    ASSERT_TRUE(EventEditCreate(n.paper(), QString(), nullptr, 32, 16, 72, false, true));
    std::vector<std::pair<int, int>> commands;
    n.paper().eventMngr().walkPackets(0, n.paper().eventMngr().topEventPos,
                                      [&](const SEventPacketInfo &pk) {
                                          // Packets of groups 0 and 1 are left out of the list, so
                                          // only the commands are compared.
                                          if (pk.hdr.group >= 2)
                                              commands.push_back({pk.hdr.group, pk.hdr.code});
                                          return true;
                                      });
    // Comparing the whole list pins the order as well as the content: a swapped, missing or
    // additional command fails.
    EXPECT_EQ(commands, (std::vector<std::pair<int, int>>{{2, 8}, {2, 254}}));
    EXPECT_EQ(n.paper().eventMngr().eventCnt, 2u);
}

TEST(NewDocument, BadSizesAreRefusedWithNothingRecorded)
{
    LiveReplayApp app;
    // Each row is paper width, paper height, layer width, layer height and resolution, with
    // exactly one value out of range, so a refusal can only come from that value.
    const std::array<std::array<int32_t, 5>, 5> bad{{{0, 10, 10, 10, 72},
                                                     {10, 10001, 10, 10, 72},
                                                     {10, 10, -1, 10, 72},
                                                     {10, 10, 10, 0, 72},
                                                     {10, 10, 10, 10, -1}}};
    for (const auto &b : bad) {
        // A fresh document for each row, so an empty stream and a layer count of zero speak for
        // this refusal alone.
        NewDoc n;
        EXPECT_FALSE(eventEditCreate(n.paper(), QString(), nullptr, b[0], b[1], b[2], b[3], b[4],
                                     false, false));
        EXPECT_EQ(n.paper().getLayerCount(), 0);
        EXPECT_EQ(n.paper().eventMngr().topEventPos, 0u);
    }
}

// A replay whose start is refused for want of memory says so: the paper's buffers (the display,
// the work image, the zoom caches) are made in a catch that answers only false, and a render whose
// canvas could not be made said that its recording did not begin with one. Every allocation of
// the start fails in turn, once and from then on.
TEST(NewDocumentOutOfMemory, AReplayStartRefusedForMemorySaysSo)
{
    using namespace allocation_failure;
    LiveReplayApp app;
    NewDoc live;
    ASSERT_TRUE(live.recording);
    ASSERT_TRUE(EventEditCreate(live.paper(), QString(), nullptr, 300, 200, 72, false, true));
    CEventMngr &src = live.paper().eventMngr();
    std::vector<uint8_t> bytes(src.topEventPos);
    ASSERT_EQ(src.readDataEx(0, bytes.data(), uint32_t(bytes.size())), bytes.size());
    // Filled by the run at position 0 and then used as the upper bound of the failing positions.
    int64_t allocations = 0;
    // Gives an empty string when the start succeeded or threw, "short" when it was refused and
    // reported as a lack of memory, and otherwise the message it gave, which the test treats as a
    // failure.
    const auto start = [&](int64_t at, eFailMode mode, bool &threw) {
        HeadlessDocument d;
        CEventMngr &ev = d.paper->eventMngr();
        startPaintModeQZ5(*d.paper);
        if (!ev.restart() || ev.writeDataEx(bytes.data(), uint32_t(bytes.size())) != bytes.size())
            return std::string("no load");
        ev.setupPlayPos(uint32_t(bytes.size()), src.eventCnt);
        d.owner.eventPlaying = true;
        setCurrentDrawWindow(&d.owner);
        const CapturedMessages quiet(false, CapturedMessages::eMemoryWarnings::deferred);
        eEvStartStat st = eEvStartStat::ersOK;
        // Armed only after the document, the stream and the message capture are in place, and
        // disarmed before any result text is built, so the count and the failures cover
        // beginPlaying alone.
        arm(at, mode);
        try {
            st = ev.beginPlaying(true);
        } catch (const std::bad_alloc &) {
            threw = true; // said by the replay's own catch
        }
        const SArmedRun run = disarm();
        if (at == 0)
            allocations = run.allocations;
        discardMemoryWarning();
        setCurrentDrawWindow(live.paper().owner());
        // A start that succeeds despite a failed allocation is accepted; only a refusal has to
        // give its reason.
        if (threw || st == eEvStartStat::ersOK)
            return std::string();
        return ev.playRanShort() ? std::string("short")
                                 : "refused, saying: " + ev.playError.toStdString();
    };
    bool threw = false;
    // This run must come first: positions count from 1, so 0 makes nothing fail, and without its
    // count the loops below would have no positions to try.
    ASSERT_EQ(start(0, eFailMode::once, threw), "");
    int refused = 0;
    for (const eFailMode mode : {eFailMode::once, eFailMode::fromThenOn})
        for (int64_t at = 1; at <= allocations; ++at) {
            threw = false;
            const std::string end = start(at, mode, threw);
            refused += end == "short";
            EXPECT_TRUE(end.empty() || end == "short")
                << "allocation " << at << " of " << allocations
                << (mode == eFailMode::once ? " failing once: " : " failing from then on: ")
                << end;
        }
    // Without at least one refusal the loops could pass without ever having tested the message.
    EXPECT_GT(refused, 0);
}

TEST(NewDocumentLiveReplay, ADocumentMadeAndEditedReplaysFromItsOwnCreation)
{
    LiveReplayApp app;
    const ScopedUndoMax limit(20);
    // The seed drives both the sizes and the choice of edits, and the trace names it when a run
    // fails.
    for (int seed = 1; seed <= liveReplayIterations(6); ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        NewDoc n;
        std::mt19937 rng{uint32_t(seed)};
        // The paper varies from 40x30 to 48x38 while the layer stays 40x30, so the two sizes often
        // differ.
        ASSERT_TRUE(eventEditCreate(n.paper(), QString(), nullptr, 40 + int32_t(rng() % 9),
                                    30 + int32_t(rng() % 9), 40, 30, 144, rng() % 2 != 0,
                                    rng() % 2 != 0));
        // Replayed once before any edit, so a fault in the creation packet shows up apart from
        // faults in the edits.
        EXPECT_EQ(replayFromCreation(n.paper(),
                                     [&] {
                                         std::vector<uint8_t> b(n.paper().eventMngr().topEventPos);
                                         n.paper().eventMngr().readDataEx(0, b.data(),
                                                                          uint32_t(b.size()));
                                         return b;
                                     }()),
                  "");
        const auto &cases = editOpCases();
        for (int step = 0; step < 12; ++step)
            cases[rng() % cases.size()].run(n.paper(), rng);
        // Read again because the edits have lengthened the stream since the first snapshot.
        std::vector<uint8_t> bytes(n.paper().eventMngr().topEventPos);
        n.paper().eventMngr().readDataEx(0, bytes.data(), uint32_t(bytes.size()));
        EXPECT_EQ(replayFromCreation(n.paper(), bytes), "");
    }
}

TEST(NewDocumentUndoRedo, TheCanvasColour)
{
    LiveReplayApp app;
    const ScopedUndoMax limit(10);
    NewDoc n;
    // A transparent layer over the canvas colour.
    ASSERT_TRUE(EventEditCreate(n.paper(), QString(), nullptr, 32, 16, 72, false, true));
    n.paper().undoMngrEx()->changeLimit(10, 10);
    // Creating the document leaves no undo step, so the colour change below is the first one.
    EXPECT_EQ(n.paper().eventMngr().getUndoCnt(), 0);
    TPaper &p = n.paper();
    const uint32_t before = p.m_canvascolor;
    ASSERT_TRUE(EventEditPC(p, 0x204060, true));
    EXPECT_EQ(p.m_canvascolor, 0x204060u);
    // The layer is transparent, so the canvas colour shows through in the display; the mask drops
    // the top byte before comparing.
    EXPECT_EQ(p.vram().getColor(5, 5) & 0xFFFFFF, 0x204060u);
    int32_t idx = 0;
    sRect rect;
    ASSERT_TRUE(eventLayerUndo(p, nullptr, idx, rect));
    EXPECT_EQ(p.m_canvascolor, before);
    ASSERT_TRUE(eventLayerRedo(p, nullptr, idx, rect));
    EXPECT_EQ(p.m_canvascolor, 0x204060u);
    // The event stream and the undo manager each keep a count, and the two must still agree after
    // an undo and a redo.
    EXPECT_EQ(p.eventMngr().getUndoCnt(), p.undoMngrEx()->getUndoCnt());
}

TEST(NewDocument, ChangingThePaperSizeResizesEverythingThatFollowsIt)
{
    LiveReplayApp app;
    HeadlessDocument d;
    TPaper &p = *d.paper;
    ASSERT_TRUE(editStart(p, 1));
    // A layer larger than the new paper keeps the work image at its size.
    const int32_t masksBefore = d.owner.maskViewCount;
    // Counters are compared with their values before the change, since setting the document up may
    // already have raised them.
    const int32_t scrollsBefore = d.owner.scrollResetCount;
    changePaperSize(p, nullptr, 80, 20);
    EXPECT_EQ(p.m_paperSize, (sSize{80, 20}));
    EXPECT_EQ(p.layerMngr().getPaperSize(), (sSize{80, 20}));
    EXPECT_EQ(p.vram().FPSZ(), (sSize{80, 20}));
    EXPECT_EQ(p.clipTempTC().FPSZ(), (sSize{80, 20}));
    // A second document set up directly at 80x20 supplies the expected zoom cache sizes, so the
    // test does not repeat how they are worked out.
    HeadlessDocument sized;
    ASSERT_TRUE(setupHeadlessPaper(*sized.paper, {80, 20}, 0xFFFFFF, 1));
    for (int32_t i = 0; i < TPaper::kZoomCacheCount; ++i)
        EXPECT_EQ(p.zoomCache(i).FPSZ(), sized.paper->zoomCache(i).FPSZ()) << i;
    EXPECT_GE(d.flow().image().width(), 48);
    EXPECT_GT(d.owner.maskViewCount, masksBefore);
    // The scroll is reset exactly once, whereas the mask view may be refreshed more than once.
    EXPECT_EQ(d.owner.scrollResetCount, scrollsBefore + 1);
}
