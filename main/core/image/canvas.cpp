/*
 * Stores a picture of 32-bit pixels and fills, copies, blends and measures it. Resize sets up the
 * pixel block and the row table, and the drawing loops reach their rows through seek32 or
 * forBoxRows. The checked operations first test isEnable and clip the box, then run the loop; the
 * variants ending in NC leave both to their caller. Blending is handed in as a function for one
 * pixel or one row, so blits, fills and layer mixing share a few loops. Operations taking a box by
 * reference leave the clipped box in it.
 */
#include "core/image/canvas.h"

#include "core/image/channel.h"
#include "core/pixel/blend_modes.h"
#include "core/pixel/layer_mix.h"
#include "core/base/numeric.h"
#include "core/base/row_bounds.h"
#include "core/tiles/work_threads.h"
#include "platform/system/debug_output.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

uint32_t gViewBackColor = 0x00808080;

// ---- storage -------------------------------------------------------------------------------

TMTC::TMTC(int32_t x, int32_t y)
{
    Resize(x, y);
}

TMTC::TMTC(const sSize &sz)
{
    Resize(sz.x, sz.y);
}

TMTC::TMTC(const TMTC &src) : CDibCore()
{
    // The base starts empty and Resize gives this canvas a block of its own, so the two never
    // share pixels; when Resize fails the new canvas simply stays without an image.
    if (Resize(src.width(), src.height()))
        copyImage(src);
}

TMTC::TMTC(const QImage &src)
{
    // Resize also accepts a size of zero bytes, for which no block is needed, so its success alone
    // does not prove that there are pixels to copy into.
    if (Resize(src.width(), src.height()) && isEnable()) {
        // Pixels that could not be had for memory leave no canvas, not a black one.
        if (!copyArea(src, {0, 0}, {0, 0, src.width(), src.height()})) {
            freeMembers();
            return;
        }
        // The picture's own alpha is overwritten: a canvas made from a picture is opaque
        // everywhere.
        setAlphaAll(255);
    }
}

bool TMTC::Resize(int32_t x, int32_t y)
{
    // An unchanged size keeps the pixels as they are; a caller that wants a blank canvas must fill
    // it.
    if (isEnable() && x == width() && y == height())
        return true;
    size_t bytes = 0;
    DibBlock block;
    const bool sizeOk = imageBytes(x, y, 4, bytes);
    // A block of the same byte size is kept for reuse, its bytes as they were.
    if (sizeOk && buffer() && bytes == getImageDataBytes())
        block = releaseBuffer();
    // This comes after releaseBuffer, so a block taken for reuse is already out of the members and
    // survives. A change from 200 x 100 to 100 x 200 needs 80000 bytes both times and reuses it.
    freeMembers();
    if (sizeOk) {
        if (!block)
            block = allocBlock(bytes);
        if (block || bytes == 0) {
            adoptBuffer(std::move(block), x, y);
            // Rows are exactly x * 4 bytes apart, without padding; PixelFill relies on this when
            // it fills the buffer as one run.
            if (buildRowTable(x * 4, false))
                return true;
        }
    }
    // A failed resize leaves no canvas at all: the old picture is gone too, so callers must test
    // the result or isEnable.
    freeMembers();
    debugOut(QStringLiteral("TMTC::Resize: caught an exception!\n"));
    return false;
}

void TMTC::copyImage(const TMTC &src)
{
    // Sizes must agree exactly; on a mismatch the copy is skipped without any sign to the caller.
    if (!isEnable() || !src.isEnable() || src.FPSZ() != FPSZ())
        return;
    // Row by row, so that a canvas of the other row direction is copied upright.
    for (int32_t y = 0; y < height(); ++y)
        std::memcpy(seek32(0, y), src.seek32(0, y), size_t(width()) * 4);
}

// ---- pixel access --------------------------------------------------------------------------

bool TMTC::setColor(int32_t x, int32_t y, uint32_t col, uint32_t a)
{
    if (!isEnable() || !ptInSize(x, y, width(), height()))
        return false;
    pixelPutAlpha(seek32(x, y), col, a);
    return true;
}

