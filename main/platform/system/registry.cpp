#include "platform/system/registry.h"

#include "platform/system/file_stream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <algorithm>

#include <limits>

namespace {

// A key that exists but holds no value yet is marked by this value, which callers never see.
const QString kKeyMarker = QStringLiteral(".key");

QString joinGroup(const QString &group, const QString &name)
{
    return group.isEmpty() ? name : group + u'/' + name;
}

// A copy of the store's file that the copy's owner may write (none when there is no file).
void copyStore(const QString &from, const QString &to)
{
    if (!QFile::exists(from) || !QFile::copy(from, to))
        return;
    QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Whether the toolkit reads the file at path to its end (a missing file reads as empty). Read
// from a copy under a name of its own: the toolkit keeps what it read of a name in its memory.
bool storeParses(const QString &path, const QString &copy)
{
    copyStore(path, copy);
    const QSettings check(copy, QSettings::IniFormat);
    check.allKeys(); // the toolkit parses the file when it is first asked, and only then knows
    return check.status() != QSettings::FormatError;
}

// Keeps the bytes of path at path + ".bak" (written whole or not at all); true when there is
// nothing to keep.
bool keepBackup(const QString &path)
{
    QFile old(path);
    if (!old.exists())
        return true;
    if (!old.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = old.readAll();
    const std::unique_ptr<QSaveFile> backup = tryCreateSaveStream(path + QStringLiteral(".bak"));
    return backup && backup->write(bytes) == bytes.size() && commitSaveFile(*backup);
}

// Every value of a store as its text.
QHash<QString, QString> textOf(const QSettings &store)
{
    QHash<QString, QString> out;
    for (const QString &key : store.allKeys())
        out.insert(key, store.value(key).toString());
    return out;
}

} // namespace

QString registryFilePath()
{
    const QString overridden = qEnvironmentVariable("KAVRIN_CONFIG_DIR");
    if (!overridden.isEmpty())
        return QDir(overridden).filePath(QStringLiteral("Kavrin5.conf"));
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(base).filePath(QStringLiteral("Trevolt/Kavrin5.conf"));
}

CRegistry::CRegistry(const QString &filePath)
    : m_filePath(filePath), m_copyDir(std::make_unique<QTemporaryDir>())
{
    QString working = filePath;
    if (m_copyDir->isValid()) {
        working = m_copyDir->filePath(QStringLiteral("store.conf"));
        copyStore(filePath, working);
    }
    m_settings = std::make_unique<QSettings>(working, QSettings::IniFormat);
}

CRegistry::~CRegistry()
{
    flush();
}

void CRegistry::setValue(const QString &key, const QVariant &v)
{
    m_settings->setValue(key, v);
    m_changed.insert(key, v);
    m_removed.remove(key);
}

void CRegistry::removeValue(const QString &key)
{
    m_settings->remove(key);
    m_changed.remove(key);
    m_removed.insert(key);
}

// "Software\Trevolt\Kavrin5\a\b" gives the group "a/b"; the root alone gives "". Key names are
// compared without regard to case below the root's own spelling, as the system registry does.
std::optional<QString> CRegistry::groupOf(const QString &path)
{
    const QStringList parts = path.split(u'\\', Qt::SkipEmptyParts);
    const QStringList root = kRegistryRoot.split(u'\\');
    if (parts.size() < root.size())
        return std::nullopt;
    for (qsizetype i = 0; i < root.size(); ++i)
        if (parts[i].compare(root[i], Qt::CaseInsensitive) != 0)
            return std::nullopt;
    const QStringList rest = parts.mid(root.size());
    for (const QString &part : rest)
        if (part.contains(u'/'))
            return std::nullopt;
    return rest.join(u'/');
}

bool CRegistry::keyExists(const QString &path) const
{
    const std::optional<QString> group = groupOf(path);
    if (!group)
        return false;
    if (m_settings->contains(joinGroup(*group, kKeyMarker)))
        return true;
    m_settings->beginGroup(*group);
    const bool used = !m_settings->childKeys().isEmpty() || !m_settings->childGroups().isEmpty();
    m_settings->endGroup();
    return used;
}

std::optional<CRegKey> CRegistry::openKey(const QString &path, bool create)
{
    const std::optional<QString> group = groupOf(path);
    if (!group)
        return std::nullopt;
    if (!keyExists(path)) {
        if (!create || !isWritable())
            return std::nullopt;
        setValue(joinGroup(*group, kKeyMarker), QString());
    }
    return CRegKey(*this, *group);
}

bool CRegistry::isWritable() const
{
    // As the toolkit's store decides it: the file opens for writing, or a new one can be made in
    // its folder (made first when missing).
    const QFileInfo info(m_filePath);
    if (info.exists()) {
        QFile file(m_filePath);
        return file.open(QIODevice::ReadWrite);
    }
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    QTemporaryFile file(m_filePath);
    return file.open();
}

bool CRegistry::flush()
{
    if (m_changed.isEmpty() && m_removed.isEmpty()) {
        // Nothing to write: only a file that is there and refuses writing fails.
        QFile file(m_filePath);
        return m_settings->status() == QSettings::NoError &&
               (!file.exists() || file.open(QIODevice::ReadWrite));
    }
    const int64_t oldSize = QFileInfo(m_filePath).size();
    QTemporaryDir work;
    bool whole = work.isValid() && isWritable();
    // A file that no longer parses (cut short, a stray line) would refuse every merge, and the
    // settings would never be saved again: it gives way to the whole of this store (what was
    // read of it and the changes), and is kept beside it.
    const bool replaceUnreadable =
        whole && !storeParses(m_filePath, work.filePath(QStringLiteral("current.conf")));
    QByteArray bytes;
    if (whole) {
        // The file as it is now (another store may have written it since this one was made) with
        // this store's changes over it.
        const QString merged = work.filePath(QStringLiteral("merged.conf"));
        if (!replaceUnreadable)
            copyStore(m_filePath, merged);
        QHash<QString, QString> expected;
        {
            QSettings out(merged, QSettings::IniFormat);
            if (replaceUnreadable) {
                for (const QString &key : m_settings->allKeys())
                    out.setValue(key, m_settings->value(key));
            } else {
                for (auto it = m_changed.cbegin(); it != m_changed.cend(); ++it)
                    out.setValue(it.key(), it.value());
                for (const QString &key : m_removed)
                    out.remove(key);
            }
            out.sync();
            whole = out.status() == QSettings::NoError;
            expected = textOf(out);
        }
        // Read back whole, or the system cut it short. Read under another name: the toolkit
        // would answer from its memory of the file it has just written.
        QFile file(merged);
        whole = whole && file.open(QIODevice::ReadOnly);
        if (whole)
            bytes = file.readAll();
        const QString again = work.filePath(QStringLiteral("again.conf"));
        QFile copy(again);
        whole = whole && copy.open(QIODevice::WriteOnly) && copy.write(bytes) == bytes.size() &&
                copy.flush();
        copy.close();
        const QSettings check(again, QSettings::IniFormat);
        whole = whole && check.status() == QSettings::NoError && textOf(check) == expected;
    }
    if (!whole) {
        // The reason stays with the toolkit: a file of about the store's size written beside it
        // finds it for the message.
        noteWhyUnwritable(m_filePath, std::max<int64_t>(oldSize, bytes.size()) + 4096);
        return false;
    }
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    if (replaceUnreadable && !keepBackup(m_filePath))
        return false;
    const std::unique_ptr<QSaveFile> stream = tryCreateSaveStream(m_filePath);
    if (!stream || stream->write(bytes) != bytes.size() || !commitSaveFile(*stream))
        return false;
    m_changed.clear();
    m_removed.clear();
    return true;
}

std::optional<QString> CRegKey::keyOf(const QString &name) const
{
    if (name.isEmpty() || name == kKeyMarker || name.contains(u'/') || name.contains(u'\\'))
        return std::nullopt;
    return joinGroup(m_group, name);
}

bool CRegKey::valueExists(const QString &name) const
{
    const std::optional<QString> key = keyOf(name);
    return key && m_store->m_settings->contains(*key);
}

QStringList CRegKey::valueNames() const
{
    QSettings &s = *m_store->m_settings;
    s.beginGroup(m_group);
    QStringList names = s.childKeys();
    s.endGroup();
    names.removeAll(kKeyMarker);
    return names;
}

// Every stored value is read through its text, so that a value reads the same whether it was
// written in this run or parsed from the file. A hand-written "a, b" parses as a list: its text is
// the list joined as it was written.
std::optional<QString> CRegKey::text(const QString &name) const
{
    const std::optional<QString> key = keyOf(name);
    if (!key)
        return std::nullopt;
    const QVariant v = m_store->m_settings->value(*key);
    if (!v.isValid())
        return std::nullopt;
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QStringLiteral(", "));
    if (!v.canConvert<QString>())
        return std::nullopt;
    return v.toString();
}

std::optional<int32_t> CRegKey::readInt(const QString &name) const
{
    const std::optional<QString> t = text(name);
    if (!t)
        return std::nullopt;
    bool ok = false;
    const qlonglong v = t->trimmed().toLongLong(&ok, 10);
    if (!ok || v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    // A 32-bit value: an unsigned one above 0x7FFFFFFF keeps its bit pattern.
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

std::optional<uint32_t> CRegKey::readCardinal(const QString &name) const
{
    const std::optional<int32_t> v = readInt(name);
    if (!v)
        return std::nullopt;
    return static_cast<uint32_t>(*v);
}

std::optional<bool> CRegKey::readBool(const QString &name) const
{
    if (const std::optional<int32_t> v = readInt(name))
        return *v != 0;
    const std::optional<QString> t = text(name);
    if (t && t->trimmed().compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t && t->trimmed().compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0)
        return false;
    return std::nullopt;
}

std::optional<double> CRegKey::readDouble(const QString &name) const
{
    const std::optional<QString> t = text(name);
    if (!t)
        return std::nullopt;
    bool ok = false;
    const double v = t->trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

std::optional<float> CRegKey::readSingle(const QString &name) const
{
    const std::optional<double> v = readDouble(name);
    if (!v)
        return std::nullopt;
    return static_cast<float>(*v);
}

std::optional<QString> CRegKey::readString(const QString &name) const
{
    return text(name);
}

bool CRegKey::canWrite(const QString &name) const
{
    return keyOf(name) && m_store->isWritable();
}

bool CRegKey::writeInt(const QString &name, int32_t v)
{
    if (!canWrite(name))
        return false;
    m_store->setValue(*keyOf(name), static_cast<int>(v));
    return true;
}

bool CRegKey::writeCardinal(const QString &name, uint32_t v)
{
    if (!canWrite(name))
        return false;
    m_store->setValue(*keyOf(name), static_cast<uint>(v));
    return true;
}

bool CRegKey::writeBool(const QString &name, bool v)
{
    return writeInt(name, v ? 1 : 0);
}

bool CRegKey::writeDouble(const QString &name, double v)
{
    if (!canWrite(name))
        return false;
    // Written in the shortest form that reads back to the same double.
    m_store->setValue(*keyOf(name), v);
    return true;
}

bool CRegKey::writeSingle(const QString &name, float v)
{
    return writeDouble(name, static_cast<double>(v));
}

bool CRegKey::writeString(const QString &name, const QString &v)
{
    if (!canWrite(name))
        return false;
    m_store->setValue(*keyOf(name), v);
    return true;
}

bool CRegKey::deleteValue(const QString &name)
{
    if (!canWrite(name) || !valueExists(name))
        return false;
    m_store->removeValue(*keyOf(name));
    return true;
}
