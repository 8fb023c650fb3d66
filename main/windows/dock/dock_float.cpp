/*
 * Lays out, moves, snaps and stacks floating palette windows, each holding a column of panes with
 * docked views. Changes to a window's panes go through ClearAligns and then SetAligns, which
 * places the panes from the top and keeps the window's height and size limits in step; FAligning
 * stops the resizes this causes from starting another layout. The manager holds the windows twice:
 * FForms in order of adding, for indexes, minimising and messages, and FStacking from bottom to
 * top, for finding the window under a point. Both hold guarded pointers, so an entry may turn null
 * when its window is destroyed.
 */
#include "windows/dock/dock_float.h"

#include "ui/graphics/appearance.h"
#include "windows/dock/dock_drag.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

// ---------------------------------------------------------------- snapping

namespace {

// The reach in pixels that each axis starts with; the tests use <=, so an edge exactly 8 away
// still snaps.
constexpr int kSnap = 8;

// Edges with exclusive right and bottom, so that windows side by side share an edge value.
int rightOf(const QRect &r) { return r.x() + r.width(); }
int bottomOf(const QRect &r) { return r.y() + r.height(); }

// The reach left on each axis, carried from one snap target to the next.
struct Thresholds
{
    int x = kSnap, y = kSnap;
};

// From a reach of 8, a move of -5 leaves 3 for the next target and a move of +5 leaves 13. Callers
// shift by no more than the current reach, so it cannot fall below 0.
void shiftX(QRect &r, int dx, Thresholds &t)
{
    r.translate(dx, 0);
    t.x += dx; // the threshold handed on follows the signed distance moved
}

void shiftY(QRect &r, int dy, Thresholds &t)
{
    r.translate(0, dy);
    t.y += dy;
}

// Same-side snap onto a container (a monitor, the main window's area).
void snapSameSide(QRect &r, const QRect &target, Thresholds &t)
{
    // Rectangles that merely share an edge count as touching. Without this test a window could
    // line up with a container it lies well away from, because each axis below is compared on its
    // own.
    const bool touch = r.x() <= rightOf(target) && target.x() <= rightOf(r) &&
                       r.y() <= bottomOf(target) && target.y() <= bottomOf(r);
    if (!touch)
        return;
    // The left edge is tried first and the right one only if it fails, so each axis moves at most
    // once and the size stays. Against a container from 0 to 1920, a window at x 1700 and 216 wide
    // ends at 1916 and is moved by 4 to x 1704.
    if (std::abs(r.x() - target.x()) <= t.x)
        shiftX(r, target.x() - r.x(), t);
    else if (std::abs(rightOf(r) - rightOf(target)) <= t.x)
        shiftX(r, rightOf(target) - rightOf(r), t);
    if (std::abs(r.y() - target.y()) <= t.y)
        shiftY(r, target.y() - r.y(), t);
    else if (std::abs(bottomOf(r) - bottomOf(target)) <= t.y)
        shiftY(r, bottomOf(target) - bottomOf(r), t);
}

void alignTopOrBottom(QRect &r, const QRect &o, Thresholds &t)
{
    if (std::abs(r.y() - o.y()) <= t.y)
        shiftY(r, o.y() - r.y(), t);
    else if (std::abs(bottomOf(r) - bottomOf(o)) <= t.y)
        shiftY(r, bottomOf(o) - bottomOf(r), t);
}

void alignLeftOrRight(QRect &r, const QRect &o, Thresholds &t)
{
    if (std::abs(r.x() - o.x()) <= t.x)
        shiftX(r, o.x() - r.x(), t);
    else if (std::abs(rightOf(r) - rightOf(o)) <= t.x)
        shiftX(r, rightOf(o) - rightOf(r), t);
}

// Opposite-side snap against another palette window, then the edges along the shared side.
void snapOther(QRect &r, const QRect &o, Thresholds &t)
{
    // Gives up when the gap on either axis is beyond the reach: with o ending at 300 and a reach
    // of 8, x 308 goes on and x 309 returns.
    if (r.x() > rightOf(o) + t.x || rightOf(r) + t.x < o.x() || r.y() > bottomOf(o) + t.y ||
        bottomOf(r) + t.y < o.y())
        return;
    bool sideways = false;
    if (std::abs(r.x() - rightOf(o)) <= t.x) {
        shiftX(r, rightOf(o) - r.x(), t);
        sideways = true;
    } else if (std::abs(rightOf(r) - o.x()) <= t.x) {
        shiftX(r, o.x() - rightOf(r), t);
        sideways = true;
    }
    if (sideways || r.x() == rightOf(o) || rightOf(r) == o.x()) {
        // Side by side, only tops or bottoms are still lined up. With o spanning x 100 to 300 and
        // y 50 to 200, a window at (305, 54) goes to x 300, then to y 50, and the reaches become 3
        // and 4.
        alignTopOrBottom(r, o, t);
        return;
    }
    // Reached only when no left or right edges met, so a pair that fits both ways is treated as
    // side by side.
    bool stacked = false;
    if (std::abs(r.y() - bottomOf(o)) <= t.y) {
        shiftY(r, bottomOf(o) - r.y(), t);
        stacked = true;
    } else if (std::abs(bottomOf(r) - o.y()) <= t.y) {
        shiftY(r, o.y() - bottomOf(r), t);
        stacked = true;
    }
    if (stacked || r.y() == bottomOf(o) || bottomOf(r) == o.y())
        alignLeftOrRight(r, o, t);
}

} // namespace

