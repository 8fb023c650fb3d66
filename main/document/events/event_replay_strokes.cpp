// Replay of strokes: the begin packets of every stroke version and shape, the point packets, and
// the point-by-point stepping of the player.
#include "document/events/event_manager.h"
#include "document/events/event_replay.h"
#include "document/paper/paper.h"
#include "document/stroke/paper_stroke.h"
#include "document/view/view_geometry.h"
#include "paint/stroke/stroke.h"
#include "paint/stroke/stroke_placement.h"
#include "paint/stroke/stroke_placement4.h"

#include <cmath>
#include <cstring>
#include <optional>

namespace {

// Far outside any paper (sides are at most 10000), yet exact in a Single.
constexpr float kMaxPointCoord = 1.0e6f;

// The begin groups of shape strokes. For these playStrokeBegin switches the paint level at once
// and marks playStroke for raw points and shape drawing; playStrokeEnd takes those marks off
// again.
bool isShapeGroup(uint8_t g)
{
    return g == 20 || g == 22 || g == 24 || g == 49 || g == 81;
}

// The version kept in playStrokeVer for the whole stroke, by which playStrokePoint and
// playStrokeEnd pick their begin, add and end functions. A shape group shares the version of its
// plain group: 21 and 22 both give 1. Of the groups registered below, only 80 and 81 reach the
// default.
int32_t versionOfGroup(uint8_t g)
{
    switch (g) {
    case 16:
    case 20:
        return 0;
    case 21:
    case 22:
        return 1;
    case 23:
    case 24:
        return 2;
    case 48:
    case 49:
        return 4;
    default:
        return 5;
    }
}

// Versions 0 to 2 share one level. The result must agree with the level playStrokeBegin picks for
// shape groups: group 49 has version 4 and so qZ4 in both places, which keeps the first point from
// moving a shape stroke to another level.
ePaintLevel levelOfVersion(int32_t ver)
{
    return ver >= 5   ? ePaintLevel::PAINT_LEVEL_qZ5
           : ver == 4 ? ePaintLevel::PAINT_LEVEL_qZ4
                      : ePaintLevel::PAINT_LEVEL_qZ2;
}

// Shape strokes draw through the raw points with straight interpolation.
void setShapeManagers(TPaper &paper, bool level5)
{
    // The two levels have separate stroke managers with different settings for the same effect. A
    // missing manager is passed over without an error.
    if (level5) {
        if (CStrokeMngr5 *m = paper.strokeMngr5()) {
            m->setInterpolateType(eInterpolateType::iptLinear);
            m->setSmoothLevel(0);
        }
    } else if (CStrokeMngr *m = paper.strokeMngr4()) {
        m->setCorrection(eCorrectType::corRaw);
    }
}

// Reads the target layer from the body. The layer number comes from the stream, so playStrokeBegin
// checks that it exists before using it.
bool playBeginRow(CEventMngr &mngr, uint8_t grp, uint8_t code, std::span<const uint8_t> body)
{
    SEvStrokeTarget t;
    if (code != 0 || !readEventRecord(body, t))
        return false;
    return mngr.playStrokeBegin(grp, t.layer);
}

} // namespace

// Only prepares the stroke: nothing is drawn until playStrokePoint gets the first point. Returns
// false when the play objects have not been made, the layer has no data, the stroke before cannot
// be ended or the level cannot be switched.
bool CEventMngr::playStrokeBegin(uint8_t grp, int32_t layer)
{
    TPaper &paper = *m_owner;
    if (!playStroke || !paper.getLayerData(layer))
        return false;
    // A stroke still open is ended first. This must come before the fields below change, because
    // playStrokeEnd picks its end function by playStrokeVer and refreshes the preview of
    // m_drawLayer.
    if (evEnbStat.has(enbPlayStroke) && !playStrokeEnd())
        return false;
    const int32_t ver = versionOfGroup(grp);
    if (isShapeGroup(grp)) {
        const ePaintLevel lv = grp == 49   ? ePaintLevel::PAINT_LEVEL_qZ4
                               : grp == 81 ? ePaintLevel::PAINT_LEVEL_qZ5
                                           : ePaintLevel::PAINT_LEVEL_qZ2;
        // A shape stroke needs its level now, before its managers are set. A plain stroke switches
        // only at its first point.
        if (!switchPaintLevel(paper, lv))
            return false;
        evEnbStat.add(enbPlayShape);
        playStroke->m_bRawPoint = true;
        playStroke->m_bDrawShape = true;
        setShapeManagers(paper, lv == ePaintLevel::PAINT_LEVEL_qZ5);
    }
    // With both counters at zero, playStrokeStep finds no point waiting and goes on to the next
    // packet.
    playPointCnt = playPointNext = 0;
    playStrokeVer = ver;
    playStroke->m_versionID = ver;
    playStroke->m_drawLayer = layer;
    evEnbStat.add(enbPlayStroke);
    evEnbStat.remove(enbPlayStrokeEnd);
    // The wait mode is copied for this stroke, so a change of enbPlayWait in mid-stroke takes
    // effect only at the next one.
    evEnbStat.has(enbPlayWait) ? evEnbStat.add(enbPlayStrokeWait)
                               : evEnbStat.remove(enbPlayStrokeWait);
    return true;
}

