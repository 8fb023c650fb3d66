// The user's own mouse cursor for the brushes: a Windows cursor file (.cur). The picture comes
// from Qt's ICO reader; the hot spot from the file's first directory entry, clamped into the
// picture. Anything else (an animated .ani cursor, an icon, a damaged or missing file) reads as
// no cursor, so that the caller falls back on its built-in ones.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QString>

#include <optional>

struct SCursorImage
{
    QImage image; // 32-bit with alpha
    QPoint hotSpot;
};

// Files above this size are not cursors: they are not read at all.
inline constexpr qint64 kCursorFileMaxBytes = 4 * 1024 * 1024;

std::optional<SCursorImage> readCursorBytes(const QByteArray &bytes);
std::optional<SCursorImage> readCursorFile(const QString &path);
