/*
 * Checks pasting an image as a new layer or into an existing one, with and without the header a
 * copied layer brings along. The plain rules come first: the size a pasted layer gets and the
 * attributes it takes over. Then whole pastes run on a headless document, and their recorded
 * stream is replayed and compared with the live result, or the step is undone and redone. The
 * memory tests cut off block memory or stream segments part-way and require the document and the
 * stream position to be as before. The last test writes an image packet by hand and plays it into
 * a second document.
 */
#include "document/edit/pasting.h"

#include "core/image/canvas.h"
#include "document/edit/layer_undo.h"
#include "document/undo/undo_fixtures.h"
#include "document/undo/undo_manager.h"
#include "image_ops_fixtures.h"
#include "support/block_memory.h"
#include "support/captured_messages.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using undo_test::ScopedUndoMax;

// The generator is seeded and the pixels are filled in a fixed order, so the same size and seed
// give the same picture each time; alpha is random too.
std::unique_ptr<TMTC> pastedImage(int32_t w, int32_t h, uint32_t seed)
{
    auto tc = std::make_unique<TMTC>(w, h);
    std::mt19937 rng(seed);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            tc->seek32(x, y)->all = uint32_t(rng());
    return tc;
}

// The view position fits the sizes: an image of 60 by 35 on the 40 by 30 paper leaves room for
// 0..20 across and 0..5 down, so {7, 2} needs no correction.
SOlyHeader copiedHeader(uint16_t flags)
{
    SOlyHeader h;
    h.flags = flags;
    h.mode = uint8_t(TLayerMode::LM_SCR);
    h.trans = 99;
    h.imgSize = {60, 35};
    h.viewPos = {7, 2};
    h.bgCol = 0x00ABCDEF;
    return h;
}

TEST(PasteOps, LayerSizeRule)
{
    struct SCase
    {
        const char *name;
        sSize image;
        bool header;
        uint16_t flags;
        sSize imgSize;
        sPos viewPos;
        bool ok;
        sSize expected;
    };
    // Each side is the larger of the image and the paper plus the view position, a negative
    // position counting as 0. With kOlyClipboardSize the header's size stands for the image's:
    // "clipboard size" gives max(60, 40 + 5) = 60 by max(10, 30 + 3) = 33. A sum that leaves 32
    // bits, or a side of 10001, is refused.
    const SCase cases[] = {
        {"larger", {50, 20}, false, 0, {}, {}, true, {50, 30}},
        {"smaller", {10, 10}, false, 0, {}, {}, true, {40, 30}},
        {"clipboard size", {10, 10}, true, kOlyClipboardSize, {60, 10}, {5, 3}, true, {60, 33}},
        {"view added", {10, 10}, true, 0, {}, {5, 3}, true, {45, 33}},
        {"negative view", {10, 10}, true, 0, {}, {-7, -9}, true, {40, 30}},
        {"past 32 bits", {10, 10}, true, 0, {}, {INT32_MAX, 0}, false, {}},
        {"past the largest paper", {10, 10}, true, kOlyClipboardSize, {10001, 5}, {}, false, {}},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        SOlyHeader h;
        h.flags = c.flags;
        h.imgSize = c.imgSize;
        h.viewPos = c.viewPos;
        sSize size{-1, -1};
        EXPECT_EQ(pasteLayerSize(c.image, kOpsPaper, c.header ? &h : nullptr, size), c.ok);
        if (c.ok) {
            EXPECT_EQ(size, c.expected);
        }
    }
}

