// Lines over the view cut to the canvas outline or to a rectangle, with no clip set on a painter.
#include "windows/docwin/clipped_lines.h"

#include "platform/system/paint_threads.h"

#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

bool insideOutline(const QPolygon &outline, int32_t x, int32_t y)
{
    // The winding number of the corner, an edge counted where it crosses the corner's row at or
    // left of the corner; a row through an edge's lower end is not the edge's.
    int64_t winding = 0;
    const qsizetype n = outline.size();
    for (qsizetype i = 0; i < n; ++i) {
        QPoint a = outline[i], b = outline[(i + 1) % n];
        if (a.y() == b.y())
            continue;
        int32_t dir = 1;
        if (a.y() > b.y()) {
            std::swap(a, b);
            dir = -1;
        }
        if (y < a.y() || y >= b.y())
            continue;
        // The edge's x at row y, x0 + (y - y0)(x1 - x0)/(y1 - y0), at or left of x.
        if (int64_t(y - a.y()) * (b.x() - a.x()) <= int64_t(x - a.x()) * (b.y() - a.y()))
            winding += dir;
    }
    return winding != 0;
}

SLineRun lineRun(const QPoint &a, const QPoint &b)
{
    SLineRun run;
    run.shape = eLineShape::line;
    run.points << a << b;
    return run;
}

namespace {

// The pen's colour as a pixel of view's format.
uint32_t pixelOf(const QColor &c)
{
    return 0xFF000000u | (c.rgb() & 0xFFFFFFu);
}

} // namespace

void paintLinesClipped(QImage &view, std::span<const SLineRun> runs, std::span<const QPen> pens,
                       const SViewClip &clip)
{
    if (view.isNull() || runs.empty() || pens.empty() || pens.size() > 254)
        return;
    // Where the pixels put may lie: the lines' bounding rectangle, two pixels wider on every
    // side, inside the clip's.
    QRect bounds;
    for (const SLineRun &run : runs) {
        const qsizetype n = run.shape == eLineShape::line ? std::min<qsizetype>(run.points.size(), 2)
                                                          : run.points.size();
        for (qsizetype i = 0; i < n; ++i)
            bounds |= QRect(run.points[i], QSize(1, 1));
    }
    bounds = bounds.adjusted(-2, -2, 2, 2) & view.rect();
    if (clip.rect)
        bounds &= *clip.rect;
    if (clip.outline)
        bounds &= clip.outline->boundingRect();
    if (bounds.isEmpty())
        return;
    // The mask has the view's size: lines cut at the edges of a smaller one come out otherwise.
    // Its pixels are the number of the pen that painted them last (0 none). Fresh memory reads
    // as zero, and only the pages the lines cross are touched.
    const int32_t width = view.width(), height = view.height();
    const qsizetype stride = (qsizetype(width) + 3) & ~qsizetype(3);
    const std::unique_ptr<uchar, decltype(&std::free)> bytes(
        static_cast<uchar *>(std::calloc(size_t(stride) * size_t(height), 1)), &std::free);
    if (!bytes)
        throw std::bad_alloc();
    // The lines are work Qt spreads over its threads: painted on one of them they are painted
    // there whole, and a shortage in the middle unwinds nothing that still paints.
    paintOnPaintThread([&] {
        QImage mask(bytes.get(), width, height, stride, QImage::Format_Grayscale8);
        if (mask.isNull())
            throw std::bad_alloc();
        QPainter p(&mask);
        if (!p.isActive())
            throw std::bad_alloc();
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.setBrush(Qt::NoBrush);
        for (size_t i = 0; i < pens.size(); ++i) {
            QPen pen = pens[i];
            const int mark = int(i) + 1;
            pen.setColor(QColor(mark, mark, mark));
            p.setPen(pen);
            for (const SLineRun &run : runs) {
                switch (run.shape) {
                case eLineShape::line:
                    if (run.points.size() >= 2)
                        p.drawLine(run.points[0], run.points[1]);
                    break;
                case eLineShape::polyline:
                    p.drawPolyline(run.points);
                    break;
                case eLineShape::polygon:
                    p.drawPolygon(run.points);
                    break;
                }
            }
        }
        p.end();
    });
    // What a pen's mark puts on the view, read before the view is touched.
    uint32_t colours[255] = {};
    for (size_t i = 0; i < pens.size(); ++i)
        colours[i + 1] = pixelOf(pens[i].color());
    const bool direct = view.format() == QImage::Format_ARGB32 ||
                        view.format() == QImage::Format_RGB32 ||
                        view.format() == QImage::Format_ARGB32_Premultiplied;
    // Made the view's own (if shared) before a pixel changes.
    uchar *const bits = view.bits();
    if (!bits)
        throw std::bad_alloc();
    for (int32_t y = bounds.top(); y <= bounds.bottom(); ++y) {
        const uchar *m = bytes.get() + qsizetype(y) * stride;
        uint32_t *row =
            direct ? reinterpret_cast<uint32_t *>(bits + qsizetype(y) * view.bytesPerLine())
                   : nullptr;
        for (int32_t x = bounds.left(); x <= bounds.right(); ++x) {
            const uchar mark = m[x];
            if (!mark || mark > pens.size() || (clip.outline && !insideOutline(*clip.outline, x, y)))
                continue;
            if (row)
                row[x] = colours[mark];
            else
                view.setPixelColor(x, y, pens[mark - 1].color());
        }
    }
}
