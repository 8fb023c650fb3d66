// Path strings. The path delimiter is '/'.
#pragma once

#include <QString>

// The file name without directory and without its last extension ("/a/b.tar.gz" gives "b.tar").
QString fileTitle(const QString &path);
// dir with a trailing delimiter ensured, then name. An empty dir gives name unchanged (a relative
// path), not a path from the root.
QString pathJoin(const QString &dir, const QString &name);

// path made absolute against the working folder and cleaned ("a/../b" is "b"); empty stays empty.
QString absoluteDocumentPath(const QString &path);

// True when both paths name the same file: their canonical paths agree (links resolved), or,
// for a file that no longer exists, their absolute paths agree exactly. Letter case counts, as
// it does for the file system.
bool sameDocumentFile(const QString &a, const QString &b);
