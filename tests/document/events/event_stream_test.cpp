/*
 * Exercises CEventMngr as a byte stream kept in equal segments: appends, writes and reads at an
 * offset, restart, shrinking, saving to a device and loading from one. Test bytes come from a
 * repeatable generator, so what is read back can be compared with what was written. Memory failure
 * is simulated by swapping the process-wide segment allocator for one that counts down a global,
 * and the swap must be undone before other tests allocate. A write-only device records each write
 * separately, which shows how a save was divided and not just what it contained.
 */
#include "document/events/event_manager.h"

#include <QBuffer>
#include <QIODevice>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

std::vector<uint8_t> pattern(size_t n, uint32_t seed = 1)
{
    std::vector<uint8_t> v(n);
    // The i >> 8 term shifts the sequence by one every 256 bytes, so neighbouring blocks differ:
    // with seed 1, byte 0 is 7 and byte 256 is 8.
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t((i * 131 + seed * 7 + (i >> 8)) & 0xFF);
    return v;
}

std::vector<uint8_t> readAll(const CEventMngr &m)
{
    std::vector<uint8_t> v(m.curLength);
    // An empty stream skips the read. A short read is reported but not fatal, and the unread bytes
    // then stay zero in the result.
    if (!v.empty()) {
        EXPECT_EQ(m.readDataEx(0, v.data(), m.curLength), m.curLength);
    }
    return v;
}

// A stream of the document's shape with its first segment.
class EventStreamSegments : public ::testing::Test
{
  protected:
    // restart() obtains the first segment, as construction alone allocates none. If it fails, the
    // fatal assertion keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(m.restart()); }
    CEventMngr m{nullptr, kEventExpectedLen, kEventUnitLen};
};

// Lets a fixed number of segment allocations succeed, then fails every one.
int gAllocationsLeft = 0;
// The allocator hook is a plain function pointer and can carry no state, hence the global counter.
// Once the counter reaches zero, p is left untouched and false is returned.
bool countedAlloc(MemPtr &p, size_t size)
{
    if (gAllocationsLeft <= 0)
        return false;
    --gAllocationsLeft;
    return tryGetMem(p, size);
}

// Installs the counting allocator for the length of a scope and puts the previous one back on
// destruction. Only the function pointer is restored, not the counter, so each new instance sets
// its own allowance.
class FailingAllocator
{
  public:
    explicit FailingAllocator(int allowed)
    {
        gAllocationsLeft = allowed;
        previous = setEventSegmentAllocator(countedAlloc);
    }
    ~FailingAllocator() { setEventSegmentAllocator(previous); }

  private:
    fptrEventSegAlloc previous;
};

// A device that keeps every write apart and accepts at most `room` bytes.
class RecordingDevice : public QIODevice
{
  public:
    explicit RecordingDevice(qint64 room = INT64_MAX) : room(room) { open(QIODevice::WriteOnly); }
    std::vector<std::vector<uint8_t>> writes;
    std::vector<uint8_t> all;

  protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 len) override
    {
        // Takes only what still fits. With 70000 bytes of room, a first write of 65536 is taken
        // whole and a second one of 65536 is cut to 4464.
        const qint64 n = std::min(len, room);
        room -= n;
        writes.emplace_back(data, data + n);
        all.insert(all.end(), data, data + n);
        return n;
    }

  private:
    qint64 room;
};

} // namespace

TEST(EventStreamConstruction, ReservesForTheExpectedLengthAndAllocatesNothing)
{
    CEventMngr doc(nullptr, kEventExpectedLen, kEventUnitLen);
    EXPECT_EQ(doc.segmentCapacity(), 16u);
    // Reserving room for segment entries is separate from allocating segments: until restart()
    // there is no segment and the limit is 0.
    EXPECT_EQ(doc.segmentCount(), 0u);
    EXPECT_EQ(doc.limitLen, 0u);
    CEventMngr small(nullptr, 1000, kEventUnitLen);
    // A short expected length still reserves ten entries, although 1000 bytes fit in one segment.
    EXPECT_EQ(small.segmentCapacity(), 10u);
    CEventMngr zeroUnit(nullptr, 1000, 0);
    EXPECT_EQ(zeroUnit.unitLen, 1u);
}

TEST_F(EventStreamSegments, AnAppendEndingAtTheSegmentEndAddsTheNextSegmentFirst)
{
    const auto bytes = pattern(kEventUnitLen);
    ASSERT_EQ(m.writeDataEx(bytes.data(), 65535), 65535u);
    EXPECT_EQ(m.segmentCount(), 1u);
    // This byte fills segment 0 exactly. The second segment has to exist by then, because
    // curLength must stay below limitLen: 65536 against 131072.
    ASSERT_EQ(m.writeDataEx(bytes.data(), 1), 1u);
    EXPECT_EQ(m.segmentCount(), 2u);
    EXPECT_EQ(m.limitLen, 131072u);
    EXPECT_LT(m.curLength, m.limitLen);

    CEventMngr whole(nullptr, kEventExpectedLen, kEventUnitLen);
    ASSERT_TRUE(whole.restart());
    ASSERT_EQ(whole.writeDataEx(bytes.data(), kEventUnitLen), kEventUnitLen);
    EXPECT_EQ(whole.segmentCount(), 2u);
    EXPECT_EQ(readAll(whole), bytes);
}

