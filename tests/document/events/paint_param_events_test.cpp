/*
 * Records status packets through a RecorderRig and checks two sides of them: what the recorder
 * writes, and what a replay makes of it. On the recording side, a tone or image nib is written in
 * full once, by a defining packet, and later named by a short id record; the tests count these
 * packets from a saved curLength, across repeated use, undo, redo and failed allocations. On the
 * replay side, the fixture records strokes with one rig and feeds the status bodies to
 * playPaintParamStatus of another rig. The replayed objects are then compared with the recorded
 * ones, spoilt bodies must leave the replay state unchanged, and the brush is followed to the tool
 * window hook.
 */
#include "document/events/event_manager.h"
#include "document/events/event_record_guard.h"
#include "document/events/recorder_rig.h"
#include "paint/tone/tone_set_file.h"
#include "platform/codec/block_compress.h"
#include "support/allocation_failure.h"
#include "support/packed_value.h"

#include <gtest/gtest.h>

namespace {

using H = SEventHdr;

// The body of every status packet of [from, end) in order.
std::vector<std::pair<uint8_t, std::vector<uint8_t>>> statusBodies(RecorderRig &rig,
                                                                   uint32_t from = 0)
{
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> out;
    CEventMngr &ev = rig.ev();
    ev.walkPackets(from, ev.curLength, [&](const SEventPacketInfo &pk) {
        if (pk.hdr.group == 0) {
            std::vector<uint8_t> b(pk.bodyLen);
            // The body is read from two bytes past the packet's position, and the buffer is sized
            // to bodyLen beforehand because readDataEx fills it in place.
            ev.readDataEx(pk.pos + 2, b.data(), pk.bodyLen);
            out.emplace_back(pk.hdr.code, std::move(b));
        }
        return true;
    });
    return out;
}

// Code 74 carries the whole nib image and code 75 just its id and settings. The first count starts
// before both strokes, so a result of 1 shows both that the first stroke defined the nib and that
// the second did not repeat it.
TEST(PaintParamEvents, AnImageNibIsDefinedOnceOverTwoStrokes)
{
    RecorderRig rig;
    rig.useImageNib();
    rig.recordOpening();
    const uint32_t from = rig.ev().curLength;
    ASSERT_TRUE(rig.recordStroke(2));
    const uint32_t second = rig.ev().curLength;
    ASSERT_TRUE(rig.recordStroke(2));
    EXPECT_EQ(rig.count({0, 74}, from), 1);
    EXPECT_EQ(rig.count({0, 75}, second), 0); // unchanged: nothing
    // A new zoom is an id record, not a new image.
    ASSERT_TRUE(rig.nib.changeZoom(rig.nib.zoomRate + 10));
    const uint32_t third = rig.ev().curLength;
    ASSERT_TRUE(rig.recordStroke(2));
    EXPECT_EQ(rig.count({0, 74}, third), 0);
    EXPECT_EQ(rig.count({0, 75}, third), 1);
}

// Code 36 defines a tone and code 37 refers to one. The second command writes neither, because
// nothing changed since the first.
TEST(PaintParamEvents, UndoingTheDefiningEventDefinesTheToneAgain)
{
    RecorderRig rig;
    rig.recordOpening();
    rig.stroke.m_bUseTone = true;
    const uint32_t from = rig.ev().curLength;
    ASSERT_TRUE(rig.ev().pushEventLayerCmd(1, 0, 2));
    EXPECT_EQ(rig.count({0, 36}, from), 1);
    const uint32_t second = rig.ev().curLength;
    ASSERT_TRUE(rig.ev().pushEventLayerCmd(1, 0, 2));
    EXPECT_EQ(rig.count({0, 36}, second) + rig.count({0, 37}, second), 0);
    // Two undos are needed: the first takes back the command that wrote no tone packet, the second
    // the command that defined the tone. The map must be empty after that, or the next command
    // would refer to a definition the undo has removed from the stream.
    ASSERT_TRUE(rig.ev().undoEvent());
    ASSERT_TRUE(rig.ev().undoEvent());
    EXPECT_EQ(rig.ev().mapToneObj.getCount(), 0);
    ASSERT_TRUE(rig.ev().pushEventLayerCmd(1, 0, 2));
    EXPECT_EQ(rig.count({0, 36}, from), 1);
    // A moved tone is an id record.
    rig.tones.getCurPat()->ofs = {3, 4};
    const uint32_t third = rig.ev().curLength;
    ASSERT_TRUE(rig.ev().pushEventLayerCmd(1, 0, 2));
    EXPECT_EQ(rig.count({0, 37}, third), 1);
}

// Undo forgets both definitions and redo must remember them. Otherwise the second stroke would
// write 36 and 74 again and both of those counts would be 2. After the redo the second stroke
// writes one id record for each, unlike a plain repeat, which writes none.
TEST(PaintParamEvents, ARedoneDefinitionIsReferredToNotRepeated)
{
    RecorderRig rig;
    rig.useImageNib();
    rig.recordOpening();
    rig.stroke.m_bUseTone = true;
    const uint32_t from = rig.ev().curLength;
    ASSERT_TRUE(rig.recordStroke(2)); // defines the tone and the nib
    ASSERT_TRUE(rig.ev().undoEvent());
    EXPECT_EQ(rig.ev().mapToneObj.getCount(), 0);
    EXPECT_EQ(rig.ev().mapPenShapeObj.getCount(), 0);
    ASSERT_TRUE(rig.ev().redoEvent());
    ASSERT_TRUE(rig.recordStroke(2));
    // A replay refuses a second definition of an id.
    EXPECT_EQ(rig.count({0, 36}, from), 1);
    EXPECT_EQ(rig.count({0, 74}, from), 1);
    EXPECT_EQ(rig.count({0, 37}, from), 1);
    EXPECT_EQ(rig.count({0, 75}, from), 1);
}

// The redo of the defining event remembers its definitions again even with no memory to spare
// (the undo put back what they took), or the next use would define them a second time.
TEST(PaintParamEvents, ADefinitionRedoneShortOfMemoryIsStillReferredTo)
{
    RecorderRig rig;
    rig.useImageNib();
    rig.recordOpening();
    rig.stroke.m_bUseTone = true;
    const uint32_t from = rig.ev().curLength;
    ASSERT_TRUE(rig.recordStroke(2));
    ASSERT_TRUE(rig.ev().undoEvent());
    {
        // Every allocation from the first one on fails while this object lives. The block ends
        // before the next stroke, so that stroke runs with memory available and shows what the
        // redo remembered.
        const allocation_failure::ScopedAllocationFailure fail(1, allocation_failure::eFailMode::fromThenOn);
        ASSERT_TRUE(rig.ev().redoEvent());
    }
    ASSERT_TRUE(rig.recordStroke(2));
    EXPECT_EQ(rig.count({0, 36}, from), 1);
    EXPECT_EQ(rig.count({0, 74}, from), 1);
}

// A packet that refers to a nib already in the stream compares the nib with its definition,
// which takes copies. Each allocation of a fill failing in turn: the fill is recorded referring
// to the first definition, or refused whole with the memory warning; never recorded with the nib
// defined a second time under another id (the stream would hold its image twice).
TEST(PaintParamEvents, ANibComparedShortOfMemoryIsNotDefinedAgain)
{
    // Counts the runs in which the fill was refused. The check after the loop that it is above
    // zero shows that some injected failure really reached the fill; without it the refusal branch
    // might never have been tried.
    int64_t refused = 0;
    for (int64_t n = 1;; ++n) {
        SCOPED_TRACE(n);
        // A fresh rig for each n keeps the runs independent: the nib is defined by the first fill,
        // with memory available, and only the second fill meets the failing allocation.
        RecorderRig rig;
        rig.useImageNib();
        rig.recordOpening();
        ASSERT_TRUE(rig.ev().pushEventFillCmd(1, 0, {1, 1}, {20, 20}, 1)); // defines the nib
        const uint32_t at = rig.ev().curLength;
        // The capture is set up before the failure is armed, and the warning is deferred, so it
        // does not reach messages.warnings until flushMemoryWarning is called after the guard has
        // gone.
        CapturedMessages messages(false, CapturedMessages::eMemoryWarnings::deferred);
        bool ok = false;
        allocation_failure::SArmedRun run;
        {
            // As the fill takes back what its refused packet left.
            CEventRecordGuard guard(rig.ev());
            allocation_failure::arm(n);
            ok = rig.ev().pushEventFillCmd(1, 0, {2, 2}, {30, 30}, 1);
            // Disarmed straight after the fill, so that neither the guard's rollback nor the
            // checks below can use up the injected failure.
            run = allocation_failure::disarm();
            if (ok)
                guard.commit();
        }
        flushMemoryWarning();
        EXPECT_TRUE(rig.ev().isRecording());
        if (ok) {
            EXPECT_EQ(rig.count({0, 74}, at), 0);
            EXPECT_EQ(rig.count({6, 1}, at), 1);
        } else {
            ++refused;
            EXPECT_EQ(rig.ev().curLength, at);
            EXPECT_EQ(messages.warnings,
                      QStringList{QStringLiteral("メモリ不足のため実行できませんでした！")});
        }
        // No failure was injected, so the fill makes fewer than n allocations and each of them has
        // had its turn. This is the loop's one normal way out.
        if (run.injected == 0)
            break;
    }
    EXPECT_GT(refused, 0);
}

// The last argument of pushEventFillCmd picks the kind of fill: 2 needs the gradient stops and 1
// does not. The stops must be written for kind 2 even though the stroke's own gradient switch is
// off, since a replay could not draw the fill without them.
TEST(PaintParamEvents, AGradientFillWritesTheStopsEvenWithTheGradientOff)
{
    RecorderRig rig;
    rig.recordOpening();
    ASSERT_FALSE(rig.stroke.m_bUseGradation);
    const uint32_t from = rig.ev().curLength;
    ASSERT_TRUE(rig.ev().pushEventFillCmd(1, 0xFF0000, {1, 1}, {20, 20}, 2));
    const std::vector<uint8_t> b = rig.body({0, 40}, from);
    // The body is a 12-byte head followed by 24 bytes a stop. Two stops make 12 + 48 = 60 bytes,
    // and slotlen counts the stop bytes alone, 48.
    ASSERT_EQ(b.size(), 12u + 2 * 24);
    SEvGradType t;
    ASSERT_TRUE(readEventRecord(b, t));
    EXPECT_EQ(valueOf(t.slotlen), 48);
    // Unchanged stops are not written again; a plain fill does not write them.
    const uint32_t second = rig.ev().curLength;
    ASSERT_TRUE(rig.ev().pushEventFillCmd(1, 0xFF0000, {1, 1}, {20, 20}, 2));
    ASSERT_TRUE(rig.ev().pushEventFillCmd(1, 0xFF0000, {1, 1}, {20, 20}, 1));
    EXPECT_EQ(rig.count({0, 40}, second), 0);
}

// Records a stroke at each of the newer levels with unusual brush settings, then replays the
// status packets into another manager's replay objects.
class PaintParamEventsReplay : public ::testing::Test
{
  protected:
    // All brush settings are made before recordOpening and the strokes, because the packets hold
    // the values current when they are written. One stroke follows at each paint level, so that
    // both pen sets and both stroke managers reach the stream.
    void SetUp() override
    {
        SGradeMapParam gm;
        gm.mapType = eGradeMap::GMAP_PINTOP;
        gm.flatRate = 250;
        gm.addRate = 75;
        SPenParam pp;
        pp.radius = 1234;
        // The rates and angles are in tenths: 600 is 60 % and 450 is 45 degrees.
        pp.flatRate = 600;
        pp.degree = 450;
        pp.radiusMin = 300;
        SPenAttr pa;
        pa.antiOff = 1;
        SPenRenderAttr ra;
        ra.renderMode = ePenRenderMode::PRMODE_Blur;
        ra.subRenderMode = 2;
        ra.renderType = 0x10;
        ra.param1.all = 0x00030004;
        ra.param2.all = 77;
        ra.param3.all = 5;
        for (int v = 4; v <= 5; ++v) {
            if (v == 4) {
                rec.render.changeGradeParam(gm);
                rec.render.changePenParam(pp);
                rec.render.changePenAttr(pa);
                rec.render.changeRenderAttr(ra, 7);
            } else {
                // The level 5 set differs from the level 4 set on purpose: addRate 90 against 75
                // and radius 2222 against 1234. If a replay put one set's packet into the other,
                // the comparisons would fail.
                gm.addRate = 90;
                pp.radius = 2222;
                rec.render5.changeGradeParam(gm);
                rec.render5.changePenParam(pp);
                rec.render5.changePenAttr(pa);
                rec.render5.changeRenderAttr(ra, 7);
            }
        }
        SStrokeParam sp;
        sp.enbPrsRadius = true;
        sp.opaque = 640;
        sp.prsGamma = 150;
        sp.spacing = 80;
        sp.everyFreqR = 3;
        sp.highDensityR = 6;
        rec.paper().strokeMngr4()->setParam(sp);
        // These three fields are changed after the level 4 manager took its parameters, so they
        // are set for level 5 alone.
        sp.smooth = 4;
        sp.interpolateType = eInterpolateType::iptLinear;
        sp.strokeVersion = 2;
        rec.paper().strokeMngr5()->setParam(sp);
        rec.useImageNib();
        rec.recordOpening();
        rec.paper().actPaintLevel = ePaintLevel::PAINT_LEVEL_qZ4;
        ASSERT_TRUE(rec.recordStroke(2));
        rec.paper().actPaintLevel = ePaintLevel::PAINT_LEVEL_qZ5;
        ASSERT_TRUE(rec.recordStroke(2));
        // The replay objects must exist before the first status packet is played into them.
        // Recording is stopped on this side, as this manager is just played into.
        ASSERT_TRUE(play.ev().createPlayObjects());
        play.ev().stopRecording();
    }

