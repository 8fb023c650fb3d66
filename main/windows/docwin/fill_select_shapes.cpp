// TDrawWindow: the figure fills (group 7) on the active layer and the selection shapes (group 8)
// into its selection: their handlers, guides, option keys, cursors and executors.
#include "core/profile/app_profile.h"
#include "core/profile/tool_kinds.h"
#include "document/paper/paper.h"
#include "document/selection/figure_fill_ops.h"
#include "document/selection/selection_ops.h"
#include "document/view/view_geometry.h"
#include "platform/desktop/keys.h"
#include "windows/docwin/draw_window.h"
#include "windows/docwin/figure_input.h"
#include "windows/shell_host.h"

#include <cmath>

namespace {

using Bit = BDrawStateBit;

// The shapes of both groups: rectangle 0, polygon 1, ellipse 2, lasso 3.
enum eShape : int
{
    // The values are compared with the index that figureFillIndex and selectShapeIndex write in
    // currentShape, so they cannot be renumbered here alone.
    shapeRect = 0,
    shapePolygon = 1,
    shapeEllipse = 2,
    shapeLasso = 3,
};

// The tool window's sub-kind is read again on each call, not remembered from the press. The fill
// lookup goes first and the selection lookup runs only when it fails, so handlers of both groups
// can share this function.
int currentShape()
{
    const TToolSubKind kind = mainForm().toolForm().FToolSubMode();
    int index = shapeRect;
    if (!figureFillIndex(index, kind))
        selectShapeIndex(index, kind);
    return index;
}

bool oldShortcuts()
{
    return gAppProfile && gAppProfile->UseOldShortCut;
}

// The key that subtracts from a selection (intersects with Shift).
bool switchKeyDown()
{
    // With the old shortcuts this is Ctrl, which isAspectKeyDown then uses as well; isSelectAspect
    // settles that clash by looking at whether a selection exists.
    return isKeyDown(oldShortcuts() ? VK_CONTROL : VK_MENU);
}

void report(TDrawWindow &w, const sFPos &pos, TInfomationUpdateOption option)
{
    mainForm().toolForm().UpdateInfomationView(&w, pos.x, pos.y, option);
}

// The rectangle's two corners in layer pixels for a selection dragged from p0 to p1: the larger
// x and y lowered by one, then squared, then from the centre around the press.
std::array<sPos, 2> selectCorners(sPos s, sPos e, bool square, bool centre)
{
    // The press is kept before either corner is lowered, because the centring below mirrors around
    // the unlowered point. A drag from (10,10) to (20,15) gives (10,10) and (19,14); centred, the
    // first corner becomes 10 - 9 - 1 = 0 in x and 10 - 4 - 1 = 5 in y, so x runs 0 to 19, ten
    // pixels on each side of the press.
    const sPos s0 = s;
    (s.x > e.x ? s.x : e.x) -= 1;
    (s.y > e.y ? s.y : e.y) -= 1;
    if (square)
        makeSquare(s, e);
    if (centre)
        s = {s0.x - (e.x - s0.x) - 1, s0.y - (e.y - s0.y) - 1};
    return {s, e};
}

sFPos toF(const sPos &p)
{
    return {float(p.x), float(p.y)};
}

} // namespace

void TDrawWindow::convToCanvasPosEx(sFPos &dst, const sPos &src) const
{
    // Two steps: client to canvas, then canvas to the active layer's own pixels, in place. The
    // executors need layer positions, while the information view and the mask lookups use plain
    // convToCanvasPos.
    convToCanvasPos(dst, src);
    convVramPosToLayerPos(*paper, paper->ActiveLayer(), dst.x, dst.y);
}

void TDrawWindow::convToCanvasPosEx(sPos &dst, const sPos &src) const
{
    sFPos f;
    convToCanvasPosEx(f, src);
    // lrint rounds to the nearest whole pixel, and in the default rounding mode halves go to the
    // even one: 2.5 becomes 2 and 3.5 becomes 4.
    dst = {int32_t(std::lrint(f.x)), int32_t(std::lrint(f.y))};
}

