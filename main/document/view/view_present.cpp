/*
 * Brings the paper image onto the window surface, either a repainted part (updateViewPart) or the
 * whole view. An upright view at a whole zoom is drawn straight from the paper image, or through
 * the mix image when the canvas colour is hidden and a checker board or plain background must show
 * beneath. Rotated, mirrored or fractionally zoomed views are first rendered into the rotation
 * image. For a whole view makeRotVRAM2 must fill the mix or rotation image before blitVRAM copies
 * it out, and both choose the image by the same test. Part updates draw into the same images, so
 * these stay current between whole renders.
 */
#include "document/view/view_present.h"

#include "core/base/numeric.h"
#include "core/image/canvas.h"
#include "core/image/display_canvas.h"
#include "core/pixel/pixel.h"
#include "core/pixel/simd_level.h"
#include "core/scale/scale_image.h"
#include "core/scale/view_render.h"
#include "core/tiles/work_threads.h"
#include "document/paper/paper.h"
#include "document/paper/paper_host.h"
#include "document/transform/select_transform.h"
#include "document/view/view_geometry.h"
#include "document/view/zoom_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#if KAVRIN_HAS_AVX2_LOOPS
#include <immintrin.h>
#endif
#include <memory>
#include <vector>

uint32_t viewBackColor(const TPaper &paper)
{
    // A paper without an owner falls back to the global colour.
    return paper.owner() ? paper.owner()->viewBackColor() : gViewBackColor;
}

namespace {

bool sameSize(const TMTC &tc, const sSize &s)
{
    // A canvas that is not enabled counts as a different size, which makes the callers resize it.
    return tc.isEnable() && tc.width() == s.x && tc.height() == s.y;
}

void reportPainted(TPaper &paper, const sBox &b)
{
    // The box is in surface coordinates, and the callers pass it already clipped.
    if (IPaperOwner *owner = paper.owner())
        owner->surfacePainted(boxToRect(b));
}

} // namespace

void copyViewArea(TMTC &dst, const TMTC &src, sPos dpos, sBox sbox)
{
    // A whole view is 7.5 MB on a full-HD screen: one thread copied it in 2 ms of every showing.
    constexpr int64_t kAlonePixels = 1 << 18;
    // Rows in one band. Bands cover separate rows of dst, so no two threads write the same row.
    constexpr int32_t kRows = 64;
    // The product is taken in 64 bits so that large boxes cannot overflow. 512 x 512 pixels is the
    // first square size to be shared out.
    if (int64_t(sbox.w) * int64_t(sbox.h) < kAlonePixels) {
        dst.copyArea(src, dpos, sbox);
        return;
    }
    // The band count is rounded up and the last band cut to the height: 130 rows give three bands,
    // 0 to 63, 64 to 127 and 128 to 129.
    parallelRanges((sbox.h + kRows - 1) / kRows, 1, [&](int32_t first, int32_t last) {
        const int32_t y0 = first * kRows, y1 = std::min(sbox.h, last * kRows);
        dst.copyArea(src, {dpos.x, dpos.y + y0}, {sbox.x, sbox.y + y0, sbox.w, y1 - y0});
    });
}

