#include "platform/desktop/clipboard.h"

#include "platform/desktop/x11_selection.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <list>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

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

IClipboardWait *&installedWait()
{
    static IClipboardWait *wait = nullptr;
    return wait;
}

SX11FetchLimits fetchLimits()
{
    SX11FetchLimits limits;
    limits.patience = patience();
    limits.maxBytes = kClipboardMaxBytes;
    return limits;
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

// Another program holds the clipboard on the X display: the program asks it itself.
bool onOwnersDisplay(QClipboard *cb)
{
    return heldElsewhere(cb) && QGuiApplication::platformName() == QLatin1String("xcb");
}

// A fetch is under way: the window's events it lets run must not start another.
bool gFetching = false;

// ---- transfers driven to their end once their data is no longer wanted

// A transfer in pieces whose data has been handed over (a picture's first bytes) or given up,
// driven from the event loop to its end with what comes dropped: an owner left in the middle of
// one answers nobody again (xclip serves nothing more, not even the types it offers). Each is
// bounded by the limits of its transfer.
struct SDrain
{
    std::unique_ptr<CX11ClipboardTransfer> transfer;
    std::unique_ptr<QSocketNotifier> readable;
    std::unique_ptr<QTimer> late;
};

// Never destroyed: a drain under way at the program's end must not outlive its event loop's
// machinery in a destructor run after the application object has gone.
std::list<SDrain> &drains()
{
    static auto *under = new std::list<SDrain>;
    return *under;
}

// What waits for the drains to end (a background read: the owner would drop its request).
std::vector<std::function<void()>> &afterDrains()
{
    static auto *waiting = new std::vector<std::function<void()>>;
    return *waiting;
}

// Stops watching the transfer's socket before it closes (the event loop watches a socket number
// once), and lets the notifier and the timer go once their signal is over.
void letWatchersGo(std::unique_ptr<QSocketNotifier> &readable, std::unique_ptr<QTimer> &late)
{
    if (readable)
        readable->setEnabled(false);
    if (late)
        late->stop();
    for (QObject *o :
         {static_cast<QObject *>(readable.release()), static_cast<QObject *>(late.release())})
        if (o) {
            QObject::disconnect(o, nullptr, nullptr, nullptr);
            o->deleteLater();
        }
}

void endDrain(std::list<SDrain>::iterator it)
{
    letWatchersGo(it->readable, it->late);
    drains().erase(it);
    if (!drains().empty())
        return;
    const auto waiting = std::exchange(afterDrains(), {});
    for (const auto &go : waiting)
        go();
}

void restartLate(QTimer &late, const CX11ClipboardTransfer &transfer)
{
    late.start(int(std::clamp<long long>(
        std::chrono::ceil<std::chrono::milliseconds>(transfer.deadline() -
                                                     CX11ClipboardTransfer::Clock::now())
            .count(),
        0, 60'000)));
}

void advanceDrain(const SDrain *drain)
{
    for (auto it = drains().begin(); it != drains().end(); ++it) {
        if (&*it != drain)
            continue;
        if (it->transfer->advance() == X11Fetch::Pending)
            restartLate(*it->late, *it->transfer);
        else
            endDrain(it);
        return;
    }
}

// Takes over a transfer no longer wanted: one whose owner is in the middle of handing it over
// is driven to its end, any other goes.
void drainInBackground(std::unique_ptr<CX11ClipboardTransfer> transfer)
{
    if (!transfer || !transfer->ownerHandsOver() || !QCoreApplication::instance())
        return;
    transfer->dropTheRest();
    SDrain &d = drains().emplace_back();
    d.transfer = std::move(transfer);
    d.readable =
        std::make_unique<QSocketNotifier>(qintptr(d.transfer->socket()), QSocketNotifier::Read);
    d.late = std::make_unique<QTimer>();
    d.late->setSingleShot(true);
    const SDrain *self = &d;
    QObject::connect(d.readable.get(), &QSocketNotifier::activated, d.readable.get(),
                     [self] { advanceDrain(self); });
    QObject::connect(d.late.get(), &QTimer::timeout, d.late.get(), [self] { advanceDrain(self); });
    d.late->start(0);
}

// Drives the drains under way to their end before a fetch asks the owner again; false when the
// person gave up meanwhile (the drains go on from the event loop).
bool finishDrains(const std::function<bool(int64_t, int64_t)> &wait)
{
    while (!drains().empty()) {
        SDrain &d = drains().front();
        d.readable->setEnabled(false);
        d.late->stop();
        if (driveX11Transfer(*d.transfer, wait) == X11Fetch::GivenUp) {
            d.readable->setEnabled(true);
            d.late->start(0);
            return false;
        }
        endDrain(drains().begin());
    }
    return true;
}

// Fetches target from the program that holds the clipboard on the X display, every wait bounded
// and the installed wait called meanwhile. A fetch asked for while one runs is given up.
X11Fetch fetchFromOwner(const QByteArray &target, QByteArray &data)
{
    data.clear();
    if (gFetching)
        return X11Fetch::GivenUp;
    // The busy cursor set for the fetch reaches the screen before the wait: Qt sends what it
    // has queued only when its own loop runs.
    if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        xcb_flush(x11->connection());
    gFetching = true;
    IClipboardWait *wait = installedWait();
    const auto over = qScopeGuard([wait] {
        gFetching = false;
        if (wait)
            wait->fetchEnds();
    });
    if (wait)
        wait->fetchBegins();
    std::function<bool(int64_t, int64_t)> goesOn;
    if (wait)
        goesOn = [wait](int64_t got, int64_t announced) {
            return wait->fetchGoesOn(got, announced);
        };
    // An owner still handing over a transfer the program let go drops any other request.
    if (!finishDrains(goesOn))
        return X11Fetch::GivenUp;
    auto transfer = std::make_unique<CX11ClipboardTransfer>(target, fetchLimits());
    X11Fetch result = transfer->start();
    if (result == X11Fetch::Pending)
        result = driveX11Transfer(*transfer, goesOn);
    if (result == X11Fetch::Got)
        data = std::move(transfer->data());
    else if (result == X11Fetch::GivenUp)
        drainInBackground(std::move(transfer));
    return result;
}

ClipboardData dataOf(X11Fetch result, QByteArray &data)
{
    switch (result) {
    case X11Fetch::Got:
        return data.isEmpty() ? ClipboardData::Absent : ClipboardData::Got;
    case X11Fetch::Refused:
        // The owner named the format and has no data of it (Qt would ask it again, holding the
        // program for as long as Qt waits).
        data.clear();
        return ClipboardData::Absent;
    case X11Fetch::GivenUp:
        data.clear();
        return ClipboardData::GivenUp;
    default:
        data.clear();
        return ClipboardData::NotDelivered;
    }
}

// The formats the owner on the X display offers, as it names them, kept while the same window
// holds the clipboard and Qt has not seen it change. Qt's own asking holds the program five
// seconds whenever an owner does not answer, and again every time it is asked; here an owner that
// does not answer offers nothing until the clipboard changes (a fetch the person gave up is not
// kept).
struct SOwnerFormats
{
    bool known = false;
    xcb_window_t owner = XCB_NONE;
    QStringList formats;
};

// The window that holds the clipboard, asked of the display on Qt's own connection (an answer of
// the display itself, which answers every program in turn); none without one.
xcb_window_t clipboardOwnerWindow()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c)
        return XCB_NONE;
    static xcb_atom_t clipboardAtom = XCB_NONE;
    if (clipboardAtom == XCB_NONE) {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 9, "CLIPBOARD"), nullptr), &std::free);
        if (!atom)
            return XCB_NONE;
        clipboardAtom = atom->atom;
    }
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboardAtom), nullptr),
        &std::free);
    return owner ? owner->owner : xcb_window_t(XCB_NONE);
}