TEST(PasteOps, AttributesOfACopiedLayerAreApplied)
{
    CLayerData ld(0, false);
    ASSERT_TRUE(ld.createLayer(60, 35, TLayerMode::LM_STD));
    ld.viewSize = kOpsPaper;
    SOlyHeader h = copiedHeader(kOlyVisible | kOlyProtected);
    h.mode = 40; // beyond the blend modes
    h.groupLevel = 3;
    h.viewPos = {50, 1}; // past the image: corrected
    const QString title = QStringLiteral("線画");
    applyLayerAttr(ld, h, &title);
    // Mode 40 ends up as LM_PINLIGHT, and the header's group level 3 is not taken over: the
    // layer's level is 0 below.
    EXPECT_EQ(ld.mode, TLayerMode::LM_PINLIGHT);
    EXPECT_EQ(ld.trans, 99);
    EXPECT_TRUE(ld.visible);
    EXPECT_TRUE(ld.maskProtected);
    EXPECT_EQ(ld.title, title);
    // The furthest view across is image width less view width, 60 - 40 = 20, so 50 is pulled back
    // to 20 while 1 is within range and stays.
    EXPECT_EQ(ld.viewPos, (sPos{20, 1}));
    EXPECT_EQ(ld.groupLevel, 0);
    // A read left of the image answers the background colour, which shows that the header's bgCol
    // reached the image.
    EXPECT_EQ(ld.imageTC->getColor2(-1, 0), 0x00ABCDEFu);
    applyLayerAttr(ld, copiedHeader(0), nullptr);
    EXPECT_FALSE(ld.visible);
    EXPECT_EQ(ld.title, title); // no title given: kept
}

TEST(PasteOpsLiveReplay, PastesReplayToTheLiveDocument)
{
    ScopedUndoMax undoMax(20);
    LiveReplayApp app;
    using Op = std::function<bool(TPaper &, uint32_t)>;
    const QString name = QStringLiteral("コピー");
    const std::vector<std::pair<const char *, Op>> ops = {
        {"new larger", [](TPaper &p, uint32_t s) {
             return eventPasteNewLayer(p, nullptr, *pastedImage(55, 12, s), nullptr, nullptr, true);
         }},
        {"new smaller", [](TPaper &p, uint32_t s) {
             return eventPasteNewLayer(p, nullptr, *pastedImage(9, 7, s), nullptr, nullptr, true);
         }},
        {"new with header", [&](TPaper &p, uint32_t s) {
             const SOlyHeader h = copiedHeader(kOlyVisible | kOlyClipboardSize);
             return eventPasteNewLayer(p, nullptr, *pastedImage(60, 35, s), &h, &name, true);
         }},
        {"new with old header", [&](TPaper &p, uint32_t s) {
             // Without kOlyClipboardSize the 60 by 35 in the header does not count: the size rule
             // gives max(20, 40 + 7) = 47 by max(40, 30 + 2) = 40.
             const SOlyHeader h = copiedHeader(kOlyProtected);
             return eventPasteNewLayer(p, nullptr, *pastedImage(20, 40, s), &h, &name, true);
         }},
        {"into layer", [](TPaper &p, uint32_t s) {
             return eventLayerPaste(p, nullptr, 0, *pastedImage(80, 10, s), nullptr, nullptr, true);
         }},
        {"into layer with header", [&](TPaper &p, uint32_t s) {
             const SOlyHeader h = copiedHeader(kOlyVisible);
             return eventLayerPaste(p, nullptr, 1, *pastedImage(33, 44, s), &h, &name, true);
         }},
        {"new, older form", [](TPaper &p, uint32_t s) {
             return eventPasteNewLayerA(p, nullptr, *pastedImage(14, 31, s), nullptr, nullptr,
                                        true);
         }},
        {"into layer, older form", [](TPaper &p, uint32_t s) {
             return eventLayerPasteA(p, nullptr, 2, *pastedImage(5, 5, s), nullptr, nullptr, true);
         }},
    };
    for (const auto &[label, op] : ops) {
        SCOPED_TRACE(label);
        for (uint32_t seed = 1; seed <= 2; ++seed)
            expectLiveEqualsReplay(opsStartPlain, op, seed);
    }
}

