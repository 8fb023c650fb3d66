/*
 * Tests the PSD codec from both ends. Rows go through the PackBits packers and back, and a test
 * document feeds the writer through callbacks, after which the reader must return the same layers,
 * channels and names. Hand-built files add stored forms, folders and depths, and damaged or
 * shortened copies check which status the open reports. A writer needs its document info before it
 * writes, and a failed open hands back no file object. Fixture files and long names check depth
 * handling and the old name field.
 */
#include "platform/codec/psd_codec.h"

#include "support/psd_builder.h"

#include <QFile>
#include <QImage>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

using namespace codec;
using namespace psdtest;

namespace {

QByteArray hex(const char *h) { return QByteArray::fromHex(h); }

// The size of the output tells the decoder how long the row must be. The bytes are returned even
// when ok comes back false.
std::vector<uint8_t> unpack(const QByteArray &packed, size_t n, bool &ok)
{
    std::vector<uint8_t> out(n);
    ok = psdUnpackBits(std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(packed.constData()),
                                                size_t(packed.size())),
                       out);
    return out;
}

// A plane whose bytes differ from their neighbours, seeded.
QByteArray plane(int w, int h, int seed)
{
    QByteArray b(qsizetype(w) * h, '\0');
    // Neighbours differ by 7, or by 10 where i / 5 steps up: with seed 1, bytes 4 and 5 are 59 and
    // 69. Rows therefore hold no runs, and changing the seed shifts the whole pattern.
    for (int i = 0; i < b.size(); ++i)
        b[i] = char((i * 7 + seed * 31 + (i / 5) * 3) & 0xFF);
    return b;
}

// A document the writer pulls through the callbacks, and what the reader must give back.
struct TestLayer
{
    SPsdLayerInfo info;
    std::vector<QByteArray> planes; // transparency, red, green, blue
};

// The layers are added first, then alphaNames is filled, then finish() is called and then write().
// finish() derives the channel total and the merged planes from the names, so a name added later
// would have no plane behind it.
struct TestDoc : SPsdWriteCallbacks
{
    SPsdDocInfo doc;
    std::vector<TestLayer> layers;
    std::vector<QByteArray> merged;    // one plane per document channel
    std::vector<QString> alphaNames;
    bool giveThumbnail = true;
    int failAt = -1; // the layer whose record callback answers false

    TestDoc(int32_t w, int32_t h)
    {
        doc.bitsPerPixel = 24;
        doc.width = w;
        doc.height = h;
        doc.dpiX = doc.dpiY = 350;
        doc.imageType = kPsdImageColour;
        doc.colorChannels = 3;
        doc.totalChannels = 3;
        doc.activeLayer = -1;
    }

    void addLayer(SPsdLayerInfo info, int seed)
    {
        // layerChannelData finds a plane as id + 1 with ids from -1 to 2, so a layer needs exactly
        // these four planes whatever the caller put in the record.
        info.channels = 4;
        TestLayer l{info, {}};
        const int w = info.right - info.left, h = info.bottom - info.top;
        // The seeds of two layers do not overlap: seed 1 uses 4 to 7 and seed 2 uses 8 to 11, so a
        // plane returned for the wrong layer or channel shows up. A layer with an empty rectangle
        // gets four empty planes.
        for (int c = 0; c < 4; ++c)
            l.planes.push_back(plane(w, h, seed * 4 + c));
        layers.push_back(l);
        doc.layerCount = int32_t(layers.size());
    }
    void finish()
    {
        // Three colour channels plus one per alpha name; three names give six.
        doc.totalChannels = 3 + int32_t(alphaNames.size());
        doc.alphaPresent = doc.alphaPresent2 = alphaNames.empty() ? 0 : 255;
        // Clearing first lets finish() run again without piling up planes.
        merged.clear();
        for (int c = 0; c < doc.totalChannels; ++c)
            merged.push_back(plane(doc.width, doc.height, 100 + c));
    }

    // The wanted index arrives in the record itself and is read before the whole record is
    // overwritten. Answering false makes the write end with UserData, which is what failAt is for.
    bool layerRecord(SPsdLayerInfo &info) override
    {
        if (info.index == failAt || info.index >= int32_t(layers.size()))
            return false;
        info = layers[size_t(info.index)].info;
        return true;
    }
    // Channel 0 is the transparency with id -1; channels 1 to 3 are red, green and blue with ids 0
    // to 2.
    bool channelId(int32_t, int32_t channelNumber, int32_t &id) override
    {
        if (channelNumber > 3)
            return false;
        id = channelNumber - 1;
        return true;
    }
    // Document channels 0 to 2 are the colours, so channel 3 takes the first alpha name. Both name
    // fields get the same text.
    bool alphaChannelRecord(SPsdAlphaInfo &info) override
    {
        const int k = info.channelNumber - 3;
        if (k < 0 || k >= int(alphaNames.size()))
            return false;
        info.name = info.wideName = alphaNames[size_t(k)];
        return true;
    }
    static bool fill(SPsdChannelData &data, const QByteArray &p)
    {
        data.buffer.assign(p.begin(), p.end());
        data.dataBytes = uint32_t(p.size());
        return true;
    }
    // Adding 1 undoes the mapping made in channelId: id -1 is plane 0, id 2 is plane 3.
    bool layerChannelData(SPsdChannelData &data) override
    {
        return fill(data, layers[size_t(data.layerIndex)].planes[size_t(data.channelId + 1)]);
    }
    bool documentChannelData(SPsdChannelData &data) override
    {
        return fill(data, merged[size_t(data.channelNumber)]);
    }
    bool thumbnail(BitmapInfoHeader &info, std::vector<uint8_t> &bits) override
    {
        if (!giveThumbnail)
            return false;
        CodecImage img;
        if (makeDib(img, 16, 12, 32, 0, 0) != CodecStatus::Nothing)
            return false;
        info = img.info;
        bits = img.bits;
        return true;
    }
    bool userBreak() override { return false; }

    // Opening without a path gives an object for writing. Its document info has to be set before
    // writeBytes, which otherwise answers Setup.
    QByteArray write()
    {
        std::unique_ptr<CPsdFile> f;
        EXPECT_EQ(CPsdFile::open(nullptr, f), CodecStatus::Nothing);
        EXPECT_EQ(f->setDocInfo(doc), CodecStatus::Nothing);
        EXPECT_EQ(f->setVersion(6), CodecStatus::Nothing);
        QByteArray out;
        EXPECT_EQ(f->writeBytes(out, *this), CodecStatus::Nothing);
        return out;
    }
};

