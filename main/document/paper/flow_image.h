// The work image of a document window: a plain 32-bit copy of one layer's tiled image and an
// 8-bit coverage channel of the same size. Strokes and most pixel operations paint into it
// instead of the tiled layer; at the end of an operation its pixels go back into the layer.
// Pixel (x, y) of the image is pixel (x, y) of the layer image; the image is at least as large as
// the largest layer image. The coverage channel is all zero between operations.
//
// Each document window makes one for its document, right after the document, and keeps it for
// its whole life.
#pragma once

#include "core/base/geometry.h"
#include "core/image/canvas.h"
#include "core/image/channel.h"
#include "core/tiles/block_layer_image.h"
#include "paint/stroke/stroke_host.h"

#include <cstdint>
#include <memory>

class TPaper;

enum class eFlowImageType : uint8_t
{
    fitEmpty,       // nothing valid
    fitActiveLayer, // a copy of layer m_layerIdx
};

class TFlowImage : public IStrokeFlow
{
  public:
    // Empty image and channel, no layer, fitEmpty. paper is borrowed.
    explicit TFlowImage(TPaper *paper);
    ~TFlowImage() override;
    TFlowImage(const TFlowImage &) = delete;
    TFlowImage &operator=(const TFlowImage &) = delete;

    // Loads layer idx, whose image is blk. The image grows (never shrinks) to hold blk; it is
    // (re)loaded when it grew, with force, for another layer or when it held nothing valid, and
    // then the answer is true. In every case that does not fail, viewPos and viewSize follow the
    // layer and the paper and the document's stroke is told its drawing layer. When the image
    // cannot grow the answer is false and nothing changes. held, when given, are the block
    // states of the layer whose pixels the image holds now, taken before anything changed it: a
    // load that needs no growth then writes only the blocks where blk and held may differ, and
    // leaves the coverage channel, clear between steps, as it is.
    bool SetFlow(int32_t idx, CBlockVMTC &blk, bool force,
                 const CBlockVMTC::SBlockStates *held = nullptr);
    // Loads layer idx for a stroke, a filter or a fill's mark: as SetFlow, but first the image
    // is made blk's own size (or least's, where that is larger) when it is any other. A
    // stroke's dabs clip at the image's edge and watercolour, blur and smudge read the pixels
    // around them, a filter's samplers wrap or clamp at its source's edge, and a fill's
    // anti-aliased rim grows as far as the coverage channel goes, so what a larger layer once
    // left beyond this one's edge would change them; and a replay, which repeats no undone
    // step, never grew the image so. True when the image holds layer idx at that size; false,
    // nothing changed, when the new image cannot be had.
    bool fitToLayer(int32_t idx, CBlockVMTC &blk, bool force = false, const sSize &least = {});
    // What a fit replaced, kept for an operation that may still be refused after it: the image
    // and channel of the old size with the layer, state and view they had, and the stroke's
    // drawing layer. Empty when the fit kept the image it found.
    struct SHeldImage
    {
        std::unique_ptr<TMTC> image;
        std::unique_ptr<TChannel> alpha;
        int32_t layerIdx = -1;
        eFlowImageType imageType = eFlowImageType::fitEmpty;
        sPos viewPos;
        sSize viewSize;
        int32_t strokeLayer = -1; // -1: the document had no stroke
    };
    // fitToLayer for an operation that may still be refused after the fit: the image it replaces
    // goes into held instead of away, so that putBack can restore it. A refusal then leaves the
    // image of the size and bound to the layer it had, and putting it back asks for no memory in
    // the middle of the shortage. The old image's memory stays taken for as long as held lives.
    bool fitToLayerHeld(int32_t idx, CBlockVMTC &blk, SHeldImage &held);
    // Puts back what fitToLayerHeld replaced, nothing when it replaced nothing; cannot fail.
    void putBack(SHeldImage &held) noexcept;
    // Fits the image to the largest layer image of the document, or to the paper when it has no
    // layers (never smaller than now unless shrink): a new image of 0x00FFFFFF, the channel
    // cleared, fitEmpty, viewPos (0, 0), viewSize the paper size; true. False, nothing changed,
    // without layers and paper, when the size is already right or when the new image cannot be
    // made. pulse, when given, is called between the bands of the new buffers' fills.
    bool changeSize(bool shrink, const FillPulse &pulse = {});
    // changeSize in two steps, for a change of the paper that must have every buffer before it
    // changes anything. prepareSize makes the buffers changeSize would make for target (the
    // largest layer image of the document to come, or its paper when it has no layers): true
    // with none when none are needed, false when they cannot be had. applySize puts them in
    // place as changeSize does (nothing when there are none) and cannot fail.
    struct SSizeBuffers
    {
        std::unique_ptr<TMTC> image;
        std::unique_ptr<TChannel> alpha;
    };
    bool prepareSize(sSize target, bool shrink, SSizeBuffers &out,
                     const FillPulse &pulse = {}) const;
    void applySize(SSizeBuffers &buffers) noexcept;
    // Clears the coverage channel; cannot fail.
    void clearAlpha() noexcept;

    TPaper *paper() const { return m_paper; }
    TMTC &image() { return *m_image; }
    const TMTC &image() const { return *m_image; }
    TChannel &alpha() { return *m_alpha; }
    const TChannel &alpha() const { return *m_alpha; }
    int32_t layerIdx() const { return m_layerIdx; }
    eFlowImageType imageType() const { return m_imageType; }
    // A part load done from outside marks the image as holding nothing while it runs: one that
    // runs short of memory part way then leaves no stale pixels claimed as the layer's.
    void setImageType(eFlowImageType type) noexcept { m_imageType = type; }

    // ---- IStrokeFlow
    TMTC &flowImage() override { return *m_image; }
    TChannel *flowAlpha() override { return m_alpha.get(); }
    sPos flowViewPos() const override { return viewPos; }

    sPos viewPos;
    sSize viewSize;

  private:
    // A new image and channel of size sz, the image filled with 0x00FFFFFF, the channel with 0;
    // false when either cannot be had. Each is filled a band at a time over the work threads;
    // pulse, when given, is called between bands and after the image.
    static bool makeBuffers(const sSize &sz, std::unique_ptr<TMTC> &img,
                            std::unique_ptr<TChannel> &ch, const FillPulse &pulse = {});
    sSize paperSize() const;
    // fitToLayer, the image it replaces kept in held when given (dropped otherwise).
    bool fit(int32_t idx, CBlockVMTC &blk, bool force, const sSize &least, SHeldImage *held);

    TPaper *m_paper;
    std::unique_ptr<TMTC> m_image;
    std::unique_ptr<TChannel> m_alpha;
    int32_t m_layerIdx = -1;
    eFlowImageType m_imageType = eFlowImageType::fitEmpty;
};
