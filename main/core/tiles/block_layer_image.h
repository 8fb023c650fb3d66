// The pixels of every layer: a 32-bit sBGRA image of any size stored in 32 x 32-pixel blocks on
// the tiled base. A block takes memory only when it holds differing pixels; otherwise it is one
// stored colour, and a new layer is a grid of uniform blocks of 0x00FFFFFF (white, fully
// transparent) costing no pixel memory. Every block has a TVMTC, a canvas whose pixels are the
// block's memory, so that the canvas routines work on blocks unchanged. The image also keeps up to
// four trace rectangles covering every block that is committed or has a visible colour; the
// compositing and the document use them to skip empty areas.
//
// Conventions:
// - Colours are sBGRA values as 32-bit numbers; opacities and alphas are 0..255.
// - The walker-based operations rebuild the trace after their work; the pixel and line writers
//   only add the blocks they commit.
// - Queries (getColor, getLine, findRect, the previews, saveBmpAlpha, ...) read uniform blocks as
//   their colour and never commit them.
// - An operation that needs a block it cannot commit stops there and answers false (the user has
//   been warned once); nothing is written through a block without memory.
#pragma once

#include "core/pixel/blend_modes.h"
#include "core/tiles/block_view.h"
#include "core/image/canvas.h"
#include "core/pixel/layer_mix.h"
#include "core/containers/rect_tracer.h"

#include <QString>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <functional>
#include <vector>

class TChannel;
struct sByteImage;
class ILayerBlendAttr;

// The canvas view of one layer block: 32 x 32 pixels whose memory is the block's (no pixels while
// the block is uncommitted), rows through the image's shared row table. It owns nothing.
class TVMTC : public TBlockView<TMTC>
{
  public:
    using TBlockView<TMTC>::TBlockView;
};

// Blocks of 32 x 32 pixels (kShift 5, kUnit 32).
class CBlockVMTC : public CBlockViewImage<TVMTC, 5, 4>
{
  public:
    static constexpr uint32_t kInitColor = 0x00FFFFFF;

    // A w x h image of uniform 0x00FFFFFF blocks; isEnable tells whether the table could be built.
    CBlockVMTC(int32_t w, int32_t h);
    // An image of src's size holding a copy of its blocks.
    explicit CBlockVMTC(const CBlockVMTC &src);
    ~CBlockVMTC() override;

    // ---- blocks
    // Commits, fills all 1024 pixels with bgCol and adds the block to the trace.
    bool commitBlock(SBlockPack &pack) override;
    // Neither fills nor traces: the new block's memory is first touched by its writer.
    bool commitBlockToOverwrite(SBlockPack &pack) override { return commitBlockUnfilled(pack); }
    // decommitBlock, seekBlock and view come from the base.
    // The address of pixel (x, y) in its block's memory; with need the block is committed first.
    // nullptr outside the grid or when the block holds no memory.
    sBGRA *seekPixelAddr(int32_t x, int32_t y, bool need);
    // Every committed block whose 1024 pixels (those past the image edge included) all equal its
    // first becomes uncommitted with that colour; then the trace is rebuilt. Returns the number
    // of blocks released.
    int32_t shrinkMemory();
    // The same for the one committed block holding pixel (x, y), the trace left as it is (the
    // caller rebuilds it). True when it was released.
    bool shrinkBlockAt(int32_t x, int32_t y);

