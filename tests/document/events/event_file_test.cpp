// Event files: the compressed and stored forms, their checks, exporting and loading.
#include "document/events/event_file.h"

#include "core/image/canvas.h"
#include "format/chunk.h"
#include "format/image_records.h"
#include "recorder_rig.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sys/resource.h>

namespace {

// Fills a recorder with n bytes of pseudo-random stream data as cnt events.
std::vector<uint8_t> fillStream(CEventMngr &ev, uint32_t n, uint32_t cnt)
{
    std::vector<uint8_t> data(n);
    // The fixed seed gives the same bytes on each run, so the packed sizes and the offsets derived
    // from them repeat.
    std::mt19937 rng(7);
    for (auto &b : data)
        b = uint8_t(rng() % 7); // compressible, but not trivially
    // Empties the recorder first, so that the data start at 0 and curLength ends up as n.
    EXPECT_TRUE(ev.restart());
    EXPECT_EQ(ev.writeDataEx(data.data(), n), n);
    // The bytes are no real packets and no event was pushed, so the end position and the count are
    // set by hand. Such a stream can be written and loaded, but is not meant to be played.
    ev.topEventPos = ev.curLength;
    ev.eventCnt = cnt;
    return data;
}

std::vector<uint8_t> streamBytes(const CEventMngr &ev)
{
    std::vector<uint8_t> out(ev.curLength);
    ev.readDataEx(0, out.data(), ev.curLength);
    return out;
}

template <class T> T recordAt(const QByteArray &bytes, qsizetype ofs)
{
    // Copied out because a record may start at an offset that does not suit T's alignment. T has
    // to be trivially copyable, and the caller keeps ofs + sizeof(T) within the bytes; nothing is
    // checked here.
    T v;
    std::memcpy(&v, bytes.constData() + ofs, sizeof v);
    return v;
}

QByteArray writeCompressed(RecorderRig &rig, int32_t version = 50)
{
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    EXPECT_EQ(writeCompressedEvents(buf, rig.paper(), version, nullptr, 0), CS_OK);
    return buf.data();
}

uint8_t loadBytes(TPaper &paper, const QByteArray &bytes)
{
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    return readEventData(buf, paper, nullptr);
}

} // namespace

TEST(EventFile, A150000ByteStreamIsThreeSegmentsAndLoadsBack)
{
    RecorderRig rig;
    const std::vector<uint8_t> data = fillStream(rig.ev(), 150000, 9);
    const QByteArray file = writeCompressed(rig);

    const SEvPackHead h = recordAt<SEvPackHead>(file, 0);
    EXPECT_EQ(h.head.tag, chunkTag("QEVP"));
    EXPECT_EQ(h.head.size, 48u);
    EXPECT_EQ(h.head.dataLen, 150000u);
    EXPECT_EQ(h.head.eventCnt, 9u);
    EXPECT_EQ(h.segCount, 3u);
    EXPECT_EQ(h.segLen, 65536u);
    qsizetype pos = sizeof(SEvPackHead);
    // 150000 = 65536 + 65536 + 18928: two full segments and the rest, each offset being the sum of
    // the raw lengths before it.
    const uint32_t lens[] = {65536, 65536, 18928}, offsets[] = {0, 65536, 131072};
    for (int i = 0; i < 3; ++i) {
        const SEvSegHead s = recordAt<SEvSegHead>(file, pos);
        EXPECT_EQ(s.tag, chunkTag("QBEV"));
        EXPECT_EQ(s.offset, offsets[i]);
        EXPECT_EQ(s.rawLen, lens[i]);
        // The size counts what follows the tag and the size field: 20 more bytes of head, then the
        // packed bytes padded to a multiple of four. 1001 packed bytes would give 20 + 1004 =
        // 1024.
        EXPECT_EQ(s.size, 20 + ((s.packedLen + 3) & ~3u));
        // The 8 bytes are the tag and the size field, which the size leaves out.
        pos += 8 + s.size;
    }
    // The last segment has to end exactly where the file ends.
    EXPECT_EQ(pos, file.size());

    // Loaded into a second document, so that the source's own recorder cannot stand in for the
    // loaded data.
    HeadlessDocument other;
    ASSERT_EQ(loadBytes(*other.paper, file), CS_OK);
    EXPECT_EQ(streamBytes(other.paper->eventMngr()), data);
    EXPECT_EQ(other.paper->eventMngr().eventCnt, 9u);
    EXPECT_EQ(other.paper->eventMngr().fileVersion, 50);
}

