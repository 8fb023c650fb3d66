#include "filters/algorithms/blur_filters.h"

#include "core/base/numeric.h"
#include "core/image/canvas.h"
#include "core/pixel/simd_level.h"
#include "core/scale/scale_image.h"
#include "core/tiles/block_layer_image.h"
#include "core/tiles/work_threads.h"
#include "filters/core/bilinear_samplers.h"
#include "filters/core/gauss_kernels.h"
#include "filters/core/pixel_mechanics.h"
#include "filters/core/pixel_toolkit.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <numbers>
#include <utility>
#include <vector>

#if KAVRIN_HAS_AVX2_LOOPS
#include <immintrin.h>
#endif

namespace {

template <class R> R readRecord(const void *argp)
{
    R r;
    std::memcpy(&r, argp, sizeof r);
    return r;
}

// The largest side a 16.16 position can address.
constexpr int32_t kMaxFixSide = 32767;

bool fixAddressable(const sFlt4Params &p)
{
    return p.layerTC->width() <= kMaxFixSide && p.layerTC->height() <= kMaxFixSide;
}

bool kernelBlur(sFlt4Params &p, int32_t args, const int32_t *k, int32_t side)
{
    const sBox box{-(side / 2), -(side / 2), side, side};
    return checkFilterFrame(p, args, 0) &&
           convolveKernel(p, std::span<const int32_t>(k, size_t(side * side)), box, 0);
}

// A canvas of the layer's size holding the flow's pixels there; false when it cannot be made.
bool flowCopy(const sFlt4Params &p, TMTC &tc)
{
    const int32_t w = p.layerTC->width(), h = p.layerTC->height();
    if (!tc.Resize(w, h))
        return false;
    tc.copyArea(*p.flowTC, sPos{0, 0}, sBox{0, 0, w, h});
    return true;
}

// ceil(|v| / 65536) of a 16.16 offset.
int32_t fixReach(int32_t v)
{
    return int32_t((std::abs(int64_t(v)) + 0xFFFF) >> 16);
}

// r grown by (ax, ay) and cut to w x h.
sRect grownRegion(const sRect &r, int32_t ax, int32_t ay, int32_t w, int32_t h)
{
    return {std::max(0, r.x0 - ax), std::max(0, r.y0 - ay), std::min(w, r.x1 + ax),
            std::min(h, r.y1 + ay)};
}

int32_t clampFix(int64_t v, int32_t size)
{
    return int32_t(std::clamp<int64_t>(v, 0, (int64_t(size) << 16) - 1));
}

// The half-lengths of the passes: distance / 2, halved while at least 0.5.
std::vector<float> passLengths(float distance)
{
    std::vector<float> hs;
    for (float h = float(distance / 2.0L); h >= 0.5f; h = float(h / 2.0L))
        hs.push_back(h);
    return hs;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Kernel blurs

bool fltBlur(sFlt4Params &p, const void *, int32_t args)
{
    static constexpr int32_t k[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    return kernelBlur(p, args, k, 3);
}

bool fltBlur2(sFlt4Params &p, const void *, int32_t args)
{
    static constexpr int32_t k[9] = {0, 1, 0, 1, 4, 1, 0, 1, 0};
    return kernelBlur(p, args, k, 3);
}

bool fltBlurMore(sFlt4Params &p, const void *, int32_t args)
{
    static constexpr int32_t k[25] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                      1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    return kernelBlur(p, args, k, 5);
}

bool fltBlurMore2(sFlt4Params &p, const void *, int32_t args)
{
    static constexpr int32_t k[9] = {1, 2, 1, 2, 2, 2, 1, 2, 1};
    return kernelBlur(p, args, k, 3);
}

// ---------------------------------------------------------------------------------------------
// Gaussian blur

namespace {

// The sums of one output pixel of either pass. Each tap weighs its alpha times its kernel cell
// shifted down by 5 bits, which keeps the 32-bit sums from overflowing.
struct GaussSums
{
    uint32_t b = 0, g = 0, r = 0, w = 0, a = 0, n = 0;

    void add(sBGRA c, int32_t cell)
    {
        const uint32_t q = uint32_t(c.A) * uint32_t(cell >> 5);
        b += q * c.B;
        g += q * c.G;
        r += q * c.R;
        w += q;
        a += c.A;
        n += 1;
    }
    bool ready() const { return w != 0 && n != 0; }
    // Each channel quotient keeps its low byte.
    uint32_t colour() const
    {
        return (a / n & 0xFF) << 24 | (r / w & 0xFF) << 16 | (g / w & 0xFF) << 8 | (b / w & 0xFF);
    }
};

struct GaussSetup
{
    std::vector<int32_t> kx, ky;
    int32_t rx = 0, ry = 0;
    sRect mid; // the intermediate canvas: columns x0' .. x1', the destination's rows
};

// False when the kernels cannot be built; unchanged is set for sigma <= 0.
bool gaussSetup(sFlt4Params &p, float sigma, GaussSetup &s)
{
    const int32_t w = p.layerTC->width(), h = p.layerTC->height();
    s.kx.assign(size_t(w), 0);
    s.ky.assign(size_t(h), 0);
    if (!makeGaussKernels(s.kx, s.ky, w, sigma, h, s.rx, s.ry))
        return false;
    const sRect &d = p.dstRect;
    s.mid = {std::max(0, d.x0 - s.rx), d.y0, std::min(w, d.x1 + s.rx), d.y1};
    return true;
}

// One row of the intermediate canvas premultiplied for the horizontal pass: per pixel B A, G A,
// R A and A, and the running sum of A. The wrapping products q C = cell A C are the same
// integers as cell (A C), so the sums come out as the tap-by-tap ones do.
struct GaussRow
{
    int32_t y = -1;
    std::vector<std::array<uint32_t, 4>> pre; // B A, G A, R A, A
    std::vector<uint32_t> alphaSum;           // alphaSum[i]: the A of pixels 0 .. i - 1

    void load(const TMTC &mid, int32_t row, int32_t layerY)
    {
        const int32_t n = mid.width();
        const sBGRA *src = mid.seek32(0, row);
        pre.resize(size_t(n));
        alphaSum.resize(size_t(n) + 1);
        alphaSum[0] = 0;
        for (int32_t i = 0; i < n; ++i) {
            const uint32_t a = src[i].A;
            pre[size_t(i)] = {src[i].B * a, src[i].G * a, src[i].R * a, a};
            alphaSum[size_t(i) + 1] = alphaSum[size_t(i)] + a;
        }
        y = layerY;
    }
};

// The horizontal kernel with its cells shifted once, and the taps each pixel may use.
struct GaussRowKernel
{
    std::vector<uint32_t> cell; // cell[t]: kx[w / 2 - rx + t] >> 5, 0 where that is outside kx
    int32_t tLo = 0, tHi = -1;  // the taps whose kernel cell exists
    int32_t rx = 0, midX0 = 0, midX1 = 0;

    GaussRowKernel(const GaussSetup &s, int32_t w)
        : cell(size_t(2 * s.rx + 1), 0), rx(s.rx), midX0(s.mid.x0), midX1(s.mid.x1)
    {
        tLo = std::max(0, s.rx - w / 2);
        tHi = std::min(2 * s.rx, w - 1 - w / 2 + s.rx);
        for (int32_t t = tLo; t <= tHi; ++t)
            cell[size_t(t)] = uint32_t(s.kx[size_t(w / 2 - s.rx + t)] >> 5);
        // The taps tLo .. tHi in pairs for the 16-bit multiply-adds (an odd last one with 0).
        for (int32_t t = tLo; t <= tHi; t += 2) {
            const uint32_t second = t + 1 <= tHi ? cell[size_t(t) + 1] : 0;
            cellPairs.push_back(cell[size_t(t)] | second << 16);
            onePairs.push_back(t + 1 <= tHi ? 0x00010001u : 1u);
            halfPairs.push_back(t + 1 <= tHi ? 0xFFFFFFFFu : 0xFFFFu);
            back += 32768u * (cell[size_t(t)] + second);
        }
    }

    std::vector<uint32_t> cellPairs, onePairs, halfPairs; // halfPairs: onePairs as 16-bit masks
    uint32_t back = 0; // 32768 times the cells tLo .. tHi (wrapping)

    // The pixel at column X of the intermediate row (X = x - mid.x0); false without weight.
    bool pixel(const GaussRow &row, int32_t X, uint32_t &colour) const
    {
        // Taps t reach column X - rx + t, which must lie on the intermediate canvas.
        const int32_t lo = std::max(tLo, rx - X), hi = std::min(tHi, midX1 - midX0 - 1 - X + rx);
        if (hi < lo)
            return false;
        uint32_t acc[4] = {0, 0, 0, 0};
        const std::array<uint32_t, 4> *pre = row.pre.data() + (X - rx + lo);
        for (int32_t t = lo; t <= hi; ++t) {
            const uint32_t c = cell[size_t(t)];
            const std::array<uint32_t, 4> &v = pre[t - lo];
            for (int j = 0; j < 4; ++j)
                acc[j] += c * v[size_t(j)];
        }
        const uint32_t n = uint32_t(hi - lo + 1);
        const uint32_t a = row.alphaSum[size_t(X - rx + hi + 1)] - row.alphaSum[size_t(X - rx + lo)];
        GaussSums g;
        g.b = acc[0], g.g = acc[1], g.r = acc[2], g.w = acc[3], g.a = a, g.n = n;
        if (!g.ready())
            return false;
        colour = g.colour();
        return true;
    }

    // pixel() straight from the intermediate row's pixels.
    bool pixelAt(const sBGRA *row, int32_t X, uint32_t &colour) const
    {
        const int32_t lo = std::max(tLo, rx - X), hi = std::min(tHi, midX1 - midX0 - 1 - X + rx);
        if (hi < lo)
            return false;
        GaussSums g;
        for (int32_t t = lo; t <= hi; ++t) {
            const sBGRA c = row[X - rx + t];
            const uint32_t q = uint32_t(c.A) * cell[size_t(t)];
            g.b += q * c.B, g.g += q * c.G, g.r += q * c.R, g.w += q, g.a += c.A;
        }
        g.n = uint32_t(hi - lo + 1);
        if (!g.ready())
            return false;
        colour = g.colour();
        return true;
    }

    // The columns X whose taps tLo .. tHi all lie on the intermediate row: X0in .. X1in - 1.
    int32_t X0in() const { return rx - tLo; }
    int32_t X1in() const { return midX1 - midX0 + rx - tHi; }
};

// The columns the vertical pass sums at a time (its planes stay in the first-level cache).
constexpr int32_t kGaussChunk = 256;

// With fewer than 257 pairs the alpha words of the pairs (A, A') can be added as they are: each
// half's sum stays below 65536 and the low one never carries into the high one; the plain alpha
// sum is then the two halves added.
constexpr size_t kAlphaHalfPairs = 256;

#if KAVRIN_HAS_AVX2_LOOPS
// GaussSums::colour of eight pixels whose weight sums w are not 0 (other lanes are garbage):
// num div den for sums below 2^31 whose quotient is at most 255 (a mean of bytes), from rcp, a
// Single reciprocal of den: num rcp is within 2^-22 of the quotient (four Single roundings), so
// below 256 its truncation is off by at most one, which the exact remainder corrects.
KAVRIN_TARGET_AVX2 inline __m256i gaussQuotient(__m256i num, __m256i den, __m256 rcp)
{
    const __m256i q = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(num), rcp));
    const __m256i r = _mm256_sub_epi32(num, _mm256_mullo_epi32(q, den));
    const __m256i less = _mm256_cmpgt_epi32(_mm256_setzero_si256(), r);            // r < 0
    const __m256i more = _mm256_xor_si256(_mm256_cmpgt_epi32(den, r), _mm256_set1_epi32(-1)); // r >= den
    return _mm256_and_si256(_mm256_sub_epi32(_mm256_add_epi32(q, less), more), _mm256_set1_epi32(0xFF));
}

// The colours of eight pixels from their sums (GaussSums::colour; n the tap count, not 0), and
// 0 where the weight sum w is 0.
KAVRIN_TARGET_AVX2 inline __m256i gaussColours(__m256i b, __m256i g, __m256i r, __m256i w, __m256i a,
                                               __m256 nF)
{
    const __m256 wF = _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_cvtepi32_ps(w)); // shared by B, G, R
    const __m256i qa = _mm256_and_si256(
        _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(a), nF)), _mm256_set1_epi32(0xFF));
    const __m256i c = _mm256_or_si256(
        _mm256_or_si256(gaussQuotient(b, w, wF), _mm256_slli_epi32(gaussQuotient(g, w, wF), 8)),
        _mm256_or_si256(_mm256_slli_epi32(gaussQuotient(r, w, wF), 16), _mm256_slli_epi32(qa, 24)));
    return _mm256_andnot_si256(_mm256_cmpeq_epi32(w, _mm256_setzero_si256()), c);
}