TEST(PasteOps, NewLayersAreSizedPlacedAndGroupedByTheRules)
{
    LiveReplayApp app;
    HeadlessDocument doc;
    TPaper &paper = *doc.paper;
    ASSERT_TRUE(opsStartPlain(paper, 1));
    paper.getLayerData(1)->groupLevel = 2; // the active layer is a group member
    auto big = pastedImage(55, 12, 4);
    ASSERT_TRUE(eventPasteNewLayer(paper, nullptr, *big, nullptr, nullptr, false));
    ASSERT_EQ(paper.getLayerCount(), 4);
    EXPECT_EQ(paper.ActiveLayer(), 2);
    const CLayerData &a = *paper.getLayerData(2);
    // The width comes from the image (55 over 40) and the height from the paper (30 over 12), so
    // the rows from 12 down have no pasted pixels.
    EXPECT_EQ(a.imageTC->FPSZ(), (sSize{55, 30}));
    EXPECT_EQ(a.viewPos, (sPos{0, 0}));
    EXPECT_EQ(a.groupLevel, 0);
    EXPECT_EQ(a.imageTC->getColor(54, 11), big->getColor(54, 11));
    EXPECT_EQ(a.imageTC->getColor(54, 12) >> 24, 0u); // below the image: transparent

    auto small = pastedImage(6, 5, 5);
    // Pasting into a layer does not resize it, unlike pasting as a new one: the 80 by 40 picture
    // is cut to the layer's 55 by 30.
    ASSERT_TRUE(eventLayerPaste(paper, nullptr, 2, *pastedImage(80, 40, 6), nullptr, nullptr,
                                false));
    EXPECT_EQ(paper.getLayerData(2)->imageTC->FPSZ(), (sSize{55, 30})); // only the part that fits
    ASSERT_TRUE(eventPasteNewLayer(paper, nullptr, *small, nullptr, nullptr, false));
    EXPECT_EQ(paper.getLayerData(3)->imageTC->FPSZ(), kOpsPaper);

    // A copied layer comes back with its attributes.
    const SOlyHeader h = copiedHeader(kOlyProtected | kOlyClipboardSize);
    const QString title = QStringLiteral("影");
    ASSERT_TRUE(eventPasteNewLayer(paper, nullptr, *pastedImage(60, 35, 7), &h, &title, false));
    const CLayerData &c = *paper.getLayerData(paper.ActiveLayer());
    EXPECT_EQ(c.mode, TLayerMode::LM_SCR);
    EXPECT_EQ(c.trans, 99);
    EXPECT_FALSE(c.visible);
    EXPECT_TRUE(c.maskProtected);
    EXPECT_EQ(c.title, title);
    EXPECT_EQ(c.viewPos, (sPos{7, 2}));
    EXPECT_EQ(c.imageTC->FPSZ(), (sSize{60, 35}));

    // Four layers after the first paste and two more since make indices 0 to 5 valid; 9 and -1 lie
    // on either side of them.
    EXPECT_FALSE(eventLayerPaste(paper, nullptr, 9, *small, nullptr, nullptr, false));
    EXPECT_FALSE(eventLayerPaste(paper, nullptr, -1, *small, nullptr, nullptr, false));
}

TEST(PasteOpsUndoRedo, UndoRemovesThePastedLayerAndReactivatesTheOldOne)
{
    ScopedUndoMax undoMax(20);
    LiveReplayApp app;
    HeadlessDocument doc;
    TPaper &paper = *doc.paper;
    ASSERT_TRUE(opsStartPlain(paper, 2));
    // The address is kept as well as the pixels: after both undos the bottom layer must be the
    // same object, not an equal copy.
    const CLayerData *bottom = paper.getLayerData(0);
    const auto bottomPixels = layerPixels(*bottom);
    const int32_t names = paper.layerMngr().getTotalNum();
    ASSERT_TRUE(eventPasteNewLayer(paper, nullptr, *pastedImage(20, 20, 1), nullptr, nullptr, true));
    ASSERT_TRUE(eventLayerPaste(paper, nullptr, 0, *pastedImage(30, 30, 2), nullptr, nullptr, true));
    const auto pasted = layerPixels(*paper.getLayerData(0));
    int32_t idx = 0;
    sRect r;
    // Undo runs backwards, so the paste into layer 0 goes first and the new layer second; the two
    // redos below bring them back in the order they were made.
    ASSERT_TRUE(eventLayerUndo(paper, nullptr, idx, r));
    EXPECT_EQ(layerPixels(*paper.getLayerData(0)), bottomPixels);
    ASSERT_TRUE(eventLayerUndo(paper, nullptr, idx, r));
    EXPECT_EQ(paper.getLayerCount(), 3);
    EXPECT_EQ(paper.ActiveLayer(), 1);
    EXPECT_EQ(paper.getLayerData(0), bottom);
    // The default name the pasted layer took is given back: the next new layer is named as a
    // replay of the stream without the paste names it.
    EXPECT_EQ(paper.layerMngr().getTotalNum(), names);
    ASSERT_TRUE(eventLayerRedo(paper, nullptr, idx, r));
    ASSERT_TRUE(eventLayerRedo(paper, nullptr, idx, r));
    EXPECT_EQ(paper.getLayerCount(), 4);
    EXPECT_EQ(paper.layerMngr().getTotalNum(), names + 1);
    EXPECT_EQ(layerPixels(*paper.getLayerData(0)), pasted);
}

