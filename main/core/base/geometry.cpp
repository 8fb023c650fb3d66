/*
 * Converts between the position, size, rectangle and box records and does the integer and Single
 * arithmetic on them: clipping, union, clamping, subtraction, aspect fitting. The functions keep
 * no state, so calls may come in any order; results go out by value or through a reference
 * argument. Box clipping and box union switch to the rectangle form, work there and switch back.
 * Integer and Single clipping share one template, and the conversions from Single to integer share
 * one saturating cast. Coordinate sums are mostly plain 32-bit, so callers must keep origin plus
 * size within int32_t.
 */
#include "core/base/geometry.h"

#include "core/base/numeric.h"

#include <algorithm>
#include <cmath>

namespace {

// Floor or ceiling of a floating value as an Integer, saturated so that no value is undefined.
int32_t toInt32Saturated(long double v)
{
    // NaN fails both range tests below and would reach the cast, which is undefined for it.
    if (std::isnan(v))
        return 0;
    if (v <= -2147483648.0L)
        return INT32_MIN;
    if (v >= 2147483647.0L)
        return INT32_MAX;
    return int32_t(v);
}

} // namespace

void boxNormalize(sBox &box)
{
    if (box.w < 0) {
        box.x += box.w;
        box.w = -box.w;
    }
    if (box.h < 0) {
        box.y += box.h;
        box.h = -box.h;
    }
}

void boxFromPoints(sBox &box, const sPos &p1, const sPos &p2)
{
    // The size may be negative here until boxNormalize runs: (5, 5) to (2, 9) gives (5, 5, -3, 4),
    // then (2, 5, 3, 4). The pixel of the larger coordinate stays outside, as no 1 is added.
    box = {p1.x, p1.y, p2.x - p1.x, p2.y - p1.y};
    boxNormalize(box);
}

sBox boxFromPosSize(const sPos &pos, const sSize &size)
{
    return {pos.x, pos.y, size.x, size.y};
}

sRect rectFromSize(const sSize &size)
{
    return {0, 0, size.x, size.y};
}

QRect tRectFromSize(const sSize &size)
{
    return QRect(0, 0, size.x, size.y);
}

sBox boxFromSize(const sSize &size)
{
    return {0, 0, size.x, size.y};
}

sRect boxToRect(const sBox &box)
{
    return {box.x, box.y, box.x + box.w, box.y + box.h};
}

QRect boxToTRect(const sBox &box)
{
    return QRect(box.x, box.y, box.w, box.h);
}

sBox rectToBox(const sRect &rect)
{
    return {rect.x0, rect.y0, rect.x1 - rect.x0, rect.y1 - rect.y0};
}