TEST(EventFile, TheStoredFormRoundTrips)
{
    RecorderRig rig;
    // An odd length on purpose: the chunk is padded from 1001 to 1004 bytes, while the loaded
    // stream must have 1001 again.
    const std::vector<uint8_t> data = fillStream(rig.ev(), 1001, 3);
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    ASSERT_EQ(writeStoredEvents(buf, rig.paper()), CS_OK);
    const SEvFileHead h = recordAt<SEvFileHead>(buf.data(), 0);
    EXPECT_EQ(h.tag, chunkTag("QEVS"));
    EXPECT_EQ(h.size, 32u + 1004u);
    // The head takes 40 bytes, the 32 counted in its size plus 8 for tag and size field.
    EXPECT_EQ(buf.data().size(), 40 + 1004);

    HeadlessDocument other;
    ASSERT_EQ(loadBytes(*other.paper, buf.data()), CS_OK);
    EXPECT_EQ(streamBytes(other.paper->eventMngr()), data);
    EXPECT_EQ(other.paper->eventMngr().eventCnt, 3u);
}

TEST(EventFile, NothingToWriteIs42)
{
    RecorderRig rig;
    ASSERT_TRUE(rig.ev().restart());
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    EXPECT_EQ(writeCompressedEvents(buf, rig.paper(), 50, nullptr, 0), CS_NOTHING_TO_WRITE);
}

