/*
 * Holds the stroke's global slots and the value puts they start with, builds the fall-off tables,
 * and answers whether a rasteriser may take a shortcut. A pixel goes through gCanvasPutAt or
 * gChannelPutAt, whose plain versions pass it on to gStrokeColorPut or gChannelValuePut. The
 * shortcut tests compare the installed put with the one recorded beside it, so replacing a slot
 * alone turns the shortcut off. Nothing here locks, so all of it must stay on one thread.
 */
#include "paint/render/stroke_context.h"

#include "core/image/canvas.h"
#include "core/image/channel.h"
#include "core/mask/mask_manager.h"
#include "core/tiles/block_channel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

fptrStrokePutCh gChannelPutAt = channelPutPlain;
fptrStrokePutTC gCanvasPutAt = pixelPutPlain;
fptrChannelValuePut gChannelValuePut = channelPutMax;
fptrPixelPut4core gStrokeColorPut = pixelPutAlpha;

TDrawWindow *gCurrentDrawWindow = nullptr;
CMaskData *gCurrentMask = nullptr;
sPos gMaskOffset{};
CToneMngr *gCurrentToneMngr = nullptr;
bool gStrokeProcsLocked = false;
SPlainPutArea gPlainPutArea;
SMaskScaledPuts gMaskScaledPuts;
bool gEraseRemovesRoundedUp = true;

// Zero-filled at first although gCurrentAirMap already names linear; initStrokePixelProcs builds
// the matching table.
AAirMapTable gAirMapTable{};
eAirMap gCurrentAirMap = eAirMap::ABMAP_LINEAR;
AAirMapTable gPowerCurveTable{};

namespace {

constexpr int32_t kFull = 0xFF0000; // 255.0 in 16.16
constexpr int kLast = kAirMapTableSize - 1;

// The platform's MulDiv: 64-bit product, divided rounding half away from zero.
int32_t mulDivRounded(int32_t a, int32_t b, int32_t c)
{
    // 64 bits are needed: 0xFF0000 × 2047 is far beyond int32_t. Half of c is added to the
    // magnitudes and the sign put back last, so 5 / 2 gives 3 and −5 / 2 gives −3. c must not be
    // 0.
    const int64_t p = int64_t(a) * b;
    const int64_t q = (std::llabs(p) + std::llabs(c) / 2) / std::llabs(c);
    return int32_t((p < 0) != (c < 0) ? -q : q);
}

// trunc(f × 0xFF0000) of a Single curve value.
int32_t scaleCurve(float f)
{
    // In double the product of a Single and 0xFF0000 is exact, so only the truncation loses
    // anything.
    return int32_t(std::trunc(double(f) * kFull));
}

} // namespace

void buildAirMap(eAirMap map, AAirMapTable &table)
{
    for (int i = 0; i < kAirMapTableSize; ++i) {
        const float x = float(i) / float(kLast);
        switch (map) {
        case eAirMap::ABMAP_FLAT90:
            // Both ends meet: 1844 still gives full, and 2047 gives 203 / 203, hence 0.
            table[i] = i < 1844 ? kFull : kFull - mulDivRounded(kFull, i - 1844, 203);
            break;
        case eAirMap::ABMAP_CIRCLE:
            table[i] = scaleCurve(std::sqrt(1.0f - x * x));
            break;
        case eAirMap::ABMAP_ROUNDTOP:
            table[i] = scaleCurve(2.0f * x * x * x - 3.0f * x * x + 1.0f);
            break;
        case eAirMap::ABMAP_LINEAR:
            table[i] = mulDivRounded(kFull, kLast - i, kLast);
            break;
        case eAirMap::ABMAP_PINTOP: {
            const float y = 1.0f - x;
            table[i] = scaleCurve(1.0f - std::sqrt(1.0f - y * y));
            break;
        }
        default:
            // Reached on the first pass, before any entry is written.
            return;
        }
    }
}

