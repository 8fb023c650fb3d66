// Live == replay for the brushes whose dabs read the image they paint (watercolour pick-up and
// samples, blur, spread and finger tip, alpha painting) beside the plain ones: strokes drawn
// live with effects above 0 and varied pressure, then their recording replayed paced (a point a
// step) and unpaced (a packet a step, its dabs held and put together) on one and on eight work
// threads. Every replay must leave the live document, and record the same bytes again; undoing
// the strokes gives the start back and redoing them the live end.
#include "core/tiles/work_threads.h"
#include "document/paper/layer_data.h"
#include "document/stroke/paper_stroke.h"
#include "document/undo/undo_fixtures.h"
#include "document/view/composition.h"
#include "support/live_replay.h"

#include <gtest/gtest.h>

#include <random>
#include <span>
#include <string>
#include <vector>

namespace {

constexpr sSize kReadingSide{88, 64};

// Two layers of varied colour and alpha (some pixels clear), so that a brush that samples what
// lies under it picks up something different at every dab.
bool readingStart(TPaper &paper, uint32_t)
{
    if (!setupHeadlessPaper(paper, kReadingSide, 0xFFFFFF, 2) || !startPaintModeQZ5(paper))
        return false;
    for (int32_t l = 0; l < 2; ++l) {
        CBlockVMTC &img = *paper.getLayerData(l)->imageTC;
        for (int32_t y = 0; y < kReadingSide.y; ++y)
            for (int32_t x = 0; x < kReadingSide.x; ++x) {
                const uint32_t h = uint32_t(x * 73 + y * 151 + l * 29) * 2654435761u;
                const uint32_t a = (x / 11 + y / 9 + l) % 4 == 0 ? 0 : 0x40 + ((h >> 24) & 0xBF);
                img.setPixel(x, y, (a << 24) | (h & 0xFFFFFF));
            }
    }
    UpdateVRAM(paper, false, true);
    return true;
}

struct ReadingBrush
{
    const char *name;
    ePaintLevel level;
    ePenRenderMode mode; // levels 4 and 5
    uint8_t renderType;  // levels 4 and 5
    TDrawMode drawMode;  // levels 1 and 2
    bool imageNib;
};

// The brush of the case with effects and sizes drawn from rng (every effect above 0).
void setReadingBrush(LiveReplayApp &app, const ReadingBrush &b, std::mt19937 &rng)
{
    SPenParam prm;
    // Narrow and broad nibs: a broad watercolour's dabs are held by a fast replay, a narrow one's
    // are put at once.
    initPenParam(prm, float(3 + rng() % 22));
    // Flat nibs at an angle are drawn by columns or rows; round ones by rows.
    if (rng() % 2 != 0) {
        prm.flatRate = int32_t(300 + rng() % 700);
        prm.degree = int32_t(rng() % 3600);
    }
    app.render4.changePenParam(prm);
    app.render5.changePenParam(prm);
    SPenRenderAttr attr;
    initPenRenderAttr(attr);
    attr.renderMode = b.mode;
    attr.renderType = b.renderType;
    for (int k = 0; k < 3; ++k)
        penRenderAttrSetEffect(attr, k, uint16_t(1 + rng() % 100));
    // The reach of the dab colour in diameters: short, so that it is not all mixed in at once.
    penRenderAttrSetEffect(attr, 2, uint16_t(1 + rng() % 6));
    app.render4.changeRenderAttr(attr, 7);
    app.render5.changeRenderAttr(attr, 7);
    TStroke &st = app.stroke;
    st.SetDrawColor(0xFF000000u | rng());
    st.SetPenWidth(float(2 + rng() % 14));
    st.SetPenMin(float(rng() % 100));
    st.m_opaque = float(30 + rng() % 71) / 100.0f;
    st.SetPenIfSize(rng() % 2 != 0);
    st.SetPenIfTrans(rng() % 2 != 0);
    st.SetDrawMode(b.drawMode);
    st.m_penEffect = float(1 + rng() % 100);
    st.m_penSpacing = float(5 + rng() % 40) / 50.0f;
    st.m_bUseTone = st.m_bUseGradation = false;
    if (b.imageNib) {
        TChannel img(int32_t(6 + rng() % 10), int32_t(6 + rng() % 10));
        for (int32_t y = 0; y < img.height(); ++y)
            for (int32_t x = 0; x < img.width(); ++x)
                *img.seek8(x, y) = uint8_t(rng() | 0x20);
        app.nib.setImage(img, true);
        app.nib.enable = true;
        // As the tool window sets an image nib: the method's flatness and angle, its own zoom.
        const int32_t zoomRadius = app.nib.penParam.radius;
        app.nib.penParam = prm;
        app.nib.penParam.radius = zoomRadius;
    } else {
        app.nib.clearImage();
    }
    app.render4.setPenShapeObj(&app.nib, false, false, false);
    app.render5.setPenShapeObj(&app.nib, false, false, false);
}

// One stroke of n points of varied pressure at the level, as the document window drives it.
bool readingStroke(TPaper &paper, ePaintLevel level, int n, std::mt19937 &rng)
{
    if (!switchPaintLevel(paper, level))
        return false;
    TFlowImage &flow = *paper.getActiveFlow();
    TStroke &st = *paper.getActiveStroke();
    const float x0 = float(rng() % 880) / 10.0f, y0 = float(rng() % 640) / 10.0f;
    const float dx = float(int(rng() % 41) - 20) / 10.0f, dy = float(int(rng() % 41) - 20) / 10.0f;
    auto at = [&](int i, float &x, float &y, float &p) {
        x = x0 + dx * float(i) + float(rng() % 20) / 10.0f;
        y = y0 + dy * float(i) + float(rng() % 20) / 10.0f;
        p = float(15 + rng() % 86) / 100.0f;
    };
    float x, y, p;
    at(0, x, y, p);
    const bool v5 = level == ePaintLevel::PAINT_LEVEL_qZ5, v4 = level == ePaintLevel::PAINT_LEVEL_qZ4;
    if (!(v5   ? eventStrokeBegin5(paper, flow, st, x, y, p, true)
          : v4 ? eventStrokeBegin4(paper, flow, st, x, y, p, true)
               : eventStrokeBegin(paper, flow, st, x, y, p, true)))
        return false;
    for (int i = 1; i < n; ++i) {
        at(i, x, y, p);
        if (v5)
            eventStrokeAdd5(paper, flow, st, x, y, p, paper.owner(), true);
        else if (v4)
            eventStrokeAdd4(paper, flow, st, x, y, p, paper.owner(), true);
        else
            EventStrokeAdd(paper, flow, st, x, y, p, paper.owner(), true);
    }
    sBox box;
    return v5   ? eventStrokeEnd5(paper, flow, st, paper.owner(), box, true)
           : v4 ? eventStrokeEnd4(paper, flow, st, paper.owner(), box, true)
                : EventStrokeEnd(paper, flow, st, paper.owner(), box, true);
}

struct ReplayWay
{
    const char *name;
    bool paced;
    int threads;
};
const ReplayWay kReplayWays[] = {
    {"paced, 1 thread", true, 1},
    {"unpaced, 1 thread", false, 1},
    {"paced, 8 threads", true, 8},
    {"unpaced, 8 threads", false, 8},
};

// The work threads back to every core however the test ends.
struct WorkThreadsSet
{
    explicit WorkThreadsSet(int n) { setWorkThreads(n); }
    ~WorkThreadsSet() { setWorkThreads(0); }
};

// The recording replayed onto a fresh start the given way, as the window's timer steps it: what differs from live (empty when
// nothing does).
std::string replayedDifference(const TPaper &live, const std::vector<uint8_t> &bytes,
                               uint32_t events, uint32_t seed, const ReplayWay &way)
{
    const WorkThreadsSet threads(way.threads);
    HeadlessDocument doc;
    if (!doc.paper || !readingStart(*doc.paper, seed))
        return "no start";
    CEventMngr &ev = doc.paper->eventMngr();
    if (!ev.restart() || ev.writeDataEx(bytes.data(), uint32_t(bytes.size())) != bytes.size())
        return "the recording could not be loaded";
    ev.setupPlayPos(uint32_t(bytes.size()), events);
    doc.owner.eventPlaying = true;
    setCurrentDrawWindow(&doc.owner);
    if (ev.beginPlaying(false) != eEvStartStat::ersOK)
        return "the replay did not begin";
    ev.setPlayWait(way.paced);
    std::string stopped;
    for (int guard = 0; guard < 1000000; ++guard) {
        if (ev.playTopPos >= ev.topEventPos && !ev.evEnbStat.has(enbPlayStroke))
            break;
        const eEvPlayStat r = ev.playEventSingle();
        if (r == eEvPlayStat::epsEnd)
            break;
        if (r != eEvPlayStat::epsContinue) {
            stopped = "the replay stopped: " + ev.playError.toStdString();
            break;
        }
    }
    doc.owner.eventPlaying = false;
    if (!stopped.empty())
        return stopped;
    std::vector<uint8_t> again(ev.curLength);
    ev.readDataEx(0, again.data(), ev.curLength);
    if (again != bytes)
        return "the replay recorded other bytes";
    return live_replay::firstDifference(live, *doc.paper);
}

std::vector<uint32_t> allLayerPixels(const TPaper &paper)
{
    std::vector<uint32_t> v;
    for (int32_t i = 0; i < paper.getLayerCount(); ++i) {
        const CBlockVMTC &img = *paper.getLayerData(i)->imageTC;
        for (int32_t y = 0; y < img.height(); ++y)
            for (int32_t x = 0; x < img.width(); ++x)
                v.push_back(img.getColor(x, y));
    }
    return v;
}

// Strokes of each brush drawn live, replayed every way, undone and redone.
void expectEveryWayEqualsLive(LiveReplayApp &app, std::span<const ReadingBrush> brushes)
{
    const undo_test::ScopedUndoMax undoMax{10};
    for (const ReadingBrush &b : brushes) {
        for (uint32_t seed = 1; seed <= uint32_t(liveReplayIterations(2)); ++seed) {
            SCOPED_TRACE(std::string(b.name) + ", seed " + std::to_string(seed));
            HeadlessDocument live;
            ASSERT_TRUE(live.paper && readingStart(*live.paper, seed));
            TPaper &paper = *live.paper;
            const std::vector<uint32_t> start = allLayerPixels(paper);
            CEventMngr &ev = paper.eventMngr();
            ASSERT_TRUE(
                ev.startRecording(appMainStroke(), appMainToneMngrFor(&paper), 64, 64));
            setCurrentDrawWindow(&live.owner);
            std::mt19937 rng(seed * 7919u + uint32_t(b.mode) * 31u + uint32_t(b.drawMode));
            const int strokes = 3;
            for (int s = 0; s < strokes; ++s) {
                setReadingBrush(app, b, rng);
                // Long enough for several packets of points, and so for held dabs across them.
                ASSERT_TRUE(readingStroke(paper, b.level, int(20 + rng() % 30), rng));
            }
            const std::vector<uint32_t> end = allLayerPixels(paper);
            ASSERT_NE(end, start) << "the strokes painted nothing";
            std::vector<uint8_t> bytes(ev.topEventPos);
            ev.readDataEx(0, bytes.data(), ev.topEventPos);
            for (const ReplayWay &way : kReplayWays)
                EXPECT_EQ(replayedDifference(paper, bytes, ev.eventCnt, seed, way), "")
                    << way.name;

            int32_t idx = 0;
            sRect r;
            udUpdateType ut;
            for (int s = 0; s < strokes; ++s)
                ASSERT_TRUE(paper.layerMngr().doUndo(*paper.undoMngrEx(), idx, r, ut));
            EXPECT_EQ(allLayerPixels(paper), start) << "undo";
            for (int s = 0; s < strokes; ++s)
                ASSERT_TRUE(paper.layerMngr().doRedo(*paper.undoMngrEx(), idx, r, ut));
            EXPECT_EQ(allLayerPixels(paper), end) << "redo";
        }
    }
}

} // namespace