// Moves rect in place without changing its size. Order matters: each target sees the rectangle as
// the earlier ones left it, so a palette window tried last can pull it off a monitor edge. Either
// threshold pointer may be null.
bool snapPaletteRectWorker(QRect &rect, const std::vector<QRect> &monitors, const QRect &mainArea,
                           const std::vector<QRect> &others, int *thresholdX, int *thresholdY)
{
    Thresholds t;
    const Thresholds stage = t;
    for (const QRect &m : monitors) {
        t = stage; // each monitor starts afresh; the last one's thresholds go on
        snapSameSide(rect, m, t);
    }
    if (!mainArea.isEmpty())
        snapSameSide(rect, mainArea, t);
    for (const QRect &o : others)
        snapOther(rect, o, t);
    if (thresholdX)
        *thresholdX = t.x;
    if (thresholdY)
        *thresholdY = t.y;
    return t.x != kSnap || t.y != kSnap;
}

// With skip set, the window's own present geometry is left out; otherwise a window being moved
// would count as its own neighbour. A null window, or one without a manager, snaps to the monitors
// alone.
bool snapPaletteRect(QRect &rect, const TDockFloatForm *window, bool skip)
{
    std::vector<QRect> monitors, others;
    for (const QScreen *s : QGuiApplication::screens())
        monitors.push_back(s->geometry());
    QRect mainArea;
    if (const TDockFloatManager *m = window ? window->DockFloatManager() : nullptr) {
        mainArea = m->MainArea();
        for (int i = 0; i < m->Count(); ++i) {
            const TDockFloatForm *f = m->Form(i);
            if (f && f->isVisible() && !(skip && f == window))
                others.push_back(f->geometry());
        }
    }
    return snapPaletteRectWorker(rect, monitors, mainArea, others);
}

// ---------------------------------------------------------------- TDockFloatForm

TDockFloatForm::TDockFloatForm(QWidget *owner)
    : TBaseForm(owner, Qt::Tool | Qt::FramelessWindowHint)
{
    setMouseTracking(true);
    FClient = new QWidget(this);
    resize(216, 19 + 96 + FrameSize().height());
}

// The panes are children of FClient, which Qt deletes after this body, so DetachAll runs while
// they still exist.
TDockFloatForm::~TDockFloatForm()
{
    for (TDockViewManager *p : FPanes)
        p->DetachAll();
    FPanes.clear();
}

bool TDockFloatForm::IsValidIndex(int Index) const
{
    return Index >= 0 && Index < Count() && FPanes[size_t(Index)];
}

TDockViewManager *TDockFloatForm::Pane(int Index) const
{
    return IsValidIndex(Index) ? FPanes[size_t(Index)] : nullptr;
}

int TDockFloatForm::IndexOf(const TDockViewManager *APane) const
{
    const auto it = std::find(FPanes.begin(), FPanes.end(), APane);
    return it == FPanes.end() ? -1 : int(it - FPanes.begin());
}

int TDockFloatForm::IndexOf(const TCustomDockView *AView) const
{
    return AView ? IndexOf(AView->DockViewManager()) : -1;
}

TDockViewManager *TDockFloatForm::AddPane()
{
    return InsertPane(-1);
}

// An index below 0 or past the last pane appends: with 2 panes, -1, 2 and 5 all insert at 2. The
// window keeps its height here, as AlignPanes is called without adjusting.
TDockViewManager *TDockFloatForm::InsertPane(int Index)
{
    if (Index < 0 || Index >= Count())
        Index = Count();
    auto *pane = new TDockViewManager(FClient);
    FPanes.insert(FPanes.begin() + Index, pane);
    pane->show();
    AlignPanes(false);
    return pane;
}

