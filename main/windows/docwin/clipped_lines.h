// Lines over the view cut to the canvas outline or to a rectangle, with no clip set on a painter.
// Qt keeps a painter's clip in lists and spans it grows with allocations whose failure it does
// not survive (a shortage there ends the program on whatever thread paints), so the view's
// guides and grid are cut here instead: the lines are painted whole, without a clip, into a mask
// the size of the view, and only the pixels inside the clip are put on the view. The pixels are
// those a painter clipped there paints.
#pragma once

#include <QImage>
#include <QPen>
#include <QPolygon>
#include <QRect>

#include <cstdint>
#include <optional>
#include <span>

// Where lines over the view may paint: inside the image, inside rect and inside outline, each
// where given.
struct SViewClip
{
    const QPolygon *outline = nullptr;
    std::optional<QRect> rect;
};

// Whether pixel (x, y) lies inside outline as a region made of it covers it: its top left
// corner inside by the winding rule, a corner on a left or top edge inside, one on a right or
// bottom edge outside.
bool insideOutline(const QPolygon &outline, int32_t x, int32_t y);

enum class eLineShape
{
    line,     // the first two points
    polyline, // every point in turn
    polygon   // every point in turn and back to the first
};

struct SLineRun
{
    QPolygon points;
    eLineShape shape = eLineShape::polyline;
};

// The line from a to b (its points appended: a list made from a list of values is not checked
// for its memory, and a shortage there would end the program).
SLineRun lineRun(const QPoint &a, const QPoint &b);

// Paints the runs over view, cut to clip, as a painter clipped there paints them: every run in
// the first pen, then every run in the next (at most 254 pens), each pen opaque and without
// antialiasing, the pixels replaced (composition Source). Throws std::bad_alloc when memory is
// short, view untouched; view changes only once every line is painted, and then whole.
void paintLinesClipped(QImage &view, std::span<const SLineRun> runs, std::span<const QPen> pens,
                       const SViewClip &clip);
