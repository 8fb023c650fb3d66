/*
 * Checks paintLinesClipped and insideOutline against Qt, with QPainter and QRegion as the
 * reference. For painting, two equal patterned images are made, one painted by a QPainter with the
 * clip set and the other by paintLinesClipped, and the two must match pixel for pixel. Each pair
 * of pen lists therefore has to describe the same pens in the same order. Named cases cover chosen
 * shapes and clips, then 3000 pseudo-random ones vary image size, outline, rectangle and points.
 */
#include "windows/docwin/clipped_lines.h"

#include <QPainter>
#include <QRegion>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

// A background no line colour matches, so that a pixel painted shows.
QImage patterned(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    // The remainder is at most 0xFFFFFE, so white never occurs in the background, and since %
    // binds tighter than | the alpha stays 0xFF. Pixel (1, 0), for example, is 0xFF001EEF.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, 0xFF000000u | uint32_t(x * 7919 + y * 104729) % 0xFFFFFFu);
    return img;
}

// The lines as a painter clipped by Qt paints them.
QImage paintedByClippedPainter(QImage img, const std::vector<SLineRun> &runs,
                               const std::vector<QPen> &pens, const SViewClip &clip)
{
    QPainter p(&img);
    // The outline goes in first because setClipRegion replaces the clip in force. The rectangle
    // then narrows it, so with both set a pixel must lie in both.
    if (clip.outline)
        p.setClipRegion(QRegion(*clip.outline, Qt::WindingFill));
    if (clip.rect)
        p.setClipRect(*clip.rect, clip.outline ? Qt::IntersectClip : Qt::ReplaceClip);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setBrush(Qt::NoBrush);
    // Pens form the outer loop: every run is drawn in the first pen before the second starts, so
    // the dots lie on top even where one run crosses another.
    for (const QPen &pen : pens) {
        p.setPen(pen);
        for (const SLineRun &run : runs) {
            if (run.shape == eLineShape::line)
                p.drawLine(run.points[0], run.points[1]);
            else if (run.shape == eLineShape::polyline)
                p.drawPolyline(run.points);
            else
                p.drawPolygon(run.points);
        }
    }
    // The painter must let go of the image before it is returned, because the painter's own
    // destructor runs only after the return value is made.
    p.end();
    return img;
}

// Pens as the painter had them, and as given to the lines cut here.
struct SPens
{
    // Both lists run in step: entry i of each is the same pen, and painting follows list order.
    std::vector<QPen> painter;
    std::vector<SLinePen> lines;
};

// The guide's pens: white, then black dots over it.
SPens guidePens()
{
    QPen white(Qt::white, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    white.setCosmetic(true);
    QPen black = white;
    black.setColor(Qt::black);
    // Lengths are in pen widths, so this is one pixel on, one off, and the white line beneath
    // shows through the gaps. It matches the true in the second SLinePen.
    black.setDashPattern({1, 1});
    return {{white, black}, {{0xFFFFFFFFu, false}, {0xFF000000u, true}}};
}

// The grid's pen.
SPens gridPens()
{
    // qRgb sets alpha to 0xFF, so the line pen is 0xFF0AC81E, the same opaque colour the QPen has.
    return {{QPen(QColor(10, 200, 30), 1, Qt::SolidLine, Qt::FlatCap)}, {{qRgb(10, 200, 30), false}}};
}

// Pixels where the two images differ, and the first of them.
std::string differences(const QImage &a, const QImage &b)
{
    // n++ is reached only for a pixel that differs, so the position is stored once, for the first
    // in row order. Equal images give an empty string, which the callers test for. Both images
    // must have the same size, as only a's is used for the loops.
    int n = 0;
    std::string first;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y) && n++ == 0)
                first = " first at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    return n ? std::to_string(n) + " pixels differ," + first : std::string();
}

QPolygon rectOutline(int x0, int y0, int x1, int y1)
{
    // The outline is left open, with the last corner joined to the first by whoever uses it.
    // Swapping both pairs of coordinates starts at the opposite corner but keeps the turning
    // sense.
    return QPolygon({QPoint(x0, y0), QPoint(x1, y0), QPoint(x1, y1), QPoint(x0, y1)});
}

