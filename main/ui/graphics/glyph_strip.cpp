/*
 * Draws the built-in icons with QPainter and packs them into one tall 24-bit BMP, the form
 * TqZGlyphManager reads. builtinGlyphStrip draws each glyph in enum order, encodeGlyphStrip stacks
 * the pictures, and the result is kept for later calls. Within a glyph the painter's pen and brush
 * are shared state: several helpers leave them changed, so the order of the drawing calls matters.
 * Colours serve as data here, since green later selects the mix of paper and ink and red carries
 * the coverage.
 */
#include "ui/graphics/glyph_strip.h"

#include "core/image/dib_core.h"
#include "platform/system/paint_threads.h"

#include <QPainter>
#include <QPainterPath>

#include <cstring>

namespace {

using G = TqZGlyphType;

// With green at 0, strokes in this colour take the full ink colour of a state when tinted.
const QColor kInk(0, 0, 0);
// Green 150 leaves 105 of 255 for the ink, so filled areas come out as a tint between paper and
// ink.
const QColor kFill(150, 150, 150);

// The engine generation as a small seven-segment digit in the bottom-right corner.
void badge(QPainter &p, char digit)
{
    // Segments a..g of a digit 4 wide and 6 high at (19, 17).
    static const char *const segments[] = {"abcdef", "bc", "abged", "abgcd", "fgbc", "afgcd"};
    // Digits other than 1 and 4 are drawn as a 5.
    const char *on = digit == '1' ? segments[1] : digit == '4' ? segments[4] : segments[5];
    const QPointF o(19, 17);
    auto seg = [&](char s) {
        switch (s) {
        case 'a':
            return QLineF(o + QPointF(0, 0), o + QPointF(4, 0));
        case 'b':
            return QLineF(o + QPointF(4, 0), o + QPointF(4, 3));
        case 'c':
            return QLineF(o + QPointF(4, 3), o + QPointF(4, 6));
        case 'd':
            return QLineF(o + QPointF(0, 6), o + QPointF(4, 6));
        case 'e':
            return QLineF(o + QPointF(0, 3), o + QPointF(0, 6));
        case 'f':
            return QLineF(o + QPointF(0, 0), o + QPointF(0, 3));
        // This branch stands for g, the middle bar.
        default:
            return QLineF(o + QPointF(0, 3), o + QPointF(4, 3));
        }
    };
    // Saved and restored so that the thinner badge pen does not reach strokes drawn afterwards.
    p.save();
    p.setPen(QPen(kInk, 1.2));
    for (const char *s = on; *s; ++s)
        p.drawLine(seg(*s));
    p.restore();
}

// The line from (7, 14) to (10, 17) parts the tip from the shaft. The grey brush stays set on
// return, as in the other filled shapes below.
void pencil(QPainter &p)
{
    QPolygonF body({{5, 19}, {7, 14}, {16, 5}, {19, 8}, {10, 17}});
    p.setBrush(kFill);
    p.drawPolygon(body);
    p.drawLine(QPointF(7, 14), QPointF(10, 17));
}

void eraser(QPainter &p)
{
    p.setBrush(kFill);
    p.drawPolygon(QPolygonF({{4, 15}, {13, 6}, {19, 12}, {10, 21}}));
    // Both ends lie on the long edges of the body, so the band runs parallel to its short sides.
    p.drawLine(QPointF(8, 11), QPointF(14, 17));
}

void brush(QPainter &p)
{
    p.drawLine(QPointF(18, 4), QPointF(10, 12));
    QPainterPath tip;
    // The tip starts where the handle ends, at (10, 12); closeSubpath draws the last side back to
    // it from (12, 14).
    tip.moveTo(10, 12);
    tip.cubicTo(6, 13, 6, 17, 4, 20);
    tip.cubicTo(8, 19, 12, 18, 12, 14);
    tip.closeSubpath();
    p.setBrush(kFill);
    p.drawPath(tip);
}

void airbrush(QPainter &p)
{
    p.setBrush(kFill);
    p.drawRect(QRectF(10, 8, 9, 5));
    p.drawLine(QPointF(14, 13), QPointF(14, 19));
    // The spray dots keep to x 3 to 7, clear of the body that begins at x 10.
    for (const QPointF &d :
         {QPointF(4, 7), QPointF(6, 10), QPointF(3, 12), QPointF(7, 14), QPointF(4, 16)})
        p.drawEllipse(d, 0.8, 0.8);
}

void drop(QPainter &p)
{
    QPainterPath path;
    path.moveTo(11, 3);
    path.cubicTo(15, 9, 18, 12, 18, 15);
    path.cubicTo(18, 22, 4, 22, 4, 15);
    // The last curve returns to the starting point, so the outline is closed without closeSubpath.
    // The control points at y 22 pull the bottom down to about y 20.
    path.cubicTo(4, 12, 7, 9, 11, 3);
    p.setBrush(kFill);
    p.drawPath(path);
}

void finger(QPainter &p)
{
    p.setBrush(kFill);
    p.drawRoundedRect(QRectF(7, 3, 8, 18), 4, 4);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so 180 *
    // 16 from 0 is the upper half of the ellipse.
    p.drawArc(QRectF(8.5, 4, 5, 5), 0, 180 * 16);
}

void spread(QPainter &p)
{
    // Four strokes fan out from (11, 20); the outer two end at y 8 and the inner two at y 4, which
    // rounds the fan.
    for (int i = 0; i < 4; ++i)
        p.drawLine(QPointF(11, 20), QPointF(3 + i * 5, 4 + (i == 0 || i == 3 ? 4 : 0)));
}

// The head's brush is the sole difference between the burn glyphs, in ink, and the dodge glyphs,
// in grey.
void lollipop(QPainter &p, bool filled)
{
    p.setBrush(filled ? QBrush(kInk) : QBrush(kFill));
    p.drawEllipse(QPointF(9, 8), 5, 5);
    p.drawLine(QPointF(12, 12), QPointF(19, 20));
}

void bucket(QPainter &p)
{
    p.setBrush(kFill);
    p.drawPolygon(QPolygonF({{4, 10}, {12, 4}, {19, 11}, {11, 18}}));
    p.drawEllipse(QPointF(19, 18), 2, 2.5);
}

// Changes the painter for good, so solid parts of a glyph have to be drawn before this call. Dash
// lengths count in pen widths: 2 with the 1.5 pen is 3 pixels. The brush is cleared so that a
// selection outline does not fill its inside.
void dashed(QPainter &p)
{
    QPen pen = p.pen();
    pen.setDashPattern({2, 2});
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
}

void magnifier(QPainter &p)
{
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(10, 10), 6, 6);
    QPen thick = p.pen();
    thick.setWidthF(3);
    // The 3 pixel pen is for the handle alone; after the restore, the signs that the zoom glyphs
    // put inside the lens use the normal pen.
    p.save();
    p.setPen(thick);
    p.drawLine(QPointF(15, 15), QPointF(20, 20));
    p.restore();
}

