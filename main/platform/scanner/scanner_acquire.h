// The acquisition layer: choosing a scanner and taking images from it, kept as the sequence of
// states a scanning session walks through:
//   1 nothing loaded, 2 library loaded (sane_init), 3 manager open (the device list read),
//   4 source open (sane_open), 5 source enabled (its dialog up), 6 transfer ready, 7 transferring.
// Every step acts only in its state and says whether it reached the next one. The steps map onto
// libsane (through the replaceable table of sane_api.h): a transfer is sane_start,
// sane_get_parameters and sane_read to the end of every frame; a feeder's next sheet is the next
// sane_start until the feeder reports no documents; disabling is sane_cancel, closing sane_close,
// unloading sane_exit.
//
// The layer owns no window. It reaches its two dialogs, the device list and the source's own
// dialog (mode and resolution, Scan or close), through IScannerDialogs, which the application
// installs; without one the default device is taken and the scan starts at once. Its boxes go
// through the shared message boxes with the program's own caption: the program's line for a
// failed import, then why (scannerFailureText).
//
// Images are 24-bit bottom-up DIBs owned by the layer's image list until freed
// (twainFreeImage) or until the next acquisition clears the list.
#pragma once

#include "platform/codec/dib.h"
#include "platform/scanner/scan_frames.h"

#include <QString>
#include <QStringList>

#include <sane/sane.h>

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <utility>
#include <vector>

class QObject;

// The states of a session.
enum : int32_t
{
    kTwainStateNone = 1,
    kTwainStateLoaded = 2,
    kTwainStateManagerOpen = 3,
    kTwainStateSourceOpen = 4,
    kTwainStateEnabled = 5,
    kTwainStateTransferReady = 6,
    kTwainStateTransferring = 7,
};

// Return codes the layer keeps of its calls.
enum : int32_t
{
    TWRC_SUCCESS = 0,
    TWRC_FAILURE = 1,
    TWRC_CHECKSTATUS = 2,
    TWRC_CANCEL = 3,
    TWRC_DSEVENT = 4,
    TWRC_NOTDSEVENT = 5,
    TWRC_XFERDONE = 6,
};

// What the source tells the acquisition loop.
enum : uint16_t
{
    MSG_NULL = 0,
    MSG_XFERREADY = 0x0101, // the user asked for the scan
    MSG_CLOSEDSREQ = 0x0102, // the user closed the source's dialog
};

// Pixel types, as bit numbers of the requested set (0: any type).
enum : uint32_t
{
    TWPT_BW = 0,
    TWPT_GRAY = 1,
    TWPT_RGB = 2,
};

// The line every box of the layer starts with.
inline const QString kScannerFailedText = QStringLiteral("TWAIN32機器からの入力に失敗しました!");

// An image of the list.
using TDib = codec::CodecImage *;

struct SScannerDevice
{
    QString name; // what sane_open takes ("test:1")
    QString vendor, model, type;
};

// What the source's dialog shows and the user changes.
struct SScannerSourceSettings
{
    QString device;
    // The modes the negotiated pixel types allow, and the one set.
    QStringList modes;
    QString mode;
    // Resolutions in dpi: a list of values, or a range (min, max, step) when values is empty.
    bool hasResolution = false;
    std::vector<int32_t> resolutions;
    int32_t resolutionMin = 0, resolutionMax = 0, resolutionStep = 1;
    int32_t resolution = 0;
};

// The dialogs the layer shows through the application.
class IScannerDialogs
{
  public:
    virtual ~IScannerDialogs() = default;
    // The device list; chosen holds the default on entry and the user's choice on return.
    // False when the user cancelled.
    virtual bool selectSource(QObject *owner, const std::vector<SScannerDevice> &devices,
                              QString &chosen) = 0;
    // The source's dialog: true to scan with the settings, false when the user closed it.
    virtual bool showSourceDialog(QObject *owner, SScannerSourceSettings &settings) = 0;
    // Waits while the device list is asked for off the window's thread (a network backend may
    // take seconds): done() tells when the answer is in. False when the person stopped waiting.
    // Here: waits without a window.
    virtual bool waitForDevices(QObject *owner, const std::function<bool()> &done);
};

// Installs the dialogs (nullptr: none) and answers the previous ones.
IScannerDialogs *installScannerDialogs(IScannerDialogs *dialogs);

// The first error of an acquisition: the error number, the return code of the call that failed
// and, for errors 2 to 5, the condition (the scanner library's status).
struct SScannerError
{
    int32_t error = 0;
    int32_t returnCode = TWRC_SUCCESS;
    int32_t condition = SANE_STATUS_GOOD;
};

class CScannerLayer
{
  public:
    CScannerLayer();
    ~CScannerLayer();
    CScannerLayer(const CScannerLayer &) = delete;
    CScannerLayer &operator=(const CScannerLayer &) = delete;

    // ---- the operations the program calls
    // The device list dialog; true when the user chose a device (kept as the default source).
    bool TWAIN_SelectImageSource(QObject *owner);
    // A whole acquisition; the last image transferred (all of them are in the list), or nullptr.
    TDib twainAcquireImages(QObject *owner, uint32_t types);
    int32_t twainImageCount() const { return int32_t(m_images.size()); }
    TDib twainImageAt(int32_t n) const;
    // Frees an image of the list (it leaves the list).
    void twainFreeImage(TDib dib);
    void TWAIN_ReportLastError();

