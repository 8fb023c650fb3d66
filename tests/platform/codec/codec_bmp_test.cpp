/*
 * Tests reading and writing BMP pictures, in memory and on disk. The in-memory tests describe a
 * file as a BmpSpec, let buildBmp turn it into bytes and hand those to the reader through a
 * QBuffer, so headers that the writer may never produce can be tried too. One table lists variants
 * with the pixels they must decode to, another lists damaged files with the status each must give,
 * and a separate test cuts good files at every length. The BmpFiles tests save DIBs into a
 * temporary folder and compare what is read back, or inspect the written bytes directly.
 */
#include "platform/codec_test_support.h"

#include "platform/codec/bmp_codec.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

using namespace codec;
using namespace codec::test;

namespace {

// A BMP file put together field by field, so that every header variant can be made.
struct BmpSpec
{
    // The tables below fill this struct by position, so a field added or moved here shifts their
    // values. They stop at rows, which leaves offBits at -1.
    uint32_t headerSize = 40;
    // A negative height means the rows are stored from the top down; buildBmp writes the sign
    // through unchanged.
    int32_t w = 0, h = 0;
    uint16_t bitCount = 24;
    uint32_t compression = 0;
    std::vector<uint32_t> masks;   // in the header (52 bytes and more) or after a 40-byte one
    std::vector<uint32_t> palette; // 0xRRGGBB entries
    // 0 stands for the full palette of the bit depth, as in the 1-bit variant, which leaves it 0
    // and supplies both entries.
    uint32_t clrUsed = 0;
    std::vector<uint8_t> rows; // pixel data in file order
    int64_t offBits = -1;      // -1: right after the palette
};

// Lays out the 14-byte file header, the info header with its masks and palette, then the rows.
// Nothing is checked or corrected, so a contradictory spec gives an equally contradictory file,
// which the fault tests depend on.
std::vector<uint8_t> buildBmp(const BmpSpec &s)
{
    std::vector<uint8_t> header;
    put32(header, s.headerSize);
    // The 12-byte header stores width and height in 16 bits and ends after the bit count: 4 + 2 +
    // 2 + 2 + 2 bytes. Compression, masks and clrUsed have no place in it and are dropped.
    if (s.headerSize == 12) {
        put16(header, uint16_t(s.w));
        put16(header, uint16_t(s.h));
        put16(header, 1);
        put16(header, s.bitCount);
    } else {
        for (uint32_t v : {uint32_t(s.w), uint32_t(s.h)})
            put32(header, v);
        put16(header, 1);
        put16(header, s.bitCount);
        // These six values bring the header to 40 bytes: 16 before them and 24 here. The second is
        // the pixel data size, taken from the rows actually supplied.
        for (uint32_t v : {s.compression, uint32_t(s.rows.size()), 2835u, 2835u, s.clrUsed, 0u})
            put32(header, v);
        // Larger headers hold the masks inside themselves, from byte 40 on. With a 40-byte header
        // the condition is false at once and the masks are added further down.
        for (size_t i = 0; i < s.masks.size() && s.headerSize > 40; ++i)
            put32(header, s.masks[i]);
        // Zero-fills the fields a larger header has after its masks: four masks end at byte 56 and
        // a 124-byte header gets 68 zeros. This has to come before the masks of a 40-byte header
        // are appended, since resizing afterwards would cut them off again.
        header.resize(s.headerSize, 0);
        if (s.headerSize == 40)
            for (uint32_t m : s.masks)
                put32(header, m);
    }
    // Entries are stored blue first, with a fourth, reserved byte except after a 12-byte header,
    // where they take three bytes.
    for (uint32_t c : s.palette) {
        header.push_back(uint8_t(c));
        header.push_back(uint8_t(c >> 8));
        header.push_back(uint8_t(c >> 16));
        if (s.headerSize != 12)
            header.push_back(0);
    }
    std::vector<uint8_t> file = {'B', 'M'};
    // By now header also contains the masks and palette, so its size gives the start of the rows:
    // three colours after a 40-byte header give 14 + 40 + 12 = 66. An explicit offBits changes
    // only this field; the rows stay where they are.
    const uint32_t off = s.offBits >= 0 ? uint32_t(s.offBits) : uint32_t(14 + header.size());
    put32(file, uint32_t(14 + header.size() + s.rows.size()));
    put32(file, 0);
    put32(file, off);
    file.insert(file.end(), header.begin(), header.end());
    file.insert(file.end(), s.rows.begin(), s.rows.end());
    return file;
}

CodecStatus readBmpBytes(const std::vector<uint8_t> &bytes, CodecImage &out)
{
    // QBuffer works on this array through a pointer, so the array must outlive it.
    QByteArray data = toBytes(bytes);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    return bmpReadImage(buffer, out);
}

// Joins each four bytes B G R A into one number, which on a little-endian machine reads
// 0xAARRGGBB: 33 22 11 80 becomes 0x80112233. The byte count has to be a multiple of four.
std::vector<uint32_t> asPixels(const std::vector<uint8_t> &bgra)
{
    std::vector<uint32_t> px(bgra.size() / 4);
    std::memcpy(px.data(), bgra.data(), bgra.size());
    return px;
}

// The sound picture each fault starts from. Two 24-bit pixels take 6 bytes, padded to 8, so two
// rows need exactly the 16 bytes given.
BmpSpec valid24()
{
    BmpSpec s;
    s.w = 2;
    s.h = 2;
    s.rows.assign(16, 0x40);
    return s;
}

} // namespace

