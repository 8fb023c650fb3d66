/*
 * Stores, copies, fills, grows, draws and saves images of one byte per pixel, and manages plain
 * byte buffers that exchange boxes with them. Areas are first cut by clipBlt, clipping or
 * cutRange, so the loops that follow can address rows directly. exDrawCircle8 writes through
 * gChannelPut, a put shared by all channels and swapped by setChannelPutProc, while the qz11 and
 * qz61 drawing goes straight to channelPutDiff. DrawNLine and DrawPolygon both end in
 * DrawPolyRect, which turns edge crossings into anti-aliased spans. Resize can leave a channel
 * without memory, which is why the pixel work starts with an isEnable test.
 */
#include "core/image/channel.h"
#include "platform/system/file_stream.h"

#include "core/base/numeric.h"
#include "core/base/row_bounds.h"
#include "platform/system/debug_output.h"

#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {
void defaultChannelPut(TChannel &ch, int32_t x, int32_t y, int32_t value, int32_t opacity)
{
    // The bool result is dropped: a pixel outside the channel is skipped silently, which the
    // drawing loops may rely on.
    ch.setColor(x, y, value, opacity);
}

// Never null, since setChannelPutProc puts the default in place of nullptr, so exDrawCircle8 calls
// it without a test.
fptrChannelPut gChannelPut = defaultChannelPut;

constexpr SignedProductTable makeSignedProductTable()
{
    // A row is an opacity, a column the signed half difference of two bytes read as uint8_t: -1 is
    // found at 255 and -128 at 128. The factor 2 undoes the halving.
    SignedProductTable t{};
    for (int i = 0; i < 256; ++i) {
        // Products above 127 wrap in int8_t, and that is harmless because the sum is cut back to a
        // byte. Opacity 254 with half difference 127 gives 253, stored as -3, and 0 - 3 taken as
        // uint8_t is 253 again.
        for (int k = 0; k < 128; ++k)
            t[i][k] = int8_t(i * 2 * k / 255);
        for (int j = -128; j <= -1; ++j)
            t[i][256 + j] = int8_t(i * 2 * j / 255); // truncates towards zero
    }
    return t;
}

// Runs of bytes along a line (a row or a column) of a channel, addressed through a stride.
struct Line
{
    uint8_t *p;
    // Distance in bytes between neighbours: 1 along a row, getSkipLineSize() along a column.
    ptrdiff_t step;
    int32_t n;
    uint8_t &operator[](int32_t i) const { return p[i * step]; }
};

// Every maximal run of bytes for which isRun holds: f(first, last) after the run is found.
template <class Pred, class F> void forEachRun(const Line &l, Pred isRun, F f)
{
    // i has already passed the run when f is called, so f may overwrite bytes of that run without
    // the scan seeing them again. makeInflate and makeInflateAA depend on this.
    int32_t i = 0;
    while (i < l.n) {
        if (!isRun(l[i])) {
            ++i;
            continue;
        }
        const int32_t a = i;
        while (i < l.n && isRun(l[i]))
            ++i;
        f(a, i - 1);
    }
}

// The rows, then the columns of a channel, each as a Line.
template <class F> void forEachRowThenColumn(TChannel &ch, F f)
{
    // The column pass starts after the last row is done and therefore sees what f wrote in the
    // rows. Swapping or merging the passes would change the growth at corners.
    const int32_t w = ch.width(), h = ch.height();
    for (int32_t y = 0; y < h; ++y)
        f(Line{ch.seek8(0, y), 1, w});
    for (int32_t x = 0; x < w; ++x)
        f(Line{ch.seek8(x, 0), ch.getSkipLineSize(), h});
}

uint8_t raiseRim(uint8_t v)
{
    // The limit prevents a wrap: 212 becomes 254, while 213 and above become 255.
    return v > 212 ? 255 : uint8_t(v + 42);
}

// Squared distance in grid units.
inline int64_t sq(int64_t dx, int64_t dy)
{
    return dx * dx + dy * dy;
}

// Number of the n x n grid points (dx + i, dy + j) strictly inside the squared radius r2.
int32_t gridCoverage(int64_t dx, int64_t dy, int32_t n, int64_t r2)
{
    // Integer arithmetic throughout, so the count is exact. With n = 5 the result runs from 0 to
    // 25, and points lying exactly on the circle are not counted.
    int32_t c = 0;
    for (int32_t j = 0; j < n; ++j)
        for (int32_t i = 0; i < n; ++i)
            c += sq(dx + i, dy + j) < r2;
    return c;
}

// How a pixel of a disc of five-per-pixel grid units lies: 0 outside, 1 partly, 2 inside.
// Discs of radius 3 or less always count as partly covered.
int32_t discClass(int64_t dx, int64_t dy, int64_t r2, bool small)
{
    // A small disc can lie between the corners of a pixel and touch none of them, so the corner
    // test below could miss it. The caller then counts the grid points instead.
    if (small)
        return 1;
    // The corners are 5 units apart, one pixel. A disc is convex, so four corners inside mean the
    // whole pixel is inside.
    const int inside = (sq(dx, dy) < r2) + (sq(dx + 5, dy) < r2) + (sq(dx, dy + 5) < r2) +
                       (sq(dx + 5, dy + 5) < r2);
    return inside == 4 ? 2 : inside == 0 ? 0 : 1;
}