// Leaves the ink brush set, so a closed shape drawn next would be filled unless the brush is
// cleared first.
void fourArrows(QPainter &p)
{
    p.drawLine(QPointF(12, 3), QPointF(12, 21));
    p.drawLine(QPointF(3, 12), QPointF(21, 12));
    p.setBrush(kInk);
    p.drawPolygon(QPolygonF({{12, 2}, {9, 6}, {15, 6}}));
    p.drawPolygon(QPolygonF({{12, 22}, {9, 18}, {15, 18}}));
    p.drawPolygon(QPolygonF({{2, 12}, {6, 9}, {6, 15}}));
    p.drawPolygon(QPolygonF({{22, 12}, {18, 9}, {18, 15}}));
}

void letterA(QPainter &p)
{
    p.drawLine(QPointF(5, 20), QPointF(12, 4));
    p.drawLine(QPointF(12, 4), QPointF(19, 20));
    p.drawLine(QPointF(8, 14), QPointF(16, 14));
}

void squareOf(QPainter &p, const QBrush &b)
{
    p.setBrush(b);
    p.drawRect(QRectF(4, 4, 16, 16));
}

// Runs from 3 to 21 so that the stroke sticks out past the corners of the 4 to 20 square.
void crossOut(QPainter &p)
{
    p.drawLine(QPointF(3, 21), QPointF(21, 3));
}

