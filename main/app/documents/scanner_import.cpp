/*
 * Turns a scan into a new untitled document window. newDocumentFromScanner asks
 * acquireScannerImage for a canvas; that function installs the dialogs, lets a source be chosen,
 * runs the acquisition and copies the first entry of the shared image list through dibDraw. While
 * it runs, the acquisition layer calls back into CScopedScannerDialogs, whose members show the
 * modal dialogs and the search window. The dialogs have to stay installed through both selection
 * and acquisition, and the list is emptied after the canvas holds its own pixels.
 */
#include "app/documents/scanner_import.h"

#include "app/mainform/main_form.h"
#include "core/image/display_canvas.h"
#include "document/edit/edit_ops.h"
#include "document/stroke/paper_stroke.h"
#include "platform/codec/dib.h"
#include "platform/desktop/messages.h"
#include "ui/forms/base_forms.h"
#include "windows/docwin/draw_window.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QEventLoop>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cfenv>
#include <cstring>
#include <exception>
#include <new>

namespace {

QString scannerDeviceText(const SScannerDevice &d)
{
    // Joining leaves a stray blank when one part is empty, hence the trim: vendor "" and model
    // "X100" give " X100", then "X100 (name)". With both empty the result is "" and the device
    // name stands alone.
    const QString product = QStringList{d.vendor, d.model}.join(QLatin1Char(' ')).trimmed();
    return product.isEmpty() ? d.name : QStringLiteral("%1 (%2)").arg(product, d.name);
}

// The buttons end the dialog with the kavrin results, since the show functions below compare the
// modal result with kavrin::mrOk. The box and its buttons belong to the dialog; ok and cancel hand
// back plain pointers to them.
QDialogButtonBox *addScannerDialogButtons(QDialog &dialog, const QString &okText, QPushButton *&ok,
                             QPushButton *&cancel)
{
    auto *buttons = new QDialogButtonBox(&dialog);
    ok = buttons->addButton(okText, QDialogButtonBox::AcceptRole);
    cancel = buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog,
                     [&dialog] { dialog.done(kavrin::mrOk); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog,
                     [&dialog] { dialog.done(kavrin::mrCancel); });
    return buttons;
}

} // namespace

// ---- the device list

TScannerDeviceDialog::TScannerDeviceDialog(QWidget *owner,
                                           const std::vector<SScannerDevice> &devices,
                                           const QString &current)
    : QDialog(owner), m_devices(devices)
{
    setWindowTitle(QStringLiteral("スキャナの選択"));
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("スキャナ(&S):"), this);
    layout->addWidget(label);
    DeviceList = new QListWidget(this);
    label->setBuddy(DeviceList);
    // Wide enough for the longest entry: vendor and model names run long.
    DeviceList->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    layout->addWidget(DeviceList);
    for (const SScannerDevice &d : m_devices) {
        DeviceList->addItem(scannerDeviceText(d));
        // Matched by the device name, not by the text shown. Should a name occur twice, the later
        // row stays selected.
        if (d.name == current)
            DeviceList->setCurrentRow(DeviceList->count() - 1);
    }
    // No device matched, so the first row becomes the default. An empty list keeps row -1, for
    // which chosen() returns an empty string.
    if (DeviceList->currentRow() < 0 && DeviceList->count() > 0)
        DeviceList->setCurrentRow(0);
    layout->addWidget(addScannerDialogButtons(*this, QStringLiteral("選択"), OKBtn, CancelBtn));
    // A double click chooses the row.
    connect(DeviceList, &QListWidget::itemDoubleClicked, this, [this] { done(kavrin::mrOk); });
}

QString TScannerDeviceDialog::chosen() const
{
    const int row = DeviceList->currentRow();
    // The row serves as index into m_devices, so the list must keep the order in which the
    // constructor filled it (no sorting).
    if (row < 0 || row >= int(m_devices.size()))
        return {};
    return m_devices[size_t(row)].name;
}

bool showScannerDeviceDialog(QWidget *owner, const std::vector<SScannerDevice> &devices,
                             QString &chosen)
{
    // chosen works both ways: its incoming value preselects a row, and it is overwritten only
    // after OK with a row selected.
    TScannerDeviceDialog dialog(owner, devices, chosen);
    if (doShowModal(dialog) != kavrin::mrOk || dialog.chosen().isEmpty())
        return false;
    chosen = dialog.chosen();
    return true;
}

// ---- the source's dialog

