// File/Import from a scanner on the real main window, against libsane's test backend: both
// dialogs driven with QTest, the document a scan makes, cancelling either dialog, the images of a
// feeder and the floating-point environment around the acquisition.
#include "app/documents/scanner_import.h"
#include "app/mainform/main_form.h"
#include "app/shell/product.h"
#include "core/image/display_canvas.h"
#include "core/profile/app_profile.h"
#include "document/paper/document_init.h"
#include "document/paper/headless.h"
#include "document/paper/headless_app.h"
#include "document/paper/paper.h"
#include "document/view/outside_picture.h"
#include "paint/brush/paint_modes.h"
#include "platform/scanner/sane_api.h"
#include "support/captured_messages.h"
#include "support/sane_config.h"
#include "ui/forms/base_forms.h"
#include "windows/docwin/draw_window.h"
#include "windows/render_settings.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QProgressDialog>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <chrono>
#include <functional>
#include <thread>
#include <memory>

// Named apart from the other tests of the same program (unity batches).
namespace scanner_import_test {

namespace {

// Every dialog shown through the modal routine goes to the script of its kind; a dialog left
// open answers Cancel.
class ScannerDialogScript
{
  public:
    // An empty function leaves its dialog unanswered, which the runner turns into Cancel. The
    // runner reads both members at each call, so a test can replace a script between two imports
    // without building a new object.
    std::function<void(TScannerDeviceDialog &)> device;
    std::function<void(TScannerSourceDialog &)> source;
    // Counted even when no script is set, so a test can also prove that a dialog did not appear.
    // Nothing resets them between imports within one test.
    int devices = 0, sources = 0;

    ScannerDialogScript()
    {
        // The runner holds this, so it must not outlive the object: the destructor puts the
        // previous runner back, and copying is deleted.
        m_previous = installModalRunner([this](QDialog &d) {
            d.show();
            if (auto *dev = dynamic_cast<TScannerDeviceDialog *>(&d)) {
                // Counted before the script runs, so the count holds even if an assertion ends the
                // script early.
                ++devices;
                if (device)
                    device(*dev);
            } else if (auto *src = dynamic_cast<TScannerSourceDialog *>(&d)) {
                ++sources;
                if (source)
                    source(*src);
            }
            // The dialog is only shown, with no event loop of its own, so the script's clicks must
            // finish it before this line. A result of 0 means rejected or still open, and both
            // answer Cancel.
            return d.result() == 0 ? int(kavrin::mrCancel) : d.result();
        });
    }
    ~ScannerDialogScript() { installModalRunner(m_previous); }
    ScannerDialogScript(const ScannerDialogScript &) = delete;
    ScannerDialogScript &operator=(const ScannerDialogScript &) = delete;

  private:
    ModalRunner m_previous;
};

// The list has to be shown already, since the click goes to the place where the row is laid out.
// visualItemRect gives viewport coordinates, so the viewport and not the list receives the click.
void clickRow(QListWidget &list, int row)
{
    const QRect r = list.visualItemRect(list.item(row));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, r.center());
}

// Ctrl+A selects the old number first, so the digits replace it; typing 30 into a field that holds
// 20 would otherwise mix the two.
void typeNumber(QSpinBox &edit, const char *digits)
{
    edit.setFocus();
    QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&edit, digits);
}

// Sets up the globals, a scanner configuration and a real main window for each test. The member
// order matters: sane and app exist before the constructor's body runs, form is filled in only
// there, and the members go in reverse order.
struct ScannerImport : ::testing::Test
{
    ScannerImport()
    {
        initialiseAppProfile();
        initialiseDocument();
        initialiseWindows();
        initialiseProductNames();
        resetRenderSettings();
        // This object is global to the program, so it starts from a fresh value here and gets one
        // again in the destructor; otherwise one test's state would reach the next.
        headlessMainForm() = CHeadlessMainForm{};
        form = std::make_unique<TMainForm>();
        // The tool window the document is bound to, the renderers and the newest paint level.
        form->initOnFirstActivate();
        scannerLayer().setPresetOptions({{QStringLiteral("test-picture"),
                                          QStringLiteral("Color pattern")}});
    }
    ~ScannerImport() override
    {
        // The window goes first, while app and the globals it was built on are still there.
        form.reset();
        resetRenderSettings();
        headlessMainForm() = CHeadlessMainForm{};
    }
    // The picture of a hidden-interface scan of the current default source in colour at dpi.
    QImage directScan(int32_t dpi)
    {
        // A reference picture that passes through neither dialog nor document. The presets set
        // here stay in the shared layer afterwards, so an import that follows in the same test
        // starts from them.
        CScannerLayer &layer = scannerLayer();
        layer.setHideUI(true);
        layer.setPresetOptions({{QStringLiteral("test-picture"), QStringLiteral("Color pattern")},
                                {QStringLiteral("mode"), QStringLiteral("Color")},
                                {QStringLiteral("resolution"), QString::number(dpi)}});
        const TDib dib = layer.twainAcquireImages(nullptr, 0);
        // Put back before the result is looked at, so a failed scan does not leave the dialogs
        // hidden for the next import.
        layer.setHideUI(false);
        // A failure gives a null image, which differs from any real picture, so the caller's
        // comparison fails.
        if (!dib)
            return {};
        TTC canvas(dibWidth(dib), dibHeight(dib), false);
        if (!dibDraw(canvas, 0, 0, dibWidth(dib), dibHeight(dib), dib, 0, 0))
            return {};
        // The same format as the caller's picture, because QImage's comparison takes the format
        // into account; with ARGB32 the alpha counts too.
        return canvas.imageView().convertToFormat(QImage::Format_ARGB32);
    }