// The gradient is fixed in picture coordinates from x 4 to x 20, the extent of the square it
// fills. Its white end is opaque, so it becomes the paper colour when tinted and does not turn
// transparent.
QBrush rampBrush()
{
    QLinearGradient g(4, 0, 20, 0);
    g.setColorAt(0, kInk);
    g.setColorAt(1, QColor(255, 255, 255));
    return QBrush(g);
}

void dots(QPainter &p)
{
    p.save();
    p.setBrush(kInk);
    // Both loops take 7, 12 and 17, giving nine dots centred in the square.
    for (int y = 7; y <= 17; y += 5)
        for (int x = 7; x <= 17; x += 5)
            p.drawEllipse(QPointF(x, y), 1.2, 1.2);
    p.restore();
}

// dir should be about one unit long, since it scales the head. The base lies 4 behind the tip and
// is 5 wide: tip (20, 18) with dir (1, 0) has its corners at (16, 20.5) and (16, 15.5).
void arrowHead(QPainter &p, QPointF tip, QPointF dir)
{
    const QPointF n(-dir.y(), dir.x());
    p.save();
    p.setBrush(kInk);
    p.drawPolygon(QPolygonF({tip, tip - dir * 4 + n * 2.5, tip - dir * 4 - n * 2.5}));
    p.restore();
}

// The two strokes form one straight diagonal in the upper right, leaving the lower left for the
// circle that shows density or radius.
void penMark(QPainter &p)
{
    p.drawLine(QPointF(14, 10), QPointF(21, 3));
    p.drawLine(QPointF(14, 10), QPointF(12, 12));
}

