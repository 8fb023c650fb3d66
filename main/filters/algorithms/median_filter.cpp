#include "filters/algorithms/median_filter.h"

#include "core/image/canvas.h"
#include "core/pixel/simd_level.h"
#include "core/tiles/block_layer_image.h"
#include "core/tiles/work_threads.h"
#include "filters/algorithms/median_networks.h"
#include "filters/core/pixel_mechanics.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Channel slots of the histograms: B, G, R over pixels with alpha > 0, and alpha over all.
constexpr int kB = 0, kG = 1, kR = 2, kA = 3;

// The plain both-ends search: for i = 0, 1, ... the lower sum takes count[i] and answers i when it
// reaches thr, otherwise the upper sum takes count[255 - i] and answers 255 - i when it does.
template <class Count> uint8_t bothEndsSearch(Count count, int64_t thr)
{
    int64_t lower = 0, upper = 0;
    for (int32_t i = 0; i < 256; ++i) {
        lower += count(i);
        if (lower >= thr)
            return uint8_t(i);
        upper += count(255 - i);
        if (upper >= thr)
            return uint8_t(255 - i);
    }
    return 0;
}

// Four 256-bin histograms with 16-bin coarse sums, counts signed so that a remove is an add of -k.
struct MedianHistograms
{
    std::array<std::array<int32_t, 256>, 4> fine{};
    std::array<std::array<int32_t, 16>, 4> coarse{};
    int32_t colourCount = 0;

    void bin(int ch, uint8_t v, int32_t k)
    {
        fine[size_t(ch)][v] += k;
        coarse[size_t(ch)][v >> 4] += k;
    }
    void add(sBGRA c, int32_t k)
    {
        bin(kA, c.A, k);
        if (c.A == 0)
            return;
        bin(kB, c.B, k);
        bin(kG, c.G, k);
        bin(kR, c.R, k);
        colourCount += k;
    }
    // add(p[i], k) for i < n. The colour count is kept in a register and a run of equal alphas
    // goes into its bin at once: every pixel's add to one memory counter would wait for the one
    // before (opaque pictures put every alpha into one bin).
    void addPixels(const sBGRA *p, int32_t n, int32_t k)
    {
        if (n <= 0)
            return;
        int32_t colours = 0, run = 0;
        uint8_t runAlpha = p[0].A;
        for (int32_t i = 0; i < n; ++i) {
            const sBGRA c = p[i];
            if (c.A != runAlpha) {
                bin(kA, runAlpha, k * run);
                runAlpha = c.A, run = 0;
            }
            ++run;
            if (c.A == 0)
                continue;
            bin(kB, c.B, k);
            bin(kG, c.G, k);
            bin(kR, c.R, k);
            ++colours;
        }
        bin(kA, runAlpha, k * run);
        colourCount += k * colours;
    }

    // The first bin from below whose running sum reaches thr, and the same from above (as the
    // number of steps from 255); the both-ends rule takes the one reached first.
    uint8_t median(int ch, int32_t thr) const
    {
        const auto &f = fine[size_t(ch)];
        const auto &c = coarse[size_t(ch)];
        int32_t low = 255, acc = 0;
        for (int32_t b = 0; b < 16; ++b) {
            if (acc + c[size_t(b)] < thr) {
                acc += c[size_t(b)];
                continue;
            }
            for (int32_t i = b * 16;; ++i) {
                acc += f[size_t(i)];
                if (acc >= thr) {
                    low = i;
                    break;
                }
            }
            break;
        }
        int32_t high = 255;
        acc = 0;
        for (int32_t b = 15; b >= 0; --b) {
            if (acc + c[size_t(b)] < thr) {
                acc += c[size_t(b)];
                continue;
            }
            for (int32_t i = b * 16 + 15;; --i) {
                acc += f[size_t(i)];
                if (acc >= thr) {
                    high = 255 - i;
                    break;
                }
            }
            break;
        }
        return uint8_t(low <= high ? low : 255 - high);
    }
};

// One line of the window, n = 2r + 1 positions from lo, clamped into 0..size - 1: the positions
// inside once each, the first and last index standing for every position beyond their edge.
template <class Add> void addClampedEdges(int32_t lo, int32_t hi, int32_t size, int32_t k, Add add)
{
    const int32_t nBefore = lo < 0 ? std::min(hi, -1) - lo + 1 : 0;
    const int32_t nAfter = hi > size - 1 ? hi - std::max(lo, size) + 1 : 0;
    if (nBefore > 0)
        add(0, k * nBefore);
    if (nAfter > 0)
        add(size - 1, k * nAfter);
}
template <class Add> void addClampedLine(int32_t lo, int32_t hi, int32_t size, int32_t k, Add add)
{
    addClampedEdges(lo, hi, size, k, add);
    for (int32_t i = std::max(lo, 0); i <= std::min(hi, size - 1); ++i)
        add(i, k);
}

