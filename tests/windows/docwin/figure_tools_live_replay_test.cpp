// Every figure, fill and selection tool from one table: chosen and driven through the document
// window at each paint level, under a plain and a turned view, each gesture recorded, replayed
// to the same document, undone to the start and redone to the result. A figure or fill changes
// the layers and leaves the selection; a selection changes the selection and leaves the layers.
#include "docwin_fixture.h"

#include "document/paper/headless.h"
#include "paint/brush/pen_records.h"
#include "platform/desktop/keys.h"
#include "support/window_live_replay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>

namespace {

constexpr sSize kCanvas{240, 180};
constexpr sSize kClient{320, 240};

enum class eTouches
{
    Layers,
    Selection,
};

// The gestures in client pixels: at 1:1 the canvas lies at (40, 30).
constexpr const char *kDrag = "press L 80 80\nmove 120 100\nmove 170 140\nrelease L 170 140\n";
constexpr const char *kPolygon = "press L 80 80\nrelease L 80 80\npress L 150 80\n"
                                 "release L 150 80\npress L 150 140\nrelease L 150 140\n"
                                 "move 100 150\npress L 100 150 double\n";
constexpr const char *kLasso = "press L 80 80\nmove 120 70\nmove 160 100\nmove 140 150\n"
                               "move 90 130\nrelease L 90 130\n";

struct SToolCase
{
    TToolSubKind tool;
    const char *name;
    const char *steps;
    eTouches touches;
};

const SToolCase kTools[] = {
    {TToolSubKind::tskDrawRectangle, "DrawRectangle", kDrag, eTouches::Layers},
    {TToolSubKind::tskDrawPolygon, "DrawPolygon", kPolygon, eTouches::Layers},
    {TToolSubKind::tskDrawEllipse, "DrawEllipse", kDrag, eTouches::Layers},
    {TToolSubKind::tskDrawLine, "DrawLine",
     "press L 80 80\nmove 120 90\nmove 200 103\nrelease L 200 103\n", eTouches::Layers},
    {TToolSubKind::tskDrawMultiLine, "DrawMultiLine",
     "press L 80 80\nrelease L 80 80\npress L 150 90\nrelease L 150 90\npress L 120 150\n"
     "release L 120 150\nmove 200 160\nkey down Space\nkey up Space\n",
     eTouches::Layers},
    {TToolSubKind::tskDrawCurve, "DrawCurve",
     "press L 80 80\nmove 120 80\nmove 180 90\nrelease L 180 90\nmove 130 150\n"
     "press L 130 150\nrelease L 130 150\n",
     eTouches::Layers},
    {TToolSubKind::tskFillRectangle, "FillRectangle", kDrag, eTouches::Layers},
    {TToolSubKind::tskFillPolygon, "FillPolygon", kPolygon, eTouches::Layers},
    {TToolSubKind::tskFillEllipse, "FillEllipse", kDrag, eTouches::Layers},
    {TToolSubKind::tskFillLasso, "FillLasso", kLasso, eTouches::Layers},
    {TToolSubKind::tskSelectRectangle, "SelectRectangle", kDrag, eTouches::Selection},
    {TToolSubKind::tskSelectPolygon, "SelectPolygon", kPolygon, eTouches::Selection},
    {TToolSubKind::tskSelectEllipse, "SelectEllipse", kDrag, eTouches::Selection},
    {TToolSubKind::tskSelectLasso, "SelectLasso", kLasso, eTouches::Selection},
};

// The lines of the document's state that start with prefix ("layer ", "mask ").
std::string stateLines(const TPaper &paper, const QString &prefix)
{
    QString out;
    for (const QString &l : dumpPaperState(paper).split(QLatin1Char('\n')))
        if (l.startsWith(prefix))
            out += l + QLatin1Char('\n');
    return out.toStdString();
}

struct FigureToolsLiveReplay : DocWinFixture
{
    FigureToolsLiveReplay()
    {
        prof().undoMax = 100;
        prof().DrawToolMode = true;
    }
    ~FigureToolsLiveReplay() override { resetKeyState(); }
    // A brush that differs from seed to seed, for the figures' outlines and the fills' colour.
    void brush(uint32_t seed)
    {
        std::mt19937 rng(seed);
        TStroke &st = app.stroke;
        st.SetDrawMode(TDrawMode::DM_PEN);
        st.SetDrawColor(0xFF000000u | (rng() & 0x7F7F7Fu));
        st.SetPenWidth(float(2 + rng() % 10));
        SPenParam prm;
        initPenParam(prm, float(1 + rng() % 6));
        app.render4.changePenParam(prm);
        app.render5.changePenParam(prm);
    }
    LiveReplayApp app;
};

TEST_F(FigureToolsLiveReplay, EveryToolAtEachLevelUnderPlainAndTurnedViewsUndoRedo)
{
    // The table holds every figure, fill and selection shape tool once.
    const std::set<TToolSubKind> expected = {
        TToolSubKind::tskDrawRectangle,   TToolSubKind::tskDrawPolygon,
        TToolSubKind::tskDrawEllipse,     TToolSubKind::tskDrawLine,
        TToolSubKind::tskDrawMultiLine,   TToolSubKind::tskDrawCurve,
        TToolSubKind::tskFillRectangle,   TToolSubKind::tskFillPolygon,
        TToolSubKind::tskFillEllipse,     TToolSubKind::tskFillLasso,
        TToolSubKind::tskSelectRectangle, TToolSubKind::tskSelectPolygon,
        TToolSubKind::tskSelectEllipse,   TToolSubKind::tskSelectLasso,
    };
    std::set<TToolSubKind> inTable;
    for (const SToolCase &c : kTools)
        EXPECT_TRUE(inTable.insert(c.tool).second) << c.name << " twice";
    EXPECT_EQ(inTable, expected);

    const char *views[] = {"", "zoom 2:1\nrotate 30\nmirror\n"};
    uint32_t seed = 0;
    for (ePaintLevel level : {ePaintLevel::PAINT_LEVEL_qZ5, ePaintLevel::PAINT_LEVEL_qZ4,
                              ePaintLevel::PAINT_LEVEL_qZ2})
        for (const char *view : views)
            for (const SToolCase &c : kTools) {
                ++seed;
                SCOPED_TRACE(std::string(c.name) + " at level " + std::to_string(int(level)) +
                             (*view ? " turned" : " plain"));
                brush(seed);
                // The level the tool window chose, which every window takes as it becomes
                // the active one.
                const WindowSetup start = [level](TDrawWindow &w, uint32_t) {
                    headlessMainForm().switchPaintLevel(level);
                    return window_live_replay::plainStart(w, kCanvas, 2, kClient) &&
                           w.switchPaintLevel(level);
                };
                const QString script = QString::fromUtf8(view) +
                                       QStringLiteral("tool %1\n").arg(QLatin1String(c.name)) +
                                       QString::fromUtf8(c.steps);
                uint32_t events = 0;
                expectWindowLiveEqualsReplay(
                    start, script, seed, &events, true,
                    [&c, level](const TPaper &fresh, const TPaper &live) {
                        EXPECT_EQ(live.actPaintLevel, level) << "the gesture ran at another level";
                        const std::string layers = stateLines(live, QStringLiteral("layer ")),
                                          masks = stateLines(live, QStringLiteral("mask "));
                        const bool layersChanged =
                            layers != stateLines(fresh, QStringLiteral("layer "));
                        const bool masksChanged =
                            masks != stateLines(fresh, QStringLiteral("mask "));
                        EXPECT_EQ(layersChanged, c.touches == eTouches::Layers) << layers;
                        EXPECT_EQ(masksChanged, c.touches == eTouches::Selection) << masks;
                    });
                EXPECT_EQ(events, 1u);
                resetKeyState();
            }
}

} // namespace