// The first point begins the stroke and the later ones are added to it; enbStroking tells the two
// apart. The version must not change in between, since begin, add and end have to come from the
// same family.
bool CEventMngr::playStrokePoint(const SEvStrokePoint &pt)
{
    TPaper &paper = *m_owner;
    TFlowImage *flow = paper.getActiveFlow();
    if (!flow || !playStroke)
        return false;
    TStroke &st = *playStroke;
    if (!evEnbStat.has(enbStroking)) {
        const ePaintLevel lv = levelOfVersion(playStrokeVer);
        if (!switchPaintLevel(paper, lv))
            return false;
        // Version 2 has two begin functions, chosen by the version of the recording: at 222 the
        // old one runs, at 223 the newer one. Versions 0 and 1 take the old one whatever the
        // recording.
        bool ok;
        if (playStrokeVer >= 5)
            ok = eventStrokeBegin5(paper, *flow, st, pt.x, pt.y, pt.p, false);
        else if (playStrokeVer == 4)
            ok = eventStrokeBegin4(paper, *flow, st, pt.x, pt.y, pt.p, false);
        else if (playStrokeVer < 2 || getRecordedVersion() <= 222)
            ok = EventStrokeBeginOld(paper, *flow, st, pt.x, pt.y, pt.p, false);
        else
            ok = eventStrokeBegin(paper, *flow, st, pt.x, pt.y, pt.p, false);
        if (!ok)
            return false;
        // Set only after a begin that worked, so playStrokeEnd does not try to end a stroke that
        // never began.
        evEnbStat.add(enbStroking);
        return true;
    }
    if (playStrokeVer >= 5)
        eventStrokeAdd5(paper, *flow, st, pt.x, pt.y, pt.p, paper.owner(), false);
    else if (playStrokeVer == 4)
        eventStrokeAdd4(paper, *flow, st, pt.x, pt.y, pt.p, paper.owner(), false);
    else
        EventStrokeAdd(paper, *flow, st, pt.x, pt.y, pt.p, paper.owner(), false);
    return true;
}

// Clears the stroke state before the end is drawn, so that a failure there does not leave the
// stroke open for the next begin packet to end again.
bool CEventMngr::playStrokeEnd()
{
    TPaper &paper = *m_owner;
    // Read before the flag is cleared below, as it decides whether there is anything to end.
    const bool stroking = evEnbStat.has(enbStroking);
    // playStroke is reused from stroke to stroke, so marks left on it would make the next plain
    // stroke draw as a shape.
    if (evEnbStat.has(enbPlayShape) && playStroke) {
        playStroke->m_bRawPoint = false;
        playStroke->m_bDrawShape = false;
        if (paper.actPaintLevel < ePaintLevel::PAINT_LEVEL_qZ5)
            if (CStrokeMngr *m = paper.strokeMngr4())
                m->setCorrection(eCorrectType::corAvr);
    }
    evEnbStat.remove(enbStroking);
    evEnbStat.remove(enbPlayStroke);
    evEnbStat.remove(enbPlayStrokeWait);
    evEnbStat.remove(enbPlayStrokeEnd);
    playPointCnt = playPointNext = 0;
    if (!stroking)
        return true; // a stroke without points drew nothing
    TFlowImage *flow = paper.getActiveFlow();
    if (!flow || !playStroke)
        return false;
    sBox box;
    bool ok;
    if (playStrokeVer >= 5)
        ok = eventStrokeEnd5(paper, *flow, *playStroke, paper.owner(), box, false);
    else if (playStrokeVer == 4)
        ok = eventStrokeEnd4(paper, *flow, *playStroke, paper.owner(), box, false);
    else
        ok = EventStrokeEnd(paper, *flow, *playStroke, paper.owner(), box, false);
    if (ok)
        PreviewRefresh(paper, false, playStroke->m_drawLayer, box);
    // Requested even when the end failed, since points drawn earlier may already have changed the
    // picture.
    playUpdt |= updtRefresh | updtPreview;
    return ok;
}