uint32_t TMTC::PixelGet(int32_t x, int32_t y) const
{
    if (!isEnable())
        return 0;
    // A position outside the canvas is moved onto it rather than refused, so the sums below can
    // take neighbours beyond an edge. setColor, in contrast, answers false there.
    sPos p{x, y};
    posClampToSize(p, FPSZ());
    return seek32(p.x, p.y)->all;
}

uint8_t TMTC::PixelGetY(int32_t x, int32_t y) const
{
    const sBGRA p{.all = PixelGet(x, y)};
    return uint8_t(pixelLuma(p));
}

void TMTC::PixelGetAdd(int32_t x, int32_t y, uint32_t &R, uint32_t &G, uint32_t &B) const
{
    const sBGRA p{.all = PixelGet(x, y)};
    // Adds to the caller's totals without clearing them, so they must be set to zero before the
    // first pixel.
    R += p.R;
    G += p.G;
    B += p.B;
}

void TMTC::sumPixel(int32_t x, int32_t y, sdRGBA &col) const
{
    PixelGetAdd(x, y, col.r, col.g, col.b);
}

void TMTC::sumAlphaPixel(int32_t x, int32_t y, const sBGRA &blendcol, sdRGBA &sumcol) const
{
    const sBGRA p{.all = PixelGet(x, y)};
    const uint32_t a = p.A;
    // Lays the pixel over blendcol in proportion to its own alpha: a = 255 adds the pixel, a = 0
    // adds blendcol. The division truncates per pixel, so 0 over 255 at a = 128 adds 255 * 127 /
    // 255 = 127. The alpha of blendcol plays no part.
    sumcol.r += (blendcol.R * (255 - a) + p.R * a) / 255;
    sumcol.g += (blendcol.G * (255 - a) + p.G * a) / 255;
    sumcol.b += (blendcol.B * (255 - a) + p.B * a) / 255;
}

void TMTC::qz11_PixelPut(int32_t x, int32_t y, uint32_t color, uint32_t alpha)
{
    if (isEnable() && ptInSize(x, y, width(), height()))
        pixelPutDiff(seek32(x, y), color, alpha);
}

// ---- fills ---------------------------------------------------------------------------------

void TMTC::PixelFill(uint32_t color)
{
    if (!isEnable())
        return;
    // One run over the whole buffer, in whatever direction the rows lie; all four bytes are
    // written, alpha included.
    std::fill_n(reinterpret_cast<uint32_t *>(buffer()), size_t(width()) * size_t(height()), color);
}

void TMTC::PixelFill(uint32_t color, const FillPulse &pulse)
{
    if (!isEnable())
        return;
    fillInBands(
        4,
        [color](uint8_t *at, size_t bytes) {
            // The band length arrives in bytes, while fill_n counts 32-bit pixels.
            std::fill_n(reinterpret_cast<uint32_t *>(at), bytes / 4, color);
        },
        pulse);
}

void TMTC::fillImageAll(uint32_t color)
{
    sBox box{0, 0, width(), height()};
    // The mask leaves out the top byte, so only the colour is replaced and each pixel keeps its
    // alpha, unlike in PixelFill.
    maskImage(box, 0x00FFFFFF, color);
}

bool TMTC::fillBox(sBox &box, uint32_t col)
{
    if (!isEnable() || !clipping(box))
        return false;
    // By now box holds only the part inside the canvas, and the caller sees that clipped box
    // afterwards.
    fillBoxNC(box, col);
    return true;
}

bool TMTC::fillBox(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t col)
{
    sBox box{x, y, w, h};
    return fillBox(box, col);
}

bool TMTC::fillBoxC(const sBox &box, uint32_t col)
{
    // Clipping works on a copy, for callers whose box must stay as it is.
    sBox b = box;
    return fillBox(b, col);
}

