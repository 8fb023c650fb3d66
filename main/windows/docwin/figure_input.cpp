// TDrawWindow: the figure input the figure, fill and selection tools share (the point list, the
// several-point figures, adding and removing points, finishing and cancelling) and the handlers
// of the figure tools (group 6).
#include "windows/docwin/figure_input.h"

#include "core/profile/tool_kinds.h"
#include "document/paper/paper.h"
#include "document/view/view_geometry.h"
#include "platform/desktop/keys.h"
#include "platform/desktop/messages.h"
#include "ui/views/navigator.h"
#include "windows/docwin/draw_window.h"
#include "windows/shell_host.h"

#include <cmath>
#include <exception>
#include <new>

namespace {

using Bit = BDrawStateBit;

IToolForm &toolForm()
{
    return mainForm().toolForm();
}

// The figure of the current drawing tool; a box for a sub-kind outside group 6.
eDRAWMODE currentFigure()
{
    // Index 0 and anything outside 1 to 5 both fall to the default case, so callers get a figure
    // for every sub-kind.
    int index = 0;
    figureDrawIndex(index, toolForm().FToolSubMode());
    switch (index) {
    case 1:
        return eDRAWMODE::DRAWMODE_POLYGON;
    case 2:
        return eDRAWMODE::DRAWMODE_ELLIPSE;
    case 3:
        return eDRAWMODE::DRAWMODE_LINE;
    case 4:
        return eDRAWMODE::DRAWMODE_POLYLINE;
    case 5:
        return eDRAWMODE::DRAWMODE_CURVE;
    default:
        return eDRAWMODE::DRAWMODE_BOX;
    }
}

bool currentIsCurve()
{
    return toolForm().FToolSubMode() == TToolSubKind::tskDrawCurve;
}

void report(TDrawWindow &w, const sFPos &pos, TInfomationUpdateOption option)
{
    toolForm().UpdateInfomationView(&w, pos.x, pos.y, option);
}

// A client point reported in canvas pixels (the information view shows the canvas).
void reportAt(TDrawWindow &w, const sPos &pos, TInfomationUpdateOption option)
{
    sFPos c;
    w.convToCanvasPos(c, pos);
    report(w, c, option);
}

sPos scrollBarPositions(const TDrawWindow &w)
{
    return {w.ScrollBar1.Position, w.ScrollBar2.Position};
}

// The moving point of a line (or of a curve before its ends are set): after the first point,
// snapped to 15 degrees while the aspect key is held.
void placeLineEnd(TDrawWindow &w, const sPos &pos)
{
    // Without a first point there is no posList[0] to measure the angle from, so the list stays as
    // it is.
    if (w.posNum < 1)
        return;
    sPos end = pos;
    w.correctLinePos(w.posList[0], end);
    // The end goes into the entry after the counted points and posNum is not raised, so the next
    // move overwrites it. With posNum 1 the list needs two entries and the end lands in
    // posList[1].
    w.growPosList(w.posNum + 1);
    w.posList[size_t(w.posNum)] = end;
}

} // namespace

// The handlers' failures: the press ends with a warning and no flag left behind.
void stopOnOutOfMemory(TDrawWindow &w)
{
    showMemoryWarning(literalText(kNotDoneMemoryMessage));
    w.endFigurePress();
}

void stopOnException(TDrawWindow &w, const std::exception &e)
{
    showWarning(QString::fromLocal8Bit(e.what()));
    w.endFigurePress();
}

// ---------------------------------------------------------------------------------------------
// The shared figure input

bool TDrawWindow::isMultiSelect() const
{
    switch (mainForm().toolForm().FToolSubMode()) {
    case TToolSubKind::tskDrawPolygon:
    case TToolSubKind::tskDrawMultiLine:
    case TToolSubKind::tskDrawCurve:
    case TToolSubKind::tskFillPolygon:
    case TToolSubKind::tskSelectPolygon:
        return true;
    default:
        return false;
    }
}

