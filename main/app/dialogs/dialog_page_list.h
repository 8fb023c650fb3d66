// The page list of the shell's dialogs with pages (preferences, preset file editor): one line of
// 18 pixels per page, drawn in the interface's own colours rather than the style's.
#pragma once

#include <QRect>
#include <QStringList>

class QListWidget;
class QWidget;

inline constexpr int kPageListRowHeight = 18;

// A list at r with one item per name, nothing selected yet.
QListWidget *createPageList(QWidget *parent, const QRect &r, const QStringList &names);
