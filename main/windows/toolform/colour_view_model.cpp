/*
 * Turns a picker colour into the numbers and captions of three fields, and field numbers back into
 * colour components. colourFieldsFor and componentsFromFields scale in opposite directions, 0..255
 * for RGB and degrees with percentages otherwise, so a change of unit has to be made in both. The
 * name table is indexed by picker kind and by the numeric value of the space, which ties its
 * column order to the enum. Nothing is remembered between calls.
 */
#include "windows/toolform/colour_view_model.h"

#include "ui/base/menu_caption.h"

#include <cmath>
#include <numbers>

namespace {

// Rows: picker kinds; columns: cpRGB .. cpLHS.
constexpr const char *kSpaceNames[kColorPickerKindCount][kColorPickerSpaceCount] = {
    {"R/GB", "G/RB", "B/RG", "H/SV", "S/HV", "V/HS", "H/SL", "S/HL", "L/HS"},
    {"RGB", "RGB", "RGB", "HSV", "HSV", "HSV", "HSL", "HSL", "HSL"},
    {"RGB", "RGB", "RGB", "HSV", "HSV", "HSV", "HSL", "HSL", "HSL"},
    {"R/GB", "G/RB", "B/RG", "H/SV", "S/HV", "V/HS", "H/SL", "S/HL", "L/HS"},
};

// The Alt-click cycles, each closed on itself.
constexpr TColorPickerSpace kCycle0[] = {cpRGB, cpGRB, cpBRG, cpHSV, cpSHV,
                                         cpVHS, cpHSL, cpSHL, cpLHS};
constexpr TColorPickerSpace kCycle1[] = {cpRGB, cpHSV, cpHSL};
constexpr TColorPickerSpace kCycle2[] = {cpHSV, cpHSL};
constexpr TColorPickerSpace kCycle3[] = {cpSHV, cpVHS, cpSHL, cpLHS};

// The remainder closes the cycle: in kCycle2 the step from cpHSL, at index 1, gives 2 % 2 = 0 and
// so cpHSV. A space that is not in the cycle, such as cpRGB there, also lands on cpHSV.
template <size_t N>
TColorPickerSpace stepIn(const TColorPickerSpace (&cycle)[N], TColorPickerSpace s)
{
    for (size_t i = 0; i < N; ++i)
        if (cycle[i] == s)
            return cycle[(i + 1) % N];
    return cycle[0];
}

// Rounds correctly from zero upwards only: 127.5 gives 128, but -60 gives trunc(-59.5), which is
// -59.
float rounded(double v)
{
    return float(std::trunc(v + 0.5));
}

} // namespace

QString colourSpaceCaption(int kind, TColorPickerSpace space)
{
    if (kind < 0 || kind >= kColorPickerKindCount || space >= kColorPickerSpaceCount)
        return {};
    return QString::fromLatin1(kSpaceNames[kind][space]);
}

TColorPickerSpace nextColourSpace(int kind, TColorPickerSpace space)
{
    switch (kind) {
    case 1:
        return stepIn(kCycle1, space);
    case 2:
        return stepIn(kCycle2, space);
    case 3:
        return stepIn(kCycle3, space);
    default:
        return stepIn(kCycle0, space);
    }
}

SColourFields colourFieldsFor(const TColorPickerValue &colour, TColorPickerSpace space)
{
    SColourFields f;
    const TColorPickerFamily family = spaceFamily(space);
    if (family == cfRGB) {
        f.captions = {QStringLiteral("R"), QStringLiteral("G"), QStringLiteral("B")};
        f.values = {rounded(double(colour.rgb.r) * 255.0), rounded(double(colour.rgb.g) * 255.0),
                    rounded(double(colour.rgb.b) * 255.0)};
        return f;
    }
    f.captions = {QStringLiteral("H"), QStringLiteral("S"),
                  family == cfHSV ? QStringLiteral("V") : QStringLiteral("L")};
    // The range is wider than the wrap limits, so a step of 3 from 359 reaches 362 and can wrap
    // instead of stopping at 360.
    f.min1 = -999;
    f.max1 = 999;
    f.wrap1 = true;
    f.wrapMin1 = 0;
    f.wrapMax1 = 360;
    f.amount1 = 3;
    f.max23 = 100;
    float c[3];
    familyComponents(colour, family, c);
    // Hues made from RGB lie in -pi..pi: into 0..360 before rounding, or 300 degrees would read
    // 301 and the next S or V edit would turn the colour.
    double hue = double(c[0]) * 180.0 / std::numbers::pi;
    // fmod keeps the sign, so -60 stays -60 and becomes 300 in the next step.
    hue = std::fmod(hue, 360.0);
    if (hue < 0)
        hue += 360.0;
    f.values = {rounded(hue), rounded(double(c[1]) * 100.0), rounded(double(c[2]) * 100.0)};
    return f;
}

std::array<float, 3> componentsFromFields(TColorPickerSpace space, float v1, float v2, float v3)
{
    if (spaceFamily(space) == cfRGB)
        return {v1 / 255.0f, v2 / 255.0f, v3 / 255.0f};
    // Hue goes from degrees to radians and is not wrapped here: 180, 50, 100 gives pi, 0.5 and 1.
    return {float(double(v1) * std::numbers::pi / 180.0), v2 / 100.0f, v3 / 100.0f};
}

const std::array<SColourSpaceItem, 9> &colourSpaceMenuItems()
{
    static const std::array<SColourSpaceItem, 9> kItems = {{
        {cpHSV, "(&U)"},
        {cpSHV, "(&S)"},
        {cpVHS, "(&V)"},
        {cpHSL, "(&E)"},
        {cpSHL, "(&T)"},
        {cpLHS, "(&L)"},
        {cpRGB, "(&R)"},
        {cpGRB, "(&G)"},
        {cpBRG, "(&B)"},
    }};
    return kItems;
}

// Searches row 0 because its nine names all differ. In rows 1 and 2 one name stands for three
// spaces, so plain "RGB" is not found. On false, space is left untouched.
bool colourSpaceFromCaption(const QString &caption, TColorPickerSpace &space)
{
    const QString text = commandName(caption);
    for (int s = 0; s < kColorPickerSpaceCount; ++s)
        if (text == QLatin1String(kSpaceNames[0][s])) {
            space = TColorPickerSpace(s);
            return true;
        }
    return false;
}
