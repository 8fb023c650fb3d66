#include "document/transform/transform_mapping.h"

#include "core/image/canvas.h"
#include "core/image/channel.h"
#include "core/pixel/pixel.h"
#include "core/pixel/simd_level.h"
#include "core/scale/area_average.h"
#include "core/scale/view_render.h"
#include "core/tiles/block_layer_image.h"
#include "core/tiles/work_threads.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#if KAVRIN_HAS_AVX2_LOOPS
#include <immintrin.h>
#endif

namespace {

// Round half to even, as every rounding of the mapping does.
int64_t roundEven(double v)
{
    return int64_t(std::nearbyint(v));
}

bool inUnit(double t)
{
    return t >= 0.0 && t <= 1.0;
}

int32_t clampToInt32(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The loop range of a bounding rectangle in an image of size n: [max(lo, 0), min(hi, n - 1)].
bool clampRange(int64_t lo, int64_t hi, int32_t n, int32_t &from, int32_t &to)
{
    const int64_t f = std::max<int64_t>(lo, 0), t = std::min<int64_t>(hi, int64_t(n) - 1);
    if (f >= t) // empty, or a single column or row: nothing is mapped
        return false;
    from = int32_t(f), to = int32_t(t);
    return true;
}

} // namespace

SQuadBounds quadBounds(const sFPos *c)
{
    float minX = c[0].x, maxX = c[0].x, minY = c[0].y, maxY = c[0].y;
    for (int i = 1; i < 4; ++i) {
        minX = std::min(minX, c[i].x), maxX = std::max(maxX, c[i].x);
        minY = std::min(minY, c[i].y), maxY = std::max(maxY, c[i].y);
    }
    return {roundEven(minX), roundEven(minY), roundEven(maxX), roundEven(maxY)};
}

sBox quadBox(const sFPos *corners)
{
    const SQuadBounds b = quadBounds(corners);
    const int32_t x0 = clampToInt32(b.x0), y0 = clampToInt32(b.y0);
    return {x0, y0, clampToInt32(b.x1 - x0), clampToInt32(b.y1 - y0)};
}

// ---------------------------------------------------------------------------------------------
// The solver

CInverseBilinear::CInverseBilinear(const sFPos *c)
{
    const auto r = [](float v) { return roundEven(v); };
    Ax = r(c[1].x - c[0].x), Ay = r(c[1].y - c[0].y);
    Bx = r(c[3].x - c[0].x), By = r(c[3].y - c[0].y);
    Cx = r(c[2].x - c[1].x - c[3].x + c[0].x), Cy = r(c[2].y - c[1].y - c[3].y + c[0].y);
    D1x = r(c[2].x - c[1].x), D1y = r(c[2].y - c[1].y);
    D3x = r(c[2].x - c[3].x), D3y = r(c[2].y - c[3].y);
    P0x = c[0].x, P0y = c[0].y;
    // The solutions lie inside the hull of the rounded corners as the solver sees them; P0 may
    // count one pixel either way by the rounding of the offset, which rowSpan's margin covers.
    const double x0 = std::nearbyint(double(P0x)), y0 = std::nearbyint(double(P0y));
    hullX[0] = x0, hullY[0] = y0;
    hullX[1] = x0 + double(Ax), hullY[1] = y0 + double(Ay);
    hullX[3] = x0 + double(Bx), hullY[3] = y0 + double(By);
    hullX[2] = x0 + double(Ax + Bx + Cx), hullY[2] = y0 + double(Ay + By + Cy);
}

bool CInverseBilinear::rowSpan(int64_t Y, int64_t &xs, int64_t &xe) const
{
    // The rounding of the pixel's offset may shift the hull by up to one pixel on each axis: the
    // hull's part within a band of rows around Y, widened sideways by the same.
    constexpr double margin = 1.5;
    const double b0 = double(Y) - margin, b1 = double(Y) + margin;
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    const auto take = [&](double x) { lo = std::min(lo, x), hi = std::max(hi, x); };
    for (int i = 0; i < 4; ++i) {
        if (hullY[i] >= b0 && hullY[i] <= b1)
            take(hullX[i]);
        for (int j = i + 1; j < 4; ++j) {
            const double ya = hullY[i], yb = hullY[j];
            if (ya == yb)
                continue;
            for (const double y : {b0, b1}) {
                if ((ya - y) * (yb - y) > 0)
                    continue;
                take(hullX[i] + (y - ya) / (yb - ya) * (hullX[j] - hullX[i]));
            }
        }
    }
    if (!(lo <= hi))
        return false;
    xs = int64_t(std::floor(lo - margin)), xe = int64_t(std::ceil(hi + margin));
    return true;
}

bool CInverseBilinear::solve(int64_t X, int64_t Y, double &u, double &v) const
{
    const int64_t qx = roundEven(double(X) - double(P0x)), qy = roundEven(double(Y) - double(P0y));
    const int64_t a = Cx * Ay - Cy * Ax;
    const int64_t b = Cy * qx + Bx * Ay - By * Ax - Cx * qy;
    int64_t c = By * qx - Bx * qy;
    const auto vOf = [&](double uu, double &vv) {
        double d = double(Bx) + uu * double(Cx);
        if (d != 0) {
            vv = (double(qx) - uu * double(Ax)) / d;
            return true;
        }
        d = double(By) + uu * double(Cy);
        if (d != 0) {
            vv = (double(qy) - uu * double(Ay)) / d;
            return true;
        }
        return false;
    };
    if (a != 0) {
        const double disc = double(b) * double(b) - 4.0 * double(a) * double(c);
        if (disc < 0)
            return false;
        const double s = std::sqrt(disc);
        const double u1 = (s - double(b)) / (2.0 * double(a));
        const double u2 = (-double(b) - s) / (2.0 * double(a));
        double v1 = 0, v2 = 0;
        if (vOf(u1, v1) && inUnit(u1) && inUnit(v1)) {
            u = u1, v = v1;
            return true;
        }
        if (vOf(u2, v2) && inUnit(u2) && inUnit(v2)) {
            u = u2, v = v2;
            return true;
        }
        return false;
    }
    if (b == 0)
        return false;
    if (Bx == 0 && D1x == 0)
        c = qy * Ax - Ay * qx;
    double uu = -double(c) / double(b), vv = 0;
    const double d = double(Bx) + uu * double(Cx);
    if (d != 0) {
        vv = (double(qx) - uu * double(Ax)) / d;
    } else if (Ay != 0) {
        const double t = uu;
        uu = (double(qy) - t * double(D1y)) / double(Ay);
        vv = t;
    } else {
        if (Ax != 0)
            uu = double(qx) / double(Ax);
        else if (D3x != 0)
            uu = double(qx) / double(D3x);
        else
            return false;
        if (By != 0)
            vv = double(qy) / double(By);
        else if (D3y != 0)
            vv = double(qy) / double(D3y);
        else
            return false;
    }
    if (!inUnit(uu) || !inUnit(vv))
        return false;
    u = uu, v = vv;
    return true;
}

bool CInverseBilinear::wholeInDouble(int64_t x0, int64_t x1, int64_t y0, int64_t y1) const
{
    // The offsets stay below 2^26 and the coefficients below 2^23: every product is below 2^49
    // and every sum of them below 2^51.
    constexpr double kOffset = double(int64_t(1) << 26);
    constexpr int64_t kCoefficient = int64_t(1) << 23;
    const auto reach = [](int64_t lo, int64_t hi, float p) {
        return std::max(std::fabs(double(lo) - double(p)), std::fabs(double(hi) - double(p))) + 1;
    };
    if (!(reach(x0, x1, P0x) < kOffset && reach(y0, y1, P0y) < kOffset))
        return false;
    for (const int64_t k : {Ax, Ay, Bx, By, Cx, Cy})
        if (k > kCoefficient || k < -kCoefficient)
            return false;
    return true;
}

void CInverseBilinear::solveRow(int64_t X, int64_t Y, int32_t n, bool vector, uint8_t *ok,
                                double *u, double *v) const
{
    int32_t i = 0;
#if KAVRIN_HAS_AVX2_LOOPS
    if (vector)
        i = solveRowAvx2(X, Y, n, ok, u, v);
#else
    (void)vector;
#endif
    for (; i < n; ++i)
        ok[i] = solve(X + i, Y, u[i], v[i]);
}

#if KAVRIN_HAS_AVX2_LOOPS

namespace {

KAVRIN_TARGET_AVX2 inline __m256d all(double d)
{
    return _mm256_set1_pd(d);
}

KAVRIN_TARGET_AVX2 inline __m256d inUnitFour(__m256d t)
{
    return _mm256_and_pd(_mm256_cmp_pd(t, _mm256_setzero_pd(), _CMP_GE_OQ),
                         _mm256_cmp_pd(t, _mm256_set1_pd(1.0), _CMP_LE_OQ));
}

} // namespace

// Four lane bits spread into the low bit of four bytes (lane 0 the first byte in memory).
inline uint32_t laneBytes(int bits)
{
    uint32_t b = 0;
    for (int l = 0; l < 4; ++l)
        b |= uint32_t((bits >> l) & 1) << (8 * l);
    return b;
}

// The row's constants of solve in double lanes.
struct SSolveLanes
{
    __m256d qx, qy, b, c;
    __m256d ax, ay, bx, by, cx, cy, d1y;
    // The linear case's last resort: u = qx / du and v = qy / dv (0 when there is none).
    __m256d du, dv;
};

// solve's vOf for a root in each lane: v by the first divisor that is not 0, has marking the
// lanes that have one.
KAVRIN_TARGET_AVX2 inline __m256d vOfLanes(const SSolveLanes &k, __m256d root, __m256d &has)
{
    const __m256d zero = _mm256_setzero_pd();
    const __m256d d = _mm256_add_pd(k.bx, _mm256_mul_pd(root, k.cx));
    const __m256d v = _mm256_div_pd(_mm256_sub_pd(k.qx, _mm256_mul_pd(root, k.ax)), d);
    const __m256d first = _mm256_cmp_pd(d, zero, _CMP_NEQ_UQ);
    has = first;
    if (_mm256_movemask_pd(first) == 15)
        return v;
    const __m256d d2 = _mm256_add_pd(k.by, _mm256_mul_pd(root, k.cy));
    const __m256d v2 = _mm256_div_pd(_mm256_sub_pd(k.qy, _mm256_mul_pd(root, k.ay)), d2);
    has = _mm256_or_pd(first, _mm256_cmp_pd(d2, zero, _CMP_NEQ_UQ));
    return _mm256_blendv_pd(v2, v, first);
}

// solve for the four pixels of the lanes (their qx, b and c given): u, v and the lanes found.
// a is the frame's quadratic coefficient, ay its Ay.
KAVRIN_TARGET_AVX2 inline __m256d solveLanes(const SSolveLanes &k, int64_t a, int64_t ay,
                                             __m256d &uu, __m256d &vv)
{
    const __m256d zero = _mm256_setzero_pd();
    if (a != 0) {
        const __m256d disc = _mm256_sub_pd(_mm256_mul_pd(k.b, k.b),
                                           _mm256_mul_pd(all(4.0 * double(a)), k.c));
        const __m256d real = _mm256_cmp_pd(disc, zero, _CMP_NLT_UQ);
        const __m256d root = _mm256_sqrt_pd(disc);
        const __m256d twoA = all(2.0 * double(a));
        const __m256d negB = _mm256_xor_pd(k.b, all(-0.0));
        const __m256d u1 = _mm256_div_pd(_mm256_sub_pd(root, k.b), twoA);
        const __m256d u2 = _mm256_div_pd(_mm256_sub_pd(negB, root), twoA);
        __m256d has1, has2;
        const __m256d v1 = vOfLanes(k, u1, has1), v2 = vOfLanes(k, u2, has2);
        const __m256d ok1 = _mm256_and_pd(has1, _mm256_and_pd(inUnitFour(u1), inUnitFour(v1)));
        const __m256d ok2 = _mm256_and_pd(has2, _mm256_and_pd(inUnitFour(u2), inUnitFour(v2)));
        uu = _mm256_blendv_pd(u2, u1, ok1);
        vv = _mm256_blendv_pd(v2, v1, ok1);
        return _mm256_and_pd(real, _mm256_or_pd(ok1, ok2));
    }
    const __m256d some = _mm256_cmp_pd(k.b, zero, _CMP_NEQ_UQ);
    uu = _mm256_div_pd(_mm256_xor_pd(k.c, all(-0.0)), k.b);
    const __m256d d = _mm256_add_pd(k.bx, _mm256_mul_pd(uu, k.cx));
    vv = _mm256_div_pd(_mm256_sub_pd(k.qx, _mm256_mul_pd(uu, k.ax)), d);
    const __m256d zeroD = _mm256_cmp_pd(d, zero, _CMP_EQ_OQ);
    __m256d valid = some;
    if (_mm256_movemask_pd(zeroD) != 0) {
        __m256d u2, v2;
        if (ay != 0) {
            // The roles swap: v is the first u, u comes from the row through P1 and P2.
            u2 = _mm256_div_pd(_mm256_sub_pd(k.qy, _mm256_mul_pd(uu, k.d1y)), k.ay);
            v2 = uu;
        } else {
            u2 = _mm256_div_pd(k.qx, k.du);
            v2 = _mm256_div_pd(k.qy, k.dv);
            const __m256d none = _mm256_or_pd(_mm256_cmp_pd(k.du, zero, _CMP_EQ_OQ),
                                              _mm256_cmp_pd(k.dv, zero, _CMP_EQ_OQ));
            valid = _mm256_andnot_pd(_mm256_and_pd(zeroD, none), valid);
        }
        uu = _mm256_blendv_pd(uu, u2, zeroD);
        vv = _mm256_blendv_pd(vv, v2, zeroD);
    }
    return _mm256_and_pd(valid, _mm256_and_pd(inUnitFour(uu), inUnitFour(vv)));
}

// solve's arithmetic lane by lane, four pixels of the row at a time: the whole numbers are exact
// in double (wholeInDouble), and every operation in double is the scalar one, in its order, each
// of its paths taken by the lanes that take it. Returns how many pixels it did, a multiple of
// four.
KAVRIN_TARGET_AVX2 int32_t CInverseBilinear::solveRowAvx2(int64_t X, int64_t Y, int32_t n,
                                                          uint8_t *ok, double *u, double *v) const
{
    const double qy = double(roundEven(double(Y) - double(P0y)));
    const int64_t a = Cx * Ay - Cy * Ax;
    const __m256d k0 = all(double(Bx * Ay - By * Ax));
    const __m256d cxqy = all(double(Cx) * qy), p0x = all(double(P0x));
    // c is By qx - Bx qy, or qy Ax - Ay qx in the linear case of a frame with Bx = D1x = 0.
    const bool alt = a == 0 && Bx == 0 && D1x == 0;
    const __m256d cq = alt ? all(qy * double(Ax)) : all(double(Bx) * qy);
    const __m256d cm = alt ? all(double(Ay)) : all(double(By));
    SSolveLanes k{};
    k.qy = all(qy);
    k.ax = all(double(Ax)), k.ay = all(double(Ay)), k.bx = all(double(Bx));
    k.by = all(double(By)), k.cx = all(double(Cx)), k.cy = all(double(Cy));
    k.d1y = all(double(D1y));
    k.du = all(Ax != 0 ? double(Ax) : double(D3x));
    k.dv = all(By != 0 ? double(By) : double(D3y));
    __m256d xs = _mm256_add_pd(all(double(X)), _mm256_setr_pd(0, 1, 2, 3));
    int32_t i = 0;
    for (; n - i >= 4; i += 4, xs = _mm256_add_pd(xs, all(4.0))) {
        k.qx = _mm256_round_pd(_mm256_sub_pd(xs, p0x), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        k.b = _mm256_sub_pd(_mm256_add_pd(_mm256_mul_pd(k.cy, k.qx), k0), cxqy);
        k.c = alt ? _mm256_sub_pd(cq, _mm256_mul_pd(cm, k.qx))
                  : _mm256_sub_pd(_mm256_mul_pd(cm, k.qx), cq);
        __m256d uu, vv;
        const __m256d found = solveLanes(k, a, Ay, uu, vv);
        _mm256_storeu_pd(u + i, uu);
        _mm256_storeu_pd(v + i, vv);
        const uint32_t bytes = laneBytes(_mm256_movemask_pd(found));
        std::memcpy(ok + i, &bytes, 4);
    }
    return i;
}

#endif

// ---------------------------------------------------------------------------------------------
// The loops

void transformOverPixel(sBGRA &d, const sBGRA &s)
{
    if (d.A == 0) {
        d = s;
        return;
    }
    const uint32_t a = s.A, na = 255 - a;
    const auto mix = [&](uint32_t dv, uint32_t sv) {
        return uint8_t(std::min<uint32_t>(dv * na / 255 + a * sv / 255, 255));
    };
    d.B = mix(d.B, s.B), d.G = mix(d.G, s.G), d.R = mix(d.R, s.R);
    d.A = uint8_t(std::min<uint32_t>(a + d.A * na / 255, 255));
}

namespace {

// The loop range of the mask mapping: false when nothing is mapped.
bool maskRange(const TChannel &dst, const TChannel &content, const SQuadBounds &q, int32_t &xs,
               int32_t &xe, int32_t &ys, int32_t &ye)
{
    // The last column is x1 - 1, taken as 0 when x1 < 2 (likewise the last row).
    const int64_t lastX = q.x1 < 2 ? 0 : q.x1 - 1, lastY = q.y1 < 2 ? 0 : q.y1 - 1;
    return content.width() > 0 && content.height() > 0 &&
           clampRange(q.x0, lastX, dst.width(), xs, xe) &&
           clampRange(q.y0, lastY, dst.height(), ys, ye);
}

// The content byte nearest to (u, v).
inline uint8_t maskByte(const TChannel &content, double u, double v)
{
    const int32_t w = content.width(), h = content.height();
    const int32_t sx = std::clamp(int32_t(std::trunc(w * u + 0.5)), 0, w - 1);
    const int32_t sy = std::clamp(int32_t(std::trunc(h * v + 0.5)), 0, h - 1);
    return content.getColor(sx, sy);
}

// Content (0, 0) lands on (x0, y0): the source starts where the destination's edge cuts.
void copyMaskContent(TChannel &dst, const TChannel &content, const SQuadBounds &q, int32_t xs,
                     int32_t xe, int32_t ys, int32_t ye)
{
    const int32_t w = content.width(), h = content.height();
    const int64_t sx0 = std::max<int64_t>(-q.x0, 0), sy0 = std::max<int64_t>(-q.y0, 0);
    if (sx0 >= w || sy0 >= h)
        return;
    const int32_t cols = int32_t(std::min<int64_t>(w - sx0, xe - xs + 1));
    const int32_t rows = int32_t(std::min<int64_t>(h - sy0, ye - ys + 1));
    for (int32_t j = 0; j < rows; ++j)
        std::copy_n(content.seek8(int32_t(sx0), int32_t(sy0) + j), cols, dst.seek8(xs, ys + j));
}

#if KAVRIN_HAS_AVX2_LOOPS

// The content bytes of the solved columns of a row (row pointing at the first), four columns'
// nearest content pixels found at a time as maskByte finds each.
KAVRIN_TARGET_AVX2 void maskRowAvx2(uint8_t *row, const TChannel &content, const uint8_t *ok,
                                    const double *u, const double *v, int32_t n)
{
    const int32_t w = content.width(), h = content.height();
    const auto index = [](const double *t, int32_t side) KAVRIN_TARGET_AVX2 {
        const __m256d at = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(double(side)),
                                                       _mm256_loadu_pd(t)),
                                         _mm256_set1_pd(0.5));
        const __m128i i = _mm256_cvttpd_epi32(at);
        return _mm_min_epi32(_mm_max_epi32(i, _mm_setzero_si128()), _mm_set1_epi32(side - 1));
    };
    int32_t i = 0;
    for (; n - i >= 4; i += 4) {
        uint32_t any;
        std::memcpy(&any, ok + i, 4);
        if (any == 0)
            continue;
        alignas(16) int32_t sx[4], sy[4];
        _mm_store_si128(reinterpret_cast<__m128i *>(sx), index(u + i, w));
        _mm_store_si128(reinterpret_cast<__m128i *>(sy), index(v + i, h));
        for (int l = 0; l < 4; ++l)
            if (ok[i + l])
                row[i + l] = content.getColor(sx[l], sy[l]);
    }
    for (; i < n; ++i)
        if (ok[i])
            row[i] = maskByte(content, u[i], v[i]);
}

#endif

// The part of dst [xs, xe] x [ys, ye] the quad can reach, when its pixels are left to solve: false
// when it reaches none or, the quad being simple, once the content is copied.
bool maskRowsToSolve(TChannel &dst, const TChannel &content, const sFPos *corners, bool simple,
                     int32_t &xs, int32_t &xe, int32_t &ys, int32_t &ye)
{
    const SQuadBounds q = quadBounds(corners);
    if (!maskRange(dst, content, q, xs, xe, ys, ye))
        return false;
    if (simple) {
        copyMaskContent(dst, content, q, xs, xe, ys, ye);
        return false;
    }
    return true;
}

} // namespace