// The code is the number of points, 1 to 16, and the body must hold exactly that many records. The
// points are checked before the first is drawn, so a packet with one bad point draws nothing.
// Group 18 carries the last points of a stroke, group 17 leaves it open.
bool CEventMngr::playStrokePoints(uint8_t grp, uint8_t code, std::span<const uint8_t> body)
{
    if (code < 1 || code > 16 || body.size() != size_t(code) * sizeof(SEvStrokePoint))
        return false;
    // Positions and pressures come from the file: nothing that is not a finite number of a
    // sensible size reaches the stroke arithmetic.
    for (int i = 0; i < code; ++i) {
        SEvStrokePoint pt;
        std::memcpy(&pt, body.data() + size_t(i) * sizeof pt, sizeof pt);
        if (!std::isfinite(pt.x) || !std::isfinite(pt.y) || !std::isfinite(pt.p) ||
            std::fabs(pt.x) > kMaxPointCoord || std::fabs(pt.y) > kMaxPointCoord)
            return false;
    }
    if (!evEnbStat.has(enbPlayStroke)) {
        // Points without a begin: the open version, on the active layer.
        if (!m_owner->getLayerData(m_owner->ActiveLayer()))
            return false;
        playPointCnt = playPointNext = 0;
        playStroke->m_drawLayer = m_owner->ActiveLayer();
        evEnbStat.add(enbPlayStroke);
        evEnbStat.has(enbPlayWait) ? evEnbStat.add(enbPlayStrokeWait)
                                   : evEnbStat.remove(enbPlayStrokeWait);
    }
    // Kept in playPoints because in wait mode playStrokeStep takes the points one by one in later
    // calls.
    std::memcpy(playPoints.data(), body.data(), body.size());
    playPointCnt = code;
    playPointNext = 0;
    // Only the first point is drawn here. With a packet of 5 points, index 0 is played now and
    // four calls of playStrokeStep play 1 to 4. For group 18 a single point ends the stroke at
    // once; otherwise enbPlayStrokeEnd leaves the ending to the step that plays the last point.
    if (evEnbStat.has(enbPlayStrokeWait)) {
        if (!playStrokePoint(playPoints[size_t(playPointNext++)]))
            return false;
        if (grp == 18) {
            if (playPointNext >= playPointCnt)
                return playStrokeEnd();
            evEnbStat.add(enbPlayStrokeEnd);
        }
        return true;
    }
    {
        // Nothing is shown between the points of one packet (or of the packets joined in one
        // step): they are shown once, before the stroke's end.
        std::optional<CStrokeShowBatch> own;
        // A batch of its own lasts to the closing brace below, before playStrokeEnd runs. With
        // playJoinPoints the batch is a member instead, made by the first packet and reused by the
        // packets after it.
        if (!playJoinPoints)
            own.emplace(*m_owner, playUnseen);
        else if (!playPointsBatch)
            playPointsBatch = std::make_unique<CStrokeShowBatch>(*m_owner, playUnseen);
        while (playPointNext < playPointCnt)
            if (!playStrokePoint(playPoints[size_t(playPointNext++)]))
                return false;
    }
    if (grp != 18)
        return true;
    // The joined batch has to be closed before the stroke's end, in the same order as the batch of
    // a single packet.
    endJoinedPoints();
    return playStrokeEnd();
}

// Plays one waiting point or, when none is left, the next packet at playTopPos. playUpdt starts at
// zero, so afterwards it holds the updates asked for by this step alone.
eEvPlayStat CEventMngr::playStrokeStep()
{
    playUpdt = 0;
    if (playPointNext < playPointCnt) {
        if (!playStrokePoint(playPoints[size_t(playPointNext++)]))
            return eEvPlayStat::epsError;
        if (playPointNext >= playPointCnt && evEnbStat.has(enbPlayStrokeEnd)) {
            if (!playStrokeEnd() || !markPlayEvent())
                return eEvPlayStat::epsError;
        }
        return eEvPlayStat::epsContinue;
    }
    SEventHdr hdr;
    if (!readRecordAt(playTopPos, hdr))
        return eEvPlayStat::epsError;
    if (!playPacket(hdr))
        return eEvPlayStat::epsError;
    playEventHdr = hdr;
    const bool points = hdr.group == 17 || hdr.group == 18;
    // The ending flag is taken off as it is reported, so epsEnd is returned once for it.
    if (evEnbStat.has(enbPlayEnding)) {
        evEnbStat.remove(enbPlayEnding);
        curStatus = eEvStat::esEnd;
        return eEvPlayStat::epsEnd;
    }
    // A step that closed the stroke, or played a command after it, ends an event.
    if (!evEnbStat.has(enbPlayStroke) && hdr.group > 1 && !markPlayEvent())
        return eEvPlayStat::epsError;
    (void)points;
    return eEvPlayStat::epsContinue;
}

void registerStrokeReplayRows()
{
    for (uint8_t g : {16, 20, 21, 22, 23, 24, 48, 49, 80, 81}) {
        // Refuses the whole code range, 0 included, so the registration of code 0 has to follow
        // it.
        for (int c = 0; c < 256; ++c)
            refuseEventReplay(g, uint8_t(c), QStringLiteral("a stroke begin has code 0"));
        // The group is captured by value, because the handler is called long after the loop
        // variable is gone.
        registerEventReplay(
            g, 0, QStringLiteral("stroke begin %1").arg(g),
            [g](CEventMngr &m, TPaper &, uint8_t code, std::span<const uint8_t> body) {
                return playBeginRow(m, g, code, body);
            });
    }
    for (uint8_t g : {17, 18}) {
        // The same range of point counts that playStrokePoints accepts; the two must change
        // together.
        for (int c = 1; c <= 16; ++c)
            registerEventReplay(
                g, uint8_t(c), QStringLiteral("stroke points %1").arg(g),
                [g](CEventMngr &m, TPaper &, uint8_t code, std::span<const uint8_t> body) {
                    return m.playStrokePoints(g, code, body);
                });
    }
}