    // ---- trace rectangles
    void resetTrace();
    // Adds the block's box when it is committed or its bgCol alpha is not 0.
    void traceBlock(const SBlockPack &pack);
    // Rebuilds the trace from every block; returns the rectangle count.
    int32_t setupTraceRect();
    // Whether a blend draws the block: it holds memory or a colour with alpha (what the trace
    // follows).
    static bool drawn(const SBlockPack &pack) { return pack.commit || pack.bgCol.A != 0; }
    // Whether a blend draws any block of the image.
    bool drawsAny() const;
    // What the trace covers, finer: for each band of bandRows block rows, the runs of block
    // columns where a block of the band is traced, runs fewer than gap blocks apart joined, as
    // rectangles in image pixels (cut at the image's edge), top to bottom. A long stroke over a
    // page fills a fifth of its bounding box. The display recomposes in bands of four rows, runs
    // fewer than four blocks apart joined: such a composition costs little more per pixel than
    // one of the whole box.
    static constexpr int32_t kBandRows = 4, kBandGap = 4;
    std::vector<sRect> traceBands(int32_t bandRows = kBandRows, int32_t gap = kBandGap) const;
    // An image whose drawn blocks count, moved by ofs (nullptr: none).
    struct SDrawnImage
    {
        const CBlockVMTC *image;
        sPos ofs;
    };
    // traceBands over the blocks any of images draws, each moved by its offset, on a grid of
    // blocks from (0, 0) over size pixels: what falls outside it is left out, a block off the
    // grid counts in every cell it covers.
    static std::vector<sRect> traceBandsOf(sSize size, std::initializer_list<SDrawnImage> images,
                                           int32_t bandRows = kBandRows, int32_t gap = kBandGap);
    const SRectTracer &getTrace() const { return rectTrace; }
    // Intersects box with trace rectangle idx; when not empty box becomes the intersection and
    // dpos moves by as much as box's corner did. False (both unchanged) when empty.
    bool intersectTraceRect(int32_t idx, sPos &dpos, sBox &box) const;

