/*
 * Packs dialog values into filter records and rebuilds those records from the remembered values.
 * The functions ending in Record take dialog units; the ones starting with last take memo units,
 * and go through the former only where the two agree. Records start zeroed, so cells not written
 * stay 0. The memos live in one object that the dialogs write and the repeat reads.
 */
#include "filters/dialogs/effect_dialog_values.h"

#include "filters/dialogs/dialog_values.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// Clamped before narrowing: 40000 gives 32767, where a bare cast would typically wrap to -25536.
int16_t smallInt(double v)
{
    const int32_t i = roundHalfAway(v);
    return int16_t(std::clamp<int32_t>(i, std::numeric_limits<int16_t>::min(),
                                       std::numeric_limits<int16_t>::max()));
}

// Negative values give 0 and 70000 gives 65535.
uint16_t word(double v)
{
    return uint16_t(std::clamp<int32_t>(roundHalfAway(v), 0, 0xFFFF));
}

uint8_t byteOf(double v)
{
    return uint8_t(std::clamp<int32_t>(roundHalfAway(v), 0, 255));
}

// Leaves b3 alone; the tile records put the opacity there, so the colour's own alpha is not used.
void putColour(LDATA &cell, TColor32 c)
{
    cell.b0 = c.b;
    cell.b1 = c.g;
    cell.b2 = c.r;
}

constexpr double kDegreesToRadians = 3.14159265358979323846 / 180.0;
} // namespace

SEffectDialogMemos &effectDialogMemos()
{
    static SEffectDialogMemos memos;
    return memos;
}

// Assigning a whole fresh object also resets fields added later, and references already handed out
// stay valid.
void resetEffectDialogMemos()
{
    effectDialogMemos() = SEffectDialogMemos{};
}

// 50 percent is 127.5 and becomes 128.
uint8_t effectPercentToByte(float percent)
{
    return byteOf(double(percent) * 255.0 / 100.0);
}

// 128 gives about 50.2, which effectPercentToByte turns back into 128.
float byteToPercent(uint8_t b)
{
    return float(b) * 100.0f / 255.0f;
}

sFltObj2 radialBlurRecord(float offsetX, float offsetY, float amount, bool protect)
{
    sFltObj2 r{};
    r.data0.s0 = smallInt(offsetX);
    r.data0.s1 = smallInt(offsetY);
    r.data1.b0 = byteOf(amount);
    r.data1.b1 = protect ? 1 : 0;
    r.data1.b2 = 1;
    return r;
}

sFltObj2 rotateRecord(float angle, bool protect)
{
    sFltObj2 r{};
    // The record turns the opposite way to the dialog's angle: 30 is stored as -30.
    r.data0._float = -angle;
    r.data1.b0 = protect ? 1 : 0;
    r.data1.b1 = 1;
    return r;
}

sFltObj4 scaleRecord(float width, float height, bool flipH, bool flipV, bool protect)
{
    sFltObj4 r{};
    const int32_t w = roundHalfAway(width), h = roundHalfAway(height);
    // A flip travels as a negative size, so 200 mirrored is -200.
    r.data0.all = flipH ? -w : w;
    r.data1.all = flipV ? -h : h;
    r.data2.b0 = protect ? 1 : 0;
    r.data2.b1 = 1;
    return r;
}

sFltObj2 polarRecord(int32_t mode, bool protect)
{
    sFltObj2 r{};
    r.data0.b0 = uint8_t(mode);
    r.data0.b1 = protect ? 1 : 0;
    return r;
}

sFltObj2 waveRecord(float hCount, float vCount, float hStrength, float vStrength, float phase)
{
    sFltObj2 r{};
    r.data0.b0 = byteOf(hCount);
    r.data0.b1 = byteOf(vCount);
    r.data0.b2 = byteOf(hStrength);
    r.data0.b3 = byteOf(vStrength);
    // Degrees become radians here: 90 is stored as about 1.5708.
    r.data1._float = float(double(phase) * kDegreesToRadians);
    return r;
}

sFltObj2 twirlRecord(float angle)
{
    sFltObj2 r{};
    r.data0.s0 = smallInt(angle);
    r.data0.b2 = 1;
    return r;
}

sFltObj4 tilesRecord(bool square, bool useColor3, float width, const std::array<TColor32, 3> &c,
                     const std::array<float, 3> &opacity)
{
    sFltObj4 r{};
    r.data0.b0 = square ? 1 : 0;
    r.data0.b1 = useColor3 ? 1 : 0;
    r.data0.w1 = word(width);
    LDATA *cells[3] = {&r.data1, &r.data2, &r.data3};
    for (size_t i = 0; i < 3; ++i) {
        putColour(*cells[i], c[i]);
        cells[i]->b3 = effectPercentToByte(opacity[i]);
    }
    return r;
}

