// The palette views: their captions, size limits, menus and the contents placed in them; the
// tool window's creation and destruction.
#include "windows/toolform/dock_views.h"

#include "ui/base/graphic_control.h"
#include "ui/lists/event_list_view.h"
#include "ui/lists/layer_list_views.h"
#include "ui/lists/list_view.h"
#include "ui/lists/pen_method_list_view.h"
#include "windows/dock/dock_float.h"
#include "windows/toolform/tool_form.h"

#include <QMenu>
#include <QResizeEvent>

#include <algorithm>

namespace {

constexpr int kNoLimit = QWIDGETSIZE_MAX;
// The loupe stays square up to this side.
constexpr int kLoupeMaxSide = 320;

void setBounds(QWidget *w, const QRect &r)
{
    if (auto *g = dynamic_cast<TGraphicControl *>(w))
        g->SetBounds(r.x(), r.y(), r.width(), r.height());
    else
        w->setGeometry(r);
}

struct SViewRow
{
    const char *caption; // empty: the current tool's name
    QSize initial;
    QSize min;
    QSize max; // kNoLimit: none
    QMenu *TToolForm::*menu;
};

// In TViewIndex order. Every view of the right-hand column is as narrow as the others, so that
// its palette window lines up with theirs.
const SViewRow kViewRows[] = {
    {"", {210, 144}, {210, 144}, {kNoLimit, 192}, &TToolForm::PopOption},
    // The navigator is never lower than a picture with its zoom and rotation rows under it.
    {"ナビゲータ", {210, 200}, {210, 160}, {kNoLimit, kNoLimit}, &TToolForm::PopNavigator},
    // The information view keeps its first height, and grows no wider than it was made.
    {"情報", {210, 100}, {210, 100}, {210, 100}, nullptr},
    {"カラー", {210, 150}, {210, 96}, {kNoLimit, 266}, &TToolForm::PopColor},
    {"色見本", {210, 120}, {210, 96}, {kNoLimit, kNoLimit}, &TToolForm::PopSwatch},
    {"ブラシ集", {210, 160}, {210, 96}, {kNoLimit, kNoLimit}, &TToolForm::PopBrush},
    {"レイヤ", {210, 200}, {210, 96}, {kNoLimit, kNoLimit}, &TToolForm::PopLayer},
    {"マスク", {210, 120}, {210, 96}, {kNoLimit, kNoLimit}, &TToolForm::PopMask},
    {"イベント", {210, 120}, {210, 96}, {kNoLimit, kNoLimit}, &TToolForm::PopLog},
    {"ルーペ", {210, 210}, {210, 96}, {kNoLimit, kLoupeMaxSide}, &TToolForm::PopLoupe},
    {"ストロークオプション", {210, 44}, {210, 44}, {kNoLimit, 144}, nullptr},
};
static_assert(std::size(kViewRows) == TToolForm::kViewCount);

// A list filling its view with a small margin, following the view's size.
void fillView(TqZDockView *view, QWidget *list)
{
    if (!view || !list)
        return;
    setBounds(list, QRect(2, 2, view->width() - 4, view->height() - 4));
    list->raise(); // over anything else the view was handed
    view->anchorChild(list);
}

} // namespace

// ---------------------------------------------------------------- TqZDockView

TqZDockView::TqZDockView(QWidget *parent) : TCustomDockView(parent) {}

void TqZDockView::LoadViewParam(const TDockFloatViewParam &Param)
{
    resize(Param.Width, Param.Height);
    setDisplay(Param.Visible);
}

void TqZDockView::SaveViewParam(TDockFloatViewParam &Param) const
{
    const TDockFloatForm *form = DockFloatForm();
    const TDockFloatManager *palettes = form ? form->DockFloatManager() : nullptr;
    const int formIndex = palettes ? palettes->IndexOf(form) : -1;
    if (formIndex >= 0 && DockViewManager())
    {
        Param.ParentForm = formIndex - 1; // the manager's window 0 is the tool window
        Param.ParentPane = form->IndexOf(DockViewManager());
        Param.ViewIndex = DockViewManager()->IndexOf(this);
    }
    else
    {
        Param.ParentForm = Param.ParentPane = Param.ViewIndex = -1;
    }
    Param.Visible = Display();
    Param.Width = width();
    Param.Height = height();
}

void TqZDockView::ResetViewSize()
{
    resize(minimumWidth(), minimumHeight());
}

void TqZDockView::WndProc(TMessage &message)
{
    if (message.msg != CM_MOUSEWHEEL)
        return TCustomDockView::WndProc(message);
    if (message.result != 0 || DisplayState() != ddsDisplay)
        return;
    const auto lo = [](intptr_t v) { return int(int16_t(uint16_t(uint32_t(v) & 0xFFFF))); };
    const auto hi = [](intptr_t v) { return int(int16_t(uint16_t(uint32_t(v) >> 16))); };
    const QPoint global(lo(message.lParam), hi(message.lParam));
    QWidget *w = childAt(mapFromGlobal(global));
    while (w && w != this && !dynamic_cast<TqZListView *>(w))
        w = w->parentWidget();
    auto *list = dynamic_cast<TqZListView *>(w);
    if (!list)
        return;
    Qt::KeyboardModifiers shift;
    if (message.wParam & 0x0004)
        shift |= Qt::ShiftModifier;
    if (message.wParam & 0x0008)
        shift |= Qt::ControlModifier;
    message.result = list->Scroll(shift, hi(message.wParam), global) ? 1 : 0;
}

