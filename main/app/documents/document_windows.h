// The paths documents are opened by, and the words the openers use for them. Widget-free.
#pragma once

#include <QString>

// path made absolute against the working folder and cleaned ("a/../b" is "b"); empty stays empty.
QString absoluteDocumentPath(const QString &path);

// True when both paths name the same file: their canonical paths agree (links resolved), or,
// for a file that no longer exists, their absolute paths agree exactly. Letter case counts, as
// it does for the file system.
bool sameDocumentFile(const QString &a, const QString &b);

// True when the file exists; otherwise, with warn, warns "ファイルが見つかりません！" with the path.
bool fileExistsOrWarn(const QString &path, bool warn);

// The warning of a file that could not be opened as a picture.
QString unreadableFileText(const QString &path);
// The warning of a document window that could not be made.
QString newWindowFailedText();
