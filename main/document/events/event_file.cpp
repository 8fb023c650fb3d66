/*
 * Saves a document's recorded events as chunks, loads them back into its recorder, and explains to
 * the user's side why a load failed. Writing takes a head from the paper and recorder, then either
 * packs the stream segment by segment or copies it raw; loading reads the 40-byte common head
 * first and uses its tag to pick the matching reader. Both directions go through the document's
 * CEventMngr, whose topEventPos, eventCnt and unitLen decide what the heads say and what a reader
 * accepts. Loading checks a head before the recorder is filled, and a successful load ends by
 * setting the play positions and file version. Status codes carry the outcome, and eventFileFault
 * later combines such a code with a second look at the file.
 */
#include "document/events/event_file.h"

#include "core/codec/image_codec.h"
#include "document/edit/redo.h"
#include "document/events/event_manager.h"
#include "format/chunk.h"
#include "format/image_records.h"
#include "document/paper/paper.h"
#include "document/paper/paper_host.h"
#include "document/view/composition.h"
#include "platform/codec/block_compress.h"
#include "platform/desktop/cursor.h"
#include "platform/desktop/messages.h"
#include "platform/system/file_stream.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <new>
#include <vector>

namespace {

constexpr uint32_t kTagQEVP = chunkTag("QEVP");
constexpr uint32_t kTagQEVS = chunkTag("QEVS");
constexpr uint32_t kTagQBEV = chunkTag("QBEV");
constexpr uint32_t kTagQTNL = chunkTag("QTNL");
// A chunk's size field counts what follows its tag and size, 8 bytes in all, so a 28-byte segment
// head adds 20 to the size of its packed data.
constexpr uint32_t kSegHeadRest = sizeof(SEvSegHead) - 8; // 20

uint32_t round4(uint32_t n)
{
    return n + chunkPadding(n);
}

// Writes the record's memory as it stands, so the packed layout of the head structs is the file
// format: a changed field order or size changes the files. A short write counts as a failure.
template <class T> uint8_t writeRecord(QIODevice &stream, const T &rec)
{
    return stream.write(reinterpret_cast<const char *>(&rec), sizeof(T)) == qint64(sizeof(T))
               ? CS_OK
               : CS_WRITE_FAILED;
}

// A short read answers false but may already have overwritten part of rec, so callers must not use
// the record after a failure.
template <class T> bool readRecord(QIODevice &stream, T &rec)
{
    return stream.read(reinterpret_cast<char *>(&rec), sizeof(T)) == qint64(sizeof(T));
}

// Fills the fields both forms share; size, version and extFlags stay 0 for the caller to set. The
// data length is topEventPos, not curLength, so an event still being built is left out.
SEvFileHead fileHead(uint32_t tag, const TPaper &paper, const CEventMngr &mngr)
{
    SEvFileHead h;
    h.tag = tag;
    h.width = paper.m_paperSize.x;
    h.height = paper.m_paperSize.y;
    h.eventCnt = mngr.eventCnt;
    h.dataLen = mngr.topEventPos;
    return h;
}

// Accepts null, so writers and readers can run without a progress display.
void progressStep(IPaperProgress *progress)
{
    if (progress)
        progress->step(1);
}

// False for a directory as well as for a missing path, so both end in CS_FILE_MISSING.
bool isReadableFile(const QString &path)
{
    return QFileInfo(path).isFile();
}

// The callbacks hold the paper by reference, so the returned source must not outlive it.
SThumbnailSource thumbnailSource(TPaper &paper)
{
    SThumbnailSource src;
    src.paperSize = paper.m_paperSize;
    src.displayImage = [&paper]() -> const TMTC * { return &paper.vram(); };
    src.isVramDirty = [&paper] { return paper.isVramDirty(); };
    src.updateVRAM = [&paper] { UpdateVRAM(paper, false, false); };
    src.drawOptionalImage = [&paper] { paper.drawOptionalImage(); };
    return src;
}

// Every event is at least one packet of a 2-byte head: a count beyond that is no count of
// these data.
bool announcesPossibleCount(const SEvFileHead &h)
{
    return h.eventCnt <= h.dataLen / 2;
}

// QEVS: the raw data straight into the recorder.
uint8_t readStoredEvents(QIODevice &stream, CEventMngr &mngr, const SEvFileHead &h)
{
    if (h.version > kEventFileVersion)
        return CS_BAD_VERSION;
    if (h.extFlags != 0)
        return CS_BAD_TYPE;
    // 32 is the rest of the 40-byte head after tag and size. The 64-bit arithmetic keeps a small
    // size from wrapping to a huge positive value: size 100 with dataLen 80 gives -12 and is
    // refused.
    if (int64_t(h.size) - int64_t(h.dataLen) - 32 < 0)
        return CS_BAD_SIZE;
    if (!announcesPossibleCount(h))
        return CS_BAD_EVENT_BLOCK;
    if (!mngr.isInitOK())
        return CS_NO_EVENT_RECORDER;
    // Data the file does not hold are a file cut short, not a recorder that refused them.
    if (int64_t(h.dataLen) > stream.size() - stream.pos())
        return CS_READ_FAILED;
    if (mngr.loadData(stream, h.dataLen, h.eventCnt) != h.dataLen) {
        // loadData sets up replay with the full event count even when it took fewer bytes, so the
        // partial stream has to be emptied here.
        mngr.restart();
        return CS_EVENTS_NOT_TAKEN;
    }
    mngr.fileVersion = uint8_t(h.version);
    mngr.fileExtFlags = h.extFlags;
    // What the chunk holds beyond its data, normally the padding: size 1036 with dataLen 1001
    // leaves 3 bytes to skip. The seek stops at the stream's end, so missing padding does not fail
    // the load.
    const int64_t rest = int64_t(h.size) - 32 - h.dataLen;
    stream.seek(std::min(stream.pos() + rest, stream.size()));
    return CS_OK;
}

} // namespace