void TMTC::fillBoxNC(const sBox &box, uint32_t col)
{
    // Nothing is checked here: the canvas must be enabled and the box must already lie inside it.
    forBoxRows(box, [&](sBGRA *p) { std::fill_n(&p->all, box.w, col); });
}

bool TMTC::fillBox(sBox &box, uint32_t col, uint32_t a)
{
    return fillBox(box, col, a, pixelPutAlpha);
}

bool TMTC::fillBox(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t col, uint32_t a)
{
    sBox box{x, y, w, h};
    return fillBox(box, col, a);
}

bool TMTC::fillBox(sBox &box, uint32_t col, uint32_t a, fptrPixelPut4core fnPut)
{
    if (!isEnable() || !clipping(box))
        return false;
    fillBoxNC(box, col, a, fnPut);
    return true;
}

void TMTC::fillBoxNC(const sBox &box, uint32_t col, uint32_t a, fptrPixelPut4core fnPut)
{
    forBoxRows(box, [&](sBGRA *p) {
        for (int32_t i = 0; i < box.w; ++i)
            fnPut(p + i, col, a);
    });
}

bool TMTC::maskImage(sBox &box, uint32_t mask, uint32_t data)
{
    if (!isEnable() || !clipping(box))
        return false;
    // Bits of data outside the mask are dropped once here, or the OR below would leak them into
    // the kept bits. With mask 0x00FFFFFF and data 0x12345678, a pixel 0xFF000000 becomes
    // 0xFF345678.
    const uint32_t keep = ~mask, set = data & mask;
    const int32_t w = box.w;
    forBoxRows(box, [=](sBGRA *row) {
        uint32_t *p = &row->all;
        int32_t i = 0;
#if defined(__SSE2__)
        // Four pixels at a time: the same bitwise operation on each.
        const __m128i k = _mm_set1_epi32(int32_t(keep)), s = _mm_set1_epi32(int32_t(set));
        // The loads and stores are the unaligned kind because a box may start at any pixel. In a
        // row of 7 this loop does 4 pixels and leaves 3 for the next one.
        for (; i + 4 <= w; i += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(p + i),
                             _mm_or_si128(s, _mm_and_si128(v, k)));
        }
#endif
        // Finishes the last pixels of the row, up to three after the SSE2 loop, or does the whole
        // row where SSE2 is not available.
        for (; i < w; ++i)
            p[i] = set | (p[i] & keep);
    });
    return true;
}

bool TMTC::setAlphaPart(sBox &box, uint8_t val)
{
    return maskImage(box, 0xFF000000, uint32_t(val) << 24);
}

void TMTC::setAlphaAll(uint8_t val)
{
    sBox box{0, 0, width(), height()};
    setAlphaPart(box, val);
}

void TMTC::AlphaClear()
{
    FilterAnd(0x00FFFFFF);
}

bool TMTC::mixInvFill(sRect &r, uint32_t col)
{
    if (!isEnable() || !clipping(r))
        return false;
    for (int32_t y = r.y0; y < r.y1; ++y) {
        sBGRA *p = seek32(r.x0, y);
        for (int32_t x = r.x0; x < r.x1; ++x, ++p) {
            // An opaque pixel hides whatever would lie beneath it, so it stays unchanged.
            if (p->A == 255)
                continue;
            // The roles are turned round: the fill colour is the ground and the existing pixel is
            // put over it with its own alpha. The colour thus shows up behind the picture instead
            // of covering it.
            sBGRA c{.all = col};
            pixelPutAlpha(&c, p->all, p->A);
            *p = c;
        }
    }
    return true;
}