struct BmpVariant
{
    const char *name;
    BmpSpec spec;
    int resultBits;
    std::vector<uint32_t> topDown; // expected 0xAARRGGBB, rows from the top
};

// GoogleTest finds this overload by argument type and prints the name in failure messages instead
// of the raw bytes of the struct.
void PrintTo(const BmpVariant &v, std::ostream *os) { *os << v.name; }

class BmpReaderVariants : public testing::TestWithParam<BmpVariant>
{};

// A refused file ends the test at the ASSERT, so pixels are compared only after a successful read.
// The height check also covers the top-down variant, whose file says -2.
TEST_P(BmpReaderVariants, DecodesToTheExpectedPixels)
{
    const BmpVariant &v = GetParam();
    CodecImage img;
    ASSERT_EQ(readBmpBytes(buildBmp(v.spec), img), CodecStatus::Nothing);
    EXPECT_EQ(img.info.biBitCount, v.resultBits);
    EXPECT_GT(img.info.biHeight, 0) << "readers hand out bottom-up DIBs";
    EXPECT_EQ(asPixels(topDownBgra(img)), v.topDown);
}

// Rows are given in file order but expected from the top. In CoreHeader24 the first row, 1 2 3, is
// the bottom one and so appears second, as 0xFF030201. The last two variants differ in a single
// byte: once one pixel has alpha 200, the 0 of its neighbour counts as real transparency and is
// kept.
INSTANTIATE_TEST_SUITE_P(
    Bmp, BmpReaderVariants,
    testing::Values(
        // 1 bit, bottom-up: bottom row 1 0 1, top row 0 1 0.
        BmpVariant{"OneBitPalette",
                   {40, 3, 2, 1, 0, {}, {0x102030, 0xA0B0C0}, 0, {0xA0, 0, 0, 0, 0x40, 0, 0, 0}},
                   24,
                   {0xFF102030, 0xFFA0B0C0, 0xFF102030, 0xFFA0B0C0, 0xFF102030, 0xFFA0B0C0}},
        // 4 bits, three colours used; index 5 lies past the palette and reads black.
        BmpVariant{"FourBitShortPalette",
                   {40, 3, 2, 4, 0, {}, {0x112233, 0x445566, 0x778899}, 3,
                    {0x01, 0x20, 0, 0, 0x25, 0x10, 0, 0}},
                   24,
                   {0xFF778899, 0xFF000000, 0xFF445566, 0xFF112233, 0xFF445566, 0xFF778899}},
        // 8 bits, top-down rows.
        BmpVariant{"EightBitTopDown",
                   {40, 3, -2, 8, 0, {}, {0x000000, 0x0A0B0C, 0x102030}, 3,
                    {0, 1, 2, 0, 2, 2, 1, 0}},
                   24,
                   {0xFF000000, 0xFF0A0B0C, 0xFF102030, 0xFF102030, 0xFF102030, 0xFF0A0B0C}},
        // 16 bits without masks are 5-5-5: 16 of 31 scales to 132.
        BmpVariant{"SixteenBit555", {40, 2, 1, 16, 0, {}, {}, 0, {0x00, 0x7C, 0x10, 0x02}},
                   24, {0xFFFF0000, 0xFF008484}},
        BmpVariant{"SixteenBit565Masks",
                   {40, 2, 1, 16, 3, {0xF800, 0x07E0, 0x001F}, {}, 0, {0xFF, 0xFF, 0xE0, 0x07}},
                   24, {0xFFFFFFFF, 0xFF00FF00}},
        // A 124-byte header with R, G, B, A masks in byte order R G B A.
        BmpVariant{"ThirtyTwoBitAlphaMaskV5",
                   {124, 1, 1, 32, 3, {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}, {}, 0,
                    {0x11, 0x22, 0x33, 0x80}},
                   32, {0x80112233}},
        BmpVariant{"CoreHeader24",
                   {12, 1, 2, 24, 0, {}, {}, 0, {1, 2, 3, 0, 4, 5, 6, 0}}, 24,
                   {0xFF060504, 0xFF030201}},
        // The fourth byte left 0 everywhere by the writer: opaque.
        BmpVariant{"ThirtyTwoBitUnusedAlpha",
                   {40, 2, 1, 32, 0, {}, {}, 0, {1, 2, 3, 0, 4, 5, 6, 0}}, 32,
                   {0xFF030201, 0xFF060504}},
        BmpVariant{"ThirtyTwoBitAlphaKept",
                   {40, 2, 1, 32, 0, {}, {}, 0, {1, 2, 3, 0, 4, 5, 6, 200}}, 32,
                   {0x00030201, 0xC8060504}}),
    [](const auto &info) { return std::string(info.param.name); });