sFltObj6 cloudsRecord(const SCloudsValues &v)
{
    sFltObj6 r{};
    r.data0.all = int32_t(v.colour2.bgra);
    r.data1.all = int32_t(v.colour1.bgra);
    r.data2.all = int32_t(v.seed);
    // With wrap on, the size comes from the dialog values; otherwise it is the layer's, cut at
    // 65535 to fit the 16-bit cell.
    if (v.wrap) {
        r.data3.w0 = word(v.width);
        r.data3.w1 = word(v.height);
    } else {
        r.data3.w0 = uint16_t(std::clamp(v.layerWidth, 0, 0xFFFF));
        r.data3.w1 = uint16_t(std::clamp(v.layerHeight, 0, 0xFFFF));
    }
    r.data4.w0 = word(v.contrast);
    // Softness counts for rocks only; otherwise the cell is 0.
    r.data4.w1 = v.rocks ? word(v.softness) : 0;
    return r;
}

sFltObj4 plasmaRecord(uint32_t seed, bool mono, float contrast, int32_t blend, float opacity)
{
    sFltObj4 r{};
    r.data0.all = int32_t(seed);
    r.data1.b0 = mono ? 1 : 0;
    // 100 percent becomes 256, and 50 becomes 128.
    r.data1.s1 = smallInt(double(contrast) * 256.0 / 100.0);
    r.data2.b0 = uint8_t(std::clamp(blend, 0, 255));
    r.data2.b1 = effectPercentToByte(opacity);
    return r;
}

bool lastRadialBlur(SRadialBlurMemo &m, int32_t w, int32_t h, bool protect, sFltObj2 &rec)
{
    // Without a remembered size the offsets cannot be scaled; rec and the memo are then left
    // untouched, and the division below never meets a zero.
    if (m.width <= 0 || m.height <= 0)
        return false;
    // The offset keeps its proportion to the area: 50 remembered at width 200 becomes 100 at width
    // 400.
    const double x = double(w) * m.offsetX / m.width;
    const double y = double(h) * m.offsetY / m.height;
    rec = radialBlurRecord(float(x), float(y), float(m.amount), protect);
    // The doubles round exactly (a float could move a half-pixel across .5).
    rec.data0.s0 = smallInt(x);
    rec.data0.s1 = smallInt(y);
    m.width = w;
    m.height = h;
    return true;
}

sFltObj2 lastRotate(const SRotateMemo &m, bool protect)
{
    sFltObj2 r{};
    // Already negated when the dialog stored it; going through rotateRecord would turn it the
    // other way.
    r.data0._float = m.angle;
    r.data1.b0 = protect ? 1 : 0;
    r.data1.b1 = 1;
    r.data1.b2 = m.flag ? 1 : 0;
    r.data1.b3 = m.byte;
    return r;
}

sFltObj4 lastScale(const SScaleMemo &m, int32_t w, int32_t h, bool protect)
{
    sFltObj4 r{};
    // The percentage's sign carries the flip: 333 wide at -50 percent is -166.5, rounded to -167.
    r.data0.all = roundHalfAway(double(w) * m.widthPercent / 100.0);
    r.data1.all = roundHalfAway(double(h) * m.heightPercent / 100.0);
    r.data2.b0 = protect ? 1 : 0;
    r.data2.b1 = 1;
    return r;
}

sFltObj2 lastPolar(const SPolarMemo &m, bool protect)
{
    return polarRecord(m.mode, protect);
}

// Not routed through waveRecord, which would convert the phase to radians a second time.
sFltObj2 lastWave(const SWaveMemo &m)
{
    sFltObj2 r{};
    r.data0.b0 = m.hCount;
    r.data0.b1 = m.vCount;
    r.data0.b2 = m.hStrength;
    r.data0.b3 = m.vStrength;
    r.data1._float = m.phase;
    return r;
}

sFltObj2 lastTwirl(const STwirlMemo &m)
{
    return twirlRecord(float(m.angle));
}

sFltObj4 lastTiles(const STilesMemo &m)
{
    sFltObj4 r{};
    r.data0.b0 = m.square ? 1 : 0;
    r.data0.b1 = m.useColor3 ? 1 : 0;
    r.data0.w1 = word(m.width);
    LDATA *cells[3] = {&r.data1, &r.data2, &r.data3};
    for (size_t i = 0; i < 3; ++i) {
        putColour(*cells[i], m.colours[i]);
        // The memo holds opacities as bytes already, while tilesRecord expects percentages.
        cells[i]->b3 = m.opacities[i];
    }
    return r;
}

sFltObj6 lastClouds(const SCloudsMemo &m, uint32_t seed, int32_t layerWidth, int32_t layerHeight)
{
    SCloudsValues v;
    v.colour2 = m.colour2;
    v.colour1 = m.colour1;
    v.seed = seed;
    v.wrap = m.wrap;
    v.width = float(m.width);
    v.height = float(m.height);
    v.layerWidth = layerWidth;
    v.layerHeight = layerHeight;
    v.rocks = m.rocks;
    // Contrast is remembered separately for the two kinds: index 1 with rocks, 0 without.
    v.contrast = float(m.contrast[m.rocks ? 1 : 0]);
    v.softness = float(m.softness);
    return cloudsRecord(v);
}

sFltObj4 lastPlasma(const SPlasmaMemo &m, uint32_t seed)
{
    // Contrast and opacity are remembered in dialog units, so plasmaRecord can do the scaling; the
    // seed comes from the caller.
    return plasmaRecord(seed, m.mono, float(m.contrast), m.blend, float(m.opacity));
}
