/*
 * Sets up the windows other forms derive from, with helpers that run dialogs modally and keep
 * rectangles on a screen. A dialog ends in done() with a modal result, after ButtonOKClick() when
 * it is accepted. A popup is not modal: ShowPopUp() swaps its own handlers into the application's
 * message, shortcut and deactivation hooks, and ClosePopup() puts the saved ones back. Those
 * handlers first ask modalFormShowing(), so a modal dialog opened over the popup does not close
 * it. The placement functions use rectangles whose right and bottom edges lie just outside the
 * area.
 */
#include "ui/forms/base_forms.h"

#include "platform/system/clock.h"
#include "platform/desktop/font.h"
#include "platform/desktop/keys.h"
#include "platform/desktop/messages.h"
#include "ui/graphics/appearance.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <utility>

// ---- TBaseForm

TBaseForm::TBaseForm(QWidget *owner, Qt::WindowFlags flags) : QDialog(owner, flags)
{
    // The size is set in pixels, like the fixed button geometry of the dialogs, so text and layout
    // keep the same proportions.
    QFont f = font();
    f.setFamily("MS UI Gothic");
    f.setPixelSize(12);
    pickInterfaceFont(f, SHIFTJIS_CHARSET);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::Window,
                 QColor::fromRgb(clBtnFace32().r, clBtnFace32().g, clBtnFace32().b));
    setPalette(pal);
    setAutoFillBackground(true);
}

void TBaseForm::setClientSize(int width, int height)
{
    resize(width, height);
}

// ---- TDialogBaseForm

TDialogBaseForm::TDialogBaseForm(QWidget *owner)
    : TBaseForm(owner, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                           Qt::WindowStaysOnTopHint)
{
    setClientSize(320, 80);
    ButtonOK = new QPushButton(QStringLiteral("OK"), this);
    ButtonOK->setGeometry(216, 8, 88, 20);
    ButtonOK->setDefault(true);
    ButtonCancel = new QPushButton(QString::fromUtf8("キャンセル"), this);
    ButtonCancel->setGeometry(216, 40, 88, 20);
    setTabOrder(ButtonOK, ButtonCancel);
    // ButtonOKClick() runs before done(), so an override can still read and commit the controls
    // while the dialog is open.
    connect(ButtonOK, &QPushButton::clicked, this, [this] {
        ButtonOKClick();
        done(kavrin::mrOk);
    });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { done(kavrin::mrCancel); });
    setDialogMode(dmOKCancel);
    // Centred on the screen (again at the first showing, at the final size).
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
    // Remembered so that setVisible() can tell whether the maker has moved the dialog since.
    m_madeAt = pos();
}

// Centring happens once: a later hide and show leaves the dialog where the user dragged it. The
// constructor centred it at 320 x 80; a derived form that has grown to 320 x 200 would otherwise
// sit 60 pixels too low.
void TDialogBaseForm::setVisible(bool visible)
{
    if (visible && !m_placed) {
        m_placed = true;
        const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
        const QScreen *screen = owner && owner->screen() ? owner->screen()
                                                          : QGuiApplication::primaryScreen();
        if (screen && pos() == m_madeAt)
            move(screen->geometry().center() - rect().center());
    }
    TBaseForm::setVisible(visible);
}

void TDialogBaseForm::setDialogMode(TDialogMode mode)
{
    if (m_modeSet && mode == FDialogMode)
        return;
    m_modeSet = true;
    FDialogMode = mode;
    // In dmOK the OK button is also the cancel button: Esc closes with OK's result.
    ButtonCancel->setVisible(mode == dmOKCancel);
}

// QDialog sends both Esc and the close box here. The dmOK branch takes the same two steps as the
// OK button's handler, so a change to one belongs in the other as well.
void TDialogBaseForm::reject()
{
    if (FDialogMode == dmOK) {
        ButtonOKClick();
        done(kavrin::mrOk);
    } else {
        done(kavrin::mrCancel);
    }
}

// Enter presses the default button without taking the focus from the edit being typed in, so the
// focus is moved explicitly.
void TDialogBaseForm::ButtonOKClick()
{
    ButtonOK->setFocus();
}

