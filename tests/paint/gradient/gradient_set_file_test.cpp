/*
 * Pins down the binary form of gradients at two levels: single chunks pass through memory buffers,
 * and whole sets, a 32-byte header followed by chunks, pass through files and a manager. Most
 * damage tests write something sound, patch or cut its bytes, read it back and compare the
 * returned code, the target and the warnings. A refused read leaves its target as it was, while a
 * set damaged after its first whole gradient keeps the readable ones. A chunk's size field leaves
 * out the 8 bytes of tag and size, so walking from chunk to chunk advances by 8 plus that size.
 */
#include "paint/gradient/gradient_set_file.h"

#include "format/chunk.h"
#include "paint/gradient/gradient_manager.h"

#include "paint/gradient_test_support.h"
#include "paint/colour_file_test_support.h"
#include "paint/paint_test_support.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// QBuffer writes straight into the array it is given, so bytes is complete once writeGradChunk
// returns. A failed write is reported, but the helper still returns whatever was written.
QByteArray chunkOf(const CColorSlotGroup &g, const SGradAttr &a)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    EXPECT_EQ(writeGradChunk(buf, g, a), CS_OK);
    return bytes;
}

uint8_t readChunkFrom(const QByteArray &bytes, CColorSlotGroup &g, SGradAttr &a)
{
    // QBuffer needs an array it may modify, hence the copy of the const argument.
    QByteArray copy = bytes;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    return readGradChunk(buf, g, a);
}

// Overwrites in place and never grows the array, so offset + 2 must lie within it. The non-const
// data() detaches a shared array, so patching a copy leaves the sound original untouched.
void putU16(QByteArray &b, int offset, uint16_t v)
{
    qToLittleEndian<uint16_t>(v, b.data() + offset);
}

void putU32(QByteArray &b, int offset, uint32_t v)
{
    qToLittleEndian<uint32_t>(v, b.data() + offset);
}

void putI32(QByteArray &b, int offset, int32_t v)
{
    qToLittleEndian<int32_t>(v, b.data() + offset);
}

SGradAttr attrOf(bool own, uint8_t type, uint8_t map, uint8_t rep, int32_t count)
{
    SGradAttr a;
    a.enbAttr = own;
    a.gradType = type;
    a.gradMap = map;
    a.gradRep = rep;
    a.gradRepCnt = count;
    return a;
}

// Black following the foreground colour, then a half-transparent own white, named "abc".
CColorSlotGroup twoStops()
{
    // Each entry gives colour, width and opacity. With a first width of 0x10000 the second stop
    // begins at 0x10000, and its opacity of 128 is the fourth byte of the stop in the file.
    CColorSlotGroup g = groupOf({{rgbaOf(0, 0, 0, kCrsKindForeground), 0x10000, 255},
                                 {rgbaOf(255, 255, 255, kCrsKindOwn), 0x10000, 128}});
    g.setName("abc");
    return g;
}

// Offsets of a two-stop chunk named "abc": stops begin at 44.
constexpr int kStop0 = 44;
// The head takes 36 bytes and the name "abc" 6, padded to 8, which makes 44; a stop takes 24, so
// the second begins at 68. Another name length would move both offsets.
constexpr int kStop1 = 44 + 24;

} // namespace

