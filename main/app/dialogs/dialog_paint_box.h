// A paint box of the shell's dialogs: a plain child window whose painting and mouse presses are
// the form's, handed over as callbacks in the box's own coordinates.
#pragma once

#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <functional>

class TDialogPaintBox : public QWidget
{
  public:
    explicit TDialogPaintBox(QWidget *parent) : QWidget(parent) {}

    std::function<void(QPainter &painter)> OnPaint;
    std::function<void(QMouseEvent &ev)> OnMouseDown;
    std::function<void(QMouseEvent &ev)> OnMouseMove;
    std::function<void(QMouseEvent &ev)> OnMouseUp;

  protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!OnPaint)
            return;
        QPainter painter(this);
        OnPaint(painter);
    }
    void mousePressEvent(QMouseEvent *ev) override { forward(OnMouseDown, ev); }
    void mouseMoveEvent(QMouseEvent *ev) override { forward(OnMouseMove, ev); }
    void mouseReleaseEvent(QMouseEvent *ev) override { forward(OnMouseUp, ev); }

  private:
    static void forward(const std::function<void(QMouseEvent &)> &fn, QMouseEvent *ev)
    {
        if (fn)
            fn(*ev);
        else
            ev->ignore();
    }
};