// Qt holds back the resize event of a hidden widget until it is shown, so both buttons exist by
// the time this runs, although the constructor resizes first. The 104 is 320 - 216 from the
// constructor's layout: at a width of 400 the buttons move to x = 296.
void TDialogBaseForm::resizeEvent(QResizeEvent *ev)
{
    // The buttons keep their distance from the right edge.
    ButtonOK->move(width() - 104, ButtonOK->y());
    ButtonCancel->move(width() - 104, ButtonCancel->y());
    TBaseForm::resizeEvent(ev);
}

// ---- TPopupBaseForm

TPopupBaseForm::TPopupBaseForm(QWidget *owner)
    : TBaseForm(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setClientSize(200, 80);
}

// The hooks hold lambdas that capture this, so they must be out of the application before the
// object goes. ClosePopup() is not used here: OnPopupClose does not fire for a popup destroyed
// while open.
TPopupBaseForm::~TPopupBaseForm()
{
    FDown = false;
    // Qt would drop this connection only in the QObject destructor, when the popup's own members
    // are already gone.
    disconnect(FActivationWatch);
    if (FHooked) {
        setApplicationOnMessage(FOldMessage);
        setApplicationOnShortCut(FOldShortCut);
        setApplicationOnDeactivate(FOldDeactivate);
    }
}

void TPopupBaseForm::ShowPopUp(int X, int Y, const sRect *Exclude)
{
    // A second opening would save the popup's own handlers as the old ones and lose the program's.
    if (FDown)
        return;
    if (FDragClose) {
        FDragging = true;
        getCursorPosInControl(this, FLastPos);
        FLastTime = timeGetTime();
    }
    // Runs before FDown is set and before the size is read: the OnPopupOpen handler sees Down()
    // false and may still resize the popup.
    DoPopupOpen();
    FDown = true;
    FPopupResult = kavrin::mrNone;
    // Each setter returns the handler it replaces. The popup's handlers do not call the saved ones
    // while it is open.
    FOldMessage = setApplicationOnMessage([this](TMsg &m, bool &h) { AppMessage(m, h); });
    FOldShortCut = setApplicationOnShortCut([this](TMsg &m, bool &h) { AppShortCut(m, h); });
    FOldDeactivate = setApplicationOnDeactivate([this](QObject *s) { AppDeactivate(s); });
    FHooked = true;
    FActivationWatch = connect(qApp, &QGuiApplication::focusWindowChanged, this,
                               [this](QWindow *w) { AppActivationMoved(w); });
    // Comes before the rectangle is computed, so a size changed by a derived LoadSettings() counts
    // in the placement.
    LoadSettings();
    sRect r{X, Y, X + width(), Y + height()};
    // The monitor is the one under the cursor, not the one that holds X and Y.
    const QPoint cursor = QCursor::pos();
    const sRect monitor = monitorRectNear({cursor.x(), cursor.y()});
    if (Exclude)
        fitRectAvoiding(r, monitor, *Exclude);
    else
        fitRectToMonitor(r, monitor);
    move(r.x0, r.y0);
    show();
    // Repeats the position after show(), which overrides a placement made while the window was
    // being shown.
    move(r.x0, r.y0);
    FPopupResult = kavrin::mrNone;
}

// The order matters: hooks back, activation watch off, window hidden, FDown cleared, and only then
// DoPopupClose(), so that an OnPopupClose handler finds the program's own hooks in place and may
// open the popup again.
void TPopupBaseForm::ClosePopup()
{
    // std::exchange empties the saved handlers, so without this flag a second call would install
    // empty ones over the program's.
    if (FHooked) {
        setApplicationOnMessage(std::exchange(FOldMessage, {}));
        setApplicationOnShortCut(std::exchange(FOldShortCut, {}));
        setApplicationOnDeactivate(std::exchange(FOldDeactivate, {}));
        FHooked = false;
    }
    // Hiding can move the focus to another window, which would call AppActivationMoved() in the
    // middle of closing.
    disconnect(FActivationWatch);
    hide();
    FDown = false;
    DoPopupClose();
}

void TPopupBaseForm::closeWithResult(int result)
{
    // Set before closing, so that OnPopupClose can already read PopupResult().
    FPopupResult = result;
    ClosePopup();
}

void TPopupBaseForm::DoPopupOpen()
{
    if (OnPopupOpen)
        OnPopupOpen(this);
}

void TPopupBaseForm::DoPopupClose()
{
    if (OnPopupClose)
        OnPopupClose(this);
}