// The arguments run left, top, right, bottom, whereas the file stores top, left, bottom, right.
SPsdLayerInfo layerInfo(int32_t left, int32_t top, int32_t right, int32_t bottom, uint16_t mode,
                        const QString &name)
{
    SPsdLayerInfo i;
    i.left = left;
    i.top = top;
    i.right = right;
    i.bottom = bottom;
    i.mode = mode;
    i.setName(name);
    return i;
}

// A failure is recorded here but does not stop the calling test, so callers check the pointer
// before they use it.
std::unique_ptr<CPsdFile> openOk(const QByteArray &b)
{
    std::unique_ptr<CPsdFile> f;
    const CodecStatus s = CPsdFile::openBytes(b, f);
    EXPECT_EQ(s, CodecStatus::Nothing);
    return f;
}

// Selects by channel number, not by id. The length is taken from dataBytes, the reader's own
// count, since callers pass the same data object again and again.
QByteArray channelBytes(const CPsdFile &f, int32_t layer, int32_t number, SPsdChannelData &data)
{
    data.layerIndex = layer;
    data.channelNumber = number;
    EXPECT_EQ(f.getLayerChannel(data), CodecStatus::Nothing) << layer << "/" << number;
    return QByteArray(reinterpret_cast<const char *>(data.buffer.data()), qsizetype(data.dataBytes));
}

} // namespace

TEST(CodecPsdPackBits, GoldenRowsAndBoundedDecoding)
{
    struct Case
    {
        const char *name;
        QByteArray row;
        QByteArray packed;
    };
    // A header byte n from 0 to 127 announces n + 1 literal bytes; read as signed, -1 to -127
    // announces 1 - n copies of the next byte. So 02 is followed by three literals and fd (-3)
    // means four copies. The run of 130 needs two packets: 81 (-127) for 128 copies and ff (-1)
    // for the other two.
    const Case cases[] = {
        {"literals", hex("010203"), hex("02010203")},
        {"run", hex("05050505"), hex("fd05")},
        {"pair at the end", hex("0909"), hex("ff09")},
        {"literal, run, literal", hex("010202020203"), hex("0001fd020003")},
        {"run of 130", QByteArray(130, '\x07'), hex("8107ff07")},
        {"one byte", hex("42"), hex("0042")},
    };
    for (const Case &c : cases) {
        QByteArray out;
        const uint32_t n = psdPackBits(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(c.row.constData()),
                                     size_t(c.row.size())),
            out);
        EXPECT_EQ(out.toHex(), c.packed.toHex()) << c.name;
        EXPECT_EQ(n, uint32_t(out.size()));
        bool ok = false;
        const std::vector<uint8_t> back = unpack(c.packed, size_t(c.row.size()), ok);
        EXPECT_TRUE(ok) << c.name;
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(back.data()), qsizetype(back.size())),
                  c.row)
            << c.name;
    }
    // Bounded both ways: the data must give exactly the row, no more and no less.
    struct Bad
    {
        const char *name;
        QByteArray packed;
        size_t rowLength;
        bool ok;
    };
    // Traced against the row length: 03 promises four literals but one follows; fb (-5) makes six
    // copies for a row of four; 04 brings five literals for four places. In 01010200 two literals
    // already fill the row, so the last 00 is too much. The header 80 (-128) is a no-op, which is
    // why it is accepted before a packet and at the end, while a trailing 81 is not.
    const Bad bad[] = {
        {"data end early", hex("0301"), 4, false},
        {"run past the row", hex("fb05"), 4, false},
        {"literal past the row", hex("04010203040506"), 4, false},
        {"bytes left over", hex("01010200"), 2, false},
        {"a run without its byte", hex("fd"), 4, false},
        {"-128 is skipped", hex("80fd05"), 4, true},
        {"a trailing -128 too", hex("fd0580"), 4, true},
        {"but no other trailing header", hex("fd0581"), 4, false},
        {"empty row", hex(""), 0, true},
    };
    for (const Bad &b : bad) {
        // Starting from true means that the decoder itself has to report the failure.
        bool ok = true;
        unpack(b.packed, b.rowLength, ok);
        EXPECT_EQ(ok, b.ok) << b.name;
    }
    // Random rows survive packing.
    std::mt19937 rng(7);
    for (int t = 0; t < 200; ++t) {
        QByteArray row(int(rng() % 600), '\0');
        // About three bytes in four are 3, so rows mix runs of varying length with literals; a row
        // may also be empty.
        for (auto &ch : row)
            ch = char(rng() % 4 == 0 ? rng() : 3);
        QByteArray out;
        psdPackBits(std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(row.constData()),
                                             size_t(row.size())),
                    out);
        bool ok = false;
        const std::vector<uint8_t> back = unpack(out, size_t(row.size()), ok);
        ASSERT_TRUE(ok) << "seed 7 row " << t;
        ASSERT_EQ(QByteArray(reinterpret_cast<const char *>(back.data()), qsizetype(back.size())),
                  row);
    }
}

// The pointer packer the writer uses against the appending one, on rows of every shape a
// picture has: runs at the limits of a packet, pairs, literals at the 128-byte limit, and noise.
TEST(FastEqualsReference, PsdPackBitsToAsPsdPackBits)
{
    std::mt19937 rng(11);
    // One packet holds at most 128 bytes, so 128 equal bytes fit in one and 129 leave one over.
    // The 4960 zeros make 38 full packets and a last one of 96.
    std::vector<QByteArray> rows = {QByteArray(), hex("42"), hex("0909"), hex("090a"),
                                    QByteArray(128, '\x07'), QByteArray(129, '\x07'),
                                    QByteArray(4960, '\0')};
    QByteArray literal128;
    // The values come in equal pairs, 1 1 3 3 5 5 and so on, and wrap round after 255. This tests
    // how pairs are packed over a stretch longer than one packet can hold.
    for (int i = 0; i < 300; ++i)
        literal128.append(char(i % 2 ? i : i + 1));
    rows.push_back(literal128);
    for (int t = 0; t < 300; ++t) {
        QByteArray row(int(rng() % 700), '\0');
        // Kind 0 is noise, kind 1 is mostly threes with long runs, and kind 2 is made of zeros and
        // ones, which gives many very short runs.
        const uint32_t kind = rng() % 3;
        for (auto &ch : row)
            ch = char(kind == 0 ? rng() : kind == 1 ? (rng() % 4 == 0 ? rng() : 3) : rng() % 2);
        rows.push_back(row);
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::span<const uint8_t> row(reinterpret_cast<const uint8_t *>(rows[i].constData()),
                                           size_t(rows[i].size()));
        QByteArray reference;
        psdPackBits(row, reference);
        // psdPackBitsTo gets a bare pointer and no size, so the caller has to provide
        // psdPackBitsBound bytes. The eight extra bytes hold a marker value that shows a write
        // beyond the bound.
        std::vector<uint8_t> fast(psdPackBitsBound(row.size()) + 8, 0xEE);
        const size_t n = psdPackBitsTo(row, fast.data());
        ASSERT_EQ(QByteArray(reinterpret_cast<const char *>(fast.data()), qsizetype(n)).toHex(),
                  reference.toHex())
            << "row " << i;
        // Nothing written past the bound.
        EXPECT_LE(n, psdPackBitsBound(row.size()));
        EXPECT_EQ(fast[psdPackBitsBound(row.size())], 0xEE) << "row " << i;
    }
}