class MedianWindow
{
  public:
    MedianWindow(const TMTC &flow, int32_t w, int32_t h, int32_t r)
        : m_flow(flow), m_w(w), m_h(h), m_r(r)
    {
    }

    MedianHistograms hist;

    // Adds (k = 1) or removes (k = -1) the window row at unclamped index yy for centre column x:
    // the pixels beyond the edges with their multiplicities, those inside in one run.
    void row(int32_t yy, int32_t x, int32_t k)
    {
        const sBGRA *line = m_flow.seek32(0, std::clamp(yy, 0, m_h - 1));
        const int32_t i0 = std::max(x - m_r, 0), i1 = std::min(x + m_r, m_w - 1);
        addClampedEdges(x - m_r, x + m_r, m_w, k, [&](int32_t i, int32_t n) { hist.add(line[i], n); });
        hist.addPixels(line + i0, i1 - i0 + 1, k);
    }
    void column(int32_t xx, int32_t y, int32_t k)
    {
        const int32_t cx = std::clamp(xx, 0, m_w - 1);
        const int32_t j0 = std::max(y - m_r, 0), j1 = std::min(y + m_r, m_h - 1);
        addClampedEdges(y - m_r, y + m_r, m_h, k,
                        [&](int32_t j, int32_t n) { hist.add(*m_flow.seek32(cx, j), n); });
        m_column.clear();
        for (int32_t j = j0; j <= j1; ++j)
            m_column.push_back(*m_flow.seek32(cx, j));
        hist.addPixels(m_column.data(), int32_t(m_column.size()), k);
    }
    // The whole window around (x, y), rows with their multiplicities.
    void build(int32_t x, int32_t y)
    {
        hist = {};
        addClampedLine(y - m_r, y + m_r, m_h, 1, [&](int32_t j, int32_t n) {
            const sBGRA *line = m_flow.seek32(0, j);
            addClampedLine(x - m_r, x + m_r, m_w, n,
                           [&](int32_t i, int32_t nn) { hist.add(line[i], nn); });
        });
    }
    // The window moves from row y by dy (+1 or -1) at column x.
    void stepRow(int32_t x, int32_t y, int32_t dy)
    {
        const int32_t out = dy > 0 ? y - m_r : y + m_r, in = dy > 0 ? y + m_r + 1 : y - m_r - 1;
        if (std::clamp(out, 0, m_h - 1) == std::clamp(in, 0, m_h - 1))
            return;
        row(out, x, -1);
        row(in, x, 1);
    }
    // The window moves from column x one to the right at row y.
    void stepColumn(int32_t x, int32_t y)
    {
        const int32_t out = x - m_r, in = x + m_r + 1;
        if (std::clamp(out, 0, m_w - 1) == std::clamp(in, 0, m_w - 1))
            return;
        column(out, y, -1);
        column(in, y, 1);
    }

  private:
    const TMTC &m_flow;
    int32_t m_w, m_h, m_r;
    std::vector<sBGRA> m_column;
};

uint32_t medianColour(const MedianHistograms &h, int32_t alphaThr)
{
    const int32_t c = h.colourCount;
    const int32_t thr = c / 2 + c % 2;
    sBGRA out;
    out.B = h.median(kB, thr);
    out.G = h.median(kG, thr);
    out.R = h.median(kR, thr);
    out.A = h.median(kA, alphaThr);
    return out.all;
}

} // namespace

