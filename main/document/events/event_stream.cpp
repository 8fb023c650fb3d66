// The stream part of CEventMngr: segments, writes and reads at stream offsets, saving to and
// loading from devices, and the packet lengths read from the stream.
#include "document/events/event_manager.h"

// The replay objects are destroyed if construction fails part way.
#include "core/image/canvas.h"
#include "core/image/channel.h"
#include "paint/presets/pen_presets.h"
#include "paint/render/pen_render4.h"
#include "paint/render/pen_render5.h"
#include "paint/stroke/stroke.h"
#include "paint/tone/tone_manager.h"

#include <QIODevice>

#include <algorithm>
#include <new>

namespace {

bool defaultSegmentAlloc(MemPtr &p, size_t size)
{
    return tryGetMem(p, size);
}

// Shared by the segments of every manager, so replacing it affects each later CMemSeg::alloc.
fptrEventSegAlloc gSegmentAlloc = defaultSegmentAlloc;

} // namespace

// Returns the allocator in use until now, so that a caller can put it back afterwards. Null
// selects the default one.
fptrEventSegAlloc setEventSegmentAllocator(fptrEventSegAlloc alloc)
{
    const fptrEventSegAlloc previous = gSegmentAlloc;
    gSegmentAlloc = alloc ? alloc : defaultSegmentAlloc;
    return previous;
}

// ---- CMemSeg ----

bool CMemSeg::alloc(uint32_t sz)
{
    // Allocated into a local first: when it fails, the segment keeps its old buffer and length.
    MemPtr p;
    if (sz == 0 || !gSegmentAlloc(p, sz) || !p)
        return false;
    buffer = std::move(p);
    length = sz;
    return true;
}

void CMemSeg::freeBuf()
{
    buffer.reset();
    length = 0;
}

// Writes no further than the segment's end and returns the number of bytes taken, from which
// copyIn carries on in the next segment. With length 100, offset 90 and 30 bytes it writes 10.
uint32_t CMemSeg::writeData(const void *src, uint32_t ofs, uint32_t len)
{
    if (!buffer || ofs >= length)
        return 0;
    const uint32_t n = std::min(len, length - ofs);
    std::memcpy(data() + ofs, src, n);
    return n;
}

uint32_t CMemSeg::readData(uint32_t ofs, void *dst, uint32_t len) const
{
    if (!buffer || ofs >= length)
        return 0;
    const uint32_t n = std::min(len, length - ofs);
    std::memcpy(dst, data() + ofs, n);
    return n;
}

// ---- CEventMngr: construction ----

CEventMngr::CEventMngr(TPaper *owner, uint32_t mlen, uint32_t usz)
    : unitLen(std::max<uint32_t>(usz, 1)), m_owner(owner)
{
    // Rounds up to whole segments: 1000 bytes in units of 300 want 4, which the clamp raises to
    // 10. This only reserves room in the list; the buffers are made by addSegment.
    const uint64_t wanted = (uint64_t(mlen) + unitLen - 1) / unitLen;
    segments.reserve(size_t(std::clamp<uint64_t>(wanted, 10, kEventMaxSegments)));
}

// limitLen is the number of segments times unitLen, so it must change whenever the list does.
void CEventMngr::freeSegments()
{
    segments.clear();
    limitLen = 0;
}

// Adds one segment of unitLen bytes. On failure the list and limitLen stay as they were.
// m_segmentShortOfMemory is set only when memory ran out, which tells that case from reaching the
// size limits.
bool CEventMngr::addSegment()
{
    // Offsets are kept in 32 bits: the segment count and the stream end stay bounded.
    if (segments.size() >= kEventMaxSegments || uint64_t(limitLen) + unitLen > UINT32_MAX)
        return false;
    CMemSeg seg;
    if (!seg.alloc(unitLen)) {
        m_segmentShortOfMemory = true;
        return false;
    }
    try {
        segments.push_back(std::move(seg));
    } catch (const std::bad_alloc &) {
        m_segmentShortOfMemory = true;
        return false;
    }
    limitLen += unitLen;
    return true;
}

// Empties the stream and sets its write, event and play positions to zero. Returns false when no
// first segment could be made; the stream is then empty, with limitLen 0.
bool CEventMngr::restart()
{
    // The first segment stays when it has the size a new one would get: a restart is followed by
    // writing, and making that buffer anew would only cost its allocation and its first touch.
    // Nothing past curLength is ever read, so what it held does not matter.
    const bool keep = !segments.empty() && segments.front().isValid() &&
                      segments.front().length == unitLen;
    if (keep) {
        segments.resize(1);
        limitLen = unitLen;
    } else {
        freeSegments();
    }
    curLength = 0;
    topEventPos = 0;
    eventCnt = 0;
    playTopPos = 0;
    playEventTop = 0;
    playEventCnt = 0;
    evTopTable.restart();
    return keep || addSegment();
}

