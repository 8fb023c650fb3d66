// Opening files without exceptions: a null pointer says the file could not be opened.
#pragma once

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <cstdint>
#include <memory>

// path opened in mode; nullptr when it cannot be opened.
std::unique_ptr<QFile> tryCreateFileStream(const QString &path, QIODevice::OpenMode mode);
// A new version of path, written to a temporary file beside it that replaces path only on
// commit(); nullptr when it cannot be created. Every file the program saves goes this way, so a
// failed save leaves the old file as it was. A write that fails leaves the stream failed: every
// later write fails too and commitSaveFile refuses it.
std::unique_ptr<QSaveFile> tryCreateSaveStream(const QString &path);

// Flushes the file's buffer, then renames it over its target. QSaveFile::commit alone can rename
// a file whose last buffered bytes never reached the disk (a short write on a full disk passes
// unnoticed there), so the flush is checked first. On any failure the temporary file is dropped,
// the old file stays as it was, and the answer is false.
bool commitSaveFile(QSaveFile &file);

// True when a write to stream has failed (a full disk, a lost device): a writer stops there
// instead of trying its next part, since nothing more can reach the file.
bool saveStreamFailed(const QIODevice &stream);

// Why the last save through the two functions above failed, as the system's error number (0:
// none noted since clearSaveFailure), and in words for a message to the user ("" when none).
void clearSaveFailure();
int lastSaveFailure();
QString lastSaveFailureReason();
// The words for a system error number of a failed save.
QString saveFailureReason(int error);
// The same for a save to path: a folder that is there but refuses to create a file (a system
// folder such as /proc answers "no such file") is not called missing.
QString saveFailureReason(int error, const QString &path);
// Notes why a save failed before any stream was made (ENOMEM: the picture to write could not be
// had), for lastSaveFailure and its words.
void noteSaveFailure(int error);
// message with why the last save failed on a line of its own, when that is known: what a box
// about a failed save says.
QString withSaveFailureReason(const QString &message);
// For a store written by the toolkit, which keeps the system's reason to itself: notes why path
// cannot be written now, by writing bytes bytes to a temporary file beside it and dropping it.
void noteWhyUnwritable(const QString &path, int64_t bytes);

// Why the file at path cannot be read, as the file itself shows it before any reader looks
// inside: not there, a folder, something else than a file (a device, a pipe, which are not
// opened to find out), not to be read by this user, refused by the system, empty. None when it
// opens and holds bytes; then only its reader can tell what is wrong with it. error receives
// the system's error number of an open that failed (0 otherwise).
enum class eUnreadable { None, Missing, Folder, NotAFile, NoPermission, CannotOpen, Empty };
eUnreadable whyUnreadable(const QString &path, int *error = nullptr);
// Its words for a message to the person ("" for None), and for the error stream of work that
// runs unattended (the system's own words for an open it refused).
QString unreadableReason(eUnreadable why);
QString unreadableReasonForLog(eUnreadable why, int error);

// For tests: a disk that fills up, or a folder that takes no file. While error is not 0, every
// stream tryCreateSaveStream makes takes `bytes` bytes and then fails each write with error (ENOSPC
// for a full disk); with bytes below 0 the stream cannot even be made. error 0 ends it.
void setSaveStreamFault(int error, int64_t bytes);
