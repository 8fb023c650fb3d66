// The main window's status bar: seven panels drawn by the bar itself, laid out by
// statusPanelWidths on every resize; a press reports its button and point.
#pragma once

#include "app/mainform/status_texts.h"

#include <QStatusBar>

#include <array>
#include <functional>

class TMainStatusBar : public QStatusBar
{
  public:
    explicit TMainStatusBar(QWidget *parent = nullptr);

    void setPanelText(int item, const QString &text);
    QString panelText(int item) const;
    std::array<int32_t, stiMaxNum> panelWidths() const { return statusPanelWidths(width()); }
    std::function<void(Qt::MouseButton, QPoint)> onMouseDown;

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

  private:
    std::array<QString, stiMaxNum> m_texts;
};
