// The player side of CEventMngr and the replay dispatch table.
#include "core/image/channel.h"
#include "document/events/event_codes.h"
#include "document/events/event_file.h"
#include "document/events/event_manager.h"
#include "document/events/event_replay.h"
#include "format/chunk.h"
#include "document/paper/paper.h"
#include "document/stroke/paper_stroke.h"
#include "paint/stroke/stroke.h"
#include "platform/system/debug_output.h"
#include "platform/desktop/messages.h"

#include <array>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using TReplayTable = std::array<std::array<SEvReplayRow, 256>, 256>;

// The table has 256 x 256 rows, one for each possible group and code byte, so any header indexes
// it without a range check. It is built on the first call and never deleted, so references to its
// rows stay valid through static destruction at exit.
TReplayTable &replayTable()
{
    static auto *table = new TReplayTable();
    return *table;
}

bool isStatusOrInfo(SEventHdr hdr)
{
    return hdr.group <= 1;
}

bool isStrokeBegin(uint8_t g)
{
    return g == 16 || (g >= 20 && g <= 24) || g == 48 || g == 49 || g == 80 || g == 81;
}

bool isStrokePoints(uint8_t g)
{
    return g == 17 || g == 18;
}

} // namespace

// Filling the same group and code again replaces the name and function; a refusal text set earlier
// is left in the row.
void registerEventReplay(uint8_t group, uint8_t code, const QString &name, fptrEventReplay fn)
{
    SEvReplayRow &row = replayTable()[group][code];
    row.name = name;
    row.fn = std::move(fn);
}

// Clears the function and keeps the reason, which playPacket puts into playError when it meets a
// packet whose row is not registered.
void refuseEventReplay(uint8_t group, uint8_t code, const QString &why)
{
    SEvReplayRow &row = replayTable()[group][code];
    row.fn = nullptr;
    row.refusal = why;
}

const SEvReplayRow &eventReplayRow(SEventHdr hdr)
{
    return replayTable()[hdr.group][hdr.code];
}

SEvReplayOps &eventReplayOps()
{
    static SEvReplayOps ops;
    return ops;
}

void registerOwnReplayRows(); // event_replay_handlers.cpp

// The rows are registered once per process however many replays are started; beginPlaying calls
// this before any packet is looked up.
void initialiseEventReplay()
{
    static std::once_flag once;
    std::call_once(once, [] { registerOwnReplayRows(); });
}

// ---- Starting ----

QString CEventMngr::getPlayStartMessage(eEvStartStat stat)
{
    switch (stat) {
    case eEvStartStat::ersOK:
        return QStringLiteral("イベントファイル再生を開始します");
    case eEvStartStat::ersErrFile:
        return QStringLiteral("ファイルエラーによりイベント再生の開始に失敗しました!");
    case eEvStartStat::ersErrVersion:
        return QStringLiteral("バージョンエラーによりイベント再生の開始に失敗しました!");
    default:
        return QStringLiteral("何らかのエラーによりイベント再生の開始に失敗しました!");
    }
}

// Loads the file into this manager and then starts on it, playing through the canvas creation. The
// raw load code stays in playLoadStatus, because the returned status only tells a version error
// from other load errors.
eEvStartStat CEventMngr::startPlaying(const QString &path)
{
    if (!m_owner)
        return eEvStartStat::ersErrOther;
    const uint8_t r = loadEventFile(path, *m_owner);
    playLoadStatus = r;
    if (r == CS_BAD_VERSION)
        return eEvStartStat::ersErrVersion;
    if (r != CS_OK)
        return eEvStartStat::ersErrFile;
    return beginPlaying(true);
}

