/*
 * Converts between display scales, slider positions, zoom fractions and loupe menu entries, and
 * places the loupe. The scale sliders use a curve: dispScaleInFilter turns the value model's
 * linear position into the slider's, and dispScaleOutFilter turns it back, optionally by way of
 * snapToZoomPreset. The functions keep no state.
 */
#include "windows/toolform/view_sync_maths.h"

#include "document/view/view_geometry.h"

#include <algorithm>
#include <cmath>

namespace {

float clamp01(float p)
{
    // NaN is caught first, since std::clamp would pass it on.
    return std::isnan(p) ? 0.0f : std::clamp(p, 0.0f, 1.0f);
}

// The value model's own linear position of a scale.
float linearPosition(float s)
{
    return (s - kDispScaleMin) / (kDispScaleMax - kDispScaleMin);
}

} // namespace

float clampDisplayScale(float s)
{
    // Written as a negation so that NaN also ends at the minimum.
    if (!(s > kDispScaleMin))
        return kDispScaleMin;
    return std::min(s, kDispScaleMax);
}

float dispScaleInFilter(float position)
{
    const float s = clamp01(position) * (kDispScaleMax - kDispScaleMin) + kDispScaleMin;
    return (16.0f * s - 1.0f) / (15.0f * s + 15.0f);
}

float dispScaleOutFilter(float position, bool snap)
{
    const float p = clamp01(position);
    // The inverse of the curve in dispScaleInFilter: position 0 gives 1/16, 0.5 gives 1 and 1
    // gives 16.
    float s = (15.0f * p + 1.0f) / (16.0f - 15.0f * p);
    if (snap)
        s = snapToZoomPreset(s);
    return linearPosition(s);
}

float snapToZoomPreset(float s)
{
    // The presets just outside s's ten-thousandth, so that a preset itself stays put.
    const double t = double(s) * 10000.0;
    const TFraction up = zoomFractionUp({int32_t(std::floor(t)) - 1, 10000});
    const TFraction down = zoomFractionDown({int32_t(std::ceil(t)) + 1, 10000});
    const double u = double(up.Numerator) / up.Denominator;
    const double d = double(down.Numerator) / down.Denominator;
    // The nearer preset wins, and the exact middle goes to u.
    return float(2.0 * double(s) >= u + d ? u : d);
}

float dispRotOutFilter(float position, bool snap)
{
    const float p = clamp01(position);
    if (!snap)
        return p;
    // Rounds to 24ths: 0.51 gives 12.74, cut to 12, hence 0.5.
    return float(std::trunc(double(p) * 24.0 + 0.5) / 24.0);
}

TFraction scaleToZoomFraction(float s)
{
    // Cutting to thousandths turns 1/3 into 333, which the cases below restore exactly.
    const int32_t n = int32_t(std::trunc(double(clampDisplayScale(s)) * 1000.0));
    switch (n) {
    case 62: // 1/16 would otherwise arrive as 62/1000, a zoom the field shows as 6.2
        return {1, 16};
    case 83:
        return {1, 12};
    case 166:
        return {1, 6};
    case 333:
        return {1, 3};
    case 666:
        return {2, 3};
    default:
        return {n, 1000};
    }
}

TFraction zoomButtonFraction(float percent, bool zoomIn)
{
    // Hundredths of a percent. From 33.333 zooming in starts at 3334 and zooming out at 3333, on
    // either side of 1/3.
    const double t = double(percent) * 100.0;
    if (zoomIn)
        return zoomFractionUp({int32_t(std::ceil(t)), 10000});
    return zoomFractionDown({int32_t(std::floor(t)), 10000});
}

float fractionValue(const TFraction &f)
{
    return f.Denominator > 0 ? float(f.Numerator) / float(f.Denominator) : 0.0f;
}

int loupeMenuIndex(float magnification)
{
    // Rounded eighths absorb small float errors: 0.5 gives 4, entry 1.
    switch (int(std::trunc(double(magnification) * 8.0 + 0.5))) {
    case 8:
        return 0;
    case 4:
        return 1;
    case 2:
        return 2;
    case 1:
        return 3;
    default:
        return -1;
    }
}

float loupeMenuMagnification(int index)
{
    static constexpr float kValues[] = {1.0f, 0.5f, 0.25f, 0.125f};
    return index >= 0 && index < 4 ? kValues[index] : 1.0f;
}

sRect loupeControlRect(int32_t viewWidth, int32_t viewHeight)
{
    const int32_t w = std::clamp(viewWidth, 0, kLoupeMaxSide);
    const int32_t h = std::clamp(viewHeight, 0, kLoupeMaxSide);
    // An odd spare pixel falls to the right, or below for y.
    const int32_t x = (std::max(viewWidth, 0) - w) / 2;
    const int32_t y = (std::max(viewHeight, 0) - h) / 2;
    return {x, y, x + w, y + h};
}