namespace {

// The serpentine over the columns x0 .. x1 - 1 of dstRect: down the first, one step right, up
// the next, and so on. False when a layer block cannot be had.
bool medianStrip(sFlt4Params &p, int32_t x0, int32_t x1, int32_t r, fptrPixelPut4core put)
{
    const int32_t n = 2 * r + 1, alphaThr = n * n / 2 + 1;
    const int32_t w = p.layerTC->width(), h = p.layerTC->height();
    const sRect &d = p.dstRect;
    auto win = std::make_unique<MedianWindow>(*p.flowTC, w, h, r);
    win->build(x0, d.y0);
    int32_t y = d.y0;
    for (int32_t x = x0; x < x1; ++x) {
        const bool down = (x - x0) % 2 == 0;
        if (x > x0)
            win->stepColumn(x - 1, y);
        for (int32_t i = 0; i < d.y1 - d.y0; ++i) {
            if (i > 0) {
                win->stepRow(x, y, down ? 1 : -1);
                y += down ? 1 : -1;
            }
            const int32_t m = p.maskWeight(x, y);
            if (m <= 0)
                continue;
            sBGRA *px = p.layerTC->seekPixelNC(x, y);
            if (!px)
                return false;
            put(px, medianColour(win->hist, alphaThr), uint32_t(m));
        }
    }
    return true;
}

// Commits the layer blocks the serpentine over the whole of dstRect reaches with a weight above 0,
// in its order, on the calling thread (committing adds to the layer's trace). False when one
// cannot be had.
bool commitSerpentineBlocks(sFlt4Params &p)
{
    const sRect &d = p.dstRect;
    const CBlockVMTC &layer = *p.layerTC;
    for (int32_t x = d.x0; x < d.x1; ++x) {
        const bool down = (x - d.x0) % 2 == 0;
        for (int32_t i = 0; i < d.y1 - d.y0; ++i) {
            const int32_t y = down ? d.y0 + i : d.y1 - 1 - i;
            const SBlockPack *pack = layer.seekBlock(x, y);
            if (pack && pack->commit)
                continue;
            if (p.maskWeight(x, y) > 0 && !p.layerTC->seekPixelNC(x, y))
                return false;
        }
    }
    return true;
}

} // namespace


// ---------------------------------------------------------------------------------------------
// The small windows (radius 0, 1 and 2): comparator networks on vectors of bytes, a lane a pixel.
//
// Alpha is the plain median of the window. For a colour channel the window's pixels with alpha 0
// (e of them) are left out, which makes the both-ends search answer L, the lower median of the
// others, when L + U <= 255 and U, the upper one, otherwise (L = U when c = n^2 - e is odd; 0 when
// c = 0). Both come from medians of the whole window once every left-out value is replaced: X
// gives the first, third, ... left-out pixel (in window order) 0 and the others 255, Y the
// opposite. X then holds ceil(e / 2) zeros and floor(e / 2) 255s among its n^2 values, so its
// middle one is the kept values' element c / 2 - 1 (from 0) for even c and (c - 1) / 2 for odd
// c: L in both cases; Y's is c / 2 and (c - 1) / 2: U. With c = 0, X = 0 and Y = 255 give 0.
// The answer is X where X + Y <= 255, otherwise Y.