// The pane leaves the list before anything else, so the layout that follows no longer counts it.
// Losing the last pane also ends a dock site window, through its manager if it has one. Returns
// the former index, or -1 for a pane that is not here.
int TDockFloatForm::RemovePane(TDockViewManager *APane)
{
    const int index = IndexOf(APane);
    if (index < 0)
        return -1;
    FPanes.erase(FPanes.begin() + index);
    APane->hide();
    // The pane may be running a handler of its own (a drag that emptied it): freed afterwards.
    APane->deleteLater();
    if (!FPanes.empty())
        AlignPanes(true);
    else if (!FDockSite)
        ApplySizeLimits(); // its own controls stay; the departed pane's limits go
    else if (FManager)
        FManager->RemoveForm(this);
    else
        deleteLater();
    return index;
}

// An invalid index means a new pane at the bottom; a valid one adds the view as a tab of that
// pane.
TCustomDockView *TDockFloatForm::DockView(int Index, TCustomDockView *AView)
{
    TDockViewManager *pane = IsValidIndex(Index) ? Pane(Index) : AddPane();
    if (!pane || !AView || pane->AddTab(AView) < 0)
        return nullptr;
    return AView;
}

// A view from another window, or a null one, gives index -1 and so no pane, and the result is
// null.
TCustomDockView *TDockFloatForm::UnDockView(TCustomDockView *AView)
{
    TDockViewManager *pane = Pane(IndexOf(AView));
    if (!pane)
        return nullptr;
    ClearAligns();
    pane->RemoveTab(AView);
    return AView;
}

// Pane heights are summed from the top: with heights 100 and 80, y 99 gives 0, y 100 gives 1 and y
// 180 gives -1.
int TDockFloatForm::PointToIndex(QPoint Pos) const
{
    int top = 0;
    for (int i = 0; i < Count(); ++i) {
        top += FPanes[size_t(i)]->GetPaneHeight();
        if (Pos.y() < top)
            return i;
    }
    return -1;
}

// Turns a client position into a drop place and its screen rectangle. A result below Count() is
// the pane itself, Count() + i is the gap before pane i, and -1 is below the last pane. Without
// panes the result is also -1, but DockRect is left as it was.
int TDockFloatForm::CalcDockRect(QRect &DockRect, QPoint Pos, int) const
{
    if (FPanes.empty())
        return -1;
    int y = Pos.y(), result = -1;
    for (int i = 0; i < Count() && result == -1; ++i) {
        // Here y is relative to the top of pane i. The last 4 rows of a pane fall through and turn
        // negative for the next one, so a gap reaches from 4 rows above a boundary to 7 below it.
        // With two panes 100 high, y 97 becomes -3 and gives 3, the gap before pane 1, y 107 also
        // gives 3, and y 108 gives pane 1.
        const int h = FPanes[size_t(i)]->GetPaneHeight();
        if (y <= 3 || (y <= 7 && i > 0))
            result = i + Count(); // the gap before pane i
        else if (y < h - 4)
            result = i;
        else
            y -= h;
    }
    QRect r;
    if (result < 0)
        r = FPanes.back()->GetDockRect(1);
    else if (result < Count())
        r = FPanes[size_t(result)]->GetDockRect(0);
    else
        r = FPanes[size_t(result - Count())]->GetDockRect(-1);
    DockRect = QRect(FClient->mapToGlobal(r.topLeft()), r.size());
    return result;
}

int TDockFloatForm::CalcClientHeight() const
{
    int h = 0;
    for (const TDockViewManager *p : FPanes)
        h += p->GetPaneHeight();
    return h;
}

// Besides clearing the alignment this renews the first and last marks, which go stale whenever a
// pane is inserted or removed; a lone pane gets both.
void TDockFloatForm::ClearAligns()
{
    for (int i = Count() - 1; i >= 0; --i) {
        TDockViewManager *p = FPanes[size_t(i)];
        p->ClearAlign();
        p->setFirst(i == 0);
        p->setLast(i == Count() - 1);
    }
}

// The limits are renewed before the resize, because Qt clamps a resize to the old minimum and
// maximum. The former FAligning value is put back instead of false, so a call from within a layout
// does not end its guard.
void TDockFloatForm::setClientHeight(int h)
{
    const bool was = FAligning;
    FAligning = true; // the resize below must not place the panes again
    ApplySizeLimits();
    resize(width(), h + FrameSize().height());
    FClient->setGeometry(kBorder, kBorder + kCaption, width() - 2 * kBorder,
                         height() - FrameSize().height());
    FAligning = was;
}