TEST(GradientChunk, ByteLayout)
{
    const CColorSlotGroup g = twoStops();
    // The count needs more than 16 bits on purpose: 0x12345 is stored as 0x2345, bytes 0x45 0x23,
    // and the upper part is lost.
    const QByteArray bytes = chunkOf(g, attrOf(true, gtGrade, gmReturn, grEndless, 0x12345));
    ASSERT_EQ(bytes.size(), 8 + 84);
    const QByteArray head = bytesOf({
        'Q', 'G', 'R', 'D', 84,  0, 0,    0,          // tag, size 28 + 8 (name and padding) + 48
        1,   0,   2,   0,                             // flags (own attribute), version 2
        2,   0,   1,   0,   1,   0, 0x45, 0x23,       // type, map, repeat mode, count's low 16 bits
        0,   0,   0,   0,   0,   0, 0,    0,    0, 0, // zero
        2,   0,   24,  0,   6,   0,                   // stop count, stop size, name bytes
        'a', 0,   'b', 0,   'c', 0, 0,    0,          // the name in UTF-16, padded to 4
    });
    EXPECT_EQ(bytes.left(kStop0).toHex(' '), head.toHex(' '));
    const uint8_t *slotData = nullptr;
    int32_t n = 0;
    // The stops go into the file exactly as they lie in memory, so a change to the slot structure
    // would change the file format.
    ASSERT_TRUE(g.getSlotImage(slotData, n));
    EXPECT_EQ(bytes.mid(kStop0), QByteArray(reinterpret_cast<const char *>(slotData), n));
    // The stop's bytes as the files hold them: enable, used, union, opacity, id, R G B kind,
    // width, left, rate.
    EXPECT_EQ(
        bytes.mid(kStop1, 24).toHex(' '),
        bytesOf({1, 1, 1, 128, 1, 0, 0, 0, 255, 255, 255, 255, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0})
            .toHex(' '));

    CColorSlotGroup unpacked = twoStops();
    sCRSlot off = *unpacked.getSlot(1);
    // One disabled stop makes the group unwritable. The refusal has to come before the first byte
    // goes out, or the stream would be left with half a chunk.
    off.enable = 0;
    unpacked.setColor(1, off);
    unpacked.refresh();
    QByteArray none;
    QBuffer buf(&none);
    buf.open(QIODevice::WriteOnly);
    EXPECT_EQ(writeGradChunk(buf, unpacked, SGradAttr{}), CS_ITEM_NOT_WRITABLE);
    EXPECT_TRUE(none.isEmpty());
}

TEST(GradientChunk, RoundTrip)
{
    // The middle stop has width 0 and still survives the round trip, whereas a zero width on the
    // first of two stops is refused in the damage cases below.
    const CColorSlotGroup g = groupOf({{rgbaOf(1, 2, 3, kCrsKindBackground), 5, 10},
                                       {rgbaOf(4, 5, 6, kCrsKindOwn), 0, 20},
                                       {rgbaOf(7, 8, 9, kCrsKindForeground), 7, 30}});
    const SGradAttr a = attrOf(true, gtRot, gmReturn, grEndless, 5);
    QByteArray bytes = chunkOf(g, a);
    // Four foreign bytes follow the chunk, as the next chunk would in a set. The reader must stop
    // in front of them, since a set is read chunk after chunk.
    bytes.append("next");
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    CColorSlotGroup back(4);
    SGradAttr backAttr;
    ASSERT_EQ(readGradChunk(buf, back, backAttr), CS_OK);
    EXPECT_EQ(buf.pos(), bytes.size() - 4) << "the stream stands behind the chunk";
    EXPECT_EQ(backAttr, a);
    EXPECT_EQ(back.name, g.name);
    EXPECT_TRUE(back.compare(g));
}

