// What the colour view shows for a colour, widget-free: the space names of the four picker kinds,
// the spaces a kind steps through on Alt-clicks, the three numeric fields (captions, ranges,
// values) for the picker's space and the colour the fields make, and the menus' space items.
#pragma once

#include "ui/colour/colour_model.h"

#include <QString>

#include <array>

// The picker kinds: 0 square and bar, 1 three sliders, 2 hue ring with area, 3 hue ring with
// sliders.
constexpr int kColorPickerKindCount = 4;

// The space's name in the menus of a kind ("R/GB", "RGB", ...); empty for a bad kind.
QString colourSpaceCaption(int kind, TColorPickerSpace space);

// The next space of the kind's cycle; a space outside the cycle goes to its first.
TColorPickerSpace nextColourSpace(int kind, TColorPickerSpace space);

// The three fields of the colour view for a space and the colour shown.
struct SColourFields
{
    std::array<QString, 3> captions;
    // The first field: its range, wrap and step (hue: -999..999 wrapping into 0..360, step 3).
    float min1 = 0, max1 = 255;
    bool wrap1 = false;
    float wrapMin1 = 0, wrapMax1 = 0;
    float amount1 = 1;
    // The second and third fields run from 0 to this.
    float max23 = 255;
    // Rounded (trunc(v + 0.5)); a hue in degrees within 0..360 first.
    std::array<float, 3> values{};
};
SColourFields colourFieldsFor(const TColorPickerValue &colour, TColorPickerSpace space);

// The colour the three field values make in the space's family: (hue radians, S, V or L) or
// (R, G, B), each 0..1.
std::array<float, 3> componentsFromFields(TColorPickerSpace space, float v1, float v2, float v3);

// The menus' space items, in menu order (H/SV, S/HV, V/HS, H/SL, S/HL, L/HS, R/GB, G/RB, B/RG),
// with the colour view menu's accelerators.
struct SColourSpaceItem
{
    TColorPickerSpace space;
    const char *accelerator; // "(&U)" ...
};
const std::array<SColourSpaceItem, 9> &colourSpaceMenuItems();
// The space an item's caption names ("H/SV", "H/SV(&U)", "&H/SV"); false for any other text.
bool colourSpaceFromCaption(const QString &caption, TColorPickerSpace &space);
// The separator after the HSV group shows for kinds 0 and 3, the one after the HSL group for 0.
constexpr bool hsvSeparatorVisible(int kind)
{
    return kind == 0 || kind == 3;
}
constexpr bool hslSeparatorVisible(int kind)
{
    return kind == 0;
}