SOwnerFormats &ownerFormatsKept(QClipboard *cb)
{
    static SOwnerFormats kept;
    static QPointer<QClipboard> watched;
    if (watched != cb) {
        watched = cb;
        kept = {};
        QObject::connect(cb, &QClipboard::changed, cb, [](QClipboard::Mode mode) {
            if (mode == QClipboard::Clipboard)
                kept = {};
        });
    }
    if (kept.known && kept.owner != clipboardOwnerWindow())
        kept = {};
    return kept;
}

QStringList formatsOfList(const QByteArray &names)
{
    QStringList formats;
    for (const QByteArray &name : names.split('\n'))
        if (!name.isEmpty())
            formats << QString::fromLatin1(name);
    return formats;
}

// Keeps what owner (the window that held the clipboard when it was asked) offers.
void keepOwnerFormats(QClipboard *cb, xcb_window_t owner, X11Fetch result, const QByteArray &names)
{
    if (result == X11Fetch::GivenUp || result == X11Fetch::Pending)
        return;
    ownerFormatsKept(cb) = {true, owner,
                            result == X11Fetch::Got ? formatsOfList(names) : QStringList()};
}

QStringList ownerFormats(QClipboard *cb)
{
    SOwnerFormats &kept = ownerFormatsKept(cb);
    if (!kept.known) {
        const xcb_window_t owner = clipboardOwnerWindow();
        QByteArray names;
        keepOwnerFormats(cb, owner, fetchFromOwner(QByteArrayLiteral("TARGETS"), names), names);
    }
    return ownerFormatsKept(cb).formats;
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
    if (onOwnersDisplay(cb))
        return ownerFormats(cb).contains(fmt);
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
    if (cb && onOwnersDisplay(cb))
        return ownerFormats(cb);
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
    if (!cb || fmt.isEmpty() || !clipboardHasFormat(fmt))
        return ClipboardData::Absent;
    if (onOwnersDisplay(cb))
        return dataOf(fetchFromOwner(fmt.toLatin1(), data), data);
    const QMimeData *mime = cb->mimeData();
    data = mime ? mime->data(fmt) : QByteArray();
    return data.isEmpty() ? ClipboardData::Absent : ClipboardData::Got;
}