TEST(GradientChunk, DamagedChunksAreRefusedWithTheirCodesAndChangeNothing)
{
    const QByteArray good = chunkOf(twoStops(), attrOf(false, gtLinear, gmNormal, grTimes, 1));
    struct Case
    {
        const char *what;
        QByteArray bytes;
        uint8_t code;
    };
    std::vector<Case> cases;
    // Copies the sound chunk, applies one patch to the copy and files it under the code expected
    // for it, so the cases do not influence each other.
    auto patched = [&](const char *what, uint8_t code, auto patch) {
        QByteArray b = good;
        patch(b);
        cases.push_back({what, b, code});
    };
    // 30 bytes end inside the 36-byte head, which is a failed read. In the next case the head is
    // whole but announces 10 bytes more than there are, which has a code of its own.
    cases.push_back({"short head", good.left(30), CS_READ_FAILED});
    cases.push_back({"short stops", good.left(good.size() - 10), kGradChunkPastEnd});
    patched("wrong tag", CS_BAD_TAG, [](QByteArray &b) { b[3] = 'X'; });
    patched("version 3", CS_BAD_VERSION, [](QByteArray &b) { putU16(b, 10, 3); });
    // The size must cover at least the 28 bytes of head that follow it, so 20 is impossible. A
    // name of 200 bytes likewise cannot fit into a chunk of 84.
    patched("size below the head", CS_BAD_SIZE, [](QByteArray &b) { putU32(b, 4, 20); });
    patched("name beyond the chunk", CS_BAD_SIZE, [](QByteArray &b) { putU16(b, 34, 200); });
    patched("size past the end", kGradChunkPastEnd, [](QByteArray &b) { putU32(b, 4, 1000); });
    // The size is lowered along with the bytes, to 60 = 28 + 8 + 24, so the chunk does not run
    // past its end and the refusal concerns the single stop that is left.
    patched("one stop", CS_ITEM_NOT_WRITABLE, [](QByteArray &b) {
        b.chop(24);
        putU32(b, 4, 84 - 24);
    });
    // The first byte of a stop is its enable flag, the second its used flag, and the width sits 12
    // bytes in.
    patched("disabled stop", CS_ITEM_NOT_WRITABLE, [](QByteArray &b) { b[kStop1] = 0; });
    patched("unused stop", CS_ITEM_NOT_WRITABLE, [](QByteArray &b) { b[kStop0 + 1] = 0; });
    patched("zero width", CS_ITEM_NOT_WRITABLE, [](QByteArray &b) { putI32(b, kStop0 + 12, 0); });
    patched("negative width", CS_ITEM_NOT_WRITABLE, [](QByteArray &b) {
        // Three stops of widths -5 and 10: a positive sum that runs backwards.
        b.append(b.mid(kStop1, 24));
        putU32(b, 4, 84 + 24);
        // The stops now begin at 0, -5 and 5. A check of the sum alone, -5 + 10 = 5, would let
        // this through, so each width has to be looked at.
        putI32(b, kStop0 + 12, -5);
        putI32(b, kStop1 + 12, 10);
    });

    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The target holds colours, a name and an attribute that differ from those in the chunk,
        // so a reader that filled it before finding the damage would be caught.
        CColorSlotGroup target = groupOf({{rgbaOf(9, 9, 9, 255), 1}, {rgbaOf(8, 8, 8, 255), 1}});
        target.setName("kept");
        const CColorSlotGroup before = target;
        SGradAttr attr = attrOf(true, gtRot, gmReturn, grEndless, 9);
        EXPECT_EQ(readChunkFrom(c.bytes, target, attr), c.code);
        EXPECT_TRUE(target.compare(before));
        EXPECT_EQ(target.name, "kept");
        EXPECT_EQ(attr, attrOf(true, gtRot, gmReturn, grEndless, 9));
    }
}

// Attributes out of range do not cost the gradient, unlike unusable stops. Each is brought to the
// nearest valid value: type 7 becomes 2, map 9 and repeat mode 5 become 1, and a count of 0
// becomes 1.
TEST(GradientChunk, OutOfRangeAttributesAreClamped)
{
    QByteArray b = chunkOf(twoStops(), SGradAttr{});
    putU16(b, 12, 7); // type
    putU16(b, 14, 9); // map
    putU16(b, 16, 5); // repeat mode
    putU16(b, 18, 0); // repeat count
    CColorSlotGroup g(4);
    SGradAttr a;
    ASSERT_EQ(readChunkFrom(b, g, a), CS_OK);
    EXPECT_EQ(a.gradType, gtGrade);
    EXPECT_EQ(a.gradMap, gmReturn);
    EXPECT_EQ(a.gradRep, grEndless);
    EXPECT_EQ(a.gradRepCnt, 1);
}

TEST(GradientChunk, OlderVersionsStoreTheNameAsAnsiText)
{
    QByteArray b = chunkOf(twoStops(), SGradAttr{});
    const QByteArray stops = b.mid(kStop0);
    // "テスト" in Shift_JIS: six bytes, no padding needed beyond two.
    QByteArray v1 = b.left(36);
    // The name again takes 6 bytes padded to 8, just like "abc" in UTF-16, so the chunk's size
    // field stays right without a patch.
    putU16(v1, 10, 1);
    putU16(v1, 34, 6);
    v1 += bytesOf({0x83, 0x65, 0x83, 0x58, 0x83, 0x67, 0, 0});
    v1 += stops;
    CColorSlotGroup g(4);
    SGradAttr a;
    ASSERT_EQ(readChunkFrom(v1, g, a), CS_OK);
    // Only the version tells the reader how to decode the name: read as UTF-16, the same six bytes
    // would also give three characters, but different ones.
    EXPECT_EQ(g.name, QStringLiteral("テスト"));
    EXPECT_EQ(g.slotMaxIdx, 1);
}

