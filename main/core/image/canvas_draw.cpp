// Drawing, checkerboards, flips and turns, rotated views, reductions and stretching of the
// 32-bit canvas, and the pen-tip canvas.
#include "core/image/canvas_draw.h"

#include "core/base/numeric.h"
#include "core/image/channel.h"
#include "core/tiles/work_threads.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {
// Draws lines, frames, discs and checkerboards on the canvas, flips, turns and rescales it, and
// copies the patch of canvas under a pen tip. The two float line methods share lineWalk and
// walkLine, and both circle methods share walkDisc, each passing a lambda that puts the pixel.
// exDrawCircle writes through the file-wide gCanvasPut, or gives whole runs to gCanvasPutRow while
// the row version belongs to the installed put. Rotated views and FilterSmallen spread their rows
// over work threads, which works because each row depends on the source alone. CPenTC::init sets
// the tip's box and fraction before capture and getOffset use them.
void defaultCanvasPut(TMTC &tc, int32_t x, int32_t y, uint32_t col, int32_t a)
{
    tc.setColor(x, y, col, uint32_t(a));
}

// Is not null at any time: setCanvasPutProc turns null into the default, so exDrawCircle calls it
// without a test.
fptrCanvasPut gCanvasPut = defaultCanvasPut;
// The row version of one canvas put, used only while that put is installed.
fptrCanvasPut gRowOfPut = nullptr;
// Null means that exDrawCircle puts pixel by pixel.
fptrCanvasPutRow gCanvasPutRow = nullptr;

// The pixel range trunc(c - r) .. trunc(c + r) cut to [0, limit): every put skips pixels outside
// the canvas, so the cut changes nothing visible and keeps absurd radii from looping.
bool discRange(double c, double r, int32_t limit, int32_t &lo, int32_t &hi)
{
    // With centre 10, radius 2.5 and limit 12 the range 7..12 is cut to 7..11. The cut is made in
    // double, before the conversion, so a huge radius cannot overflow int32_t. The negated
    // comparison below also turns NaN away.
    const double a = std::trunc(c - r), b = std::trunc(c + r);
    if (!(a <= b) || b < 0 || a >= limit)
        return false;
    lo = int32_t(std::max(a, 0.0));
    hi = int32_t(std::min(b, double(limit - 1)));
    return true;
}

inline int64_t sq(int64_t x, int64_t y)
{
    // Works in 64 bits because the coordinates are in quarter pixels and get squared.
    return x * x + y * y;
}

// One disc pixel's opacity on the quarter-pixel grid, or -1 when no corner is inside.
int32_t discOpacity(int64_t u, int64_t v, int64_t g, int32_t full, bool antialias, bool smooth)
{
    // (u, v) is the pixel's top-left corner relative to the centre in quarter pixels, so its other
    // corners lie 4 units on. g is the squared radius in the same units, and a corner exactly on
    // the circle counts as outside.
    const int inside =
        (sq(u, v) < g) + (sq(u + 4, v) < g) + (sq(u, v + 4) < g) + (sq(u + 4, v + 4) < g);
    if (inside == 0)
        return -1;
    // The fade falls from 255 at the centre to 0 at the rim. With radius 4 (g = 256) and a corner
    // at (8, 0) it is 255 - 63 = 192, which turns a full opacity of 255 into 191. The max is
    // needed because this corner may lie outside while another is inside.
    const int64_t s = smooth ? std::max<int64_t>(0, 255 - sq(u, v) * 255 / g) : 0;
    if (inside == 4)
        return int32_t(smooth ? full * s >> 8 : full);
    if (!antialias)
        return full;
    // A rim pixel is weighed by how many of its 16 quarter-pixel points lie inside: 8 of them turn
    // 255 into 127. In the smooth case the shift by 12 joins the 8 bits of the fade and the 4 of
    // the count.
    int64_t k = 0;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            k += sq(u + i, v + j) < g;
    return int32_t(smooth ? full * s * k >> 12 : full * k / 16);
}

// Walks the disc of exDrawCircle and qz11_DrawCircle, calling put(x, y, opacity).
template <class Put>
void walkDisc(const TMTC &tc, float mx, float my, float r, float alpha, bool antialias,
              bool doSmooth, Put put)
{
    int32_t x0, x1, y0, y1;
    // Written as a negation so that a NaN radius stops here together with zero and negative ones.
    if (!(r > 0) || !tc.isEnable() || !discRange(mx, r, tc.width(), x0, x1) ||
        !discRange(my, r, tc.height(), y0, y1))
        return;
    // Products of Singles by 4 are exact in double, as they were in extended precision.
    const int64_t r4 = int64_t(std::trunc(double(r) * 4));
    // A radius under a quarter pixel truncates to 0 and makes g zero.
    const int64_t g = r4 * r4;
    // The centre is cut to the quarter-pixel grid: 10.3 becomes 41 quarters, which is 10.25.
    const int64_t cx = int64_t(std::trunc(double(mx) * 4)),
                  cy = int64_t(std::trunc(double(my) * 4));
    // An opacity far outside 0..1 (from a damaged recording) must not overflow the conversion.
    const int32_t full =
        int32_t(std::clamp(std::trunc(double(alpha) * 255), -2147483648.0, 2147483647.0));
    // Discs of a radius below 3 stay flat even when smoothing is asked for.
    const bool smooth = doSmooth && r >= 3;
    if (g == 0)
        return; // no corner can be inside
    for (int32_t y = y0; y <= y1; ++y)
        for (int32_t x = x0; x <= x1; ++x) {
            const int32_t a =
                discOpacity(4 * int64_t(x) - cx, 4 * int64_t(y) - cy, g, full, antialias, smooth);
            // Drops the -1 of pixels outside, and any negative opacity that a negative alpha
            // produces; an opacity of 0 is still put.
            if (a >= 0)
                put(x, y, a);
        }
}