    // ---- the steps
    bool twainLoadSourceManager();
    bool twainOpenSourceManager(QObject *window);
    bool twainOpenDefaultSource();
    bool twainNegotiatePixelTypes(uint32_t types);
    bool twainEnableSource(QObject *window);
    void twainModalLoop();
    bool twainMessageHook(uint16_t message);
    void twainTransferAll();
    bool twainDisableSource();
    bool twainCloseSource();
    bool twainCloseSourceManager(QObject *window);
    bool twainUnloadSourceManager();

    // ---- the layer's settings and what it keeps
    int32_t state() const { return m_state; }
    const SScannerError &lastError() const { return m_error; }
    int32_t lastReturnCode() const { return m_rc; }
    // The scan starts at once, without the source's dialog.
    void setHideUI(bool hide) { m_hideUI = hide; }
    bool hideUI() const { return m_hideUI; }
    // The device the next acquisitions open instead of the stored default (empty: the default).
    void setSourceOverride(const QString &name) { m_sourceOverride = name; }
    // Option values set on the source right after it opens, in order (name, value as text).
    void setPresetOptions(std::vector<std::pair<QString, QString>> options)
    {
        m_presetOptions = std::move(options);
    }
    const std::vector<SScannerDevice> &devices() const { return m_devices; }
    // The device opened by the last acquisition.
    const QString &openedSource() const { return m_openedName; }

    // The default source kept between runs (Software\Trevolt\Kavrin5\Scanner, "defaultSource").
    static QString defaultSource();
    static bool setDefaultSource(const QString &name);

  private:
    struct SOption
    {
        SANE_Int index = -1;
        const SANE_Option_Descriptor *desc = nullptr;
    };
    // A failed internal check: the box, and the acquisition ends.
    bool check(bool ok);
    // The source may be called (state above 3, a handle); a failed check otherwise.
    bool sourceReady();
    void recordError(int32_t error, int32_t rc, SANE_Status condition);
    SOption findOption(const char *name);
    bool readStringOption(const SOption &o, QString &value);
    SANE_Status writeOption(const SOption &o, const QString &value);
    bool applyPresetOptions();
    bool sourceIsFeeder();
    void fillSourceSettings(SScannerSourceSettings &s);
    void applySourceSettings(const SScannerSourceSettings &s);
    // The source's dialog is shown (not hidden, and the application installed its dialogs).
    bool showsSourceDialog() const;
    uint16_t nextSourceMessage();
    // One native transfer: TWRC_XFERDONE (the image in m_lastImage), TWRC_CANCEL or
    // TWRC_FAILURE. noDocs is set when a feeder has no more sheets, tooLarge when the picture
    // would be over the size limit (a cancelled transfer).
    int32_t nativeTransfer(bool &noDocs, bool &tooLarge);
    // One frame after its sane_start: its parameters and its data to the end. TWRC_SUCCESS to
    // go on, else the transfer's return code.
    int32_t transferFrame(CScanFrameAssembler &frames, std::vector<SANE_Byte> &buffer,
                          bool &tooLarge);
    static int32_t frameResult(EScanFrameStatus status, bool &tooLarge);
    int32_t keepImage(CScanFrameAssembler &frames);
    void endTransfer();
    // A box of the layer with the reason on its second line.
    void warn(const QString &reason);
    // The box for a library that did not start or a device list that could not be read.
    void warnManagerFailure();

    struct SDeviceListing
    {
        SANE_Status status = SANE_STATUS_GOOD;
        const SANE_Device **list = nullptr;
    };
    // The device list asked for off the window's thread. One the person stopped waiting for is
    // kept (the library stays loaded until it ends) and answers the next request; a layer that
    // goes before it ends leaves it to its thread and does not wait.
    std::future<SDeviceListing> m_listing;

    int32_t m_state = kTwainStateNone;
    int32_t m_rc = TWRC_SUCCESS;
    SScannerError m_error;
    SANE_Handle m_handle = nullptr;
    QString m_openedName;
    QObject *m_owner = nullptr;
    std::vector<SScannerDevice> m_devices;
    std::vector<std::unique_ptr<codec::CodecImage>> m_images;
    TDib m_lastImage = nullptr;
    // The modes the negotiated types allow (empty: the source's own list).
    QStringList m_allowedModes;
    bool m_hideUI = false;
    bool m_aborted = false;
    bool m_scanAsked = false; // the hidden interface's one scan has been asked for
    // Why the last transfer failed, as the scanner library puts it.
    SANE_Status m_transferStatus = SANE_STATUS_GOOD;
    // What sane_init or sane_get_devices answered last.
    SANE_Status m_managerStatus = SANE_STATUS_GOOD;
    QString m_sourceOverride;
    std::vector<std::pair<QString, QString>> m_presetOptions;
};

// A box's text: the line above, then the reason on a line of its own.
QString scannerFailureText(const QString &reason);
// A reason with the scanner library's own words for status after it: "what (status text)".
QString scannerStatusReason(const QString &what, SANE_Status status);
// Why an acquisition failed, from its first error (TWAIN_ReportLastError).
QString scannerErrorReason(const SScannerError &error);

// The process's layer, which the functions below use.
CScannerLayer &scannerLayer();

bool TWAIN_SelectImageSource(QObject *owner);
TDib twainAcquireImages(QObject *owner, uint32_t types);
int32_t twainImageCount();
TDib twainImageAt(int32_t n);
void twainFreeImage(TDib dib);
int32_t dibWidth(TDib dib);
int32_t dibHeight(TDib dib);