bool mapMaskContentReach(const TChannel &dst, const TChannel &content, const sFPos *corners,
                         sBox &box)
{
    int32_t xs, xe, ys, ye;
    if (!maskRange(dst, content, quadBounds(corners), xs, xe, ys, ye)) {
        box = {};
        return false;
    }
    box = {xs, ys, xe - xs + 1, ye - ys + 1};
    return true;
}

void mapMaskContentByPixel(TChannel &dst, const TChannel &content, const sFPos *corners,
                           bool simple)
{
    int32_t xs, xe, ys, ye;
    if (!maskRowsToSolve(dst, content, corners, simple, xs, xe, ys, ye))
        return;
    const CInverseBilinear solver(corners);
    for (int32_t y = ys; y <= ye; ++y) {
        int64_t rs, re;
        if (!solver.rowSpan(y, rs, re))
            continue;
        const int32_t x0 = int32_t(std::max<int64_t>(rs, xs)), x1 = int32_t(std::min<int64_t>(re, xe));
        uint8_t *row = dst.seek8(0, y);
        for (int32_t x = x0; x <= x1; ++x) {
            double u, v;
            if (solver.solve(x, y, u, v))
                row[x] = maskByte(content, u, v);
        }
    }
}

void mapMaskContent(TChannel &dst, const TChannel &content, const sFPos *corners, bool simple)
{
    int32_t xs, xe, ys, ye;
    if (!maskRowsToSolve(dst, content, corners, simple, xs, xe, ys, ye))
        return;
    // Every byte is written once from the content alone: rows go to the work threads, solved in
    // vector rows where the level and the frame allow.
    const CInverseBilinear solver(corners);
    const bool avx2 = simdUseAvx2();
    const bool vector = avx2 && solver.wholeInDouble(xs, xe, ys, ye);
    parallelRanges(ye - ys + 1, 16, [&](int32_t begin, int32_t end) {
        const size_t cols = size_t(xe - xs + 1);
        std::vector<uint8_t> ok(cols);
        std::vector<double> u(cols), v(cols);
        for (int32_t y = ys + begin; y < ys + end; ++y) {
            int64_t rs, re;
            if (!solver.rowSpan(y, rs, re))
                continue;
            const int32_t x0 = int32_t(std::max<int64_t>(rs, xs));
            const int32_t x1 = int32_t(std::min<int64_t>(re, xe));
            if (x0 > x1)
                continue;
            const int32_t n = x1 - x0 + 1;
            solver.solveRow(x0, y, n, vector, ok.data(), u.data(), v.data());
            uint8_t *row = dst.seek8(0, y);
#if KAVRIN_HAS_AVX2_LOOPS
            if (avx2) {
                maskRowAvx2(row + x0, content, ok.data(), u.data(), v.data(), n);
                continue;
            }
#endif
            for (int32_t i = 0; i < n; ++i)
                if (ok[size_t(i)])
                    row[x0 + i] = maskByte(content, u[size_t(i)], v[size_t(i)]);
        }
    });
}

