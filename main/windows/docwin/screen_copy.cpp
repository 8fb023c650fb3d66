#include "windows/docwin/screen_copy.h"

#include <algorithm>
#include <cstring>

namespace {

bool writable(const QImage &target)
{
    return !target.isNull() && target.isDetached() && target.devicePixelRatio() == 1.0 &&
           (target.format() == QImage::Format_RGB32 ||
            target.format() == QImage::Format_ARGB32_Premultiplied);
}

// Each rectangle of region cut to where both source (bounds, source's coordinates) and target
// have it, with its place on target.
template <class F>
void eachPart(const QImage &target, QPoint offset, const QRegion &region, const QRect &bounds,
              F &&part)
{
    const QRect inTarget = target.rect().translated(-offset);
    for (const QRect &r : region) {
        const QRect cut = r & bounds & inTarget;
        if (!cut.isEmpty())
            part(cut, cut.translated(offset));
    }
}

} // namespace

bool copyRegionOnto(QImage &target, QPoint offset, const QRegion &region, const QImage &source)
{
    if (!writable(target) || source.format() != QImage::Format_RGB32)
        return false;
    uchar *bits = target.bits();
    const qsizetype stride = target.bytesPerLine();
    // Both formats keep a pixel in four bytes, and a painter puts an opaque source's as they are.
    eachPart(target, offset, region, source.rect(), [&](const QRect &from, const QRect &to) {
        const size_t bytes = size_t(from.width()) * 4;
        for (int y = 0; y < from.height(); ++y)
            std::memcpy(bits + (to.y() + y) * stride + to.x() * 4,
                        source.constScanLine(from.y() + y) + from.x() * 4, bytes);
    });
    return true;
}

bool fillRegionOnto(QImage &target, QPoint offset, const QRegion &region, QRgb colour)
{
    if (!writable(target))
        return false;
    uchar *bits = target.bits();
    const qsizetype stride = target.bytesPerLine();
    const uint32_t pixel = 0xFF000000u | colour;
    eachPart(target, offset, region, target.rect().translated(-offset),
             [&](const QRect &, const QRect &to) {
                 for (int y = to.top(); y <= to.bottom(); ++y) {
                     auto *line = reinterpret_cast<uint32_t *>(bits + y * stride);
                     std::fill(line + to.left(), line + to.right() + 1, pixel);
                 }
             });
    return true;
}