struct BmpFault
{
    const char *name;
    // Either edits the spec, leaving file empty for the test to build, or fills file itself when
    // the damage has to be done to finished bytes.
    void (*mutate)(BmpSpec &s, std::vector<uint8_t> &file);
    CodecStatus expected;
};

void PrintTo(const BmpFault &f, std::ostream *os) { *os << f.name; }

class BmpReaderFaults : public testing::TestWithParam<BmpFault>
{};

TEST_P(BmpReaderFaults, AreRefusedWithTheirCode)
{
    BmpSpec spec = valid24();
    std::vector<uint8_t> file;
    GetParam().mutate(spec, file);
    // An empty vector means that mutate only touched the spec. A fault that supplies its own bytes
    // therefore needs at least one, which is why EmptyFile holds a lone 'B'.
    if (file.empty())
        file = buildBmp(spec);
    CodecImage img;
    EXPECT_EQ(readBmpBytes(file, img), GetParam().expected);
    EXPECT_TRUE(img.bits.empty()) << "nothing is kept from a refused file";
}

// Each entry breaks one thing in valid24, and the expected codes also pin the order of checks: a
// width of 10001 must give Range although the 16 bytes of rows are far too few for it, which would
// otherwise be FileRead.
INSTANTIATE_TEST_SUITE_P(
    Bmp, BmpReaderFaults,
    testing::Values(
        BmpFault{"NotBM", [](BmpSpec &s, auto &f) { f = buildBmp(s), f[0] = 'X'; },
                 CodecStatus::Failed},
        BmpFault{"EmptyFile", [](BmpSpec &, auto &f) { f = {'B'}; }, CodecStatus::Failed},
        BmpFault{"HeaderCut", [](BmpSpec &s, auto &f) { f = buildBmp(s), f.resize(30); },
                 CodecStatus::FileRead},
        BmpFault{"PixelsCut", [](BmpSpec &s, auto &f) { f = buildBmp(s), f.pop_back(); },
                 CodecStatus::FileRead},
        BmpFault{"UnknownHeaderSize", [](BmpSpec &s, auto &) { s.headerSize = 64; },
                 CodecStatus::NoSupport},
        BmpFault{"RunLength", [](BmpSpec &s, auto &) { s.bitCount = 8, s.compression = 1; },
                 CodecStatus::NoSupport},
        BmpFault{"TwoBits", [](BmpSpec &s, auto &) { s.bitCount = 2; }, CodecStatus::ColorMode},
        BmpFault{"MasksOn24Bits", [](BmpSpec &s, auto &) { s.compression = 3; },
                 CodecStatus::Failed},
        BmpFault{"MaskPastSixteenBits",
                 [](BmpSpec &s, auto &) {
                     // Only the first mask is at fault: 0x10000 is bit 16, while a 16-bit pixel
                     // ends at bit 15. The other two are the usual 5-5-5 masks.
                     s.bitCount = 16, s.compression = 3, s.masks = {0x10000, 0x3E0, 0x1F};
                 },
                 CodecStatus::Failed},
        BmpFault{"TooWide", [](BmpSpec &s, auto &) { s.w = 10001; }, CodecStatus::Range},
        BmpFault{"TooTallTopDown", [](BmpSpec &s, auto &) { s.h = -10001; }, CodecStatus::Range},
        BmpFault{"NoWidth", [](BmpSpec &s, auto &) { s.w = 0; }, CodecStatus::Range},
        BmpFault{"NoHeight", [](BmpSpec &s, auto &) { s.h = 0; }, CodecStatus::Range},
        // The largest picture allowed, but the file holds 16 bytes of it: refused before any
        // pixel memory is taken.
        BmpFault{"SizesDoNotAddUp", [](BmpSpec &s, auto &) { s.w = 10000, s.h = 10000; },
                 CodecStatus::FileRead},
        BmpFault{"OffsetInsideHeader", [](BmpSpec &s, auto &) { s.offBits = 20; },
                 CodecStatus::Failed},
        BmpFault{"TooManyColours",
                 [](BmpSpec &s, auto &) { s.bitCount = 8, s.clrUsed = 300; },
                 CodecStatus::Failed}),
    [](const auto &info) { return std::string(info.param.name); });