bool TDrawWindow::isFillAspect() const
{
    // The key and the profile option are joined by "or", so holding the key does not switch a set
    // option off.
    return isAspectKeyDown() || (gAppProfile && gAppProfile->fillAspectRock);
}

bool TDrawWindow::isFillCenter() const
{
    return isCenterKeyDown() || (gAppProfile && gAppProfile->fillCenter);
}

bool TDrawWindow::fillRectExecute(const sPos &p0, const sPos &p1)
{
    // Both points go to layer pixels before the options apply, so a square is square in the layer
    // whatever the view's zoom or rotation. The option keys are read afresh here: what counts is
    // their state when the fill runs, not at the last guide drawn.
    sPos s, e;
    convToCanvasPosEx(s, p0);
    convToCanvasPosEx(e, p1);
    const auto corners = fillRectCorners(s, e, isFillAspect(), isFillCenter());
    // No corners means there is nothing to fill; false keeps executeShape from marking the
    // document.
    if (!corners)
        return false;
    return eventFillRect(*paper, flowImage.get(), paper->ActiveLayer(), toF((*corners)[0]),
                         toF((*corners)[1]), true, true);
}

bool TDrawWindow::fillEllipseExecute(const sPos &p0, const sPos &p1)
{
    if (p0 == p1)
        return false;
    sPos s, e;
    convToCanvasPosEx(s, p0);
    convToCanvasPosEx(e, p1);
    const auto corners = fillRectCorners(s, e, isFillAspect(), isFillCenter());
    if (!corners)
        return false;
    return eventFillEllipse(*paper, flowImage.get(), paper->ActiveLayer(), 1, toF((*corners)[0]),
                            toF((*corners)[1]), true);
}

bool TDrawWindow::fillPolygonExecute(const sPos &, const sPos &p1)
{
    // The press argument is unused because the vertices come from posList; p1 only supplies the
    // last one. A lasso takes this path too.
    std::vector<sFPos> list;
    if (!getFigurePolygon(list, p1))
        return false;
    return eventFillPolygon(*paper, flowImage.get(), paper->ActiveLayer(), list, true);
}

bool TDrawWindow::isSelectAspect() const
{
    // Once a selection exists, the modifier keys choose how the new shape combines with it, so
    // they stop meaning aspect here. The profile option holds in either case.
    return (isAspectKeyDown() && !hasActiveMaskImage(*paper)) ||
           (gAppProfile && gAppProfile->selectAspectRock);
}

bool TDrawWindow::isSelectCenter() const
{
    return (isCenterKeyDown() && !hasActiveMaskImage(*paper)) ||
           (gAppProfile && gAppProfile->selectCenter);
}

bool TDrawWindow::selectRectExecute(const sPos &p0, const sPos &p1)
{
    // A drag with no width or no height on the screen selects nothing. The ellipse below rejects
    // only identical points.
    if (p0.x == p1.x || p0.y == p1.y)
        return false;
    // Only the end is aligned to the zoom's pixel grid here; selectLDown has already stored its
    // press aligned in firstPos.
    sPos q1 = p1;
    calcViewBound(q1, false);
    sPos s, e;
    convToCanvasPosEx(s, p0);
    convToCanvasPosEx(e, q1);
    const auto c = selectCorners(s, e, isSelectAspect(), isSelectCenter());
    return eventSelectRect(*paper, flowImage.get(), paper->ActiveLayer(), toF(c[0]), toF(c[1]),
                           getMaskAddType(*paper), true);
}

bool TDrawWindow::selectEllipseExecute(const sPos &p0, const sPos &p1)
{
    if (p0 == p1)
        return false;
    sPos q1 = p1;
    calcViewBound(q1, false);
    sPos s, e;
    convToCanvasPosEx(s, p0);
    convToCanvasPosEx(e, q1);
    const auto c = selectCorners(s, e, isSelectAspect(), isSelectCenter());
    return eventSelectEllipse(*paper, flowImage.get(), paper->ActiveLayer(), 1, toF(c[0]),
                              toF(c[1]), getMaskAddType(*paper), true);
}