namespace {

// What the image mapping works out before its loop; valid is false when src is unusable, empty
// when the frame maps nothing.
struct SImageMapping
{
    bool valid = false, empty = true;
    int32_t xs = 0, xe = 0, ys = 0, ye = 0, s0 = 0;
    double spanX = 0, spanY = 0;
    float stepX = 1, stepY = 1;
};

SImageMapping imageMapping(const CBlockVMTC &dst, const TMTC &src, const sFPos *corners, bool aa)
{
    SImageMapping m;
    const SQuadBounds q = quadBounds(corners);
    const int32_t sw = src.width(), sh = src.height();
    if (!src.isEnable() || sw < 3 || sh < 3)
        return m;
    m.valid = true;
    // A frame that leaves the image, or is one pixel thin, maps nothing.
    if (!clampRange(q.x0, q.x1, dst.width(), m.xs, m.xe) ||
        !clampRange(q.y0, q.y1, dst.height(), m.ys, m.ye))
        return m;
    m.empty = false;
    m.s0 = aa ? 0 : 1;
    m.spanX = double(sw - 1 - m.s0), m.spanY = double(sh - 1 - m.s0);
    // How many source pixels one destination pixel covers; an enlargement still averages one.
    const auto step = [](int32_t content, int64_t extent) {
        if (extent <= 0)
            return 1.0f;
        return float(std::max<int64_t>(int64_t(std::trunc(double(content) / double(extent) + 0.5)), 1));
    };
    m.stepX = step(sw - 2, q.x1 - q.x0), m.stepY = step(sh - 2, q.y1 - q.y0);
    return m;
}

// The columns of row y the loop visits; false when none.
bool rowColumns(const CInverseBilinear &solver, const SImageMapping &m, int32_t y, int32_t &x0,
                int32_t &x1)
{
    int64_t rs, re;
    if (!solver.rowSpan(y, rs, re))
        return false;
    x0 = int32_t(std::max<int64_t>(rs, m.xs)), x1 = int32_t(std::min<int64_t>(re, m.xe));
    return x0 <= x1;
}

// Maps one pixel of the frame into *d.
void mapImagePixel(sBGRA *d, const TMTC &src, const SImageMapping &m, double u, double v, bool aa)
{
    const double sx = m.s0 + m.spanX * u, sy = m.s0 + m.spanY * v;
    if (aa) {
        sFRect r{float(sx), float(sy), float(sx) + m.stepX, float(sy) + m.stepY};
        averageAreaF(d, src, r);
    } else {
        const int32_t px = std::clamp(int32_t(std::nearbyint(sx)), 0, src.width() - 1);
        const int32_t py = std::clamp(int32_t(std::nearbyint(sy)), 0, src.height() - 1);
        transformOverPixel(*d, *src.seek32(px, py));
    }
}

// Commits, in the order the pixel walk would, every block the walk writes into: the first
// pixel of each block that the frame covers. False when a block cannot be had.
bool commitMappedBlocks(CBlockVMTC &dst, const CInverseBilinear &solver, const SImageMapping &m)
{
    for (int32_t y = m.ys; y <= m.ye; ++y) {
        int32_t x0, x1;
        if (!rowColumns(solver, m, y, x0, x1))
            continue;
        for (int32_t x = x0; x <= x1; ++x) {
            const SBlockPack *pack = std::as_const(dst).seekBlock(x, y);
            if (pack && pack->commit) { // the rest of the block's row is had already
                x |= CBlockVMTC::kUnit - 1;
                continue;
            }
            double u, v;
            if (solver.solve(x, y, u, v) && !dst.seekPixel(x, y))
                return false;
        }
    }
    return true;
}

// The solutions of one row of the frame: ok, u and v per column from the first.
struct SRowSolutions
{
    std::vector<uint8_t> ok;
    std::vector<double> u, v;
    std::vector<const sBGRA *> from; // the nearest source pixel of each column
    explicit SRowSolutions(size_t n) : ok(n), u(n), v(n), from(n) {}
};

// Asks for row y of the block after the one column x starts, when the row reaches it: the
// blocks of a row lie apart in memory, so nothing else brings the next one in ahead of the walk.
void prefetchNextBlockRow(CBlockVMTC &dst, int32_t x, int32_t y, int32_t end)
{
    constexpr int32_t kUnit = CBlockVMTC::kUnit;
    if (x + kUnit >= end)
        return;
    if (const sBGRA *p = dst.seekPixelAddr(x + kUnit, y, false)) {
        __builtin_prefetch(p);
        __builtin_prefetch(reinterpret_cast<const char *>(p) + 64);
    }
}

// The pixels of row y of a layer, the row of each block found once (at its first pixel asked
// for, which must lie in a committed block).
struct SBlockRowCursor
{
    SBlockRowCursor(CBlockVMTC &img, int32_t row) : dst(img), y(row) {}
    sBGRA *operator()(int32_t x)
    {
        constexpr int32_t kUnit = CBlockVMTC::kUnit;
        if (x / kUnit != block) {
            block = x / kUnit;
            base = dst.seekPixelAddr(x, y, false) - (x & (kUnit - 1));
        }
        return base + (x & (kUnit - 1));
    }

