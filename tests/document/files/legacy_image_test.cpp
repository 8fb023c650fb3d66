/*
 * Checks the import of the oldest layered format, from its run decoder up to whole documents. The
 * decoder and the signature are tested on bytes in memory. The other import tests build a file
 * with LegacyImageBuilder, let ImportRig write and load it, and then look at the paper, the event
 * packet and the captured warnings. A refused file must leave the paper as it was, which is shown
 * by dumping its state before and after the load, so the paper has to be set up before the first
 * dump.
 */
#include "document/files/legacy_image.h"

#include "document/events/legacy_event_stream.h"
#include "document/paper/headless.h"
#include "document/paper/layer_data.h"
#include "document/paper/layer_manager.h"
#include "document/paper/paper.h"
#include "support/captured_messages.h"
#include "support/paper_fakes.h"
#include "legacy_image_builder.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Decodes runs into a w x h image: the pixels written and the bytes consumed.
struct Decoded
{
    // Four bytes per pixel, with the top row first, although the runs fill the image from the
    // bottom row up.
    std::vector<uint8_t> px;
    int64_t pixels = 0;
    int64_t used = 0;
};

Decoded decode(const QByteArray &runs, int32_t w, int32_t h)
{
    Decoded d;
    // The filler makes a pixel that the decoder did not touch read as 0xEEEEEEEE, which no decoded
    // pixel here equals.
    d.px.assign(size_t(w) * size_t(h) * 4, 0xEE);
    d.pixels = decodeLegacyRuns({reinterpret_cast<const uint8_t *>(runs.constData()),
                                 size_t(runs.size())},
                                d.px.data(), w, h, d.used);
    return d;
}