bool TDrawWindow::selectPolygonExecute(const sPos &, const sPos &p1)
{
    // The end is aligned just as the held points were, so that getFigurePolygon can recognise it
    // as a repeat of the last one.
    sPos q1 = p1;
    calcViewBound(q1, false);
    std::vector<sFPos> list;
    if (!getFigurePolygon(list, q1))
        return false;
    return eventSelectPolygon(*paper, flowImage.get(), paper->ActiveLayer(), list,
                              getMaskAddType(*paper), true);
}

// Builds the outline from the held points plus pos, in layer pixels. It fails with an empty list
// when fewer than three points result: held (0,0) and (10,0) with pos (10,0) stay two points and
// give false, while pos (10,10) makes a triangle.
bool TDrawWindow::getFigurePolygon(std::vector<sFPos> &list, const sPos &pos)
{
    list.clear();
    const int32_t held = std::min(posNum, int32_t(posList.size()));
    if (held < 2)
        return false;
    // Repeats are compared in client pixels, before conversion, where equality is exact.
    std::vector<sPos> pts(posList.begin(), posList.begin() + held);
    if (!(pts.back() == pos))
        pts.push_back(pos);
    if (pts.size() < 3)
        return false;
    list.reserve(pts.size());
    for (const sPos &p : pts) {
        sFPos f;
        convToCanvasPosEx(f, p);
        list.push_back(f);
    }
    return true;
}

bool TDrawWindow::canDragSelection() const
{
    // With Shift or the subtracting key down, a press over the selection is meant to combine a new
    // shape with it, not to drag it.
    if (!hasActiveMaskImage(*paper) || isKeyDown(VK_SHIFT) || switchKeyDown())
        return false;
    sPos c;
    convToCanvasPos(c, cursorClientPos());
    return getViewMaskValue(*paper, c) > 0;
}

void TDrawWindow::updateSelectCursor(const sPos &pos)
{
    // A borrowed tool shows its own cursor; only the middle button's leaves this one.
    if (drawState.has(Bit::stHookSysMode) && !drawState.has(Bit::stMBtn))
        return;
    if (toolSubKindGroup(mainForm().toolForm().FToolSubMode()) != 8)
        return;
    int group = 0, index = 0;
    if (getHookTool(group, index, true))
        return;
    // Cursor 5 is the plain one, 6 goes with Shift, 7 with the subtracting key, 8 with both, and 9
    // shows over selected pixels. The keys are tested before the position, which agrees with
    // canDragSelection refusing a drag while one is held.
    int32_t n = 5;
    if (hasActiveMaskImage(*paper)) {
        const bool shift = isKeyDown(VK_SHIFT), sw = switchKeyDown();
        sPos c;
        convToCanvasPos(c, pos);
        if (shift && sw)
            n = 8;
        else if (sw)
            n = 7;
        else if (shift)
            n = 6;
        else if (getViewMaskValue(*paper, c) > 0)
            n = 9;
    }
    // The alternative set lies 29 higher, so 5 to 8 become 34 to 37; cursor 9 has no counterpart
    // there and stays.
    if (n <= 8 && gAppProfile && gAppProfile->OtherToolCursor)
        n += 29;
    setCursor(n);
}

// ---------------------------------------------------------------------------------------------
// Groups 7 and 8