// Damaged files, a row per field of the heads: each is refused with its code, leaves the recorder
// empty and is said as what the file shows (cut short, damaged, not an event file).
TEST(EventFile, CorruptFilesAreRefusedAndLeaveTheRecorderEmpty)
{
    RecorderRig rig;
    fillStream(rig.ev(), 150000, 9);
    const QByteArray good = writeCompressed(rig);
    const qsizetype seg1 = sizeof(SEvPackHead);
    const SEvSegHead s0 = recordAt<SEvSegHead>(good, seg1);
    // Most segment cases spoil the second segment, so that a good one precedes the damage and the
    // recorder must still end up empty. From its start a segment holds the tag at 0, the size at
    // 4, the offset at 8, the raw length at 12, the packed length at 16 and the data from 28.
    const qsizetype seg2 = seg1 + 8 + s0.size;
    QTemporaryDir dir;

    struct Case
    {
        const char *what;
        std::function<void(QByteArray &)> spoil;
        uint8_t code;
        eEventFileFault fault;
    };
    // Writes in the machine's byte order, which has to be little-endian like the file for these
    // values to mean what the cases say.
    auto put32 = [](QByteArray &b, qsizetype ofs, uint32_t v) {
        std::memcpy(b.data() + ofs, &v, 4);
    };
    auto put16 = [](QByteArray &b, qsizetype ofs, uint16_t v) {
        std::memcpy(b.data() + ofs, &v, 2);
    };
    // One byte of a 32-bit field changed.
    auto bump = [](QByteArray &b, qsizetype ofs) { b[ofs] = char(b[ofs] + 1); };
    using F = eEventFileFault;
    // The head offsets used are 4 size, 16 version, 24 event count, 28 data length, 40 segment
    // count and 44 segment length. An event takes at least its group and code byte, so 150000
    // bytes hold at most 75000 events and 75001 is refused. The data length 150000 is 0x249F0:
    // bumping its low byte gives 150001, which still needs three segments but does not match their
    // raw lengths; bumping its third byte gives 215536, which would need four.
    const Case cases[] = {
        {"head size", [&](QByteArray &b) { put32(b, 4, 40); }, CS_BAD_SIZE, F::Damaged},
        {"version 51", [&](QByteArray &b) { put16(b, 16, 51); }, CS_BAD_VERSION, F::NewerVersion},
        {"event count past what the data hold", [&](QByteArray &b) { put32(b, 24, 75001); },
         CS_BAD_EVENT_BLOCK, F::Damaged},
        {"data length, low byte", [&](QByteArray &b) { bump(b, 28); }, CS_BAD_EVENT_BLOCK,
         F::Damaged},
        {"data length, third byte", [&](QByteArray &b) { bump(b, 30); }, CS_BAD_EVENT_BLOCK,
         F::Damaged},
        {"no data", [&](QByteArray &b) { put32(b, 28, 0); }, CS_BAD_EVENT_BLOCK, F::Damaged},
        {"foreign segment length", [&](QByteArray &b) { put32(b, 44, 32768); },
         CS_SEGMENT_LENGTH, F::Damaged},
        {"segment count", [&](QByteArray &b) { put32(b, 40, 4); }, CS_BAD_EVENT_BLOCK,
         F::Damaged},
        {"no segments", [&](QByteArray &b) { put32(b, 40, 0); }, CS_NOTHING_TO_WRITE, F::Damaged},
        {"wrong tag", [&](QByteArray &b) { b[0] = 'X'; }, CS_BAD_TAG, F::UnexpectedChunk},
        {"segment tag", [&](QByteArray &b) { b[seg2] = 'X'; }, CS_BAD_TAG, F::Damaged},
        {"segment size below 20", [&](QByteArray &b) { put32(b, seg2 + 4, 19); }, CS_BAD_SIZE,
         F::Damaged},
        {"segment size short of its packed bytes", [&](QByteArray &b) { put32(b, seg2 + 4,
             recordAt<uint32_t>(b, seg2 + 4) - 4); }, CS_BAD_EVENT_BLOCK, F::Damaged},
        {"packed longer than the chunk",
         [&](QByteArray &b) { put32(b, seg2 + 16, recordAt<uint32_t>(b, seg2 + 4)); },
         CS_BAD_EVENT_BLOCK, F::Damaged},
        {"packed length one less", [&](QByteArray &b) { put32(b, seg2 + 16,
             recordAt<uint32_t>(b, seg2 + 16) - 1); }, CS_BAD_EVENT_BLOCK, F::Damaged},
        {"first segment offset", [&](QByteArray &b) { bump(b, seg1 + 8); }, CS_BAD_EVENT_BLOCK,
         F::Damaged},
        {"segment offset", [&](QByteArray &b) { bump(b, seg2 + 8); }, CS_BAD_EVENT_BLOCK,
         F::Damaged},
        {"segment raw length", [&](QByteArray &b) { bump(b, seg2 + 12); }, CS_BAD_EVENT_BLOCK,
         F::Damaged},
        {"huge chunk", [&](QByteArray &b) { put32(b, seg2 + 4, 0xFFFFFFF0u); }, CS_READ_FAILED,
         F::CutShort},
        // All there, one byte changed: damaged, not cut short.
        {"damaged data", [&](QByteArray &b) { b[seg2 + 40] = char(b[seg2 + 40] ^ 0x55); },
         CS_BAD_EVENT_BLOCK, F::Damaged},
        {"cut file", [&](QByteArray &b) { b.truncate(b.size() - 10); }, CS_READ_FAILED,
         F::CutShort},
        {"cut head", [&](QByteArray &b) { b.truncate(30); }, CS_READ_FAILED, F::CutShort},
    };
    const auto check = [&](const Case &c, const QByteArray &whole) {
        SCOPED_TRACE(c.what);
        // The copy shares its bytes with the good file until a case writes to it; QByteArray then
        // detaches, so each case starts from undamaged data.
        QByteArray bytes = whole;
        c.spoil(bytes);
        HeadlessDocument other;
        EXPECT_EQ(loadBytes(*other.paper, bytes), c.code);
        EXPECT_EQ(other.paper->eventMngr().curLength, 0u);
        EXPECT_EQ(other.paper->eventMngr().eventCnt, 0u);
        const QString path = dir.filePath(QStringLiteral("f.qe5"));
        // The same bytes go through a real file as well, since the fault is told from a path. It
        // is closed before loading so that everything written is on disk.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        EXPECT_EQ(loadEventFile(path, *other.paper), c.code);
        // The status alone does not settle the fault: CS_BAD_TAG is an unexpected chunk at the
        // start of the file but damage in a segment, and CS_NOTHING_TO_WRITE is damage or an empty
        // recording depending on what the head announces.
        EXPECT_EQ(eventFileFault(path, c.code), c.fault);
    };
    for (const Case &c : cases)
        check(c, good);

    // The stored form.
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    ASSERT_EQ(writeStoredEvents(buf, rig.paper()), CS_OK);
    const QByteArray stored = buf.data();
    // The stored head has its event count at 24 and its data length at 28 too. Bumping byte 27
    // adds 16777216 to the count; bumping byte 30 adds 65536 to the length, past the end of the
    // chunk.
    const Case storedCases[] = {
        {"stored version", [&](QByteArray &b) { put16(b, 16, 60); }, CS_BAD_VERSION,
         F::NewerVersion},
        {"stored ext flags", [&](QByteArray &b) { put16(b, 18, 1); }, CS_BAD_TYPE,
         F::StoredFormUnread},
        {"stored size", [&](QByteArray &b) { put32(b, 4, 100); }, CS_BAD_SIZE, F::Damaged},
        {"stored data length past its chunk", [&](QByteArray &b) { bump(b, 30); }, CS_BAD_SIZE,
         F::Damaged},
        {"stored event count past what the data hold", [&](QByteArray &b) { bump(b, 27); },
         CS_BAD_EVENT_BLOCK, F::Damaged},
        {"stored cut", [&](QByteArray &b) { b.truncate(1000); }, CS_READ_FAILED, F::CutShort},
    };
    for (const Case &c : storedCases)
        check(c, stored);

    // A whole head that announces nothing holds no events.
    QByteArray empty = good.left(sizeof(SEvPackHead));
    // Event count, data length and segment count all have to be zero: with the segment count alone
    // at zero, the "no segments" case above counts as damaged.
    put32(empty, 24, 0);
    put32(empty, 28, 0);
    put32(empty, 40, 0);
    // The bytes are already as wanted, so the case spoils nothing.
    check({"nothing announced", [](QByteArray &) {}, CS_NOTHING_TO_WRITE, F::NoEvents}, empty);
}