void TMTC::convert32to24(uint32_t bgCol)
{
    if (!isEnable())
        return;
    const sBGRA bg{.all = bgCol};
    // (c - bg) * a div 255 truncates towards zero; the sum keeps its low byte.
    auto flat = [](uint8_t c, uint8_t b, int32_t a) {
        // For c = 10 over b = 200 at a = 128 the step is -190 * 128 / 255 = -95, giving 105;
        // rounding down would give 104. The signed arithmetic is needed because c may be smaller
        // than b.
        return uint8_t(b + (int32_t(c) - b) * a / 255);
    };
    forBoxRows({0, 0, width(), height()}, [&](sBGRA *p) {
        for (int32_t i = 0; i < width(); ++i) {
            sBGRA &q = p[i];
            if (q.A == 255)
                continue;
            q.B = flat(q.B, bg.B, q.A);
            q.G = flat(q.G, bg.G, q.A);
            q.R = flat(q.R, bg.R, q.A);
            // Set last, since the three channels above still need the old alpha.
            q.A = 255;
        }
    });
}

// ---- bitwise effects -----------------------------------------------------------------------

namespace {
// The one loop behind effectOr, effectAnd and effectXor. It clips the caller's box in place and
// applies op to the whole 32-bit pixel, so a mask can touch alpha as well as colour.
template <class Op> bool effectBox(TMTC &tc, sBox &box, Op op)
{
    if (!tc.isEnable() || !tc.clipping(box))
        return false;
    for (int32_t j = 0; j < box.h; ++j) {
        sBGRA *p = tc.seek32(box.x, box.y + j);
        for (int32_t i = 0; i < box.w; ++i)
            p[i].all = op(p[i].all);
    }
    return true;
}
} // namespace

bool TMTC::effectOr(sBox &box, uint32_t mask)
{
    return effectBox(*this, box, [mask](uint32_t v) { return v | mask; });
}

bool TMTC::effectAnd(sBox &box, uint32_t mask)
{
    return effectBox(*this, box, [mask](uint32_t v) { return v & mask; });
}

bool TMTC::effectXor(sBox &box, uint32_t mask)
{
    return effectBox(*this, box, [mask](uint32_t v) { return v ^ mask; });
}

void TMTC::FilterAnd(uint32_t mask)
{
    sBox box{0, 0, width(), height()};
    effectAnd(box, mask);
}

void TMTC::FilterOr(uint32_t mask)
{
    sBox box{0, 0, width(), height()};
    effectOr(box, mask);
}

void TMTC::FilterXor(uint32_t mask)
{
    sBox box{0, 0, width(), height()};
    effectXor(box, mask);
}

// ---- copies --------------------------------------------------------------------------------

QImage argb32Picture(const QImage &src)
{
    // Already in the wanted format, or nothing to convert: the answer shares the pixels of src, as
    // Qt images do, and costs no copy.
    if (src.format() == QImage::Format_ARGB32 || src.isNull())
        return src;
    const int32_t w = src.width(), h = src.height();
    QImage out(w, h, QImage::Format_ARGB32);
    if (out.isNull())
        return {};
    // Qt converts an image of 128 Ki pixels or more over its painting threads, handing out the
    // pieces one at a time and then waiting for them: a shortage between two hand-outs would
    // unwind while the pieces handed out still convert. A band below that size Qt converts on
    // the thread that asks, so the bands go over the work threads instead, each converted by
    // the same converter as the whole image (a view of its rows, its colour table included).
    const int32_t bandRows = std::max<int32_t>(1, ((1 << 17) - 1) / std::max(w, 1));
    const qsizetype stride = src.bytesPerLine(), outStride = out.bytesPerLine();
    // Fetched once before the work is split, because the non-const bits() may detach the image and
    // must not be called from several threads.
    uchar *const outBits = out.bits();
    const QList<QRgb> colours = src.colorTable();
    std::atomic<bool> shortage{false};
    parallelRanges(h, bandRows, [&](int32_t y0, int32_t y1) {
        // Steps by bandRows inside the range as well, so a range longer than one band is still
        // converted in small pieces. The flag only asks the others to stop early, hence the
        // relaxed order.
        for (int32_t y = y0; y < y1 && !shortage.load(std::memory_order_relaxed); y += bandRows) {
            const int32_t rows = std::min(bandRows, y1 - y);
            // A view onto the rows of src without copying them; it needs the stride of the whole
            // image, since rows may be padded.
            QImage band(src.constScanLine(y), w, rows, stride, src.format());
            // A view made from raw rows has no colour table of its own, and indexed pixels mean
            // nothing without it.
            if (!colours.isEmpty())
                band.setColorTable(colours);
            const QImage converted = band.convertToFormat(QImage::Format_ARGB32);
            if (converted.isNull()) {
                shortage.store(true, std::memory_order_relaxed);
                return;
            }
            for (int32_t j = 0; j < rows; ++j)
                std::memcpy(outBits + qsizetype(y + j) * outStride, converted.constScanLine(j),
                            size_t(w) * 4);
        }
    });
    // Some rows of out may be unwritten at this point, so a null image is returned rather than a
    // partly converted one.
    if (shortage.load())
        return {};
    return out;
}

