#include "core/tiles/block_layer_image.h"

#include "core/image/channel.h"
#include "core/base/row_bounds.h"
#include "core/tiles/work_threads.h"
#include "core/pixel/simd_level.h"

#include <algorithm>
#include <functional>
#include <climits>
#include <cstring>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if KAVRIN_HAS_AVX2_LOOPS
#include <immintrin.h>
#endif

namespace {

constexpr int32_t kUnit = CBlockVMTC::kUnit;
constexpr int32_t kMask = kUnit - 1;
constexpr int32_t kBlockPixels = kUnit * kUnit;

// A piece's position inside its block.
sPos inBlock(const sPos &p)
{
    return {p.x & kMask, p.y & kMask};
}
sBox inBlock(const sBox &b)
{
    return {b.x & kMask, b.y & kMask, b.w, b.h};
}

sBGRA *blockPixels(const SBlockPack &pack)
{
    return static_cast<sBGRA *>(pack.vAddr.get());
}

// Every pixel of the canvas's box reads col.
bool canvasBoxIs(const TMTC &src, const sBox &box, uint32_t col)
{
    for (int32_t j = 0; j < box.h; ++j) {
        const sBGRA *row = src.seek32(box.x, box.y + j);
        if (!std::all_of(row, row + box.w, [col](const sBGRA &p) { return p.all == col; }))
            return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Life and blocks

CBlockVMTC::CBlockVMTC(int32_t w, int32_t h) : CBlockViewImage(w, h)
{
    rectTracerInit(rectTrace, imageSize);
    enable = buildBlocks();
}

CBlockVMTC::CBlockVMTC(const CBlockVMTC &src) : CBlockVMTC(src.width(), src.height())
{
    if (enable)
        enable = simpleCopy(src);
}

CBlockVMTC::~CBlockVMTC()
{
    freeAll();
}

bool CBlockVMTC::initBlock(SBlockPack &pack)
{
    return initView(pack, initColor);
}

bool CBlockVMTC::commitBlock(SBlockPack &pack)
{
    if (pack.commit)
        return true;
    if (!commitBlockUnfilled(pack))
        return false;
    std::fill_n(&blockPixels(pack)->all, kBlockPixels, pack.bgCol.all);
    traceBlock(pack);
    return true;
}

bool CBlockVMTC::commitBlockUnfilled(SBlockPack &pack)
{
    if (pack.commit)
        return true;
    if (!CBlockImage::commitBlock(pack))
        return false;
    if (!pointView(pack)) {
        decommitBlock(pack);
        return false;
    }
    return true;
}

sBGRA *CBlockVMTC::seekPixelAddr(int32_t x, int32_t y, bool need)
{
    SBlockPack *pack = seekBlock(x, y, need);
    if (!pack || !pack->commit)
        return nullptr;
    return blockPixel(*pack, x & kMask, y & kMask);
}

int32_t CBlockVMTC::shrinkMemory()
{
    int32_t released = 0;
    for (SBlockPack &pack : blkArray)
        released += shrinkBlock(pack) ? 1 : 0;
    setupTraceRect();
    return released;
}

bool CBlockVMTC::shrinkBlock(SBlockPack &pack)
{
    if (!pack.commit)
        return false;
    const uint32_t *p = &blockPixels(pack)->all;
    const uint32_t first = p[0];
    if (!std::all_of(p + 1, p + kBlockPixels, [first](uint32_t v) { return v == first; }))
        return false;
    pack.bgCol.all = first;
    decommitBlock(pack);
    return true;
}

bool CBlockVMTC::shrinkBlockAt(int32_t x, int32_t y)
{
    SBlockPack *pack = seekBlock(x, y, false);
    return pack && shrinkBlock(*pack);
}

// ---------------------------------------------------------------------------------------------
// Trace rectangles

void CBlockVMTC::resetTrace()
{
    rectTracerInit(rectTrace, imageSize);
}

void CBlockVMTC::traceBlock(const SBlockPack &pack)
{
    if (drawn(pack))
        rectTracerAdd(rectTrace, boxToRect(pack.box));
}

bool CBlockVMTC::drawsAny() const
{
    return std::any_of(blkArray.begin(), blkArray.end(), drawn);
}

int32_t CBlockVMTC::setupTraceRect()
{
    resetTrace();
    for (const SBlockPack &pack : blkArray)
        traceBlock(pack);
    return rectTrace.cnt;
}

std::vector<sRect> CBlockVMTC::traceBands(int32_t bandRows, int32_t gap) const
{
    return traceBandsOf(imageSize, {{this, {0, 0}}}, bandRows, gap);
}

std::vector<sRect> CBlockVMTC::traceBandsOf(sSize size, std::initializer_list<SDrawnImage> images,
                                            int32_t bandRows, int32_t gap)
{
    std::vector<sRect> out;
    const int32_t cols = (std::max(size.x, 0) + kUnit - 1) / kUnit;
    const int32_t rows = (std::max(size.y, 0) + kUnit - 1) / kUnit;
    if (cols == 0 || rows == 0)
        return out;
    std::vector<uint8_t> cells(size_t(cols) * size_t(rows));
    for (const SDrawnImage &d : images) {
        if (!d.image)
            continue;
        for (const SBlockPack &pack : d.image->blkArray) {
            if (!drawn(pack))
                continue;
            sRect r = boxToRect(pack.box);
            rectOffset(r, d.ofs.x, d.ofs.y);
            if (!rectClipToSize(r, size))
                continue;
            for (int32_t by = r.y0 >> kShift; by <= (r.y1 - 1) >> kShift; ++by)
                for (int32_t bx = r.x0 >> kShift; bx <= (r.x1 - 1) >> kShift; ++bx)
                    cells[size_t(by) * size_t(cols) + size_t(bx)] = 1;
        }
    }
    bandRows = std::max(bandRows, 1);
    std::vector<uint8_t> band(static_cast<size_t>(cols));
    for (int32_t by0 = 0; by0 < rows; by0 += bandRows) {
        const int32_t by1 = std::min(rows, by0 + bandRows);
        std::fill(band.begin(), band.end(), uint8_t(0));
        for (int32_t by = by0; by < by1; ++by)
            for (int32_t bx = 0; bx < cols; ++bx)
                band[size_t(bx)] |= cells[size_t(by) * size_t(cols) + size_t(bx)];
        const int32_t y0 = by0 * kUnit, y1 = std::min(size.y, by1 * kUnit);
        for (int32_t bx = 0; bx < cols;) {
            if (!band[size_t(bx)]) {
                ++bx;
                continue;
            }
            int32_t end = bx + 1, last = bx;
            for (; end < cols && end - last <= gap; ++end)
                if (band[size_t(end)])
                    last = end;
            out.push_back({bx * kUnit, y0, std::min(size.x, (last + 1) * kUnit), y1});
            bx = last + 1;
        }
    }
    return out;
}

bool CBlockVMTC::intersectTraceRect(int32_t idx, sPos &dpos, sBox &box) const
{
    if (idx < 0 || idx >= rectTrace.cnt)
        return false;
    sBox cut = box;
    if (!boxClipToRect(cut, rectTrace.rects[size_t(idx)]))
        return false;
    dpos.x += cut.x - box.x;
    dpos.y += cut.y - box.y;
    box = cut;
    return true;
}

bool CBlockVMTC::filterAreaTraced(sBox &box, const fptrBlkFlt &fnFlt)
{
    const bool ok = filterArea(box, fnFlt);
    setupTraceRect();
    return ok;
}

bool CBlockVMTC::effectAreaFromTraced(const CDibCore &src, sPos dstPos, sBox srcBox,
                                      const fptrBlkEfctFrom &fn)
{
    const bool ok = effectAreaFrom(src, dstPos, srcBox, fn);
    setupTraceRect();
    return ok;
}

bool CBlockVMTC::effectAreaTraced(const CBlockImage &src, sPos dstPos, sBox srcBox,
                                  const fptrBlkEfct &fn)
{
    const bool ok = effectArea(src, dstPos, srcBox, fn);
    setupTraceRect();
    return ok;
}

bool CBlockVMTC::simpleCopyByBlock(const CBlockImage &src)
{
    const bool ok = CBlockImage::simpleCopy(src);
    setupTraceRect();
    return ok;
}

bool CBlockVMTC::simpleCopy(const CBlockImage &src)
{
    if (!isEnable() || !src.isEnable() || src.getUnitBytes() != unitBytes ||
        src.blockShift() != BLOCK_SHIFT) {
        setupTraceRect();
        return false;
    }
    const int32_t cols = std::min(repSize.x, src.getRepSize().x);
    const int32_t rows = std::min(repSize.y, src.getRepSize().y);
    // The blocks whose bytes are still to come: committed here without the fill the copy
    // overwrites at once.
    std::vector<std::pair<SBlockPack *, const SBlockPack *>> pending;
    try {
        pending.reserve(size_t(cols) * size_t(rows));
    } catch (const std::bad_alloc &) {
        return simpleCopyByBlock(src);
    }
    // When the copy covers every block, the trace is built in the same walk, in the order
    // setupTraceRect takes the blocks: a second walk over a print-size table costs as much again.
    const bool whole = cols == repSize.x && rows == repSize.y;
    resetTrace();
    bool ok = true;
    for (int32_t j = 0; j < rows && ok; ++j)
        for (int32_t i = 0; i < cols && ok; ++i) {
            SBlockPack &d = *seekBlockBP(i, j, false);
            const SBlockPack &s = *src.seekBlockBP(i, j);
            if (s.commit) {
                ok = d.vLength == s.vLength && commitBlockUnfilled(d);
                if (!ok)
                    break;
                pending.emplace_back(&d, &s);
            } else {
                decommitBlock(d);
            }
            d.bgCol = s.bgCol;
            traceBlock(d);
        }
    parallelRanges(int32_t(pending.size()), 64, [&](int32_t begin, int32_t end) {
        for (int32_t k = begin; k < end; ++k) {
            const auto &[d, s] = pending[size_t(k)];
            std::memcpy(d->vAddr.get(), s->vAddr.get(), s->vLength);
        }
    });
    if (!whole || !ok)
        setupTraceRect();
    return ok;
}

bool CBlockVMTC::simpleCopy(const CBlockImage &src, sPos dpos, sBox box)
{
    const bool ok = CBlockImage::simpleCopy(src, dpos, box);
    setupTraceRect();
    return ok;
}

namespace {

// The two blocks read the same everywhere: both uniform in one colour, or both holding equal
// bytes. A uniform block beside one with memory counts as different (not looked into).
bool sameBlockContents(const SBlockPack &a, const SBlockPack &b, uint32_t bytes)
{
    if (a.commit != b.commit)
        return false;
    if (!a.commit)
        return a.bgCol.all == b.bgCol.all;
    return std::memcmp(a.vAddr.get(), b.vAddr.get(), bytes) == 0;
}

} // namespace

bool CBlockVMTC::exchangeBlocks(CBlockVMTC &other, sPos dpos, sRect &changed)
{
    SRectTracer shown;
    return exchangeBlocks(other, dpos, changed, shown);
}

bool CBlockVMTC::exchangeBlocks(CBlockVMTC &other, sPos dpos, sRect &changed, SRectTracer &shown)
{
    return exchangeBlocks(other, dpos, changed, shown, nullptr);
}

bool CBlockVMTC::exchangeBlocks(CBlockVMTC &other, sPos dpos, sRect &changed, SRectTracer &shown,
                                const std::vector<uint8_t> *only)
{
    changed = {};
    rectTracerInit(shown, imageSize);
    if (!isEnable() || !other.isEnable() || (dpos.x & (kUnit - 1)) != 0 ||
        (dpos.y & (kUnit - 1)) != 0 || other.unitBytes != unitBytes ||
        (only && only->size() != other.blkArray.size()))
        return false;
    const int32_t bx = dpos.x >> kShift, by = dpos.y >> kShift;
    bool any = false;
    for (size_t k = 0; k < other.blkArray.size(); ++k) {
        SBlockPack &s = other.blkArray[k];
        if (only && !(*only)[k])
            continue;
        SBlockPack *d = seekBlockBP(bx + s.bpos.x, by + s.bpos.y, false);
        if (!d)
            continue;
        if (!sameBlockContents(*d, s, unitBytes)) {
            uniteRect(changed, any, blockSquare(*d));
            if (drawn(*d) || drawn(s))
                rectTracerAdd(shown, blockSquare(*d));
        }
        const auto swapPair = [&] {
            std::swap(d->commit, s.commit);
            d->vAddr.swap(s.vAddr);
            std::swap(d->bgCol, s.bgCol);
        };
        swapPair();
        // Every block of a built table has a place for its view, so making one cannot fail; were
        // it to, the pair goes back as it was, with the views it had.
        if (!pointView(*d) || !other.pointView(s)) {
            swapPair();
            pointView(*d);
            other.pointView(s);
            return false;
        }
    }
    setupTraceRect();
    other.setupTraceRect();
    if (!any || !rectClipToSize(changed, imageSize))
        changed = {};
    return true;
}

bool CBlockVMTC::visitMarkedBlocks(sPos at, const std::vector<uint8_t> &only,
                                   const std::function<bool(size_t k, int32_t x, int32_t y)> &visit) const
{
    bool ok = true;
    for (size_t k = 0; k < blkArray.size() && ok; ++k)
        if (only[k])
            ok = visit(k, (at.x >> kShift) + blkArray[k].bpos.x,
                       (at.y >> kShift) + blkArray[k].bpos.y);
    return ok;
}

bool CBlockVMTC::canCopyMarkedBlocks(const CBlockVMTC &other, sPos at,
                                     const std::vector<uint8_t> &only) const
{
    return isEnable() && other.isEnable() && (at.x & kMask) == 0 && (at.y & kMask) == 0 &&
           only.size() == blkArray.size();
}

bool CBlockVMTC::copyBlocksFrom(const CBlockVMTC &other, sPos at, const std::vector<uint8_t> &only)
{
    if (!canCopyMarkedBlocks(other, at, only))
        return false;
    const bool ok = visitMarkedBlocks(at, only, [&](size_t k, int32_t x, int32_t y) {
        const SBlockPack *s = other.seekBlockBP(x, y);
        return !s || copyBlock(blkArray[k], *s);
    });
    setupTraceRect();
    return ok;
}

bool CBlockVMTC::copyBlocksTo(CBlockVMTC &other, sPos at, const std::vector<uint8_t> &only) const
{
    if (!canCopyMarkedBlocks(other, at, only))
        return false;
    const bool ok = visitMarkedBlocks(at, only, [&](size_t k, int32_t x, int32_t y) {
        SBlockPack *d = other.seekBlockBP(x, y, false);
        return !d || other.copyBlock(*d, blkArray[k]);
    });
    other.setupTraceRect();
    return ok;
}

namespace {

// The canvas's box (the piece's pixels, block-local at its corner at) reads as the block does.
bool pieceMatches(const SBlockPack &pack, const TMTC &src, const sBox &from, sPos at)
{
    if (!pack.commit)
        return canvasBoxIs(src, from, pack.bgCol.all);
    for (int32_t j = 0; j < from.h; ++j) {
        const sBGRA *own = blockPixels(pack) + (at.y + j) * kUnit + at.x;
        if (std::memcmp(src.seek32(from.x, from.y + j), own, size_t(from.w) * 4) != 0)
            return false;
    }
    return true;
}

} // namespace

std::vector<uint8_t> CBlockVMTC::blocksChangedBy(const TMTC &src, sPos dpos, sBox box) const
{
    sPos dp = dpos;
    sBox b = box;
    if (!isEnable() || !src.isEnable() || !clipBlt(imageSize, src.FPSZ(), dp, b))
        return {};
    const sBox dest{dp.x, dp.y, b.w, b.h};
    sBox grid = dest;
    boxAlignToBlocks(grid, kShift);
    const int32_t cols = grid.w >> kShift, rows = grid.h >> kShift;
    const int32_t dx = b.x - dp.x, dy = b.y - dp.y;
    std::vector<uint8_t> flags(size_t(cols) * size_t(rows), 0);
    const int32_t grain = std::max(1, rowGrain(dest.w, kUnit) / kUnit);
    parallelRanges(rows, grain, [&](int32_t r0, int32_t r1) {
        for (int32_t r = r0; r < r1; ++r) {
            const int32_t y0 = std::max(dest.y, grid.y + r * kUnit);
            const int32_t y1 = std::min(dest.y + dest.h, grid.y + (r + 1) * kUnit);
            for (int32_t c = 0; c < cols; ++c) {
                const int32_t x0 = std::max(dest.x, grid.x + c * kUnit);
                const int32_t x1 = std::min(dest.x + dest.w, grid.x + (c + 1) * kUnit);
                const SBlockPack &pack = *seekBlock(x0, y0);
                const sBox from{x0 + dx, y0 + dy, x1 - x0, y1 - y0};
                flags[size_t(r) * size_t(cols) + size_t(c)] =
                    !pieceMatches(pack, src, from, inBlock(sPos{x0, y0}));
            }
        }
    });
    return flags;
}

bool CBlockVMTC::bltChangedFrom(const TMTC &src, sPos dpos, sBox box,
                                const std::vector<uint8_t> &changed)
{
    sPos dp = dpos;
    sBox b = box;
    if (!isEnable() || !src.isEnable() || !clipBlt(imageSize, src.FPSZ(), dp, b))
        return false;
    const sBox dest{dp.x, dp.y, b.w, b.h};
    sBox grid = dest;
    boxAlignToBlocks(grid, kShift);
    const int32_t cols = grid.w >> kShift, rows = grid.h >> kShift;
    if (changed.size() != size_t(cols) * size_t(rows))
        return bltFrom(src, dpos, box, 255);
    const int32_t gx = grid.x >> kShift, gy = grid.y >> kShift;
    // Every block the copy changes holds memory before anything is written, as with bltFrom.
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c)
            if (changed[size_t(r) * size_t(cols) + size_t(c)] &&
                !commitBlock(*seekBlockBP(gx + c, gy + r, false)))
                return false;
    const int32_t dx = b.x - dp.x, dy = b.y - dp.y;
    parallelRanges(rows, std::max(1, rowGrain(dest.w, kUnit) / kUnit), [&](int32_t r0, int32_t r1) {
        for (int32_t r = r0; r < r1; ++r) {
            const int32_t y0 = std::max(dest.y, grid.y + r * kUnit);
            const int32_t y1 = std::min(dest.y + dest.h, grid.y + (r + 1) * kUnit);
            for (int32_t c = 0; c < cols; ++c) {
                if (!changed[size_t(r) * size_t(cols) + size_t(c)])
                    continue;
                const int32_t x0 = std::max(dest.x, grid.x + c * kUnit);
                const int32_t x1 = std::min(dest.x + dest.w, grid.x + (c + 1) * kUnit);
                const SBlockPack &pack = *seekBlock(x0, y0);
                for (int32_t y = y0; y < y1; ++y)
                    std::memcpy(blockPixel(pack, x0 & kMask, y & kMask),
                                src.seek32(x0 + dx, y + dy), size_t(x1 - x0) * 4);
            }
        }
    });
    setupTraceRect();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Pixels

uint32_t CBlockVMTC::getColor(int32_t x, int32_t y) const
{
    const SBlockPack *pack = seekBlock(x, y);
    if (!pack)
        return 0;
    if (!pack->commit)
        return pack->bgCol.all;
    return blockPixel(*pack, x & kMask, y & kMask)->all;
}

uint32_t CBlockVMTC::PixelGet(int32_t x, int32_t y) const
{
    if (imageSize.x <= 0 || imageSize.y <= 0)
        return 0;
    return getColor(clampTo(x, imageSize.x), clampTo(y, imageSize.y));
}

uint32_t CBlockVMTC::getColor2(int32_t x, int32_t y) const
{
    if (!ptInSize(x, y, imageSize.x, imageSize.y))
        return initColor;
    return getColor(x, y);
}

uint8_t CBlockVMTC::PixelGetY(int32_t x, int32_t y) const
{
    return uint8_t(pixelLuma(sBGRA{.all = getColor(x, y)}));
}

bool CBlockVMTC::setPixel(int32_t x, int32_t y, uint32_t col)
{
    sBGRA *p = seekPixelNC(x, y);
    if (!p)
        return false;
    p->all = col;
    return true;
}

sBGRA *CBlockVMTC::seekPixelNC(int32_t x, int32_t y)
{
    if (!ptInSize(x, y, imageSize.x, imageSize.y))
        return nullptr;
    return seekPixelAddr(x, y, true);
}

sBGRA *CBlockVMTC::seekPixel(int32_t x, int32_t y)
{
    if (imageSize.x <= 0 || imageSize.y <= 0)
        return nullptr;
    return seekPixelNC(clampTo(x, imageSize.x), clampTo(y, imageSize.y));
}

// ---------------------------------------------------------------------------------------------
// Fills, masks and bitwise effects

template <class Op> bool CBlockVMTC::pieceOp(const sBox &piece, Op op)
{
    SBlockPack *pack = seekBlock(piece.x, piece.y, false);
    if (!pack)
        return false;
    if (!pack->commit && isWholeBlockPiece(*pack, piece)) {
        pack->bgCol.all = op(pack->bgCol.all);
        return true;
    }
    if (!commitBlock(*pack))
        return false;
    // The width held apart from the piece, so that the loop can run several pixels at once.
    const int32_t w = piece.w;
    for (int32_t j = 0; j < piece.h; ++j) {
        uint32_t *p = &blockPixel(*pack, piece.x & kMask, (piece.y + j) & kMask)->all;
        for (int32_t i = 0; i < w; ++i)
            p[i] = op(p[i]);
    }
    return true;
}

bool CBlockVMTC::maskImage(sBox box, uint32_t mask, uint32_t data)
{
    const uint32_t set = data & mask, keep = ~mask;
    return filterAreaTraced(box, [&](const sBox &piece) {
        return pieceOp(piece, [=](uint32_t v) { return set | (v & keep); });
    });
}

bool CBlockVMTC::fillImage(const sBox &box, uint32_t color)
{
    return maskImage(box, 0x00FFFFFF, color);
}

bool CBlockVMTC::fillImageAll(uint32_t color)
{
    return fillImage(boxFromSize(imageSize), color);
}

bool CBlockVMTC::setAlpha(const sBox &box, uint8_t val)
{
    return maskImage(box, 0xFF000000, uint32_t(val) << 24);
}

bool CBlockVMTC::setAlphaAll(uint8_t val)
{
    return setAlpha(boxFromSize(imageSize), val);
}

bool CBlockVMTC::clearImage(const sBox &box, TLayerMode lm)
{
    const std::optional<uint32_t> bg = getLayerModeBgColor(lm);
    return bg && fillImage(box, *bg);
}

bool CBlockVMTC::clearImage(TLayerMode lm)
{
    return clearImage(boxFromSize(imageSize), lm);
}

bool CBlockVMTC::effectXor(sBox box, uint32_t mask)
{
    return filterAreaTraced(box, [&](const sBox &piece) {
        return pieceOp(piece, [=](uint32_t v) { return v ^ mask; });
    });
}

bool CBlockVMTC::FilterXor(uint32_t mask)
{
    return effectXor(boxFromSize(imageSize), mask);
}

bool CBlockVMTC::PixelFill(uint32_t val)
{
    if (!isEnable())
        return false;
    for (SBlockPack &pack : blkArray) {
        if (pack.commit)
            std::fill_n(&blockPixels(pack)->all, kBlockPixels, val);
        else
            pack.bgCol.all = val;
    }
    setupTraceRect();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Lines of one channel

int32_t CBlockVMTC::copyLine(int32_t x, int32_t y, int32_t ch, const uint8_t *src, int32_t len)
{
    if (ch < 0 || ch > 3 || y < 0 || y >= imageSize.y || !src)
        return 0;
    if (x < 0) { // the part left of the image is not written
        src -= x;
        len += x;
        x = 0;
    }
    len = std::min(len, imageSize.x - x);
    int32_t done = 0;
    while (done < len) {
        const int32_t px = x + done;
        const int32_t n = std::min(kUnit - (px & kMask), len - done);
        SBlockPack *pack = needBlock(px, y);
        if (!pack)
            return -1;
        uint8_t *p = reinterpret_cast<uint8_t *>(blockPixel(*pack, px & kMask, y & kMask)) + ch;
        for (int32_t i = 0; i < n; ++i)
            p[i * 4] = src[done + i];
        done += n;
    }
    return std::max(done, 0);
}

int32_t CBlockVMTC::copyLine1(int32_t x, int32_t y, const uint8_t *src, int32_t blen)
{
    if (y < 0 || y >= imageSize.y || x < 0 || x >= imageSize.x || !src)
        return 0;
    const int32_t firstByte = x / 8;
    blen = std::min(blen, (imageSize.x + 7) / 8 - firstByte);
    // 8 divides the block width, so every source byte lies inside one block.
    SBlockPack *pack = nullptr;
    for (int32_t k = 0; k < blen; ++k) {
        const int32_t px0 = (firstByte + k) * 8;
        if (!pack || (px0 & kMask) == 0) {
            pack = needBlock(px0, y);
            if (!pack)
                return -1;
        }
        sBGRA *p = blockPixel(*pack, px0 & kMask, y & kMask);
        const int32_t bits = std::min(8, imageSize.x - px0); // pixels past the edge are skipped
        for (int32_t b = 0; b < bits; ++b) {
            const uint32_t v = (src[k] & (0x80 >> b)) ? 0 : 255;
            p[b].all = (p[b].all & 0xFF000000) | v << 16 | v << 8 | v;
        }
    }
    return std::max(blen, 0);
}

int32_t CBlockVMTC::getLine(int32_t x, int32_t y, int32_t ch, uint8_t *dst, int32_t len) const
{
    if (ch < 0 || ch > 3 || y < 0 || y >= imageSize.y || !dst)
        return 0;
    if (x < 0) {
        dst -= x;
        len += x;
        x = 0;
    }
    len = std::min(len, imageSize.x - x);
    for (int32_t i = 0; i < len; ++i)
        dst[i] = uint8_t(getColor(x + i, y) >> (8 * ch));
    return std::max(len, 0);
}

// ---------------------------------------------------------------------------------------------
// Transfers to and from canvases

void CBlockVMTC::bltPieceTo(TMTC &dst, const sPos &dp, const sBox &sb, uint32_t alpha,
                            bool fast) const
{
    const SBlockPack &pack = *seekBlock(sb.x, sb.y);
    if (pack.commit)
        view(pack).bltEx(dst, dp, inBlock(sb), alpha);
    else if (!fast || pack.bgCol.A != 0)
        dst.fillBoxNC(sBox{dp.x, dp.y, sb.w, sb.h}, pack.bgCol.all);
}

bool CBlockVMTC::bltTo(TMTC &dst, sPos dpos, sBox box, uint32_t alpha, bool fast) const
{
    if (!dst.isEnable())
        return false;
    return effectAreaTo(dst, dpos, box, [&](const sPos &dp, const sBox &sb) {
        bltPieceTo(dst, dp, sb, alpha, fast);
        return true;
    });
}

bool CBlockVMTC::bltToParallel(TMTC &dst, sPos dpos, sBox box, uint32_t alpha, bool fast) const
{
    if (!dst.isEnable())
        return false;
    // Each piece writes its own part of dst only, so the bands may run at once.
    return effectAreaToParallel(dst, dpos, box, [&](const sPos &dp, const sBox &sb) {
        bltPieceTo(dst, dp, sb, alpha, fast);
        return true;
    });
}

CBlockVMTC::SBlockStates CBlockVMTC::blockStates() const
{
    SBlockStates s{imageSize, {}};
    s.blocks.reserve(blkArray.size());
    for (const SBlockPack &pack : blkArray)
        s.blocks.emplace_back(pack.commit, pack.bgCol.all);
    return s;
}

bool CBlockVMTC::bltChangesTo(TMTC &dst, const SBlockStates &held) const
{
    const sBox whole = boxFromSize(imageSize);
    if (!isEnable() || !dst.isEnable() || held.size != imageSize || dst.width() < imageSize.x ||
        dst.height() < imageSize.y)
        return false;
    if (held.copyOfHeld)
        return true;
    if (held.blocks.size() != blkArray.size())
        return false;
    return effectAreaToParallel(dst, whole.pos(), whole, [&](const sPos &dp, const sBox &sb) {
        const SBlockPack &mine = *seekBlock(sb.x, sb.y);
        const auto &[wasCommitted, wasColour] = held.blocks[size_t(&mine - blkArray.data())];
        if (mine.commit || wasCommitted || mine.bgCol.all != wasColour)
            bltPieceTo(dst, dp, sb, 255, false);
        return true;
    });
}

bool CBlockVMTC::bltTo(TMTC &dst, int32_t dx, int32_t dy, uint32_t alpha, bool fast) const
{
    return bltTo(dst, {dx, dy}, boxFromSize(imageSize), alpha, fast);
}

bool CBlockVMTC::commitBltFrom(const TMTC &src, sPos dpos, sBox box, uint32_t alpha)
{
    sPos dp = dpos;
    sBox b = box;
    if (!isEnable() || !src.isEnable() || !clipBlt(imageSize, src.FPSZ(), dp, b))
        return false;
    // A straight copy leaves a uniform block alone where its piece of the source is the
    // block's own colour: a stroke is copied in by its box, and a diagonal across a page gave
    // memory to every block of the page.
    const bool straight = alpha >= 255;
    const int32_t dx = b.x - dp.x, dy = b.y - dp.y;
    const auto unchanged = [&](const SBlockPack &pack, const sBox &piece) {
        const sBox from{piece.x + dx, piece.y + dy, piece.w, piece.h};
        return straight && canvasBoxIs(src, from, pack.bgCol.all);
    };
    return commitChanged({dp.x, dp.y, b.w, b.h}, unchanged);
}

bool CBlockVMTC::bltFrom(const TMTC &src, sPos dpos, sBox box, uint32_t alpha)
{
    // Every block the copy changes is committed before anything is written, so that running
    // out of memory leaves the picture as it was.
    if (!commitBltFrom(src, dpos, box, alpha))
        return false;
    return effectAreaFromTraced(src, dpos, box, [&](const sPos &piecePos, const sBox &sb) {
        const SBlockPack &pack = *seekBlock(piecePos.x, piecePos.y);
        if (pack.commit)
            src.bltEx(view(pack), inBlock(piecePos), sb, alpha);
        return true;
    });
}

bool CBlockVMTC::bltFrom(const TMTC &src, int32_t dx, int32_t dy, uint32_t alpha)
{
    return bltFrom(src, {dx, dy}, boxFromSize(src.FPSZ()), alpha);
}

bool CBlockVMTC::bltFromCH(const TChannel &src, sPos dpos, sBox box, uint32_t col,
                           fptrPixelPut4core fnPut)
{
    sPos dp = dpos;
    sBox b = box;
    if (!isEnable() || !src.isEnable() || !fnPut || !clipBlt(imageSize, src.FPSZ(), dp, b))
        return false;
    if (!commitArea({dp.x, dp.y, b.w, b.h}))
        return false;
    return effectAreaFromTraced(src, dpos, box, [&](const sPos &piecePos, const sBox &sb) {
        const SBlockPack &pack = *seekBlock(piecePos.x, piecePos.y);
        for (int32_t j = 0; j < sb.h; ++j) {
            sBGRA *d = blockPixel(pack, piecePos.x & kMask, (piecePos.y + j) & kMask);
            const uint8_t *s = src.seek8(sb.x, sb.y + j);
            for (int32_t i = 0; i < sb.w; ++i)
                fnPut(d + i, col, s[i]);
        }
        return true;
    });
}

bool CBlockVMTC::copyArea(const CBlockVMTC &src, sPos dpos, sBox box)
{
    // Pieces are written in band order; a copy within one image would read pieces it has
    // already overwritten, so it goes through a copy of the source.
    if (&src == this) {
        const CBlockVMTC copy(src);
        return copy.isEnable() && copyArea(copy, dpos, box);
    }
    if (isEnable() && src.isEnable() && clipBlt(imageSize, src.FPSZ(), dpos, box) &&
        ((dpos.x - box.x) & kMask) == 0 && ((dpos.y - box.y) & kMask) == 0)
        return copyAlignedArea(src, dpos, box);
    return effectAreaTraced(src, dpos, box, [&](const sPos &dp, const sBox &sb) {
        const SBlockPack &s = *src.seekBlock(sb.x, sb.y);
        SBlockPack &d = *seekBlock(dp.x, dp.y, false);
        const sBox piece{dp.x, dp.y, sb.w, sb.h};
        if (!s.commit && !d.commit && isWholeBlockPiece(d, piece)) {
            d.bgCol = s.bgCol;
            return true;
        }
        if (!commitBlock(d))
            return false;
        for (int32_t j = 0; j < sb.h; ++j)
            copyBlockRow(d, s, dp.x, dp.y + j, sb.x, sb.y + j, sb.w);
        return true;
    });
}

void CBlockVMTC::copyBlockRow(SBlockPack &d, const SBlockPack &s, int32_t dx, int32_t dy,
                              int32_t sx, int32_t sy, int32_t n)
{
    sBGRA *to = blockPixel(d, dx & kMask, dy & kMask);
    if (s.commit)
        std::memmove(to, blockPixel(s, sx & kMask, sy & kMask), size_t(n) * 4);
    else
        std::fill_n(&to->all, n, s.bgCol.all);
}

// copyArea where the source's blocks lie on this image's grid (box clipped already): every
// block of the box is committed here first, walking the table (a page holds tens of thousands of
// blocks), and the bytes are copied after over the work threads, a band of block rows each. A
// block that cannot be had fails the copy; every block that has memory is still copied whole.
bool CBlockVMTC::copyAlignedArea(const CBlockVMTC &src, sPos dpos, sBox box)
{
    const int32_t offX = dpos.x - box.x, offY = dpos.y - box.y;
    const sBox dest{dpos.x, dpos.y, box.w, box.h};
    const int32_t c0 = dest.x >> kShift, c1 = (dest.x + dest.w - 1) >> kShift;
    const int32_t r0 = dest.y >> kShift, r1 = (dest.y + dest.h - 1) >> kShift;
    // The part of block (c, r) the box covers.
    const auto pieceOf = [&](int32_t c, int32_t r) {
        const int32_t x0 = std::max(dest.x, c << kShift), y0 = std::max(dest.y, r << kShift);
        const int32_t x1 = std::min(dest.x + dest.w, (c + 1) << kShift);
        const int32_t y1 = std::min(dest.y + dest.h, (r + 1) << kShift);
        return sBox{x0, y0, x1 - x0, y1 - y0};
    };
    const auto sourceOf = [&](const sBox &piece) -> const SBlockPack & {
        return *src.seekBlockBP((piece.x - offX) >> kShift, (piece.y - offY) >> kShift);
    };
    bool ok = true;
    for (int32_t r = r0; r <= r1 && ok; ++r)
        for (int32_t c = c0; c <= c1 && ok; ++c) {
            const sBox piece = pieceOf(c, r);
            SBlockPack &d = *seekBlockBP(c, r, false);
            const SBlockPack &s = sourceOf(piece);
            if (!s.commit && !d.commit && isWholeBlockPiece(d, piece))
                d.bgCol = s.bgCol;
            else
                ok = commitBlock(d);
        }
    const auto copyRows = [&](int32_t b0, int32_t b1) {
        for (int32_t r = r0 + b0; r < r0 + b1; ++r)
            for (int32_t c = c0; c <= c1; ++c) {
                SBlockPack &d = *seekBlockBP(c, r, false);
                if (!d.commit)
                    continue; // a uniform block that took the source's colour, or none to be had
                const sBox piece = pieceOf(c, r);
                const int32_t sx = piece.x - offX, sy = piece.y - offY;
                const SBlockPack &s = sourceOf(piece);
                for (int32_t j = 0; j < piece.h; ++j)
                    copyBlockRow(d, s, piece.x, piece.y + j, sx, sy + j, piece.w);
            }
    };
    // The hand-out's own room, short, leaves the copy to this thread (a row copied twice is the
    // same row).
    try {
        parallelRanges(r1 - r0 + 1, std::max(1, rowGrain(dest.w, kUnit) / kUnit), copyRows);
    } catch (const std::bad_alloc &) {
        copyRows(0, r1 - r0 + 1);
    }
    setupTraceRect();
    return ok;
}

bool CBlockVMTC::copyArea(const CBlockVMTC &src)
{
    return copyArea(src, {0, 0}, boxFromSize(src.FPSZ()));
}

// ---------------------------------------------------------------------------------------------
// Whole-image transforms

template <class F> bool CBlockVMTC::transformThroughCanvas(F f)
{
    if (!isEnable())
        return false;
    TMTC tc;
    if (!tc.Resize(imageSize.x, imageSize.y))
        return false;
    bltTo(tc, {0, 0}, boxFromSize(imageSize), 255, false);
    f(tc);
    if (!bltFrom(tc, {0, 0}, boxFromSize(imageSize), 255))
        return false;
    shrinkMemory();
    return true;
}

bool CBlockVMTC::flipLR(sBox box)
{
    return transformThroughCanvas([&](TMTC &tc) { tc.flipLR(box); });
}

bool CBlockVMTC::flipTB(sBox box)
{
    return transformThroughCanvas([&](TMTC &tc) { tc.flipTB(box); });
}

bool CBlockVMTC::rot180(sBox box)
{
    return transformThroughCanvas([&](TMTC &tc) { tc.rot180(box); });
}

namespace {

// The source pixel that lands on (x, y) of a quarter turn of a w x h image.
sPos rot90Source(int32_t x, int32_t y, int32_t w, int32_t h, bool right)
{
    return right ? sPos{y, h - 1 - x} : sPos{w - 1 - y, x};
}

} // namespace

bool CBlockVMTC::rot90(TMTC &dst, bool right) const
{
    const int32_t w = imageSize.x, h = imageSize.y;
    if (!isEnable() || !dst.isEnable() || dst.width() < h || dst.height() < w)
        return false;
    for (int32_t y = 0; y < w; ++y) {
        sBGRA *d = dst.seek32(0, y);
        for (int32_t x = 0; x < h; ++x) {
            const sPos s = rot90Source(x, y, w, h, right);
            d[x].all = getColor(s.x, s.y);
        }
    }
    return true;
}

bool CBlockVMTC::rot90(const sPos &ofs, CBlockVMTC &dst, bool right) const
{
    const int32_t w = imageSize.x, h = imageSize.y;
    if (!isEnable() || !dst.isEnable() || &dst == this || ofs.x < 0 || ofs.y < 0 ||
        int64_t(ofs.x) + h > dst.width() || int64_t(ofs.y) + w > dst.height())
        return false;
    for (int32_t y = 0; y < w; ++y) {
        for (int32_t x = 0; x < h; ++x) {
            const sPos s = rot90Source(x, y, w, h, right);
            const uint32_t col = getColor(s.x, s.y);
            // Pixels that already hold the colour are left alone, so uniform blocks stay
            // uncommitted where the turned picture is uniform too.
            if (dst.getColor(ofs.x + x, ofs.y + y) != col &&
                !dst.setPixel(ofs.x + x, ofs.y + y, col))
                return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Bounds

bool CBlockVMTC::findBlockRect(sRect &r) const
{
    bool any = false;
    for (const SBlockPack &pack : blkArray)
        if (drawn(pack))
            uniteRect(r, any, blockSquare(pack));
    return any;
}

bool CBlockVMTC::findRect(sRect &r) const
{
    // The bounding box of the visible pixels is the union of each block's own bounding box, so
    // every block is measured where it lies, without committing uniform ones.
    bool any = false;
    for (const SBlockPack &pack : blkArray) {
        if (!pack.commit) {
            if (pack.bgCol.A != 0)
                uniteRect(r, any, boxToRect(pack.box));
            continue;
        }
        const auto row = [&pack](int32_t y) { return blockPixel(pack, 0, y); };
        const auto empty = [](const sBGRA &p) { return p.A == 0; };
        sRect br;
        if (findRowsRect(pack.box.w, pack.box.h, row, empty, br)) {
            rectOffset(br, pack.box.x, pack.box.y);
            uniteRect(r, any, br);
        }
    }
    return any;
}

bool CBlockVMTC::blockHasAlpha(const SBlockPack &pack)
{
    if (!pack.commit)
        return pack.bgCol.A != 0;
    const sBGRA *p = blockPixels(pack);
    return std::any_of(p, p + kBlockPixels, [](const sBGRA &c) { return c.A != 0; });
}

bool CBlockVMTC::findVisibleRect(sRect &r) const
{
    bool any = false;
    for (const SBlockPack &pack : blkArray)
        if (blockHasAlpha(pack))
            uniteRect(r, any, blockSquare(pack));
    return any;
}

// ---------------------------------------------------------------------------------------------
// Previews and reductions

void CBlockVMTC::makePreview(TMTC &dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sx,
                             int32_t sy, int32_t docw, int32_t doch) const
{
    sRect r{dx, dy, dx + dw, dy + dh};
    if (!dst.isEnable() || !rectClipToSize(r, dst.FPSZ()))
        return;
    const int64_t W = dst.width(), H = dst.height();
    for (int32_t y = r.y0; y < r.y1; ++y) {
        const int32_t py = sy + int32_t(int64_t(doch) * y / H);
        sBGRA *d = dst.seek32(0, y);
        for (int32_t x = r.x0; x < r.x1; ++x)
            d[x].all = PixelGet(sx + int32_t(int64_t(docw) * x / W), py);
    }
}

namespace {

// The sums of a block's columns over some of its rows: sum[4 * x + c] += channel c (B, G, R, A)
// of pixel x of each of the rows rows from first (rows apart by a block's width), for the 32
// columns. At most a block's 32 rows are summed, so the 16-bit lanes they are gathered in hold
// at most 32 * 255 and never carry. Each byte pair of the pixels splits into its even channels
// (B and R) and its odd ones (G and A) by a mask and a shift: no shuffle in the row loop.
void addBlockColumnsSse2(uint32_t *sum, const uint32_t *first, int32_t rows)
{
#if !defined(__SSE2__)
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t x = 0; x < kUnit; ++x) {
            const sBGRA c{.all = first[r * kUnit + x]};
            uint32_t *s = sum + 4 * x;
            s[0] += c.B, s[1] += c.G, s[2] += c.R, s[3] += c.A;
        }
#else
    const __m128i zero = _mm_setzero_si128(), low = _mm_set1_epi16(0x00FF);
    for (int32_t half = 0; half < kUnit; half += 16) {
        __m128i even[4], odd[4];
        for (int q = 0; q < 4; ++q)
            even[q] = odd[q] = zero;
        for (int32_t r = 0; r < rows; ++r) {
            const uint32_t *row = first + r * kUnit + half;
            for (int q = 0; q < 4; ++q) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + 4 * q));
                even[q] = _mm_add_epi16(even[q], _mm_and_si128(v, low));
                odd[q] = _mm_add_epi16(odd[q], _mm_srli_epi16(v, 8));
            }
        }
        // Back in channel order (pixels 0 and 1, then 2 and 3 of each four), widened to 32 bits.
        for (int q = 0; q < 4; ++q) {
            const __m128i p01 = _mm_unpacklo_epi16(even[q], odd[q]);
            const __m128i p23 = _mm_unpackhi_epi16(even[q], odd[q]);
            const __m128i wide[4] = {_mm_unpacklo_epi16(p01, zero), _mm_unpackhi_epi16(p01, zero),
                                     _mm_unpacklo_epi16(p23, zero), _mm_unpackhi_epi16(p23, zero)};
            __m128i *out = reinterpret_cast<__m128i *>(sum + 4 * (half + 4 * q));
            for (int k = 0; k < 4; ++k)
                _mm_storeu_si128(out + k, _mm_add_epi32(_mm_loadu_si128(out + k), wide[k]));
        }
    }
#endif
}

#if KAVRIN_HAS_AVX2_LOOPS
// Adds eight pixels' 16-bit channel sums to their 32-bit sums at out (B, G, R, A each): p01
// holds pixels 0, 1 | 4, 5 and p23 pixels 2, 3 | 6, 7, four channels apiece.
KAVRIN_TARGET_AVX2 inline void addEightSumsAvx2(uint32_t *out, __m256i p01, __m256i p23)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i a = _mm256_unpacklo_epi16(p01, zero); // 0 | 4
    const __m256i b = _mm256_unpackhi_epi16(p01, zero); // 1 | 5
    const __m256i c = _mm256_unpacklo_epi16(p23, zero); // 2 | 6
    const __m256i d = _mm256_unpackhi_epi16(p23, zero); // 3 | 7
    const __m256i wide[4] = {
        _mm256_permute2x128_si256(a, b, 0x20), _mm256_permute2x128_si256(c, d, 0x20),
        _mm256_permute2x128_si256(a, b, 0x31), _mm256_permute2x128_si256(c, d, 0x31)};
    auto *at = reinterpret_cast<__m256i *>(out);
    for (int k = 0; k < 4; ++k)
        _mm256_storeu_si256(at + k, _mm256_add_epi32(_mm256_loadu_si256(at + k), wide[k]));
}

// The same eight pixels a step: a block's row is four loads.
KAVRIN_TARGET_AVX2 void addBlockColumnsAvx2(uint32_t *sum, const uint32_t *first, int32_t rows)
{
    const __m256i zero = _mm256_setzero_si256(), low = _mm256_set1_epi16(0x00FF);
    __m256i even[4], odd[4];
    for (int q = 0; q < 4; ++q)
        even[q] = odd[q] = zero;
    for (int32_t r = 0; r < rows; ++r) {
        const uint32_t *row = first + r * kUnit;
        for (int q = 0; q < 4; ++q) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(row + 8 * q));
            even[q] = _mm256_add_epi16(even[q], _mm256_and_si256(v, low));
            odd[q] = _mm256_add_epi16(odd[q], _mm256_srli_epi16(v, 8));
        }
    }
    // Each 128-bit half holds four pixels: 0 to 3 in the low, 4 to 7 in the high one.
    for (int q = 0; q < 4; ++q)
        addEightSumsAvx2(sum + 4 * 8 * q, _mm256_unpacklo_epi16(even[q], odd[q]),
                         _mm256_unpackhi_epi16(even[q], odd[q]));
}
#endif

// Colour weighted by alpha, back in 0..255.
inline uint32_t weighed(uint32_t c, uint32_t a)
{
    return (c * a + 127) / 255;
}

#if KAVRIN_HAS_AVX2_LOOPS
// Colours p (four pixels in 16-bit lanes) weighed by their alphas a, the alpha lanes kept.
KAVRIN_TARGET_AVX2 inline __m256i weighAvx2(__m256i p, __m256i a)
{
    const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(p, a), _mm256_set1_epi16(128));
    return _mm256_blend_epi16(_mm256_mulhi_epu16(t, _mm256_set1_epi16(257)), p, 0x88);
}