// The vertical pass of one intermediate row with AVX2, eight pixels a register: per chunk of
// columns the planes of sums B A q, G A q, R A q, q (q = A cell, the same wrapping products as
// GaussSums) and the plain alpha sum, then the quotients. sums holds 5 kGaussChunk words.
KAVRIN_TARGET_AVX2 inline __m256i loadWords(const uint32_t *p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}

KAVRIN_TARGET_AVX2 inline void addWords(uint32_t *p, __m256i v)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), _mm256_add_epi32(loadWords(p), v));
}

KAVRIN_TARGET_AVX2 void gaussColumnsAvx2(const TMTC &src, int32_t sy0, int32_t iw, int32_t y,
                                         int32_t h, const GaussSetup &s, uint32_t *sums, sBGRA *out)
{
    const __m256i ff = _mm256_set1_epi32(0xFF);
    uint32_t n = 0;
    for (int32_t t = 0; t <= 2 * s.ry; ++t) {
        const int32_t o = y - s.ry + t, i = h / 2 - s.ry + t;
        n += i >= 0 && i < h && o >= 0 && o < h ? 1 : 0;
    }
    if (n == 0) {
        std::fill(out, out + iw, sBGRA{.all = 0});
        return;
    }
    const __m256 nF = _mm256_set1_ps(float(n));
    for (int32_t x0 = 0; x0 < iw; x0 += kGaussChunk) {
        const int32_t m = std::min(kGaussChunk, iw - x0);
        uint32_t *sb = sums, *sg = sums + kGaussChunk, *sr = sums + 2 * kGaussChunk;
        uint32_t *sw = sums + 3 * kGaussChunk, *sa = sums + 4 * kGaussChunk;
        std::fill(sums, sums + 5 * kGaussChunk, 0u);
        for (int32_t t = 0; t <= 2 * s.ry; ++t) {
            const int32_t o = y - s.ry + t, i = h / 2 - s.ry + t;
            if (i < 0 || i >= h || o < 0 || o >= h)
                continue;
            const uint32_t cell = uint32_t(s.ky[size_t(i)] >> 5);
            const __m256i vc = _mm256_set1_epi32(int32_t(cell));
            const sBGRA *row = src.seek32(x0, o - sy0);
            int32_t x = 0;
            for (; x + 8 <= m; x += 8) {
                const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(row + x));
                const __m256i a = _mm256_srli_epi32(v, 24);
                const __m256i q = _mm256_mullo_epi32(a, vc);
                addWords(sb + x, _mm256_mullo_epi32(q, _mm256_and_si256(v, ff)));
                addWords(sg + x, _mm256_mullo_epi32(q, _mm256_and_si256(_mm256_srli_epi32(v, 8), ff)));
                addWords(sr + x, _mm256_mullo_epi32(q, _mm256_and_si256(_mm256_srli_epi32(v, 16), ff)));
                addWords(sw + x, q);
                addWords(sa + x, a);
            }
            for (; x < m; ++x) {
                const sBGRA c = row[x];
                const uint32_t q = uint32_t(c.A) * cell;
                sb[x] += q * c.B, sg[x] += q * c.G, sr[x] += q * c.R, sw[x] += q, sa[x] += c.A;
            }
        }
        int32_t x = 0;
        for (; x + 8 <= m; x += 8) {
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + x0 + x),
                                gaussColours(loadWords(sb + x), loadWords(sg + x), loadWords(sr + x),
                                             loadWords(sw + x), loadWords(sa + x), nF));
        }
        for (; x < m; ++x) {
            GaussSums g;
            g.b = sb[x], g.g = sg[x], g.r = sr[x], g.w = sw[x], g.a = sa[x], g.n = n;
            out[x0 + x].all = g.ready() ? g.colour() : 0;
        }
    }
}
#else
void gaussColumnsAvx2(const TMTC &, int32_t, int32_t, int32_t, int32_t, const GaussSetup &,
                      uint32_t *, sBGRA *)
{
}
#endif

#if KAVRIN_HAS_AVX2_LOOPS
// Pair words of a row for the horizontal pass: word i holds entry i in its low half and entry
// i + 1 in its high half (the entry past the row is 0), so that one 16-bit multiply-add takes two
// taps. The products A C (at most 65025) are kept less 32768 to fit a signed half; the alpha
// words hold A. plane holds 4 planes of iw words: B, G, R, A.
KAVRIN_TARGET_AVX2 void gaussPairsAvx2(const sBGRA *row, int32_t iw, uint32_t *plane)
{
    const __m256i ff = _mm256_set1_epi32(0xFF), half = _mm256_set1_epi32(32768),
                  low = _mm256_set1_epi32(0xFFFF);
    int32_t i = 0;
    for (; i + 9 <= iw; i += 8) {
        const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(row + i));
        const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(row + i + 1));
        const __m256i a0 = _mm256_srli_epi32(v0, 24), a1 = _mm256_srli_epi32(v1, 24);
        for (int c = 0; c < 3; ++c) {
            const __m128i sh = _mm_cvtsi32_si128(8 * c);
            const __m256i e0 = _mm256_sub_epi32(
                _mm256_mullo_epi32(a0, _mm256_and_si256(_mm256_srl_epi32(v0, sh), ff)), half);
            const __m256i e1 = _mm256_sub_epi32(
                _mm256_mullo_epi32(a1, _mm256_and_si256(_mm256_srl_epi32(v1, sh), ff)), half);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(plane + size_t(c) * size_t(iw) + size_t(i)),
                                _mm256_or_si256(_mm256_and_si256(e0, low), _mm256_slli_epi32(e1, 16)));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(plane + 3 * size_t(iw) + size_t(i)),
                            _mm256_or_si256(a0, _mm256_slli_epi32(a1, 16)));
    }
    const auto entry = [&](int32_t j, int c) -> uint32_t {
        if (j >= iw)
            return 0;
        const sBGRA p = row[j];
        const uint8_t ch[3] = {p.B, p.G, p.R};
        return c == 3 ? p.A : (uint32_t(p.A) * ch[c] - 32768u) & 0xFFFFu;
    };
    for (; i < iw; ++i)
        for (int c = 0; c < 4; ++c)
            plane[size_t(c) * size_t(iw) + size_t(i)] = entry(i, c) | entry(i + 1, c) << 16;
}

// The horizontal pass for the columns X0 .. X1 - 1 of one intermediate row whose taps all lie on
// the row (a multiple of eight of them; the count is returned): colours into out, and ok[j] 0
// where a pixel has no weight. plane holds the row's pair words.
KAVRIN_TARGET_AVX2 int32_t gaussRowAvx2(const GaussRowKernel &k, const uint32_t *plane, int32_t iw,
                                        int32_t X0, int32_t X1, uint32_t *out, uint8_t *ok)
{
    const int32_t pairs = int32_t(k.cellPairs.size());
    const bool halves = size_t(pairs) <= kAlphaHalfPairs;
    const __m256i back = _mm256_set1_epi32(int32_t(k.back));
    const __m256 nF = _mm256_set1_ps(float(k.tHi - k.tLo + 1));
    const uint32_t *pb = plane, *pg = plane + iw, *pr = plane + 2 * size_t(iw), *pa = plane + 3 * size_t(iw);
    int32_t j = 0;
    for (; X0 + j + 8 <= X1; j += 8) {
        const int32_t base = X0 + j - k.rx + k.tLo;
        __m256i b = back, g = back, r = back, w = _mm256_setzero_si256(), a = w;
        for (int32_t q = 0; q < pairs; ++q) {
            const int32_t i = base + 2 * q;
            const __m256i cc = _mm256_set1_epi32(int32_t(k.cellPairs[size_t(q)]));
            const __m256i va = loadWords(pa + i);
            b = _mm256_add_epi32(b, _mm256_madd_epi16(loadWords(pb + i), cc));
            g = _mm256_add_epi32(g, _mm256_madd_epi16(loadWords(pg + i), cc));
            r = _mm256_add_epi32(r, _mm256_madd_epi16(loadWords(pr + i), cc));
            w = _mm256_add_epi32(w, _mm256_madd_epi16(va, cc));
            if (halves)
                a = _mm256_add_epi32(a, _mm256_and_si256(va, _mm256_set1_epi32(int32_t(k.halfPairs[size_t(q)]))));
            else
                a = _mm256_add_epi32(a, _mm256_madd_epi16(va, _mm256_set1_epi32(int32_t(k.onePairs[size_t(q)]))));
        }
        if (halves) // see kAlphaHalfPairs
            a = _mm256_add_epi32(_mm256_and_si256(a, _mm256_set1_epi32(0xFFFF)), _mm256_srli_epi32(a, 16));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + j), gaussColours(b, g, r, w, a, nF));
        const int none = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(w, _mm256_setzero_si256())));
        for (int e = 0; e < 8; ++e)
            ok[j + e] = uint8_t(((none >> e) & 1) == 0);
    }
    return j;
}
#else
void gaussPairsAvx2(const sBGRA *, int32_t, uint32_t *)
{
}
int32_t gaussRowAvx2(const GaussRowKernel &, const uint32_t *, int32_t, int32_t, int32_t, uint32_t *,
                     uint8_t *)
{
    return 0;
}
#endif

// One band's destination row of the horizontal pass: its colours and which pixels have weight.
struct GaussOutRow
{
    int32_t y = 0;
    bool ready = false;
    std::vector<uint32_t> plane, out;
    std::vector<uint8_t> ok;
    std::array<int32_t, CBlockVMTC::kUnit> weight{};
};

// ---- The streaming form (AVX2): each band of destination rows (a few block rows) works its
// intermediate rows in strips of columns from a ring of prepared source row pairs, then runs the
// horizontal pass row by row, so that neither the source nor the intermediate canvas is ever held
// whole. Bands read the backup and write the layer, so no band reads what another wrote.

// The vertical taps of one destination row over a ring of source row pairs. Pair k holds rows
// 2k and 2k + 1 as pair words (row 2k's entry in the low half, row 2k + 1's in the high half) in
// four planes: B A, G A and R A less 32768 (to fit a signed half) and A. One 16-bit
// multiply-add then takes two taps at once; the 32768 cell of every tap is added back after.
struct GaussVerticalTaps
{
    std::vector<const uint32_t *> plane; // per pair, its B plane (G, R, A follow a stride apart)
    std::vector<uint32_t> cells, ones;   // per pair: the two cells, the two tap flags
    std::vector<uint32_t> halves;        // per pair: the two flags as 16-bit masks
    uint32_t back = 0, n = 0;            // 32768 times the cells; the taps
    int32_t k0 = 0;                      // the first pair's index (the vertical pass's pairs run on)
};

// The vertical taps of two adjacent destination rows over the pairs either reads: a pair is
// loaded once for both. A pair one row does not read has cells and flags 0 for it, which adds
// nothing to its sums.
struct GaussVerticalTwoRows
{
    std::vector<const uint32_t *> plane;
    std::vector<uint32_t> cells[2], sel[2]; // per row: its cells and its alpha flags (masks or ones)
    uint32_t back[2] = {0, 0}, n[2] = {0, 0};
    bool halves = true; // the flags are 16-bit masks (see kAlphaHalfPairs)
    int32_t k0 = 0;     // the first pair's index
};

