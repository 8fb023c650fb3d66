// What the set-file readers (nib and method sets, gradient sets, tone sets) share: little-endian
// fields of a record in memory, exact reads, opening a set file for reading with the status
// codes of the chunked files, and keeping a damaged set file before a save writes over it.
#pragma once

#include "format/chunk.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QtEndian>

#include <cstdint>

namespace setfile {

// The field of type T at byte offset `offset` of a little-endian record.
template <class T> void put(uint8_t *p, int offset, T v)
{
    qToLittleEndian<T>(v, p + offset);
}

template <class T> T get(const uint8_t *p, int offset)
{
    return qFromLittleEndian<T>(p + offset);
}

// Reads n bytes into dst; false when fewer were there.
inline bool readExactly(QIODevice &stream, void *dst, int64_t n)
{
    return stream.read(static_cast<char *>(dst), n) == n;
}

// Opens path for reading and answers read(file): CS_FILE_MISSING when the file does not exist,
// CS_CANNOT_OPEN when it cannot be opened, CS_EXCEPTION when read throws.
template <class Read> uint8_t readSetFile(const QString &path, Read read)
{
    if (!QFile::exists(path)) {
        return CS_FILE_MISSING;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return CS_CANNOT_OPEN;
    }
    try {
        return read(file);
    } catch (...) {
        return CS_EXCEPTION;
    }
}

// The first free name beside path for a copy of it: NAME.bak, then NAME.1.bak, NAME.2.bak, …;
// empty when none of the first thousand is free.
inline QString freeBackupName(const QString &path)
{
    QString name = path + QStringLiteral(".bak");
    for (int n = 1; QFileInfo::exists(name); ++n) {
        if (n > 999) {
            return QString();
        }
        name = path + QStringLiteral(".%1.bak").arg(n);
    }
    return name;
}

// Before a save's new file replaces path (called once it is written, so that a failed save leaves
// nothing beside the old file): a set file there (it starts with the set's tag) that does not
// read whole (readsWhole(file) answers false) holds presets the person may still want, so it is
// copied beside it under freeBackupName, whose name goes to backup (empty when no copy was
// needed). Another file is written over as any save does. False when a damaged set file could
// not be kept: the save must then leave it alone.
template <class ReadsWhole>
bool keepDamagedSetFile(const QString &path, uint32_t tag, ReadsWhole readsWhole, QString &backup)
{
    backup.clear();
    if (!QFileInfo(path).isFile()) {
        return true;
    }
    bool damaged = false;
    {
        QFile file(path);
        uint8_t head[4] = {};
        try {
            damaged = file.open(QIODevice::ReadOnly) && readExactly(file, head, 4) &&
                      get<uint32_t>(head, 0) == tag && file.seek(0) && !readsWhole(file);
        } catch (...) {
            damaged = true;
        }
    }
    if (!damaged) {
        return true;
    }
    const QString name = freeBackupName(path);
    if (name.isEmpty() || !QFile::copy(path, name)) {
        return false;
    }
    backup = name;
    return true;
}

// Commits a save's written file over path, keeping a set file there that does not read whole
// beside it first (keepDamagedSetFile). commit makes the new file the file at path. CS_OK, or
// CS_CANNOT_CREATE when the damaged file could not be kept (nothing replaced), CS_WRITE_FAILED
// when the commit fails (the copy taken away again, the old file as it was).
template <class ReadsWhole, class Commit>
uint8_t commitKeepingDamagedSetFile(const QString &path, uint32_t tag, ReadsWhole readsWhole,
                                    Commit commit)
{
    QString backup;
    if (!keepDamagedSetFile(path, tag, readsWhole, backup)) {
        return CS_CANNOT_CREATE;
    }
    if (!commit()) {
        if (!backup.isEmpty()) {
            QFile::remove(backup);
        }
        return CS_WRITE_FAILED;
    }
    return CS_OK;
}

} // namespace setfile
