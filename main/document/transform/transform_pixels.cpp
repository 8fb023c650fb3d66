// The pixel side of the free transform: lifting the selection and the layer pixels into work
// buffers, and mapping them back through the frame after every drag and at the commit.
#include "document/transform/select_transform.h"

#include "core/image/channel.h"
#include "core/image/display_canvas.h"
#include "core/mask/mask_manager.h"
#include "core/pixel/pixel.h"
#include "core/tiles/block_channel.h"
#include "core/tiles/block_layer_image.h"
#include "document/edit/edit_ops.h"
#include "document/paper/layer_data.h"
#include "document/paper/paper.h"
#include "document/selection/selection_ops.h"
#include "document/transform/transform_mapping.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>

namespace {

bool cornersFinite(const TTransPoints &v)
{
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(v[size_t(i)].x) || !std::isfinite(v[size_t(i)].y))
            return false;
    return true;
}

// The four view corners in the coordinates of a layer at view position vp.
std::array<sFPos, 4> layerCorners(const TTransPoints &v, const sPos &vp)
{
    std::array<sFPos, 4> c;
    for (int i = 0; i < 4; ++i)
        c[size_t(i)] = {v[size_t(i)].x + float(vp.x), v[size_t(i)].y + float(vp.y)};
    return c;
}

// The box of the four corners as the image mapping writes it (its far column and row included).
sBox writtenBox(const sFPos *corners)
{
    sBox b = quadBox(corners);
    b.w = int32_t(std::min<int64_t>(int64_t(b.w) + 1, INT32_MAX));
    b.h = int32_t(std::min<int64_t>(int64_t(b.h) + 1, INT32_MAX));
    return b;
}

// The committed block holds exactly the pixels of flat at its place (flat's pixel (0, 0) lies at
// origin in the layer) and lies wholly inside flat and inside the layer (a block cut by the layer's
// edge keeps bytes past the edge that flat has not).
bool blockMatchesFlat(const SBlockPack &pack, sSize unit, const TMTC &flat, sPos origin)
{
    const sBox &b = pack.box;
    if (!pack.commit || b.w != unit.x || b.h != unit.y)
        return false;
    const int32_t fx = b.x - origin.x, fy = b.y - origin.y;
    if (fx < 0 || fy < 0 || fx + unit.x > flat.width() || fy + unit.y > flat.height())
        return false;
    const sBGRA *px = static_cast<const sBGRA *>(pack.vAddr.get());
    const size_t rowBytes = size_t(unit.x) * sizeof(sBGRA);
    for (int32_t j = 0; j < unit.y; ++j)
        if (std::memcmp(px + j * unit.x, flat.seek32(fx, fy + j), rowBytes) != 0)
            return false;
    return true;
}

// A layer of ld's size and mode holding all of ld but its pixels (the image is of uniform blocks).
std::unique_ptr<CLayerData> layerWithoutPixels(int32_t index, const CLayerData &ld)
{
    auto l = std::make_unique<CLayerData>(index, false);
    if (!l->createLayer(ld.imageTC->width(), ld.imageTC->height(), ld.mode))
        throw std::bad_alloc();
    l->copyAllButImage(ld);
    return l;
}

// The colour every block of img reads when none holds memory and all have one colour.
std::optional<sBGRA> uniformColour(const CBlockVMTC &img)
{
    std::optional<sBGRA> colour;
    for (int32_t i = 0; i < img.blockCount(); ++i) {
        const SBlockPack &pack = img.blockAt(i);
        if (pack.commit || (colour && colour->all != pack.bgCol.all))
            return std::nullopt;
        colour = pack.bgCol;
    }
    return colour;
}

} // namespace

bool TSelectTransform::keepBaseLayer(const CLayerData &ld)
{
    FBaseLayer = layerWithoutPixels(ld.index, ld);
    CBlockVMTC &base = *FBaseLayer->imageTC;
    const CBlockVMTC &img = *ld.imageTC;
    m_baseInLift.clear();
    for (int32_t i = 0; i < img.blockCount(); ++i) {
        const SBlockPack &src = img.blockAt(i);
        SBlockPack &dst = base.blockAt(i);
        if (blockMatchesFlat(src, img.getUnitSize(), *FTrnsImage, m_liftOrigin)) {
            dst.bgCol = src.bgCol;
            m_baseInLift.push_back(i);
        } else if (!base.copyBlock(dst, src)) {
            return false;
        }
    }
    base.setupTraceRect();
    return true;
}