void TPopupBaseForm::AppDeactivate(QObject *Sender)
{
    FInModal = modalFormShowing();
    if (FInModal)
        return;
    closeWithResult(kavrin::mrOk);
    // Closing has put the earlier handler back, and it has not seen this deactivation yet: it is
    // passed on here.
    if (const TNotifyEvent &restored = applicationOnDeactivate())
        restored(Sender);
}

void TPopupBaseForm::AppMessage(TMsg &Msg, bool &)
{
    FInModal = modalFormShowing();
    if (FInModal)
        return;
    switch (Msg.message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        // Msg.pt is compared as a screen position, the coordinates frameGeometry() uses for a
        // top-level window.
        if (!frameGeometry().contains(Msg.pt))
            closeWithResult(kavrin::mrOk);
        break;
    case WM_LBUTTONUP:
        // The unsigned difference stays right when the millisecond clock wraps: opened at
        // 0xFFFFFF00 and released at 0x2E8 gives 0x3E8, that is 1000 ms, which just reaches the
        // default FDragCloseTime. A release after 999 ms takes the other branch, and the popup
        // stays open.
        if (FDragClose && FDragging && uint32_t(timeGetTime() - FLastTime) >= FDragCloseTime)
            closeWithResult(kavrin::mrOk);
        else
            FDragClose = false; // stays off for later openings until a derived popup sets it
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        if (Msg.wParam == VK_TAB || Msg.wParam == VK_RETURN || Msg.wParam == VK_SPACE)
            closeWithResult(kavrin::mrOk);
        else if (Msg.wParam == VK_ESCAPE)
            closeWithResult(kavrin::mrCancel);
        break;
    default:
        break;
    }
    // The message goes on to its destination: a click outside still reaches what it hit.
}

void TPopupBaseForm::AppActivationMoved(QWindow *window)
{
    // A press on the title bar or frame of another of our windows reaches no handler of ours,
    // but activates that window: the popup closes as for a press outside it. Activation lost to
    // another program is the application's deactivation (AppDeactivate).
    if (!FDown || !window)
        return;
    FInModal = modalFormShowing();
    if (FInModal || keepsPopupOpen(window))
        return;
    closeWithResult(kavrin::mrOk);
}

bool TPopupBaseForm::keepsPopupOpen(QWindow *window) const
{
    if (window->type() == Qt::Popup || window->type() == Qt::ToolTip)
        return true;
    // The walk starts at window itself, so the popup's own activation when it is shown counts as
    // its own window.
    for (const QWindow *w = window; w; w = w->transientParent())
        if (w == windowHandle())
            return true;
    // A second route for windows without a transient parent: the QWindow is matched to its
    // top-level widget, and parentWidget() then leads across window borders to the owners.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->windowHandle() == window)
            for (const QWidget *w = top; w; w = w->parentWidget())
                if (w == this || dynamic_cast<const TPopupBaseForm *>(w))
                    return true;
    return false;
}

void TPopupBaseForm::AppShortCut(TMsg &, bool &Handled)
{
    // Qt offers a shortcut before the key message itself: ask about modal windows now rather
    // than trust the answer of the last message.
    FInModal = modalFormShowing();
    // While the popup is open shortcuts are reported as handled, which keeps the program's
    // commands from running behind it; with a modal dialog up they go through to the dialog.
    Handled = !FInModal;
}

// ---- helpers

bool modalFormShowing()
{
    // An open popup does not count here, since it is shown with show() and not modally.
    return QApplication::activeModalWidget() != nullptr;
}

namespace {
ModalRunner &modalRunner()
{
    // A local static is constructed at first use, so a runner can be installed during the start-up
    // of any other source file. It starts empty.
    static ModalRunner runner;
    return runner;
}
} // namespace

ModalRunner installModalRunner(ModalRunner runner)
{
    // After the swap the parameter holds the previous runner, which a caller can install again
    // later.
    std::swap(modalRunner(), runner);
    return runner;
}

int doShowModal(QDialog &dialog)
{
    // The window that had the focus (else the dialog's owner) gets it back afterwards: without
    // a window manager nothing else would, and keys would reach no window until a click.
    QPointer<QWidget> active = QApplication::activeWindow();
    if (!active && dialog.parentWidget())
        active = dialog.parentWidget()->window();
    // QPointer, because the dialog's work may delete the window or the control; both are then null
    // and are skipped below.
    const QPointer<QWidget> focus = QApplication::focusWidget();
    const int result = modalRunner() ? modalRunner()(dialog) : dialog.exec();
    // With an outer modal dialog still open the focus is left alone, as activating a window behind
    // it would be wrong.
    if (active && active->isVisible() && !QApplication::activeModalWidget() &&
        QApplication::activeWindow() != active) {
        active->activateWindow();
        if (focus && focus->window() == active)
            focus->setFocus();
    }
    return result;
}