// Each bound belongs to the newer extension: 48 gives .qe5, 47 gives .qe4, 16 gives .qe3, and 15
// or less, negatives included, gives .qes.
QString eventFileExtension(int32_t version)
{
    if (version >= 48)
        return QStringLiteral(".qe5");
    if (version >= 32)
        return QStringLiteral(".qe4");
    if (version >= 16)
        return QStringLiteral(".qe3");
    return QStringLiteral(".qes");
}

// Before a load has set fileVersion this answers its initial 50, and with it .qe5.
int32_t CEventMngr::getPlayFileVersion(QString &ext) const
{
    ext = eventFileExtension(fileVersion);
    return fileVersion;
}

// ---- Writing ----

uint8_t writeEventSegments(QIODevice &stream, CEventMngr &mngr, IPaperProgress *progress)
{
    try {
        // Segments are cut from the complete events alone. With 150000 bytes and a unitLen of
        // 65536 there are 3 segments, with shares of 65536, 65536 and 18928 bytes.
        const uint32_t total = mngr.topEventPos;
        const uint32_t count = mngr.getDataSegCount();
        if (count == 0 || total == 0)
            return CS_NOTHING_TO_WRITE;
        std::vector<uint8_t> raw, packed;
        try {
            raw.resize(mngr.unitLen);
            packed.resize(65536);
        } catch (const std::bad_alloc &) {
            return CS_NO_MEMORY;
        }
        for (uint32_t i = 0; i < count; ++i) {
            // Cannot wrap: i stays below the rounded-up quotient of total and unitLen, so the
            // offset is below total, and total - ofs below is at least 1.
            const uint32_t ofs = i * mngr.unitLen;
            const uint32_t share = std::min(mngr.unitLen, total - ofs);
            // The index is tested first because segment(i) does no bounds check of its own.
            if (i >= mngr.segmentCount() || share > mngr.segment(i).length)
                return CS_SEGMENT_LENGTH;
            if (mngr.segment(i).readData(0, raw.data(), share) != share)
                return CS_SEGMENT_SHORT;
            const int32_t n = compressToMemory(raw.data(), share, packed);
            if (n <= 0)
                return CS_NO_MEMORY;
            SEvSegHead h;
            h.tag = kTagQBEV;
            // The size includes the padding while packedLen does not: 1001 packed bytes give a
            // size of 20 + 1004 = 1024 and 3 zero bytes after the data. The reader needs both
            // numbers, one to reach the next chunk and one to unpack.
            h.size = kSegHeadRest + round4(uint32_t(n));
            h.offset = ofs;
            h.rawLen = share;
            h.packedLen = uint32_t(n);
            if (uint8_t r = writeRecord(stream, h))
                return r;
            if (uint8_t r = writeBytes(stream, QByteArrayView(packed.data(), n)))
                return r;
            if (uint8_t r = writeZeros(stream, chunkPadding(uint32_t(n))))
                return r;
            progressStep(progress);
        }
        return CS_OK;
    } catch (...) {
        return CS_EXCEPTION;
    }
}

