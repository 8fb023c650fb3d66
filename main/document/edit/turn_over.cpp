#include "document/edit/turn_over.h"

#include "core/tiles/block_layer_image.h"
#include "document/edit/geometry_layers.h"
#include "document/paper/layer_data.h"
#include "platform/desktop/messages.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

namespace {

using enum udCmdName;

// src turned over into dst (of the same size) by kind, row by row through the channels: left to
// right for a flip across, rows in reverse for one upside down, both for a half turn. row holds
// one line of src, had before, so that only block commits can fail here. Every block of dst is
// committed (the caller shrinks); false when memory runs short.
bool turnedOverInto(const CBlockVMTC &src, CBlockVMTC &dst, udCmdName kind,
                    std::vector<uint8_t> &row)
{
    const int32_t w = src.width(), h = src.height();
    const bool across = kind == udcnCmdFlipLR || kind == udcnCmdRot180;
    const bool upside = kind == udcnCmdFlipTB || kind == udcnCmdRot180;
    if (row.size() < size_t(w))
        return false;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t ch = 0; ch < 4; ++ch) {
            src.getLine(0, upside ? h - 1 - y : y, ch, row.data(), w);
            if (across)
                std::reverse(row.begin(), row.begin() + w);
            if (dst.copyLine(0, y, ch, row.data(), w) != w)
                return false;
        }
    return true;
}

// The view position of a layer whose image was turned over by kind.
sPos turnedOverViewPos(const CLayerData &ld, udCmdName kind)
{
    sPos vp = ld.viewPos;
    if (kind == udcnCmdFlipLR || kind == udcnCmdRot180)
        vp.x = ld.imageTC->width() - vp.x - ld.viewSize.x;
    if (kind == udcnCmdFlipTB || kind == udcnCmdRot180)
        vp.y = ld.imageTC->height() - vp.y - ld.viewSize.y;
    return vp;
}

} // namespace

bool isTurnOverKind(udCmdName kind)
{
    return kind == udcnCmdFlipLR || kind == udcnCmdFlipTB || kind == udcnCmdRot180;
}

QString turnOverFailureMessage(udCmdName kind)
{
    return memoryFailureMessage(kind == udcnCmdRot180 ? QStringLiteral("回転")
                                                      : QStringLiteral("反転"));
}

eConversion turnOverLayers(const std::vector<CLayerData *> &targets, udCmdName kind)
{
    if (!isTurnOverKind(kind))
        return eConversion::unchanged;
    std::vector<SLayerConversion> steps;
    std::vector<uint8_t> row;
    try {
        int32_t widest = 0;
        for (CLayerData *ld : targets) {
            if (!ld || !ld->imageTC)
                return eConversion::unchanged;
            widest = std::max(widest, ld->imageTC->width());
            steps.push_back({ld, std::make_unique<CBlockVMTC>(ld->imageTC->width(),
                                                              ld->imageTC->height())});
            if (!steps.back().image->isEnable())
                return eConversion::unchanged;
        }
        row.resize(size_t(widest));
    } catch (const std::bad_alloc &) {
        return eConversion::unchanged;
    }
    const eConversion done = convertAllLayers(
        steps,
        [kind, &row](size_t, const CLayerData &ld, CBlockVMTC &img) {
            return turnedOverInto(*ld.imageTC, img, kind, row);
        },
        [&](size_t i, std::unique_ptr<CBlockVMTC> img) {
            CLayerData &ld = *steps[i].ld;
            const sPos vp = turnedOverViewPos(ld, kind);
            ld.replaceImage(std::move(img));
            ld.viewPos = vp;
        });
    // A loss comes of memory running short part way: noted, shown once the turn has unwound.
    if (done == eConversion::doneWithLoss)
        showMemoryWarning(turnOverFailureMessage(kind));
    return done;
}