TEST(PasteOpsOutOfMemory, FailedPastesLeaveDocumentAndStreamAsTheyWere)
{
    ScopedUndoMax undoMax(20);
    using Step = std::function<bool(TPaper &)>;
    const std::vector<std::pair<const char *, Step>> steps = {
        {"new layer", [](TPaper &p) {
             return eventPasteNewLayer(p, nullptr, *pastedImage(70, 40, 3), nullptr, nullptr, true);
         }},
        {"into layer", [](TPaper &p) {
             return eventLayerPaste(p, nullptr, 2, *pastedImage(70, 40, 3), nullptr, nullptr, true);
         }},
    };
    for (const auto &[name, step] : steps) {
        SCOPED_TRACE(name);
        bool done = false;
        int n = 0;
        // Every limit gets a fresh document, so one failure cannot colour the next. The loop still
        // adds 1 after the run that succeeds: success under limit 0 would leave n at 1, so the
        // final n > 1 demands at least one failure. If none of the 300 limits suffices, done stays
        // false and fails the test.
        for (; !done && n < 300; ++n) {
            LiveReplayApp app;
            HeadlessDocument doc;
            TPaper &paper = *doc.paper;
            ASSERT_TRUE(opsStartPlain(paper, 9));
            // The target holds no block memory yet, so the paste has to commit some.
            CBlockVMTC &target = *paper.getLayerData(2)->imageTC;
            ASSERT_TRUE(target.PixelFill(0x00FFFFFF));
            target.shrinkMemory();
            const QString before = dumpPaperState(paper);
            const uint32_t stream = paper.eventMngr().topEventPos;
            {
                // The limit covers the step alone; it ends with this block, before the document is
                // dumped and compared.
                ScopedBlockMemoryLimit limit(n);
                done = step(paper);
            }
            if (!done) {
                EXPECT_EQ(dumpPaperState(paper).toStdString(), before.toStdString());
                EXPECT_EQ(paper.eventMngr().topEventPos, stream);
            }
        }
        EXPECT_TRUE(done);
        EXPECT_GT(n, 1);
    }
}

// A segment allocator that gives gSegmentsLeft more segments, then runs short.
int gSegmentsLeft = 0;
bool segmentsRunningOut(MemPtr &p, size_t size)
{
    // The count drops on refusals too: with 1 left the first call allocates, the second sees 0 and
    // fails, and later calls see negative numbers and keep failing until the count is set again.
    return gSegmentsLeft-- > 0 && tryGetMem(p, size);
}