namespace {

template <int32_t N> struct MedianNet;
template <> struct MedianNet<1>
{
    static constexpr int32_t slot = 0;
    static constexpr std::array<sCompareExchange, 0> net{};
};
template <> struct MedianNet<9>
{
    static constexpr int32_t slot = kMedian9Slot;
    static constexpr const auto &net = kMedian9Network;
};
template <> struct MedianNet<25>
{
    static constexpr int32_t slot = kMedian25Slot;
    static constexpr const auto &net = kMedian25Network;
};

// Byte vectors of the compiler's vector extension, so that one kernel serves each level: it is
// compiled into a function per level that takes every call inline (flatten). Vectors are passed
// by reference only (a by-value 32-byte vector outside AVX2 code would change the calling
// convention).
using ByteVec16 = uint8_t __attribute__((vector_size(16)));
#if KAVRIN_HAS_AVX2_LOOPS
using ByteVec32 = uint8_t __attribute__((vector_size(32)));
#endif

// The widest vector: the padding of the planes and of the output row.
constexpr int32_t kMedianLanes = 32;

template <class V> inline void loadByteVec(V &v, const uint8_t *p)
{
    std::memcpy(&v, p, sizeof v);
}

template <class V> inline bool anyByteLane(const V &v)
{
    uint64_t w[sizeof(V) / 8];
    std::memcpy(w, &v, sizeof v);
    uint64_t any = 0;
    for (const uint64_t x : w)
        any |= x;
    return any != 0;
}

template <class V, size_t M>
inline void runMedianNetwork(V *v, const std::array<sCompareExchange, M> &net)
{
#pragma GCC unroll 128
    for (size_t i = 0; i < M; ++i) {
        const V a = v[net[i].lo], b = v[net[i].hi];
        v[net[i].lo] = a < b ? a : b;
        v[net[i].hi] = a < b ? b : a;
    }
}

// count pixels of one output row (rounded up to whole vectors: out has room for them) from the
// planes of the window's rows: plane[4 k + c] is channel c (B, G, R, A) of window row k, its
// byte i the source column of output pixel i's leftmost window column.
template <class V, int32_t R>
inline void medianRowKernel(const uint8_t *const *plane, int32_t count, uint32_t *out)
{
    constexpr int32_t n = 2 * R + 1, N = n * n, L = int32_t(sizeof(V));
    using Net = MedianNet<N>;
    for (int32_t i = 0; i < count; i += L) {
        V v[N], w[N], ex[N];
        V anyEx = {};
        for (int32_t k = 0; k < N; ++k) {
            loadByteVec(v[k], plane[(k / n) * 4 + 3] + i + k % n);
            ex[k] = V(v[k] == 0);
            anyEx |= ex[k];
        }
        runMedianNetwork(v, Net::net);
        uint8_t res[4][L];
        std::memcpy(res[3], &v[Net::slot], L);
        const bool mixed = anyByteLane(anyEx);
        for (int32_t c = 0; c < 3; ++c) {
            for (int32_t k = 0; k < N; ++k)
                loadByteVec(v[k], plane[(k / n) * 4 + c] + i + k % n);
            if (!mixed) {
                runMedianNetwork(v, Net::net);
                std::memcpy(res[c], &v[Net::slot], L);
                continue;
            }
            V odd = {}; // 255 in the lanes that have left out an odd number of pixels so far
            for (int32_t k = 0; k < N; ++k) {
                const V kept = v[k] & ~ex[k];
                w[k] = kept | (~odd & ex[k]);
                v[k] = kept | (odd & ex[k]);
                odd ^= ex[k];
            }
            runMedianNetwork(v, Net::net);
            runMedianNetwork(w, Net::net);
            const V x = v[Net::slot], y = w[Net::slot];
            const V lower = x <= V(~y) ? x : y;
            std::memcpy(res[c], &lower, L);
        }
        for (int32_t l = 0; l < L; ++l)
            out[i + l] = uint32_t(res[0][l]) | uint32_t(res[1][l]) << 8 |
                         uint32_t(res[2][l]) << 16 | uint32_t(res[3][l]) << 24;
    }
}

template <int32_t R>
__attribute__((flatten)) void medianRowSse2(const uint8_t *const *plane, int32_t count, uint32_t *out)
{
    medianRowKernel<ByteVec16, R>(plane, count, out);
}

#if KAVRIN_HAS_AVX2_LOOPS
template <int32_t R>
KAVRIN_TARGET_AVX2 __attribute__((flatten)) void medianRowAvx2(const uint8_t *const *plane,
                                                               int32_t count, uint32_t *out)
{
    medianRowKernel<ByteVec32, R>(plane, count, out);
}
#endif

template <int32_t R> void medianRow(const uint8_t *const *plane, int32_t count, uint32_t *out)
{
#if KAVRIN_HAS_AVX2_LOOPS
    if (simdUseAvx2())
        return medianRowAvx2<R>(plane, count, out);
#endif
    medianRowSse2<R>(plane, count, out);
}

// One band's rows: the source rows of the window in planes (B, G, R, A), each loaded once and
// kept while the window needs it, and the medians of the current destination row.
class SmallMedianRows
{
  public:
    SmallMedianRows(const TMTC &flow, int32_t w, int32_t h, const sRect &d, int32_t r)
        : m_flow(flow), m_w(w), m_h(h), m_x0(d.x0), m_count(d.x1 - d.x0), m_r(r),
          m_stride(m_count + 2 * r + kMedianLanes), m_slotRow(size_t(2 * r + 1), -1),
          m_planes(size_t(2 * r + 1) * 4 * size_t(m_stride), 0),
          m_out(size_t((m_count + kMedianLanes - 1) / kMedianLanes * kMedianLanes))
    {
    }

    int32_t y = -1;
    // The medians of row y, from dstRect's x0 on.
    const uint32_t *row() const { return m_out.data(); }

    void compute(int32_t row)
    {
        std::array<const uint8_t *, 4 * 5> plane{};
        for (int32_t k = 0; k <= 2 * m_r; ++k) {
            const uint8_t *base = load(std::clamp(row - m_r + k, 0, m_h - 1));
            for (int32_t c = 0; c < 4; ++c)
                plane[size_t(4 * k + c)] = base + size_t(c) * size_t(m_stride);
        }
        switch (m_r) {
        case 0:
            medianRow<0>(plane.data(), m_count, m_out.data());
            break;
        case 1:
            medianRow<1>(plane.data(), m_count, m_out.data());
            break;
        default:
            medianRow<2>(plane.data(), m_count, m_out.data());
            break;
        }
        y = row;
    }