    ScopedSaneConfig sane;
    std::unique_ptr<CHeadlessPaperApp> app = std::make_unique<CHeadlessPaperApp>();
    std::unique_ptr<TMainForm> form;
};

} // namespace

TEST_F(ScannerImport, TheChosenScannersScanBecomesAnUntitledDocument)
{
    CapturedMessages boxes;
    ScannerDialogScript script;
    script.device = [](TScannerDeviceDialog &d) {
        // A failed ASSERT leaves only this lambda. The dialog then stays open, the runner answers
        // Cancel, and the test stops at its check of the returned window.
        ASSERT_EQ(d.DeviceList->count(), 2);
        EXPECT_EQ(d.DeviceList->currentRow(), 0);
        // The second row, not the preselected one, so that the later checks for test:1 can only
        // pass if the choice was carried through.
        clickRow(*d.DeviceList, 1);
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    };
    script.source = [](TScannerSourceDialog &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("test:1"));
        EXPECT_EQ(d.ScanBtn->text(), QStringLiteral("スキャン"));
        EXPECT_EQ(d.CancelBtn->text(), QStringLiteral("キャンセル"));
        ASSERT_EQ(d.ModeBox->count(), 2);
        EXPECT_EQ(d.ModeBox->currentText(), QStringLiteral("Gray"));
        d.ModeBox->setFocus();
        // Moves from Gray to the other of the two modes. The comparison with directScan, which
        // scans in Color, shows that the choice reached the scanner.
        QTest::keyClick(d.ModeBox, Qt::Key_Down);
        // The field can be null, as a source without a resolution has none, so this comes before
        // the first use.
        ASSERT_TRUE(d.ResolutionEdit);
        EXPECT_EQ(d.ResolutionEdit->value(), 20);
        // The size follows from this: 80 / 25.4 * 30 = 94.5 and 100 / 25.4 * 30 = 118.1, cut down
        // to 94 x 118 pixels.
        typeNumber(*d.ResolutionEdit, "30");
        QTest::mouseClick(d.ScanBtn, Qt::LeftButton);
    };
    TDrawWindow *w = form->newDocumentFromScanner();
    ASSERT_TRUE(w);
    EXPECT_EQ(script.devices, 1);
    EXPECT_EQ(script.sources, 1);
    EXPECT_TRUE(boxes.warnings.isEmpty()) << boxes.warnings.join(u'|').toStdString();
    EXPECT_EQ(CScannerLayer::defaultSource(), QStringLiteral("test:1"));
    // 80 x 100 mm at 30 dpi, untitled, without a path, at the newest engines, bound.
    EXPECT_EQ(w->paper->m_paperSize, (sSize{94, 118}));
    EXPECT_TRUE(w->Caption.startsWith(QStringLiteral("名称未設定 "))) << w->Caption.toStdString();
    EXPECT_FALSE(w->hasFileName());
    EXPECT_EQ(w->paper->maxPaintLevel, ePaintLevel::PAINT_LEVEL_qZ5);
    EXPECT_EQ(w->paper->actPaintLevel, ePaintLevel::PAINT_LEVEL_qZ5);
    EXPECT_EQ(form->toolForm().Window(), w);
    EXPECT_EQ(form->documentWindows(), std::vector<TDrawWindow *>{w});
    // The document shows the scan, opaque.
    TMTC picture;
    ASSERT_TRUE(composeOutsidePicture(*w->paper, picture));
    const QImage shown = picture.imageView().convertToFormat(QImage::Format_ARGB32);
    // Scans the default source, which is the chosen test:1 by now. Equality alone would also hold
    // if both pictures were transparent, hence the separate alpha check below.
    EXPECT_EQ(shown, directScan(30));
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            ASSERT_EQ(qAlpha(shown.pixel(x, y)), 255) << x << "," << y;
    // The next import starts from the chosen scanner.
    script.device = [](TScannerDeviceDialog &d) {
        EXPECT_EQ(d.DeviceList->currentRow(), 1);
        EXPECT_EQ(d.chosen(), QStringLiteral("test:1"));
        QTest::mouseClick(d.OKBtn, Qt::LeftButton);
    };
    script.source = [](TScannerSourceDialog &d) { QTest::mouseClick(d.ScanBtn, Qt::LeftButton); };
    TDrawWindow *second = form->newDocumentFromScanner();
    ASSERT_TRUE(second);
    EXPECT_NE(second, w);
    EXPECT_EQ(scannerLayer().openedSource(), QStringLiteral("test:1"));
    EXPECT_NE(second->Caption, w->Caption);
}

