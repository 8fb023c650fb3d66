#include "platform/scanner/scanner_acquire.h"

#include "platform/desktop/cursor.h"
#include "platform/desktop/messages.h"
#include "platform/scanner/sane_api.h"
#include "platform/scanner/scan_frames.h"
#include "platform/system/registry.h"

#include <QByteArray>

#include <sane/saneopts.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <pthread.h>
#include <system_error>
#include <thread>

namespace {

IScannerDialogs *gScannerDialogs = nullptr;

const QString kScannerKey = kRegistryRoot + QStringLiteral("\\Scanner");
const QString kDefaultSourceValue = QStringLiteral("defaultSource");

// A failing transfer is asked for again this many times in all, then the pending transfers are
// reset: a source that fails every time must not keep the acquisition going for ever.
constexpr int kScanTransferTries = 3;
// Bytes asked of sane_read at a time.
constexpr SANE_Int kSaneReadChunk = 64 * 1024;
// Empty answers of sane_read in a row that count as a stalled source.
constexpr int kMaxEmptySaneReads = 100000;
// An option value longer than this is not a scanner's.
constexpr SANE_Int kMaxSaneOptionSize = 64 * 1024;
// Options a device may have at most, as far as the layer looks.
constexpr SANE_Int kMaxSaneOptions = 10000;

// The pixel type of a scan mode's name, or -1.
int pixelTypeOfScanMode(const QString &mode)
{
    if (mode.compare(QLatin1String(SANE_VALUE_SCAN_MODE_LINEART), Qt::CaseInsensitive) == 0 ||
        mode.compare(QLatin1String(SANE_VALUE_SCAN_MODE_HALFTONE), Qt::CaseInsensitive) == 0)
        return int(TWPT_BW);
    if (mode.compare(QLatin1String(SANE_VALUE_SCAN_MODE_GRAY), Qt::CaseInsensitive) == 0)
        return int(TWPT_GRAY);
    if (mode.compare(QLatin1String(SANE_VALUE_SCAN_MODE_COLOR), Qt::CaseInsensitive) == 0)
        return int(TWPT_RGB);
    return -1;
}

bool parseSaneBool(const QString &text, SANE_Bool &value)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("yes") || t == QLatin1String("true") || t == QLatin1String("1")) {
        value = SANE_TRUE;
        return true;
    }
    if (t == QLatin1String("no") || t == QLatin1String("false") || t == QLatin1String("0")) {
        value = SANE_FALSE;
        return true;
    }
    return false;
}

int32_t saneWordToDpi(const SANE_Option_Descriptor &d, SANE_Word w)
{
    return d.type == SANE_TYPE_FIXED ? int32_t(std::lround(SANE_UNFIX(w))) : int32_t(w);
}

bool isSaneSingleNumber(const SANE_Option_Descriptor &d)
{
    return (d.type == SANE_TYPE_INT || d.type == SANE_TYPE_FIXED) &&
           d.size == SANE_Int(sizeof(SANE_Word));
}

} // namespace

bool IScannerDialogs::waitForDevices(QObject *, const std::function<bool()> &done)
{
    while (!done())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return true;
}

IScannerDialogs *installScannerDialogs(IScannerDialogs *dialogs)
{
    return std::exchange(gScannerDialogs, dialogs);
}

CScannerLayer::CScannerLayer()
{
    // The table is made first so that it outlives the process's layer, whose destructor may
    // still close a session through it.
    (void)saneApi();
}