// The pixel range from trunc(a) to trunc(b), cut to [0, limit): writes outside are skipped by
// every put, so the cut changes nothing visible and keeps absurd sizes from looping.
bool cutRange(double a, double b, int32_t limit, int32_t &lo, int32_t &hi)
{
    a = std::trunc(a);
    b = std::trunc(b);
    // Written as !(a <= b) so that a NaN in either bound is refused as well. The comparisons are
    // done in double because a huge value would not fit int32_t.
    if (!(a <= b) || b < 0 || a >= limit)
        return false;
    // Converting is possible only after the cut. For example -3.7 to 5.2 with limit 4 truncates to
    // -3 and 5 and gives lo = 0, hi = 3.
    lo = int32_t(std::max(a, 0.0));
    hi = int32_t(std::min(b, double(limit - 1)));
    return true;
}

bool discRange(double c, double r, int32_t limit, int32_t &lo, int32_t &hi)
{
    // The caller asks once per axis; false on either one means that the disc does not reach the
    // channel.
    return cutRange(c - r, c + r, limit, lo, hi);
}

// One crossing of a polygon edge with a sub-sampled scan line.
struct Crossing
{
    float pos;   // mean crossing coordinate along the scan line
    float slope; // |d(along) / d(across)|
    bool flat;   // |dx| >= |dy| of the edge
};

// Crossings of the scan line at `across` (sampled at across + 0, 0.25, 0.5, 0.75) with every
// edge; rows: along = x, across = y; columns: the reverse.
void collectCrossings(const std::vector<sPos> &pts, int32_t across, bool rows,
                      std::vector<Crossing> &out)
{
    // The vector is reused from line to line to save allocations, so the crossings of the previous
    // line have to go first.
    out.clear();
    for (size_t k = 0; k + 1 < pts.size(); ++k) {
        const double a0 = rows ? pts[k].x : pts[k].y, a1 = rows ? pts[k + 1].x : pts[k + 1].y;
        const double c0 = rows ? pts[k].y : pts[k].x, c1 = rows ? pts[k + 1].y : pts[k + 1].x;
        if (c0 == c1)
            continue; // parallel to the scan line: no single crossing
        // The far end of an edge is left out, so a corner shared by two edges is counted by only
        // one of them when the outline runs on. An edge from 2 to 5 does not take the sample at
        // 5.0; the edge from 5 to 8 does. Without this the crossings would not pair up.
        const double top = std::min(c0, c1), bottom = std::max(c0, c1) - 0.01;
        double sum = 0;
        int n = 0;
        for (int s = 0; s < 4; ++s) {
            const double c = across + s * 0.25;
            if (c >= top && c <= bottom) {
                // Linear interpolation at each sample, averaged below. For the edge (0,0) to (8,4)
                // and row 1 the samples give x = 2, 2.5, 3 and 3.5, so pos is 2.75 and the slope
                // is 2.
                sum += a0 + (c - c0) * (a1 - a0) / (c1 - c0);
                ++n;
            }
        }
        if (n == 0)
            continue;
        const double da = a1 - a0, dc = c1 - c0;
        // Both branches test |dx| >= |dy| of the edge: in column mode da is the y difference and
        // dc the x difference.
        const bool flat = rows ? std::fabs(da) >= std::fabs(dc) : std::fabs(dc) >= std::fabs(da);
        out.push_back({float(sum / n), float(std::fabs(da / dc)), flat});
    }
    // DrawPolyRect takes neighbours in this order as the entry and exit of a span, so the order by
    // position is essential.
    std::stable_sort(out.begin(), out.end(),
                     [](const Crossing &l, const Crossing &r) { return l.pos < r.pos; });
}
} // namespace

constexpr SignedProductTable gSignedProductTable = makeSignedProductTable();

fptrChannelPut setChannelPutProc(fptrChannelPut put)
{
    // The previous put is returned so that the caller can reinstall it, as drawPattern does.
    // nullptr selects the plain put.
    fptrChannelPut old = gChannelPut;
    gChannelPut = put ? put : defaultChannelPut;
    return old;
}

// ---- TChannel: storage -------------------------------------------------------------------

TChannel::TChannel(int32_t x, int32_t y)
{
    // A constructor cannot return the result of Resize, so a caller has to look at isEnable() to
    // learn whether memory was obtained.
    Resize(x, y);
}

TChannel::TChannel(const sSize &sz)
{
    Resize(sz.x, sz.y);
}

TChannel::TChannel(const TChannel &src) : CDibCore()
{
    // The pixels are copied into a buffer of its own. When Resize fails the new channel stays
    // empty and no copy is tried.
    if (Resize(src.width(), src.height()))
        src.Blt(*this, 0, 0);
}

