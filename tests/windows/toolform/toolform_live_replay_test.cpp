// Live == replay through the tool window: strokes drawn between the tool window's keys, tool
// switches, value edits and transform fields rebuild the same document when their recording is
// replayed, and undo and redo on the live window give back the start and the result.
#include "windows/docwin/docwin_fixture.h"

#include "document/paper/headless_app.h"
#include "document/paper/paper_host.h"
#include "paint/render/pen_render4.h"
#include "paint/render/pen_render5.h"
#include "platform/desktop/keys.h"
#include "support/surface_pixels.h"
#include "support/window_live_replay.h"
#include "windows/dock/dock_float.h"
#include "ui/lists/gradient_list_view.h"
#include "ui/lists/tone_list_view.h"
#include "windows/toolform/tool_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

namespace {

constexpr sSize kCanvas{240, 180};
constexpr sSize kClient{320, 240};

// A tool window as the main window keeps it: the documents paint with its stroke, nib,
// gradient and tones, both pen renderers draw its stroke, and it has left the replay display.
struct ToolWindowApp
{
    ToolWindowApp()
    {
        // The main window's paint level as in a process just started.
        headlessMainForm().storedLevel.reset();
        form = std::make_unique<TToolForm>(owner, palettes);
        headlessMainForm().setToolForm(form.get(), form->Stroke());
        render4 = std::make_unique<CPenRender>(form->Stroke());
        render5 = std::make_unique<CPenRender5>(form->Stroke());
        SPaperAppHooks hooks;
        toolFormPaperHooks(*form, hooks);
        hooks.mainPenRender = [this] { return render4.get(); };
        hooks.mainPenRender5 = [this] { return render5.get(); };
        before = installPaperAppHooks(hooks);
        form->InitFirstTime();
        form->SetPlayMode(false);
    }
    ~ToolWindowApp()
    {
        form->SetWindow(nullptr);
        installPaperAppHooks(before);
        headlessMainForm().setToolForm(nullptr, nullptr);
    }

    QWidget owner;
    TDockFloatManager palettes{&owner};
    std::unique_ptr<TToolForm> form;
    std::unique_ptr<CPenRender> render4;
    std::unique_ptr<CPenRender5> render5;
    SPaperAppHooks before;
};

struct ToolFormLiveReplay : DocWinFixture
{
    ToolFormLiveReplay()
    {
        prof().undoMax = 100;
        prof().DrawToolMode = true;
        // Digits set the opacity, brackets step the nib size, comma and full stop the brush,
        // Page Up and Down move the layer, as the default shortcuts have them.
        for (int d = 1; d <= 9; ++d)
            bind(uint32_t('0' + d), 1343 + d);
        bind('0', 1353);
        bind(0xDD, 1356);
        bind(0xDB, 1357);
        bind(0xBC, 1354);
        bind(0xBE, 1355);
        bind(VK_PRIOR, 1360);
        bind(VK_NEXT, 1361);
    }
    ~ToolFormLiveReplay() override { resetKeyState(); }
    void bind(uint32_t vk, int32_t command)
    {
        main().commandKeys.push_back({vk, false, false, false, command});
    }

    // Runs script for seeds 1..n (more with KAVRIN_LIVE_REPLAY_ITERATIONS), each on a tool
    // window of its own, undo and redo included.
    void expectEachSeed(const WindowSetup &setup, const std::function<QString(uint32_t)> &script,
                        int seeds, const std::function<void(TToolForm &)> &prepare = {})
    {
        for (uint32_t seed = 1; seed <= uint32_t(liveReplayIterations(seeds)); ++seed)
        {
            ToolWindowApp tools;
            if (prepare)
                prepare(*tools.form);
            expectWindowLiveEqualsReplay(setup, script(seed), seed, nullptr, true);
            if (HasFatalFailure())
                return;
        }
    }