namespace {

// The press of both groups at pos (for selections already on the zoom's pixel grid).
void beginShape(TDrawWindow &w, const sPos &pos)
{
    // While a polygon is being built, a further press must not reach beginFigure, which would
    // reset the point list and lose the vertices placed so far.
    if (w.drawState.has(Bit::stMultiSelect))
        return;
    w.scrPos = {w.ScrollBar1.Position, w.ScrollBar2.Position};
    const int shape = currentShape();
    if (!w.beginFigure(pos, shape == shapePolygon))
        return;
    w.drawState.clear(Bit::stFirst);
    if (shape == shapeLasso) {
        // posNum counts the fixed points and the slot after them holds the moving end.
        // drawBandPolyline draws posNum + 1 points, so slot 1 has to be valid from the start.
        w.posList[0] = w.posList[1] = pos;
        w.posNum = 1;
    } else {
        // The information view shows the canvas: the press here, the extent while held.
        w.convToCanvasPos(w.tmpFPos, pos);
        report(w, w.tmpFPos, TInfomationUpdateOption::iuoSelectStart);
    }
}

// A hold of both groups; square and centre are the group's options.
void holdShape(TDrawWindow &w, const sPos &pos, bool square, bool centre)
{
    // beginFigure set lastPos to the press, so a hold without movement never reaches
    // markGuideDirty. selectLUp depends on this: a clear stDirty is how it tells a click from a
    // drag.
    if (pos == w.lastPos)
        return;
    try {
        switch (currentShape()) {
        case shapeRect:
            w.setBoxPoints(w.firstPos, pos, centre, square);
            w.convToCanvasPos(w.tmpFPos2, pos);
            // The extent is signed, negative for a drag to the left or upward, and is measured
            // from the press kept in tmpFPos, without the square or centre option.
            report(w, {w.tmpFPos2.x - w.tmpFPos.x, w.tmpFPos2.y - w.tmpFPos.y},
                   TInfomationUpdateOption::iuoSelectEnd);
            break;
        case shapeEllipse:
            w.setEllipsePoints(w.firstPos, pos, centre, square);
            break;
        case shapeLasso:
            w.appendLassoPoint(pos);
            break;
        default:
            // The pointer becomes a provisional vertex after the fixed ones. posNum is not raised,
            // so the next move overwrites it, and drawBandPolygonPlus includes it by counting one
            // more.
            if (w.drawState.has(Bit::stMultiSelect)) {
                w.growPosList(w.posNum + 1);
                w.posList[size_t(w.posNum)] = pos;
            }
            break;
        }
        w.lastPos = pos;
        w.markGuideDirty();
        w.TimerAutoScroll.Enabled = true;
    } catch (const std::bad_alloc &) {
        stopOnOutOfMemory(w);
    } catch (const std::exception &e) {
        stopOnException(w, e);
    }
}

sPos alignedToZoom(const TDrawWindow &w, sPos pos)
{
    w.calcViewBound(pos, false);
    return pos;
}

} // namespace

void fillLDown(TDrawWindow &w, TShiftState, const sPos *pos)
{
    if (pos)
        beginShape(w, *pos);
}

void fillLHold(TDrawWindow &w, TShiftState, const sPos *pos)
{
    if (pos)
        holdShape(w, *pos, w.isFillAspect(), w.isFillCenter());
}

void fillMouseMove(TDrawWindow &w, TShiftState shift, const sPos *pos)
{
    if (!pos)
        return;
    // Between the clicks of a polygon no button is held, so plain moves are treated as holds to
    // keep the provisional vertex under the pointer.
    if (w.drawState.has(Bit::stMultiSelect))
        fillLHold(w, shift, pos);
    else
        w.updateMousePos(*pos);
}

// The guide of the current shape; a fill's ellipse shows once it has more than its two points.
void showShapeGuide(TDrawWindow &w, bool ellipseNeedsPoints)
{
    switch (currentShape()) {
    case shapeRect:
        w.drawBandQuad();
        break;
    case shapePolygon:
        w.drawBandPolygonPlus();
        break;
    case shapeEllipse:
        if (!ellipseNeedsPoints || w.posNum > 2)
            w.drawBandPolygon();
        break;
    // The lasso is shown as an open line while it is drawn, although executeShape hands it to the
    // polygon executor.
    default:
        w.drawBandPolyline();
        break;
    }
}

using ShapeExecutor = bool (TDrawWindow::*)(const sPos &, const sPos &);

// Runs the current shape's executor of a family (rectangle, ellipse, polygon and lasso) and
// marks the document when it changed.
bool executeShape(TDrawWindow &w, const sPos &p0, const sPos &p1, ShapeExecutor rect,
                  ShapeExecutor ellipse, ShapeExecutor polygon)
{
    const int shape = currentShape();
    // Polygon and lasso share one executor because both leave their outline in posList.
    const ShapeExecutor run = shape == shapeRect ? rect : shape == shapeEllipse ? ellipse : polygon;
    const bool done = (w.*run)(p0, p1);
    if (done)
        w.setModified(true);
    return done;
}