// The stepping shared by DrawLine and DrawALine: the major axis runs from the end with the
// smaller major coordinate.
struct LineWalk
{
    bool alongX;
    // majorStart is not above majorEnd, so the walk counts upwards; the minor pair is swapped
    // along with it and may run either way.
    float majorStart, majorEnd, minorStart, minorEnd;
    bool fromSecond; // the walk starts at (x2, y2)
};

LineWalk lineWalk(float x1, float y1, float x2, float y2)
{
    // The longer extent becomes the major axis, so that there is one step per pixel and no gaps;
    // equal extents go along y. From (0, 0) to (10, 5) the major axis is x, 0..10, and the minor
    // runs 0..5.
    if (std::fabs(x1 - x2) > std::fabs(y1 - y2)) {
        const bool second = x2 < x1;
        return second ? LineWalk{true, x2, x1, y2, y1, true}
                      : LineWalk{true, x1, x2, y1, y2, false};
    }
    const bool second = y2 <= y1;
    return second ? LineWalk{false, y2, y1, x2, x1, true} : LineWalk{false, y1, y2, x1, x2, false};
}

// Calls put(major, minor, fraction byte) for every step of the walk with minor step `step`.
template <class Put> void walkLine(const LineWalk &w, int32_t step, Put put)
{
    // The 16.16 value must fit 32 bits, so the minor coordinate has to stay between -32768 and
    // 32767 for the whole walk.
    int32_t v = int32_t(std::trunc(double(w.minorStart) * 65536));
    const int32_t m0 = int32_t(std::trunc(w.majorStart)), m1 = int32_t(std::trunc(w.majorEnd));
    // Both ends are included: majors 0 to 10 give 11 puts.
    for (int32_t m = m0; m <= m1; ++m) {
        put(m, v >> 16, (v >> 8) & 0xFF); // arithmetic shift: the floor of the 16.16 value
        v += step;
    }
}
} // namespace

fptrCanvasPut setCanvasPutProc(fptrCanvasPut proc)
{
    fptrCanvasPut old = gCanvasPut;
    gCanvasPut = proc ? proc : defaultCanvasPut;
    // Handed back so that a caller can reinstall it afterwards. The row put needs no reset here,
    // since exDrawCircle compares its owner with the installed put.
    return old;
}

void setCanvasPutRowProc(fptrCanvasPut put, fptrCanvasPutRow row)
{
    // A null row clears the owner too, so the pair is either complete or empty.
    gRowOfPut = row ? put : nullptr;
    gCanvasPutRow = row;
}

// ---- lines and frames ----------------------------------------------------------------------

void TMTC::drawLine(int32_t x0, int32_t y0, int32_t a0, int32_t x1, int32_t y1, int32_t a1,
                    uint32_t col, fptrPixelPut4core fnPut)
{
    if (!isEnable())
        return;
    // Taken in 64 bits, since the difference of two int32_t values can overflow 32.
    const int64_t dx = int64_t(x1) - x0, dy = int64_t(y1) - y0;
    const int64_t n = std::max(std::llabs(dx), std::llabs(dy));
    auto put = [&](int64_t x, int64_t y, int64_t a) {
        // Bounds are tested per pixel, not by cutting the line, so opacity and slope are the same
        // whether or not part of it lies outside.
        if (x >= 0 && y >= 0 && x < width() && y < height())
            fnPut(seek32(int32_t(x), int32_t(y)), col, uint32_t(a));
    };
    // A single point would divide by zero below; it takes the starting opacity.
    if (n == 0) {
        put(x0, y0, a0);
        return;
    }
    // Each point is worked out from the start, so no error builds up and the last one is exactly
    // (x1, y1) with a1. From (0, 0) to (4, 2) with opacity 0 to 255, step 3 puts (3, 1) at 191.
    for (int64_t e = 0; e <= n; ++e)
        put(x0 + e * dx / n, y0 + e * dy / n, a0 + (int64_t(a1) - a0) * e / n);
}