// Makes indices 0 to n - 1 valid and never shrinks the list. Callers write posList by index, so
// they have to call this first, usually with one entry more than they count, for the moving or
// closing point.
void TDrawWindow::growPosList(int32_t n)
{
    // The sign is tested before the cast, because a negative n would turn into a huge size_t.
    if (n < 0 || size_t(n) <= posList.size())
        return;
    size_t size = posList.size();
    // Grows in steps of ten: from 10 entries, a request for 12 gives 20.
    while (size < size_t(n))
        size += 10;
    // The limit applies to the rounded size and is checked before the resize, so the list is
    // unchanged when this throws. The bad_alloc reaches the same catch blocks as a real allocation
    // failure.
    if (size > posListLimit)
        throw std::bad_alloc();
    posList.resize(size);
}

// Fixes the released point as part of a running figure. For a curve it sets the second end and
// switches to bending; for the others it appends a vertex. With posNum 2 the point goes to
// posList[2], posNum becomes 3 and posList[3] repeats the first point.
void TDrawWindow::addFigurePoint(const sPos &pos)
{
    growPosList(posNum + 2);
    if (currentIsCurve()) {
        if (bIsCurveMode) {
            bIsCurveMode = false;
            endFigurePress();
            return;
        }
        curvePos1 = pos;
        // Index 2 is written next, and the growth to posNum + 2 above covers it only when posNum
        // is at least 1.
        growPosList(3);
        posList[2] = pos;
        ++posNum;
        bIsCurveMode = true;
    } else {
        // Moving firstPos to the newest point lets figureLUp recognise a second release on the
        // same spot and add no duplicate. The matching lastPos makes figureLHold wait for a real
        // move.
        firstPos = lastPos = pos;
        posList[size_t(posNum)] = pos;
        ++posNum;
        // The entry after the last point closes the guide back to the first one.
        posList[size_t(posNum)] = posList[0];
    }
    reportAt(*this, pos, TInfomationUpdateOption::iuoSelectStart);
}

// Takes back the last fixed point and lets the pointer's position stand in its entry. With posNum
// 3, posNum becomes 2, posList[2] holds pos, posList[3] closes to the start and firstPos becomes
// posList[1]. A curve, or a figure with one point or none, ends instead.
void TDrawWindow::removeFigurePoint(const sPos &pos)
{
    if (currentIsCurve() || posNum <= 1) {
        bIsCurveMode = false;
        endFigurePress();
        return;
    }
    --posNum;
    posList[size_t(posNum)] = pos;
    growPosList(posNum + 2);
    posList[size_t(posNum) + 1] = posList[0];
    firstPos = posList[size_t(posNum) - 1];
    lastPos = pos;
    UpdateView(false);
    reportAt(*this, firstPos, TInfomationUpdateOption::iuoSelectStart);
}

void TDrawWindow::endFigurePress()
{
    // Read before the flags are cleared below, since it decides whether the view has to be redrawn
    // without the guide.
    const bool glyph = drawState.has(Bit::stShowGlyph);
    if (!drawState.has(Bit::stLBtn) && !drawState.has(Bit::stMBtn) &&
        !drawState.has(Bit::stRBtn)) {
        // A figure of several points between its clicks holds no button: end it as a left press.
        drawState.set(Bit::stLBtn);
    }
    stopCurrentEvent();
    bIsCurveMode = false;
    drawState.clear(Bit::stMultiSelect);
    drawState.clear(Bit::stShowGlyph);
    drawState.clear(Bit::stDirty);
    if (glyph)
        UpdateView(false);
}

// Drops the figure without executing it. The press is ended only if something was marked dirty or
// a guide was showing; otherwise clearing the mode flags is enough.
void TDrawWindow::cancelFigure()
{
    drawState.clear(Bit::stMultiSelect);
    restoreSmoothZoom();
    bIsCurveMode = false;
    if (drawState.has(Bit::stDirty) || drawState.has(Bit::stShowGlyph))
        endFigurePress();
}