// The distance is 0 on an axis where the point lies within the screen's span, so a point on a
// screen has distance 0. Between equally near screens the first one listed wins.
sRect monitorRectNear(sPos point)
{
    const QPoint p(point.x, point.y);
    QScreen *best = nullptr;
    qint64 bestDist = -1;
    for (QScreen *s : QGuiApplication::screens()) {
        const QRect g = s->geometry();
        const int dx = p.x() < g.left()    ? g.left() - p.x()
                       : p.x() > g.right() ? p.x() - g.right()
                                           : 0;
        const int dy = p.y() < g.top()      ? g.top() - p.y()
                       : p.y() > g.bottom() ? p.y() - g.bottom()
                                            : 0;
        // Squared in 64 bits: a distance of 50000 pixels already gives 2500000000, more than an
        // int holds.
        const qint64 d = qint64(dx) * dx + qint64(dy) * dy;
        if (bestDist < 0 || d < bestDist) {
            best = s;
            bestDist = d;
        }
    }
    if (!best)
        return {0, 0, 1920, 1080};
    const QRect g = best->geometry();
    // QRect::right() is the last pixel inside (1919 for a width of 1920), so the outer edges are
    // computed from the size instead.
    return {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

bool offsetIntoMonitor(sPos &Offset, const sRect &Rect, const sRect &M)
{
    // A rectangle from x = 1850 to 2050 on a monitor from 0 to 1920 gets the offset 1920 - 2050 =
    // -130 and would land at 1720 to 1920.
    Offset.x = Rect.x0 < M.x0 ? M.x0 - Rect.x0 : M.x1 < Rect.x1 ? M.x1 - Rect.x1 : 0;
    Offset.y = Rect.y0 < M.y0 ? M.y0 - Rect.y0 : M.y1 < Rect.y1 ? M.y1 - Rect.y1 : 0;
    return Offset.x == 0 && Offset.y == 0;
}

bool fitRectToMonitor(sRect &Rect, const sRect &Monitor)
{
    if (Rect.x1 <= Rect.x0 || Rect.y1 <= Rect.y0)
        return false;
    sPos o;
    if (offsetIntoMonitor(o, Rect, Monitor))
        return true;
    Rect = {Rect.x0 + o.x, Rect.y0 + o.y, Rect.x1 + o.x, Rect.y1 + o.y};
    return true;
}

// Example on a 1920 x 1080 monitor: a 200 x 80 popup wanted at (100, 1060) is first moved up to y
// 1000 to 1080, where it covers a button at y 1040 to 1060. Below it would end at 1140, outside;
// above it takes y 960 to 1040, which fits and is kept.
bool fitRectAvoiding(sRect &Rect, const sRect &Monitor, const sRect &Exclude)
{
    if (!fitRectToMonitor(Rect, Monitor))
        return false;
    // Strict comparisons: rectangles that only share an edge do not overlap, so a popup may sit
    // flush against the button.
    const bool overlaps = Rect.x0 < Exclude.x1 && Exclude.x0 < Rect.x1 && Rect.y0 < Exclude.y1 &&
                          Exclude.y0 < Rect.y1;
    if (!overlaps)
        return true;
    const int32_t w = Rect.x1 - Rect.x0, h = Rect.y1 - Rect.y0;
    const sRect tries[4] = {
        {Rect.x0, Exclude.y1, Rect.x0 + w, Exclude.y1 + h}, // below
        {Rect.x0, Exclude.y0 - h, Rect.x0 + w, Exclude.y0}, // above
        {Exclude.x1, Rect.y0, Exclude.x1 + w, Rect.y0 + h}, // right
        {Exclude.x0 - w, Rect.y0, Exclude.x0, Rect.y0 + h}, // left
    };
    sPos o;
    for (const sRect &t : tries) {
        Rect = t;
        // The offset is discarded: a candidate must fit as it stands, since moving it could push
        // it back over Exclude.
        if (offsetIntoMonitor(o, Rect, Monitor))
            return true;
    }
    return false;
}
