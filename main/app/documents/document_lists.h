// The window list's captions: one entry per document window, in the frame's order, numbered as
// the recent files are ("&1 caption"); the caption's own ampersands are kept as text.
#pragma once

#include <QString>

// At most this many windows are listed.
inline constexpr int kWindowListMax = 9;

// The menu text of entry index (0-based) for a window caption.
QString windowListText(int index, const QString &caption);