// addBlockColumnsByAlpha's lanes, eight pixels a load: (t + (t >> 8)) >> 8 is (t * 257) >> 16
// for every t below 2^16, one multiply's high half; the alpha lanes keep their byte by a blend.
KAVRIN_TARGET_AVX2 void addBlockColumnsByAlphaAvx2(uint32_t *sum, const uint32_t *first,
                                                   int32_t rows)
{
    const __m256i zero = _mm256_setzero_si256();
    // Each pixel's alpha byte in all four of its 16-bit lanes: pixels 0, 1 and 2, 3 of a half.
    const __m256i alphaLo = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1));
    const __m256i alphaHi = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1));
    // acc[2q]: pixels 8q, 8q + 1 | 8q + 4, 8q + 5; acc[2q + 1]: 8q + 2, 8q + 3 | 8q + 6, 8q + 7.
    __m256i acc[kUnit / 4];
    for (__m256i &a : acc)
        a = zero;
    const __m256i alphaBytes = _mm256_set1_epi32(int32_t(0xFF000000u));
    for (int32_t r = 0; r < rows; ++r) {
        const uint32_t *row = first + r * kUnit;
        for (int q = 0; q < kUnit / 8; ++q) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(row + 8 * q));
            // Eight clear pixels weigh nothing; eight opaque ones weigh as they are, c * 255
            // brought back being c (a full layer's usual case).
            if (_mm256_testz_si256(v, alphaBytes))
                continue;
            __m256i lo = _mm256_unpacklo_epi8(v, zero), hi = _mm256_unpackhi_epi8(v, zero);
            if (!_mm256_testc_si256(v, alphaBytes)) {
                lo = weighAvx2(lo, _mm256_shuffle_epi8(v, alphaLo));
                hi = weighAvx2(hi, _mm256_shuffle_epi8(v, alphaHi));
            }
            acc[2 * q] = _mm256_add_epi16(acc[2 * q], lo);
            acc[2 * q + 1] = _mm256_add_epi16(acc[2 * q + 1], hi);
        }
    }
    for (int q = 0; q < kUnit / 8; ++q)
        addEightSumsAvx2(sum + 4 * 8 * q, acc[2 * q], acc[2 * q + 1]);
}
#endif

