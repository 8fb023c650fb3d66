/*
 * Saves a small sample set, checks or alters its bytes at fixed offsets, and loads the result into
 * another manager. The offset helpers find each pattern as a QPAT chunk followed by its QTNL image
 * record, so they work only while a file holds nothing but such pairs. The fixture gives each test
 * its own folder and records the warnings, while the sample and "keep" helpers supply known states
 * to compare against. Failures are judged by the returned code, the warning text and what the
 * manager or the old file still holds. The last test skips files and checks the pattern record
 * alone.
 */
#include "paint/tone/tone_set_file.h"

#include "core/image/channel.h"
#include "format/chunk.h"
#include "format/image_records.h"
#include "paint/tone/tone_manager.h"
#include "paint/paint_test_support.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// Reads four bytes in place with no bounds check, so at + 4 must not pass the end of b. The Qt
// call takes a raw pointer and needs no alignment.
float f32At(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<float>(b.constData() + at);
}

// The chunks after the 32-byte head.
std::vector<Chunk> chunksOf(const QByteArray &b)
{
    // Starts the walk past the head, but the offsets are used to index b itself, so they count
    // from the start of the file.
    return chunksFrom(b, kToneSetHeadSize);
}

// Offsets of the n-th QPAT chunk and the image record after it.
qsizetype patAt(const QByteArray &b, int n)
{
    // Pattern n owns entries 2n and 2n + 1 of the chunk list: n = 2 gives entry 4. There is no
    // range check, so take the offset before cutting the file or inserting a foreign chunk.
    return chunksOf(b)[size_t(2 * n)].offset;
}

qsizetype imageAt(const QByteArray &b, int n)
{
    return chunksOf(b)[size_t(2 * n + 1)].offset;
}

SToneAttr sampleToneAttr()
{
    // The values are exact in a float, 35.5 included, so the tests can compare them with EXPECT_EQ
    // after a trip through the file. The pitch is 350 / 50 = 7 pixels, which the zoom limits in
    // StoredValuesAreClampedIntoRange build on.
    SToneAttr a;
    initToneAttr(a);
    a.pattern = tptDiamond;
    a.dpi = 350;
    a.line = 50;
    a.percent = 35.5f;
    a.degree = 30;
    a.band = 7;
    // With the generated name off and the pattern not negative, the record's flag word is 0, as
    // ByteLayout expects.
    a.genName = false;
    a.name = QStringLiteral("トーン");
    return a;
}

// Three patterns: a 40 x 20 ramp "ab" at zoom 50, offset (3, -4), negative; the screentone
// "トーン"; the 64 x 64 disc grid "discs". The screentone is current.
void fillSample(CToneMngr &m)
{
    TChannel ch(40, 20);
    // The largest value is 7 * 19 + 39 = 172, so the ramp does not wrap at 256.
    for (int32_t y = 0; y < 20; ++y) {
        for (int32_t x = 0; x < 40; ++x) {
            *ch.seek8(x, y) = uint8_t(7 * y + x);
        }
    }
    const sPos ofs{3, -4};
    const int32_t a = m.appendPattern(ch, 50, &ofs);
    m.getPattern(a)->setName("ab");
    dynamic_cast<CPat8 *>(m.getPattern(a))->Fnega = true;
    // ASSERT_EQ leaves only this function, not the calling test, and it compiles here because the
    // return type is void.
    ASSERT_EQ(m.appendTone(sampleToneAttr(), true, nullptr), 1);
    m.getPattern(1)->zoom = 120;
    m.getPattern(1)->ofs = {-7, 2};
    const int32_t c = m.appendPattern(64, 64, 8, 2);
    m.getPattern(c)->setName("discs");
    // Comes after the zoom is set, because the working copy is built from the pattern's zoom at
    // the moment it becomes current. The index 1 is also what the head stores as the current
    // pattern.
    m.setCurPat(1);
}

const TChannel &tileOf(const CToneMngr &m, int32_t idx)
{
    // The pattern must be a CPat8 or derived from it, otherwise the cast gives null and is
    // dereferenced. The reference is into the pattern, so it must not outlive m.
    return *dynamic_cast<const CPat8 *>(m.getPattern(idx))->channel();
}

bool sameTile(const TChannel &a, const TChannel &b)
{
    // The sizes are compared first so that std::equal, which takes its length from a, cannot run
    // past the end of b's buffer.
    return a.FPSZ() == b.FPSZ() &&
           std::equal(a.buffer(), a.buffer() + a.getImageDataBytes(), b.buffer());
}