void TDrawWindow::executeFigure(const sPos &pos)
{
    restoreSmoothZoom();
    // With stIgnore set nothing is executed, but the guide flags are still cleared and the view is
    // still updated.
    if (!drawState.has(Bit::stIgnore))
        callExecProc(firstPos, pos, eventProcs->exeProc);
    drawState.clear(Bit::stShowGlyph);
    drawState.clear(Bit::stDirty);
    const int group = toolSubKindGroup(mainForm().toolForm().FToolSubMode());
    UpdateView(group == 7 || m_bAutoScrolled);
}

// Each call fixes pos and repeats it in the entry after it, which is why room for two is asked.
// With posNum 4, entries 4 and 5 are both written and posNum becomes 5.
void TDrawWindow::appendLassoPoint(const sPos &pos)
{
    growPosList(posNum + 2);
    posList[size_t(posNum)] = pos;
    ++posNum;
    posList[size_t(posNum)] = pos;
}

void TDrawWindow::setEllipsePoints(const sPos &p0, const sPos &p1, bool centre, bool aspect)
{
    // Reset first, so a drag too short for a guide leaves no points from an earlier, longer one.
    posNum = 0;
    if (!ellipseGuideShown(p0, p1))
        return;
    sFPos s, e;
    convToCanvasPos(s, p0);
    convToCanvasPos(e, p1);
    const std::vector<sFPos> poly = ellipseFigurePolygon(s, e, centre, aspect);
    growPosList(int32_t(poly.size()) + 1);
    for (const sFPos &c : poly) {
        const sFPos v = convToViewPos(*paper, c);
        // Floor keeps points left of or above the client area on their own pixel: -0.5 becomes -1,
        // where a plain cast would give 0.
        posList[size_t(posNum++)] = {int32_t(std::floor(v.x)), int32_t(std::floor(v.y))};
    }
}

// Rebuilds the whole guide from the two fixed ends and pos as the bend. The flattening runs in
// canvas pixels, so its tolerance does not depend on the zoom, and the list starts at curvePos1
// and finishes at curvePos0.
void TDrawWindow::calcCurvePoints(const sPos &pos)
{
    sFPos c0, c1, b;
    convToCanvasPos(c0, curvePos0);
    convToCanvasPos(c1, curvePos1);
    convToCanvasPos(b, pos);
    const std::vector<sFPos> pts = flattenCurve(c0, c1, b);
    growPosList(int32_t(pts.size()) + 1);
    for (size_t i = 0; i < pts.size(); ++i)
        posList[i] = truncNudged(convToViewPos(*paper, pts[i]));
    // posNum is the index of the last point here, not the count, as in placeLineEnd where
    // posList[posNum] is the line's end. 257 points give 256.
    posNum = int32_t(pts.size()) - 1;
}

// Shifts the client points by the old position minus the new one, so they stay on the same canvas
// spot: scrolling x from 100 to 130 passes -30. scrPos has to be stored afterwards, or the next
// call would count this scroll again.
void TDrawWindow::followScroll(int32_t x, int32_t y)
{
    offsetPosList(scrPos.x - x, scrPos.y - y);
    scrPos = {x, y};
}

bool TDrawWindow::playDrawing(eDRAWMODE dm, const sPos &p0, const sPos &p1, int32_t cnt)
{
    // The caller fills posList beforehand; the clamp keeps the count within the entries that
    // exist.
    posNum = std::clamp(cnt, 0, int32_t(posList.size()));
    firstPos = p0;
    return eventDrawExecute(p0, p1, dm, false);
}

// ---------------------------------------------------------------------------------------------
// Group 6 and the shared handlers