TEST(ClippedLines, OutlinesCoverThePixelsTheirRegionsCover)
{
    // The crossed outline's two triangles wind in opposite senses, and a winding fill covers both.
    // A test for a positive count instead of a nonzero one would lose one of them.
    const QPolygon outlines[] = {
        rectOutline(10, 12, 70, 50),
        rectOutline(70, 50, 10, 12), // drawn the other way round
        QPolygon({QPoint(40, -5), QPoint(85, 30), QPoint(50, 75), QPoint(5, 40)}), // turned
        QPolygon({QPoint(40, -5), QPoint(5, 40), QPoint(50, 75), QPoint(85, 30)}), // mirrored
        QPolygon({QPoint(3, 3), QPoint(77, 20), QPoint(14, 61)}),
        QPolygon({QPoint(0, 0), QPoint(60, 60), QPoint(60, 0), QPoint(0, 60)}), // crossed
        QPolygon({QPoint(5, 5), QPoint(50, 5)}),                                // no area
    };
    for (const QPolygon &outline : outlines) {
        const QRegion region(outline, Qt::WindingFill);
        int mismatches = 0;
        // The outlines reach from -5 to 85, so this range also tests points outside on every side,
        // negative coordinates among them.
        for (int y = -10; y < 90; ++y)
            for (int x = -10; x < 90; ++x)
                mismatches += region.contains(QPoint(x, y)) != insideOutline(outline, x, y);
        EXPECT_EQ(mismatches, 0) << outline.boundingRect().x() << "," << outline.point(1).x();
    }
}