TEST(CodecPsdWriter, HeaderAndLayerRecordBytes)
{
    // The layer spans -2 to 4 across and 1 to 3 down, so it is 6 x 2 and starts left of the 5 x 3
    // canvas. Its negative edge has to reach the file as a signed number.
    TestDoc d(5, 3);
    SPsdLayerInfo i = layerInfo(-2, 1, 4, 3, 0, QStringLiteral("ab"));
    i.opacity = 200;
    i.clipping = 1;
    i.flags = kPsdFlagBit4Valid | kPsdFlagHidden | kPsdFlagProtected;
    i.layerId = 9;
    d.addLayer(i, 1);
    d.doc.activeLayer = 0;
    d.finish();
    const QByteArray b = d.write();
    // File header: signature, version 1, six zero bytes, channels, height, width, depth, RGB.
    EXPECT_EQ(b.left(26).toHex(), hex("3842505300010000000000000003000000030000000500080003").toHex());
    EXPECT_EQ(getBe32(b, 26), 0u); // no colour mode data
    // The resources: 1005 first, 350 dpi in 16.16 with inches.
    EXPECT_EQ(b.mid(34, 4), QByteArray("8BIM"));
    // The header's 26 bytes, the colour mode length and the resource section length put the first
    // resource at 34. Signature, id, empty name and size take 12 bytes, so the data starts at 46:
    // horizontal resolution, two unit words, then the vertical resolution at 54.
    EXPECT_EQ(getBe16(b, 38), 1005);
    EXPECT_EQ(getBe32(b, 42), 16u);
    EXPECT_EQ(getBe32(b, 46), 350u << 16);
    EXPECT_EQ(getBe16(b, 50), 1);
    EXPECT_EQ(getBe32(b, 54), 350u << 16);

    // The layer record, field by field.
    const qsizetype lm = layerSectionAt(b);
    // The walk from here moves by the size of each field, so a field of the wrong length makes the
    // checks after it fail too.
    qsizetype at = lm + 4 + 4; // section length, layer info length
    EXPECT_EQ(int16_t(getBe16(b, at)), 1);
    at += 2;
    EXPECT_EQ(int32_t(getBe32(b, at)), 1);      // top
    EXPECT_EQ(int32_t(getBe32(b, at + 4)), -2); // left
    EXPECT_EQ(int32_t(getBe32(b, at + 8)), 3);  // bottom
    EXPECT_EQ(int32_t(getBe32(b, at + 12)), 4); // right
    EXPECT_EQ(getBe16(b, at + 16), 4);
    at += 18;
    const int16_t ids[] = {-1, 0, 1, 2};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(int16_t(getBe16(b, at)), ids[c]);
        // An entry is a 2-byte id and a 4-byte length. The length counts the compression word, so
        // more than 2 means that packed rows follow.
        EXPECT_GT(getBe32(b, at + 2), 2u); // compression word and packed rows
        at += 6;
    }
    // The layer was given mode 0, which the writer stores under the key "mul ".
    EXPECT_EQ(b.mid(at, 8), QByteArray("8BIMmul "));
    EXPECT_EQ(uint8_t(b[at + 8]), 200);
    EXPECT_EQ(uint8_t(b[at + 9]), 1);
    // The three flags set above combine to 0x0B.
    EXPECT_EQ(uint8_t(b[at + 10]), 0x0B);
    EXPECT_EQ(uint8_t(b[at + 11]), 0);
    // Signature and key take eight bytes; opacity, clipping, flags and a filler take four more.
    // The length read here says where the record must end and is checked after the last block.
    const uint32_t extra = getBe32(b, at + 12);
    at += 16;
    const qsizetype extraEnd = at + extra;
    EXPECT_EQ(getBe32(b, at), 0u);  // no layer mask
    // Ten 4-byte ranges make 40 bytes. With the two length words, mask and ranges take 48 bytes in
    // total.
    EXPECT_EQ(getBe32(b, at + 4), 40u); // blending ranges, each the full range
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(getBe32(b, at + 8 + 4 * k), 0x0000FFFFu);
    at += 48;
    EXPECT_EQ(b.mid(at, 4), hex("02616200")); // pascal name padded to 4
    at += 4;
    EXPECT_EQ(b.mid(at, 8), QByteArray("8BIMluni"));
    EXPECT_EQ(getBe32(b, at + 8), 8u);
    // A count of two UTF-16 units comes first and then the units, 4 + 4 = 8 bytes. The 12 bytes of
    // signature, key and length bring the block to 20.
    EXPECT_EQ(b.mid(at + 12, 8).toHex(), hex("0000000200610062").toHex());
    at += 20;
    EXPECT_EQ(b.mid(at, 8), QByteArray("8BIMlyid"));
    EXPECT_EQ(getBe32(b, at + 12), 9u);
    // The id block is 12 bytes of header and a 4-byte value, so the extra data must stop exactly
    // here.
    EXPECT_EQ(at + 16, extraEnd);
    // The first channel: RLE with one count per row of the layer (2 rows).
    EXPECT_EQ(getBe16(b, extraEnd), 1);
}