void figureLDown(TDrawWindow &w, TShiftState, const sPos *pos)
{
    if (!pos)
        return;
    w.makeViewRgn();
    // The starting position from which followScroll measures later scrolling.
    w.scrPos = scrollBarPositions(w);
    // Tested before stMultiSelect, which is also set while a curve is bent; the other order would
    // return early and the curve would never be drawn by its third press.
    if (w.bIsCurveMode) {
        // The third press of a curve draws it with the press point as its bend.
        w.callExecProc(w.firstPos, *pos, w.eventProcs->exeProc);
        w.bIsCurveMode = false;
        w.endFigurePress();
        return;
    }
    // Later presses of a running figure change nothing here; figureLUp adds the point on release.
    if (w.drawState.has(BDrawStateBit::stMultiSelect))
        return;
    if (!w.beginFigure(*pos, w.isMultiSelect()))
        return;
    w.drawState.clear(BDrawStateBit::stFirst);
    switch (currentFigure()) {
    case eDRAWMODE::DRAWMODE_LINE:
        w.posList[0] = *pos;
        // placeLineEnd does nothing while posNum is below 1, so this count is what lets the line's
        // end follow the pointer.
        w.posNum = 1;
        break;
    case eDRAWMODE::DRAWMODE_CURVE:
        w.curvePos0 = *pos;
        break;
    default:
        break;
    }
    // Kept as the origin from which figureLHold reports the extent and a curve's bend.
    w.convToCanvasPos(w.tmpFPos, *pos);
    report(w, w.tmpFPos, TInfomationUpdateOption::iuoSelectStart);
}

void figureLHold(TDrawWindow &w, TShiftState, const sPos *pos)
{
    if (!pos || *pos == w.lastPos)
        return;
    try {
        w.updateMousePos(*pos);
        const eDRAWMODE dm = currentFigure();
        if (w.drawState.has(BDrawStateBit::stMultiSelect)) {
            if (dm != eDRAWMODE::DRAWMODE_CURVE) {
                w.growPosList(w.posNum + 1);
                w.posList[size_t(w.posNum)] = *pos;
            } else if (w.bIsCurveMode) {
                w.calcCurvePoints(*pos);
                // The bend's offset from the curve's start shows as the selection's X and Y.
                sFPos bend;
                w.convToCanvasPos(bend, *pos);
                // A start at (10, 10) and a bend at (25, 4) report (15, -6).
                report(w, {bend.x - w.tmpFPos.x, bend.y - w.tmpFPos.y},
                       TInfomationUpdateOption::iuoSelectStart);
            } else {
                placeLineEnd(w, *pos);
            }
        } else if (dm == eDRAWMODE::DRAWMODE_BOX) {
            w.setBoxPoints(w.firstPos, *pos, w.isCenterKeyDown(), w.isAspectKeyDown());
        } else if (dm == eDRAWMODE::DRAWMODE_ELLIPSE) {
            w.setEllipsePoints(w.firstPos, *pos, w.isCenterKeyDown(), w.isAspectKeyDown());
        } else if (dm == eDRAWMODE::DRAWMODE_LINE) {
            placeLineEnd(w, *pos);
        }
        // The extent from the press, in canvas pixels.
        w.convToCanvasPos(w.tmpFPos2, *pos);
        report(w, {w.tmpFPos2.x - w.tmpFPos.x, w.tmpFPos2.y - w.tmpFPos.y},
               TInfomationUpdateOption::iuoSelectEnd);
        w.lastPos = *pos;
        w.markGuideDirty();
        w.TimerAutoScroll.Enabled = true;
    } catch (const std::bad_alloc &) {
        // bad_alloc derives from std::exception, so its catch has to stand first to be reached.
        stopOnOutOfMemory(w);
    } catch (const std::exception &e) {
        stopOnException(w, e);
    }
}

void figureMouseMove(TDrawWindow &w, TShiftState shift, const sPos *pos)
{
    if (!pos)
        return;
    // Between the clicks of a several-point figure no button is held, so plain moves have to do
    // the work of a hold.
    if (w.drawState.has(BDrawStateBit::stMultiSelect))
        figureLHold(w, shift, pos);
    else
        w.updateMousePos(*pos);
}