void setClipboardPatience(std::chrono::milliseconds wait)
{
    patience() = wait;
}

std::chrono::milliseconds clipboardPatience()
{
    return patience();
}

IClipboardWait *setClipboardWait(IClipboardWait *wait)
{
    return std::exchange(installedWait(), wait);
}

// ---- reads in the background

struct CClipboardBackgroundRead::SState
{
    std::unique_ptr<CX11ClipboardTransfer> transfer;
    std::unique_ptr<QSocketNotifier> readable;
    std::unique_ptr<QTimer> late;
    // What the transfer's end is handed to; called once.
    std::function<void(X11Fetch, QByteArray &)> finish;

    // Alive while the read is: a start put off until the drains end looks at it.
    std::shared_ptr<int> alive = std::make_shared<int>(0);

    // The end may come from a signal of the notifier or the timer, whose handler destroys the
    // read: they are cut off now and go once their signal is over. A transfer the owner is in
    // the middle of handing over is driven to its end all the same.
    ~SState()
    {
        letWatchersGo(readable, late);
        drainInBackground(std::move(transfer));
    }

    // Handles what has come; at the end hands it over (which may destroy this state: nothing
    // of it is touched afterwards).
    void advance()
    {
        const X11Fetch result = transfer->advance();
        if (result == X11Fetch::Pending) {
            restartLate(*late, *transfer);
            return;
        }
        letWatchersGo(readable, late);
        QByteArray data = std::move(transfer->data());
        // Enough came of a transfer the owner goes on handing over.
        drainInBackground(std::move(transfer));
        const auto finished = std::move(finish);
        finished(result, data);
    }
};

CClipboardBackgroundRead::CClipboardBackgroundRead(std::unique_ptr<SState> state)
    : m(std::move(state))
{
}

CClipboardBackgroundRead::~CClipboardBackgroundRead() = default;

