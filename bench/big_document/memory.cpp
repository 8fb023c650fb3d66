// Memory rows: the rise of the resident size while a free transform of a full layer runs, and the
// resident size left once the page is closed.
#include "big_document/big_page.h"

#include "core/tiles/block_layer_image.h"
#include "document/edit/edit_ops.h"
#include "document/edit/layer_list_ops.h"
#include "document/edit/layer_undo.h"
#include "document/paper/layer_data.h"
#include "document/paper/paper.h"
#include "document/transform/select_transform.h"
#include "document/transform/transform_driving.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// A field of /proc/self/status in MiB (its value is in kB).
double statusMiB(const char *field)
{
    std::ifstream f("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(f, line))
        if (line.rfind(key, 0) == 0)
            return std::strtod(line.c_str() + key.size(), nullptr) / 1024.0;
    return 0;
}

// The highest resident size reached while op runs. The kernel's high-water mark is reset first
// when it can be; otherwise a thread samples the resident size every millisecond.
double peakDuring(const std::function<void()> &op)
{
    const bool reset = std::ofstream("/proc/self/clear_refs") << "5" << std::flush ? true : false;
    if (reset) {
        op();
        return statusMiB("VmHWM");
    }
    std::atomic<bool> done{false};
    std::atomic<double> peak{residentMiB()};
    std::thread sampler([&] {
        while (!done.load()) {
            const double r = residentMiB();
            if (r > peak.load())
                peak.store(r);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    op();
    done.store(true);
    sampler.join();
    return peak.load();
}

// The background layer (opaque over the whole page, every block holding memory) is lifted,
// scaled to 90 % about its centre (a mapping of the whole layer) and the transform cancelled: the
// page is as before.
BigRowResult transformPeakRow()
{
    BigPage &pg = bigPage();
    TPaper &p = pg.paper();
    const int32_t active = p.ActiveLayer();
    if (!EventLayerActive(p, nullptr, 0))
        std::abort();
    CLayerData &ld = *p.getLayerData(0);
    // The background reads as one colour and holds no block memory; a painted full layer holds
    // all of it. The same pixels with every block holding memory stand for one, and the page's
    // own image goes back afterwards.
    auto full = std::make_unique<CBlockVMTC>(*ld.imageTC);
    for (int32_t i = 0; i < full->blockCount(); ++i)
        if (!full->commitBlock(full->blockAt(i)))
            std::abort();
    std::unique_ptr<CBlockVMTC> own = ld.replaceImage(std::move(full));
    const double boxMiB =
        double(ld.imageBox().w) * double(ld.imageBox().h) * 4.0 / (1024.0 * 1024.0);
    const double before = residentMiB();
    double started = 0, grown = 0;
    const double peak = peakDuring([&] {
        const double held = double(ld.imageTC->getImageDataBytes());
        if (!doLayerTransform(p))
            std::abort();
        started = residentMiB();
        p.FFreeTransformer->changeTransformParam(kTransHandle, 90, 90, 0);
        grown = (double(ld.imageTC->getImageDataBytes()) - held) / (1024.0 * 1024.0);
        doTransformEnd(p, false);
    });
    ld.replaceImage(std::move(own));
    if (!EventLayerActive(p, nullptr, active))
        std::abort();
    // A layer of uniform blocks takes memory for the mapped pixels as they are written: that is
    // the transformed layer itself, not a copy the transform keeps.
    char note[160];
    std::snprintf(note, sizeof note,
                  "%.0f MiB at its start; the mapped layer's blocks grew by %.0f MiB; the layer's "
                  "box %.0f MiB",
                  started - before, grown, boxMiB);
    return {peak - before, boxMiB, "goal", "MiB", note};
}
const BigRowRegistrar transformPeakReg(600, "peak during a free transform", transformPeakRow);

// The fullest layer duplicated 12 times over (each copy duplicated in turn, as Ctrl+J repeated
// does), recorded with undo as the window does, and undone after: the rise of the resident size,
// against one copy of the layer's block memory per duplicate. A copy takes memory only for the
// blocks its source holds memory for (uniform blocks stay uniform) and shares none with it, so
// painting on either never shows in the other; beyond that each layer has its own table of block
// records, whatever it holds, which the note gives.
BigRowResult duplicatesRow()
{
    TPaper &p = bigPage().paper();
    const int32_t idx = fullestLayer(p);
    activateLayer(p, idx);
    const double layerMiB = double(p.getLayerData(idx)->imageTC->getImageDataBytes()) / 1048576.0;
    constexpr int kCopies = 12;
    const double before = residentMiB();
    std::vector<double> times;
    for (int i = 0; i < kCopies; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!eventLayerCopy(p, p.getActiveFlow(), p.ActiveLayer(), true))
            std::abort();
        times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    const double rise = residentMiB() - before;
    for (int i = 0; i < kCopies; ++i) {
        int32_t at = p.ActiveLayer();
        sRect r;
        if (!eventLayerUndo(p, p.getActiveFlow(), at, r))
            std::abort();
    }
    std::sort(times.begin(), times.end());
    const CBlockVMTC &image = *p.getLayerData(idx)->imageTC;
    const double tableMiB = double(image.blockCount()) * sizeof(SBlockPack) / 1048576.0;
    char note[200];
    std::snprintf(note, sizeof note,
                  "layer %d, %.1f MiB of blocks and a %.1f MiB table; a duplicate took %.3f s "
                  "(median), %.3f s at most",
                  idx, layerMiB, tableMiB, times[times.size() / 2], times.back());
    return {rise, kCopies * layerMiB, "goal", "MiB", note};
}
const BigRowRegistrar duplicatesReg(601, "resident rise over 12 duplicates", duplicatesRow);

// Every document closed: what stays resident, against the start plus 100 MiB.
BigRowResult residentAfterCloseRow()
{
    bigPage();
    const double open = residentMiB();
    closeBigPage();
    const double closed = residentMiB();
    char note[128];
    std::snprintf(note, sizeof note, "%.0f MiB with the page open, %.0f MiB at the start", open,
                  startResidentMiB());
    return {closed, startResidentMiB() + 100.0, "goal", "MiB", note};
}
const BigRowRegistrar residentAfterCloseReg(1000, "resident after close", residentAfterCloseRow);

} // namespace
