// The filter dialog on the big page: its first opening in the program (Gaussian blur, from the
// command to the dialog shown with its first preview), and the preview's own work once its timer
// has run out (Gaussian blur and hue/saturation over the fullest layer, the window showing the
// whole page as it does at the zoom that fits it). A preview in slices is timed to its first
// slice, what the window shows first; the note gives its longest slice and the whole of it.
// Then the Gaussian's preview at that zoom over a layer painted over the whole page, from the
// timer's run-out to the canvas shown (every slice filtered and composed), against OpenCV's
// GaussianBlur of the same layer's pixels on all threads.
#include "big_document/big_page.h"
#include "big_document/filter_view.h"

#include "core/image/canvas.h"
#include "core/tiles/block_layer_image.h"
#include "document/paper/layer_data.h"
#include "document/paper/paper.h"
#include "document/view/composition.h"
#include "filters/commands/filter_commands.h"
#include "filters/core/filter_core.h"
#include "filters/dialogs/filter_dialog.h"
#include "platform/desktop/messages.h"

#include <QCoreApplication>
#include <QDialog>
#include <QTimer>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double processorSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Runs the command with its dialog, handing the shown dialog's core to inDialog, then cancels.
template <class InDialog> void withDialog(FilterCommand cmd, InDialog inDialog)
{
    TPaper &p = bigPage().paper();
    const int32_t idx = fullestLayer(p);
    activateLayer(p, idx);
    BenchFilterView view(p, sRect{0, 0, BigPage::kWidth, BigPage::kHeight});
    bool ran = false;
    const FilterModalRunner previous = installFilterModalRunner([&](QDialog &d) {
        auto *form = dynamic_cast<TFormFilter *>(&d);
        if (!form || !form->FltMngr)
            std::abort();
        d.show();
        QCoreApplication::processEvents();
        form->TimerSlices->stop();
        inDialog(*form->FltMngr);
        ran = true;
        d.hide();
        return int(kavrin::mrCancel);
    });
    cmd(&view, *p.getActiveFlow(), idx, false);
    installFilterModalRunner(previous);
    if (!ran)
        std::abort();
}

BigRowResult dialogOpenRow()
{
    bigPage(); // built first: not the dialog's work
    const Clock::time_point t0 = Clock::now();
    double shown = 0;
    withDialog(doFilterGaussianBlur, [&](CFlt4Core &core) {
        shown = since(t0);
        while (core.ContinueUpdates()) {
        }
    });
    return {shown, 0.2, "goal", "s", "from the command to the dialog shown, its first preview in"};
}
const BigRowRegistrar dialogOpenReg(500, "filter dialog open (Gaussian), first time", dialogOpenRow);

// The preview after its timer, as the dialog asks it of the core: the previous preview undone,
// the filter over what the window shows. The records alternate, as a slider's values do, so that
// no step finds its work already done.
template <class Rec> BigRowResult previewRow(FilterCommand cmd, const Rec &a, const Rec &b)
{
    std::vector<double> first, longest, whole;
    withDialog(cmd, [&](CFlt4Core &core) {
        while (core.ContinueUpdates()) {
        }
        for (int run = 0; run < 5; ++run) {
            const Rec &rec = run % 2 ? a : b;
            const Clock::time_point t0 = Clock::now();
            if (!core.Updates(&rec, int32_t(sizeof rec)))
                std::abort();
            first.push_back(since(t0));
            double most = first.back();
            for (;;) {
                const Clock::time_point t1 = Clock::now();
                const bool more = core.ContinueUpdates();
                most = std::max(most, since(t1));
                if (!more)
                    break;
            }
            longest.push_back(most);
            whole.push_back(since(t0));
        }
    });
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    char note[96];
    std::snprintf(note, sizeof note, "first slice; longest slice %.3f s, all of it %.3f s",
                  median(longest), median(whole));
    return {median(first), 0.1, "goal", "s", note};
}

BigRowResult gaussianPreviewRow()
{
    sFltObj2 a{}, b{};
    a.data0._float = 10.0f, b.data0._float = 9.9f;
    return previewRow(doFilterGaussianBlur, a, b);
}
const BigRowRegistrar gaussianPreviewReg(501, "preview after its timer, Gaussian r10",
                                         gaussianPreviewRow);