bool TSelectTransform::restoreBaseBlocks(CBlockVMTC &img)
{
    if (m_baseInLift.empty())
        return true;
    if (!FTrnsImage)
        return false;
    const sSize unit = img.getUnitSize();
    const size_t rowBytes = size_t(unit.x) * sizeof(sBGRA);
    for (const int32_t i : m_baseInLift) {
        SBlockPack &pack = img.blockAt(i);
        if (!img.commitBlock(pack))
            return false;
        sBGRA *px = static_cast<sBGRA *>(pack.vAddr.get());
        const int32_t fx = pack.box.x - m_liftOrigin.x, fy = pack.box.y - m_liftOrigin.y;
        for (int32_t j = 0; j < unit.y; ++j)
            std::memcpy(px + j * unit.x, FTrnsImage->seek32(fx, fy + j), rowBytes);
    }
    m_baseInLift.clear();
    img.setupTraceRect();
    return true;
}

bool TSelectTransform::setTransMask()
{
    FModify = false;
    CMaskData *md = m_paper.getActiveMaskData();
    if (!md)
        return true;
    const sPos viewPos = md->viewPos;
    try {
        FTrnsMaskViewPos = viewPos;
        FBaseMask = std::make_unique<CMaskData>(*md);
        md->viewPos = {0, 0};
        sRect r;
        if (md->maskTC && md->maskTC->isEnable() && md->maskTC->findRect(r)) {
            const int32_t w = r.x1 - r.x0, h = r.y1 - r.y0;
            FBeforeMaskRect = r;
            FTrnsMaskRect = {0, 0, w, h};
            FTrnsMaskPos = r.p0();
            FTrnsChannel = std::make_unique<TChannel>(w, h);
            FTrnsResultChannel =
                std::make_unique<TChannel>(md->maskTC->width(), md->maskTC->height());
            if (FTrnsChannel->width() != w || FTrnsResultChannel->width() != md->maskTC->width())
                throw std::bad_alloc();
            FTrnsChannel->PixelFill(0);
            FTrnsResultChannel->PixelFill(0);
            md->maskTC->copyTo(*FTrnsChannel, sPos{0, 0}, sBox{r.x0, r.y0, w, h}, true);
            FIsTransformSelect = true;
        }
    } catch (const std::bad_alloc &) {
        md->viewPos = viewPos;
        FTrnsChannel.reset();
        FTrnsResultChannel.reset();
        FBaseMask.reset();
        FIsTransformSelect = false;
        m_liftShort = true;
        err_memHandler();
        return false;
    }
    return true;
}