    CBlockVMTC &dst;
    int32_t y;
    int32_t block = -1;
    sBGRA *base = nullptr;
};

// The area averages of the solved pixels of row y from column x0 (n columns): each run of solved
// pixels within one block goes to averageAreaRun at once.
void averageRow(CBlockVMTC &dst, const TMTC &src, const SImageMapping &m, const SRowSolutions &s,
                int32_t y, int32_t x0, int32_t n)
{
    constexpr int32_t kUnit = CBlockVMTC::kUnit;
    float fx[kUnit], fy[kUnit];
    sBGRA *first = nullptr;
    int32_t run = 0;
    const auto flush = [&] {
        if (run > 0)
            averageAreaRun(first, src, fx, fy, run, m.stepX, m.stepY);
        run = 0;
    };
    for (int32_t i = 0; i < n; ++i) {
        const int32_t x = x0 + i;
        if ((x & (kUnit - 1)) == 0) {
            flush();
            prefetchNextBlockRow(dst, x, y, x0 + n);
        }
        if (!s.ok[size_t(i)]) {
            flush();
            continue;
        }
        if (run == 0)
            first = dst.seekPixelAddr(x, y, false);
        // The footprint's corner, as mapImagePixel places it.
        fx[run] = float(m.s0 + m.spanX * s.u[size_t(i)]);
        fy[run] = float(m.s0 + m.spanY * s.v[size_t(i)]);
        ++run;
    }
    flush();
}

#if KAVRIN_HAS_AVX2_LOOPS

// x div 255 for x up to 65025 in 16-bit lanes.
KAVRIN_TARGET_AVX2 inline __m256i div255(__m256i x)
{
    const __m256i one = _mm256_set1_epi16(1);
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(x, one), _mm256_srli_epi16(x, 8)), 8);
}

