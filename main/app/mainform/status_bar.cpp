/*
 * Draws the status bar's panels from stored texts and connects them to the main window. The output
 * methods of TMainForm format a value and hand it to setPanelText, which stores it and asks for a
 * repaint; paintEvent then draws all texts in one go. In the other direction, a press is reported
 * through onMouseDown, and StatusBarMouseDown turns a point into a panel and opens its pop-up or
 * restarts the tablet. The size panel is shared: FStatusType decides whether it shows the page
 * size or one of three memory counts.
 */
#include "app/mainform/status_bar.h"

#include "app/mainform/main_form.h"
#include "document/edit/edit_ops.h"
#include "document/paper/paper.h"
#include "windows/docwin/draw_window.h"
#include "windows/tablet/wintab32.h"
#include "windows/toolform/tool_form.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

// ---- the bar

TMainStatusBar::TMainStatusBar(QWidget *parent) : QStatusBar(parent)
{
    setSizeGripEnabled(false);
    setMinimumHeight(20);
    // These texts stand until the first output call for their panel; the other panels start empty.
    m_texts[stiTabletEnabled] = QStringLiteral("Off");
    m_texts[stiTabletType] = QStringLiteral("タブレット 1");
    m_texts[stiTabletMode] = QStringLiteral("タブレット座標");
}

// An index outside the panels is ignored. An unchanged text returns early, which matters because
// the main timer sends the same texts again on its ticks and each would otherwise cause a repaint.
void TMainStatusBar::setPanelText(int item, const QString &text)
{
    if (item < 0 || item >= stiMaxNum || m_texts[size_t(item)] == text)
        return;
    m_texts[size_t(item)] = text;
    update();
}

QString TMainStatusBar::panelText(int item) const
{
    return item >= 0 && item < stiMaxNum ? m_texts[size_t(item)] : QString();
}

// The base class's painting is not called, so a message set through QStatusBar::showMessage would
// not be drawn; texts have to go through setPanelText.
void TMainStatusBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const auto widths = panelWidths();
    int x = 0;
    for (int i = 0; i < stiMaxNum; ++i) {
        const int w = widths[size_t(i)];
        const QRect box(x, 0, w, height());
        // x moves on before the width test, so the following panels keep their places whatever
        // this one does.
        x += w;
        if (w <= 0)
            continue;
        // Zoom and rotation are raised: they open a menu.
        const bool raised = i == stiZoomPanel || i == stiRotPanel;
        // One pixel is left free on each side: a panel 60 wide and 20 high at x = 0 gets a frame
        // from (1, 1), 58 by 18, so two neighbouring frames stand two pixels apart.
        const QRect frame = box.adjusted(1, 1, -1, -1);
        // Light above and left with dark below and right looks raised; the swapped colours look
        // sunken.
        p.setPen(raised ? palette().light().color() : palette().dark().color());
        p.drawLine(frame.topLeft(), frame.topRight());
        p.drawLine(frame.topLeft(), frame.bottomLeft());
        p.setPen(raised ? palette().dark().color() : palette().light().color());
        p.drawLine(frame.bottomLeft(), frame.bottomRight());
        p.drawLine(frame.topRight(), frame.bottomRight());
        p.setPen(palette().windowText().color());
        const int align = (i == stiHintPanel ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter;
        p.drawText(frame.adjusted(3, 0, -3, 0), align, m_texts[size_t(i)]);
    }
}

void TMainStatusBar::mousePressEvent(QMouseEvent *event)
{
    if (onMouseDown)
        onMouseDown(event->button(), event->position().toPoint());
    // Accepting the press keeps it from going on to the parent widget.
    event->accept();
}

// ---- the main window's panels

QString TMainForm::statusText(int item) const
{
    return m_status->panelText(item);
}

void TMainForm::outputStatusText(eStatusItem item, const QString &text)
{
    m_status->setPanelText(int(item), text);
}

void TMainForm::outputStatusZoom(float scale)
{
    m_status->setPanelText(stiZoomPanel, statusZoomText(scale));
}

void TMainForm::outputStatusRot(float degree)
{
    m_status->setPanelText(stiRotPanel, statusRotText(degree));
}

