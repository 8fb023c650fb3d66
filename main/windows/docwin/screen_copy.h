// Copies onto the window's own pixels without a painter: no allocation and no thread, so memory
// running short cannot stop one half-way.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRegion>

// Puts the pixels of source in each rectangle of region (source's coordinates) onto target at
// offset from them, the pixels a painter on target clipped to the region draws when it draws
// source there at its size in points (offset and region in points too). Source is 32-bit RGB.
// Answers false, having written nothing, for a target it cannot write that way: other than 32-bit
// RGB or premultiplied ARGB, a pixel ratio that is not whole (up to four), or pixels shared with
// another image (writing would need a copy of them).
bool copyRegionOnto(QImage &target, QPoint offset, const QRegion &region, const QImage &source);

// Fills each rectangle of region, placed on target as above, with the opaque colour, as a painter's
// fillRect clipped to the region does; false, with nothing written, on the same terms.
bool fillRegionOnto(QImage &target, QPoint offset, const QRegion &region, QRgb colour);
