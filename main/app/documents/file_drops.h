// What a drop on the main window brings: the local files among its URLs, whole paths in drop
// order. Widget-free, so that any source of URLs can be tested.
#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>

QStringList droppedLocalFiles(const QList<QUrl> &urls);