// Refuses an empty recorder before anything is written. A later failure leaves the head and the
// finished segments in the stream; writeNativeEvents cuts them off, and exportEventFile leaves its
// save file uncommitted.
uint8_t writeCompressedEvents(QIODevice &stream, TPaper &paper, int32_t version,
                              IPaperProgress *progress, int32_t extFlags)
{
    CEventMngr &mngr = paper.eventMngr();
    if (mngr.topEventPos == 0)
        return CS_NOTHING_TO_WRITE;
    SEvPackHead h;
    h.head = fileHead(kTagQEVP, paper, mngr);
    // The 56-byte head less its tag and size. The segment chunks that follow are not counted, and
    // readCompressedEvents accepts no other value.
    h.head.size = 48;
    h.head.version =
        uint16_t(version >= 0 && version <= kEventFileVersion ? version : kEventFileVersion);
    h.head.extFlags = uint16_t(extFlags == -1 ? 0 : extFlags);
    h.segLen = mngr.unitLen;
    // Written ahead of the segments and not corrected afterwards, so it must come from the same
    // topEventPos that writeEventSegments uses; the recorder may not change between the two.
    h.segCount = mngr.getDataSegCount();
    if (uint8_t r = writeRecord(stream, h))
        return r;
    return writeEventSegments(stream, mngr, progress);
}

uint8_t writeStoredEvents(QIODevice &stream, TPaper &paper)
{
    const CEventMngr &mngr = paper.eventMngr();
    SEvFileHead h = fileHead(kTagQEVS, paper, mngr);
    // Unlike QEVP, this size covers the data too: 1001 bytes of events give 32 + 1004 = 1036.
    h.size = 32 + round4(mngr.topEventPos);
    h.version = kEventFileVersion;
    if (uint8_t r = writeRecord(stream, h))
        return r;
    if (mngr.saveDataAll(stream) != int64_t(mngr.topEventPos))
        return CS_WRITE_FAILED;
    return writeZeros(stream, chunkPadding(mngr.topEventPos));
}

uint8_t writeNativeEvents(QIODevice &stream, TPaper &paper, IPaperProgress *progress)
{
    const int64_t start = stream.pos();
    uint8_t r;
    try {
        r = writeCompressedEvents(stream, paper, kEventFileVersion, progress, 0);
    } catch (...) {
        r = CS_EXCEPTION;
    }
    // Truncation depends on the seek having succeeded. What preceded the events in the native file
    // stays, and the caller gets the original status, not that of the cleanup.
    if (r != CS_OK && stream.seek(start))
        truncateStream(stream, start);
    return r;
}

// ---- Reading ----