// Puts the bytes together by hand, blue lowest and alpha highest, so the value does not depend on
// the byte order of the machine.
uint32_t pixelAt(const Decoded &d, int32_t w, int32_t x, int32_t y)
{
    const uint8_t *p = d.px.data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

TEST(LegacyImage, RunBytesAndPixels)
{
    struct Case
    {
        const char *name;
        QByteArray runs;
        int64_t pixels;
        int64_t used;
    };
    // The image has 5 x 4 = 20 pixels. A byte of 0xFD announces 255 - 253 = 2 literal pixels, so 1
    // + 6 bytes are used; if one of them is missing, the whole run counts for nothing. 0x7C
    // repeats a colour 124 times: 20 pixels fit, yet all four bytes are used up. A repeat of 0
    // still takes its colour bytes.
    const Case cases[] = {
        {"255: no pixel, one byte", QByteArray("\xff", 1), 0, 1},
        {"0: no pixel, four bytes", QByteArray("\x00\x01\x02\x03", 4), 0, 4},
        {"two literals", QByteArray("\xfd\x01\x02\x03\x04\x05\x06", 7), 2, 7},
        {"literal run cut short", QByteArray("\xfd\x01\x02\x03\x04", 5), 0, 0},
        {"repeat past the image is cut", QByteArray("\x7c\x01\x02\x03", 4), 20, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decode(c.runs, 5, 4);
        EXPECT_EQ(d.pixels, c.pixels);
        EXPECT_EQ(d.used, c.used);
    }
}

TEST(LegacyImage, RunOf124RedFillsTheBottomRowWithAlphaZero)
{
    // The image is exactly one run wide, so the run fills a single row, and with three rows that
    // is y = 2.
    const Decoded d = decode(QByteArray("\x7c\xff\x00\x00", 4), 124, 3);
    ASSERT_EQ(d.pixels, 124);
    for (int32_t x = 0; x < 124; ++x)
        ASSERT_EQ(pixelAt(d, 124, x, 2), 0x00FF0000u) << x; // bottom row: sBGRA red, alpha 0
    EXPECT_EQ(pixelAt(d, 124, 0, 1), 0xEEEEEEEEu);       // the rows above untouched
}

TEST(LegacyImage, SignatureOfTheFirstFourBytes)
{
    // The length is passed separately because the text may contain zero bytes, at which a string
    // function would stop.
    const auto sig = [](const char *s, size_t n = 4) {
        return legacyImageSignature({reinterpret_cast<const uint8_t *>(s), n});
    };
    EXPECT_EQ(sig("WPB2"), 2);
    EXPECT_EQ(sig("WPB "), 1);
    EXPECT_EQ(sig("WPB3"), 0);
    EXPECT_EQ(sig("W\0P\0", 4), 0);
    EXPECT_EQ(sig("WPB", 3), 0);
}

struct ImportRig
{
    bool load(const QByteArray &bytes)
    {
        const QString path = dir.filePath("a.wpb");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // Closing flushes the buffered bytes, so that the load, which gets just the path, finds
        // the complete file.
        f.close();
        return LoadFromFile2(*doc.paper, nullptr, path, event);
    }
    QTemporaryDir dir;
    HeadlessDocument doc;
    TEventPacket event;
    CapturedMessages msgs;
};

TEST(LegacyImage, ImportsLayersAttributesAndEvents)
{
    LegacyImageBuilder b(4, 2);
    b.canvasColor = 0x00ABCDEF;
    b.active = 1;
    b.noAppend = false;
    b.layer(0, 255, true, LegacyImageBuilder::fill(4 * 2, 0x10, 0x20, 0x30));
    // Literals: bottom row left to right, then the top row.
    QByteArray lit("\xf7", 1);
    // 0xF7 is 247, so 255 - 247 = 8 literals follow, the whole 4 x 2 page. Pixel i has the colour
    // (i, 10i, 100 + i): the first is (0, 0, 100), or 0x000064, and the last is (7, 70, 107), or
    // 0x07466B.
    for (int i = 0; i < 8; ++i)
        lit += QByteArray(1, char(i)) + QByteArray(1, char(10 * i)) + QByteArray(1, char(100 + i));
    b.layer(3, 128, false, lit);
    b.events = LegacyImageBuilder::createEvents(4, 2);
    ImportRig r;
    ASSERT_TRUE(r.load(b.bytes()));
    TPaper &p = *r.doc.paper;
    EXPECT_EQ(p.m_paperSize, (sSize{4, 2}));
    EXPECT_EQ(p.m_canvascolor, 0x00ABCDEFu);
    ASSERT_EQ(p.getLayerCount(), 2);
    EXPECT_EQ(p.ActiveLayer(), 1);
    const CLayerData &l0 = *p.getLayerData(0);
    const CLayerData &l1 = *p.getLayerData(1);
    // The level-1 modes multiply, add and subtract are made opaque; standard keeps alpha 0.
    EXPECT_EQ(l0.imageTC->getColor(3, 0), 0xFF102030u);
    EXPECT_EQ(int(l1.mode), 3);
    EXPECT_EQ(l1.trans, 128);
    EXPECT_FALSE(l1.visible);
    EXPECT_EQ(l1.imageTC->getColor(0, 1), 0x00000064u); // first pixel: bottom left
    EXPECT_EQ(l1.imageTC->getColor(3, 0), 0x0007466Bu); // last: top right
    EXPECT_EQ(r.event.eventNum(), 2);
    // The stream has 8 bytes, and giving up the 2 of the end code leaves 6, where the next event
    // can be appended.
    EXPECT_EQ(r.event.memory().writed(), 6); // reopened over the end code
    EXPECT_FALSE(p.m_noEventAddMode);
    EXPECT_TRUE(r.msgs.warnings.isEmpty());
}

TEST(LegacyImage, NoImageFlagGivesAnEmptyDocumentButLoadsTheEvents)
{
    LegacyImageBuilder b(30, 20);
    b.noImage = true;
    b.noAppend = true;
    b.events = LegacyImageBuilder::createEvents(30, 20);
    ImportRig r;
    // False does not mean refused here: the paper already has the new size and one layer, and the
    // events are loaded.
    EXPECT_FALSE(r.load(b.bytes()));
    EXPECT_EQ(r.doc.paper->m_paperSize, (sSize{30, 20}));
    EXPECT_EQ(r.doc.paper->getLayerCount(), 1);
    EXPECT_TRUE(r.doc.paper->m_noEventAddMode);
    EXPECT_EQ(r.event.eventNum(), 2);
}

TEST(LegacyImage, BrokenEventsKeepTheImageAndBlockAppending)
{
    LegacyImageBuilder b(2, 2);
    b.layer(3, 255, true, LegacyImageBuilder::fill(4, 1, 2, 3));
    b.events = QByteArray("\x11\x01\x00\xff\xff", 5); // begins with 273
    ImportRig r;
    // Damaged events alone do not fail the load. The layers stay, nothing of the stream is kept,
    // and appending is switched off with a warning.
    EXPECT_TRUE(r.load(b.bytes()));
    EXPECT_EQ(r.doc.paper->getLayerCount(), 1);
    EXPECT_TRUE(r.doc.paper->m_noEventAddMode);
    EXPECT_EQ(r.event.memory().writed(), 0);
    EXPECT_EQ(r.msgs.warnings,
              QStringList{QStringLiteral("イベントデータ部が壊れています! イベント出力は無効です...")});
}

TEST(LegacyImage, RefusedFilesLeaveTheDocument)
{
    struct Case
    {
        const char *name;
        std::function<QByteArray()> make;
    };
    // Returns a new valid 3 x 2 builder on each call, so every case below that starts from it
    // differs from a good file in one respect.
    const auto good = [] {
        LegacyImageBuilder b(3, 2);
        b.layer(0, 255, true, LegacyImageBuilder::fill(6, 9, 9, 9));
        return b;
    };
    // "n past the end" leaves 3 of the 4 run bytes that the layer announces, "short runs" covers 5
    // of 6 pixels, and 30 bytes are one less than the header needs. In the UTF-16 case the literal
    // is split before the 2, since "\02" would be read as one octal escape.
    const Case cases[] = {
        {"WPB3", [&] { QByteArray x = good().bytes(); x[3] = '3'; return x; }},
        {"UTF-16 magic",
         [&] { return QByteArray("W\0P\0B\0" "2\0", 8) + good().bytes().mid(4); }},
        {"width 0", [&] { auto b = good(); b.width = 0; return b.bytes(); }},
        {"width 10001", [&] { auto b = good(); b.width = 10001; return b.bytes(); }},
        {"mode 22",
         [&] {
             LegacyImageBuilder b(3, 2);
             b.layer(22, 255, true, LegacyImageBuilder::fill(6, 9, 9, 9));
             return b.bytes();
         }},
        {"n past the end", [&] { QByteArray x = good().bytes(); x.chop(1); return x; }},
        {"short runs",
         [&] {
             LegacyImageBuilder b(3, 2);
             b.layer(0, 255, true, LegacyImageBuilder::fill(5, 9, 9, 9));
             return b.bytes();
         }},
        {"second layer missing",
         [&] { auto b = good(); b.highestOverride = 1; return b.bytes(); }},
        {"events past the end",
         [&] { auto b = good(); b.eventSizeOverride = 10; return b.bytes(); }},
        {"short header", [&] { return good().bytes().left(30); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ImportRig r;
        // Size, canvas colour and layer count differ from those in the files, so even a partly
        // applied import would change the dump.
        ASSERT_TRUE(setupHeadlessPaper(*r.doc.paper, {7, 5}, 0x123456, 2));
        const QString before = dumpPaperState(*r.doc.paper);
        EXPECT_FALSE(r.load(c.make()));
        EXPECT_EQ(dumpPaperState(*r.doc.paper), before);
        EXPECT_EQ(r.msgs.warnings, QStringList{QStringLiteral("未知の形式です！")});
    }
}

// The header promises its layers (count, each one's run bytes that fill the page) and its event
// bytes: a file cut anywhere short of them is refused whole, the document left as it was.
TEST(LegacyImage, AFileCutAnywhereIsRefusedWhole)
{
    LegacyImageBuilder b(3, 2);
    b.layer(0, 255, true, LegacyImageBuilder::fill(6, 9, 9, 9));
    // Two runs, of 2 and 4 pixels, so that some cuts fall exactly between the runs of a layer.
    b.layer(1, 128, true, LegacyImageBuilder::fill(2, 1, 2, 3) + LegacyImageBuilder::fill(4, 4, 5, 6));
    b.events = LegacyImageBuilder::createEvents(3, 2);
    const QByteArray whole = b.bytes();
    {
        // The uncut file has to load first, otherwise the refusals below would prove nothing about
        // the cutting.
        ImportRig r;
        ASSERT_TRUE(r.load(whole));
    }
    // Starts with an empty file and ends one byte short of the full 73. From 65 on both layers are
    // complete, so those files are refused for their missing event bytes alone.
    for (qsizetype cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(testing::Message() << "cut at " << cut);
        ImportRig r;
        ASSERT_TRUE(setupHeadlessPaper(*r.doc.paper, {7, 5}, 0x123456, 2));
        const QString before = dumpPaperState(*r.doc.paper);
        EXPECT_FALSE(r.load(whole.left(cut)));
        EXPECT_EQ(dumpPaperState(*r.doc.paper), before);
        EXPECT_EQ(r.event.memory().writed(), 0);
        EXPECT_EQ(r.msgs.warnings, QStringList{QStringLiteral("未知の形式です！")});
    }
}

TEST(LegacyImage, OlderLayoutIsNotRead)
{
    HeadlessDocument doc;
    CapturedMessages msgs;
    // This is the entry for the older layout, not LoadFromFile2. It answers false with a warning,
    // and the test does not create a file for it.
    EXPECT_FALSE(LoadFromFile(*doc.paper, nullptr, QStringLiteral("x.wpb")));
    EXPECT_EQ(msgs.warnings, QStringList{QStringLiteral("not implemented!")});
}

} // namespace
