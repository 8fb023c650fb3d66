// A headless one-layer document set up for strokes: the main window's stroke and renderers
// installed, the document current for the stroke context, both stroke managers made, and the
// stand-in canvases' counterparts of the same settings.
#pragma once

#include "core/image/canvas.h"
#include "document/paper/layer_data.h"
#include "document/stroke/paper_stroke.h"
#include "document/stroke/stroke_pixel_procs.h"
#include "document/undo/undo_fixtures.h"
#include "paint/brush/pen_records.h"
#include "paint/render/pen_render4.h"
#include "paint/render/pen_render5.h"
#include "paint/render/stroke_context.h"
#include "paint/stroke/stroke.h"
#include "paint/stroke/stroke_placement.h"
#include "paint/stroke/stroke_placement4.h"
#include "support/paper_fakes.h"

#include <array>
#include <cmath>
#include <cstring>
#include <span>
#include <vector>

namespace stroke_test {

// Returns n + 1 points, since both ends are included; n must not be 0, as t would then be 0 / 0.
// With n = 30, point 15 has t = 0.5 and lies at about (48, 40) with pressure 0.6. x runs from 8 to
// 88 and y stays within 20 to 60, so the curve fits the default 96 x 80 paper.
inline std::vector<SStrokeData> sCurve(int n = 30)
{
    std::vector<SStrokeData> pts;
    for (int i = 0; i <= n; ++i) {
        const float t = float(i) / float(n);
        pts.push_back({8 + 80 * t, 40 + 20 * std::sin(t * 6.2831853f), 0.2f + 0.8f * t});
    }
    return pts;
}

// Every pixel of a layer image, and of a plain image.
inline std::vector<uint32_t> layerPixels(const TPaper &paper, int32_t idx = 0)
{
    return undo_test::pixelsOf(*paper.getLayerData(idx)->imageTC);
}
inline std::vector<uint32_t> imagePixels(const TMTC &img)
{
    std::vector<uint32_t> v;
    // Row by row, so pixel (x, y) lands at index y * width + x.
    for (int32_t y = 0; y < img.height(); ++y)
        for (int32_t x = 0; x < img.width(); ++x)
            v.push_back(img.getColor(x, y));
    return v;
}

// Owns the stroke, both renderers and the document, and drives whole strokes through them. The
// constructor can stop early, so a test must check ready before it draws.
struct StrokeDoc
{
    explicit StrokeDoc(sSize size = {96, 80}, int32_t layers = 1)
    {
        SPenParam prm;
        initPenParam(prm, 5);
        render4.changePenParam(prm);
        render5.changePenParam(prm);
        stroke.SetDrawColor(0xFF204080);
        // The null test comes first because paper() dereferences doc.paper. On failure ready stays
        // false and no current window is set.
        if (!doc.paper || !setupHeadlessPaper(paper(), size, 0xFFFFFF, layers))
            return;
        setCurrentDrawWindow(&doc.owner);
        startPaintModeQZ5(paper());
        SStrokeParam sp;
        sp.smooth = 0;
        sp.interpolateType = eInterpolateType::iptLinear;
        paper().strokeMngr5()->setParam(sp);
        ready = true;
    }
    ~StrokeDoc()
    {
        // The window belongs to doc, which is destroyed after this body, so the global pointer is
        // cleared while its target still exists.
        setCurrentDrawWindow(nullptr);
        initStrokePixelProcs();
    }
    // The renderers and hooks hold the address of this object's stroke; a copied rig would still
    // point at the original's.
    StrokeDoc(const StrokeDoc &) = delete;
    StrokeDoc &operator=(const StrokeDoc &) = delete;

    TPaper &paper() { return *doc.paper; }
    TFlowImage &flow() { return doc.flow(); }

    // effects: the three effects of the mode (the watercolour's), 0 each when not given.
    void setRenderMode(ePenRenderMode mode, uint8_t type = 0,
                       std::array<uint16_t, 3> effects = {})
    {
        SPenRenderAttr attr;
        initPenRenderAttr(attr);
        attr.renderMode = mode;
        attr.renderType = type;
        for (int k = 0; k < 3; ++k)
            penRenderAttrSetEffect(attr, k, effects[size_t(k)]);
        // Both renderers get the same attributes, so stroke4 and stroke5 can be run under one mode
        // without setting it again.
        render5.changeRenderAttr(attr, 7);
        render4.changeRenderAttr(attr, 7);
    }

    // The whole level-5 (or 4) sequence as the document window drives it.
    bool stroke5(std::span<const SStrokeData> pts, bool undo = true)
    {
        // pts must not be empty, as its first point is read unchecked. A refused begin returns at
        // once, with no add or end.
        if (!eventStrokeBegin5(paper(), flow(), stroke, pts[0].x, pts[0].y, pts[0].p, undo))
            return false;
        for (const SStrokeData &sd : pts.subspan(1))
            eventStrokeAdd5(paper(), flow(), stroke, sd.x, sd.y, sd.p, &doc.owner, undo);
        // The last point is sent again with pressure 0 before the end. The 31 points of sCurve()
        // thus give one begin, 31 adds and one end; a single point still gets one add.
        eventStrokeAdd5(paper(), flow(), stroke, pts.back().x, pts.back().y, 0, &doc.owner, undo);
        sBox box;
        return eventStrokeEnd5(paper(), flow(), stroke, &doc.owner, box, undo);
    }
    // Unlike stroke5, no closing add at pressure 0: 31 points give 30 adds.
    bool stroke4(std::span<const SStrokeData> pts, bool undo = true)
    {
        if (!eventStrokeBegin4(paper(), flow(), stroke, pts[0].x, pts[0].y, pts[0].p, undo))
            return false;
        for (const SStrokeData &sd : pts.subspan(1))
            eventStrokeAdd4(paper(), flow(), stroke, sd.x, sd.y, sd.p, &doc.owner, undo);
        sBox box;
        return eventStrokeEnd4(paper(), flow(), stroke, &doc.owner, box, undo);
    }
    bool stroke12(std::span<const SStrokeData> pts, bool undo = true)
    {
        if (!eventStrokeBegin(paper(), flow(), stroke, pts[0].x, pts[0].y, pts[0].p, undo))
            return false;
        for (const SStrokeData &sd : pts.subspan(1))
            EventStrokeAdd(paper(), flow(), stroke, sd.x, sd.y, sd.p, &doc.owner, undo);
        sBox box;
        return EventStrokeEnd(paper(), flow(), stroke, &doc.owner, box, undo);
    }

    // Member order matters: the undo limit and hooks are in place before doc is built and outlive
    // it, and stroke precedes the renderers that take its address.
    undo_test::ScopedUndoMax undoMax{100};
    TStroke stroke{5};
    CPenRender render4{&stroke};
    CPenRender5 render5{&stroke};
    ScopedPaperAppHooks hooks{&stroke, &render4, &render5, nullptr, nullptr};
    HeadlessDocument doc;
    bool ready = false;
};

} // namespace stroke_test
