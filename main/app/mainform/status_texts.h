// The status bar's texts and layout, free of widgets: what each panel shows and which panel lies
// under a point.
#pragma once

#include <QRect>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>

// The panels, in order (stiHint and before are also the document window's eStatusItem).
enum eMainStatusItem : uint8_t
{
    stiZoomPanel = 0,
    stiRotPanel = 1,
    stiResoPanel = 2,
    stiHintPanel = 3,
    stiTabletEnabled = 4,
    stiTabletType = 5,
    stiTabletMode = 6,
    stiMaxNum = 7,
};

// What the size panel shows, in the order of its pop-up's items.
enum class TStatusType : uint8_t
{
    stSize = 0,
    stAll = 1,
    stLayer = 2,
    stUndo = 3,
};

// No panel under the point.
constexpr uint8_t kNoStatusPart = 255;

// The panels' widths for a bar of barWidth pixels; the hint panel takes what the six fixed ones
// leave, never less than 0.
std::array<int32_t, stiMaxNum> statusPanelWidths(int32_t barWidth);
// The panel whose box, laid from x 0 along the bar, contains pos; box is that panel's rectangle.
uint8_t findStatusPart(const std::array<int32_t, stiMaxNum> &widths, int32_t barHeight,
                       QPoint pos, QRect &box);

// "<label> : <n> Bytes / KB / MB / GB" of d bytes.
QString statusMemoryText(const QString &label, uint64_t d);
QString statusZoomText(float percent);
// The view's angle negated; a zero angle shows no minus sign.
QString statusRotText(float deg);
QString statusResoText(int32_t w, int32_t h);
QString statusTabletTypeText(int32_t d);
QString statusTabletModeText(bool tabletCoordinates);
// The long part of a hint (after "|"), the whole when it has none.
QString longHint(const QString &hint);