    // The base walkers and copies followed by setupTraceRect.
    bool filterAreaTraced(sBox &box, const fptrBlkFlt &fnFlt);
    bool effectAreaFromTraced(const CDibCore &src, sPos dstPos, sBox srcBox,
                              const fptrBlkEfctFrom &fn);
    bool effectAreaTraced(const CBlockImage &src, sPos dstPos, sBox srcBox, const fptrBlkEfct &fn);
    // The same for any other callable, handed on by reference (no copy of it on the heap).
    template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, fptrBlkFlt>)
    bool filterAreaTraced(sBox &box, F &&fn)
    {
        return filterAreaTraced(box, fptrBlkFlt(std::ref(fn)));
    }
    template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, fptrBlkEfctFrom>)
    bool effectAreaFromTraced(const CDibCore &src, sPos dstPos, sBox srcBox, F &&fn)
    {
        return effectAreaFromTraced(src, dstPos, srcBox, fptrBlkEfctFrom(std::ref(fn)));
    }
    template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, fptrBlkEfct>)
    bool effectAreaTraced(const CBlockImage &src, sPos dstPos, sBox srcBox, F &&fn)
    {
        return effectAreaTraced(src, dstPos, srcBox, fptrBlkEfct(std::ref(fn)));
    }
    // The whole-grid copy commits its blocks in order on this thread and moves their bytes over
    // the work threads; the blocks, their pixels and the trace come out as with the block by
    // block copy (simpleCopyByBlock, kept as the reference of tests), and a block that cannot be
    // committed stops both at the same place with the blocks before it copied.
    bool simpleCopy(const CBlockImage &src);
    bool simpleCopyByBlock(const CBlockImage &src);
    bool simpleCopy(const CBlockImage &src, sPos dpos, sBox box);
    // Exchanges the contents (memory, commit state and uniform colour) of every block of other
    // with this image's block at dpos plus its place, dpos a multiple of the block size; blocks
    // of other that fall outside this image are left. Nothing is allocated or copied, so it
    // cannot fail once begun. changed := the part of this image whose blocks held something
    // different (clipped to the image; empty when nothing differed). False, nothing exchanged,
    // when either image is not enabled or dpos is not aligned. Both traces are rebuilt.
    bool exchangeBlocks(CBlockVMTC &other, sPos dpos, sRect &changed);
    // The same, with shown := the blocks of this image that differ and that a blend draws on
    // either side of the exchange (held in memory, or of a colour whose alpha is not 0), as
    // trace rectangles: outside them the image composes as before.
    bool exchangeBlocks(CBlockVMTC &other, sPos dpos, sRect &changed, SRectTracer &shown);
    // The same for the blocks of other whose flag in only is set (one flag per block of other,
    // row by row; nullptr: every block): the others are left as they are on both sides. False,
    // nothing exchanged, when only has another length.
    bool exchangeBlocks(CBlockVMTC &other, sPos dpos, sRect &changed, SRectTracer &shown,
                        const std::vector<uint8_t> *only);
    // Block copies between this image and the part of other on the same grid from at (a multiple
    // of the block size): block (i, j) of this image and block (at.x / 32 + i, at.y / 32 + j) of
    // other, for the blocks of this image whose flag in only (one per block of this image, row by
    // row) is set; blocks off other's grid are left. copyBlocksFrom brings other's blocks here,
    // copyBlocksTo takes this image's blocks there (a block without memory leaves its colour). The
    // written image's trace is rebuilt. False when at is not on a block corner, only has another
    // length, or a block cannot get memory (those before it copied).
    bool copyBlocksFrom(const CBlockVMTC &other, sPos at, const std::vector<uint8_t> &only);
    bool copyBlocksTo(CBlockVMTC &other, sPos at, const std::vector<uint8_t> &only) const;
    // Both copies need the two images, a place on whole blocks and a mark for each block here.
    bool canCopyMarkedBlocks(const CBlockVMTC &other, sPos at,
                             const std::vector<uint8_t> &only) const;
    // Each marked block's index with the place of its block in the other image; stops at the first visit
    // that answers false.
    bool visitMarkedBlocks(sPos at, const std::vector<uint8_t> &only,
                           const std::function<bool(size_t k, int32_t x, int32_t y)> &visit) const;
    // The blocks a straight copy of the canvas box src to dpos (bltFrom at alpha 255) changes:
    // one flag per block of the destination area (clipped as bltFrom clips it, then widened to
    // whole blocks), row by row, set where a pixel of the area in that block differs from the
    // canvas's. Compared over the work threads; empty when nothing would be copied. A stroke's
    // box spans a page while its line crosses a band of it: the blocks of the band are the ones
    // its undo keeps.
    std::vector<uint8_t> blocksChangedBy(const TMTC &src, sPos dpos, sBox box) const;
    // bltFrom at alpha 255 given changed, blocksChangedBy of the same box and place: the blocks
    // flagged are committed in order on this thread and their pieces copied over the work
    // threads, the others (which the copy leaves as they are) are not looked at again. The same
    // pixels, blocks and trace as bltFrom; a changed of another length copies through bltFrom.
    bool bltChangedFrom(const TMTC &src, sPos dpos, sBox box, const std::vector<uint8_t> &changed);

    // ---- pixels
    // No bounds test beyond the grid and no commit: 0 outside the grid, bgCol for an uncommitted
    // block, else the pixel.
    uint32_t getColor(int32_t x, int32_t y) const;
    // getColor with (x, y) clamped into the image.
    uint32_t PixelGet(int32_t x, int32_t y) const;
    // initColor outside the image.
    uint32_t getColor2(int32_t x, int32_t y) const;
    // The colour read outside the image and given to the blocks of a later Resize (0x00FFFFFF
    // until set; pasted layer attributes carry their own).
    uint32_t getInitColor() const { return initColor; }
    void setInitColor(uint32_t col) { initColor = col; }
    uint8_t PixelGetY(int32_t x, int32_t y) const;
    // Commits the block of (x, y) and stores col; false outside the image or without memory.
    bool setPixel(int32_t x, int32_t y, uint32_t col);
    // Commits the block of (x, y) and returns the pixel's address; nullptr outside the image or
    // without memory.
    sBGRA *seekPixelNC(int32_t x, int32_t y);
    // The same with (x, y) clamped into the image first.
    sBGRA *seekPixel(int32_t x, int32_t y);

    // ---- fills, masks and bitwise effects (whole uncommitted blocks change only their bgCol)
    // pixel := (data and mask) or (pixel and not mask) over the clipped box.
    bool maskImage(sBox box, uint32_t mask, uint32_t data);
    // Colour bytes from color, alpha kept.
    bool fillImage(const sBox &box, uint32_t color);
    bool fillImageAll(uint32_t color);
    bool setAlpha(const sBox &box, uint8_t val);
    bool setAlphaAll(uint8_t val);
    // fillImage with the neutral colour of mode lm.
    bool clearImage(const sBox &box, TLayerMode lm);
    bool clearImage(TLayerMode lm);
    bool effectXor(sBox box, uint32_t mask);
    bool FilterXor(uint32_t mask);
    // Every pixel becomes val: committed blocks are filled (and stay committed until the next
    // shrinkMemory), uncommitted ones take val as bgCol.
    bool PixelFill(uint32_t val);

    // ---- lines of one channel (ch 0..3: B, G, R, A)
    // Writes len bytes into channel ch of row y from x (cut to the image), committing the blocks
    // it touches. Answers the bytes written, 0 when ch or y is out of range, -1 when a block
    // could not be committed (the write stops there).
    int32_t copyLine(int32_t x, int32_t y, int32_t ch, const uint8_t *src, int32_t len);
    // 1-bit data: each byte covers 8 pixels from x rounded down to a multiple of 8, most
    // significant bit first; a set bit makes B, G, R 0, a clear one 255, alpha untouched. blen
    // is cut at ceil(width / 8) - x div 8. Answers the bytes consumed (0 when y is out of range,
    // -1 when a block could not be committed).
    int32_t copyLine1(int32_t x, int32_t y, const uint8_t *src, int32_t blen);
    // The reverse of copyLine; reads without committing.
    int32_t getLine(int32_t x, int32_t y, int32_t ch, uint8_t *dst, int32_t len) const;

    // ---- transfers to and from canvases
    // The clipped box into dst: committed pieces through TMTC::bltEx with alpha (255 copies, 0
    // skips, between blends), uncommitted ones write their bgCol, all four bytes, whatever alpha
    // is; with fast, uncommitted blocks whose bgCol alpha is 0 are skipped.
    bool bltTo(TMTC &dst, sPos dpos, sBox box, uint32_t alpha, bool fast) const;
    bool bltTo(TMTC &dst, int32_t dx, int32_t dy, uint32_t alpha, bool fast) const;
    // bltTo with the bands of blocks spread over the work threads: the same pixels (tests hold
    // the two together). Loading a page-size layer into a canvas writes far more memory than
    // one thread fills in a frame.
    bool bltToParallel(TMTC &dst, sPos dpos, sBox box, uint32_t alpha, bool fast) const;
    // What bltChangesTo reads of an image: its size and, block by block, whether the block holds
    // memory and the colour it reads otherwise. A snapshot outlives any change of the image.
    struct SBlockStates
    {
        sSize size;
        std::vector<std::pair<bool, uint32_t>> blocks; // in the order of the block table
        // In place of the blocks: the image loaded is a copy of the one held (a layer and its
        // duplicate), so no block differs and bltChangesTo writes nothing.
        bool copyOfHeld = false;
    };
    SBlockStates blockStates() const;
    // The whole image into dst at (0, 0), where dst holds the pixels of the image whose states
    // held are, one of the same size: only the blocks that may differ are written, so dst ends as
    // bltToParallel would leave it. A block uncommitted in both images with one colour reads the
    // same; every other block is copied. False, nothing written, when the sizes differ or dst is
    // too small. Switching the work image between two sparse layers of a page writes their
    // strokes alone.
    bool bltChangesTo(TMTC &dst, const SBlockStates &held) const;
    // The canvas box into the image: every block it changes committed, then src.bltEx with
    // alpha. A straight copy (alpha 255) leaves a uniform block uncommitted where its piece of
    // the canvas holds the block's colour; a blend commits every block it touches.
    bool bltFrom(const TMTC &src, sPos dpos, sBox box, uint32_t alpha);
    bool bltFrom(const TMTC &src, int32_t dx, int32_t dy, uint32_t alpha);
    // The first half of bltFrom alone: every block that copy would change committed, no pixel
    // written. False when a block cannot be had. A bltFrom of the same box after it needs no
    // memory, so a change can make sure of its blocks before it gives up anything (its history).
    bool commitBltFrom(const TMTC &src, sPos dpos, sBox box, uint32_t alpha);
    // fnPut(pixel, col, channel value) for each pixel: the channel as an opacity map.
    bool bltFromCH(const TChannel &src, sPos dpos, sBox box, uint32_t col, fptrPixelPut4core fnPut);
    // Pixel-exact copy of src's box to dpos, block by block.
    bool copyArea(const CBlockVMTC &src, sPos dpos, sBox box);
    bool copyArea(const CBlockVMTC &src);

    // ---- whole-image transforms
    // Through a canvas of the image size: the box flipped or turned over, then shrinkMemory.
    bool flipLR(sBox box);
    bool flipTB(sBox box);
    bool rot180(sBox box);
    // A quarter turn into dst, which must be at least h x w: clockwise dst(x, y) :=
    // self(y, h - 1 - x), anticlockwise dst(x, y) := self(w - 1 - y, x).
    bool rot90(TMTC &dst, bool right) const;
    // The same into another layer image at ofs; the turned area must lie inside dst.
    bool rot90(const sPos &ofs, CBlockVMTC &dst, bool right) const;

    // ---- bounds
    // Union of the full 32 x 32 squares of the blocks that are committed or have a visible bgCol.
    bool findBlockRect(sRect &r) const;
    // Bounding rectangle of the pixels whose alpha is not 0.
    bool findRect(sRect &r) const;
    // Any of the block's 1024 pixels has alpha other than 0.
    static bool blockHasAlpha(const SBlockPack &pack);
    // Union of the 32 x 32 squares of the visible blocks.
    bool findVisibleRect(sRect &r) const;

    // ---- previews and reductions
    // Nearest-pixel: destination pixel (x, y) of the clipped rectangle takes
    // PixelGet(sx + docw * x div dst width, sy + doch * y div dst height).
    void makePreview(TMTC &dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sx,
                     int32_t sy, int32_t docw, int32_t doch) const;
    // Averaged reduction over (nx + 1) x (ny + 1) pixels per destination pixel. Each channel is
    // the plain mean; byAlpha weighs blue, green and red by their pixel's alpha instead (the
    // mean alpha stays plain), so the colour clear pixels keep does not pale what is seen.
    void FilterSmallenPart(TMTC &dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sx,
                           int32_t sy, int32_t simgW, int32_t simgH, bool byAlpha = false) const;
    // The rectangle of a dst of dstSize whose pixels FilterSmallenPart (sx, sy, simgW, simgH)
    // reads from any image pixel of box (image coordinates), edges read beyond the image
    // included: what to reduce again after box changed for the part to equal the whole. Empty
    // when no pixel reads box; the whole of dst for scales the pixel walk takes.
    sBox smallenPartReading(const sSize &dstSize, const sBox &box, int32_t sx, int32_t sy,
                            int32_t simgW, int32_t simgH) const;
    // The same pixel by pixel through PixelGet: the walk FilterSmallenPart replaced (it sums the
    // source columns in place, a block at a time, at the processor's vector level, and spreads
    // the rows over the work threads), kept as the reference of tests.
    void FilterSmallenPartByPixel(TMTC &dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                                  int32_t sx, int32_t sy, int32_t simgW, int32_t simgH,
                                  bool byAlpha = false) const;
    // For each image column x of xa..xb (inside the image): sum[4 * (x - (xa & ~31)) + c] +=
    // channel c (B, G, R, A) of its pixels in rows ya..yb (inside the image too); the sums of the
    // other columns of xa's and xb's blocks change as well. Read a block at a time. byAlpha adds
    // blue, green and red multiplied by their alpha / 255 (rounded).
    void addColumnSums(uint32_t *sum, int32_t xa, int32_t xb, int32_t ya, int32_t yb,
                       bool byAlpha = false) const;
    // FilterSmallenPart's scale: where its pixels' windows start and their size.
    struct SSmallenScale
    {
        int32_t sx, sy;
        int64_t kx, ky; // the start's step per destination pixel, in 1024ths
        int32_t nx, ny; // a window's size less one
    };
    // FilterSmallenPart's pixels x0..x1 - 1 of dst row y, with sums and edge as room for the
    // source columns' sums.
    void smallenRow(TMTC &dst, int32_t y, int32_t x0, int32_t x1, const SSmallenScale &s,
                    bool byAlpha, std::vector<uint32_t> &sums, std::vector<uint32_t> &edge) const;
    // 4 x 4 samples per destination pixel, stored with setPixel; then dst.shrinkMemory.
    bool FilterSmallenHQ(CBlockVMTC &dst) const;
    // The image flattened (bltTo at 255) and saved as a 24-bit BMP.
    bool saveBmp(const QString &path) const;
    // The alpha bytes saved as an 8-bit grey BMP.
    bool saveBmpAlpha(const QString &path) const;

    // Compositing (core/tiles/layer_composite.cpp; see core/tiles/layer_composite.h)
    // Composites src (the layer obj) into this image by obj's mode and opacity; rows of blocks are
    // blended over the work threads.
    bool layerBlt(const CBlockVMTC &src, const ILayerBlendAttr &obj, sPos dpos, sBox box);
    bool layerBlt(const CBlockVMTC &src, const ILayerBlendAttr &obj, int32_t dx, int32_t dy);
    // The walk layerBlt replaced, one piece committed and blended after another; the same pixels
    // on one thread (tests hold the two together).
    bool layerBltSequential(const CBlockVMTC &src, const ILayerBlendAttr &obj, sPos dpos,
                            sBox box);
    // Fades this image's alpha by dA, then puts src with fnPut and opacity sA.
    bool mixWith(const CBlockVMTC &src, sPos dpos, sBox box, uint32_t dA, uint32_t sA,
                 fptrPixelPut4core fnPut);
    // The walk mixWith takes for most puts, one piece committed and mixed after another on this
    // thread; the same pixels as mixWith for every put (tests hold the two together).
    bool mixWithSequential(const CBlockVMTC &src, sPos dpos, sBox box, uint32_t dA, uint32_t sA,
                           fptrPixelPut4core fnPut);
    bool mixWithEx(const CBlockVMTC &src, sPos dpos, sBox box, uint32_t dA, uint32_t sA,
                   const sTCMixParam &mix);
    // The older per-mode blit of this image (the layer obj) into dst; written pixels and changed
    // bgCols get alpha 255.
    bool oldBltTo(CBlockVMTC &dst, const ILayerBlendAttr &obj, sPos dpos, sBox box) const;
    // This layer into a canvas by obj's mode, opacity and dither, inside the trace rectangles.
    // part has no effect. False when obj's opacity is 0.
    bool layerBltTo(TMTC &dst, const ILayerBlendAttr &obj, sPos dpos, sBox box, bool part) const;
    bool clipLayerBltTo(TMTC &dst, const ILayerBlendAttr &obj, sPos dpos, sBox box,
                        bool part) const;
    // The older per-mode blit into a canvas; no trace rectangles, no alpha change.
    bool layerOldBltTo(TMTC &dst, const ILayerBlendAttr &ld, sPos dpos, sBox box) const;
    // dst.mixWith / mixFill over the whole box: rows through fnPut's row loop, bands of blocks
    // over the work threads (a dithered put stays in order on one thread).
    bool mixTo(TMTC &dst, sPos dpos, sBox box, uint32_t dA, uint32_t sA,
               fptrPixelPut4core fnPut) const;
    // The walk mixTo replaced, dst.mixWith / mixFill piece by piece on this thread; the same
    // pixels (tests hold the two together).
    bool mixToReference(TMTC &dst, sPos dpos, sBox box, uint32_t dA, uint32_t sA,
                        fptrPixelPut4core fnPut) const;
    // dst.mixWithEx / mixFillEx inside the trace rectangles only; true when there is none.
    bool mixToEx(TMTC &dst, sPos dpos, sBox box, uint32_t dA, uint32_t sA,
                 const sTCMixParam &mix) const;
    // The clipping group: src drawn into this image only where this image has content.
    bool clipBltBlkTCToLyr(const CBlockVMTC &src, const ILayerBlendAttr &obj, sPos dpos, sBox box,
                           bool part);
    bool clipBltBlkTCFrom(const CBlockVMTC &src, sPos dpos, sBox box, uint32_t alpha,
                          fptrPixelPut4core fnPut);
    bool ClipBltTcToLyr(const TMTC &src, const ILayerBlendAttr &obj, sPos dpos, sBox box,
                        bool part);
    bool clipBltTcFrom(const TMTC &src, sPos dpos, sBox box, uint32_t alpha,
                       fptrPixelPut4core fnPut);
    // Block-wise clip compositing of a whole layer into this image. dstBox and srcBox hold each
    // image's view offset and size; destination pixel (x, y) meets source pixel (x + dx, y + dy)
    // with dx = srcBox.x - dstBox.x, dy = srcBox.y - dstBox.y. fnPutA is the blend row's put.
    bool clipBltTo(const CBlockVMTC &src, const sBox &dstBox, const sBox &srcBox, uint32_t alpha,
                   fptrPixelPut4core fnPutA);
    // The source block's pixels from (srcBox.x, srcBox.y) up to, excluding, column srcBox.w and
    // row srcBox.h (read as right and bottom) into the destination block from dstPos, put only
    // where the destination pixel's alpha is not 0 (a uniform visible source on every pixel).
    bool clippingBlockBlt(SBlockPack *dstBlock, const SBlockPack *srcBlock, sPos dstPos,
                          sBox srcBox, uint32_t alpha, fptrPixelPut4core fnPut);
    // One source block into one destination block with the clip rule; false when either block is
    // uncommitted and transparent.
    bool clipBltBlkToBlkCheckAndBlt(SBlockPack &dstBlk, const SBlockPack &srcBlk, sPos dstPos,
                                    sBox srcBox, uint32_t alpha, fptrPixelPut4core fnPut);

  private:
    // shrinkMemory's test and release of one block, the trace left as it is.
    bool shrinkBlock(SBlockPack &pack);
    bool initBlock(SBlockPack &pack) override;
    // One piece of bltTo: sb lies in one block of this image, dp is its place in dst.
    void bltPieceTo(TMTC &dst, const sPos &dp, const sBox &sb, uint32_t alpha, bool fast) const;
    // commitBlock without the fill and the trace: the caller writes every pixel of the block
    // (or fills it with bgCol itself) before anything reads it, and rebuilds the trace after.
    bool commitBlockUnfilled(SBlockPack &pack);
    // layerBlt's walk with put p at opacity a: the blocks given memory in the one-at-a-time
    // walk's order, then rows of blocks blended over the work threads. A uniform transparent
    // source block is skipped: only for puts that leave a pixel as it was under a clear one.
    bool blendByBlockRows(const CBlockVMTC &src, fptrPixelPut4core p, uint32_t a, sPos dpos,
                          sBox box);
    // copyArea where both images' blocks meet, the box clipped.
    bool copyAlignedArea(const CBlockVMTC &src, sPos dpos, sBox box);
    // n pixels of a row of s (uniform or not) to a row of the committed block d, at image
    // positions (dx, dy) and (sx, sy).
    static void copyBlockRow(SBlockPack &d, const SBlockPack &s, int32_t dx, int32_t dy, int32_t sx,
                             int32_t sy, int32_t n);
    // The pixel at block position (x, y) of a committed block.
    static sBGRA *blockPixel(const SBlockPack &pack, int32_t x, int32_t y)
    {
        return static_cast<sBGRA *>(pack.vAddr.get()) + y * kUnit + x;
    }
    // One piece of maskImage / effectXor: op on bgCol for a whole uncommitted block, else op on
    // every pixel of the piece.
    template <class Op> bool pieceOp(const sBox &piece, Op op);
    // The flips: through a canvas of the image size transformed by f.
    template <class F> bool transformThroughCanvas(F f);
    // The clip compositing shared by the two clipBlt*From forms: get(sx, sy) reads the source.
    template <class Get>
    bool clipBltFromSource(sPos dpos, sBox box, uint32_t alpha, fptrPixelPut4core fnPut, Get get);

    uint32_t initColor = kInitColor;
    SRectTracer rectTrace;
};