uint8_t readEventChunkHead(QIODevice &stream, SEvFileHead &head)
{
    // On success the stream stands 40 bytes past the start of the event chunk: at the raw data of
    // QEVS, but still 16 bytes short of the end of a QEVP head. A second thumbnail is not skipped
    // and ends in CS_BAD_TAG.
    int64_t start = stream.pos();
    if (!readRecord(stream, head))
        return CS_READ_FAILED;
    if (head.tag == kTagQTNL) {
        // Computed in 64 bits so that a large size cannot wrap to an earlier position. The
        // comparison with the stream's size is needed because a seek past the end can succeed on
        // some devices.
        const int64_t next = start + 8 + int64_t(head.size);
        if (next > stream.size())
            return CS_PAST_END;
        if (!stream.seek(next))
            return CS_SEEK_FAILED;
        if (!readRecord(stream, head))
            return CS_READ_FAILED;
    }
    if (head.tag != kTagQEVP && head.tag != kTagQEVS)
        return CS_BAD_TAG;
    return CS_OK;
}

uint8_t readEventSegment(QIODevice &stream, CEventMngr &mngr, uint32_t read, uint32_t total,
                         uint32_t &length)
{
    try {
        // Stays 0 on every failure, so the caller's running offset counts whole segments that
        // reached the recorder.
        length = 0;
        SEvSegHead h;
        if (!readRecord(stream, h))
            return CS_READ_FAILED;
        if (h.tag != kTagQBEV)
            return CS_BAD_TAG;
        // Must precede the subtractions below, which are unsigned and would wrap for a smaller
        // size.
        if (h.size < kSegHeadRest)
            return CS_BAD_SIZE;
        // The chunk must hold its packed bytes, continue the data where the last one ended
        // and carry exactly one segment's share: a head that says otherwise is damaged.
        if (h.packedLen > h.size - kSegHeadRest || h.offset != read ||
            h.rawLen != std::min(mngr.unitLen, total - read))
            return CS_BAD_EVENT_BLOCK;
        const uint32_t stored = h.size - kSegHeadRest;
        // Tested before the buffers are sized, so a damaged size cannot ask for more memory than
        // the stream has bytes left. The output buffer is already bounded by unitLen.
        if (int64_t(stored) > stream.size() - stream.pos())
            return CS_READ_FAILED;
        std::vector<uint8_t> in, out;
        try {
            in.resize(stored);
            out.resize(h.rawLen);
        } catch (const std::bad_alloc &) {
            return CS_NO_MEMORY;
        }
        // Reads the padding along with the packed bytes, which leaves the stream at the next
        // chunk; the unpacking below is given packedLen bytes alone.
        if (stream.read(reinterpret_cast<char *>(in.data()), stored) != qint64(stored))
            return CS_READ_FAILED;
        const codec::CodecStatus unpacked =
            codec::codecDecompress(std::span(in.data(), h.packedLen), out);
        if (unpacked == codec::CodecStatus::NoMemory)
            return CS_NO_MEMORY;
        // Bytes that are all there and do not unpack (their check fails) are a damaged
        // recording, not one cut short.
        if (unpacked != codec::CodecStatus::Nothing)
            return CS_BAD_EVENT_BLOCK;
        // The total was checked against the stream's limits: a segment not taken is one whose
        // memory could not be had.
        if (mngr.writeDataEx(out.data(), h.rawLen) != h.rawLen)
            return CS_NO_MEMORY;
        length = h.rawLen;
        return CS_OK;
    } catch (const std::bad_alloc &) {
        return CS_NO_MEMORY;
    } catch (...) {
        return CS_EXCEPTION;
    }
}

uint8_t readEventSegments(QIODevice &stream, CEventMngr &mngr, uint32_t total,
                          IPaperProgress *progress, uint32_t &read)
{
    read = 0;
    // Ends because each segment taken adds min(unitLen, total - read) bytes, at least 1 as long as
    // unitLen is not 0; readCompressedEvents checks that through isInitOK. On an error, read keeps
    // the sum of the segments before the failing one.
    while (read < total) {
        const int64_t start = stream.pos();
        uint32_t len = 0;
        if (uint8_t r = readEventSegment(stream, mngr, read, total, len)) {
            stream.seek(start);
            return r;
        }
        read += len;
        progressStep(progress);
    }
    return CS_OK;
}