void showFillGuide(TDrawWindow &w, TMTC &)
{
    showShapeGuide(w, true);
}

bool fillExecute(TDrawWindow &w, const sPos &p0, const sPos &p1)
{
    return executeShape(w, p0, p1, &TDrawWindow::fillRectExecute, &TDrawWindow::fillEllipseExecute,
                        &TDrawWindow::fillPolygonExecute);
}

void selectLDown(TDrawWindow &w, TShiftState, const sPos *pos)
{
    // The polygon check has to come before firstPos is written, or each later click would move the
    // polygon's starting point.
    if (!pos || w.drawState.has(Bit::stMultiSelect))
        return;
    const sPos p = alignedToZoom(w, *pos);
    // The aligned press replaces firstPos because holdShape measures the guide from it and
    // selectLUp compares the aligned release with it.
    w.firstPos = p;
    beginShape(w, p);
}

void selectLHold(TDrawWindow &w, TShiftState, const sPos *pos)
{
    if (pos)
        holdShape(w, alignedToZoom(w, *pos), w.isSelectAspect(), w.isSelectCenter());
}

void selectLUp(TDrawWindow &w, TShiftState shift, const sPos *pos)
{
    if (!pos)
        return;
    w.restoreSmoothZoom();
    const sPos p = alignedToZoom(w, *pos);
    // A click needs all of this: no guide drawn, release on the press's grid position, and no
    // combining key. The stDirty test rules out a drag that wandered off and came back to its
    // start.
    if (!w.drawState.has(Bit::stDirty) && p == w.firstPos && !isKeyDown(VK_SHIFT) &&
        !switchKeyDown()) {
        sPos c;
        w.convToCanvasPos(c, p);
        // A click outside the selection clears it; the document changed, so it is marked.
        if (getViewMaskValue(*w.paper, c) <= 0 &&
            eventSelectDelete(*w.paper, w.flow(), w.paper->ActiveLayer(), true))
            w.setModified(true);
    }
    // The shared release handling runs after a click as well as after a drag, and gets the aligned
    // position so that it matches firstPos.
    figureLUp(w, shift, &p);
}

void selectMouseMove(TDrawWindow &w, TShiftState shift, const sPos *pos)
{
    if (!pos)
        return;
    // An unfinished polygon takes the move for its provisional vertex and leaves the cursor
    // unchanged.
    if (w.drawState.has(Bit::stMultiSelect)) {
        selectLHold(w, shift, pos);
        return;
    }
    w.updateMousePos(*pos);
    w.updateSelectCursor(*pos);
}

void selectKeyDown(TDrawWindow &w, uint32_t key, uint32_t data)
{
    const BDrawState &st = w.drawState;
    // Arrows move the selection only when no button is down, no polygon is unfinished and no
    // keyboard move is already running; otherwise they go to figureKeyDown like other keys.
    const bool idle = !st.has(Bit::stLBtn) && !st.has(Bit::stRBtn) && !st.has(Bit::stMBtn) &&
                      !st.has(Bit::stMultiSelect) && !st.has(Bit::stKeyOnly);
    const bool arrow = key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN;
    // The selection (the move tool's kind 1) moves by the arrow keys.
    if (idle && arrow)
        w.enterKeyMoveMode(1, key, data);
    else
        figureKeyDown(w, key, data);
}

void showSelectGuide(TDrawWindow &w, TMTC &)
{
    // Unlike a fill, a selection's ellipse guide may appear with just two points; drawBandPolygon
    // still draws nothing for fewer.
    showShapeGuide(w, false);
}

bool selectExecute(TDrawWindow &w, const sPos &p0, const sPos &p1)
{
    return executeShape(w, p0, p1, &TDrawWindow::selectRectExecute,
                        &TDrawWindow::selectEllipseExecute, &TDrawWindow::selectPolygonExecute);
}