// Returns the offset below the last placed pane. Hidden panes are passed over and take no room in
// the placing.
int TDockFloatForm::SetAligns(bool Adjust)
{
    const int clientHeight = CalcClientHeight();
    // A hidden window gets no resize events: its client follows its size here.
    FClient->setGeometry(kBorder, kBorder + kCaption, width() - 2 * kBorder,
                         height() - FrameSize().height());
    if (Adjust)
        setClientHeight(clientHeight);
    int top = 0;
    for (TDockViewManager *p : FPanes)
        if (!p->isHidden())
            top = p->PlaceAt(top, FClient->width(), FClient->height());
    // Measured again because placing may have changed pane heights, and the window must fit the
    // result.
    if (Adjust)
        setClientHeight(CalcClientHeight());
    ApplySizeLimits();
    return top;
}

void TDockFloatForm::AlignPanes(bool Adjust)
{
    ClearAligns();
    SetAligns(Adjust);
}

// Showing may let the platform place the window anew, so the bounds held before are set again
// afterwards.
void TDockFloatForm::ShowMM()
{
    const QRect bounds = geometry();
    show();
    setGeometry(bounds);
}

void TDockFloatForm::BringToFront()
{
    // A window already on top stays (showing put it there, and the activation that follows the
    // showing has nothing to raise).
    const std::vector<TDockFloatForm *> order =
        FManager ? FManager->StackingOrder() : std::vector<TDockFloatForm *>();
    if (!order.empty() && order.back() == this)
        return;
    raise();
    if (FManager)
        FManager->BringToFront(this);
}

bool TDockFloatForm::event(QEvent *ev)
{
    switch (ev->type()) {
    case QEvent::Show:
        // A window is mapped above its siblings.
        if (FManager)
            FManager->BringToFront(this);
        // The native window exists only once the widget has been created, so the filter is
        // installed on showing and not in the constructor.
        if (QWindow *w = windowHandle())
            w->installEventFilter(this); // once: installing again only moves it to the front
        break;
    case QEvent::WindowActivate:
        // A window manager raises the window it activates; without one nothing does, so the
        // window raises itself and the stacking stays what the manager's order says.
        BringToFront();
        break;
    default:
        break;
    }
    return TBaseForm::event(ev);
}

bool TDockFloatForm::eventFilter(QObject *watched, QEvent *ev)
{
    // Every press in the window, on its frame or on any of its views, first reaches its window.
    if (watched == windowHandle() && ev->type() == QEvent::MouseButtonPress)
        BringToFront();
    // The press is only watched here and goes on to the widget it was meant for.
    return TBaseForm::eventFilter(watched, ev);
}

// One open pane makes the whole window count as unfolded; a window without panes counts as
// collapsed.
bool TDockFloatForm::Collapsed() const
{
    return std::all_of(FPanes.begin(), FPanes.end(),
                       [](const TDockViewManager *p) { return p->Collapsed(); });
}

// Folds every view of every pane, not just the active tabs, so that switching tabs later does not
// mix states. The layout comes last, since folding changes the heights it adds up.
void TDockFloatForm::setCollapsed(bool value)
{
    if (value == Collapsed() || !FDockSite || FPanes.empty())
        return;
    ClearAligns();
    for (TDockViewManager *p : FPanes)
        for (int i = 0; i < p->Count(); ++i)
            p->View(i)->setCollapsed(value);
    AlignPanes(true);
}

void TDockFloatForm::ShowView(TDockViewManager *APane, TCustomDockView *AView)
{
    if (IndexOf(APane) < 0)
        return;
    ClearAligns();
    APane->show();
    APane->setActiveIndex(APane->IndexOf(AView));
    ShowMM();
}

int TDockFloatForm::CalcMinClientWidth() const
{
    int w = 0;
    for (const TDockViewManager *p : FPanes)
        w = std::max(w, p->GetMinPaneWidth());
    return w;
}

// Only the last pane gives way when the window gets lower; those above keep their present height.
// Panes of 100 and 80 over a last one with a minimum of 40 give 220.
int TDockFloatForm::CalcMinClientHeight() const
{
    if (FPanes.empty())
        return 0;
    int h = FPanes.back()->GetMinPaneHeight();
    for (size_t i = 0; i + 1 < FPanes.size(); ++i)
        h += FPanes[i]->GetPaneHeight();
    return h;
}

// A maximum of 0 stands for no limit, so it is passed on as 0 and not added to the heights above;
// ApplySizeLimits then leaves the height open.
int TDockFloatForm::CalcMaxClientHeight() const
{
    if (FPanes.empty() || FPanes.back()->GetMaxPaneHeight() == 0)
        return 0;
    int h = FPanes.back()->GetMaxPaneHeight();
    for (size_t i = 0; i + 1 < FPanes.size(); ++i)
        h += FPanes[i]->GetPaneHeight();
    return h;
}