// addBlockColumns with blue, green and red weighed by their alpha. Two pixels a step in 16-bit
// lanes: each product c * a fits, is brought back to 0..255 exactly as weighed does
// ((t + (t >> 8)) >> 8 with t = c * a + 128), and a block's 32 rows of those never carry.
void addBlockColumnsByAlpha(uint32_t *sum, const uint32_t *first, int32_t rows)
{
#if KAVRIN_HAS_AVX2_LOOPS
    if (simdUseAvx2()) {
        addBlockColumnsByAlphaAvx2(sum, first, rows);
        return;
    }
#endif
#if !defined(__SSE2__)
    for (int32_t r = 0; r < rows; ++r) {
        const uint32_t *row = first + r * kUnit;
        uint32_t *out = sum;
        for (int32_t x = 0; x < kUnit; ++x, out += 4) {
            const sBGRA c{.all = row[x]};
            out[0] += weighed(c.B, c.A), out[1] += weighed(c.G, c.A);
            out[2] += weighed(c.R, c.A), out[3] += c.A;
        }
    }
#else
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128);
    const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    __m128i acc[kUnit / 2];
    for (__m128i &a : acc)
        a = zero;
    for (int32_t r = 0; r < rows; ++r) {
        const uint32_t *row = first + r * kUnit;
        for (int q = 0; q < kUnit / 4; ++q) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + 4 * q));
            for (int h = 0; h < 2; ++h) {
                const __m128i p = h == 0 ? _mm_unpacklo_epi8(v, zero) : _mm_unpackhi_epi8(v, zero);
                const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(p, 0xFF), 0xFF);
                const __m128i t = _mm_add_epi16(_mm_mullo_epi16(p, a), half);
                const __m128i w = _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
                const __m128i keep = _mm_or_si128(_mm_andnot_si128(alphaLanes, w),
                                                  _mm_and_si128(alphaLanes, p));
                acc[2 * q + h] = _mm_add_epi16(acc[2 * q + h], keep);
            }
        }
    }
    for (int k = 0; k < kUnit / 2; ++k) {
        __m128i *out = reinterpret_cast<__m128i *>(sum + 8 * k);
        _mm_storeu_si128(out, _mm_add_epi32(_mm_loadu_si128(out), _mm_unpacklo_epi16(acc[k], zero)));
        _mm_storeu_si128(out + 1,
                         _mm_add_epi32(_mm_loadu_si128(out + 1), _mm_unpackhi_epi16(acc[k], zero)));
    }