bool TChannel::Resize(int32_t x, int32_t y)
{
    // The old image is released before the new one is requested, so its pixels are gone even when
    // Resize fails.
    freeMembers();
    size_t bytes = 0;
    if (imageBytes(x, y, 1, bytes)) {
        DibBlock mem = allocBlock(bytes);
        if (mem || bytes == 0) { // a 0-byte image is empty, not failed
            adoptBuffer(std::move(mem), x, y);
            if (buildRowTable(x, true))
                return true;
        }
    }
    // Reached from any failed step, including a row table that could not be built after the buffer
    // was adopted; freeing again leaves no half-built image.
    freeMembers();
    debugOut(QStringLiteral("TChannel::Resize: caught an exception!\n"));
    return false;
}

// ---- pixel access --------------------------------------------------------------------------

bool TChannel::setColor(int32_t x, int32_t y, int32_t col, int32_t a)
{
    if (!isEnable() || !ptInSize(x, y, width(), height()))
        return false;
    uint8_t *p = seek8(x, y);
    *p = uint8_t(mix255(uint32_t(col), *p, uint32_t(a)));
    return true;
}

void TChannel::qz11_PixelPut(int32_t x, int32_t y, int32_t color, int32_t alpha)
{
    if (isEnable() && ptInSize(x, y, width(), height()))
        channelPutDiff(*seek8(x, y), color, alpha);
}

uint8_t TChannel::PixelGet(int32_t x, int32_t y) const
{
    if (!isEnable())
        return 0;
    // Coordinates go through posClampToSize before the read, whereas the puts drop a pixel that
    // lies outside.
    sPos p{x, y};
    posClampToSize(p, FPSZ());
    return *seek8(p.x, p.y);
}

void TChannel::PixelFill(uint8_t color)
{
    if (isEnable())
        std::memset(buffer(), color, getImageDataBytes());
}

void TChannel::PixelFill(uint8_t color, const FillPulse &pulse)
{
    if (isEnable())
        fillInBands(
            1, [color](uint8_t *at, size_t bytes) { std::memset(at, color, bytes); }, pulse);
}

// ---- copies --------------------------------------------------------------------------------

bool TChannel::Blt(TChannel &target, int32_t dx, int32_t dy) const
{
    return BltPart(target, {dx, dy}, {0, 0, width(), height()});
}

bool TChannel::BltPart(TChannel &target, sPos dpos, sBox box) const
{
    // clipBlt adjusts the local copies of dpos and box together, so source and target stay aligned
    // after the cut.
    if (!isEnable() || !target.isEnable() || !clipBlt(target.FPSZ(), FPSZ(), dpos, box))
        return false;
    // memmove rather than memcpy, because target may be this same channel and the two pieces of a
    // row may overlap.
    for (int32_t j = 0; j < box.h; ++j)
        std::memmove(target.seek8(dpos.x, dpos.y + j), seek8(box.x, box.y + j), size_t(box.w));
    return true;
}

bool TChannel::bltEx(const TChannel &src, sPos dpos, sBox box, fptrMixPixel1 fnPut)
{
    // The direction is the reverse of BltPart: this channel is the target, so its size comes first
    // in clipBlt.
    if (!isEnable() || !src.isEnable() || !clipBlt(FPSZ(), src.FPSZ(), dpos, box))
        return false;
    for (int32_t j = 0; j < box.h; ++j) {
        uint8_t *d = seek8(dpos.x, dpos.y + j);
        const uint8_t *s = src.seek8(box.x, box.y + j);
        for (int32_t i = 0; i < box.w; ++i)
            fnPut(d + i, s[i]);
    }
    return true;
}

// ---- fills and effects ---------------------------------------------------------------------

bool TChannel::fillBox(sBox &box, uint8_t alpha)
{
    // box is the caller's own object, so the caller sees the cut that clipping makes. The overload
    // with separate numbers works on a local box and loses it.
    if (!isEnable() || !clipping(box))
        return false;
    for (int32_t j = 0; j < box.h; ++j)
        std::memset(seek8(box.x, box.y + j), alpha, size_t(box.w));
    return true;
}

bool TChannel::fillBox(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t alpha)
{
    sBox box{x, y, w, h};
    return fillBox(box, alpha);
}

bool TChannel::fillEx(sBox &box, uint8_t a, fptrMixPixel1 fnPut)
{
    // fnPut receives the address of the pixel and combines a with the old value itself, unlike
    // fillBox, which overwrites.
    if (!isEnable() || !clipping(box))
        return false;
    for (int32_t j = 0; j < box.h; ++j) {
        uint8_t *d = seek8(box.x, box.y + j);
        for (int32_t i = 0; i < box.w; ++i)
            fnPut(d + i, a);
    }
    return true;
}

