// Counts the paint events a widget receives, and the region they painted, while it watches.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QPointer>
#include <QRegion>
#include <QWidget>

// Sits as an event filter on one widget from construction to destruction, so it sees events before
// the widget handles them.
class CPaintCounter : public QObject
{
  public:
    explicit CPaintCounter(QWidget *widget) : m_widget(widget) { widget->installEventFilter(this); }
    ~CPaintCounter() override
    {
        // Null if the widget was destroyed first, leaving nothing to detach from.
        if (m_widget)
            m_widget->removeEventFilter(this);
    }
    CPaintCounter(const CPaintCounter &) = delete;
    CPaintCounter &operator=(const CPaintCounter &) = delete;

    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint) {
            ++paints;
            // A union: an area painted twice appears once.
            painted += static_cast<QPaintEvent *>(e)->region();
        }
        // True would swallow the event and keep the widget from painting.
        return false;
    }

    int paints = 0;
    QRegion painted;

  private:
    QPointer<QWidget> m_widget;
};