#endif
}

// The destination pixel of the sums of count pixels: the plain mean, or by alpha the weighed
// colour divided by the alpha it was weighed with (white where nothing is seen).
sBGRA meanOf(const uint32_t sum[4], uint32_t count, bool byAlpha)
{
    sBGRA d;
    d.A = uint8_t(sum[3] / count);
    if (!byAlpha) {
        d.B = uint8_t(sum[0] / count), d.G = uint8_t(sum[1] / count);
        d.R = uint8_t(sum[2] / count);
        return d;
    }
    const auto channel = [&](uint32_t s) {
        return sum[3] == 0 ? uint8_t(255)
                           : uint8_t(std::min<uint64_t>(uint64_t(s) * 255 / sum[3], 255));
    };
    d.B = channel(sum[0]), d.G = channel(sum[1]), d.R = channel(sum[2]);
    return d;
}

void addBlockColumns(uint32_t *sum, const uint32_t *first, int32_t rows)
{
#if KAVRIN_HAS_AVX2_LOOPS
    if (simdUseAvx2()) {
        addBlockColumnsAvx2(sum, first, rows);
        return;
    }
#endif
    addBlockColumnsSse2(sum, first, rows);
}

// FilterSmallenPart's scale for a destination of W x H pixels from (sx, sy, simgW, simgH);
// nullopt for the scales that keep the pixel walk over destination columns x0..x1 - 1: negative
// sizes and reads near the 32-bit edge, whose sums wrap as they always did.
std::optional<CBlockVMTC::SSmallenScale> smallenScaleOf(int32_t sx, int32_t sy, int32_t simgW,
                                                        int32_t simgH, int64_t W, int64_t H,
                                                        int32_t x0, int32_t x1)
{
    const int64_t kx = int64_t(simgW) * 1024 / W, ky = int64_t(simgH) * 1024 / H;
    const int32_t nx = int32_t(simgW / W), ny = int32_t(simgH / H);
    // The source columns the destination columns read.
    const int64_t c0 = int64_t(sx) + ((kx * x0) >> 10);
    const int64_t c1 = int64_t(sx) + ((kx * (x1 - 1)) >> 10) + nx;
    if (nx < 0 || ny < 0 || kx < 0 || ky < 0 || c1 - c0 >= (int64_t(1) << 26) ||
        c1 > INT32_MAX || c0 < INT32_MIN)
        return std::nullopt;
    return CBlockVMTC::SSmallenScale{sx, sy, kx, ky, nx, ny};
}

} // namespace