sBox tRectToBox(const QRect &rect)
{
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

sRect tRectToRect(const QRect &rect)
{
    // Built from x + width because QRect::right() is the last column inside, one less than the
    // exclusive edge kept in sRect.
    return {rect.x(), rect.y(), rect.x() + rect.width(), rect.y() + rect.height()};
}

QRect rectToTRect(const sRect &rect)
{
    return QRect(rect.x0, rect.y0, rect.x1 - rect.x0, rect.y1 - rect.y0);
}

sSize rectSize(const sRect &rect)
{
    return {rect.x1 - rect.x0, rect.y1 - rect.y0};
}

sFRect boxToFRect(const sBox &box)
{
    return {float(box.x), float(box.y), float(box.x + box.w), float(box.y + box.h)};
}

sRect fRectToRect(const sFRect &rect)
{
    // Rounding outwards keeps partly covered pixels: (0.2, 0.2, 1.1, 1.1) becomes (0, 0, 2, 2).
    return {toInt32Saturated(std::floor((long double)rect.x0)),
            toInt32Saturated(std::floor((long double)rect.y0)),
            toInt32Saturated(std::ceil((long double)rect.x1)),
            toInt32Saturated(std::ceil((long double)rect.y1))};
}

sBox fRectToBox(const sFRect &rect)
{
    return rectToBox(fRectToRect(rect));
}

void fRectFromPoints(sFRect &rect, const sFPos &p0, const sFPos &p1)
{
    rect.x0 = std::min(p0.x, p1.x);
    rect.x1 = std::max(p0.x, p1.x) + 1.0f;
    rect.y0 = std::min(p0.y, p1.y);
    rect.y1 = std::max(p0.y, p1.y) + 1.0f;
}

sRect rectFromPosSize(const sPos &pos, const sSize &size)
{
    return {pos.x, pos.y, pos.x + size.x, pos.y + size.y};
}

void rectClear(sRect &rect)
{
    rect = {};
}

namespace {

// One intersection routine for both rectangle kinds: each edge is either pulled in or found to
// lie outside the other rectangle, in the order x0, x1, y0, y1.
template <class R> bool intersectInPlace(R &a, const R &b)
{
    if (a.x0 < b.x0)
        a.x0 = b.x0;
    else if (a.x0 > b.x1)
        return false;
    if (a.x1 > b.x1)
        a.x1 = b.x1;
    else if (a.x1 < b.x0)
        return false;
    if (a.y0 < b.y0)
        a.y0 = b.y0;
    else if (a.y0 > b.y1)
        return false;
    if (a.y1 > b.y1)
        a.y1 = b.y1;
    else if (a.y1 < b.y0)
        return false;
    // Rectangles that only touch pass all the early exits and are caught here: (4, 0, 8, 4)
    // against (0, 0, 4, 4) is cut to x0 = x1 = 4, which is empty.
    return a.x0 < a.x1 && a.y0 < a.y1;
}

} // namespace

bool rectIntersect(sRect &a, const sRect &b)
{
    return intersectInPlace(a, b);
}

bool fRectIntersect(sFRect &a, const sFRect &b)
{
    return intersectInPlace(a, b);
}

bool rectClipToSize(sRect &rect, const sSize &size)
{
    return rectIntersect(rect, rectFromSize(size));
}

bool boxClipToRect(sBox &box, const sRect &rect)
{
    sRect r = boxToRect(box);
    const bool result = rectIntersect(r, rect);
    // Written back on false too, so the old box is lost: (0, 0, 4, 4) against the rectangle (6, 0,
    // 9, 4) ends as (6, 0, -2, 4).
    box = rectToBox(r);
    return result;
}

bool boxClipToSize(sBox &box, const sSize &size)
{
    return boxClipToRect(box, rectFromSize(size));
}

bool boxIntersect(sBox &box, const sBox &other)
{
    return boxClipToRect(box, boxToRect(other));
}

void boxDeflate(sBox &box, int32_t n)
{
    box.x += n;
    box.y += n;
    // Both sides give up n, hence twice n. Nothing stops at zero: a width of 4 deflated by 3
    // becomes -2.
    box.w -= 2 * n;
    box.h -= 2 * n;
}

void rectDeflate(sRect &rect, int32_t n)
{
    rect.x0 += n;
    rect.y0 += n;
    rect.x1 -= n;
    rect.y1 -= n;
}

void rectInflate(sRect &rect, int32_t n)
{
    rectDeflate(rect, -n);
}

void rectOffset(sRect &rect, int32_t dx, int32_t dy)
{
    rect.x0 += dx;
    rect.x1 += dx;
    rect.y0 += dy;
    rect.y1 += dy;
}

void boxOffset(sBox &box, int32_t dx, int32_t dy)
{
    box.x += dx;
    box.y += dy;
}

void rectAddPoint(sRect &rect, int32_t x, int32_t y)
{
    if (x < rect.x0)
        rect.x0 = x;
    else if (x >= rect.x1)
        rect.x1 = x + 1;
    if (y < rect.y0)
        rect.y0 = y;
    else if (y >= rect.y1)
        rect.y1 = y + 1;
}

void rectAddRect(sRect &rect, const sRect &other)
{
    rectAddPoint(rect, other.x0, other.y0);
    // The edges of other are exclusive while rectAddPoint takes pixels, so its last column is x1 -
    // 1.
    rectAddPoint(rect, other.x1 - 1, other.y0);
    rectAddPoint(rect, other.x0, other.y1 - 1);
    rectAddPoint(rect, other.x1 - 1, other.y1 - 1);
}

void rectUnion(sRect &a, const sRect &b)
{
    a.x0 = std::min(a.x0, b.x0);
    a.y0 = std::min(a.y0, b.y0);
    a.x1 = std::max(a.x1, b.x1);
    a.y1 = std::max(a.y1, b.y1);
}

void rectUnionMinMax(sRect &a, const sRect &b)
{
    rectUnion(a, b);
}

void boxUnion(sBox &a, const sBox &b)
{
    sRect r = boxToRect(a);
    rectAddRect(r, boxToRect(b));
    a = rectToBox(r);
}

bool rectContainsPoint(const sRect &rect, const sPos &p)
{
    return rect.x0 <= p.x && p.x < rect.x1 && rect.y0 <= p.y && p.y < rect.y1;
}

bool boxContainsPoint(const sBox &box, const sPos &p)
{
    return box.x <= p.x && p.x < box.x + box.w && box.y <= p.y && p.y < box.y + box.h;
}

bool sizeContains(const sSize &a, const sSize &b)
{
    return a.x >= b.x && a.y >= b.y;
}

bool boxInsideSize(const sBox &box, const sSize &size)
{
    return box.x >= 0 && box.y >= 0 && box.x + box.w <= size.x && box.y + box.h <= size.y;
}

void posClampToBox(sPos &p, const sBox &box)
{
    p.x = box.w <= 0 ? box.x : clampInt(p.x, box.x, box.x + box.w - 1);
    p.y = box.h <= 0 ? box.y : clampInt(p.y, box.y, box.y + box.h - 1);
}

bool boxMoveInside(sBox &box, const sBox &container)
{
    if (box.w > container.w || box.h > container.h)
        return false;
    sPos p = box.pos();
    // The clamp range is the slack between the sizes, and its far end is exclusive. A 4 wide box
    // at x = 8 in a container from 0 to 10 has slack 6, so x becomes 5; with no slack it takes the
    // container's x.
    posClampToBox(p, {container.x, container.y, container.w - box.w, container.h - box.h});
    box.x = p.x;
    box.y = p.y;
    return true;
}

void posClampToSize(sPos &p, const sSize &size)
{
    p.x = clampInt(p.x, 0, size.x - 1);
    p.y = clampInt(p.y, 0, size.y - 1);
}

void posClampToSizeIncl(sPos &p, const sSize &size)
{
    p.x = clampInt(p.x, 0, size.x);
    p.y = clampInt(p.y, 0, size.y);
}

int32_t rectSubtract(const sRect &outer, const sRect &inner, std::array<sRect, 4> &out)
{
    const sRect &b = outer;
    // Must come before the intersection, which is also false for an empty outer and would then
    // report it as one piece.
    if (b.x0 >= b.x1 || b.y0 >= b.y1)
        return 0;
    // Clipping the hole to the outer rectangle keeps every piece inside the outer one.
    sRect a = inner;
    if (!rectIntersect(a, b)) {
        out[0] = b;
        return 1;
    }
    // The top and bottom bands take the full width and the side parts only the rows of the hole,
    // so no pixel is given twice. Outer (0, 0, 10, 10) with hole (3, 2, 6, 5) gives (0, 0, 10, 2),
    // (0, 2, 3, 5), (6, 2, 10, 5) and (0, 5, 10, 10). Entries of out past the count are left as
    // they were.
    int32_t n = 0;
    if (b.y0 < a.y0)
        out[n++] = {b.x0, b.y0, b.x1, a.y0};
    if (b.x0 < a.x0)
        out[n++] = {b.x0, a.y0, a.x0, a.y1};
    if (a.x1 < b.x1)
        out[n++] = {a.x1, a.y0, b.x1, a.y1};
    if (a.y1 < b.y1)
        out[n++] = {b.x0, a.y1, b.x1, b.y1};
    return n;
}

int64_t rectGapSq(const sRect &a, const sRect &b)
{
    // An axis on which the rectangles overlap or touch stays 0. (0, 0, 2, 2) and (5, 6, 8, 8) give
    // 3 and 4, so 25.
    int64_t dx = 0, dy = 0;
    if (b.x1 < a.x0)
        dx = int64_t(a.x0) - b.x1;
    else if (a.x1 < b.x0)
        dx = int64_t(b.x0) - a.x1;
    if (b.y1 < a.y0)
        dy = int64_t(a.y0) - b.y1;
    else if (a.y1 < b.y0)
        dy = int64_t(b.y0) - a.y1;
    return dx * dx + dy * dy;
}

int64_t rectArea(const sRect &rect)
{
    return (int64_t(rect.x1) - rect.x0) * (int64_t(rect.y1) - rect.y0);
}

bool boxFitAspect(sBox &box, const sSize &outer, const sSize &inner)
{
    // Without a ratio to compare there is no aspect to keep: the whole outer box.
    if (inner.y == 0 || outer.y == 0) {
        box = {0, 0, outer.x, outer.y};
        return true;
    }
    // The ratios are Single variables: the quotient is rounded to Single before comparing.
    const float ratioIn = float((long double)inner.x / inner.y);
    const float ratioOut = float((long double)outer.x / outer.y);
    // A zero-wide inner size is "wider" only than a negative outer ratio, and that branch would
    // divide by its width.
    if (inner.x == 0 && ratioIn > ratioOut) {
        box = {0, 0, outer.x, outer.y};
        return true;
    }
    if (ratioIn == ratioOut) {
        box = {0, 0, outer.x, outer.y};
    } else if (ratioIn > ratioOut) {
        // Inner is relatively wider, so the width fills outer and the height follows: 400 x 100 in
        // 200 x 200 gives h = 50 and the box (0, 75, 200, 50). The product is 64-bit because two
        // sizes can exceed 32 bits; the minimum of 1 keeps 1000 x 1 in 100 x 100 from vanishing.
        const int32_t h = std::max<int32_t>(1, int32_t(int64_t(inner.y) * outer.x / inner.x));
        box = {0, (outer.y - h) / 2, outer.x, h};
    } else {
        const int32_t w = std::max<int32_t>(1, int32_t(int64_t(inner.x) * outer.y / inner.y));
        box = {(outer.x - w) / 2, 0, w, outer.y};
    }
    return true;
}

bool boxCenterOrFit(sBox &box, const sSize &outer, const sSize &inner)
{
    // An inner size that fits is not enlarged: 50 x 50 in 100 x 80 gives (25, 15, 50, 50), where
    // boxFitAspect would give (10, 0, 80, 80).
    if (sizeContains(outer, inner)) {
        box = {(outer.x - inner.x) / 2, (outer.y - inner.y) / 2, inner.x, inner.y};
        return true;
    }
    return boxFitAspect(box, outer, inner);
}

sFPos posToFPos(const sPos &p)
{
    return {float(p.x), float(p.y)};
}

sPos fPosToPos(const sFPos &p)
{
    // 0.01 pulls values a hair below an integer (from Single rounding) up to it.
    return {toInt32Saturated(std::floor((long double)p.x + 0.01L)),
            toInt32Saturated(std::floor((long double)p.y + 0.01L))};
}

sFPos fxPosToFPos(const sFXPos &p)
{
    return {float(p.x / 65536.0), float(p.y / 65536.0)};
}

float vecLength(float x, float y)
{
    // Widened before squaring, since the square of a large Single such as 1e30 is beyond the
    // Single range.
    const long double lx = x, ly = y;
    return float(std::sqrt(lx * lx + ly * ly));
}

float sizeAspect(int32_t x, int32_t y)
{
    if (y == 0)
        return 32767.0f;
    return float((long double)x / y);
}

std::vector<sBox> disjointPieces(const std::vector<sBox> &boxes)
{
    // Every top and bottom becomes a cut, so within a band between neighbouring cuts a box covers
    // either all rows or none. Boxes (0, 0, 4, 4) and (2, 2, 4, 4) cut at 0, 2, 4, 6 and give (0,
    // 0, 4, 2), (0, 2, 6, 2) and (2, 4, 4, 2).
    std::vector<int32_t> edges;
    for (const sBox &b : boxes)
        edges.insert(edges.end(), {b.y, b.y + b.h});
    std::sort(edges.begin(), edges.end());
    // Repeated edges would make bands of zero height.
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::vector<sBox> out;
    std::vector<std::pair<int32_t, int32_t>> runs;
    for (size_t k = 0; k + 1 < edges.size(); ++k) {
        const int32_t y0 = edges[k], y1 = edges[k + 1];
        runs.clear();
        for (const sBox &b : boxes)
            if (b.y <= y0 && b.y + b.h >= y1)
                runs.emplace_back(b.x, b.x + b.w);
        std::sort(runs.begin(), runs.end());
        for (size_t i = 0; i < runs.size();) {
            int32_t x0 = runs[i].first, x1 = runs[i].second;
            // Sorting by left edge lets one pass join overlapping and touching runs. The maximum
            // matters for nested runs: 0 to 10 followed by 2 to 5 must still end at 10.
            for (++i; i < runs.size() && runs[i].first <= x1; ++i)
                x1 = std::max(x1, runs[i].second);
            // Drops runs from boxes without width.
            if (x1 > x0)
                out.push_back({x0, y0, x1 - x0, y1 - y0});
        }
    }
    return out;
}