// transformOverPixel for four neighbouring pixels: each colour d (255 - a) div 255 + a s div 255
// and alpha a + d.alpha (255 - a) div 255 in 16-bit lanes, cut to 255; an empty destination
// takes the source whole.
KAVRIN_TARGET_AVX2 void overFour(sBGRA *d, __m128i s)
{
    const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d));
    const __m256i d16 = _mm256_cvtepu8_epi16(dst), s16 = _mm256_cvtepu8_epi16(s);
    const __m256i alpha = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15,
                                           6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
    const __m256i a16 = _mm256_shuffle_epi8(s16, alpha);
    const __m256i na16 = _mm256_sub_epi16(_mm256_set1_epi16(255), a16);
    const __m256i kept = div255(_mm256_mullo_epi16(d16, na16));
    const __m256i added = _mm256_blend_epi16(div255(_mm256_mullo_epi16(a16, s16)), a16, 0x88);
    const __m256i sum = _mm256_add_epi16(kept, added);
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(sum, sum), 0x08);
    const __m128i mixed = _mm256_castsi256_si128(packed);
    const __m128i empty = _mm_cmpeq_epi32(_mm_srli_epi32(dst, 24), _mm_setzero_si128());
    _mm_storeu_si128(reinterpret_cast<__m128i *>(d), _mm_blendv_epi8(mixed, s, empty));
}

