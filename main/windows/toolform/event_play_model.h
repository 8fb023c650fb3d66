// The event-play view's rules, free of widgets: the replay speed items against the wait between
// replay steps, the progress bar's text cycle, and the replay panel's controls for the brush a
// replay paints with.
#pragma once

#include "paint/brush/paint_modes.h"
#include "ui/forms/progress.h"

#include <cstdint>

class TPaintParam;

// The speed items of the replay menu: "ウェイトなし(&N)", "&1" .. "&5".
constexpr int kEventWaitItems = 6;
// The item a wait (milliseconds) checks: <= 0 none, 1, 2-4, 5-8, 9-16, above 16.
int eventWaitItem(int32_t wait);
// The wait an item sets: 0, 1, 4, 8, 16, 32; -1 for an item that sets nothing.
int32_t eventWaitOfItem(int item);

// A press on the progress bar: percent, position, elapsed time, percent; remaining: percent.
TGraphicProgressBarType nextProgressText(TGraphicProgressBarType now);

// What the replay panel shows of a brush.
struct SEventPanel
{
    bool aspect = false;
    TPaintAirMapType airMaps = TPaintAirMapType::pamtNo;
    bool density = false, space = false;
    bool effect[3] = {false, false, false};
    bool pressureCurve = false, presDensity = false, presSize = false;
    // The nib size: the scale field in "%" or the radius field in "px"; the label with either.
    bool shapeScaleField = false, radiusField = false;
    bool minRadius = false;
    bool airMapEnabled = false;
    bool antiAlias = false;
    TPaintMode mode{};

    // The values written into the controls.
    TPaintAirMap airMap = TPaintAirMap::pamLinear;
    float flat = 0, add = 0;
    float density100 = 0, size = 0, minRadius100 = 0, aspect100 = 0, rotation = 0;
    float space100 = 0, effects[3] = {0, 0, 0}, prsGamma = 1;
    bool prsDensityDown = false, prsRadiusDown = false, antiAliasDown = false;
};
SEventPanel eventPanelOf(const TPaintParam &p);
