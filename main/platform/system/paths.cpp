/*
 * Path helpers that work on strings, except that sameDocumentFile asks the file system first and
 * falls back on absoluteDocumentPath.
 */
#include "platform/system/paths.h"

#include <QDir>
#include <QFileInfo>

QString fileTitle(const QString &path)
{
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // A leading dot counts as well: ".conf" gives an empty title.
    return dot < 0 ? name : name.left(dot);
}

QString pathJoin(const QString &dir, const QString &name)
{
    if (dir.isEmpty())
        return name;
    return dir.endsWith(u'/') ? dir + name : dir + u'/' + name;
}

QString absoluteDocumentPath(const QString &path)
{
    if (path.isEmpty())
        return path;
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool sameDocumentFile(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    // A canonical path is empty when nothing exists there, so one missing file is enough to
    // compare by text.
    if (!ca.isEmpty() && !cb.isEmpty())
        return ca == cb;
    return absoluteDocumentPath(a) == absoluteDocumentPath(b);
}