// The headers promise their palette, masks and rows: a file cut anywhere short of its end is
// refused and keeps nothing, whatever part (header, palette, masks or rows) the cut falls in.
TEST(BmpReader, AFileCutAnywhereIsRefused)
{
    // One spec each with a palette, with masks after the header and with the 12-byte header. The
    // first makes 14 + 40 + 12 + 8 = 74 bytes and so is cut in 74 ways, from 0 to 73 bytes kept.
    const BmpSpec specs[] = {
        {40, 3, 2, 4, 0, {}, {0x112233, 0x445566, 0x778899}, 3, {0x01, 0x20, 0, 0, 0x25, 0x10, 0, 0}},
        {40, 2, 1, 16, 3, {0xF800, 0x07E0, 0x001F}, {}, 0, {0xFF, 0xFF, 0xE0, 0x07}},
        {12, 1, 2, 24, 0, {}, {}, 0, {1, 2, 3, 0, 4, 5, 6, 0}},
    };
    for (const BmpSpec &spec : specs) {
        const std::vector<uint8_t> whole = buildBmp(spec);
        CodecImage img;
        // The whole file must read first, so that a refusal below can only come from the cut.
        ASSERT_EQ(readBmpBytes(whole, img), CodecStatus::Nothing);
        for (size_t cut = 0; cut < whole.size(); ++cut) {
            CodecImage part;
            const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
            // Any error will do, as the code depends on the part the cut falls in.
            EXPECT_NE(readBmpBytes(bytes, part), CodecStatus::Nothing)
                << spec.bitCount << " bits, cut at " << cut;
            EXPECT_TRUE(part.bits.empty());
        }
    }
}