void TMTC::frameBox(const sBox &box, uint32_t colTL, uint32_t colBR, uint32_t a,
                    fptrPixelPut4core fnPut)
{
    if (box.w <= 0 || box.h <= 0)
        return;
    // r and b are the last column and row inside the box, not one past it.
    const int32_t x = box.x, y = box.y, r = box.x + box.w - 1, b = box.y + box.h - 1;
    const int32_t ai = int32_t(a);
    // One-pixel-wide and one-pixel-high boxes are single lines; the four edges below would run
    // back over themselves and blend pixels twice.
    if (box.w == 1) {
        drawLine(x, y, ai, x, b, ai, colTL, fnPut);
    } else if (box.h == 1) {
        drawLine(x, y, ai, r, y, ai, colTL, fnPut);
    } else {
        // Each border pixel once: the corners go to the edge that starts there.
        drawLine(x, y, ai, r - 1, y, ai, colTL, fnPut);
        // Each edge stops one short of the next corner. A 3 x 3 box gets four edges of 2 pixels,
        // its 8 border pixels.
        drawLine(r, y, ai, r, b - 1, ai, colBR, fnPut);
        drawLine(r, b, ai, x + 1, b, ai, colBR, fnPut);
        drawLine(x, b, ai, x, y + 1, ai, colTL, fnPut);
    }
}

void TMTC::frameBox(const sBox &box, uint32_t col, uint32_t a, fptrPixelPut4core fnPut)
{
    frameBox(box, col, col, a, fnPut);
}

void TMTC::drawBox(const sBox &box, uint32_t col, uint32_t a)
{
    frameBox(box, col, col, a, pixelPutAlpha);
}

void TMTC::drawBox(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t col, uint32_t a)
{
    drawBox(sBox{x, y, w, h}, col, a);
}

void TMTC::drawBox(const sBox &box, uint32_t colTL, uint32_t colBR, uint32_t a)
{
    frameBox(box, colTL, colBR, a, pixelPutAlpha);
}

void TMTC::drawEdge(uint32_t colTL, uint32_t colBR, uint32_t a)
{
    drawBox(sBox{0, 0, width(), height()}, colTL, colBR, a);
}

void TMTC::drawTextBox(const sBox &box, uint32_t bg, uint32_t edge, uint32_t a)
{
    sBox b = box;
    // fillBox clips b, so the frame lies on the edge of the visible part; nothing is framed when
    // nothing is left.
    if (fillBox(b, bg))
        drawBox(b, edge, a);
}

void TMTC::DrawLine(float x1, float y1, float x2, float y2, uint32_t color, bool antialias)
{
    const LineWalk w = lineWalk(x1, y1, x2, y2);
    const double dMajor = double(w.majorEnd) - w.majorStart;
    const double dMinor = double(w.minorEnd) - w.minorStart;
    // Dividing by dMajor + 1 spreads the minor change over all puts, so the last falls just short
    // of the end. From (0, 0) to (10, 5) the step is 29789, and at x = 10 the minor is 4 with
    // fraction byte 139. A zero major length means a point, with no slope.
    const int32_t step = dMajor == 0 ? 0 : int32_t(std::trunc(dMinor / (dMajor + 1) * 65536));
    walkLine(w, step, [&](int32_t major, int32_t minor, int32_t r) {
        const int32_t x = w.alongX ? major : minor, y = w.alongX ? minor : major;
        if (!antialias) {
            setColor(x, y, color, 255);
            return;
        }
        // The opacity is split between the two pixels that the exact line passes between: fraction
        // 139 gives 116 to the nearer-to-origin pixel and 139 to the next one, 255 together.
        // setColor skips whatever falls outside the canvas.
        setColor(x, y, color, uint32_t(255 - r));
        if (w.alongX)
            setColor(x, y + 1, color, uint32_t(r));
        else
            setColor(x + 1, y, color, uint32_t(r));
    });
}

void TMTC::DrawALine(float x1, float y1, float a1, float x2, float y2, float a2, uint32_t color,
                     bool antialias)
{
    const LineWalk w = lineWalk(x1, y1, x2, y2);
    const double dMajor = double(w.majorEnd) - w.majorStart;
    const double dMinor = double(w.minorEnd) - w.minorStart;
    // Stepping along y from the second end divides by dMajor, not dMajor + 1.
    const double div = !w.alongX && w.fromSecond ? dMajor : dMajor + 1;
    const int32_t step = dMajor == 0 ? 0 : int32_t(std::trunc(dMinor / div * 65536));
    // The opacities are swapped along with the ends, so a1 stays with (x1, y1) whichever way the
    // walk goes.
    const float aStart = w.fromSecond ? a2 : a1, aEnd = w.fromSecond ? a1 : a2;
    float f = aStart;
    // Spread over dMajor + 1 puts, so the last is one step short of aEnd: from 0 to 1 over majors
    // 0..3 the values are 0, 0.25, 0.5 and 0.75.
    const float df = float((double(aEnd) - aStart) / (dMajor + 1));
    walkLine(w, step, [&](int32_t major, int32_t minor, int32_t r) {
        const int32_t x = w.alongX ? major : minor, y = w.alongX ? minor : major;
        if (!antialias) {
            setColor(x, y, color, uint32_t(std::trunc(double(f) * 255)));
        } else {
            // Products of a Single and a byte are exact in double, as in extended precision.
            setColor(x, y, color, uint32_t(std::trunc(double(f) * (255 - r))));
            if (w.alongX)
                setColor(x, y + 1, color, uint32_t(std::trunc(double(f) * r)));
            else
                setColor(x + 1, y, color, uint32_t(std::trunc(double(f) * r)));
        }
        // Advances on every step, including those whose pixels setColor skips, which keeps the
        // opacity tied to the position.
        f += df;
    });
}