// A manager with one pattern "keep", current, LastPath "/keep.qts", not modified.
void fillKeep(CToneMngr &m)
{
    m.appendPattern(16, 16, 8, 2);
    m.getPattern(0)->setName("keep");
    m.setCurPat(0);
    m.setLastPath("/keep.qts");
    // Has to be last: adding a pattern marks the set modified, and expectKept looks for a clear
    // flag.
    m.setModified(false);
}

// Checks each thing fillKeep set up, so a load that fails halfway shows up whether it touched the
// patterns, the current index, the path or the modified flag.
void expectKept(const CToneMngr &m)
{
    EXPECT_EQ(m.count(), 1);
    EXPECT_EQ(m.getPattern(0)->name(), "keep");
    EXPECT_EQ(m.getPatIdx(), 0);
    EXPECT_EQ(m.LastPath(), "/keep.qts");
    EXPECT_FALSE(m.Modified());
}

// A pattern of no kind the file knows.
class OtherPattern : public CPatObj
{
  public:
    // Derives from CPatObj directly, so a cast to CPat8 or CPat8Tone gives null and the writer has
    // no record kind to store it as.
    OtherPattern() : CPatObj(4, 4, 0) {}
    void *seek(int32_t, int32_t) const override { return nullptr; }
    uint8_t getValue(int32_t, int32_t) const override { return 0; }
};

// GoogleTest builds a new fixture for each test, so files and warnings do not carry over between
// tests. Within one test they do: load reuses "in.qts" and the warnings pile up until cleared.
class ToneSetFile : public ::testing::Test
{
  protected:
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // The sample set written to a file; its bytes.
    QByteArray sampleBytes()
    {
        CToneMngr m;
        fillSample(m);
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(writeToneSetFile(path("sample.qts"), m), CS_OK);
        return readFileBytes(path("sample.qts"));
    }

    // Reads bytes as a file into m.
    uint8_t load(const QByteArray &bytes, CToneMngr &m, bool append = false)
    {
        // Replaces the file of the previous call. After a successful load that does not append,
        // LastPath is this "in.qts".
        writeFileBytes(path("in.qts"), bytes);
        return readToneSetFile(path("in.qts"), m, append);
    }

    QTemporaryDir m_dir;
    MessageRecorder m_messages;
};

} // namespace