// GoogleTest builds a new fixture for each test, so each gets its own empty folder, deleted with
// its contents when the test ends.
class BmpFiles : public testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const char *name) const { return dir.filePath(QString::fromUtf8(name)); }
};

TEST_F(BmpFiles, RoundTripKeepsEveryByteAndTheResolution)
{
    for (int bits : {24, 32}) {
        SCOPED_TRACE(bits);
        // 5 pixels of 24 bits leave one padding byte per row.
        const CodecImage src = patternDib(5, 3, bits);
        ASSERT_EQ(bmpSaveImage(path("a.bmp"), src.info, src.bits), CodecStatus::Nothing);
        CodecImage back;
        ASSERT_EQ(bmpGetImage(path("a.bmp"), back), CodecStatus::Nothing);
        EXPECT_EQ(back.info.biWidth, 5);
        EXPECT_EQ(back.info.biHeight, 3);
        EXPECT_EQ(back.info.biBitCount, bits);
        EXPECT_EQ(back.info.biXPelsPerMeter, 3780);
        EXPECT_EQ(topDownBgra(back), topDownBgra(src));
    }
}

TEST_F(BmpFiles, WrittenHeaderDescribesTheFile)
{
    const CodecImage src = patternDib(5, 3, 24);
    ASSERT_EQ(bmpSaveImage(path("a.bmp"), src.info, src.bits), CodecStatus::Nothing);
    QFile f(path("a.bmp"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // 14 + 40 bytes of headers, then three rows of 15 pixel bytes padded to 16: 102 in all.
    ASSERT_EQ(bytes.size(), 54 + 16 * 3);
    const auto *p = reinterpret_cast<const uint8_t *>(bytes.constData());
    EXPECT_EQ(p[0], 'B');
    EXPECT_EQ(p[1], 'M');
    // Reads just the low two bytes of the four-byte size, enough for a file below 65536 bytes.
    EXPECT_EQ(p[2] | p[3] << 8, bytes.size()); // bfSize
    EXPECT_EQ(p[10], 54);                      // bfOffBits
    EXPECT_EQ(p[14], 40);                      // biSize
}

TEST_F(BmpFiles, TopDownDibIsReadBackAsTheSamePicture)
{
    CodecImage src = patternDib(4, 3, 32);
    CodecImage topDown = src;
    topDown.info.biHeight = -3;
    // Rows are copied from src, not within topDown, as reversing them in place would overwrite
    // rows still needed. Four 32-bit pixels make 16 bytes, so there is no padding.
    for (int32_t y = 0; y < 3; ++y)
        std::memcpy(topDown.bits.data() + y * 16, dibRowFromTop(src, y), 16);
    ASSERT_EQ(bmpSaveImage(path("t.bmp"), topDown.info, topDown.bits), CodecStatus::Nothing);
    CodecImage back;
    ASSERT_EQ(bmpGetImage(path("t.bmp"), back), CodecStatus::Nothing);
    EXPECT_EQ(topDownBgra(back), topDownBgra(src));
}

TEST_F(BmpFiles, FailedSaveLeavesTheOldFileAndMissingFileIsReported)
{
    QFile old(path("keep.bmp"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    // Closing flushes the text to disk before the save is tried, and lets the same object be
    // opened again for reading.
    old.close();
    CodecImage src = patternDib(4, 4, 24);
    // 4 x 4 pixels of 24 bits need 48 bytes; 47 remain.
    src.bits.resize(src.bits.size() - 1); // rows run past the pixel block
    EXPECT_EQ(bmpSaveImage(path("keep.bmp"), src.info, src.bits), CodecStatus::Param);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));

    // A sound picture, so the missing folder is the one reason left for the save to fail.
    const CodecImage good = patternDib(2, 2, 24);
    EXPECT_EQ(bmpSaveImage(path("no/such/folder/x.bmp"), good.info, good.bits),
              CodecStatus::FileOpen);
    CodecImage img;
    EXPECT_EQ(bmpGetImage(path("missing.bmp"), img), CodecStatus::FileOpen);
}