// ---- discs ---------------------------------------------------------------------------------

namespace {

// Gathers the puts of a disc into runs of neighbouring pixels of one row, and hands each run to
// the row put: the same puts in the same order, one call a run instead of one a pixel.
class CDiscRows
{
  public:
    CDiscRows(TMTC &tc, uint32_t col, fptrCanvasPutRow row) : m_tc(tc), m_col(col), m_row(row) {}
    // A copy would hold the same pending run and put it a second time from its own destructor.
    CDiscRows(const CDiscRows &) = delete;
    CDiscRows &operator=(const CDiscRows &) = delete;
    // Puts the last run, which no further put would end. The canvas is held by reference and must
    // still exist here.
    ~CDiscRows() { flush(); }

    void put(int32_t x, int32_t y, int32_t a)
    {
        // The run goes on only at the very next x of the same row. A gap or a new row sends off
        // what was gathered and starts again at this pixel.
        if (m_alpha.empty() || y != m_y || x != m_x + int32_t(m_alpha.size())) {
            flush();
            m_x = x;
            m_y = y;
        }
        // The row put takes opacities as bytes, so a value from an alpha above 1 is held at 255
        // instead of wrapping.
        m_alpha.push_back(uint8_t(std::clamp(a, 0, 255)));
    }

  private:
    void flush()
    {
        if (!m_alpha.empty())
            m_row(m_tc, m_x, m_y, m_col, m_alpha.data(), int32_t(m_alpha.size()));
        // Clearing keeps the vector's capacity, so later runs seldom allocate.
        m_alpha.clear();
    }

    TMTC &m_tc;
    uint32_t m_col;
    fptrCanvasPutRow m_row;
    int32_t m_x = 0, m_y = 0;
    std::vector<uint8_t> m_alpha;
};

} // namespace

void TMTC::exDrawCircle(float mx, float my, float r, uint32_t color, float alpha, bool antialias,
                        bool doSmooth)
{
    // The row version stands in for one particular put. If another has been installed since, using
    // it would bypass that put, so the pixel path is taken.
    if (gCanvasPutRow && gRowOfPut == gCanvasPut) {
        CDiscRows rows(*this, color, gCanvasPutRow);
        walkDisc(*this, mx, my, r, alpha, antialias, doSmooth,
                 [&](int32_t x, int32_t y, int32_t a) { rows.put(x, y, a); });
        return;
    }
    walkDisc(*this, mx, my, r, alpha, antialias, doSmooth,
             [&](int32_t x, int32_t y, int32_t a) { gCanvasPut(*this, x, y, color, a); });
}

void TMTC::qz11_DrawCircle(float mx, float my, float r, uint32_t color, float alpha, bool antialias,
                           bool doSmooth)
{
    // Writes straight through qz11_PixelPut, so an installed canvas put has no effect here.
    walkDisc(*this, mx, my, r, alpha, antialias, doSmooth,
             [&](int32_t x, int32_t y, int32_t a) { qz11_PixelPut(x, y, color, uint32_t(a)); });
}

// ---- checkerboards -------------------------------------------------------------------------

bool TMTC::fillCheckBoard(sBox &box, const sSize &sz, uint32_t c0, uint32_t c1)
{
    if (sz.x <= 0 || sz.y <= 0 || !isEnable() || !clipping(box))
        return false;
    for (int32_t j = 0; j < box.h; ++j) {
        sBGRA *p = seek32(box.x, box.y + j);
        // i and j count from the corner left after clipping, so the pattern begins there. With 8 x
        // 8 cells, (8, 0) is in an odd cell and gets c1, while (8, 8) is in an even one and gets
        // c0.
        const int32_t row = j / sz.y;
        for (int32_t i = 0; i < box.w; ++i)
            p[i].all = ((i / sz.x + row) & 1) ? c1 : c0;
    }
    return true;
}

bool TMTC::fillCheckBoardEx(sBox &box, const sSize &sz, uint32_t c0, uint32_t c1)
{
    if (sz.x <= 0 || sz.y <= 0 || !isEnable() || !clipping(box))
        return false;
    for (int32_t y = box.y; y < box.y + box.h; ++y) {
        sBGRA *p = seek32(box.x, y);
        // Uses canvas coordinates, so boxes filled one at a time join into one pattern. After
        // clipping they are not negative, so the division rounds down.
        const int32_t row = y / sz.y;
        for (int32_t x = box.x; x < box.x + box.w; ++x, ++p)
            p->all = ((x / sz.x + row) & 1) ? c1 : c0;
    }
    return true;
}

bool TMTC::mixInvCheckBoard(sRect &r, const sPos &cp, const sSize &sz, uint32_t c0, uint32_t c1)
{
    if (sz.x <= 0 || sz.y <= 0 || !isEnable() || !clipping(r))
        return false;
    for (int32_t y = r.y0; y < r.y1; ++y) {
        sBGRA *p = seek32(r.x0, y);
        const int32_t row = (y - cp.y) / sz.y; // truncates towards zero
        for (int32_t x = r.x0; x < r.x1; ++x, ++p) {
            // An opaque pixel hides the board completely and stays untouched.
            if (p->A == 255)
                continue;
            // The board colour is the base and the pixel goes over it, so the pixel's own alpha
            // decides how much board shows. The low bit gives the right parity for a negative sum
            // as well: -1 & 1 is 1.
            sBGRA c{.all = ((row + (x - cp.x) / sz.x) & 1) ? c1 : c0};
            pixelPutAlpha(&c, p->all, p->A);
            *p = c;
        }
    }
    return true;
}