bool TChannel::effectXor(sBox &box, uint8_t mask)
{
    if (!isEnable() || !clipping(box))
        return false;
    for (int32_t j = 0; j < box.h; ++j) {
        uint8_t *d = seek8(box.x, box.y + j);
        // Applying the same mask to the same box a second time restores the pixels; mask 255 turns
        // v into 255 - v.
        for (int32_t i = 0; i < box.w; ++i)
            d[i] ^= mask;
    }
    return true;
}

void TChannel::effectXorAll(uint8_t mask)
{
    if (!isEnable())
        return;
    uint8_t *d = buffer();
    for (uint32_t i = 0, n = getImageDataBytes(); i < n; ++i)
        d[i] ^= mask;
}

bool TChannel::findRect(sRect &r) const
{
    // The bounding box of the non-zero bytes: the same rectangle as the column-then-row scans.
    const auto row = [this](int32_t y) { return seek8(0, y); };
    const auto empty = [](uint8_t v) { return v == 0; };
    // r is left as it was when the channel is not enabled, because findRowsRect is then not
    // called.
    return isEnable() && findRowsRect(width(), height(), row, empty, r);
}

void TChannel::modifyEdge(sBox box, fptrModifyPixel1 fnModify)
{
    if (!isEnable() || !clipping(box))
        return;
    const int32_t w = width(), h = height();
    for (int32_t y = box.y; y < box.y + box.h; ++y) {
        for (int32_t x = box.x; x < box.x + box.w; ++x) {
            uint8_t *p = seek8(x, y);
            // Zero pixels are never handed to fnModify, so it can change a shape but not extend
            // it.
            if (*p == 0)
                continue;
            // The border tests come first and stop the evaluation, so the neighbours are read only
            // where all four exist. Neighbours outside box but inside the channel still count.
            const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1 ||
                              *seek8(x - 1, y) == 0 || *seek8(x + 1, y) == 0 ||
                              *seek8(x, y - 1) == 0 || *seek8(x, y + 1) == 0;
            // The change is made in place, and later pixels look at the result: an fnModify that
            // writes 0 would turn the pixels to the right and below into edges. fillInteriorPixel
            // writes only 255 and so does not disturb the scan.
            fnModify(p, edge);
        }
    }
}

// ---- growth --------------------------------------------------------------------------------

void TChannel::makeInflateNA(uint8_t vIn)
{
    if (!isEnable())
        return;
    uint8_t *d = buffer();
    for (uint32_t i = 0, n = getImageDataBytes(); i < n; ++i)
        if (d[i] != 0)
            d[i] = vIn;
}

void TChannel::makeInflate(uint8_t vIn, uint8_t vEdge)
{
    if (!isEnable())
        return;
    // Brings the shape to one value first, so that with non-zero vIn and vEdge the zero runs found
    // below are exactly the outside and the holes.
    makeInflateNA(vIn);
    forEachRowThenColumn(*this, [vEdge](const Line &l) {
        forEachRun(
            l, [](uint8_t v) { return v == 0; },
            [&](int32_t a, int32_t b) {
                // A run that starts after position 0 has a shape pixel before it, so its first
                // byte touches the shape; a run starting at the image border does not. The test on
                // b mirrors this. Since columns see the row result, a single pixel grows to a 3 x
                // 3 block when vEdge is not 0.
                if (a > 0)
                    l[a] = vEdge;
                if (b < l.n - 1)
                    l[b] = vEdge;
            });
    });
}

void TChannel::makeInflateAA(uint8_t vIn)
{
    if (!isEnable())
        return;
    // The ring starts at 42 and is raised by a further 42 for contact with the core along a row or
    // a column. Around a single pixel of 255 the four direct neighbours end at 84 and the four
    // diagonal ones stay at 42.
    makeInflate(vIn, 42);
    forEachRowThenColumn(*this, [vIn](const Line &l) {
        forEachRun(
            l, [vIn](uint8_t v) { return v != vIn; },
            [&](int32_t a, int32_t b) {
                // A gap of one pixel has a == b and is raised twice, from 42 to 126, as it touches
                // the core on both sides.
                if (a > 0)
                    l[a] = raiseRim(l[a]);
                if (b < l.n - 1)
                    l[b] = raiseRim(l[b]);
            });
    });
}

// ---- file ----------------------------------------------------------------------------------

