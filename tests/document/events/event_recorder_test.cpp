/*
 * Drives the event recorder through its push calls and checks what they leave behind: the byte
 * stream, the undo ring and the cache of statuses. Most tests record an opening, note the end of
 * the stream, push something and read the packets from that offset on. A push writes the statuses
 * that changed and then its command, so the packets a test expects depend on what earlier pushes
 * have put in the cache. Refused memory is brought about by moving the stream's end close to its
 * limit and exchanging the segment allocator, which the test has to put back afterwards.
 */
#include "core/image/display_canvas.h"
#include "document/events/event_manager.h"
#include "document/events/event_record_guard.h"
#include "document/events/recorder_rig.h"
#include "document/paper/layer_data.h"
#include "document/paper/layer_header.h"
#include "platform/codec/block_compress.h"
#include "support/packed_value.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <QFile>
#include <functional>
#include <new>

namespace {

using H = SEventHdr;

const char *goldenPath()
{
    // Joined at compile time, so the macro has to expand to a string literal.
    return KAVRIN_TEST_DATA "/events/recorder_golden.bin";
}

// ---- A whole recording, byte for byte ----

TEST(EventRecorder, AFixedRecordingEqualsItsGolden)
{
    RecorderRig rig;
    // Three different bytes, so that the check of B, G and R below would notice a swapped order.
    rig.paper().m_canvascolor = 0xF0E0D0;
    rig.stroke.m_bgCol = 0x00FFFFFF;
    rig.recordOpening();
    ASSERT_TRUE(rig.recordStroke(17));

    // The three events are the creation 2/8, the begin 2/254 and the stroke. The statuses in front
    // of a command belong to its event and are not counted. 17 points give a full packet of 16 and
    // a last one of 1.
    const std::vector<H> expected = {
        {0, 0},  {2, 8}, // control, creation
        {0, 2},  {0, 3},   {0, 4},  {0, 5},  {0, 8},  {0, 12}, {1, 17}, {2, 254}, // basic, begin
        {0, 8},  {0, 16}, // stroke: basic, pen
        {0, 64}, {0, 65},  {0, 66}, {0, 67}, {0, 68}, {0, 69}, {0, 70}, {0, 71}, // version-5 set
        {80, 0}, {17, 16}, {18, 1}};
    EXPECT_EQ(rig.headers(), expected);
    EXPECT_EQ(rig.ev().eventCnt, 3u);
    // topEventPos is the end of the last finished event and curLength the end of the bytes
    // written. They are equal when no partial event is left over.
    EXPECT_EQ(rig.ev().topEventPos, rig.ev().curLength);

    const std::vector<uint8_t> got = rig.bytes();
    // With the variable set, the golden is rewritten from the present recording before it is read
    // back, so the comparison then checks only that the file was written. The inner scope closes
    // the file before it is opened again.
    if (qEnvironmentVariableIsSet("KAVRIN_UPDATE_GOLDEN")) {
        QFile out(goldenPath());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(reinterpret_cast<const char *>(got.data()), qint64(got.size()));
    }
    QFile f(goldenPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray golden = f.readAll();
    // The sizes have to agree first, or memcmp would read past the shorter buffer.
    ASSERT_EQ(size_t(golden.size()), got.size());
    EXPECT_EQ(std::memcmp(golden.constData(), got.data(), got.size()), 0);

    // The pieces a replay depends on.
    SEvAppStat app;
    ASSERT_TRUE(readEventRecord(rig.body({0, 0}), app));
    EXPECT_EQ(valueOf(app.verMajor), 5);
    EXPECT_EQ(valueOf(app.verMinor), 105);
    // 5 * 100 + 105 = 605.
    EXPECT_EQ(rig.ev().getRecordedVersion(), 605);
    SEvPaperColor pc;
    ASSERT_TRUE(readEventRecord(rig.body({0, 2}), pc));
    EXPECT_EQ(pc.color.B, 0xD0);
    EXPECT_EQ(pc.color.G, 0xE0);
    EXPECT_EQ(pc.color.R, 0xF0);
    const std::vector<uint8_t> info = rig.body({1, 17});
    ASSERT_EQ(info.size(), 20u);
    SSystemTime t;
    // The time follows four leading bytes of the body.
    std::memcpy(&t, info.data() + 4, sizeof t);
    EXPECT_EQ(t, recorderTestTime());
}

TEST(EventRecorder, ANewDocumentRecordsFromItsCreation)
{
    // Set before the document is made, because the ring gets its size then: 10 + 34 = 44 places in
    // either direction.
    ScopedUndoMax undo(10);
    HeadlessDocument doc;
    CEventMngr &ev = doc.paper->eventMngr();
    EXPECT_TRUE(ev.isRecording());
    EXPECT_EQ(ev.evTopTable.backMax, 44);
    EXPECT_EQ(ev.evTopTable.foreMax, 44);
    EXPECT_EQ(ev.curLength, 14u); // the application status, not yet part of an event
    EXPECT_EQ(ev.eventCnt, 0u);
}

// ---- Strokes ----

TEST(EventRecorder, StrokePointsArePackedSixteenToAPacket)
{
    struct Case
    {
        int points;
        std::vector<H> tail;
    };
    // A packet is closed as code 17 only when another point follows it. Exactly 16 points
    // therefore give a single 18/16, with no empty packet behind it, and 33 give 16 + 16 + 1.
    const Case cases[] = {
        {1, {{80, 0}, {18, 1}}},
        {16, {{80, 0}, {18, 16}}},
        {17, {{80, 0}, {17, 16}, {18, 1}}},
        {33, {{80, 0}, {17, 16}, {17, 16}, {18, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.points);
        RecorderRig rig;
        rig.recordOpening();
        const uint32_t before = rig.ev().curLength;
        ASSERT_TRUE(rig.recordStroke(c.points));
        std::vector<H> strokePackets;
        // Group 0 holds the statuses, which vary with the cache; only the packets of the stroke
        // itself are compared.
        for (const H &h : rig.headers(before))
            if (h.group != 0)
                strokePackets.push_back(h);
        EXPECT_EQ(strokePackets, c.tail);
        EXPECT_FALSE(rig.ev().isStroking());
        // The points come back in order.
        const std::vector<uint8_t> last = rig.body({18, uint8_t(c.tail.back().code)}, before);
        SEvStrokePoint p;
        // The last point sits at the end of the last packet, whatever the count.
        std::memcpy(&p, last.data() + last.size() - sizeof p, sizeof p);
        // x grows by 1 from 3, so the 17th point is at 19.
        EXPECT_EQ(valueOf(p.x), 3.0f + float(c.points - 1));
    }
}

TEST(EventRecorder, StrokeBeginByPaintLevelAndShape)
{
    struct Case
    {
        ePaintLevel level;
        bool shape;
        uint8_t group;
    };
    using enum ePaintLevel;
    // The paint level chooses the group, and drawing a shape adds 1 to it.
    const Case cases[] = {
        {PAINT_LEVEL_qZ2, false, 23}, {PAINT_LEVEL_qZ2, true, 24},  {PAINT_LEVEL_qZ4, false, 48},
        {PAINT_LEVEL_qZ4, true, 49},  {PAINT_LEVEL_qZ5, false, 80}, {PAINT_LEVEL_qZ5, true, 81},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.group));
        RecorderRig rig;
        rig.recordOpening();
        rig.paper().actPaintLevel = c.level;
        rig.stroke.m_bDrawShape = c.shape;
        rig.stroke.m_drawLayer = 1;
        const uint32_t before = rig.ev().curLength;
        ASSERT_TRUE(rig.recordStroke(2));
        const std::vector<uint8_t> target = rig.body({c.group, 0}, before);
        ASSERT_EQ(target.size(), 4u);
        EXPECT_EQ(target[0], 1); // the stroke's drawing layer
        // The pen set of the level, after the basic set.
        const std::vector<H> hs = rig.headers(before);
        auto has = [&](H h) { return std::find(hs.begin(), hs.end(), h) != hs.end(); };
        // Status codes 13, 48 and 64 mark the pen sets of the three levels. Testing both presence
        // and absence shows that a stroke does not carry the set of another level.
        EXPECT_EQ(has({0, 13}), c.level == PAINT_LEVEL_qZ2);
        EXPECT_EQ(has({0, 48}), c.level == PAINT_LEVEL_qZ4);
        EXPECT_EQ(has({0, 64}), c.level == PAINT_LEVEL_qZ5);
    }
}

TEST(EventRecorder, TheOldestPaintLevelIsNotRecorded)
{
    RecorderRig rig;
    rig.recordOpening();
    rig.paper().actPaintLevel = ePaintLevel::PAINT_LEVEL_qZ1;
    // Compared as a whole afterwards: a refused stroke must not leave even the statuses that would
    // have gone in front of it.
    const std::vector<uint8_t> before = rig.bytes();
    EXPECT_FALSE(rig.ev().pushEventStrokeBegin(1, 1, 1));
    EXPECT_FALSE(rig.ev().pushEventStrokeAdd(2, 2, 1));
    EXPECT_FALSE(rig.ev().pushEventStrokeEnd());
    EXPECT_EQ(rig.bytes(), before);
    EXPECT_TRUE(rig.ev().isRecording());
}

// ---- Statuses ----

TEST(EventRecorder, AnUnchangedStatusIsWrittenOnceButTheTargetEveryTime)
{
    RecorderRig rig;
    rig.recordOpening();
    const uint32_t from = rig.ev().curLength;
    rig.paper().m_canvascolor = 0x102030;
    ASSERT_TRUE(rig.ev().pushEventPaperColor(0x102030));
    ASSERT_TRUE(rig.ev().pushEventPaperColor(0x102030));
    ASSERT_TRUE(rig.ev().pushEventLayerCmd(1, 0, 2));
    // The second push finds the colour unchanged in the cache and leaves it out. The target 0/8 is
    // written for all three commands regardless.
    EXPECT_EQ(rig.count({0, 2}, from), 1);
    EXPECT_EQ(rig.count({0, 8}, from), 3);
    EXPECT_EQ(rig.count({2, 1}, from), 2);
    // Every set is the target followed by its command: nothing else changed.
    const std::vector<H> expected = {{0, 2}, {0, 8}, {2, 1}, {0, 8}, {2, 1}, {0, 8}, {4, 2}};
    EXPECT_EQ(rig.headers(from), expected);
}

TEST(EventRecorder, StatusSetsKeepTheirOrder)
{
    RecorderRig rig;
    // Starting afresh empties the stream and the cache. After an opening, statuses already cached
    // would be missing from the list.
    rig.ev().stopRecording();
    ASSERT_TRUE(rig.ev().startRecording(&rig.stroke, &rig.tones, 8, 8));
    // These settings bring in packets that the golden recording lacks, such as 0/36, 0/40 and
    // 0/75, so that their places in the order are fixed as well.
    rig.stroke.m_bUseTone = true;
    rig.stroke.m_bUseGradation = true;
    rig.useImageNib();
    // The all set at each level: basic (with tone and stops), level 1, version 4, version 5.
    ASSERT_TRUE(rig.ev().pushEventFilter0(0, 0, 0));
    const std::vector<H> expected = {{0, 0},  {0, 2},  {0, 3},  {0, 4},  {0, 5},  {0, 8},  {0, 12},
                                     {0, 36}, {0, 40}, {0, 13}, {0, 16}, {0, 17}, {0, 18}, {0, 48},
                                     {0, 50}, {0, 52}, {0, 53}, {0, 44}, {0, 56}, {0, 57}, {0, 58},
                                     {0, 60}, {0, 64}, {0, 65}, {0, 66}, {0, 67}, {0, 75}, {0, 68},
                                     {0, 69}, {0, 70}, {0, 71}, {32, 0}};
    EXPECT_EQ(rig.headers(), expected);
}

// ---- Failures ----

bool failingSegmentAlloc(MemPtr &, size_t)
{
    // Reports the lack of memory through its return value and leaves the pointer alone.
    // throwingSegmentAlloc reports it by an exception instead.
    return false;
}

// Moves the end of the stream to 'left' bytes before the end of the last segment, so that the
// next packet longer than that needs a segment.
void nearSegmentEnd(CEventMngr &ev, uint32_t left)
{
    // Both ends move together, so the recorder sees no partial event. The skipped bytes hold no
    // packets; a test must read from the new end and not walk the stream from 0.
    ev.curLength = ev.topEventPos = ev.limitLen - left;
}

TEST(EventRecorder, AStatusWriteMemoryRefusesLeavesTheStreamAndCacheAndRecordingGoesOn)
{
    RecorderRig rig;
    rig.recordOpening();
    rig.paper().m_canvascolor = 0x123456;
    nearSegmentEnd(rig.ev(), 3); // the 6-byte status 2 does not fit
    const uint32_t at = rig.ev().curLength;
    SEvPaperColor cached;
    ASSERT_TRUE(rig.ev().getStatusValue(enbPaperColor, cached));
    // The allocator is shared beyond this rig, so the previous one is put back right after the
    // push, before any check that could leave the test.
    const fptrEventSegAlloc prev = setEventSegmentAllocator(failingSegmentAlloc);
    EXPECT_FALSE(rig.ev().pushEventPaperColor(0x123456));
    setEventSegmentAllocator(prev);
    EXPECT_EQ(rig.ev().curLength, at);
    EXPECT_EQ(rig.ev().segmentCount(), 1u);
    EXPECT_TRUE(rig.ev().isRecording());
    EXPECT_EQ(rig.ev().packetsRefusedForMemory(), 1u);
    SEvPaperColor after;
    ASSERT_TRUE(rig.ev().getStatusValue(enbPaperColor, after));
    // The cache may change only once the bytes are written. If it already held the new colour, the
    // next push would take it as recorded and the stream would lack it.
    EXPECT_EQ(std::memcmp(&after, &cached, sizeof after), 0); // the old colour is still cached
    EXPECT_EQ(rig.messages.warnings,
              QStringList{QStringLiteral("メモリ不足のため実行できませんでした！")});
    // With memory back the same push records the colour.
    ASSERT_TRUE(rig.ev().pushEventPaperColor(0x123456));
    EXPECT_EQ(rig.count({0, 2}, at), 1);
}

// Offsets are 32-bit: a stream at its bound cannot take another byte, and recording stops for
// good with its own words.
TEST(EventRecorder, AStreamAtItsBoundStopsRecording)
{
    RecorderRig rig;
    rig.recordOpening();
    // Fills the status cache and leaves a normal event behind; the stream's real end is saved
    // next.
    ASSERT_TRUE(rig.ev().pushEventLayerCmd(1, 0, 2));
    const uint32_t limit = rig.ev().limitLen;
    const uint32_t at = rig.ev().curLength;
    // The stream seems to end a byte before a segment that would pass 2^32: every write needs
    // that segment.
    const uint32_t bound = UINT32_MAX - rig.ev().unitLen + 2;
    // bound + unitLen is 2^32 + 1, so a further segment would pass what a 32-bit offset can
    // address. One free byte is left, and even the smallest packet header takes two.
    rig.ev().curLength = rig.ev().topEventPos = bound - 1;
    rig.ev().limitLen = bound;
    EXPECT_FALSE(rig.ev().pushEventLayerCmd(1, 0, 2));
    EXPECT_EQ(rig.ev().curLength, bound - 1);
    // The real limits go back before anything else uses the stream, since no segment lies under
    // the invented offsets.
    rig.ev().limitLen = limit;
    rig.ev().curLength = rig.ev().topEventPos = at;
    // Unlike refused memory, this ends the recording: the status falls back to esNothing, the
    // memory counter stays at 0 and another message is shown.
    EXPECT_EQ(rig.ev().curStatus, eEvStat::esNothing);
    EXPECT_EQ(rig.ev().packetsRefusedForMemory(), 0u);
    EXPECT_EQ(rig.messages.warnings,
              QStringList{QString::fromUtf16(
                  u"イベント記録中に例外が発生しました!\r以降のイベント記録は停止します...")});
}

bool throwingSegmentAlloc(MemPtr &, size_t)
{
    // The recorder has to catch this itself; the test expects the push to return false and the
    // recording to go on.
    throw std::bad_alloc();
}

TEST(EventRecorder, ACommandWriteMemoryRefusesDropsThePartialPacket)
{
    for (fptrEventSegAlloc failing : {&failingSegmentAlloc, &throwingSegmentAlloc}) {
        SCOPED_TRACE(failing == &failingSegmentAlloc ? "no memory" : "exception");
        // A fresh rig for either kind of failure, so that the first one's leftovers cannot affect
        // the second.
        RecorderRig rig;
        rig.recordOpening();
        ASSERT_TRUE(rig.ev().pushEventLayerCmd(1, 0, 2)); // every status is now cached
        const uint32_t events = rig.ev().eventCnt;
        // The target status (6 bytes) fits, the command (6 bytes) does not.
        nearSegmentEnd(rig.ev(), 9);
        const uint32_t at = rig.ev().curLength;
        const fptrEventSegAlloc prev = setEventSegmentAllocator(failing);
        EXPECT_FALSE(rig.ev().pushEventLayerCmd(1, 0, 2));
        setEventSegmentAllocator(prev);
        EXPECT_EQ(rig.headers(at), (std::vector<H>{{0, 8}})); // the status before it stays
        EXPECT_EQ(rig.ev().curLength, at + 6);
        // The finished end stays at the old place although the status behind it is kept. Those 6
        // bytes become the start of the next event that succeeds.
        EXPECT_EQ(rig.ev().topEventPos, at);
        EXPECT_EQ(rig.ev().eventCnt, events);
        EXPECT_TRUE(rig.ev().isRecording());
        EXPECT_EQ(rig.messages.warnings.size(), 1);
        // The next command finds room and is recorded whole.
        ASSERT_TRUE(rig.ev().pushEventLayerCmd(1, 0, 2));
        EXPECT_EQ(rig.ev().eventCnt, events + 1);
    }
}

TEST(EventRecorder, RefusedCodesWriteNothingAndRecordingGoesOn)
{
    RecorderRig rig;
    rig.recordOpening();
    const std::vector<uint8_t> before = rig.bytes();
    TChannel ch(4, 4);
    // Fully covered, so the alpha pushes that use it are refused for their codes and not for want
    // of coverage.
    ch.PixelFill(255);
    EXPECT_FALSE(rig.ev().pushEventLayerCmd(0, 1, 6));
    EXPECT_FALSE(rig.ev().pushEventLayerCmdEx(0, 1, 0, 0, 11));
    EXPECT_FALSE(rig.ev().pushEventAlphaEx(0, 0, ch, {}, {}, {4, 4}, 0, 0, 0, 0, 0));
    EXPECT_FALSE(rig.ev().pushEventAlpha(0, 0, ch, {}, 0, 0, 0, 0, 2));
    EXPECT_FALSE(rig.ev().pushEventSelectCmd(0, 0, 12));
    EXPECT_FALSE(rig.ev().pushEventGlobalCmd(1));
    EXPECT_FALSE(rig.ev().pushEventFilter0(0, 0, 2));
    EXPECT_FALSE(rig.ev().pushEventFillCmd(0, {}, 0, 0, 0, 0, 6, 0));
    EXPECT_FALSE(rig.ev().pushEventLayerFreeTransform({}, {}, {}, {}, false, 58));
    TChannel empty(4, 4);
    empty.PixelFill(0);
    EXPECT_FALSE(rig.ev().pushEventAlpha(0, 0, empty, {}, 0, 0, 0, 0, 0)); // nothing covered
    const std::vector<uint8_t> colourMask(28, 1);
    EXPECT_FALSE(rig.ev().pushEventAlphaColorRange(0, 0, colourMask, empty, 0)); // not even 136
    EXPECT_EQ(rig.bytes(), before);
    EXPECT_TRUE(rig.ev().isRecording());
    // A refused code is not an error for the user: the push returns false and shows nothing.
    EXPECT_TRUE(rig.messages.warnings.isEmpty());
}

TEST(EventRecorder, NotRecordingWritesNothing)
{
    RecorderRig rig;
    // Stopping leaves an empty stream, and the length of 0 at the end shows that none of the calls
    // below adds to it, whichever answer it gives.
    rig.ev().stopRecording();
    EXPECT_FALSE(rig.ev().isRecording());
    // These four answer true, as a document not recording expects of them.
    EXPECT_TRUE(rig.ev().pushEventBegin());
    EXPECT_TRUE(rig.ev().pushEventCreatePaper(1, 1, 1, 1));
    EXPECT_TRUE(rig.ev().pushEventCreatePaperEx(1, 1, 1, 1, 72, true, true));
    EXPECT_TRUE(rig.ev().pushEventLayerLink(64, 0, 1));
    EXPECT_FALSE(rig.ev().pushEventPaperColor(1));
    EXPECT_FALSE(rig.ev().pushEventStrokeBegin(1, 1, 1));
    EXPECT_TRUE(rig.ev().writeBasicStatus());
    EXPECT_EQ(rig.ev().curLength, 0u);
}

// ---- The end packet, the guard and withdrawing ----

TEST(EventRecorder, RemovingTheEndPacketRestoresTheStream)
{
    RecorderRig rig;
    rig.recordOpening();
    ASSERT_TRUE(rig.recordStroke(3));
    const std::vector<uint8_t> before = rig.bytes();
    const uint32_t events = rig.ev().eventCnt;
    // Refused while the last packet is not an end packet; otherwise the call would cut into a real
    // event.
    EXPECT_FALSE(rig.ev().removeEventFin()); // no end packet yet
    ASSERT_TRUE(rig.ev().pushEventFin());
    EXPECT_EQ(rig.ev().curStatus, eEvStat::esEnd);
    EXPECT_FALSE(rig.ev().pushEventPaperColor(1)); // ended: nothing records
    ASSERT_TRUE(rig.ev().removeEventFin());
    // Bytes, count and status all return, so recording can go on as if the end had not been
    // written.
    EXPECT_EQ(rig.bytes(), before);
    EXPECT_EQ(rig.ev().eventCnt, events);
    EXPECT_EQ(rig.ev().curStatus, eEvStat::esRecording);
    // One end packet allows one removal.
    EXPECT_FALSE(rig.ev().removeEventFin());
}

// What a guard must put back.
struct RecorderState
{
    std::vector<uint8_t> bytes;
    uint32_t curLength, topEventPos, eventCnt;
    int32_t backCnt, foreCnt;
    uint32_t top;
    SEvEnbSet enb;
    // The cached values belong to the state as well: with only the bytes put back, later pushes
    // would leave out statuses that the stream no longer holds.
    std::array<std::vector<uint8_t>, kEvValueCount> values;
    int32_t tones, nibs;

    static RecorderState of(RecorderRig &rig)
    {
        CEventMngr &ev = rig.ev();
        // The values are matched to the members by position, so a new member needs its value at
        // the same place here.
        return {rig.bytes(),
                ev.curLength,
                ev.topEventPos,
                ev.eventCnt,
                ev.evTopTable.backCnt,
                ev.evTopTable.foreCnt,
                ev.evTopTable.getTopValue(),
                ev.evEnbStat,
                ev.statusValues,
                ev.mapToneObj.getCount(),
                ev.mapPenShapeObj.getCount()};
    }
    // The defaulted comparison takes in each member, so a field added above is checked without
    // further work.
    friend bool operator==(const RecorderState &, const RecorderState &) = default;
};

TEST(EventRecorder, AnUncommittedGuardWithdrawsACommandAndAStroke)
{
    for (int overStroke = 0; overStroke < 2; ++overStroke) {
        SCOPED_TRACE(overStroke);
        RecorderRig rig;
        // Records the same events but without the failed operation, as the measure of what the
        // first rig should write in the end.
        RecorderRig reference;
        for (RecorderRig *r : {&rig, &reference}) {
            r->stroke.m_bUseTone = true; // the failed operation defines the tone
            r->useImageNib();            // and the nib
            r->recordOpening();
            // Switched off after the opening in both rigs, so that switching it on inside the
            // guard is a real change of status.
            r->stroke.m_bUseTone = false;
        }
        const RecorderState before = RecorderState::of(rig);
        {
            // Without commit(), the guard's destructor withdraws whatever was recorded since its
            // construction.
            CEventRecordGuard guard(rig.ev());
            rig.stroke.m_bUseTone = true;
            rig.paper().m_canvascolor = 0x445566;
            if (overStroke)
                ASSERT_TRUE(rig.recordStroke(20));
            else
                ASSERT_TRUE(rig.ev().pushEventPaperColor(0x445566));
            // Shows that something was recorded, so the comparison after the guard is not between
            // two untouched states.
            EXPECT_NE(RecorderState::of(rig), before);
            // The change failed: no commit.
        }
        EXPECT_EQ(RecorderState::of(rig), before);
        // The guard restores the recorder only. The stroke and the paper are put back by hand, or
        // the next statuses would differ from those of the reference.
        rig.stroke.m_bUseTone = false;
        rig.paper().m_canvascolor = 0xFFFFFF;
        // The next event is written as if nothing had happened.
        ASSERT_TRUE(rig.recordStroke(2));
        ASSERT_TRUE(reference.recordStroke(2));
        // Equal bytes also prove the cache right: a stale entry would add or drop a status in
        // front of the stroke.
        EXPECT_EQ(rig.bytes(), reference.bytes());
    }
}

TEST(EventRecorder, ACommittedGuardKeepsTheEvent)
{
    RecorderRig rig;
    rig.recordOpening();
    const uint32_t events = rig.ev().eventCnt;
    {
        CEventRecordGuard guard(rig.ev());
        ASSERT_TRUE(rig.ev().pushEventLayerCmd(1, 0, 2));
        // Has to come before the end of the scope, where the guard decides whether to withdraw.
        guard.commit();
    }
    EXPECT_EQ(rig.ev().eventCnt, events + 1);
    EXPECT_EQ(rig.headers().back(), (H{4, 2}));
}

TEST(EventRecorder, WithdrawingTheLastEventRestoresTheStream)
{
    RecorderRig rig;
    rig.recordOpening();
    const RecorderState before = RecorderState::of(rig);
    rig.paper().m_canvascolor = 0x010203;
    ASSERT_TRUE(rig.ev().pushEventPaperColor(0x010203));
    ASSERT_TRUE(rig.ev().withdrawLastEvent());
    // The fields are compared one by one because the state as a whole does not return: the colour
    // is dropped from the cache instead of getting its earlier value back, which costs at most one
    // repeated status.
    const RecorderState after = RecorderState::of(rig);
    EXPECT_EQ(after.bytes, before.bytes);
    EXPECT_EQ(after.topEventPos, before.topEventPos);
    EXPECT_EQ(after.eventCnt, before.eventCnt);
    EXPECT_EQ(after.backCnt, before.backCnt);
    EXPECT_EQ(after.foreCnt, before.foreCnt);
    EXPECT_EQ(after.top, before.top);
    EXPECT_FALSE(rig.ev().evEnbStat.has(enbPaperColor)); // the colour is written again next
    ASSERT_TRUE(rig.ev().pushEventPaperColor(0x010203));
    EXPECT_EQ(rig.count({0, 2}, before.curLength), 1);
}

// An operation withdrawn after an undo leaves the undone events to be redone, byte for byte, also
// when the undo took the first event the history holds (the ring then has no current place to
// count from): the withdrawn operation's bytes had replaced the undone stroke's, and its redo
// brought them into the recording.
TEST(EventRecorder, AWithdrawnOperationLeavesTheUndoneEventsRedoable)
{
    for (const int strokes : {1, 2}) {
        SCOPED_TRACE(strokes);
        RecorderRig rig;
        rig.recordOpening();
        // The history starts after the opening, as a document's does.
        rig.ev().clearUndo();
        // Strokes of 12 and 20 points, so their byte lengths differ and a redo with the wrong
        // extent would be noticed.
        for (int i = 0; i < strokes; ++i)
            ASSERT_TRUE(rig.recordStroke(12 + 8 * i));
        const std::vector<uint8_t> drawn = rig.bytes();
        ASSERT_TRUE(rig.ev().undoEvent());
        {
            // The command is written where the undone stroke's bytes lie. The guard therefore has
            // to bring those bytes back, not just move the end of the stream.
            CEventRecordGuard guard(rig.ev());
            ASSERT_TRUE(rig.ev().pushEventLayerCmd(1, 0, 2));
            // The operation failed: no commit.
        }
        ASSERT_TRUE(rig.ev().redoEvent());
        EXPECT_EQ(rig.bytes(), drawn);
    }
}

// ---- Event undo and redo ----

TEST(EventRecorder, UndoAndRedoMoveTheEndOfTheStream)
{
    RecorderRig rig;
    rig.recordOpening();
    const uint32_t endA = rig.ev().topEventPos;
    rig.paper().m_canvascolor = 0x0A0B0C;
    ASSERT_TRUE(rig.ev().pushEventPaperColor(0x0A0B0C));
    const uint32_t endB = rig.ev().topEventPos;
    const uint32_t events = rig.ev().eventCnt;
    EXPECT_EQ(rig.ev().getRedoCnt(), 0);

    ASSERT_TRUE(rig.ev().undoEvent());
    // Undo only moves the end; the event's bytes have to stay behind it, since redo gets them back
    // without a new push.
    EXPECT_EQ(rig.ev().topEventPos, endA);
    EXPECT_EQ(rig.ev().curLength, endA);
    EXPECT_EQ(rig.ev().eventCnt, events - 1);
    EXPECT_EQ(rig.ev().getRedoCnt(), 1);
    // The colour status belonged to the undone event. If it still counted as recorded, a new event
    // would leave it out and a replay would paint with the old colour.
    EXPECT_FALSE(rig.ev().evEnbStat.has(enbPaperColor));

    ASSERT_TRUE(rig.ev().redoEvent());
    EXPECT_EQ(rig.ev().topEventPos, endB);
    EXPECT_EQ(rig.ev().eventCnt, events);
    EXPECT_EQ(rig.ev().getRedoCnt(), 0);
    EXPECT_FALSE(rig.ev().redoEvent());

    // Undone again and replaced: the undone colour status is written again.
    ASSERT_TRUE(rig.ev().undoEvent());
    // Gives up the undone event before another takes its place. The new one needs the same
    // statuses and so ends at the same offset, endB.
    ASSERT_TRUE(rig.ev().clearRedo());
    ASSERT_TRUE(rig.ev().pushEventPaperColor(0x0A0B0C));
    EXPECT_EQ(rig.count({0, 2}, endA), 1);
    EXPECT_EQ(rig.ev().topEventPos, endB);
}

TEST(EventRecorder, AnEventThatCannotBeWalkedIsNotUndone)
{
    RecorderRig rig;
    rig.recordOpening();
    const uint32_t start = rig.ev().topEventPos;
    rig.paper().m_canvascolor = 0x0A0B0C;
    ASSERT_TRUE(rig.ev().pushEventPaperColor(0x0A0B0C)); // 0/2, 0/8, 2/1
    const RecorderState before = RecorderState::of(rig);
    const uint8_t unknown = 1; // status code 1 is not in the catalogue
    // start is the header of the event's first packet, so start + 1 is its code. Turning 0/2 into
    // 0/1 makes the length of that packet unknown and the rest of the event unreachable.
    ASSERT_EQ(rig.ev().writeAt(start + 1, &unknown, 1), 1u);
    EXPECT_FALSE(rig.ev().undoEvent());
    const RecorderState after = RecorderState::of(rig);
    // The refusal has to come before anything is changed: the end, the count, the ring and the
    // cached flags are as before.
    EXPECT_EQ(after.topEventPos, before.topEventPos);
    EXPECT_EQ(after.eventCnt, before.eventCnt);
    EXPECT_EQ(after.backCnt, before.backCnt);
    EXPECT_EQ(after.foreCnt, before.foreCnt);
    EXPECT_EQ(after.enb, before.enb);
    const uint8_t canvasColour = 2;
    // With the code repaired the same undo succeeds, so the failed attempt did no lasting harm.
    ASSERT_EQ(rig.ev().writeAt(start + 1, &canvasColour, 1), 1u);
    EXPECT_TRUE(rig.ev().undoEvent());
    EXPECT_EQ(rig.ev().topEventPos, start);
}

TEST(EventRecorder, TheRingKeepsUndoMaxPlus34Places)
{
    struct Case
    {
        int32_t undoMax;
        int32_t places;
    };
    // 2 + 34 = 36 places; -40 + 34 would be -6, and the ring falls back to its least size of 8.
    for (const Case c : {Case{2, 36}, Case{-40, 8}}) {
        SCOPED_TRACE(c.undoMax);
        RecorderRig rig(c.undoMax);
        EXPECT_EQ(rig.ev().evTopTable.backMax, c.places);
        rig.recordOpening();
        // Five more events than places, on top of the two of the opening, so the oldest places are
        // given up.
        for (int i = 0; i < c.places + 5; ++i)
            ASSERT_TRUE(rig.ev().pushEventLayerCmd(1, 0, 2));
        EXPECT_EQ(rig.ev().getUndoCnt(), c.places);
        int undone = 0;
        while (rig.ev().undoEvent())
            ++undone;
        // One event fewer than there are places can be undone.
        EXPECT_EQ(undone, c.places - 1);
        // places + 5 pushes and 2 opening events, less those undone: 36 + 7 - 35 = 8, and likewise
        // 8 + 7 - 7 = 8.
        EXPECT_EQ(rig.ev().eventCnt, uint32_t(c.places + 7 - undone));
    }
}

TEST(EventRecorder, ChangingTheRingSizeKeepsTheNewestPlaces)
{
    RecorderRig rig;
    rig.recordOpening();
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(rig.ev().pushEventLayerCmd(1, 0, 2));
    // The top value is the offset where the newest event begins, as the undo below shows by
    // returning to it.
    const uint32_t newest = rig.ev().evTopTable.getTopValue();
    // Seven events are reduced to the newest three. Undo and redo across the change show that the
    // kept offsets still fit the stream.
    ASSERT_TRUE(rig.ev().changeBufSize(3, 3));
    EXPECT_EQ(rig.ev().getUndoCnt(), 3);
    EXPECT_EQ(rig.ev().evTopTable.getTopValue(), newest);
    const uint32_t end = rig.ev().topEventPos;
    ASSERT_TRUE(rig.ev().undoEvent());
    EXPECT_EQ(rig.ev().topEventPos, newest);
    ASSERT_TRUE(rig.ev().redoEvent());
    EXPECT_EQ(rig.ev().topEventPos, end);
    // A size of 0 is refused.
    EXPECT_FALSE(rig.ev().changeBufSize(0, 3));
}

// ---- Continuing a recording ----

TEST(EventRecorder, ContinuingFromAReplayCutsAtThePlayPosition)
{
    RecorderRig rig;
    rig.recordOpening();
    const uint32_t cut = rig.ev().topEventPos;
    const uint32_t played = rig.ev().eventCnt;
    ASSERT_TRUE(rig.recordStroke(4));
    // The state of a replay is set by hand, as if the opening had been played and the stroke were
    // still to come.
    ASSERT_TRUE(rig.ev().createPlayObjects());
    rig.ev().curStatus = eEvStat::esPlaying;
    rig.ev().evEnbStat.add(enbPlaying);
    rig.ev().playTopPos = rig.ev().playEventTop = cut;
    rig.ev().playEventCnt = played;
    ASSERT_TRUE(rig.ev().startRecordingContinue(false));
    EXPECT_EQ(rig.ev().curStatus, eEvStat::esRecording);
    // The stroke that was not played is dropped: recording goes on from the play position, with
    // the count of played events.
    EXPECT_EQ(rig.ev().curLength, cut);
    EXPECT_EQ(rig.ev().eventCnt, played);
    EXPECT_TRUE(rig.ev().fileLoaded);
    EXPECT_FALSE(rig.ev().hasPlayObjects());
    EXPECT_FALSE(rig.ev().evEnbStat.has(enbPaperColor)); // every status is written again
    ASSERT_TRUE(rig.ev().pushEventLayerCmd(1, 0, 2));
    EXPECT_EQ(rig.count({0, 2}, cut), 1);
}

TEST(EventRecorder, ContinuingAfterALoadAppendsToTheLoadedEvents)
{
    RecorderRig source;
    source.recordOpening();
    ASSERT_TRUE(source.recordStroke(2));
    QByteArray data;
    {
        // The scope ends the buffer's use of the data before it is read below.
        QBuffer buf(&data);
        buf.open(QIODevice::WriteOnly);
        source.ev().saveDataAll(buf);
    }
    RecorderRig rig;
    CEventMngr &ev = rig.ev();
    ev.stopRecording();
    // Refused because the stream was stopped and nothing has been loaded yet. After loadData() the
    // same rig can continue.
    EXPECT_FALSE(ev.startRecordingContinue(false)); // neither ended nor playing
    QBuffer in(&data);
    in.open(QIODevice::ReadOnly);
    ASSERT_EQ(ev.loadData(in, uint32_t(data.size()), source.ev().eventCnt), uint32_t(data.size()));
    ASSERT_TRUE(ev.startRecordingContinue(true));
    EXPECT_TRUE(ev.isRecording());
    ASSERT_TRUE(ev.pushEventLayerCmd(1, 0, 2));
    EXPECT_EQ(ev.eventCnt, source.ev().eventCnt + 1);
    EXPECT_EQ(rig.headers(uint32_t(data.size())).front(), (H{0, 0})); // statuses written anew
    ASSERT_TRUE(ev.undoEvent());
    // One undo goes back exactly to the end of the loaded data: the new statuses belong to the new
    // event, and the loaded ones stay whole.
    EXPECT_EQ(ev.curLength, uint32_t(data.size()));
}

TEST(EventRecorder, ContinuingAfterTheEndRemovesTheEndPacket)
{
    RecorderRig rig;
    rig.recordOpening();
    const uint32_t end = rig.ev().curLength;
    ASSERT_TRUE(rig.ev().pushEventFin());
    ASSERT_TRUE(rig.ev().startRecordingContinue(false));
    // The bytes of the end packet are gone as well, so the next event follows directly on the
    // opening.
    EXPECT_EQ(rig.ev().curLength, end);
    EXPECT_TRUE(rig.ev().isRecording());
}

// ---- Images and coverage ----

TEST(EventRecorder, AnImagePacketCarriesItsHeaderNameAndTopDownRows)
{
    RecorderRig rig;
    rig.recordOpening();
    TMTC img(3, 2);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
            img.seek32(x, y)->all = uint32_t(0x01000000 * (y + 1) + x);
    const SOlyHeader hdr = makeOlyHeader(*rig.paper().getLayerData(1));
    const QString name = QStringLiteral("ab");
    const uint32_t from = rig.ev().curLength;
    ASSERT_TRUE(rig.ev().pushEventImage(1, img, &hdr, &name, 4));
    const std::vector<uint8_t> b = rig.body({12, 4}, from);
    SEvImageDesc d;
    ASSERT_TRUE(readEventRecord(b, d));
    EXPECT_EQ(valueOf(d.width), 3u);
    EXPECT_EQ(valueOf(d.height), 2u);
    EXPECT_EQ(valueOf(d.hasHeader), 1);
    // Two characters and a terminator at 2 bytes each. The length is in bytes, not characters.
    EXPECT_EQ(valueOf(d.nameLen), 6);
    EXPECT_EQ(valueOf(d.dataBytes), 24u);
    // Header 72, name 6 and pixels 3 x 2 x 4 = 24 make 102 bytes behind the descriptor.
    EXPECT_EQ(valueOf(d.total), 72u + 6 + 24);
    EXPECT_EQ(b.size(), sizeof d + valueOf(d.total));
    EXPECT_EQ(std::memcmp(b.data() + sizeof d, &hdr, sizeof hdr), 0);
    uint32_t firstOfRow1;
    // Skips the header, the name and one row of 3 x 4 = 12 bytes, so this is the first pixel of
    // the second row from the top.
    std::memcpy(&firstOfRow1, b.data() + sizeof d + 72 + 6 + 12, 4);
    EXPECT_EQ(firstOfRow1, 0x02000000u);
    // The target no longer counts as recorded after an image.
    EXPECT_FALSE(rig.ev().evEnbStat.has(enbTrgtObj));
}

TEST(EventRecorder, ABottomUpImageIsWrittenTopDownAndLeftAsItWas)
{
    RecorderRig rig;
    rig.recordOpening();
    TTC img;
    ASSERT_TRUE(img.Resize(2, 3));
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 2; ++x)
            img.seek32(x, y)->all = uint32_t(10 * y + x);
    // A copy of the buffer, to show at the end that the push did not turn the rows around in the
    // caller's image.
    const std::vector<uint8_t> pixels(img.buffer(), img.buffer() + img.getImageDataBytes());
    const uint32_t from = rig.ev().curLength;
    ASSERT_TRUE(rig.ev().pushEventImage(0, img, nullptr, nullptr, 5));
    const std::vector<uint8_t> b = rig.body({12, 5}, from);
    ASSERT_EQ(b.size(), sizeof(SEvImageDesc) + 24);
    for (uint32_t i = 0; i < 6; ++i) {
        uint32_t v;
        std::memcpy(&v, b.data() + sizeof(SEvImageDesc) + 4 * i, 4);
        // Two pixels to a row: i = 3 is row 1, column 1, which holds 11.
        EXPECT_EQ(v, 10 * (i / 2) + i % 2);
    }
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), img.buffer()));
}

