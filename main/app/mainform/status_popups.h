// The five pop-up menus of the status bar: zoom presets, view rotation presets, what the size
// panel shows, the tablet type and the tablet coordinate mode. The menus belong to the main
// window (PopZoom ... PopTabletMode); their update and click handlers are its members
// (PopZoomPopup, MenuZoomClick, ...). What they compute without a window is here.
#pragma once

#include <array>
#include <cstdint>

struct SZoomPreset
{
    const char *caption;
    int32_t numerator, denominator;
};

// The zoom pop-up's items in order; "100%" is item kZoomResetItem.
inline constexpr std::array<SZoomPreset, 17> kZoomPopupPresets = {{
    {"6.3%", 1, 16}, {"8.3%", 1, 12}, {"12.5%", 1, 8}, {"16.7%", 1, 6}, {"25%", 1, 4},
    {"33.3%", 1, 3}, {"50%", 1, 2}, {"66.6%", 2, 3}, {"100%", 1, 1}, {"150%", 3, 2},
    {"200%", 2, 1}, {"300%", 3, 1}, {"400%", 4, 1}, {"600%", 6, 1}, {"800%", 8, 1},
    {"1200%", 12, 1}, {"1600%", 16, 1},
}};
inline constexpr int kZoomResetItem = 8;

// The rotation pop-up's view angles ("0°", "90°", "180°", "270°").
inline constexpr std::array<float, 4> kRotatePresets = {0.0f, -90.0f, -180.0f, -270.0f};

// Whether a zoom scale ticks a preset: within 0.0001 of its fraction, both ends inclusive.
bool zoomPresetTicked(float scale, const SZoomPreset &preset);