bool TMTC::copyArea(const TMTC &src, sPos dpos, sBox sbox)
{
    // clipBlt adjusts the destination point and the source box together; both are by-value
    // parameters, so the caller's stay untouched.
    if (!isEnable() || !src.isEnable() || !clipBlt(FPSZ(), src.FPSZ(), dpos, sbox))
        return false;
    copyAreaNC(src, dpos, sbox);
    return true;
}

bool TMTC::copyArea(int32_t dx, int32_t dy, const TMTC &src)
{
    return copyArea(src, {dx, dy}, {0, 0, src.width(), src.height()});
}

bool TMTC::copyArea(const QImage &src, sPos dpos, sBox sbox)
{
    // Clipping comes before the conversion, so a copy that misses the canvas costs nothing.
    // Otherwise the whole picture is converted, even for a small box.
    if (!isEnable() || src.isNull() || !clipBlt(FPSZ(), {src.width(), src.height()}, dpos, sbox))
        return false;
    QImage img;
    try {
        img = argb32Picture(src);
    } catch (const std::bad_alloc &) {
        // Running out of memory becomes a plain false, before any pixel of this canvas is touched;
        // the constructor from a picture depends on that answer.
        return false;
    }
    if (img.isNull()) // out of memory
        return false;
    for (int32_t j = 0; j < sbox.h; ++j)
        std::memcpy(seek32(dpos.x, dpos.y + j), img.constScanLine(sbox.y + j) + size_t(sbox.x) * 4,
                    size_t(sbox.w) * 4);
    return true;
}

bool TMTC::copyArea(const TChannel &ch, sPos dpos, sBox sbox)
{
    if (!isEnable() || !ch.isEnable() || !clipBlt(FPSZ(), ch.FPSZ(), dpos, sbox))
        return false;
    for (int32_t j = 0; j < sbox.h; ++j) {
        sBGRA *d = seek32(dpos.x, dpos.y + j);
        const uint8_t *s = ch.seek8(sbox.x, sbox.y + j);
        for (int32_t i = 0; i < sbox.w; ++i)
            d[i].all = s[i] ? 0xFF000000u | s[i] * 0x010101u : 0u;
    }
    return true;
}

bool TMTC::copyArea(const TChannel &ch, sPos dpos, sBox sbox, uint32_t col, fptrPixelPut4core fnPut)
{
    if (!isEnable() || !ch.isEnable() || !clipBlt(FPSZ(), ch.FPSZ(), dpos, sbox))
        return false;
    for (int32_t j = 0; j < sbox.h; ++j) {
        sBGRA *d = seek32(dpos.x, dpos.y + j);
        const uint8_t *s = ch.seek8(sbox.x, sbox.y + j);
        for (int32_t i = 0; i < sbox.w; ++i)
            fnPut(d + i, col, s[i]);
    }
    return true;
}

void TMTC::copyAreaNC(const TMTC &src, const sBox &box)
{
    copyAreaNC(src, box.pos(), box);
}