// ---------------------------------------------------------------------------------------------
// Set files

namespace {

class GradientSetTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works with a
        // folder that could not be made.
        ASSERT_TRUE(m_dir.isValid());
        m_profile->colorFG.all = 0xFF010203; // R 1, G 2, B 3
        m_profile->colorBG.all = 0xFF0A0B0C; // R 10, G 11, B 12
    }
    QString path(const char *name) const { return m_dir.filePath(name); }

    // The four built-in gradients and one with its own rotational attribute; the third current.
    void fill(CGradMngr &m)
    {
        m.makeDefault();
        auto own = std::make_unique<CGradObj>(rgbaOf(0, 0, 0, kCrsKindForeground),
                                              rgbaOf(0, 0, 0, kCrsKindBackground), "own");
        own->copyGradAttr(attrOf(true, gtRot, gmReturn, grTimes, 3));
        m.appendGrad(std::move(own));
        // The own gradient was built with black stops. Loading gives such stops the profile's
        // colours, so they must have them before the save, or comparing the saved set with the
        // loaded one would fail.
        m.setColors(profileForeStopColor(), profileBackStopColor());
        m.setCurGrad(2);
    }

    // Writes the whole set to memory and keeps only the leading header bytes, so the header is
    // checked as part of a complete write.
    QByteArray headerOf(const CGradMngr &m)
    {
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        EXPECT_EQ(writeGradSet(buf, gradSetItems(m)), CS_OK);
        return bytes.left(kGradSetHeadSize);
    }

    ProfileScope m_profile;
    MessageRecorder m_messages;
    QTemporaryDir m_dir;
};

// What the tests compare of a manager.
struct MngrState
{
    // Gradients are represented by their names only; stops and attributes are not part of this
    // state, and tests that need them compare them separately.
    int32_t count, current;
    QStringList names;
    QString lastPath;
    bool modified;
    // The defaulted comparison covers every member, so a field added here is compared without
    // further code.
    friend bool operator==(const MngrState &, const MngrState &) = default;
};

MngrState stateOf(const CGradMngr &m)
{
    MngrState s{m.count(), m.getGradIdx(), {}, m.LastPath(), m.Modified()};
    for (int32_t i = 0; i < m.count(); ++i) {
        s.names << m.getGrad(i)->crsg->name;
    }
    return s;
}

} // namespace

TEST_F(GradientSetTest, HeaderLayoutLeavesTheFixedGradientOut)
{
    CGradMngr m(true);
    m.makeDefault(); // the fixed gradient at 0, then four
    ASSERT_EQ(m.count(), 5);
    m.setCurGrad(0);
    // The manager holds five gradients but the header counts 4. The 1 at offset 12 says that the
    // fixed gradient is current, and the index at offset 16 is then 0.
    EXPECT_EQ(headerOf(m).toHex(' '),
              bytesOf({'G', 'R', 'S', 'T', 24, 0, 0, 0, 2, 0, 4, 0, 1, 0, 0, 0,
                       0,   0,   0,   0,   0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})
                  .toHex(' '));
    m.setCurGrad(3);
    EXPECT_EQ(headerOf(m).mid(12, 8).toHex(' '), bytesOf({0, 0, 0, 0, 2, 0, 0, 0}).toHex(' '))
        << "not the fixed one: the others are written one lower";

    CGradMngr plain;
    plain.makeDefault();
    plain.setCurGrad(3);
    // Starting at offset 10 these are the count 4, two zero fields, the unshifted index 3, and
    // 0xFFFF, which stands where a manager with the fixed gradient writes 0.
    EXPECT_EQ(headerOf(plain).mid(10, 10).toHex(' '),
              bytesOf({4, 0, 0, 0, 0, 0, 3, 0, 0xFF, 0xFF}).toHex(' '));

    // With the fixed gradient alone there is nothing to store, and no file may be left behind.
    CGradMngr onlyFixed(true);
    EXPECT_EQ(writeGradSetFile(path("fixed.qgs"), onlyFixed), CS_NOTHING_SAVED);
    EXPECT_FALSE(QFile::exists(path("fixed.qgs")));
}