// The lines cut by the program paint the very pixels a clipped painter paints, wherever they
// cross the clip's edges, the image's edges or both.
TEST(ClippedLines, PaintThePixelsAClippedPainterPaints)
{
    const QPolygon canvas = rectOutline(20, 15, 150, 110);
    const QPolygon turned({QPoint(80, -20), QPoint(190, 50), QPoint(110, 160), QPoint(0, 90)});
    // The same corners as the turned outline in reverse order, so the area is equal and the
    // winding opposite.
    const QPolygon mirrored({QPoint(80, -20), QPoint(0, 90), QPoint(110, 160), QPoint(190, 50)});
    const QPolygon outside = rectOutline(300, 300, 400, 400);
    struct Case
    {
        const char *name;
        std::vector<SLineRun> runs;
        bool guide;
        // Borrowed from the polygons above, which must outlive the cases; null means no outline
        // clip.
        const QPolygon *outline;
        std::optional<QRect> rect;
        // Whether the reference painter is expected to change any pixel.
        bool draws = true;
    };
    const SLineRun quad{QPolygon({QPoint(10, 10), QPoint(170, 30), QPoint(140, 125), QPoint(30, 90)}),
                        eLineShape::polygon};
    const SLineRun inside{QPolygon({QPoint(30, 30), QPoint(100, 41), QPoint(60, 90)}),
                          eLineShape::polyline};
    const SLineRun beyond{QPolygon({QPoint(-40, 50), QPoint(120, -30), QPoint(230, 150),
                                    QPoint(50, 300)}),
                          eLineShape::polyline};
    // Seventeen separate runs: nine slanted lines starting at x = -7, 16, ... 177 and eight level
    // ones at y = 3, 22, ... 136. The last level one lies below the 130 rows of the image and
    // paints nothing.
    std::vector<SLineRun> grid;
    for (int x = -7; x < 200; x += 23)
        grid.push_back({QPolygon({QPoint(x, -5), QPoint(x + 37, 140)}), eLineShape::line});
    for (int y = 3; y < 140; y += 19)
        grid.push_back({QPolygon({QPoint(-5, y), QPoint(190, y)}), eLineShape::line});
    const SLineRun held{QPolygon({QPoint(60, 40), QPoint(60, 40), QPoint(60, 40), QPoint(60, 40)}),
                        eLineShape::polygon};
    const SLineRun flat{QPolygon({QPoint(30, 40), QPoint(90, 40), QPoint(90, 40), QPoint(30, 40)}),
                        eLineShape::polygon};
    const SLineRun back{QPolygon({QPoint(30, 40), QPoint(90, 70), QPoint(30, 40)}),
                        eLineShape::polyline};
    // Unlike the polygon whose four points coincide, a line with equal ends does paint in the
    // reference, so the shape matters as well as the points.
    const std::vector<SLineRun> dot{lineRun(QPoint(70, 50), QPoint(70, 50))};
    const Case cases[] = {
        {"a point held", {held}, true, &canvas, std::nullopt, false},
        {"a flat band", {flat}, true, &turned, std::nullopt},
        {"a line and back", {back}, true, &canvas, std::nullopt},
        {"a line of no length", dot, false, &canvas, std::nullopt},
        {"quad across the canvas edge", {quad}, true, &canvas, std::nullopt},
        {"quad in a turned view", {quad}, true, &turned, std::nullopt},
        {"quad in a mirrored view", {quad}, true, &mirrored, std::nullopt},
        {"polyline inside", {inside}, true, &canvas, std::nullopt},
        {"polyline past the image", {beyond}, true, &turned, std::nullopt},
        {"polyline without an outline", {beyond}, true, nullptr, std::nullopt},
        {"outline off the image", {quad}, true, &outside, std::nullopt, false},
        {"grid without a clip", grid, false, nullptr, std::nullopt},
        {"grid in the canvas", grid, false, &canvas, std::nullopt},
        {"grid in a rectangle", grid, false, nullptr, QRect(33, 21, 90, 64)},
        {"grid in a turned view and a rectangle", grid, false, &turned, QRect(33, 21, 130, 64)},
        {"grid in a rectangle past the image", grid, false, &canvas, QRect(-20, 50, 400, 400)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SPens pens = c.guide ? guidePens() : gridPens();
        const SViewClip clip{c.outline, c.rect};
        const QImage expected = paintedByClippedPainter(patterned(180, 130), c.runs, pens.painter, clip);
        QImage got = patterned(180, 130);
        paintLinesClipped(got, c.runs, pens.lines, clip);
        EXPECT_EQ(differences(expected, got), "");
        // Without this, a case in which neither side painted anything would pass unnoticed.
        EXPECT_EQ(expected != patterned(180, 130), c.draws) << "drawn";
    }
}

// Many random lines and clips, the same: turns, turns back, points held twice, paths that
// end where they began, lines far past the image.
TEST(ClippedLines, RandomLinesAndClipsPaintAsAClippedPainter)
{
    // The fixed seed makes a failing case number repeatable with the same build. Another standard
    // library may map the generator's numbers to ranges differently and so produce other cases.
    std::mt19937 rng(7);
    const auto r = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
    int differing = 0;
    for (int t = 0; t < 3000; ++t) {
        const int w = r(20, 240), h = r(20, 240);
        QPolygon outline;
        if (r(0, 1)) {
            // The outline is a square: its second side is the first, (ax, ay), turned by 90
            // degrees. With corner (10, 20), side (30, 5) and sign 1 the corners are (10, 20),
            // (40, 25), (35, 55) and (5, 50). Sign -1 puts the square on the other side and
            // reverses the winding.
            const int cx = r(-30, w), cy = r(-30, h), ax = r(-w, w), ay = r(-h, h);
            const int sign = r(0, 1) ? 1 : -1;
            outline = QPolygon({QPoint(cx, cy), QPoint(cx + ax, cy + ay),
                                QPoint(cx + ax - sign * ay, cy + ay + sign * ax),
                                QPoint(cx - sign * ay, cy + sign * ax)});
        }
        std::optional<QRect> rect;
        // One case in three has a rectangle. Its width or height may be 0, an empty clip, which is
        // not the same as having no rectangle.
        if (r(0, 2) == 0)
            rect = QRect(r(-20, w), r(-20, h), r(0, w), r(0, h));
        SLineRun run;
        // A run of shape line can end up with up to seven points here. The reference uses just the
        // first two, so the rest must not affect the result.
        run.shape = eLineShape(r(0, 2));
        const int n = r(2, 6), far = t % 2 ? 300 : 60;
        if (t % 5 == 0) {
            // A band: a rectangle, flat or thin at times.
            const int x0 = r(-far, w + far), y0 = r(-far, h + far);
            // When t is a multiple of 15 the band is at most one pixel wide, and when it is a
            // multiple of 20 it has no height. At multiples of 60 both hold, leaving a point or a
            // tiny level stretch.
            const int x1 = t % 3 ? r(-far, w + far) : x0 + r(-1, 1);
            const int y1 = t % 4 ? r(-far, h + far) : y0;
            run.points << QPoint(x0, y0) << QPoint(x1, y0) << QPoint(x1, y1) << QPoint(x0, y1);
        } else {
            for (int i = 0; i < n; ++i)
                run.points << QPoint(r(-far, w + far), r(-far, h + far));
        }
        // A point held twice, and a path back to where it began.
        if (t % 7 == 0 && run.points.size() > 2)
            run.points[2] = run.points[1];
        // This comes after the repeated point, so a case such as t = 77 can have both. A polygon
        // closed this way gets a closing edge of no length.
        if (t % 11 == 0)
            run.points << run.points[0];
        const SPens pens = run.shape == eLineShape::line ? gridPens() : guidePens();
        const SViewClip clip{outline.isEmpty() ? nullptr : &outline, rect};
        const QImage expected = paintedByClippedPainter(patterned(w, h), {run}, pens.painter, clip);
        QImage got = patterned(w, h);
        paintLinesClipped(got, std::span(&run, 1), pens.lines, clip);
        const std::string d = differences(expected, got);
        // Every differing case is counted, but only the first five are printed with their points,
        // so a broad failure stays readable. The final check on the count still fails for the
        // rest.
        if (!d.empty() && differing++ < 5) {
            std::string pts;
            for (const QPoint &q : run.points)
                pts += " (" + std::to_string(q.x()) + "," + std::to_string(q.y()) + ")";
            ADD_FAILURE() << "case " << t << ": " << d << "; " << w << "x" << h << " shape "
                          << int(run.shape) << pts;
        }
    }
    EXPECT_EQ(differing, 0);
}

} // namespace