// The nearest source pixel of each of four solutions, as mapImagePixel finds it (a column
// without a solution gets some pixel of the source).
KAVRIN_TARGET_AVX2 void nearestFour(const TMTC &src, const SImageMapping &m, const double *u,
                                    const double *v, const sBGRA **from)
{
    const auto index = [&](const double *t, double span, int32_t side) KAVRIN_TARGET_AVX2 {
        const __m256d at = _mm256_add_pd(_mm256_set1_pd(double(m.s0)),
                                         _mm256_mul_pd(_mm256_set1_pd(span), _mm256_loadu_pd(t)));
        const __m128i i = _mm256_cvttpd_epi32(
            _mm256_round_pd(at, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
        return _mm_min_epi32(_mm_max_epi32(i, _mm_setzero_si128()), _mm_set1_epi32(side - 1));
    };
    alignas(16) int32_t px[4], py[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(px), index(u, m.spanX, src.width()));
    _mm_store_si128(reinterpret_cast<__m128i *>(py), index(v, m.spanY, src.height()));
    for (int l = 0; l < 4; ++l)
        from[l] = src.seek32(px[l], py[l]);
}

// The nearest pixels of the solved pixels of row y from column x0 (n columns): first the source
// pixel of every column, then four neighbours solved within one block at a time (the rest one by
// one), asking for the source pixels and the next block's row ahead of their turn.
KAVRIN_TARGET_AVX2 void nearestRowAvx2(CBlockVMTC &dst, const TMTC &src, const SImageMapping &m,
                                       SRowSolutions &s, int32_t y, int32_t x0, int32_t n)
{
    constexpr int32_t kUnit = CBlockVMTC::kUnit, kAhead = 16;
    int32_t i = 0;
    for (; n - i >= 4; i += 4)
        nearestFour(src, m, &s.u[size_t(i)], &s.v[size_t(i)], &s.from[size_t(i)]);
    for (; i < n; ++i)
        s.from[size_t(i)] = nullptr; // taken one by one below
    SBlockRowCursor at(dst, y);
    for (i = 0; i < n;) {
        const int32_t x = x0 + i;
        const size_t k = size_t(i);
        if ((x & (kUnit - 1)) == 0)
            prefetchNextBlockRow(dst, x, y, x0 + n);
        if (i + kAhead < n && s.from[k + kAhead])
            _mm_prefetch(reinterpret_cast<const char *>(s.from[k + kAhead]), _MM_HINT_T0);
        if (n - i >= 4 && (x & (kUnit - 1)) <= kUnit - 4 && s.from[k + 3] &&
            (s.ok[k] & s.ok[k + 1] & s.ok[k + 2] & s.ok[k + 3])) {
            const __m128i px = _mm_setr_epi32(int32_t(s.from[k]->all), int32_t(s.from[k + 1]->all),
                                              int32_t(s.from[k + 2]->all), int32_t(s.from[k + 3]->all));
            overFour(at(x), px);
            i += 4;
            continue;
        }
        if (s.ok[k])
            mapImagePixel(at(x), src, m, s.u[k], s.v[k], false);
        ++i;
    }
}

#endif

// The nearest pixels of the solved pixels of row y from column x0 (n columns).
void nearestRow(CBlockVMTC &dst, const TMTC &src, const SImageMapping &m, SRowSolutions &s,
                int32_t y, int32_t x0, int32_t n, bool vector)
{
#if KAVRIN_HAS_AVX2_LOOPS
    if (vector) {
        nearestRowAvx2(dst, src, m, s, y, x0, n);
        return;
    }
#else
    (void)vector;
#endif
    SBlockRowCursor at(dst, y);
    for (int32_t i = 0; i < n; ++i)
        if (s.ok[size_t(i)])
            mapImagePixel(at(x0 + i), src, m, s.u[size_t(i)], s.v[size_t(i)], false);
}

} // namespace

bool mapImageContentByPixel(CBlockVMTC &dst, const TMTC &src, const sFPos *corners, bool aa)
{
    const SImageMapping m = imageMapping(dst, src, corners, aa);
    if (!m.valid || m.empty)
        return m.valid;
    const CInverseBilinear solver(corners);
    for (int32_t y = m.ys; y <= m.ye; ++y) {
        int32_t x0, x1;
        if (!rowColumns(solver, m, y, x0, x1))
            continue;
        for (int32_t x = x0; x <= x1; ++x) {
            double u, v;
            if (!solver.solve(x, y, u, v))
                continue;
            sBGRA *d = dst.seekPixel(x, y);
            if (!d)
                return false;
            mapImagePixel(d, src, m, u, v, aa);
        }
    }
    return true;
}

bool mapImageContent(CBlockVMTC &dst, const TMTC &src, const sFPos *corners, bool aa)
{
    const SImageMapping m = imageMapping(dst, src, corners, aa);
    if (!m.valid || m.empty)
        return m.valid;
    const CInverseBilinear solver(corners);
    // A block that cannot be had stops the walk where the pixel walk stops, with the pixels
    // before it written: that walk does it.
    if (!commitMappedBlocks(dst, solver, m))
        return mapImageContentByPixel(dst, src, corners, aa);
    // Every pixel is written once from the source alone: rows go to the work threads, each row
    // solved in vector rows where the level and the frame allow.
    const bool avx2 = simdUseAvx2();
    const bool vector = avx2 && solver.wholeInDouble(m.xs, m.xe, m.ys, m.ye);
    parallelRanges(m.ye - m.ys + 1, 8, [&](int32_t begin, int32_t end) {
        SRowSolutions s(size_t(m.xe - m.xs + 1));
        for (int32_t y = m.ys + begin; y < m.ys + end; ++y) {
            int32_t x0, x1;
            if (!rowColumns(solver, m, y, x0, x1))
                continue;
            const int32_t n = x1 - x0 + 1;
            solver.solveRow(x0, y, n, vector, s.ok.data(), s.u.data(), s.v.data());
            if (aa)
                averageRow(dst, src, m, s, y, x0, n);
            else
                nearestRow(dst, src, m, s, y, x0, n, avx2);
        }
    });
    return true;
}

namespace {

// The walk of simpleCopy over the blocks of box (of a source of srcSize) to dpos, block by block;
// sourceAt(column, row) gives the source's block. A copy between two committed blocks of one size
// only moves bytes (the commit it asks for is had already), so it waits for the threads.
template <class SourceAt>
bool spreadBlocks(CBlockVMTC &dst, sSize srcSize, sPos dpos, sBox box, SourceAt sourceAt)
{
    const int32_t shift = dst.blockShift();
    if (!clipBlt(dst.FPSZ(), srcSize, dpos, box))
        return false;
    boxAlignToBlocks(box, shift);
    const int32_t cols = box.w >> shift, rows = box.h >> shift;
    const int32_t sbx = box.x >> shift, sby = box.y >> shift;
    const int32_t dbx = dpos.x >> shift, dby = dpos.y >> shift;
    std::vector<std::pair<SBlockPack *, const SBlockPack *>> moves;
    bool ok = true;
    for (int32_t j = 0; j < rows && ok; ++j)
        for (int32_t i = 0; i < cols; ++i) {
            SBlockPack *d = dst.seekBlockBP(dbx + i, dby + j, false);
            const SBlockPack *s = sourceAt(sbx + i, sby + j);
            if (!d || !s)
                continue;
            if (s->commit && d->commit && d->vLength == s->vLength) {
                moves.emplace_back(d, s);
                d->bgCol = s->bgCol;
            } else if (!dst.copyBlock(*d, *s)) {
                ok = false;
                break;
            }
        }
    parallelRanges(int32_t(moves.size()), 16, [&](int32_t begin, int32_t end) {
        for (int32_t k = begin; k < end; ++k)
            std::memcpy(moves[size_t(k)].first->vAddr.get(), moves[size_t(k)].second->vAddr.get(),
                        moves[size_t(k)].second->vLength);
    });
    dst.setupTraceRect();
    return ok;
}

} // namespace

bool copyBlocksSpread(CBlockVMTC &dst, const CBlockVMTC &src, sPos dpos, sBox box)
{
    if (!dst.isEnable() || !src.isEnable() || src.getUnitBytes() != dst.getUnitBytes() ||
        src.blockShift() != dst.blockShift())
        return false;
    return spreadBlocks(dst, src.FPSZ(), dpos, box,
                        [&src](int32_t x, int32_t y) { return src.seekBlockBP(x, y); });
}

bool fillBlocksSpread(CBlockVMTC &dst, sBGRA colour, sBox box)
{
    if (!dst.isEnable())
        return false;
    SBlockPack uniform;
    uniform.bgCol = colour;
    // Each block is its own source: the walk's look-up of the destination block bounds both.
    return spreadBlocks(dst, dst.FPSZ(), box.pos(), box,
                        [&uniform](int32_t, int32_t) { return &uniform; });
}

namespace {

// What a simple move works out before its loop: the rows and columns written (fx..tx, fy..ty)
// and the source's origin; valid is false when src is unusable, empty when nothing is written.
struct SSimpleMove
{
    bool valid = false, empty = true;
    int64_t fx = 0, tx = 0, fy = 0, ty = 0, ox = 0, oy = 0;
};

SSimpleMove simpleMove(const CBlockVMTC &dst, const TMTC &src, const sFPos *corners)
{
    SSimpleMove m;
    const SQuadBounds q = quadBounds(corners);
    int32_t xs, xe, ys, ye;
    if (!src.isEnable())
        return m;
    m.valid = true;
    if (!clampRange(q.x0, q.x1, dst.width(), xs, xe) || !clampRange(q.y0, q.y1, dst.height(), ys, ye))
        return m;
    // The origin is the unclamped corner minimum: content moved past an edge is cut, not shifted.
    m.ox = q.x0 - 1, m.oy = q.y0 - 1;
    m.fx = std::max<int64_t>(xs, m.ox), m.tx = std::min<int64_t>(xe, m.ox + src.width() - 1);
    m.fy = std::max<int64_t>(ys, m.oy), m.ty = std::min<int64_t>(ye, m.oy + src.height() - 1);
    m.empty = m.fx > m.tx || m.fy > m.ty;
    return m;
}

#if KAVRIN_HAS_AVX2_LOOPS

// transformOverPixel of the source row s over the n layer pixels at d, four at a time.
KAVRIN_TARGET_AVX2 void overRowAvx2(sBGRA *d, const sBGRA *s, int32_t n)
{
    int32_t i = 0;
    for (; n - i >= 4; i += 4)
        overFour(d + i, _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i)));
    for (; i < n; ++i)
        transformOverPixel(d[i], s[i]);
}