TEST_F(GradientSetTest, RoundTripKeepsEveryGradientAndTheCurrentOne)
{
    CGradMngr a;
    fill(a);
    ASSERT_TRUE(a.save(path("a.qgs")));
    EXPECT_EQ(a.LastPath(), path("a.qgs"));
    EXPECT_FALSE(a.Modified());

    CGradMngr b;
    ASSERT_TRUE(b.load(path("a.qgs"), false));
    ASSERT_EQ(b.count(), a.count());
    for (int32_t i = 0; i < a.count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(b.getGrad(i)->crsg->compare(*a.getGrad(i)->crsg));
        EXPECT_EQ(b.getGrad(i)->crsg->name, a.getGrad(i)->crsg->name);
        EXPECT_EQ(b.getGrad(i)->attr, a.getGrad(i)->attr);
    }
    EXPECT_EQ(b.getGradIdx(), 2) << "the stored current index is used";
    // Loading also renews the working copy, which has to match the gradient that became current.
    EXPECT_TRUE(b.getModGrad()->crsg->compare(*b.getGrad(2)->crsg));
    EXPECT_EQ(b.LastPath(), path("a.qgs"));
    EXPECT_FALSE(b.Modified());
    EXPECT_TRUE(m_messages.warnings.isEmpty()) << m_messages.warnings.join('\n').toStdString();

    // Saving the loaded set again must give the same bytes, which also covers parts of the file
    // that the comparisons above do not look at.
    ASSERT_TRUE(b.save(path("b.qgs")));
    EXPECT_EQ(readFileBytes(path("b.qgs")), readFileBytes(path("a.qgs")));
}

TEST_F(GradientSetTest, LoadingGivesForegroundAndBackgroundStopsTheProfileColours)
{
    CGradMngr a;
    fill(a);
    ASSERT_TRUE(a.save(path("a.qgs")));
    // The profile changes between saving and loading. The file still holds 1, 2, 3 and 10, 11, 12
    // for these stops, so the new values can only come from the profile at load time.
    m_profile->colorFG.all = 0xFF203040;
    m_profile->colorBG.all = 0xFF506070;
    CGradMngr b;
    ASSERT_TRUE(b.load(path("a.qgs"), false));
    const CColorSlotGroup &own = *b.getGrad(4)->crsg;
    EXPECT_EQ(own.getSlot(0)->col.all, rgbaOf(0x20, 0x30, 0x40, kCrsKindForeground).all);
    EXPECT_EQ(own.getSlot(1)->col.all, rgbaOf(0x50, 0x60, 0x70, kCrsKindBackground).all);
    EXPECT_EQ(b.getGrad(0)->crsg->getSlot(0)->col.all, a.getGrad(0)->crsg->getSlot(0)->col.all)
        << "stops of their own colour stay";
}

TEST_F(GradientSetTest, AppendingKeepsTheCurrentGradientAndPath)
{
    CGradMngr a;
    fill(a);
    ASSERT_TRUE(a.save(path("a.qgs")));

    CGradMngr b;
    b.makeDefault();
    b.setCurGrad(1);
    b.setLastPath("/somewhere/else.qgs");
    // Cleared so that the flag checked below comes from the load. Appending leaves it set, while a
    // load that replaces the set clears it.
    b.setModified(false);
    ASSERT_TRUE(b.load(path("a.qgs"), true));
    EXPECT_EQ(b.count(), 4 + 5);
    EXPECT_EQ(b.getGradIdx(), 1);
    EXPECT_EQ(b.LastPath(), "/somewhere/else.qgs");
    EXPECT_TRUE(b.Modified());
}