#if KAVRIN_HAS_AVX2_LOOPS
// Pair words of rows ra and rb (n pixels, a multiple of 8 done; the count is returned).
KAVRIN_TARGET_AVX2 int32_t gaussRowPairsAvx2(const sBGRA *ra, const sBGRA *rb, int32_t n,
                                             uint32_t *plane, size_t stride)
{
    const __m256i ff = _mm256_set1_epi32(0xFF), high = _mm256_set1_epi32(0xFF0000),
                  bias = _mm256_set1_epi32(int32_t(0x80008000u));
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(ra + i));
        const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(rb + i));
        // (A of a, A of b) in the two halves of each word; the 16-bit products A C are exact.
        const __m256i aa = _mm256_or_si256(_mm256_srli_epi32(va, 24),
                                           _mm256_and_si256(_mm256_srli_epi32(vb, 8), high));
        const __m256i cb = _mm256_or_si256(_mm256_and_si256(va, ff),
                                           _mm256_and_si256(_mm256_slli_epi32(vb, 16), high));
        const __m256i cg = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(va, 8), ff),
                                           _mm256_and_si256(_mm256_slli_epi32(vb, 8), high));
        const __m256i cr = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(va, 16), ff),
                                           _mm256_and_si256(vb, high));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(plane + i),
                            _mm256_xor_si256(_mm256_mullo_epi16(cb, aa), bias));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(plane + stride + i),
                            _mm256_xor_si256(_mm256_mullo_epi16(cg, aa), bias));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(plane + 2 * stride + i),
                            _mm256_xor_si256(_mm256_mullo_epi16(cr, aa), bias));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(plane + 3 * stride + i), aa);
    }
    return i;
}

// Eight colours from their sums into out, and (when ok is given) 1 in ok where the weight sum is
// not 0.
template <bool halves>
KAVRIN_TARGET_AVX2 inline void gaussStoreEight(__m256i b, __m256i g, __m256i r, __m256i w, __m256i a,
                                               __m256 nF, uint32_t *out, uint8_t *ok)
{
    if (halves) // see kAlphaHalfPairs
        a = _mm256_add_epi32(_mm256_and_si256(a, _mm256_set1_epi32(0xFFFF)), _mm256_srli_epi32(a, 16));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), gaussColours(b, g, r, w, a, nF));
    if (ok) {
        const int none = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(w, _mm256_setzero_si256())));
        for (int e = 0; e < 8; ++e)
            ok[e] = uint8_t(((none >> e) & 1) == 0);
    }
}

// The intermediate colours of columns 0 .. n - 1 (n a multiple of 8; the planes that long).
// The sums of `lanes` groups of eight columns from x on (the pair loop outermost per group of
// columns, so each pair's cells are broadcast once for all of them).
template <int lanes, bool halves>
KAVRIN_TARGET_AVX2 inline void gaussVerticalBlock(const GaussVerticalTaps &v, int32_t x, size_t stride,
                                                  uint32_t *out, uint8_t *ok)
{
    const size_t pairs = v.plane.size();
    const __m256i back = _mm256_set1_epi32(int32_t(v.back));
    __m256i b[lanes], g[lanes], r[lanes], w[lanes], a[lanes];
    for (int l = 0; l < lanes; ++l)
        b[l] = g[l] = r[l] = back, w[l] = a[l] = _mm256_setzero_si256();
    for (size_t q = 0; q < pairs; ++q) {
        const __m256i cc = _mm256_set1_epi32(int32_t(v.cells[q]));
        const __m256i sel = _mm256_set1_epi32(int32_t(halves ? v.halves[q] : v.ones[q]));
        for (int l = 0; l < lanes; ++l) {
            const uint32_t *pl = v.plane[q] + x + 8 * l;
            const __m256i va = loadWords(pl + 3 * stride);
            b[l] = _mm256_add_epi32(b[l], _mm256_madd_epi16(loadWords(pl), cc));
            g[l] = _mm256_add_epi32(g[l], _mm256_madd_epi16(loadWords(pl + stride), cc));
            r[l] = _mm256_add_epi32(r[l], _mm256_madd_epi16(loadWords(pl + 2 * stride), cc));
            w[l] = _mm256_add_epi32(w[l], _mm256_madd_epi16(va, cc));
            a[l] = _mm256_add_epi32(a[l], halves ? _mm256_and_si256(va, sel) : _mm256_madd_epi16(va, sel));
        }
    }
    const __m256 nF = _mm256_set1_ps(float(v.n));
    for (int l = 0; l < lanes; ++l)
        gaussStoreEight<halves>(b[l], g[l], r[l], w[l], a[l], nF, out + x + 8 * l, ok ? ok + x + 8 * l : nullptr);
}

// The intermediate colours of columns 0 .. n - 1 (n a multiple of 8; the planes that long).
// ok (when given) gets 1 where the weight sum is not 0.
template <bool halves>
KAVRIN_TARGET_AVX2 void gaussVerticalRun(const GaussVerticalTaps &v, int32_t n, size_t stride, uint32_t *out,
                                         uint8_t *ok)
{
    int32_t x = 0;
    for (; x + 16 <= n; x += 16)
        gaussVerticalBlock<2, halves>(v, x, stride, out, ok);
    if (x < n)
        gaussVerticalBlock<1, halves>(v, x, stride, out, ok);
}

KAVRIN_TARGET_AVX2 void gaussVerticalAvx2(const GaussVerticalTaps &v, int32_t n, size_t stride,
                                          uint32_t *out, uint8_t *ok)
{
    if (v.plane.size() <= kAlphaHalfPairs)
        gaussVerticalRun<true>(v, n, stride, out, ok);
    else
        gaussVerticalRun<false>(v, n, stride, out, ok);
}

// Two rows' intermediate colours of columns 0 .. n - 1 (n a multiple of 8) into out[0] and
// out[1], eight columns at a time: each pair's four planes are loaded once and taken by both
// rows' cells, the same sums as gaussVerticalBlock gives each row alone.
template <bool halves>
KAVRIN_TARGET_AVX2 void gaussVerticalTwoRun(const GaussVerticalTwoRows &v, int32_t n, size_t stride,
                                            uint32_t *const out[2])
{
    const size_t pairs = v.plane.size();
    const __m256 nF[2] = {_mm256_set1_ps(float(v.n[0])), _mm256_set1_ps(float(v.n[1]))};
    for (int32_t x = 0; x < n; x += 8) {
        __m256i b[2], g[2], r[2], w[2], a[2];
        for (int e = 0; e < 2; ++e)
            b[e] = g[e] = r[e] = _mm256_set1_epi32(int32_t(v.back[e])), w[e] = a[e] = _mm256_setzero_si256();
        for (size_t q = 0; q < pairs; ++q) {
            const uint32_t *pl = v.plane[q] + x;
            const __m256i c0 = _mm256_set1_epi32(int32_t(v.cells[0][q]));
            const __m256i c1 = _mm256_set1_epi32(int32_t(v.cells[1][q]));
            __m256i t = loadWords(pl);
            b[0] = _mm256_add_epi32(b[0], _mm256_madd_epi16(t, c0));
            b[1] = _mm256_add_epi32(b[1], _mm256_madd_epi16(t, c1));
            t = loadWords(pl + stride);
            g[0] = _mm256_add_epi32(g[0], _mm256_madd_epi16(t, c0));
            g[1] = _mm256_add_epi32(g[1], _mm256_madd_epi16(t, c1));
            t = loadWords(pl + 2 * stride);
            r[0] = _mm256_add_epi32(r[0], _mm256_madd_epi16(t, c0));
            r[1] = _mm256_add_epi32(r[1], _mm256_madd_epi16(t, c1));
            t = loadWords(pl + 3 * stride);
            w[0] = _mm256_add_epi32(w[0], _mm256_madd_epi16(t, c0));
            w[1] = _mm256_add_epi32(w[1], _mm256_madd_epi16(t, c1));
            for (int e = 0; e < 2; ++e) {
                const __m256i sel = _mm256_set1_epi32(int32_t(v.sel[e][q]));
                a[e] = _mm256_add_epi32(a[e], halves ? _mm256_and_si256(t, sel) : _mm256_madd_epi16(t, sel));
            }
        }
        for (int e = 0; e < 2; ++e)
            gaussStoreEight<halves>(b[e], g[e], r[e], w[e], a[e], nF[e], out[e] + x, nullptr);
    }
}

KAVRIN_TARGET_AVX2 void gaussVerticalTwoAvx2(const GaussVerticalTwoRows &v, int32_t n, size_t stride,
                                             uint32_t *const out[2])
{
    if (v.halves)
        gaussVerticalTwoRun<true>(v, n, stride, out);
    else
        gaussVerticalTwoRun<false>(v, n, stride, out);
}

// The horizontal pass's sums of sixteen columns from x on, whose pairs lie two words apart
// (v.plane[q] = v.plane[0] + 2 q): column x + 8 + j's pair q is column x + j's pair q + 4, so a
// load serves both groups of eight, and a group of sixteen takes pairs + 4 loads, not 2 pairs.
template <bool halves>
KAVRIN_TARGET_AVX2 inline void gaussAcrossSixteen(const GaussVerticalTaps &v, int32_t x, size_t stride,
                                                  uint32_t *out, uint8_t *ok)
{
    const int32_t pairs = int32_t(v.plane.size());
    const __m256i back = _mm256_set1_epi32(int32_t(v.back));
    __m256i b[2] = {back, back}, g[2] = {back, back}, r[2] = {back, back};
    __m256i w[2] = {_mm256_setzero_si256(), _mm256_setzero_si256()}, a[2] = {w[0], w[0]};
    const uint32_t *base = v.plane[0] + x;
    for (int32_t m = 0; m < pairs + 4; ++m) {
        const uint32_t *pl = base + 2 * m;
        const __m256i tb = loadWords(pl), tg = loadWords(pl + stride), tr = loadWords(pl + 2 * stride),
                      ta = loadWords(pl + 3 * stride);
        for (int l = 0; l < 2; ++l) {
            const int32_t q = m - 4 * l;
            if (q < 0 || q >= pairs)
                continue;
            const __m256i cc = _mm256_set1_epi32(int32_t(v.cells[size_t(q)]));
            const __m256i sel = _mm256_set1_epi32(int32_t(halves ? v.halves[size_t(q)] : v.ones[size_t(q)]));
            b[l] = _mm256_add_epi32(b[l], _mm256_madd_epi16(tb, cc));
            g[l] = _mm256_add_epi32(g[l], _mm256_madd_epi16(tg, cc));
            r[l] = _mm256_add_epi32(r[l], _mm256_madd_epi16(tr, cc));
            w[l] = _mm256_add_epi32(w[l], _mm256_madd_epi16(ta, cc));
            a[l] = _mm256_add_epi32(a[l], halves ? _mm256_and_si256(ta, sel) : _mm256_madd_epi16(ta, sel));
        }
    }
    const __m256 nF = _mm256_set1_ps(float(v.n));
    for (int l = 0; l < 2; ++l)
        gaussStoreEight<halves>(b[l], g[l], r[l], w[l], a[l], nF, out + x + 8 * l, ok + x + 8 * l);
}

// The horizontal pass of columns 0 .. n - 1 (n a multiple of 8) over pairs two words apart.
template <bool halves>
KAVRIN_TARGET_AVX2 void gaussAcrossRun(const GaussVerticalTaps &v, int32_t n, size_t stride, uint32_t *out,
                                       uint8_t *ok)
{
    int32_t x = 0;
    for (; x + 16 <= n; x += 16)
        gaussAcrossSixteen<halves>(v, x, stride, out, ok);
    if (x < n)
        gaussVerticalBlock<1, halves>(v, x, stride, out, ok);
}

KAVRIN_TARGET_AVX2 void gaussAcrossAvx2(const GaussVerticalTaps &v, int32_t n, size_t stride, uint32_t *out,
                                        uint8_t *ok)
{
    if (v.plane.size() <= kAlphaHalfPairs)
        gaussAcrossRun<true>(v, n, stride, out, ok);
    else
        gaussAcrossRun<false>(v, n, stride, out, ok);
}
#else
int32_t gaussRowPairsAvx2(const sBGRA *, const sBGRA *, int32_t, uint32_t *, size_t)
{
    return 0;
}
void gaussVerticalAvx2(const GaussVerticalTaps &, int32_t, size_t, uint32_t *, uint8_t *)
{
}
void gaussVerticalTwoAvx2(const GaussVerticalTwoRows &, int32_t, size_t, uint32_t *const[2])
{
}
void gaussAcrossAvx2(const GaussVerticalTaps &, int32_t, size_t, uint32_t *, uint8_t *)
{
}
#endif