void TMainForm::outputStatusReso(int32_t w, int32_t h)
{
    m_status->setPanelText(stiResoPanel, statusResoText(w, h));
}

void TMainForm::outputStatusAllMemory(uint64_t d)
{
    m_status->setPanelText(stiResoPanel, statusMemoryText(QStringLiteral("使用メモリ"), d));
}

void TMainForm::outputStatusLayerMemory(uint64_t d)
{
    m_status->setPanelText(stiResoPanel, statusMemoryText(QStringLiteral("レイヤ"), d));
}

void TMainForm::outputStatusUndoMemory(uint64_t d)
{
    m_status->setPanelText(stiResoPanel, statusMemoryText(QStringLiteral("アンドゥ"), d));
}

void TMainForm::outputStatusTabletType(int32_t d)
{
    m_status->setPanelText(stiTabletType, statusTabletTypeText(d));
}

void TMainForm::outputStatusTabletMode(bool b)
{
    m_status->setPanelText(stiTabletMode, statusTabletModeText(b));
}

// This output tests m_status first, so a hint that arrives while there is no bar is dropped.
void TMainForm::AppHint(const QString &hint)
{
    if (m_status)
        m_status->setPanelText(stiHintPanel, longHint(hint));
}

// Runs on the active window's ticks and right after the user picks another kind of count. Without
// an open page it empties the size panel and leaves the others alone.
void TMainForm::outputStatus()
{
    TPaper *paper = activePaper();
    if (!paper) {
        m_status->setPanelText(stiResoPanel, QString());
        return;
    }
    // Counting the memory walks every block of every layer (over a million on a print-size page
    // of forty layers): it is done only when the panel shows a count, not on every tick.
    uint64_t layer = 0, undo = 0, all = 0;
    // One call yields all three counts: the total is returned, and layer and undo are filled in
    // through the arguments.
    if (FStatusType != TStatusType::stSize)
        all = UsedMemory(*paper, layer, undo);
    switch (FStatusType) {
    case TStatusType::stSize:
        outputStatusReso(paper->m_paperSize.x, paper->m_paperSize.y);
        break;
    case TStatusType::stAll:
        outputStatusAllMemory(all);
        break;
    case TStatusType::stLayer:
        outputStatusLayerMemory(layer);
        break;
    case TStatusType::stUndo:
        outputStatusUndoMemory(undo);
        break;
    }
}

// The leading :: is needed, as the member's own name hides the free function of the same name.
uint8_t TMainForm::findStatusPart(QPoint pos, QRect &box) const
{
    return ::findStatusPart(m_status->panelWidths(), m_status->height(), pos, box);
}

// Acts on the left button alone. The pop-ups must have been built by buildStatusPopups before the
// first press arrives here.
void TMainForm::StatusBarMouseDown(Qt::MouseButton button, QPoint pos)
{
    if (button != Qt::LeftButton)
        return;
    QRect box;
    const uint8_t part = findStatusPart(pos, box);
    if (part == kNoStatusPart)
        return;
    // The pop-up's corner is placed at the middle of the panel, level with the top of the bar, in
    // screen coordinates.
    const QPoint at = m_status->mapToGlobal(QPoint(box.center().x(), 0));
    // Zoom, rotation and size belong to a document, so their pop-ups stay shut without one; the
    // tablet panels work regardless.
    const bool document = AC() != nullptr;
    switch (part) {
    case stiZoomPanel:
        if (document)
            PopZoom->popup(at);
        break;
    case stiRotPanel:
        if (document)
            PopRotate->popup(at);
        break;
    case stiResoPanel:
        if (document)
            PopReso->popup(at);
        break;
    case stiTabletEnabled:
        // Closing before opening makes a press restart the tablet; the tool window is then given
        // the active window and its paint parameters again.
        closeTablet();
        openTablet();
        if (FTool) {
            FTool->SetWindow(AC());
            FTool->DispatchPaintParam();
        }
        break;
    case stiTabletType:
        PopTabletType->popup(at);
        break;
    case stiTabletMode:
        PopTabletMode->popup(at);
        break;
    default:
        break;
    }
}