void TMTC::copyAreaNC(const TMTC &src, const sPos &dpos, const sBox &box)
{
    // Within one canvas a copy downwards runs from the last row, so overlapping rows survive.
    const bool upwards = &src == this && dpos.y > box.y;
    for (int32_t k = 0; k < box.h; ++k) {
        // For three rows copied downwards the order is 2, 1, 0, so each source row is read before
        // it is overwritten.
        const int32_t j = upwards ? box.h - 1 - k : k;
        // A copy sideways within the same rows overlaps inside a single row, which memmove allows
        // and memcpy does not.
        std::memmove(seek32(dpos.x, dpos.y + j), src.seek32(box.x, box.y + j), size_t(box.w) * 4);
    }
}

// ---- blits ---------------------------------------------------------------------------------

bool TMTC::bltPartEx2(TMTC &target, sPos dpos, sBox box, uint32_t alpha,
                      fptrPixelPut4core fnPut) const
{
    if (!isEnable() || !target.isEnable() || !clipBlt(target.FPSZ(), FPSZ(), dpos, box))
        return false;
    bltPartEx2NC(target, dpos, box, alpha, fnPut);
    return true;
}

bool TMTC::bltPartEx2(TMTC &target, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t x,
                      int32_t y, uint32_t alpha, fptrPixelPut4core fnPut) const
{
    return bltPartEx2(target, {x, y}, {sx, sy, w, h}, alpha, fnPut);
}

void TMTC::bltPartEx2NC(TMTC &target, const sPos &dpos, const sBox &box, uint32_t alpha,
                        fptrPixelPut4core fnPut) const
{
    // Nothing is drawn, yet bltPartEx2 still answers true when the box meets the target; bltEx and
    // bltPartEx answer false for alpha 0.
    if (alpha == 0)
        return;
    // Within one canvas a shifted copy may read pixels it already wrote: pixel by pixel there.
    const fptrPutRow row = &target == this ? putRowPlain : rowPutFor(fnPut);
    for (int32_t j = 0; j < box.h; ++j)
        row(target.seek32(dpos.x, dpos.y + j), seek32(box.x, box.y + j), box.w, alpha, fnPut);
}

bool TMTC::bltEx(TMTC &dst, sPos dp, sBox sbx, uint32_t a) const
{
    if (a == 0)
        return false;
    // At full strength the source replaces the target pixels, its alpha bytes included, and the
    // blending function is not called.
    if (a >= 255)
        return dst.copyArea(*this, dp, sbx);
    return bltPartEx2(dst, dp, sbx, a, pixelPutAlpha);
}

bool TMTC::bltEx(TMTC &dst, int32_t x, int32_t y, uint32_t a) const
{
    return bltEx(dst, {x, y}, {0, 0, width(), height()}, a);
}

bool TMTC::BltMulPart(TMTC &target, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t x,
                      int32_t y, uint32_t alpha) const
{
    return bltPartEx2(target, sx, sy, w, h, x, y, alpha, pixelPutMul);
}

bool TMTC::BltAddPart(TMTC &target, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t x,
                      int32_t y, uint32_t alpha) const
{
    return bltPartEx2(target, sx, sy, w, h, x, y, alpha, pixelPutAdd);
}

bool TMTC::BltSubPart(TMTC &target, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t x,
                      int32_t y, uint32_t alpha) const
{
    return bltPartEx2(target, sx, sy, w, h, x, y, alpha, pixelPutSub);
}

bool TMTC::BltMul(TMTC &target, int32_t x, int32_t y, uint32_t alpha) const
{
    return BltMulPart(target, 0, 0, width(), height(), x, y, alpha);
}

bool TMTC::BltAdd(TMTC &target, int32_t x, int32_t y, uint32_t alpha) const
{
    return BltAddPart(target, 0, 0, width(), height(), x, y, alpha);
}

bool TMTC::BltSub(TMTC &target, int32_t x, int32_t y, uint32_t alpha) const
{
    return BltSubPart(target, 0, 0, width(), height(), x, y, alpha);
}