// ---- flips and turns -----------------------------------------------------------------------

bool TMTC::flipTB(sBox &box)
{
    if (!isEnable() || !clipping(box))
        return false;
    std::vector<sBGRA> tmp(size_t(box.w));
    const size_t bytes = size_t(box.w) * 4;
    // Half the height is enough because each step swaps a pair of rows; the middle row of an odd
    // height stays where it is.
    for (int32_t j = 0; j < box.h / 2; ++j) {
        sBGRA *a = seek32(box.x, box.y + j), *b = seek32(box.x, box.y + box.h - 1 - j);
        std::memcpy(tmp.data(), a, bytes);
        std::memcpy(a, b, bytes);
        std::memcpy(b, tmp.data(), bytes);
    }
    return true;
}

bool TMTC::flipLR(sBox &box)
{
    if (!isEnable() || !clipping(box))
        return false;
    forBoxRows(box, [&](sBGRA *p) { std::reverse(p, p + box.w); });
    return true;
}

bool TMTC::rot180(sBox &box)
{
    if (!isEnable() || !clipping(box))
        return false;
    // Swapping a row with its opposite while reversing both does the two flips in one pass.
    for (int32_t j = 0; j < box.h / 2; ++j) {
        sBGRA *a = seek32(box.x, box.y + j), *b = seek32(box.x, box.y + box.h - 1 - j);
        for (int32_t i = 0; i < box.w; ++i)
            std::swap(a[i], b[box.w - 1 - i]);
    }
    // The middle row of an odd height is its own partner and only needs reversing.
    if (box.h & 1) {
        sBGRA *m = seek32(box.x, box.y + box.h / 2);
        std::reverse(m, m + box.w);
    }
    return true;
}

bool TMTC::flipTB()
{
    sBox box{0, 0, width(), height()};
    return flipTB(box);
}

bool TMTC::flipLR()
{
    sBox box{0, 0, width(), height()};
    return flipLR(box);
}

bool TMTC::rot180()
{
    sBox box{0, 0, width(), height()};
    return rot180(box);
}

bool TMTC::FilterRotate180(TMTC &dst) const
{
    // The canvas cannot be its own destination: later reads would meet pixels already overwritten.
    if (!isEnable() || !dst.isEnable() || &dst == this)
        return false;
    const int32_t w = width(), h = height();
    // A smaller dst gets the top-left part of the turned picture; in a larger one the rest keeps
    // its old pixels.
    const int32_t cw = std::min(w, dst.width()), ch = std::min(h, dst.height());
    for (int32_t y = 0; y < ch; ++y) {
        sBGRA *d = dst.seek32(0, y);
        const sBGRA *s = seek32(0, h - 1 - y);
        for (int32_t x = 0; x < cw; ++x)
            d[x] = s[w - 1 - x];
    }
    return true;
}

bool TMTC::FilterRotateRight(TMTC &dest) const
{
    if (!isEnable() || !dest.isEnable() || &dest == this)
        return false;
    const int32_t h = height();
    // Width and height change places, so dest's width is measured against this canvas's height.
    const int32_t cw = std::min(h, dest.width()), ch = std::min(width(), dest.height());
    for (int32_t y = 0; y < ch; ++y) {
        sBGRA *d = dest.seek32(0, y);
        // The source column is fixed by y while x climbs it from the bottom: the bottom-left pixel
        // arrives at the top left.
        for (int32_t x = 0; x < cw; ++x)
            d[x] = *seek32(y, h - 1 - x);
    }
    return true;
}

bool TMTC::FilterRotateLeft(TMTC &dest) const
{
    if (!isEnable() || !dest.isEnable() || &dest == this)
        return false;
    const int32_t w = width();
    const int32_t cw = std::min(height(), dest.width()), ch = std::min(w, dest.height());
    for (int32_t y = 0; y < ch; ++y) {
        sBGRA *d = dest.seek32(0, y);
        // Here x goes down a source column, starting from the last one: the top-right pixel
        // arrives at the top left.
        for (int32_t x = 0; x < cw; ++x)
            d[x] = *seek32(w - 1 - y, x);
    }
    return true;
}

// ---- rotated and mirrored views ------------------------------------------------------------