TEST_F(ScannerImport, CancellingEitherDialogMakesNoDocumentAndShowsNoBox)
{
    CapturedMessages boxes;
    ScannerDialogScript script;
    script.device = [](TScannerDeviceDialog &d) { QTest::mouseClick(d.CancelBtn, Qt::LeftButton); };
    EXPECT_FALSE(form->newDocumentFromScanner());
    EXPECT_EQ(script.devices, 1);
    EXPECT_EQ(script.sources, 0);
    script.device = [](TScannerDeviceDialog &d) { QTest::mouseClick(d.OKBtn, Qt::LeftButton); };
    script.source = [](TScannerSourceDialog &d) { QTest::mouseClick(d.CancelBtn, Qt::LeftButton); };
    EXPECT_FALSE(form->newDocumentFromScanner());
    // The counter runs on over both imports, so 1 means that the source dialog appeared in the
    // second one only.
    EXPECT_EQ(script.sources, 1);
    EXPECT_TRUE(form->documentWindows().empty());
    EXPECT_TRUE(boxes.warnings.isEmpty()) << boxes.warnings.join(u'|').toStdString();
    EXPECT_TRUE(boxes.informations.isEmpty());
    EXPECT_EQ(scannerLayer().state(), kTwainStateNone);
}

TEST_F(ScannerImport, NoScannerShowsItsBoxAndMakesNoDocument)
{
    // Hides the fixture's member of the same purpose for this test's body, and is gone before the
    // fixture is torn down.
    ScopedSaneConfig empty("dll-empty.conf");
    CapturedMessages boxes;
    ScannerDialogScript script;
    EXPECT_FALSE(form->newDocumentFromScanner());
    EXPECT_EQ(script.devices, 0);
    // In the program's own words, then why.
    EXPECT_EQ(boxes.warnings, QStringList{QStringLiteral("TWAIN32機器からの入力に失敗しました!\r"
                                                         "スキャナが見つかりません")});
    EXPECT_TRUE(form->documentWindows().empty());
}

TEST_F(ScannerImport, OnlyTheFirstImageIsKeptAndTheFloatingPointSettingsComeBack)
{
    ScannerDialogScript script;
    script.device = [](TScannerDeviceDialog &d) { QTest::mouseClick(d.OKBtn, Qt::LeftButton); };
    script.source = [](TScannerSourceDialog &d) { QTest::mouseClick(d.ScanBtn, Qt::LeftButton); };
    scannerLayer().setPresetOptions(
        {{QStringLiteral("source"), QStringLiteral("Automatic Document Feeder")}});
    // A driver that changes the rounding mode on its way.
    SSaneApi api;
    int starts = 0;
    // Only start is replaced, and it still calls the real one, so the pages come from the test
    // backend as usual.
    api.start = [&starts](SANE_Handle h) {
        ++starts;
        std::fesetround(FE_UPWARD);
        return realSaneApi().start(h);
    };
    installSaneApi(api);
    // Neither the default mode nor the one the driver sets, so the check tells a true restore from
    // a mere reset to nearest.
    std::fesetround(FE_DOWNWARD);
    const std::unique_ptr<TTC> canvas = acquireScannerImage(form.get());
    const int rounding = std::fegetround();
    // Back to the default before any further check, as the rounding mode would otherwise stay with
    // this thread for the tests that follow.
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(rounding, FE_DOWNWARD);
    ASSERT_TRUE(canvas);
    // Ten pages and one more start, which finds the feeder empty and ends the run.
    EXPECT_EQ(starts, 11);
    // At 20 dpi, 80 mm is 62.99 pixels and 100 mm is 78.74; both are cut down, not rounded, to 62
    // x 78.
    EXPECT_EQ(canvas->width(), 62);
    EXPECT_EQ(canvas->height(), 78);
    // The ten images are gone, the first one too once drawn.
    EXPECT_EQ(scannerLayer().twainImageCount(), 0);
}