void CBlockVMTC::addColumnSums(uint32_t *sum, int32_t xa, int32_t xb, int32_t ya, int32_t yb,
                               bool byAlpha) const
{
    const int32_t bx0 = xa >> kShift, bx1 = xb >> kShift;
    for (int32_t y0 = ya; y0 <= yb;) {
        const int32_t y1 = std::min(yb, y0 | kMask), rows = y1 - y0 + 1;
        for (int32_t bx = bx0; bx <= bx1; ++bx) {
            uint32_t *out = sum + size_t(bx - bx0) * kUnit * 4;
            const SBlockPack *pack = seekBlockBP(bx, y0 >> kShift);
            if (pack && pack->commit) {
                const uint32_t *first = &blockPixel(*pack, 0, y0 & kMask)->all;
                if (byAlpha)
                    addBlockColumnsByAlpha(out, first, rows);
                else
                    addBlockColumns(out, first, rows);
                continue;
            }
            // A block of one colour (none outside the grid): each column adds it once a row.
            const sBGRA c{.all = pack ? pack->bgCol.all : 0u};
            const uint32_t n = uint32_t(rows);
            const uint32_t b = byAlpha ? weighed(c.B, c.A) : c.B;
            const uint32_t g = byAlpha ? weighed(c.G, c.A) : c.G;
            const uint32_t r = byAlpha ? weighed(c.R, c.A) : c.R;
            for (int32_t x = 0; x < kUnit; ++x, out += 4)
                out[0] += b * n, out[1] += g * n, out[2] += r * n, out[3] += c.A * n;
        }
        y0 = y1 + 1;
    }
}