bool TSelectTransform::setTransImage()
{
    FModify = false;
    CLayerData *ld = m_paper.getActiveLayerData();
    sRect cr;
    if (!ld || !ld->imageTC || !ld->imageTC->findRect(cr))
        return false;
    CBlockVMTC &img = *ld->imageTC;
    sRect content = cr;
    CMaskData *md = m_paper.getActiveMaskData();
    const bool select = FIsTransformSelect && md && FTrnsChannel;
    if (select) {
        // The lifting reads the mask at its own place; the mapping sets it to 0 again.
        md->viewPos = FTrnsMaskViewPos;
        content = FBeforeMaskRect;
        rectOffset(content, ld->viewPos.x - FTrnsMaskViewPos.x, ld->viewPos.y - FTrnsMaskViewPos.y);
        if (content.x1 <= content.x0 || content.y1 <= content.y0)
            return false;
    }
    const int32_t w = content.x1 - content.x0, h = content.y1 - content.y0;
    try {
        // Without a selection the whole content is lifted and the hole is cleared at once: its
        // pixels need not be copied first.
        m_uniformHole.reset();
        if (select) {
            FDelLayer = std::make_unique<CLayerData>(-1, false);
            if (!FDelLayer->createLayer(*ld))
                throw std::bad_alloc();
        } else {
            FDelLayer = layerWithoutPixels(-1, *ld);
            CBlockVMTC &hole = *FDelLayer->imageTC;
            if (!hole.clearImage(TLayerMode::LM_STD) || !hole.setAlphaAll(0))
                throw std::bad_alloc();
            // Made before the lifted image, so that the base layer below takes its table again.
            m_uniformHole = uniformColour(hole);
            if (m_uniformHole)
                FDelLayer.reset();
        }
        FTrnsImage = std::make_unique<TTC>(w + 2, h + 2, false);
        if (!FTrnsImage->isEnable() || FTrnsImage->width() != w + 2 || FTrnsImage->height() != h + 2)
            throw std::bad_alloc();
        const int32_t ox = content.x0 - 1, oy = content.y0 - 1;
        if (select) {
            CBlockVMTC &hole = *FDelLayer->imageTC;
            for (int32_t j = 0; j < h + 2; ++j)
                for (int32_t i = 0; i < w + 2; ++i) {
                    const int32_t X = ox + i, Y = oy + j;
                    sBGRA &t = *FTrnsImage->seek32(i, j);
                    if (i == 0 || j == 0 || i == w + 1 || j == h + 1 || X < cr.x0 || Y < cr.y0 ||
                        X >= cr.x1 || Y >= cr.y1) {
                        t.all = 0x00FFFFFF;
                        continue;
                    }
                    t.all = img.getColor(X, Y);
                    // Any coverage lifts the whole pixel.
                    if (FTrnsChannel->getColor(i - 1, j - 1) != 0) {
                        sBGRA *p = hole.seekPixelNC(X, Y);
                        if (!p)
                            throw std::bad_alloc();
                        p->A = 0;
                    } else {
                        t.A = 0;
                    }
                }
        } else {
            // Transparent white where the layer gives nothing (the ring past its edges), as a
            // new layer's empty pixels read. Inside, every pixel as the layer reads it: a block
            // of one colour gives its colour, transparent or not, whether it holds memory or not
            // (an operation refused after it had its blocks leaves them holding memory where its
            // replay has none), since the mapping reads the colour of transparent neighbours.
            for (int32_t j = 0; j < h + 2; ++j)
                std::fill_n(FTrnsImage->seek32(0, j), w + 2, sBGRA{.all = 0x00FFFFFFu});
            img.bltTo(*FTrnsImage, sPos{0, 0}, sBox{ox, oy, w + 2, h + 2}, 255, false);
        }
        // The layer as it was: the blocks the lifted image holds unchanged are taken from it
        // when the former pixels are needed again, so the layer is not held twice meanwhile.
        m_liftOrigin = {ox, oy};
        if (!keepBaseLayer(*ld))
            throw std::bad_alloc();
    } catch (const std::bad_alloc &) {
        FDelLayer.reset();
        m_uniformHole.reset();
        FTrnsImage.reset();
        FBaseLayer.reset();
        m_baseInLift.clear();
        m_liftShort = true;
        err_memHandler();
        return false;
    }
    FTrnsImageViewPos = ld->viewPos;
    FLastUdtBox = writtenBox(FViewPoints.data());
    FTrnsImagePos = FLastUdtBox.pos();
    FLyrTrans = ld->trans;
    FIsTransformImage = true;
    return true;
}

CMaskData *TSelectTransform::maskToMap() const
{
    if (FMarkerTypeNow == kMarkerCentre || !FIsTransformSelect || !FTrnsChannel ||
        !FTrnsResultChannel || !cornersFinite(FViewPoints))
        return nullptr;
    CMaskData *md = m_paper.getActiveMaskData();
    if (!md || !md->maskTC || md->maskTC->width() != FTrnsResultChannel->width() ||
        md->maskTC->height() != FTrnsResultChannel->height())
        return nullptr;
    return md;
}

bool TSelectTransform::transformMask()
{
    CMaskData *md = maskToMap();
    if (!md)
        return false;
    FModify = true;
    // The result stays 0 outside the box the last mapping wrote: only that box is cleared, and
    // once the mask holds the result only the old and the new box go into it.
    TChannel &result = *FTrnsResultChannel;
    const sBox old = FMaskMappedBox;
    if (old.w > 0 && old.h > 0)
        for (int32_t y = old.y; y < old.y + old.h; ++y)
            std::memset(result.seek8(old.x, y), 0, size_t(old.w));
    sBox now;
    mapMaskContentReach(result, *FTrnsChannel, FViewPoints.data(), now);
    mapMaskContent(result, *FTrnsChannel, FViewPoints.data(), FIsSimpleMove);
    FMaskMappedBox = now;
    md->viewPos = {0, 0};
    m_antsMapped = true;
    // A copy cut short leaves the next one to write the whole image again.
    if (FMaskSynced != md->maskTC.get()) {
        FMaskSynced = md->maskTC->copy(result, 0, 0) ? md->maskTC.get() : nullptr;
    } else if (old.w > 0 || now.w > 0) {
        sBox both = old.w > 0 ? old : now;
        if (old.w > 0 && now.w > 0) {
            const int32_t x0 = std::min(old.x, now.x), y0 = std::min(old.y, now.y);
            const int32_t x1 = std::max(old.x + old.w, now.x + now.w);
            const int32_t y1 = std::max(old.y + old.h, now.y + now.h);
            both = {x0, y0, x1 - x0, y1 - y0};
        }
        if (!md->maskTC->copy(result, both.pos(), both))
            FMaskSynced = nullptr;
    }
    updateAntsFrom(m_paper, result, now);
    return true;
}

