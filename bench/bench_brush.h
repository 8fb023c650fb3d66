// The version-5 round brush the replay benches paint with, set on a headless application's stroke.
#pragma once

#include "document/paper/headless_app.h"
#include "paint/brush/pen_records.h"

#include <cstdint>

inline void setBenchBrush(CHeadlessPaperApp &app, float radius, uint32_t colour = 0xFF1E3C78)
{
    app.stroke.SetDrawColor(colour);
    SPenParam prm;
    initPenParam(prm, radius);
    app.render5.changePenParam(prm);
    SPenRenderAttr attr;
    initPenRenderAttr(attr);
    attr.renderType = kRenderTypeVersion5;
    app.render5.changeRenderAttr(attr, 7);
}
