/*
 * Maps waits to list items and back, cycles the progress text, and turns a brush's parameters into
 * the values the event panel shows. The functions keep no state, so a panel description has to be
 * built again once the parameters change.
 */
#include "windows/toolform/event_play_model.h"

#include "paint/brush/paint_param.h"

// A wait between two items rounds up: 3 gives item 2, which eventWaitOfItem turns back into 4.
// Anything over 16 gives item 5, so 100 comes back as 32.
int eventWaitItem(int32_t wait)
{
    if (wait <= 0)
        return 0;
    if (wait == 1)
        return 1;
    if (wait <= 4)
        return 2;
    if (wait <= 8)
        return 3;
    if (wait <= 16)
        return 4;
    return 5;
}

int32_t eventWaitOfItem(int item)
{
    // These values must stay in step with the limits in eventWaitItem.
    static constexpr int32_t kWaits[kEventWaitItems] = {0, 1, 4, 8, 16, 32};
    return item >= 0 && item < kEventWaitItems ? kWaits[item] : -1;
}

TGraphicProgressBarType nextProgressText(TGraphicProgressBarType now)
{
    switch (now)
    {
    case gpbPercent: return gpbPosition;
    case gpbPosition: return gpbPastTime;
    // Closes the cycle, and catches any other value too.
    default: return gpbPercent;
    }
}

SEventPanel eventPanelOf(const TPaintParam &p)
{
    using P = TPaintParamType;
    SEventPanel s;
    s.aspect = p.supports(P::ppAspect);
    s.airMaps = p.SupportAirMaps();
    s.density = p.supports(P::ppDensity);
    s.space = p.supports(P::ppSpace);
    s.effect[0] = p.supports(P::ppEffect1);
    s.effect[1] = p.supports(P::ppEffect2);
    s.effect[2] = p.supports(P::ppEffect3);
    s.pressureCurve = p.supports(P::ppPrsGamma);
    s.presDensity = p.supports(P::ppPrsDensity);
    s.presSize = p.supports(P::ppPrsRadius);
    s.shapeScaleField = p.supports(P::ppShapeImage) && p.UseShapeImage();
    // Never set together with shapeScaleField, as both share the one size value.
    s.radiusField = !s.shapeScaleField && p.supports(P::ppRadius);
    s.minRadius = p.supports(P::ppMinRadius);
    s.airMapEnabled = p.supports(P::ppAirMap) || p.supports(P::ppSmoothEdge);
    s.antiAlias = p.supports(P::ppDigitize);
    s.mode = p.Mode();

    // With neither branch taken, airMap keeps its initial value.
    if (s.airMaps == TPaintAirMapType::pamt2 || s.airMaps == TPaintAirMapType::pamt4)
        s.airMap = p.AirMap();
    else if (p.supports(P::ppSmoothEdge))
        s.airMap = p.SmoothEdge() ? TPaintAirMap::pamCircle : TPaintAirMap::pamFlat;
    s.flat = p.Flat() * 100.0f;
    s.add = p.Add() * 100.0f;
    s.density100 = p.Density() * 100.0f;
    s.size = p.UseShapeImage() ? p.ShapeImageScale() * 100.0f : p.Radius();
    s.minRadius100 = p.MinRadius() * 100.0f;
    // Runs backwards: an aspect of 0.25 becomes 75.
    s.aspect100 = 100.0f - p.Aspect() * 100.0f;
    s.rotation = p.Rotation();
    s.space100 = p.Space() * 100.0f;
    s.effects[0] = p.Effect1();
    s.effects[1] = p.Effect2();
    s.effects[2] = p.Effect3();
    s.prsGamma = p.PrsGamma();
    s.prsDensityDown = p.PrsDensity();
    s.prsRadiusDown = p.PrsRadius();
    s.antiAliasDown = !p.Digitize();
    return s;
}