bool TChannel::save(const QString &path, int32_t dpi) const
{
    // An image of 0 bytes is let through and gives a file with headers and palette but no rows.
    if (!isEnable() && getImageDataBytes() != 0)
        return false;
    tagBITMAPINFOHEADER info;
    const uint32_t row = setupInfoHeader8(info, 256, dpi);
    // 14 + 40 + 1024 = 1078 bytes. The two headers are written as raw memory, so their structures
    // must have exactly the sizes 14 and 40.
    constexpr uint32_t headBytes = 14 + 40 + 256 * 4;
    tagBITMAPFILEHEADER file;
    file.bfType = BMP_FILE_TAG;
    file.bfSize = headBytes + row * uint32_t(height());
    file.bfOffBits = headBytes;

    const std::unique_ptr<QSaveFile> stream = tryCreateSaveStream(path);
    if (!stream)
        return false;
    QSaveFile &f = *stream;
    bool ok = f.write(reinterpret_cast<const char *>(&file), sizeof file) == sizeof file &&
              f.write(reinterpret_cast<const char *>(&info), sizeof info) == sizeof info;
    uint8_t palette[256 * 4];
    for (int i = 0; i < 256; ++i) {
        // Grey palette: entry i has the same value in its three colour bytes, so a pixel byte is
        // shown as its own brightness.
        palette[i * 4] = palette[i * 4 + 1] = palette[i * 4 + 2] = uint8_t(i);
        palette[i * 4 + 3] = 0;
    }
    ok = ok && f.write(reinterpret_cast<const char *>(palette), sizeof palette) == sizeof palette;
    // Zeroed once and row bytes long; the loop overwrites only the first width() bytes, so the
    // padding at the end stays 0.
    std::vector<char> line(row, 0);
    // BMP rows are stored from the bottom up, hence the descending loop. It stops at the first
    // failed write.
    for (int32_t y = height() - 1; ok && y >= 0; --y) {
        std::memcpy(line.data(), seek8(0, y), size_t(width()));
        ok = f.write(line.data(), qint64(row)) == qint64(row);
    }
    if (!ok) {
        // Cancelling keeps QSaveFile from replacing an existing file with an incomplete one.
        f.cancelWriting();
        return false;
    }
    return commitSaveFile(f);
}

// ---- drawing -------------------------------------------------------------------------------

void TChannel::drawPattern(int32_t ofsX, int32_t ofsY, int32_t w, int32_t h, int32_t pitX,
                           int32_t pitY, float r)
{
    if (pitX <= 0 || pitY <= 0)
        return; // a zero step would never end
    // w and h are the last coordinates a centre may take, not extents counted from the offset.
    w = clampInt(w, 2, width());
    h = clampInt(h, 2, height());
    // A tone is made while a stroke's put may be installed (a toned stroke's reads the very tone
    // set being built): the pattern's discs always go through the plain put, and the stroke's
    // comes back afterwards.
    struct PlainPut
    {
        // The destructor reinstalls the put on every way out of the function, an exception
        // included.
        fptrChannelPut previous = setChannelPutProc(nullptr);
        ~PlainPut() { setChannelPutProc(previous); }
    } plain;
    // The end is included: offset 0, pitch 4 and w = 8 give centres at 0, 4 and 8. Parts of discs
    // beyond the channel are cut in exDrawCircle8.
    for (int32_t y = ofsY; y <= h; y += pitY)
        for (int32_t x = ofsX; x <= w; x += pitX)
            exDrawCircle8(float(x), float(y), r, 255, 1.0f, true, false);
}

void TChannel::exDrawCircle8(float mx, float my, float r, int32_t color, float alpha,
                             bool antialias, bool ifAboveOnly)
{
    int32_t x0, x1, y0, y1;
    // Written as !(r > 0) so that a NaN radius is refused together with zero and negative ones.
    if (!(r > 0) || !isEnable() || !discRange(mx, r, width(), x0, x1) ||
        !discRange(my, r, height(), y0, y1))
        return;
    // Fifths of a pixel; products of Singles by 5 are exact in double, as in extended.
    const int64_t r5 = int64_t(std::trunc(double(r) * 5));
    const int64_t r2 = r5 * r5;
    const int64_t cx = int64_t(std::trunc(double(mx) * 5)),
                  cy = int64_t(std::trunc(double(my) * 5));
    // full is an opacity to be used with color, while raise is a finished level to be written at
    // opacity 255 when only darker pixels may change.
    const int32_t full = int32_t(std::trunc(double(alpha) * 255));
    const int32_t raise = int32_t(std::trunc(double(color) * alpha));
    const bool small = r <= 3;
    for (int32_t v = y0; v <= y1; ++v) {
        for (int32_t u = x0; u <= x1; ++u) {
            const int64_t dx = 5 * int64_t(u) - cx, dy = 5 * int64_t(v) - cy;
            const int32_t cls = discClass(dx, dy, r2, small);
            if (cls == 0)
                continue;
            if (cls == 2) {
                // Without ifAboveOnly overlapping discs blend one over the other; with it a pixel
                // ends at the higher of the old and the new level, so overlaps do not build up.
                if (!ifAboveOnly)
                    gChannelPut(*this, u, v, color, full);
                else if (getColor(u, v) < raise)
                    gChannelPut(*this, u, v, raise, 255);
            } else if (!antialias) {
                gChannelPut(*this, u, v, color, full);
            } else {
                // Opacity in proportion to the 25 grid points covered. A disc of radius 2 at (10,
                // 10) has r2 = 100; pixel (11, 11) starts at dx = dy = 5 and has 11 points inside,
                // so full = 255 gives 255 * 11 / 25 = 112.
                const int32_t a = full * gridCoverage(dx, dy, 5, r2) / 25;
                if (!ifAboveOnly)
                    gChannelPut(*this, u, v, color, a);
                else if (getColor(u, v) < a)
                    gChannelPut(*this, u, v, a, 255);
            }
        }
    }
}