TEST(EventRecorder, CoverageIsTheBoundingBoxOfTheNonZeroBytes)
{
    RecorderRig rig;
    rig.recordOpening();
    TChannel ch(20, 10);
    ch.PixelFill(0);
    *ch.seek8(3, 2) = 9;
    *ch.seek8(7, 5) = 200;
    const uint32_t from = rig.ev().curLength;
    // Only the two covered bytes matter for the box: x from 3 to 7 and y from 2 to 5 give 5 x 4 =
    // 20 bytes of the 200 in the channel.
    ASSERT_TRUE(rig.ev().pushEventAlpha(1, 0, ch, {4, 4}, 0, 1, 2, 3, 0));
    const std::vector<uint8_t> b = rig.body({13, 0}, from);
    SEvAlpha a;
    ASSERT_TRUE(readEventRecord(b, a));
    EXPECT_EQ(valueOf(a.box), (sBox{3, 2, 5, 4}));
    EXPECT_EQ(valueOf(a.bytes), 20u);
    // Not the width of the coverage, which is only 20.
    EXPECT_EQ(valueOf(a.w), 64);
    // The compressed data is padded to an even length. The body takes the padded length, while the
    // decompression below must be given only the packed one.
    EXPECT_EQ(a.padded % 2, 0u);
    EXPECT_EQ(b.size(), sizeof a + valueOf(a.padded));
    std::vector<uint8_t> raw(a.bytes);
    ASSERT_EQ(codec::codecDecompress(std::span(b).subspan(sizeof a, a.packed), raw),
              codec::CodecStatus::Nothing);
    EXPECT_EQ(raw[0], 9);           // (3, 2): the box's first row, top-down
    // Inside the box this is (4, 3), so index 3 * 5 + 4 = 19, the last byte.
    EXPECT_EQ(raw[3 * 5 + 4], 200); // (7, 5)
}

