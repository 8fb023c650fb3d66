#include "app/actions/window_help_actions.h"

#include "app/dialogs/about_box.h"
#include "app/mainform/main_form.h"
#include "app/shell/shell_helpers.h"
#include "windows/dock/dock_view.h"
#include "windows/docwin/draw_window.h"
#include "windows/docwin/draw_window_widget.h"
#include "windows/toolform/tool_form.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>

#include <algorithm>

#include <vector>

namespace {

// The sub-windows in the order they were opened (or as they are stacked, the lowest first), the
// minimised ones apart.
std::vector<QMdiSubWindow *> openSubWindows(QMdiArea &area, bool minimized,
                                            QMdiArea::WindowOrder order = QMdiArea::CreationOrder)
{
    std::vector<QMdiSubWindow *> list;
    for (QMdiSubWindow *sub : area.subWindowList(order))
        if (!sub->isHidden() && sub->isMinimized() == minimized)
            list.push_back(sub);
    return list;
}

// A maximised window is restored before it is placed. A window made maximised still holds the
// place its page was given for its first restore, and one restored a moment ago may not have
// been put there yet; either would land after the arrangement and undo it: the arrangement's
// place wins.
void restoreForArrangement(QMdiSubWindow &sub)
{
    auto *widget = dynamic_cast<CDrawWindowWidget *>(sub.widget());
    if (widget)
        widget->dropPendingPlacement();
    if (!sub.isMaximized())
        return;
    if (widget)
        widget->window().placement.restoreBounds.reset();
    sub.showNormal();
}

// Tiles the windows that are not minimised, in the order they were opened, over the whole client
// area (a maximised one is restored first): full-width rows one above another, or full-height
// columns side by side. Window i of n gets [i * size / n, (i + 1) * size / n) of the axis.
void tileSubWindows(QMdiArea &area, bool rows)
{
    const std::vector<QMdiSubWindow *> list = openSubWindows(area, false);
    const QRect client = area.viewport()->rect();
    const int n = int(list.size());
    const int extent = rows ? client.height() : client.width();
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow *sub = list[size_t(i)];
        restoreForArrangement(*sub);
        const int from = i * extent / n, to = (i + 1) * extent / n;
        sub->setGeometry(rows ? QRect(0, from, client.width(), to - from)
                              : QRect(from, 0, to - from, client.height()));
    }
}

// Cascades the windows that are not minimised (a maximised one is restored first), from the
// bottom of the stack up: each one a title bar's height right of and below the one under it, all
// of one size that keeps the whole stack inside the client area, so that every title shows and
// the window on top keeps its place on top. The frame's own cascade sized each window to its
// contents' hint, which a document window does not give: they came out a few pixels wide.
void cascadeSubWindows(QMdiArea &area)
{
    const std::vector<QMdiSubWindow *> list = openSubWindows(area, false, QMdiArea::StackingOrder);
    if (list.empty())
        return;
    const QRect client = area.viewport()->rect();
    const int n = int(list.size());
    const int step = std::max(
        list.front()->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, list.front()), 8);
    const QSize least = list.front()->minimumSizeHint();
    const QSize size(std::max(client.width() - (n - 1) * step, least.width()),
                     std::max(client.height() - (n - 1) * step, least.height()));
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow *sub = list[size_t(i)];
        restoreForArrangement(*sub);
        sub->setGeometry(QRect(QPoint(i * step, i * step), size));
        sub->raise();
    }
}

// The minimised windows in a row along the bottom of the client area, from the left.
void arrangeMinimizedSubWindows(QMdiArea &area)
{
    const QRect client = area.viewport()->rect();
    int x = 0;
    for (QMdiSubWindow *sub : openSubWindows(area, true)) {
        const QSize size = sub->size();
        sub->move(x, client.bottom() + 1 - size.height());
        x += size.width();
    }
}

// ---- document windows

void windowCascadeExecute(TMainForm &form, TMainAction &)
{
    cascadeSubWindows(form.mdiArea());
}