void figureLUp(TDrawWindow &w, TShiftState, const sPos *pos)
{
    if (!pos)
        return;
    try {
        if (!w.drawState.has(BDrawStateBit::stMultiSelect)) {
            w.executeFigure(*pos);
        } else if (!(*pos == w.firstPos)) {
            w.addFigurePoint(*pos);
            // Lets cancelFigure see that there is a figure to end even when no guide is showing.
            w.drawState.set(BDrawStateBit::stDirty);
        } else if (currentIsCurve()) {
            // A curve released where it was pressed was never dragged: it is dropped.
            w.bIsCurveMode = false;
            w.endFigurePress();
        }
    } catch (const std::bad_alloc &) {
        stopOnOutOfMemory(w);
    } catch (const std::exception &e) {
        stopOnException(w, e);
    }
}

void figureLDblClk(TDrawWindow &w, TShiftState shift, const sPos *pos)
{
    if (!pos)
        return;
    TGrabberControl *grb = toolForm().FGrbCtrl();
    // While the grabber is visible the double click belongs to it, and a running figure is left
    // untouched.
    if (grb && grb->isVisible()) {
        resetNavigatorScale(w, shift, pos);
        return;
    }
    if (!w.drawState.has(BDrawStateBit::stMultiSelect))
        return;
    // A double click drops a curve without drawing it, while the other several-point figures are
    // executed; both then end the press.
    if (currentIsCurve())
        w.bIsCurveMode = false;
    else
        w.callExecProc(w.firstPos, *pos, w.eventProcs->exeProc);
    w.endFigurePress();
}

void figureRDown(TDrawWindow &w, TShiftState shift, const sPos *pos)
{
    if (!pos)
        return;
    // Outside a figure of several points the right press is the colour pick every tool shares.
    if (!w.drawState.has(BDrawStateBit::stMultiSelect)) {
        TDrawWindow::rightButtonPick(w, shift, pos);
        return;
    }
    try {
        w.removeFigurePoint(*pos);
    } catch (const std::bad_alloc &) {
        stopOnOutOfMemory(w);
    }
}

void figureKeyDown(TDrawWindow &w, uint32_t key, uint32_t)
{
    const BDrawState &st = w.drawState;
    const bool running = st.has(BDrawStateBit::stMultiSelect) || st.has(BDrawStateBit::stLBtn) ||
                         (st.has(BDrawStateBit::stMBtn) && st.has(BDrawStateBit::stHookSysMode));
    if (!running)
        return;
    if (key == VK_ESCAPE) {
        w.cancelFigure();
    } else if (key == VK_SPACE) {
        // A key brings no pointer position, so the figure is executed up to the last one
        // figureLHold or addFigurePoint stored.
        w.callExecProc(w.firstPos, w.lastPos, w.eventProcs->exeProc);
        w.endFigurePress();
    }
}

void figureForceEnd(TDrawWindow &w, const sPos *pos)
{
    w.bIsCurveMode = false;
    defaultForceEnd(w, pos);
    // Emptied last, so the default end still runs with the figure's points counted.
    w.posNum = 0;
}

void showFigureGuide(TDrawWindow &w, TMTC &)
{
    switch (currentFigure()) {
    case eDRAWMODE::DRAWMODE_BOX:
        w.drawBandQuad();
        break;
    case eDRAWMODE::DRAWMODE_POLYGON:
        w.drawBandPolygonPlus();
        break;
    case eDRAWMODE::DRAWMODE_ELLIPSE:
        w.drawBandPolygon();
        break;
    default:
        w.drawBandPolyline();
        break;
    }
}

bool figureExecute(TDrawWindow &w, const sPos &p0, const sPos &p1)
{
    // The figure is read from the tool form at this moment, not remembered from the press;
    // playDrawing instead takes it from its caller.
    return w.eventDrawExecute(p0, p1, currentFigure(), true);
}