TEST(CodecPsdRoundTrip, OurWriterToOurReader)
{
    TestDoc d(12, 8);
    // Every blend mode, then a dissolve layer and the attributes.
    for (uint16_t m = 0; m < 22; ++m)
        d.addLayer(layerInfo(m % 3, m % 2, 10, 7, m, QStringLiteral("L%1").arg(m)), m);
    SPsdLayerInfo diss = layerInfo(0, 0, 12, 8, 3, QStringLiteral("diss"));
    // Mode 3 alone would be read from the key "norm"; setting the key as well checks that the
    // writer stores the given key and the reader returns it beside mode 3.
    diss.key = {'d', 'i', 's', 's'};
    diss.opacity = 128;
    d.addLayer(diss, 30);
    const QString japanese = QStringLiteral("下書き レイヤー");
    SPsdLayerInfo attrs = layerInfo(-5, -3, 15, 11, 4, japanese); // past every edge
    attrs.opacity = 77;
    attrs.flags = kPsdFlagBit4Valid | kPsdFlagHidden | kPsdFlagProtected;
    attrs.clipping = 1;
    // This is the highest layer id in the document and comes back as the running number.
    attrs.layerId = 41;
    d.addLayer(attrs, 31);
    // The name is longer than the 256 units the record's name keeps, so its full text survives
    // through wideName.
    const QString long300 = QString(300, QChar(u'字'));
    SPsdLayerInfo longName = layerInfo(2, 2, 3, 3, 3, long300);
    longName.wideName = long300;
    d.addLayer(longName, 32);
    // A rectangle without area still has four channels, and reading them must succeed with zero
    // bytes.
    d.addLayer(layerInfo(0, 0, 0, 0, 3, QStringLiteral("empty")), 33);
    // The middle name is empty to check that it keeps its place in the list and does not shift the
    // third.
    d.alphaNames = {QStringLiteral("選択範囲"), QString(), QStringLiteral("third")};
    d.doc.activeLayer = 23;
    d.finish();
    const QByteArray b = d.write();

    std::unique_ptr<CPsdFile> f = openOk(b);
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->isReadable());
    SPsdDocInfo doc;
    ASSERT_EQ(f->getDocInfo(doc), CodecStatus::Nothing);
    EXPECT_EQ(doc.width, 12);
    EXPECT_EQ(doc.height, 8);
    EXPECT_EQ(doc.bitsPerPixel, 24);
    EXPECT_EQ(doc.imageType, kPsdImageColour);
    EXPECT_EQ(doc.colorChannels, 3);
    EXPECT_EQ(doc.totalChannels, 6);
    EXPECT_EQ(doc.layerCount, 26);
    EXPECT_EQ(doc.activeLayer, 23);
    EXPECT_EQ(doc.layerRunningNumber, 41);
    EXPECT_EQ(doc.dpiX, 350);
    EXPECT_EQ(doc.dpiY, 350);
    // The extra channels are separate alpha channels and do not count as transparency of the
    // merged picture, which goes with a negative layer count in the file.
    EXPECT_EQ(doc.mergedAlpha, 0);
    EXPECT_EQ(doc.alphaPresent, 255);

    for (int32_t k = 0; k < doc.layerCount; ++k) {
        const TestLayer &want = d.layers[size_t(k)];
        SPsdLayerInfo got;
        ASSERT_EQ(f->getLayerInfo(k, got), CodecStatus::Nothing);
        EXPECT_EQ(got.index, k);
        EXPECT_EQ(got.left, want.info.left) << k;
        EXPECT_EQ(got.top, want.info.top) << k;
        EXPECT_EQ(got.right, want.info.right) << k;
        EXPECT_EQ(got.bottom, want.info.bottom) << k;
        EXPECT_EQ(got.mode, want.info.mode) << k;
        EXPECT_EQ(got.opacity, want.info.opacity) << k;
        EXPECT_EQ(got.clipping, want.info.clipping) << k;
        EXPECT_EQ(got.flags, want.info.flags) << k;
        EXPECT_EQ(got.layerId, want.info.layerId) << k;
        EXPECT_EQ(got.channels, 4);
        // The reader reports a wide name for each layer here, even where only the plain name was
        // set, so the expected text falls back on nameText().
        const QString title = want.info.wideName ? *want.info.wideName : want.info.nameText();
        ASSERT_TRUE(got.wideName.has_value());
        EXPECT_EQ(*got.wideName, title) << k;
        SPsdChannelData data;
        for (int32_t c = 0; c < 4; ++c) {
            const QByteArray bytes = channelBytes(*f, k, c, data);
            // Numbers follow the order of the file's channel entries, starting with the
            // transparency, so number 0 must carry id -1.
            EXPECT_EQ(data.channelId, c - 1);
            EXPECT_EQ(data.boxX, want.info.left);
            EXPECT_EQ(data.boxW, want.info.right - want.info.left);
            EXPECT_EQ(bytes, want.planes[size_t(c)]) << k << "/" << c;
        }
        CPsdFile::freeBuffer(data);
        EXPECT_TRUE(data.buffer.empty());
    }
    // The blend keys of the file, and the dissolve key passed on.
    SPsdLayerInfo got;
    ASSERT_EQ(f->getLayerInfo(0, got), CodecStatus::Nothing);
    EXPECT_EQ(QByteArray(got.key.data(), 4), QByteArray("mul "));
    ASSERT_EQ(f->getLayerInfo(22, got), CodecStatus::Nothing);
    EXPECT_EQ(QByteArray(got.key.data(), 4), QByteArray("diss"));
    EXPECT_EQ(got.mode, 3);
    EXPECT_EQ(got.opacity, 128);
    // The record's name is the first 256 units of the wide name.
    ASSERT_EQ(f->getLayerInfo(24, got), CodecStatus::Nothing);
    EXPECT_EQ(got.nameText(), long300.left(256));
    // There are 26 layers, so 26 is the first index past the end.
    EXPECT_EQ(f->getLayerInfo(26, got), CodecStatus::Range);

    // Merged channels and the alpha channel names (1006 Shift_JIS pascal strings, 1045 Unicode).
    SPsdChannelData m;
    for (int32_t c = 0; c < doc.totalChannels; ++c) {
        m.channelNumber = c;
        ASSERT_EQ(f->getDocChannel(m), CodecStatus::Nothing);
        EXPECT_EQ(m.boxW, 12);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(m.buffer.data()), qsizetype(m.dataBytes)),
                  d.merged[size_t(c)])
            << c;
    }
    // An empty span asks for the size alone; the second call fills a buffer of that size.
    const uint32_t n1006 = f->getResource(1006, {});
    std::vector<uint8_t> names(n1006);
    ASSERT_EQ(f->getResource(1006, names), n1006);
    const QByteArray sjis("\x91\x49\x91\xf0\x94\xcd\x88\xcd", 8); // "選択範囲"
    // The names follow each other without padding: length 8 and four two-byte characters, a lone
    // zero for the empty name, then length 5 and "third".
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(names.data()), qsizetype(names.size())),
              char(sjis.size()) + sjis + QByteArray(1, '\0') + "\x05third");
    EXPECT_GT(f->getResource(1045, {}), 0u);
    // Resource 1036 is the thumbnail, whose own header takes 28 bytes, so a larger size shows that
    // picture data follows.
    EXPECT_GT(f->getResource(1036, {}), 28u);
    // A resource the file lacks has size 0, which is not an error.
    EXPECT_EQ(f->getResource(1234, {}), 0u);
}