// Resets the replay state and puts the position at the start of the stream. With needCreation the
// opening statuses and the canvas creation are played here as the first event; without it nothing
// is played and the caller has to deal with the creation packet, as beginPlayingBlank does.
eEvStartStat CEventMngr::beginPlaying(bool needCreation)
{
    initialiseEventReplay();
    // What the start cannot have is memory: said as such, not as a recording that is wrong.
    const auto refusedShort = [this] {
        playError = literalText(kPlayOutOfMemory);
        return eEvStartStat::ersErrOther;
    };
    if (!createPlayObjects())
        return refusedShort();
    // The events played are counted in the ring, as recording would have.
    if (!evTopTable.isValid() && !evTopTable.alloc(256, 16))
        return refusedShort();
    mapToneObj.removeAll();
    mapPenShapeObj.removeAll();
    playPenShapeList.clear();
    evEnbStat.clear();
    for (auto &v : statusValues)
        v.clear();
    playTopPos = playEventTop = playEventCnt = 0;
    playUpdt = 0;
    playInfoResolution = 0;
    playError.clear();
    curStatus = eEvStat::esPlaying;
    if (m_owner) {
        // The document's stroke managers paint with the replay's stroke and renderers.
        m_owner->setPlayback(this);
        if (m_owner->isEventPlaying())
            setActiveObject(*m_owner);
    }
    // The first command packet has already been carried out when its code is tested, so a stream
    // opening with another command fails only after that command has run.
    if (needCreation) {
        SEventHdr hdr;
        do {
            if (!playPacket(hdr))
                return eEvStartStat::ersErrOther;
        } while (isStatusOrInfo(hdr));
        if (!(hdr.group == 2 && (hdr.code == 0 || hdr.code == 8)))
            return eEvStartStat::ersErrOther;
        if (!markPlayEvent())
            return refusedShort();
    }
    // Added last: evEnbStat was cleared above, and the failing returns leave before this flag is
    // set.
    evEnbStat.add(enbPlaying);
    return eEvStartStat::ersOK;
}

// Starts a replay on a canvas made by the caller. The opening statuses are played as usual, but
// the creation packet is only read: its size and transparency go to setup, and its replay row is
// not run.
eEvStartStat CEventMngr::beginPlayingBlank(
    const std::function<bool(int32_t pw, int32_t ph, bool transparent)> &setup)
{
    if (beginPlaying(false) != eEvStartStat::ersOK)
        return eEvStartStat::ersErrOther;
    // beginPlaying has just set the flag; it is taken off until setup has succeeded, so a failure
    // below does not leave the replay marked as playing.
    evEnbStat.remove(enbPlaying);
    for (;;) {
        SEventHdr hdr;
        // Only looks at the header; playTopPos stays, so playPacket can read the same packet again
        // if it is a status, and a creation packet is caught before it is dispatched.
        if (!readRecordAt(playTopPos, hdr))
            return eEvStartStat::ersErrOther;
        if (isStatusOrInfo(hdr)) {
            if (!playPacket(hdr))
                return eEvStartStat::ersErrOther;
            continue;
        }
        if (hdr.group != 2 || (hdr.code != 0 && hdr.code != 8))
            return eEvStartStat::ersErrOther;
        const int64_t len = packetBodyLength(hdr, playTopPos + 2);
        if (len < 0 || uint64_t(playTopPos) + 2 + uint64_t(len) > curLength)
            return eEvStartStat::ersErrOther;
        int32_t pw = 0, ph = 0;
        bool transparent = false;
        if (hdr.code == 8) {
            SEvCanvasCreate2 c;
            if (!readRecordAt(playTopPos + 2, c))
                return eEvStartStat::ersErrOther;
            pw = c.pw;
            ph = c.ph;
            transparent = canvasFlagSet(c.ltp);
        } else {
            SEvCanvasCreate c;
            if (!readRecordAt(playTopPos + 2, c))
                return eEvStartStat::ersErrOther;
            pw = c.pw;
            ph = c.ph;
            // The older record has no flag bytes, so its canvas counts as transparent.
            transparent = true;
        }
        // The size is tested first, so setup only sees sides of 1 to 10000.
        if (pw < 1 || ph < 1 || pw > 10000 || ph > 10000 || !setup(pw, ph, transparent))
            return eEvStartStat::ersErrOther;
        // Steps past the header and body by hand, since playPacket did not handle this packet;
        // markPlayEvent needs the new position.
        playTopPos += 2 + uint32_t(len);
        playEventHdr = hdr;
        if (!markPlayEvent())
            return eEvStartStat::ersErrOther;
        evEnbStat.add(enbPlaying);
        return eEvStartStat::ersOK;
    }
}

