// The layer steps of the big page: merge visible (against pixman's OVER chain of the same layers,
// one thread), new layer, duplicate layer, and the undo of a merge, of a full-layer filter and of
// a transform (each against its goal: one 60 Hz frame for new and duplicate, two for the undos).
// Every row records its step as the window does (undo on) and undoes it after.
#include "big_document/big_page.h"
#include "big_document/filter_view.h"
#include "bench_support.h"

#include "core/tiles/block_layer_image.h"
#include "core/tiles/work_threads.h"
#include "document/edit/edit_ops.h"
#include "document/edit/image_commands.h"
#include "document/edit/layer_list_ops.h"
#include "document/edit/layer_merge.h"
#include "document/edit/layer_undo.h"
#include "document/paper/flow_image.h"
#include "document/paper/layer_data.h"
#include "document/paper/paper.h"
#include "filters/commands/filter_commands.h"
#include "filters/commands/paper_filter_host.h"

#include <pixman.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr double kFrame = 1.0 / 60.0;
// The merge Shift+Ctrl+E runs (表示レイヤの結合): the visible layers merged into one that keeps
// its transparency, by the version the menu passes.
constexpr int32_t kMergeType = 1;
constexpr uint32_t kMergeVersion = 0x30003;

void undoOnce(TPaper &p)
{
    int32_t idx = p.ActiveLayer();
    sRect r;
    if (!eventLayerUndo(p, p.getActiveFlow(), idx, r))
        std::abort();
}

// pixman's chain of OVER through the page's visible layers, premultiplied, one thread: the
// bottom copied, every other layer put over it with its opacity as a solid mask.
double pixmanChain(TPaper &p)
{
    const int32_t w = BigPage::kWidth, h = BigPage::kHeight;
    const size_t n = size_t(w) * size_t(h);
    std::vector<std::vector<uint32_t>> pix;
    std::vector<uint8_t> opacity;
    for (int32_t i = 0; i < p.getLayerCount(); ++i) {
        const CLayerData &ld = *p.getLayerData(i);
        if (!ld.visible)
            continue;
        std::vector<uint32_t> img(n);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                sBGRA s{.all = ld.imageTC->getColor(x, y)};
                sBGRA q;
                q.B = uint8_t(s.B * s.A / 255), q.G = uint8_t(s.G * s.A / 255);
                q.R = uint8_t(s.R * s.A / 255), q.A = s.A;
                img[size_t(y) * size_t(w) + size_t(x)] = q.all;
            }
        pix.push_back(std::move(img));
        opacity.push_back(ld.trans);
    }
    std::vector<uint32_t> canvas(n);
    pixman_image_t *dst =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, canvas.data(), w * 4);
    std::vector<pixman_image_t *> layers, masks;
    for (size_t i = 0; i < pix.size(); ++i) {
        layers.push_back(
            pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, pix[i].data(), w * 4));
        const pixman_color_t m{0, 0, 0, uint16_t(opacity[i] * 257)};
        masks.push_back(opacity[i] == 255 ? nullptr : pixman_image_create_solid_fill(&m));
    }
    const double t = medianSeconds(3, [&] {
        pixman_image_composite32(PIXMAN_OP_SRC, layers[0], nullptr, dst, 0, 0, 0, 0, 0, 0, w, h);
        for (size_t i = 1; i < layers.size(); ++i)
            pixman_image_composite32(PIXMAN_OP_OVER, layers[i], masks[i], dst, 0, 0, 0, 0, 0, 0,
                                     w, h);
    });
    for (pixman_image_t *img : layers)
        pixman_image_unref(img);
    for (pixman_image_t *img : masks)
        if (img)
            pixman_image_unref(img);
    pixman_image_unref(dst);
    return t;
}

void mergeVisible(TPaper &p)
{
    if (!eventBindLayerAll(p, p.getActiveFlow(), kMergeType, kMergeVersion, true))
        std::abort();
}

BigRowResult mergeRow()
{
    TPaper &p = bigPage().paper();
    double gap = 0;
    int steps = 0;
    const double ours = medianSeconds(
        3, [&] { gap = std::max(gap, longestProgressGap([&] { mergeVisible(p); }, steps)); }, {},
        [&] { undoOnce(p); });
    char note[128];
    std::snprintf(note, sizeof note, "%d layers, %d threads, progress: %d steps, gap %.3f s",
                  p.getLayerCount(), workThreads(), steps, gap);
    return {ours, pixmanChain(p), "pixman", "s", note};
}
const BigRowRegistrar mergeReg(400, "merge visible, 41 layers", mergeRow);

BigRowResult undoMergeRow()
{
    TPaper &p = bigPage().paper();
    const double ours =
        medianSeconds(3, [&] { undoOnce(p); }, [&] { mergeVisible(p); });
    return {ours, 2 * kFrame, "goal", "s", {}};
}
const BigRowRegistrar undoMergeReg(401, "undo of merge visible", undoMergeRow);

BigRowResult newLayerRow()
{
    TPaper &p = bigPage().paper();
    const double ours = medianSeconds(
        5, [&] {
            if (!eventLayerAdd(p, p.getActiveFlow(), TLayerMode::LM_STD, true))
                std::abort();
        },
        {}, [&] { undoOnce(p); });
    return {ours, kFrame, "goal", "s", {}};
}
const BigRowRegistrar newLayerReg(402, "new layer", newLayerRow);

BigRowResult duplicateRow()
{
    TPaper &p = bigPage().paper();
    const int32_t idx = fullestLayer(p);
    const double ours = medianSeconds(
        5, [&] {
            if (!eventLayerCopy(p, p.getActiveFlow(), idx, true))
                std::abort();
        },
        [&] { activateLayer(p, idx); }, [&] { undoOnce(p); });
    char note[96];
    std::snprintf(note, sizeof note, "layer %d, %u MiB of blocks", idx,
                  p.getLayerData(idx)->imageTC->getImageDataBytes() >> 20);
    return {ours, kFrame, "goal", "s", note};
}
const BigRowRegistrar duplicateReg(403, "duplicate layer", duplicateRow);

BigRowResult undoFilterRow()
{
    TPaper &p = bigPage().paper();
    BenchFilterView view(p);
    const int32_t idx = fullestLayer(p);
    const double ours = medianSeconds(3, [&] { undoOnce(p); }, [&] {
        activateLayer(p, idx);
        if (!doFilterInvert(&view, *p.getActiveFlow(), idx, true))
            std::abort();
    });
    return {ours, 2 * kFrame, "goal", "s", "invert of the fullest layer"};
}
const BigRowRegistrar undoFilterReg(404, "undo of a full-layer filter", undoFilterRow);

// A layer turned by an angle: a new layer of the turned pixels takes the old one's place.
BigRowResult undoTransformRow()
{
    TPaper &p = bigPage().paper();
    const int32_t idx = fullestLayer(p);
    const double ours = medianSeconds(3, [&] { undoOnce(p); }, [&] {
        activateLayer(p, idx);
        if (!eventLayerRotate(p, p.getActiveFlow(), idx, 30.0f, true))
            std::abort();
    });
    return {ours, 2 * kFrame, "goal", "s", "the fullest layer turned by 30 degrees"};
}
const BigRowRegistrar undoTransformReg(405, "undo of a transform", undoTransformRow);

} // namespace