TEST_F(EventStreamSegments, AHeaderStraddlingTwoSegmentsReadsBack)
{
    const auto filler = pattern(65535);
    ASSERT_EQ(m.writeDataEx(filler.data(), 65535), 65535u);
    // The two header bytes land at offsets 65535 and 65536, so the first ends segment 0 and the
    // second opens segment 1. The record read has to join them again.
    ASSERT_TRUE(m.appendRecord(SEventHdr{2, 8}));
    EXPECT_EQ(m.segment(0).data()[65535], 2);
    EXPECT_EQ(m.segment(1).data()[0], 8);
    SEventHdr hdr;
    ASSERT_TRUE(m.readRecordAt(65535, hdr));
    EXPECT_EQ(hdr, (SEventHdr{2, 8}));
}

TEST_F(EventStreamSegments, RefusesWritesLongerThanASegmentOrLeavingAGap)
{
    const auto bytes = pattern(kEventUnitLen + 1);
    ASSERT_EQ(m.writeDataEx(bytes.data(), 10), 10u);
    // writeAt takes at most one segment's length per call, while the appending writeDataEx splits
    // longer runs itself. A refused write returns 0 and changes neither the length nor the
    // segments.
    EXPECT_EQ(m.writeAt(0, bytes.data(), kEventUnitLen + 1), 0u);
    // With 10 bytes written, offset 10 is the furthest a write may start; 11 would leave byte 10
    // undefined.
    EXPECT_EQ(m.writeAt(11, bytes.data(), 4), 0u);
    EXPECT_EQ(m.writeAt(10, bytes.data(), 0), 0u);
    EXPECT_EQ(m.curLength, 10u);
    EXPECT_EQ(m.segmentCount(), 1u);
    // Inside the written bytes a write replaces them and leaves the length alone.
    const uint8_t two[] = {0xAA, 0xBB};
    EXPECT_EQ(m.writeDataEx(4, two, 2), 2u);
    EXPECT_EQ(m.curLength, 10u);
    EXPECT_EQ(readAll(m)[5], 0xBB);
}

TEST_F(EventStreamSegments, ReadsOutsideTheWrittenBytesGiveNothing)
{
    const auto bytes = pattern(100);
    ASSERT_EQ(m.writeDataEx(bytes.data(), 100), 100u);
    struct Case
    {
        uint32_t ofs, len, expected;
    };
    // A read is all or nothing: two bytes from offset 99 give 0, not a short count of 1. The last
    // three cases have an end that wraps in 32 bits to a small number, 50 + 0xFFFFFFF0 giving 34,
    // so a plain sum compared with the length would let them through.
    const Case cases[] = {
        {0, 100, 100},         {99, 1, 1}, {99, 2, 0},
        {100, 1, 0},           {0, 0, 0},  {0xFFFFFFFF, 2, 0}, // wraps to 1 in 32 bits
        {0xFFFFFFF0, 0x20, 0},                                 // wraps to 16
        {50, 0xFFFFFFF0, 0},
    };
    for (const Case &c : cases) {
        // The 0xEE filling shows that a refused read leaves the destination alone. Huge lengths
        // get no real buffer and pass null, so they must be refused before any copying.
        std::vector<uint8_t> dst(std::min<uint32_t>(c.len, 200), 0xEE);
        const uint32_t got =
            c.len <= 200 ? m.readAt(c.ofs, dst.data(), c.len) : m.readAt(c.ofs, nullptr, c.len);
        EXPECT_EQ(got, c.expected) << c.ofs << "+" << c.len;
        if (c.expected == 0 && !dst.empty()) {
            EXPECT_EQ(dst[0], 0xEE);
        }
    }
}

TEST_F(EventStreamSegments, WritesAndReadsARunLongerThanASegment)
{
    const auto bytes = pattern(200 * 1024, 3);
    ASSERT_EQ(m.writeDataEx(bytes.data(), uint32_t(bytes.size())), bytes.size());
    EXPECT_EQ(m.curLength, 204800u);
    EXPECT_EQ(m.segmentCount(), 4u);
    EXPECT_EQ(readAll(m), bytes);
    // A run across three segment borders, read in one call.
    std::vector<uint8_t> mid(150000);
    ASSERT_EQ(m.readAt(1000, mid.data(), 150000), 150000u);
    EXPECT_TRUE(std::equal(mid.begin(), mid.end(), bytes.begin() + 1000));
}