// Sets the end of the stream and of its events and puts the player at the start. The length can
// only shrink: with 80 bytes written, a len of 100 gives 80.
void CEventMngr::setupPlayPos(uint32_t len, uint32_t cnt)
{
    // Never past the bytes written: the end of the stream must lie on real data.
    curLength = std::min(len, curLength);
    topEventPos = curLength;
    eventCnt = cnt;
    playTopPos = 0;
    playEventTop = 0;
    playEventCnt = 0;
}

// ---- Writes and reads ----

void CEventMngr::copyOut(uint32_t ofs, uint8_t *dst, uint32_t len) const
{
    // Each pass stops at a segment's end. With unitLen 100, 80 bytes from offset 250 come as 50
    // from segment 2 and 30 from segment 3. The range must lie inside the segments, as readAt has
    // checked: a pass that read 0 bytes would repeat forever.
    while (len > 0) {
        const uint32_t n = segments[ofs / unitLen].readData(ofs % unitLen, dst, len);
        ofs += n;
        dst += n;
        len -= n;
    }
}

void CEventMngr::copyIn(uint32_t ofs, const uint8_t *src, uint32_t len)
{
    // Splits at segment ends as copyOut does, and needs the same care: writeAt has made sure that
    // the range ends within limitLen.
    while (len > 0) {
        const uint32_t n = segments[ofs / unitLen].writeData(src, ofs % unitLen, len);
        ofs += n;
        src += n;
        len -= n;
    }
}

// Writes the whole piece or nothing, and leaves curLength for writeDataEx to move. The piece is at
// most unitLen long so that one added segment is enough to hold it.
uint32_t CEventMngr::writeAt(uint32_t ofs, const void *src, uint32_t len)
{
    // A write past curLength would leave a gap of bytes never written inside the stream.
    if (len == 0 || len > unitLen || ofs > curLength)
        return 0;
    // With unitLen and limitLen 100 and curLength 80, appending 20 bytes adds a segment although
    // they would just fit. Overwriting bytes before curLength adds none.
    const uint64_t end = uint64_t(ofs) + len;
    // The stream never fills its last segment: one is added as soon as an append would reach it.
    if (end > curLength && uint64_t(curLength) + len >= limitLen && !addSegment())
        return 0;
    if (end > limitLen)
        return 0;
    copyIn(ofs, static_cast<const uint8_t *>(src), len);
    return len;
}

// All or nothing: with curLength 100, 20 bytes from offset 90 return 0, not the 10 that exist.
uint32_t CEventMngr::readAt(uint32_t ofs, void *dst, uint32_t len) const
{
    if (len == 0 || uint64_t(ofs) + len > curLength)
        return 0;
    copyOut(ofs, static_cast<uint8_t *>(dst), len);
    return len;
}

// Cuts the data into pieces that writeAt accepts. On failure the pieces already written stay in
// the stream, and the result is their total, so callers must compare it with len.
uint32_t CEventMngr::writeDataEx(uint32_t dst, const void *src, uint32_t len)
{
    const auto *s = static_cast<const uint8_t *>(src);
    uint32_t done = 0;
    while (done < len) {
        const uint32_t piece = std::min(len - done, unitLen);
        if (uint64_t(dst) + done + piece > UINT32_MAX ||
            writeAt(dst + done, s + done, piece) != piece)
            break;
        done += piece;
        // Moved after each piece, because writeAt refuses an offset beyond curLength and the next
        // piece starts where this one ended. The maximum keeps an overwrite in the middle from
        // shortening the stream.
        curLength = std::max(curLength, dst + done);
    }
    return done;
}

uint32_t CEventMngr::writeDataEx(const void *src, uint32_t len)
{
    return writeDataEx(curLength, src, len);
}

// Since readAt gives whole pieces only, a short result stops at a piece boundary: with unitLen 100
// and curLength 250, asking for 300 bytes from 0 returns 200.
uint32_t CEventMngr::readDataEx(uint32_t ofs, void *dst, uint32_t len) const
{
    auto *d = static_cast<uint8_t *>(dst);
    uint32_t done = 0;
    while (done < len) {
        const uint32_t piece = std::min(len - done, unitLen);
        if (uint64_t(ofs) + done > UINT32_MAX || readAt(ofs + done, d + done, piece) != piece)
            break;
        done += piece;
    }
    return done;
}

