#include "document/paper/flow_image.h"

#include "core/tiles/block_layer_image.h"
#include "document/paper/layer_data.h"
#include "document/paper/paper.h"
#include "paint/stroke/stroke.h"

#include <algorithm>
#include <new>

TFlowImage::TFlowImage(TPaper *paper)
    : m_paper(paper), m_image(std::make_unique<TMTC>()), m_alpha(std::make_unique<TChannel>())
{
}

TFlowImage::~TFlowImage() = default;

bool TFlowImage::makeBuffers(const sSize &sz, std::unique_ptr<TMTC> &img,
                             std::unique_ptr<TChannel> &ch, const FillPulse &pulse)
{
    try {
        img = std::make_unique<TMTC>();
        ch = std::make_unique<TChannel>();
    } catch (const std::bad_alloc &) {
        return false;
    }
    if (!img->Resize(sz.x, sz.y) || !img->isEnable() || !ch->Resize(sz.x, sz.y) || !ch->isEnable())
        return false;
    // The banded fills spread over the work threads; without a pulse nobody is called between
    // the bands.
    img->PixelFill(0x00FFFFFF, pulse);
    if (pulse)
        pulse();
    ch->PixelFill(0, pulse);
    return true;
}

sSize TFlowImage::paperSize() const
{
    return m_paper ? m_paper->m_paperSize : sSize{};
}

bool TFlowImage::SetFlow(int32_t idx, CBlockVMTC &blk, bool force,
                         const CBlockVMTC::SBlockStates *held)
{
    const sSize cur = m_image->FPSZ();
    const sSize target{std::max(cur.x, blk.width()), std::max(cur.y, blk.height())};
    const sBox whole{0, 0, blk.width(), blk.height()};
    bool loaded = false;
    if (!m_image->isEnable() || cur.x < target.x || cur.y < target.y) {
        // The new image and channel are made whole before either replaces the old ones, so a
        // failure leaves both as they were, with the same size.
        std::unique_ptr<TMTC> img;
        std::unique_ptr<TChannel> ch;
        if (!makeBuffers(target, img, ch))
            return false;
        // A load that runs short leaves the old image for this layer, holding none of it.
        m_imageType = eFlowImageType::fitEmpty;
        m_layerIdx = idx;
        blk.bltToParallel(*img, {0, 0}, whole, 255, false);
        m_image = std::move(img);
        m_alpha = std::move(ch);
        loaded = true;
    } else if (force || idx != m_layerIdx || m_imageType != eFlowImageType::fitActiveLayer) {
        blk.shrinkMemory();
        const bool wasLoaded = m_imageType == eFlowImageType::fitActiveLayer;
        // A load that runs short part way leaves the image holding no layer, so that the next
        // stroke loads it again rather than copying a half-loaded image into its layer; it is
        // already the image of the layer now current.
        m_imageType = eFlowImageType::fitEmpty;
        m_layerIdx = idx;
        // Over the held layer the coverage is still clear, as between any two steps.
        if (!held || !wasLoaded || !blk.bltChangesTo(*m_image, *held)) {
            blk.bltToParallel(*m_image, {0, 0}, whole, 255, false);
            m_alpha->PixelFill(0, {});
        }
        loaded = true;
    }
    if (loaded)
        m_imageType = eFlowImageType::fitActiveLayer;
    if (m_paper) {
        if (const CLayerData *ld = m_paper->getLayerData(idx))
            viewPos = ld->viewPos;
        viewSize = m_paper->m_paperSize;
        if (TStroke *stroke = m_paper->getActiveStroke())
            stroke->SetDrawLayer(idx);
    }
    return loaded;
}

bool TFlowImage::fitToLayer(int32_t idx, CBlockVMTC &blk, bool force, const sSize &least)
{
    return fit(idx, blk, force, least, nullptr);
}

bool TFlowImage::fitToLayerHeld(int32_t idx, CBlockVMTC &blk, SHeldImage &held)
{
    return fit(idx, blk, false, {}, &held);
}

void TFlowImage::putBack(SHeldImage &held) noexcept
{
    if (!held.image || !held.alpha)
        return;
    m_image = std::move(held.image);
    m_alpha = std::move(held.alpha);
    m_layerIdx = held.layerIdx;
    m_imageType = held.imageType;
    viewPos = held.viewPos;
    viewSize = held.viewSize;
    if (m_paper && held.strokeLayer >= 0)
        if (TStroke *stroke = m_paper->getActiveStroke())
            stroke->SetDrawLayer(held.strokeLayer);
}

bool TFlowImage::fit(int32_t idx, CBlockVMTC &blk, bool force, const sSize &least,
                     SHeldImage *held)
{
    const sSize size{std::max(blk.width(), least.x), std::max(blk.height(), least.y)};
    if (!m_image->isEnable() || m_image->FPSZ() != size) {
        std::unique_ptr<TMTC> img;
        std::unique_ptr<TChannel> ch;
        if (!makeBuffers(size, img, ch))
            return false;
        if (held) {
            const TStroke *stroke = m_paper ? m_paper->getActiveStroke() : nullptr;
            *held = {std::move(m_image), std::move(m_alpha), m_layerIdx, m_imageType, viewPos,
                     viewSize, stroke ? stroke->m_drawLayer : -1};
        }
        m_image = std::move(img);
        m_alpha = std::move(ch);
        m_imageType = eFlowImageType::fitEmpty; // the load below fills it
    }
    SetFlow(idx, blk, force);
    return m_layerIdx == idx && m_imageType == eFlowImageType::fitActiveLayer &&
           m_image->FPSZ() == size;
}

bool TFlowImage::changeSize(bool shrink, const FillPulse &pulse)
{
    if (!m_paper)
        return false;
    // A document without layers (one being made anew) is fitted to its paper: the image of
    // whatever the document held before must not live on at that size.
    sSize target = m_paper->m_paperSize;
    if (!m_paper->getMaxSize(target) && (target.x < 1 || target.y < 1))
        return false;
    SSizeBuffers buffers;
    if (!prepareSize(target, shrink, buffers, pulse) || !buffers.image)
        return false;
    applySize(buffers);
    return true;
}

bool TFlowImage::prepareSize(sSize target, bool shrink, SSizeBuffers &out,
                             const FillPulse &pulse) const
{
    out = {};
    const sSize cur = m_image->FPSZ();
    if (!shrink)
        target = {std::max(target.x, cur.x), std::max(target.y, cur.y)};
    if (m_image->isEnable() && target == cur)
        return true;
    return makeBuffers(target, out.image, out.alpha, pulse);
}

void TFlowImage::applySize(SSizeBuffers &buffers) noexcept
{
    if (!buffers.image || !buffers.alpha)
        return;
    m_image = std::move(buffers.image);
    m_alpha = std::move(buffers.alpha);
    m_imageType = eFlowImageType::fitEmpty;
    viewPos = {0, 0};
    viewSize = paperSize();
}

void TFlowImage::clearAlpha() noexcept
{
    // Spread over the work threads when they can be had; in one pass on this thread when memory
    // refuses them (a stroke that ran short clears its coverage so).
    try {
        m_alpha->PixelFill(0, {});
    } catch (const std::bad_alloc &) {
        m_alpha->PixelFill(0);
    }
}