namespace {

// Starts s's transfer of target; false, with finish called, when it ended at its start. The
// transfer is advanced from the event loop from the next round on (the caller holds the read
// first).
bool beginBackground(CClipboardBackgroundRead::SState &s, const QByteArray &target,
                     const std::function<bool(const QByteArray &)> &enough)
{
    s.transfer = std::make_unique<CX11ClipboardTransfer>(target, fetchLimits(), enough);
    const X11Fetch started = s.transfer->start();
    if (started != X11Fetch::Pending) {
        s.transfer.reset();
        QByteArray none;
        const auto finished = std::move(s.finish);
        finished(started, none);
        return false;
    }
    s.readable = std::make_unique<QSocketNotifier>(qintptr(s.transfer->socket()),
                                                   QSocketNotifier::Read);
    s.late = std::make_unique<QTimer>();
    s.late->setSingleShot(true);
    QObject::connect(s.readable.get(), &QSocketNotifier::activated, s.readable.get(),
                     [&s] { s.advance(); });
    QObject::connect(s.late.get(), &QTimer::timeout, s.late.get(), [&s] { s.advance(); });
    s.late->start(0);
    return true;
}

// Starts target's transfer from the owner on the X display, handing its end to finish from the
// event loop; null, with finish called, when it ended at its start.
std::unique_ptr<CClipboardBackgroundRead>
startBackground(std::unique_ptr<CClipboardBackgroundRead::SState> state, const QByteArray &target,
                const std::function<bool(const QByteArray &)> &enough,
                std::unique_ptr<CClipboardBackgroundRead> (*make)(
                    std::unique_ptr<CClipboardBackgroundRead::SState>))
{
    auto &s = *state;
    if (!drains().empty()) {
        // The owner drops requests until the transfers let go have ended: the read starts then.
        afterDrains().push_back(
            [alive = std::weak_ptr<int>(s.alive), &s, target, enough] {
                if (alive.lock())
                    beginBackground(s, target, enough);
            });
        return make(std::move(state));
    }
    if (!beginBackground(s, target, enough))
        return nullptr;
    return make(std::move(state));
}

} // namespace

std::unique_ptr<CClipboardBackgroundRead>
CClipboardBackgroundRead::data(const QString &fmt,
                               const std::function<bool(const QByteArray &)> &enough,
                               DataDone done)
{
    QClipboard *cb = clipboard();
    // The owner is asked when it announced fmt, or when what it announces is not known (it
    // refuses a format it does not have).
    const bool elsewhere =
        cb && !fmt.isEmpty() && onOwnersDisplay(cb) &&
        (!ownerFormatsKept(cb).known || ownerFormatsKept(cb).formats.contains(fmt));
    if (!elsewhere) {
        // At hand, or not there.
        QByteArray got;
        const ClipboardData result = clipboardFetch(fmt, got);
        done(result, got);
        return nullptr;
    }
    auto state = std::make_unique<SState>();
    state->finish = [done = std::move(done)](X11Fetch result, QByteArray &got) {
        const ClipboardData data = dataOf(result, got);
        done(data, got);
    };
    return startBackground(std::move(state), fmt.toLatin1(), enough, [](std::unique_ptr<SState> s) {
        return std::unique_ptr<CClipboardBackgroundRead>(new CClipboardBackgroundRead(std::move(s)));
    });
}

std::unique_ptr<CClipboardBackgroundRead> CClipboardBackgroundRead::formats(FormatsDone done)
{
    QClipboard *cb = clipboard();
    if (!cb || !onOwnersDisplay(cb) || ownerFormatsKept(cb).known) {
        done(clipboardFormats());
        return nullptr;
    }
    auto state = std::make_unique<SState>();
    state->finish = [done = std::move(done), cb = QPointer<QClipboard>(cb),
                     owner = clipboardOwnerWindow()](X11Fetch result, QByteArray &names) {
        if (cb)
            keepOwnerFormats(cb, owner, result, names);
        done(result == X11Fetch::Got ? formatsOfList(names) : QStringList());
    };
    return startBackground(std::move(state), QByteArrayLiteral("TARGETS"), {},
                           [](std::unique_ptr<SState> s) {
                               return std::unique_ptr<CClipboardBackgroundRead>(
                                   new CClipboardBackgroundRead(std::move(s)));
                           });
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
