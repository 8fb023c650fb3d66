#include "platform/desktop/clipboard.h"

#include "platform/desktop/x11_selection.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

#include <xcb/xcb.h>

#include <map>
#include <memory>
#include <new>
#include <optional>

namespace {

ClipboardRenderer &renderer()
{
    static ClipboardRenderer r;
    return r;
}

// The program's clipboard contents: formats with data, and promised formats rendered on the
// first request (the rendered data is kept, as the system clipboard keeps rendered data).
class OwnedMimeData : public QMimeData
{
  public:
    // nullopt marks a promise not rendered yet. Mutable: reading a promise renders it once and
    // keeps the result.
    mutable std::map<QString, std::optional<QByteArray>> entries;

    QStringList formats() const override
    {
        QStringList list;
        for (const auto &entry : entries)
            list << entry.first;
        return list;
    }
    bool hasFormat(const QString &fmt) const override { return entries.count(fmt) != 0; }

  protected:
    QVariant retrieveData(const QString &fmt, QMetaType) const override
    {
        auto it = entries.find(fmt);
        if (it == entries.end())
            return {};
        if (!it->second) {
            QByteArray rendered = renderer() ? renderer()(fmt) : QByteArray();
            if (rendered.isEmpty())
                return {};
            it->second = rendered;
        }
        return *it->second;
    }
};

std::chrono::milliseconds &patience()
{
    static std::chrono::milliseconds wait{5000};
    return wait;
}

QPointer<OwnedMimeData> &owned()
{
    static QPointer<OwnedMimeData> current;
    return current;
}

QClipboard *clipboard()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return nullptr;
    return QGuiApplication::clipboard();
}

bool ownedBy(QClipboard *cb)
{
    return owned() && cb->mimeData() == owned().data();
}

// Another program holds the clipboard: its data is fetched from it when read.
bool heldElsewhere(QClipboard *cb)
{
    return !ownedBy(cb) && !cb->ownsClipboard();
}

// Puts a copy of the program's contents plus one more entry on the clipboard. The clipboard gets
// a new object each time, so that every platform announces the new format.
void publishWith(QClipboard *cb, const QString &fmt, std::optional<QByteArray> data)
{
    // Held until the clipboard takes it: a copy of the entries that runs short leaves nothing.
    auto next = std::make_unique<OwnedMimeData>();
    if (ownedBy(cb))
        next->entries = owned()->entries;
    next->entries[fmt] = std::move(data);
    owned() = next.get();
    cb->setMimeData(next.release());
}

} // namespace

bool clipboardHasFormat(const QString &fmt)
{
    QClipboard *cb = clipboard();
    if (!cb || fmt.isEmpty())
        return false;
    const QMimeData *data = cb->mimeData();
    return data && data->hasFormat(fmt);
}

bool clipboardEmpty(bool force)
{
    QClipboard *cb = clipboard();
    if (!cb || (!force && ownedBy(cb)))
        return false;
    OwnedMimeData *empty = nullptr;
    try {
        empty = new OwnedMimeData;
    } catch (const std::bad_alloc &) {
        // What the program put there itself is taken off in place, which needs no memory: a copy
        // that failed part-way in a lasting shortage leaves none of itself behind.
        if (!ownedBy(cb))
            throw;
        owned()->entries.clear();
        return true;
    }
    owned() = empty;
    cb->setMimeData(empty);
    return true;
}

bool clipboardOwned()
{
    QClipboard *cb = clipboard();
    return cb && ownedBy(cb);
}

QStringList clipboardFormats()
{
    QClipboard *cb = clipboard();
    const QMimeData *data = cb ? cb->mimeData() : nullptr;
    return data ? data->formats() : QStringList();
}

bool clipboardPromise(const QString &fmt)
{
    QClipboard *cb = clipboard();
    if (!cb || fmt.isEmpty())
        return false;
    publishWith(cb, fmt, std::nullopt);
    return ownedBy(cb);
}

bool clipboardSetData(const QString &fmt, const QByteArray &data)
{
    QClipboard *cb = clipboard();
    if (!cb || fmt.isEmpty())
        return false;
    publishWith(cb, fmt, data);
    const QMimeData *now = cb->mimeData();
    return ownedBy(cb) && now->data(fmt) == data;
}

bool clipboardOffers(const QString &fmt)
{
    QClipboard *cb = clipboard();
    if (!cb || !clipboardHasFormat(fmt))
        return false;
    // The program's own data is at hand; another program's is fetched when it is read.
    return heldElsewhere(cb) || clipboardReadData(fmt, [](const QByteArray &) { return true; });
}

bool clipboardReadData(const QString &fmt, const std::function<bool(const QByteArray &)> &callback)
{
    QByteArray data;
    if (clipboardFetch(fmt, data) != ClipboardData::Got)
        return false;
    return callback(data);
}

ClipboardData clipboardFetch(const QString &fmt, QByteArray &data)
{
    data.clear();
    QClipboard *cb = clipboard();
    if (!cb || fmt.isEmpty())
        return ClipboardData::Absent;
    const QMimeData *mime = cb->mimeData();
    if (!mime || !mime->hasFormat(fmt))
        return ClipboardData::Absent;
    if (heldElsewhere(cb) && QGuiApplication::platformName() == QLatin1String("xcb")) {
        // The busy cursor set for the fetch reaches the screen before the wait: Qt sends what it
        // has queued only when its own loop runs.
        if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
            xcb_flush(x11->connection());
        switch (fetchX11Clipboard(fmt.toLatin1(), data, patience(), kClipboardMaxBytes)) {
        case X11Fetch::Got:
            return data.isEmpty() ? ClipboardData::Absent : ClipboardData::Got;
        case X11Fetch::NotDelivered:
            data.clear();
            return ClipboardData::NotDelivered;
        case X11Fetch::Refused:
        case X11Fetch::NoDisplay:
            // A format Qt names otherwise than the owner does, or a display reached only
            // through Qt: Qt fetches it.
            break;
        }
    }
    data = mime->data(fmt);
    return data.isEmpty() ? ClipboardData::Absent : ClipboardData::Got;
}

void setClipboardPatience(std::chrono::milliseconds wait)
{
    patience() = wait;
}

void setClipboardRenderer(ClipboardRenderer r)
{
    renderer() = std::move(r);
}

QByteArray streamToGlobal(QIODevice &stream, qint64 count)
{
    if (count < 0)
        return {};
    QByteArray block;
    try {
        block = QByteArray(count, '\0');
    } catch (const std::bad_alloc &) {
        return {};
    }
    if (count > 0 && stream.read(block.data(), count) != count)
        return {};
    if (block.isNull())
        block = QByteArray("");
    return block;
}
