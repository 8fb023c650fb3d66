/*
 * Decides whether a control may react to a mouse event, on top of two private tests. Every gate
 * needs acceptsMouse; enter and leave also need mouseCaptured to be false, while move and down
 * still pass during a drag.
 */
#include "ui/fields/mouse_gates.h"

#include "ui/base/graphic_control.h"

#include <QApplication>
#include <QWidget>

namespace {

bool acceptsMouse(QWidget *c)
{
    if (!c || !c->isVisible() || !c->isEnabled())
        return false;
    // A widget that is no TGraphicControl has no such flag, so visibility and enabled state alone
    // decide for it.
    const auto *g = dynamic_cast<const TGraphicControl *>(c);
    return !(g && g->noStdEvents());
}

bool mouseCaptured()
{
    return QWidget::mouseGrabber() != nullptr || QApplication::mouseButtons() != Qt::NoButton;
}

} // namespace

bool acceptMouseEnter(QWidget *Control)
{
    if (!acceptsMouse(Control) || mouseCaptured())
        return false;
    sendMouseLeaveToSiblings(Control);
    return true;
}

bool acceptMouseLeave(QWidget *Control)
{
    return acceptsMouse(Control) && !mouseCaptured();
}

bool acceptMouseMove(QWidget *Control)
{
    if (!acceptsMouse(Control))
        return false;
    sendMouseLeaveToSiblings(Control);
    return true;
}

bool acceptMouseDown(QWidget *Control)
{
    return acceptsMouse(Control);
}

void sendMouseLeaveToSiblings(QWidget *Control)
{
    QWidget *parent = Control ? Control->parentWidget() : nullptr;
    if (!parent)
        return;
    // This is a copy, so the indexes hold even if a handler changes the parent's list.
    const QObjectList children = parent->children();
    for (qsizetype i = children.size() - 1; i >= 0; --i) {
        QObject *o = children[i];
        if (o == Control || !o->isWidgetType())
            continue;
        // Straight to the sibling: through the application a leave would also end the wait
        // for the tool tip of the control the pointer is on.
        QEvent leave(QEvent::Leave);
        o->event(&leave);
    }
}