namespace {

// The box of src copied into dst at the same place, both clipped.
void copySame(TMTC &dst, const TMTC &src, const sBox &box)
{
    // Source and target share one position, so clipping the same box to both sizes leaves exactly
    // the part that exists in both.
    sBox b = box;
    if (!boxClipToSize(b, src.FPSZ()) || !boxClipToSize(b, dst.FPSZ()))
        return;
    copyViewArea(dst, src, b.pos(), b);
}

// Where the box b of the display image goes in the upright view at the whole zoom f.
sBox uprightTarget(const TPaper &paper, const sBox &b, int32_t f)
{
    // At 1:1 everything stays in integers, without a detour through float.
    if (f == 1)
        return {b.x + paper.m_dx - paper.m_vx, b.y + paper.m_dy - paper.m_vy, b.w, b.h};
    const float z = paper.GetZoomScale();
    // The view position is in paper pixels and is scaled by the zoom, while the draw point is
    // already in window pixels and is not. With f = 2, m_dx = 10, m_vx = 5 and b.x = 3 the left
    // edge is 10 + 6 - 10 = 6.
    return {paper.m_dx + f * b.x - truncSingle(float(paper.m_vx) * z),
            paper.m_dy + f * b.y - truncSingle(float(paper.m_vy) * z), f * b.w, f * b.h};
}

// Whether the angle is one of the quarter turns the direct rotation draws exactly.
bool isQuarterTurn(float deg)
{
    // Exact comparison works because SetViewDegree normalises to (-360, 0], so 90 arrives as -270.
    // Zero needs no entry: at a whole zoom nowSmoothZoom is already false for it.
    return deg == -90 || deg == -180 || deg == -270;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Painting a part of the window

void updateViewPart(TPaper &paper, const IPaperOwner *wnd, const sRect &r)
{
    IPaperOwner *owner = paper.owner();
    // A paint request from a window other than the paper's own owner is ignored.
    if (!owner || wnd != owner)
        return;
    // The ghost has to go before new pixels are drawn, while the surface still holds what it was
    // drawn on.
    owner->eraseBrushGhost();
    sBox box = rectToBox(r);
    // The transform's XOR frame comes off the surface before the new pixels and goes back over
    // them and the grid, so that the part repainted does not keep a piece the next XOR redraws.
    TSelectTransform *frame = paper.FFreeTransformer.get();
    // Drawing the XOR frame a second time removes it; the destructor of GridAfter draws it once
    // more to put it back.
    if (TMTC *surface = frame ? owner->viewSurface() : nullptr)
        frame->drawShown(*surface);
    // The work sits in a destructor so that each return below, early ones included, restores the
    // frame that was just taken off.
    struct GridAfter
    {
        TPaper &paper;
        IPaperOwner &owner;
        sBox box;
        TSelectTransform *frame;
        // The grid goes first and the frame over it, since the XOR must act on the final pixels
        // for the next XOR to cancel it.
        ~GridAfter()
        {
            // The owner draws the grid of the whole view where the view is not simple; the box
            // says where the part it covers lies.
            if (paper.m_visGrid)
                owner.showGrid(&box);
            if (TMTC *surface = frame ? owner.viewSurface() : nullptr)
                frame->drawShown(*surface);
        }
    } grid{paper, *owner, box, frame};
    // If the box misses the paper nothing is painted, but the grid and frame are still restored,
    // with the box as it was before clipping.
    if (!boxClipToSize(box, paper.m_paperSize))
        return;
    // From here the grid is told the clipped box, the part that is really repainted.
    grid.box = box;
    TMTC *dc = owner->viewSurface();
    if (!dc)
        return;
    // The order of the tests matters. Mirroring comes first because its renderer copes with every
    // angle and zoom; then any rotation or non-simple zoom, so 3/2 at 0 degrees also goes through
    // the rotation image. What remains is upright at a whole zoom, where the canvas colour decides
    // between a direct stretch and the mix image.
    if (paper.bVisReverse)
        updateViewREV(paper, dc, paper.vram(), box);
    else if (!isZoomSimple(paper) || paper.m_degree != 0)
        updateViewROT(paper, dc, paper.vram(), box);
    else if (paper.bVisCanvasCol)
        updateViewSTD(paper, *dc, paper.vram(), box);
    else if (prepareMixView(paper))
        updateViewMixSTD(paper, dc, paper.mixTC(), paper.vram(), box);
}

void updateViewPart(TPaper &paper, const IPaperOwner *wnd, int32_t left, int32_t top,
                    int32_t right, int32_t bottom)
{
    updateViewPart(paper, wnd, sRect{left, top, right, bottom});
}

void updateViewSTD(TPaper &paper, TMTC &dst, const TMTC &src, const sBox &box)
{
    const TFraction &fr = paper.FDisplayFraction;
    // The denominator is tested before the remainder is taken, which avoids a division by zero. A
    // fraction such as 3/2 leaves a remainder and draws nothing here.
    if (fr.Denominator <= 0 || fr.Numerator % fr.Denominator != 0)
        return;
    const int32_t f = fr.Numerator / fr.Denominator;
    sBox b = box;
    if (!boxClipToSize(b, src.FPSZ()))
        return;
    sBox target = uprightTarget(paper, b, f);
    if (f == 1) {
        // The copy clips both sides; the target moves with a source cut.
        sBox t = target;
        // A copy of the target is clipped, as the unclipped one is needed to find how far the
        // source must move.
        if (!boxClipToSize(t, dst.FPSZ()))
            return;
        // What the clip cut from the target's left and top is added to the source start: a target
        // at x = -30 clipped to 0 begins 30 pixels further into b.
        copyViewArea(dst, src, t.pos(), {b.x + t.x - target.x, b.y + t.y - target.y, t.w, t.h});
        reportPainted(paper, t);
        return;
    }
    // The stretch takes the unclipped target because its source mapping is relative to the full
    // box. Clipping comes afterwards, just for the report.
    if (stretchNearest(dst, src, target, b)) {
        boxClipToSize(target, dst.FPSZ());
        reportPainted(paper, target);
    }
}

bool updateViewMixSTD(TPaper &paper, TMTC *dst, TMTC &viewTC, const TMTC &vramTC,
                      const sBox &box)
{
    // The zoom as 16.16 fixed point in 64 bits, so that multiplying by a position or size does not
    // overflow. Zoom 2 is 131072, and b.x = 5 becomes 10.
    const int64_t z = floatToFix(paper.GetZoomScale());
    // Scroll positions may be negative: arithmetic shifts (floor).
    const sPos o{paper.m_dx - int32_t((z * paper.m_vx) >> 16),
                 paper.m_dy - int32_t((z * paper.m_vy) >> 16)};
    sBox b = box;
    if (!boxClipToSize(b, vramTC.FPSZ()))
        return false;
    sBox target{o.x + int32_t((z * b.x) >> 16), o.y + int32_t((z * b.y) >> 16),
                int32_t((z * b.w) >> 16), int32_t((z * b.h) >> 16)};
    // The stretch has to come before the background: it writes fresh pixels with their own alpha,
    // and that alpha decides how much background shows through. Mixing twice without a new stretch
    // would work on already mixed pixels.
    if (!stretchNearest(viewTC, vramTC, target, b))
        return false;
    const sBox onPaper{o.x, o.y, int32_t((z * vramTC.width()) >> 16),
                       int32_t((z * vramTC.height()) >> 16)};
    // The background is kept to the scaled paper area. It works on a copy, since target is still
    // needed whole for the copy to dst. The paper's corner o is handed on as the pattern's phase.
    sBox mixBox = target;
    if (boxIntersect(mixBox, onPaper))
        mixViewBackground(paper, viewTC, boxToRect(mixBox), o);
    // With dst null, as makeRotVRAM2 calls it, the result stays in viewTC alone and nothing is
    // reported.
    if (dst && boxClipToSize(target, viewTC.FPSZ())) {
        copySame(*dst, viewTC, target);
        reportPainted(paper, target);
    }
    return true;
}

bool prepareMixView(TPaper &paper)
{
    // True means that drawing may go on; with the canvas colour shown the mix image is not used at
    // all.
    if (paper.bVisCanvasCol)
        return true;
    const sSize client = paper.owner() ? paper.owner()->clientSize() : sSize{};
    if (client.x <= 0 || client.y <= 0)
        return false;
    TTC &mix = paper.mixTC();
    // An image of the right size keeps its content, because part updates replace just their own
    // box of it.
    if (sameSize(mix, client))
        return true;
    if (!mix.Resize(client.x, client.y))
        return false;
    // updateViewMixSTD writes just the paper's area, so a resized image needs the back colour for
    // the window around it.
    mix.PixelFill(viewBackColor(paper));
    return true;
}

bool mixViewBackground(const TPaper &paper, TMTC &tc, sRect r, const sPos &phase)
{
    // The result tells whether a background was mixed in; with the canvas colour shown tc is left
    // untouched.
    if (paper.bVisCanvasCol)
        return false;
    if (paper.bVisBGPat)
        tc.mixInvCheckBoard(r, phase, {kCheckerCell, kCheckerCell}, kCheckerEven, kCheckerOdd);
    else
        tc.mixInvFill(r, kPlainViewBack);
    return true;
}

void mixCheckerPixel(sBGRA *pixel, int32_t x, int32_t y, bool pattern)
{
    // An opaque pixel hides the background completely.
    if (pixel->A == 255)
        return;
    uint32_t bg = kPlainViewBack;
    // Cells alternate by the parity of column plus row: the first cell has sum 0 and is even, its
    // right and lower neighbours have sum 1 and are odd. The callers pass clipped view
    // coordinates, so neither is negative.
    if (pattern)
        bg = ((x / kCheckerCell + y / kCheckerCell) & 1) ? kCheckerOdd : kCheckerEven;
    // The blend starts from the background and puts the pixel over it with the pixel's own alpha,
    // then replaces the pixel by the result.
    sBGRA c{.all = bg};
    pixelPutAlpha(&c, pixel->all, pixel->A);
    *pixel = c;
}

// ---------------------------------------------------------------------------------------------
// Upright nearest-neighbour stretch

bool stretchNearestByPixel(TMTC &dst, const TMTC &src, const sBox &dbox, const sBox &sbox)
{
    if (!dst.isEnable() || !src.isEnable() || dbox.w <= 0 || dbox.h <= 0 || sbox.w <= 0 ||
        sbox.h <= 0)
        return false;
    // Only the loop limits are clipped. The mapping below keeps using dbox, so cutting off part of
    // the target does not shift or rescale the picture.
    sBox d = dbox;
    if (!boxClipToSize(d, dst.FPSZ()))
        return false;
    for (int32_t y = d.y; y < d.y + d.h; ++y) {
        // With dbox.y = -3, dbox.h = 6 and sbox.h = 3, row 0 reads source row 3 * 3 / 6 = 1 of the
        // box. Rows and columns that fall outside the source leave dst as it was.
        const int32_t sy = sbox.y + int32_t(int64_t(y - dbox.y) * sbox.h / dbox.h);
        if (sy < 0 || sy >= src.height())
            continue;
        sBGRA *out = dst.seek32(d.x, y);
        for (int32_t x = d.x; x < d.x + d.w; ++x) {
            const int32_t sx = sbox.x + int32_t(int64_t(x - dbox.x) * sbox.w / dbox.w);
            if (sx >= 0 && sx < src.width())
                out[x - d.x] = *src.seek32(sx, sy);
        }
    }
    return true;
}

namespace {

// n output pixels, each source pixel twice, the first output the second copy of in[0] when odd.
void doublePixelsSse2(uint32_t *out, const uint32_t *in, int32_t n, bool odd)
{
    // When clipping starts the row on a second copy, that single pixel is written first and the
    // rest falls into whole pairs: A B C with n = 5 gives A B B C C.
    if (odd && n > 0) {
        *out++ = *in++;
        --n;
    }
    int32_t i = 0;
    // Four source pixels make eight outputs: the low unpack gives 0 0 1 1, the high one 2 2 3 3.
    // The loop stops before a read or write would pass the row.
    for (; i + 8 <= n; i += 8, in += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_unpacklo_epi32(v, v));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i + 4), _mm_unpackhi_epi32(v, v));
    }
    // The pointer in has already advanced past the pixels used, so the tail counts from zero again
    // while i goes on.
    for (int32_t k = 0; i < n; ++i, ++k)
        out[i] = in[k >> 1];
}