TEST_F(GradientSetTest, VersionOneSetsStartWithAForegroundToBackgroundGradient)
{
    // Version 1 with one gradient and a stored current index of 0. The load puts an extra gradient
    // in front, so the list has 2 entries and index 0 becomes 1.
    QByteArray file = bytesOf({'G', 'R', 'S',  'T',  24, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0,
                               0,   0,   0xFF, 0xFF, 0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    QByteArray chunk = chunkOf(twoStops(), SGradAttr{});
    putU16(chunk, 10, 1);
    putU16(chunk, 34, 0);
    // Removing the 8 name bytes takes the size down to 28 + 48 = 76. The patched fields lie before
    // byte 36, so the removal does not move them.
    chunk.remove(36, 8); // no name
    putU32(chunk, 4, 28 + 48);
    file += chunk;
    ASSERT_TRUE(writeFileBytes(path("v1.qgs"), file));

    CGradMngr m;
    ASSERT_TRUE(m.load(path("v1.qgs"), false));
    ASSERT_EQ(m.count(), 2);
    const CColorSlotGroup &first = *m.getGrad(0)->crsg;
    EXPECT_EQ(first.getSlot(0)->col.all, rgbaOf(1, 2, 3, kCrsKindForeground).all);
    EXPECT_EQ(first.getSlot(1)->col.all, rgbaOf(10, 11, 12, kCrsKindBackground).all);
    EXPECT_EQ(m.getGrad(1)->crsg->name, "");
    EXPECT_EQ(m.getGradIdx(), 1) << "the stored index counts from the prepended gradient";
}

TEST_F(GradientSetTest, DamagedFilesAreRefusedWithTheirCodesAndTheSetStays)
{
    CGradMngr source;
    fill(source);
    ASSERT_TRUE(source.save(path("good.qgs")));
    const QByteArray good = readFileBytes(path("good.qgs"));
    // The first chunk begins at 32, right behind the header, so its size field is at 36.
    const int firstChunkSize = 8 + int(qFromLittleEndian<uint32_t>(good.constData() + 36));

    struct Case
    {
        const char *what;
        QByteArray bytes;
        uint8_t code;
    };
    std::vector<Case> cases;
    auto patched = [&](const char *what, uint8_t code, auto patch) {
        QByteArray b = good;
        patch(b);
        cases.push_back({what, b, code});
    };
    cases.push_back({"short header", good.left(20), CS_READ_FAILED});
    cases.push_back(
        {"cut inside the first chunk", good.left(32 + firstChunkSize - 10), kGradChunkPastEnd});
    cases.push_back({"cut inside the first chunk header", good.left(32 + 5), CS_READ_FAILED});
    patched("wrong tag", CS_BAD_TAG, [](QByteArray &b) { b[0] = 'X'; });
    patched("wrong header size", CS_BAD_SIZE, [](QByteArray &b) { putU32(b, 4, 25); });
    patched("version 3", CS_BAD_VERSION, [](QByteArray &b) { putU16(b, 8, 3); });
    patched("no gradients announced", CS_NOTHING_SAVED, [](QByteArray &b) { putU16(b, 10, 0); });
    // Spoils the tag of each chunk but leaves the sizes alone, so the walk still finds the next
    // one. With no gradient readable, the file counts as empty.
    patched("no readable gradient", CS_NOTHING_SAVED, [](QByteArray &b) {
        for (int at = 32; at < b.size();
             at += 8 + int(qFromLittleEndian<uint32_t>(b.constData() + at + 4))) {
            b[at + 3] = 'X';
        }
    });

    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeFileBytes(path("bad.qgs"), c.bytes));
        CGradMngr m;
        m.makeDefault();
        m.setCurGrad(2);
        m.setLastPath("/before.qgs");
        m.setModified(false);
        const MngrState before = stateOf(m);
        // The same file is read once to replace and once to append. The single state check
        // afterwards covers both, because neither attempt may change anything.
        EXPECT_EQ(readGradSetFile(path("bad.qgs"), m, false), c.code);
        EXPECT_EQ(readGradSetFile(path("bad.qgs"), m, true), c.code);
        EXPECT_TRUE(stateOf(m) == before);
    }

    CGradMngr m;
    EXPECT_EQ(readGradSetFile(path("missing.qgs"), m, false), CS_FILE_MISSING);
    // Empties the list so that the next check sees only what load reports: one message carrying
    // the error number.
    m_messages.warnings.clear();
    EXPECT_FALSE(m.load(path("missing.qgs"), false));
    EXPECT_EQ(m_messages.warnings,
              QStringList{QStringLiteral("グラデーション集の読み込みに失敗しました! (err=4)")});
}