// Expects the stream at the QEVP tag and reads the 56-byte head itself. The head is checked in
// full before restart, so a refusal up to there leaves the recorder's contents alone;
// readEventData then empties it all the same.
uint8_t readCompressedEvents(QIODevice &stream, TPaper &paper, IPaperProgress *progress)
{
    CEventMngr &mngr = paper.eventMngr();
    SEvPackHead h;
    if (!readRecord(stream, h))
        return CS_READ_FAILED;
    if (h.head.tag != kTagQEVP)
        return CS_BAD_TAG;
    if (h.head.size != 48)
        return CS_BAD_SIZE;
    if (h.head.version > kEventFileVersion)
        return CS_BAD_VERSION;
    if (!mngr.isInitOK())
        return CS_NO_EVENT_RECORDER;
    // Kept apart from the consistency test below so that eventFileFault can tell a recording
    // without events from a damaged head.
    if (h.segCount == 0)
        return CS_NOTHING_TO_WRITE;
    // Segments are matched to the recorder's own unitLen, not converted. Equality with a non-zero
    // unitLen also keeps the division below from dividing by zero.
    if (h.segLen != mngr.unitLen)
        return CS_SEGMENT_LENGTH;
    // The head's own counts must agree: the segments the data length needs, and no more events
    // than the data can hold.
    if (h.head.dataLen == 0 ||
        h.segCount != (uint64_t(h.head.dataLen) + h.segLen - 1) / h.segLen ||
        !announcesPossibleCount(h.head))
        return CS_BAD_EVENT_BLOCK;
    // A recorder that was usable and cannot start again lacks the memory of its first segment.
    if (!mngr.restart())
        return CS_NO_MEMORY;
    // The progress was opened before the segment count was known; for loadEventFile it had a
    // single step.
    if (progress)
        progress->reset(int(h.segCount));
    uint32_t read = 0;
    const uint8_t r = readEventSegments(stream, mngr, h.head.dataLen, progress, read);
    if (r != CS_OK) {
        // Never replay a cut stream as if it held every event.
        mngr.restart();
        return r;
    }
    mngr.fileVersion = uint8_t(h.head.version & 0xFF);
    mngr.fileExtFlags = h.head.extFlags;
    // Runs last, once read equals the head's dataLen, and makes the loaded bytes count as complete
    // events with replay at the start.
    mngr.setupPlayPos(read, h.head.eventCnt);
    return CS_OK;
}

namespace {

uint8_t readEventChunk(QIODevice &stream, TPaper &paper, IPaperProgress *progress)
{
    SEvFileHead head;
    if (uint8_t r = readEventChunkHead(stream, head))
        return r;
    if (head.tag == kTagQEVP) {
        // Goes back over the 40 bytes already read, since readCompressedEvents reads the common
        // head again as part of its larger one. The stored form goes on from the data directly.
        if (!stream.seek(stream.pos() - int64_t(sizeof(SEvFileHead))))
            return CS_READ_FAILED;
        return readCompressedEvents(stream, paper, progress);
    }
    return readStoredEvents(stream, paper.eventMngr(), head);
}

} // namespace

uint8_t readEventData(QIODevice &stream, TPaper &paper, IPaperProgress *progress)
{
    const uint8_t r = readEventChunk(stream, paper, progress);
    // A failed load leaves no stream behind that could be replayed or continued.
    if (r != CS_OK && paper.eventMngr().isInitOK())
        paper.eventMngr().restart();
    return r;
}