namespace {
// The inverse mapping of a rotated view. Per row the source position is evaluated in Single
// precision and turned into 16.16; per pixel it advances by the rounded 16.16 steps.
bool rotatedView(const TMTC &src, TMTC &dest, const sPos &cp, sBox box, float rot, float zoom,
                 bool mirror)
{
    if (!src.isEnable() || !dest.isEnable() || !dest.clipping(box))
        return false;
    const float c = std::cos(rot), s = std::sin(rot);
    // The centre lies between pixels for an even size: width 100 gives 49.5. Unturned at zoom 1,
    // column 49 is half a pixel left of it and shows source column cp.x.
    const float hx = float(dest.width() / 2) - 0.5f, hy = float(dest.height() / 2) - 0.5f;
    const float zc = zoom * c, zs = zoom * s;
    // Mirroring reverses the walk along the source, so both steps change sign, matching the
    // mirrored formulas for fx and fy below.
    const int32_t stepX = int32_t(std::lrintf(zc * 65536.0f)) * (mirror ? -1 : 1);
    const int32_t stepY = int32_t(std::lrintf(zs * 65536.0f)) * (mirror ? -1 : 1);
    // Kept in 64 bits, since a side of 65536 or more no longer fits 32 once shifted by 16.
    const uint64_t limX = uint64_t(uint32_t(src.width())) << 16;
    const uint64_t limY = uint64_t(uint32_t(src.height())) << 16;
    const float ox = float(cp.x) + 0.5f, oy = float(cp.y) + 0.5f;
    // Each row is worked out from its own start: bands of rows go to the work threads.
    parallelRanges(box.h, 16, [&](int32_t begin, int32_t end) {
        for (int32_t y = box.y + begin; y < box.y + end; ++y) {
            const float dx = float(box.x) - hx, dy = float(y) - hy;
            float fx, fy;
            if (!mirror) {
                fx = ox + zoom * (c * dx - s * dy);
                fy = oy + zoom * (s * dx + c * dy);
            } else {
                fx = ox - zoom * (c * dx + s * dy);
                fy = oy + zoom * (c * dy - s * dx);
            }
            // Each row starts from the exact formula again, so the rounding of the steps adds up
            // along one row only: at most half a 65536th per pixel, or 1/32 pixel after 4096.
            int32_t X = int32_t(std::lrintf(fx * 65536.0f));
            int32_t Y = int32_t(std::lrintf(fy * 65536.0f));
            sBGRA *d = dest.seek32(box.x, y);
            // The upper 16 bits pick the source pixel, with no blending of neighbours.
            for (int32_t i = 0; i < box.w; ++i, X += stepX, Y += stepY) {
                // Taken as unsigned, a negative coordinate is as far outside as a large one.
                if (uint32_t(X) >= limX || uint32_t(Y) >= limY)
                    d[i].all = gViewBackColor;
                else
                    d[i] = *src.seek32(int32_t(uint32_t(X) >> 16),
                                       int32_t(uint32_t(Y) >> 16));
            }
        }
    });
    return true;
}
} // namespace

bool TMTC::BltRotationPart(TMTC &dest, const sPos &cp, sBox box, float rot, float zoom) const
{
    return rotatedView(*this, dest, cp, box, rot, zoom, false);
}

bool TMTC::BltReversePart(TMTC &dest, const sPos &cp, sBox box, float rot, float zoom) const
{
    return rotatedView(*this, dest, cp, box, rot, zoom, true);
}

bool TMTC::BltRotation(TMTC &dest, const sPos &cp, float rot, float zoom) const
{
    return BltRotationPart(dest, cp, {0, 0, dest.width(), dest.height()}, rot, zoom);
}

bool TMTC::BltReverse(TMTC &dest, const sPos &cp, float rot, float zoom) const
{
    return BltReversePart(dest, cp, {0, 0, dest.width(), dest.height()}, rot, zoom);
}

// ---- reductions and stretching -------------------------------------------------------------

void TMTC::FilterSmallenHQ(TMTC &dest) const
{
    if (!isEnable() || !dest.isEnable() || &dest == this)
        return;
    // Source pixels per destination pixel in 1/1024 units: 1000 columns onto 300 give 3413. The
    // samples lie a quarter of that apart, so destination column 1 reads source columns 3, 4, 4
    // and 5.
    const int64_t kx = int64_t(width()) * 1024 / dest.width();
    const int64_t ky = int64_t(height()) * 1024 / dest.height();
    // The four sample columns of every destination column are the same on every row, and the
    // four sample rows the same along a row: worked out once, each of the sixteen samples of a
    // pixel is a load. The sums are those of the sample walk.
    std::vector<int32_t> columns;
    // Without memory for the table the slower walk gives the same picture, so the caller notices
    // nothing.
    try {
        columns.resize(size_t(dest.width()) * 4);
    } catch (const std::bad_alloc &) {
        FilterSmallenHQByPixel(dest);
        return;
    }
    for (int32_t x = 0; x < dest.width(); ++x)
        for (int i = 0; i < 4; ++i)
            columns[size_t(x) * 4 + size_t(i)] =
                clampInt(int32_t((kx * x + (kx / 4) * i) >> 10), 0, width() - 1);
    for (int32_t y = 0; y < dest.height(); ++y) {
        const sBGRA *rows[4];
        for (int j = 0; j < 4; ++j)
            rows[j] = seek32(0, clampInt(int32_t((ky * y + (ky / 4) * j) >> 10), 0, height() - 1));
        sBGRA *d = dest.seek32(0, y);
        for (int32_t x = 0; x < dest.width(); ++x) {
            const int32_t *at = &columns[size_t(x) * 4];
            // Sixteen bytes add up to at most 4080, so the shift by 4 gives an average that fits a
            // byte, rounded down. Each channel is averaged by itself; colour is not weighted by
            // alpha.
            uint32_t sum[4] = {0, 0, 0, 0};
            for (const sBGRA *row : rows) {
                for (int i = 0; i < 4; ++i) {
                    const sBGRA p = row[at[i]];
                    sum[0] += p.B, sum[1] += p.G, sum[2] += p.R, sum[3] += p.A;
                }
            }
            d[x] = sBGRA{{uint8_t(sum[0] >> 4), uint8_t(sum[1] >> 4), uint8_t(sum[2] >> 4),
                          uint8_t(sum[3] >> 4)}};
        }
    }
}

