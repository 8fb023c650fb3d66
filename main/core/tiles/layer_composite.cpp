#include "core/tiles/layer_composite.h"

#include "core/image/dib_core.h"
#include "core/tiles/block_layer_image.h"
#include "core/tiles/work_threads.h"

#include <algorithm>
#include <array>
#include <climits>
#include <vector>

fptrPixelPut4core armLayerPut(const ILayerBlendAttr &obj) noexcept
{
    const SBlendModeRow *row = getBlendModeRow(obj.layerMode());
    if (!row)
        return nullptr;
    if (!obj.layerDitherEnable())
        return row->fnPutA;
    setRandomPut(row->fnPutA, obj.layerDizRand(), obj.layerDither());
    return pixelPutRandom;
}

// ---------------------------------------------------------------------------------------------
// Pieces

namespace {

constexpr int32_t kUnit = CBlockVMTC::kUnit;
constexpr int32_t kMask = kUnit - 1;

sPos inBlock(const sPos &p)
{
    return {p.x & kMask, p.y & kMask};
}
sBox inBlock(const sBox &b)
{
    return {b.x & kMask, b.y & kMask, b.w, b.h};
}

bool isUniformTransparent(const SBlockPack &pack)
{
    return !pack.commit && pack.bgCol.A == 0;
}

// A put with its row loop (rowPutFor) and box loop where it has one (boxPutFor), looked up once
// per operation.
struct RowPut
{
    explicit RowPut(fptrPixelPut4core put) : p(put), row(rowPutFor(put)), box(boxPutFor(put)) {}
    fptrPixelPut4core p;
    fptrPutRow row;
    fptrPutBox box;
};

// The box of src at sbox put into target at dpos with p and opacity a (nothing at a = 0), row by
// row.
void blendPart(TMTC &target, const sPos &dpos, const TMTC &src, const sBox &sbox, uint32_t a,
               const RowPut &put)
{
    if (a == 0)
        return;
    const fptrPixelPut4core p = put.p;
    const fptrPutRow row = put.row;
    for (int32_t j = 0; j < sbox.h; ++j)
        row(target.seek32(dpos.x, dpos.y + j), src.seek32(sbox.x, sbox.y + j), sbox.w, a, p);
}

// blendPart into a canvas, a block's box at a time. The rows of a block's box lie a whole canvas
// row apart, two cache lines each, which the processor's own prefetching does not follow; nor
// does it cross into the next block of the band, a memory of its own. So while a row is blended,
// the same row of the next source block (next, its pixels when it holds memory) and of the
// canvas two blocks on (far enough ahead for memory to answer) are asked for. A put with a box
// loop does the whole box in one call, asking for those rows itself.
void blendPartIntoCanvas(TMTC &target, const sPos &dpos, const TMTC &src, const sBox &sbox,
                         uint32_t a, const RowPut &put, const sBGRA *next)
{
    if (a == 0 || sbox.h <= 0)
        return;
    const int32_t ahead = std::min(target.width() - (dpos.x + sbox.w), 2 * kUnit);
    sBGRA *d = target.seek32(dpos.x, dpos.y);
    const sBGRA *s = src.seek32(sbox.x, sbox.y);
    if (put.box) {
        // The rows of a canvas and of a block lie a constant number of pixels apart.
        const ptrdiff_t dPitch = sbox.h > 1 ? target.seek32(dpos.x, dpos.y + 1) - d : 0;
        const ptrdiff_t sPitch = sbox.h > 1 ? src.seek32(sbox.x, sbox.y + 1) - s : 0;
        SRowsAhead rows;
        if (ahead > kUnit)
            rows.dst = d + sbox.w + kUnit, rows.dstPitch = dPitch,
            rows.dstLines = (ahead - kUnit + 15) / 16;
        if (next)
            rows.src = next + sbox.y * kUnit, rows.srcPitch = kUnit, rows.srcLines = 2;
        put.box(d, dPitch, s, sPitch, sbox.w, sbox.h, a, rows);
        return;
    }
    const fptrPixelPut4core p = put.p;
    const fptrPutRow row = put.row;
    for (int32_t j = 0; j < sbox.h; ++j) {
        d = target.seek32(dpos.x, dpos.y + j);
        for (int32_t i = kUnit; i < ahead; i += 16)
            __builtin_prefetch(d + sbox.w + i, 1, 3);
        if (next) {
            const sBGRA *n = next + (sbox.y + j) * kUnit;
            __builtin_prefetch(n, 0, 3);
            __builtin_prefetch(n + 16, 0, 3);
        }
        row(d, src.seek32(sbox.x, sbox.y + j), sbox.w, a, p);
    }
}

// col put over the box of target with p and opacity a; the box lies inside one block, so its
// rows are at most a block wide.
void fillPart(TMTC &target, const sBox &box, uint32_t col, uint32_t a, const RowPut &put)
{
    std::array<sBGRA, kUnit> colour;
    colour.fill(sBGRA{.all = col});
    const fptrPixelPut4core p = put.p;
    const fptrPutRow row = put.row;
    for (int32_t j = 0; j < box.h; ++j)
        row(target.seek32(box.x, box.y + j), colour.data(), std::min(box.w, kUnit), a, p);
}

void setAlphaOpaque(TMTC &target, const sBox &box)
{
    for (int32_t j = 0; j < box.h; ++j) {
        sBGRA *p = target.seek32(box.x, box.y + j);
        for (int32_t i = 0; i < box.w; ++i)
            p[i].A = 255;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Layer into layer

namespace {

struct SBltPiece
{
    sPos dp;
    sBox sb;
};

// splitBoxAtBlocksWith for an f that answers nothing: the walk always goes to the end.
template <class F> void forEachPieceAtBlocks(const sBox &box, int32_t shift, F &&f)
{
    splitBoxAtBlocksWith(box, shift, [&](const sBox &piece) {
        f(piece);
        return true;
    });
}

// The pixel at position p of a committed block's memory (its rows kUnit pixels apart).
sBGRA *blockPixelAt(const SBlockPack &pack, const sPos &p)
{
    return static_cast<sBGRA *>(pack.vAddr.get()) + p.y * kUnit + p.x;
}

// One piece of layerBlt, its destination block already given memory where it needs it. A block
// given its memory by this blit without its fill (fresh) is filled with its colour first, here on
// the thread that blends into it, just before its pixels are blended. A put with a box loop does
// the piece in one call, asking meanwhile for the blocks of the next piece (ahead).
void blendPiece(CBlockVMTC &dst, const CBlockVMTC &src, const SBltPiece &pc, uint32_t a,
                const RowPut &put, uint8_t &fresh, const SRowsAhead &ahead)
{
    using V = CBlockVMTC;
    const SBlockPack &s = *src.seekBlock(pc.sb.x, pc.sb.y);
    if (isUniformTransparent(s))
        return;
    SBlockPack &d = *dst.seekBlock(pc.dp.x, pc.dp.y, false);
    if (!s.commit && !d.commit) {
        put.p(&d.bgCol, s.bgCol.all, a);
        return;
    }
    if (fresh) {
        std::fill_n(&blockPixelAt(d, {0, 0})->all, kUnit * kUnit, d.bgCol.all);
        fresh = 0;
    }
    if (s.commit) {
        if (put.box && a != 0)
            put.box(blockPixelAt(d, inBlock(pc.dp)), kUnit, blockPixelAt(s, inBlock(pc.sb).pos()),
                    kUnit, pc.sb.w, pc.sb.h, a, ahead);
        else
            blendPart(V::view(d), inBlock(pc.dp), V::view(s), inBlock(pc.sb), a, put);
    } else
        fillPart(V::view(d), {pc.dp.x & kMask, pc.dp.y & kMask, pc.sb.w, pc.sb.h}, s.bgCol.all,
                 a, put);
}

} // namespace

bool CBlockVMTC::layerBlt(const CBlockVMTC &src, const ILayerBlendAttr &obj, sPos dpos, sBox box)
{
    const SBlendModeRow *row = getBlendModeRow(obj.layerMode());
    if (!row)
        return false;
    // An image put into itself reads blocks that the same put gives memory to and writes: the
    // walk's order decides what each piece reads, so it keeps to the walk.
    if (&src == this)
        return layerBltSequential(src, obj, dpos, box);
    return blendByBlockRows(src, row->fnPutA, obj.layerTrans(), dpos, box);
}

bool CBlockVMTC::blendByBlockRows(const CBlockVMTC &src, fptrPixelPut4core p, uint32_t a,
                                  sPos dpos, sBox box)
{
    const RowPut put(p);
    // The pieces of the one-at-a-time walk (effectArea) in its order: the clipped source box cut
    // at the source's blocks, each piece cut again at this image's blocks where it lands.
    if (!isEnable() || !src.isEnable() || src.blockShift() != BLOCK_SHIFT ||
        !clipBlt(imageSize, src.FPSZ(), dpos, box)) {
        setupTraceRect();
        return false;
    }
    const int32_t dx = dpos.x - box.x, dy = dpos.y - box.y;
    std::vector<SBltPiece> pieces;
    pieces.reserve(size_t((box.w >> BLOCK_SHIFT) + 2) * size_t((box.h >> BLOCK_SHIFT) + 2));
    forEachPieceAtBlocks(box, BLOCK_SHIFT, [&](const sBox &sp) {
        forEachPieceAtBlocks(sBox{sp.x + dx, sp.y + dy, sp.w, sp.h}, BLOCK_SHIFT,
                             [&](const sBox &dp) {
                                 pieces.push_back(
                                     {dp.pos(), sBox{dp.x - dx, dp.y - dy, dp.w, dp.h}});
                             });
    });
    // Blocks are given memory here, in that order and by the same rule, so that the blending
    // below only writes pixels; a block that cannot be had ends the work there. The fill of a
    // block given memory here waits for its first piece (fresh, by block index), and the trace
    // is built once at the end. src is never this image (its callers keep an image put into
    // itself to the walk): the rule reads src's blocks, which giving memory here would change.
    std::vector<uint8_t> fresh(blkArray.size());
    const int32_t across = repSize.x;
    size_t done = 0;
    for (; done < pieces.size(); ++done) {
        const SBltPiece &pc = pieces[done];
        const SBlockPack &s = *src.seekBlock(pc.sb.x, pc.sb.y);
        if (isUniformTransparent(s))
            continue;
        SBlockPack &d = *seekBlock(pc.dp.x, pc.dp.y, false);
        if (d.commit)
            continue;
        if (!s.commit && isWholeBlockPiece(d, {pc.dp.x, pc.dp.y, pc.sb.w, pc.sb.h}))
            continue;
        if (!commitBlockUnfilled(d))
            break;
        fresh[size_t(d.bpos.y * across + d.bpos.x)] = 1;
    }
    // A row of destination blocks is written by its pieces alone: rows go to any thread.
    int32_t firstRow = INT32_MAX, lastRow = -1;
    for (size_t i = 0; i < done; ++i) {
        firstRow = std::min(firstRow, pieces[i].dp.y >> BLOCK_SHIFT);
        lastRow = std::max(lastRow, pieces[i].dp.y >> BLOCK_SHIFT);
    }
    const int32_t rows = done > 0 ? lastRow - firstRow + 1 : 0;
    // The pieces' indices by row (rowStart[r] .. rowStart[r + 1] - 1 in order), in walk order.
    std::vector<uint32_t> rowStart(size_t(rows) + 1, 0), order(done);
    for (size_t i = 0; i < done; ++i)
        ++rowStart[size_t((pieces[i].dp.y >> BLOCK_SHIFT) - firstRow) + 1];
    for (size_t r = 0; r < size_t(rows); ++r)
        rowStart[r + 1] += rowStart[r];
    {
        std::vector<uint32_t> next(rowStart.begin(), rowStart.end() - 1);
        for (size_t i = 0; i < done; ++i)
            order[next[size_t((pieces[i].dp.y >> BLOCK_SHIFT) - firstRow)]++] = uint32_t(i);
    }
    parallelRanges(rows, 1, [&](int32_t begin, int32_t end) {
        for (int32_t r = begin; r < end; ++r) {
            const uint32_t last = rowStart[size_t(r) + 1];
            for (uint32_t k = rowStart[size_t(r)]; k < last; ++k) {
                const SBltPiece &pc = pieces[order[k]];
                // The rows of the next piece's blocks are asked for while this one is blended:
                // each block is a memory of its own, which the processor's prefetching does not
                // enter by itself.
                SRowsAhead ahead;
                if (k + 1 < last) {
                    const SBltPiece &next = pieces[order[k + 1]];
                    const SBlockPack &ns = *src.seekBlock(next.sb.x, next.sb.y);
                    const SBlockPack &nd = *seekBlock(next.dp.x, next.dp.y);
                    if (ns.commit)
                        ahead.src = blockPixelAt(ns, {0, 0}), ahead.srcPitch = kUnit,
                        ahead.srcLines = 2;
                    if (nd.commit)
                        ahead.dst = blockPixelAt(nd, {0, 0}), ahead.dstPitch = kUnit,
                        ahead.dstLines = 2;
                }
                SBlockPack &d = *seekBlock(pc.dp.x, pc.dp.y, false);
                blendPiece(*this, src, pc, a, put, fresh[size_t(d.bpos.y * across + d.bpos.x)],
                           ahead);
            }
        }
    });
    setupTraceRect();
    return done == pieces.size();
}

bool CBlockVMTC::layerBltSequential(const CBlockVMTC &src, const ILayerBlendAttr &obj, sPos dpos,
                                    sBox box)
{
    const SBlendModeRow *row = getBlendModeRow(obj.layerMode());
    if (!row)
        return false;
    const fptrPixelPut4core p = row->fnPutA;
    const RowPut put(p);
    const uint32_t a = obj.layerTrans();
    return effectAreaTraced(src, dpos, box, [&](const sPos &dp, const sBox &sb) {
        const SBlockPack &s = *src.seekBlock(sb.x, sb.y);
        if (isUniformTransparent(s))
            return true;
        SBlockPack &d = *seekBlock(dp.x, dp.y, false);
        if (!s.commit && !d.commit && isWholeBlockPiece(d, {dp.x, dp.y, sb.w, sb.h})) {
            p(&d.bgCol, s.bgCol.all, a);
            return true;
        }
        if (!commitBlock(d))
            return false;
        if (s.commit)
            blendPart(view(d), inBlock(dp), view(s), inBlock(sb), a, put);
        else
            fillPart(view(d), {dp.x & kMask, dp.y & kMask, sb.w, sb.h}, s.bgCol.all, a, put);
        return true;
    });
}

bool CBlockVMTC::layerBlt(const CBlockVMTC &src, const ILayerBlendAttr &obj, int32_t dx, int32_t dy)
{
    return layerBlt(src, obj, {dx, dy}, boxFromSize(src.FPSZ()));
}

bool CBlockVMTC::mixWith(const CBlockVMTC &src, sPos dpos, sBox box, uint32_t dA, uint32_t sA,
                         fptrPixelPut4core fnPut)
{
    // The merge puts leave a pixel as it was under a transparent one, and a fade by 255 keeps
    // every alpha: the merge is then the layer put's walk, whose rows of blocks go to the work
    // threads; the same pixels (tests hold the two together). A merge of many layers into a page
    // spends nearly all its time here.
    const bool clearKeeps =
        fnPut == pixelMergeStd || fnPut == pixelMergeMul || fnPut == pixelMergeAdd;
    if (clearKeeps && dA == 255 && &src != this)
        return blendByBlockRows(src, fnPut, sA, dpos, box);
    return mixWithSequential(src, dpos, box, dA, sA, fnPut);
}

bool CBlockVMTC::mixWithSequential(const CBlockVMTC &src, sPos dpos, sBox box, uint32_t dA,
                                   uint32_t sA, fptrPixelPut4core fnPut)
{
    if (!fnPut)
        return false;
    return effectAreaTraced(src, dpos, box, [&](const sPos &dp, const sBox &sb) {
        const SBlockPack &s = *src.seekBlock(sb.x, sb.y);
        SBlockPack &d = *seekBlock(dp.x, dp.y, false);
        sBox piece{dp.x & kMask, dp.y & kMask, sb.w, sb.h};
        if (!s.commit && !d.commit && isWholeBlockPiece(d, {dp.x, dp.y, sb.w, sb.h})) {
            d.bgCol.A = gMulTable[size_t(d.bgCol.A) << 8 | (dA & 0xFF)];
            fnPut(&d.bgCol, s.bgCol.all, sA);
            return true;
        }
        if (!commitBlock(d))
            return false;
        if (s.commit)
            view(d).mixWith(view(s), piece.pos(), inBlock(sb), dA, sA, fnPut);
        else
            view(d).mixFill(piece, s.bgCol.all, dA, sA, fnPut);
        return true;
    });
}

bool CBlockVMTC::mixWithEx(const CBlockVMTC &src, sPos dpos, sBox box, uint32_t dA, uint32_t sA,
                           const sTCMixParam &mix)
{
    return effectAreaTraced(src, dpos, box, [&](const sPos &dp, const sBox &sb) {
        const SBlockPack &s = *src.seekBlock(sb.x, sb.y);
        SBlockPack &d = *seekBlock(dp.x, dp.y, false);
        sBox piece{dp.x & kMask, dp.y & kMask, sb.w, sb.h};
        if (!s.commit && !d.commit && isWholeBlockPiece(d, {dp.x, dp.y, sb.w, sb.h})) {
            d.bgCol.A = gMulTable[size_t(d.bgCol.A) << 8 | (dA & 0xFF)];
            mixPixelEx(&d.bgCol, s.bgCol.all, sA, mix);
            return true;
        }
        if (!commitBlock(d))
            return false;
        if (s.commit)
            view(d).mixWithEx(view(s), piece.pos(), inBlock(sb), dA, sA, mix);
        else
            view(d).mixFillEx(piece, s.bgCol.all, dA, sA, mix);
        return true;
    });
}

bool CBlockVMTC::oldBltTo(CBlockVMTC &dst, const ILayerBlendAttr &obj, sPos dpos, sBox box) const
{
    const SOldBltProcs pair = obj.layerOldBltProcs();
    if (!pair.blt || !pair.put)
        return false;
    const uint32_t a = obj.layerTrans();
    return dst.effectAreaTraced(*this, dpos, box, [&](const sPos &dp, const sBox &sb) {
        const SBlockPack &s = *seekBlock(sb.x, sb.y);
        if (isUniformTransparent(s))
            return true;
        SBlockPack &d = *dst.seekBlock(dp.x, dp.y, false);
        if (!s.commit && !d.commit && isWholeBlockPiece(d, {dp.x, dp.y, sb.w, sb.h})) {
            pair.put(&d.bgCol, s.bgCol.all, a);
            d.bgCol.A = 255;
            return true;
        }
        if (!dst.commitBlock(d))
            return false;
        const sBox piece{dp.x & kMask, dp.y & kMask, sb.w, sb.h};
        if (s.commit)
            pair.blt(view(d), view(s), sb.x & kMask, sb.y & kMask, sb.w, sb.h, piece.x, piece.y, a);
        else
            view(d).fillBoxNC(piece, s.bgCol.all, a, pair.put);
        setAlphaOpaque(view(d), piece);
        return true;
    });
}

// ---------------------------------------------------------------------------------------------
// Layer into canvas

bool CBlockVMTC::layerBltTo(TMTC &dst, const ILayerBlendAttr &obj, sPos dpos, sBox box, bool) const
{
    const uint32_t a = obj.layerTrans();
    if (a == 0)
        return false;
    const fptrPixelPut4core p = armLayerPut(obj);
    if (!p)
        return false;
    const RowPut put(p);
    bool result = true;
    for (int32_t idx = 0; idx < rectTrace.cnt; ++idx) {
        sPos dp = dpos;
        sBox b = box;
        if (!intersectTraceRect(idx, dp, b))
            continue;
        const auto piece = [&](const sPos &piecePos, const sBox &sb) {
            const SBlockPack &s = *seekBlock(sb.x, sb.y);
            if (s.commit) {
                const int32_t nextX = sb.x + sb.w;
                const SBlockPack *n = nextX < width() ? seekBlock(nextX, sb.y) : nullptr;
                blendPartIntoCanvas(dst, piecePos, view(s), inBlock(sb), a, put,
                                    n && n->commit ? blockPixel(*n, 0, 0) : nullptr);
            } else if (s.bgCol.A != 0)
                fillPart(dst, {piecePos.x, piecePos.y, sb.w, sb.h}, s.bgCol.all, a, put);
            return true;
        };
        // A dithered layer draws from one random sequence pixel after pixel: it stays in order on
        // this thread. The trace rectangles follow one another (they may overlap).
        result = p == pixelPutRandom ? effectAreaTo(dst, dp, b, piece)
                                     : effectAreaToParallel(dst, dp, b, piece);
    }
    return result;
}

bool CBlockVMTC::clipLayerBltTo(TMTC &dst, const ILayerBlendAttr &obj, sPos dpos, sBox box,
                                bool part) const
{
    return layerBltTo(dst, obj, dpos, box, part);
}

bool CBlockVMTC::layerOldBltTo(TMTC &dst, const ILayerBlendAttr &ld, sPos dpos, sBox box) const
{
    const SOldBltProcs pair = ld.layerOldBltProcs();
    if (!pair.blt || !pair.put)
        return false;
    const uint32_t a = ld.layerTrans();
    return effectAreaTo(dst, dpos, box, [&](const sPos &dp, const sBox &sb) {
        const SBlockPack &s = *seekBlock(sb.x, sb.y);
        if (s.commit) {
            pair.blt(dst, view(s), sb.x & kMask, sb.y & kMask, sb.w, sb.h, dp.x, dp.y, a);
        } else if (s.bgCol.A != 0) {
            sBox b{dp.x, dp.y, sb.w, sb.h};
            dst.fillBox(b, s.bgCol.all, a, pair.put);
        }
        return true;
    });
}

namespace {

// The alpha of the box of target faded by fade (below 255; 255 leaves it as it is).
void fadeAlpha(TMTC &target, const sBox &box, uint32_t fade)
{
    for (int32_t j = 0; j < box.h; ++j) {
        sBGRA *p = target.seek32(box.x, box.y + j);
        for (int32_t i = 0; i < box.w; ++i)
            p[i].A = gMulTable[uint32_t(p[i].A) << 8 | fade];
    }
}

// Whether mixing col at opacity a with put leaves every pixel as it was (besides the fade): the
// merge puts of the normal, multiply and add modes draw nothing of a colour they see as
// transparent. The uniform clear blocks of a multiply layer, most of a page, are skipped so.
bool mixesNothing(fptrPixelPut4core put, uint32_t col, uint32_t a)
{
    return (put == pixelMergeStd || put == pixelMergeMul || put == pixelMergeAdd) &&
           mul255(col >> 24, a) == 0;
}

} // namespace

bool CBlockVMTC::mixTo(TMTC &dst, sPos dpos, sBox box, uint32_t dA, uint32_t sA,
                       fptrPixelPut4core fnPut) const
{
    // Row loops take opacities up to 255.
    if (!fnPut || sA > 255)
        return mixToReference(dst, dpos, box, dA, sA, fnPut);
    const uint32_t fade = std::min<uint32_t>(dA, 255);
    const RowPut put(fnPut);
    const auto piece = [&](const sPos &dp, const sBox &sb) {
        const SBlockPack &s = *seekBlock(sb.x, sb.y);
        const sBox target{dp.x, dp.y, sb.w, sb.h};
        // Opacity 0 leaves even the alpha alone, as dst.mixWith and mixFill do.
        if (sA == 0)
            return true;
        if (fade != 255)
            fadeAlpha(dst, target, fade);
        if (s.commit)
            blendPart(dst, dp, view(s), inBlock(sb), sA, put);
        else if (!mixesNothing(fnPut, s.bgCol.all, sA))
            fillPart(dst, target, s.bgCol.all, sA, put);
        return true;
    };
    return fnPut == pixelPutRandom ? effectAreaTo(dst, dpos, box, piece)
                                   : effectAreaToParallel(dst, dpos, box, piece);
}

bool CBlockVMTC::mixToReference(TMTC &dst, sPos dpos, sBox box, uint32_t dA, uint32_t sA,
                                fptrPixelPut4core fnPut) const
{
    if (!fnPut)
        return false;
    return effectAreaTo(dst, dpos, box, [&](const sPos &dp, const sBox &sb) {
        const SBlockPack &s = *seekBlock(sb.x, sb.y);
        if (s.commit) {
            dst.mixWith(view(s), dp, inBlock(sb), dA, sA, fnPut);
        } else {
            sBox b{dp.x, dp.y, sb.w, sb.h};
            dst.mixFill(b, s.bgCol.all, dA, sA, fnPut);
        }
        return true;
    });
}

bool CBlockVMTC::mixToEx(TMTC &dst, sPos dpos, sBox box, uint32_t dA, uint32_t sA,
                         const sTCMixParam &mix) const
{
    bool result = true;
    for (int32_t idx = 0; idx < rectTrace.cnt; ++idx) {
        sPos dp = dpos;
        sBox b = box;
        if (!intersectTraceRect(idx, dp, b))
            continue;
        result = effectAreaTo(dst, dp, b, [&](const sPos &piecePos, const sBox &sb) {
            const SBlockPack &s = *seekBlock(sb.x, sb.y);
            if (s.commit) {
                dst.mixWithEx(view(s), piecePos, inBlock(sb), dA, sA, mix);
            } else {
                sBox fill{piecePos.x, piecePos.y, sb.w, sb.h};
                dst.mixFillEx(fill, s.bgCol.all, dA, sA, mix);
            }
            return true;
        });
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Clipping group

bool CBlockVMTC::clipBltBlkTCToLyr(const CBlockVMTC &src, const ILayerBlendAttr &obj, sPos dpos,
                                   sBox box, bool)
{
    const uint32_t a = obj.layerTrans();
    if (a == 0)
        return false;
    const fptrPixelPut4core p = armLayerPut(obj);
    return p && clipBltBlkTCFrom(src, dpos, box, a, p);
}

bool CBlockVMTC::ClipBltTcToLyr(const TMTC &src, const ILayerBlendAttr &obj, sPos dpos, sBox box,
                                bool)
{
    const uint32_t a = obj.layerTrans();
    if (a == 0)
        return false;
    const fptrPixelPut4core p = armLayerPut(obj);
    return p && clipBltTcFrom(src, dpos, box, a, p);
}

template <class Get>
bool CBlockVMTC::clipBltFromSource(sPos dpos, sBox box, uint32_t alpha, fptrPixelPut4core fnPut,
                                   Get get)
{
    // The destination area, cut to the image: blocks past the image hold no picture.
    sBox area{dpos.x, dpos.y, box.w, box.h};
    if (!isEnable() || !fnPut || !clipping(area))
        return true;
    const int32_t dx = box.x - dpos.x, dy = box.y - dpos.y;
    return splitBoxAtBlocks(area, kShift, [&](const sBox &piece) {
        SBlockPack &d = *seekBlock(piece.x, piece.y, false);
        const bool everyPixel = !d.commit;
        if (everyPixel && d.bgCol.A == 0)
            return true;
        if (!commitBlock(d))
            return false;
        for (int32_t j = 0; j < piece.h; ++j) {
            const int32_t y = piece.y + j;
            sBGRA *p = blockPixel(d, piece.x & kMask, y & kMask);
            for (int32_t i = 0; i < piece.w; ++i)
                if (everyPixel || p[i].A != 0)
                    fnPut(p + i, get(piece.x + i + dx, y + dy), alpha);
        }
        return true;
    });
}

namespace {

// A negative destination position shrinks the source box from its start and becomes 0; so does a
// negative source origin, moving the destination position instead. False when nothing is left.
bool moveNegativeOrigins(sPos &dpos, sBox &box)
{
    if (dpos.x < 0) {
        box.x -= dpos.x, box.w += dpos.x, dpos.x = 0;
    }
    if (dpos.y < 0) {
        box.y -= dpos.y, box.h += dpos.y, dpos.y = 0;
    }
    if (box.x < 0) {
        dpos.x -= box.x, box.w += box.x, box.x = 0;
    }
    if (box.y < 0) {
        dpos.y -= box.y, box.h += box.y, box.y = 0;
    }
    return box.w > 0 && box.h > 0;
}

} // namespace

bool CBlockVMTC::clipBltBlkTCFrom(const CBlockVMTC &src, sPos dpos, sBox box, uint32_t alpha,
                                  fptrPixelPut4core fnPut)
{
    if (!moveNegativeOrigins(dpos, box))
        return true;
    return clipBltFromSource(dpos, box, alpha, fnPut,
                             [&src](int32_t x, int32_t y) { return src.PixelGet(x, y); });
}

bool CBlockVMTC::clipBltTcFrom(const TMTC &src, sPos dpos, sBox box, uint32_t alpha,
                               fptrPixelPut4core fnPut)
{
    if (!src.isEnable() || !moveNegativeOrigins(dpos, box))
        return true;
    // The canvas is read directly: the source box is cut to it.
    box.w = std::min(box.w, src.width() - box.x);
    box.h = std::min(box.h, src.height() - box.y);
    if (box.w <= 0 || box.h <= 0)
        return true;
    return clipBltFromSource(dpos, box, alpha, fnPut,
                             [&src](int32_t x, int32_t y) { return src.getColor(x, y); });
}

bool CBlockVMTC::clipBltTo(const CBlockVMTC &src, const sBox &dstBox, const sBox &srcBox,
                           uint32_t alpha, fptrPixelPut4core fnPutA)
{
    if (!isEnable() || !src.isEnable() || !fnPutA)
        return false;
    const int32_t ddx = srcBox.x - dstBox.x, ddy = srcBox.y - dstBox.y;
    // Arithmetic shifts: floor division by 32 for offsets of either sign.
    const int32_t bx = ddx >> kShift, ox = ddx & kMask;
    const int32_t by = ddy >> kShift, oy = ddy & kMask;
    const int32_t cols = std::min(repSize.x, (std::max(dstBox.w, 0) + kMask) >> kShift);
    const int32_t rows = std::min(repSize.y, (std::max(dstBox.h, 0) + kMask) >> kShift);
    for (int32_t i = 0; i < rows; ++i) {
        for (int32_t j = 0; j < cols; ++j) {
            SBlockPack &d = *seekBlockBP(j, i, false);
            const SBlockPack *s00 = src.seekBlockBP(j + bx, i + by);
            const SBlockPack *s10 = ox ? src.seekBlockBP(j + bx + 1, i + by) : nullptr;
            const SBlockPack *s01 = oy ? src.seekBlockBP(j + bx, i + by + 1) : nullptr;
            const SBlockPack *s11 = ox && oy ? src.seekBlockBP(j + bx + 1, i + by + 1) : nullptr;
            // Every source block met exists, none holds memory and all share one colour: only
            // this block's colour changes (when it is uncommitted too).
            const bool allThere = s00 && (!ox || s10) && (!oy || s01) && (!ox || !oy || s11);
            if (allThere && !d.commit) {
                const sBGRA c = s00->bgCol;
                auto same = [&c](const SBlockPack *s) {
                    return !s || (!s->commit && s->bgCol.all == c.all);
                };
                if (!s00->commit && same(s10) && same(s01) && same(s11)) {
                    if (c.A != 0)
                        fnPutA(&d.bgCol, c.all, alpha);
                    continue;
                }
            }
            const int32_t rx = kUnit - ox, ry = kUnit - oy;
            bool ok = true;
            if (s00)
                ok = clippingBlockBlt(&d, s00, {0, 0}, {ox, oy, s00->box.w, s00->box.h}, alpha,
                                      fnPutA);
            if (ok && s10)
                ok = clippingBlockBlt(&d, s10, {rx, 0},
                                      {0, oy, std::min(ox, s10->box.w), s10->box.h}, alpha, fnPutA);
            if (ok && s01)
                ok = clippingBlockBlt(&d, s01, {0, ry},
                                      {ox, 0, s01->box.w, std::min(oy, s01->box.h)}, alpha, fnPutA);
            if (ok && s11)
                ok = clippingBlockBlt(&d, s11, {rx, ry},
                                      {0, 0, std::min(ox, s11->box.w), std::min(oy, s11->box.h)},
                                      alpha, fnPutA);
            if (!ok) {
                setupTraceRect();
                return false;
            }
        }
    }
    setupTraceRect();
    return true;
}

bool CBlockVMTC::clippingBlockBlt(SBlockPack *dstBlock, const SBlockPack *srcBlock, sPos dstPos,
                                  sBox srcBox, uint32_t alpha, fptrPixelPut4core fnPut)
{
    if (!dstBlock || !srcBlock || dstPos.x < 0 || dstPos.y < 0 || srcBox.x < 0 || srcBox.y < 0)
        return true;
    // Nothing can receive a put: leave the destination block as it is (no memory is taken).
    if (isUniformTransparent(*srcBlock) || (srcBlock->commit && isUniformTransparent(*dstBlock)))
        return true;
    // srcBox holds right and bottom; the piece stops at the destination block's picture too.
    const int32_t w = std::min({srcBox.w, kUnit}) - srcBox.x;
    const int32_t h = std::min({srcBox.h, kUnit}) - srcBox.y;
    const int32_t cw = std::min(w, dstBlock->box.w - dstPos.x);
    const int32_t ch = std::min(h, dstBlock->box.h - dstPos.y);
    if (cw <= 0 || ch <= 0)
        return true;
    if (!commitBlock(*dstBlock))
        return false;
    for (int32_t j = 0; j < ch; ++j) {
        sBGRA *d = blockPixel(*dstBlock, dstPos.x, dstPos.y + j);
        if (srcBlock->commit) {
            const sBGRA *s = blockPixel(*srcBlock, srcBox.x, srcBox.y + j);
            for (int32_t i = 0; i < cw; ++i)
                if (d[i].A != 0)
                    fnPut(d + i, s[i].all, alpha);
        } else {
            for (int32_t i = 0; i < cw; ++i)
                fnPut(d + i, srcBlock->bgCol.all, alpha);
        }
    }
    return true;
}

bool CBlockVMTC::clipBltBlkToBlkCheckAndBlt(SBlockPack &dstBlk, const SBlockPack &srcBlk,
                                            sPos dstPos, sBox srcBox, uint32_t alpha,
                                            fptrPixelPut4core fnPut)
{
    if (isUniformTransparent(dstBlk) || isUniformTransparent(srcBlk))
        return false;
    if (dstPos.x < 0 || dstPos.y < 0 || srcBox.x < 0 || srcBox.y < 0)
        return true;
    const int32_t w = std::min({srcBox.w, dstBlk.box.w - dstPos.x, srcBlk.box.w - srcBox.x});
    const int32_t h = std::min({srcBox.h, dstBlk.box.h - dstPos.y, srcBlk.box.h - srcBox.y});
    if (w <= 0 || h <= 0)
        return true;
    if (!dstBlk.commit && !srcBlk.commit && dstPos == sPos{0, 0} && srcBox.pos() == sPos{0, 0} &&
        w == dstBlk.box.w && h == dstBlk.box.h) {
        fnPut(&dstBlk.bgCol, srcBlk.bgCol.all, alpha);
        return true;
    }
    // A committed destination is drawn only where it has alpha; an uncommitted one (visible, as
    // tested above) everywhere.
    const bool everyPixel = !dstBlk.commit;
    if (!commitBlock(dstBlk))
        return false;
    for (int32_t j = 0; j < h; ++j) {
        sBGRA *d = blockPixel(dstBlk, dstPos.x, dstPos.y + j);
        for (int32_t i = 0; i < w; ++i) {
            if (!everyPixel && d[i].A == 0)
                continue;
            const uint32_t c = srcBlk.commit ? blockPixel(srcBlk, srcBox.x + i, srcBox.y + j)->all
                                             : srcBlk.bgCol.all;
            fnPut(d + i, c, alpha);
        }
    }
    return true;
}