void CBlockVMTC::FilterSmallenPart(TMTC &dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                                   int32_t sx, int32_t sy, int32_t simgW, int32_t simgH,
                                   bool byAlpha) const
{
    sRect r{dx, dy, dx + dw, dy + dh};
    if (!dst.isEnable() || !rectClipToSize(r, dst.FPSZ()))
        return;
    // Odd scales and images without pixels keep the pixel walk.
    const std::optional<SSmallenScale> scale =
        smallenScaleOf(sx, sy, simgW, simgH, dst.width(), dst.height(), r.x0, r.x1);
    if (!scale || imageSize.x <= 0 || imageSize.y <= 0) {
        FilterSmallenPartByPixel(dst, dx, dy, dw, dh, sx, sy, simgW, simgH, byAlpha);
        return;
    }
    const SSmallenScale &sc = *scale;
    // The source columns the rectangle reads.
    const int32_t n = int32_t(((sc.kx * (r.x1 - 1)) >> 10) - ((sc.kx * r.x0) >> 10) + sc.nx + 1);
    // Preview rows are independent, and so are the pixels of a row: a row is cut into pieces of
    // columns when there are fewer rows than threads (a thumbnail's few rows, drawn as a reader
    // places the image). Pieces go to the work threads in bands, each reading at least
    // kBandReads source pixels: a thumbnail of a small picture is then made on the calling
    // thread, where handing out its rows one by one (each band with lines of its own) cost more
    // than reading them.
    constexpr int64_t kBandReads = int64_t(1) << 16;
    const int32_t rows = r.y1 - r.y0, cols = r.x1 - r.x0;
    const int32_t cuts = rows >= workThreads()
                             ? 1
                             : std::clamp((workThreads() + rows - 1) / rows, 1, cols);
    const int32_t pieces = rows * cuts;
    const int32_t grain = int32_t(
        std::clamp<int64_t>(kBandReads * cuts / (int64_t(n) * (sc.ny + 1)), 1, pieces));
    parallelRanges(pieces, grain, [&](int32_t begin, int32_t end) {
        std::vector<uint32_t> sums, edge;
        for (int32_t piece = begin; piece < end; ++piece) {
            const int32_t y = r.y0 + piece / cuts, cut = piece % cuts;
            const int32_t x0 = r.x0 + int32_t(int64_t(cols) * cut / cuts);
            const int32_t x1 = r.x0 + int32_t(int64_t(cols) * (cut + 1) / cuts);
            if (x0 < x1)
                smallenRow(dst, y, x0, x1, sc, byAlpha, sums, edge);
        }
    });
}

