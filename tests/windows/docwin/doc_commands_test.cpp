// The document window's document and layer commands: the edit gate each one asks, the canvas
// size anchors, a resolution change of the DPI only, the refused commands, clearing the selected
// part of a layer, the layer properties' events and deleting a group.
#include "document/edit/canvas_ops.h"
#include "document/paper/layer_manager.h"
#include "document/paper/paper.h"
#include "document/selection/select_delete.h"
#include "document/selection/selection_ops.h"
#include "document/view/composition.h"
#include "document/view/view_geometry.h"
#include "document/view/view_present.h"
#include "document/stroke/stroke_pixel_procs.h"
#include "paint/stroke/stroke.h"
#include "windows/render_settings.h"

#include "doc_commands_fixture.h"
#include "support/surface_pixels.h"

#include <algorithm>
#include <functional>
#include <string>

namespace {

struct DocCommands : DocCmdFixture
{
};

// The states a command can meet, each set on a fresh window.
struct SState
{
    const char *name;
    std::function<void(TDrawWindow &)> set;
};

const SState kStates[] = {
    {"idle", [](TDrawWindow &) {}},
    {"render mode", [](TDrawWindow &) { gRenderMode = true; }},
    {"replay playing", [](TDrawWindow &w) { w.m_eventPlaying = true; }},
    {"replay paused",
     [](TDrawWindow &w) {
         w.m_eventPlaying = true;
         w.m_eventPaused = true;
     }},
    {"stroke", [](TDrawWindow &w) { w.setNowStroking(true); }},
    {"key only", [](TDrawWindow &w) { w.drawState.set(BDrawStateBit::stKeyOnly); }},
};

TEST_F(DocCommands, EachGateKindRefusesWhereItsGateSays)
{
    struct SCommand
    {
        const char *name;
        std::function<bool(TDrawWindow &)> run;
        // Allowed in the states above, in their order.
        std::array<bool, 6> allowed;
    };
    const std::array<bool, 6> editGate{true, false, false, false, false, false};
    const std::array<bool, 6> always{true, true, true, true, true, true};
    const SCommand commands[] = {
        // (false, false, true)
        {"deleteCurLayer", [](TDrawWindow &w) { return w.deleteCurLayer(); }, editGate},
        {"duplicateLayer", [](TDrawWindow &w) { return w.duplicateLayer(); }, editGate},
        {"doPaperCmd", [](TDrawWindow &w) { return w.doPaperCmd(ePaperCmd::cmdFlipTB, false); },
         editGate},
        {"bindLayerLower",
         [](TDrawWindow &w) {
             EventLayerActive(*w.paper, w.flow(), 1);
             return w.bindLayerLower(0);
         },
         editGate},
        // (true, false, true)
        {"doLayerCmd", [](TDrawWindow &w) { return w.doLayerCmd(ePaperCmd::cmdNeg); }, editGate},
        {"fillLayerMask", [](TDrawWindow &w) { return w.fillLayerMask(0x80); }, editGate},
        {"recorded fill",
         [](TDrawWindow &w) { return w.doSelectFill(0, 0xFF0000FF, true, true); }, editGate},
        // No window gate: only the document's own test.
        {"createLayer", [](TDrawWindow &w) { return w.createLayer(TLayerMode::LM_STD); }, always},
        {"replayed fill",
         [](TDrawWindow &w) { return w.doSelectFill(0, 0xFF0000FF, false, false); }, always},
    };
    for (const SCommand &c : commands) {
        for (size_t s = 0; s < std::size(kStates); ++s) {
            SCOPED_TRACE(std::string(c.name) + " in " + kStates[s].name);
            gRenderMode = false;
            auto w = recordingWindow({32, 24}, 2);
            ASSERT_TRUE(w);
            const int32_t layers = w->paper->getLayerCount();
            kStates[s].set(*w);
            EXPECT_EQ(c.run(*w), c.allowed[s]);
            if (!c.allowed[s]) {
                EXPECT_EQ(w->paper->getLayerCount(), layers);
            }
        }
    }
}

TEST_F(DocCommands, CanvasSizeAnchorsOfTheDialogBecomeTheDocumentsAnchors)
{
    struct SCase
    {
        int32_t anchor;
        pgType expected;
        sPos movedTo; // where the old top-left pixel lands in 64 + 20 x 48 + 10
    };
    const SCase cases[] = {
        {8, pgType::pgtBR, {20, 10}}, // bottom-right
        {1, pgType::pgtT, {10, 0}},   // top-middle
        {3, pgType::pgtL, {0, 5}},    // left-middle
        {0, pgType::pgtTL, {0, 0}},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.anchor);
        auto w = recordingWindow();
        ASSERT_TRUE(w);
        w->paper->getLayerData(0)->imageTC->setPixel(0, 0, 0xFF0000FF);
        main().sizeAnswer = SImageSizeValue{84, 58, c.anchor};
        EXPECT_TRUE(w->resizePaper());
        EXPECT_EQ(main().proposedSize.Anchor, 4);
        EXPECT_EQ(w->paper->m_paperSize, (sSize{84, 58}));
        sPos expected;
        anchorOffset({84, 58}, {64, 48}, expected, int32_t(c.expected));
        EXPECT_EQ(expected, c.movedTo);
        EXPECT_EQ(pixel(*w->paper, 0, c.movedTo.x, c.movedTo.y), 0xFF0000FFu);
    }
}

