/*
 * Lays out the status bar's panels and formats their texts, keeping no state between calls.
 * statusPanelWidths returns the widths in the form findStatusPart walks, left to right in enum
 * order. The text functions depend neither on the layout nor on each other.
 */
#include "app/mainform/status_texts.h"

namespace {

// The 0 holds the hint's place. The other six add up to the 480 subtracted below, so changing one
// means changing that number too.
constexpr int32_t kFixedWidths[stiMaxNum] = {64, 64, 128, 0, 32, 80, 112};
constexpr uint64_t kKiB = 1024;
constexpr uint64_t kMiB = 1048576;
constexpr uint64_t kGiB = 1073741824;

} // namespace

std::array<int32_t, stiMaxNum> statusPanelWidths(int32_t barWidth)
{
    std::array<int32_t, stiMaxNum> w{};
    for (int i = 0; i < stiMaxNum; ++i)
        w[size_t(i)] = kFixedWidths[i];
    // A bar narrower than the fixed panels leaves the hint no room, never a negative width.
    w[stiHintPanel] = std::max(0, barWidth - 480);
    return w;
}

uint8_t findStatusPart(const std::array<int32_t, stiMaxNum> &widths, int32_t barHeight,
                       QPoint pos, QRect &box)
{
    box = QRect(0, 0, 0, barHeight);
    for (int i = 0; i < stiMaxNum; ++i) {
        // With the fixed widths, x 200 misses 0-63 and 64-127 and lands in 128-255, panel 2. A
        // panel of width 0 contains no point.
        box.setWidth(widths[size_t(i)]);
        if (box.contains(pos))
            return uint8_t(i);
        box.moveLeft(box.left() + widths[size_t(i)]);
    }
    return kNoStatusPart;
}

// Each bound is exclusive: exactly 1024 bytes reads "1024 Bytes" and exactly 1 MiB "1024.00 KB".
QString statusMemoryText(const QString &label, uint64_t d)
{
    // Memory is counted in 64 bits: a document past 4 GiB still shows its size.
    if (d > kGiB)
        return QStringLiteral("%1 : %2 GB").arg(label).arg(double(d) / double(kGiB), 0, 'f', 2);
    if (d > kMiB)
        return QStringLiteral("%1 : %2 MB").arg(label).arg(double(d) / double(kMiB), 0, 'f', 2);
    if (d <= kKiB)
        return QStringLiteral("%1 : %2 Bytes").arg(label).arg(d);
    return QStringLiteral("%1 : %2 KB").arg(label).arg(double(d) / double(kKiB), 0, 'f', 2);
}

QString statusZoomText(float percent)
{
    return QStringLiteral("%1 %").arg(double(percent), 0, 'f', 1);
}

QString statusRotText(float deg)
{
    // Adding 0 turns a negated zero into plain zero, so no angle shows "-0.0".
    const double shown = -double(deg) + 0.0;
    QString text = QString::number(shown, 'f', 1);
    // Rounding can bring the sign back: 0.04 becomes -0.04, which prints as "-0.0".
    if (text == QStringLiteral("-0.0"))
        text = QStringLiteral("0.0");
    return QStringLiteral("%1 °").arg(text);
}

QString statusResoText(int32_t w, int32_t h)
{
    return QStringLiteral("%1 × %2 px").arg(w).arg(h);
}

QString statusTabletTypeText(int32_t d)
{
    return QStringLiteral("タブレット %1").arg(d + 1);
}

QString statusTabletModeText(bool tabletCoordinates)
{
    return tabletCoordinates ? QStringLiteral("タブレット座標") : QStringLiteral("OS 座標");
}

QString longHint(const QString &hint)
{
    // Only the first bar splits: "a|b|c" gives "b|c".
    const int bar = hint.indexOf(QLatin1Char('|'));
    return bar < 0 ? hint : hint.mid(bar + 1);
}