// FilterSmallenPart's reduction of a whole image to a small dst (a layer's thumbnail), gathered
// block by block wherever the blocks' pixels are at hand: a reader adds each block while it
// places it, its pixels still in the cache, instead of reading the whole image again once it is
// placed. The sums are FilterSmallenPart's, added in another order (the same modulo 2^32), so
// the pixels drawn are its pixels. Sets of sums are separate, so that each thread can add to its
// own; they are then added together.
class CSmallenSums
{
  public:
    // The reduction of image to the whole of a dst of dstSize from (sx, sy, simgW, simgH);
    // nullptr where FilterSmallenPart walks the pixels one by one (odd scales), or where the
    // destination is too large for sets of sums to be small.
    static std::unique_ptr<CSmallenSums> plan(const CBlockVMTC &image, const sSize &dstSize,
                                              int32_t sx, int32_t sy, int32_t simgW,
                                              int32_t simgH, bool byAlpha);
    // The words of a set of sums (zero when empty).
    size_t words() const { return size_t(m_w) * size_t(m_h) * 4; }
    // Block i's pixels (its 32 rows of 32, as in its memory) added to sums.
    void addBlock(uint32_t *sums, int32_t i, const uint32_t *pixels) const;
    // Block i, all of colour c, added to sums.
    void addColor(uint32_t *sums, int32_t i, sBGRA c) const;
    // Every block of image that added does not mark, added to sums from the image.
    void addRest(uint32_t *sums, const CBlockVMTC &image, const uint8_t *added) const;
    // dst's pixels from the sums of every block of the image.
    void draw(TMTC &dst, const uint32_t *sums) const;