TEST_F(ToneSetFile, ByteLayout)
{
    const QByteArray b = sampleBytes();
    // Head.
    EXPECT_EQ(b.left(4), QByteArray("PTST"));
    // The size word leaves out the tag and itself: 32 - 8 = 24. The chunks below count the same
    // way.
    EXPECT_EQ(u32At(b, 4), 24u);
    EXPECT_EQ(u16At(b, 8), 0);
    EXPECT_EQ(u16At(b, 10), 1); // version
    EXPECT_EQ(u16At(b, 12), 3); // patterns
    EXPECT_EQ(u16At(b, 14), 1); // current
    EXPECT_EQ(b.mid(16, 16), QByteArray(16, '\0'));

    const std::vector<Chunk> chunks = chunksOf(b);
    ASSERT_EQ(chunks.size(), 6u);
    // The last chunk ends exactly at the end of the file, so nothing trails it.
    EXPECT_EQ(chunks.back().offset + 8 + chunks.back().size, b.size());
    const char *tags[] = {"QPAT", "QTNL", "QPAT", "QTNL", "QPAT", "QTNL"};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(chunks[i].tag, QByteArray(tags[i]));
        // Together with the 32-byte head this puts each chunk at an offset divisible by 4, and it
        // is why names are padded.
        EXPECT_EQ(chunks[i].size % 4, 0u);
    }

    // The plain pattern: record, name "ab" (4 bytes, no padding), then its tile record.
    const qsizetype p = chunks[0].offset;
    // Offsets below count from the chunk's tag: the 72-byte record starts at p + 8 and the name at
    // p + 80.
    EXPECT_EQ(chunks[0].size, 72u + 4);
    EXPECT_EQ(u16At(b, p + 8), 8);       // bits per pixel
    EXPECT_EQ(u16At(b, p + 10), 0);      // kind
    EXPECT_EQ(u16At(b, p + 12), 4);      // name bytes
    EXPECT_EQ(u16At(b, p + 14), 2);      // record version
    EXPECT_EQ(u32At(b, p + 16), 0x102u); // plain, negative
    EXPECT_EQ(u32At(b, p + 20), 50u);    // zoom
    EXPECT_EQ(int32_t(u32At(b, p + 24)), 3);
    EXPECT_EQ(int32_t(u32At(b, p + 28)), -4);
    EXPECT_EQ(u32At(b, p + 32), 40u);
    EXPECT_EQ(u32At(b, p + 36), 20u);
    EXPECT_EQ(b.mid(p + 40, 32), QByteArray(32, '\0')); // no screentone values
    // Names are UTF-16 with the low byte first. The explicit length is needed because the text
    // contains zero bytes.
    EXPECT_EQ(b.mid(p + 80, 4), QByteArray("a\0b\0", 4));
    const qsizetype img = chunks[1].offset;
    EXPECT_EQ(u16At(b, img + 8), IRK_SCRAMBLED);
    EXPECT_EQ(u16At(b, img + 10), IRS_NIB_SHAPE);
    EXPECT_EQ(u32At(b, img + 16), 40u); // source and stored size: the tile's
    EXPECT_EQ(u32At(b, img + 20), 20u);
    EXPECT_EQ(u32At(b, img + 24), 40u);
    EXPECT_EQ(u32At(b, img + 28), 20u);
    // One byte per pixel: 40 x 20 = 800.
    EXPECT_EQ(u32At(b, img + 36), 800u);

    // The screentone: name of 6 bytes padded to 8, the attribute at 40..63, its stored tile.
    const qsizetype t = chunks[2].offset;
    EXPECT_EQ(chunks[2].size, 72u + 8);
    EXPECT_EQ(u16At(b, t + 10), 1);
    EXPECT_EQ(u16At(b, t + 12), 6);
    EXPECT_EQ(u32At(b, t + 16), 0u); // not negative, no generated name
    EXPECT_EQ(u32At(b, t + 20), 120u);
    EXPECT_EQ(u32At(b, t + 8 + 40), uint32_t(tptDiamond));
    EXPECT_EQ(f32At(b, t + 8 + 44), 350.0f);
    EXPECT_EQ(f32At(b, t + 8 + 48), 50.0f);
    EXPECT_EQ(f32At(b, t + 8 + 52), 35.5f);
    EXPECT_EQ(f32At(b, t + 8 + 56), 30.0f);
    EXPECT_EQ(u32At(b, t + 8 + 60), 7u);
    EXPECT_EQ(b.mid(t + 8 + 64, 8), QByteArray(8, '\0'));
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t *>(b.constData() + t + 80), 3),
              QStringLiteral("トーン"));
    EXPECT_EQ(b.mid(t + 86, 2), QByteArray(2, '\0'));
    EXPECT_EQ(u16At(b, chunks[3].offset + 10), IRS_TONE_CELL);
    EXPECT_EQ(u32At(b, chunks[3].offset + 24), 64u);
}

TEST_F(ToneSetFile, RoundTrip)
{
    CToneMngr saved;
    fillSample(saved);
    ASSERT_EQ(writeToneSetFile(path("set.qts"), saved), CS_OK);
    // A successful save makes the file the set's own path and clears the modified flag.
    // FailedSavesKeepTheOldFile checks that a failed one does neither.
    EXPECT_EQ(saved.LastPath(), path("set.qts"));
    EXPECT_FALSE(saved.Modified());

    CToneMngr m;
    ASSERT_EQ(readToneSetFile(path("set.qts"), m, false), CS_OK);
    ASSERT_EQ(m.count(), 3);
    EXPECT_EQ(m.getPatIdx(), 1);
    EXPECT_EQ(m.LastPath(), path("set.qts"));
    EXPECT_FALSE(m.Modified());
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const CPatObj *a = saved.getPattern(i), *b = m.getPattern(i);
        EXPECT_EQ(b->name(), a->name());
        EXPECT_EQ(b->objType, a->objType);
        EXPECT_EQ(b->zoom, a->zoom);
        EXPECT_EQ(b->ofs, a->ofs);
        EXPECT_EQ(b->size, a->size);
        EXPECT_TRUE(b->enable);
        EXPECT_EQ(dynamic_cast<const CPat8 *>(b)->Fnega, dynamic_cast<const CPat8 *>(a)->Fnega);
        EXPECT_TRUE(sameTile(tileOf(m, i), tileOf(saved, i)));
    }
    const CPat8Tone *tone = m.getToneObj(1);
    ASSERT_TRUE(tone);
    EXPECT_EQ(tone->toneAttr, sampleToneAttr());
    // The loaded screentone uses the manager's shared maker and not one of its own.
    EXPECT_EQ(tone->maker(), m.getToneMaker().get());
    // Strokes read the working copy, rebuilt from the attribute at the tone's zoom.
    const auto *copy = dynamic_cast<const CPat8Tone *>(m.getModPat());
    ASSERT_TRUE(copy);
    // Zoom 120 scales the dpi to 350 x 1.2 = 420. The comparison allows rounding because 1.2 has
    // no exact float value.
    EXPECT_FLOAT_EQ(copy->toneAttr.dpi, 350 * 1.2f);
    EXPECT_TRUE(m_messages.warnings.isEmpty());
}