// ---- Devices ----

int64_t CEventMngr::saveData(QIODevice &fio, uint32_t ofs, uint32_t len) const
{
    // The range is cut to the bytes written, so asking for too much is no error. The result is
    // what the device took, and a short or failed write ends the loop.
    if (ofs >= curLength)
        return 0;
    const uint32_t end = uint32_t(std::min<uint64_t>(uint64_t(ofs) + len, curLength));
    int64_t written = 0;
    for (uint32_t p = ofs; p < end;) {
        const CMemSeg &seg = segments[p / unitLen];
        const uint32_t at = p % unitLen;
        const uint32_t piece = std::min(end - p, unitLen - at);
        const qint64 n = fio.write(reinterpret_cast<const char *>(seg.data() + at), piece);
        if (n > 0)
            written += n;
        if (n != qint64(piece))
            break;
        p += piece;
    }
    return written;
}

int64_t CEventMngr::saveDataAll(QIODevice &fio) const
{
    // Saves up to topEventPos, not curLength, so bytes written after the last completed position
    // are left out.
    return saveData(fio, 0, topEventPos);
}

// Replaces the stream with up to len bytes from the device. The old contents are gone even when
// loading fails, and the result tells how much arrived. The event count is taken from the caller
// and not checked against the data.
uint32_t CEventMngr::loadData(QIODevice &fio, uint32_t len, uint32_t cnt)
{
    uint32_t loaded = 0;
    if (restart()) {
        std::vector<char> piece;
        try {
            piece.resize(std::min(len, unitLen));
        } catch (const std::bad_alloc &) {
            piece.clear();
        }
        while (loaded < len && !piece.empty()) {
            const uint32_t want = std::min(len - loaded, unitLen);
            // A device may give fewer bytes than asked for; the loop goes on until len is reached
            // or a read brings nothing.
            const qint64 got = fio.read(piece.data(), want);
            if (got <= 0)
                break;
            const uint32_t put = writeDataEx(piece.data(), uint32_t(got));
            loaded += put;
            if (put != uint32_t(got))
                break;
        }
    }
    // Runs after a failure too, so the positions match the bytes that did arrive.
    setupPlayPos(loaded, cnt);
    return loaded;
}

bool CEventMngr::shrinkBuffer()
{
    // The extra one keeps the rule of writeAt that the stream never fills its last segment: with
    // unitLen 100, a curLength of 199 keeps 2 segments and 200 keeps 3.
    const size_t keep = size_t(curLength / unitLen) + 1;
    if (segments.size() <= keep)
        return false;
    segments.erase(segments.begin() + std::ptrdiff_t(keep), segments.end());
    limitLen = uint32_t(keep) * unitLen;
    return true;
}

uint32_t CEventMngr::getDataSegCount() const
{
    // Rounded up, so 201 bytes in units of 100 count as 3 segments and an empty stream as 0. The
    // sum is made in 64 bits because it could pass the 32-bit range.
    return uint32_t((uint64_t(topEventPos) + unitLen - 1) / unitLen);
}

// ---- Packets ----

int64_t CEventMngr::packetBodyLength(SEventHdr hdr, uint32_t ofs) const
{
    const SPacketLayout row = packetLayout(hdr);
    // A packet of fixed layout has its length in the table alone, so the stream is not read for
    // it.
    if (!row.isVariable())
        return ::packetBodyLength(hdr, {});
    uint8_t fixedPart[256];
    static_assert(sizeof(SEvToneObjHeader) <= sizeof(fixedPart));
    // Returns -1 when the stream ends inside the fixed part, from which the length of the rest is
    // worked out.
    if (readAt(ofs, fixedPart, uint32_t(row.fixed)) != uint32_t(row.fixed))
        return -1;
    return ::packetBodyLength(hdr, std::span<const uint8_t>(fixedPart, size_t(row.fixed)));
}

// Supplies the shared packet walk with header and length readers for this stream. The end is cut
// to curLength, so a walk does not run into segment bytes never written.
SEventWalkResult CEventMngr::walkPackets(uint32_t from, uint32_t to,
                                         const fptrEventPacketVisit &visit) const
{
    auto readHdr = [this](uint32_t pos, SEventHdr &hdr) { return readRecordAt(pos, hdr); };
    auto bodyLength = [this](SEventHdr hdr, uint32_t ofs) { return packetBodyLength(hdr, ofs); };
    return walkEventPackets(from, std::min(to, curLength), readHdr, bodyLength, visit);
}