TEST(CodecPsdWriter, RefusesBadRecordsAndReportsCallbacks)
{
    std::unique_ptr<CPsdFile> f;
    ASSERT_EQ(CPsdFile::open(nullptr, f), CodecStatus::Nothing);
    EXPECT_FALSE(f->isReadable());
    TestDoc d(4, 4);
    d.addLayer(layerInfo(0, 0, 4, 4, 3, QStringLiteral("a")), 1);
    d.addLayer(layerInfo(0, 0, 4, 4, 3, QStringLiteral("b")), 2);
    d.finish();
    QByteArray out;
    EXPECT_EQ(f->writeBytes(out, d), CodecStatus::Setup);
    // The values around the accepted range fail, and its two ends, 3 and 7, pass below.
    for (int v : {2, 8, -1})
        EXPECT_EQ(f->setVersion(v), CodecStatus::Param) << v;
    for (int v : {3, 7})
        EXPECT_EQ(f->setVersion(v), CodecStatus::Nothing) << v;
    SPsdDocInfo bad = d.doc;
    bad.totalChannels = 25;
    EXPECT_EQ(f->setDocInfo(bad), CodecStatus::Param);
    bad = d.doc;
    bad.width = 10001;
    EXPECT_EQ(f->setDocInfo(bad), CodecStatus::Param);
    ASSERT_EQ(f->setDocInfo(d.doc), CodecStatus::Nothing);
    // The second layer's record is refused after the first was accepted, so the output must stay
    // empty even though part of the document was already collected.
    d.failAt = 1;
    EXPECT_EQ(f->writeBytes(out, d), CodecStatus::UserData);
    EXPECT_TRUE(out.isEmpty());
    // A failed write leaves the old file as it was.
    QTemporaryDir dir;
    const QString path = dir.filePath("keep.psd");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    EXPECT_EQ(f->write(path, d), CodecStatus::UserData);
    QFile check(path);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("old"));
    check.close();
    // The same object writes after its failures without new document info, so a refused write
    // leaves its setup intact.
    d.failAt = -1;
    EXPECT_EQ(f->write(path, d), CodecStatus::Nothing);
    CodecImage img;
    int32_t w = 0, h = 0;
    ASSERT_EQ(psdGetImage(path, img, w, h), CodecStatus::Nothing);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 4);
    // The merged picture: red, green, blue planes into B, G, R bytes, opaque.
    const uint8_t *top = img.bits.data() + size_t(3) * 16; // bottom-up: the top row is the last
    EXPECT_EQ(top[2], uint8_t(d.merged[0][0]));
    EXPECT_EQ(top[1], uint8_t(d.merged[1][0]));
    EXPECT_EQ(top[0], uint8_t(d.merged[2][0]));
    EXPECT_EQ(top[3], 255);
    EXPECT_EQ(psdGetImage(dir.filePath("none.psd"), img), CodecStatus::FileOpen);
}