// A file cut at any boundary of its chunks, or inside one, gives less than its heads promise:
// refused as cut short, the recorder left empty.
TEST(EventFile, AFileCutAtAnyBoundaryIsCutShort)
{
    RecorderRig rig;
    fillStream(rig.ev(), 150000, 9);
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    // A thumbnail goes first, as in an exported file, so that cuts inside and right after a
    // leading chunk are covered.
    TMTC thumb(8, 8);
    thumb.PixelFill(0xFF336699);
    ASSERT_EQ(writeThumbnailRecord(buf, {8, 8}, thumb, false), CS_OK);
    // Where the event chunk starts; the packed cuts and the walk over the segments count from
    // here.
    const qsizetype events = buf.pos();
    ASSERT_EQ(writeCompressedEvents(buf, rig.paper(), 50, nullptr, 0), CS_OK);
    const QByteArray packed = buf.data();
    QBuffer sbuf;
    sbuf.open(QIODevice::ReadWrite);
    ASSERT_EQ(writeStoredEvents(sbuf, rig.paper()), CS_OK);
    const QByteArray stored = sbuf.data();

    // Every chunk and head boundary of both forms, a byte either side, and inside each chunk.
    struct Form
    {
        const char *name;
        QByteArray bytes;
        std::vector<qsizetype> cuts;
    } forms[] = {{"packed", packed, {0, 4, 8, events - 1, events, events + 40}},
                 {"stored", stored, {0, 8, 39, 40, 41, stored.size() / 2}}};
    // Walks the segments by their own heads, because the packed lengths depend on the compressor
    // and cannot be listed beforehand.
    qsizetype at = events + qsizetype(sizeof(SEvPackHead));
    while (at < packed.size()) {
        const SEvSegHead s = recordAt<SEvSegHead>(packed, at);
        // Cuts at the segment's start, after tag and size, around the end of its 28-byte head, and
        // halfway through its packed data.
        for (qsizetype d : {qsizetype(0), qsizetype(8), qsizetype(27), qsizetype(28), qsizetype(29),
                             28 + qsizetype(s.packedLen) / 2})
            forms[0].cuts.push_back(at + d);
        at += 8 + s.size;
    }
    // The smallest loss, a single byte at the end, must be noticed as well.
    for (Form &f : forms)
        f.cuts.push_back(f.bytes.size() - 1);
    QTemporaryDir dir;
    for (const Form &f : forms)
        for (qsizetype cut : f.cuts) {
            SCOPED_TRACE(testing::Message() << f.name << " cut at " << cut);
            HeadlessDocument other;
            const uint8_t code = loadBytes(*other.paper, f.bytes.left(cut));
            // Which of the two codes comes depends on where the cut falls; both must be told as
            // cut short below.
            EXPECT_TRUE(code == CS_READ_FAILED || code == CS_PAST_END) << int(code);
            EXPECT_EQ(other.paper->eventMngr().curLength, 0u);
            EXPECT_EQ(other.paper->eventMngr().eventCnt, 0u);
            if (cut == 0)
                continue; // an empty file is said as such before its status
            const QString path = dir.filePath(QStringLiteral("cut.qe5"));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(f.bytes.left(cut));
            file.close();
            EXPECT_EQ(eventFileFault(path, code), eEventFileFault::CutShort);
        }
}

