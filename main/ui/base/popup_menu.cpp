/*
 * Builds popup menus from entry lists and runs them. trackPopupMenu fills a QMenu, places it clear
 * of an excluded rectangle and passes it to execPopupMenu, which uses the installed runner or else
 * QMenu::exec; the chosen action's data brings the entry's id back. The runner sits in one slot
 * shared by the whole process.
 */
#include "ui/base/popup_menu.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>

#include <utility>

namespace {

TPopupMenuRunner &runnerSlot()
{
    static TPopupMenuRunner runner;
    return runner;
}

// The menu's top-left: kept on the screen, and moved below or above exclude when it would
// cover it.
QPoint placeAvoiding(QPoint pos, QSize size, const QRect &exclude)
{
    QScreen *screen = QGuiApplication::screenAt(pos);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1920, 1080);
    QRect r(pos, size);
    if (!r.intersects(exclude))
        return pos;
    // With exclude on rows 500 to 519, a menu 200 high gets top 520 and bottom 719; on a screen
    // ending at row 599 it goes above instead, on rows 300 to 499.
    r.moveTop(exclude.bottom() + 1);
    if (r.bottom() > area.bottom())
        r.moveBottom(exclude.top() - 1);
    return r.topLeft();
}

// Swallows the buttons other than the left one over the menu it watches.
class CLeftButtonTracker : public QObject
{
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject *watched, QEvent *ev) override
    {
        switch (ev->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            const auto *me = static_cast<QMouseEvent *>(ev);
            const auto *menu = static_cast<QWidget *>(watched);
            // True keeps the event from the menu; outside its rectangle the menu still gets it and
            // can close.
            return me->button() != Qt::LeftButton &&
                   menu->rect().contains(me->position().toPoint());
        }
        default:
            return false;
        }
    }
};

} // namespace

void setActionHint(QAction &action, const QString &hint)
{
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    action.setToolTip(bar < 0 ? hint : hint.left(bar));
    action.setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}

void trackWithLeftButtonOnly(QMenu &menu)
{
    static const char *const kTracked = "kavrinLeftButtonOnly";
    // The property marks a menu already watched, so a second call adds no second filter.
    if (menu.property(kTracked).toBool())
        return;
    menu.setProperty(kTracked, true);
    menu.installEventFilter(new CLeftButtonTracker(&menu));
}

TPopupMenuRunner installPopupMenuRunner(TPopupMenuRunner runner)
{
    return std::exchange(runnerSlot(), std::move(runner));
}

QAction *execPopupMenu(QMenu &menu, QPoint pos)
{
    // A copy, so a runner that installs another one while it runs is not destroyed under itself.
    if (const TPopupMenuRunner runner = runnerSlot())
        return runner(menu, pos);
    return menu.exec(pos);
}

int trackPopupMenu(const std::vector<TPopupMenuEntry> &entries, QPoint pos, const QRect *exclude,
                   QWidget *owner)
{
    QMenu menu(owner);
    for (const TPopupMenuEntry &e : entries) {
        if (e.separator) {
            menu.addSeparator();
            continue;
        }
        QAction *a = menu.addAction(e.caption);
        a->setData(e.id);
        a->setEnabled(e.enabled);
        if (e.checked) {
            a->setCheckable(true);
            a->setChecked(true);
        }
    }
    // Asked after the entries are added, since the size depends on them.
    if (exclude)
        pos = placeAvoiding(pos, menu.sizeHint(), *exclude);
    QAction *chosen = execPopupMenu(menu, pos);
    // Entries need ids other than 0 to be told from no choice.
    return chosen ? chosen->data().toInt() : 0;
}