void TChannel::qz11_DrawCircle(float mx, float my, float r, int32_t color, float alpha,
                               bool ifAboveOnly, bool doSmooth)
{
    int32_t x0, x1, y0, y1;
    if (!(r > 0) || !isEnable() || !discRange(mx, r, width(), x0, x1) ||
        !discRange(my, r, height(), y0, y1))
        return;
    const int64_t r5 = int64_t(std::trunc(double(r) * 5));
    const int64_t r2 = r5 * r5;
    const int64_t cx = int64_t(std::trunc(double(mx) * 5)),
                  cy = int64_t(std::trunc(double(my) * 5));
    // Here alpha is folded into the level from the start, and int64_t keeps the products with fade
    // and coverage below from overflowing.
    const int64_t m = int64_t(std::trunc(double(color) * alpha));
    const bool small = r <= 3;
    for (int32_t v = y0; v <= y1; ++v) {
        for (int32_t u = x0; u <= x1; ++u) {
            const int64_t dx = 5 * int64_t(u) - cx, dy = 5 * int64_t(v) - cy;
            const int32_t cls = discClass(dx, dy, r2, small);
            if (cls == 0)
                continue;
            // The fade of a smooth disc: 255 at the centre, 0 at the rim (no rim: nothing).
            const int64_t fade = r2 > 0 ? std::max<int64_t>(0, 255 - sq(dx, dy) * 255 / r2) : 0;
            if (cls == 2) {
                // Dividing by 256 takes m = 255 with a fade of 192 to 191, and with the full fade
                // of 255 to 254.
                const int64_t a = doSmooth ? m * fade / 256 : m;
                if (!ifAboveOnly || getColor(u, v) < a)
                    qz11_PixelPut(u, v, int32_t(a), 255);
                continue;
            }
            const int64_t c = gridCoverage(dx, dy, 5, r2);
            // 6400 is 256 * 25, the fade and coverage divisors in one step, which rounds only
            // once. Without smoothing, m = 200 and 10 covered points give 80.
            const int64_t b = doSmooth ? m * fade * c / 6400 : m * c / 25;
            if (!ifAboveOnly)
                qz11_PixelPut(u, v, color, int32_t(std::clamp<int64_t>(b, 0, 255)));
            else if (getColor(u, v) < b)
                qz11_PixelPut(u, v, int32_t(b), 255);
        }
    }
}

namespace {
// The value of pixel `pos` of an anti-aliased span in 1/64 pixel: value where the pixel lies
// wholly inside, else value scaled by the number of its 64 sub-positions inside.
int32_t spanPixelValue(int32_t pos, int64_t centre, int64_t half, int32_t value)
{
    const int64_t e = centre - 64 * int64_t(pos);
    // The 64 sub-positions lie at most |e| + 63 from the centre, so this test proves them all
    // inside and saves the count.
    if (std::llabs(e) + 64 < half)
        return value;
    int32_t k = 0;
    // Positions exactly half away are not counted. The span 2.0 to 4.5 has centre 208 and half 80:
    // pixel 2 has 63 positions inside, pixel 3 all 64 and pixel 4 has 32, so value 255 becomes
    // 251, 255 and 127.
    for (int32_t i = 0; i < 64; ++i)
        k += std::llabs(64 * int64_t(pos) + i - centre) < half;
    return value * k / 64;
}

// The anti-aliased span from a1 to a2 along an axis of n pixels: put(pos, value) for every pixel
// of the span widened by one on each side and cut to the axis, value from color * alpha.
template <class Put>
void forAntiSpan(float a1, float a2, int32_t n, int32_t color, float alpha, Put put)
{
    int32_t lo, hi;
    // The extra pixel on each side makes room for partly covered ends; where nothing is covered,
    // put receives the value 0.
    if (!cutRange(double(a1) - 1, double(a2) + 1, n, lo, hi))
        return;
    const int64_t half = int64_t(std::trunc((double(a2) - a1) / 2 * 64));
    const int64_t centre = int64_t(std::trunc((double(a1) + a2) / 2 * 64));
    const int32_t value = int32_t(std::trunc(double(color) * alpha)) & 255;
    for (int32_t pos = lo; pos <= hi; ++pos)
        put(pos, spanPixelValue(pos, centre, half, value));
}
} // namespace

void TChannel::qz61DrawAntiXLine(float x1, float x2, int32_t y, int32_t color, float alpha,
                                 bool ifAboveOnly)
{
    if (!isEnable() || y < 0 || y >= height())
        return;
    forAntiSpan(x1, x2, width(), color, alpha, [&](int32_t x, int32_t v) {
        // v replaces the pixel at full opacity. Without ifAboveOnly the pixels next to the span,
        // whose v may be 0, therefore lose their old value; with it a 0 changes nothing.
        if (!ifAboveOnly || getColor(x, y) < v)
            qz11_PixelPut(x, y, v, 255);
    });
}

