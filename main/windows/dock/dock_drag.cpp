/*
 * Runs one dock drag from the mouse grab to its end. Move picks the target anew on each call, and
 * Drop calls it once more at the release point, so the outcome fits the last position. Drop,
 * Cancel and the destructor end through Finish, which does its work once; after that FFinished
 * turns Move, Drop and Cancel into no-ops.
 */
#include "windows/dock/dock_drag.h"

#include "windows/dock/dock_float.h"
#include "windows/dock/dock_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QRubberBand>

TDockDragObject::TDockDragObject(TCustomDockView *control, TDockViewManager *grabber,
                                 QPoint pressed)
    : FControl(control), FGrabber(grabber)
{
    FDockRect = QRect(control->mapToGlobal(QPoint(0, 0)), control->size());
    // With the view at (100, 200) and a press at (130, 210) the anchor is (30, 10), which
    // FloatTopLeft subtracts from each later cursor.
    FAnchor = pressed - FDockRect.topLeft();
    FBand = std::make_unique<QRubberBand>(QRubberBand::Rectangle);
    if (grabber && grabber->isVisible())
        grabber->grabMouse();
    qApp->installEventFilter(this); // Esc and a lost grab end the drag
}

TDockDragObject::~TDockDragObject()
{
    Finish();
}

TDockFloatForm *TDockDragObject::FormAt(QPoint cursor) const
{
    // Where windows overlap, the one on top of the stacking order takes the view.
    TDockFloatManager *m = FControl ? FControl->DockFloatManager() : nullptr;
    return m ? m->FormAt(cursor) : nullptr;
}

void TDockDragObject::Move(QPoint cursor)
{
    if (FFinished || !FControl)
        return;
    FTarget = FormAt(cursor);
    bool accept = false;
    if (FTarget)
        FTarget->DockOver(*this, cursor, accept);
    if (!accept) {
        FTarget = nullptr;
        FControl->DockTrackNoTarget(*this, cursor);
    }
    FBand->setGeometry(FDockRect);
    FBand->show();
}

void TDockDragObject::Drop(QPoint cursor)
{
    if (FFinished)
        return;
    Move(cursor);
    QPointer<TCustomDockView> view = FControl;
    QPointer<TDockFloatForm> target = FTarget;
    Finish();
    if (!view)
        return;
    if (target) {
        target->DockDrop(*this, cursor);
        return;
    }
    // CM_FLOAT: a new palette window at the rectangle becomes the target and takes the view.
    view->CMFloat(*this);
    // Move leaves FTarget null when no window accepts, so a form found here was set during
    // CMFloat.
    if (TDockFloatForm *form = FTarget) {
        view->DoEndDock(form, QPoint(0, 0));
        form->ShowMM();
    }
}

void TDockDragObject::Cancel()
{
    if (FFinished)
        return;
    Finish();
    if (FControl)
        FControl->DragCanceled();
}

void TDockDragObject::Finish()
{
    if (FFinished)
        return;
    // The flag is set and the filter removed before releaseMouse, whose UngrabMouse event would
    // otherwise come back as a Cancel.
    FFinished = true;
    qApp->removeEventFilter(this);
    if (FGrabber && QWidget::mouseGrabber() == FGrabber)
        FGrabber->releaseMouse();
    if (FBand)
        FBand->hide();
}

bool TDockDragObject::eventFilter(QObject *watched, QEvent *ev)
{
    if (ev->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(ev)->key() == Qt::Key_Escape) {
        Cancel();
        // Esc is consumed, so the focused widget does not act on it as well.
        return true;
    }
    if (ev->type() == QEvent::UngrabMouse && watched == FGrabber.data())
        Cancel();
    return false;
}