// Must run after any change to panes or their heights, as the limits are derived from them.
// Without panes only the frame bounds the size from below.
void TDockFloatForm::ApplySizeLimits()
{
    const QSize frame = FrameSize();
    QSize minSize(frame), maxSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (!FPanes.empty()) {
        minSize = QSize(std::max(frame.width(), CalcMinClientWidth() + frame.width()),
                        std::max(frame.height(), CalcMinClientHeight() + frame.height()));
        // A maximum counts only when it leaves room for a client.
        const int maxW = CalcMaxClientWidth() + frame.width();
        const int maxH = CalcMaxClientHeight() + frame.height();
        if (maxW > frame.width())
            maxSize.setWidth(maxW);
        if (maxH > frame.height())
            maxSize.setHeight(maxH);
    }
    // Setting a limit can resize the window at once, and that resize must not start a layout.
    const bool was = FAligning;
    FAligning = true;
    setMinimumSize(minSize);
    // If the two conflict the minimum wins: a maximum height of 150 with a minimum of 180 becomes
    // 180.
    setMaximumSize(maxSize.expandedTo(minSize));
    FAligning = was;
}

void TDockFloatForm::resizeEvent(QResizeEvent *ev)
{
    TBaseForm::resizeEvent(ev);
    FClient->setGeometry(kBorder, kBorder + kCaption, width() - 2 * kBorder,
                         height() - FrameSize().height());
    // A resize by the user or by setGeometry places the panes anew but does not adjust the height,
    // which would undo the size just given.
    if (!FAligning) {
        FAligning = true;
        SetAligns(false);
        FAligning = false;
    }
}

// Returns 20 on the close box, 2 on the rest of the caption and 0 elsewhere. The mouse handlers
// rely on these values: 2 moves or folds the window, 20 hides it.
int TDockFloatForm::HitTestNC(QPoint pos) const
{
    // The caption takes the frame rows above it too: only the outer line resizes from the top,
    // so a grab near the top edge moves the window.
    const QRect caption(kBorder, kTopBand, width() - 2 * kBorder, kBorder + kCaption - kTopBand);
    if (!caption.contains(pos))
        return 0;
    return pos.x() >= caption.right() - kCaption ? 20 : 2;
}

// Two edges may be set together, in which case a corner is dragged. An empty result means the
// point is not on the sizing frame.
Qt::Edges TDockFloatForm::FrameEdges(QPoint pos) const
{
    Qt::Edges e;
    if (pos.x() < kBorder)
        e |= Qt::LeftEdge;
    if (pos.x() >= width() - kBorder)
        e |= Qt::RightEdge;
    if (pos.y() < kTopBand)
        e |= Qt::TopEdge;
    if (pos.y() >= height() - kBorder)
        e |= Qt::BottomEdge;
    return e;
}

void TDockFloatForm::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    auto qc = [](TColor32 c) { return QColor(c.r, c.g, c.b); };
    p.fillRect(rect(), qc(clBtnFace32()));
    p.setPen(qc(clBtnHighlight32()));
    p.drawLine(0, 0, width() - 1, 0);
    p.drawLine(0, 0, 0, height() - 1);
    p.setPen(qc(clWindowFrame32()));
    p.drawLine(width() - 1, 0, width() - 1, height() - 1);
    p.drawLine(0, height() - 1, width() - 1, height() - 1);
    const QRect caption(kBorder, kBorder, width() - 2 * kBorder, kCaption);
    p.fillRect(caption, qc(isActiveWindow() ? clActiveCaption32() : clInactiveCaption32()));
    p.setPen(qc(isActiveWindow() ? clCaptionText32() : clInactiveCaptionText32()));
    p.setFont(font());
    p.drawText(caption.adjusted(4, 0, -kCaption, 0), Qt::AlignVCenter | Qt::AlignLeft,
               windowTitle());
    // The close box: a cross in the caption's right end.
    const QRect box(caption.right() - kCaption + 4, caption.top() + 4, kCaption - 8, kCaption - 8);
    p.drawLine(box.topLeft(), box.bottomRight());
    p.drawLine(box.topRight(), box.bottomLeft());
}

// Keeps the cursor's offset from the top-left corner, so the window does not jump to the cursor on
// the first move.
void TDockFloatForm::BeginMove(QPoint cursor)
{
    FMovingPosition = cursor - geometry().topLeft(); // WM_ENTERSIZEMOVE
    FMoving = true;
}