void initStrokePixelProcs()
{
    gChannelPutAt = channelPutPlain;
    gCanvasPutAt = pixelPutPlain;
    gChannelValuePut = channelPutMax;
    gStrokeColorPut = pixelPutAlpha;
    gCurrentDrawWindow = nullptr;
    gCurrentMask = nullptr;
    gMaskOffset = {};
    gCurrentToneMngr = nullptr;
    gStrokeProcsLocked = false;
    gPlainPutArea = {};
    gMaskScaledPuts = {};
    gEraseRemovesRoundedUp = true;
    gCurrentAirMap = eAirMap::ABMAP_LINEAR;
    buildAirMap(gCurrentAirMap, gAirMapTable);
    gPowerCurveTable.fill(0);
}

bool canvasPutPlainButZero(const TMTC &tc)
{
    // The null test keeps an empty record from matching; a canvas even one pixel larger than the
    // area fails.
    return gPlainPutArea.canvasPut && gCanvasPutAt == gPlainPutArea.canvasPut &&
           tc.width() <= gPlainPutArea.size.x && tc.height() <= gPlainPutArea.size.y;
}

bool channelPutPlainButZero(const TChannel &ch)
{
    return gPlainPutArea.channelPut && gChannelPutAt == gPlainPutArea.channelPut &&
           ch.width() <= gPlainPutArea.size.x && ch.height() <= gPlainPutArea.size.y;
}

const CBlockVCH *maskScaledCanvasPut()
{
    // The returned image stays owned by the mask, so it must not be kept once gCurrentMask
    // changes.
    return gMaskScaledPuts.canvasPut && gCanvasPutAt == gMaskScaledPuts.canvasPut &&
                   CMaskData::hasMask(gCurrentMask)
               ? gCurrentMask->maskTC.get()
               : nullptr;
}

bool maskSelectsNothing(const CBlockVCH &mask, sPos offset, const sBox &box)
{
    // The box is moved into mask coordinates and clipped: x −5, width 10 and offset 2 give 0..7.
    // An empty result counts as unselected and skips readsAll.
    const int32_t x0 = std::max(box.x + offset.x, 0), y0 = std::max(box.y + offset.y, 0);
    const int32_t x1 = std::min(box.x + offset.x + box.w, mask.width());
    const int32_t y1 = std::min(box.y + offset.y + box.h, mask.height());
    return x0 >= x1 || y0 >= y1 || mask.readsAll(sBox{x0, y0, x1 - x0, y1 - y0}, 0);
}

void pixelPutPlain(sBGRA *pixel, int32_t, int32_t, uint32_t alpha, uint32_t colour) noexcept
{
    // The slot is read at every call, so a StrokeColorPutSwap takes effect without touching
    // gCanvasPutAt.
    gStrokeColorPut(pixel, colour, alpha);
}

void channelPutPlain(uint8_t *pixel, int32_t, int32_t, uint32_t alpha, uint32_t value) noexcept
{
    gChannelValuePut(pixel, value, alpha);
}

void channelPutMax(uint8_t *pixel, uint32_t value, uint32_t opacity) noexcept
{
    // Value 200 at opacity 128 gives 100; repeating the same dab leaves it at 100.
    const uint32_t v = mul255(value & 0xFF, opacity > 255 ? 255 : opacity);
    if (*pixel < v)
        *pixel = uint8_t(v);
}

void pixelEraseAlpha(sBGRA *dst, uint32_t, uint32_t opacity) noexcept
{
    if (opacity == 0)
        return;
    const uint32_t op = opacity > 255 ? 255 : opacity;
    // Alpha 10 at opacity 10 becomes 2450 div 255 = 9 here, but stays 10 in the other branch.
    if (gEraseRemovesRoundedUp)
        dst->A = uint8_t(dst->A * (255 - op) / 255);
    else
        dst->A = uint8_t(dst->A - mul255(dst->A, op));
}
