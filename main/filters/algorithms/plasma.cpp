#include "filters/algorithms/plasma.h"

#include "core/tiles/work_threads.h"
#include "filters/core/pixel_mechanics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>


namespace {

// The cells of one level: the channel size and its wrap masks, the cell size s and its half h.
struct SPlasmaLevel
{
    sSize size;
    sPos mask;
    int32_t s, h;
};

// randNext + the rounded mean of four values, clamped to a byte.
inline uint8_t displaced(SRand &rand, int32_t a, int32_t b, int32_t c, int32_t d)
{
    const int32_t v = randNext(rand) + ((a + b + c + d + 2) >> 2);
    return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

int32_t truncToInt(long double v)
{
    if (!(v > -2147483648.0L))
        return std::numeric_limits<int32_t>::min();
    if (v >= 2147483647.0L)
        return std::numeric_limits<int32_t>::max();
    return int32_t(std::trunc(v));
}

int32_t powerOfTwoAtLeast(int32_t n)
{
    int32_t v = 1;
    while (v < n && v < (1 << 30))
        v <<= 1;
    return v;
}

template <size_t N> using Channels = std::array<TChannel *, N>;

// ---------------------------------------------------------------------------------------------
// The plain steps: every read wraps both coordinates.

template <size_t N> uint8_t at(const Channels<N> &ch, size_t k, const SPlasmaLevel &l, int32_t x,
                               int32_t y)
{
    return *ch[k]->seek8(x & l.mask.x, y & l.mask.y);
}

template <size_t N>
void centresPlain(const SPlasmaLevel &l, SRand &rand, const Channels<N> &ch)
{
    const int32_t s = l.s, h = l.h;
    for (int32_t y = 0; y < (l.size.y / s) * s; y += s)
        for (int32_t x = 0; x < (l.size.x / s) * s; x += s)
            for (size_t k = 0; k < N; ++k)
                *ch[k]->seek8(x + h, y + h) =
                    displaced(rand, at(ch, k, l, x, y), at(ch, k, l, x + s, y),
                              at(ch, k, l, x, y + s), at(ch, k, l, x + s, y + s));
}

template <size_t N> void edgesPlain(const SPlasmaLevel &l, SRand &rand, const Channels<N> &ch)
{
    const int32_t s = l.s, h = l.h;
    for (int32_t y = 0; y < (l.size.y / s) * s; y += s)
        for (int32_t x = 0; x < (l.size.x / s) * s; x += s) {
            for (size_t k = 0; k < N; ++k)
                *ch[k]->seek8(x + h, y) =
                    displaced(rand, at(ch, k, l, x, y), at(ch, k, l, x + s, y),
                              at(ch, k, l, x + h, y - h), at(ch, k, l, x + h, y + h));
            for (size_t k = 0; k < N; ++k)
                *ch[k]->seek8(x, y + h) =
                    displaced(rand, at(ch, k, l, x, y), at(ch, k, l, x - h, y + h),
                              at(ch, k, l, x + h, y + h), at(ch, k, l, x, y + s));
        }
}

// ---------------------------------------------------------------------------------------------
// The row-wise steps: the rows of a cell row are looked up once, only columns are wrapped.

// The centres step for cell rows j0 .. j1 - 1, each point displaced by draw (the serial
// generator or a band's).
template <size_t N, class Draw>
void centresCells(const SPlasmaLevel &l, const Channels<N> &ch, int32_t j0, int32_t j1, Draw &&draw)
{
    const int32_t s = l.s, h = l.h, mx = l.mask.x;
    const int32_t cols = l.size.x / s;
    for (int32_t j = j0; j < j1; ++j) {
        const int32_t y = j * s;
        std::array<const uint8_t *, N> top, bottom;
        std::array<uint8_t *, N> mid;
        for (size_t k = 0; k < N; ++k) {
            top[k] = ch[k]->seek8(0, y);
            bottom[k] = ch[k]->seek8(0, (y + s) & l.mask.y);
            mid[k] = ch[k]->seek8(0, y + h) + h;
        }
        for (int32_t i = 0, x = 0; i < cols; ++i, x += s) {
            const int32_t xs = (x + s) & mx;
            for (size_t k = 0; k < N; ++k)
                mid[k][x] = draw(top[k][x], top[k][xs], bottom[k][x], bottom[k][xs]);
        }
    }
}

// The edges step for cell rows j0 .. j1 - 1, as centresCells.
template <size_t N, class Draw>
void edgesCells(const SPlasmaLevel &l, const Channels<N> &ch, int32_t j0, int32_t j1, Draw &&draw)
{
    const int32_t s = l.s, h = l.h, mx = l.mask.x, my = l.mask.y;
    const int32_t cols = l.size.x / s;
    for (int32_t j = j0; j < j1; ++j) {
        const int32_t y = j * s;
        std::array<uint8_t *, N> row, mid;
        std::array<const uint8_t *, N> above, below;
        for (size_t k = 0; k < N; ++k) {
            row[k] = ch[k]->seek8(0, y);
            mid[k] = ch[k]->seek8(0, y + h);
            above[k] = ch[k]->seek8(0, (y - h) & my);
            below[k] = ch[k]->seek8(0, (y + s) & my);
        }
        for (int32_t i = 0, x = 0; i < cols; ++i, x += s) {
            const int32_t xs = (x + s) & mx, xh = x + h, xl = (x - h) & mx;
            for (size_t k = 0; k < N; ++k)
                row[k][xh] = draw(row[k][x], row[k][xs], above[k][xh], mid[k][xh]);
            for (size_t k = 0; k < N; ++k)
                mid[k][x] = draw(row[k][x], mid[k][xl], mid[k][xh], below[k][x]);
        }
    }
}

template <size_t N> void centresRows(const SPlasmaLevel &l, SRand &rand, const Channels<N> &ch)
{
    centresCells<N>(l, ch, 0, l.size.y / l.s, [&](int32_t a, int32_t b, int32_t c, int32_t d) {
        return displaced(rand, a, b, c, d);
    });
}

template <size_t N> void edgesRows(const SPlasmaLevel &l, SRand &rand, const Channels<N> &ch)
{
    edgesCells<N>(l, ch, 0, l.size.y / l.s, [&](int32_t a, int32_t b, int32_t c, int32_t d) {
        return displaced(rand, a, b, c, d);
    });
}

// ---------------------------------------------------------------------------------------------
// The row-wise steps in bands of cell rows on the work threads. Within a step no point is read
// that the step writes: the centres step writes the points at (h, h) of each cell and reads its
// corners; the edges step writes those at (h, 0) and (0, h) and reads corners and centres (every
// size is a multiple of the cell, so wrapping keeps these classes). So the cell rows may be done
// in any order, and a band that starts its generator at the draw the serial walk reaches at its
// first cell row (perRow draws a row) gets every point's numbers; the generator is left where the
// serial walk leaves it.

// The generator of one band held in locals: randNext's value without the stores of a shared
// record between the draws.
struct SBandDraws
{
    uint32_t val, min, span;
    uint8_t displaced(int32_t a, int32_t b, int32_t c, int32_t d)
    {
        val = randStep(val);
        const int32_t v = int32_t(min + mulHigh32(span, val)) + ((a + b + c + d + 2) >> 2);
        return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
};

template <size_t N, class Step>
void plasmaInBands(const SPlasmaLevel &l, SRand &rand, uint32_t perCell, const std::vector<int32_t> *only,
             CFilterProgress *progress, Step step)
{
    const int32_t rows = l.size.y / l.s, cols = l.size.x / l.s;
    if (rows <= 0 || cols <= 0)
        return;
    const uint64_t perRow = uint64_t(cols) * perCell;
    // Bands of some thousands of cells: the restart of the generator and the thread's wake-up
    // are then lost in the band's work.
    const int32_t grain = int32_t(std::max<uint64_t>(1, 8192 / perRow));
    const uint32_t val0 = rand.val;
    const uint32_t min = uint32_t(rand.range.min), span = uint32_t(rand.range.max) - min;
    // A report counts the draws of the cell rows done.
    if (!only) {
        parallelRangesReporting(progress, rows, grain, int64_t(perRow), [&](int32_t j0, int32_t j1) {
            SBandDraws r{randSkip(val0, perRow * uint64_t(j0)), min, span};
            step(r, j0, j1);
        });
    } else {
        // Only the listed cell rows (ascending): the generator restarts at each gap.
        const std::vector<int32_t> &list = *only;
        parallelRangesReporting(progress, int32_t(list.size()), grain, int64_t(perRow), [&](int32_t i0, int32_t i1) {
            SBandDraws r{0, min, span};
            for (int32_t i = i0; i < i1;) {
                int32_t k = i + 1;
                while (k < i1 && list[size_t(k)] == list[size_t(k) - 1] + 1)
                    ++k;
                r.val = randSkip(val0, perRow * uint64_t(list[size_t(i)]));
                step(r, list[size_t(i)], list[size_t(k) - 1] + 1);
                i = k;
            }
        });
    }
    const uint64_t all = perRow * uint64_t(rows);
    rand.val = randSkip(val0, all);
    rand.cnt += uint32_t(all);
}

template <size_t N>
void centresBand(const SPlasmaLevel &l, SBandDraws &r, const Channels<N> &ch, int32_t j0, int32_t j1)
{
    centresCells<N>(l, ch, j0, j1, [&](int32_t a, int32_t b, int32_t c, int32_t d) {
        return r.displaced(a, b, c, d);
    });
}

template <size_t N>
void edgesBand(const SPlasmaLevel &l, SBandDraws &r, const Channels<N> &ch, int32_t j0, int32_t j1)
{
    edgesCells<N>(l, ch, j0, j1, [&](int32_t a, int32_t b, int32_t c, int32_t d) {
        return r.displaced(a, b, c, d);
    });
}

template <size_t N>
void centresBands(const SPlasmaLevel &l, SRand &rand, const Channels<N> &ch,
                  const std::vector<int32_t> *only, CFilterProgress *progress)
{
    plasmaInBands<N>(l, rand, N, only, progress,
               [&](SBandDraws &r, int32_t j0, int32_t j1) { centresBand<N>(l, r, ch, j0, j1); });
}

template <size_t N>
void edgesBands(const SPlasmaLevel &l, SRand &rand, const Channels<N> &ch,
                const std::vector<int32_t> *only, CFilterProgress *progress)
{
    plasmaInBands<N>(l, rand, 2 * N, only, progress,
               [&](SBandDraws &r, int32_t j0, int32_t j1) { edgesBand<N>(l, r, ch, j0, j1); });
}

// The cell rows each level must do so that channel rows [v0, v1) come out as in the whole walk,
// from the finest level back: an edge cell where it writes a needed row (its top row or its
// middle), a centre cell where it writes one or an edge cell reads it (the edges of a cell read
// its centre and the centre above), and the rows they read (the corners' rows) needed before.
// Every row needed after a level is needed before it, so each level's inputs come out right.
// need ends as the rows that must be filled before the first level (any other row is either
// never read or written before it is read).
void plasmaRowsNeeded(const sSize &size, int32_t v0, int32_t v1, std::vector<SPlasmaCells> &cells,
                      std::vector<uint8_t> &need)
{
    std::vector<int32_t> skips;
    for (int32_t s = std::max(size.x, size.y) / 2; s >= 1; s /= 2) {
        skips.push_back(s);
        if (s <= 2)
            break;
    }
    cells.assign(skips.size(), {});
    need.assign(size_t(size.y), 0);
    std::fill(need.begin() + std::clamp(v0, 0, size.y), need.begin() + std::clamp(v1, 0, size.y), 1);
    const int32_t my = size.y - 1;
    for (size_t level = skips.size(); level-- > 0;) {
        const int32_t s = skips[level], h = s / 2, rows = size.y / s;
        if (rows <= 0 || size.x / s <= 0)
            continue;
        std::vector<uint8_t> edge(static_cast<size_t>(rows)), centre(static_cast<size_t>(rows));
        for (int32_t j = 0; j < rows; ++j)
            edge[size_t(j)] = need[size_t(j * s)] | need[size_t(j * s + h)];
        for (int32_t j = 0; j < rows; ++j)
            centre[size_t(j)] = need[size_t(j * s + h)] | edge[size_t(j)] | edge[size_t((j + 1) % rows)];
        for (int32_t j = 0; j < rows; ++j) {
            if (centre[size_t(j)])
                cells[level].centres.push_back(j);
            if (edge[size_t(j)])
                cells[level].edges.push_back(j);
            if (centre[size_t(j)] | edge[size_t(j)])
                need[size_t(j * s)] = need[size_t((j * s + s) & my)] = 1;
        }
    }
}

template <size_t N>
void seedPoints(const sSize &size, SRand &rand, const Channels<N> &ch)
{
    const sPos points[4] = {{0, 0}, {size.x >> 1, 0}, {0, size.y >> 1}, {size.x >> 1, size.y >> 1}};
    for (const sPos &pt : points)
        for (size_t k = 0; k < N; ++k) {
            // Contrasts above 128 x 256 draw seeds beyond a byte: they are clamped.
            const int32_t v = randNext(rand) + 128;
            ch[k]->setColor(pt.x, pt.y, v < 0 ? 0 : (v > 255 ? 255 : v), 255);
        }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TPlasma

bool TPlasma::sizeChannel(TChannel &ch)
{
    if (!ch.Resize(FSize.x, FSize.y) || ch.width() != FSize.x || ch.height() != FSize.y)
        return false;
    if (!bandSteps) {
        ch.PixelFill(128);
        return true;
    }
    // The fill in bands too, so that the fresh pages are first touched on every thread (a large
    // block is already in large pages: see CDibCore::allocBlock).
    uint8_t *bytes = static_cast<uint8_t *>(ch.buffer());
    const size_t w = size_t(FSize.x);
    parallelRanges(FSize.y, std::max<int32_t>(1, (1 << 16) / FSize.x), [&](int32_t y0, int32_t y1) {
        if (FNeedRows.empty()) {
            std::memset(bytes + size_t(y0) * w, 128, size_t(y1 - y0) * w);
            return;
        }
        for (int32_t y = y0; y < y1; ++y)
            if (FNeedRows[size_t(y)])
                std::memset(ch.seek8(0, y), 128, w);
    });
    return true;
}

void TPlasma::planRows()
{
    FLevelCells.clear();
    FNeedRows.clear();
    // Only the rows asked for, where there are rows to leave out and every level has a half cell.
    if (bandSteps && !plainSteps && FSize.x >= 4 && FSize.y >= 4 && (FRow0 > 0 || FRow1 < FSize.y))
        plasmaRowsNeeded(FSize, FRow0, FRow1, FLevelCells, FNeedRows);
}

void TPlasma::restartRand(long double amplitude)
{
    FRandValue = truncToInt(amplitude + 0.5L);
    randInit(FRand, FSeed, -FRandValue, FRandValue);
}

bool TPlasma::Setup(int32_t AWidth, int32_t AHeight, float RandValue, uint32_t Seed)
{
    FSize = {powerOfTwoAtLeast(AWidth), powerOfTwoAtLeast(AHeight)};
    FMask = {FSize.x - 1, FSize.y - 1};
    FSkip = std::max(FSize.x, FSize.y);
    FHalf = FSkip >> 1;
    FSeed = Seed;
    planRows();
    if (!sizeChannel(FChannel1))
        return false;
    restartRand(RandValue);
    seedPoints<1>(FSize, FRand, {&FChannel1});
    return true;
}

void TPlasma::StepCentres()
{
    const SPlasmaLevel l{FSize, FMask, FSkip, FHalf};
    if (plainSteps)
        centresPlain<1>(l, FRand, {&FChannel1});
    else if (bandSteps)
        centresBands<1>(l, FRand, {&FChannel1}, FCells ? &FCells->centres : nullptr, progress);
    else
        centresRows<1>(l, FRand, {&FChannel1});
}

void TPlasma::StepEdges()
{
    const SPlasmaLevel l{FSize, FMask, FSkip, FHalf};
    if (plainSteps)
        edgesPlain<1>(l, FRand, {&FChannel1});
    else if (bandSteps)
        edgesBands<1>(l, FRand, {&FChannel1}, FCells ? &FCells->edges : nullptr, progress);
    else
        edgesRows<1>(l, FRand, {&FChannel1});
}

bool TPlasma::Generate(int32_t AWidth, int32_t AHeight, uint32_t Seed, float RandValue)
{
    if (AWidth < 1 || AHeight < 1 || !std::isfinite(RandValue))
        return false;
    if (!Setup(AWidth, AHeight, RandValue, Seed))
        return false;
    if (bandSteps && !plainSteps)
        progressPlan(progress, bandDraws() + progressAfter);
    const bool someRows = !FLevelCells.empty();
    const long double root2 = std::sqrt(2.0L);
    for (size_t level = 0;; ++level) {
        FSkip /= 2;
        FHalf >>= 1;
        if (FSkip == 0)
            break; // one pixel: the seed alone, no step with an empty cell
        FCells = someRows ? &FLevelCells[level] : nullptr;
        restartRand((long double)RandValue * FSkip / root2);
        StepCentres();
        restartRand(FRandValue / root2);
        StepEdges();
        if (FSkip <= 2)
            break;
    }
    FCells = nullptr;
    return true;
}

int64_t TPlasma::bandDraws() const
{
    const bool someRows = !FLevelCells.empty();
    const int64_t n = channelCount();
    int64_t draws = 0;
    int32_t skip = FSkip;
    for (size_t level = 0;; ++level) {
        skip /= 2;
        if (skip == 0)
            break;
        const int64_t rows = FSize.y / skip, cols = FSize.x / skip;
        if (rows > 0 && cols > 0) {
            const int64_t centres = someRows ? int64_t(FLevelCells[level].centres.size()) : rows;
            const int64_t edges = someRows ? int64_t(FLevelCells[level].edges.size()) : rows;
            draws += cols * n * (centres + 2 * edges);
        }
        if (skip <= 2)
            break;
    }
    return draws;
}

// ---------------------------------------------------------------------------------------------
// TPlasma3

bool TPlasma3::Setup(int32_t AWidth, int32_t AHeight, float RandValue, uint32_t Seed)
{
    FSize = {powerOfTwoAtLeast(AWidth), powerOfTwoAtLeast(AHeight)};
    FMask = {FSize.x - 1, FSize.y - 1};
    FSkip = std::max(FSize.x, FSize.y);
    FHalf = FSkip >> 1;
    FSeed = Seed;
    planRows();
    if (!sizeChannel(FChannel1) || !sizeChannel(FChannel2) || !sizeChannel(FChannel3))
        return false;
    restartRand(RandValue);
    seedPoints<3>(FSize, FRand, {&FChannel1, &FChannel2, &FChannel3});
    return true;
}

void TPlasma3::StepCentres()
{
    const SPlasmaLevel l{FSize, FMask, FSkip, FHalf};
    const Channels<3> ch{&FChannel1, &FChannel2, &FChannel3};
    if (plainSteps)
        centresPlain<3>(l, FRand, ch);
    else if (bandSteps)
        centresBands<3>(l, FRand, ch, FCells ? &FCells->centres : nullptr, progress);
    else
        centresRows<3>(l, FRand, ch);
}

void TPlasma3::StepEdges()
{
    const SPlasmaLevel l{FSize, FMask, FSkip, FHalf};
    const Channels<3> ch{&FChannel1, &FChannel2, &FChannel3};
    if (plainSteps)
        edgesPlain<3>(l, FRand, ch);
    else if (bandSteps)
        edgesBands<3>(l, FRand, ch, FCells ? &FCells->edges : nullptr, progress);
    else
        edgesRows<3>(l, FRand, ch);
}