// What the bands share: the setup and the destination's rows cut into pieces (a band is a run of
// whole pieces). Every band reads the backup, which no band writes.
struct GaussStream
{
    const sFlt4Params &p;
    const GaussSetup &s;
    const GaussRowKernel &k;
    int32_t w = 0, h = 0, iw = 0, iwp = 0; // iwp: iw rounded up to a multiple of 8
    std::vector<int32_t> edge;             // the pieces' first rows, then the end row
    std::vector<sBGRA> none;               // iwp transparent pixels: the rows off the layer
};

// The columns of one strip of the vertical pass: its ring of row pairs stays in the first-level
// cache while the strip walks down the band.
constexpr int32_t kGaussStrip = 128;

// One band: its intermediate rows, worked out in strips of columns, then the horizontal pass row
// by row.
struct GaussBand
{
    const GaussStream &g;
    int32_t r0 = 0, r1 = 0; // the band's rows
    int32_t ringPairs = 0;
    size_t stride = kGaussStrip; // a plane's words
    // The ring, the intermediate rows and the pair words are written before they are read (a
    // ring pair when its tag changes, every column of a row, every word of the row's planes):
    // they start unfilled, as a zeroed workspace would cost each slice of a preview the first
    // touch of all of it.
    std::unique_ptr<uint32_t[]> ring;
    std::vector<int32_t> tag;
    TMTC scratch;           // two source rows (a strip of them), read from the backup
    // The vertical taps of each of the band's rows (made once a band: they are the same for every
    // strip, their planes being the ring's slots); the horizontal pass's pairs.
    std::vector<GaussVerticalTaps> rowTaps;
    std::vector<GaussVerticalTwoRows> twoTaps; // rows r0 + 2 i and r0 + 2 i + 1 together
    GaussVerticalTaps across;
    std::unique_ptr<uint32_t[]> mid; // the band's intermediate rows, iwp words each
    std::unique_ptr<uint32_t[]> plane;
    std::vector<uint32_t> out;
    std::vector<uint8_t> ok;
    std::array<int32_t, CBlockVMTC::kUnit> weight{};
    int32_t y = 0;
    bool ready = false;

    // A workspace for bands of up to rows rows, used for one band after another.
    GaussBand(const GaussStream &stream, int32_t rows)
        : g(stream), ringPairs(stream.s.ry + 2),
          ring(std::make_unique_for_overwrite<uint32_t[]>(size_t(ringPairs) * 4 * stride)),
          tag(size_t(ringPairs), -1),
          rowTaps(size_t(rows)), twoTaps(size_t(rows) / 2),
          mid(std::make_unique_for_overwrite<uint32_t[]>(size_t(rows) * size_t(stream.iwp))),
          plane(std::make_unique_for_overwrite<uint32_t[]>(size_t(stream.iw) * 4)),
          out(size_t(stream.p.dstRect.x1 - stream.p.dstRect.x0)),
          ok(out.size())
    {
        if (!scratch.Resize(kGaussStrip, 2))
            throw std::bad_alloc();
        const GaussRowKernel &k = stream.k;
        across.cells = k.cellPairs, across.ones = k.onePairs, across.halves = k.halfPairs;
        across.back = k.back, across.n = uint32_t(k.tHi - k.tLo + 1);
    }

    // Takes up the band of rows from .. to - 1: its intermediate rows.
    void start(int32_t from, int32_t to)
    {
        r0 = from, r1 = to, ready = false;
        verticalPass();
    }

    // Columns xs .. xs + n - 1 of source row sy: from the backup, which holds the layer as it was
    // before any band (or an earlier part of a sliced preview) wrote it; transparent off the
    // layer.
    const sBGRA *source(int32_t sy, int32_t j, int32_t xs, int32_t n)
    {
        if (sy < 0 || sy >= g.h)
            return g.none.data();
        g.p.bkupTC->bltTo(scratch, sPos{0, j}, sBox{g.s.mid.x0 + xs, sy, n, 1}, 255, false);
        return scratch.seek32(0, j);
    }

    uint32_t *slot(int32_t k) { return ring.get() + size_t(k % ringPairs) * 4 * stride; }

    // Pair k of the strip of columns xs .. xs + n - 1 (np: n rounded up to 8) in its ring slot,
    // made unless the slot holds it already.
    void pair(int32_t k, int32_t xs, int32_t n, int32_t np)
    {
        const int32_t i = k % ringPairs;
        if (tag[size_t(i)] == k)
            return;
        uint32_t *pl = slot(k);
        tag[size_t(i)] = k;
        const sBGRA *ra, *rb;
        if (2 * k >= 0 && 2 * k + 1 < g.h) {
            // Both rows at once: an even row and the next lie in one row of blocks.
            g.p.bkupTC->bltTo(scratch, sPos{0, 0}, sBox{g.s.mid.x0 + xs, 2 * k, n, 2}, 255, false);
            ra = scratch.seek32(0, 0), rb = scratch.seek32(0, 1);
        } else {
            ra = source(2 * k, 0, xs, n), rb = source(2 * k + 1, 1, xs, n);
        }
        const int32_t done = gaussRowPairsAvx2(ra, rb, n, pl, stride);
        for (int32_t x = done; x < np; ++x) {
            const sBGRA a = x < n ? ra[x] : sBGRA{.all = 0};
            const sBGRA b = x < n ? rb[x] : sBGRA{.all = 0};
            const auto word = [&](uint8_t ca, uint8_t cb) {
                return ((uint32_t(a.A) * ca) ^ 0x8000u) | ((uint32_t(b.A) * cb) ^ 0x8000u) << 16;
            };
            pl[x] = word(a.B, b.B), pl[stride + x] = word(a.G, b.G);
            pl[2 * stride + x] = word(a.R, b.R), pl[3 * stride + x] = uint32_t(a.A) | uint32_t(b.A) << 16;
        }
    }

    // The taps of the vertical pass for intermediate row `row`, as GaussSums takes them: its
    // pairs' ring slots and cells.
    void rowTapsOf(int32_t row, GaussVerticalTaps &taps)
    {
        const GaussSetup &s = g.s;
        const int32_t lo = std::max(0, row - s.ry), hi = std::min(g.h - 1, row + s.ry);
        taps.plane.clear(), taps.cells.clear(), taps.ones.clear(), taps.halves.clear();
        taps.back = 0, taps.n = 0, taps.k0 = lo >> 1;
        for (int32_t k = lo >> 1; k <= hi >> 1; ++k) {
            uint32_t cell[2] = {0, 0}, one[2] = {0, 0};
            for (int32_t e = 0; e < 2; ++e) {
                const int32_t o = 2 * k + e, i = g.h / 2 + o - row;
                if (o < lo || o > hi || i < 0 || i >= g.h)
                    continue;
                cell[e] = uint32_t(s.ky[size_t(i)] >> 5), one[e] = 1;
                taps.back += 32768u * cell[e], taps.n += 1;
            }
            if (one[0] + one[1] == 0) {
                if (taps.plane.empty())
                    taps.k0 = k + 1;
                continue;
            }
            taps.plane.push_back(slot(k));
            taps.cells.push_back(cell[0] | cell[1] << 16);
            taps.ones.push_back(one[0] | one[1] << 16);
            taps.halves.push_back(one[0] * 0xFFFFu | one[1] * 0xFFFF0000u);
        }
    }

    // The taps of two adjacent rows u and v over the pairs either reads (a row's pairs are
    // consecutive: a pair with no tap lies only at either end).
    static void twoRowsOf(const GaussVerticalTaps &u, const GaussVerticalTaps &v, GaussVerticalTwoRows &two)
    {
        const GaussVerticalTaps *row[2] = {&u, &v};
        const int32_t k0 = std::min(u.k0, v.k0);
        const int32_t k1 = std::max(u.k0 + int32_t(u.plane.size()), v.k0 + int32_t(v.plane.size()));
        two.halves = u.plane.size() <= kAlphaHalfPairs && v.plane.size() <= kAlphaHalfPairs;
        two.k0 = k0;
        two.plane.clear();
        for (int e = 0; e < 2; ++e) {
            two.cells[e].assign(size_t(k1 - k0), 0u), two.sel[e].assign(size_t(k1 - k0), 0u);
            two.back[e] = row[e]->back, two.n[e] = row[e]->n;
        }
        for (int32_t k = k0; k < k1; ++k) {
            const GaussVerticalTaps *with = nullptr;
            for (int e = 0; e < 2; ++e) {
                const GaussVerticalTaps &t = *row[e];
                const int32_t q = k - t.k0;
                if (q < 0 || q >= int32_t(t.plane.size()))
                    continue;
                with = &t;
                two.cells[e][size_t(k - k0)] = t.cells[size_t(q)];
                two.sel[e][size_t(k - k0)] = two.halves ? t.halves[size_t(q)] : t.ones[size_t(q)];
            }
            two.plane.push_back(with->plane[size_t(k - with->k0)]);
        }
    }

    void ensurePairs(int32_t k0, size_t count, int32_t xs, int32_t n, int32_t np)
    {
        for (int32_t k = k0; k < k0 + int32_t(count); ++k)
            pair(k, xs, n, np);
    }

    // Columns xs .. xs + n - 1 (np: n rounded up to 8) of intermediate row `row`, and of the row
    // after it when `two`.
    void vertical(int32_t row, bool two, int32_t xs, int32_t n, int32_t np)
    {
        uint32_t *dst = mid.get() + size_t(row - r0) * size_t(g.iwp) + size_t(xs);
        const GaussVerticalTaps &taps = rowTaps[size_t(row - r0)];
        const GaussVerticalTaps *next = two ? &rowTaps[size_t(row - r0) + 1] : nullptr;
        if (next && taps.n != 0 && next->n != 0) {
            const GaussVerticalTwoRows &both = twoTaps[size_t(row - r0) / 2];
            ensurePairs(both.k0, both.plane.size(), xs, n, np);
            uint32_t *const out[2] = {dst, dst + g.iwp};
            gaussVerticalTwoAvx2(both, np, stride, out);
            return;
        }
        for (const GaussVerticalTaps *t : {&taps, next}) {
            if (!t)
                break;
            if (t->n == 0) {
                std::fill(dst, dst + np, 0u);
            } else {
                ensurePairs(t->k0, t->plane.size(), xs, n, np);
                gaussVerticalAvx2(*t, np, stride, dst, nullptr);
            }
            dst += g.iwp;
        }
    }

    // Every intermediate row of the band, strip by strip, two rows at a time.
    void verticalPass()
    {
        for (int32_t row = r0; row < r1; ++row)
            rowTapsOf(row, rowTaps[size_t(row - r0)]);
        for (int32_t row = r0; row + 1 < r1; row += 2)
            twoRowsOf(rowTaps[size_t(row - r0)], rowTaps[size_t(row - r0) + 1], twoTaps[size_t(row - r0) / 2]);
        for (int32_t xs = 0; xs < g.iw; xs += kGaussStrip) {
            const int32_t n = std::min(kGaussStrip, g.iw - xs), np = (n + 7) & ~7;
            std::fill(tag.begin(), tag.end(), -1);
            for (int32_t row = r0; row < r1; row += 2)
                vertical(row, row + 1 < r1, xs, n, np);
        }
    }

    // The results of destination row y.
    void compute(int32_t row)
    {
        y = row, ready = true;
        const sRect &d = g.p.dstRect;
        const GaussRowKernel &k = g.k;
        const int32_t x0 = g.s.mid.x0;
        const sBGRA *src = reinterpret_cast<const sBGRA *>(mid.get() + size_t(row - r0) * size_t(g.iwp));
        // Destination columns whose taps all lie on the row go eight at a time.
        const int32_t in0 = std::clamp(x0 + k.X0in(), d.x0, d.x1);
        const int32_t in1 = std::clamp(x0 + k.X1in(), in0, d.x1);
        int32_t done = in0;
        if (in1 - in0 >= 8) {
            // The pair words of the row's adjacent columns take the vertical pass's sums: pair q
            // of destination column c starts at column c - x0 - rx + tLo + 2 q.
            gaussPairsAvx2(src, g.iw, plane.get());
            across.plane.clear();
            for (size_t q = 0; q < k.cellPairs.size(); ++q)
                across.plane.push_back(plane.get() + (in0 - x0 - k.rx + k.tLo) + 2 * q);
            const int32_t n8 = (in1 - in0) & ~7;
            gaussAcrossAvx2(across, n8, size_t(g.iw), out.data() + (in0 - d.x0), ok.data() + (in0 - d.x0));
            done += n8;
        }
        for (int32_t c = d.x0; c < in0; ++c)
            ok[size_t(c - d.x0)] = k.pixelAt(src, c - x0, out[size_t(c - d.x0)]);
        for (int32_t c = done; c < d.x1; ++c)
            ok[size_t(c - d.x0)] = k.pixelAt(src, c - x0, out[size_t(c - d.x0)]);
    }
};

