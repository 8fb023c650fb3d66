// The arithmetic behind the navigator, the zoom and rotation fields and the loupe: the bent
// slider of the zoom field (1/16 at one end, 1 in the middle, 16 at the other), the snap to the
// zoom presets and to 15-degree steps, the fraction a scale reaches the document window as, the
// zoom buttons' steps, and the loupe's menu and placement. Widget-free.
#pragma once

#include "core/base/geometry.h"

#include <cstdint>

// The zoom field's range as a scale (percent / 100).
constexpr float kDispScaleMin = 0.0625f;
constexpr float kDispScaleMax = 16.0f;

// Holds s inside the field's range: above 1/16 (anything else, NaN too, becomes 1/16), at most 16.
float clampDisplayScale(float s);

// Shift held snaps, unless the profile's ForceDispParam turns the rule round.
constexpr bool dispSnapActive(bool shiftDown, bool forceDispParam)
{
    return shiftDown != forceDispParam;
}

// The zoom field's slider: the model's linear position (0..1 over 1/16..16) to the bent one the
// slider shows, and the shown one back (snapped to a preset when snap).
float dispScaleInFilter(float position);
float dispScaleOutFilter(float position, bool snap);

// The nearer of the two zoom presets around s, ties going up.
float snapToZoomPreset(float s);

// The rotation field's slider: with snap, 1/24 of the travel (15 degrees).
float dispRotOutFilter(float position, bool snap);

// The fraction a scale reaches the document window as: the thousandths of s, except the
// presets a thousandth cannot hold (1/16, 1/12, 1/6, 1/3, 2/3).
TFraction scaleToZoomFraction(float s);

// The zoom buttons: one preset above or below the field's percent.
TFraction zoomButtonFraction(float percent, bool zoomIn);
float fractionValue(const TFraction &f);

// The loupe menu's checked magnification item: 0 "&100%", 1 "&200%", 2 "&400%", 3 "&800%",
// -1 none.
int loupeMenuIndex(float magnification);
float loupeMenuMagnification(int index);

// The loupe control inside its view: each side the view's, at most 320, centred.
constexpr int32_t kLoupeMaxSide = 320;
sRect loupeControlRect(int32_t viewWidth, int32_t viewHeight);
