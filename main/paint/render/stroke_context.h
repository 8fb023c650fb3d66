// The process-wide stroke context: the procedure slots through which every dab, fill and figure
// of a stroke reaches the pixels, and the state the document sets for the stroke in progress
// (current window, selection mask, screentone manager, shared fall-off tables).
//
// The painting primitives never write pixels themselves. A rasteriser calls gCanvasPutAt (32-bit
// pixels) or gChannelPutAt (8-bit coverage) for every pixel it touches; the document installs
// puts there that apply the selection mask, screentone and gradient and end in the value put of
// the chain: gStrokeColorPut for colours, gChannelValuePut for channel bytes. A render mode that
// needs another final put (the eraser) swaps gStrokeColorPut for one dab through
// StrokeColorPutSwap, which restores it on every path.
//
// Everything here belongs to one stroke at a time on the user-interface thread.
// initStrokePixelProcs() sets the start values; tests call it to reset the context.
#pragma once

#include "core/base/geometry.h"
#include "core/pixel/pixel.h"
#include "paint/brush/legacy_pen_records.h"

#include <array>
#include <cstdint>

class CBlockVCH;
class CMaskData;
class CToneMngr;
class TChannel;
class TMTC;
class TDrawWindow;

// Puts one 32-bit pixel of a stroke: the pixel's address, its position (x, y) in layer
// coordinates, the coverage alpha 0..255 and the colour (an sBGRA value).
using fptrStrokePutTC = void (*)(sBGRA *pixel, int32_t x, int32_t y, uint32_t alpha,
                                 uint32_t colour);
// Puts one byte of an 8-bit coverage channel: address, position, alpha 0..255 and the value.
using fptrStrokePutCh = void (*)(uint8_t *pixel, int32_t x, int32_t y, uint32_t alpha,
                                 uint32_t value);
// How a coverage value lands in a channel byte at an opacity 0..255.
using fptrChannelValuePut = void (*)(uint8_t *pixel, uint32_t value, uint32_t opacity);

// The per-pixel slots (start values in brackets).
extern fptrStrokePutCh gChannelPutAt;        // [channelPutPlain]
extern fptrStrokePutTC gCanvasPutAt;         // [pixelPutPlain]
extern fptrChannelValuePut gChannelValuePut; // [channelPutMax]
extern fptrPixelPut4core gStrokeColorPut;    // [pixelPutAlpha]

// The document window strokes go to, the selection mask that limits them (nullptr when masks are
// off or no window is current), the mask's offset (mask view position minus active layer view
// position) and the screentone manager of that window. None is owned here.
extern TDrawWindow *gCurrentDrawWindow;
extern CMaskData *gCurrentMask;
extern sPos gMaskOffset;
extern CToneMngr *gCurrentToneMngr;
// Set while a selection fill of the document window runs: the put choice keeps what is installed.
extern bool gStrokeProcsLocked;

// Puts that act as the plain ones over the part (0, 0) to size of every canvas and channel, but
// for an opacity of 0, which they skip (a selection that covers the work image fully: the mask
// reads 255 there). The document sets it with the puts it installs; empty, it holds for none.
struct SPlainPutArea
{
    fptrStrokePutTC canvasPut = nullptr;
    fptrStrokePutCh channelPut = nullptr;
    sSize size;
};
extern SPlainPutArea gPlainPutArea;

// Puts that scale the opacity by the current mask's byte at the pixel (its position plus
// gMaskOffset; 0 outside the mask image) as maskScaledAlpha does, put nothing where that gives
// 0 and act as the plain ones otherwise (a selection's masked puts). With a value put that leaves
// a pixel as it is at opacity 0 a rasteriser may then read the mask a tile's run at a time: a run
// of 255 puts as the plain puts do, a run of 0 puts nothing. The document sets it with the puts it
// installs; empty, it holds for none.
struct SMaskScaledPuts
{
    fptrStrokePutTC canvasPut = nullptr;
    fptrStrokePutCh channelPut = nullptr;
};
extern SMaskScaledPuts gMaskScaledPuts;

// The opacity a masked put puts at a mask byte.
inline uint32_t maskScaledAlpha(uint32_t alpha, uint32_t maskByte)
{
    return uint32_t(uint64_t(alpha) * maskByte / 255);
}