// The head announces its gradients: cut anywhere, a set either is refused with the set unchanged
// (no whole gradient before the cut) or loads the whole gradients before the cut and says how
// many are missing; a cut between two gradients is a shorter file, one inside a gradient also
// gives the damage's code.
TEST_F(GradientSetTest, TruncatedSetsAreRefusedOrKeepTheGradientsBeforeTheCut)
{
    CGradMngr source;
    fill(source);
    ASSERT_TRUE(source.save(path("good.qgs")));
    const QByteArray good = readFileBytes(path("good.qgs"));
    // Collects the offset just behind each chunk. The last one must equal the file size, which
    // shows that the walk followed the chunks correctly.
    std::vector<qsizetype> ends;
    for (qsizetype at = kGradSetHeadSize; at < good.size();
         at += 8 + qsizetype(qFromLittleEndian<uint32_t>(good.constData() + at + 4)))
        ends.push_back(at + 8 + qsizetype(qFromLittleEndian<uint32_t>(good.constData() + at + 4)));
    ASSERT_EQ(ends.back(), good.size());
    const int announced = int(ends.size());
    for (qsizetype cut = 0; cut < good.size(); ++cut) {
        SCOPED_TRACE(testing::Message() << "cut at " << cut);
        ASSERT_TRUE(writeFileBytes(path("cut.qgs"), good.left(cut)));
        CGradMngr m;
        m.makeDefault();
        m.setLastPath("/before.qgs");
        m.setModified(false);
        const MngrState before = stateOf(m);
        m_messages.warnings.clear();
        const uint8_t code = readGradSetFile(path("cut.qgs"), m, false);
        // A gradient counts as whole if its end lies at or before the cut. A cut exactly at the
        // second end, for example, gives 2 loaded gradients and a message naming the 3 missing
        // from 5.
        const int loaded =
            int(std::count_if(ends.begin(), ends.end(), [&](qsizetype end) { return end <= cut; }));
        if (loaded == 0) {
            EXPECT_NE(code, CS_OK);
            EXPECT_TRUE(stateOf(m) == before);
            continue;
        }
        const bool between = std::find(ends.begin(), ends.end(), cut) != ends.end();
        // A code other than CS_OK does not mean that nothing was loaded: after a cut inside a
        // later gradient the manager already holds the ones before it.
        EXPECT_EQ(code == CS_OK, between) << int(code);
        ASSERT_EQ(m.count(), loaded);
        for (int32_t i = 0; i < loaded; ++i)
            EXPECT_TRUE(m.getGrad(i)->crsg->compare(*source.getGrad(i)->crsg)) << i;
        EXPECT_EQ(m.LastPath(), path("cut.qgs"));
        EXPECT_EQ(m_messages.warnings,
                  QStringList{QStringLiteral("%1個のグラデーション集が読み込めませんでした！")
                                  .arg(announced - loaded)});
    }
}

TEST_F(GradientSetTest, ABadGradientIsSkippedAndReported)
{
    CGradMngr source;
    source.makeDefault();
    ASSERT_TRUE(source.save(path("good.qgs")));
    QByteArray b = readFileBytes(path("good.qgs"));
    // Disable the first stop of the second gradient.
    const int second = 32 + 8 + int(qFromLittleEndian<uint32_t>(b.constData() + 36));
    // The name is padded to a multiple of 4, so its length is rounded up: "untitled2" takes 18
    // bytes and its area 20. The first stop follows, and its first byte is the enable flag.
    const int nameArea = (qFromLittleEndian<uint16_t>(b.constData() + second + 34) + 3) & ~3;
    b[second + 36 + nameArea] = 0;
    ASSERT_TRUE(writeFileBytes(path("one-bad.qgs"), b));

    CGradMngr m;
    ASSERT_TRUE(m.load(path("one-bad.qgs"), false));
    // The load still succeeds. The gradients behind the bad one close up, so "untitled3" moves to
    // index 1.
    EXPECT_EQ(m.count(), 3);
    EXPECT_EQ(m.getGrad(1)->crsg->name, "untitled3");
    EXPECT_EQ(m_messages.warnings,
              QStringList{QStringLiteral("1個のグラデーション集が読み込めませんでした！")});
}

