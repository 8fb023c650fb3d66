/*
 * Changes the pixels of a filter's destination rectangle one by one, with no pixel depending on
 * its neighbours. A filter first checks the frame and its record, then turns the parameters into a
 * lookup table of channel values, luminances or HSL parts, and only then writes pixels, so a
 * record refused here has changed none. Luminance to alpha needs no table and computes each pixel
 * directly. Each filter is one body with two entry points: the plain name works in bands on the
 * work threads, and the Reference name works serially. The two differ only in the table functions
 * or the walk they pass in, so a change to a body reaches both.
 */
#include "filters/algorithms/adjustment_filters.h"

#include "core/base/numeric.h"
#include "core/pixel/colour_models.h"
#include "filters/algorithms/gen1_filters.h"
#include "filters/core/pixel_mechanics.h"
#include "filters/core/pixel_toolkit.h"
#include "filters/core/quick_hsl.h"
#include "paint/gradient/gradation.h"
#include "paint/render/stroke_base_puts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

// The bytes are copied out, so argp need not be aligned for R. The caller must already have
// checked that argp is not null and that the record has the size of R.
template <class R> R readRecord(const void *argp)
{
    R r;
    std::memcpy(&r, argp, sizeof r);
    return r;
}

// Byte k of a cell, counted from the lowest (k = 0 to 3): a cell of 0x00030201 gives 2 for k = 1.
// The cast to unsigned makes the shift bring in zeros when the cell is negative.
uint8_t cellByte(LDATA c, int k)
{
    return uint8_t(uint32_t(c.all) >> (8 * k));
}

ChannelTable identityTable()
{
    ChannelTable t;
    // The multiplication copies i into all four bytes: 0x80 becomes 0x80808080. A column that a
    // filter does not overwrite therefore leaves its channel as it was, which is how alpha
    // survives the channel tables.
    for (uint32_t i = 0; i < 256; ++i)
        t[i].all = i * 0x01010101u;
    return t;
}

// B, G and R of every entry from f(i); alpha identity.
template <class F> ChannelTable greyTable(F f)
{
    ChannelTable t = identityTable();
    for (int32_t i = 0; i < 256; ++i) {
        const uint8_t v = f(i);
        t[size_t(i)].B = t[size_t(i)].G = t[size_t(i)].R = v;
    }
    return t;
}

// The table applications of the fast forms (bands on the work threads) and of their serial
// references.
struct STableApplications
{
    // The last argument is true when the pixels keep their transparency. Only the gradient map
    // passes anything else.
    bool (*channels)(sFlt4Params &, const ChannelTable &, bool);
    bool (*luma)(sFlt4Params &, const LumaTable &, bool);
    bool (*lumaColour)(sFlt4Params &, const LumaTable &, bool);
};
constexpr STableApplications kTablesInBands{applyChannelTables, applyLumaTable, applyLumaColourTable};
constexpr STableApplications kTablesSerial{applyChannelTablesReference, applyLumaTableReference,
                                     applyLumaColourTableReference};