// The shared fall-off of the older brushes: 2048 entries of 16.16 alpha 0 .. 0xFF0000, index =
// distance × 2047 / radius; built for gCurrentAirMap.
inline constexpr int kAirMapTableSize = 2048;
using AAirMapTable = std::array<int32_t, kAirMapTableSize>;
extern AAirMapTable gAirMapTable;
extern eAirMap gCurrentAirMap;
// 16.16 values of (i / 2047) ^ exponent for the darken and lighten brushes.
extern AAirMapTable gPowerCurveTable;

// The start values above, and gAirMapTable built for ABMAP_LINEAR.
void initStrokePixelProcs();

// Fills a table with the fall-off of map, x = i / 2047 (Single):
// ABMAP_FLAT90 0xFF0000 below 1844, then 0xFF0000 - MulDiv(0xFF0000, i - 1844, 203);
// ABMAP_CIRCLE trunc(sqrt(1 - x²) × 0xFF0000); ABMAP_ROUNDTOP trunc((2x³ - 3x² + 1) × 0xFF0000);
// ABMAP_LINEAR MulDiv(0xFF0000, 2047 - i, 2047); ABMAP_PINTOP trunc((1 - sqrt(1 - (1-x)²)) ×
// 0xFF0000). MulDiv rounds half away from zero. A value outside eAirMap leaves the table as it is.
void buildAirMap(eAirMap map, AAirMapTable &table);

// The installed canvas (channel) put is gPlainPutArea's and the whole of tc (ch) lies in its
// area: for a value put that leaves a pixel as it is at opacity 0 (pixelPutOver, pixelPutAlpha,
// channelPutMax) it puts what pixelPutPlain (channelPutPlain) puts, and a rasteriser may take
// the plain puts' fast paths.
bool canvasPutPlainButZero(const TMTC &tc);
bool channelPutPlainButZero(const TChannel &ch);
// The image of the current mask when the installed canvas put is gMaskScaledPuts' and that mask
// has one; else nullptr.
const CBlockVCH *maskScaledCanvasPut();
// Every pixel of box (layer coordinates) lies where mask, offset by offset, reads 0 or outside
// it: a masked put puts nothing there.
bool maskSelectsNothing(const CBlockVCH &mask, sPos offset, const sBox &box);

// ---- the puts of the chain

// gStrokeColorPut(pixel, colour, alpha).
void pixelPutPlain(sBGRA *pixel, int32_t x, int32_t y, uint32_t alpha, uint32_t colour) noexcept;
// gChannelValuePut(pixel, value, alpha).
void channelPutPlain(uint8_t *pixel, int32_t x, int32_t y, uint32_t alpha, uint32_t value) noexcept;
// v := (low byte of value) × opacity div 255; the byte becomes v only when it is below v, so
// coverage only rises. An opacity above 255 counts as 255.
void channelPutMax(uint8_t *pixel, uint32_t value, uint32_t opacity) noexcept;
// Lowers alpha by opacity; the colour bytes are left. Opacity 0 changes nothing, 255 leaves
// alpha 0. With gEraseRemovesRoundedUp (new strokes) alpha := alpha × (255 − opacity) div 255:
// every pass of some opacity takes at least one step, so an eraser held over a pixel clears it.
// Without it (replays of recordings made before) alpha := alpha − alpha × opacity div 255, under
// which alpha 1 survives every opacity below 255.
void pixelEraseAlpha(sBGRA *dst, uint32_t col, uint32_t opacity) noexcept;
// Which rounding pixelEraseAlpha uses; the document sets it when a stroke is prepared.
extern bool gEraseRemovesRoundedUp;

// Installs put as gStrokeColorPut for its lifetime and puts the previous one back when it ends,
// however the scope is left.
class StrokeColorPutSwap
{
  public:
    explicit StrokeColorPutSwap(fptrPixelPut4core put) noexcept : m_saved(gStrokeColorPut)
    {
        gStrokeColorPut = put;
    }
    ~StrokeColorPutSwap() { gStrokeColorPut = m_saved; }
    StrokeColorPutSwap(const StrokeColorPutSwap &) = delete;
    StrokeColorPutSwap &operator=(const StrokeColorPutSwap &) = delete;

  private:
    fptrPixelPut4core m_saved;
};