    bool replayAll()
    {
        bool ok = true;
        for (const auto &[code, body] : statusBodies(rec)) {
            // Plays the codes from 36 up, leaving out 128, 129 and 136; the lower codes are not
            // passed to playPaintParamStatus here.
            if (code >= 36 && code != 128 && code != 129 && code != 136)
                ok = play.ev().playPaintParamStatus(code, body) && ok;
        }
        return ok;
    }

    // The recording rig is made last: its objects are the installed main window's.
    RecorderRig play;
    RecorderRig rec;
};

// Compares whole objects, padding included, so T has to be a plain record without pointers to
// owned data, and two equal records must also agree in any padding.
template <class T> bool sameBytes(const T &a, const T &b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

TEST_F(PaintParamEventsReplay, BothPenSetsReplayIntoEqualRecords)
{
    ASSERT_TRUE(replayAll());
    CEventMngr &ev = play.ev();
    SGradeMapParam a, b;
    rec.render.getGradeParam(a);
    ev.playPenRender->getGradeParam(b);
    EXPECT_TRUE(sameBytes(a, b));
    SPenParam pa, pb;
    rec.render.getPenParam(pa);
    ev.playPenRender->getPenParam(pb);
    EXPECT_TRUE(sameBytes(pa, pb));
    SPenAttr aa, ab;
    rec.render.getPenAttr(aa);
    ev.playPenRender->getPenAttr(ab);
    EXPECT_TRUE(sameBytes(aa, ab));
    SPenRenderAttr ra, rb;
    rec.render.getRenderAttr(ra);
    ev.playPenRender->getRenderAttr(rb);
    EXPECT_TRUE(sameBytes(ra, rb));

    // The level 5 set hands out its records by reference, so no local copies are needed, unlike
    // the level 4 set above.
    EXPECT_TRUE(sameBytes(rec.render5.gradeMap().param(), ev.playPenRender5->gradeMap().param()));
    EXPECT_TRUE(sameBytes(rec.render5.penParam(), ev.playPenRender5->penParam()));
    EXPECT_TRUE(sameBytes(rec.render5.penAttr(), ev.playPenRender5->penAttr()));
    EXPECT_TRUE(sameBytes(rec.render5.renderAttr(), ev.playPenRender5->renderAttr()));

    SStrokeParam s1, s2;
    rec.paper().strokeMngr4()->getParam(s1);
    play.paper().strokeMngr4()->getParam(s2);
    EXPECT_TRUE(sameBytes(s1, s2));
    rec.paper().strokeMngr5()->getParam(s1);
    play.paper().strokeMngr5()->getParam(s2);
    EXPECT_TRUE(sameBytes(s1, s2));

    // The nib: the replay nib carries the curve and geometry, the image nib the recorded image.
    SPenShapeData nibData;
    ASSERT_TRUE(ev.playPenShapeObj->getData(nibData));
    // The level 5 stroke was recorded last, so the replay nib holds the level 5 pen parameters,
    // with radius 2222 and not 1234.
    EXPECT_TRUE(sameBytes(nibData.param, rec.render5.penParam()));
    play.paper().actPaintLevel = ePaintLevel::PAINT_LEVEL_qZ5;
    const CPenShapeObj *used = ev.getPlayPenShapeObj();
    ASSERT_EQ(used, ev.playPenShapeImg.get());
    ASSERT_TRUE(used->hasImage());
    EXPECT_EQ(used->id(), rec.nib.id());
    EXPECT_EQ(valueOf(used->zoomRate), valueOf(rec.nib.zoomRate));
    const TChannel &got = *used->shapeCH;
    const TChannel &want = *rec.nib.shapeCH;
    // These must be equal before the buffers are compared, because memcmp below reads want's byte
    // count from both.
    ASSERT_EQ(got.FPSZ(), want.FPSZ());
    EXPECT_EQ(std::memcmp(got.buffer(), want.buffer(), want.getImageDataBytes()), 0);
    // Both strokes used the same nib, so the replay keeps a single image for the two levels.
    EXPECT_EQ(ev.playPenShapeList.size(), 1u);
}

// What a refused replay must leave as it was.
struct ReplayState
{
    SEvEnbSet enb;
    std::array<std::vector<uint8_t>, kEvValueCount> values;
    int32_t tones, nibs, toneCount;
    size_t nibImages;
    std::vector<sCRSlot> stops;
    static ReplayState of(CEventMngr &ev)
    {
        // The values must stay in the order in which the members are declared, since the
        // initialiser goes by position. Members are copied, so later replays do not alter a
        // snapshot.
        return {ev.evEnbStat,
                ev.statusValues,
                ev.mapToneObj.getCount(),
                ev.mapPenShapeObj.getCount(),
                ev.playToneMngr->count(),
                ev.playPenShapeList.size(),
                ev.curGradGroup.slotList};
    }
    friend bool operator==(const ReplayState &a, const ReplayState &b)
    {
        // The stop counts are compared before the bytes, so that memcmp never reads past the
        // shorter list.
        return a.enb == b.enb && a.values == b.values && a.tones == b.tones && a.nibs == b.nibs &&
               a.toneCount == b.toneCount && a.nibImages == b.nibImages &&
               a.stops.size() == b.stops.size() &&
               std::memcmp(a.stops.data(), b.stops.data(), a.stops.size() * sizeof(sCRSlot)) == 0;
    }
};

// Overwrites sizeof(T) bytes at ofs. memcpy is used because the offset need not be aligned for T.
// There is no range check: ofs + sizeof(T) must lie within b. Callers name T, as it decides how
// many bytes of the field are replaced.
template <class T> void patch(std::vector<uint8_t> &b, size_t ofs, T v)
{
    std::memcpy(b.data() + ofs, &v, sizeof v);
}

TEST_F(PaintParamEventsReplay, BadBodiesAreRefusedAndChangeNothing)
{
    // Valid bodies to spoil: a nib image, a plain pattern and the gradient stops.
    rec.stroke.m_bUseTone = true;
    rec.stroke.m_bUseGradation = true;
    // With the tone map emptied, the next command has to write the tone as a full definition (36),
    // which is the body the cases below need, and not as an id record.
    rec.ev().mapToneObj.removeAll();
    const uint32_t from = rec.ev().curLength;
    ASSERT_TRUE(rec.ev().pushEventLayerCmd(1, 0, 2));
    const std::vector<uint8_t> nib = rec.body({0, 44}); // 74 has the same layout
    const std::vector<uint8_t> tone = rec.body({0, 36}, from);
    const std::vector<uint8_t> grad = rec.body({0, 40}, from);
    ASSERT_FALSE(nib.empty());
    ASSERT_FALSE(tone.empty());
    ASSERT_FALSE(grad.empty());

    struct Case
    {
        const char *what;
        uint8_t code;
        std::vector<uint8_t> body;
    };
    std::vector<Case> cases;
    auto add = [&](const char *what, uint8_t code, const std::vector<uint8_t> &base,
                   const std::function<void(std::vector<uint8_t> &)> &spoil) {
        // Each case spoils its own copy, so the base bodies stay valid and can be played at the
        // end of the test.
        std::vector<uint8_t> b = base;
        spoil(b);
        cases.push_back({what, code, b});
    };
    for (uint8_t code : {uint8_t(44), uint8_t(74)}) {
        // The fixed head of a nib body is 40 bytes, so 39 is one byte short of it.
        add("short header", code, nib, [](auto &b) { b.resize(39); });
        add("width 0", code, nib, [](auto &b) { patch<int32_t>(b, 20, 0); });
        add("width 10001", code, nib, [](auto &b) { patch<int32_t>(b, 20, 10001); });
        add("count below the image", code, nib, [](auto &b) { patch<uint32_t>(b, 28, 14); });
        add("count of 4 GB", code, nib, [](auto &b) { patch<uint32_t>(b, 28, 0xFFFFFFFF); });
        // b.size() - 40 bytes follow the head; the field at 36 is set to one more than that.
        add("odd padding", code, nib, [](auto &b) { patch<uint32_t>(b, 36, b.size() - 40 + 1); });
        add("data cut", code, nib, [](auto &b) { b.resize(b.size() - 2); });
        // Flips bits in the middle of the data after the 40-byte head: for a body of 100 bytes the
        // index is 70, halfway through bytes 40 to 99. The head stays valid, so the fault has to
        // be found in the data itself.
        add("data spoilt", code, nib, [](auto &b) { b[b.size() / 2 + 20] ^= 0x5A; });
        add("more pixels than sent", code, nib, [](auto &b) {
            patch<int32_t>(b, 24, 4);
            patch<uint32_t>(b, 28, 20);
        });
    }
    add("16 bits a pixel", 36, tone, [](auto &b) { patch<uint16_t>(b, 12, 16); });
    add("kind 2", 36, tone, [](auto &b) { patch<uint16_t>(b, 14, 2); });
    add("plain pattern without pixels", 36, tone, [](auto &b) {
        // Both fields are zeroed and the body is cut to its 160-byte fixed part, so head and
        // length agree that no pixel data follows.
        patch<uint32_t>(b, 152, 0);
        patch<uint32_t>(b, 156, 0);
        b.resize(160);
    });
    add("count below the pattern", 36, tone, [](auto &b) { patch<uint32_t>(b, 148, 10); });
    add("pattern data cut", 36, tone, [](auto &b) { b.resize(b.size() - 2); });
    add("no stops", 40, grad, [](auto &b) { patch<uint16_t>(b, 6, 0); });
    // The field at 6 is the byte length of the stops, so it has to be a multiple of 24; 25 is one
    // stop and one byte over. The next case's 72 would be three stops.
    add("part of a stop", 40, grad, [](auto &b) { patch<uint16_t>(b, 6, 25); });
    add("stops past the body", 40, grad, [](auto &b) { patch<uint16_t>(b, 6, 72); });
    add("too many stops", 40, grad, [](auto &b) {
        patch<uint16_t>(b, 6, uint16_t((kCrsMaxSlots + 1) * 24));
        // The body is lengthened to really hold the extra stop, so that the limit on the number of
        // stops is the reason for the refusal and not a short body.
        b.resize(12 + size_t(kCrsMaxSlots + 1) * 24);
    });
    // Nothing has been defined in the replay yet, so an id record has no definition to refer to.
    add("unmapped nib id", 75, std::vector<uint8_t>(24, 0), [](auto &) {});
    add("unmapped tone id", 37, std::vector<uint8_t>(20, 0), [](auto &) {});
    add("unknown render mode", 56, std::vector<uint8_t>(8, 0), [](auto &b) { b[1] = 7; });
    add("unknown interpolation", 71, std::vector<uint8_t>(32, 0), [](auto &b) { b[15] = 2; });
    for (uint8_t code : {uint8_t(52), uint8_t(66)}) {
        // In tenths, 1001 is 100.1 % and 3600 is a full turn of 360 degrees. The other bytes are
        // zero, so each case has one field out of range.
        add("flat rate above 100 %", code, std::vector<uint8_t>(12, 0),
            [](auto &b) { patch<uint16_t>(b, 4, 1001); });
        add("angle of 360 degrees", code, std::vector<uint8_t>(12, 0),
            [](auto &b) { patch<uint16_t>(b, 6, 3600); });
    }

    CEventMngr &ev = play.ev();
    // One snapshot serves for all cases: if a refused body left something behind, its own check
    // would fail, and so would later ones until the state matched again.
    const ReplayState before = ReplayState::of(ev);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(ev.playPaintParamStatus(c.code, c.body));
        EXPECT_TRUE(ReplayState::of(ev) == before);
    }
    // The unspoilt bodies play, once: a second definition of an id is refused.
    EXPECT_TRUE(ev.playPaintParamStatus(74, nib));
    // The first playing just above also shows that none of the refused bodies registered the nib's
    // id, or it would have been refused as a second definition.
    EXPECT_FALSE(ev.playPaintParamStatus(74, nib));
    EXPECT_TRUE(ev.playPaintParamStatus(36, tone));
    EXPECT_FALSE(ev.playPaintParamStatus(36, tone));
    EXPECT_TRUE(ev.playPaintParamStatus(40, grad));
    EXPECT_EQ(ev.playToneMngr->count(), 1);
    EXPECT_EQ(ev.playToneMngr->getPatIdx(), 0);
}

// The same gradient body is played under four recorded versions. Of these, 2.82 takes the stops
// from the packet; 2.81, 2.98 and 2.99 take the play stroke's background colour for the first stop
// and its drawing colour for the second.
TEST_F(PaintParamEventsReplay, OlderRecordingsReplayGradientsOfTheTwoColours)
{
    const std::vector<uint8_t> grad = [&] {
        rec.ev().pushEventFillCmd(1, 0, {0, 0}, {9, 9}, 2);
        return rec.body({0, 40});
    }();
    CEventMngr &ev = play.ev();
    ev.playStroke->m_bgCol = 0x00112233;
    ev.playStroke->m_drawColor = 0x00AABBCC;
    for (uint16_t minor : {uint16_t(81), uint16_t(82), uint16_t(98), uint16_t(99)}) {
        SCOPED_TRACE(minor);
        SEvAppStat app;
        app.verMajor = 2;
        app.verMinor = minor;
        // The version has to be stored before the gradient is played, because it decides where the
        // stops come from.
        ev.storeStatusValue(enbAppStat, &app, sizeof app);
        ASSERT_TRUE(ev.playPaintParamStatus(40, grad));
        const CColorSlotGroup *g = ev.getPlayGradGroup();
        ASSERT_EQ(g->slotMaxIdx, 1);
        if (minor == 82) {
            // The recorded stops start after the 12-byte head, and 48 bytes are two stops of 24,
            // matching a slotMaxIdx of 1.
            EXPECT_EQ(std::memcmp(g->slotList.data(), grad.data() + 12, 48), 0);
            continue;
        }
        // Colours are held as 0xRRGGBB, so 0x112233 gives R 0x11 and B 0x33. Checking both ends of
        // the value would show red and blue being swapped.
        const sRGBA c0 = g->getSlotColor(0);
        const sRGBA c1 = g->getSlotColor(1);
        EXPECT_EQ(c0.R, 0x11);
        EXPECT_EQ(c0.B, 0x33);
        EXPECT_EQ(c1.R, 0xAA);
        EXPECT_EQ(c1.B, 0xCC);
        EXPECT_EQ(c1.A, 255);
    }
}

// The version is the major number times 100 plus the minor one, so 2 and 6 give 206.
TEST(PaintParamEvents, TheRecordedVersionIs200UntilAStatusIsRead)
{
    CEventMngr ev(nullptr, kEventExpectedLen, kEventUnitLen);
    EXPECT_EQ(ev.getRecordedVersion(), 200);
    SEvAppStat app;
    app.verMajor = 2;
    app.verMinor = 6;
    ev.storeStatusValue(enbAppStat, &app, sizeof app);
    EXPECT_EQ(ev.getRecordedVersion(), 206);
}

TEST(PaintParamEvents, TheToneNameIsCutAtACharacterBoundary)
{
    RecorderRig rig;
    rig.recordOpening();
    rig.stroke.m_bUseTone = true;
    // 33 double-byte characters: 66 bytes, cut to 32 characters.
    rig.tones.getCurPat()->Fname = QString(33, QChar(0x3042));
    const uint32_t from = rig.ev().curLength;
    ASSERT_TRUE(rig.ev().pushEventLayerCmd(1, 0, 2));
    const std::vector<uint8_t> b = rig.body({0, 36}, from);
    // The size is asserted first because the record at offset 12 and the bytes at 88 and 89 are
    // read without further checks.
    ASSERT_GE(b.size(), 160u);
    const SPatRecord rec = patRecordFromBytes(b.data() + 12);
    EXPECT_EQ(valueOf(rec.nameLen), 64);
    EXPECT_EQ(b[88], 0x82); // Shift_JIS of the first character
    EXPECT_EQ(b[89], 0xA0);
}

} // namespace