// One piece of the destination's rows through a workspace: its intermediate rows, then the
// horizontal pass and the put, run by run.
bool gaussPiece(const GaussStream &g, GaussBand &gb, fptrPixelPut4core put, int32_t y0, int32_t y1)
{
    sFlt4Params band = g.p;
    band.dstRect.y0 = y0, band.dstRect.y1 = y1;
    const sRect &d = g.p.dstRect;
    const bool unmasked = band.fnEffectMask == effectMaskNone; // every weight 255
    gb.start(y0, y1);
    return walkDstRuns(band, [&](int32_t x0, int32_t y, int32_t n, sBGRA *px, const int32_t *weight) {
        if (!gb.ready || gb.y != y)
            gb.compute(y);
        // This block's next row, wanted once the rest of the row is done (the layer's rows run
        // across blocks, too many streams for the hardware to follow).
        __builtin_prefetch(px + CBlockVMTC::kUnit, 1);
        __builtin_prefetch(px + CBlockVMTC::kUnit + 16, 1);
        const uint8_t *ok = gb.ok.data() + (x0 - d.x0);
        if (unmasked && std::find(ok, ok + n, 0) == ok + n) {
            putFullRun(band.layerPrt, px, gb.out.data() + (x0 - d.x0), n);
            return;
        }
        for (int32_t i = 0; i < n; ++i)
            gb.weight[size_t(i)] = ok[i] ? weight[i] : 0;
        putRun(put, px, gb.out.data() + (x0 - d.x0), gb.weight.data(), n);
    });
}

// The streaming form; false (nothing written) when it does not apply: without AVX2, or for a
// ring too large to be worth holding per band.
bool gaussianStream(sFlt4Params &p, const GaussSetup &s, bool &ok)
{
    const sRect &d = p.dstRect;
    const int32_t iw = s.mid.x1 - s.mid.x0;
    constexpr int64_t kMaxRingBytes = int64_t(16) << 20;
    if (!simdUseAvx2() || (int64_t(s.ry) + 2) * 16 * kGaussStrip > kMaxRingBytes)
        return false;
    const int32_t w = p.layerTC->width(), h = p.layerTC->height();
    const GaussRowKernel k(s, w);
    GaussStream g{p, s, k, w, h, iw, (iw + 7) & ~7, {}, {}};
    g.none.assign(size_t(g.iwp), sBGRA{.all = 0});
    // Pieces of whole block rows, about four per thread (a busy core holds up less) and at most
    // four block rows high (a band holds its intermediate rows).
    constexpr int32_t kUnit = CBlockVMTC::kUnit;
    const int32_t first = d.y0 / kUnit, blocks = (d.y1 - 1) / kUnit - first + 1;
    const int32_t pieces = std::clamp(std::max(4 * workThreads(), (blocks + 3) / 4), 1, blocks);
    for (int32_t j = 0; j < pieces; ++j)
        g.edge.push_back(std::max(d.y0, (first + int32_t(int64_t(blocks) * j / pieces)) * kUnit));
    g.edge.push_back(d.y1);
    if (!commitDstBlocks(p)) {
        ok = false;
        return true;
    }
    const fptrPixelPut4core put = filterPut(p);
    std::atomic<bool> all{true};
    // Workspaces handed from piece to piece (each holds a piece's intermediate rows).
    int32_t tallest = 0;
    for (int32_t j = 0; j < pieces; ++j)
        tallest = std::max(tallest, g.edge[size_t(j) + 1] - g.edge[size_t(j)]);
    std::mutex poolLock;
    std::vector<std::unique_ptr<GaussBand>> pool;
    // A piece is some milliseconds of work: all of them go out at once.
    parallelLongRanges(pieces, 1, [&](int32_t b0, int32_t b1) {
        std::unique_ptr<GaussBand> work;
        {
            const std::lock_guard<std::mutex> hold(poolLock);
            if (!pool.empty())
                work = std::move(pool.back()), pool.pop_back();
        }
        if (!work)
            work = std::make_unique<GaussBand>(g, tallest);
        for (int32_t b = b0; b < b1; ++b)
            if (!gaussPiece(g, *work, put, g.edge[size_t(b)], g.edge[size_t(b) + 1]))
                all = false;
        const std::lock_guard<std::mutex> hold(poolLock);
        pool.push_back(std::move(work));
    });
    ok = all;
    return true;
}

} // namespace

bool fltGaussianBlur(sFlt4Params &p, const void *argp, int32_t args)
{
    if (!checkFilterFrame(p, args, kFltObj2Size) || !argp)
        return false;
    const float sigma = readRecord<sFltObj2>(argp).data0._float;
    if (!std::isfinite(sigma))
        return false;
    if (sigma <= 0) {
        p.unchanged = true;
        return true;
    }
    GaussSetup s;
    if (!gaussSetup(p, sigma, s))
        return false;
    if (bool ok = true; gaussianStream(p, s, ok))
        return ok;
    const int32_t w = p.layerTC->width(), h = p.layerTC->height();
    const sRect &d = p.dstRect;
    const int32_t iw = s.mid.x1 - s.mid.x0, ih = d.y1 - d.y0;
    // The rows the vertical pass reads, copied once from the backup (the layer before the filter).
    const int32_t sy0 = std::max(0, d.y0 - s.ry), sy1 = std::min(h, d.y1 + s.ry);
    TMTC src, mid;
    if (!src.Resize(iw, sy1 - sy0) || !mid.Resize(iw, ih))
        return false;
    // Every pixel of mid is written by the vertical pass (transparent black without weight).
    parallelRanges(sy1 - sy0, 16, [&](int32_t r0, int32_t r1) {
        p.bkupTC->bltTo(src, sPos{0, r0}, sBox{s.mid.x0, sy0 + r0, iw, r1 - r0}, 255, false);
    });

    // Vertical pass, tap rows outer so that each row of sums runs along memory; bands of rows
    // on the work threads (each writes its own rows of mid).
    const bool avx2 = simdUseAvx2();
    parallelRanges(ih, 16, [&](int32_t r0, int32_t r1) {
        std::vector<GaussSums> sums(static_cast<size_t>(iw));
        std::vector<uint32_t> wide(avx2 ? size_t(5 * kGaussChunk) : 0);
        for (int32_t y = d.y0 + r0; y < d.y0 + r1; ++y) {
            sBGRA *out = mid.seek32(0, y - d.y0);
            if (avx2) {
                gaussColumnsAvx2(src, sy0, iw, y, h, s, wide.data(), out);
                continue;
            }
            std::fill(sums.begin(), sums.end(), GaussSums{});
            for (int32_t t = 0; t <= 2 * s.ry; ++t) {
                const int32_t o = y - s.ry + t, i = h / 2 - s.ry + t;
                if (i < 0 || i >= h || o < 0 || o >= h)
                    continue;
                const sBGRA *row = src.seek32(0, o - sy0);
                for (int32_t x = 0; x < iw; ++x)
                    sums[size_t(x)].add(row[x], s.ky[size_t(i)]);
            }
            for (int32_t x = 0; x < iw; ++x)
                out[x].all = sums[size_t(x)].ready() ? sums[size_t(x)].colour() : 0;
        }
    });

    // Horizontal pass over the intermediate canvas, in bands of rows.
    const GaussRowKernel k(s, w);
    const fptrPixelPut4core put = filterPut(p);
    if (avx2) {
        // Destination columns whose taps all lie on the row go eight at a time.
        const int32_t in0 = std::clamp(s.mid.x0 + k.X0in(), d.x0, d.x1);
        const int32_t in1 = std::clamp(s.mid.x0 + k.X1in(), in0, d.x1);
        const auto compute = [&](GaussOutRow &o, int32_t y) {
            o.y = y, o.ready = true;
            const sBGRA *row = mid.seek32(0, y - d.y0);
            uint32_t *out = o.out.data();
            uint8_t *ok = o.ok.data();
            int32_t done = in0; // in0 .. done - 1 are worked out
            if (in1 - in0 >= 8) {
                gaussPairsAvx2(row, iw, o.plane.data());
                done += gaussRowAvx2(k, o.plane.data(), iw, in0 - s.mid.x0, in1 - s.mid.x0,
                                     out + (in0 - d.x0), ok + (in0 - d.x0));
            }
            for (int32_t c = d.x0; c < in0; ++c)
                ok[c - d.x0] = k.pixelAt(row, c - s.mid.x0, out[c - d.x0]);
            for (int32_t c = done; c < d.x1; ++c)
                ok[c - d.x0] = k.pixelAt(row, c - s.mid.x0, out[c - d.x0]);
        };
        return walkDstRunsBands(p, [&] {
            auto o = std::make_shared<GaussOutRow>();
            o->plane.resize(size_t(iw) * 4);
            o->out.resize(size_t(d.x1 - d.x0));
            o->ok.resize(size_t(d.x1 - d.x0));
            return [&, o](int32_t x0, int32_t y, int32_t n, sBGRA *px, const int32_t *weight) {
                if (!o->ready || o->y != y)
                    compute(*o, y);
                for (int32_t i = 0; i < n; ++i)
                    o->weight[size_t(i)] = o->ok[size_t(x0 - d.x0 + i)] ? weight[i] : 0;
                putRun(put, px, o->out.data() + (x0 - d.x0), o->weight.data(), n);
            };
        });
    }
    return walkDstRectBands(p, [&] {
        return [&, row = std::make_shared<GaussRow>()](int32_t x, int32_t y, sBGRA &px, int32_t m) {
            if (row->y != y)
                row->load(mid, y - d.y0, y);
            uint32_t c;
            if (k.pixel(*row, x - s.mid.x0, c))
                put(&px, c, uint32_t(m));
        };
    });
}

bool gaussianBlurReference(sFlt4Params &p, float sigma)
{
    if (!checkFlt4Params(p) || !std::isfinite(sigma))
        return false;
    if (sigma <= 0)
        return true;
    GaussSetup s;
    if (!gaussSetup(p, sigma, s))
        return false;
    const int32_t w = p.layerTC->width(), h = p.layerTC->height();
    // The intermediate pixel (X, Y): transparent black unless some tap has weight.
    const auto intermediate = [&](int32_t X, int32_t Y) {
        GaussSums g;
        for (int32_t t = 0; t <= 2 * s.ry; ++t) {
            const int32_t o = Y - s.ry + t, i = h / 2 - s.ry + t;
            if (i >= 0 && i < h && o >= 0 && o < h && X >= 0 && X < w)
                g.add(sBGRA{.all = p.layerTC->getColor(X, o)}, s.ky[size_t(i)]);
        }
        return g.ready() ? sBGRA{.all = g.colour()} : sBGRA{.all = 0};
    };
    // The whole intermediate canvas first: the horizontal pass writes the layer it was read from.
    TMTC mid(s.mid.x1 - s.mid.x0, s.mid.y1 - s.mid.y0);
    for (int32_t y = s.mid.y0; y < s.mid.y1; ++y)
        for (int32_t x = s.mid.x0; x < s.mid.x1; ++x)
            *mid.seek32(x - s.mid.x0, y - s.mid.y0) = intermediate(x, y);
    const fptrPixelPut4core put = filterPut(p);
    return walkDstRectPlain(p, [&](int32_t x, int32_t y, sBGRA &px, int32_t m) {
        GaussSums g;
        for (int32_t t = 0; t <= 2 * s.rx; ++t) {
            const int32_t i = w / 2 - s.rx + t, q = x - s.rx + t;
            if (i >= 0 && i < w && q >= 0 && q < w && q >= s.mid.x0 && q < s.mid.x1)
                g.add(*mid.seek32(q - s.mid.x0, y - s.mid.y0), s.kx[size_t(i)]);
        }
        if (g.ready())
            put(&px, g.colour(), uint32_t(m));
    });
}

// ---------------------------------------------------------------------------------------------
// Motion blur