void TMTC::FilterSmallenHQByPixel(TMTC &dest) const
{
    // Allocates no table, which makes it usable as the fallback. Its sample formulas must stay
    // equal to those of FilterSmallenHQ, or the result would depend on the memory available.
    if (!isEnable() || !dest.isEnable() || &dest == this)
        return;
    const int64_t kx = int64_t(width()) * 1024 / dest.width();
    const int64_t ky = int64_t(height()) * 1024 / dest.height();
    for (int32_t y = 0; y < dest.height(); ++y) {
        sBGRA *d = dest.seek32(0, y);
        for (int32_t x = 0; x < dest.width(); ++x) {
            uint32_t sum[4] = {0, 0, 0, 0};
            for (int j = 0; j < 4; ++j) {
                const int32_t sy =
                    clampInt(int32_t((ky * y + (ky / 4) * j) >> 10), 0, height() - 1);
                for (int i = 0; i < 4; ++i) {
                    const int32_t sx =
                        clampInt(int32_t((kx * x + (kx / 4) * i) >> 10), 0, width() - 1);
                    const sBGRA p = *seek32(sx, sy);
                    sum[0] += p.B, sum[1] += p.G, sum[2] += p.R, sum[3] += p.A;
                }
            }
            d[x] = sBGRA{{uint8_t(sum[0] >> 4), uint8_t(sum[1] >> 4), uint8_t(sum[2] >> 4),
                          uint8_t(sum[3] >> 4)}};
        }
    }
}

namespace {
void smallenRect(const TMTC &src, TMTC &dest, const sRect &r)
{
    const int64_t kx = int64_t(src.width()) * 1024 / dest.width();
    const int64_t ky = int64_t(src.height()) * 1024 / dest.height();
    // Whole source pixels per destination pixel. With 1000 columns onto 300, nx is 3 and four
    // columns are read, so neighbouring results share some of them; with a destination wider than
    // the source, nx is 0 and one column is read.
    const int32_t nx = src.width() / dest.width(), ny = src.height() / dest.height();
    const uint32_t count = uint32_t(nx + 1) * uint32_t(ny + 1);
    const auto rows = [&](int32_t ya, int32_t yb) {
        for (int32_t y = ya; y < yb; ++y) {
            sBGRA *d = dest.seek32(0, y);
            const int32_t y0 = int32_t((ky * y) >> 10);
            for (int32_t x = r.x0; x < r.x1; ++x) {
                const int32_t x0 = int32_t((kx * x) >> 10);
                // The number of samples grows with the reduction, so the sums are 64-bit.
                uint64_t sum[4] = {0, 0, 0, 0};
                for (int32_t j = 0; j <= ny; ++j) {
                    // Past the last row or column the edge pixel is read again, so the divisor
                    // stays count everywhere.
                    const int32_t sy = clampInt(y0 + j, 0, src.height() - 1);
                    for (int32_t i = 0; i <= nx; ++i) {
                        const sBGRA p = *src.seek32(clampInt(x0 + i, 0, src.width() - 1), sy);
                        sum[0] += p.B, sum[1] += p.G, sum[2] += p.R, sum[3] += p.A;
                    }
                }
                d[x] = sBGRA{{uint8_t(sum[0] / count), uint8_t(sum[1] / count),
                              uint8_t(sum[2] / count), uint8_t(sum[3] / count)}};
            }
        }
    };
    // Every row reads the source alone: the rows go to the work threads in runs of some 64 K
    // samples (the navigator is made again after every change of the view).
    const int64_t perRow = int64_t(std::max(1, r.x1 - r.x0)) * count;
    // A part 100 pixels wide with 16 samples each costs 1600 a row, so a run is 40 rows. A very
    // costly row still gets a run of one.
    const int32_t grain = int32_t(std::clamp<int64_t>(65536 / perRow, 1, INT32_MAX));
    // parallelRanges counts from 0, so the first row of r is added back.
    parallelRanges(r.y1 - r.y0, grain, [&](int32_t a, int32_t b) { rows(r.y0 + a, r.y0 + b); });
}
} // namespace

void TMTC::FilterSmallen(TMTC &dest) const
{
    if (isEnable() && dest.isEnable() && &dest != this)
        smallenRect(*this, dest, {0, 0, dest.width(), dest.height()});
}

bool TMTC::FilterSmallenPart(TMTC &dest, int32_t dx, int32_t dy, int32_t dw, int32_t dh) const
{
    sRect r{dx, dy, dx + dw, dy + dh};
    if (!isEnable() || !dest.isEnable() || &dest == this || !dest.clipping(r))
        return false;
    // The scale comes from the full size of dest, not from the part, so a part redrawn alone
    // matches the same area of a full FilterSmallen.
    smallenRect(*this, dest, r);
    return true;
}

