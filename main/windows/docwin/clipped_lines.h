// One-pixel lines over the view (the figure guide, the grid) cut to the canvas outline or to a
// rectangle. Qt's painter keeps its clip in lists and spans, and a dotted pen's pattern, in
// memory it does not check for (a shortage there ends the program on whatever thread paints),
// so these lines are laid out here, pixel by pixel, the pixels those Qt's raster painter paints
// for a one-pixel pen with flat ends, clipped the same way; laying them out takes no memory.
#pragma once

#include <QImage>
#include <QPolygon>
#include <QRect>
#include <QRgb>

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

// A one-pixel pen with flat ends: solid, or dotted (one pixel on, one off, from the first on).
struct SLinePen
{
    QRgb colour = 0xFF000000u; // opaque
    bool dotted = false;
};

// Paints the runs over view (32 bits a pixel), cut to clip, as a painter clipped there paints
// them with the pens (without antialiasing, the pixels replaced): every run in the first pen,
// then every run in the next. Allocates nothing, so memory running short cannot stop it halfway.
void paintLinesClipped(QImage &view, std::span<const SLineRun> runs,
                       std::span<const SLinePen> pens, const SViewClip &clip);