  private:
    // The image lines (columns or rows) a destination line reads: lo..hi inside the image once
    // each, the first line first times more and the last last times more (the edges read
    // beyond the image).
    struct SLines
    {
        int32_t lo, hi;
        uint32_t first, last;
    };
    // The destination lines reading any line of each block column or row, listed per block.
    struct SReaders
    {
        std::vector<int32_t> from; // of each block, then the end
        std::vector<int32_t> lines;
    };
    CSmallenSums() = default;
    // The lines of each of dst destination lines: starting at s, k / 1024 apart, n + 1 long.
    static std::vector<SLines> linesOf(int32_t dst, int32_t s, int64_t k, int64_t n, int32_t edge);
    static SReaders readersOf(const std::vector<SLines> &lines, int32_t blocks, int32_t edge);
    // How many times the destination line of l reads the image lines from..from + 31.
    static uint32_t timesIn(const SLines &l, int32_t from, int32_t edge);
    // Adds to one destination row's sums the block column's column sums col.
    void foldColumns(uint32_t *rowSums, int32_t bx, const uint32_t *col) const;

    int32_t m_w = 0, m_h = 0, m_iw = 0, m_ih = 0, m_gridX = 0;
    uint32_t m_count = 0;
    bool m_byAlpha = true;
    std::vector<SLines> m_cols, m_rows;
    SReaders m_colReaders, m_rowReaders;
};

// The alpha of the layer's pixels under box (clipped to the layer in place) into img, sized to it.
bool byteImageFromAlpha(sByteImage &img, const CBlockVMTC &layer, sBox &box);
// img's bytes become the alpha of the layer's pixels at box's position (img's size, clipped to
// the layer), colour kept; then shrinkMemory. img must hold data.
bool byteImageToAlpha(const sByteImage &img, CBlockVMTC &layer, const sBox &box);
// Exchanges every pixel's alpha with img's byte (img must have the layer's size); then
// shrinkMemory.
bool byteImageSwapAlpha(sByteImage &img, CBlockVMTC &layer);