// Works from the cursor and not from the snapped position, so a window that has snapped comes
// loose once the cursor has gone far enough.
void TDockFloatForm::MoveTo(QPoint cursor)
{
    // WM_MOVING: the rectangle at the cursor minus the press offset, snapped without this window.
    QRect r(cursor - FMovingPosition, size());
    snapPaletteRect(r, this, true);
    move(r.topLeft());
}

void TDockFloatForm::keyPressEvent(QKeyEvent *ev)
{
    // A palette is no dialog: Escape does not close it but goes to the active document window,
    // as when the document has the focus (it ends a figure, a move, a transform there).
    if (ev->key() != Qt::Key_Escape)
        return TBaseForm::keyPressEvent(ev);
    ev->accept();
    QWidget *doc = FManager ? FManager->ActiveMDIChild() : nullptr;
    if (!doc)
        return;
    // The document gets a copy, so whether it accepts the key does not alter the event already
    // accepted here.
    QKeyEvent copy(ev->type(), ev->key(), ev->modifiers(), ev->text(), ev->isAutoRepeat(),
                   ushort(ev->count()));
    QCoreApplication::sendEvent(doc, &copy);
}

void TDockFloatForm::mousePressEvent(QMouseEvent *ev)
{
    if (ev->button() != Qt::LeftButton)
        return TBaseForm::mousePressEvent(ev);
    const QPoint pos = ev->position().toPoint();
    // The frame is tested before the caption, so a point belonging to both resizes the window.
    FSizing = FrameEdges(pos);
    if (FSizing) {
        // Geometry and cursor at the press are kept, and each later move is reckoned from them, so
        // clamped steps do not add up to a drift.
        FSizeStart = geometry();
        FSizeCursor = ev->globalPosition().toPoint();
    } else if (HitTestNC(pos) == 2) {
        BeginMove(ev->globalPosition().toPoint());
    }
}

void TDockFloatForm::mouseMoveEvent(QMouseEvent *ev)
{
    const QPoint cursor = ev->globalPosition().toPoint();
    if (FMoving) {
        MoveTo(cursor);
    } else if (FSizing) {
        QRect r = FSizeStart;
        const QPoint d = cursor - FSizeCursor;
        // The left edge stops where the width reaches its minimum; otherwise Qt would clamp the
        // width and the right edge would be pushed along. QRect's right() is inclusive, hence the
        // + 1: with right at 299 and a minimum of 100, left stops at 200. The top edge below works
        // the same way.
        if (FSizing & Qt::LeftEdge)
            r.setLeft(std::min(r.left() + d.x(), r.right() - minimumWidth() + 1));
        if (FSizing & Qt::RightEdge)
            r.setRight(r.right() + d.x());
        if (FSizing & Qt::TopEdge)
            r.setTop(std::min(r.top() + d.y(), r.bottom() - minimumHeight() + 1));
        if (FSizing & Qt::BottomEdge)
            r.setBottom(r.bottom() + d.y());
        setGeometry(r);
    } else {
        const Qt::Edges e = FrameEdges(ev->position().toPoint());
        const bool h = e & (Qt::LeftEdge | Qt::RightEdge), v = e & (Qt::TopEdge | Qt::BottomEdge);
        setCursor(h && v ? Qt::SizeFDiagCursor
                  : h    ? Qt::SizeHorCursor
                  : v    ? Qt::SizeVerCursor
                         : Qt::ArrowCursor);
    }
}

// The close box acts on release, and only when no move or sizing is under way. It hides the window
// and leaves it in the manager's list with its views.
void TDockFloatForm::mouseReleaseEvent(QMouseEvent *ev)
{
    if (ev->button() == Qt::LeftButton && !FMoving && !FSizing &&
        HitTestNC(ev->position().toPoint()) == 20)
        hide();
    FMoving = false;
    FSizing = {};
}

void TDockFloatForm::mouseDoubleClickEvent(QMouseEvent *ev)
{
    // WM_NCLBUTTONDBLCLK on the caption folds or unfolds the whole window.
    if (ev->button() == Qt::LeftButton && HitTestNC(ev->position().toPoint()) == 2)
        setCollapsed(!Collapsed());
}