namespace {

TEST_F(PaintParamEventsReplay, TheReplayedBrushGoesToTheToolWindowHook)
{
    ASSERT_TRUE(replayAll());
    std::vector<SPlayPenMtd> shown;
    // installPaperAppHooks returns the hooks that were installed before. Installing an empty set
    // is the way to get hold of them, so that they can be extended here and put back later.
    SPaperAppHooks h = installPaperAppHooks({});
    SPaperAppHooks withHook = h;
    withHook.setPlayPenMtd = [&](const SPlayPenMtd &v) { shown.push_back(v); };
    installPaperAppHooks(withHook);
    CEventMngr &ev = play.ev();
    // At this level GetPaintParam must not call the hook; the same call at level 5 below must call
    // it once.
    play.paper().actPaintLevel = ePaintLevel::PAINT_LEVEL_qZ2;
    ev.GetPaintParam();
    EXPECT_TRUE(shown.empty());
    play.paper().actPaintLevel = ePaintLevel::PAINT_LEVEL_qZ5;
    ev.GetPaintParam();
    // The old hooks go back before the first ASSERT after the calls. A failing ASSERT leaves the
    // test at once, and the hook would then stay installed with a reference to the destroyed local
    // vector.
    installPaperAppHooks(h);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(valueOf(shown[0].gradeMap.addRate), 90);
    EXPECT_EQ(shown[0].renderAttr.renderMode, ePenRenderMode::PRMODE_Blur);
    EXPECT_EQ(valueOf(shown[0].strokeParam.smooth), 4);
    // The hook is given the replay's own image nib by pointer, not a copy, so the pointer is good
    // only as long as playPenShapeImg keeps that object.
    EXPECT_EQ(shown[0].shape, ev.playPenShapeImg.get());
    ev.GetPaintParam(); // no hook: nothing happens
    EXPECT_EQ(shown.size(), 1u);
}

} // namespace
