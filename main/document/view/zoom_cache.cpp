#include "document/view/zoom_cache.h"

#include "core/image/canvas.h"
#include "core/scale/view_render.h"
#include "core/tiles/work_threads.h"
#include "document/paper/paper.h"
#include "document/paper/paper_host.h"
#include "document/view/view_geometry.h"
#include "document/view/view_present.h"

#include <algorithm>
#include <climits>
#include <numeric>

const std::array<TFraction, 8> kZoomCacheScales = {{
    {2, 3},
    {1, 2},
    {1, 3},
    {1, 4},
    {1, 6},
    {1, 8},
    {1, 12},
    {1, 16},
}};

namespace {

int32_t scaledSide(int32_t v, const TFraction &s)
{
    return int32_t(int64_t(v) * s.Numerator / s.Denominator);
}

// floor(a / b) for b > 0.
int32_t floorDiv(int32_t a, int32_t b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The written box of a level: position trunc(v s), size trunc(n s + 0.9).
sRect writtenRect(const sBox &b, const TFraction &s)
{
    const double f = double(s.Numerator) / s.Denominator;
    const int32_t x = int32_t(b.x * f), y = int32_t(b.y * f);
    return {x, y, x + int32_t(b.w * f + 0.9), y + int32_t(b.h * f + 0.9)};
}

// The destination pixels of a halving that read a source pixel of r.
sRect halveDependants(const sRect &r)
{
    return {floorDiv(r.x0, 2), floorDiv(r.y0, 2), floorDiv(r.x1 - 1, 2) + 1,
            floorDiv(r.y1 - 1, 2) + 1};
}

// The destination pixels of a two-thirds reduction (pixel X reads 3X div 2 and the next) that
// read a source pixel of r.
sRect twoThirdsDependants(const sRect &r)
{
    const auto lo = [](int32_t a) { return -floorDiv(-2 * (a - 1), 3); }; // ceil(2(a - 1) / 3)
    const auto hi = [](int32_t b) { return floorDiv(2 * b - 1, 3) + 1; };
    return {std::max(0, lo(r.x0)), std::max(0, lo(r.y0)), hi(r.x1), hi(r.y1)};
}

// The union of the written box and the pixels that depend on the changed source: the written
// boxes alone miss a pixel at some odd edges, which then kept a stale average.
sBox refreshBox(const sRect &written, const sRect &dependants, const TMTC &cache)
{
    sRect r = written;
    if (dependants.x0 < dependants.x1 && dependants.y0 < dependants.y1)
        rectUnion(r, dependants);
    sBox b = rectToBox(r);
    if (!boxClipToSize(b, cache.FPSZ()))
        return {};
    return b;
}

bool hasPixels(const sBox &b)
{
    return b.w > 0 && b.h > 0;
}

// The two levels read from the display image (two-thirds into box23 of c23, halves into box12 of
// c12) taken together over bands of its rows, so that each band is read from memory once for
// both. Every destination row reads the source alone: the bands give the pixels one pass gives.
void reduceFromDisplay(TMTC &c23, TMTC &c12, const TMTC &src, const sBox &box23,
                       const sBox &box12, bool weighted, uint32_t back)
{
    // A band's source rows fit the processor's caches with room for the destination rows; each
    // work thread takes some of every band.
    const int32_t band = 48 * std::max(1, workThreads());
    // The source rows [s0, s1) of a band: two-thirds row y reads from row 3y div 2, halving row
    // y from row 2y.
    const auto twoThirdsRow = [](int32_t s) { return (2 * s + 2) / 3; }; // the first with 3y div 2 >= s
    const int32_t first = std::min(hasPixels(box23) ? 3 * box23.y / 2 : INT32_MAX,
                                   hasPixels(box12) ? 2 * box12.y : INT32_MAX);
    const int32_t last = std::max(hasPixels(box23) ? 3 * (box23.y + box23.h) / 2 + 2 : 0,
                                  hasPixels(box12) ? 2 * (box12.y + box12.h) : 0);
    for (int32_t s0 = first; s0 < last; s0 += band) {
        const int32_t s1 = s0 + band;
        if (hasPixels(box23)) {
            const int32_t y0 = std::max(box23.y, s0 == first ? box23.y : twoThirdsRow(s0));
            const int32_t y1 = std::min(box23.y + box23.h, twoThirdsRow(s1));
            if (y0 < y1)
                cacheTwoThirds(c23, src, {box23.x, y0, box23.w, y1 - y0}, weighted, back);
        }
        if (hasPixels(box12)) {
            const int32_t y0 = std::max(box12.y, s0 == first ? box12.y : s0 / 2);
            const int32_t y1 = std::min(box12.y + box12.h, s1 / 2);
            if (y0 < y1)
                cacheHalve(c12, src, {box12.x, y0, box12.w, y1 - y0}, weighted, back);
        }
    }
}

} // namespace

sSize zoomCacheSize(int32_t i, int32_t w, int32_t h)
{
    const TFraction &s = kZoomCacheScales[size_t(i)];
    return {scaledSide(w, s), scaledSide(h, s)};
}

void resizeZoomCache(TPaper &paper, int32_t w, int32_t h)
{
    for (int32_t i = 0; i < TPaper::kZoomCacheCount; ++i) {
        const auto [cw, ch] = zoomCacheSize(i, w, h);
        TMTC &cache = paper.zoomCache(i);
        if (cw <= 0 || ch <= 0)
            cache.freeMembers();
        else
            cache.Resize(cw, ch);
    }
}

void clearZoomCache(TPaper &paper, const std::function<void()> &pulse)
{
    for (int32_t i = 0; i < TPaper::kZoomCacheCount; ++i) {
        TMTC &cache = paper.zoomCache(i);
        if (!cache.isEnable())
            continue;
        if (!pulse) {
            cache.PixelFill(0xFFFFFFFF);
            continue;
        }
        // The larger levels of a large paper are hundreds of megabytes touched for the first
        // time: filled a band at a time.
        cache.PixelFill(0xFFFFFFFF, pulse);
        pulse();
    }
}

void updateZoomCache(TPaper &paper)
{
    updateZoomCache(paper, boxFromSize(paper.vram().FPSZ()));
}

void updateZoomCache(TPaper &paper, const sBox &srcBox)
{
    updateZoomCache(paper, srcBox, paper.vram());
}

namespace {

// The refreshed box of every level for a change of box (clipped to the source): written boxes
// and the pixels that depend on the change, each level after the one it reads.
std::array<sBox, TPaper::kZoomCacheCount> refreshBoxes(TPaper &paper, const sBox &box)
{
    const sRect changed = boxToRect(box);
    std::array<sBox, TPaper::kZoomCacheCount> boxes{};
    std::array<sRect, TPaper::kZoomCacheCount> done{};
    for (int32_t i = 0; i < TPaper::kZoomCacheCount; ++i) {
        TMTC &cache = paper.zoomCache(i);
        const TFraction &s = kZoomCacheScales[size_t(i)];
        sRect written = writtenRect(box, s);
        sRect dependants;
        if (i == 0) {
            dependants = twoThirdsDependants(changed);
        } else if (i == 1) {
            // floor(x / 2), ceil(w / 2) as written.
            written = rectFromPosSize({box.x / 2, box.y / 2}, {(box.w + 1) / 2, (box.h + 1) / 2});
            dependants = halveDependants(changed);
        } else {
            dependants = halveDependants(done[size_t(i - 2)]);
        }
        boxes[size_t(i)] = cache.isEnable() ? refreshBox(written, dependants, cache) : sBox{};
        done[size_t(i)] = boxToRect(boxes[size_t(i)]);
    }
    return boxes;
}

} // namespace

void updateZoomCache(TPaper &paper, const sBox &srcBox, const TMTC &src)
{
    sBox box = srcBox;
    if (!src.isEnable() || !boxClipToSize(box, src.FPSZ()))
        return;
    const bool weighted = !paper.bVisCanvasCol;
    const uint32_t back = viewBackColor(paper);
    // The refreshed box of each level: the next levels depend on it.
    const std::array<sBox, TPaper::kZoomCacheCount> boxes = refreshBoxes(paper, box);
    reduceFromDisplay(paper.zoomCache(0), paper.zoomCache(1), src, boxes[0], boxes[1], weighted,
                      back);
    for (int32_t i = 2; i < TPaper::kZoomCacheCount; ++i) {
        const sBox &b = boxes[size_t(i)];
        if (b.w > 0 && b.h > 0)
            cacheHalve(paper.zoomCache(i), paper.zoomCache(i - 2), b, weighted, back);
    }
}

namespace {

using TLevelBoxes = std::array<std::vector<sBox>, TPaper::kZoomCacheCount>;

// The refreshed boxes of the levels from first (even) on. Levels 0 and 1 read the display image
// src, every later one the level of twice its size. Each destination row reads the level it comes
// from alone, so a large piece goes to the threads in strips of rows (one large change would
// otherwise keep one thread per level busy while the others wait), and a round of little work
// stays on this thread: the smaller levels of a change are a few thousand pixels, less work than
// waking the threads for it.
void refreshLevels(TPaper &paper, const TMTC &src, const TLevelBoxes &refreshed, int32_t first,
                   bool weighted, uint32_t back)
{
    constexpr int64_t kStripPixels = 32768, kInlinePixels = 65536;
    const auto refresh = [&](int32_t i, const sBox &p) {
        if (i == 0)
            cacheTwoThirds(paper.zoomCache(0), src, p, weighted, back);
        else
            cacheHalve(paper.zoomCache(i), i == 1 ? src : paper.zoomCache(i - 2), p, weighted,
                       back);
    };
    for (int32_t level = first; level < TPaper::kZoomCacheCount; level += 2) {
        try {
            std::vector<std::pair<int32_t, sBox>> pieces;
            int64_t area = 0;
            for (int32_t i = level; i < level + 2; ++i)
                for (const sBox &p : disjointPieces(refreshed[size_t(i)])) {
                    const int32_t rows = int32_t(std::max<int64_t>(1, kStripPixels / p.w));
                    for (int32_t y = p.y; y < p.y + p.h; y += rows)
                        pieces.emplace_back(i, sBox{p.x, y, p.w, std::min(rows, p.y + p.h - y)});
                    area += int64_t(p.w) * p.h;
                }
            const int32_t count = int32_t(pieces.size());
            parallelRanges(count, area < kInlinePixels ? count : 1, [&](int32_t k0, int32_t k1) {
                for (int32_t k = k0; k < k1; ++k)
                    refresh(pieces[size_t(k)].first, pieces[size_t(k)].second);
            });
        } catch (const std::bad_alloc &) {
            // No room to cut the work up: each box whole on this thread (a row made twice is
            // the same row).
            for (int32_t i = level; i < level + 2; ++i)
                for (const sBox &p : refreshed[size_t(i)])
                    refresh(i, p);
        }
    }
}

} // namespace

void updateZoomCache(TPaper &paper, const std::vector<sBox> &boxes)
{
    const TMTC &src = paper.vram();
    if (!src.isEnable())
        return;
    const bool weighted = !paper.bVisCanvasCol;
    const uint32_t back = viewBackColor(paper);
    TLevelBoxes refreshed;
    for (sBox b : boxes) {
        if (!boxClipToSize(b, src.FPSZ()))
            continue;
        const std::array<sBox, TPaper::kZoomCacheCount> r = refreshBoxes(paper, b);
        for (int32_t i = 0; i < TPaper::kZoomCacheCount; ++i)
            if (hasPixels(r[size_t(i)]))
                refreshed[size_t(i)].push_back(r[size_t(i)]);
    }
    refreshLevels(paper, src, refreshed, 0, weighted, back);
}

CZoomCacheRefresh::CZoomCacheRefresh(TPaper &paper, const sBox &srcBox, const TMTC &src)
    : m_paper(paper), m_src(src)
{
    sBox box = srcBox;
    if (!src.isEnable() || !boxClipToSize(box, src.FPSZ())) {
        m_srcReady = INT32_MAX; // nothing to refresh
        return;
    }
    m_weighted = !paper.bVisCanvasCol;
    m_back = viewBackColor(paper);
    const std::array<sBox, TPaper::kZoomCacheCount> boxes = refreshBoxes(paper, box);
    std::copy(boxes.begin(), boxes.end(), m_boxes.begin());
    for (size_t i = 0; i < m_boxes.size(); ++i)
        m_next[i] = m_boxes[i].y;
    m_srcReady = box.y;
}

int32_t CZoomCacheRefresh::levelReady(int32_t i) const
{
    const sBox &b = m_boxes[size_t(i)];
    // Rows past the box are not refreshed: once the box is done, every row is final.
    return m_next[size_t(i)] >= b.y + b.h ? INT32_MAX : m_next[size_t(i)];
}

void CZoomCacheRefresh::rowsReady(int32_t upTo)
{
    if (m_srcReady == INT32_MAX && upTo != INT32_MAX)
        return;
    m_srcReady = std::max(m_srcReady, upTo);
    for (int32_t i = 0; i < TPaper::kZoomCacheCount; ++i) {
        const sBox &b = m_boxes[size_t(i)];
        int32_t &next = m_next[size_t(i)];
        const int32_t end = b.y + b.h;
        if (!hasPixels(b) || next >= end)
            continue;
        // Row y of the two-thirds level reads source rows 3y div 2 and the next; a halving reads
        // rows 2y and 2y + 1 of the display (level 1) or of the level of twice its size.
        const int32_t ready = i < 2 ? m_srcReady : levelReady(i - 2);
        int32_t last = next;
        if (ready == INT32_MAX)
            last = end;
        else if (i == 0)
            while (last < end && int64_t(3) * last / 2 + 1 < ready)
                ++last;
        else
            while (last < end && int64_t(2) * last + 1 < ready)
                ++last;
        if (last == next)
            continue;
        const sBox rows{b.x, next, b.w, last - next};
        if (i == 0)
            cacheTwoThirds(m_paper.zoomCache(0), m_src, rows, m_weighted, m_back);
        else
            cacheHalve(m_paper.zoomCache(i), i == 1 ? m_src : m_paper.zoomCache(i - 2), rows,
                       m_weighted, m_back);
        next = last;
    }
}

CZoomCacheBands::CZoomCacheBands(TPaper &paper, const sBox &srcBox, const TMTC &src)
    : m_paper(paper), m_src(src)
{
    m_box = srcBox;
    if (!src.isEnable() || !boxClipToSize(m_box, src.FPSZ())) {
        m_box = {};
        return;
    }
    m_weighted = !paper.bVisCanvasCol;
    m_back = viewBackColor(paper);
    const std::array<sBox, TPaper::kZoomCacheCount> boxes = refreshBoxes(paper, m_box);
    std::copy(boxes.begin(), boxes.end(), m_boxes.begin());
}

namespace {

// The first and the last source row that row y of level i (0: two-thirds, 1: halves) reads.
int32_t firstSourceRow(int32_t i, int32_t y)
{
    return i == 0 ? int32_t(int64_t(3) * y / 2) : 2 * y;
}

// The first row of level i whose first source row is s or later.
int32_t firstRowReading(int32_t i, int32_t s)
{
    int32_t y = i == 0 ? int32_t(int64_t(2) * s / 3) : s / 2;
    while (y > 0 && firstSourceRow(i, y - 1) >= s)
        --y;
    while (firstSourceRow(i, y) < s)
        ++y;
    return y;
}

} // namespace

sPos CZoomCacheBands::levelRows(int32_t i, int32_t y0, int32_t y1) const
{
    const sBox &b = m_boxes[size_t(i)];
    // Rows outside the box are final all along: the first band may read above it, the last below.
    const bool first = y0 <= m_box.y, last = y1 >= m_box.y + m_box.h;
    int32_t r0 = b.y, r1 = b.y + b.h;
    if (!first)
        r0 = std::max(r0, firstRowReading(i, y0));
    if (!last)
        r1 = std::min(r1, firstRowReading(i, y1 - 1)); // the rows before read nothing past y1 - 1
    return {r0, std::max(r0, r1)};
}

void CZoomCacheBands::reduceRows(int32_t i, int32_t r0, int32_t r1)
{
    const sBox &b = m_boxes[size_t(i)];
    if (r0 >= r1 || !hasPixels(b))
        return;
    const sBox rows{b.x, r0, b.w, r1 - r0};
    if (i == 0)
        cacheTwoThirds(m_paper.zoomCache(0), m_src, rows, m_weighted, m_back);
    else
        cacheHalve(m_paper.zoomCache(1), m_src, rows, m_weighted, m_back);
}

void CZoomCacheBands::bandDone(int32_t y0, int32_t y1)
{
    if (!hasPixels(m_box))
        return;
    if (y0 > m_box.y) {
        const std::lock_guard guard(m_lock);
        m_edges.push_back(y0);
    }
    for (int32_t i = 0; i < 2; ++i) {
        if (!hasPixels(m_boxes[size_t(i)]))
            continue;
        const sPos rows = levelRows(i, y0, y1);
        reduceRows(i, rows.x, rows.y);
    }
}

void CZoomCacheBands::finish()
{
    if (!hasPixels(m_box))
        return;
    // The rows that read the last row of one band and the first of the next.
    for (const int32_t edge : m_edges)
        for (int32_t i = 0; i < 2; ++i) {
            const sBox &b = m_boxes[size_t(i)];
            const int32_t y = firstRowReading(i, edge - 1);
            if (y >= b.y && y < b.y + b.h && firstSourceRow(i, y) == edge - 1)
                reduceRows(i, y, y + 1);
        }
    // The smaller levels, each from the one twice its size, in strips over the work threads.
    TLevelBoxes refreshed;
    for (int32_t i = 2; i < TPaper::kZoomCacheCount; ++i)
        if (hasPixels(m_boxes[size_t(i)]))
            refreshed[size_t(i)].push_back(m_boxes[size_t(i)]);
    refreshLevels(m_paper, m_src, refreshed, 2, m_weighted, m_back);
}

int32_t getUseZoomCacheIndex(const TPaper &paper)
{
    TFraction f = paper.FDisplayFraction;
    if (f.Numerator <= 0 || f.Denominator <= 0)
        return -1;
    const int32_t g = std::gcd(f.Numerator, f.Denominator);
    f = {f.Numerator / g, f.Denominator / g};
    for (int32_t i = 0; i < TPaper::kZoomCacheCount; ++i) {
        const TFraction &s = kZoomCacheScales[size_t(i)];
        if (s.Numerator == f.Numerator && s.Denominator == f.Denominator)
            return paper.zoomCache(i).isEnable() ? i : -1;
    }
    return -1;
}

bool chkZoomCache(const TPaper &paper)
{
    return getUseZoomCacheIndex(paper) >= 0;
}

bool NeedZoomCache(const TPaper &paper)
{
    return getUseZoomCacheIndex(paper) >= 0;
}

bool useZoomCache(TPaper &paper, TMTC &dst, const TMTC &, float, float rot, const sBox &box,
                  const sPos &srcO)
{
    const int32_t idx = getUseZoomCacheIndex(paper);
    if (idx < 0)
        return false;
    const float deg = paper.m_degree;
    if (deg != 0 && deg != -90 && deg != -180 && deg != -270)
        return false;
    const TFraction &s = kZoomCacheScales[size_t(idx)];
    const sPos o{int32_t(int64_t(srcO.x) * s.Numerator / s.Denominator),
                 int32_t(int64_t(srcO.y) * s.Numerator / s.Denominator)};
    const TMTC &cache = paper.zoomCache(idx);
    if (paper.bVisCanvasCol) {
        if (paper.bVisReverse)
            cache.BltReversePart(dst, o, box, rot, 1.0f);
        else
            cache.BltRotationPart(dst, o, box, rot, 1.0f);
        return true;
    }
    // The mixing renderers read the zoom of the document: 1/1 while they draw the cache.
    const TFraction saved = paper.FDisplayFraction;
    paper.FDisplayFraction = {1, 1};
    struct Restore
    {
        TPaper &p;
        TFraction f;
        ~Restore() { p.FDisplayFraction = f; }
    } restore{paper, saved};
    if (paper.bVisReverse)
        bltReverseMix(paper, dst, cache, box, o);
    else
        bltRotationMix(paper, dst, cache, box, o);
    return true;
}
