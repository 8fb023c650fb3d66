/*
 * Builds replacement layers for geometry commands in steps. newGeometryLayer makes the image, the
 * caller draws its pixels, and finishGeometryLayer comes last because it compacts the blocks and
 * draws the preview from what is there. commitLayerArea goes before drawing that must not run
 * short of memory.
 */
#include "document/edit/geometry_layers.h"

#include "core/image/dib_core.h"
#include "core/tiles/block_layer_image.h"
#include "document/paper/layer_data.h"
#include "platform/desktop/messages.h"

#include <new>
#include <utility>

std::unique_ptr<CLayerData> newGeometryLayer(const CLayerData &src, int64_t w, int64_t h)
{
    // Checked while still 64 bits wide, so the narrowing to int32_t below cannot wrap.
    if (w <= 0 || h <= 0 || w > kMaxLayerSide || h > kMaxLayerSide)
        return nullptr;
    try {
        auto ld = std::make_unique<CLayerData>(src.index, false);
        if (!ld->createLayer(int32_t(w), int32_t(h), src.mode))
            return nullptr;
        return ld;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

bool finishGeometryLayer(CLayerData &ld, const CLayerData &src, const sSize &paperSize,
                         bool copyAttr, const sSize &previewSize)
{
    if (copyAttr)
        ld.copyAttr(src);
    else
        ld.title = src.title;
    // Set after the attributes, so the paper's size stands whatever they brought.
    ld.viewSize = paperSize;
    ld.imageTC->shrinkMemory();
    const bool sized = previewSize.x > 0 && previewSize.y > 0
                           ? ld.resizePreview(previewSize.x, previewSize.y)
                           : ld.resizePreview();
    if (!sized)
        return false;
    ld.updatePreview();
    return true;
}

bool copyLayerImage(CBlockVMTC &dst, const CBlockVMTC &src, sPos dpos, sBox box)
{
    sPos p = dpos;
    sBox b = box;
    // Clips copies only to learn whether anything overlaps; copyArea gets the caller's own
    // position and box.
    if (!clipBlt(dst.FPSZ(), src.FPSZ(), p, b))
        return true;
    return dst.copyArea(src, dpos, box);
}

QString memoryFailureMessage(const QString &what)
{
    // Put together once the failed operation has given back its memory; should even that fail,
    // the words without the operation's name.
    try {
        return QStringLiteral("メモリ不足により%1の実行に失敗しました！").arg(what);
    } catch (const std::bad_alloc &) {
        return literalText(kNotDoneMemoryMessage);
    }
}

QString exceptionFailureMessage(const QString &what)
{
    return QStringLiteral("予期しない例外により%1の実行に失敗しました！").arg(what);
}

bool commitLayerArea(CBlockVMTC &img, const sBox &box, std::vector<sPos> *bare)
{
    sBox b = box;
    if (!img.clipping(b))
        return true;
    // With a block shift of 4 the mask is 15, so a piece at x = 37 belongs to the block starting
    // at 32.
    const int32_t mask = (1 << img.blockShift()) - 1;
    return splitBoxAtBlocks(b, img.blockShift(), [&](const sBox &piece) {
        // Looked up before seekPixelAddr commits the block, as afterwards it could not be told
        // which blocks were bare.
        const SBlockPack *pack = std::as_const(img).seekBlock(piece.x, piece.y);
        if (bare && pack && !pack->commit)
            bare->push_back({piece.x & ~mask, piece.y & ~mask});
        return img.seekPixelAddr(piece.x, piece.y, true) != nullptr;
    });
}