// A scanner search that takes long runs off the window's thread: the window goes on (a search
// window with a Cancel button shows), Cancel ends the import at once without a box, and the next
// import takes the search's answer once it is in.
TEST_F(ScannerImport, ASlowScannerSearchKeepsTheWindowAliveAndCanBeCancelled)
{
    CapturedMessages boxes;
    ScannerDialogScript script;
    // Written by the window's thread and read by the searching one, so it has to be atomic; the
    // same goes for onWindowThread in the other direction.
    std::atomic<bool> release{false};
    std::atomic<bool> onWindowThread{false};
    const auto windowThread = std::this_thread::get_id();
    SSaneApi api;
    // The locals are captured by reference and the cancelled search runs on, so it must end before
    // the test does. The second import sees to that by waiting for its answer.
    api.getDevices = [&](const SANE_Device ***list, SANE_Bool localOnly) {
        onWindowThread = std::this_thread::get_id() == windowThread;
        // Answers when released, or after two seconds whatever happens.
        for (int i = 0; i < 400 && !release; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return realSaneApi().getDevices(list, localOnly);
    };
    installSaneApi(api);
    bool searchShown = false;
    // The timer fires only if the window's thread handles events during the search. Were the
    // search to block that thread, no search window would be found and searchShown would stay
    // false.
    QTimer::singleShot(100, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QProgressDialog *>(w);
                box && box->isVisible() && box->objectName() == kScannerSearchWindowName) {
                searchShown = true;
                if (auto *cancel = box->findChild<QPushButton *>())
                    QTest::mouseClick(cancel, Qt::LeftButton);
            }
    });
    EXPECT_FALSE(form->newDocumentFromScanner());
    EXPECT_TRUE(searchShown) << "the window went on while the scanners were looked for";
    EXPECT_FALSE(onWindowThread);
    EXPECT_EQ(script.devices, 0);
    EXPECT_TRUE(boxes.warnings.isEmpty()) << boxes.warnings.join(u'|').toStdString();

    // Lets the search left behind by Cancel return its list, which the second import then shows as
    // two devices.
    release = true;
    script.device = [](TScannerDeviceDialog &d) {
        EXPECT_EQ(d.DeviceList->count(), 2);
        QTest::mouseClick(d.CancelBtn, Qt::LeftButton);
    };
    EXPECT_FALSE(form->newDocumentFromScanner());
    EXPECT_EQ(script.devices, 1);
    EXPECT_TRUE(boxes.warnings.isEmpty()) << boxes.warnings.join(u'|').toStdString();
    EXPECT_EQ(scannerLayer().state(), kTwainStateNone);
}

TEST(ScannerImportDialogs, TheLongestDeviceAndTheDevicesNameShowWhole)
{
    const std::vector<SScannerDevice> devices = {
        {QStringLiteral("test:0"), QStringLiteral("Noname"), QStringLiteral("frontend-tester"),
         QStringLiteral("virtual device")},
        {QStringLiteral("epson2:libusb:001:004"), QStringLiteral("Epson"),
         QStringLiteral("Perfection V850 Pro with transparency unit"), QStringLiteral("flatbed")}};
    TScannerDeviceDialog list(nullptr, devices, QStringLiteral("epson2:libusb:001:004"));
    list.show();
    ASSERT_EQ(list.DeviceList->count(), 2);
    EXPECT_EQ(list.chosen(), QStringLiteral("epson2:libusb:001:004"));
    // The column's size hint is the width of its longest row, and the viewport leaves out the
    // frame and any scroll bar, so no name is cut off.
    EXPECT_GE(list.DeviceList->viewport()->width(), list.DeviceList->sizeHintForColumn(0));
    SScannerSourceSettings settings;
    settings.device = devices[1].name;
    settings.modes = QStringList{QStringLiteral("Gray")};
    settings.mode = QStringLiteral("Gray");
    TScannerSourceDialog source(nullptr, settings);
    source.show();
    EXPECT_EQ(source.windowTitle(), settings.device);
    // The caption shares the title bar with the window's buttons.
    EXPECT_GE(source.width(), source.fontMetrics().horizontalAdvance(settings.device) + 100);
    // Without a resolution the dialog has no field for it.
    EXPECT_FALSE(source.ResolutionBox);
    EXPECT_FALSE(source.ResolutionEdit);
}

} // namespace scanner_import_test
