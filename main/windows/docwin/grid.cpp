// TDrawWindow: the grid over the view, snapping to it and the highlight of the nearest lines.
#include "core/profile/app_profile.h"
#include "core/profile/tool_kinds.h"
#include "document/edit/edit_ops.h"
#include "document/paper/paper.h"
#include "document/view/view_geometry.h"
#include "document/view/view_present.h"
#include "windows/docwin/clipped_lines.h"
#include "windows/docwin/draw_window.h"
#include "windows/docwin/figure_geometry.h"
#include "windows/shell_host.h"


#include <algorithm>
#include <optional>

namespace {

using Bit = BDrawStateBit;

CAppProfile &profile()
{
    return *gAppProfile;
}

int32_t currentToolGroup()
{
    return toolSubKindGroup(mainForm().toolForm().FToolSubMode());
}

// The lines the grid draws along one axis of a canvas box, and the thinning they were drawn
// with (0 when every line was drawn).
struct SGridAxis
{
    std::vector<int32_t> lines;
    int32_t cropping = 0;
};

SGridAxis gridAxis(int32_t from, int32_t length, int32_t cell, float zoom)
{
    SGridAxis a;
    const int32_t n = gridThinning(cell, zoom);
    a.lines = gridLinesIn(from, from + length - 1, cell, n);
    a.cropping = n > 1 ? n : 0;
    return a;
}

} // namespace

void TDrawWindow::showGrid()
{
    if (!m_surface.isEnable())
        return;
    showGrid(m_surface);
    surfacePainted({0, 0, clnSize.x, clnSize.y});
}

void TDrawWindow::showGrid(TMTC &dc)
{
    showGrid(dc, boxFromSize(paper->m_paperSize));
}

void TDrawWindow::showGrid(const sBox *box)
{
    if (!box) {
        showGrid();
        return;
    }
    if (!m_surface.isEnable())
        return;
    // Only what the lines cover is shown again: reporting the whole client area put a whole
    // view on the screen for every part of a stroke or a duplicate.
    if (isZoomSimple(*paper) && paper->m_degree == 0) {
        if (const std::optional<sRect> drawn = showGrid(m_surface, *box))
            surfacePainted(*drawn);
        return;
    }
    // A piece of a scaled or turned line would miss pixels the whole line hits: the whole lines
    // are drawn again, cut to the square the part covered (over the ants elsewhere they would
    // change what the screen does not show).
    if (const std::optional<sBox> square = turnedViewSquare(*paper, *box, paper->bVisReverse)) {
        showGrid(m_surface, boxFromSize(paper->m_paperSize), &*square);
        surfacePainted(boxToRect(*square));
    }
}

std::optional<sRect> TDrawWindow::showGrid(TMTC &dc, const sBox &box, const sBox *clip)
{
    if (!paper->m_visGrid || !dc.isEnable())
        return std::nullopt;
    const sBGRA colour = gridLineColor(profile().GridColor, false);
    const sBox canvas = boxFromSize(paper->m_paperSize);
    sBox b = box;
    const bool simple = isViewSimple(*paper);
    if (!simple && !(box == canvas))
        b = calcViewBox(*paper, box);
    sRect r = boxToRect(b);
    if (!rectIntersect(r, boxToRect(canvas)) || r.x1 <= r.x0 || r.y1 <= r.y0)
        return std::nullopt;
    const sSize cell = paper->m_gridSize;
    const float zoom = paper->GetZoomScale();
    // Thinning counts from the canvas origin, not from the box, so that a partial redraw draws
    // exactly the lines of the whole canvas (and the lines snapping uses).
    const SGridAxis cols = gridAxis(r.x0, r.x1 - r.x0, cell.x, zoom);
    const SGridAxis rows = gridAxis(r.y0, r.y1 - r.y0, cell.y, zoom);
    // The lines' bounding rectangle, a pixel wider on every side, cut to the image.
    std::optional<sRect> drawn;
    std::vector<SLineRun> lines;
    lines.reserve(cols.lines.size() + rows.lines.size());
    const auto line = [&](const sPos &sp, const sPos &ep) {
        lines.push_back(lineRun(QPoint(sp.x, sp.y), QPoint(ep.x, ep.y)));
        const sRect span{std::min(sp.x, ep.x) - 1, std::min(sp.y, ep.y) - 1,
                         std::max(sp.x, ep.x) + 2, std::max(sp.y, ep.y) + 2};
        if (drawn)
            rectUnion(*drawn, span);
        else
            drawn = span;
    };
    for (int32_t x : cols.lines)
        line(convToViewPos(*paper, sPos{x, r.y0}), convToViewPos(*paper, sPos{x, r.y1}));
    for (int32_t y : rows.lines)
        line(convToViewPos(*paper, sPos{r.x0, y}), convToViewPos(*paper, sPos{r.x1, y}));
    // Every line at once: a shortage leaves the grid drawn whole or not at all.
    drawGridLines(dc, lines, colour, clip);
    FCroppingXCnt = cols.cropping;
    FCroppingYCnt = rows.cropping;
    if (drawn && !rectIntersect(*drawn, sRect{0, 0, dc.width(), dc.height()}))
        drawn.reset();
    return drawn;
}