  private:
    // The planes of source row j (0 .. h - 1), columns x0 - r .. clamped into the layer. The rows
    // of one window are consecutive numbers, so j modulo the window's height picks a free slot.
    const uint8_t *load(int32_t j)
    {
        const size_t slot = size_t(j % (2 * m_r + 1));
        uint8_t *base = m_planes.data() + slot * 4 * size_t(m_stride);
        if (m_slotRow[slot] == j)
            return base;
        m_slotRow[slot] = j;
        const sBGRA *src = m_flow.seek32(0, j);
        uint8_t *b = base, *g = b + m_stride, *r = g + m_stride, *a = r + m_stride;
        for (int32_t i = 0; i < m_count + 2 * m_r; ++i) {
            const sBGRA c = src[std::clamp(m_x0 - m_r + i, 0, m_w - 1)];
            b[i] = c.B, g[i] = c.G, r[i] = c.R, a[i] = c.A;
        }
        return base;
    }

    const TMTC &m_flow;
    int32_t m_w, m_h, m_x0, m_count, m_r, m_stride;
    std::vector<int32_t> m_slotRow;
    std::vector<uint8_t> m_planes;
    std::vector<uint32_t> m_out;
};

// The bands of dstRect's block rows on the work threads, each row's medians worked out once and
// put run by run.
bool medianSmall(sFlt4Params &p, int32_t r, fptrPixelPut4core put)
{
    const int32_t w = p.layerTC->width(), h = p.layerTC->height();
    const sRect d = p.dstRect;
    return walkDstRunsBands(p, [&] {
        auto rows = std::make_shared<SmallMedianRows>(*p.flowTC, w, h, d, r);
        return [&put, d, rows](int32_t x0, int32_t y, int32_t n, sBGRA *px, const int32_t *weight) {
            if (rows->y != y)
                rows->compute(y);
            putRun(put, px, rows->row() + (x0 - d.x0), weight, n);
        };
    });
}

} // namespace

// Each pixel's medians depend only on its window, so strips of whole block columns run the
// serpentine apart on the work threads (no two strips share a layer block) once the blocks are
// committed.
bool fltMedian(sFlt4Params &p, const void *argp, int32_t args)
{
    if (!checkFilterFrame(p, args, kFltObj2Size) || !argp)
        return false;
    sFltObj2 rec;
    std::memcpy(&rec, argp, sizeof rec);
    const int32_t r = rec.data0.b0;
    const fptrPixelPut4core put = rec.data0.b1 != 0 || p.layerPrt ? pixelPutAlpha : pixelPutWithAlpha;
    if (r <= 2)
        return medianSmall(p, r, put);
    const sRect d = p.dstRect;
    if (!commitSerpentineBlocks(p))
        return false;
    constexpr int32_t kUnit = CBlockVMTC::kUnit;
    const int32_t first = d.x0 / kUnit, last = (d.x1 - 1) / kUnit;
    std::atomic<bool> ok{true};
    parallelRanges(last - first + 1, 1, [&](int32_t b0, int32_t b1) {
        const int32_t x0 = std::max(d.x0, (first + b0) * kUnit);
        const int32_t x1 = std::min(d.x1, (first + b1) * kUnit);
        if (!medianStrip(p, x0, x1, r, put))
            ok = false;
    });
    return ok;
}

bool medianFilterReference(sFlt4Params &p, int32_t radius, bool keepAlpha)
{
    if (!checkFlt4Params(p) || radius < 0)
        return false;
    const fptrPixelPut4core put = keepAlpha || p.layerPrt ? pixelPutAlpha : pixelPutWithAlpha;
    const int32_t n = 2 * radius + 1;
    const int32_t w = p.layerTC->width(), h = p.layerTC->height();
    return walkDstRectPlain(p, [&](int32_t x, int32_t y, sBGRA &px, int32_t m) {
        std::array<std::array<int64_t, 256>, 4> count{};
        int64_t c = 0;
        for (int32_t j = y - radius; j <= y + radius; ++j)
            for (int32_t i = x - radius; i <= x + radius; ++i) {
                const sBGRA s{.all = p.flowTC->getColor(std::clamp(i, 0, w - 1), std::clamp(j, 0, h - 1))};
                ++count[kA][s.A];
                if (s.A > 0) {
                    ++count[kB][s.B], ++count[kG][s.G], ++count[kR][s.R];
                    ++c;
                }
            }
        const auto med = [&](int ch, int64_t thr) {
            return bothEndsSearch([&](int32_t v) { return count[size_t(ch)][size_t(v)]; }, thr);
        };
        const int64_t thr = c / 2 + c % 2;
        sBGRA out;
        out.B = med(kB, thr), out.G = med(kG, thr), out.R = med(kR, thr);
        out.A = med(kA, int64_t(n) * n / 2 + 1);
        put(&px, out.all, uint32_t(m));
    });
}