bool TMTC::stretchImage(const TMTC &srcTC, const sBox &dbx, const sBox &sbx)
{
    sBox d = dbx, s = sbx;
    // Each box is clipped on its own and the steps come from what is left, so cutting just one of
    // them changes the scale.
    if (!isEnable() || !srcTC.isEnable() || !clipping(d) || !srcTC.clipping(s) || &srcTC == this)
        return false;
    // Source pixels per destination pixel in 16.16: three columns onto six step by a half and read
    // 0, 0, 1, 1, 2, 2.
    const int64_t stepX = fixDiv(s.w, d.w), stepY = fixDiv(s.h, d.h);
    const int64_t endX = int64_t(s.x + s.w) << 16, endY = int64_t(s.y + s.h) << 16;
    int64_t fy = int64_t(s.y) << 16;
    int32_t j = 0;
    // Stops at the end of the source box as well, so a step that is slightly too large cannot read
    // beyond it.
    for (; j < d.h && fy < endY; ++j, fy += stepY) {
        sBGRA *dp = seek32(d.x, d.y + j);
        // The row is taken from column 0 because fx already includes s.x.
        const sBGRA *sp = srcTC.seek32(0, int32_t(fy >> 16));
        int64_t fx = int64_t(s.x) << 16;
        for (int32_t i = 0; i < d.w && fx < endX; ++i, fx += stepX)
            dp[i] = sp[fx >> 16];
    }
    // Rows left over below the last row written repeat it.
    for (int32_t k = j; k < d.h && j > 0; ++k)
        std::memcpy(seek32(d.x, d.y + k), seek32(d.x, d.y + j - 1), size_t(d.w) * 4);
    return true;
}

// ---- pen-tip canvas ------------------------------------------------------------------------

void CPenTC::clear()
{
    // Only the sizes and the centre are reset; the tip image, its box and the fraction stay. With
    // iszR at zero the float getOffset refuses every positive radius.
    iszR = {};
    fszR = {};
    center = {};
}

bool CPenTC::init(const TMTC &tc, float x, float y, float r)
{
    // A radius beyond any canvas would only ask for an impossible tip image.
    if (!(r >= 0 && r <= 100000) || !std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e9f ||
        std::fabs(y) > 1e9f)
        return false;
    fszR = {r, r};
    // Leaves a margin of three pixels around the rounded-up radius: 4.2 gives 8, and so a box of
    // 17 x 17.
    const int32_t half = int32_t(std::ceil(r)) + 3;
    iszR = {half, half};
    center = {x, y};
    imgBox = {int32_t(std::trunc(x)) - half, int32_t(std::trunc(y)) - half, 2 * half + 1,
              2 * half + 1};
    // floor keeps the fraction in 0..1 for negative positions as well; x = 100.7 leaves about 0.7.
    fracOfs = {x - std::floor(x), y - std::floor(y)};
    // Must come last, since capture takes its size and place from imgBox.
    return capture(tc);
}

bool CPenTC::capture(const TMTC &tc)
{
    // The fields set by init keep their new values even when this fails.
    if (!tc.isEnable())
        return false;
    // A tip image that memory refuses stops the stroke, as any other allocation of its dabs
    // does: a dab drawn without its texture would leave a stroke that no replay draws.
    if (!Resize(imgBox.w, imgBox.h) || !isEnable())
        throw std::bad_alloc();
    // Coordinates beyond the canvas are clamped, so a tip hanging over the border sees the edge
    // pixels repeated, and every pixel of the tip image is written.
    for (int32_t j = 0; j < imgBox.h; ++j) {
        sBGRA *d = seek32(0, j);
        const sBGRA *row = tc.seek32(0, clampInt(imgBox.y + j, 0, tc.height() - 1));
        for (int32_t i = 0; i < imgBox.w; ++i)
            d[i] = row[clampInt(imgBox.x + i, 0, tc.width() - 1)];
    }
    return true;
}

bool CPenTC::getOffset(sSize &ofs, float r) const
{
    // Refuses a radius larger than the captured one, and NaN through the negation.
    if (!(std::ceil(r) <= float(iszR.x)))
        return false;
    // The distance from the edge of the tip image to where a smaller dab begins. With iszR 8,
    // radius 4.2 and fraction 0.7 it is 8 - ceil(3.5) = 4.
    const int32_t o = std::max(0, iszR.x - int32_t(std::ceil(r - fracOfs.x)));
    ofs = {o, o};
    return true;
}

bool CPenTC::getOffset(sSize &ofs, const sFXSize &fsz) const
{
    if (iszR.x < fixCeil(fsz.x) || iszR.y < fixCeil(fsz.y))
        return false;
    // The same reckoning in 16.16 with each axis on its own. The fraction is converted first so
    // that both operands have the same scale: 0.7 becomes 45875.
    ofs.x = std::max(0, iszR.x - fixCeil(fsz.x - int32_t(std::lrintf(fracOfs.x * 65536.0f))));
    ofs.y = std::max(0, iszR.y - fixCeil(fsz.y - int32_t(std::lrintf(fracOfs.y * 65536.0f))));
    return true;
}