namespace {

// Positions farther out than half a pixel beyond the box all sample the same edge strip: holding
// them a pixel beyond keeps the 16.16 sums inside 32 bits.
int32_t boxPosition(int64_t v, int32_t hi)
{
    return int32_t(std::clamp<int64_t>(v, -0x10000, int64_t(hi) + 0x10000));
}

} // namespace

void motionPassArea(const TMTC &src, TMTC &dst, const sRect &region, int32_t dx, int32_t dy,
                    bool keepAlpha)
{
    CScaleImageTMTC scaler(&src, nullptr);
    scaler.srcSize = {src.width(), src.height()};
    const sRect box{0, 0, src.width() << 16, src.height() << 16};
    for (int32_t y = region.y0; y < region.y1; ++y)
        for (int32_t x = region.x0; x < region.x1; ++x) {
            const int64_t cx = (int64_t(x) << 16) + 0x8000, cy = (int64_t(y) << 16) + 0x8000;
            sBGRA c1, c2;
            sampleSquare(c1, scaler, mixColour, box,
                         sFXPos{boxPosition(cx + dx, box.x1), boxPosition(cy + dy, box.y1)});
            sampleSquare(c2, scaler, mixColour, box,
                         sFXPos{boxPosition(cx - dx, box.x1), boxPosition(cy - dy, box.y1)});
            sBGRA *t = dst.seek32(x, y);
            const uint32_t v = uint32_t(c1.A) + c2.A;
            if (!keepAlpha)
                t->A = uint8_t(std::min<uint32_t>(v >> 1, 255));
            if (v != 0) {
                const auto ch = [&](uint8_t a, uint8_t b) {
                    return uint8_t(std::min<uint32_t>((c1.A * uint32_t(a) + c2.A * uint32_t(b)) / v, 255));
                };
                t->B = ch(c1.B, c2.B);
                t->G = ch(c1.G, c2.G);
                t->R = ch(c1.R, c2.R);
            }
        }
}

void motionPassPair(const TMTC &src, TMTC &dst, const sRect &region, int32_t dx, int32_t dy,
                    bool keepAlpha, bool saturating)
{
    const int32_t w = src.width(), h = src.height();
    for (int32_t y = region.y0; y < region.y1; ++y)
        for (int32_t x = region.x0; x < region.x1; ++x) {
            const int64_t x16 = int64_t(x) << 16, y16 = int64_t(y) << 16;
            const int32_t x1 = clampFix(x16 + dx, w), y1 = clampFix(y16 + dy, h);
            const int32_t x2 = clampFix(x16 - dx, w), y2 = clampFix(y16 - dy, h);
            uint32_t v = saturating ? samplePairClampSat(src, x1, y1, x2, y2)
                                    : samplePairClamp(src, x1, y1, x2, y2);
            sBGRA *t = dst.seek32(x, y);
            if (keepAlpha)
                v = (v & 0x00FFFFFFu) | (t->all & 0xFF000000u);
            t->all = v;
        }
}

namespace {

// ---------------------------------------------------------------------------------------------
// The pair passes of the fast forms, a row at a time. In both blurs a pass's vertical positions
// depend only on the row and its horizontal ones only on the column, so the columns' positions
// are worked out once per pass and each row samples from four source rows.

#if KAVRIN_HAS_AVX2_LOOPS
// A quotient of the samplers' integer sums: floor(num / den) of eight unsigned 32-bit lanes
// (den > 0) through doubles. The correctly rounded quotient of two integers below 2^32 never
// reaches the next integer (that would take num >= 2^53), so its truncation is the exact floor.
KAVRIN_TARGET_AVX2 inline __m256d unsignedToDouble(__m128i v)
{
    const __m128i flip = _mm_xor_si128(v, _mm_set1_epi32(int32_t(0x80000000u)));
    return _mm256_add_pd(_mm256_cvtepi32_pd(flip), _mm256_set1_pd(2147483648.0));
}

KAVRIN_TARGET_AVX2 inline __m128i doubleToUnsigned(__m256d q)
{
    // q is a whole number below 2^32: shifted into the signed range it converts exactly.
    const __m128i s = _mm256_cvttpd_epi32(_mm256_sub_pd(q, _mm256_set1_pd(2147483648.0)));
    return _mm_xor_si128(s, _mm_set1_epi32(int32_t(0x80000000u)));
}

KAVRIN_TARGET_AVX2 inline __m256i floorQuotient(__m256i num, __m256d denLo, __m256d denHi)
{
    constexpr int kTrunc = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;
    const __m256d lo = _mm256_round_pd(
        _mm256_div_pd(unsignedToDouble(_mm256_castsi256_si128(num)), denLo), kTrunc);
    const __m256d hi = _mm256_round_pd(
        _mm256_div_pd(unsignedToDouble(_mm256_extracti128_si256(num, 1)), denHi), kTrunc);
    return _mm256_set_m128i(doubleToUnsigned(hi), doubleToUnsigned(lo));
}

// The integer sums of the pair sampler over eight pixels.
struct PairSums8
{
    __m256i alpha, weight, b, g, r;
};

// Adds eight samples of 12-bit bilinear weight products wt (already halved), as IntSums::add:
// a transparent sample adds nothing because its products are 0.
KAVRIN_TARGET_AVX2 inline void pairAdd(PairSums8 &s, __m256i px, __m256i wt)
{
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const __m256i a = _mm256_mullo_epi32(wt, _mm256_srli_epi32(px, 24));
    s.alpha = _mm256_add_epi32(s.alpha, a);
    __m256i w = _mm256_add_epi32(_mm256_add_epi32(_mm256_srli_epi32(a, 8), _mm256_srli_epi32(a, 16)),
                                 _mm256_srli_epi32(a, 24));
    w = _mm256_add_epi32(w, _mm256_srli_epi32(w, 23));
    s.weight = _mm256_add_epi32(s.weight, w);
    s.b = _mm256_add_epi32(s.b, _mm256_mullo_epi32(w, _mm256_and_si256(px, byte)));
    s.g = _mm256_add_epi32(s.g, _mm256_mullo_epi32(w, _mm256_and_si256(_mm256_srli_epi32(px, 8), byte)));
    s.r = _mm256_add_epi32(s.r, _mm256_mullo_epi32(w, _mm256_and_si256(_mm256_srli_epi32(px, 16), byte)));
}

// pairAdd of four taps of eight opaque pixels each, every lane of tap k with the weight wt[k]:
// each tap's alpha product and sample weight are then the same in every lane.
KAVRIN_TARGET_AVX2 inline void pairAddOpaque(PairSums8 &s, const __m256i px[4], const uint32_t wt[4])
{
    const __m256i byte = _mm256_set1_epi32(0xFF);
    uint32_t alpha = 0, weight = 0;
    for (int k = 0; k < 4; ++k) {
        const uint32_t a = wt[k] * 255u;
        const uint32_t w = bilinear_quick::shareOf(a);
        alpha += a, weight += w;
        const __m256i wk = _mm256_set1_epi32(int32_t(w));
        s.b = _mm256_add_epi32(s.b, _mm256_mullo_epi32(wk, _mm256_and_si256(px[k], byte)));
        s.g = _mm256_add_epi32(s.g, _mm256_mullo_epi32(wk, _mm256_and_si256(_mm256_srli_epi32(px[k], 8), byte)));
        s.r = _mm256_add_epi32(s.r, _mm256_mullo_epi32(wk, _mm256_and_si256(_mm256_srli_epi32(px[k], 16), byte)));
    }
    s.alpha = _mm256_add_epi32(s.alpha, _mm256_set1_epi32(int32_t(alpha)));
    s.weight = _mm256_add_epi32(s.weight, _mm256_set1_epi32(int32_t(weight)));
}

// Lanes off (0 .. 15) of the sixteen pixels lo, hi.
KAVRIN_TARGET_AVX2 inline __m256i pickSixteen(__m256i lo, __m256i hi, __m256i off, __m256i fromHi)
{
    return _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(lo, off), _mm256_permutevar8x32_epi32(hi, off),
                              fromHi);
}

KAVRIN_TARGET_AVX2 inline __m256i loadPixels8(const sBGRA *p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}

// The four samples around eight positions x (16.16, inside the row of w pixels) on rows r0 and
// r1 (the lower neighbour) with the vertical weight wy. When the pixels they reach lie within
// sixteen from the first lane's, as they do for the blurs' gently stretched positions, they are
// picked from two plain loads instead of gathered.
KAVRIN_TARGET_AVX2 inline void pairAddFour(PairSums8 &s, const sBGRA *r0, const sBGRA *r1, __m256i x,
                                           int32_t wyScalar, int32_t w)
{
    // Positions one pixel apart, as the motion blur's are away from the edges, share their
    // weights and reach eight neighbouring pixels and the eight after each.
    const int32_t first = _mm256_cvtsi256_si32(x);
    const __m256i apart = _mm256_add_epi32(_mm256_set1_epi32(first),
                                           _mm256_setr_epi32(0, 1 << 16, 2 << 16, 3 << 16, 4 << 16,
                                                             5 << 16, 6 << 16, 7 << 16));
    const __m256i same = _mm256_cmpeq_epi32(x, apart);
    if ((first >> 16) + 8 <= w - 1 && _mm256_movemask_epi8(same) == -1) {
        const int32_t i = first >> 16;
        const uint32_t wx = bilinearWeight(first), wy = uint32_t(wyScalar);
        const uint32_t wt[4] = {((4096 - wy) * (4096 - wx)) >> 1, ((4096 - wy) * wx) >> 1,
                                (wy * (4096 - wx)) >> 1, (wy * wx) >> 1};
        const __m256i px[4] = {loadPixels8(r0 + i), loadPixels8(r0 + i + 1), loadPixels8(r1 + i),
                               loadPixels8(r1 + i + 1)};
        const __m256i all = _mm256_and_si256(_mm256_and_si256(px[0], px[1]), _mm256_and_si256(px[2], px[3]));
        const __m256i opaque = _mm256_cmpeq_epi32(_mm256_srli_epi32(all, 24), _mm256_set1_epi32(0xFF));
        if (_mm256_movemask_epi8(opaque) == -1) {
            pairAddOpaque(s, px, wt);
            return;
        }
        for (int k = 0; k < 4; ++k)
            pairAdd(s, px[k], _mm256_set1_epi32(int32_t(wt[k])));
        return;
    }
    const __m256i wy = _mm256_set1_epi32(wyScalar);
    const __m256i full = _mm256_set1_epi32(4096);
    const __m256i i0 = _mm256_srai_epi32(x, 16);
    const __m256i i1 = _mm256_min_epi32(_mm256_add_epi32(i0, _mm256_set1_epi32(1)), _mm256_set1_epi32(w - 1));
    const __m256i wx = _mm256_add_epi32(_mm256_and_si256(_mm256_srli_epi32(x, 4), _mm256_set1_epi32(0xFFF)),
                                        _mm256_and_si256(_mm256_srli_epi32(x, 15), _mm256_set1_epi32(1)));
    const __m256i wxn = _mm256_sub_epi32(full, wx), wyn = _mm256_sub_epi32(full, wy);
    __m256i p00, p01, p10, p11;
    const int32_t base = _mm256_cvtsi256_si32(i0);
    const __m256i off0 = _mm256_sub_epi32(i0, _mm256_set1_epi32(base));
    const __m256i off1 = _mm256_sub_epi32(i1, _mm256_set1_epi32(base));
    const __m256i outside = _mm256_or_si256(_mm256_cmpgt_epi32(_mm256_setzero_si256(), off0),
                                            _mm256_cmpgt_epi32(off1, _mm256_set1_epi32(15)));
    if (base <= w - 16 && _mm256_testz_si256(outside, outside)) {
        const __m256i seven = _mm256_set1_epi32(7);
        const __m256i hi0 = _mm256_cmpgt_epi32(off0, seven), hi1 = _mm256_cmpgt_epi32(off1, seven);
        const __m256i a = loadPixels8(r0 + base), b = loadPixels8(r0 + base + 8);
        const __m256i c = loadPixels8(r1 + base), d = loadPixels8(r1 + base + 8);
        p00 = pickSixteen(a, b, off0, hi0), p01 = pickSixteen(a, b, off1, hi1);
        p10 = pickSixteen(c, d, off0, hi0), p11 = pickSixteen(c, d, off1, hi1);
    } else {
        const auto *q0 = reinterpret_cast<const int *>(r0);
        const auto *q1 = reinterpret_cast<const int *>(r1);
        p00 = _mm256_i32gather_epi32(q0, i0, 4), p01 = _mm256_i32gather_epi32(q0, i1, 4);
        p10 = _mm256_i32gather_epi32(q1, i0, 4), p11 = _mm256_i32gather_epi32(q1, i1, 4);
    }
    pairAdd(s, p00, _mm256_srli_epi32(_mm256_mullo_epi32(wyn, wxn), 1));
    pairAdd(s, p01, _mm256_srli_epi32(_mm256_mullo_epi32(wyn, wx), 1));
    pairAdd(s, p10, _mm256_srli_epi32(_mm256_mullo_epi32(wy, wxn), 1));
    pairAdd(s, p11, _mm256_srli_epi32(_mm256_mullo_epi32(wy, wx), 1));
}