// ---- Flags ----

void CEventMngr::setPlayPause(bool sw)
{
    sw ? evEnbStat.add(enbPlayPause) : evEnbStat.remove(enbPlayPause);
}

void CEventMngr::setPlayWait(bool sw)
{
    sw ? evEnbStat.add(enbPlayWait) : evEnbStat.remove(enbPlayWait);
}

bool CEventMngr::isStrokeChanged() const
{
    return playStroke && playStroke->m_changed;
}

// Returns the previous state so that a caller can restore it; false can also mean that no stroke
// exists.
bool CEventMngr::setStrokeChanged(bool sw)
{
    if (!playStroke)
        return false;
    const bool old = playStroke->m_changed;
    playStroke->SetChanged(sw);
    return old;
}

float CEventMngr::getPlayProgress() const
{
    // An empty stream has nothing left to play.
    if (eventCnt == 0)
        return 0;
    // In percent of whole events, not bytes: 50 of 200 events give 25.
    return float(playEventCnt) * 100.0f / float(eventCnt);
}

// ---- Stepping ----

bool CEventMngr::markPlayEvent()
{
    // Stores the start of the event just finished, then takes playTopPos as the start of the next,
    // so the position must already be past the event. If the first event ends at 120, 0 is stored
    // and playEventTop becomes 120. When the table refuses, neither the count nor the start
    // changes.
    const bool ok =
        playEventCnt == 0 ? evTopTable.setValue(playEventTop) : evTopTable.addValue(playEventTop);
    if (!ok)
        return false;
    ++playEventCnt;
    playEventTop = playTopPos;
    return true;
}

void CEventMngr::endJoinedPoints()
{
    playPointsBatch.reset();
}

// Plays the one packet at playTopPos and hands its header back in hdr. On false, playError says
// why.
bool CEventMngr::playPacket(SEventHdr &hdr)
{
    // Emptied first, so text found after a failed row comes from this call and not from an earlier
    // packet.
    playError.clear();
    const uint32_t at = playTopPos;
    if (!readRecordAt(at, hdr)) {
        endJoinedPoints();
        playError = QStringLiteral("offset %1: no packet header").arg(at);
        return false;
    }
    // Only further points of the stroke join the points played before.
    if (!isStrokePoints(hdr.group))
        endJoinedPoints();
    const int64_t len = packetBodyLength(hdr, at + 2);
    // Summed in 64 bits so that a huge count cannot wrap: at 100 with a body of 50, curLength must
    // be at least 152. The test also comes before the body buffer is sized from len.
    if (len < 0 || uint64_t(at) + 2 + uint64_t(len) > curLength) {
        playError = QStringLiteral("offset %1: packet %2/%3 invalid or cut")
                        .arg(at)
                        .arg(hdr.group)
                        .arg(hdr.code);
        debugOut(playError);
        return false;
    }
    // Any packet but statuses, information and points first ends an open stroke.
    if (evEnbStat.has(enbPlayStroke) && !isStatusOrInfo(hdr) && !isStrokePoints(hdr.group)) {
        // playTopPos still points at this packet's header, so the stroke is counted as an event of
        // its own and the next event starts here.
        if (!playStrokeEnd() || !markPlayEvent()) {
            playError = QStringLiteral("offset %1: the open stroke cannot be ended").arg(at);
            return false;
        }
    }
    const SEvReplayRow &row = eventReplayRow(hdr);
    if (!row.registered()) {
        playError =
            QStringLiteral("offset %1: packet %2/%3 (%4) not played: %5")
                .arg(at)
                .arg(hdr.group)
                .arg(hdr.code)
                .arg(QString::fromLatin1(getEventCodeDotName(packetToEventCode(hdr))))
                .arg(row.refusal.isEmpty() ? QStringLiteral("unknown packet") : row.refusal);
        debugOut(playError);
        return false;
    }
    std::vector<uint8_t> body;
    body.resize(size_t(len));
    if (len > 0 && readDataEx(at + 2, body.data(), uint32_t(len)) != uint32_t(len)) {
        playError = QStringLiteral("offset %1: body cannot be read").arg(at);
        return false;
    }
    // Moved before the row runs, so the row finds the position already behind its packet; a
    // failing row does not set it back.
    playTopPos = at + 2 + uint32_t(len);
    if (!m_owner || !row.fn(*this, *m_owner, hdr.code, body)) {
        // A row that refuses for a missing operation has said which.
        const QString why = playError;
        playError = QStringLiteral("offset %1: packet %2/%3 (%4) failed")
                        .arg(at)
                        .arg(hdr.group)
                        .arg(hdr.code)
                        .arg(row.name);
        if (!why.isEmpty())
            playError += QStringLiteral(": ") + why;
        debugOut(playError);
        return false;
    }
    return true;
}