TEST_F(GradientSetTest, AFailedSaveKeepsTheOldFileAndTheModifiedFlag)
{
    CGradMngr m;
    fill(m);
    ASSERT_TRUE(m.save(path("set.qgs")));
    const QByteArray old = readFileBytes(path("set.qgs"));

    // A gradient that cannot be written in the middle of the set: the whole save fails.
    sCRSlot off = *m.getGrad(3)->crsg->getSlot(1);
    // The gradients before index 3 can be written, so the failure comes partway through the set,
    // where a direct write over the old file would already have damaged it.
    off.enable = 0;
    m.getGrad(3)->crsg->setColor(1, off);
    m.getGrad(3)->crsg->refresh();
    m.setModified(true);
    m_messages.warnings.clear();
    EXPECT_EQ(writeGradSetFile(path("set.qgs"), m), CS_ITEM_NOT_WRITABLE);
    EXPECT_FALSE(m.save(path("set.qgs")));
    // The list was cleared before both attempts and holds one entry, so writeGradSetFile only
    // returns its code and save is what reports it.
    EXPECT_EQ(m_messages.warnings,
              QStringList{QStringLiteral("グラデーション集の保存に失敗しました! (err=20)")});
    EXPECT_EQ(readFileBytes(path("set.qgs")), old);
    EXPECT_TRUE(m.Modified());

    // A full disk.
    CGradMngr other;
    other.makeDefault();
    {
        // The inner braces end the simulated full disk before the file is read back.
        FullDiskScope full(64);
        EXPECT_EQ(writeGradSetFile(path("set.qgs"), other), CS_WRITE_FAILED);
    }
    EXPECT_EQ(readFileBytes(path("set.qgs")), old);
    EXPECT_EQ(other.LastPath(), "");

    // Missing folders are not created for the caller.
    EXPECT_EQ(writeGradSetFile(path("no/such/folder/set.qgs"), other), CS_CANNOT_CREATE);
}

// A set cut inside its last gradient keeps the gradients before it and says so; as the default
// set at start-up it stays the set (no built-in gradients) and keeps its file, and a save over
// that file keeps the damaged one beside it.
TEST_F(GradientSetTest, ADamagedSetKeepsWhatWasReadAndIsKeptBesideWhenWrittenOver)
{
    CGradMngr source;
    fill(source);
    ASSERT_TRUE(source.save(path("good.qgs")));
    // Each gradient ends with at least 48 bytes of stops, so taking off 30 damages only the last
    // one and leaves the first four whole.
    const QByteArray damaged = readFileBytes(path("good.qgs")).chopped(30);
    ASSERT_TRUE(writeFileBytes(path("cut.qgs"), damaged));
    m_messages.warnings.clear();
    CGradMngr m;
    EXPECT_EQ(readGradSetFile(path("cut.qgs"), m, false), kGradChunkPastEnd);
    ASSERT_EQ(m.count(), 4);
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(m.getGrad(i)->crsg->compare(*source.getGrad(i)->crsg)) << i;
    }
    // The stored index 2 still points at one of the four gradients left, so it is used as it
    // stands.
    EXPECT_EQ(m.getGradIdx(), 2);
    EXPECT_EQ(m.LastPath(), path("cut.qgs"));
    EXPECT_FALSE(m.Modified());
    EXPECT_EQ(m_messages.warnings,
              QStringList{QStringLiteral("1個のグラデーション集が読み込めませんでした！")});

    m_profile->gradFile = path("cut.qgs");
    m_messages.warnings.clear();
    CGradMngr d;
    // The default load counts as successful although reading returned a damage code. Falling back
    // to the built-in gradients here would hide the four that were recovered.
    ASSERT_TRUE(d.loadDefault(true));
    EXPECT_EQ(d.count(), 4) << "the file's gradients, not the built-in ones";
    EXPECT_EQ(d.LastPath(), path("cut.qgs"));
    EXPECT_EQ(m_profile->gradFile, path("cut.qgs"));
    EXPECT_EQ(m_messages.warnings.last(),
              QStringLiteral("グラデーション集の読み込みに失敗しました! (err=10)"));

    // Only four of the five gradients are written back, so the damaged bytes are kept under the
    // .bak name, where the rest of the fifth can still be found.
    ASSERT_TRUE(d.save(d.LastPath()));
    EXPECT_EQ(readFileBytes(path("cut.qgs.bak")), damaged);
    CGradMngr back;
    EXPECT_EQ(readGradSetFile(path("cut.qgs"), back, false), CS_OK);
    EXPECT_EQ(back.count(), 4);
    ASSERT_TRUE(d.save(d.LastPath())); // sound now: written over as it is
    EXPECT_FALSE(QFile::exists(path("cut.qgs.1.bak")));
}