void TDrawWindow::drawGrid(TMTC &dc, const sPos &sp, const sPos &ep, sBGRA c, const sBox *clip)
{
    const SLineRun run = lineRun(QPoint(sp.x, sp.y), QPoint(ep.x, ep.y));
    drawGridLines(dc, std::span(&run, 1), c, clip);
}

void TDrawWindow::drawGridLines(TMTC &dc, std::span<const SLineRun> lines, sBGRA c,
                                const sBox *clip)
{
    QImage view = dc.imageView();
    if (view.isNull() || lines.empty())
        return;
    SViewClip cut;
    if (hasViewRgn)
        cut.outline = &viewRgn;
    if (clip)
        cut.rect = QRect(clip->x, clip->y, clip->w, clip->h);
    const SLinePen pen{qRgb(c.R, c.G, c.B), false};
    paintLinesClipped(view, lines, std::span(&pen, 1), cut);
}

void TDrawWindow::drawSnapGrid(int32_t x0, int32_t y0, int32_t x1, int32_t y1, sBGRA c)
{
    if (!m_surface.isEnable())
        return;
    drawGrid(m_surface, convToViewPos(*paper, sPos{x0, y0}), convToViewPos(*paper, sPos{x1, y1}),
             c);
    surfacePainted({0, 0, clnSize.x, clnSize.y});
}

bool TDrawWindow::canSnap() const
{
    return drawState.has(Bit::stSnap) && paper->m_visGrid;
}

bool TDrawWindow::canSnapWithBrush() const
{
    return canSnap() && currentToolGroup() == 0;
}

bool TDrawWindow::canSnapWithTool() const
{
    const int32_t g = currentToolGroup();
    return canSnap() && g >= 6 && g <= 9;
}

void TDrawWindow::changeSnap()
{
    if (bSnap)
        resetGridColor();
    bSnap = !bSnap;
    if (bSnap)
        drawState.set(Bit::stSnap);
    else
        drawState.clear(Bit::stSnap);
}

void TDrawWindow::resetGridColor()
{
    if (!paper->m_visGrid)
        return;
    const sBGRA colour = gridLineColor(profile().GridColor, false);
    const sSize cell = paper->m_gridSize, size = paper->m_paperSize;
    if (FOldGridX >= 0)
        drawSnapGrid(cell.x * FOldGridX, 0, cell.x * FOldGridX, size.y, colour);
    if (FOldGridY >= 0)
        drawSnapGrid(0, cell.y * FOldGridY, size.x, cell.y * FOldGridY, colour);
    FOldGridX = FOldGridY = -1;
}

void TDrawWindow::clearSnap()
{
    FSnapX = FSnapY = 0;
    bHasSnapX = bHasSnapY = false;
}