void windowTileHorizontalExecute(TMainForm &form, TMainAction &)
{
    tileSubWindows(form.mdiArea(), true);
}

void windowTileVerticalExecute(TMainForm &form, TMainAction &)
{
    tileSubWindows(form.mdiArea(), false);
}

void windowArrangeExecute(TMainForm &form, TMainAction &)
{
    arrangeMinimizedSubWindows(form.mdiArea());
}

void windowMinimizeAllExecute(TMainForm &form, TMainAction &)
{
    for (QMdiSubWindow *sub : form.mdiArea().subWindowList())
        sub->showMinimized();
}

// ---- the tool window and its views

void showToolBoxExecute(TMainForm &form, TMainAction &)
{
    if (TToolForm *tool = form.Tool())
        tool->setVisible(!tool->isVisible());
}

TCustomDockView *paletteView(TMainForm &form, int index)
{
    TToolForm *tool = form.Tool();
    return tool ? tool->FViews[size_t(index)].data() : nullptr;
}

// A shown view collapses its pane; any other (collapsed, behind another tab, or hidden with its
// palette window) expands its pane and comes to the front of its window.
void togglePaletteView(TMainForm &form, int index)
{
    TCustomDockView *view = paletteView(form, index);
    if (!view)
        return;
    const bool shown = view->DisplayState() == ddsDisplay;
    if (TDockViewManager *pane = view->DockViewManager())
        pane->setCollapsed(shown);
    if (!view->Collapsed())
        view->setDisplay(true);
}

template <int Index> void showViewExecute(TMainForm &form, TMainAction &)
{
    togglePaletteView(form, Index);
}

void windowInitAllPosExecute(TMainForm &form, TMainAction &)
{
    if (TToolForm *tool = form.Tool())
        tool->ResetPosition(&form);
}

// ---- help

void webHelpExecute(TMainForm &, TMainAction &)
{
    openWebHelp();
}

void aboutBoxExecute(TMainForm &, TMainAction &)
{
    showAboutBox();
}

void htmlHelpExecute(TMainForm &, TMainAction &)
{
    openLocalHelp();
}

constexpr SActionHandler kWindowHelpHandlers[] = {
    {"actWindowCascade", windowCascadeExecute},
    {"actWindowTileHorizontal", windowTileHorizontalExecute},
    {"actWindowTileVertical", windowTileVerticalExecute},
    {"actWindowArrange", windowArrangeExecute},
    {"actWindowMinimizeAll", windowMinimizeAllExecute},
    {"actShowToolBox", showToolBoxExecute},
    {"actShowCtrlWindow", showViewExecute<TToolForm::vwOption>},
    {"actShowPreviewWindow", showViewExecute<TToolForm::vwNavigator>},
    {"ActShowInfomationView", showViewExecute<TToolForm::vwInfomation>},
    {"ActShowEventView", showViewExecute<TToolForm::vwEvent>},
    {"actShowColorWindow", showViewExecute<TToolForm::vwColor>},
    {"actShowPalWindow", showViewExecute<TToolForm::vwSwatch>},
    {"actShowPenMtdList", showViewExecute<TToolForm::vwPenMtd>},
    {"actShowLayerWindow", showViewExecute<TToolForm::vwLayer>},
    {"actShowSelectWindow", showViewExecute<TToolForm::vwMask>},
    {"ActShowLoupeWindow", showViewExecute<TToolForm::vwLoupe>},
    {"actShowQZ5CtrlWindow", showViewExecute<TToolForm::vwQZ5Option>},
    {"actWindowInitAllPos", windowInitAllPosExecute},
    {"actWebHelp", webHelpExecute},
    {"actAboutBox", aboutBoxExecute},
    {"actOpenHtmlHelp", htmlHelpExecute},
};

} // namespace

std::span<const SActionHandler> windowHelpActionHandlers()
{
    return kWindowHelpHandlers;
}