TEST(CodecPsdReader, StoredFormsModesAndFolders)
{
    const QByteArray p = plane(5, 3, 4);
    File f;
    f.width = 8;
    f.height = 4;
    // The numbers are top, left, bottom, right: three rows of five pixels. One plane is stored
    // raw, run-length packed and zipped in two ways, and the four reads below must agree.
    Layer raw{0, 0, 3, 5, {{-1, rawChannel(p)}, {0, rleChannel(p, 5, 3)},
                          {1, zipChannel(p, 5, 3, false)}, {2, zipChannel(p, 5, 3, true)}}};
    raw.key = "mron"; // reversed "norm"
    // The one-byte name field holds UTF-8 here and Shift_JIS in the next layer; the reader has to
    // tell them apart from the bytes alone.
    raw.name = QStringLiteral("日本語").toUtf8();
    Layer sjis{0, 0, 1, 1, {{0, rawChannel("\x01")}}};
    sjis.key = "lrbn"; // reversed "nbrl": not a key, read as standard with its key kept
    sjis.name = QByteArray("\x83\x8c\x83\x43\x83\x84", 6); // "レイヤ" in Shift_JIS
    sjis.extras = idBlock(7);
    // A hidden folder (records run bottom-up: end marker, member, folder record), a member of it,
    // then an open visible folder with one member.
    Layer end1{0, 0, 0, 0, {}};
    end1.extras = sectionBlock(3);
    Layer member{0, 0, 1, 1, {{0, rawChannel("\x02")}}};
    member.name = "in hidden";
    member.extras = idBlock(12);
    Layer folder1{0, 0, 0, 0, {}};
    folder1.flags = kPsdFlagHidden;
    folder1.extras = sectionBlock(2);
    Layer end2{0, 0, 0, 0, {}};
    end2.extras = sectionBlock(3);
    Layer member2{0, 0, 1, 1, {{0, rawChannel("\x03")}}};
    member2.key = "scrn";
    Layer folder2{0, 0, 0, 0, {}};
    folder2.extras = sectionBlock(1);
    // Folder records and end markers are not handed out, so these eight records become four
    // layers: raw, sjis, member and member2.
    f.layers = {raw, sjis, end1, member, folder1, end2, member2, folder2};
    // A negative layer count marks the merged picture as having transparency, which getDocInfo
    // reports as mergedAlpha 1.
    f.negativeCount = true;
    f.channels = 4;
    // Resource 1024 names the active layer by its record, folders included: record 6 is member2,
    // which is layer 3 once the folder records are left out.
    f.resources = resourceBlock(1024, QByteArray("\x00\x06", 2));
    std::unique_ptr<CPsdFile> h = openOk(f.bytes());
    ASSERT_TRUE(h);
    SPsdDocInfo doc;
    ASSERT_EQ(h->getDocInfo(doc), CodecStatus::Nothing);
    EXPECT_EQ(doc.layerCount, 4);
    EXPECT_EQ(doc.mergedAlpha, 1);
    EXPECT_EQ(doc.activeLayer, 3); // record 6 is the fourth layer handed out
    // The larger of the two ids in the file, 7 and 12.
    EXPECT_EQ(doc.layerRunningNumber, 12);
    // The resources above hold no resolution, and 72 is the answer in that case.
    EXPECT_EQ(doc.dpiX, 72);
    SPsdLayerInfo info;
    ASSERT_EQ(h->getLayerInfo(0, info), CodecStatus::Nothing);
    EXPECT_EQ(info.mode, 3);
    EXPECT_EQ(QByteArray(info.key.data(), 4), QByteArray("norm"));
    EXPECT_EQ(info.nameText(), QStringLiteral("日本語"));
    // With no Unicode name block the wide name stays unset, and with no id block the id is -1.
    EXPECT_FALSE(info.wideName.has_value());
    EXPECT_EQ(info.layerId, -1);
    SPsdChannelData data;
    for (int32_t c = 0; c < 4; ++c)
        EXPECT_EQ(channelBytes(*h, 0, c, data), p) << c;
    ASSERT_EQ(h->getLayerInfo(1, info), CodecStatus::Nothing);
    EXPECT_EQ(info.nameText(), QStringLiteral("レイヤ"));
    EXPECT_EQ(QByteArray(info.key.data(), 4), QByteArray("lrbn"));
    EXPECT_EQ(info.mode, 3);
    EXPECT_EQ(info.layerId, 7);
    ASSERT_EQ(h->getLayerInfo(2, info), CodecStatus::Nothing);
    EXPECT_EQ(info.nameText(), QStringLiteral("in hidden"));
    // The member sets no hidden flag of its own; it takes it from the closed folder around it. The
    // second folder is visible, so its member stays visible.
    EXPECT_TRUE(info.flags & kPsdFlagHidden);
    ASSERT_EQ(h->getLayerInfo(3, info), CodecStatus::Nothing);
    EXPECT_FALSE(info.flags & kPsdFlagHidden);
    EXPECT_EQ(info.mode, 4);

    // Grey, 1-bit and 16-bit documents.
    File grey;
    grey.mode = 1;
    grey.channels = 1;
    ASSERT_TRUE(h = openOk(grey.bytes()));
    ASSERT_EQ(h->getDocInfo(doc), CodecStatus::Nothing);
    EXPECT_EQ(doc.imageType, kPsdImageGrey);
    EXPECT_EQ(doc.bitsPerPixel, 8);
    EXPECT_EQ(doc.layerCount, 0);
    File bits;
    bits.mode = 0;
    bits.depth = 1;
    bits.channels = 1;
    bits.width = 10;
    // Ten pixels need two bytes per row. The first row, 80 40, sets pixels 0 and 9; the second, 00
    // 01, sets just a padding bit beyond the width.
    bits.merged = rleChannel(hex("80400001"), 2, 2);
    ASSERT_TRUE(h = openOk(bits.bytes()));
    ASSERT_EQ(h->getDocInfo(doc), CodecStatus::Nothing);
    EXPECT_EQ(doc.imageType, kPsdImageBitmap);
    EXPECT_EQ(doc.bitsPerPixel, 1);
    SPsdChannelData m;
    ASSERT_EQ(h->getDocChannel(m), CodecStatus::Nothing);
    // The reader returns the packed bits, 2 bytes x 2 rows, and boxW still counts pixels.
    EXPECT_EQ(m.dataBytes, 4u);
    EXPECT_EQ(m.boxW, 10);
    CodecImage img;
    ASSERT_EQ(psdReadImage(bits.bytes(), img), CodecStatus::Nothing);
    const uint8_t *row0 = img.bits.data() + img.bits.size() / 2; // bottom-up: row 0 is the second
    EXPECT_EQ(row0[0], 0);     // bit set: black
    EXPECT_EQ(row0[4], 255);   // clear: white
    File deep = grey;
    deep.mode = 3;
    deep.channels = 3;
    // Three channels of 16 bits give 48 bits per pixel. Opening and describing such a file works;
    // asking for its channel data does not.
    deep.depth = 16;
    Layer l16{0, 0, 1, 1, {{0, rawChannel(hex("0102"))}}};
    deep.layers = {l16};
    ASSERT_TRUE(h = openOk(deep.bytes()));
    ASSERT_EQ(h->getDocInfo(doc), CodecStatus::Nothing);
    EXPECT_EQ(doc.bitsPerPixel, 48);
    EXPECT_EQ(doc.imageType, kPsdImageColour);
    data.layerIndex = 0;
    data.channelNumber = 0;
    EXPECT_EQ(h->getLayerChannel(data), CodecStatus::ColorMode) << "16-bit channels are refused";
}