// Separates a memory shortage from other exceptions and puts the stream back, so the native file's
// reader finds it where the event chunk began.
uint8_t readNativeEvents(QIODevice &stream, TPaper &paper, IPaperProgress *progress)
{
    const int64_t start = stream.pos();
    uint8_t r;
    try {
        r = readEventData(stream, paper, progress);
    } catch (const std::bad_alloc &) {
        // A shortage, not a fault of the file: the caller refuses the open whole.
        r = CS_NO_MEMORY;
    } catch (...) {
        r = CS_EXCEPTION;
    }
    if (r != CS_OK)
        stream.seek(start);
    return r;
}

// ---- Files ----

bool exportEventFile(const QString &path, TPaper &paper, bool thumbnail, int32_t extFlags,
                     int32_t version, bool compressed)
{
    CEventMngr &mngr = paper.eventMngr();
    if (mngr.curStatus != eEvStat::esRecording)
        return false;
    // Comes before the end event, which is appended to the recording for the export and taken off
    // again after it, so that recording can go on.
    disposeRedo(paper);
    if (!mngr.pushEventFin())
        return false;
    bool ok = false;
    {
        // The scope closes the progress and the wait cursor before the warning below can appear.
        WaitCursor wait;
        const QString name = QFileInfo(path).fileName();
        // Counted after the end event was pushed, so a segment it may have added is included; the
        // extra step is for the thumbnail.
        std::unique_ptr<IPaperProgress> progress = appOpenProgress(
            int(mngr.getDataSegCount()) + 1,
            QStringLiteral("%1保存中 (%2)").arg(QStringLiteral("イベント"), name), QString());
        try {
            std::unique_ptr<QSaveFile> file = tryCreateSaveStream(path);
            if (file) {
                if (thumbnail) {
                    if (progress)
                        progress->setMessage(QStringLiteral("%1を保存しています...")
                                                 .arg(QStringLiteral("サムネイル")));
                    // A failed thumbnail cuts itself away; the events are what counts.
                    (void)writeDocumentThumbnail(*file, thumbnailSource(paper), version > 15);
                    progressStep(progress.get());
                }
                if (progress)
                    progress->setMessage(QStringLiteral("%1を保存しています...")
                                             .arg(QStringLiteral("イベントデータ")));
                // The stored form takes neither the version nor the flags: its head gets version
                // 50 and flags 0, and it reports no steps.
                const uint8_t r = compressed ? writeCompressedEvents(*file, paper, version,
                                                                     progress.get(), extFlags)
                                             : writeStoredEvents(*file, paper);
                // QSaveFile replaces the target on commit, so any other status drops the temporary
                // file and leaves an existing one untouched.
                ok = r == CS_OK && commitSaveFile(*file);
            }
        } catch (...) {
            ok = false;
        }
    }
    // Reached after a failed write too, since the catch above turns an exception into ok = false.
    // A failure here does not change the result, as the file may already be committed.
    if (!mngr.removeEventFin())
        showWarning(QStringLiteral("Alert: failed to remove EventFin!"));
    return ok;
}

uint8_t loadEventFile(const QString &path, TPaper &paper)
{
    try {
        if (!isReadableFile(path))
            return CS_FILE_MISSING;
        if (!paper.eventMngr().isInitOK())
            return CS_NO_EVENT_RECORDER;
        const QString name = QFileInfo(path).fileName();
        std::unique_ptr<IPaperProgress> progress = appOpenProgress(
            1, QStringLiteral("%1ロード中 (%2)").arg(QStringLiteral("イベント"), name),
            QStringLiteral("%1をロードしています...").arg(QStringLiteral("イベントデータ")));
        std::unique_ptr<QFile> file = tryCreateFileStream(path, QIODevice::ReadOnly);
        if (!file)
            return CS_CANNOT_OPEN;
        return readEventData(*file, paper, progress.get());
    } catch (...) {
        return CS_EXCEPTION;
    }
}