#if KAVRIN_HAS_AVX2_LOOPS
KAVRIN_TARGET_AVX2 void doublePixelsAvx2(uint32_t *out, const uint32_t *in, int32_t n, bool odd)
{
    if (odd && n > 0) {
        *out++ = *in++;
        --n;
    }
    // Permutations across the whole register are used because the 256-bit unpack works within each
    // 128-bit half and would give the pairs in the wrong order.
    const __m256i pairs = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    const __m256i pairsHigh = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
    int32_t i = 0;
    for (; i + 16 <= n; i += 16, in += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i),
                            _mm256_permutevar8x32_epi32(v, pairs));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i + 8),
                            _mm256_permutevar8x32_epi32(v, pairsHigh));
    }
    for (int32_t k = 0; i < n; ++i, ++k)
        out[i] = in[k >> 1];
}
#endif

} // namespace

// Gives the same pixels as stretchNearestByPixel, but works out the columns once and then picks
// the cheapest way to fill a row.
bool stretchNearest(TMTC &dst, const TMTC &src, const sBox &dbox, const sBox &sbox)
{
    if (!dst.isEnable() || !src.isEnable() || dbox.w <= 0 || dbox.h <= 0 || sbox.w <= 0 ||
        sbox.h <= 0)
        return false;
    sBox d = dbox;
    if (!boxClipToSize(d, dst.FPSZ()))
        return false;
    // The source column of every destination column, once for all rows; -1 outside the source.
    std::vector<int32_t> cols(size_t(d.w));
    bool allInside = true;
    for (int32_t i = 0; i < d.w; ++i) {
        const int32_t sx = sbox.x + int32_t(int64_t(d.x + i - dbox.x) * sbox.w / dbox.w);
        const bool inside = sx >= 0 && sx < src.width();
        cols[size_t(i)] = inside ? sx : -1;
        allInside = allInside && inside;
    }
    // With every column inside, a run of columns one source pixel each (1:1) is a copy, two each
    // (2:1) a doubling, and a row from the same source row as the row above a copy of that row.
    enum class eRow : uint8_t
    {
        gather,
        copy,
        doubled,
    } kind = eRow::gather;
    // The test looks at the visible columns, not at the box sizes, so it also catches a stretched
    // box whose visible part happens to run one to one.
    bool contiguous = allInside;
    for (int32_t i = 1; contiguous && i < d.w; ++i)
        contiguous = cols[size_t(i)] == cols[0] + i;
    if (contiguous)
        kind = eRow::copy;
    else if (allInside && dbox.w == 2 * sbox.w)
        kind = eRow::doubled;
    // Clipping by an odd number of columns starts on the second copy of a source pixel: 3 columns
    // cut gives source column 3 / 2 = 1, whose first copy lay at column 2.
    const bool odd = ((d.x - dbox.x) & 1) != 0;
    const bool avx2 = simdUseAvx2();
    const size_t rowBytes = size_t(d.w) * sizeof(sBGRA);
    int32_t lastSy = -1;
    const sBGRA *lastRow = nullptr;
    for (int32_t y = d.y; y < d.y + d.h; ++y) {
        const int32_t sy = sbox.y + int32_t(int64_t(y - dbox.y) * sbox.h / dbox.h);
        if (sy < 0 || sy >= src.height())
            continue;
        sBGRA *out = dst.seek32(d.x, y);
        // Repeating the row above needs every column inside the source. Otherwise the gaps, which
        // must keep what dst holds in this row, would be overwritten by the row above. At zoom 4
        // one row is built and up to three are copied.
        if (allInside && lastRow && sy == lastSy) {
            std::memcpy(out, lastRow, rowBytes);
        } else if (kind == eRow::copy) {
            std::memcpy(out, src.seek32(cols.front(), sy), rowBytes);
        } else if (kind == eRow::doubled) {
            const uint32_t *in = &src.seek32(cols.front(), sy)->all;
#if KAVRIN_HAS_AVX2_LOOPS
            // The wide loop is compiled in by the macro but chosen at run time, according to the
            // processor level.
            if (avx2)
                doublePixelsAvx2(&out->all, in, d.w, odd);
            else
#endif
                doublePixelsSse2(&out->all, in, d.w, odd);
        } else {
            const sBGRA *in = src.seek32(0, sy);
            // Columns marked -1 are skipped and keep the old destination pixel.
            for (int32_t i = 0; i < d.w; ++i)
                if (cols[size_t(i)] >= 0)
                    out[i] = in[cols[size_t(i)]];
        }
        lastSy = sy;
        lastRow = out;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Rotated and mirrored views

namespace {

// The rotation image at the client size; false without a client area.
bool sizeRotation(TPaper &paper, sSize &client)
{
    client = paper.owner() ? paper.owner()->clientSize() : sSize{};
    if (client.x <= 0 || client.y <= 0)
        return false;
    // An image of the right size is kept as it is, because part updates redraw one square and rely
    // on the rest.
    return sameSize(paper.rotation(), client) || paper.rotation().Resize(client.x, client.y);
}

// The box of the rotation image drawn from src by the renderer of the view kind.
void renderTurned(TPaper &paper, const TMTC &src, const sBox &sq, const sPos &centre, bool mirror)
{
    TMTC &rot = paper.rotation();
    const float zoom = paper.GetZoomScale();
    const bool shown = paper.bVisCanvasCol;
    // At a quarter turn and a simple zoom the nearest pixel is already exact, so averaging would
    // add cost without changing the picture for the better. At -90 degrees 2/1 goes this way,
    // while 3/2 is smoothed if smooth zoom is on.
    const bool direct = isQuarterTurn(paper.m_degree) && isZoomSimple(paper);
    if (!direct && nowSmoothZoom(paper)) {
        const uint32_t back = viewBackColor(paper);
        if (shown && !mirror)
            stretchZoomRot2(paper, rot, src, back, zoom, paper.m_vr, sq, centre);
        else if (shown)
            stretchZoomRotRev2(paper, rot, src, back, zoom, paper.m_vr, sq, centre);
        else if (!mirror)
            stretchZoomRotMix2(paper, rot, src, back, zoom, paper.m_vr, sq, centre);
        else
            stretchZoomRotRevMix2(paper, rot, src, back, zoom, paper.m_vr, sq, centre);
        return;
    }
    // These renderers take the inverse zoom, the source distance per view pixel: 0.5 at zoom 2.
    if (shown && !mirror)
        src.BltRotationPart(rot, centre, sq, paper.m_vr, 1.0f / zoom);
    else if (shown)
        src.BltReversePart(rot, centre, sq, paper.m_vr, 1.0f / zoom);
    else if (!mirror)
        bltRotationMix(paper, rot, src, sq, centre);
    else
        bltReverseMix(paper, rot, src, sq, centre);
}

void updateViewTurned(TPaper &paper, TMTC *dst, const TMTC &src, const sBox &box, bool mirror)
{
    // This call also brings the rotation image to the client size, so it must come before the
    // width and height are read below.
    const std::optional<sBox> sq = turnedViewSquare(paper, box, mirror);
    if (!sq)
        return;
    int32_t mx = 0, my = 0;
    GetViewCenter(paper, paper.rotation().width(), paper.rotation().height(), mx, my);
    renderTurned(paper, src, *sq, {mx, my}, mirror);
    if (dst) {
        // The square stays in the rotation image as well, so a later blitVRAM shows the same
        // pixels.
        copySame(*dst, paper.rotation(), *sq);
        reportPainted(paper, *sq);
    }
}

} // namespace

std::optional<sBox> turnedViewSquare(TPaper &paper, const sBox &box, bool mirror)
{
    sSize client;
    if (!sizeRotation(paper, client))
        return std::nullopt;
    const float zoom = paper.GetZoomScale();
    int32_t mx = 0, my = 0;
    GetViewCenter(paper, client.x, client.y, mx, my);
    // Half the diagonal of a square on the longer side, so the box fits at any angle, plus one
    // against truncation. A 100 x 40 box at zoom 1 gives 70 + 1 = 71, a square of 142.
    const int32_t g =
        truncSingle(std::sqrt(2.0f) * float(std::max(box.w, box.h)) * zoom / 2.0f) + 1;
    // The middle of the box relative to the view centre, scaled to view pixels but not yet turned.
    const float dx = (float(box.x) + float(box.w) / 2.0f - float(mx)) * zoom;
    const float dy = (float(box.y) + float(box.h) / 2.0f - float(my)) * zoom;
    const float c = paper.m_cos, s = paper.m_sin;
    // The inverse of the view-to-paper mapping in rotationMix; the two must change together. At
    // -90 degrees (c = 0, s = -1) a point 10 to the right of the centre lands 10 below it.
    // Mirroring negates x alone.
    const int32_t wx =
        truncSingle(mirror ? -c * dx - s * dy : c * dx + s * dy) + client.x / 2;
    const int32_t wy = truncSingle(-s * dx + c * dy) + client.y / 2;
    // The square is cut to the rotation image: a box near the paper's edge may reach past it.
    sBox sq{wx - g, wy - g, 2 * g, 2 * g};
    // No value means that the box lies wholly outside the view.
    if (!boxClipToSize(sq, paper.rotation().FPSZ()))
        return std::nullopt;
    return sq;
}

void updateViewROT(TPaper &paper, TMTC *dst, const TMTC &src, const sBox &box)
{
    updateViewTurned(paper, dst, src, box, false);
}

void updateViewREV(TPaper &paper, TMTC *dst, const TMTC &src, const sBox &box)
{
    updateViewTurned(paper, dst, src, box, true);
}

void makeRotVRAM2(TPaper &paper)
{
    // Must be the same test as in blitVRAM, or the image filled here would not be the one shown.
    const bool simple = isViewSimple(paper);
    if (!simple) {
        sSize client;
        if (!sizeRotation(paper, client))
            return;
        int32_t mx = 0, my = 0;
        GetViewCenter(paper, client.x, client.y, mx, my);
        const sBox all = boxFromSize(client);
        const TMTC &src = paper.vram();
        TMTC &rot = paper.rotation();
        const float zoom = paper.GetZoomScale();
        const bool mirror = paper.bVisReverse, shown = paper.bVisCanvasCol;
        // NeedAntiAliasing already leaves out multiples of 90 degrees at a whole zoom, so no
        // separate quarter-turn test is needed as in renderTurned.
        if (NeedAntiAliasing(paper)) {
            const uint32_t back = viewBackColor(paper);
            if (shown && !mirror)
                stretchZoomRot2(paper, rot, src, back, zoom, paper.m_vr, all, {mx, my});
            else if (shown)
                stretchZoomRotRev2(paper, rot, src, back, zoom, paper.m_vr, all, {mx, my});
            else if (!mirror)
                stretchZoomRotMix2(paper, rot, src, back, zoom, paper.m_vr, all, {mx, my});
            else
                stretchZoomRotRevMix2(paper, rot, src, back, zoom, paper.m_vr, all, {mx, my});
        } else if (shown && !mirror) {
            src.BltRotation(rot, {mx, my}, paper.m_vr, 1.0f / zoom);
        } else if (shown) {
            src.BltReversePart(rot, {mx, my}, all, paper.m_vr, 1.0f / zoom);
        } else if (!mirror) {
            bltRotationMix(paper, rot, src, all, {mx, my});
        } else {
            bltReverseMix(paper, rot, src, all, {mx, my});
        }
        return;
    }
    // With the canvas colour shown there is nothing to prepare: blitVRAM stretches the paper image
    // directly.
    if (paper.bVisCanvasCol || !prepareMixView(paper))
        return;
    // prepareMixView fills just after a resize. Without this fill, a scroll or zoom change would
    // leave old paper pixels around the new position.
    paper.mixTC().PixelFill(viewBackColor(paper));
    updateViewMixSTD(paper, nullptr, paper.mixTC(), paper.vram(),
                     boxFromSize(paper.vram().FPSZ()));
}

void UpdateView(TPaper &paper, IPaperOwner *handle, bool mk)
{
    // With mk false the images are shown as they are, which suits a caller that has kept them
    // current.
    if (mk)
        makeRotVRAM2(paper);
    if (!handle)
        return;
    // While events play the window is updated at once; otherwise it is marked for a later paint.
    if (paper.isEventPlaying())
        handle->updateNow();
    else
        handle->invalidate(false);
}

void UpdateView(TPaper &paper)
{
    UpdateView(paper, paper.owner(), true);
}

void blitVRAM(TPaper &paper, TMTC *dc)
{
    if (!dc)
        return;
    // Simple with the canvas colour hidden reads the mix image, simple with it shown reads the
    // paper image, and all else reads the rotation image.
    const bool simple = isViewSimple(paper);
    if (simple && !paper.bVisCanvasCol)
        copySame(*dc, paper.mixTC(), boxFromSize(paper.mixTC().FPSZ()));
    else if (simple)
        updateViewSTD(paper, *dc, paper.vram(), boxFromSize(paper.vram().FPSZ()));
    else
        copySame(*dc, paper.rotation(), boxFromSize(paper.rotation().FPSZ()));
}

// The part of dc that blitVRAM covers, worked out without drawing. Its branches must follow those
// of blitVRAM; an empty box means that nothing would be drawn.
sBox blitVRAMBox(TPaper &paper, const TMTC &dc)
{
    const bool simple = isViewSimple(paper);
    const TMTC &whole = simple && !paper.bVisCanvasCol ? paper.mixTC() : paper.rotation();
    sBox b;
    // The mix and rotation images are copied to the same place, so clipping their size to dc is
    // enough.
    if (!simple || !paper.bVisCanvasCol) {
        b = boxFromSize(whole.FPSZ());
        if (!boxClipToSize(b, dc.FPSZ()))
            return {};
        return b;
    }
    const TFraction &fr = paper.FDisplayFraction;
    const TMTC &src = paper.vram();
    b = boxFromSize(src.FPSZ());
    if (fr.Denominator <= 0 || fr.Numerator % fr.Denominator != 0 || !src.isEnable() ||
        !dc.isEnable() || !boxClipToSize(b, src.FPSZ()))
        return {};
    // The same target as in updateViewSTD, so both agree on truncation of the scroll position.
    sBox target = uprightTarget(paper, b, fr.Numerator / fr.Denominator);
    if (!boxClipToSize(target, dc.FPSZ()))
        return {};
    return target;
}

void invalidateView(TPaper &paper, bool clr)
{
    if (IPaperOwner *owner = paper.owner())
        owner->invalidate(clr);
}

// ---------------------------------------------------------------------------------------------
// Renderers

namespace {

// The renderer that finishes a smooth view when useZoomCache has not drawn it: with or without
// mirroring, with the canvas colour shown or mixed over the background.
enum class eSmoothEnd : uint8_t
{
    plain,
    mirror,
    mix,
    mixMirror,
};

void stretchZoom(TPaper &paper, TMTC &dst, const TMTC &src, uint32_t ocol, float zoom, float rot,
                 const sBox &bx, const sPos &srcO, eSmoothEnd end)
{
    sBox b = bx;
    if (!dst.isEnable() || !boxClipToSize(b, dst.FPSZ()))
        return;
    // True means that the cache has already drawn the box, and nothing is left to do.
    if (useZoomCache(paper, dst, src, zoom, rot, b, srcO))
        return;
    const TMTC *from = &src;
    float z = zoom;
    sPos o = srcO;
    // A negative index means that no cache image serves this zoom, and the paper image is scaled
    // directly.
    const int32_t idx = getUseZoomCacheIndex(paper);
    if (idx >= 0) {
        from = &paper.zoomCache(idx);
        // The cache image already has the zoom in it, so it is turned at scale 1 and the centre
        // moves into its coordinates: at zoom 0.5 the centre (301, 200) becomes (150, 100).
        z = 1.0f;
        o = {truncSingle(float(srcO.x) * zoom), truncSingle(float(srcO.y) * zoom)};
    }
    switch (end) {
    case eSmoothEnd::plain:
        renderRotatedView(dst, *from, paper.rotScaler(), ocol, z, rot, b, o);
        break;
    case eSmoothEnd::mirror:
        renderRotatedViewMirror(dst, *from, paper.rotScaler(), ocol, z, rot, b, o);
        break;
    case eSmoothEnd::mix:
        bltRotationSmoothMix(paper, dst, *from, b, o);
        break;
    case eSmoothEnd::mixMirror:
        bltReverseSmoothMix(paper, dst, *from, b, o);
        break;
    }
}

// Nearest-neighbour rotation over the checker: per row the 16.16 source point, per pixel the
// 16.16 steps b cos and b sin (negated when mirrored).
void rotationMix(TPaper &paper, TMTC &dst, const TMTC &src, const sBox &box, const sPos &srcO,
                 bool mirror)
{
    sBox b = box;
    if (!dst.isEnable() || !src.isEnable() || !boxClipToSize(b, dst.FPSZ()))
        return;
    const float zb = 1.0f / paper.GetZoomScale();
    const float c = paper.m_cos, s = paper.m_sin;
    // Offsets are measured between pixel centres: in a view 8 wide hx is 3.5, so pixels 3 and 4
    // lie half a pixel either side of the middle.
    const float hx = float(dst.width() / 2) - 0.5f, hy = float(dst.height() / 2) - 0.5f;
    const int32_t stepX = floatToFix(zb * c) * (mirror ? -1 : 1);
    const int32_t stepY = floatToFix(zb * s) * (mirror ? -1 : 1);
    // Limits and positions are 64-bit, since a width of 32768 shifted by 16 no longer fits in a
    // signed 32-bit value.
    const int64_t limX = int64_t(src.width()) << 16, limY = int64_t(src.height()) << 16;
    const uint32_t back = viewBackColor(paper);
    const bool pattern = paper.bVisBGPat;
    // Each row is worked out from its own start: bands of rows go to the work threads.
    parallelRanges(b.h, 16, [&](int32_t begin, int32_t end) {
        for (int32_t j = b.y + begin; j < b.y + end; ++j) {
            // Starting each row afresh also keeps the rounding of the fixed-point steps from
            // building up over the rows.
            const float dx = float(b.x) - hx, dy = float(j) - hy;
            float fx, fy;
            if (!mirror) {
                fx = float(srcO.x) + 0.5f + zb * (c * dx - s * dy);
                fy = float(srcO.y) + 0.5f + zb * (s * dx + c * dy);
            } else {
                fx = float(srcO.x) + 0.5f - zb * (c * dx + s * dy);
                fy = float(srcO.y) + 0.5f + zb * (c * dy - s * dx);
            }
            int64_t X = floatToFix(fx), Y = floatToFix(fy);
            sBGRA *d = dst.seek32(b.x, j);
            for (int32_t i = 0; i < b.w; ++i, X += stepX, Y += stepY) {
                // The position is tested before the shift, so a point just left of or above the
                // paper is not taken for column or row 0.
                if (X < 0 || Y < 0 || X >= limX || Y >= limY) {
                    d[i].all = back;
                    continue;
                }
                d[i] = *src.seek32(int32_t(X >> 16), int32_t(Y >> 16));
                // The pattern follows view coordinates, so it stands still while the paper turns
                // beneath it.
                mixCheckerPixel(&d[i], b.x + i, j, pattern);
            }
        }
    });
}

// The mapping of the area-averaged rotation over the checker: the source square of side e about
// each pixel's mapped centre.
struct SmoothMixMapping
{
    // e is the side of the source square for one view pixel: 2 at zoom 0.5, or 1 when the source
    // is a zoom cache. It is declared before side because side is initialised from it.
    float e, c, s, halfW, halfH;
    int32_t side;
    sPos srcO;
    bool mirror;

    SmoothMixMapping(const TPaper &paper, const TMTC &dst, const sPos &o, bool mirrored)
        : e(getUseZoomCacheIndex(paper) >= 0 ? 1.0f : 1.0f / paper.GetZoomScale()),
          c(paper.m_cos), s(paper.m_sin), halfW(float(dst.width()) / 2.0f),
          halfH(float(dst.height()) / 2.0f), side(floatToFix(e)), srcO(o), mirror(mirrored)
    {
    }

    float rowY(int32_t j) const { return (float(j) + 0.5f - halfH) * e; }

    sRect square(int32_t x, float ty) const
    {
        // Mirroring flips the horizontal offset before the rotation, which gives the same mapping
        // as the mirrored branch of rotationMix.
        float tx = (float(x) + 0.5f - halfW) * e;
        if (mirror)
            tx = -tx;
        // Taking off half of e turns the centre into the upper left corner; the square itself is
        // not turned. Unrotated at zoom 0.5, in a view 8 wide with srcO.x = 100, pixel 4 has tx =
        // 1 and covers 100.5 to 102.5.
        const float x0 = float(srcO.x) + 0.5f + tx * c - ty * s - e / 2.0f;
        const float y0 = float(srcO.y) + 0.5f + tx * s + ty * c - e / 2.0f;
        const int32_t fx = floatToFix(x0), fy = floatToFix(y0);
        return {fx, fy, fx + side, fy + side};
    }
};

// Area-averaged rotation over the checker: bands of rows on the work threads, each row's squares
// averaged together.
void rotationSmoothMix(TPaper &paper, TMTC &dst, const TMTC &src, const sBox &box,
                       const sPos &srcO, bool mirror)
{
    sBox b = box;
    if (!dst.isEnable() || !src.isEnable() || !boxClipToSize(b, dst.FPSZ()))
        return;
    const SmoothMixMapping m(paper, dst, srcO, mirror);
    // A side that comes to zero in fixed point leaves no area to average, so nothing is drawn.
    if (m.side <= 0)
        return;
    paper.rotScaler().reset(&src, &dst);
    const CAreaAverager averager(src);
    const uint32_t back = viewBackColor(paper);
    const bool pattern = paper.bVisBGPat;
    parallelRanges(b.h, 8, [&](int32_t begin, int32_t end) {
        // Each band has its own buffers, so the threads share none. The flags are a plain array
        // because averageRow needs a bool pointer, which a vector of bool cannot give.
        std::vector<sRect> squares(size_t(b.w));
        const std::unique_ptr<bool[]> inside(new bool[size_t(b.w)]);
        for (int32_t j = b.y + begin; j < b.y + end; ++j) {
            const float ty = m.rowY(j);
            for (int32_t i = 0; i < b.w; ++i)
                squares[size_t(i)] = m.square(b.x + i, ty);
            sBGRA *d = dst.seek32(b.x, j);
            averager.averageRow(&d->all, squares.data(), b.w, inside.get());
            for (int32_t i = 0; i < b.w; ++i) {
                // A square that the averager reports as not inside gets the back colour; the
                // others still carry alpha and go over the background.
                if (!inside[i])
                    d[i].all = back;
                else
                    mixCheckerPixel(&d[i], b.x + i, j, pattern);
            }
        }
    });
}

} // namespace

void rotationSmoothMixByPixel(TPaper &paper, TMTC &dst, const TMTC &src, const sBox &box,
                              const sPos &srcO, bool mirror)
{
    sBox b = box;
    if (!dst.isEnable() || !src.isEnable() || !boxClipToSize(b, dst.FPSZ()))
        return;
    const SmoothMixMapping m(paper, dst, srcO, mirror);
    if (m.side <= 0)
        return;
    // One scaler serves all pixels in turn, so this form stays on the calling thread. It uses the
    // same mapping as rotationSmoothMix.
    CScaleImageTMTC &scaler = paper.rotScaler();
    scaler.reset(&src, &dst);
    const uint32_t back = viewBackColor(paper);
    const bool pattern = paper.bVisBGPat;
    for (int32_t j = b.y; j < b.y + b.h; ++j) {
        const float ty = m.rowY(j);
        sBGRA *d = dst.seek32(b.x, j);
        for (int32_t i = 0; i < b.w; ++i) {
            sRect r = m.square(b.x + i, ty);
            // A false result means that the square gave no source pixels, and the back colour is
            // written instead.
            if (!scaler.calcSrcRect(reinterpret_cast<uint8_t *>(d + i), r)) {
                d[i].all = back;
                continue;
            }
            mixCheckerPixel(&d[i], b.x + i, j, pattern);
        }
    }
}

void stretchZoomRot2(TPaper &paper, TMTC &dst, const TMTC &src, uint32_t ocol, float zoom,
                     float rot, const sBox &bx, const sPos &srcO)
{
    stretchZoom(paper, dst, src, ocol, zoom, rot, bx, srcO, eSmoothEnd::plain);
}

void stretchZoomRotRev2(TPaper &paper, TMTC &dst, const TMTC &src, uint32_t ocol, float zoom,
                        float rot, const sBox &bx, const sPos &srcO)
{
    stretchZoom(paper, dst, src, ocol, zoom, rot, bx, srcO, eSmoothEnd::mirror);
}

void stretchZoomRotMix2(TPaper &paper, TMTC &dst, const TMTC &src, uint32_t ocol, float zoom,
                        float rot, const sBox &bx, const sPos &srcO)
{
    stretchZoom(paper, dst, src, ocol, zoom, rot, bx, srcO, eSmoothEnd::mix);
}

void stretchZoomRotRevMix2(TPaper &paper, TMTC &dst, const TMTC &src, uint32_t ocol, float zoom,
                           float rot, const sBox &bx, const sPos &srcO)
{
    stretchZoom(paper, dst, src, ocol, zoom, rot, bx, srcO, eSmoothEnd::mixMirror);
}

void bltRotationMix(TPaper &paper, TMTC &dst, const TMTC &src, const sBox &box, const sPos &srcO)
{
    rotationMix(paper, dst, src, box, srcO, false);
}

void bltReverseMix(TPaper &paper, TMTC &dst, const TMTC &src, const sBox &box, const sPos &srcO)
{
    rotationMix(paper, dst, src, box, srcO, true);
}

// Takes no zoom: the mapping reads it from the paper, so src must be the cache image whenever
// getUseZoomCacheIndex names one, and srcO must be in that image's coordinates.
void bltRotationSmoothMix(TPaper &paper, TMTC &dst, const TMTC &src, const sBox &box,
                          const sPos &srcO)
{
    rotationSmoothMix(paper, dst, src, box, srcO, false);
}

void bltReverseSmoothMix(TPaper &paper, TMTC &dst, const TMTC &src, const sBox &box,
                         const sPos &srcO)
{
    rotationSmoothMix(paper, dst, src, box, srcO, true);
}