// A point operation without a record through a table of B, G, R entries f(i).
template <class F> bool applyGreyTable(sFlt4Params &p, int32_t args, const STableApplications &apply, F f)
{
    // These operations take no record, hence the expected size of 0.
    if (!checkFilterFrame(p, args, 0))
        return false;
    return apply.channels(p, greyTable(f), true);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Levels

int32_t to16(int32_t v)
{
    // A level 0..255 to 16.16, where 255 is exactly 1.0: the factor is 65536 / 255. With the half
    // added for rounding, 128 becomes 32897 and 255 becomes 65536.
    return int32_t(std::min<int64_t>(65536, trunc64(v * 257.003921568627451L + 0.5L)));
}

int32_t to8(int32_t v)
{
    // The way back from to16, rounded: 32897 gives 128.0019 + 0.5, so 128. Each byte sent through
    // to16 comes back as itself, so an identity setting loses nothing.
    return int32_t(std::min<int64_t>(255, trunc64(v * 255.0L / 65536.0L + 0.5L)));
}

int32_t pct16(int32_t v)
{
    // A percentage to 16.16: 50 becomes 32768 and 100 becomes 65536, the value at which the levels
    // curve is straight.
    return int32_t(trunc64(v * 655.36L + 0.5L));
}

namespace {

// The settings of one channel, already converted so that levelsValue works in 16.16 throughout.
struct LevelsChannel
{
    int32_t black, mid, white, outBlack, outWhite; // 16.16 (mid from the percentage)
};

// The record holds one cell per setting and one byte per channel in it: k = 0 is the master, 1
// red, 2 green, 3 blue. The mid byte is a percentage, the other four are levels.
LevelsChannel levelsChannel(const sFltObj6 &r, int k)
{
    return {to16(cellByte(r.data0, k)), pct16(cellByte(r.data1, k)), to16(cellByte(r.data2, k)),
            to16(cellByte(r.data3, k)), to16(cellByte(r.data4, k))};
}

// Maps v in three steps: its place f between input black and white, the bend g set by mid, then
// the stretch onto the output range. Input white below black turns the channel round, since both
// differences change sign: black 1.0, white 0 and v 0.25 give f = 0.75.
int32_t levelsValue(int32_t v, const LevelsChannel &c, bool linear)
{
    int64_t f;
    // Equal input black and white leave no range to divide by: the channel becomes a threshold
    // at black (0 at or below it, 1 above).
    if (c.white == c.black)
        f = v <= c.black ? 0 : 0x10000;
    else
        f = fixDiv(v - c.black, c.white - c.black);
    int64_t g;
    if (linear) {
        // Two straight lines that meet where f = m, half of mid, with the output at one half. For
        // mid 50%, m is 0x4000: f = 0.25 gives 0.5, and f = 0.5 gives 0.25 * 0.5 / 0.75 + 0.5,
        // about 0.67. Here f is not clamped first; the clamp of g below catches what lies outside.
        const int32_t m = (c.mid + 1) / 2;
        if (m < f)
            g = int64_t(fixDiv(fixMul(int32_t(f - m), 0x8000), 0x10000 - m)) + 0x8000;
        else
            g = fixDiv(fixMul(int32_t(f), 0x8000), m);
    } else {
        // An input below black or above white must be brought into range before the power, whose
        // base would otherwise be negative or above 1.
        f = std::clamp<int64_t>(f, 0, 0x10000);
        // Up to 100% the curve is f to the power mid; above, it is the same kind of curve turned
        // by half a turn, with exponent 2 - mid. So 50% lifts 0.25 to 0.5, and 150% lowers 0.75 to
        // 1 - 0.25^0.5 = 0.5. Both are straight at 100%, so the two cases join there.
        if (c.mid <= 0x10000) {
            g = trunc64((long double)powerSingle(float(f / 65536.0L), float(c.mid / 65536.0L)) *
                        65536);
        } else {
            const float pw = powerSingle(float((0x10000 - f) / 65536.0L),
                                         float((0x20000 - (long double)c.mid) / 65536.0L));
            g = 0x10000 - trunc64((long double)pw * 65536);
        }
    }
    g = std::clamp<int64_t>(g, 0, 0x10000);
    // Output black above output white gives a negative factor and so an inverted channel: from 1.0
    // down to 0, g = 0.25 gives 0.75.
    const int64_t out = int64_t(fixMul(int32_t(g), c.outWhite - c.outBlack)) + c.outBlack;
    return int32_t(std::clamp<int64_t>(out, 0, 0x10000));
}

} // namespace

namespace {

bool levelsFilter(sFlt4Params &p, const void *argp, int32_t args, const STableApplications &apply)
{
    if (!checkFilterFrame(p, args, kFltObj6Size) || !argp)
        return false;
    const auto r = readRecord<sFltObj6>(argp);
    const bool linear = cellByte(r.data5, 0) != 0;
    const LevelsChannel master = levelsChannel(r, 0);
    const LevelsChannel red = levelsChannel(r, 1), green = levelsChannel(r, 2),
                        blue = levelsChannel(r, 3);
    ChannelTable t = identityTable();
    for (int32_t i = 0; i < 256; ++i) {
        // The channel's own levels come first and the master's work on their result. The order
        // matters because each pass clamps. The value stays in 16.16 between the two and is
        // rounded to a byte once, at the end.
        const auto value = [&](const LevelsChannel &c) {
            return uint8_t(to8(levelsValue(levelsValue(to16(i), c, linear), master, linear)));
        };
        t[size_t(i)].R = value(red);
        t[size_t(i)].G = value(green);
        t[size_t(i)].B = value(blue);
    }
    return apply.channels(p, t, true);
}

} // namespace

bool fltLevels(sFlt4Params &p, const void *argp, int32_t args)
{
    return levelsFilter(p, argp, args, kTablesInBands);
}

bool fltLevelsReference(sFlt4Params &p, const void *argp, int32_t args)
{
    return levelsFilter(p, argp, args, kTablesSerial);
}

// ---------------------------------------------------------------------------------------------
// Hue and saturation

namespace {

// The conversions of the HSL parts, indexed by whole degree or whole level, with the int32_t
// entries in 16.16. Of the two lightness tables only the one of the chosen method is filled.
struct HueSatTables
{
    std::array<int32_t, 360> hue;
    std::array<int32_t, 256> sat;
    std::array<uint8_t, 256> lightBytes; // method 1
    std::array<int32_t, 256> lightCurve; // method 2
};

// Fills sat for saturation s in percent; false when the divisor comes out as 0. When colourising,
// the pixel's own saturation plays no part: s = 50 gives (12750 + 50) / 100 = 128 for every entry.
bool buildSaturation(HueSatTables &t, int32_t s, bool colourise)
{
    if (colourise) {
        const int64_t v = std::clamp<int64_t>((int64_t(s) * 255 + 50) / 100, 0, 255);
        t.sat.fill(int32_t(v << 16));
        return true;
    }
    for (int32_t j = 0; j < 256; ++j)
        t.sat[size_t(j)] = j << 16;
    if (s == 0)
        return true;
    // Negated as unsigned, which is defined even for the smallest int32_t.
    const uint32_t a = s < 0 ? 0u - uint32_t(s) : uint32_t(s); // |s| as an Integer
    // The divisor for raising saturation falls from 255 towards 2 at s = 100, so the slope 255 /
    // den grows steeply. For s = 50 it is 128.5, and level 64 becomes 64 / 128.5 * 255, about 127.
    const long double den = 255.0L - int32_t(a * 253u) / 100.0L;
    if (s > 0 && den == 0)
        return false;
    for (int32_t j = 0; j < 256; ++j) {
        const int32_t v = j << 16;
        long double e;
        // Lowering scales straight towards grey: s = -50 turns level 64 into 32. At s = -100 the
        // greatest product, 0xFF0000 * 100 = 1671168000, still fits a signed 32-bit integer.
        if (s < 0)
            e = v - int32_t(uint32_t(v) * a) / 100.0L; // the product is a 32-bit Integer
        else
            e = v / den * 255 + 0.5L;
        t.sat[size_t(j)] = int32_t(std::clamp<int64_t>(trunc64(e), 0, 0xFF0000));
    }
    return true;
}

// Lightness as a blend of each byte towards white (l above 0) or black (l below 0) by a / 255. For
// l = 50, a is 128 and byte 100 becomes 100 - 50 + 128 = 178; for l = -50 it becomes 50. White
// stays white in the first case and black stays black in the second.
void buildLightBytes(HueSatTables &t, int32_t l)
{
    const int64_t a = (std::abs(int64_t(l)) * 255 + 50) / 100;
    for (int64_t j = 0; j < 256; ++j) {
        int64_t v = j;
        if (l != 0)
            v = j - (a * j + 127) / 255 + (l > 0 ? a : 0);
        t.lightBytes[size_t(j)] = clampByte(v);
    }
}

// The curve has 129 - l entries below and l + 127 above: beyond -127..127 it would overrun its
// 256 entries (and 128 - l = 0 would divide by zero), so such a lightness is refused.
bool buildLightCurve(HueSatTables &t, int32_t l)
{
    if (l < -127 || l > 127)
        return false;
    // Within the accepted range b runs from 1 down to 0.111, so its reciprocal is finite and both
    // exponents are positive.
    const float b = float(1.0L - std::abs(l) * 0.007L);
    const float c = float(1.0L / b);
    size_t idx = 0;
    // The curve passes through 128 at index 128 - l and ends at 255. For l = 50, entries 0 to 78
    // climb to 128 and the 177 after them climb to 255, so level 78 becomes 128. For l = 0 both
    // exponents are 1 and every level maps to itself.
    const int32_t lower = 128 - l, upper = l + 127;
    for (int32_t k = 0; k <= lower; ++k)
        t.lightCurve[idx++] =
            int32_t(trunc64((long double)powerSingle(float((long double)k / lower), c) * 128 * 65536));
    for (int32_t k = 1; k <= upper; ++k)
        t.lightCurve[idx++] = int32_t(trunc64(
            ((long double)powerSingle(float((long double)k / upper), b) * 127 + 128) * 65536));
    return idx == 256;
}

// The whole part of a 16.16 value as a table index. The clamp keeps a part slightly out of range
// from reading beyond the 256 entries.
size_t byteIndex(int32_t v16)
{
    return size_t(std::clamp(v16 >> 16, 0, 255));
}

} // namespace

namespace {

// The colours last met and what they became, for a conversion that depends on B, G and R alone:
// neighbouring pixels often share their colour. One per band.
class CColourMemo
{
  public:
    // Keys have 24 bits, so the initial key 0xFFFFFFFF matches no colour and an empty slot is
    // never taken for a hit.
    CColourMemo() : m_slots(size_t(1) << kBits, Slot{0xFFFFFFFFu, 0}) {}

    // convert(colour) for the colour's B, G and R; its alpha is kept.
    template <class Convert> uint32_t map(uint32_t colour, const Convert &convert)
    {
        const uint32_t key = colour & 0x00FFFFFFu;
        // A multiplicative hash whose top 14 bits pick the slot. Two colours may share a slot; the
        // full key is compared, so the later one replaces the earlier and a clash costs a
        // conversion, never a wrong colour.
        Slot &s = m_slots[(key * 2654435761u) >> (32 - kBits)];
        if (s.key != key)
            s = {key, convert(sBGRA{.all = key}) & 0x00FFFFFFu};
        return (colour & 0xFF000000u) | s.value;
    }

  private:
    // 16384 slots of 8 bytes, so 128 KiB for each memo.
    static constexpr int kBits = 14;
    struct Slot
    {
        uint32_t key, value;
    };
    std::vector<Slot> m_slots;
};

// Each pixel through convert (which keeps alpha) at its weight: the fast form remembers the
// colours of its band.
template <class Convert> bool putConverted(eWalk walk, sFlt4Params &p, const Convert &convert)
{
    if (walk == eWalk::Plain)
        return walkDstRect(p, [&](int32_t, int32_t, sBGRA &px, int32_t m) {
            pixelPutAlpha(&px, convert(px), uint32_t(m));
        });
    return walkDstRectBands(p, [&] {
        // Each call of the outer function makes a fresh memo, so bands share none and need no
        // lock. The shared pointer lets copies of the pixel function fill the same memo. The memo
        // is valid only because convert gives the same result for the same B, G and R throughout
        // the call.
        return [&, memo = std::make_shared<CColourMemo>()](int32_t, int32_t, sBGRA &px, int32_t m) {
            pixelPutAlpha(&px, memo->map(px.all, convert), uint32_t(m));
        };
    });
}

bool hueSaturationFilter(sFlt4Params &p, const void *argp, int32_t args, eWalk walk)
{
    if (!checkFilterFrame(p, args, kFltObj4Size) || !argp)
        return false;
    const auto r = readRecord<sFltObj4>(argp);
    // Any shift is brought into 0..359 (a negative one too).
    const int32_t h = posMod(r.data0.all, 360);
    const int32_t s = r.data1.all, l = r.data2.all;
    const bool colourise = cellByte(r.data3, 0) != 0;
    const bool method1 = cellByte(r.data3, 1) != 0;
    // With nothing to change, the pixels are copied as they are instead of going through HSL and
    // back. The unchanged flag is raised only if the copy succeeded.
    if (h == 0 && s == 0 && l == 0 && !colourise) {
        const bool ok = copyDstRect(p, nullptr, 0);
        p.unchanged = ok;
        return ok;
    }
    auto t = std::make_unique<HueSatTables>();
    // Colourising gives every pixel the hue h; otherwise h is added round the circle: h = 330
    // sends hue 60 to 30.
    for (int32_t j = 0; j < 360; ++j)
        t->hue[size_t(j)] = (colourise ? h : (h + j) % 360) << 16;
    if (!buildSaturation(*t, s, colourise))
        return false;
    // The fast form analyses each colour in integers alone (the same fields, quicker).
    const auto convertWith = [&](auto analyse) {
        if (method1) {
            buildLightBytes(*t, l);
            // When only the lightness changes, the bytes skip HSL, so its rounding cannot alter
            // them.
            const bool viaHSL = h != 0 || s != 0 || colourise;
            return putConverted(walk, p, [&](sBGRA c) {
                if (viaHSL) {
                    sFixHSL hsl;
                    analyse(c, hsl);
                    // The hue is looked up by whole degree, its fraction dropped. The clamp keeps
                    // the index inside the 360 entries.
                    hsl.h = t->hue[size_t(std::clamp(hsl.h >> 16, 0, 359))];
                    hsl.s = t->sat[byteIndex(hsl.s)];
                    hslToPixel(hsl, &c);
                }
                // In this method lightness acts on the B, G and R bytes after the colour is back
                // from HSL; in the other it acts on the L part before the return.
                c.B = t->lightBytes[c.B], c.G = t->lightBytes[c.G], c.R = t->lightBytes[c.R];
                return c.all;
            });
        }
        // Lightness beyond -127..127 fails here, before a pixel is written. The other method has
        // no such limit, since its bytes are clamped.
        if (!buildLightCurve(*t, l))
            return false;
        return putConverted(walk, p, [&](sBGRA c) {
            sFixHSL hsl;
            analyse(c, hsl);
            hsl.h = t->hue[size_t(std::clamp(hsl.h >> 16, 0, 359))];
            hsl.s = t->sat[byteIndex(hsl.s)];
            hsl.l = t->lightCurve[byteIndex(hsl.l)];
            hslToPixel(hsl, &c);
            return c.all;
        });
    };
    if (walk == eWalk::Fast)
        return convertWith([](sBGRA c, sFixHSL &hsl) { pixelToHSLQuick(c, hsl); });
    return convertWith([](sBGRA c, sFixHSL &hsl) { pixelToHSL(c, hsl); });
}

} // namespace

bool fltHueSaturation(sFlt4Params &p, const void *argp, int32_t args)
{
    return hueSaturationFilter(p, argp, args, eWalk::Fast);
}

bool fltHueSaturationReference(sFlt4Params &p, const void *argp, int32_t args)
{
    return hueSaturationFilter(p, argp, args, eWalk::Plain);
}

// ---------------------------------------------------------------------------------------------
// Brightness, contrast and colour balance

namespace {

bool brightnessContrastFilter(sFlt4Params &p, const void *argp, int32_t args, const STableApplications &apply)
{
    if (!checkFilterFrame(p, args, kFltObj4Size) || !argp)
        return false;
    const auto r = readRecord<sFltObj4>(argp);
    // Held in 64 bits so that the products with 65536 below cannot overflow.
    const int64_t B = r.data0.all, K = r.data1.all;
    std::array<uint8_t, 256> e{};
    if (cellByte(r.data2, 0) != 0) {
        // The brightness enters inside and outside the slope (contrast 0 gives i + 2B): kept,
        // recordings replay it.
        int64_t num = 0x10000, den = 0x10000;
        // The slope is num / den about level 127. K = -50 gives num 32769, about a half, and level
        // 200 with B = 0 becomes 36 + 127 = 163. K = 50 gives den 32818, about double, and level
        // 150 becomes 45 + 127 = 172. The cap of 0xFFFF keeps den at 1 or more.
        if (K < 0)
            num = std::min<int64_t>((K * 65536 + 50) / 100 + 0x10000, 0x10000);
        else
            den = 0x10000 - std::min<int64_t>((K * 65436 + 50) / 100, 0xFFFF);
        for (int64_t i = 0; i < 256; ++i)
            e[size_t(i)] = clampByte((B - 127 + i) * num / den + B + 127);
    } else {
        const float g0 = gammaFactor(float(-B)), g1 = gammaFactor(float(K)),
                    g2 = gammaFactor(float(-K));
        // k gathers how far each level is moved from the straight line, as a fraction of 255.
        // Brightness and contrast each add their own departure, and the sum is turned into a byte
        // only once.
        std::array<float, 256> k{};
        for (int32_t i = 0; i < 256; ++i) {
            const float t = float(i / 255.0L);
            k[size_t(i)] = float((long double)powerSingle(t, g0) - t);
        }
        // Contrast bends each half of the range as a curve of its own from 0 to 1, with the
        // factors of K and -K.
        for (int32_t i = 0; i < 128; ++i) {
            const float t = float(i / 127.0L);
            k[size_t(i)] = float(k[size_t(i)] + (long double)powerSingle(t, g1) - t);
            k[size_t(i) + 128] = float(k[size_t(i) + 128] + (long double)powerSingle(t, g2) - t);
        }
        for (int32_t i = 0; i < 256; ++i) {
            // A factor at or beyond its pole makes the curve infinite: refused.
            if (!std::isfinite(k[size_t(i)]))
                return false;
            // Truncated after the sum: a departure of 0.1 at level 100 gives 125.5, so 125.
            e[size_t(i)] = clampByte(trunc64(i + (long double)k[size_t(i)] * 255));
        }
    }
    return apply.channels(p, greyTable([&](int32_t i) { return e[size_t(i)]; }), true);
}

} // namespace

bool fltBrightnessContrast(sFlt4Params &p, const void *argp, int32_t args)
{
    return brightnessContrastFilter(p, argp, args, kTablesInBands);
}

bool fltBrightnessContrastReference(sFlt4Params &p, const void *argp, int32_t args)
{
    return brightnessContrastFilter(p, argp, args, kTablesSerial);
}

namespace {

bool colorBalanceFilter(sFlt4Params &p, const void *argp, int32_t args, const STableApplications &apply)
{
    if (!checkFilterFrame(p, args, kFltObj4Size) || !argp)
        return false;
    const auto r = readRecord<sFltObj4>(argp);
    const float gr = r.data0._float, gg = r.data1._float, gb = r.data2._float;
    // An infinite or NaN gamma is refused before it can reach the table.
    if (!allFinite(gr, gg, gb))
        return false;
    ChannelTable t = identityTable();
    for (int32_t i = 0; i < 256; ++i) {
        const float x = float(i / 255.0L);
        // Each channel is raised to its own gamma, below 1 lighter and above 1 darker. A gamma of
        // 0.5 takes level 64 to 0.50098 * 255 = 127.7, truncated to 127.
        const float vr = powerSingle(x, gr), vg = powerSingle(x, gg), vb = powerSingle(x, gb);
        // 0 to a negative power is infinite: such a gamma is refused.
        if (!allFinite(vr, vg, vb))
            return false;
        t[size_t(i)].R = clampByte(trunc64((long double)vr * 255));
        t[size_t(i)].G = clampByte(trunc64((long double)vg * 255));
        t[size_t(i)].B = clampByte(trunc64((long double)vb * 255));
    }
    return apply.channels(p, t, true);
}

} // namespace

bool fltColorBalance(sFlt4Params &p, const void *argp, int32_t args)
{
    return colorBalanceFilter(p, argp, args, kTablesInBands);
}

bool fltColorBalanceReference(sFlt4Params &p, const void *argp, int32_t args)
{
    return colorBalanceFilter(p, argp, args, kTablesSerial);
}

// ---------------------------------------------------------------------------------------------
// Posterize, binarize, invert, greyscale, solarize

namespace {

bool posterizeFilter(sFlt4Params &p, const void *argp, int32_t args, const STableApplications &apply)
{
    if (!checkFilterFrame(p, args, kFltObj2Size) || !argp)
        return false;
    // At least 2 levels, or n - 1 would be a division by zero.
    const int32_t n = std::clamp(readRecord<sFltObj2>(argp).data0.all, 2, 255);
    // The level's step number times the distance between output levels. For n = 4, level 100 is in
    // step 1 and becomes 85, and level 200 is in step 3 and becomes 255. Level 255 alone reaches
    // step n, giving 340, which the clamp brings back to 255.
    return apply.channels(
        p, greyTable([n](int32_t i) { return clampByte((n * i / 255) * 255 / (n - 1)); }), true);
}

} // namespace

bool fltPosterize(sFlt4Params &p, const void *argp, int32_t args)
{
    return posterizeFilter(p, argp, args, kTablesInBands);
}

bool fltPosterizeReference(sFlt4Params &p, const void *argp, int32_t args)
{
    return posterizeFilter(p, argp, args, kTablesSerial);
}

namespace {

bool binarizeFilter(sFlt4Params &p, const void *argp, int32_t args, const STableApplications &apply)
{
    if (!checkFilterFrame(p, args, kFltObj2Size) || !argp)
        return false;
    const auto r = readRecord<sFltObj2>(argp);
    // The greatest luminance that turns black. A threshold byte of 128 gives 127, so 127 is black
    // and 128 white. Bytes 0 and 1 both give 0, where only luminance 0 is black.
    const int32_t t = std::clamp(int32_t(cellByte(r.data0, 0)) - 1, 0, 254);
    LumaTable table;
    for (uint32_t i = 0; i < 256; ++i) {
        // The difference times 255 is 0 or less up to t and at least 255 beyond it, so the clamp
        // leaves just 0 or 255.
        const uint32_t v = clampByte((int32_t(i) - t) * 255);
        table[i] = i << 24 | v * 0x010101u;
    }
    // Both variants give the same pixels: the table's alpha column is the identity.
    if (cellByte(r.data0, 1) == 0)
        return apply.luma(p, table, true);
    return apply.lumaColour(p, table, true);
}

} // namespace

bool fltBinarize(sFlt4Params &p, const void *argp, int32_t args)
{
    return binarizeFilter(p, argp, args, kTablesInBands);
}

bool fltBinarizeReference(sFlt4Params &p, const void *argp, int32_t args)
{
    return binarizeFilter(p, argp, args, kTablesSerial);
}

namespace {

bool invertFilter(sFlt4Params &p, const void *, int32_t args, const STableApplications &apply)
{
    return applyGreyTable(p, args, apply, [](int32_t i) { return uint8_t(255 - i); });
}

} // namespace

bool fltInvert(sFlt4Params &p, const void *argp, int32_t args)
{
    return invertFilter(p, argp, args, kTablesInBands);
}

bool fltInvertReference(sFlt4Params &p, const void *argp, int32_t args)
{
    return invertFilter(p, argp, args, kTablesSerial);
}

namespace {

bool grayscaleFilter(sFlt4Params &p, const void *, int32_t args, const STableApplications &apply)
{
    if (!checkFilterFrame(p, args, 0))
        return false;
    LumaTable table;
    // The luminance goes into all four bytes, which makes B, G and R equal and the alpha column
    // the identity.
    for (uint32_t i = 0; i < 256; ++i)
        table[i] = i * 0x01010101u;
    return apply.luma(p, table, true);
}

} // namespace

bool fltGrayscale(sFlt4Params &p, const void *argp, int32_t args)
{
    return grayscaleFilter(p, argp, args, kTablesInBands);
}

bool fltGrayscaleReference(sFlt4Params &p, const void *argp, int32_t args)
{
    return grayscaleFilter(p, argp, args, kTablesSerial);
}

namespace {

bool solarizeFilter(sFlt4Params &p, const void *, int32_t args, const STableApplications &apply)
{
    // Levels above the middle are folded back: 100 stays 100, 200 becomes 55, and the peak is 127,
    // at 127 and 128.
    return applyGreyTable(p, args, apply, [](int32_t i) { return uint8_t(std::min(i, 255 - i)); });
}

} // namespace

bool fltSolarize(sFlt4Params &p, const void *argp, int32_t args)
{
    return solarizeFilter(p, argp, args, kTablesInBands);
}

bool fltSolarizeReference(sFlt4Params &p, const void *argp, int32_t args)
{
    return solarizeFilter(p, argp, args, kTablesSerial);
}

// ---------------------------------------------------------------------------------------------
// Gradient map and luminance to alpha

namespace {

bool gradientMapFilter(sFlt4Params &p, const void *argp, int32_t args, const STableApplications &apply)
{
    if (!checkFilterFrame(p, args, kFltObjGradientMapSize) || !argp)
        return false;
    // Unlike the other records this one is used in place, so argp must be aligned for it and stay
    // valid during the call.
    const auto &r = *static_cast<const sFltObjGradientMap *>(argp);
    if (!r.crsg)
        return false;
    // The gradient runs over 510 units in 16.16, two for each step of luminance, and is sampled at
    // the odd positions 1, 3, up to 511.
    const CGradation grad(sFXPos{0, 0}, sFXPos{510 << 16, 0}, r.crsg);
    LumaTable table;
    for (int32_t i = 0; i < 256; ++i) {
        const sRGBA c = grad.getColor(sPos{2 * i + 1, 0});
        sBGRA e;
        e.B = c.B, e.G = c.G, e.R = c.R, e.A = c.A;
        // Reversing changes the entry a colour is stored under, not the gradient: the colour
        // sampled first then belongs to luminance 255. The gradient's alpha is stored too, for
        // when transparency is not kept.
        table[size_t(r.reverse ? 255 - i : i)] = e.all;
    }
    // A layer that protects its transparency keeps it whatever the record says.
    return apply.lumaColour(p, table, r.protect || p.layerPrt);
}

} // namespace

bool fltGradientMap(sFlt4Params &p, const void *argp, int32_t args)
{
    return gradientMapFilter(p, argp, args, kTablesInBands);
}

bool fltGradientMapReference(sFlt4Params &p, const void *argp, int32_t args)
{
    return gradientMapFilter(p, argp, args, kTablesSerial);
}

namespace {

bool alphaViaDensityFilter(sFlt4Params &p, const void *argp, int32_t args, eWalk walk)
{
    if (!checkFilterFrame(p, args, kFltObj2Size) || !argp)
        return false;
    // This filter works by changing alpha, so on a layer that protects it there is nothing to do:
    // it reports success and unchanged without touching a pixel.
    if (p.layerPrt) {
        p.unchanged = true;
        return true;
    }
    const auto r = readRecord<sFltObj2>(argp);
    const sBGRA colour{.all = uint32_t(r.data0.all)};
    const bool keepLight = cellByte(r.data1, 0) != 0;
    return walkDstRectAs(walk, p, [&] {
        return [&](int32_t, int32_t, sBGRA &px, int32_t m) {
            // Taken before the pixel is written, since both the colour choice and the new alpha
            // depend on the old pixel.
            const uint32_t L = pixelLuma(px);
            sBGRA c = colour;
            // White ends fully transparent, so with keepLight it keeps its own colour; other
            // pixels mix theirs with the record's colour at the weight m. Without keepLight the
            // record's colour is used as it is.
            if (keepLight && L == 255) {
                c = px;
            } else if (keepLight) {
                c.B = uint8_t(mix255(colour.B, px.B, uint32_t(m)));
                c.G = uint8_t(mix255(colour.G, px.G, uint32_t(m)));
                c.R = uint8_t(mix255(colour.R, px.R, uint32_t(m)));
            }
            // The darker the pixel, the more of its alpha stays: black keeps all of it, white
            // none, and an opaque pixel of luminance 55 gets 200. This replaces the alpha of the
            // record's colour, which is therefore never used.
            c.A = uint8_t(mul255(255 - L, px.A));
            pixelPutWithAlpha(&px, c.all, uint32_t(m));
        };
    });
}

} // namespace

bool fltAlphaViaDensity(sFlt4Params &p, const void *argp, int32_t args)
{
    return alphaViaDensityFilter(p, argp, args, eWalk::Fast);
}

bool fltAlphaViaDensityReference(sFlt4Params &p, const void *argp, int32_t args)
{
    return alphaViaDensityFilter(p, argp, args, eWalk::Plain);
}
