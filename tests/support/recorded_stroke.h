// One recorded stroke driven as the document window drives it: begin, the further points, end, each
// through the paint level's own recording entry (undo on).
#pragma once

#include "document/paper/paper.h"
#include "document/stroke/paper_stroke.h"
#include "paint/stroke/stroke.h"

#include <functional>

namespace recorded_stroke {

// point(i, x, y, p) gives the i-th of n points; false when the stroke could not begin or end.
inline bool draw(TPaper &paper, TFlowImage &flow, TStroke &st, ePaintLevel level, int n,
                 const std::function<void(int, float &, float &, float &)> &point)
{
    float x, y, p;
    point(0, x, y, p);
    bool ok;
    if (level == ePaintLevel::PAINT_LEVEL_qZ5)
        ok = eventStrokeBegin5(paper, flow, st, x, y, p, true);
    else if (level == ePaintLevel::PAINT_LEVEL_qZ4)
        ok = eventStrokeBegin4(paper, flow, st, x, y, p, true);
    else
        ok = eventStrokeBegin(paper, flow, st, x, y, p, true);
    if (!ok)
        return false;
    for (int i = 1; i < n; ++i) {
        point(i, x, y, p);
        if (level == ePaintLevel::PAINT_LEVEL_qZ5)
            eventStrokeAdd5(paper, flow, st, x, y, p, paper.owner(), true);
        else if (level == ePaintLevel::PAINT_LEVEL_qZ4)
            eventStrokeAdd4(paper, flow, st, x, y, p, paper.owner(), true);
        else
            EventStrokeAdd(paper, flow, st, x, y, p, paper.owner(), true);
    }
    sBox box;
    if (level == ePaintLevel::PAINT_LEVEL_qZ5)
        return eventStrokeEnd5(paper, flow, st, paper.owner(), box, true);
    if (level == ePaintLevel::PAINT_LEVEL_qZ4)
        return eventStrokeEnd4(paper, flow, st, paper.owner(), box, true);
    return EventStrokeEnd(paper, flow, st, paper.owner(), box, true);
}

} // namespace recorded_stroke