TEST(ReadingDabsLiveReplay, EveryWayOfPlayingEqualsLiveAndUndoRedoRoundTrips)
{
    using P = ePaintLevel;
    using M = ePenRenderMode;
    using D = TDrawMode;
    constexpr uint8_t kV5 = kRenderTypeVersion5, kCoverage = kRenderTypeOneChannel;
    const ReadingBrush brushes[] = {
        {"version 5, watercolour", P::PAINT_LEVEL_qZ5, M::PRMODE_WC, kV5, D::DM_PEN, false},
        {"version 5, normal", P::PAINT_LEVEL_qZ5, M::PRMODE_Std, kV5, D::DM_PEN, false},
        {"version 5, eraser", P::PAINT_LEVEL_qZ5, M::PRMODE_Erase, kV5, D::DM_PEN, false},
        {"version 5, coverage", P::PAINT_LEVEL_qZ5, M::PRMODE_Std, kV5 | kCoverage, D::DM_PEN,
         false},
        {"version 4, watercolour", P::PAINT_LEVEL_qZ4, M::PRMODE_WC, 0, D::DM_PEN, false},
        {"version 4, blur", P::PAINT_LEVEL_qZ4, M::PRMODE_Blur, 0, D::DM_PEN, false},
        {"version 4, burn", P::PAINT_LEVEL_qZ4, M::PRMODE_GammaL, 0, D::DM_PEN, false},
        {"level 2, watercolour", P::PAINT_LEVEL_qZ2, M::PRMODE_Std, 0, D::DM_WC, false},
        {"level 2, blur", P::PAINT_LEVEL_qZ2, M::PRMODE_Std, 0, D::DM_BLUR, false},
        {"level 2, second blur", P::PAINT_LEVEL_qZ2, M::PRMODE_Std, 0, D::DM_BLUR2, false},
        {"level 2, rubbing pen", P::PAINT_LEVEL_qZ2, M::PRMODE_Std, 0, D::DM_RUBPEN, false},
        {"level 2, darken", P::PAINT_LEVEL_qZ2, M::PRMODE_Std, 0, D::DM_DARKEN, false},
    };
    LiveReplayApp app;
    expectEveryWayEqualsLive(app, brushes);
}

// An image nib under the watercolour, and the brushes that lay down what they picked up: the
// spread and finger-tip dabs put the dab colour where their texture is clear, so a drawing colour
// that carries an alpha byte (which no recording keeps) must paint as its replay does.
TEST(ReadingDabsLiveReplay, ImageNibWatercolourSpreadAndFingerTip)
{
    using P = ePaintLevel;
    using M = ePenRenderMode;
    using D = TDrawMode;
    const ReadingBrush brushes[] = {
        {"version 5, watercolour, image nib", P::PAINT_LEVEL_qZ5, M::PRMODE_WC,
         kRenderTypeVersion5, D::DM_PEN, true},
        {"version 4, spread", P::PAINT_LEVEL_qZ4, M::PRMODE_RubSingle, 0, D::DM_PEN, false},
        {"version 4, finger tip", P::PAINT_LEVEL_qZ4, M::PRMODE_RubDouble, 0, D::DM_PEN, false},
    };
    LiveReplayApp app;
    expectEveryWayEqualsLive(app, brushes);
}