// Repacks the event as a wheel message, which the manager offers to the views and then to the
// document. A zero result leaves the event unaccepted.
void TDockFloatForm::wheelEvent(QWheelEvent *ev)
{
    // Reaches the window only when no child took it: the views, else the document window, get it.
    if (!FManager)
        return TBaseForm::wheelEvent(ev);
    int keys = 0;
    if (ev->modifiers() & Qt::ShiftModifier)
        keys |= 0x0004;
    if (ev->modifiers() & Qt::ControlModifier)
        keys |= 0x0008;
    if (ev->buttons() & Qt::LeftButton)
        keys |= 0x0001;
    if (ev->buttons() & Qt::RightButton)
        keys |= 0x0002;
    if (ev->buttons() & Qt::MiddleButton)
        keys |= 0x0010;
    const QPoint g = ev->globalPosition().toPoint();
    TMessage m;
    m.msg = CM_MOUSEWHEEL;
    // Keys fill the low 16 bits and the delta the high 16. The cast to uint16_t keeps a negative
    // delta from spreading its sign: -120 with Shift gives 0xFF880004. Screen coordinates,
    // negative on some monitor layouts, are packed alike below.
    m.wParam = intptr_t(uint32_t(keys & 0xFFFF) | (uint32_t(uint16_t(ev->angleDelta().y())) << 16));
    m.lParam = intptr_t(uint32_t(uint16_t(g.x())) | (uint32_t(uint16_t(g.y())) << 16));
    FManager->Performs(m);
    ev->setAccepted(m.result != 0);
}

// Accepts only for a dock site with the cursor inside and a view that still has a pane. On
// acceptance the drag's rectangle becomes the drop place, which the rubber band then shows.
void TDockFloatForm::DockOver(TDockDragObject &source, QPoint screenPos, bool &accept)
{
    TCustomDockView *view = source.Control();
    if (!view) {
        accept = false;
        return;
    }
    if (!FDockSite || !geometry().contains(screenPos)) {
        accept = false;
        view->DockTrackNoTarget(source, screenPos);
        return;
    }
    accept = view->DockViewManager() != nullptr;
    if (accept) {
        QRect r = source.DockRect();
        CalcDockRect(r, FClient->mapFromGlobal(screenPos), source.FrameWidth());
        source.setDockRect(r);
    }
}

// Checks the position again, as DockOver did. When the view cannot go in here, it floats in a new
// window at the dragged rectangle.
void TDockFloatForm::DockDrop(TDockDragObject &source, QPoint screenPos)
{
    TCustomDockView *view = source.Control();
    if (!view)
        return;
    if (FDockSite && geometry().contains(screenPos)) {
        view->DoEndDock(this, FClient->mapFromGlobal(screenPos));
        return;
    }
    TDockFloatForm *form = FManager ? FManager->AddForm() : nullptr;
    if (!form)
        return;
    form->setGeometry(source.DockRect());
    source.setTarget(form);
    view->DoEndDock(form, QPoint(0, 0));
    form->ShowMM();
}

// ---------------------------------------------------------------- TDockFloatManager

TDockFloatManager::TDockFloatManager(QWidget *mainForm) : QObject(mainForm), FMainForm(mainForm) {}

// A window may already have been deleted by its parent; its pointer is then null, and deleting
// null does nothing.
TDockFloatManager::~TDockFloatManager()
{
    for (const QPointer<TDockFloatForm> &f : FForms)
        delete f.data();
}

TDockFloatForm *TDockFloatManager::AddForm()
{
    auto *form = new TDockFloatForm(FMainForm);
    if (!AddForm(form)) {
        delete form;
        return nullptr;
    }
    return form;
}

TDockFloatForm *TDockFloatManager::AddForm(TDockFloatForm *AForm)
{
    if (!AForm || IndexOf(AForm) >= 0)
        return nullptr;
    FForms.emplace_back(AForm);
    FStacking.emplace_back(AForm);
    AForm->setDockFloatManager(this);
    return AForm;
}

// The window leaves both lists at once, so it is no longer found by index or by point while its
// deletion is pending.
int TDockFloatManager::RemoveForm(TDockFloatForm *AForm)
{
    const int index = IndexOf(AForm);
    if (index < 0)
        return -1;
    FForms.erase(FForms.begin() + index);
    std::erase(FStacking, AForm);
    AForm->hide();
    // The window may be running a handler of its own (the drag that emptied it).
    AForm->deleteLater();
    return index;
}

// True only if the view sits in a window of this manager and was taken out of its pane.
bool TDockFloatManager::RemoveView(TCustomDockView *AView)
{
    TDockFloatForm *f = AView ? AView->DockFloatForm() : nullptr;
    return f && IndexOf(f) >= 0 && f->UnDockView(AView);
}

int TDockFloatManager::IndexOf(const TDockFloatForm *AForm) const
{
    for (size_t i = 0; i < FForms.size(); ++i)
        if (FForms[i] == AForm)
            return int(i);
    return -1;
}

