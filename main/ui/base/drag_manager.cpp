/*
 * Runs one drag at a time between registered controls. beginDrag records the source and puts an
 * event filter on the whole application; the source's mouse events then go to moveTo, which keeps
 * m_over and m_accepted current, and to drop. Both drop and cancel end in finish, which clears the
 * state before it calls the end callback. A source destroyed midway goes straight to abandon
 * instead.
 */
#include "ui/base/drag_manager.h"

#include "ui/base/graphic_control.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <utility>

TDragManager &TDragManager::instance()
{
    static TDragManager manager;
    return manager;
}

void TDragManager::registerTarget(TGraphicControl *target)
{
    // Taking out an earlier entry first avoids duplicates and puts a control registered again on
    // top.
    unregisterTarget(target);
    m_targets.emplace_back(target);
}

void TDragManager::unregisterTarget(TGraphicControl *target)
{
    std::erase_if(m_targets, [target](const QPointer<TGraphicControl> &p) { return p.isNull() || p == target; });
}

bool TDragManager::beginDrag(TGraphicControl *source, EndDrag onEnd)
{
    if (dragging() || !source)
        return false;
    m_source = source;
    m_over = nullptr;
    m_accepted = false;
    m_onEnd = std::move(onEnd);
    // The end usually belongs to the source: once the source is gone nothing may call it.
    m_sourceGone = connect(source, &QObject::destroyed, this, [this] { abandon(); });
    qApp->installEventFilter(this);
    return true;
}

TGraphicControl *TDragManager::targetAt(QPoint global) const
{
    for (auto it = m_targets.rbegin(); it != m_targets.rend(); ++it) {
        TGraphicControl *t = *it;
        if (t && t->isVisible() && QRect(t->mapToGlobal(QPoint(0, 0)), t->size()).contains(global))
            return t;
    }
    return nullptr;
}

void TDragManager::leaveTarget()
{
    if (!m_over)
        return;
    TGraphicControl *old = m_over;
    // Cleared first, so moveTo sees a null m_over afterwards and reports the next target as
    // entered.
    m_over = nullptr;
    bool accept = false;
    m_state = dsDragLeave;
    old->DragOver(m_source, old->mapFromGlobal(QCursor::pos()), accept);
    m_state = dsDragMove;
}

void TDragManager::moveTo(QPoint global)
{
    if (!dragging())
        return;
    TGraphicControl *target = targetAt(global);
    if (target != m_over)
        leaveTarget();
    if (!target) {
        m_accepted = false;
        return;
    }
    m_state = m_over ? dsDragMove : dsDragEnter;
    m_over = target;
    bool accept = false;
    target->DragOver(m_source, target->mapFromGlobal(global), accept);
    m_accepted = accept;
    m_state = dsDragMove;
}

void TDragManager::drop(QPoint global)
{
    if (!dragging())
        return;
    // A last DragOver at the release point, so acceptance is judged there and not at the previous
    // move.
    moveTo(global);
    TGraphicControl *target = m_accepted ? m_over.data() : nullptr;
    if (target)
        target->DragDrop(m_source, target->mapFromGlobal(global));
    else
        leaveTarget();
    finish(target);
}

void TDragManager::cancel()
{
    if (!dragging())
        return;
    leaveTarget();
    finish(nullptr);
}

void TDragManager::finish(TGraphicControl *target)
{
    TGraphicControl *source = m_source;
    // Source and callback are taken out before abandon wipes them; the callback then runs with
    // dragging() false and can start a new drag.
    const EndDrag end = std::exchange(m_onEnd, {});
    abandon();
    if (end)
        end(source, target);
}

void TDragManager::abandon()
{
    qApp->removeEventFilter(this);
    // Without this, the old source's later destruction would abort whichever drag is running then.
    disconnect(m_sourceGone);
    m_source = nullptr;
    m_over = nullptr;
    m_accepted = false;
    m_onEnd = {};
}

bool TDragManager::eventFilter(QObject *watched, QEvent *event)
{
    if (!dragging())
        return false;
    switch (event->type()) {
    case QEvent::MouseMove:
        // The application filter sees events for other objects too; just those delivered to the
        // source steer the drag, and they still reach it.
        if (watched == m_source.data()) {
            moveTo(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
            return false;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (watched == m_source.data() && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            drop(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
        break;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            cancel();
            return true;
        }
        break;
    default:
        break;
    }
    return false;
}
