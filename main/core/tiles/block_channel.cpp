/*
 * Keeps an 8-bit mask as a table of tiles, each either one uniform value or a block of bytes, and
 * gives it pixel access, copies, fills, bounds, one-pixel growth and reduced pictures. Box
 * operations are cut into pieces that lie in one tile, and a small function per piece then works
 * on the uniform value or on the bytes. The state shared by the methods is blkArray: a tile's
 * commit flag must be tested before its bytes are addressed. Writes that need bytes go through
 * commitBlock, which first spreads the old uniform value, and shrinkMemory goes the other way once
 * a tile has become uniform again.
 */
#include "core/tiles/block_channel.h"

#include "core/tiles/block_layer_image.h"
#include "core/image/canvas.h"
#include "core/base/numeric.h"
#include "core/base/row_bounds.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kUnit = CBlockVCH::kUnit;
constexpr int32_t kMask = CBlockVCH::kUnitMask;

// Storing v through all puts it in the low byte, the one uniformOf reads back as B, and clears the
// other three. Meant for a tile without memory: on a committed one readers would still see the
// bytes.
void setUniform(SBlockPack &pack, uint8_t v)
{
    pack.bgCol.all = v;
}

// Every byte of the channel's box is v.
bool channelBoxIs(const TChannel &src, const sBox &box, uint8_t v)
{
    for (int32_t j = 0; j < box.h; ++j) {
        const uint8_t *row = src.seek8(box.x, box.y + j);
        if (!std::all_of(row, row + box.w, [v](uint8_t b) { return b == v; }))
            return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Life and tiles

CBlockVCH::CBlockVCH(int32_t w, int32_t h) : CBlockViewImage(w, h)
{
    // The product is taken in 64 bits because two large int32 sides could overflow. In the
    // constructor body initAlpha is already initialised and a virtual initBlock call reaches this
    // class; during the base constructor neither would hold.
    if (int64_t(imageSize.x) * imageSize.y > 0)
        enable = buildBlocks();
}

// Delegates to the size constructor, so the tile table exists before simpleCopy runs. A failed
// copy clears enable, which is how callers such as copyArea learn that memory ran short.
CBlockVCH::CBlockVCH(const CBlockVCH &src) : CBlockVCH(src.width(), src.height())
{
    if (enable)
        enable = simpleCopy(src);
}

CBlockVCH::~CBlockVCH()
{
    freeAll();
}

bool CBlockVCH::initBlock(SBlockPack &pack)
{
    // initAlpha is the uniform value a tile starts with; it is 0 and nothing here changes it.
    return initView(pack, uint8_t(initAlpha));
}

bool CBlockVCH::commitBlock(SBlockPack &pack)
{
    if (pack.commit)
        return true;
    if (!CBlockImage::commitBlock(pack))
        return false;
    // Commit and view must succeed together: if the view cannot be pointed at the new memory, the
    // memory is given back so that no tile is marked committed without a usable view.
    if (!pointView(pack)) {
        decommitBlock(pack);
        return false;
    }
    // Filling with the former uniform value keeps what readers saw. A tile of uniform 255 that
    // gets a single 0 written still reads 255 in its other 4095 bytes.
    std::memset(pack.vAddr.get(), uniformOf(pack), kUnitBytes);
    return true;
}

uint8_t *CBlockVCH::seekPixelAddr(int32_t x, int32_t y, bool need)
{
    // The test is against the tile grid, not the image size, so a position past the image edge but
    // inside an edge tile gets an address. seekPixelNC checks the image size first for that
    // reason.
    SBlockPack *pack = seekBlock(x, y, need);
    if (!pack || !pack->commit)
        return nullptr;
    return view(*pack).seek8(x & kMask, y & kMask);
}

int32_t CBlockVCH::shrinkMemory()
{
    int32_t released = 0;
    for (SBlockPack &pack : blkArray) {
        if (!pack.commit)
            continue;
        const uint8_t *p = tileByte(pack, 0, 0);
        // The value is copied out before the tile is decommitted, since p points into the memory
        // given up there. The uniform value is set afterwards, so the tile reads the same as
        // before.
        const uint8_t first = p[0];
        // All 4096 bytes count, even those past the image edge. In a 100-pixel-wide image, columns
        // 100 to 127 keep the value the tile was committed with, so a visible part of another
        // value keeps the tile committed.
        if (std::all_of(p + 1, p + kUnitBytes, [first](uint8_t v) { return v == first; })) {
            decommitBlock(pack);
            setUniform(pack, first);
            ++released;
        }
    }
    return released;
}

// ---------------------------------------------------------------------------------------------
// Pixels

uint8_t CBlockVCH::getColor(int32_t x, int32_t y) const
{
    // In a 100-pixel-wide image, x = 110 still falls in the second tile and reads that tile's
    // value there. Use pixelGet2 where anything outside the image must read 0.
    const SBlockPack *pack = seekBlock(x, y);
    if (!pack)
        return 0;
    if (!pack->commit)
        return uniformOf(*pack);
    return *tileByte(*pack, x & kMask, y & kMask);
}

bool CBlockVCH::readsAll(const sBox &box, uint8_t val) const
{
    // Keeps the box inside the image, which is what allows the tile found for each piece to be
    // dereferenced without a null test.
    if (box.w <= 0 || box.h <= 0 || box.x < 0 || box.y < 0 || box.x + box.w > imageSize.x ||
        box.y + box.h > imageSize.y)
        return false;
    return splitBoxAtBlocksWith(box, kShift, [&](const sBox &piece) {
        const SBlockPack &pack = *seekBlock(piece.x, piece.y);
        if (!pack.commit)
            return uniformOf(pack) == val;
        for (int32_t j = 0; j < piece.h; ++j) {
            // Masking is valid because a piece lies in one tile: its rows and columns cannot wrap
            // round to the tile's start.
            const uint8_t *row = tileByte(pack, piece.x & kMask, (piece.y + j) & kMask);
            if (std::any_of(row, row + piece.w, [val](uint8_t b) { return b != val; }))
                return false;
        }
        return true;
    });
}

// Callers walk a row by adding the returned length to x and asking again. From x = -5 with 20
// bytes wanted, the first run is 5 bytes of 0, and the next starts at x = 0 inside the image.
int32_t CBlockVCH::rowRun(int32_t x, int32_t y, int32_t n, const uint8_t *&bytes,
                          uint8_t &value) const
{
    bytes = nullptr;
    value = 0;
    if (y < 0 || y >= imageSize.y || x >= imageSize.x)
        return n;
    if (x < 0)
        return std::min(n, -x);
    // The run ends at the nearest of three limits: the request, the tile's right side and the
    // image's right side. With x = 60 and n = 20 it is 4 bytes, and the following call at x = 64
    // can give the other 16.
    n = std::min({n, kUnit - (x & kMask), imageSize.x - x});
    const SBlockPack *pack = seekBlock(x, y);
    if (!pack)
        return n;
    if (pack->commit)
        bytes = tileByte(*pack, x & kMask, y & kMask);
    else
        value = uniformOf(*pack);
    return n;
}

uint8_t CBlockVCH::PixelGet(int32_t x, int32_t y) const
{
    // An empty image has no coordinate to clamp to, so it is answered before clampTo is used.
    if (imageSize.x <= 0 || imageSize.y <= 0)
        return 0;
    return getColor(clampTo(x, imageSize.x), clampTo(y, imageSize.y));
}

uint8_t CBlockVCH::pixelGet2(int32_t x, int32_t y) const
{
    if (!ptInSize(x, y, imageSize.x, imageSize.y))
        return 0;
    return getColor(x, y);
}

bool CBlockVCH::setPixel(int32_t x, int32_t y, uint32_t col)
{
    // Takes memory even when col equals the uniform value already there; storeByte is the variant
    // that avoids this.
    uint8_t *p = seekPixelNC(x, y);
    if (!p)
        return false;
    *p = uint8_t(col);
    return true;
}

uint8_t *CBlockVCH::seekPixelNC(int32_t x, int32_t y)
{
    if (!ptInSize(x, y, imageSize.x, imageSize.y))
        return nullptr;
    return seekPixelAddr(x, y, true);
}

uint8_t *CBlockVCH::seekPixel(int32_t x, int32_t y)
{
    if (imageSize.x <= 0 || imageSize.y <= 0)
        return nullptr;
    return seekPixelNC(clampTo(x, imageSize.x), clampTo(y, imageSize.y));
}

bool CBlockVCH::storeByte(int32_t x, int32_t y, uint8_t v)
{
    // The read comes first so that storing a value already present commits nothing and cannot fail
    // for lack of memory. The 3 x 3 filters and FilterSmallenHQ rely on this to leave untouched
    // tiles without bytes.
    return getColor(x, y) == v || setPixel(x, y, v);
}

int32_t CBlockVCH::copyLine(int32_t x, int32_t y, const uint8_t *src, int32_t len)
{
    if (!src || y < 0 || y >= imageSize.y)
        return 0;
    if (x < 0) { // the part left of the image is not written
        // x is negative, so subtracting it moves src forward. With x = -3 and len = 10, the first
        // 3 source bytes are skipped and 7 are written from column 0.
        src -= x;
        len += x;
        x = 0;
    }
    // len can become negative here, for a run wholly left or right of the image; the loop then
    // does not run and the answer is 0.
    len = std::min(len, imageSize.x - x);
    int32_t done = 0;
    while (done < len) {
        const int32_t px = x + done;
        // Each step stops at a tile's right side. From x = 60 with 100 bytes left, the steps are
        // 4, 64 and 32 bytes.
        const int32_t n = std::min(kUnit - (px & kMask), len - done);
        SBlockPack *pack = needBlock(px, y);
        // Bytes written by earlier steps stay in the mask, so -1 means that the row may be partly
        // written.
        if (!pack)
            return -1;
        std::memcpy(tileByte(*pack, px & kMask, y & kMask), src + done, size_t(n));
        done += n;
    }
    return std::max(done, 0);
}

int32_t CBlockVCH::getLine(int32_t x, int32_t y, uint8_t *dst, int32_t len) const
{
    if (!dst || y < 0 || y >= imageSize.y)
        return 0;
    if (x < 0) {
        // The part of dst that stands for columns left of the image is skipped and not cleared.
        // The returned count excludes it, so the bytes read do not begin at the caller's dst when
        // x is negative.
        dst -= x;
        len += x;
        x = 0;
    }
    len = std::min(len, imageSize.x - x);
    int32_t done = 0;
    while (done < len) {
        const int32_t px = x + done;
        const int32_t n = std::min(kUnit - (px & kMask), len - done);
        const SBlockPack &pack = *seekBlock(px, y);
        if (pack.commit)
            std::memcpy(dst + done, tileByte(pack, px & kMask, y & kMask), size_t(n));
        else
            std::memset(dst + done, uniformOf(pack), size_t(n));
        done += n;
    }
    return std::max(done, 0);
}

// ---------------------------------------------------------------------------------------------
// Copies and combinations

bool CBlockVCH::copy(const TChannel &src, sPos dpos, sBox box)
{
    // The clipped copies serve the commit pass, while the write pass below gets the original
    // position and box and clips them itself.
    sPos dp = dpos;
    sBox b = box;
    if (!isEnable() || !src.isEnable() || !clipBlt(imageSize, src.FPSZ(), dp, b))
        return false;
    // Every tile the copy changes is committed before anything is written, so that running out
    // of memory leaves the mask as it was. A uniform tile is left alone where its piece of the
    // channel holds its value: a transformed selection is copied in as a whole page.
    const int32_t dx = b.x - dp.x, dy = b.y - dp.y;
    // dx and dy lead from a mask position to the channel position. Copying channel column 10 to
    // mask column 70 gives dx = -60, so the piece at 70 is compared with column 10.
    const auto unchanged = [&](const SBlockPack &pack, const sBox &piece) {
        return channelBoxIs(src, {piece.x + dx, piece.y + dy, piece.w, piece.h}, uniformOf(pack));
    };
    if (!commitChanged({dp.x, dp.y, b.w, b.h}, unchanged))
        return false;
    return effectAreaFrom(src, dpos, box, [&](const sPos &piecePos, const sBox &sb) {
        const SBlockPack &pack = *seekBlock(piecePos.x, piecePos.y);
        // A tile still without memory after the commit pass was found to hold the channel's bytes
        // already, so there is nothing to write.
        if (!pack.commit)
            return true;
        for (int32_t j = 0; j < sb.h; ++j)
            std::memcpy(tileByte(pack, piecePos.x & kMask, (piecePos.y + j) & kMask),
                        src.seek8(sb.x, sb.y + j), size_t(sb.w));
        return true;
    });
}

bool CBlockVCH::copy(const TChannel &src, int32_t dx, int32_t dy)
{
    return copy(src, {dx, dy}, boxFromSize(src.FPSZ()));
}

bool CBlockVCH::copyTo(TChannel &dst, sPos dpos, sBox box, bool fast) const
{
    if (!dst.isEnable())
        return false;
    // Each piece lies in one tile of this image, so the tile is looked up once and its state
    // decides for all rows of the piece.
    return effectAreaTo(dst, dpos, box, [&](const sPos &dp, const sBox &sb) {
        const SBlockPack &pack = *seekBlock(sb.x, sb.y);
        for (int32_t j = 0; j < sb.h; ++j) {
            uint8_t *d = dst.seek8(dp.x, dp.y + j);
            if (pack.commit)
                std::memcpy(d, tileByte(pack, sb.x & kMask, (sb.y + j) & kMask), size_t(sb.w));
            else if (!fast || uniformOf(pack) != 0)
                std::memset(d, uniformOf(pack), size_t(sb.w));
        }
        return true;
    });
}

bool CBlockVCH::copyTo(TChannel &dst, int32_t dx, int32_t dy, bool fast) const
{
    return copyTo(dst, {dx, dy}, boxFromSize(imageSize), fast);
}

bool CBlockVCH::copyArea(const CBlockVCH &src, sPos dpos, sBox box, fptrMixPixel1 fnPut)
{
    if (!fnPut)
        return false;
    // Pieces are written in band order; a combination within one image would read pieces it has
    // already changed, so it goes through a copy of the source.
    if (&src == this) {
        // The recursive call gets a different object, so it does not come back to this branch. A
        // copy that ran out of memory is not enabled, and nothing has been written at that point.
        const CBlockVCH copy(src);
        return copy.isEnable() && copyArea(copy, dpos, box, fnPut);
    }
    // A piece must lie in one tile of both images. At an offset of 10 columns, source columns 0 to
    // 53 go to the first destination tile and 54 to 63 to the next, as two pieces.
    return effectArea(src, dpos, box, [&](const sPos &dp, const sBox &sb) {
        const SBlockPack &s = *src.seekBlock(sb.x, sb.y);
        SBlockPack &d = *seekBlock(dp.x, dp.y, false);
        const sBox piece{dp.x, dp.y, sb.w, sb.h};
        // With both sides uniform, every pixel of the piece would mix the same two bytes, so one
        // mix on a local value stands for all of them. This needs fnPut to depend on those two
        // bytes alone.
        if (!s.commit && !d.commit) {
            uint8_t v = uniformOf(d);
            fnPut(&v, uniformOf(s));
            // A part of the tile changes only when the mix changes its value.
            if (isWholeBlockPiece(d, piece) || v == uniformOf(d)) {
                setUniform(d, v);
                return true;
            }
        }
        // Returns at once for a tile that has memory. Otherwise the tile is filled with its old
        // uniform value, so pixels outside the piece keep it and the mix below reads the right
        // destination bytes.
        if (!commitBlock(d))
            return false;
        for (int32_t j = 0; j < sb.h; ++j) {
            uint8_t *to = tileByte(d, dp.x & kMask, (dp.y + j) & kMask);
            if (s.commit) {
                const uint8_t *from = tileByte(s, sb.x & kMask, (sb.y + j) & kMask);
                for (int32_t i = 0; i < sb.w; ++i)
                    fnPut(to + i, from[i]);
            } else {
                const uint8_t v = uniformOf(s);
                for (int32_t i = 0; i < sb.w; ++i)
                    fnPut(to + i, v);
            }
        }
        return true;
    });
}

bool CBlockVCH::copyArea(const CBlockVCH &src, sPos dpos, sBox box)
{
    return copyArea(src, dpos, box, bytePutCopy);
}

bool CBlockVCH::copyArea(const CBlockVCH &src, int32_t dx, int32_t dy)
{
    return copyArea(src, {dx, dy}, boxFromSize(src.FPSZ()), bytePutCopy);
}

// ---------------------------------------------------------------------------------------------
// Fills and effects

template <class Op> bool CBlockVCH::pieceOp(const sBox &piece, Op op)
{
    // need is false so that the tile is looked up without taking memory; whether bytes are
    // required is decided below. op may run several times for one value, so it must depend only on
    // its argument and have no side effects.
    SBlockPack *pack = seekBlock(piece.x, piece.y, false);
    if (!pack)
        return false;
    // A tile without memory that the operation leaves as it is needs none: writing 0 over 0
    // must not be what runs out of memory.
    if (!pack->commit && (isWholeBlockPiece(*pack, piece) ||
                          op(uniformOf(*pack)) == uniformOf(*pack))) {
        setUniform(*pack, op(uniformOf(*pack)));
        return true;
    }
    // Reached for a tile with bytes or for a partly covered uniform tile that changes. Filling
    // half of a uniform 0 tile with 255 commits it as zeros, then overwrites that half.
    if (!commitBlock(*pack))
        return false;
    for (int32_t j = 0; j < piece.h; ++j) {
        uint8_t *p = tileByte(*pack, piece.x & kMask, (piece.y + j) & kMask);
        for (int32_t i = 0; i < piece.w; ++i)
            p[i] = op(p[i]);
    }
    return true;
}

bool CBlockVCH::fillArea(sBox &box, uint8_t color)
{
    return filterArea(
        box, [&](const sBox &piece) { return pieceOp(piece, [color](uint8_t) { return color; }); });
}

bool CBlockVCH::fillArea(sRect &r, uint8_t color)
{
    sBox box = rectToBox(r);
    const bool ok = fillArea(box, color);
    // r receives the clipped box even when the fill fails, so callers should not expect their own
    // rectangle back.
    r = boxToRect(box);
    return ok;
}

bool CBlockVCH::effectXor(sBox box, uint8_t mask)
{
    return filterArea(box, [&](const sBox &piece) {
        return pieceOp(piece, [mask](uint8_t v) { return uint8_t(v ^ mask); });
    });
}

bool CBlockVCH::FilterXor(uint8_t mask)
{
    return effectXor(boxFromSize(imageSize), mask);
}

bool CBlockVCH::fillOutside(const sRect &r, uint8_t val)
{
    const int32_t w = imageSize.x, h = imageSize.y;
    // The bands overlap in the corners: in a 100 x 100 image with r from 20 to 60, the square 0 to
    // 20 is in both the upper and the left band. That does no harm because filling twice gives the
    // same result; an XOR over these bands would cancel itself there.
    const sBox bands[4] = {
        {0, 0, w, r.y0},        // above
        {0, r.y1, w, h - r.y1}, // below
        {0, 0, r.x0, h},        // left
        {r.x1, 0, w - r.x1, h}, // right
    };
    bool any = false;
    // band is a copy because fillArea clips its argument in place.
    for (sBox band : bands) {
        if (band.w <= 0 || band.h <= 0)
            continue;
        // A band left part-filled for lack of memory fails the whole fill.
        if (!fillArea(band, val))
            return false;
        any = true;
    }
    return any;
}

bool CBlockVCH::fillOutside(const sBox &box, uint8_t val)
{
    return fillOutside(boxToRect(box), val);
}

// ---------------------------------------------------------------------------------------------
// Bounds

bool CBlockVCH::findBlockRect(sRect &r) const
{
    // uniteRect is the only thing that changes any, and r keeps the caller's value when no tile
    // qualifies. A committed tile counts even if its bytes are all 0, so the result is a quick
    // outer bound that shrinkMemory can tighten.
    bool any = false;
    for (const SBlockPack &pack : blkArray)
        if (pack.commit || uniformOf(pack) != 0)
            uniteRect(r, any, blockSquare(pack));
    return any;
}

bool CBlockVCH::findRect(sRect &r) const
{
    // The bounding rectangle of the non-zero bytes is the union of each tile's own, so every
    // tile is measured once where it lies (its part inside the image only).
    bool any = false;
    for (const SBlockPack &pack : blkArray) {
        if (!pack.commit) {
            if (uniformOf(pack) != 0)
                uniteRect(r, any, boxToRect(pack.box));
            continue;
        }
        const auto row = [&pack](int32_t y) { return tileByte(pack, 0, y); };
        const auto empty = [](uint8_t v) { return v == 0; };
        sRect tr;
        // The rectangle found is relative to the tile and has to be moved by the tile's origin.
        // Columns 3 to 5 of the tile at x = 64 become 67 to 69. Using pack.box for the size keeps
        // bytes past the image edge out.
        if (findRowsRect(pack.box.w, pack.box.h, row, empty, tr)) {
            rectOffset(tr, pack.box.x, pack.box.y);
            uniteRect(r, any, tr);
        }
    }
    return any;
}

sRect CBlockVCH::getValidateRect() const
{
    sRect r = getValidateBlock();
    r.x0 *= kUnit;
    r.y0 *= kUnit;
    // The last tile can reach past the image: two tile columns end at 128, which is cut to 100 in
    // an image 100 pixels wide.
    r.x1 = std::min(r.x1 * kUnit, imageSize.x);
    r.y1 = std::min(r.y1 * kUnit, imageSize.y);
    return r;
}

void CBlockVCH::getBlockPos(const sPos &dstPos, sPos &blockPos)
{
    // Division rounds toward zero, so this matches x >> 6 for positions of 0 and above; -1 gives
    // block 0, not -1.
    blockPos = {dstPos.x / kUnit, dstPos.y / kUnit};
}

// ---------------------------------------------------------------------------------------------
// Growth and shrinking by one pixel

namespace {

uint8_t rank3(uint8_t a, uint8_t b, uint8_t c, bool takeMax)
{
    return takeMax ? std::max({a, b, c}) : std::min({a, b, c});
}

} // namespace

bool CBlockVCH::workRect(const CBlockVCH &src, int32_t grow, sRect &r) const
{
    // src must be another image, because the filters write here while they still read neighbours
    // from src; in place, changed pixels would feed into the next ones.
    if (!isEnable() || !src.isEnable() || &src == this || !src.findBlockRect(r))
        return false;
    // With only the first tile of a 100 x 100 source in use, the rectangle 0 to 64 grows to -1 to
    // 65 and is clipped to 0 to 65. The extra column and row are where a maximum can spread into
    // the next tiles.
    rectInflate(r, grow);
    return clipping(r);
}

// The extreme of a 3 x 3 square is the extreme of its three row extremes, so each source row is
// reduced once and reused for three output rows. r must lie inside this image.
bool CBlockVCH::rank3x3Fast(const CBlockVCH &src, const sRect &r, bool takeMax)
{
    const int32_t w = r.x1 - r.x0;
    // Three rows of horizontal 3-extremes that rotate as the rows advance, and one row of source
    // bytes with a neighbour on each side.
    MemArray<uint8_t> rows[3], line;
    for (MemArray<uint8_t> &row : rows)
        if (!tryGetMem(row, size_t(w)))
            return false;
    if (!tryGetMem(line, size_t(w) + 2))
        return false;
    const auto horizontal = [&](uint8_t *out, int32_t y) {
        // line[i] holds column r.x0 - 1 + i, so out[i] is centred on line[i + 1]. PixelGet clamps,
        // which makes column -1 repeat column 0 and likewise for rows above and below the image.
        for (int32_t i = 0; i < w + 2; ++i)
            line[size_t(i)] = src.PixelGet(r.x0 - 1 + i, y);
        for (int32_t i = 0; i < w; ++i)
            out[i] = rank3(line[size_t(i)], line[size_t(i) + 1], line[size_t(i) + 2], takeMax);
    };
    uint8_t *above = rows[0].get(), *here = rows[1].get(), *below = rows[2].get();
    horizontal(above, r.y0 - 1);
    horizontal(here, r.y0);
    for (int32_t y = r.y0; y < r.y1; ++y) {
        horizontal(below, y + 1);
        for (int32_t i = 0; i < w; ++i)
            if (!storeByte(r.x0 + i, y, rank3(above[i], here[i], below[i], takeMax)))
                return false;
        std::swap(above, here); // here becomes the row above, below the current one
        // After both swaps below names the buffer of the oldest row, which the next turn
        // overwrites. Doing the swaps in the other order would lose a row still needed.
        std::swap(here, below);
    }
    // Storing pixel by pixel commits a tile at its first change, so a tile that ends up uniform,
    // such as the inside of a large selection, gives its memory back only here.
    shrinkMemory();
    return true;
}

bool CBlockVCH::rank3x3Direct(const CBlockVCH &src, const sRect &r, bool takeMax)
{
    for (int32_t y = r.y0; y < r.y1; ++y) {
        for (int32_t x = r.x0; x < r.x1; ++x) {
            // Starting from the centre pixel gives both maximum and minimum a valid first value.
            // This form keeps no buffers but makes ten lookups for each pixel.
            uint8_t v = src.PixelGet(x, y);
            for (int32_t j = -1; j <= 1; ++j)
                for (int32_t i = -1; i <= 1; ++i)
                    v = takeMax ? std::max(v, src.PixelGet(x + i, y + j))
                                : std::min(v, src.PixelGet(x + i, y + j));
            if (!storeByte(x, y, v))
                return false;
        }
    }
    shrinkMemory();
    return true;
}

bool CBlockVCH::makeInflateFastCore(const CBlockVCH &src, const sRect &r)
{
    // Nothing is checked here: src must differ from this image and r must already be clipped to
    // it, as workRect ensures.
    return rank3x3Fast(src, r, true);
}

bool CBlockVCH::makeInflateFast(const CBlockVCH &src)
{
    sRect r;
    return workRect(src, 1, r) && makeInflateFastCore(src, r);
}

bool CBlockVCH::makeInflateFast_Old(const CBlockVCH &src)
{
    sRect r;
    return workRect(src, 0, r) && makeInflateFastCore(src, r);
}

bool CBlockVCH::makeDeflateFast(const CBlockVCH &src)
{
    sRect r;
    // No widening is needed: outside these tiles src is 0, so the minimum there is 0 as well,
    // which the empty destination already holds.
    return workRect(src, 0, r) && rank3x3Fast(src, r, false);
}

bool CBlockVCH::makeInflate(const CBlockVCH &src)
{
    sRect r;
    return workRect(src, 1, r) && rank3x3Direct(src, r, true);
}

bool CBlockVCH::makeDeflate(const CBlockVCH &src)
{
    sRect r;
    return workRect(src, 0, r) && rank3x3Direct(src, r, false);
}

// ---------------------------------------------------------------------------------------------
// Building from a layer image

namespace {

// Calls value(pixel) for every pixel of the layer's size clipped to the mask and stores the
// result, committing only where a byte changes.
template <class F> bool buildFromLayer(CBlockVCH &mask, const CBlockVMTC &tc, F value)
{
    if (!mask.isEnable() || !tc.isEnable())
        return false;
    // Only the area common to layer and mask is visited; mask bytes beyond the layer keep their
    // former values.
    sRect r = rectFromSize(tc.FPSZ());
    if (!mask.clipping(r))
        return false;
    for (int32_t y = r.y0; y < r.y1; ++y) {
        for (int32_t x = r.x0; x < r.x1; ++x) {
            const uint8_t v = value(sBGRA{.all = tc.getColor(x, y)});
            // On a failed write the rows already done stay in the mask, so false can leave it
            // partly built.
            if (mask.getColor(x, y) != v && !mask.setPixel(x, y, v))
                return false;
        }
    }
    return true;
}

} // namespace

bool CBlockVCH::makeFromValue(const CBlockVMTC &tc, bool inv)
{
    return buildFromLayer(*this, tc, [inv](sBGRA p) {
        // The table index is luma * 256 + alpha, at most 65535. An opaque pixel of luma 200 gives
        // 200, or 55 with inv, while a fully transparent one gives 0 in both cases because the
        // inversion comes before the alpha.
        const uint32_t l = inv ? 255 - pixelLuma(p) : pixelLuma(p);
        return gMulTable[l * 256 + p.A];
    });
}

bool CBlockVCH::makeFromMask(const CBlockVMTC &tc)
{
    return buildFromLayer(*this, tc, [](sBGRA p) { return p.A; });
}

// ---------------------------------------------------------------------------------------------
// Previews and reductions

void CBlockVCH::FilterSmallenPart(TMTC &dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                                  int32_t sx, int32_t sy, int32_t simgW, int32_t simgH) const
{
    sRect r{dx, dy, dx + dw, dy + dh};
    if (!dst.isEnable() || !rectClipToSize(r, dst.FPSZ()))
        return;
    const int64_t W = dst.width(), H = dst.height();
    // Steps are in 1/1024 of a mask pixel and come from the whole canvas, not from the part
    // redrawn, so a partial redraw samples the same places as a full one. For 1000 mask pixels on
    // 300 canvas pixels the step is 3413, and canvas column 10 starts at mask column 33.
    const int64_t stepX = int64_t(simgW) * 1024 / W, stepY = int64_t(simgH) * 1024 / H;
    // The added 1 guarantees at least one sample when the picture is enlarged, so count cannot be
    // 0. In the 1000 to 300 case it gives 4 samples per 3.33 pixels, so neighbouring averages
    // overlap slightly.
    const int32_t nx = int32_t(simgW / W) + 1, ny = int32_t(simgH / H) + 1;
    const uint32_t count = uint32_t(nx) * uint32_t(ny);
    for (int32_t y = r.y0; y < r.y1; ++y) {
        const int32_t py = sy + int32_t((stepY * y) >> 10);
        for (int32_t x = r.x0; x < r.x1; ++x) {
            const int32_t px = sx + int32_t((stepX * x) >> 10);
            // Samples outside the mask add 0 but are still counted, so averages fade toward 0 at
            // its border.
            uint32_t sum = 0;
            for (int32_t j = 0; j < ny; ++j)
                for (int32_t i = 0; i < nx; ++i)
                    sum += pixelGet2(px + i, py + j);
            // The average is at most 255, so the multiplication repeats it in the three low bytes
            // without a carry.
            dst.seek32(x, y)->all = (sum / count) * 0x010101u;
        }
    }
}

void CBlockVCH::makePreviewImg(TMTC &dst, const sBox &dstBox, const sBox &srcBox) const
{
    sRect r = boxToRect(dstBox);
    if (!isEnable() || !dst.isEnable() || dstBox.w <= 0 || dstBox.h <= 0 ||
        !rectClipToSize(r, dst.FPSZ()))
        return;
    // Rates are mask pixels per canvas pixel in 16.16. Showing 100 pixels on 200 gives 0x8000, so
    // canvas offset 3 lands at 1.5: column 1 with a fraction of one half.
    const int64_t rateX = fixDiv(srcBox.w, dstBox.w), rateY = fixDiv(srcBox.h, dstBox.h);
    const int32_t lastX = imageSize.x - 1, lastY = imageSize.y - 1;
    for (int32_t y = r.y0; y < r.y1; ++y) {
        // The offset is measured from dstBox, not from the clipped r, so a box partly off the
        // canvas does not shift its picture.
        const int64_t fyPos = (int64_t(srcBox.y) << 16) + (y - dstBox.y) * rateY;
        const int64_t y0 = fyPos >> 16, fy = fyPos & 0xFFFF;
        // The shift rounds down, so a position of -0.5 becomes -1 and is skipped instead of
        // repeating row 0. Canvas pixels whose sample lies outside the mask are left as they were.
        if (y0 < 0 || y0 > lastY)
            continue;
        for (int32_t x = r.x0; x < r.x1; ++x) {
            const int64_t fxPos = (int64_t(srcBox.x) << 16) + (x - dstBox.x) * rateX;
            const int64_t x0 = fxPos >> 16, fx = fxPos & 0xFFFF;
            if (x0 < 0 || x0 > lastX)
                continue;
            const int32_t ix = int32_t(x0), iy = int32_t(y0);
            // A neighbour past the last column or row repeats the sample itself.
            const int64_t v00 = getColor(ix, iy);
            const int64_t v10 = ix < lastX ? getColor(ix + 1, iy) : v00;
            const int64_t v01 = iy < lastY ? getColor(ix, iy + 1) : v00;
            const int64_t v11 = ix < lastX && iy < lastY ? getColor(ix + 1, iy + 1) : v00;
            // Horizontal then vertical weighting in 16.16, so that a uniform area keeps its value.
            const int64_t top = v00 * (0x10000 - fx) + v10 * fx;
            const int64_t bottom = v01 * (0x10000 - fx) + v11 * fx;
            // The weights of both directions multiply to a total of 2^32, which the shift removes;
            // 64-bit values hold this even at 255. Halfway between 0 and 200 gives 100.
            const uint32_t v = uint32_t((top * (0x10000 - fy) + bottom * fy) >> 32);
            dst.seek32(x, y)->all = 0xFF000000u | v * 0x010101u;
        }
    }
}

bool CBlockVCH::FilterSmallenHQ(CBlockVCH &dst) const
{
    if (!isEnable() || !dst.isEnable() || &dst == this)
        return false;
    const int64_t W = dst.width(), H = dst.height();
    // stepX is the source width of one destination pixel in 1/1024, and subX is a quarter of it.
    // Reducing 200 columns to 50 gives 4096 and 1024, so pixel m samples columns 4m to 4m + 3;
    // reducing 100 to 50 samples two columns twice each.
    const int64_t stepX = int64_t(imageSize.x) * 1024 / W, subX = int64_t(imageSize.x) * 256 / W;
    const int64_t stepY = int64_t(imageSize.y) * 1024 / H, subY = int64_t(imageSize.y) * 256 / H;
    for (int32_t l = 0; l < H; ++l) {
        for (int32_t m = 0; m < W; ++m) {
            uint32_t sum = 0;
            for (int32_t i = 0; i < 4; ++i) {
                const int32_t py = int32_t((stepY * l + subY * i) >> 10);
                for (int32_t j = 0; j < 4; ++j)
                    sum += pixelGet2(int32_t((stepX * m + subX * j) >> 10), py);
            }
            // Sixteen samples add up to at most 4080, so the quotient fits a byte. A false return
            // leaves the pixels stored before it in dst.
            if (!dst.storeByte(m, l, uint8_t(sum / 16)))
                return false;
        }
    }
    dst.shrinkMemory();
    return true;
}

bool CBlockVCH::saveBmp(const QString &path) const
{
    TChannel ch;
    // The tiles are gathered into one channel of the full image size, so saving needs that much
    // memory even when the mask itself holds few tiles.
    if (!isEnable() || !ch.Resize(imageSize.x, imageSize.y))
        return false;
    // With fast off, tiles of uniform 0 are written too, so the picture does not depend on what
    // the resized channel held.
    copyTo(ch, 0, 0, false);
    return ch.save(path, 0);
}