uint8_t readEventFileThumbnail(const QString &path, std::unique_ptr<TMTC> &image, sSize &size)
{
    try {
        image.reset();
        if (!isReadableFile(path))
            return CS_FILE_MISSING;
        std::unique_ptr<QFile> file = tryCreateFileStream(path, QIODevice::ReadOnly);
        if (!file)
            return CS_CANNOT_OPEN;
        SEvFileHead head;
        // Read before the thumbnail is looked for: it supplies the document size and refuses a
        // file without an event chunk. Until it succeeds, size keeps the caller's value and image
        // is null.
        if (uint8_t r = readEventChunkHead(*file, head))
            return r;
        size = sSize{head.width, head.height};
        // The head reader has moved past the thumbnail, so the search has to begin again at the
        // front.
        if (!file->seek(0))
            return CS_SEEK_FAILED;
        return findThumbnail(*file, image);
    } catch (...) {
        return CS_EXCEPTION;
    }
}

namespace {

// Whether the file's first chunk is one an event file begins with (its thumbnail or its events).
bool beginsAsEventFile(QIODevice &file)
{
    // Needs just the 4-byte tag, so a file cut inside its first head still counts as begun: 20
    // bytes starting with QTNL are cut short, while a 3-byte file is not an event file.
    uint32_t tag = 0;
    return file.seek(0) && readRecord(file, tag) &&
           (tag == kTagQTNL || tag == kTagQEVP || tag == kTagQEVS);
}

// Whether the file's event head is whole and announces no events at all.
bool announcesNoEvents(QIODevice &file)
{
    SEvFileHead head;
    if (!file.seek(0) || readEventChunkHead(file, head) != CS_OK || head.dataLen != 0 ||
        head.eventCnt != 0)
        return false;
    if (head.tag != kTagQEVP)
        return true;
    // The compressed form must also announce 0 segments, which needs the larger head; the seek
    // returns to its start.
    SEvPackHead pack;
    return file.seek(file.pos() - int64_t(sizeof(SEvFileHead))) && readRecord(file, pack) &&
           pack.segCount == 0;
}

} // namespace

// Opens the file anew, as the status alone cannot tell a damaged event file from a file of another
// kind. A wrong tag after a good first chunk is damage; a wrong first tag means an unexpected
// chunk.
eEventFileFault eventFileFault(const QString &path, uint8_t status)
{
    QFile file(path);
    const bool opened = file.open(QIODevice::ReadOnly);
    const bool begins = opened && beginsAsEventFile(file);
    switch (status) {
    case CS_OK:
        return eEventFileFault::None;
    case CS_FILE_MISSING:
    case CS_CANNOT_OPEN:
        return eEventFileFault::Unopenable;
    case CS_READ_FAILED:
    case CS_SEEK_FAILED:
    case CS_PAST_END:
    case CS_SEGMENT_SHORT:
        // A file ends early only when it began as an event file.
        return begins ? eEventFileFault::CutShort : eEventFileFault::NotEventFile;
    case CS_BAD_VERSION:
        return eEventFileFault::NewerVersion;
    case CS_BAD_TAG:
    case CS_BAD_SIZE:
        return begins ? eEventFileFault::Damaged : eEventFileFault::UnexpectedChunk;
    case CS_BAD_TYPE:
        return eEventFileFault::StoredFormUnread;
    case CS_NO_MEMORY:
        return eEventFileFault::NoMemory;
    case CS_NOTHING_SAVED:
    case CS_NOTHING_TO_WRITE:
        // No segments where the head announces data (or events) is a damaged head.
        return opened && !announcesNoEvents(file) ? eEventFileFault::Damaged
                                                  : eEventFileFault::NoEvents;
    case CS_BAD_EVENT_BLOCK:
    case CS_EVENTS_NOT_TAKEN:
    case CS_SEGMENT_LENGTH:
    case CS_SEGMENT_NOT_TAKEN:
        return eEventFileFault::Damaged;
    // Takes in CS_EXCEPTION and CS_NO_EVENT_RECORDER, which say nothing definite about the file.
    default:
        return eEventFileFault::Unreadable;
    }
}
