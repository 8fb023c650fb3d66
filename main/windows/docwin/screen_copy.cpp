#include "windows/docwin/screen_copy.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kMostScale = 4;

// How many of target's pixels a point takes each way (its whole pixel ratio), 0 where target
// cannot be written here.
int scaleOf(const QImage &target)
{
    if (target.isNull() || !target.isDetached() ||
        (target.format() != QImage::Format_RGB32 &&
         target.format() != QImage::Format_ARGB32_Premultiplied))
        return 0;
    const qreal ratio = target.devicePixelRatio();
    const int scale = int(std::lround(ratio));
    return scale >= 1 && scale <= kMostScale && ratio == qreal(scale) ? scale : 0;
}

// Each rectangle of region cut to bounds (points), with the target's pixels it covers.
template <class F>
void eachPart(const QImage &target, int scale, QPoint offset, const QRegion &region,
              const QRect &bounds, F &&part)
{
    for (const QRect &r : region) {
        const QRect cut = r & bounds;
        if (cut.isEmpty())
            continue;
        const QRect to = QRect((cut.x() + offset.x()) * scale, (cut.y() + offset.y()) * scale,
                               cut.width() * scale, cut.height() * scale) &
                         target.rect();
        if (!to.isEmpty())
            part(to);
    }
}

} // namespace

bool copyRegionOnto(QImage &target, QPoint offset, const QRegion &region, const QImage &source)
{
    const int scale = scaleOf(target);
    if (scale == 0 || source.format() != QImage::Format_RGB32)
        return false;
    uchar *bits = target.bits();
    const qsizetype stride = target.bytesPerLine();
    // Both formats keep a pixel in four bytes, and a painter puts an opaque source's as they are;
    // on a finer screen each point of source takes scale by scale pixels.
    eachPart(target, scale, offset, region, source.rect(), [&](const QRect &to) {
        for (int y = to.top(); y <= to.bottom(); ++y) {
            auto *line = reinterpret_cast<uint32_t *>(bits + y * stride);
            const auto *from =
                reinterpret_cast<const uint32_t *>(source.constScanLine(y / scale - offset.y()));
            if (scale == 1) {
                std::memcpy(line + to.left(), from + (to.left() - offset.x()),
                            size_t(to.width()) * 4);
                continue;
            }
            for (int x = to.left(); x <= to.right(); ++x)
                line[x] = from[x / scale - offset.x()];
        }
    });
    return true;
}

bool fillRegionOnto(QImage &target, QPoint offset, const QRegion &region, QRgb colour)
{
    const int scale = scaleOf(target);
    if (scale == 0)
        return false;
    uchar *bits = target.bits();
    const qsizetype stride = target.bytesPerLine();
    const uint32_t pixel = 0xFF000000u | colour;
    // Every point whose pixels may lie on target.
    const QRect all(-offset, QSize(target.width() / scale + 1, target.height() / scale + 1));
    eachPart(target, scale, offset, region, all, [&](const QRect &to) {
        for (int y = to.top(); y <= to.bottom(); ++y) {
            auto *line = reinterpret_cast<uint32_t *>(bits + y * stride);
            std::fill(line + to.left(), line + to.right() + 1, pixel);
        }
    });
    return true;
}