void CBlockVMTC::smallenRow(TMTC &dst, int32_t y, int32_t x0, int32_t x1, const SSmallenScale &s,
                            bool byAlpha, std::vector<uint32_t> &sums,
                            std::vector<uint32_t> &edge) const
{
    const int32_t iw = imageSize.x, ih = imageSize.y;
    const uint32_t count = uint32_t(s.nx + 1) * uint32_t(s.ny + 1);
    // Columns outside the image read its edge columns: the sums are kept for the image's
    // columns xa to xb the pixels reach, from the start of xa's block to the end of xb's.
    const int64_t c0 = int64_t(s.sx) + ((s.kx * x0) >> 10);
    const int64_t c1 = int64_t(s.sx) + ((s.kx * (x1 - 1)) >> 10) + s.nx;
    const int32_t xa = clampTo(int32_t(c0), iw), xb = clampTo(int32_t(c1), iw);
    const int32_t base = xa & ~kMask;
    const size_t span = size_t((xb | kMask) - base + 1);
    // The sums of each source column over the row's source rows, read block by block where
    // they lie; then each output pixel adds up its columns.
    const int64_t top = int64_t(s.sy) + ((s.ky * y) >> 10), bottom = top + s.ny;
    sums.assign(span * 4, 0u);
    // Rows above and below the image read its edge rows: each such row is summed once and
    // counted as many times as it is read.
    const int64_t above = std::clamp<int64_t>(-top, 0, s.ny + 1);
    const int64_t below = std::clamp<int64_t>(bottom - (ih - 1), 0, s.ny + 1);
    for (const auto &[row, times] : {std::pair{0, above}, std::pair{ih - 1, below}}) {
        if (times == 0)
            continue;
        edge.assign(span * 4, 0u);
        addColumnSums(edge.data(), xa, xb, row, row, byAlpha);
        for (size_t k = 0; k < sums.size(); ++k)
            sums[k] += edge[k] * uint32_t(times);
    }
    const int64_t ya = std::max<int64_t>(top, 0), yb = std::min<int64_t>(bottom, ih - 1);
    if (ya <= yb)
        addColumnSums(sums.data(), xa, xb, int32_t(ya), int32_t(yb), byAlpha);
    for (int32_t x = x0; x < x1; ++x) {
        // Columns at, ..., at + nx: those left and right of the image read its edges.
        const int64_t at = int64_t(s.sx) + ((s.kx * x) >> 10), last = at + s.nx;
        const int64_t left = std::clamp<int64_t>(-at, 0, s.nx + 1);
        const int64_t right = std::clamp<int64_t>(last - (iw - 1), 0, s.nx + 1);
        uint32_t sum[4] = {};
        for (const auto &[col, times] : {std::pair{0, left}, std::pair{iw - 1, right}})
            if (times != 0)
                for (int c = 0; c < 4; ++c)
                    sum[c] += sums[size_t(col - base) * 4 + c] * uint32_t(times);
        const int64_t xi0 = std::max<int64_t>(at, 0), xi1 = std::min<int64_t>(last, iw - 1);
        // Columns wholly beside the image (a layer narrower than the paper) have none inside it:
        // no pointer is made to where the sums are not.
        if (xi0 <= xi1)
            for (const uint32_t *p = sums.data() + size_t(xi0 - base) * 4,
                                *e = sums.data() + size_t(xi1 + 1 - base) * 4;
                 p < e; p += 4)
                sum[0] += p[0], sum[1] += p[1], sum[2] += p[2], sum[3] += p[3];
        *dst.seek32(x, y) = meanOf(sum, count, byAlpha);
    }
}