TScannerSourceDialog::TScannerSourceDialog(QWidget *owner, const SScannerSourceSettings &settings)
    : QDialog(owner), m_settings(settings)
{
    setWindowTitle(settings.device);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    layout->addLayout(form);
    ModeBox = new QComboBox(this);
    ModeBox->addItems(settings.modes);
    // indexOf gives -1 for a mode the source does not list; max turns that into 0, the first
    // entry.
    ModeBox->setCurrentIndex(std::max<qsizetype>(0, settings.modes.indexOf(settings.mode)));
    ModeBox->setEnabled(!settings.modes.isEmpty());
    form->addRow(QStringLiteral("モード(&M):"), ModeBox);
    if (settings.hasResolution && !settings.resolutions.empty()) {
        ResolutionBox = new QComboBox(this);
        // The number travels as item data beside the text, so settings() need not parse "300 dpi".
        // A combo box selects its first item by itself, so a current value of 150 with the choices
        // 100 and 200 shows 100.
        for (int32_t r : settings.resolutions) {
            ResolutionBox->addItem(QStringLiteral("%1 dpi").arg(r), r);
            if (r == settings.resolution)
                ResolutionBox->setCurrentIndex(ResolutionBox->count() - 1);
        }
        form->addRow(QStringLiteral("解像度(&R):"), ResolutionBox);
    } else if (settings.hasResolution) {
        ResolutionEdit = new QSpinBox(this);
        // The range has to come before the value: a spin box clamps to its range, 0 to 99 by
        // default, and 300 would otherwise be cut to 99.
        ResolutionEdit->setRange(settings.resolutionMin, settings.resolutionMax);
        ResolutionEdit->setSingleStep(settings.resolutionStep);
        ResolutionEdit->setSuffix(QStringLiteral(" dpi"));
        ResolutionEdit->setValue(settings.resolution);
        form->addRow(QStringLiteral("解像度(&R):"), ResolutionEdit);
    }
    layout->addWidget(addScannerDialogButtons(*this, QStringLiteral("スキャン"), ScanBtn, CancelBtn));
    // Room for the device's name in the caption.
    setMinimumWidth(std::max(minimumSizeHint().width(),
                             fontMetrics().horizontalAdvance(settings.device) + 160));
}

SScannerSourceSettings TScannerSourceDialog::settings() const
{
    // Starting from the copy keeps the fields that have no control. A source without resolution
    // has neither resolution widget, and its incoming value passes through unchanged.
    SScannerSourceSettings s = m_settings;
    if (ModeBox->currentIndex() >= 0)
        s.mode = ModeBox->currentText();
    if (ResolutionBox && ResolutionBox->currentIndex() >= 0)
        s.resolution = ResolutionBox->currentData().toInt();
    else if (ResolutionEdit)
        s.resolution = ResolutionEdit->value();
    return s;
}

bool showScannerSourceDialog(QWidget *owner, SScannerSourceSettings &settings)
{
    TScannerSourceDialog dialog(owner, settings);
    if (doShowModal(dialog) != kavrin::mrOk)
        return false;
    settings = dialog.settings();
    return true;
}

// ---- the layer's dialogs

CScopedScannerDialogs::CScopedScannerDialogs() : m_previous(installScannerDialogs(this)) {}

CScopedScannerDialogs::~CScopedScannerDialogs()
{
    // Puts back whatever was installed before, so nested objects must end in the reverse order of
    // their creation, as local variables do.
    installScannerDialogs(m_previous);
}

// No owner gives dialogs without a parent.
bool CScopedScannerDialogs::selectSource(QObject *owner, const std::vector<SScannerDevice> &devices,
                                         QString &chosen)
{
    return showScannerDeviceDialog(qobject_cast<QWidget *>(owner), devices, chosen);
}

bool CScopedScannerDialogs::showSourceDialog(QObject *owner, SScannerSourceSettings &settings)
{
    return showScannerSourceDialog(qobject_cast<QWidget *>(owner), settings);
}

bool CScopedScannerDialogs::waitForDevices(QObject *owner, const std::function<bool()> &done)
{
    // An answer that is already there avoids a window that would only flash up.
    if (done())
        return true;
    // Minimum and maximum both 0 make the bar run without showing a proportion.
    QProgressDialog box(QStringLiteral("スキャナを探しています..."), QStringLiteral("キャンセル"), 0, 0,
                        qobject_cast<QWidget *>(owner));
    box.setObjectName(QLatin1String(kScannerSearchWindowName));
    box.setWindowTitle(QStringLiteral("TWAIN32機器から入力"));
    box.setWindowModality(Qt::ApplicationModal);
    box.setMinimumDuration(0);
    box.setAutoReset(false);
    box.setAutoClose(false);
    QEventLoop loop;
    QTimer poll;
    bool cancelled = false;
    // The answer, the Cancel button or the window's close box, whichever comes first.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        // Cancel is read before done() is asked, so it wins when both fall into the same tick.
        cancelled = box.wasCanceled();
        if (cancelled || done())
            loop.quit();
    });
    QObject::connect(&box, &QProgressDialog::canceled, &loop, [&] {
        cancelled = true;
        loop.quit();
    });
    // done() runs on this thread about every 20 ms, so it has to return quickly or the window
    // stops responding.
    poll.start(20);
    box.show();
    loop.exec();
    return !cancelled;
}

// ---- the picture

