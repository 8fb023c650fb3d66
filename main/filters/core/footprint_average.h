// The area average of the rotate and scale filters over a canvas of looked-up source cells, for
// the many footprints of one filter run: the same bytes as the area scaler's footprint walk
// (CScaleImage::calcSrcRectNC / calcSrcRectNC2 over such a canvas), without its per-pixel
// virtual seeks and extended-precision steps.
//
// Why the bytes are the same: every step of the walk adds an exact product (a pixel value or a
// partial row's Single sum times a 16-bit weight) to a Single sum and rounds the result once to a
// Single; the walk's extended steps are exact before that rounding, because every value is a
// multiple of 2^-32 below 2^32 (64 bits). A fused multiply-add rounds the exact result once as
// well; double arithmetic is exact while the sums stay below 2^21, which holds for footprints of
// at most 32 cells (65025 x 32 < 2^21). The final divisions are done in Singles (within 5e-5 of
// the exact quotient), then where needed in double (within 1e-12), and truncated only where the
// quotient lies clearly away from a whole number; the rest take the walk's own extended formula.
#pragma once

#include "core/base/geometry.h"
#include "core/pixel/pixel.h"

#include <climits>
#include <cstdint>
#include <vector>

// One axis of a 16.16 footprint as the walk takes it, its cells counted from the canvas origin.
struct sFootAxis
{
    int32_t first = 0;   // the first cell read
    int32_t count = 0;   // cells read
    bool inside = false; // the footprint lies inside one cell
    bool partialFirst = false, partialLast = false;
    float w0 = 1.0f, w1 = 1.0f; // the weights of the partial first and last cells
    int32_t extent = 0;         // the clipped footprint's 16.16 length
};

// The axis of footprint [a0, a1) on a source of end = size << 16, clipped at the far end as the
// walk clips it; org is the canvas's first cell on this axis. Needs a1 > a0 and a0 < end.
inline sFootAxis footAxis(int32_t a0, int32_t a1, int32_t end, int32_t org)
{
    a1 = a1 < end ? a1 : end;
    a0 = a0 < end - 1 ? a0 : end - 1;
    const int32_t c0 = int32_t((uint32_t(a0) + 0xFFFFu) & 0xFFFF0000u); // the ceiling
    const int32_t f0 = c0 - a0, f1 = a1 & 0xFFFF;
    const int32_t whole = ((a1 & ~0xFFFF) - c0) >> 16; // arithmetic: -1 inside one cell
    sFootAxis ax;
    ax.first = (a0 >> 16) - org;
    ax.extent = a1 - a0;
    if (whole < 0) {
        ax.inside = true;
        ax.count = 1;
        return ax;
    }
    ax.partialFirst = f0 > 0;
    ax.partialLast = f1 > 0;
    ax.count = whole + int32_t(ax.partialFirst) + int32_t(ax.partialLast);
    ax.w0 = float(f0) / 65536.0f;
    ax.w1 = float(f1) / 65536.0f;
    return ax;
}

// The canvas: rows[r] is its row r, width cells long. Each cell c is read as
// (c >> 24) != 0 ? c | opaque : (c & keep) | fill, which lets the walk read a layer's own pixels
// where its lookup only makes them opaque or gives transparent ones the neutral colour (the
// defaults read every cell as it is).
struct sFootSource
{
    const sBGRA *const *rows = nullptr;
    int32_t width = 0, height = 0;
    uint32_t opaque = 0, keep = 0xFFFFFFFFu, fill = 0;
    // Pixels from one row to the next when every row is that far from the one before (and the
    // whole canvas within 2^31 pixels of row 0), else 0: the vector walk then indexes cells from
    // rows[0].
    int64_t stride = 0;
};

// The even stride of rows[0 .. height) for sFootSource::stride (0 when uneven or too large).
int64_t footEvenStride(const sBGRA *const *rows, int32_t width, int32_t height);

// The most cells a footprint may have for footAverageRun at the vector level in use.
int64_t footMaxCells();

// out[i] := the mean of footprint (xs[i], ys[i * yStep]) over src, plain or alpha-weighted, for
// i < n. done[i] is false where the footprint is beyond this walk (too many cells to stay exact,
// or cells outside the canvas): out[i] is then left for the caller's own walk.
void footAverageRun(const sFootSource &src, const sFootAxis *xs, const sFootAxis *ys, int32_t yStep,
                    int32_t n, bool alpha, uint32_t *out, bool *done);

// The footprints of a rotation: from pos - 0x8000 for extent (0x10001 or 0x10000) on each axis,
// averaged by footRotateRun only where they lie inside box (16.16).
struct sFootTurn
{
    int32_t extent = 0x10001;
    sRect box{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
};

// The footprints of rotated pixels along a row: pixel i < n has the 16.16 source position
// (sx + i c, sy + i s), wrapping in 32 bits as the rotation's products do, and turn's footprint
// about it; org is the canvas's first cell. Where its cells lie in the canvas (which must lie
// within one cell of the layer, or inside the source when turn's box holds the footprints there)
// and in the box, out[i] := its mean and done[i] := true; the others are left (done[i] false)
// for the caller's walk. False, with every done[i] false, where this vector level has no such
// walk.
bool footRotateRun(const sFootSource &src, sPos org, int32_t sx, int32_t sy, int32_t c, int32_t s,
                   const sFootTurn &turn, int32_t n, bool alpha, uint32_t *out, bool *done);

// The x axes of a row of destination columns in the form the vector walk of footScaleRun reads
// (a vector each): whether the column's footprint is one it takes (all bits set: not inside one
// cell, at most two cells, in the canvas), its first cell, its step to a second cell (1 or 0),
// its two cells' weights (0 for a cell that is not there) and its extent.
struct sFootColumns
{
    std::vector<int32_t> ok, first, dx, extent;
    std::vector<int32_t> pairs; // all bits set where the cell after the first is in the row
    std::vector<float> w0, w1;
    // Where the weights are whole multiples of 2^-u (u <= 3) summing to 2^wholeShift cells:
    // those multiples, in both 16-bit halves (wholeShift -1 elsewhere).
    std::vector<int32_t> wholeShift, wholeW0, wholeW1;
    // Per column i, for the eight columns from i: their shared wholeShift where all eight are
    // taken, share it, and read cells within sixteen of column i's first (which has sixteen
    // cells to its row's end), else -1: the vector walk then takes them without further checks.
    std::vector<int32_t> group;
    // Per column i: true where the eight columns from i halve (group 1, each reading whole cells
    // first[i] + 2k and the one after at weight 1 each): their sixteen cells, in order, are two
    // loads a row.
    std::vector<uint8_t> halves;
};

// The columns of xs[0 .. n); reads[i] false leaves column i out.
sFootColumns footColumns(const sFootAxis *xs, const uint8_t *reads, int32_t n,
                         const sFootSource &src);

// out[i] := the mean of footprint (columns' axis c0 + i, y) for i < n where both axes are ones
// the vector walk takes (done[i] := true); the others are left (done[i] false). False, with
// every done[i] false, where this vector level has no such walk.
bool footScaleRun(const sFootSource &src, const sFootColumns &cols, int32_t c0, const sFootAxis &y,
                  int32_t n, bool alpha, uint32_t *out, bool *done);