TEST_F(EventStreamSegments, AFailedAllocationAnswersAShortCount)
{
    const auto bytes = pattern(200000);
    {
        FailingAllocator failing(1); // the second segment, then no more
        // The first 65536 bytes end at a segment border and use up the one allowed allocation. The
        // next piece would end at 131072 and need a third segment, so none of it is written and
        // the count stops at 65536.
        ASSERT_EQ(m.writeDataEx(bytes.data(), 200000), 65536u);
    }
    EXPECT_EQ(m.curLength, 65536u);
    EXPECT_EQ(m.segmentCount(), 2u);
    EXPECT_EQ(readAll(m), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 65536));

    FailingAllocator none(0);
    CEventMngr fresh(nullptr, kEventExpectedLen, kEventUnitLen);
    EXPECT_FALSE(fresh.restart());
    EXPECT_EQ(fresh.segmentCount(), 0u);
    EXPECT_EQ(fresh.writeDataEx(bytes.data(), 10), 0u);
    EXPECT_EQ(fresh.curLength, 0u);
}

// A restart gives back every segment but the first and starts writing into it: it needs no new
// memory, so a document can start over even when none is left.
TEST_F(EventStreamSegments, ARestartKeepsTheFirstSegmentAndNeedsNoMemory)
{
    const auto bytes = pattern(200000);
    ASSERT_EQ(m.writeDataEx(bytes.data(), 200000), 200000u);
    ASSERT_EQ(m.segmentCount(), 4u);

    // The allowance of zero begins only after the four segments exist, so the restart and the
    // write after it must make do with the first segment.
    FailingAllocator none(0);
    ASSERT_TRUE(m.restart());
    EXPECT_EQ(m.segmentCount(), 1u);
    EXPECT_EQ(m.limitLen, kEventUnitLen);
    EXPECT_EQ(m.curLength, 0u);
    const auto again = pattern(1000);
    // Starting 7 bytes into the pattern makes the new data differ from what the first segment held
    // before: offset 0 now gets 156 where 7 stood, so leftovers would be noticed.
    ASSERT_EQ(m.writeDataEx(again.data() + 7, 900), 900u);
    EXPECT_EQ(readAll(m), std::vector<uint8_t>(again.begin() + 7, again.begin() + 907));
}

TEST(EventStreamBound, AStreamHoldsAtMost65535Segments)
{
    // A 16-byte unit reaches the segment limit after about 1 MB; with the document's unit it would
    // take nearly 4 GB.
    CEventMngr m(nullptr, 0, 16);
    ASSERT_TRUE(m.restart());
    const auto bytes = pattern(4096);
    uint32_t total = 0;
    for (;;) {
        const uint32_t n = m.writeDataEx(bytes.data(), uint32_t(bytes.size()));
        total += n;
        // A short count is the sign that no further segment can be added. 255 full appends make
        // 1044480 bytes, and the 256th would pass the limit of 1048560.
        if (n < bytes.size())
            break;
    }
    EXPECT_EQ(m.segmentCount(), kEventMaxSegments);
    EXPECT_EQ(m.limitLen, 65535u * 16u);
    // The last segment is never filled completely: one byte short of it is the end.
    while (m.writeDataEx(bytes.data(), 1) == 1)
        ++total;
    EXPECT_EQ(m.curLength, m.limitLen - 1);
    EXPECT_EQ(total, m.curLength);
    EXPECT_EQ(m.segmentCount(), kEventMaxSegments);
    uint8_t b = 0;
    ASSERT_EQ(m.readAt(1048000, &b, 1), 1u);
    // Bulk appends start at multiples of 4096, so offset 1048000 holds bytes[3520]. The single
    // bytes added at the end all repeat bytes[0] and would not fit this formula.
    EXPECT_EQ(b, bytes[1048000 % 4096]);
}

TEST_F(EventStreamSegments, ShrinkBufferKeepsTheSegmentHoldingTheEnd)
{
    const auto bytes = pattern(200000);
    ASSERT_EQ(m.writeDataEx(bytes.data(), 200000), 200000u);
    EXPECT_FALSE(m.shrinkBuffer());
    // Moving the end back to 70000 frees nothing by itself. shrinkBuffer() then releases the
    // segments after the one holding the end, here the third and fourth, and returns true only
    // when it released something.
    m.setupPlayPos(70000, 1);
    EXPECT_TRUE(m.shrinkBuffer());
    EXPECT_EQ(m.segmentCount(), 2u);
    EXPECT_EQ(m.limitLen, 131072u);
    EXPECT_FALSE(m.shrinkBuffer());
    EXPECT_EQ(readAll(m), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 70000));
}