bool TSelectTransform::transformMaskWhole()
{
    CMaskData *md = maskToMap();
    if (!md)
        return false;
    FModify = true;
    FTrnsResultChannel->PixelFill(0);
    mapMaskContent(*FTrnsResultChannel, *FTrnsChannel, FViewPoints.data(), FIsSimpleMove);
    md->viewPos = {0, 0};
    md->maskTC->copy(*FTrnsResultChannel, 0, 0);
    m_antsMapped = true;
    updateAnts(m_paper, m_paper.bEnbMask, m_paper.bVisMask);
    return true;
}

bool TSelectTransform::canMapImage() const
{
    return FIsTransformImage && FTrnsImage && (m_uniformHole || (FDelLayer && FDelLayer->imageTC)) &&
           cornersFinite(FViewPoints);
}

std::unique_ptr<CBlockVMTC> TSelectTransform::makeCommittedImage() const
{
    const CLayerData *ld = m_paper.getActiveLayerData();
    if (!canMapImage() || !ld || !ld->imageTC)
        return nullptr;
    const CBlockVMTC &live = *ld->imageTC;
    const sBox whole{0, 0, live.width(), live.height()};
    std::unique_ptr<CBlockVMTC> out;
    try {
        out = m_uniformHole ? std::make_unique<CBlockVMTC>(whole.w, whole.h)
                            : std::make_unique<CBlockVMTC>(*FDelLayer->imageTC);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    if (!out->isEnable() || (m_uniformHole && !fillBlocksSpread(*out, *m_uniformHole, whole)))
        return nullptr;
    const std::array<sFPos, 4> c = layerCorners(FViewPoints, FTrnsImageViewPos);
    const bool mapped = FIsSimpleMove ? simpleMoveContent(*out, *FTrnsImage, c.data())
                                      : mapImageContent(*out, *FTrnsImage, c.data(), true);
    if (!mapped)
        return nullptr;
    out->shrinkMemory();
    return out;
}

bool TSelectTransform::transformImage(bool aa)
{
    if (FMarkerTypeNow == kMarkerCentre || !canMapImage())
        return false;
    CLayerData *ld = m_paper.getActiveLayerData();
    if (!ld || !ld->imageTC)
        return false;
    CBlockVMTC &img = *ld->imageTC;
    FModify = true;
    const sPos vp = ld->viewPos;
    sBox nowBox = writtenBox(FViewPoints.data());
    if (aa)
        boxOffset(nowBox, FTrnsImageViewPos.x, FTrnsImageViewPos.y);
    const sBox upd = getUpdateBox(nowBox, FLastUdtBox);
    // The hole back under the update area, in document and in layer coordinates. When the layer
    // sits at the document's origin and the first copy went through, the second would copy the
    // same bytes into the same blocks again. The final mapping puts it back under the whole
    // layer: the previews before it each put back their own areas, which a replay never drew,
    // and transparent pixels outside those would keep whatever colour the layer held there.
    const sBox whole{0, 0, img.width(), img.height()};
    const sBox boxes[2] = {aa ? whole : upd, sBox{upd.x + vp.x, upd.y + vp.y, upd.w, upd.h}};
    for (int i = 0; i < (aa ? 1 : 2); ++i) {
        sBox b = boxes[i];
        if (boxClipToSize(b, {img.width(), img.height()}) &&
            (m_uniformHole ? fillBlocksSpread(img, *m_uniformHole, b)
                           : copyBlocksSpread(img, *FDelLayer->imageTC, b.pos(), b)) &&
            vp.x == 0 && vp.y == 0)
            break;
    }
    bool ok;
    if (aa && FIsSimpleMove)
        ok = simpleMoveImage(img, *FTrnsImage);
    else
        ok = transformImage(img, *FTrnsImage, aa);
    FLastUdtBox = upd;
    return ok;
}

bool TSelectTransform::simpleMoveImage(CBlockVMTC &dst, const TMTC &src)
{
    const CLayerData *ld = m_paper.getActiveLayerData();
    const std::array<sFPos, 4> c = layerCorners(FViewPoints, ld ? ld->viewPos : sPos{});
    return simpleMoveContent(dst, src, c.data());
}

bool TSelectTransform::transformImage(CBlockVMTC &dst, const TMTC &src, bool aa)
{
    const CLayerData *ld = m_paper.getActiveLayerData();
    const std::array<sFPos, 4> c = layerCorners(FViewPoints, ld ? ld->viewPos : sPos{});
    return mapImageContent(dst, src, c.data(), aa);
}