TEST_F(ToneSetFile, AppendKeepsTheCurrentPatternAndPath)
{
    CToneMngr saved;
    fillSample(saved);
    ASSERT_EQ(writeToneSetFile(path("set.qts"), saved), CS_OK);
    CToneMngr m;
    fillKeep(m);
    ASSERT_EQ(readToneSetFile(path("set.qts"), m, true), CS_OK);
    EXPECT_EQ(m.count(), 4);
    // The file names index 1 as current, but an append ignores that. Its three patterns land at 1
    // to 3 behind "keep", and the set counts as modified because it no longer matches "/keep.qts".
    EXPECT_EQ(m.getPatIdx(), 0);
    EXPECT_EQ(m.getPattern(0)->name(), "keep");
    EXPECT_EQ(m.getPattern(3)->name(), "discs");
    EXPECT_EQ(m.LastPath(), "/keep.qts");
    EXPECT_TRUE(m.Modified());
}

TEST_F(ToneSetFile, RefusedFilesLeaveTheSetAsItWas)
{
    const QByteArray good = sampleBytes();
    struct Case
    {
        const char *what;
        std::function<void(QByteArray &)> damage;
        uint8_t code;
    };
    const Case cases[] = {
        {"short head", [](QByteArray &b) { b.truncate(20); }, CS_READ_FAILED},
        {"wrong tag", [](QByteArray &b) { b[0] = 'X'; }, CS_BAD_TAG},
        {"wrong head size", [](QByteArray &b) { putAt<uint32_t>(b, 4, 25); }, CS_BAD_SIZE},
        {"head word at 8", [](QByteArray &b) { putAt<uint16_t>(b, 8, 1); }, CS_BAD_TYPE},
        {"version 2", [](QByteArray &b) { putAt<uint16_t>(b, 10, 2); }, CS_BAD_VERSION},
        {"no patterns announced", [](QByteArray &b) { putAt<uint16_t>(b, 12, 0); },
         CS_NOTHING_SAVED},
        {"the first chunk longer than the file",
         [](QByteArray &b) { putAt<uint32_t>(b, patAt(b, 0) + 4, 1u << 20); }, 10},
        {"a cut first chunk head", [](QByteArray &b) { b.truncate(patAt(b, 0) + 5); },
         CS_READ_FAILED},
        {"no pattern readable",
         [](QByteArray &b) {
             // All three have to be spoiled. With one pattern still readable the load would
             // succeed and only warn, as UnreadablePatternsAreSkipped shows.
             for (int i = 0; i < 3; ++i) {
                 putAt<uint16_t>(b, patAt(b, i) + 10, 2); // record kind 2
             }
         },
         CS_NOTHING_SAVED},
        {"only the head", [](QByteArray &b) { b.truncate(kToneSetHeadSize); }, CS_NOTHING_SAVED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray b = good;
        c.damage(b);
        CToneMngr m;
        fillKeep(m);
        EXPECT_EQ(load(b, m), c.code);
        expectKept(m);
    }
    // Calls the reader directly, because load would first create the file.
    CToneMngr m;
    fillKeep(m);
    EXPECT_EQ(readToneSetFile(path("missing.qts"), m, false), CS_FILE_MISSING);
    expectKept(m);
    // The reader reports a refusal by its code alone. The warning with the code in it comes from
    // CToneMngr::load.
    EXPECT_TRUE(m_messages.warnings.isEmpty());
}

TEST_F(ToneSetFile, TruncatedFilesAreRefusedOrKeepThePatternsBeforeTheCut)
{
    // Cut anywhere, a file either is refused with the set unchanged (no whole pattern before the
    // cut) or loads the whole patterns before the cut and warns of the rest; a cut between two
    // patterns is a shorter file, one inside a pattern also gives the damage's code.
    const QByteArray good = sampleBytes();
    // Each entry is the offset just past a pattern's image record, which is where the next
    // pattern's chunk starts or the file ends.
    const std::vector<qsizetype> ends = {patAt(good, 1), patAt(good, 2), good.size()};
    // The cut stays below the full size, so the third pattern is never whole and loaded is at most
    // 2. That is why two names are enough in the check below.
    for (qsizetype cut = 0; cut < good.size(); ++cut) {
        SCOPED_TRACE(testing::Message() << "cut at " << cut);
        CToneMngr m;
        fillKeep(m);
        const uint8_t code = load(good.left(cut), m);
        const int loaded =
            int(std::count_if(ends.begin(), ends.end(), [&](qsizetype end) { return end <= cut; }));
        const bool between = std::find(ends.begin(), ends.end(), cut) != ends.end();
        if (loaded == 0) {
            ASSERT_NE(code, CS_OK);
            expectKept(m);
            continue;
        }
        // A cut exactly at the third pattern's chunk gives loaded = 2 and CS_OK, yet the warning
        // still reports 3 - 2 = 1 pattern, because the head announces three.
        ASSERT_EQ(code == CS_OK, between) << int(code);
        ASSERT_EQ(m.count(), loaded);
        EXPECT_EQ(m.getPattern(loaded - 1)->name(), (QStringList{"ab", "トーン"}[loaded - 1]));
        EXPECT_EQ(m.LastPath(), path("in.qts"));
        EXPECT_EQ(m_messages.warnings.last(),
                  QStringLiteral("%1個のトーン集が読み込めませんでした！").arg(3 - loaded));
    }
}

// The damaged default set stays the set at start-up (no built-in patterns) and keeps its file;
// a save over that file keeps the damaged one beside it.
TEST_F(ToneSetFile, ADamagedDefaultSetKeepsWhatWasReadAndIsKeptBesideWhenWrittenOver)
{
    // Ends 20 bytes into the third QPAT chunk: its 8-byte head and 12 bytes of the record. Two
    // whole patterns remain in front of the cut.
    const QByteArray damaged = sampleBytes().left(patAt(sampleBytes(), 2) + 20);
    ASSERT_TRUE(writeFileBytes(path("default.qts"), damaged));
    ProfileScope profile;
    profile->toneFile = path("default.qts");
    CToneMngr m;
    ASSERT_TRUE(m.loadDefault(true));
    ASSERT_EQ(m.count(), 2) << "the file's patterns, not the built-in ones";
    EXPECT_EQ(m.getPattern(1)->name(), "トーン");
    EXPECT_EQ(m.getPatIdx(), 1);
    EXPECT_EQ(m.LastPath(), path("default.qts"));
    EXPECT_EQ(profile->toneFile, path("default.qts"));
    // The order matters: the reader first reports the count it could not load, then the manager
    // reports the code.
    EXPECT_EQ(m_messages.warnings,
              (QStringList{QStringLiteral("1個のトーン集が読み込めませんでした！"),
                           QStringLiteral("トーン集の読み込みに失敗しました! (err=10)")}));

    ASSERT_TRUE(m.save(m.LastPath()));
    EXPECT_EQ(readFileBytes(path("default.qts.bak")), damaged);
    CToneMngr back;
    EXPECT_EQ(readToneSetFile(path("default.qts"), back, false), CS_OK);
    EXPECT_EQ(back.count(), 2);
    ASSERT_TRUE(m.save(m.LastPath())); // sound now: written over as it is
    EXPECT_FALSE(QFile::exists(path("default.qts.1.bak")));
}

// Here the chunk sizes stay sound, so the reader can step over a bad pair and go on, and the
// result is CS_OK. Each case spoils one pattern, hence two names and a warning that counts 1.
TEST_F(ToneSetFile, UnreadablePatternsAreSkipped)
{
    const QByteArray good = sampleBytes();
    struct Case
    {
        const char *what;
        std::function<void(QByteArray &)> damage;
        QStringList names; // what loads
    };
    const Case cases[] = {
        {"record kind 2",
         [](QByteArray &b) { putAt<uint16_t>(b, patAt(b, 0) + 10, 2); },
         {"トーン", "discs"}},
        {"16 bits per pixel",
         [](QByteArray &b) { putAt<uint16_t>(b, patAt(b, 1) + 8, 16); },
         {"ab", "discs"}},
        {"record version 3",
         [](QByteArray &b) { putAt<uint16_t>(b, patAt(b, 2) + 14, 3); },
         {"ab", "トーン"}},
        {"screentone of dpi 0",
         [](QByteArray &b) { putAt<float>(b, patAt(b, 1) + 52, 0); },
         {"ab", "discs"}},
        {"screentone of line NaN",
         [](QByteArray &b) { putAt<float>(b, patAt(b, 1) + 56, std::nanf("")); },
         {"ab", "discs"}},
        {"image record of another tag",
         [](QByteArray &b) { b[imageAt(b, 0) + 3] = 'X'; },
         {"トーン", "discs"}},
        {"empty tile",
         [](QByteArray &b) { putAt<uint32_t>(b, imageAt(b, 2) + 24, 0); },
         {"ab", "トーン"}},
        {"image record of a 32-bit sub-type",
         [](QByteArray &b) { putAt<uint16_t>(b, imageAt(b, 0) + 10, IRS_THUMBNAIL); },
         {"トーン", "discs"}},
        {"damaged tile data",
         [](QByteArray &b) {
             const qsizetype at = imageAt(b, 1) + kImageRecordHeadSize + 30;
             // XOR with a nonzero value is certain to change the byte, whatever the stored data
             // is.
             b[at] = char(b[at] ^ 0x55);
         },
         {"ab", "discs"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray b = good;
        c.damage(b);
        CToneMngr m;
        // Without this the list would still hold the warnings of earlier cases and the exact
        // comparison below would fail.
        m_messages.warnings.clear();
        ASSERT_EQ(load(b, m), CS_OK);
        QStringList names;
        for (int32_t i = 0; i < m.count(); ++i) {
            names << m.getPattern(i)->name();
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(m_messages.warnings, QStringList("1個のトーン集が読み込めませんでした！"));
    }
}

TEST_F(ToneSetFile, OtherChunksAreSteppedOver)
{
    QByteArray b = sampleBytes();
    // A complete chunk of 12 bytes: tag, size 4 and four data bytes, placed between the first
    // image record and the second pattern. The length is passed because the size word contains
    // zero bytes.
    b.insert(patAt(b, 1), QByteArray("XTRA\x04\0\0\0abcd", 12));
    CToneMngr m;
    ASSERT_EQ(load(b, m), CS_OK);
    EXPECT_EQ(m.count(), 3);
    EXPECT_TRUE(m_messages.warnings.isEmpty());
}

TEST_F(ToneSetFile, StoredValuesAreClampedIntoRange)
{
    struct Case
    {
        int pattern;
        // Counted from the QPAT tag, so 20 is the zoom at byte 12 of the record.
        qsizetype field;
        int32_t stored;
        int32_t zoom;
    };
    // The lower limit follows the shorter side of a plain tile: 40 x 20 gives 50, where the longer
    // side would give 25. For the screentone it follows the pitch: 3.5 / 7 is 50 %.
    const Case cases[] = {
        {0, 20, 0, 50}, // a 40 x 20 tile: 1000 div 20
        {2, 20, 0, 15}, // a 64 x 64 tile: 1000 div 64
        {2, 20, 5000, 200}, {2, 20, -7, 15},
        {1, 20, 1000, 200}, // pitch 7: 200 is well below the 1821 that reach 127.5 pixels
        {1, 20, 40, 50},    // at least 3.5 pixels: 50
    };
    const QByteArray good = sampleBytes();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "pattern " << c.pattern << " zoom " << c.stored);
        QByteArray b = good;
        putAt<int32_t>(b, patAt(b, c.pattern) + c.field, c.stored);
        CToneMngr m;
        ASSERT_EQ(load(b, m), CS_OK);
        EXPECT_EQ(m.getPattern(c.pattern)->zoom, c.zoom);
        // Making the pattern current builds the working copy, which proves that the clamped zoom
        // can really be used.
        m.setCurPat(c.pattern);
        ASSERT_TRUE(m.getModPat());
        EXPECT_GT(m.getModPat()->size.x, 0);
    }
    // A shape number above 9 is read as 9.
    QByteArray b = good;
    putAt<int32_t>(b, patAt(b, 1) + 8 + 40, 77);
    CToneMngr m;
    ASSERT_EQ(load(b, m), CS_OK);
    EXPECT_EQ(m.getToneObj(1)->toneAttr.pattern, tptRhomboid);
}

TEST_F(ToneSetFile, VersionOneRecordsHoldAnsiNames)
{
    CToneMngr saved;
    // The four-letter name takes 8 bytes in UTF-16, which leaves room to overwrite it in place
    // without changing a length or a chunk size. The Shift_JIS text fills 4 of them and the name
    // ends at the first zero.
    saved.appendPattern(8, 8, 4, 1);
    saved.getPattern(0)->setName("abcd");
    ASSERT_EQ(writeToneSetFile(path("v1.qts"), saved), CS_OK);
    QByteArray b = readFileBytes(path("v1.qts"));
    const qsizetype p = patAt(b, 0);
    putAt<uint16_t>(b, p + 14, 1);
    b.replace(p + 80, 8, QByteArray("\x83\x67\x81\x5B\0\0\0\0", 8)); // "トー" in Shift_JIS
    CToneMngr m;
    ASSERT_EQ(load(b, m), CS_OK);
    EXPECT_EQ(m.getPattern(0)->name(), QStringLiteral("トー"));
}

TEST_F(ToneSetFile, FailedSavesKeepTheOldFile)
{
    CToneMngr first;
    fillSample(first);
    ASSERT_EQ(writeToneSetFile(path("set.qts"), first), CS_OK);
    const QByteArray old = readFileBytes(path("set.qts"));

    CToneMngr other;
    other.makeDefault();
    other.setModified(true);
    {
        // The braces destroy the scope object before the old file is read back and before the
        // later saves, which must fail for their own reasons.
        FullDiskScope full(100);
        EXPECT_EQ(writeToneSetFile(path("set.qts"), other), CS_WRITE_FAILED);
    }
    EXPECT_EQ(readFileBytes(path("set.qts")), old);
    EXPECT_TRUE(other.LastPath().isEmpty());
    EXPECT_TRUE(other.Modified());

    EXPECT_EQ(writeToneSetFile(path("no/such/folder/set.qts"), other), CS_CANNOT_CREATE);

    // Added behind two writable patterns, so the refusal must leave the old file intact even
    // though the set starts with patterns that could be stored.
    other.appendPattern(std::make_unique<OtherPattern>());
    EXPECT_EQ(writeToneSetFile(path("set.qts"), other), CS_ITEM_NOT_WRITABLE);
    EXPECT_EQ(readFileBytes(path("set.qts")), old);

    CToneMngr empty;
    EXPECT_EQ(writeToneSetFile(path("empty.qts"), empty), CS_NOTHING_SAVED);
    EXPECT_FALSE(QFile::exists(path("empty.qts")));
}

TEST(PatternRecord, FillAndReadBack)
{
    auto maker = std::make_shared<CToneMaker>();
    CPat8Tone tone;
    SToneAttr attr = sampleToneAttr();
    attr.genName = true;
    ASSERT_TRUE(tone.build(&attr, maker, true, nullptr));
    tone.Fnega = true;
    SPatRecord rec;
    fillPatToneRecord(rec, tone);
    EXPECT_EQ(rec.flags, kPatRecNegative | kPatRecGenName);
    EXPECT_EQ(rec.kind, 1);
    const SPatRecord back =
        patRecordFromBytes(reinterpret_cast<const uint8_t *>(patRecordBytes(rec).constData()));
    SToneAttr got;
    initToneAttr(got);
    // Set opposite to the record's flag, so a true value afterwards must come from the record. The
    // name has no field there, so "kept" has to survive.
    got.genName = false;
    got.name = "kept";
    readPatToneAttr(back, got);
    EXPECT_TRUE(got.genName);
    EXPECT_EQ(got.name, "kept");
    EXPECT_EQ(got.pattern, attr.pattern);
    EXPECT_EQ(got.dpi, attr.dpi);
    EXPECT_EQ(got.band, attr.band);

    CPat8 plain(4, 4, 0);
    // Reuses the record that still holds the screentone's values, so the dpi of 0 and the bare
    // plain flag show that filling it resets old contents.
    fillPatRecord(rec, plain);
    EXPECT_EQ(rec.flags, kPatRecPlain);
    EXPECT_EQ(rec.dpi, 0);
    EXPECT_EQ(rec.version, kPatRecordVersion);
}