#endif

} // namespace

bool simpleMoveContentByPixel(CBlockVMTC &dst, const TMTC &src, const sFPos *corners)
{
    const SSimpleMove m = simpleMove(dst, src, corners);
    if (!m.valid || m.empty)
        return m.valid;
    for (int64_t y = m.fy; y <= m.ty; ++y)
        for (int64_t x = m.fx; x <= m.tx; ++x) {
            sBGRA *d = dst.seekPixel(int32_t(x), int32_t(y));
            if (!d)
                return false;
            transformOverPixel(*d, *src.seek32(int32_t(x - m.ox), int32_t(y - m.oy)));
        }
    return true;
}

bool simpleMoveContent(CBlockVMTC &dst, const TMTC &src, const sFPos *corners)
{
    const SSimpleMove m = simpleMove(dst, src, corners);
    if (!m.valid || m.empty)
        return m.valid;
    // The blocks the pixel walk gives memory, in its order; where one cannot be had, that walk
    // writes the pixels before it and stops there.
    constexpr int32_t kUnit = CBlockVMTC::kUnit;
    for (int64_t y = m.fy; y <= m.ty; ++y)
        for (int64_t x = m.fx; x <= m.tx; x = (x | (kUnit - 1)) + 1)
            if (!dst.seekPixel(int32_t(x), int32_t(y)))
                return simpleMoveContentByPixel(dst, src, corners);
    // Every pixel is written once from the source alone: rows go to the work threads, each row
    // block by block.
    const bool avx2 = simdUseAvx2();
    parallelRanges(int32_t(m.ty - m.fy + 1), 8, [&](int32_t begin, int32_t end) {
        for (int32_t y = int32_t(m.fy) + begin; y < int32_t(m.fy) + end; ++y) {
            const sBGRA *from = src.seek32(0, int32_t(y - m.oy));
            for (int32_t x = int32_t(m.fx); x <= int32_t(m.tx);) {
                const int32_t n = std::min(int32_t(m.tx) - x + 1, kUnit - (x & (kUnit - 1)));
                sBGRA *d = dst.seekPixelAddr(x, y, false);
                const sBGRA *s = from + (x - m.ox);
#if KAVRIN_HAS_AVX2_LOOPS
                if (avx2) {
                    overRowAvx2(d, s, n);
                    x += n;
                    continue;
                }
#endif
                for (int32_t i = 0; i < n; ++i)
                    transformOverPixel(d[i], s[i]);
                x += n;
            }
        }
    });
    return true;
}