    LiveReplayApp app;
};

bool start(TDrawWindow &w, uint32_t)
{
    return window_live_replay::plainStart(w, kCanvas, 3, kClient);
}

QString line(const char *format, auto... values)
{
    return QString::asprintf(format, values...) + u'\n';
}

// A mouse stroke of n points inside the canvas (it lies at (40, 30) at 1:1).
QString stroke(std::mt19937 &rng, int n)
{
    const auto x = [&] { return 40 + int(rng() % uint32_t(kCanvas.x)); };
    const auto y = [&] { return 30 + int(rng() % uint32_t(kCanvas.y)); };
    QString s = line("press L %d %d", x(), y());
    int px = 0, py = 0;
    for (int i = 0; i < n; ++i)
    {
        px = x();
        py = y();
        s += line("move %d %d", px, py);
    }
    return s + line("release L %d %d", px, py);
}

// What the tool window sets is what the strokes paint: the same line at full opacity and at
// 30 %, thin and after the size key, plain and through the tone, leaves different pixels on the
// active layer.
TEST_F(ToolFormLiveReplay, TheToolWindowsSettingsReachTheStrokes)
{
    ToolWindowApp tools;
    auto paint = [&](const char *keys) {
        std::unique_ptr<TDrawWindow> w = window_live_replay::makeWindow(start, 1);
        window_live_replay::makeCurrent(*w);
        std::vector<SInputStep> steps;
        QString error;
        EXPECT_TRUE(parseInputScript(QString::fromUtf8(keys) +
                                         "press L 60 60\nmove 120 90\nmove 200 120\n"
                                         "release L 200 120\n",
                                     steps, error))
            << error.toStdString();
        EXPECT_TRUE(window_live_replay::applyScript(*w, steps));
        std::vector<uint32_t> px = surface_pixels::layerPixels(*w->paper, w->paper->ActiveLayer());
        tools.form->SetWindow(nullptr);
        return px;
    };
    const std::vector<uint32_t> full = paint("palette key 0\n");
    const std::vector<uint32_t> faint = paint("palette key 3\n");
    const std::vector<uint32_t> wide = paint("palette key 0\npalette key 0xDD\npalette key 0xDD\n");
    tools.form->FChkTone->SetChecked(true);
    const std::vector<uint32_t> toned = paint("palette key 0\npalette key 0xDD\npalette key 0xDD\n");
    tools.form->FChkTone->SetChecked(false);
    auto painted = [](const std::vector<uint32_t> &px) {
        return std::count_if(px.begin(), px.end(), [](uint32_t c) { return (c >> 24) != 0; });
    };
    EXPECT_GT(painted(full), 0);
    EXPECT_NE(full, faint);
    EXPECT_GT(painted(wide), painted(full));
    EXPECT_NE(toned, wide) << "the tone check did not reach the stroke";
}

TEST_F(ToolFormLiveReplay, KeysForOpacitySizeAndBrushBetweenStrokes)
{
    const char *keys[] = {"3", "0xDD", "0xDD shift", "0xBE", "7", "0xDB", "0xBC", "0xDB shift"};
    expectEachSeed(start,
                   [&](uint32_t seed) {
                       std::mt19937 rng(seed);
                       QString s = stroke(rng, 6);
                       for (int i = 0; i < 5; ++i)
                       {
                           s += line("palette key %s", keys[rng() % std::size(keys)]);
                           s += line("palette key %s", keys[rng() % std::size(keys)]);
                           s += stroke(rng, 5);
                       }
                       return s;
                   },
                   3);
}

TEST_F(ToolFormLiveReplay, StrokesWithTheGradientAndTheToneOfTheToolWindow)
{
    // The checks under the colour cell: the strokes record the tool window's gradient and
    // tone, and the replays paint with what was recorded.
    const char *details[] = {"Pencil5", "WaterColor4", "AirBrush5", "Pencil4"};
    expectEachSeed(
        start,
        [&](uint32_t seed) {
            std::mt19937 rng(seed);
            QString s;
            for (int i = 0; i < 4; ++i)
            {
                s += line("palette detail %s", details[rng() % std::size(details)]);
                s += line("palette value NibRadius %d", 4 + int(rng() % 12));
                s += stroke(rng, 5);
            }
            return s;
        },
        3,
        [](TToolForm &f) {
            f.FChkGrad->SetChecked(true);
            f.FChkTone->SetChecked(true);
        });
}

TEST_F(ToolFormLiveReplay, DetailsOfThreeGenerationsBetweenStrokes)
{
    const char *details[] = {"Pencil5",   "Pencil4",    "Pencil1",      "Eraser5",
                             "Eraser4",   "Eraser1",    "WaterColor5",  "WaterColor4",
                             "AirBrush5", "AirBrush1",  "Blur4",        "Dodge1"};
    expectEachSeed(start,
                   [&](uint32_t seed) {
                       std::mt19937 rng(seed);
                       QString s;
                       for (int i = 0; i < 6; ++i)
                       {
                           s += line("palette detail %s", details[rng() % std::size(details)]);
                           if (rng() % 2)
                               s += line("palette value NibRadius %d", 2 + int(rng() % 20));
                           s += stroke(rng, 4);
                       }
                       return s;
                   },
                   3);
    // The window followed each generation's engine.
    const std::vector<ePaintLevel> &levels = main().switchedLevels;
    for (ePaintLevel l : {ePaintLevel::PAINT_LEVEL_qZ2, ePaintLevel::PAINT_LEVEL_qZ4,
                          ePaintLevel::PAINT_LEVEL_qZ5})
        EXPECT_NE(std::find(levels.begin(), levels.end(), l), levels.end()) << int(l);
}

TEST_F(ToolFormLiveReplay, AFreeTransformDrivenByItsFieldsApplied)
{
    // A stroke to move, a selection of it made with the rectangle tool, then the frame driven
    // through the fields only.
    expectEachSeed(start,
                   [&](uint32_t seed) {
                       std::mt19937 rng(seed);
                       QString s = stroke(rng, 8);
                       s += "palette detail SelectRectangle\n"
                            "press L 70 60\nmove 140 120\nmove 200 150\nrelease L 200 150\n"
                            "transform layer\n";
                       if (seed % 2)
                           s += "palette click scalefix\n";
                       s += line("palette value OptScaleW %d", 40 + int(rng() % 120));
                       s += line("palette value OptScaleH %d", 40 + int(rng() % 120));
                       s += line("palette value OptRot %d", int(rng() % 360) - 180);
                       s += line("palette value OptDatX %d", 60 + int(rng() % 120));
                       s += "palette click apply\n";
                       s += "palette detail Pencil5\n";
                       return s + stroke(rng, 4);
                   },
                   3);
}

TEST_F(ToolFormLiveReplay, LayerMovesByKeyWithStrokesOnEachLayer)
{
    // 1361 at the bottom layer keeps it there; 1360 on the top one leaves it on top.
    expectEachSeed(start,
                   [&](uint32_t seed) {
                       std::mt19937 rng(seed);
                       QString s = stroke(rng, 4);
                       const char *moves[] = {"0x21", "0x22"};
                       for (int i = 0; i < 6; ++i)
                       {
                           s += line("palette key %s", moves[rng() % 2]);
                           s += stroke(rng, 3);
                       }
                       return s;
                   },
                   3);
}

} // namespace