// A window destroyed elsewhere leaves a null entry, so an index in range can still be invalid, and
// callers of Form must expect null.
bool TDockFloatManager::IsValidIndex(int Index) const
{
    return Index >= 0 && Index < Count() && FForms[size_t(Index)];
}

TDockFloatForm *TDockFloatManager::Form(int Index) const
{
    return IsValidIndex(Index) ? FForms[size_t(Index)].data() : nullptr;
}

QWidget *TDockFloatManager::ActiveMDIChild() const
{
    const QMdiArea *area = FMainForm ? FMainForm->findChild<QMdiArea *>() : nullptr;
    if (!area)
        return nullptr;
    const QMdiSubWindow *sub = area->activeSubWindow();
    // The active subwindow is null while another top-level window, such as a palette, is active;
    // the current one still names the document.
    if (!sub)
        sub = area->currentSubWindow();
    return sub ? sub->widget() : nullptr;
}

// Given in screen coordinates, like the palette geometry it is compared with. It is empty without
// a main form, and snapping then leaves it out.
QRect TDockFloatManager::MainArea() const
{
    if (!FMainForm)
        return {};
    const QWidget *area = FMainForm->findChild<QMdiArea *>();
    if (area)
        area = static_cast<const QMdiArea *>(area)->viewport();
    else
        area = FMainForm;
    return QRect(area->mapToGlobal(QPoint(0, 0)), area->size());
}

// Records the order only; raising the window on screen is up to the caller. Erasing first keeps
// one entry for each window.
void TDockFloatManager::BringToFront(TDockFloatForm *AForm)
{
    if (IndexOf(AForm) < 0)
        return;
    std::erase(FStacking, AForm);
    FStacking.emplace_back(AForm);
}

TDockFloatForm *TDockFloatManager::FormAt(QPoint screenPos) const
{
    // Walks from the back of the list, which is the top of the stack, so the first hit is the
    // window the user sees there.
    for (auto it = FStacking.rbegin(); it != FStacking.rend(); ++it) {
        TDockFloatForm *f = *it;
        if (f && f->isVisible() && f->geometry().contains(screenPos))
            return f;
    }
    return nullptr;
}

std::vector<TDockFloatForm *> TDockFloatManager::StackingOrder() const
{
    std::vector<TDockFloatForm *> order;
    for (const QPointer<TDockFloatForm> &f : FStacking)
        if (f)
            order.push_back(f);
    return order;
}

// Compares top-level windows, so a control deep inside a palette counts as well as the palette
// itself.
bool TDockFloatManager::HasWindow(const QWidget *AWnd) const
{
    if (!AWnd)
        return false;
    const QWidget *top = AWnd->window();
    for (const QPointer<TDockFloatForm> &f : FForms)
        if (f && f->windowHandle() && f == top)
            return true;
    return false;
}

void TDockFloatManager::setMinimized(bool value)
{
    value ? Minimize() : Restore();
}

// If a visible window is minimised twice, the first call saves true and hides it; the second finds
// it hidden with FMinimized set and leaves the true for Restore. Windows without a native window
// are passed over.
void TDockFloatManager::Minimize()
{
    for (const QPointer<TDockFloatForm> &f : FForms) {
        if (!f || !f->windowHandle())
            continue;
        // Minimised again: only a window shown since keeps its visibility for the restore.
        if (!FMinimized || f->isVisible())
            f->setRestoreVisible(f->isVisible());
        f->hide();
    }
    FMinimized = true;
}

void TDockFloatManager::Restore()
{
    for (const QPointer<TDockFloatForm> &f : FForms)
        if (f && f->windowHandle() && f->RestoreVisible())
            f->ShowMM();
    FMinimized = false;
    // The main window is activated last, because showing the palettes may have moved the
    // activation to one of them.
    if (FMainForm)
        FMainForm->activateWindow();
}

// Offers the message to the views window by window, pane by pane and tab by tab, until one returns
// nonzero. The active document gets it only if none did.
void TDockFloatManager::Performs(TMessage &Message)
{
    for (const QPointer<TDockFloatForm> &f : FForms) {
        if (!f || !f->windowHandle())
            continue;
        for (int p = 0; p < f->Count(); ++p) {
            const TDockViewManager *pane = f->Pane(p);
            for (int v = 0; v < pane->Count(); ++v) {
                TCustomDockView *view = pane->View(v);
                if (!view->windowHandle() && !view->window()->windowHandle())
                    continue;
                // Cleared for each view, so that a result left by one that declined is not taken
                // for the next one's answer.
                Message.result = 0;
                if (sendWindowMessage(view, Message) != 0)
                    return;
            }
        }
    }
    if (QWidget *doc = ActiveMDIChild())
        sendWindowMessage(doc, Message);
}
