// Version-1.1 streams of the corpus (tests/data/events/v11/) replayed on a document: the merge of
// the visible layers followed by a stroke that copies its box back from the work image, the size
// changes and turns, and records the replay refuses. Every expected value is worked by hand from
// the streams' records.
#include "document/events/legacy_event_stream.h"
#include "document/events/legacy_replay.h"
#include "document/paper/layer_data.h"
#include "../stroke/stroke_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

using namespace legacy_event;

QString corpus(const char *name)
{
    return QStringLiteral(KAVRIN_TEST_DATA "/events/v11/") + QString::fromLatin1(name);
}

// An empty document replaying a corpus stream as the document window does: the oldest drawing
// procedure, a replay stroke of its own, one instruction a step; the stream's first record makes
// the canvas.
struct V11Replay
{
    V11Replay()
    {
        ready = doc.paper != nullptr;
        setCurrentDrawWindow(&doc.owner);
        doc.owner.eventPlaying = true;
        if (ready)
            setDrawProcLevel1(paper());
    }
    ~V11Replay()
    {
        doc.owner.eventPlaying = false;
        setCurrentDrawWindow(nullptr);
        initStrokePixelProcs();
    }
    V11Replay(const V11Replay &) = delete;
    V11Replay &operator=(const V11Replay &) = delete;
    TPaper &paper() { return *doc.paper; }
    bool load(const char *name)
    {
        TEventChecker check;
        return event.LoadFromFile(corpus(name), check);
    }
    bool step()
    {
        return EventAnalyze(paper(), &doc.flow(), event, replayStroke, &doc.owner, refresh, inst);
    }
    // Steps until the stream ends or a step refuses; the steps taken.
    int playToEnd(const std::function<void()> &afterStep = {})
    {
        int steps = 0;
        for (bool goOn = true; goOn && steps < 1000; ++steps) {
            goOn = step();
            if (afterStep)
                afterStep();
        }
        return steps;
    }
    uint32_t rgbAt(int32_t x, int32_t y)
    {
        return paper().getLayerData(0)->imageTC->getColor(x, y) & 0xFFFFFFu;
    }

    TStroke mainStroke{5};
    CPenRender render4{&mainStroke};
    CPenRender5 render5{&mainStroke};
    ScopedPaperAppHooks hooks{&mainStroke, &render4, &render5, nullptr, nullptr};
    HeadlessDocument doc;
    bool ready = false;
    TStroke replayStroke{1};
    TEventPacket event;
    bool refresh = false;
    uint16_t inst = 0;
};

// Distance from p to the segment a-b.
double segmentDistance(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax, dy = by - ay;
    const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Each stream: a 40 x 30 canvas whose first layer multiplies; a second multiply layer on top
// with a box at (20, 2, 16 x 8) made opaque (295) and coloured 0x204080 (296, alpha kept); the
// bottom layer filled white (293, which leaves the work image holding the bottom layer); the two
// merged (258) into layer 0, pair by pair over the multiply's neutral white: 0x204080 in the box
// (white times the colour), white elsewhere; then one stroke of width 2 on layer 0 through
// (2, 2), (20, 15), (38, 28), whose box covers the coloured box. Pixels more than 6 away from the
// stroke's path keep the merged picture, alpha included: a stroke that put the work image's
// pre-merge pixels back would turn the box white again.
TEST(V11Replay, AStrokeAfterTheMergeKeepsTheMergedPixels)
{
    for (const char *file :
         {"merge-then-watercolour.wpe", "merge-then-blur.wpe", "merge-then-erase.wpe"}) {
        SCOPED_TRACE(file);
        V11Replay r;
        ASSERT_TRUE(r.ready);
        ASSERT_TRUE(r.load(file));
        std::vector<uint32_t> merged;
        r.playToEnd([&] {
            if (r.inst == kLayerMerge && merged.empty())
                merged = stroke_test::layerPixels(r.paper(), 0);
        });
        EXPECT_EQ(r.inst, kEnd);
        EXPECT_TRUE(r.event.playError().isEmpty());
        ASSERT_EQ(r.paper().getLayerCount(), 1);
        ASSERT_EQ(merged.size(), 40u * 30u);
        const std::vector<uint32_t> now = stroke_test::layerPixels(r.paper(), 0);
        int far = 0, wrong = 0;
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                const double d = std::min(segmentDistance(x, y, 2, 2, 20, 15),
                                          segmentDistance(x, y, 20, 15, 38, 28));
                if (d <= 6)
                    continue;
                ++far;
                const bool inBox = x >= 20 && x < 36 && y >= 2 && y < 10;
                const size_t i = size_t(y * 40 + x);
                EXPECT_EQ(merged[i] & 0xFFFFFFu, inBox ? 0x204080u : 0xFFFFFFu) << x << "," << y;
                if (now[i] != merged[i])
                    ++wrong;
            }
        EXPECT_GT(far, 400);
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(r.rgbAt(28, 5), 0x204080u);
        EXPECT_EQ(r.rgbAt(5, 25), 0xFFFFFFu);
    }
}

// 512 40 x 30, 514 to 50 x 30, 515 to 20 x 15, 516 and 517 turns, 518 and 519 undo discards,
// 513 a paper colour, 528 a flip: the size after each step.
TEST(V11Replay, SizeChangesAndTurnsFollowTheirRecords)
{
    V11Replay r;
    ASSERT_TRUE(r.ready);
    ASSERT_TRUE(r.load("sizes-and-turns.wpe"));
    std::vector<std::pair<uint16_t, sSize>> seen;
    r.playToEnd([&] { seen.push_back({r.inst, r.paper().m_paperSize}); });
    const std::vector<std::pair<uint16_t, sSize>> expected = {
        {kEditCreate, {40, 30}},    {kEditResize, {50, 30}},     {kEditReso, {20, 15}},
        {kEditRotRight, {15, 20}},  {kEditRotLeft, {20, 15}},    {kEditUndoDispose, {20, 15}},
        {kEditUndoDisposeIndex, {20, 15}}, {kEditPC, {20, 15}}, {kEditUpsideDown, {20, 15}},
        {kEnd, {20, 15}},
    };
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(r.event.playError().isEmpty());
    EXPECT_EQ(r.paper().m_canvascolor & 0xFFFFFFu, 0x010203u);
}

// A refused record ends the replay as a failure that names it; the records after it never play.
TEST(V11Replay, ARefusedRecordIsAFailureThatNamesItNotAnEnd)
{
    struct Case
    {
        const char *file;
        const char *named; // the offset and code of the refused record
    };
    const Case cases[] = {
        {"refused-delete.wpe", "offset 11: record 257"},
        {"refused-stroke.wpe", "offset 6: record 3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        V11Replay r;
        ASSERT_TRUE(r.ready);
        ASSERT_TRUE(r.load(c.file));
        r.playToEnd();
        EXPECT_TRUE(r.event.playError().contains(QString::fromLatin1(c.named)))
            << r.event.playError().toStdString();
        EXPECT_TRUE(r.event.playError().contains(QStringLiteral("refused")));
        EXPECT_NE(r.paper().m_canvascolor & 0xFFFFFFu, 0x040506u);
        EXPECT_EQ(r.paper().getLayerCount(), 1);
        // The next step of a stream is a new one: the refusal does not stay.
        r.event.memory().First();
        EXPECT_TRUE(r.step());
        EXPECT_TRUE(r.event.playError().isEmpty());
    }
}

} // namespace