// One channel of IntSums::pack: (sum + 2^23) / weight, clamped to 255 or its low byte kept.
KAVRIN_TARGET_AVX2 inline __m256i pairChannel(__m256i sum, __m256d denLo, __m256d denHi, bool saturating)
{
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const __m256i q = floorQuotient(_mm256_add_epi32(sum, _mm256_set1_epi32(1 << 23)), denLo, denHi);
    return saturating ? _mm256_min_epu32(q, byte) : _mm256_and_si256(q, byte);
}

// The weight sums of the pair sampler stay below 2^25 (the eight weight products add up to 2^24,
// and a sample's weight is about its product times alpha / 255). From 2^12 on, a channel's
// quotient of (sum + 2^23) below 2^32 is below 2^20, and a Single estimate of it, num / den by
// the rounded reciprocal (num converted with two roundings, den with one, the reciprocal and
// the product one each: a relative error below 5 x 2^-24), is off by less than 0.32: its
// truncation is the quotient or one of its neighbours, and the remainder, which then lies in
// (-den, 2 den) and so is exact in 32 bits, tells which.
constexpr int32_t kSingleQuotientFrom = 1 << 12;

KAVRIN_TARGET_AVX2 inline __m256i quotientBySingle(__m256i num, __m256i den, __m256 recip)
{
    const __m256 wrap = _mm256_and_ps(_mm256_castsi256_ps(_mm256_srai_epi32(num, 31)),
                                      _mm256_set1_ps(4294967296.0f));
    const __m256 numF = _mm256_add_ps(_mm256_cvtepi32_ps(num), wrap);
    __m256i q = _mm256_cvttps_epi32(_mm256_mul_ps(numF, recip));
    const __m256i r = _mm256_sub_epi32(num, _mm256_mullo_epi32(q, den));
    q = _mm256_add_epi32(q, _mm256_cmpgt_epi32(_mm256_setzero_si256(), r)); // r < 0: one less
    const __m256i notAbove = _mm256_xor_si256(_mm256_cmpgt_epi32(den, r), _mm256_set1_epi32(-1));
    return _mm256_sub_epi32(q, notAbove); // r >= den: one more
}

KAVRIN_TARGET_AVX2 inline __m256i pairChannelSingle(__m256i sum, __m256i den, __m256 recip, bool saturating)
{
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const __m256i q = quotientBySingle(_mm256_add_epi32(sum, _mm256_set1_epi32(1 << 23)), den, recip);
    return saturating ? _mm256_min_epu32(q, byte) : _mm256_and_si256(q, byte);
}

// IntSums::pack of eight pixels.
KAVRIN_TARGET_AVX2 inline __m256i pairPack(const PairSums8 &s, bool saturating)
{
    const __m256i half = _mm256_set1_epi32(1 << 23), byte = _mm256_set1_epi32(0xFF);
    const __m256i a = _mm256_min_epu32(_mm256_srli_epi32(_mm256_add_epi32(s.alpha, half), 24), byte);
    __m256i cb, cg, cr;
    const __m256i light = _mm256_cmpgt_epi32(_mm256_set1_epi32(kSingleQuotientFrom), s.weight);
    if (_mm256_testz_si256(light, light)) {
        const __m256 recip = _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_cvtepi32_ps(s.weight));
        cb = pairChannelSingle(s.b, s.weight, recip, saturating);
        cg = pairChannelSingle(s.g, s.weight, recip, saturating);
        cr = pairChannelSingle(s.r, s.weight, recip, saturating);
    } else {
        const __m256d denLo = unsignedToDouble(_mm256_castsi256_si128(s.weight));
        const __m256d denHi = unsignedToDouble(_mm256_extracti128_si256(s.weight, 1));
        cb = pairChannel(s.b, denLo, denHi, saturating);
        cg = pairChannel(s.g, denLo, denHi, saturating);
        cr = pairChannel(s.r, denLo, denHi, saturating);
    }
    const __m256i c = _mm256_or_si256(_mm256_or_si256(cb, _mm256_slli_epi32(cg, 8)),
                                      _mm256_or_si256(_mm256_slli_epi32(cr, 16), _mm256_slli_epi32(a, 24)));
    const __m256i none = _mm256_cmpeq_epi32(s.weight, _mm256_setzero_si256());
    return _mm256_blendv_epi8(c, _mm256_set1_epi32(0x00FFFFFF), none);
}

// The whole groups of eight of pairRow; answers how many pixels it did.
KAVRIN_TARGET_AVX2 int32_t pairRowAvx2(const TMTC &src, int32_t ya, int32_t yb, const int32_t *xa,
                                       const int32_t *xb, int32_t n, bool saturating, uint32_t *out)
{
    const int32_t w = src.width(), h = src.height();
    const auto rows = [&](int32_t y, const sBGRA *&r0, const sBGRA *&r1) {
        const int32_t j = std::clamp(bilinearIndex(y), 0, h - 1);
        r0 = src.seek32(0, j), r1 = src.seek32(0, std::min(j + 1, h - 1));
        return int32_t(bilinearWeight(y));
    };
    const sBGRA *a0, *a1, *b0, *b1;
    const int32_t wya = rows(ya, a0, a1), wyb = rows(yb, b0, b1);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        PairSums8 s{_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
                    _mm256_setzero_si256(), _mm256_setzero_si256()};
        pairAddFour(s, a0, a1, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(xa + i)), wya, w);
        pairAddFour(s, b0, b1, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(xb + i)), wyb, w);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i), pairPack(s, saturating));
    }
    return i;
}
#endif

} // namespace

void samplePairRow(const TMTC &src, int32_t ya, int32_t yb, const int32_t *xa, const int32_t *xb,
                   int32_t n, bool saturating, uint32_t *out)
{
    int32_t i = 0;
#if KAVRIN_HAS_AVX2_LOOPS
    if (simdUseAvx2())
        i = pairRowAvx2(src, ya, yb, xa, xb, n, saturating, out);
#endif
    for (; i < n; ++i)
        out[i] = saturating ? samplePairClampSat(src, xa[i], ya, xb[i], yb)
                            : samplePairClamp(src, xa[i], ya, xb[i], yb);
}

namespace {

// The positions of one pair pass: per column of region the two horizontal ones, per row the two
// vertical ones.
struct PairPositions
{
    sRect region;
    std::vector<int32_t> xa, xb, ya, yb;