// ---- Layer attributes, text and the floor filter ----

TEST(EventRecorder, LayerAttributePacketsCarryTheLayerWithTheChangeApplied)
{
    RecorderRig rig;
    rig.recordOpening();
    CLayerData &ld = *rig.paper().getLayerData(1);
    // Written as 4 in the packets, which is the mode expected in the rows that change something
    // else.
    ld.mode = TLayerMode::LM_SCR;
    ld.trans = 200;
    // Visible (1) and dither (0x10) give the base flags 0x11. Hiding leaves 0x10, protecting adds
    // 2 and clipping adds 4.
    ld.visible = true;
    ld.maskProtected = false;
    ld.ditherEnable = true;
    struct Case
    {
        const char *what;
        std::function<bool(CEventMngr &)> push;
        H hdr;
        SEvLayerAttr expect;
    };
    // The pushes describe the coming change without applying it to the layer, so each row expects
    // the values set above with only its own difference.
    const Case cases[] = {
        {"mode",
         [](CEventMngr &e) { return e.pushEventLayerMode(1, 8); },
         {4, 16},
         {1, 8, 200, 0x11}},
        {"opacity",
         [](CEventMngr &e) { return e.pushEventLayerTrans(1, 9); },
         {4, 17},
         {1, 4, 9, 0x11}},
        {"hidden",
         [](CEventMngr &e) { return e.pushEventLayerVisible(1, false); },
         {4, 18},
         {1, 4, 200, 0x10}},
        {"protected",
         [](CEventMngr &e) { return e.pushEventLayerMaskProtected(1, true); },
         {4, 20},
         {1, 4, 200, 0x13}},
        {"clipped",
         [](CEventMngr &e) { return e.pushEventLayerClipping(1, true); },
         {4, 52},
         {1, 4, 200, 0x15}},
        {"unclipped",
         [](CEventMngr &e) { return e.pushEventLayerClipping(1, false); },
         {4, 53},
         {1, 4, 200, 0x11}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t from = rig.ev().curLength;
        ASSERT_TRUE(c.push(rig.ev()));
        const std::vector<uint8_t> b = rig.body(c.hdr, from);
        ASSERT_EQ(b.size(), sizeof(SEvLayerAttr));
        // The packet is compared whole, so an unrelated field that changed would be noticed too.
        EXPECT_EQ(std::memcmp(b.data(), &c.expect, sizeof c.expect), 0);
    }
    EXPECT_FALSE(rig.ev().pushEventLayerMode(7, 0)); // no such layer
}

TEST(EventRecorder, TextWritesItsFontAndTextEveryTime)
{
    RecorderRig rig;
    rig.recordOpening();
    TChannel ch(8, 8);
    ch.PixelFill(0);
    *ch.seek8(2, 2) = 255;
    LOGFONTW lf;
    lf.lfHeight = -12;
    lf.lfFaceName[0] = u'A';
    // The second round sends the same font and text again, and both statuses must still be
    // written, unlike those the cache leaves out.
    for (int i = 0; i < 2; ++i) {
        const uint32_t from = rig.ev().curLength;
        ASSERT_TRUE(
            rig.ev().pushEventAlphaFont(1, 0, ch, {2, 2}, 0, QStringLiteral("あい"), lf, 3, 4, 16));
        const std::vector<H> hs = rig.headers(from);
        ASSERT_GE(hs.size(), 4u);
        EXPECT_EQ(hs[0], (H{0, 34}));
        EXPECT_EQ(hs[1], (H{0, 33}));
        EXPECT_EQ(hs.back(), (H{13, 16}));
        // A 16-bit length of 6, then two UTF-16 units, low byte first, and a terminator: 0x3042,
        // 0x3044 and 0. The length covers the terminator but not itself.
        EXPECT_EQ(rig.body({0, 33}, from),
                  (std::vector<uint8_t>{6, 0, 0x42, 0x30, 0x44, 0x30, 0, 0}));
    }
    EXPECT_FALSE(rig.ev().pushEventAlphaFont(1, 0, ch, {}, 0, QString(), lf, 0, 0, 18));
}

TEST(EventRecorder, TheFloorFilterWritesItsTexturesFirst)
{
    RecorderRig rig;
    rig.recordOpening();
    TMTC floor(2, 2);
    floor.PixelFill(0x11223344);
    const std::vector<uint8_t> param(63, 7);
    const uint32_t from = rig.ev().curLength;
    ASSERT_TRUE(rig.ev().pushEventFilterFloor(1, 0, param, &floor, QStringLiteral("f.png"), 72,
                                              nullptr, QString(), 300));
    const std::vector<H> hs = rig.headers(from);
    ASSERT_GE(hs.size(), 2u);
    // The texture stands directly before the filter command, after the other statuses. The second
    // texture is null, so there is no 0/129.
    EXPECT_EQ(hs[hs.size() - 2], (H{0, 128}));
    EXPECT_EQ(hs.back(), (H{38, 99}));
    EXPECT_EQ(rig.count({0, 129}, from), 0);
    const std::vector<uint8_t> tex = rig.body({0, 128}, from);
    SEvImageDesc d;
    ASSERT_TRUE(readEventRecord(tex, d));
    EXPECT_EQ(valueOf(d.nameLen), 12); // "f.png" and its terminator
    // The name takes (5 + 1) x 2 = 12 bytes and the 2 x 2 pixels take 16.
    EXPECT_EQ(valueOf(d.total), 12u + 16);
    const std::vector<uint8_t> b = rig.body({38, 99}, from);
    SEvFilterComplex fc;
    ASSERT_TRUE(readEventRecord(b, fc));
    EXPECT_EQ(valueOf(fc.allLen), 63);
    // The two resolutions share one 32-bit value, 72 in the low half and 300 in the high half: 300
    // * 65536 + 72 = 19660872.
    EXPECT_EQ(valueOf(fc.data0.all), int32_t(72 | (300 << 16)));
    EXPECT_EQ(b.size(), sizeof fc + 63);
    // The texture counts as part of the filter's event, so the finished end lies behind both
    // packets.
    EXPECT_EQ(rig.ev().topEventPos, rig.ev().curLength);
}

} // namespace