// Plays one event: its statuses and its command, or a stroke with its points. While a stroke is
// open, a call makes one playStrokeStep instead. Pause is tested first, so a paused replay answers
// epsWait.
eEvPlayStat CEventMngr::playEventSingle()
{
    if (isPlayPaused())
        return eEvPlayStat::epsWait;
    if (!isPlaying())
        return eEvPlayStat::epsError;
    if (evEnbStat.has(enbPlayStroke))
        return playStrokeStep();
    // The packets of one stroke played here join (playJoinPoints); they are shown by the end.
    struct JoinPoints
    {
        CEventMngr &m;
        explicit JoinPoints(CEventMngr &mngr) : m(mngr) { m.playJoinPoints = true; }
        // The destructor runs on every return below, the error ones included, so joining cannot
        // stay switched on for packets played outside this call.
        ~JoinPoints()
        {
            m.playJoinPoints = false;
            m.endJoinedPoints();
        }
    } join(*this);
    // The shape setup of the last stroke was undone at its end.
    evEnbStat.remove(enbPlayShape);
    evEnbStat.remove(enbStroking);
    evEnbStat.remove(enbPlayStroke);
    playUpdt = 0;
    playInfoResolution = 0;
    SEventHdr hdr;
    eEvPlayStat result = eEvPlayStat::epsContinue;
    for (;;) {
        do {
            if (!playPacket(hdr))
                return eEvPlayStat::epsError;
        } while (isStatusOrInfo(hdr));
        if (evEnbStat.has(enbPlayEnding)) {
            // Taken off as it is read, so one end packet is reported once.
            evEnbStat.remove(enbPlayEnding);
            result = eEvPlayStat::epsEnd;
        }
        if (result != eEvPlayStat::epsContinue || !evEnbStat.has(enbPlayStroke))
            break;
        // An open stroke goes on after its begin packet, and after points unless enbPlayStrokeWait
        // is set; then the loop leaves the stroke open and later calls step it. Any other command
        // that leaves a stroke open is an error.
        if (isStrokeBegin(hdr.group) ||
            (isStrokePoints(hdr.group) && !evEnbStat.has(enbPlayStrokeWait)))
            continue;
        if (isStrokePoints(hdr.group))
            break;
        return eEvPlayStat::epsError;
    }
    playEventHdr = hdr;
    // A stroke still open is not counted yet; playPacket, for one, counts it when the next command
    // ends it.
    if (!evEnbStat.has(enbPlayStroke) && !markPlayEvent())
        return eEvPlayStat::epsError;
    if (result == eEvPlayStat::epsEnd)
        curStatus = eEvStat::esEnd;
    return result;
}

eEvPlayStat CEventMngr::playStrokeToEnd()
{
    // Stepped past the pause: a replay stopped while paused inside a stroke ends the stroke
    // too (the single step would only wait, and the stop be lost).
    eEvPlayStat r = eEvPlayStat::epsContinue;
    // Answers epsContinue at once when no stroke is open. Any other answer from a step ends the
    // loop, even with the stroke still open.
    while (evEnbStat.has(enbPlayStroke) && r == eEvPlayStat::epsContinue)
        r = isPlaying() ? playStrokeStep() : eEvPlayStat::epsError;
    return r;
}
