// How fast the palettes follow the pointer: one pointer move over a 4000 x 3000 document of four
// layers in a 1600 x 1000 headless window, the information view picking the colour under it and
// the loupe (shown) drawing around it, at 100 % and 800 % and at 0 and 30 degrees; and the layer
// panel's refresh for a document of 100 layers (640 x 480). The last line is the slowest move over
// one frame at 60 Hz (16.7 ms): under 1.0, the palettes keep up with the pointer.
#include "core/profile/app_profile.h"
#include "document/paper/document_init.h"
#include "document/paper/headless.h"
#include "document/paper/headless_app.h"
#include "document/paper/paper.h"
#include "document/view/composition.h"
#include "ui/lists/layer_list_views.h"
#include "windows/dock/dock_float.h"
#include "windows/dock/dock_view.h"
#include "windows/docwin/draw_window.h"
#include "windows/render_settings.h"
#include "windows/shell_host.h"
#include "windows/toolform/tool_form.h"

#include "bench_layers.h"
#include "bench_support.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int32_t kW = 4000, kH = 3000, kLayers = 4;
constexpr int32_t kClientW = 1600, kClientH = 1000;
constexpr int32_t kPanelLayers = 100;
constexpr double kFrameMs = 1000.0 / 60.0;

struct MoveCase
{
    const char *name;
    int32_t num, den;
    float degrees;
};

const MoveCase kMoves[] = {{"move 100% 0deg", 1, 1, 0},
                           {"move 100% 30deg", 1, 1, 30},
                           {"move 800% 0deg", 8, 1, 0},
                           {"move 800% 30deg", 8, 1, 30}};

std::unique_ptr<TDrawWindow> makeDocument(sSize size, int32_t layers)
{
    auto w = TDrawWindow::Create();
    if (!w || !setupHeadlessPaper(*w->paper, size, 0xFFFFFF, layers))
        std::abort();
    paintBenchLayers(*w->paper, size.x, size.y, layers, {0x2468ACE1, 1, 53, 48});
    UpdateVRAM(*w->paper, true, true);
    w->FormResize({kClientW, kClientH});
    return w;
}

// The documents and a real tool window, made once.
struct Scene
{
    Scene()
    {
        initialiseDocument();
        initialiseWindows();
        form = std::make_unique<TToolForm>(owner, palettes);
        headlessMainForm().setToolForm(form.get(), form->Stroke());
        form->SetPlayMode(false);
        window = makeDocument({kW, kH}, kLayers);
        panel = makeDocument({640, 480}, kPanelLayers);
        // The loupe draws only while its view shows.
        form->FLoupeView->show();
        TCustomDockView *layers = form->FViews[TToolForm::vwLayer];
        layers->resize(220, 420);
        form->FLstLyr->setGeometry(0, 24, 220, 380);
        layers->show();
    }
    ~Scene()
    {
        form->SetWindow(nullptr);
        headlessMainForm().setToolForm(nullptr, nullptr);
    }

    CHeadlessPaperApp hooks;
    QWidget owner;
    TDockFloatManager palettes{&owner};
    std::unique_ptr<TToolForm> form;
    std::unique_ptr<TDrawWindow> window, panel;
};

Scene *gScene = nullptr;

void bmMove(benchmark::State &state, MoveCase c)
{
    TDrawWindow &w = *gScene->window;
    gScene->form->SetWindow(&w);
    w.dispatchRotate(0, true);
    w.changeZoom(c.num, c.den, false);
    if (c.degrees != 0)
        w.dispatchRotate(c.degrees, true);
    if (!gScene->form->loupeVisible()) {
        state.SkipWithError("the loupe view is not shown");
        return;
    }
    int32_t i = 0;
    for (auto _ : state) {
        // A diagonal walk over the middle of the client area: every move lands on a new pixel.
        const sPos at{400 + (i * 7) % 800, 250 + (i * 5) % 500};
        w.updateMousePos(at);
        ++i;
    }
}

void bmPanel(benchmark::State &state)
{
    TToolForm &form = *gScene->form;
    form.SetWindow(gScene->panel.get());
    for (auto _ : state) {
        form.UpdateLayerView();
        form.FLstLyr->UpdateScrollBar();
        // The list drawn as the screen would show it.
        benchmark::DoNotOptimize(form.FLstLyr->grab());
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    Scene scene;
    gScene = &scene;
    for (const MoveCase &c : kMoves)
        benchmark::RegisterBenchmark(c.name, bmMove, c)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("panel refresh 100 layers", bmPanel)
        ->Unit(benchmark::kMillisecond);
    std::map<std::string, double> t = runBenchmarks(argc, argv);
    double slowest = 0;
    for (const MoveCase &c : kMoves)
        slowest = std::max(slowest, t[c.name]);
    if (slowest <= 0)
        return 1;
    std::printf("panel refresh with %d layers: %.3f ms\n", kPanelLayers,
                t["panel refresh 100 layers"]);
    std::printf("palette follow vs 16.7 ms frame: %.3f\n", slowest / kFrameMs);
    return 0;
}