void TDrawWindow::getNearGrid(const sPos &pos)
{
    if (!paper->m_visGrid)
        return;
    sPos c;
    convToCanvasPos(c, pos);
    const SGridSnap snap = chooseGridSnap(c, paper->m_gridSize, {FCroppingXCnt, FCroppingYCnt},
                                          !canSnapWithBrush());
    clearSnap();
    bHasSnapX = snap.x.has_value();
    bHasSnapY = snap.y.has_value();
    FSnapX = snap.x.value_or(0);
    FSnapY = snap.y.value_or(0);
}

void TDrawWindow::getPosNearGrid(sPos &dpos, const sPos &spos) const
{
    if (!paper->m_visGrid) {
        dpos = spos;
        return;
    }
    dpos = {bHasSnapX ? FSnapX : spos.x, bHasSnapY ? FSnapY : spos.y};
}

void TDrawWindow::setSnapPos(sPos &dpos, const sPos &srcpos)
{
    sPos s;
    convToCanvasPos(s, srcpos);
    getPosNearGrid(dpos, s);
    if (!canSnapWithBrush())
        dpos = convToViewPos(*paper, dpos);
}

bool TDrawWindow::getScaleNearGrid(int32_t &zx, int32_t &zy, bool &gridX, bool &gridY,
                                   const sPos &pos)
{
    sPos c;
    convToCanvasPos(c, pos);
    const sSize cell = paper->m_gridSize;
    zx = nearestGridIndex(c.x, cell.x);
    zy = nearestGridIndex(c.y, cell.y);
    // With thinning only the drawn lines highlight.
    if (FCroppingXCnt > 1 && zx % FCroppingXCnt != 0)
        zx = FOldGridX;
    if (FCroppingYCnt > 1 && zy % FCroppingYCnt != 0)
        zy = FOldGridY;
    if (zx == FOldGridX && zy == FOldGridY)
        return false;
    const int64_t dx = std::abs(int64_t(c.x) - int64_t(zx) * cell.x);
    const int64_t dy = std::abs(int64_t(c.y) - int64_t(zy) * cell.y);
    gridX = dx <= dy;
    gridY = !gridX;
    return true;
}

void TDrawWindow::drawNearGrid(const sPos &pos)
{
    if (!paper->m_visGrid)
        return;
    int32_t zx = 0, zy = 0;
    bool gridX = false, gridY = false;
    if (!getScaleNearGrid(zx, zy, gridX, gridY, pos))
        return;
    const sSize cell = paper->m_gridSize, size = paper->m_paperSize;
    if (cell.x <= 0 || cell.y <= 0)
        return;
    const sBGRA normal = gridLineColor(profile().GridColor, false);
    const sBGRA high = gridLineColor(profile().GridColor, true);
    auto column = [&](int32_t i, sBGRA c) { drawSnapGrid(cell.x * i, 0, cell.x * i, size.y, c); };
    auto row = [&](int32_t i, sBGRA c) { drawSnapGrid(0, cell.y * i, size.x, cell.y * i, c); };
    if (zx >= 0 && zx <= size.x / cell.x) {
        if (gridX) {
            if (FOldGridX >= 0)
                column(FOldGridX, normal);
            column(zx, high);
            FOldGridX = zx;
        } else if (zx == FOldGridX) {
            column(zx, normal);
            FOldGridX = -1;
        }
    }
    if (zy >= 0 && zy <= size.y / cell.y) {
        if (gridY) {
            if (FOldGridY >= 0)
                row(FOldGridY, normal);
            row(zy, high);
            FOldGridY = zy;
        } else if (zy == FOldGridY) {
            row(zy, normal);
            FOldGridY = -1;
        }
    }
}

bool TDrawWindow::snapPress(sPos &pos)
{
    if (!canSnapWithBrush() && !canSnapWithTool())
        return false;
    getNearGrid(pos);
    setSnapPos(pos, pos);
    return true;
}

bool TDrawWindow::snapDrag(sPos &pos)
{
    if (canSnapWithTool())
        getNearGrid(pos);
    else if (!canSnapWithBrush())
        return false;
    setSnapPos(pos, pos);
    return true;
}