void TChannel::qz61DrawAntiYLine(float y1, float y2, int32_t x, int32_t color, float alpha,
                                 bool ifAboveOnly)
{
    if (!isEnable() || x < 0 || x >= width())
        return;
    // Same span along a column, with x fixed and the height as the limit.
    forAntiSpan(y1, y2, height(), color, alpha, [&](int32_t y, int32_t v) {
        if (!ifAboveOnly || getColor(x, y) < v)
            qz11_PixelPut(x, y, v, 255);
    });
}

void TChannel::DrawPolyRect(std::span<const sPos> p)
{
    if (!isEnable())
        return;
    std::vector<sPos> pts(p.begin(), p.end());
    // Repeated consecutive points would make edges of no length.
    for (size_t k = 0; k + 1 < pts.size();) {
        // k stays where it is after an erase, so three or more equal points in a row also shrink
        // to one.
        if (pts[k] == pts[k + 1])
            pts.erase(pts.begin() + ptrdiff_t(k));
        else
            ++k;
    }
    if (pts.size() < 4)
        return; // fewer than three corners plus the closing point
    sRect bb{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
    for (const sPos &q : pts) {
        bb.x0 = std::min(bb.x0, q.x);
        bb.y0 = std::min(bb.y0, q.y);
        bb.x1 = std::max(bb.x1, q.x);
        bb.y1 = std::max(bb.y1, q.y);
    }
    // Limits the scan to lines that exist. A polygon wholly outside leaves a start greater than
    // its end, and that loop does not run.
    bb = {std::max(bb.x0, 0), std::max(bb.y0, 0), std::min(bb.x1, width() - 1),
          std::min(bb.y1, height() - 1)};

    // Both passes only raise pixels, so together they give the polygon with edges anti-aliased
    // along both axes. A crossing of a shallow edge is pulled inwards by half its slope.
    std::vector<Crossing> cs;
    for (int32_t y = bb.y0; y <= bb.y1; ++y) {
        collectCrossings(pts, y, true, cs);
        // Crossings are taken in pairs, entry and exit, so areas the outline encloses twice stay
        // empty. The pairing needs a closed outline, with the first point repeated at the end.
        for (size_t k = 0; k + 1 < cs.size(); k += 2) {
            float left = std::max(cs[k].pos, 0.0f), right = std::min(cs[k + 1].pos, float(width()));
            // A shallow edge runs across several pixels of one row, and the row pass alone would
            // give it a hard step. With pos 2.75 and slope 2 the span starts at 3.75, and the
            // column pass fills in the softened part.
            if (cs[k].flat)
                left += cs[k].slope / 2;
            if (cs[k + 1].flat)
                right -= cs[k + 1].slope / 2;
            // The pull can make a narrow span vanish or turn round; it is then left to the other
            // pass.
            if (right > left)
                qz61DrawAntiXLine(left, right, y, 255, 1.0f, true);
        }
    }
    for (int32_t x = bb.x0; x <= bb.x1; ++x) {
        collectCrossings(pts, x, false, cs);
        for (size_t k = 0; k + 1 < cs.size(); k += 2) {
            float top = std::max(cs[k].pos, 0.0f),
                  bottom = std::min(cs[k + 1].pos, float(height()));
            // The test is reversed here: for columns the steep edges are the ones crossing at a
            // small angle, so they are pulled in.
            if (!cs[k].flat)
                top += cs[k].slope / 2;
            if (!cs[k + 1].flat)
                bottom -= cs[k + 1].slope / 2;
            if (bottom > top)
                qz61DrawAntiYLine(top, bottom, x, 255, 1.0f, true);
        }
    }
}

void TChannel::DrawPolygon(std::span<const sPos> p)
{
    if (p.empty())
        return;
    std::vector<sPos> closed(p.begin(), p.end());
    // Supplies the closing point that DrawPolyRect expects. If p is closed already, the repeated
    // point is removed there.
    closed.push_back(p.front());
    DrawPolyRect(closed);
}

void TChannel::DrawNLine(float x1, float y1, float x2, float y2, float n, int32_t color)
{
    (void)color; // the fill value is always 255
    const double half = double(n) / 2;
    const double dx = double(x2) - x1, dy = double(y2) - y1;
    const double len = std::sqrt(dx * dx + dy * dy);
    // (ax, ay) is the line's normal with length n / 2. From (0, 0) to (10, 0) with n = 4 it is (0,
    // 2), giving corners (0, 2), (10, 2), (10, -2) and (0, -2). A line of no length gets a zero
    // offset, so its corners coincide and DrawPolyRect draws nothing.
    const double ax = len > 0 ? -dy / len * half : 0, ay = len > 0 ? dx / len * half : 0;
    auto corner = [](double x, double y) {
        return sPos{int32_t(std::trunc(x)), int32_t(std::trunc(y))};
    };
    const sPos poly[5] = {corner(x1 + ax, y1 + ay), corner(x2 + ax, y2 + ay),
                          corner(x2 - ax, y2 - ay), corner(x1 - ax, y1 - ay),
                          corner(x1 + ax, y1 + ay)};
    DrawPolyRect(poly);
}

// ---- byte images ---------------------------------------------------------------------------

void byteImageInit(sByteImage &img)
{
    byteImageFree(img);
}

void byteImageFree(sByteImage &img)
{
    img.data.reset();
    img.w = img.h = 0;
}

bool byteImageAlloc(sByteImage &img, int32_t w, int32_t h)
{
    // With an unchanged size the buffer and its contents are kept. New memory is not cleared
    // either, so the caller has to fill every byte it will read.
    if (img.data && img.w == w && img.h == h)
        return true;
    byteImageFree(img);
    if (w < 0 || h < 0)
        return false;
    const size_t n = size_t(w) * size_t(h);
    // A size with a zero side succeeds without memory, so true does not imply that
    // byteImageHasData holds.
    if (n > 0) {
        img.data.reset(new (std::nothrow) uint8_t[n]);
        // The image was emptied above, so a failed allocation leaves it at 0 x 0 without data.
        if (!img.data)
            return false;
    }
    img.w = w;
    img.h = h;
    return true;
}

bool byteImageHasData(const sByteImage &img)
{
    return img.data != nullptr;
}

uint32_t byteImageBytes(const sByteImage &img)
{
    return img.data ? uint32_t(img.w) * uint32_t(img.h) : 0;
}

void byteImageAttach(sByteImage &img, std::unique_ptr<uint8_t[]> data, const sSize &sz)
{
    // The image takes ownership of data, which must hold at least sz.x * sz.y bytes; the length is
    // not checked here.
    byteImageFree(img);
    img.data = std::move(data);
    img.w = sz.x;
    img.h = sz.y;
}

std::unique_ptr<uint8_t[]> byteImageDetach(sByteImage &img)
{
    // The size is cleared along with the data, so a caller who needs it has to read it before
    // detaching.
    img.w = img.h = 0;
    return std::move(img.data);
}

bool byteImageFromChannel(sByteImage &img, const TChannel &ch, sBox box)
{
    // box is a copy, and the image gets the size left after clipping, which can be smaller than
    // the one asked for. If the channel is not enabled or clipping fails, img keeps its old
    // contents.
    if (!ch.isEnable() || !ch.clipping(box) || !byteImageAlloc(img, box.w, box.h))
        return false;
    for (int32_t j = 0; j < box.h; ++j)
        std::memcpy(byteImagePixel(img, 0, j), ch.seek8(box.x, box.y + j), size_t(box.w));
    return true;
}

bool byteImageToChannel(const sByteImage &img, TChannel &ch, const sBox &box)
{
    // Only the position of box is used; the extent comes from the image and is then cut by
    // clipBlt.
    sPos dpos = box.pos();
    sBox src{0, 0, img.w, img.h};
    if (!img.data || !ch.isEnable() || !clipBlt(ch.FPSZ(), {img.w, img.h}, dpos, src))
        return false;
    for (int32_t j = 0; j < src.h; ++j)
        std::memcpy(ch.seek8(dpos.x, dpos.y + j), byteImagePixel(img, src.x, src.y + j),
                    size_t(src.w));
    return true;
}

// ---- puts of the oldest engine -------------------------------------------------------------

void channelPutDiff(uint8_t &pixel, int32_t color, int32_t opacity)
{
    if (opacity <= 0)
        return;
    // Full opacity is assigned directly, because the halved difference below loses the lowest bit
    // and could miss color by one.
    if (opacity >= 255) {
        pixel = uint8_t(color);
        return;
    }
    // Halving makes the difference fit a signed byte, -127 to 127, and the cast turns it into the
    // table column. Pixel 100, color 200 and opacity 128 give 100 - 50 = 50, table value 50 and
    // the result 150.
    const uint8_t d = uint8_t((uint8_t(color) >> 1) - (pixel >> 1));
    pixel = uint8_t(pixel + gSignedProductTable[opacity][d]);
}

void pixelPutDiff(sBGRA *dst, uint32_t col, uint32_t a)
{
    if (a == 0)
        return;
    const sBGRA c{.all = col};
    // Only B, G and R are written, here and below, so the fourth byte of the target keeps its
    // value.
    if (a >= 255) {
        dst->B = c.B;
        dst->G = c.G;
        dst->R = c.R;
        return;
    }
    const auto &row = gSignedProductTable[a];
    auto put = [&row](uint8_t &d, uint8_t s) {
        d = uint8_t(d + row[uint8_t((s >> 1) - (d >> 1))]);
    };
    put(dst->B, c.B);
    put(dst->G, c.G);
    put(dst->R, c.R);
}

void fillInteriorPixel(uint8_t *pixel, bool isEdge)
{
    // Has the signature modifyEdge calls: the inside of a shape becomes 255 while its edge pixels
    // keep their values.
    if (!isEdge)
        *pixel = 255;
}