// What follows beyond what the heads announce is left unread, as readers of chunks do: bytes
// after the stored data inside its chunk, and a chunk after the last segment the data need.
TEST(EventFile, MoreThanTheHeadsAnnounceIsLeftUnread)
{
    RecorderRig rig;
    const std::vector<uint8_t> data = fillStream(rig.ev(), 1001, 3);
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    ASSERT_EQ(writeStoredEvents(buf, rig.paper()), CS_OK);
    // Appended after the padded data; the size field is then raised by the same 12, so the bytes
    // lie inside the chunk while the announced data length stays 1001.
    QByteArray stored = buf.data() + QByteArray(12, '\x5a');
    const uint32_t longer = recordAt<uint32_t>(stored, 4) + 12;
    std::memcpy(stored.data() + 4, &longer, 4);
    const QByteArray packed = writeCompressed(rig);
    // 1001 bytes fit in one segment, so everything after the head is that segment, and the file
    // now holds it twice while its head still announces one.
    const QByteArray extraSegment = packed + packed.mid(sizeof(SEvPackHead));
    for (const QByteArray &bytes : {stored, extraSegment}) {
        HeadlessDocument other;
        ASSERT_EQ(loadBytes(*other.paper, bytes), CS_OK);
        EXPECT_EQ(streamBytes(other.paper->eventMngr()), data);
        EXPECT_EQ(other.paper->eventMngr().eventCnt, 3u);
    }
}

// A rig with real recorded events, an opening and one opacity change, for tests that export
// through a file. Its directory goes away with it.
struct ExportRig : RecorderRig
{
    ExportRig()
    {
        // EXPECT and not ASSERT, because a fatal assertion returns from its function and cannot be
        // used in a constructor.
        EXPECT_TRUE(ev().startRecording(&stroke, &tones, 8, 8));
        recordOpening();
        ev().pushEventLayerTrans(0, 100);
    }
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

TEST(EventFile, ExportVersionsThumbnailsAndTheStreamAfterwards)
{
    ExportRig rig;
    const std::vector<uint8_t> before = rig.bytes();
    const uint32_t events = rig.ev().eventCnt;

    // Asking for -1 or for 60 writes version 50; 15, 20 and 40 are written as asked. The extension
    // expected on loading follows the version, not the name, as each case is saved as a.qe5.
    struct Case
    {
        int32_t version;
        uint16_t written;
        uint8_t thumbKind;
        const char *ext;
    } const cases[] = {{-1, 50, 1, ".qe5"},
                       {20, 20, 2, ".qe3"},
                       {60, 50, 2, ".qe5"},
                       {15, 15, 1, ".qes"},
                       {40, 40, 2, ".qe4"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        const QString file = rig.path("a.qe5");
        ASSERT_TRUE(exportEventFile(file, rig.paper(), true, -1, c.version, true));
        // Exporting may not touch the live recorder: the end event checked further down exists
        // only in the file, and recording goes on.
        EXPECT_EQ(rig.bytes(), before);
        EXPECT_EQ(rig.ev().eventCnt, events);
        EXPECT_EQ(rig.ev().curStatus, eEvStat::esRecording);

        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        EXPECT_EQ(recordAt<uint32_t>(bytes, 0), chunkTag("QTNL"));
        EXPECT_EQ(uint8_t(bytes[8]), c.thumbKind);

        std::unique_ptr<TMTC> thumb;
        sSize size;
        ASSERT_EQ(readEventFileThumbnail(file, thumb, size), CS_OK);
        ASSERT_TRUE(thumb);
        EXPECT_EQ(size, (sSize{64, 64}));

        HeadlessDocument other;
        ASSERT_EQ(loadEventFile(file, *other.paper), CS_OK);
        QString ext;
        EXPECT_EQ(other.paper->eventMngr().getPlayFileVersion(ext), c.written);
        EXPECT_EQ(ext, QString::fromLatin1(c.ext));
        // The stream plus the end event.
        const std::vector<uint8_t> loaded = streamBytes(other.paper->eventMngr());
        // The two extra bytes are the end event, group 2 and code 255 without a body, which also
        // accounts for the one event more.
        ASSERT_EQ(loaded.size(), before.size() + 2);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), loaded.begin()));
        EXPECT_EQ(loaded[before.size()], 2);
        EXPECT_EQ(loaded[before.size() + 1], 255);
        EXPECT_EQ(other.paper->eventMngr().eventCnt, events + 1);
    }
}

