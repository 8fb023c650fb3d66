// The paths documents are opened by, and the words the openers use for them. Widget-free.
#pragma once

#include "document/files/file_types.h"
#include "platform/system/paths.h"

#include <QString>

// True when the file exists; otherwise, with warn, warns "ファイルが見つかりません！" with the path
// ("フォルダはファイルとして開けません！" for a folder).
bool fileExistsOrWarn(const QString &path, bool warn);

// The warning of a file that could not be opened as a picture.
QString unreadableFileText(const QString &path);
// The same for a BMP, JPEG or PNG file the picture reader refused with status (its code), with
// why on a line after it.
QString unreadablePictureText(const QString &path, int status);
// The warning of a document window that could not be made.
QString newWindowFailedText();

// Why the file at path could not be opened as a document of its type, in words: what the file
// itself shows (missing, not readable to this user, empty, not of its type by its first bytes),
// else what the loader's status means for that type (the codes of the layered files, and for a
// PSD the reading library's own answer, for a flat picture the reader's code). Empty for the
// types whose openers say it themselves.
QString openFailureReason(const QString &path, frmtType type, int status);
// An opener's failure: "%s\rのオープンに失敗しました!  (err=%d)" with the path and the status, and
// the reason on a line of its own after it when there is one.
QString openFailedText(const QString &path, int status, const QString &reason);
// The same for an open that ran short of memory where its opener could not say so itself.
QString openShortOfMemoryText(const QString &path);