bool TMTC::bltPartEx(TMTC &target, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t x,
                     int32_t y, uint32_t alpha, fptrBltLine fnLine) const
{
    sPos dpos{x, y};
    sBox box{sx, sy, w, h};
    if (alpha == 0 || !isEnable() || !target.isEnable() ||
        !clipBlt(target.FPSZ(), FPSZ(), dpos, box))
        return false;
    // The line function gets a whole clipped row at a time, with the target first and the source
    // second.
    for (int32_t j = 0; j < box.h; ++j)
        fnLine(target.seek32(dpos.x, dpos.y + j), seek32(box.x, box.y + j), box.w, alpha);
    return true;
}

bool TMTC::bltWithKey(const TMTC &src, int32_t x, int32_t y, uint32_t key, uint32_t alpha)
{
    sPos dpos{x, y};
    sBox box{0, 0, src.width(), src.height()};
    if (!isEnable() || !src.isEnable() || !clipBlt(FPSZ(), src.FPSZ(), dpos, box))
        return false;
    // The alpha byte is removed from the key here and from each pixel below, so a match depends on
    // colour alone.
    key &= 0x00FFFFFF;
    for (int32_t j = 0; j < box.h; ++j) {
        sBGRA *d = seek32(dpos.x, dpos.y + j);
        const sBGRA *s = src.seek32(box.x, box.y + j);
        for (int32_t i = 0; i < box.w; ++i)
            if ((s[i].all & 0x00FFFFFF) != key)
                pixelPutAlpha(d + i, s[i].all, alpha);
    }
    return true;
}

bool TMTC::bltWithKey(const TMTC &src, const sPos &pos, uint32_t key, uint32_t alpha)
{
    return bltWithKey(src, pos.x, pos.y, key, alpha);
}

bool TMTC::qz11_BltPart(TMTC &dst, const sPos &dpos, const sBox &box, uint32_t alpha) const
{
    if (alpha == 0)
        return false;
    // The same shortcut as in bltEx: full strength is a plain copy. The fills through qz11_BltFill
    // have no such shortcut and call pixelPutDiff at any alpha.
    if (alpha >= 255)
        return dst.copyArea(*this, dpos, box);
    return bltPartEx2(dst, dpos, box, alpha, pixelPutDiff);
}

bool TMTC::qz11_BltPart(TMTC &dst, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t x,
                        int32_t y, uint32_t alpha) const
{
    return qz11_BltPart(dst, sPos{x, y}, sBox{sx, sy, w, h}, alpha);
}

bool TMTC::qz11_Blt(TMTC &dst, int32_t x, int32_t y, uint32_t alpha) const
{
    return qz11_BltPart(dst, sPos{x, y}, sBox{0, 0, width(), height()}, alpha);
}

bool TMTC::qz11_BltFill(sBox &box, uint32_t color, uint32_t alpha)
{
    return fillBox(box, color, alpha, pixelPutDiff);
}

bool TMTC::qz11_BltFill(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t color, uint32_t alpha)
{
    sBox box{x, y, w, h};
    return qz11_BltFill(box, color, alpha);
}

// ---- layer mixing --------------------------------------------------------------------------

namespace {
// The destination's alpha faded by dA / 255 (the lower image weakened), then put(d, s) with s
// the source pixel, or col when there is no source.
template <class Put>
bool mixBoxes(TMTC &dst, const TMTC *src, sPos dpos, sBox box, uint32_t dA, uint32_t sA,
              uint32_t col, Put put)
{
    if (sA == 0 || !dst.isEnable())
        return false;
    if (src && (!src->isEnable() || !clipBlt(dst.FPSZ(), src->FPSZ(), dpos, box)))
        return false; // (a fill's box comes already clipped, dpos at its origin)
    // The cap keeps fade within the low byte of the table index; a larger value would spill into
    // the bits that hold the destination alpha.
    const uint32_t fade = std::min<uint32_t>(dA, 255);
    for (int32_t j = 0; j < box.h; ++j) {
        sBGRA *d = dst.seek32(dpos.x, dpos.y + j);
        const sBGRA *s = src ? src->seek32(box.x, box.y + j) : nullptr;
        for (int32_t i = 0; i < box.w; ++i) {
            // The fade must come before put, so that the new pixel is mixed with the already
            // weakened destination.
            d[i].A = gMulTable[uint32_t(d[i].A) << 8 | fade];
            put(d + i, s ? s[i].all : col);
        }
    }
    return true;
}
} // namespace