TEST(EventFile, WithOrWithoutThumbnailAndInEitherFormTheEventsAreTheSame)
{
    ExportRig rig;
    std::vector<std::vector<uint8_t>> loaded;
    int i = 0;
    for (bool thumb : {true, false})
        for (bool compressed : {true, false}) {
            // The counter gives each combination a file of its own, f0.qe5 to f3.qe5.
            const QString file = rig.path(qPrintable(QStringLiteral("f%1.qe5").arg(i++)));
            ASSERT_TRUE(exportEventFile(file, rig.paper(), thumb, -1, -1, compressed));
            HeadlessDocument other;
            ASSERT_EQ(loadEventFile(file, *other.paper), CS_OK);
            loaded.push_back(streamBytes(other.paper->eventMngr()));
            std::unique_ptr<TMTC> image;
            sSize size;
            // A file without a thumbnail is no error: the status is still CS_OK and the image
            // stays null.
            ASSERT_EQ(readEventFileThumbnail(file, image, size), CS_OK);
            EXPECT_EQ(image != nullptr, thumb);
        }
    // Each stream is compared with the first one, which was written compressed and with a
    // thumbnail.
    for (const auto &l : loaded)
        EXPECT_EQ(l, loaded[0]);
}

TEST(EventFile, OnlyARecordingDocumentExportsAndMissingFilesAreReported)
{
    RecorderRig rig;
    // Export needs a running recording; a refusal must come before the file is created.
    rig.ev().stopRecording();
    QTemporaryDir dir;
    EXPECT_FALSE(exportEventFile(dir.filePath("x.qe5"), rig.paper(), false, -1, -1, true));
    EXPECT_FALSE(QFile::exists(dir.filePath("x.qe5")));
    EXPECT_EQ(loadEventFile(dir.filePath("none.qe5"), rig.paper()), CS_FILE_MISSING);
    std::unique_ptr<TMTC> image;
    sSize size;
    EXPECT_EQ(readEventFileThumbnail(dir.filePath("none.qe5"), image, size), CS_FILE_MISSING);
}

TEST(EventFile, AFailedExportKeepsTheOldFile)
{
    ExportRig rig;
    // A large stream, so that the file-size limit cuts the write.
    for (int i = 0; i < 3000; ++i)
        rig.ev().pushEventLayerTrans(0, uint8_t(i));
    const QString file = rig.path("keep.qe5");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old contents");
    }
    const std::vector<uint8_t> before = rig.bytes();
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with an error that the export can handle.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered; the hard limit stays, since an unprivileged process could
    // not raise it again.
    rlimit small = old;
    small.rlim_cur = 2048;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The stored form is asked for because compression could bring these repetitive events under
    // 2048 bytes; 3000 events of at least two bytes each are over 6000.
    const bool ok = exportEventFile(file, rig.paper(), true, -1, -1, false);
    // Put back before any check, since the limit and the signal handler hold for the whole process
    // and would disturb the tests after this one.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(ok);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old contents"));
    EXPECT_EQ(rig.bytes(), before);
    // The failure is told by the return value alone; no message is shown.
    EXPECT_TRUE(rig.messages.warnings.isEmpty());
}

TEST(EventFile, NativeChunksAreCutAwayWhenTheyFail)
{
    RecorderRig rig;
    ASSERT_TRUE(rig.ev().restart()); // nothing recorded: 42
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    const QByteArray head(40, 'H');
    buf.write(head);
    EXPECT_EQ(writeNativeEvents(buf, rig.paper(), nullptr), CS_NOTHING_TO_WRITE);
    // What stood before the failed write has to stay: the buffer ends again after the 40 bytes,
    // without a partial chunk.
    EXPECT_EQ(buf.data(), head);
    buf.seek(0);
    EXPECT_EQ(readNativeEvents(buf, rig.paper(), nullptr), CS_BAD_TAG);
    // After a wrong tag the position is back at the start of the chunk, so the caller can read it
    // as something else.
    EXPECT_EQ(buf.pos(), 0);
}