TEST_F(EventStreamSegments, SetupPlayPosNeverMovesTheEndPastTheWrittenBytes)
{
    const auto bytes = pattern(100);
    ASSERT_EQ(m.writeDataEx(bytes.data(), 100), 100u);
    m.playTopPos = m.playEventTop = m.playEventCnt = 9;
    // Position 500 is cut to the 100 written bytes, the event count is taken as given, and the
    // three play fields set to 9 above are cleared.
    m.setupPlayPos(500, 3);
    EXPECT_EQ(m.curLength, 100u);
    EXPECT_EQ(m.topEventPos, 100u);
    EXPECT_EQ(m.eventCnt, 3u);
    EXPECT_EQ(m.playTopPos + m.playEventTop + m.playEventCnt, 0u);
}

TEST_F(EventStreamSegments, DataSegmentCountRoundsTheCompleteEventsUp)
{
    const auto bytes = pattern(70000);
    ASSERT_EQ(m.writeDataEx(bytes.data(), 70000), 70000u);
    // The count follows topEventPos and not the allocated segments: 65536 bytes fill exactly one
    // segment, and one byte more needs a second.
    for (auto [top, segs] : {std::pair{0u, 0u}, {1u, 1u}, {65536u, 1u}, {65537u, 2u}}) {
        m.topEventPos = top;
        EXPECT_EQ(m.getDataSegCount(), segs) << top;
    }
}

TEST_F(EventStreamSegments, SaveDataNeverCrossesASegment)
{
    const auto bytes = pattern(200000, 5);
    ASSERT_EQ(m.writeDataEx(bytes.data(), 200000), 200000u);
    RecordingDevice dev;
    EXPECT_EQ(m.saveData(dev, 1000, 150000), 150000);
    EXPECT_TRUE(std::equal(dev.all.begin(), dev.all.end(), bytes.begin() + 1000));
    ASSERT_EQ(dev.all.size(), 150000u);
    uint32_t at = 1000;
    for (const auto &w : dev.writes) {
        // Compares the segment of a write's first byte with that of its last. The range 1000 to
        // 150999 should arrive as pieces of 64536, 65536 and 19928 bytes.
        EXPECT_EQ(at / kEventUnitLen, (at + uint32_t(w.size()) - 1) / kEventUnitLen) << at;
        at += uint32_t(w.size());
    }
    EXPECT_EQ(dev.writes.size(), 3u);

    // Cut at curLength, and a device that fills up stops the save.
    RecordingDevice tail;
    EXPECT_EQ(m.saveData(tail, 199990, 100), 10);
    RecordingDevice full(70000);
    EXPECT_EQ(m.saveData(full, 0, 200000), 70000);
}

TEST_F(EventStreamSegments, SaveDataAllStopsAtTheEventUnderConstruction)
{
    const auto bytes = pattern(100);
    ASSERT_EQ(m.writeDataEx(bytes.data(), 100), 100u);
    m.topEventPos = 60; // a stroke is open from 60 on
    RecordingDevice dev;
    // The save ends at topEventPos, not at curLength, so the 40 bytes of the unfinished event stay
    // out.
    EXPECT_EQ(m.saveDataAll(dev), 60);
    EXPECT_EQ(dev.all, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 60));
}

TEST_F(EventStreamSegments, LoadDataEmptiesFirstAndAnswersWhatItLoaded)
{
    const auto old = pattern(150000, 8);
    ASSERT_EQ(m.writeDataEx(old.data(), 150000), 150000u);
    m.eventCnt = 40;
    m.playTopPos = 12;

    // QByteArray copies the bytes, so the temporary vector may vanish at the end of this
    // statement.
    QByteArray data(reinterpret_cast<const char *>(pattern(1000, 9).data()), 1000);
    QBuffer shortDevice(&data);
    ASSERT_TRUE(shortDevice.open(QIODevice::ReadOnly));
    // The device holds less than the 5000 bytes asked for, so the answer is 1000 and both
    // curLength and topEventPos follow it. The event count is the caller's 7, and the old three
    // segments shrink to one.
    EXPECT_EQ(m.loadData(shortDevice, 5000, 7), 1000u);
    EXPECT_EQ(m.curLength, 1000u);
    EXPECT_EQ(m.topEventPos, 1000u);
    EXPECT_EQ(m.eventCnt, 7u);
    EXPECT_EQ(m.playTopPos, 0u);
    EXPECT_EQ(m.segmentCount(), 1u);
    EXPECT_EQ(readAll(m), pattern(1000, 9));

    const auto big = pattern(200000, 4);
    QByteArray bigData(reinterpret_cast<const char *>(big.data()), int(big.size()));
    QBuffer device(&bigData);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    // Loading again without a restart must replace the earlier 1000 bytes, not append to them.
    EXPECT_EQ(m.loadData(device, 200000, 2), 200000u);
    EXPECT_EQ(readAll(m), big);
}