    explicit PairPositions(const sRect &r)
        : region(r), xa(size_t(r.x1 - r.x0)), xb(xa.size()), ya(size_t(r.y1 - r.y0)), yb(ya.size())
    {
    }
};

// One pair pass over the rows of band (inside pos.region) from src into dst. With keepAlpha
// every pixel keeps the alpha of the flow: the canvases start as the flow's pixels and each pass
// keeps the alpha there, so that is the alpha the plain form's passes leave.
void pairPassRows(const TMTC &src, TMTC &dst, const PairPositions &pos, const sRect &band,
                  const TMTC *keepAlpha, bool saturating)
{
    const sRect &r = pos.region;
    const int32_t n = r.x1 - r.x0;
    std::vector<uint32_t> out(keepAlpha ? static_cast<size_t>(n) : 0);
    for (int32_t y = band.y0; y < band.y1; ++y) {
        const size_t row = size_t(y - r.y0);
        sBGRA *t = dst.seek32(r.x0, y);
        if (!keepAlpha) {
            samplePairRow(src, pos.ya[row], pos.yb[row], pos.xa.data(), pos.xb.data(), n, saturating, &t->all);
            continue;
        }
        samplePairRow(src, pos.ya[row], pos.yb[row], pos.xa.data(), pos.xb.data(), n, saturating, out.data());
        const sBGRA *f = keepAlpha->seek32(r.x0, y);
        for (int32_t i = 0; i < n; ++i)
            t[i].all = (out[size_t(i)] & 0x00FFFFFFu) | (f[i].all & 0xFF000000u);
    }
}

// The source box a pass with these positions reads (each position and its lower neighbour).
sRect pairReadBox(const PairPositions &pos, int32_t w, int32_t h)
{
    if (pos.xa.empty() || pos.ya.empty())
        return {0, 0, 0, 0};
    const auto span = [](const std::vector<int32_t> &a, const std::vector<int32_t> &b, int32_t size,
                         int32_t &lo, int32_t &hi) {
        const auto [aLo, aHi] = std::minmax_element(a.begin(), a.end());
        const auto [bLo, bHi] = std::minmax_element(b.begin(), b.end());
        lo = bilinearIndex(std::min(*aLo, *bLo));
        hi = std::min(bilinearIndex(std::max(*aHi, *bHi)) + 2, size);
    };
    sRect box;
    span(pos.xa, pos.xb, w, box.x0, box.x1);
    span(pos.ya, pos.yb, h, box.y0, box.y1);
    return box;
}

sRect rectCoveringBoth(const sRect &a, const sRect &b)
{
    if (a.x1 <= a.x0 || a.y1 <= a.y0)
        return b;
    if (b.x1 <= b.x0 || b.y1 <= b.y0)
        return a;
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

} // namespace

namespace {

// The rows of region, in bands on the work threads for the fast form: every pass reads one
// canvas and writes the other, so its rows are independent. Reports region's pixels to
// progress as they are done.
template <class Rows>
void passRows(eWalk walk, const sRect &region, Rows rows, CFilterProgress *progress = nullptr)
{
    if (walk == eWalk::Plain || region.y1 - region.y0 <= 1) {
        rows(region);
        progressAdvance(progress, pixelsOf(region));
        return;
    }
    parallelRangesReporting(progress, region.y1 - region.y0, 8, int64_t(region.x1 - region.x0),
                            [&](int32_t r0, int32_t r1) {
                                rows(sRect{region.x0, region.y0 + r0, region.x1, region.y0 + r1});
                            });
}

// Both canvases start as the flow's pixels; the copies are split into bands too. The fast form
// copies only area (the part of the layer the passes can read), the plain one everything.
bool flowCopies(eWalk walk, const sFlt4Params &p, TMTC &a, TMTC &b, const sRect &area)
{
    if (walk == eWalk::Plain)
        return flowCopy(p, a) && flowCopy(p, b);
    const int32_t w = p.layerTC->width(), h = p.layerTC->height();
    if (!a.Resize(w, h) || !b.Resize(w, h))
        return false;
    passRows(walk, area, [&](const sRect &band) {
        a.copyArea(*p.flowTC, band.p0(), rectToBox(band));
        b.copyArea(*p.flowTC, band.p0(), rectToBox(band));
    });
    return true;
}

// Every destination pixel with weight m > 0 receives the canvas pixel by the layerPrt put.
bool putCanvas(eWalk walk, sFlt4Params &p, const TMTC &tc)
{
    const fptrPixelPut4core put = filterPut(p);
    if (walk == eWalk::Fast)
        return walkDstRunsBands(p, [&] {
            return [&](int32_t x0, int32_t y, int32_t n, sBGRA *px, const int32_t *weight) {
                putRun(put, px, &tc.seek32(x0, y)->all, weight, n);
            };
        });
    return walkDstRectAs(walk, p, [&] {
        return [&](int32_t x, int32_t y, sBGRA &px, int32_t m) {
            put(&px, tc.getColor(x, y), uint32_t(m));
        };
    });
}

// The positions of motionPassPair.
PairPositions motionPositions(const sRect &region, int32_t dx, int32_t dy, int32_t w, int32_t h)
{
    PairPositions pos(region);
    for (int32_t x = region.x0; x < region.x1; ++x) {
        const int64_t x16 = int64_t(x) << 16;
        pos.xa[size_t(x - region.x0)] = clampFix(x16 + dx, w);
        pos.xb[size_t(x - region.x0)] = clampFix(x16 - dx, w);
    }
    for (int32_t y = region.y0; y < region.y1; ++y) {
        const int64_t y16 = int64_t(y) << 16;
        pos.ya[size_t(y - region.y0)] = clampFix(y16 + dy, h);
        pos.yb[size_t(y - region.y0)] = clampFix(y16 - dy, h);
    }
    return pos;
}

// The positions of a radial pass of scale s about (cx, cy): each axis pushed out from and
// pulled in toward the centre by its own distance from it.
PairPositions radialPositions(const sRect &region, int32_t cx, int32_t cy, int32_t s, int32_t w,
                              int32_t h)
{
    PairPositions pos(region);
    const auto axis = [s](int32_t v, int32_t c, int32_t size, int32_t &out, int32_t &in) {
        const int32_t v16 = v << 16;
        const int32_t f = fixMul(int32_t(uint32_t(v16) - uint32_t(c)), s);
        out = clampFix(int64_t(v16) + f, size);
        in = clampFix(int64_t(v16) - f, size);
    };
    for (int32_t x = region.x0; x < region.x1; ++x)
        axis(x, cx, w, pos.xa[size_t(x - region.x0)], pos.xb[size_t(x - region.x0)]);
    for (int32_t y = region.y0; y < region.y1; ++y)
        axis(y, cy, h, pos.ya[size_t(y - region.y0)], pos.yb[size_t(y - region.y0)]);
    return pos;
}

// Copies the flow's pixels into tc over area less the rectangle written (tc's own pixels there
// are about to be overwritten before anything reads them).
void flowAround(const sFlt4Params &p, TMTC &tc, const sRect &area, const sRect &written)
{
    const sRect c{std::clamp(written.x0, area.x0, area.x1), std::clamp(written.y0, area.y0, area.y1),
                  std::clamp(written.x1, area.x0, area.x1), std::clamp(written.y1, area.y0, area.y1)};
    const sRect parts[4] = {{area.x0, area.y0, area.x1, c.y0},
                            {area.x0, c.y1, area.x1, area.y1},
                            {area.x0, c.y0, c.x0, c.y1},
                            {c.x1, c.y0, area.x1, c.y1}};
    for (const sRect &part : parts)
        if (part.x1 > part.x0 && part.y1 > part.y0)
            passRows(eWalk::Fast, part, [&](const sRect &band) {
                tc.copyArea(*p.flowTC, band.p0(), rectToBox(band));
            });
}

// The pair passes of the fast forms, each from the other canvas, and the put of the last result,
// with the plain form's canvases: two of the layer's size that start as the flow's pixels. Only
// what the passes read is made: the first pass reads the flow itself when it has the layer's
// size, and each canvas receives the flow's pixels only where it is read without having been
// written by the pass before (every region holds the destination, which the put reads).
bool runPairPasses(sFlt4Params &p, const std::vector<PairPositions> &passes, bool saturating)
{
    const int32_t w = p.layerTC->width(), h = p.layerTC->height();
    sRect area = p.dstRect;
    for (const PairPositions &pos : passes)
        area = rectCoveringBoth(area, pairReadBox(pos, w, h));
    TMTC a, b;
    if (!a.Resize(w, h) || !b.Resize(w, h))
        return false;
    const bool flowIsLayerSized = p.flowTC->width() == w && p.flowTC->height() == h;
    const sRect none{0, 0, 0, 0};
    if (passes.size() >= 3 || !flowIsLayerSized)
        flowAround(p, a, area, flowIsLayerSized && passes.size() >= 2 ? passes[1].region : none);
    if (passes.size() >= 2)
        flowAround(p, b, area, passes[0].region);
    const TMTC *src = flowIsLayerSized ? p.flowTC : &a;
    TMTC *dst = &b, *spare = &a;
    // The passes' rows and the put's, in pixels.
    int64_t work = pixelsOf(p.dstRect);
    for (const PairPositions &pos : passes)
        work += pixelsOf(pos.region);
    progressPlan(p.progress, work);
    for (const PairPositions &pos : passes) {
        passRows(
            eWalk::Fast, pos.region,
            [&](const sRect &band) {
                pairPassRows(*src, *dst, pos, band, p.layerPrt ? p.flowTC : nullptr, saturating);
            },
            p.progress);
        src = dst;
        std::swap(dst, spare);
    }
    return putCanvas(eWalk::Fast, p, *src);
}

bool motionBlur(sFlt4Params &p, const void *argp, int32_t args, eWalk walk)
{
    if (!checkFilterFrame(p, args, kFltObj2Size) || !argp || !fixAddressable(p))
        return false;
    const auto r = readRecord<sFltObj2>(argp);
    const uint8_t distance = r.data0.b0, method = r.data0.b1;
    const float degrees = method == 0 ? r.data1._float : -float(r.data0.s1);
    if (!std::isfinite(degrees))
        return false;
    if (distance == 0) {
        p.unchanged = true;
        return true;
    }
    const long double theta = degrees * std::numbers::pi_v<long double> / 180;
    const int32_t w = p.layerTC->width(), h = p.layerTC->height();
    // Two canvases of the layer's size stand in for the flow image during the passes, so the
    // flow image itself is never changed.
    // Every pass reads no farther than its reach and a pixel from the pixels it writes, which lie
    // within its reach of the destination; the first pass reaches farthest.
    const std::vector<float> lengths = passLengths(distance);
    if (walk == eWalk::Fast && method != 0) {
        std::vector<PairPositions> passes;
        for (const float hl : lengths) {
            const int32_t dx = floatToFix(float(hl * std::cos(theta)));
            const int32_t dy = floatToFix(float(hl * std::sin(theta)));
            const sRect region = grownRegion(p.dstRect, fixReach(dx), fixReach(dy), w, h);
            passes.push_back(motionPositions(region, dx, dy, w, h));
        }
        return runPairPasses(p, passes, method == 2);
    }
    int32_t farX = 0, farY = 0;
    for (const float hl : lengths) {
        farX = std::max(farX, fixReach(floatToFix(float(hl * std::cos(theta)))));
        farY = std::max(farY, fixReach(floatToFix(float(hl * std::sin(theta)))));
    }
    TMTC a, b;
    if (!flowCopies(walk, p, a, b, grownRegion(p.dstRect, 2 * farX + 4, 2 * farY + 4, w, h)))
        return false;
    const auto passRegion = [&](float hl) {
        const int32_t dx = floatToFix(float(hl * std::cos(theta)));
        const int32_t dy = floatToFix(float(hl * std::sin(theta)));
        return grownRegion(p.dstRect, fixReach(dx), fixReach(dy), w, h);
    };
    // The passes' rows (the sampling pass's and, for the plain method, its copy's) and the put's.
    int64_t work = pixelsOf(p.dstRect);
    for (const float hl : lengths)
        work += pixelsOf(passRegion(hl)) * (method == 0 ? 2 : 1);
    progressPlan(p.progress, work);
    TMTC *src = &a, *dst = &b;
    for (const float hl : lengths) {
        const int32_t dx = floatToFix(float(hl * std::cos(theta)));
        const int32_t dy = floatToFix(float(hl * std::sin(theta)));
        const sRect region = passRegion(hl);
        if (method == 0) {
            // The pass samples the previous result and writes an intermediate canvas that is
            // then copied back into the sampled one.
            passRows(
                walk, region,
                [&](const sRect &band) { motionPassArea(*src, *dst, band, dx, dy, p.layerPrt); },
                p.progress);
            passRows(
                walk, region,
                [&](const sRect &band) { src->copyArea(*dst, band.p0(), rectToBox(band)); },
                p.progress);
        } else {
            passRows(
                walk, region,
                [&](const sRect &band) {
                    motionPassPair(*src, *dst, band, dx, dy, p.layerPrt, method == 2);
                },
                p.progress);
            std::swap(src, dst);
        }
    }
    return putCanvas(walk, p, *src);
}

// The radial passes of the fast form.
bool radialBlurFast(sFlt4Params &p, uint8_t amount, bool saturating, int32_t cx, int32_t cy, float k)
{
    const int32_t w = p.layerTC->width(), h = p.layerTC->height();
    std::vector<PairPositions> passes;
    for (const float hl : passLengths(amount)) {
        const int32_t v = int32_t(std::ceil(hl));
        const int32_t s = roundSingle(float((long double)hl * k));
        passes.push_back(radialPositions(grownRegion(p.dstRect, v, v, w, h), cx, cy, s, w, h));
    }
    return runPairPasses(p, passes, saturating);
}

bool radialBlur(sFlt4Params &p, const void *argp, int32_t args, eWalk walk)
{
    if (!checkFilterFrame(p, args, kFltObj2Size) || !argp || !fixAddressable(p))
        return false;
    const auto r = readRecord<sFltObj2>(argp);
    const uint8_t amount = r.data1.b0;
    const bool saturating = r.data1.b2 == 1;
    const sRect &mr = p.maskRect;
    const float diag = float(std::sqrt((long double)(mr.x1 - mr.x0) * (mr.x1 - mr.x0) +
                                       (long double)(mr.y1 - mr.y0) * (mr.y1 - mr.y0)));
    if (amount == 0 || diag == 0) {
        p.unchanged = true;
        return true;
    }
    // The centre in 16.16, with the 32-bit wrap of its Integer arithmetic.
    const int32_t cx = int32_t((uint32_t(int32_t(r.data0.s0)) << 16) +
                               uint32_t(mr.x0 + mr.x1 - 1) * 0x8000u);
    const int32_t cy = int32_t((uint32_t(int32_t(r.data0.s1)) << 16) +
                               uint32_t(mr.y0 + mr.y1 - 1) * 0x8000u);
    const float k = float(65536.0L / diag);
    const int32_t w = p.layerTC->width(), h = p.layerTC->height();
    if (walk == eWalk::Fast)
        return radialBlurFast(p, amount, saturating, cx, cy, k);
    TMTC a, b;
    if (!flowCopies(walk, p, a, b, {0, 0, w, h}))
        return false;
    TMTC *src = &a, *dst = &b;
    for (const float hl : passLengths(amount)) {
        const int32_t v = int32_t(std::ceil(hl));
        const sRect region = grownRegion(p.dstRect, v, v, w, h);
        const int32_t s = roundSingle(float((long double)hl * k));
        passRows(walk, region, [&](const sRect &band) {
            for (int32_t y = band.y0; y < band.y1; ++y) {
                const int32_t y16 = y << 16;
                const int32_t fy = fixMul(int32_t(uint32_t(y16) - uint32_t(cy)), s);
                const int32_t oy = clampFix(int64_t(y16) + fy, h),
                              iy = clampFix(int64_t(y16) - fy, h);
                for (int32_t x = region.x0; x < region.x1; ++x) {
                    const int32_t x16 = x << 16;
                    const int32_t fx = fixMul(int32_t(uint32_t(x16) - uint32_t(cx)), s);
                    const int32_t ox = clampFix(int64_t(x16) + fx, w),
                                  ix = clampFix(int64_t(x16) - fx, w);
                    uint32_t c = saturating ? samplePairClampSat(*src, ox, oy, ix, iy)
                                            : samplePairClamp(*src, ox, oy, ix, iy);
                    sBGRA *t = dst->seek32(x, y);
                    if (p.layerPrt)
                        c = (c & 0x00FFFFFFu) | (t->all & 0xFF000000u);
                    t->all = c;
                }
            }
        });
        std::swap(src, dst);
    }
    return putCanvas(walk, p, *src);
}

} // namespace

bool fltMotionBlur(sFlt4Params &p, const void *argp, int32_t args)
{
    return motionBlur(p, argp, args, eWalk::Fast);
}

bool fltMotionBlurReference(sFlt4Params &p, const void *argp, int32_t args)
{
    return motionBlur(p, argp, args, eWalk::Plain);
}

// ---------------------------------------------------------------------------------------------
// Radial blur

bool fltRadialBlur(sFlt4Params &p, const void *argp, int32_t args)
{
    return radialBlur(p, argp, args, eWalk::Fast);
}

bool fltRadialBlurReference(sFlt4Params &p, const void *argp, int32_t args)
{
    return radialBlur(p, argp, args, eWalk::Plain);
}