// Expects the painter as drawGlyphPicture prepares it: the ink pen at 1.5 and no brush. There is
// no default case, so a glyph without a case leaves its picture fully transparent. Each call
// starts with a new painter, which is why brush and pen changes need not be undone at the end of a
// case.
void drawGlyph(QPainter &p, G g)
{
    switch (g) {
    case G::qgPencil5:
        pencil(p), badge(p, '5');
        break;
    case G::qgPencil4:
        pencil(p), badge(p, '4');
        break;
    case G::qgPencil1:
        pencil(p), badge(p, '1');
        break;
    case G::qgEraser5:
        eraser(p), badge(p, '5');
        break;
    case G::qgSeedEraser:
        // The ink dot sits in the free upper right corner and takes the place of a badge.
        eraser(p), p.setBrush(kInk), p.drawEllipse(QPointF(19, 5), 2, 2);
        break;
    case G::qgEraser4:
        eraser(p), badge(p, '4');
        break;
    case G::qgEraser1:
        eraser(p), badge(p, '1');
        break;
    case G::qgWaterColor5:
        brush(p), badge(p, '5');
        break;
    case G::qgWaterColor4:
        brush(p), badge(p, '4');
        break;
    case G::qgWaterColor1:
        brush(p), badge(p, '1');
        break;
    case G::qgAirBrush5:
        airbrush(p), badge(p, '5');
        break;
    case G::qgAirBrush4:
        airbrush(p), badge(p, '4');
        break;
    case G::qgAirBrush1:
        airbrush(p), badge(p, '1');
        break;
    case G::qgBlur4:
        drop(p), badge(p, '4');
        break;
    case G::qgBlur1:
        drop(p), badge(p, '1');
        break;
    case G::qgFingertip4:
        finger(p), badge(p, '4');
        break;
    case G::qgFingertip1:
        finger(p), badge(p, '1');
        break;
    case G::qgSpread4:
        spread(p), badge(p, '4');
        break;
    case G::qgBurn4:
        lollipop(p, true), badge(p, '4');
        break;
    case G::qgBurn1:
        lollipop(p, true), badge(p, '1');
        break;
    case G::qgDodge4:
        lollipop(p, false), badge(p, '4');
        break;
    case G::qgDodge1:
        lollipop(p, false), badge(p, '1');
        break;
    // The braces give the path its own scope; without them later case labels would jump over its
    // initialisation, which C++ forbids.
    case G::qgDrawLocus: {
        QPainterPath w;
        w.moveTo(3, 16);
        w.cubicTo(8, 2, 12, 24, 21, 7);
        p.drawPath(w);
        break;
    }
    case G::qgDrawLine:
        p.drawLine(QPointF(4, 20), QPointF(20, 4));
        break;
    case G::qgDrawCurve: {
        QPainterPath c;
        c.moveTo(3, 20);
        c.quadTo(6, 2, 21, 6);
        p.drawPath(c);
        break;
    }
    case G::qgDrawMultiLine:
        p.drawPolyline(QPolygonF({{3, 19}, {8, 6}, {15, 16}, {21, 5}}));
        break;
    case G::qgDrawRectangle:
        p.drawRect(QRectF(4, 6, 16, 12));
        break;
    case G::qgDrawEllipse:
        p.drawEllipse(QPointF(12, 12), 8, 6);
        break;
    case G::qgDrawPolygon:
        p.drawPolygon(QPolygonF({{12, 3}, {21, 10}, {17, 20}, {7, 20}, {3, 10}}));
        break;
    // The filled shapes repeat the geometry of their outlined counterparts and add just the grey
    // brush.
    case G::qgFillRectangle:
        p.setBrush(kFill), p.drawRect(QRectF(4, 6, 16, 12));
        break;
    case G::qgFillEllipse:
        p.setBrush(kFill), p.drawEllipse(QPointF(12, 12), 8, 6);
        break;
    case G::qgFillPolygon:
        p.setBrush(kFill);
        p.drawPolygon(QPolygonF({{12, 3}, {21, 10}, {17, 20}, {7, 20}, {3, 10}}));
        break;
    case G::qgFillLasso: {
        QPainterPath l;
        l.moveTo(5, 8);
        l.cubicTo(10, 1, 22, 6, 19, 13);
        // This curve ends at the starting point (5, 8), so the loop needs no closing call.
        l.cubicTo(17, 20, 6, 22, 5, 8);
        p.setBrush(kFill);
        p.drawPath(l);
        break;
    }
    case G::qgSeedFill:
        bucket(p);
        break;
    case G::qgGradient:
        squareOf(p, rampBrush());
        break;
    case G::qgSelectRectangle:
        // Here dashed comes first because the whole glyph is to be dashed.
        dashed(p), p.drawRect(QRectF(4, 6, 16, 12));
        break;
    case G::qgSelectEllipse:
        dashed(p), p.drawEllipse(QPointF(12, 12), 8, 6);
        break;
    case G::qgSelectPolygon:
        dashed(p);
        p.drawPolygon(QPolygonF({{12, 3}, {21, 10}, {17, 20}, {7, 20}, {3, 10}}));
        break;
    case G::qgSelectLasso: {
        dashed(p);
        QPainterPath l;
        l.moveTo(5, 8);
        l.cubicTo(10, 1, 22, 6, 19, 13);
        l.cubicTo(17, 20, 6, 22, 5, 8);
        p.drawPath(l);
        break;
    }
    case G::qgMagicWand:
        p.drawLine(QPointF(4, 20), QPointF(14, 10));
        p.drawLine(QPointF(17, 3), QPointF(17, 11));
        p.drawLine(QPointF(13, 7), QPointF(21, 7));
        break;
    case G::qgMoveLayer:
        fourArrows(p);
        break;
    case G::qgMoveLayerWithSelection:
        fourArrows(p);
        // Called after the arrows so that they stay solid. It also drops the ink brush fourArrows
        // left behind, which would otherwise fill the large rectangle and hide the arrows.
        dashed(p);
        p.drawRect(QRectF(2, 2, 20, 20));
        break;
    case G::qgFillText:
        letterA(p);
        break;
    case G::qgSelectText:
        letterA(p), dashed(p), p.drawRect(QRectF(2, 2, 20, 20));
        break;
    case G::qgCrop:
        p.drawPolyline(QPolygonF({{7, 2}, {7, 17}, {22, 17}}));
        p.drawPolyline(QPolygonF({{2, 7}, {17, 7}, {17, 22}}));
        break;
    case G::qgSpuit:
        p.setBrush(kFill);
        p.drawPolygon(QPolygonF({{4, 20}, {5, 16}, {13, 8}, {16, 11}, {8, 19}}));
        p.setBrush(kInk);
        p.drawEllipse(QPointF(17, 7), 3, 3);
        break;
    case G::qgGrabber:
        p.setBrush(kFill);
        p.drawRoundedRect(QRectF(6, 11, 12, 10), 3, 3);
        // x takes 7, 10, 13 and 16, giving four fingers that rise from the top edge of the palm at
        // y 11.
        for (int x = 7; x <= 16; x += 3)
            p.drawLine(QPointF(x + 0.5, 11), QPointF(x + 0.5, 5));
        break;
    case G::qgDegree:
        // The arc runs anticlockwise from 30 to 310 degrees, leaving a gap of 80 degrees on the
        // right. The arrow tip sits at its 30 degree end, which works out at about (18.9, 8).
        p.drawArc(QRectF(4, 4, 16, 16), 30 * 16, 280 * 16);
        arrowHead(p, QPointF(19, 8), QPointF(0.5, -0.87));
        break;
    case G::qgZoom:
        magnifier(p);
        break;
    case G::qgDensity:
        p.drawEllipse(QPointF(12, 12), 8, 8);
        p.setBrush(kInk);
        // Starting at twelve o'clock and turning 180 degrees anticlockwise, the pie blackens the
        // left half; qgInvert starts at -90 and blackens the right.
        p.drawPie(QRectF(4, 4, 16, 16), 90 * 16, 180 * 16);
        break;
    case G::qgCreate:
        p.drawRect(QRectF(5, 3, 12, 17));
        p.drawLine(QPointF(17, 15), QPointF(17, 23));
        p.drawLine(QPointF(13, 19), QPointF(21, 19));
        break;
    case G::qgDelete:
        p.drawRect(QRectF(6, 7, 12, 14));
        p.drawLine(QPointF(4, 6), QPointF(20, 6));
        p.drawLine(QPointF(10, 10), QPointF(10, 18));
        p.drawLine(QPointF(14, 10), QPointF(14, 18));
        break;
    case G::qgSave:
        p.drawRect(QRectF(4, 4, 16, 16));
        // Set after the outer frame, so the frame stays empty and just the two inner panels are
        // grey.
        p.setBrush(kFill);
        p.drawRect(QRectF(8, 4, 8, 6));
        p.drawRect(QRectF(7, 13, 10, 7));
        break;
    case G::qgAntiAlias:
        p.drawPolyline(QPolygonF({{3, 20}, {3, 16}, {7, 16}, {7, 12}, {11, 12}, {11, 8}}));
        p.drawLine(QPointF(12, 20), QPointF(21, 6));
        break;
    case G::qgBrushSpace:
        p.setBrush(kFill);
        // The centres are 7 apart and the radius is 3, which leaves 1 pixel between neighbouring
        // dots before the outline's width.
        for (int x = 5; x <= 19; x += 7)
            p.drawEllipse(QPointF(x, 12), 3, 3);
        break;
    case G::qgPrsDensity:
        penMark(p);
        p.setBrush(kInk);
        p.drawPie(QRectF(2, 10, 11, 11), 90 * 16, 180 * 16);
        // Without clearing the ink brush, the full circle drawn next would blacken the half left
        // open by the pie.
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(2, 10, 11, 11));
        break;
    case G::qgPrsRadius:
        penMark(p);
        p.drawEllipse(QPointF(7, 16), 2, 2);
        p.drawEllipse(QPointF(7, 16), 5.5, 5.5);
        break;
    case G::qgNibRadius:
        p.drawEllipse(QPointF(12, 12), 8, 8);
        p.drawLine(QPointF(12, 12), QPointF(20, 12));
        break;
    case G::qgNibMinRadius:
        p.drawEllipse(QPointF(12, 12), 8, 8);
        // The outer circle is already drawn with no brush, so just the inner one is grey.
        p.setBrush(kFill);
        p.drawEllipse(QPointF(12, 12), 3.5, 3.5);
        break;
    // The gradient and tone glyphs share a scheme: an empty crossed square for none, the pattern
    // alone for use, and the crossed pattern for unuse.
    case G::qgGradNone:
        squareOf(p, Qt::NoBrush), crossOut(p);
        break;
    case G::qgGradUse:
        squareOf(p, rampBrush());
        break;
    case G::qgGradUnUse:
        squareOf(p, rampBrush()), crossOut(p);
        break;
    case G::qgToneNone:
        squareOf(p, Qt::NoBrush), crossOut(p), p.drawEllipse(QPointF(12, 12), 2, 2);
        break;
    case G::qgToneUse:
        squareOf(p, Qt::NoBrush), dots(p);
        break;
    case G::qgToneUnUse:
        squareOf(p, Qt::NoBrush), dots(p), crossOut(p);
        break;
    case G::qgGradLinear:
        p.setBrush(rampBrush());
        p.drawRect(QRectF(4, 4, 16, 9));
        // The line stops at x 17, inside the head that spans 16 to 20, so its round cap does not
        // show beyond the tip.
        p.drawLine(QPointF(4, 18), QPointF(17, 18));
        arrowHead(p, QPointF(20, 18), QPointF(1, 0));
        break;
    case G::qgGradRadial:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawEllipse(QPointF(12, 12), 5, 5);
        p.setBrush(kInk);
        p.drawEllipse(QPointF(12, 12), 1.5, 1.5);
        break;
    case G::qgGradCircular:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 12), QPointF(21, 12));
        p.drawArc(QRectF(7, 7, 10, 10), 0, 270 * 16);
        break;
    case G::qgGradReturn:
        p.drawPolyline(QPolygonF({{2, 18}, {7, 6}, {12, 18}, {17, 6}, {22, 18}}));
        break;
    case G::qgGradRepeat:
        // Each tooth drops straight down, at x 8, 14 and 20, whereas qgGradReturn slopes both
        // ways.
        p.drawPolyline(QPolygonF({{2, 18}, {8, 6}, {8, 18}, {14, 6}, {14, 18}, {20, 6}, {20, 18}}));
        break;
    case G::qgGradInfinity: {
        QPainterPath inf;
        // Starts and ends at the crossing point (12, 12): the right loop first, then the left one
        // with its control points mirrored about x 12.
        inf.moveTo(12, 12);
        inf.cubicTo(16, 5, 22, 8, 21, 12);
        inf.cubicTo(20, 17, 16, 18, 12, 12);
        inf.cubicTo(8, 5, 2, 8, 3, 12);
        inf.cubicTo(4, 17, 8, 18, 12, 12);
        p.drawPath(inf);
        break;
    }
    case G::qgGradRemind:
        p.drawLine(QPointF(3, 12), QPointF(18, 12));
        arrowHead(p, QPointF(19, 12), QPointF(1, 0));
        p.drawLine(QPointF(21, 5), QPointF(21, 19));
        break;
    case G::qgZoomIn:
        magnifier(p);
        p.drawLine(QPointF(7, 10), QPointF(13, 10));
        p.drawLine(QPointF(10, 7), QPointF(10, 13));
        break;
    case G::qgZoomOut:
        magnifier(p), p.drawLine(QPointF(7, 10), QPointF(13, 10));
        break;
    case G::qgDisplayGrid:
        // The grid lines fall at 4, 9.33, 14.67 and 20; dividing by 3.0 keeps the fractions that
        // integer division would lose.
        for (int i = 0; i < 4; ++i) {
            p.drawLine(QPointF(4 + i * 16 / 3.0, 4), QPointF(4 + i * 16 / 3.0, 20));
            p.drawLine(QPointF(4, 4 + i * 16 / 3.0), QPointF(20, 4 + i * 16 / 3.0));
        }
        break;
    case G::qgColSampAreaS:
        p.setBrush(kFill), p.drawRect(QRectF(8, 8, 8, 8));
        break;
    case G::qgColSampCircleA:
        p.setBrush(kFill), p.drawEllipse(QPointF(12, 12), 8, 8);
        break;
    case G::qgColSampCircleS:
        p.setBrush(kFill), p.drawEllipse(QPointF(12, 12), 4, 4);
        break;
    case G::qgColSampSlider:
        p.drawLine(QPointF(3, 12), QPointF(21, 12));
        p.setBrush(kFill);
        p.drawRect(QRectF(10, 7, 4, 10));
        break;
    case G::qgFlat:
        p.drawPolyline(QPolygonF({{3, 20}, {7, 6}, {17, 6}, {21, 20}}));
        break;
    case G::qgAdd:
        // The peak is held down at y 10 to leave room for the plus sign above it.
        p.drawPolyline(QPolygonF({{3, 20}, {12, 10}, {21, 20}}));
        p.drawLine(QPointF(12, 2), QPointF(12, 8));
        p.drawLine(QPointF(9, 5), QPointF(15, 5));
        break;
    case G::qgOffsetX:
        // The line covers x 4 to 20 while the heads reach from 18 to 22 and from 6 to 2, so they
        // hide its ends.
        p.drawLine(QPointF(4, 12), QPointF(20, 12));
        arrowHead(p, QPointF(22, 12), QPointF(1, 0));
        arrowHead(p, QPointF(2, 12), QPointF(-1, 0));
        break;
    case G::qgOffsetY:
        p.drawLine(QPointF(12, 4), QPointF(12, 20));
        arrowHead(p, QPointF(12, 22), QPointF(0, 1));
        arrowHead(p, QPointF(12, 2), QPointF(0, -1));
        break;
    case G::qgInvert:
        p.drawEllipse(QPointF(12, 12), 8, 8);
        p.setBrush(kInk);
        p.drawPie(QRectF(4, 4, 16, 16), -90 * 16, 180 * 16);
        break;
    case G::qgProtectAlpha:
        p.drawRect(QRectF(3, 3, 14, 14));
        // fillRect ignores the pen, so these two diagonal cells of the 14 pixel square get no
        // outline of their own.
        p.fillRect(QRectF(3, 3, 7, 7), kFill);
        p.fillRect(QRectF(10, 10, 7, 7), kFill);
        p.setBrush(kInk);
        p.drawRect(QRectF(14, 15, 7, 6));
        p.setBrush(Qt::NoBrush);
        // The shackle is the upper half of this ellipse and ends at y 14.5, where the stroke's
        // width joins it to the lock body at y 15.
        p.drawArc(QRectF(15, 11, 5, 7), 0, 180 * 16);
        break;
    case G::qgExtend:
        p.drawRect(QRectF(8, 8, 8, 8));
        p.drawLine(QPointF(8, 8), QPointF(3, 3));
        p.drawLine(QPointF(16, 16), QPointF(21, 21));
        arrowHead(p, QPointF(2, 2), QPointF(-0.7, -0.7));
        arrowHead(p, QPointF(22, 22), QPointF(0.7, 0.7));
        break;
    case G::qgPlay:
        p.setBrush(kInk), p.drawPolygon(QPolygonF({{7, 4}, {19, 12}, {7, 20}}));
        break;
    case G::qgPause:
        p.setBrush(kInk);
        p.drawRect(QRectF(6, 5, 4, 14));
        p.drawRect(QRectF(14, 5, 4, 14));
        break;
    case G::qgStep:
        p.setBrush(kInk);
        p.drawPolygon(QPolygonF({{5, 5}, {15, 12}, {5, 19}}));
        p.drawRect(QRectF(16, 5, 3, 14));
        break;
    case G::qgStop:
        p.setBrush(kInk), p.drawRect(QRectF(6, 6, 12, 12));
        break;
    case G::qgMenu:
        for (int y = 7; y <= 17; y += 5)
            p.drawLine(QPointF(5, y), QPointF(19, y));
        break;
    case G::qgOptDat:
        p.drawPolygon(QPolygonF({{5, 3}, {15, 3}, {19, 7}, {19, 21}, {5, 21}}));
        for (int y = 10; y <= 17; y += 3)
            p.drawLine(QPointF(8, y), QPointF(16, y));
        break;
    case G::qgOptScale:
        p.drawRect(QRectF(4, 10, 10, 10));
        p.drawLine(QPointF(10, 14), QPointF(19, 5));
        arrowHead(p, QPointF(21, 3), QPointF(0.7, -0.7));
        break;
    case G::qgOptScaleFix:
        p.drawRect(QRectF(4, 10, 10, 10));
        p.drawLine(QPointF(10, 14), QPointF(19, 5));
        arrowHead(p, QPointF(21, 3), QPointF(0.7, -0.7));
        // This bar is all that sets the glyph apart from qgOptScale.
        p.drawLine(QPointF(16, 13), QPointF(22, 13));
        break;
    case G::qgOptDst:
        p.drawEllipse(QPointF(12, 12), 7, 7);
        p.drawLine(QPointF(12, 2), QPointF(12, 22));
        p.drawLine(QPointF(2, 12), QPointF(22, 12));
        break;
    }
}