// A paste of a print-size picture as a new layer: its image packet needs hundreds of the
// stream's segments, and memory runs out part way. The paste is refused, the warning noted, the
// segments it took given back, and the recording goes on: the next paste is recorded and the
// whole stream replays to the live document.
TEST(PasteOpsOutOfMemory, APageSizedPacketMemoryRefusesRefusesThePasteAndRecordingGoesOn)
{
    ScopedUndoMax undoMax(20);
    LiveReplayApp app;
    CapturedMessages boxes(false, CapturedMessages::eMemoryWarnings::deferred);
    const auto page = pastedImage(2480, 3508, 4);
    expectLiveEqualsReplay(opsStartPlain, [&](TPaper &paper, uint32_t) {
        CEventMngr &ev = paper.eventMngr();
        const QString before = dumpPaperState(paper);
        const uint32_t top = ev.topEventPos, segments = ev.segmentCount();
        // Set right before the paste, so that segments taken while the document was started do not
        // use up the count.
        gSegmentsLeft = 200; // of the 530 the picture needs
        const fptrEventSegAlloc prev = setEventSegmentAllocator(segmentsRunningOut);
        const bool pasted = eventPasteNewLayer(paper, nullptr, *page, nullptr, nullptr, true);
        // The former allocator must be back before the second paste below, which would otherwise
        // find the count spent and be refused as well.
        setEventSegmentAllocator(prev);
        EXPECT_FALSE(pasted);
        EXPECT_EQ(dumpPaperState(paper).toStdString(), before.toStdString());
        EXPECT_EQ(ev.topEventPos, top);
        EXPECT_EQ(ev.segmentCount(), segments);
        EXPECT_TRUE(ev.isRecording());
        EXPECT_TRUE(boxes.warnings.isEmpty()); // noted, not shown where memory failed
        EXPECT_TRUE(memoryWarningPending());
        flushMemoryWarning();
        EXPECT_EQ(boxes.warnings, QStringList{QStringLiteral("メモリ不足のため実行できませんでした！")});
        // ASSERT macros cannot be used in a lambda that returns a value, so the conditions the
        // rest depends on are repeated in the result: the second paste runs only if the first was
        // refused and recording is still on.
        return !pasted && ev.isRecording() &&
               eventPasteNewLayer(paper, nullptr, *pastedImage(20, 20, 5), nullptr, nullptr, true);
    });
}

} // namespace

namespace {

// Image packets 2 and 5 start a document from an image: layer idx takes the image's size first
// when it differs (a new layer at the bottom in place of the old bottom one).
TEST(PasteOpsLiveReplay, ImagePacketsThatStartADocumentFitTheFirstLayer)
{
    ScopedUndoMax undoMax(20);
    LiveReplayApp app;
    for (const uint8_t code : {uint8_t(2), uint8_t(5)}) {
        SCOPED_TRACE(int(code));
        // Both documents start from the same layers; one only supplies the stream, the other plays
        // it.
        HeadlessDocument rec, play;
        ASSERT_TRUE(opsStartPlain(*rec.paper, 1));
        ASSERT_TRUE(opsStartPlain(*play.paper, 1));
        CEventMngr &ev = rec.paper->eventMngr();
        ASSERT_TRUE(ev.startRecording(appMainStroke(), appMainToneMngrFor(rec.paper.get()), 64, 64));
        const auto img = pastedImage(30, 20, 8);
        // This records the packet without pasting anything into the recording document, so the
        // results are checked on the playing one against img itself.
        ASSERT_TRUE(ev.pushEventImage(0, *img, nullptr, nullptr, code));
        std::vector<uint8_t> bytes(ev.topEventPos);
        ev.readDataEx(0, bytes.data(), ev.topEventPos);
        CEventMngr &evB = play.paper->eventMngr();
        ASSERT_TRUE(evB.restart());
        ASSERT_EQ(evB.writeDataEx(bytes.data(), uint32_t(bytes.size())), bytes.size());
        // The playing side is told how many bytes and events were copied over, both taken from the
        // recording.
        evB.setupPlayPos(uint32_t(bytes.size()), ev.eventCnt);
        ASSERT_TRUE(live_replay::playAll(play, false));
        // Three layers before and after: the resized bottom layer takes the old one's place
        // instead of being added to the list.
        ASSERT_EQ(play.paper->getLayerCount(), 3);
        const CLayerData &ld = *play.paper->getLayerData(0);
        EXPECT_EQ(ld.imageTC->FPSZ(), (sSize{30, 20}));
        EXPECT_EQ(ld.imageTC->getColor(29, 19), img->getColor(29, 19));
        // The layer above keeps its title, so the exchange at the bottom has not shifted the
        // others.
        EXPECT_EQ(play.paper->getLayerData(1)->title, QStringLiteral("はみ出し"));
    }
}

} // namespace