bool TMTC::mixWith(const TMTC &srcTC, sPos dpos, sBox box, uint32_t dA, uint32_t sA,
                   fptrPixelPut4core fnPut)
{
    return mixBoxes(*this, &srcTC, dpos, box, dA, sA, 0,
                    [&](sBGRA *d, uint32_t s) { fnPut(d, s, sA); });
}

bool TMTC::mixFill(sBox &box, uint32_t col, uint32_t dA, uint32_t sA, fptrPixelPut4core fnPut)
{
    // Clipping is done here because mixBoxes clips only when it has a source. With sA = 0 the test
    // stops before clipping and the caller's box stays as it was.
    if (sA == 0 || !isEnable() || !clipping(box))
        return false;
    return mixBoxes(*this, nullptr, box.pos(), box, dA, sA, col,
                    [&](sBGRA *d, uint32_t s) { fnPut(d, s, sA); });
}

bool TMTC::mixWithEx(const TMTC &srcTC, sPos dpos, sBox box, uint32_t dA, uint32_t sA,
                     const sTCMixParam &mix)
{
    // Differs from mixWith only in the step per pixel: mixPixelEx receives the whole parameter
    // record instead of a put function being called.
    return mixBoxes(*this, &srcTC, dpos, box, dA, sA, 0,
                    [&](sBGRA *d, uint32_t s) { mixPixelEx(d, s, sA, mix); });
}

bool TMTC::mixFillEx(sBox &box, uint32_t col, uint32_t dA, uint32_t sA, const sTCMixParam &mix)
{
    if (sA == 0 || !isEnable() || !clipping(box))
        return false;
    return mixBoxes(*this, nullptr, box.pos(), box, dA, sA, col,
                    [&](sBGRA *d, uint32_t s) { mixPixelEx(d, s, sA, mix); });
}

// ---- grey channels -------------------------------------------------------------------------

void TMTC::makeGrayChannel(TChannel &ch) const
{
    // The channel must already have its memory: it is not resized to the canvas, and whatever does
    // not fit is clipped away.
    toGrayChannel(ch, {0, 0}, {0, 0, width(), height()});
}

bool TMTC::toGrayChannel(TChannel &ch, sPos point, sBox box) const
{
    return convertToChannel(
        ch, point, [](uint8_t *d, const sBGRA *s) { *d = uint8_t(pixelLuma(*s)); }, box);
}

bool TMTC::convertToChannel(TChannel &ch, sPos point, fptrConvertToChannel proc, sBox box) const
{
    // The channel is the destination here, so its size comes first and point is a position in it,
    // while box lies in this canvas.
    if (!isEnable() || !ch.isEnable() || !clipBlt(ch.FPSZ(), FPSZ(), point, box))
        return false;
    for (int32_t j = 0; j < box.h; ++j) {
        uint8_t *d = ch.seek8(point.x, point.y + j);
        const sBGRA *s = seek32(box.x, box.y + j);
        for (int32_t i = 0; i < box.w; ++i)
            proc(d + i, s + i);
    }
    return true;
}

// ---- bounds --------------------------------------------------------------------------------

bool TMTC::findRect(sRect &r) const
{
    const auto row = [this](int32_t y) { return seek32(0, y); };
    // Only alpha decides: a pixel with colour but alpha 0 counts as empty and does not widen the
    // rectangle.
    const auto empty = [](const sBGRA &p) { return p.A == 0; };
    // isEnable is tested first, so the row function is never called on a canvas without pixels.
    return isEnable() && findRowsRect(width(), height(), row, empty, r);
}