BigRowResult huePreviewRow()
{
    sFltObj4 a{};
    a.data0.all = 40, a.data1.all = 20, a.data2.all = 10;
    sFltObj4 b = a;
    b.data0.all = 41;
    return previewRow(doFilterHueSaturation, a, b);
}
const BigRowRegistrar huePreviewReg(502, "preview after its timer, hue/saturation", huePreviewRow);

// OpenCV's GaussianBlur of the layer's pixels (as one canvas) on all threads, at the same sigma:
// the median wall seconds of three runs, and the processor seconds of a run.
double openCvGaussianSeconds(const CBlockVMTC &layer, float sigma, double &cpu)
{
    const int32_t w = layer.width(), h = layer.height();
    TMTC canvas;
    if (!canvas.Resize(w, h))
        std::abort();
    layer.bltTo(canvas, sPos{0, 0}, sBox{0, 0, w, h}, 255, false);
    const size_t stride = h > 1 ? size_t(reinterpret_cast<const uint8_t *>(canvas.seek32(0, 1)) -
                                         reinterpret_cast<const uint8_t *>(canvas.seek32(0, 0)))
                                : size_t(w) * 4;
    const cv::Mat src(h, w, CV_8UC4, canvas.seek32(0, 0), stride);
    cv::Mat dst(h, w, CV_8UC4);
    const int before = cv::getNumThreads();
    cv::setNumThreads(-1);
    cv::GaussianBlur(src, dst, cv::Size(0, 0), sigma); // warm: its buffers and threads
    const double c0 = processorSeconds();
    const double t = medianSeconds(3, [&] { cv::GaussianBlur(src, dst, cv::Size(0, 0), sigma); });
    cpu = (processorSeconds() - c0) / 3;
    cv::setNumThreads(before);
    return t;
}

// The Gaussian's preview at fit over a full-page layer: the fullest layer painted over the whole
// page for the row (its pixels put back after), the preview run as the dialog runs it once its
// timer has run out, every slice filtered and shown.
BigRowResult gaussianFullPageRow()
{
    TPaper &p = bigPage().paper();
    const int32_t idx = fullestLayer(p);
    CBlockVMTC &layer = *p.getLayerData(idx)->imageTC;
    const CBlockVMTC kept(layer);
    paintFullLayer(layer, 5);
    UpdateVRAM(p, false, true);
    sFltObj2 a{}, b{};
    a.data0._float = 10.0f, b.data0._float = 9.9f;
    std::vector<std::pair<double, double>> runs; // wall, processor
    int slices = 0;
    withDialog(doFilterGaussianBlur, [&](CFlt4Core &core) {
        while (core.ContinueUpdates()) {
        }
        for (int run = 0; run < 5; ++run) {
            const sFltObj2 &rec = run % 2 ? a : b;
            const Clock::time_point t0 = Clock::now();
            const double c0 = processorSeconds();
            if (!core.Updates(&rec, int32_t(sizeof rec)))
                std::abort();
            slices = 1;
            while (core.ContinueUpdates())
                ++slices;
            runs.emplace_back(since(t0), processorSeconds() - c0);
        }
    });
    std::sort(runs.begin(), runs.end());
    double peerCpu = 0;
    const double peer = openCvGaussianSeconds(layer, a.data0._float, peerCpu);
    if (!layer.copyArea(kept))
        std::abort();
    layer.setupTraceRect();
    activateLayer(p, idx);
    UpdateVRAM(p, false, true);
    char note[160];
    std::snprintf(note, sizeof note,
                  "%d slices; processor %.3f s, OpenCV's %.3f s; fastest %.3f s, slowest %.3f s",
                  slices, runs[runs.size() / 2].second, peerCpu, runs.front().first,
                  runs.back().first);
    return {runs[runs.size() / 2].first, peer, "OpenCV", "s", note};
}
const BigRowRegistrar gaussianFullPageReg(503, "Gaussian r10 preview at fit, full-page layer",
                                          gaussianFullPageRow);

} // namespace
