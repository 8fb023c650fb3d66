// Copies onto the window's own pixels without a painter: no allocation and no thread, so memory
// running short cannot stop one half-way.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRegion>

// Puts the pixels of source in each rectangle of region (source's coordinates) onto target at
// offset from them, the pixels a painter on target clipped to the region draws when it draws
// source there unscaled. Source is 32-bit RGB. Answers false, having written nothing, for a target
// it cannot write that way: other than 32-bit RGB or premultiplied ARGB, a pixel ratio other than
// one, or pixels shared with another image (writing would need a copy of them).
bool copyRegionOnto(QImage &target, QPoint offset, const QRegion &region, const QImage &source);

// Fills each rectangle of region, at offset on target, with the opaque colour, as a painter's
// fillRect clipped to the region does; false, with nothing written, on the same terms.
bool fillRegionOnto(QImage &target, QPoint offset, const QRegion &region, QRgb colour);