// Writing byte by byte gives the file's little-endian order on every host and needs no alignment.
void putLE16(uchar *p, uint16_t v)
{
    p[0] = uchar(v);
    p[1] = uchar(v >> 8);
}

void putLE32(uchar *p, uint32_t v)
{
    // For 1728, the pixel bytes of a single picture, this stores 192, 6, 0, 0.
    for (int i = 0; i < 4; ++i)
        p[i] = uchar(v >> (8 * i));
}

} // namespace

// The format keeps colour separate from alpha, so a half-covered edge pixel still has the true
// shade in its green; premultiplied values would darken it.
QImage drawGlyphPicture(TqZGlyphType glyph)
{
    QImage img(kGlyphSize, kGlyphSize, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, and untouched ones must have alpha 0 for
    // encodeGlyphStrip to recognise them.
    img.fill(Qt::transparent);
    // Even a glyph's strokes are work Qt spreads over its threads: drawn on one of them, a
    // shortage in the middle of one unwinds nothing that still paints.
    paintOnPaintThread([&] {
        // The painter lives inside the lambda, so it has finished with img before the picture is
        // returned. As img and glyph are captured by reference, the call has to complete before
        // this function leaves.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kInk, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        drawGlyph(p, glyph);
    });
    return img;
}

// Each picture has to be at least kGlyphSize square with 32-bit ARGB pixels, since the rows are
// read as raw QRgb. An empty list yields just the 54 header bytes.
QByteArray encodeGlyphStrip(const QList<QImage> &pictures)
{
    const int32_t w = kGlyphSize, h = kGlyphSize * int32_t(pictures.size());
    const int32_t stride = w * 3; // 72 bytes: already a multiple of 4
    // The 54 bytes are a 14-byte file header and a 40-byte info header. The zero fill supplies the
    // fields not written below, among them the compression field, where 0 means uncompressed.
    QByteArray out(54 + stride * h, '\0');
    uchar *b = reinterpret_cast<uchar *>(out.data());
    b[0] = 'B';
    b[1] = 'M';
    putLE32(b + 2, uint32_t(out.size()));
    // The offset of the first pixel byte, right behind both headers.
    putLE32(b + 10, 54);
    putLE32(b + 14, 40);
    putLE32(b + 18, uint32_t(w));
    putLE32(b + 22, uint32_t(h)); // positive height: bottom-up rows
    putLE16(b + 26, 1);
    putLE16(b + 28, 24);
    putLE32(b + 34, uint32_t(stride * h));
    for (int32_t y = 0; y < h; ++y) {
        // Row 30 of the strip is row 6 of picture 1.
        const QImage &pic = pictures[y / kGlyphSize];
        const QRgb *src = reinterpret_cast<const QRgb *>(pic.constScanLine(y % kGlyphSize));
        // The top row goes to the end of the file: with two pictures, h is 48 and row 30 lands in
        // file row 17. tint turns the order back when it reads.
        uchar *row = b + 54 + size_t(h - 1 - y) * stride;
        for (int32_t x = 0; x < w; ++x) {
            const int alpha = qAlpha(src[x]);
            // An untouched pixel has green 0, which would read as full ink; 255 makes it plain
            // paper instead.
            const uchar green = alpha ? uchar(qGreen(src[x])) : 255;
            row[x * 3 + 0] = green; // blue does not count; kept grey with green
            row[x * 3 + 1] = green;
            // Red holds the alpha because a 24-bit pixel has no fourth byte; tint copies it into
            // the picture's alpha.
            row[x * 3 + 2] = uchar(alpha);
        }
    }
    return out;
}

const QByteArray &builtinGlyphStrip()
{
    // Built on the first call, and C++ makes other threads wait for that one initialisation. The
    // returned reference stays valid until the program's statics are destroyed.
    static const QByteArray strip = [] {
        QList<QImage> pictures;
        // The loop runs in enum order because a glyph's number is its slot in the strip, which
        // tint relies on when it locates the rows.
        for (int g = 0; g < kGlyphTypeCount; ++g)
            pictures.append(
                drawGlyphPicture(TqZGlyphType(g)).convertToFormat(QImage::Format_ARGB32));
        return encodeGlyphStrip(pictures);
    }();
    return strip;
}