CScannerLayer::~CScannerLayer()
{
    // A device list still being asked for (the person stopped waiting for it) is left to its
    // thread: the process's exit must not wait on a backend that may take minutes, and the
    // library it still uses is not closed under it.
    if (m_listing.valid()) {
        if (m_listing.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return;
        m_listing.get();
    }
    // A layer that goes while a session is open leaves nothing of the library behind.
    if (m_state > kTwainStateNone) {
        twainCloseSourceManager(nullptr);
        twainUnloadSourceManager();
    }
}

CScannerLayer &scannerLayer()
{
    static CScannerLayer layer;
    return layer;
}

// ---- the default source

QString CScannerLayer::defaultSource()
{
    CRegistry reg;
    const std::optional<CRegKey> key = reg.openKey(kScannerKey, false);
    if (!key)
        return {};
    return key->readString(kDefaultSourceValue).value_or(QString());
}

bool CScannerLayer::setDefaultSource(const QString &name)
{
    CRegistry reg;
    std::optional<CRegKey> key = reg.openKey(kScannerKey, true);
    return key && key->writeString(kDefaultSourceValue, name) && reg.flush();
}

// ---- boxes, checks and errors

QString scannerFailureText(const QString &reason)
{
    return kScannerFailedText + QLatin1Char('\r') + reason;
}

QString scannerStatusReason(const QString &what, SANE_Status status)
{
    return QStringLiteral("%1 (%2)").arg(what, QString::fromUtf8(saneStatusText(status)));
}

QString scannerErrorReason(const SScannerError &error)
{
    const auto condition = SANE_Status(error.condition);
    switch (error.error) {
    case 4:
        return scannerStatusReason(QStringLiteral("スキャナを開けません"), condition);
    case 2:
        return scannerStatusReason(QStringLiteral("スキャナの設定を読めません"), condition);
    case 3:
        return scannerStatusReason(QStringLiteral("スキャナの設定を変更できません"), condition);
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
        return QStringLiteral("求める色の種類をスキャナが扱えません (err=%1)").arg(error.error);
    default:
        return QStringLiteral("スキャナが応えません (err=%1)").arg(error.error);
    }
}

void CScannerLayer::warn(const QString &reason)
{
    // The program's own caption, as on its other boxes.
    showWarningEx(scannerFailureText(reason), m_owner, QString());
}

void CScannerLayer::warnManagerFailure()
{
    // Which of the two steps failed shows in the state it left.
    warn(m_state < kTwainStateLoaded
             ? scannerStatusReason(QStringLiteral("スキャナのライブラリ (libsane) を初期化できません"),
                                   m_managerStatus)
             : scannerStatusReason(QStringLiteral("スキャナの一覧を読めません"), m_managerStatus));
}

bool CScannerLayer::check(bool ok)
{
    if (!ok && !m_aborted) {
        warn(QStringLiteral("アサートの失敗"));
        m_aborted = true;
    }
    return ok;
}

bool CScannerLayer::sourceReady()
{
    return check(m_state > kTwainStateManagerOpen && m_handle);
}

void CScannerLayer::recordError(int32_t error, int32_t rc, SANE_Status condition)
{
    if (m_error.error != 0)
        return;
    m_error.error = error;
    m_error.returnCode = rc;
    m_error.condition = condition;
}

void CScannerLayer::TWAIN_ReportLastError()
{
    warn(scannerErrorReason(m_error));
}

// ---- the image list

TDib CScannerLayer::twainImageAt(int32_t n) const
{
    if (n < 0 || n >= twainImageCount())
        return nullptr;
    return m_images[size_t(n)].get();
}

void CScannerLayer::twainFreeImage(TDib dib)
{
    const auto it = std::find_if(m_images.begin(), m_images.end(),
                                 [dib](const auto &p) { return p.get() == dib; });
    if (it == m_images.end())
        return;
    if (m_lastImage == dib)
        m_lastImage = nullptr;
    m_images.erase(it);
}

// ---- the program's two operations

bool CScannerLayer::TWAIN_SelectImageSource(QObject *owner)
{
    m_owner = owner;
    m_aborted = false;
    bool chosen = false;
    if (!twainLoadSourceManager()) {
        warnManagerFailure();
        return false;
    }
    if (!twainOpenSourceManager(owner)) {
        if (!m_aborted)
            warnManagerFailure();
    } else if (m_devices.empty()) {
        warn(QStringLiteral("スキャナが見つかりません"));
    } else {
        QString name = defaultSource();
        const bool known = std::any_of(m_devices.begin(), m_devices.end(),
                                       [&](const SScannerDevice &d) { return d.name == name; });
        if (!known)
            name = m_devices.front().name;
        chosen = gScannerDialogs ? gScannerDialogs->selectSource(owner, m_devices, name) : true;
        m_rc = chosen ? TWRC_SUCCESS : TWRC_CANCEL;
        // The choice becomes the default the next acquisition opens.
        if (chosen && !name.isEmpty())
            setDefaultSource(name);
    }
    twainCloseSourceManager(owner);
    twainUnloadSourceManager();
    return chosen;
}

TDib CScannerLayer::twainAcquireImages(QObject *owner, uint32_t types)
{
    m_owner = owner;
    m_lastImage = nullptr;
    m_error = {};
    m_images.clear();
    m_allowedModes.clear();
    m_aborted = false;
    m_scanAsked = false;
    if (!twainLoadSourceManager() || !twainOpenSourceManager(owner)) {
        if (!m_aborted)
            warnManagerFailure();
    } else if (!twainOpenDefaultSource() || !twainNegotiatePixelTypes(types) ||
               !twainEnableSource(owner)) {
        if (!m_aborted)
            TWAIN_ReportLastError();
    } else {
        twainModalLoop();
    }
    // Whatever happened, everything is closed again in order (each step acts in its state).
    twainDisableSource();
    twainCloseSource();
    twainCloseSourceManager(owner);
    twainUnloadSourceManager();
    return m_lastImage;
}

// ---- the steps

namespace {

// Scanner drivers read in a thread of their own, which ends itself once it has sent the image,
// while the driver cancels it at the end of the scan at whatever instruction it is. The C library
// loads its unwinder the first time any thread of the process ends, allocating on the way: a
// cancel landing there leaves the heap's lock held by a thread that is gone, and the scan (and
// with it the program) waits on that lock for good. One thread ended here, before any driver's,
// has the unwinder loaded already. Nothing is lost when no thread can be started.
void loadThreadUnwinder()
{
    static const bool loaded = [] {
        pthread_t t;
        if (pthread_create(&t, nullptr, [](void *) -> void * { pthread_exit(nullptr); },
                           nullptr) != 0)
            return false;
        pthread_join(t, nullptr);
        return true;
    }();
    (void)loaded;
}

} // namespace

bool CScannerLayer::twainLoadSourceManager()
{
    if (m_state >= kTwainStateLoaded)
        return true;
    loadThreadUnwinder();
    SANE_Int version = 0;
    const SANE_Status s = saneApi().init(&version, nullptr);
    m_managerStatus = s;
    m_rc = s == SANE_STATUS_GOOD ? TWRC_SUCCESS : TWRC_FAILURE;
    if (s != SANE_STATUS_GOOD)
        return false;
    m_state = kTwainStateLoaded;
    return true;
}

bool CScannerLayer::twainOpenSourceManager(QObject *owner)
{
    if (m_state >= kTwainStateManagerOpen)
        return true;
    if (m_state != kTwainStateLoaded)
        return false;
    if (!m_listing.valid()) {
        // A copy of the entry point: the worker never reads the table the window's thread owns.
        // A thread of its own, not std::async: the future of std::async waits for its work when
        // it goes, so a layer that ends while the list is still asked for would wait for it.
        const auto getDevices = saneApi().getDevices;
        auto answer = std::make_shared<std::promise<SDeviceListing>>();
        m_listing = answer->get_future();
        auto ask = [getDevices, answer] {
            SDeviceListing l;
            l.status = getDevices(&l.list, SANE_FALSE);
            answer->set_value(l);
        };
        try {
            std::thread(ask).detach();
        } catch (const std::system_error &) {
            ask(); // no thread to be had: asked here, and waited for
        }
    }
    bool waited = true;
    {
        WaitCursor wait;
        const auto done = [this] {
            return m_listing.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        };
        if (gScannerDialogs)
            waited = gScannerDialogs->waitForDevices(owner, done);
        else
            m_listing.wait();
    }
    if (!waited) {
        m_rc = TWRC_CANCEL;
        m_aborted = true;
        return false;
    }
    const SDeviceListing listing = m_listing.get();
    const SANE_Device **list = listing.list;
    const SANE_Status s = listing.status;
    m_managerStatus = s;
    m_rc = s == SANE_STATUS_GOOD ? TWRC_SUCCESS : TWRC_FAILURE;
    if (s != SANE_STATUS_GOOD)
        return false;
    m_devices.clear();
    for (int i = 0; list && i < kMaxSaneOptions && list[i]; ++i) {
        const SANE_Device &d = *list[i];
        const auto text = [](SANE_String_Const c) { return c ? QString::fromUtf8(c) : QString(); };
        m_devices.push_back({text(d.name), text(d.vendor), text(d.model), text(d.type)});
    }
    m_state = kTwainStateManagerOpen;
    return true;
}

bool CScannerLayer::twainOpenDefaultSource()
{
    if (m_state != kTwainStateManagerOpen)
        return false;
    // The chosen source, else the first device.
    QStringList names;
    const QString preferred = m_sourceOverride.isEmpty() ? defaultSource() : m_sourceOverride;
    if (!preferred.isEmpty())
        names << preferred;
    if (!m_devices.empty() && !names.contains(m_devices.front().name))
        names << m_devices.front().name;
    SANE_Status s = SANE_STATUS_INVAL;
    for (const QString &name : names) {
        SANE_Handle h = nullptr;
        s = saneApi().open(name.toUtf8().constData(), &h);
        if (s == SANE_STATUS_GOOD && h) {
            m_handle = h;
            m_openedName = name;
            m_state = kTwainStateSourceOpen;
            m_rc = TWRC_SUCCESS;
            return applyPresetOptions();
        }
    }
    m_rc = TWRC_FAILURE;
    recordError(4, TWRC_FAILURE, s == SANE_STATUS_GOOD ? SANE_STATUS_INVAL : s);
    return false;
}

bool CScannerLayer::applyPresetOptions()
{
    for (const auto &[name, value] : m_presetOptions) {
        const SOption o = findOption(name.toUtf8().constData());
        const SANE_Status s = o.desc ? writeOption(o, value) : SANE_STATUS_INVAL;
        if (s != SANE_STATUS_GOOD) {
            m_rc = TWRC_FAILURE;
            recordError(3, TWRC_FAILURE, s);
            return false;
        }
    }
    return true;
}

bool CScannerLayer::twainNegotiatePixelTypes(uint32_t types)
{
    if (m_state != kTwainStateSourceOpen) {
        recordError(7, TWRC_FAILURE, SANE_STATUS_GOOD);
        return false;
    }
    if (types == 0)
        return true;
    const SOption o = findOption(SANE_NAME_SCAN_MODE);
    if (!o.desc) {
        recordError(8, TWRC_FAILURE, SANE_STATUS_UNSUPPORTED);
        return false;
    }
    QString current;
    if (!readStringOption(o, current)) {
        recordError(2, TWRC_FAILURE, SANE_STATUS_INVAL);
        return false;
    }
    if (o.desc->constraint_type != SANE_CONSTRAINT_STRING_LIST || !o.desc->constraint.string_list) {
        recordError(10, TWRC_FAILURE, SANE_STATUS_GOOD);
        return false;
    }
    if (o.desc->type != SANE_TYPE_STRING) {
        recordError(11, TWRC_FAILURE, SANE_STATUS_GOOD);
        return false;
    }
    QStringList modes;
    for (int i = 0; i < kMaxSaneOptions && o.desc->constraint.string_list[i]; ++i)
        modes << QString::fromUtf8(o.desc->constraint.string_list[i]);
    if (modes.isEmpty()) {
        recordError(12, TWRC_FAILURE, SANE_STATUS_GOOD);
        return false;
    }
    QStringList allowed;
    for (const QString &m : modes)
        if (const int t = pixelTypeOfScanMode(m); t >= 0 && (types & (1u << t)))
            allowed << m;
    if (allowed.isEmpty()) {
        recordError(13, TWRC_FAILURE, SANE_STATUS_GOOD);
        return false;
    }
    // The list is cut to the requested types and its first entry becomes the current one.
    if (const SANE_Status s = writeOption(o, allowed.front()); s != SANE_STATUS_GOOD) {
        m_rc = TWRC_FAILURE;
        recordError(3, TWRC_FAILURE, s);
        return false;
    }
    m_allowedModes = allowed;
    return true;
}

bool CScannerLayer::twainEnableSource(QObject *)
{
    if (m_state != kTwainStateSourceOpen)
        return false;
    m_state = kTwainStateEnabled;
    m_rc = TWRC_SUCCESS;
    return true;
}

void CScannerLayer::twainModalLoop()
{
    while (m_state >= kTwainStateEnabled && !m_lastImage && !m_aborted)
        twainMessageHook(nextSourceMessage());
}

bool CScannerLayer::showsSourceDialog() const
{
    return !m_hideUI && gScannerDialogs;
}

uint16_t CScannerLayer::nextSourceMessage()
{
    // Without its dialog the source scans once, then closes.
    if (!showsSourceDialog()) {
        if (m_scanAsked)
            return MSG_CLOSEDSREQ;
        m_scanAsked = true;
        return MSG_XFERREADY;
    }
    SScannerSourceSettings s;
    fillSourceSettings(s);
    const SScannerSourceSettings before = s;
    if (!gScannerDialogs->showSourceDialog(m_owner, s))
        return MSG_CLOSEDSREQ;
    if (s.mode != before.mode || s.resolution != before.resolution)
        applySourceSettings(s);
    return MSG_XFERREADY;
}

bool CScannerLayer::twainMessageHook(uint16_t message)
{
    if (m_state < kTwainStateEnabled)
        return false;
    switch (message) {
    case MSG_XFERREADY:
        m_state = kTwainStateTransferReady;
        twainTransferAll();
        break;
    case MSG_CLOSEDSREQ:
        twainDisableSource();
        break;
    default:
        m_rc = TWRC_NOTDSEVENT;
        return false;
    }
    m_rc = TWRC_DSEVENT;
    return true;
}

void CScannerLayer::twainTransferAll()
{
    if (!check(m_state == kTwainStateTransferReady))
        return;
    int failures = 0;
    while (m_state == kTwainStateTransferReady && !m_aborted) {
        bool noDocs = false, tooLarge = false;
        const int32_t rc = nativeTransfer(noDocs, tooLarge);
        m_rc = rc;
        if (m_aborted)
            return;
        if (noDocs) {
            // A feeder with no sheet left: no transfer was pending after all.
            saneApi().cancel(m_handle);
            m_state = kTwainStateEnabled;
            return;
        }
        if (rc == TWRC_XFERDONE || rc == TWRC_CANCEL) {
            m_state = kTwainStateTransferring;
            failures = 0;
            if (tooLarge)
                warn(QStringLiteral("画像が 10000 × 10000 ピクセルを超えています"));
        } else if (++failures >= kScanTransferTries) {
            // The source keeps failing: its pending transfers are reset. With its dialog up the
            // user is told why the scan came to nothing (a source's own interface would say).
            saneApi().cancel(m_handle);
            m_state = kTwainStateEnabled;
            if (showsSourceDialog())
                warn(scannerStatusReason(QStringLiteral("読み取りに失敗しました"), m_transferStatus));
            return;
        }
        if (!check(m_state >= kTwainStateTransferReady))
            return;
        if (m_state == kTwainStateTransferring)
            endTransfer();
    }
}

void CScannerLayer::endTransfer()
{
    // A feeder may hold another sheet: the next sane_start tells. A cancelled scan or a
    // flatbed has none.
    if (m_rc == TWRC_XFERDONE && sourceIsFeeder()) {
        m_state = kTwainStateTransferReady;
        return;
    }
    saneApi().cancel(m_handle);
    m_state = kTwainStateEnabled;
}

int32_t CScannerLayer::nativeTransfer(bool &noDocs, bool &tooLarge)
{
    // What a failure is put down to: the source's own status where it gave one.
    m_transferStatus = SANE_STATUS_IO_ERROR;
    if (!sourceReady())
        return TWRC_FAILURE;
    CScanFrameAssembler frames;
    std::vector<SANE_Byte> buffer;
    try {
        buffer.resize(size_t(kSaneReadChunk));
    } catch (const std::bad_alloc &) {
        m_transferStatus = SANE_STATUS_NO_MEM; // the failure is said with its reason
        return TWRC_FAILURE;
    }
    // One sane_start for every frame: three for a three-pass scanner.
    int32_t rc = TWRC_SUCCESS;
    for (bool first = true; rc == TWRC_SUCCESS && !frames.complete(); first = false) {
        const SANE_Status s = saneApi().start(m_handle);
        if (s == SANE_STATUS_NO_DOCS && first) {
            noDocs = true;
            return TWRC_FAILURE;
        }
        if (s != SANE_STATUS_GOOD && s != SANE_STATUS_CANCELLED)
            m_transferStatus = s;
        rc = s == SANE_STATUS_GOOD        ? transferFrame(frames, buffer, tooLarge)
             : s == SANE_STATUS_CANCELLED ? TWRC_CANCEL
                                          : TWRC_FAILURE;
    }
    if (rc == TWRC_SUCCESS)
        rc = keepImage(frames);
    // A transfer that did not complete leaves the source ready for the next sane_start.
    if (rc != TWRC_XFERDONE)
        saneApi().cancel(m_handle);
    return rc;
}

int32_t CScannerLayer::frameResult(EScanFrameStatus status, bool &tooLarge)
{
    if (status == EScanFrameStatus::Ok)
        return TWRC_SUCCESS;
    // A picture over the size limit is cancelled rather than failed: asking again gives the same.
    if (status == EScanFrameStatus::TooLarge) {
        tooLarge = true;
        return TWRC_CANCEL;
    }
    return TWRC_FAILURE;
}

int32_t CScannerLayer::transferFrame(CScanFrameAssembler &frames, std::vector<SANE_Byte> &buffer,
                                     bool &tooLarge)
{
    SANE_Parameters p{};
    if (const SANE_Status s = saneApi().getParameters(m_handle, &p); s != SANE_STATUS_GOOD) {
        m_transferStatus = s;
        return TWRC_FAILURE;
    }
    if (const int32_t rc = frameResult(frames.beginFrame(p), tooLarge); rc != TWRC_SUCCESS)
        return rc;
    // A frame never needs more than its rows (a hand scanner's up to the largest side): a source
    // that sends on without end is cut off, as is one that keeps answering with nothing.
    const int64_t rows = p.lines > 0 ? p.lines : codec::kCodecMaxSide + 1;
    int64_t budget = int64_t(p.bytes_per_line) * rows + kSaneReadChunk;
    int empty = 0;
    for (;;) {
        SANE_Int len = 0;
        const SANE_Status s = saneApi().read(m_handle, buffer.data(), kSaneReadChunk, &len);
        if (s == SANE_STATUS_EOF)
            break;
        if (s == SANE_STATUS_CANCELLED)
            return TWRC_CANCEL;
        if (s != SANE_STATUS_GOOD) {
            m_transferStatus = s;
            return TWRC_FAILURE;
        }
        if (len < 0 || len > kSaneReadChunk)
            return TWRC_FAILURE;
        empty = len == 0 ? empty + 1 : 0;
        budget -= len;
        if (empty > kMaxEmptySaneReads || budget < 0)
            return TWRC_FAILURE;
        const std::span<const uint8_t> bytes(buffer.data(), size_t(len));
        if (const int32_t rc = frameResult(frames.feed(bytes), tooLarge); rc != TWRC_SUCCESS)
            return rc;
    }
    if (const int32_t rc = frameResult(frames.endFrame(), tooLarge); rc != TWRC_SUCCESS)
        return rc;
    return frames.lastFrameAnnounced() && !frames.complete() ? TWRC_FAILURE : TWRC_SUCCESS;
}

int32_t CScannerLayer::keepImage(CScanFrameAssembler &frames)
{
    try {
        auto image = std::make_unique<codec::CodecImage>();
        if (frames.take(*image) != codec::CodecStatus::Nothing)
            return TWRC_FAILURE;
        m_lastImage = image.get();
        m_images.push_back(std::move(image));
    } catch (const std::bad_alloc &) {
        m_transferStatus = SANE_STATUS_NO_MEM;
        return TWRC_FAILURE;
    }
    return TWRC_XFERDONE;
}

bool CScannerLayer::twainDisableSource()
{
    // Also from a transfer state, when a failed check ended the acquisition there.
    if (m_state < kTwainStateEnabled)
        return false;
    if (m_handle)
        saneApi().cancel(m_handle);
    m_state = kTwainStateSourceOpen;
    return true;
}

bool CScannerLayer::twainCloseSource()
{
    if (m_state >= kTwainStateEnabled)
        twainDisableSource();
    if (m_state != kTwainStateSourceOpen)
        return false;
    if (m_handle)
        saneApi().close(m_handle);
    m_handle = nullptr;
    m_state = kTwainStateManagerOpen;
    return true;
}

bool CScannerLayer::twainCloseSourceManager(QObject *)
{
    if (m_state >= kTwainStateSourceOpen)
        twainCloseSource();
    if (m_state != kTwainStateManagerOpen)
        return false;
    m_state = kTwainStateLoaded;
    return true;
}

bool CScannerLayer::twainUnloadSourceManager()
{
    // A device list still being asked for keeps the library: it is taken by the next request.
    if (m_state != kTwainStateLoaded || m_listing.valid())
        return false;
    saneApi().exit();
    m_state = kTwainStateNone;
    return true;
}

// ---- options of the open source

CScannerLayer::SOption CScannerLayer::findOption(const char *name)
{
    if (!m_handle)
        return {};
    for (SANE_Int i = 1; i < kMaxSaneOptions; ++i) {
        const SANE_Option_Descriptor *d = saneApi().getOptionDescriptor(m_handle, i);
        if (!d)
            break;
        if (d->name && std::strcmp(d->name, name) == 0 && SANE_OPTION_IS_ACTIVE(d->cap))
            return {i, d};
    }
    return {};
}

bool CScannerLayer::readStringOption(const SOption &o, QString &value)
{
    if (!o.desc || o.desc->type != SANE_TYPE_STRING || o.desc->size < 1 ||
        o.desc->size > kMaxSaneOptionSize || !sourceReady())
        return false;
    std::vector<char> text(size_t(o.desc->size) + 1, '\0');
    if (saneApi().controlOption(m_handle, o.index, SANE_ACTION_GET_VALUE, text.data(), nullptr) !=
        SANE_STATUS_GOOD)
        return false;
    text.back() = '\0';
    value = QString::fromUtf8(text.data());
    return true;
}

SANE_Status CScannerLayer::writeOption(const SOption &o, const QString &value)
{
    if (!o.desc)
        return SANE_STATUS_INVAL;
    const SANE_Option_Descriptor &d = *o.desc;
    if (!SANE_OPTION_IS_SETTABLE(d.cap) || d.size < 0 || d.size > kMaxSaneOptionSize ||
        !sourceReady())
        return SANE_STATUS_INVAL;
    const SSaneApi &api = saneApi();
    SANE_Int info = 0;
    switch (d.type) {
    case SANE_TYPE_BOOL: {
        SANE_Bool b = SANE_FALSE;
        if (!parseSaneBool(value, b))
            return SANE_STATUS_INVAL;
        return api.controlOption(m_handle, o.index, SANE_ACTION_SET_VALUE, &b, &info);
    }
    case SANE_TYPE_INT:
    case SANE_TYPE_FIXED: {
        bool ok = false;
        const double v = value.trimmed().toDouble(&ok);
        // A fixed value has 16 integer bits, an integer 32.
        const double limit = d.type == SANE_TYPE_FIXED ? 32767.0 : 2147483647.0;
        if (!ok || !std::isfinite(v) || std::fabs(v) > limit)
            return SANE_STATUS_INVAL;
        const SANE_Word w =
            d.type == SANE_TYPE_FIXED ? SANE_Word(SANE_FIX(v)) : SANE_Word(std::llround(v));
        // An array option takes the value in every element.
        std::vector<SANE_Word> words(std::max<size_t>(1, size_t(d.size) / sizeof(SANE_Word)), w);
        return api.controlOption(m_handle, o.index, SANE_ACTION_SET_VALUE, words.data(), &info);
    }
    case SANE_TYPE_STRING: {
        const QByteArray utf8 = value.toUtf8();
        if (utf8.size() + 1 > d.size)
            return SANE_STATUS_INVAL;
        std::vector<char> text(size_t(d.size), '\0');
        std::memcpy(text.data(), utf8.constData(), size_t(utf8.size()));
        return api.controlOption(m_handle, o.index, SANE_ACTION_SET_VALUE, text.data(), &info);
    }
    case SANE_TYPE_BUTTON:
        return api.controlOption(m_handle, o.index, SANE_ACTION_SET_VALUE, nullptr, &info);
    default:
        return SANE_STATUS_INVAL;
    }
}

bool CScannerLayer::sourceIsFeeder()
{
    QString source;
    if (!readStringOption(findOption(SANE_NAME_SCAN_SOURCE), source))
        return false;
    return source.contains(QLatin1String("feeder"), Qt::CaseInsensitive) ||
           source.contains(QLatin1String("ADF"), Qt::CaseInsensitive);
}

void CScannerLayer::fillSourceSettings(SScannerSourceSettings &s)
{
    s.device = m_openedName;
    const SOption mode = findOption(SANE_NAME_SCAN_MODE);
    if (readStringOption(mode, s.mode) && mode.desc->constraint_type == SANE_CONSTRAINT_STRING_LIST &&
        mode.desc->constraint.string_list) {
        for (int i = 0; i < kMaxSaneOptions && mode.desc->constraint.string_list[i]; ++i) {
            const QString m = QString::fromUtf8(mode.desc->constraint.string_list[i]);
            if (m_allowedModes.isEmpty() || m_allowedModes.contains(m))
                s.modes << m;
        }
    }
    const SOption res = findOption(SANE_NAME_SCAN_RESOLUTION);
    if (!res.desc || !isSaneSingleNumber(*res.desc) || !sourceReady())
        return;
    SANE_Word current = 0;
    if (saneApi().controlOption(m_handle, res.index, SANE_ACTION_GET_VALUE, &current, nullptr) !=
        SANE_STATUS_GOOD)
        return;
    const SANE_Option_Descriptor &d = *res.desc;
    if (d.constraint_type == SANE_CONSTRAINT_RANGE && d.constraint.range) {
        s.resolutionMin = saneWordToDpi(d, d.constraint.range->min);
        s.resolutionMax = saneWordToDpi(d, d.constraint.range->max);
        s.resolutionStep = std::max(1, saneWordToDpi(d, d.constraint.range->quant));
    } else if (d.constraint_type == SANE_CONSTRAINT_WORD_LIST && d.constraint.word_list) {
        const SANE_Word n = std::clamp<SANE_Word>(d.constraint.word_list[0], 0, kMaxSaneOptions);
        for (SANE_Word i = 1; i <= n; ++i)
            s.resolutions.push_back(saneWordToDpi(d, d.constraint.word_list[i]));
    } else {
        return;
    }
    s.hasResolution = true;
    s.resolution = saneWordToDpi(d, current);
}

void CScannerLayer::applySourceSettings(const SScannerSourceSettings &s)
{
    // The mode first: it may change which resolutions the source offers. A value the source
    // refuses leaves its own in place.
    if (!s.mode.isEmpty())
        (void)writeOption(findOption(SANE_NAME_SCAN_MODE), s.mode);
    if (s.hasResolution)
        if (const SOption o = findOption(SANE_NAME_SCAN_RESOLUTION); o.desc)
            (void)writeOption(o, QString::number(s.resolution));
}

// ---- the functions the program calls

bool TWAIN_SelectImageSource(QObject *owner)
{
    return scannerLayer().TWAIN_SelectImageSource(owner);
}

TDib twainAcquireImages(QObject *owner, uint32_t types)
{
    return scannerLayer().twainAcquireImages(owner, types);
}

int32_t twainImageCount()
{
    return scannerLayer().twainImageCount();
}

TDib twainImageAt(int32_t n)
{
    return scannerLayer().twainImageAt(n);
}

void twainFreeImage(TDib dib)
{
    scannerLayer().twainFreeImage(dib);
}

int32_t dibWidth(TDib dib)
{
    return dib ? dib->info.biWidth : 0;
}

int32_t dibHeight(TDib dib)
{
    return dib ? std::abs(dib->info.biHeight) : 0;
}