TEST(CodecPsdReader, StructuralFaultsFailTheOpen)
{
    const QByteArray p = plane(3, 2, 1);
    File good;
    Layer l{0, 0, 2, 3, {{0, rleChannel(p, 3, 2)}, {-1, rawChannel(p)}}};
    l.name = "x";
    good.layers = {l};
    const QByteArray base = good.bytes();
    ASSERT_TRUE(openOk(base));
    const qsizetype lm = layerSectionAt(base);
    // The section length, the layer info length and the 2-byte count precede the first record.
    const qsizetype rec = lm + 4 + 4 + 2;
    // The 16-byte rectangle and the 2-byte channel count come before the channel entries.
    const qsizetype chan0 = rec + 18; // id of channel 0, its length at +2
    struct Case
    {
        const char *name;
        std::function<void(QByteArray &)> damage;
        CodecStatus want;
    };
    // Header offsets used here: version at 4, channel count at 12, height at 14, width at 18,
    // depth at 22; the resource length is at 30. In the layer record left is at +4 and right at
    // +12, so a left edge of 9 lies beyond the right edge of 3. Two 6-byte channel entries put the
    // blend signature at chan0 + 12.
    const Case cases[] = {
        {"not a PSD", [](QByteArray &b) { b[0] = 'X'; }, CodecStatus::Failed},
        {"version 2", [](QByteArray &b) { setBe16(b, 4, 2); }, CodecStatus::NoSupport},
        {"version 3", [](QByteArray &b) { setBe16(b, 4, 3); }, CodecStatus::Failed},
        {"cut in the header", [](QByteArray &b) { b.truncate(20); }, CodecStatus::FileRead},
        {"width 0", [](QByteArray &b) { setBe32(b, 18, 0); }, CodecStatus::Range},
        {"height 10001", [](QByteArray &b) { setBe32(b, 14, 10001); }, CodecStatus::Range},
        {"no channels", [](QByteArray &b) { setBe16(b, 12, 0); }, CodecStatus::Failed},
        {"depth 7", [](QByteArray &b) { setBe16(b, 22, 7); }, CodecStatus::Failed},
        {"resources past the file", [](QByteArray &b) { setBe32(b, 30, 0x7FFFFFF0); },
         CodecStatus::FileRead},
        {"layer section past the file",
         [lm](QByteArray &b) { setBe32(b, lm, uint32_t(b.size())); }, CodecStatus::FileRead},
        {"layer info past its section",
         [lm](QByteArray &b) { setBe32(b, lm + 4, getBe32(b, lm) - 2); }, CodecStatus::FileRead},
        {"layer count past the section", [rec](QByteArray &b) { setBe16(b, rec - 2, 40); },
         CodecStatus::Failed},
        {"channel length past the section",
         [chan0](QByteArray &b) { setBe32(b, chan0 + 2, 5000); }, CodecStatus::FileRead},
        {"a side past the format's limit",
         [rec](QByteArray &b) { setBe32(b, rec + 12, 40000); }, CodecStatus::Failed},
        {"right left of left", [rec](QByteArray &b) { setBe32(b, rec + 4, 9); },
         CodecStatus::Failed},
        {"RLE counts that do not add up",
         [lm](QByteArray &b) {
             // The bytes looked for are compression 1 and two row counts of 4, since three
             // literals pack into a header and three bytes. The search starts at the layer section
             // so that nothing earlier can match.
             const qsizetype at = b.indexOf(QByteArray::fromHex("000100040004"), lm);
             // The counts now add up to 9 where 8 packed bytes are stored.
             setBe16(b, at + 2, 5);
         },
         CodecStatus::FileRead},
        {"RLE row count below what a row needs",
         [lm](QByteArray &b) {
             const qsizetype at = b.indexOf(QByteArray::fromHex("000100040004"), lm);
             // Counts of 1 and 7 still add up to 8, so the total reveals nothing; one byte is a
             // header without data and cannot yield a row of three.
             setBe16(b, at + 2, 1);
             setBe16(b, at + 4, 7);
         },
         CodecStatus::FileRead},
        {"unknown compression",
         [lm](QByteArray &b) {
             const qsizetype at = b.indexOf(QByteArray::fromHex("000100040004"), lm);
             // A PSD knows the compression values 0 to 3.
             setBe16(b, at, 9);
         },
         CodecStatus::Failed},
        {"no blend signature", [chan0](QByteArray &b) { b[chan0 + 12] = 'X'; },
         CodecStatus::Failed},
        {"merged image cut short", [](QByteArray &b) { b.chop(3); }, CodecStatus::FileRead},
    };
    for (const Case &c : cases) {
        // Each case damages a fresh copy, so the faults do not add up.
        QByteArray b = base;
        c.damage(b);
        std::unique_ptr<CPsdFile> f;
        EXPECT_EQ(CPsdFile::openBytes(b, f), c.want) << c.name;
        EXPECT_FALSE(f) << c.name;
    }

    // Channel data within their lengths that do not decode answer Extract when asked for; the
    // other channels still read.
    File bad = good;
    QByteArray broken = rleChannel(p, 3, 2);
    // The compression word and two row counts take six bytes, so byte 6 is the first packet
    // header. 7F announces 128 literals for a row of three. No length in the file changes, which
    // is why the open still succeeds.
    broken[6] = char(0x7F); // the first row's literal count runs past the row
    bad.layers[0].channels[0].stored = broken;
    std::unique_ptr<CPsdFile> f = openOk(bad.bytes());
    ASSERT_TRUE(f);
    SPsdChannelData data;
    data.channelNumber = 0;
    EXPECT_EQ(f->getLayerChannel(data), CodecStatus::Extract);
    // A failed read reports no bytes, so a count from an earlier read cannot be mistaken for a
    // result.
    EXPECT_EQ(data.dataBytes, 0u);
    EXPECT_EQ(channelBytes(*f, 0, 1, data), p);
    // The layer has two channels, numbers 0 and 1.
    data.channelNumber = 2;
    EXPECT_EQ(f->getLayerChannel(data), CodecStatus::Range);
    // Zipped data carries no row counts, so the shortfall, 3 bytes where 6 are due, appears when
    // the channel is unpacked and not at the open.
    bad.layers[0].channels[1].stored = zipChannel(p.left(3), 3, 1, false); // one row short
    ASSERT_TRUE(f = openOk(bad.bytes()));
    data.channelNumber = 1;
    EXPECT_EQ(f->getLayerChannel(data), CodecStatus::Extract);
}

// Every length and count of a PSD promises what follows (the sections, the layer records, each
// channel's bytes, the merged picture's rows): a file cut anywhere short of its end fails the
// open, never opens with what was there.
TEST(CodecPsdReader, AFileCutAnywhereFailsTheOpen)
{
    const QByteArray p = plane(3, 2, 1);
    File f;
    Layer l{0, 0, 2, 3, {{0, rleChannel(p, 3, 2)}, {-1, rawChannel(p)}}};
    l.name = "x";
    // A second layer lets cuts also fall between two records and between two layers' channel data.
    Layer m{1, 1, 2, 2, {{0, rawChannel(plane(1, 1, 2))}}};
    m.name = "y";
    f.layers = {l, m};
    const QByteArray whole = f.bytes();
    ASSERT_TRUE(openOk(whole));
    // Starts with an empty file and stops one byte short of the whole, which was shown to open
    // just above.
    for (qsizetype cut = 0; cut < whole.size(); ++cut) {
        std::unique_ptr<CPsdFile> opened;
        EXPECT_NE(CPsdFile::openBytes(whole.left(cut), opened), CodecStatus::Nothing)
            << "cut at " << cut;
        EXPECT_FALSE(opened) << "cut at " << cut;
    }
}

// ---- 1-bit and 16-bit documents, and names in the old one-byte field