void TqZDockView::anchorChild(QWidget *child, Qt::Edges anchors)
{
    if (!child)
        return;
    FAnchors.push_back({child, anchors, width() - child->x() - child->width(),
                        height() - child->y() - child->height()});
}

namespace {

// One axis of an anchored child: its start and length for the view's length.
void followAxis(int &start, int &length, int viewLength, int distance, bool nearSide, bool farSide)
{
    if (!farSide)
        return;
    if (nearSide)
        length = std::max(0, viewLength - distance - start);
    else
        start = viewLength - distance - length;
}

} // namespace

void TqZDockView::resizeEvent(QResizeEvent *ev)
{
    TCustomDockView::resizeEvent(ev);
    for (const SAnchor &a : FAnchors)
    {
        if (!a.child)
            continue;
        const QRect r = a.child->geometry();
        int x = r.x(), y = r.y(), w = r.width(), h = r.height();
        followAxis(x, w, width(), a.right, a.anchors & Qt::LeftEdge, a.anchors & Qt::RightEdge);
        followAxis(y, h, height(), a.bottom, a.anchors & Qt::TopEdge, a.anchors & Qt::BottomEdge);
        setBounds(a.child, QRect(x, y, w, h));
    }
    if (OnResize)
        OnResize(this);
}

// ---------------------------------------------------------------- the views of the tool window

void TToolForm::createViews()
{
    for (int i = 0; i < kViewCount; ++i)
    {
        const SViewRow &row = kViewRows[i];
        auto *v = new TqZDockView(nullptr);
        v->setMinimumSize(row.min);
        v->setMaximumSize(row.max);
        v->resize(row.initial);
        QString caption = QString::fromUtf8(row.caption);
        if (caption.isEmpty())
            toolDetailCaption(FState.FToolMode, caption);
        v->setCaption(caption);
        FViews[size_t(i)] = v;
    }
    FOptionView = FViews[vwOption];
    FQZ5OptionView = FViews[vwQZ5Option];
    // The loupe's picture stays square up to 320 pixels, centred in the view.
    dockView(vwLoupe)->OnResize = [](QObject *sender) {
        auto *view = static_cast<QWidget *>(sender);
        const int w = std::min(view->width(), kLoupeMaxSide);
        const int h = std::min(view->height(), kLoupeMaxSide);
        for (QObject *o : view->children())
            if (auto *c = qobject_cast<QWidget *>(o); c && !c->isWindow())
                setBounds(c, QRect((view->width() - w) / 2, (view->height() - h) / 2, w, h));
    };
}

void TToolForm::finishDockViews()
{
    // The views' menus come with their controls, made after the views.
    for (int i = 0; i < kViewCount; ++i)
    {
        const SViewRow &row = kViewRows[i];
        if (!row.menu)
            continue;
        if (!(this->*row.menu))
            this->*row.menu = new QMenu(this);
        FViews[size_t(i)]->SetPopupMenu(this->*row.menu);
    }
    // The layer and mask views lay out their own controls around their lists.
    fillView(dockView(vwPenMtd), FLstPenMtd);
    fillView(dockView(vwEvent), FLstEvent);
}

TqZDockView *TToolForm::dockView(int index) const
{
    if (index < 0 || index >= kViewCount)
        return nullptr;
    return static_cast<TqZDockView *>(FViews[size_t(index)].data());
}

// ---------------------------------------------------------------- the tool window's life

TToolForm *createToolForm(QWidget &mainWindow)
{
    auto *palettes = new TDockFloatManager(&mainWindow);
    auto *form = new TToolForm(mainWindow, *palettes);
    palettes->AddForm(form);
    form->SetPlayMode(false);
    form->FState.FLastPlayTool = {TToolKind::tkPencil, TToolKind::tkGrabber};
    return form;
}

void freeToolForm(TToolForm *&toolForm)
{
    if (!toolForm)
        return;
    TDockFloatManager *palettes = &toolForm->FPalMngr;
    using V = TToolForm::TViewIndex;
    for (int v : {V::vwLoupe, V::vwEvent, V::vwQZ5Option, V::vwMask, V::vwLayer, V::vwPenMtd,
                  V::vwSwatch, V::vwColor, V::vwOption, V::vwInfomation, V::vwNavigator})
    {
        TCustomDockView *view = toolForm->dockView(v);
        if (!view)
            continue;
        if (!palettes->RemoveView(view))
            if (TDockViewManager *pane = view->DockViewManager())
                pane->RemoveTab(view);
    }
    toolForm = nullptr;
    delete palettes; // the palette windows with it, the tool window first among them
}