bool dibDraw(TMTC &dc, int32_t x, int32_t y, int32_t width, int32_t height, TDib dib, int32_t sx,
             int32_t sy)
{
    const int32_t w = dibWidth(dib), h = dibHeight(dib);
    if (!dib || w <= 0 || h <= 0)
        return false;
    std::vector<uint8_t> pixels;
    try {
        // The whole image is converted, even when a small part is drawn: 2480 x 3508 pixels need
        // 34,799,360 bytes. Widening to size_t before multiplying keeps large scans from
        // overflowing 32 bits.
        pixels.resize(size_t(w) * size_t(h) * 4);
    } catch (const std::bad_alloc &) {
        showMemoryWarning(literalText(kNotDoneMemoryMessage));
        return false;
    }
    if (codec::bmpConv32(dib->info, dib->bits, w, h, pixels) != codec::CodecStatus::Nothing)
        return false;
    // The part that lies inside both the image and the target.
    const int32_t left = std::max({0, -x, -sx}), top = std::max({0, -y, -sy});
    // The four bounds are offsets common to source and target. With x = -10, sx = 0, width = 100,
    // w = 80 and a target 50 wide, left is 10 and right is min(100, 80, 60) = 60: source columns
    // 10 to 59 land in target columns 0 to 49.
    const int32_t right = std::min({width, w - sx, dc.width() - x});
    const int32_t bottom = std::min({height, h - sy, dc.height() - y});
    if (left >= right || top >= bottom)
        return false;
    for (int32_t row = top; row < bottom; ++row) {
        const uint8_t *src = pixels.data() + (size_t(sy + row) * size_t(w) + size_t(sx + left)) * 4;
        sBGRA *dst = dc.seek32(x + left, y + row);
        std::memcpy(dst, src, size_t(right - left) * 4);
        // The copy brought along the alpha of the converted pixels; it is replaced here so that
        // the result is opaque.
        for (int32_t i = 0; i < right - left; ++i)
            dst[i].A = 255;
    }
    return true;
}

namespace {

// For the length of an acquisition: the floating-point environment as it was before (a scanner
// driver may change the processor's settings), and an image list left empty, also when making
// the canvas throws.
class CScannerAcquisitionGuard
{
  public:
    CScannerAcquisitionGuard() { std::fegetenv(&m_env); }
    ~CScannerAcquisitionGuard()
    {
        // Index 0 is taken each time because the list shrinks with every free; the loop relies on
        // twainFreeImage removing the entry.
        while (twainImageCount() > 0)
            twainFreeImage(twainImageAt(0));
        std::fesetenv(&m_env);
    }
    // A copy would restore the environment a second time, hence none is allowed.
    CScannerAcquisitionGuard(const CScannerAcquisitionGuard &) = delete;
    CScannerAcquisitionGuard &operator=(const CScannerAcquisitionGuard &) = delete;

  private:
    std::fenv_t m_env{};
};

} // namespace

std::unique_ptr<TTC> acquireScannerImage(QObject *owner)
{
    // Declared before the guard and so destroyed after it: the images are freed while these
    // dialogs are still installed.
    CScopedScannerDialogs dialogs;
    if (!TWAIN_SelectImageSource(owner))
        return nullptr;
    const CScannerAcquisitionGuard guard;
    twainAcquireImages(owner, 0);
    // An empty list stands for a cancelled and for a failed scan alike; the caller gets nullptr
    // for both.
    if (twainImageCount() == 0)
        return nullptr;
    // Only the first image is used; the guard frees every one, the first too.
    const TDib first = twainImageAt(0);
    const int32_t w = dibWidth(first), h = dibHeight(first);
    auto canvas = std::make_unique<TTC>(w, h, false);
    // A canvas of another size than asked for counts as a shortage of memory. Throwing lets the
    // caller show the memory warning instead of ending silently as on a cancel.
    if (canvas->width() != w || canvas->height() != h)
        throw std::bad_alloc(); // the scan is there: its picture could not be had
    if (!dibDraw(*canvas, 0, 0, w, h, first, 0, 0))
        return nullptr;
    return canvas;
}

// ---- the main window's import

TDrawWindow *TMainForm::newDocumentFromScanner()
{
    try {
        const std::unique_ptr<TTC> canvas = acquireScannerImage(this);
        if (!canvas)
            return nullptr;
        // The window is made once the picture exists, so a cancelled scan leaves no empty document
        // behind.
        TDrawWindow *w = CreateMDIChild(QString());
        if (!w)
            return nullptr;
        // An untitled document without a file path and without a resolution.
        if (!w->attachFile(QString(), *canvas, 0, false, false)) {
            // The flag is cleared first, so that the half-made document does not count as changed
            // when it is closed.
            w->setModifiedFlag(false);
            closeDocument(*w);
            return nullptr;
        }
        startPaintModeQZ5(w->document());
        toolForm().setWindow(w);
        return w;
    } catch (const std::bad_alloc &) {
        // Said once the import has unwound, as every shortage is.
        showMemoryWarning(literalText(kNotDoneMemoryMessage));
        return nullptr;
    } catch (const std::exception &e) {
        // std::bad_alloc derives from std::exception, so its handler has to stand before this one.
        showWarning(QString::fromLocal8Bit(e.what()));
        return nullptr;
    }
}