// A new canvas size or resolution shows the new canvas centred in the view, whatever part of the
// old page was in sight: the view kept its scroll positions and showed a strip of the page at
// its edge, or only the margin.
TEST_F(DocCommands, ANewCanvasSizeOrResolutionCentresTheViewOnTheCanvas)
{
    const struct
    {
        const char *what;
        std::function<bool(DocCommands &, TDrawWindow &)> change;
    } cases[] = {
        {"canvas size",
         [](DocCommands &t, TDrawWindow &w) {
             t.main().sizeAnswer = SImageSizeValue{300, 200, 4};
             return w.resizePaper();
         }},
        {"resolution",
         [](DocCommands &t, TDrawWindow &w) {
             t.main().resoAnswer = SResolutionValue{300, 200, 72};
             return w.changeReso();
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto w = recordingWindow({1200, 900});
        ASSERT_TRUE(w);
        // The bottom right of the page in sight.
        w->ScrollBar1.setPosition(w->ScrollBar1.Max);
        w->ScrollBar2.setPosition(w->ScrollBar2.Max);
        ASSERT_TRUE(c.change(*this, *w));
        ASSERT_EQ(w->paper->m_paperSize, (sSize{300, 200}));
        sPos centre;
        GetViewCenter(*w->paper, w->clnSize.x, w->clnSize.y, centre.x, centre.y);
        EXPECT_NEAR(centre.x, 150, 1);
        EXPECT_NEAR(centre.y, 100, 1);
    }
}

TEST_F(DocCommands, ACancelledCanvasSizeChangesNothing)
{
    auto w = recordingWindow();
    ASSERT_TRUE(w);
    const uint32_t events = w->paper->eventMngr().eventCnt;
    EXPECT_FALSE(w->resizePaper());
    EXPECT_FALSE(w->changeReso());
    EXPECT_EQ(w->paper->m_paperSize, (sSize{64, 48}));
    EXPECT_EQ(w->paper->eventMngr().eventCnt, events);
}

TEST_F(DocCommands, AResolutionOfTheDpiOnlyChangesNoPixelRecordsNothingAndMarksModified)
{
    auto w = recordingWindow();
    ASSERT_TRUE(w);
    w->paper->getLayerData(0)->imageTC->setPixel(3, 3, 0xFF123456);
    const uint32_t events = w->paper->eventMngr().eventCnt;
    main().resoAnswer = SResolutionValue{64, 48, 300};
    EXPECT_TRUE(w->changeReso());
    EXPECT_EQ(main().proposedResoMode, 0);
    EXPECT_EQ(w->paper->m_paperDPI, 300);
    EXPECT_EQ(w->paper->m_paperSize, (sSize{64, 48}));
    EXPECT_EQ(pixel(*w->paper, 0, 3, 3), 0xFF123456u);
    EXPECT_EQ(w->paper->eventMngr().eventCnt, events);
    EXPECT_TRUE(w->isModified());

    // A new pixel size resamples and records.
    main().resoAnswer = SResolutionValue{32, 24, 300};
    EXPECT_TRUE(w->changeReso());
    EXPECT_EQ(w->paper->m_paperSize, (sSize{32, 24}));
    EXPECT_EQ(codesSince(*w->paper, 0).size(), 1u);
}

TEST_F(DocCommands, CommandsOfTheWrongFamilyAreRefusedAndChangeNothing)
{
    auto w = recordingWindow();
    ASSERT_TRUE(w);
    w->paper->getLayerData(0)->imageTC->setPixel(0, 0, 0xFF0000FF);
    for (ePaperCmd cmd : {ePaperCmd::cmdFlipTBEx, ePaperCmd::cmdFlipLREx, ePaperCmd::cmdRot180Ex})
        EXPECT_FALSE(w->doPaperCmd(cmd, true));
    for (ePaperCmd cmd : {ePaperCmd::cmdRot90, ePaperCmd::cmdRot270})
        EXPECT_FALSE(w->doLayerCmd(cmd));
    EXPECT_EQ(pixel(*w->paper, 0, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(w->paper->m_paperSize, (sSize{64, 48}));
    EXPECT_TRUE(codesSince(*w->paper, 0).empty());

    // Their own family takes them.
    EXPECT_TRUE(w->doLayerCmd(ePaperCmd::cmdFlipTBEx));
    EXPECT_EQ(pixel(*w->paper, 0, 0, 47), 0xFF0000FFu);
    EXPECT_TRUE(w->doPaperCmd(ePaperCmd::cmdRot90, true));
    EXPECT_EQ(w->paper->m_paperSize, (sSize{48, 64}));
}

// A quarter turn of the canvas, its undo and its redo each size a normal window to the page as it
// now stands and centre the canvas in the view: after the undo the window stayed portrait-narrow
// with the landscape canvas cut off.
TEST_F(DocCommands, AQuarterTurnAndItsUndoAndRedoSizeTheWindowToThePage)
{
    prof().EnbAutoSize = 0; // sized to the page, not fitted
    prof().undoMax = 20;
    auto w = recordingWindow({300, 100});
    ASSERT_TRUE(w);
    ASSERT_TRUE(dispatchUndoCount(*w->paper));
    w->formSizeCorrect(true);
    w->FormResize({200, 150});
    const auto expectFitted = [&](sSize page) {
        EXPECT_EQ(w->paper->m_paperSize, page);
        const sRect b = w->placement.bounds;
        EXPECT_EQ(b, w->pageBounds(b.p0()));
        EXPECT_EQ(b.x1 - b.x0, page.x + 2 * 4 + 80);
        // Centred in the view the step found (a frame reports the new one afterwards).
        const auto centred = [](int32_t canvas, int32_t margin, int32_t client) {
            return std::max(0, canvas / 2 + margin - client / 2);
        };
        EXPECT_EQ(w->ScrollBar1.Position, centred(page.x, w->marginSize.x, 200));
        EXPECT_EQ(w->ScrollBar2.Position, centred(page.y, w->marginSize.y, 150));
    };
    struct SStep
    {
        const char *what;
        std::function<bool()> run;
        sSize page;
    };
    const SStep steps[] = {
        {"turn", [&] { return w->doPaperCmd(ePaperCmd::cmdRot90, true); }, {100, 300}},
        {"undo", [&] { return w->Undo(); }, {300, 100}},
        {"redo", [&] { return w->Redo(); }, {100, 300}},
        {"undo again", [&] { return w->Undo(); }, {300, 100}},
    };
    for (const SStep &step : steps) {
        SCOPED_TRACE(step.what);
        // Each step starts from a view of the size the last one left, scrolled off the middle.
        w->FormResize({200, 150});
        w->ScrollBar1.setPosition(0);
        w->ScrollBar2.setPosition(0);
        ASSERT_TRUE(step.run());
        expectFitted(step.page);
    }
}

TEST_F(DocCommands, ClearingLowersAlphaByTheSelectionsCoverage)
{
    auto w = recordingWindow();
    ASSERT_TRUE(w);
    TPaper &p = *w->paper;
    CBlockVMTC &img = *p.getLayerData(0)->imageTC;
    img.setPixel(1, 1, 0xFF336699); // opaque, half covered
    img.setPixel(2, 1, 0x00336699); // transparent, half covered
    img.setPixel(3, 1, 0xFF336699); // not covered
    img.setPixel(4, 1, 0xFF336699); // fully covered
    select(p, {{1, 1, 128}, {2, 1, 128}, {4, 1, 255}});
    const uint32_t from = p.eventMngr().topEventPos;
    ASSERT_TRUE(w->canDeleteWithSelect());
    EXPECT_TRUE(w->doSelectDelete(0, 0xFFFFFFFF, true, true));
    EXPECT_EQ(sBGRA{.all = pixel(p, 0, 1, 1)}.A, 127);
    EXPECT_EQ(sBGRA{.all = pixel(p, 0, 2, 1)}.A, 0);
    EXPECT_EQ(pixel(p, 0, 3, 1), 0xFF336699u);
    EXPECT_EQ(sBGRA{.all = pixel(p, 0, 4, 1)}.A, 0);
    // One fill command of kind 5 (its colour the clearing colour).
    EXPECT_EQ(packetsSince(p, from), (std::vector<std::pair<int, int>>{{6, 5}}));
}

TEST_F(DocCommands, ClearingPutsTheStrokesPutToneAndHoldBackWhenTheFillFails)
{
    auto w = recordingWindow();
    ASSERT_TRUE(w);
    TPaper &p = *w->paper;
    select(p, {{1, 1, 128}});
    TStroke &stroke = app.stroke;
    stroke.m_bUseTone = true;
    stroke.m_drawColor = 0xFF010203;
    const fptrPixelPut4core put = gStrokeColorPut;
    const uint32_t events = p.eventMngr().eventCnt;
    // Layer 7 does not exist: the fill refuses.
    EXPECT_FALSE(w->doSelectDelete(7, 0xFFFFFFFF, true, true));
    EXPECT_EQ(gStrokeColorPut, put);
    EXPECT_FALSE(gStrokeProcsLocked);
    EXPECT_TRUE(stroke.m_bUseTone);
    EXPECT_EQ(stroke.m_drawColor, 0xFF010203u);
    EXPECT_EQ(p.eventMngr().eventCnt, events);
    // Without a selection, or with masks off, there is nothing to clear.
    p.bEnbMask = false;
    EXPECT_FALSE(w->canDeleteWithSelect());
    EXPECT_FALSE(w->doSelectDelete(0, 0xFFFFFFFF, true, true));
}

TEST_F(DocCommands, LayerPropertiesRecordEachChangeOnceInTheirOrder)
{
    struct SCase
    {
        const char *name;
        std::function<void(TLayerOptionValue &)> edit;
        std::vector<TEventCode> expected;
    };
    const SCase cases[] = {
        {"own name", [](TLayerOptionValue &) {}, {}},
        {"new name", [](TLayerOptionValue &v) { v.Name = QStringLiteral("線画"); },
         {TEventCode::ecLayer_Property_Name}},
        {"opacity and mode",
         [](TLayerOptionValue &v) {
             v.LayerMode = TLayerMode::LM_MUL;
             v.Opaque = 100;
         },
         {TEventCode::ecLayer_Property_Blend_Opacity, TEventCode::ecLayer_Property_Blend_Mode}},
        {"move", [](TLayerOptionValue &v) { v.X = -5; },
         {TEventCode::ecLayer_Property_Offset}},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto w = recordingWindow();
        ASSERT_TRUE(w);
        // The dialog is answered with what it was proposed, edited.
        TLayerOptionValue v;
        v.Name = w->paper->getLayerData(0)->title;
        v.Opaque = 255;
        v.DitherDensity = w->paper->getLayerData(0)->layerDither();
        c.edit(v);
        main().layerOptionAnswer = v;
        const uint32_t from = w->paper->eventMngr().topEventPos;
        const QString title = w->paper->getLayerData(0)->title;
        EXPECT_TRUE(w->doLayerInfoWin());
        EXPECT_EQ(main().proposedLayerOption.Name, title);
        EXPECT_EQ(codesSince(*w->paper, from), c.expected);
    }
}

TEST_F(DocCommands, DeletingAGroupHeadGoesThroughTheGroupDelete)
{
    auto w = recordingWindow({32, 24}, 4);
    ASSERT_TRUE(w);
    TPaper &p = *w->paper;
    // Layer 1 heads a group of layers 2 and 3.
    p.getLayerData(2)->setGroupLevel(1);
    p.getLayerData(3)->setGroupLevel(1);
    ASSERT_GT(p.layerMngr().countGroupMember(1, true), 0);
    EventLayerActive(p, w->flow(), 1);
    ASSERT_EQ(p.ActiveLayer(), 1);
    uint32_t from = p.eventMngr().topEventPos;
    EXPECT_TRUE(w->deleteCurLayer());
    // The head goes; its members stay, one level up.
    EXPECT_EQ(p.getLayerCount(), 3);
    EXPECT_EQ(p.getLayerData(1)->groupLevel, 0);
    EXPECT_EQ(p.getLayerData(2)->groupLevel, 0);
    EXPECT_EQ(packetsSince(p, from), (std::vector<std::pair<int, int>>{{5, 8}}));

    // A plain layer goes by the plain delete.
    from = p.eventMngr().topEventPos;
    EXPECT_TRUE(w->deleteCurLayer());
    EXPECT_EQ(p.getLayerCount(), 2);
    const auto plain = packetsSince(p, from);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_NE(plain[0], (std::pair<int, int>{5, 8}));
}

TEST_F(DocCommands, NewLayerWithTheProposedNameLetsTheDocumentNameIt)
{
    auto w = recordingWindow();
    ASSERT_TRUE(w);
    TNewLayerValue v;
    v.Name = w->paper->layerMngr().getNextCaption();
    v.LayerMode = TLayerMode::LM_STD;
    v.Opaque = 200;
    main().newLayerAnswer = v;
    EXPECT_TRUE(w->createLayerDlg());
    EXPECT_EQ(main().proposedNewLayer.Name, v.Name);
    ASSERT_EQ(w->paper->getLayerCount(), 2);
    EXPECT_EQ(w->paper->ActiveLayer(), 1);
    EXPECT_EQ(w->paper->getLayerData(1)->layerTrans(), 200);
    EXPECT_EQ(w->paper->getLayerData(1)->title, v.Name);
    // Cancel adds nothing.
    main().newLayerAnswer.reset();
    EXPECT_FALSE(w->createLayerDlg());
    EXPECT_EQ(w->paper->getLayerCount(), 2);
}

// The views a change is shown in, each with the canvas in the middle.
struct SPartView
{
    const char *what;
    std::function<void(TDrawWindow &)> set;
};

const SPartView kPartViews[] = {
    {"1:1", [](TDrawWindow &) {}},
    {"zoomed out", [](TDrawWindow &w) { w.changeZoom(1, 3, false); }},
    {"zoomed in", [](TDrawWindow &w) { w.changeZoom(3, 1, false); }},
    {"turned",
     [](TDrawWindow &w) {
         SetViewRotPoint(*w.paper, float(w.paper->m_paperSize.x) / 2,
                         float(w.paper->m_paperSize.y) / 2);
         w.dispatchRotate(30.0f, false);
     }},
    {"canvas colour hidden", [](TDrawWindow &w) { w.paper->bVisCanvasCol = false; }},
};

// A new layer that draws nothing changes no pixel of the view: the view is not shown again and
// the navigator not made again, whatever the mode (a whole showing of a print-size view took
// most of the step). The recomposed view is what was shown; the lists follow. A layer that draws
// is shown.
TEST_F(DocCommands, ANewLayerThatDrawsNothingLeavesTheViewAsShown)
{
    for (const SPartView &view : kPartViews) {
        SCOPED_TRACE(view.what);
        auto w = recordingWindow({64, 48}, 2);
        ASSERT_TRUE(w);
        for (int32_t i = 0; i < 2; ++i)
            for (int32_t k = 0; k < 40; ++k)
                w->paper->getLayerData(i)->imageTC->setPixel((k * 7 + i * 3) % 64, (k * 5) % 48,
                                                             0x80204060u + uint32_t(k) * 0x010203u);
        w->initScrollPos();
        view.set(*w);
        UpdateVRAM(*w->paper, true, true);
        w->UpdateView(true);
        const auto shown = [&] {
            const TMTC &s = *w->viewSurface();
            std::vector<uint32_t> px;
            for (int32_t y = 0; y < s.height(); ++y)
                for (int32_t x = 0; x < s.width(); ++x)
                    px.push_back(s.getColor(x, y));
            return px;
        };
        const std::vector<uint32_t> before = shown();
        int painted = 0;
        w->onSurfacePainted = [&](const sRect &) { ++painted; };
        for (const TLayerMode mode : {TLayerMode::LM_STD, TLayerMode::LM_MUL, TLayerMode::LM_DIF,
                                      TLayerMode::LM_LUMINOSITY}) {
            SCOPED_TRACE(int(mode));
            tool().calls.clear();
            ASSERT_TRUE(w->createLayer(mode));
            EXPECT_EQ(painted, 0);
            const auto called = [&](const char *what) {
                return std::count(tool().calls.begin(), tool().calls.end(), what);
            };
            EXPECT_GT(called("UpdateLayerView"), 0);
            EXPECT_EQ(called("FPreviewMakeImage"), 0);
            EXPECT_EQ(shown(), before);
        }
        // Composed and shown whole again, the view is what it showed.
        UpdateVRAM(*w->paper, true, true);
        w->UpdateView(true);
        EXPECT_EQ(shown(), before);

        // Where a new layer has pixels (a document of the first drawing procedure makes it
        // opaque), it is shown again.
        setDrawProcLevel1(*w->paper);
        painted = 0;
        tool().calls.clear();
        ASSERT_TRUE(w->createLayer(TLayerMode::LM_STD));
        EXPECT_GT(painted, 0);
        EXPECT_NE(std::find(tool().calls.begin(), tool().calls.end(), "FPreviewMakeImage"),
                  tool().calls.end());
    }
}

// What reaches the screen: the surface's rectangles copied as the window reports them.
struct CScreen
{
    explicit CScreen(TDrawWindow &w) : window(w), surface(*w.viewSurface())
    {
        pixels = surfacePixels();
        shown.assign(pixels.size(), false);
        w.onSurfacePainted = [this](const sRect &r) { take(r); };
    }
    ~CScreen() { window.onSurfacePainted = nullptr; }

    std::vector<uint32_t> surfacePixels() const { return surface_pixels::surfacePixels(surface); }
    void take(const sRect &r)
    {
        for (int32_t y = std::max(r.y0, 0); y < std::min(r.y1, surface.height()); ++y)
            for (int32_t x = std::max(r.x0, 0); x < std::min(r.x1, surface.width()); ++x) {
                const size_t at = size_t(y) * size_t(surface.width()) + size_t(x);
                pixels[at] = surface.getColor(x, y);
                shown[at] = true;
            }
    }
    std::ptrdiff_t shownArea() const { return std::count(shown.begin(), shown.end(), true); }
    // Every change of the surface was shown.
    bool showsTheSurface() const { return pixels == surfacePixels(); }
    // The screen is the view rendered whole again.
    bool showsTheWholeView()
    {
        window.onSurfacePainted = nullptr;
        UpdateVRAM(*window.paper, true, true);
        window.UpdateView(true);
        return pixels == surfacePixels();
    }

    TDrawWindow &window;
    const TMTC &surface;
    std::vector<uint32_t> pixels;
    std::vector<bool> shown;
};

// A window of two layers, the lower one drawn in the middle of a 96 x 72 canvas, with the grid
// and a selection whose outline runs through what is drawn, in the view given, shown whole.
std::unique_ptr<TDrawWindow> partWindow(DocCmdFixture &f, const SPartView &view)
{
    auto w = f.recordingWindow({96, 72}, 2);
    if (!w)
        return w;
    TPaper &p = *w->paper;
    for (int32_t y = 20; y < 34; ++y)
        for (int32_t x = 30; x < 46; ++x)
            p.getLayerData(0)->imageTC->setPixel(x, y, 0x80206080u + uint32_t(x * y));
    std::vector<SMaskPoint> dots;
    for (int32_t y = 24; y < 40; ++y)
        for (int32_t x = 36; x < 60; ++x)
            dots.push_back({x, y, 255});
    DocCmdFixture::select(p, dots);
    updateAnts(p, true, true);
    p.m_visGrid = true;
    EventLayerActive(p, w->flow(), 0);
    w->initScrollPos();
    view.set(*w);
    UpdateVRAM(p, true, true);
    w->UpdateView(true);
    return w;
}

// A duplicate, or the delete of a layer that draws only itself, shows its own parts as it
// composes them; the rest of the view is on the screen already and is not shown again (on a
// print-size page that whole showing took longer than the copy). The screen holds the view
// rendered whole afterwards: the ants and the grid over the parts come back. The duplicate's
// parts made the navigator's picture; the delete leaves it to the refresh.
TEST_F(DocCommands, ADuplicateOrADeleteShowsAgainOnlyItsParts)
{
    struct Step
    {
        const char *what;
        std::function<bool(TDrawWindow &)> run;
        int32_t layersAfter;
    };
    const Step steps[] = {
        {"duplicate", [](TDrawWindow &w) { return w.duplicateLayer(); }, 3},
        {"delete", [](TDrawWindow &w) { return w.deleteCurLayer(); }, 1},
    };
    for (const Step &step : steps)
        for (const SPartView &view : kPartViews) {
            SCOPED_TRACE(std::string(step.what) + ", " + view.what);
            auto w = partWindow(*this, view);
            ASSERT_TRUE(w);
            TPaper &p = *w->paper;
            ASSERT_TRUE(p.preview().Resize(40, 30));
            makePreviewImage(p);
            CScreen screen(*w);
            tool().calls.clear();
            ASSERT_TRUE(step.run(*w));
            ASSERT_EQ(p.getLayerCount(), step.layersAfter);
            EXPECT_GT(screen.shownArea(), 0);
            EXPECT_LT(screen.shownArea(), std::ssize(screen.shown) / 2);
            EXPECT_TRUE(screen.showsTheWholeView());
            const bool remade =
                std::count(tool().calls.begin(), tool().calls.end(), "FPreviewMakeImage") > 0;
            if (!remade) {
                const std::vector<uint32_t> navigator = surface_pixels::surfacePixels(p.preview());
                makePreviewImage(p);
                EXPECT_TRUE(navigator == surface_pixels::surfacePixels(p.preview()));
            }
            EXPECT_EQ(remade, std::string(step.what) == "delete");
        }
}

// A part of the picture shown again with the grid on (each piece of a stroke) shows the grid's
// lines over it and no more: the grid reported the whole client area, which put the whole view
// on the screen for every piece. A scaled or turned view draws its grid whole again, which
// changes only what the part covered.
TEST_F(DocCommands, APartShownWithTheGridShowsOnlyThatPart)
{
    for (const SPartView &view : kPartViews) {
        SCOPED_TRACE(view.what);
        auto w = partWindow(*this, view);
        ASSERT_TRUE(w);
        CScreen screen(*w);
        TPaper &p = *w->paper;
        // Away from the ants, which a piece of a stroke leaves to their timer.
        const sRect part{66, 46, 86, 58};
        for (int32_t y = part.y0; y < part.y1; ++y)
            for (int32_t x = part.x0; x < part.x1; ++x)
                p.getLayerData(0)->imageTC->setPixel(x, y, 0xFF4080C0u);
        UpdateVRAMPart(p, rectToBox(part), true, true);
        updateViewPart(p, w.get(), part);
        EXPECT_GT(screen.shownArea(), 0);
        EXPECT_LT(screen.shownArea(), std::ssize(screen.shown) / 4);
        EXPECT_TRUE(screen.showsTheSurface());
    }
}

} // namespace