namespace {

const QString kPsdFixtures = QStringLiteral(KAVRIN_TEST_DATA "/psd");

// Pixel (x, y) from the top of a 32-bit DIB as 0xAARRGGBB.
uint32_t dibPixel(const CodecImage &img, int x, int y)
{
    const uint8_t *p = dibRowFromTop(img.info, img.bits, y) + x * 4;
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// The pascal name of the first layer record of a file.
QByteArray firstPascalName(const QByteArray &b)
{
    qsizetype at = layerSectionAt(b) + 4 + 4 + 2; // section length, layer info length, count
    const uint16_t channels = getBe16(b, at + 16);
    at += 18 + 6 * channels + 12 + 4; // rectangle, channels, blending, extra length
    // Mask and ranges are blocks with a length word in front, so each is skipped by 4 plus its
    // length.
    at += 4 + getBe32(b, at);         // layer mask
    at += 4 + getBe32(b, at);         // blending ranges
    // The length byte must be read as unsigned: as a signed char, a length of 254 would turn into
    // -2.
    return b.mid(at + 1, uint8_t(b[at]));
}

QString fromShiftJis(const QByteArray &bytes, bool &ok)
{
    QStringDecoder dec("Shift_JIS");
    const QString s = dec.decode(bytes);
    // The decoder sets its error state while decoding, so this is asked after the bytes have gone
    // through.
    ok = !dec.hasError();
    return s;
}

} // namespace

// A 1-bit document reads as black and white alike as layer and as merged picture, and as the
// picture its writer made of it.
TEST(NewUserFaultsPsdDepth, OneBitLayerAndMergedPictureAgreeWithThePeer)
{
    const QString path = kPsdFixtures + "/im-1bit.psd";
    std::unique_ptr<CPsdFile> f;
    ASSERT_EQ(CPsdFile::open(&path, f), CodecStatus::Nothing);
    SPsdDocInfo doc;
    ASSERT_EQ(f->getDocInfo(doc), CodecStatus::Nothing);
    EXPECT_TRUE(psdTypeIsReadable(doc));
    CodecImage layer, merged;
    ASSERT_EQ(psdGetLayerImage(*f, 0, layer), CodecStatus::Nothing);
    ASSERT_EQ(psdGetImage(path, merged), CodecStatus::Nothing);
    // The ARGB32 form makes pixel() return 0xAARRGGBB, the layout dibPixel builds, so the values
    // compare directly.
    const QImage want =
        QImage(kPsdFixtures + "/im-1bit.png").convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(want.size(), QSize(64, 48));
    ASSERT_EQ(layer.info.biWidth, 64);
    // The sign of the height tells the row order, so the size is compared without it.
    ASSERT_EQ(std::abs(layer.info.biHeight), 48);
    int bad = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const uint32_t w = want.pixel(x, y);
            // The counter moves on mismatches alone, so a picture that is wrong throughout gives
            // three messages, not thousands, and a single wrong pixel still fails the test.
            if ((dibPixel(layer, x, y) != w || dibPixel(merged, x, y) != w) && bad++ < 3)
                ADD_FAILURE() << x << "," << y << std::hex << " want " << w << " layer "
                              << dibPixel(layer, x, y) << " merged " << dibPixel(merged, x, y);
        }
}

// A depth the reader does not turn into pixels is refused with one code by every way of reading.
TEST(NewUserFaultsPsdDepth, SixteenBitIsRefusedAlikeByEveryReader)
{
    const QString path = kPsdFixtures + "/im-16bit.psd";
    std::unique_ptr<CPsdFile> f;
    ASSERT_EQ(CPsdFile::open(&path, f), CodecStatus::Nothing);
    SPsdDocInfo doc;
    ASSERT_EQ(f->getDocInfo(doc), CodecStatus::Nothing);
    EXPECT_EQ(doc.bitsPerPixel, 48);
    // The open and getDocInfo succeed, so a caller can ask this question before it requests
    // pixels.
    EXPECT_FALSE(psdTypeIsReadable(doc));
    CodecImage layer, merged;
    // Layer picture, merged picture, layer channel and document channel must agree on the code, so
    // callers can treat the refusal alike wherever it appears.
    EXPECT_EQ(psdGetLayerImage(*f, 0, layer), CodecStatus::ColorMode);
    EXPECT_TRUE(layer.bits.empty());
    EXPECT_EQ(psdGetImage(path, merged), CodecStatus::ColorMode);
    SPsdChannelData data;
    EXPECT_EQ(f->getLayerChannel(data), CodecStatus::ColorMode);
    EXPECT_EQ(f->getDocChannel(data), CodecStatus::ColorMode);
}

// The old one-byte name field holds Shift_JIS, cut to 255 bytes at a whole character; the Unicode
// name stays whole, and a reader without it gets the cut name back.
TEST(NewUserFaultsPsdNames, OldNameFieldIsShiftJisCutAtACharacter)
{
    const QString a200 = QString(200, QChar(0x3042)); // "あ": two bytes each
    const QString a1 = QStringLiteral("a") + QString(199, QChar(0x3042));
    // Shift_JIS takes two bytes for each of these kana: 127 of them make 254 bytes and one more
    // would need 256, while a leading one-byte "a" lets 127 kana end exactly at 255. A character
    // outside the code page becomes one question mark, even the emoji, which takes two UTF-16
    // units.
    struct Case
    {
        QString name, field;
    } cases[] = {
        {QStringLiteral("レイヤ1"), QStringLiteral("レイヤ1")},
        {QStringLiteral("Layer 2"), QStringLiteral("Layer 2")},
        {QStringLiteral("é😀x"), QStringLiteral("??x")}, // not in the code page
        {a200, a200.left(127)}, // 254 bytes: a 128th character would be cut in half
        {a1, a1.left(128)},     // exactly 255 bytes
    };
    for (const Case &c : cases) {
        const std::string what = c.name.left(8).toStdString();
        TestDoc d(4, 3);
        SPsdLayerInfo info = layerInfo(0, 0, 4, 3, 3, c.name);
        info.wideName = c.name;
        d.addLayer(info, 1);
        // The same name goes to an alpha channel, so one written file checks both places where the
        // old form is stored.
        d.alphaNames = {c.name};
        d.finish();
        QByteArray b = d.write();
        const QByteArray field = firstPascalName(b);
        EXPECT_LE(field.size(), 255) << what;
        bool ok = false;
        EXPECT_EQ(fromShiftJis(field, ok).toStdString(), c.field.toStdString());
        EXPECT_TRUE(ok) << what;
        // The alpha channel's name (resource 1006) alike.
        std::unique_ptr<CPsdFile> f = openOk(b);
        ASSERT_TRUE(f);
        std::vector<uint8_t> names(f->getResource(1006, {}));
        ASSERT_FALSE(names.empty()) << what;
        f->getResource(1006, names);
        // The first byte is the length of the pascal string and the text follows it.
        EXPECT_EQ(fromShiftJis(QByteArray(reinterpret_cast<const char *>(names.data()) + 1,
                                          names[0]),
                               ok)
                      .toStdString(),
                  c.field.toStdString());
        SPsdLayerInfo got;
        ASSERT_EQ(f->getLayerInfo(0, got), CodecStatus::Nothing);
        EXPECT_EQ(got.wideName.value_or(QString()).toStdString(), c.name.toStdString());
        // Without its Unicode block the reader falls back on the old field.
        const qsizetype luni = b.indexOf("8BIMluni");
        ASSERT_GT(luni, 0);
        // Offset 7 is the last letter of the key, so the block becomes one the reader does not
        // know and passes over. Its length is unchanged, so what follows stays in place.
        b[luni + 7] = 'X';
        ASSERT_TRUE(f = openOk(b));
        ASSERT_EQ(f->getLayerInfo(0, got), CodecStatus::Nothing);
        EXPECT_FALSE(got.wideName.has_value()) << what;
        // What comes back is the shortened text, with question marks where characters could not be
        // stored.
        EXPECT_EQ(got.nameText().toStdString(), c.field.toStdString());
    }
}
