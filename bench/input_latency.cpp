// Input to screen: how long a pointer step takes to reach the window's screen surface while a
// stroke is drawn. A 4000 x 3000 document of 20 layers in a 1600 x 1000 headless window, at 1:1
// and 1:2, and at 1:1 turned 30 degrees with smooth zoom (the view's default); a stroke of a
// black pencil 32 pixels wide at level 5 of 500 pointer steps across the view. Each step is
// timed from FormMouseMove until the surface was painted with it (the window's surfacePainted
// done; a step that paints nothing waits for the next that does), the window's own paint
// included when the step only invalidated it. Prints the median and the 99th
// percentile per zoom, and last the worst 99th percentile over one frame at 240 Hz (4.17 ms):
// under 1.0, no frame is missed.
#include "core/image/canvas.h"
#include "core/profile/app_profile.h"
#include "document/paper/document_init.h"
#include "document/paper/headless.h"
#include "document/paper/headless_app.h"
#include "document/paper/layer_data.h"
#include "document/paper/paper.h"
#include "document/stroke/paper_stroke.h"
#include "document/stroke/stroke_pixel_procs.h"
#include "document/view/composition.h"
#include "paint/brush/paint_modes.h"
#include "paint/brush/pen_records.h"
#include "platform/desktop/keys.h"
#include "windows/docwin/draw_window.h"
#include "windows/render_settings.h"
#include "windows/shell_host.h"

#include "bench_layers.h"
#include "bench_support.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kW = 4000, kH = 3000, kLayers = 20;
constexpr int32_t kClientW = 1600, kClientH = 1000;
constexpr int kSteps = 500;
constexpr double kFrameMs = 1000.0 / 240.0;

using Clock = std::chrono::steady_clock;

struct ZoomCase
{
    const char *name;
    int32_t num, den;
    float deg;
};

const ZoomCase kCases[] = {{"1:1", 1, 1, 0}, {"1:2", 1, 2, 0}, {"1:1 at 30 degrees", 1, 1, 30}};

// The document, its window and the pencil, made once.
struct Scene
{
    Scene()
    {
        initialiseDocument();
        initialiseWindows();
        resetRenderSettings();
        window = TDrawWindow::Create();
        if (!window)
            std::abort();
        TPaper &p = *window->paper;
        if (!setupHeadlessPaper(p, {kW, kH}, 0xFFFFFF, kLayers) || !startPaintModeQZ5(p))
            std::abort();
        paintBenchLayers(p, kW, kH, kLayers, {0x13579BDF, 1, 97, 64});
        UpdateVRAM(p, true, true);
        window->formSizeCorrect(true);
        window->FormResize({kClientW, kClientH});
        TStroke &st = hooks.stroke;
        st.SetDrawMode(TDrawMode::DM_PEN);
        st.SetDrawColor(0xFF000000u);
        st.SetPenWidth(32.0f);
        SPenParam prm;
        initPenParam(prm, 16.0f);
        hooks.render4.changePenParam(prm);
        hooks.render5.changePenParam(prm);
        CHeadlessMainForm &main = headlessMainForm();
        main.active = window.get();
        main.tool.setWindow(window.get());
        setCurrentDrawWindow(window.get());
        if (!window->switchPaintLevel(ePaintLevel::PAINT_LEVEL_qZ5))
            std::abort();
        window->onSurfacePainted = [this](const sRect &) { painted(); };
    }
    ~Scene()
    {
        setCurrentDrawWindow(nullptr);
        headlessMainForm().tool.setWindow(nullptr);
        headlessMainForm().active = nullptr;
    }

    // Every step waiting for the screen is done now.
    void painted()
    {
        const Clock::time_point now = Clock::now();
        for (const Clock::time_point &t : pending)
            latencies.push_back(std::chrono::duration<double, std::milli>(now - t).count());
        pending.clear();
    }

    // One stroke of kSteps pointer steps: a wave across the middle of the client area. Each
    // step's latency joins latencies.
    void stroke()
    {
        const int32_t x0 = 200, x1 = kClientW - 200, yc = kClientH / 2;
        const auto at = [&](int i, int32_t &x, int32_t &y) {
            x = x0 + (x1 - x0) * i / kSteps;
            y = yc + int32_t(std::lrint(250.0 * std::sin(double(i) * 0.05)));
        };
        int32_t x, y;
        at(0, x, y);
        setKeyDown(VK_LBUTTON, true);
        window->FormMouseDown(TMouseButton::mbLeft, TShiftState(TShiftState::ssLeft), x, y);
        window->FormPaint();
        for (int i = 1; i <= kSteps; ++i) {
            at(i, x, y);
            pending.push_back(Clock::now());
            window->FormMouseMove(TShiftState(TShiftState::ssLeft), x, y);
            // What the widget's paint event does with an invalidated window.
            window->FormPaint();
        }
        setKeyDown(VK_LBUTTON, false);
        window->FormMouseUp(TMouseButton::mbLeft, TShiftState(), x, y);
        window->FormPaint();
        // A step whose point the engine still held is shown by the release.
        pending.clear();
        // Back to the start, so that every stroke draws on the same document.
        window->Undo();
        window->FormPaint();
    }

    CHeadlessPaperApp hooks;
    std::unique_ptr<TDrawWindow> window;
    std::vector<Clock::time_point> pending;
    std::vector<double> latencies;
};

Scene *gScene = nullptr;
std::map<std::string, std::vector<double>> gLatencies;

void bmStroke(benchmark::State &state, ZoomCase c)
{
    TDrawWindow &w = *gScene->window;
    w.changeZoom(c.num, c.den, false);
    if (c.deg != 0) {
        w.switchSmoothZoom(true);
        w.dispatchRotate(c.deg, true);
    }
    gScene->latencies.clear();
    for (auto _ : state)
        gScene->stroke();
    if (c.deg != 0) {
        w.dispatchRotate(0, false);
        w.switchSmoothZoom(false);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSteps);
    gLatencies[c.name] = gScene->latencies;
}

double percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(std::ceil(q * double(v.size()))) - 1);
    return v[i];
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    Scene scene;
    gScene = &scene;
    for (const ZoomCase &c : kCases)
        benchmark::RegisterBenchmark((std::string("stroke/") + c.name).c_str(), bmStroke, c)
            ->Unit(benchmark::kMillisecond);
    runBenchmarks(argc, argv);
    double worst = 0;
    for (const ZoomCase &c : kCases) {
        const std::vector<double> &v = gLatencies[c.name];
        if (v.empty())
            continue;
        const double median = percentile(v, 0.5), p99 = percentile(v, 0.99);
        std::printf("%s: %zu steps, input to screen median %.3f ms, p99 %.3f ms\n", c.name,
                    v.size(), median, p99);
        worst = std::max(worst, p99);
    }
    if (worst <= 0)
        return 1;
    std::printf("input to screen p99 vs 240 Hz frame: %.2f\n", worst / kFrameMs);
    return 0;
}