sBox CBlockVMTC::smallenPartReading(const sSize &dstSize, const sBox &box, int32_t sx, int32_t sy,
                                    int32_t simgW, int32_t simgH) const
{
    const sBox whole{0, 0, std::max(dstSize.x, 0), std::max(dstSize.y, 0)};
    if (whole.w == 0 || whole.h == 0 || box.w <= 0 || box.h <= 0)
        return {0, 0, 0, 0};
    if (simgW < 0 || simgH < 0 || imageSize.x <= 0 || imageSize.y <= 0)
        return whole;
    // Per axis, the destination span [t0, t1) whose source windows, clamped to the image as
    // FilterSmallenPart reads them, meet [b0, b1].
    const auto reading = [](int32_t dst, int32_t simg, int32_t s, int64_t b0, int64_t b1,
                            int32_t edge) -> std::pair<int32_t, int32_t> {
        const int64_t k = int64_t(simg) * 1024 / dst, n = simg / dst;
        int32_t t0 = dst, t1 = 0;
        for (int32_t t = 0; t < dst; ++t) {
            const int64_t at = int64_t(s) + ((k * t) >> 10);
            const int64_t lo = std::clamp<int64_t>(at, 0, edge - 1);
            const int64_t hi = std::clamp<int64_t>(at + n, 0, edge - 1);
            if (hi >= b0 && lo <= b1)
                t0 = std::min(t0, t), t1 = t + 1;
        }
        return {t0, std::max(t0, t1)};
    };
    const auto [x0, x1] = reading(whole.w, simgW, sx, box.x, int64_t(box.x) + box.w - 1,
                                  imageSize.x);
    const auto [y0, y1] = reading(whole.h, simgH, sy, box.y, int64_t(box.y) + box.h - 1,
                                  imageSize.y);
    if (x0 >= x1 || y0 >= y1)
        return {0, 0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

// ---------------------------------------------------------------------------------------------
// FilterSmallenPart gathered block by block

namespace {

// A set of sums no larger than this many destination pixels' (a thumbnail's few hundred).
constexpr int64_t kMostSmallenSumsPixels = int64_t(1) << 14;

} // namespace

std::unique_ptr<CSmallenSums> CSmallenSums::plan(const CBlockVMTC &image, const sSize &dstSize,
                                                 int32_t sx, int32_t sy, int32_t simgW,
                                                 int32_t simgH, bool byAlpha)
{
    const int32_t W = dstSize.x, H = dstSize.y;
    const sSize size = image.FPSZ();
    if (W <= 0 || H <= 0 || int64_t(W) * H > kMostSmallenSumsPixels || size.x <= 0 || size.y <= 0)
        return nullptr;
    // FilterSmallenPart's scale; nothing for the scales it leaves to the pixel walk.
    const std::optional<CBlockVMTC::SSmallenScale> s =
        smallenScaleOf(sx, sy, simgW, simgH, W, H, 0, W);
    if (!s)
        return nullptr;
    std::unique_ptr<CSmallenSums> p(new CSmallenSums);
    p->m_w = W, p->m_h = H, p->m_iw = size.x, p->m_ih = size.y;
    p->m_gridX = image.getRepSize().x;
    p->m_count = uint32_t(s->nx + 1) * uint32_t(s->ny + 1);
    p->m_byAlpha = byAlpha;
    p->m_cols = linesOf(W, s->sx, s->kx, s->nx, size.x);
    p->m_rows = linesOf(H, s->sy, s->ky, s->ny, size.y);
    p->m_colReaders = readersOf(p->m_cols, image.getRepSize().x, size.x);
    p->m_rowReaders = readersOf(p->m_rows, image.getRepSize().y, size.y);
    return p;
}

std::vector<CSmallenSums::SLines> CSmallenSums::linesOf(int32_t dst, int32_t s, int64_t k,
                                                        int64_t n, int32_t edge)
{
    std::vector<SLines> lines(size_t(dst), SLines{});
    for (int32_t t = 0; t < dst; ++t) {
        // Lines at, ..., at + n: those before and after the image read its edge lines.
        const int64_t at = int64_t(s) + ((k * t) >> 10), last = at + n;
        SLines &l = lines[size_t(t)];
        l.first = uint32_t(std::clamp<int64_t>(-at, 0, n + 1));
        l.last = uint32_t(std::clamp<int64_t>(last - (edge - 1), 0, n + 1));
        l.lo = int32_t(std::clamp<int64_t>(at, 0, edge));
        l.hi = int32_t(std::clamp<int64_t>(last, -1, edge - 1));
    }
    return lines;
}

uint32_t CSmallenSums::timesIn(const SLines &l, int32_t from, int32_t edge)
{
    const int32_t to = std::min(from + kUnit - 1, edge - 1);
    uint32_t times = uint32_t(std::max(0, std::min(l.hi, to) - std::max(l.lo, from) + 1));
    if (from == 0)
        times += l.first;
    if (edge - 1 <= to)
        times += l.last;
    return times;
}

CSmallenSums::SReaders CSmallenSums::readersOf(const std::vector<SLines> &lines, int32_t blocks,
                                               int32_t edge)
{
    SReaders r;
    r.from.reserve(size_t(blocks) + 1);
    for (int32_t b = 0; b < blocks; ++b) {
        r.from.push_back(int32_t(r.lines.size()));
        for (size_t t = 0; t < lines.size(); ++t)
            if (b * kUnit < edge && timesIn(lines[t], b * kUnit, edge) > 0)
                r.lines.push_back(int32_t(t));
    }
    r.from.push_back(int32_t(r.lines.size()));
    return r;
}

void CSmallenSums::foldColumns(uint32_t *rowSums, int32_t bx, const uint32_t *col) const
{
    const int32_t c0 = bx * kUnit;
    for (int32_t k = m_colReaders.from[size_t(bx)]; k < m_colReaders.from[size_t(bx) + 1]; ++k) {
        const int32_t x = m_colReaders.lines[size_t(k)];
        const SLines &l = m_cols[size_t(x)];
        uint32_t s[4] = {};
        for (int32_t c = std::max(l.lo, c0), e = std::min(l.hi, c0 + kUnit - 1); c <= e; ++c)
            for (int ch = 0; ch < 4; ++ch)
                s[ch] += col[(c - c0) * 4 + ch];
        const int32_t lastAt = m_iw - 1 - c0;
        for (int ch = 0; ch < 4; ++ch) {
            if (c0 == 0)
                s[ch] += col[ch] * l.first;
            if (lastAt < kUnit)
                s[ch] += col[lastAt * 4 + ch] * l.last;
            rowSums[size_t(x) * 4 + size_t(ch)] += s[ch];
        }
    }
}

void CSmallenSums::addBlock(uint32_t *sums, int32_t i, const uint32_t *pixels) const
{
    const int32_t bx = i % m_gridX, by = i / m_gridX, r0 = by * kUnit;
    const auto add = m_byAlpha ? addBlockColumnsByAlpha : addBlockColumns;
    // Each destination row reading the block: its columns' sums over the rows it reads, an
    // edge row as many times as it is read.
    for (int32_t k = m_rowReaders.from[size_t(by)]; k < m_rowReaders.from[size_t(by) + 1]; ++k) {
        const int32_t y = m_rowReaders.lines[size_t(k)];
        const SLines &l = m_rows[size_t(y)];
        uint32_t col[kUnit * 4] = {};
        const int32_t a = std::max(l.lo, r0), b = std::min(l.hi, r0 + kUnit - 1);
        if (a <= b)
            add(col, pixels + (a - r0) * kUnit, b - a + 1);
        const int32_t lastAt = m_ih - 1 - r0;
        for (const auto &[row, times] :
             {std::pair{0, r0 == 0 ? l.first : 0u}, std::pair{lastAt, lastAt < kUnit ? l.last : 0u}}) {
            if (times == 0)
                continue;
            uint32_t edge[kUnit * 4] = {};
            add(edge, pixels + row * kUnit, 1);
            for (int32_t c = 0; c < kUnit * 4; ++c)
                col[c] += edge[c] * times;
        }
        foldColumns(sums + size_t(y) * size_t(m_w) * 4, bx, col);
    }
}

void CSmallenSums::addColor(uint32_t *sums, int32_t i, sBGRA c) const
{
    const int32_t bx = i % m_gridX, by = i / m_gridX;
    const uint32_t v[4] = {m_byAlpha ? weighed(c.B, c.A) : c.B, m_byAlpha ? weighed(c.G, c.A) : c.G,
                           m_byAlpha ? weighed(c.R, c.A) : c.R, c.A};
    // A clear block weighed by alpha (an empty part of a layer, the most of most layers) adds
    // nothing.
    if ((v[0] | v[1] | v[2] | v[3]) == 0)
        return;
    for (int32_t k = m_rowReaders.from[size_t(by)]; k < m_rowReaders.from[size_t(by) + 1]; ++k) {
        const int32_t y = m_rowReaders.lines[size_t(k)];
        const uint32_t rows = timesIn(m_rows[size_t(y)], by * kUnit, m_ih);
        for (int32_t j = m_colReaders.from[size_t(bx)]; j < m_colReaders.from[size_t(bx) + 1]; ++j) {
            const int32_t x = m_colReaders.lines[size_t(j)];
            const uint32_t n = rows * timesIn(m_cols[size_t(x)], bx * kUnit, m_iw);
            uint32_t *p = sums + (size_t(y) * size_t(m_w) + size_t(x)) * 4;
            for (int ch = 0; ch < 4; ++ch)
                p[ch] += v[ch] * n;
        }
    }
}

void CSmallenSums::addRest(uint32_t *sums, const CBlockVMTC &image, const uint8_t *added) const
{
    for (int32_t i = 0; i < image.blockCount(); ++i) {
        if (added[i])
            continue;
        const SBlockPack &pack = image.blockAt(i);
        if (pack.commit)
            addBlock(sums, i, static_cast<const uint32_t *>(pack.vAddr.get()));
        else
            addColor(sums, i, pack.bgCol);
    }
}

void CSmallenSums::draw(TMTC &dst, const uint32_t *sums) const
{
    if (!dst.isEnable() || dst.width() != m_w || dst.height() != m_h)
        return;
    for (int32_t y = 0; y < m_h; ++y)
        for (int32_t x = 0; x < m_w; ++x)
            *dst.seek32(x, y) =
                meanOf(sums + (size_t(y) * size_t(m_w) + size_t(x)) * 4, m_count, m_byAlpha);
}

void CBlockVMTC::FilterSmallenPartByPixel(TMTC &dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                                          int32_t sx, int32_t sy, int32_t simgW, int32_t simgH,
                                          bool byAlpha) const
{
    sRect r{dx, dy, dx + dw, dy + dh};
    if (!dst.isEnable() || !rectClipToSize(r, dst.FPSZ()))
        return;
    const int64_t W = dst.width(), H = dst.height();
    const int64_t kx = int64_t(simgW) * 1024 / W, ky = int64_t(simgH) * 1024 / H;
    const int32_t nx = int32_t(simgW / W), ny = int32_t(simgH / H);
    const uint32_t count = uint32_t(nx + 1) * uint32_t(ny + 1);
    for (int32_t y = r.y0; y < r.y1; ++y) {
        const int32_t py = sy + int32_t((ky * y) >> 10);
        for (int32_t x = r.x0; x < r.x1; ++x) {
            const int32_t px = sx + int32_t((kx * x) >> 10);
            uint32_t sum[4] = {};
            for (int32_t j = 0; j <= ny; ++j) {
                for (int32_t i = 0; i <= nx; ++i) {
                    const sBGRA c{.all = PixelGet(px + i, py + j)};
                    if (byAlpha)
                        sum[0] += weighed(c.B, c.A), sum[1] += weighed(c.G, c.A),
                            sum[2] += weighed(c.R, c.A);
                    else
                        sum[0] += c.B, sum[1] += c.G, sum[2] += c.R;
                    sum[3] += c.A;
                }
            }
            *dst.seek32(x, y) = meanOf(sum, count, byAlpha);
        }
    }
}

bool CBlockVMTC::FilterSmallenHQ(CBlockVMTC &dst) const
{
    if (!isEnable() || !dst.isEnable() || &dst == this)
        return false;
    const int64_t W = dst.width(), H = dst.height();
    const int64_t kx = int64_t(imageSize.x) * 1024 / W, sx4 = int64_t(imageSize.x) * 256 / W;
    const int64_t ky = int64_t(imageSize.y) * 1024 / H, sy4 = int64_t(imageSize.y) * 256 / H;
    for (int32_t y = 0; y < H; ++y) {
        for (int32_t x = 0; x < W; ++x) {
            uint32_t sum[4] = {};
            for (int32_t j = 0; j < 4; ++j) {
                const int32_t py = int32_t((ky * y + sy4 * j) >> 10);
                for (int32_t i = 0; i < 4; ++i) {
                    const sBGRA c{.all = PixelGet(int32_t((kx * x + sx4 * i) >> 10), py)};
                    sum[0] += c.B, sum[1] += c.G, sum[2] += c.R, sum[3] += c.A;
                }
            }
            const uint32_t v =
                (sum[3] / 16) << 24 | (sum[2] / 16) << 16 | (sum[1] / 16) << 8 | sum[0] / 16;
            if (dst.getColor(x, y) != v && !dst.setPixel(x, y, v))
                return false;
        }
    }
    dst.shrinkMemory();
    return true;
}

bool CBlockVMTC::saveBmp(const QString &path) const
{
    TMTC tc;
    if (!isEnable() || !tc.Resize(imageSize.x, imageSize.y))
        return false;
    bltTo(tc, 0, 0, 255, false);
    return tc.saveBitmap(path, 0);
}

bool CBlockVMTC::saveBmpAlpha(const QString &path) const
{
    TChannel ch;
    if (!isEnable() || !ch.Resize(imageSize.x, imageSize.y))
        return false;
    for (int32_t y = 0; y < imageSize.y; ++y) {
        uint8_t *d = ch.seek8(0, y);
        for (int32_t x = 0; x < imageSize.x; ++x)
            d[x] = uint8_t(getColor(x, y) >> 24);
    }
    return ch.save(path, 0);
}

// ---------------------------------------------------------------------------------------------
// Alpha and byte images

bool byteImageFromAlpha(sByteImage &img, const CBlockVMTC &layer, sBox &box)
{
    if (!layer.isEnable() || !layer.clipping(box) || !byteImageAlloc(img, box.w, box.h))
        return false;
    for (int32_t j = 0; j < box.h; ++j)
        for (int32_t i = 0; i < box.w; ++i)
            *byteImagePixel(img, i, j) = uint8_t(layer.PixelGet(box.x + i, box.y + j) >> 24);
    return true;
}

namespace {

// Sets the alpha of layer pixel (x, y) to a, committing only where it changes.
bool putAlpha(CBlockVMTC &layer, int32_t x, int32_t y, uint8_t a)
{
    const uint32_t old = layer.getColor(x, y);
    const uint32_t col = (old & 0x00FFFFFF) | uint32_t(a) << 24;
    return col == old || layer.setPixel(x, y, col);
}

} // namespace

bool byteImageToAlpha(const sByteImage &img, CBlockVMTC &layer, const sBox &box)
{
    if (!layer.isEnable() || !byteImageHasData(img))
        return false;
    sPos dp = box.pos();
    sBox src{0, 0, img.w, img.h};
    if (!clipBlt(layer.FPSZ(), {img.w, img.h}, dp, src))
        return false;
    // First commit every block where an alpha changes: running out of memory then leaves the
    // layer as it was instead of half written.
    for (int32_t j = 0; j < src.h; ++j)
        for (int32_t i = 0; i < src.w; ++i)
            if (layer.getColor(dp.x + i, dp.y + j) >> 24 !=
                    *byteImagePixel(img, src.x + i, src.y + j) &&
                !layer.seekPixelNC(dp.x + i, dp.y + j)) {
                layer.shrinkMemory();
                return false;
            }
    bool ok = true;
    for (int32_t j = 0; j < src.h && ok; ++j)
        for (int32_t i = 0; i < src.w && ok; ++i)
            ok = putAlpha(layer, dp.x + i, dp.y + j, *byteImagePixel(img, src.x + i, src.y + j));
    layer.shrinkMemory();
    return ok;
}

bool byteImageSwapAlpha(sByteImage &img, CBlockVMTC &layer)
{
    if (!layer.isEnable() || !byteImageHasData(img) || img.w != layer.width() ||
        img.h != layer.height())
        return false;
    // First commit every block where an alpha changes: running out of memory then leaves both
    // images as they were instead of half exchanged.
    for (int32_t y = 0; y < img.h; ++y)
        for (int32_t x = 0; x < img.w; ++x)
            if (layer.getColor(x, y) >> 24 != *byteImagePixel(img, x, y) &&
                !layer.seekPixelNC(x, y))
                return false;
    for (int32_t y = 0; y < img.h; ++y) {
        for (int32_t x = 0; x < img.w; ++x) {
            uint8_t &b = *byteImagePixel(img, x, y);
            const uint8_t a = uint8_t(layer.getColor(x, y) >> 24);
            if (a != b) {
                layer.seekPixelNC(x, y)->A = b;
                b = a;
            }
        }
    }
    layer.shrinkMemory();
    return true;
}
