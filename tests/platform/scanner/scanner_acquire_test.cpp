// The acquisition layer against libsane's test backend (tests/data/scanner/): the order of its
// states, the pictures each kind of frame gives, feeders, hand scanners, failing and cancelled
// transfers, and the errors of the pixel-type negotiation.
#include "platform/codec/dib.h"
#include "platform/scanner/sane_api.h"
#include "platform/scanner/scanner_acquire.h"
#include "support/captured_messages.h"
#include "support/sane_config.h"

#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <sane/saneopts.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// Named apart from the other tests of the same program (unity batches).
namespace scanner_acquire_test {

namespace {

// A box of the layer: the program's own line, then why, as libsane puts it where it says.
QString failure(const QString &reason)
{
    return QStringLiteral("TWAIN32機器からの入力に失敗しました!\r") + reason;
}
QString because(const char *what, SANE_Status s)
{
    return QStringLiteral("%1 (%2)").arg(QString::fromUtf8(what), QString::fromUtf8(saneStatusText(s)));
}

using Options = std::vector<std::pair<QString, QString>>;

// libsane's table with every call written down as "name@state" (repeated reads once).
struct RecordingApi
{
    std::vector<std::string> calls;
    SSaneApi api;

    RecordingApi()
    {
        const SSaneApi &real = realSaneApi();
        api.init = [this, real](SANE_Int *v, SANE_Auth_Callback a) {
            note("init");
            return real.init(v, a);
        };
        api.exit = [this, real] {
            note("exit");
            real.exit();
        };
        api.getDevices = [this, real](const SANE_Device ***l, SANE_Bool local) {
            note("get_devices");
            return real.getDevices(l, local);
        };
        api.open = [this, real](SANE_String_Const n, SANE_Handle *h) {
            note("open " + std::string(n));
            return real.open(n, h);
        };
        api.close = [this, real](SANE_Handle h) {
            note("close");
            real.close(h);
        };
        api.getParameters = [this, real](SANE_Handle h, SANE_Parameters *p) {
            note("get_parameters");
            return real.getParameters(h, p);
        };
        api.start = [this, real](SANE_Handle h) {
            note("start");
            ++starts;
            return real.start(h);
        };
        api.read = [this, real](SANE_Handle h, SANE_Byte *d, SANE_Int m, SANE_Int *l) {
            note("read");
            return real.read(h, d, m, l);
        };
        api.cancel = [this, real](SANE_Handle h) {
            note("cancel");
            real.cancel(h);
        };
    }
    void note(const std::string &name)
    {
        const std::string entry = name + "@" + std::to_string(scannerLayer().state());
        if (calls.empty() || calls.back() != entry)
            calls.push_back(entry);
    }
    void install() { installSaneApi(api); }
    int starts = 0;
};

// Makes every sane_read of the recorded table answer status. The test device is not really
// started: its reader thread, cancelled while it is still setting itself up, can deadlock inside
// the allocator (the backend cancels it asynchronously), so a failure right after sane_start is
// played by the table instead.
void failEveryRead(RecordingApi &rec, SANE_Status status)
{
    rec.api.start = [&rec](SANE_Handle) {
        rec.note("start");
        ++rec.starts;
        return SANE_STATUS_GOOD;
    };
    rec.api.read = [&rec, status](SANE_Handle, SANE_Byte *, SANE_Int, SANE_Int *len) {
        rec.note("read");
        *len = 0;
        return status;
    };
}

// Dialogs a test scripts: the device it picks, whether the source dialog scans, the settings the
// dialog was shown (and may change).
struct ScriptedDialogs : IScannerDialogs
{
    ScriptedDialogs() { installScannerDialogs(this); }
    ~ScriptedDialogs() override { installScannerDialogs(nullptr); }
    bool selectSource(QObject *, const std::vector<SScannerDevice> &devices,
                      QString &chosen) override
    {
        shownDevices = devices;
        defaultShown = chosen;
        if (pick.isEmpty())
            return false;
        chosen = pick;
        return true;
    }
    bool showSourceDialog(QObject *, SScannerSourceSettings &s) override
    {
        ++sourceDialogs;
        stateAtSourceDialog = scannerLayer().state();
        shown = s;
        if (!mode.isEmpty())
            s.mode = mode;
        if (resolution)
            s.resolution = resolution;
        return scans-- > 0;
    }
    QString pick;
    int scans = 1;
    QString mode;
    int32_t resolution = 0;
    std::vector<SScannerDevice> shownDevices;
    QString defaultShown;
    SScannerSourceSettings shown;
    int sourceDialogs = 0;
    int stateAtSourceDialog = 0;
};

// One hidden-interface acquisition with the options set on the source; the images stay in the
// list.
TDib scan(const Options &options, uint32_t types = 0)
{
    CScannerLayer &layer = scannerLayer();
    layer.setHideUI(true);
    layer.setPresetOptions(options);
    return layer.twainAcquireImages(nullptr, types);
}

std::vector<uint8_t> pictureOf(TDib dib)
{
    return dib ? dib->bits : std::vector<uint8_t>{};
}

bool allWhite(TDib dib)
{
    if (!dib)
        return false;
    for (int32_t y = 0; y < dibHeight(dib); ++y) {
        const uint8_t *row = codec::dibRowFromTop(dib->info, dib->bits, y);
        for (int32_t i = 0; i < dibWidth(dib) * 3; ++i)
            if (row[i] != 255)
                return false;
    }
    return true;
}

Options opts(std::initializer_list<std::pair<const char *, const char *>> list)
{
    Options o;
    for (const auto &[k, v] : list)
        o.emplace_back(QString::fromUtf8(k), QString::fromUtf8(v));
    return o;
}

} // namespace

TEST(ScannerAcquire, WalksTheStatesInOrder)
{
    ScopedSaneConfig config;
    CapturedMessages boxes;
    RecordingApi rec;
    rec.install();
    const TDib dib = scan({});
    ASSERT_TRUE(dib);
    EXPECT_EQ(scannerLayer().state(), kTwainStateNone);
    const std::vector<std::string> expected = {
        "init@1",  "get_devices@2",     "open test:0@3", "start@6", "get_parameters@6",
        "read@6",  "cancel@7",          "cancel@5",      "close@4", "exit@2"};
    EXPECT_EQ(rec.calls, expected);
    EXPECT_TRUE(boxes.warnings.isEmpty()) << boxes.warnings.join(u'|').toStdString();
    // 80 x 100 mm at 20 dpi.
    EXPECT_EQ(dibWidth(dib), 62);
    EXPECT_EQ(dibHeight(dib), 78);
}

TEST(ScannerAcquire, TheSourceDialogSetsModeAndResolutionBeforeTheScan)
{
    ScopedSaneConfig config;
    ScriptedDialogs dialogs;
    dialogs.mode = QStringLiteral("Color");
    dialogs.resolution = 40;
    const TDib dib = scannerLayer().twainAcquireImages(nullptr, 0);
    ASSERT_TRUE(dib);
    EXPECT_EQ(dialogs.sourceDialogs, 1);
    EXPECT_EQ(dialogs.stateAtSourceDialog, kTwainStateEnabled);
    EXPECT_EQ(dialogs.shown.modes, (QStringList{QStringLiteral("Gray"), QStringLiteral("Color")}));
    EXPECT_EQ(dialogs.shown.mode, QStringLiteral("Gray"));
    EXPECT_TRUE(dialogs.shown.hasResolution);
    EXPECT_EQ(dialogs.shown.resolution, 20);
    EXPECT_EQ(dialogs.shown.resolutionMax, 1200);
    // 80 x 100 mm at 40 dpi.
    EXPECT_EQ(dibWidth(dib), 125);
    EXPECT_EQ(dibHeight(dib), 157);
}

TEST(ScannerAcquire, ClosingTheSourceDialogGivesNothingAndNoBox)
{
    ScopedSaneConfig config;
    CapturedMessages boxes;
    ScriptedDialogs dialogs;
    dialogs.scans = 0;
    RecordingApi rec;
    rec.install();
    EXPECT_FALSE(scannerLayer().twainAcquireImages(nullptr, 0));
    EXPECT_EQ(rec.starts, 0);
    EXPECT_EQ(scannerLayer().state(), kTwainStateNone);
    EXPECT_TRUE(boxes.warnings.isEmpty());
}

TEST(ScannerAcquire, SolidWhiteIsTheSameWhitePictureInEveryFormat)
{
    ScopedSaneConfig config;
    CapturedMessages boxes;
    const char *white = "Solid white";
    const std::vector<std::pair<const char *, Options>> cases = {
        {"gray 8", opts({{"test-picture", white}})},
        {"colour 8", opts({{"mode", "Color"}, {"test-picture", white}})},
        {"colour 16", opts({{"mode", "Color"}, {"depth", "16"}, {"test-picture", white}})},
        {"gray 1-bit", opts({{"depth", "1"}, {"test-picture", white}})},
        {"gray 16", opts({{"depth", "16"}, {"test-picture", white}})},
    };
    std::vector<uint8_t> first;
    for (const auto &[name, o] : cases) {
        SCOPED_TRACE(name);
        const TDib dib = scan(o);
        ASSERT_TRUE(dib);
        EXPECT_TRUE(allWhite(dib));
        if (first.empty())
            first = pictureOf(dib);
        EXPECT_EQ(pictureOf(dib), first);
    }
    const TDib black = scan(opts({{"mode", "Color"}, {"test-picture", "Solid black"}}));
    ASSERT_TRUE(black);
    EXPECT_NE(pictureOf(black), first);
    EXPECT_EQ(black->bits[0], 0);
    EXPECT_TRUE(boxes.warnings.isEmpty());
}

TEST(ScannerAcquire, ThreePassColourEqualsOnePass)
{
    ScopedSaneConfig config;
    const Options pattern = opts({{"mode", "Color"}, {"test-picture", "Color pattern"}});
    const std::vector<uint8_t> onePass = pictureOf(scan(pattern));
    ASSERT_FALSE(onePass.empty());
    for (const char *order : {"RGB", "BRG"}) {
        SCOPED_TRACE(order);
        Options o = pattern;
        o.emplace_back(QStringLiteral("three-pass"), QStringLiteral("yes"));
        o.emplace_back(QStringLiteral("three-pass-order"), QString::fromLatin1(order));
        RecordingApi rec;
        rec.install();
        EXPECT_EQ(pictureOf(scan(o)), onePass);
        EXPECT_EQ(rec.starts, 3);
    }
    // The pattern is coloured: not every pixel is grey.
    bool coloured = false;
    for (size_t i = 0; i + 2 < onePass.size() && !coloured; i += 3)
        coloured = onePass[i] != onePass[i + 1] || onePass[i + 1] != onePass[i + 2];
    EXPECT_TRUE(coloured);
}

TEST(ScannerAcquire, AHandScannerIsReadToTheEnd)
{
    ScopedSaneConfig config;
    RecordingApi rec;
    int32_t reportedLines = 0;
    rec.api.getParameters = [&](SANE_Handle h, SANE_Parameters *p) {
        const SANE_Status s = realSaneApi().getParameters(h, p);
        reportedLines = p->lines;
        return s;
    };
    rec.install();
    const TDib hand = scan(opts({{"hand-scanner", "yes"}, {"test-picture", "Solid white"}}));
    ASSERT_TRUE(hand);
    // A hand scanner is 11 cm wide and does not know its height; its rows are whatever came.
    EXPECT_EQ(reportedLines, -1);
    EXPECT_EQ(dibWidth(hand), 86);
    EXPECT_GT(dibHeight(hand), 1);
    EXPECT_TRUE(allWhite(hand));
}

TEST(ScannerAcquire, AFeederDeliversTenImagesInOneAcquisition)
{
    ScopedSaneConfig config;
    RecordingApi rec;
    rec.install();
    const TDib last = scan(opts({{"source", "Automatic Document Feeder"}}));
    ASSERT_TRUE(last);
    CScannerLayer &layer = scannerLayer();
    EXPECT_EQ(layer.twainImageCount(), 10);
    EXPECT_EQ(layer.twainImageAt(9), last);
    // The eleventh sane_start finds the feeder empty.
    EXPECT_EQ(rec.starts, 11);
    EXPECT_EQ(layer.state(), kTwainStateNone);
    // Freeing takes an image out of the list.
    layer.twainFreeImage(layer.twainImageAt(3));
    EXPECT_EQ(layer.twainImageCount(), 9);
    EXPECT_EQ(layer.twainImageAt(8), last);
}

TEST(ScannerAcquire, FailingAndCancelledTransfersEndWithoutAPicture)
{
    struct Case
    {
        const char *name;
        SANE_Status status;
        int starts;
    };
    const std::vector<Case> cases = {
        // Three tries, then the pending transfers are reset.
        {"io error", SANE_STATUS_IO_ERROR, 3},
        {"jammed", SANE_STATUS_JAMMED, 3},
        // A cancelled scan is not tried again.
        {"cancelled", SANE_STATUS_CANCELLED, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedSaneConfig config;
        CapturedMessages boxes;
        RecordingApi rec;
        failEveryRead(rec, c.status);
        rec.install();
        EXPECT_FALSE(scan({}));
        EXPECT_EQ(rec.starts, c.starts);
        EXPECT_EQ(scannerLayer().twainImageCount(), 0);
        EXPECT_EQ(scannerLayer().state(), kTwainStateNone);
        EXPECT_EQ(rec.calls.back(), "exit@2");
        EXPECT_TRUE(boxes.warnings.isEmpty()) << boxes.warnings.join(u'|').toStdString();
    }
}

namespace {

// A source whose frames a test makes up: the test device is opened and its options work, but
// sane_start, sane_get_parameters and sane_read answer what the test says. Every sane_start
// begins the frame's data anew; after `sheets` starts the feeder is empty.
struct MadeUpFrames
{
    enum class Tail
    {
        Eof,       // the data ends
        Endless,   // full reads for ever
        Nothing,   // reads of no bytes for ever
        TooLong,   // a read longer than asked for
        Negative,  // a negative length
    };
    SANE_Parameters params{};
    std::vector<uint8_t> data;
    Tail tail = Tail::Eof;
    int sheets = 1000000;
    int starts = 0;
    size_t pos = 0;

    void install()
    {
        SSaneApi api;
        api.start = [this](SANE_Handle) {
            pos = 0;
            return ++starts <= sheets ? SANE_STATUS_GOOD : SANE_STATUS_NO_DOCS;
        };
        api.getParameters = [this](SANE_Handle, SANE_Parameters *p) {
            *p = params;
            return SANE_STATUS_GOOD;
        };
        api.read = [this](SANE_Handle, SANE_Byte *d, SANE_Int max, SANE_Int *len) {
            *len = 0;
            if (pos < data.size()) {
                const size_t n = std::min(data.size() - pos, size_t(max));
                std::memcpy(d, data.data() + pos, n);
                pos += n;
                *len = SANE_Int(n);
                return SANE_STATUS_GOOD;
            }
            switch (tail) {
            case Tail::Eof:
                return SANE_STATUS_EOF;
            case Tail::Endless:
                std::memset(d, 0x80, size_t(max));
                *len = max;
                return SANE_STATUS_GOOD;
            case Tail::Nothing:
                return SANE_STATUS_GOOD;
            case Tail::TooLong:
                *len = max + 1;
                return SANE_STATUS_GOOD;
            case Tail::Negative:
                *len = -1;
                return SANE_STATUS_GOOD;
            }
            return SANE_STATUS_IO_ERROR;
        };
        installSaneApi(api);
    }
};

SANE_Parameters grayFrame(int32_t w, int32_t h, int32_t bytesPerLine, int depth = 8)
{
    SANE_Parameters p{};
    p.format = SANE_FRAME_GRAY;
    p.last_frame = SANE_TRUE;
    p.pixels_per_line = w;
    p.lines = h;
    p.depth = depth;
    p.bytes_per_line = bytesPerLine;
    return p;
}

} // namespace

TEST(ScannerAcquire, BrokenFramesEndWithoutAPictureAndWithoutAHang)
{
    using Tail = MadeUpFrames::Tail;
    const QStringList tooLarge{failure(QStringLiteral("画像が 10000 × 10000 ピクセルを超えています"))};
    struct Case
    {
        const char *name;
        SANE_Parameters params;
        size_t bytes;
        Tail tail;
        // The picture's size (0 x 0: none), the sane_start calls and the boxes.
        int32_t width, height;
        int starts;
        QStringList warnings;
    };
    const std::vector<Case> cases = {
        {"rows shorter than their pixels", grayFrame(4, 4, 3), 64, Tail::Eof, 0, 0, 3, {}},
        {"a row size past any scanner's", grayFrame(4, 4, 0x7FFFFFFF), 64, Tail::Eof, 0, 0, 3, {}},
        {"a negative row size", grayFrame(4, 4, -4), 64, Tail::Eof, 0, 0, 3, {}},
        {"a depth of 4 bits", grayFrame(4, 4, 2, 4), 64, Tail::Eof, 0, 0, 3, {}},
        {"the data ends early", grayFrame(4, 4, 4), 10, Tail::Eof, 0, 0, 3, {}},
        {"no data at all", grayFrame(4, 4, 4), 0, Tail::Eof, 0, 0, 3, {}},
        {"data without end", grayFrame(4, 4, 4), 0, Tail::Endless, 0, 0, 3, {}},
        {"reads of nothing without end", grayFrame(4, 4, 4), 0, Tail::Nothing, 0, 0, 3, {}},
        {"a read longer than asked for", grayFrame(4, 4, 4), 0, Tail::TooLong, 0, 0, 3, {}},
        {"a negative read", grayFrame(4, 4, 4), 0, Tail::Negative, 0, 0, 3, {}},
        {"padded rows and data past the frame", grayFrame(4, 2, 6), 100, Tail::Eof, 4, 2, 1, {}},
        {"the widest picture", grayFrame(10000, 1, 10000), 10000, Tail::Eof, 10000, 1, 1, {}},
        {"the tallest picture", grayFrame(1, 10000, 1), 10000, Tail::Eof, 1, 10000, 1, {}},
        {"one column too wide", grayFrame(10001, 1, 10001), 10001, Tail::Eof, 0, 0, 1, tooLarge},
        {"one row too tall", grayFrame(1, 10001, 1), 10001, Tail::Eof, 0, 0, 1, tooLarge},
        {"a hand scanner that never stops", grayFrame(1, -1, 1), 0, Tail::Endless, 0, 0, 1,
         tooLarge},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedSaneConfig config;
        CapturedMessages boxes;
        MadeUpFrames source;
        source.params = c.params;
        source.data.assign(c.bytes, 0x40);
        source.tail = c.tail;
        source.install();
        const TDib dib = scan({});
        EXPECT_EQ(dibWidth(dib), c.width);
        EXPECT_EQ(dibHeight(dib), c.height);
        EXPECT_EQ(source.starts, c.starts);
        EXPECT_EQ(boxes.warnings, c.warnings);
        EXPECT_EQ(scannerLayer().state(), kTwainStateNone);
        if (dib) {
            EXPECT_EQ(dib->bits[0], 0x40);
        }
    }
}

TEST(ScannerAcquire, TheImageListGrowsPastNineHundredNinetyNine)
{
    ScopedSaneConfig config;
    MadeUpFrames feeder;
    feeder.params = grayFrame(1, 1, 1);
    feeder.data = {7};
    feeder.sheets = 1200;
    feeder.install();
    const TDib last = scan(opts({{"source", "Automatic Document Feeder"}}));
    CScannerLayer &layer = scannerLayer();
    ASSERT_EQ(layer.twainImageCount(), 1200);
    EXPECT_EQ(layer.twainImageAt(1199), last);
    EXPECT_EQ(feeder.starts, 1201);
    // The next acquisition starts from an empty list.
    feeder.sheets = 0;
    feeder.starts = 0;
    EXPECT_FALSE(scan(opts({{"source", "Automatic Document Feeder"}})));
    EXPECT_EQ(layer.twainImageCount(), 0);
}

TEST(ScannerAcquire, WithItsDialogUpAFailingSourceSaysWhyAndTheDialogComesBack)
{
    struct Case
    {
        const char *name;
        SANE_Status status;
        QStringList warnings;
    };
    const std::vector<Case> cases = {
        {"io error", SANE_STATUS_IO_ERROR,
         {failure(because("読み取りに失敗しました", SANE_STATUS_IO_ERROR))}},
        {"jammed", SANE_STATUS_JAMMED,
         {failure(because("読み取りに失敗しました", SANE_STATUS_JAMMED))}},
        // The user's own cancel needs no box.
        {"cancelled", SANE_STATUS_CANCELLED, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedSaneConfig config;
        CapturedMessages boxes;
        ScriptedDialogs dialogs;
        RecordingApi rec;
        failEveryRead(rec, c.status);
        rec.install();
        // Scan once; the dialog, shown again, is closed.
        EXPECT_FALSE(scannerLayer().twainAcquireImages(nullptr, 0));
        EXPECT_EQ(dialogs.sourceDialogs, 2);
        EXPECT_EQ(dialogs.stateAtSourceDialog, kTwainStateEnabled);
        EXPECT_EQ(boxes.warnings, c.warnings);
        EXPECT_EQ(scannerLayer().state(), kTwainStateNone);
    }
}

TEST(ScannerAcquire, AnImageLargerThanTheLimitIsACancelledTransfer)
{
    ScopedSaneConfig config;
    CapturedMessages boxes;
    RecordingApi rec;
    // The device is not really started (see failEveryRead); its parameters are asked all the same.
    failEveryRead(rec, SANE_STATUS_EOF);
    rec.api.getParameters = [&rec](SANE_Handle h, SANE_Parameters *p) {
        const SANE_Status s = realSaneApi().getParameters(h, p);
        p->pixels_per_line = 10001;
        p->bytes_per_line = 10001;
        rec.note("get_parameters");
        return s;
    };
    rec.install();
    EXPECT_FALSE(scan({}));
    EXPECT_EQ(rec.starts, 1);
    EXPECT_EQ(boxes.warnings,
              QStringList{failure(QStringLiteral("画像が 10000 × 10000 ピクセルを超えています"))});
    EXPECT_EQ(scannerLayer().state(), kTwainStateNone);
}

TEST(ScannerAcquire, TheSourceManagerMissingOrEmpty)
{
    {
        SCOPED_TRACE("init fails");
        ScopedSaneConfig config;
        CapturedMessages boxes;
        SSaneApi api;
        api.init = [](SANE_Int *, SANE_Auth_Callback) { return SANE_STATUS_IO_ERROR; };
        installSaneApi(api);
        EXPECT_FALSE(TWAIN_SelectImageSource(nullptr));
        EXPECT_FALSE(scan({}));
        const QString text =
            failure(because("スキャナのライブラリ (libsane) を初期化できません", SANE_STATUS_IO_ERROR));
        EXPECT_EQ(boxes.warnings, (QStringList{text, text}));
        EXPECT_EQ(scannerLayer().state(), kTwainStateNone);
    }
    {
        SCOPED_TRACE("device list fails");
        ScopedSaneConfig config;
        CapturedMessages boxes;
        RecordingApi rec;
        rec.api.getDevices = [](const SANE_Device ***, SANE_Bool) { return SANE_STATUS_NO_MEM; };
        rec.install();
        EXPECT_FALSE(TWAIN_SelectImageSource(nullptr));
        EXPECT_EQ(boxes.warnings,
                  QStringList{failure(because("スキャナの一覧を読めません", SANE_STATUS_NO_MEM))});
        EXPECT_EQ(rec.calls.back(), "exit@2");
    }
    {
        SCOPED_TRACE("no device");
        ScopedSaneConfig config("dll-empty.conf");
        CapturedMessages boxes;
        ScriptedDialogs dialogs;
        dialogs.pick = QStringLiteral("test:0");
        EXPECT_FALSE(TWAIN_SelectImageSource(nullptr));
        EXPECT_EQ(boxes.warnings, QStringList{failure(QStringLiteral("スキャナが見つかりません"))});
        EXPECT_TRUE(dialogs.shownDevices.empty());
        // Acquiring anyway finds no source to open: error 4.
        boxes.clear();
        EXPECT_FALSE(scan({}));
        EXPECT_EQ(scannerLayer().lastError().error, 4);
        EXPECT_EQ(boxes.warnings,
                  QStringList{failure(because("スキャナを開けません", SANE_STATUS_INVAL))});
    }
}

// A device list the person stopped waiting for is still being asked for when the layer goes (at
// the program's exit): the layer goes at once, leaving the list to its thread, and closes nothing
// of the library under it.
TEST(ScannerAcquire, ALayerThatGoesDoesNotWaitForADeviceListNobodyWaitsFor)
{
    struct Listing
    {
        std::mutex m;
        std::condition_variable cv;
        bool release = false, returned = false, exited = false;
    };
    const auto listing = std::make_shared<Listing>();
    ScopedSaneConfig config;
    CapturedMessages boxes;
    SSaneApi api;
    api.init = [](SANE_Int *, SANE_Auth_Callback) { return SANE_STATUS_GOOD; };
    api.exit = [listing] { listing->exited = true; };
    // A backend that answers only when the test lets it (or after a long while, so that a layer
    // that waits fails the test instead of holding it).
    api.getDevices = [listing](const SANE_Device ***list, SANE_Bool) {
        std::unique_lock lock(listing->m);
        listing->cv.wait_for(lock, std::chrono::seconds(5), [&] { return listing->release; });
        static const SANE_Device *none[] = {nullptr};
        *list = none;
        listing->returned = true;
        listing->cv.notify_all();
        return SANE_STATUS_GOOD;
    };
    installSaneApi(api);
    struct StopWaiting : ScriptedDialogs
    {
        bool waitForDevices(QObject *, const std::function<bool()> &) override { return false; }
    } dialogs;
    {
        CScannerLayer layer;
        EXPECT_FALSE(layer.TWAIN_SelectImageSource(nullptr));
        EXPECT_EQ(layer.state(), kTwainStateLoaded);
    }
    {
        std::unique_lock lock(listing->m);
        EXPECT_FALSE(listing->returned) << "the layer waited for the device list";
        EXPECT_FALSE(listing->exited);
        listing->release = true;
        listing->cv.notify_all();
        // The worker is let finish before the table it copied goes.
        listing->cv.wait_for(lock, std::chrono::seconds(5), [&] { return listing->returned; });
    }
    EXPECT_TRUE(boxes.warnings.isEmpty());
}

TEST(ScannerAcquire, TheChosenDeviceBecomesTheDefaultSource)
{
    ScopedSaneConfig config;
    ScriptedDialogs dialogs;
    dialogs.pick = QStringLiteral("test:1");
    ASSERT_TRUE(TWAIN_SelectImageSource(nullptr));
    ASSERT_EQ(dialogs.shownDevices.size(), 2u);
    EXPECT_EQ(dialogs.shownDevices[1].name, QStringLiteral("test:1"));
    EXPECT_EQ(dialogs.defaultShown, QStringLiteral("test:0"));
    EXPECT_EQ(CScannerLayer::defaultSource(), QStringLiteral("test:1"));
    // The next selection starts from it; cancelling keeps it.
    dialogs.pick.clear();
    EXPECT_FALSE(TWAIN_SelectImageSource(nullptr));
    EXPECT_EQ(dialogs.defaultShown, QStringLiteral("test:1"));
    EXPECT_EQ(CScannerLayer::defaultSource(), QStringLiteral("test:1"));
    RecordingApi rec;
    rec.install();
    ASSERT_TRUE(scan({}));
    EXPECT_EQ(rec.calls[2], "open test:1@3");
    // A default that no longer opens gives way to the first device.
    CScannerLayer::setDefaultSource(QStringLiteral("test:7"));
    rec.calls.clear();
    ASSERT_TRUE(scan({}));
    EXPECT_EQ(rec.calls[2], "open test:7@3");
    EXPECT_EQ(rec.calls[3], "open test:0@3");
}

TEST(ScannerAcquire, PixelTypeNegotiationErrors)
{
    const uint32_t gray = 1u << TWPT_GRAY, colour = 1u << TWPT_RGB, lineart = 1u << TWPT_BW;
    struct Case
    {
        const char *name;
        uint32_t types;
        // What the table does to the source: hide its mode option, or refuse to set it.
        bool hideMode, refuseSet;
        int error;
        QString warning;
    };
    const std::vector<Case> cases = {
        {"no mode option", gray, true, false, 8,
         failure(QStringLiteral("求める色の種類をスキャナが扱えません (err=8)"))},
        {"lineart on the test device", lineart, false, false, 13,
         failure(QStringLiteral("求める色の種類をスキャナが扱えません (err=13)"))},
        {"the mode cannot be set", colour, false, true, 3,
         failure(because("スキャナの設定を変更できません", SANE_STATUS_ACCESS_DENIED))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedSaneConfig config;
        CapturedMessages boxes;
        RecordingApi rec;
        SANE_Option_Descriptor renamed{};
        rec.api.getOptionDescriptor = [&](SANE_Handle h, SANE_Int o) {
            const SANE_Option_Descriptor *d = realSaneApi().getOptionDescriptor(h, o);
            if (c.hideMode && d && d->name && std::strcmp(d->name, SANE_NAME_SCAN_MODE) == 0) {
                renamed = *d;
                renamed.name = "not-the-mode";
                return static_cast<const SANE_Option_Descriptor *>(&renamed);
            }
            return d;
        };
        rec.api.controlOption = [&](SANE_Handle h, SANE_Int o, SANE_Action a, void *v,
                                    SANE_Int *i) {
            if (c.refuseSet && a == SANE_ACTION_SET_VALUE)
                return SANE_STATUS_ACCESS_DENIED;
            return realSaneApi().controlOption(h, o, a, v, i);
        };
        rec.install();
        EXPECT_FALSE(scan({}, c.types));
        EXPECT_EQ(scannerLayer().lastError().error, c.error);
        EXPECT_EQ(rec.starts, 0);
        EXPECT_EQ(boxes.warnings, QStringList{c.warning});
        EXPECT_EQ(rec.calls.back(), "exit@2");
    }
    {
        SCOPED_TRACE("a type in common is set");
        ScopedSaneConfig config;
        const TDib dib = scan(opts({{"test-picture", "Color pattern"}}), colour | lineart);
        ASSERT_TRUE(dib);
        EXPECT_EQ(scannerLayer().lastError().error, 0);
    }
}

TEST(ScannerAcquire, AFailedInternalCheckShowsItsBoxAndEndsTheAcquisition)
{
    ScopedSaneConfig config;
    QStringList texts, captions;
    kavrin::MessageHandlers h;
    h.warningEx = [&](const QString &t, void *, const QString &caption) {
        texts << t;
        captions << caption;
    };
    const kavrin::MessageHandlers previous = kavrin::installMessageHandlers(h);
    RecordingApi rec;
    rec.install();
    {
        SCOPED_TRACE("nothing loaded");
        CScannerLayer layer;
        // The transfer loop must start with a transfer ready.
        layer.twainTransferAll();
        EXPECT_EQ(texts, QStringList{failure(QStringLiteral("アサートの失敗"))});
        EXPECT_EQ(layer.state(), kTwainStateNone);
        EXPECT_EQ(layer.twainImageCount(), 0);
    }
    {
        SCOPED_TRACE("the source enabled");
        texts.clear();
        captions.clear();
        CScannerLayer layer;
        layer.setHideUI(true);
        ASSERT_TRUE(layer.twainLoadSourceManager());
        ASSERT_TRUE(layer.twainOpenSourceManager(nullptr));
        ASSERT_TRUE(layer.twainOpenDefaultSource());
        ASSERT_TRUE(layer.twainEnableSource(nullptr));
        layer.twainTransferAll();
        // The box is shown once and the session scans no more: the loop ends at once.
        layer.twainModalLoop();
        EXPECT_EQ(rec.starts, 0);
        EXPECT_EQ(layer.state(), kTwainStateEnabled);
        EXPECT_EQ(texts, QStringList{failure(QStringLiteral("アサートの失敗"))});
        // The program's own caption, as on its other boxes.
        EXPECT_EQ(captions, QStringList{QString()});
        EXPECT_TRUE(layer.twainCloseSourceManager(nullptr));
        EXPECT_TRUE(layer.twainUnloadSourceManager());
        // (The calls are noted with the process's layer's state, not this one's.)
        EXPECT_EQ(rec.calls.back().rfind("exit@", 0), 0u);
    }
    kavrin::installMessageHandlers(previous);
}

// ---- tools/kavrin-scan

namespace {

struct ScanToolRun
{
    int code = -1;
    QString out;
};

ScanToolRun runScanTool(const QStringList &args)
{
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Under the address sanitizer the tool's exit code is its own: libsane's backends are unloaded
    // before the leak check, which then cannot tell their allocations from the tool's. (The
    // layer's leaks are checked in this process, where the test backend stays loaded.)
    const QString asan = e.value(QStringLiteral("ASAN_OPTIONS"));
    e.insert(QStringLiteral("ASAN_OPTIONS"),
             asan.isEmpty() ? QStringLiteral("detect_leaks=0") : asan + QStringLiteral(":detect_leaks=0"));
    p.setProcessEnvironment(e);
    p.start(QStringLiteral(KAVRIN_TOOLS_DIR "/kavrin-scan"), args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput())};
}

} // namespace

TEST(ScannerAcquire, TheScanToolWritesTheFirstImageOfAHiddenAcquisition)
{
    if (!QFileInfo::exists(QStringLiteral(KAVRIN_TOOLS_DIR "/kavrin-scan")))
        GTEST_SKIP() << "kavrin-scan is not built";
    ScopedSaneConfig config;
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("scan.png"));
    const ScanToolRun r = runScanTool(
        {QStringLiteral("--device"), QStringLiteral("test:1"), QStringLiteral("--set"),
         QStringLiteral("source=Automatic Document Feeder"), QStringLiteral("--set"),
         QStringLiteral("mode=Color"), QStringLiteral("--set"),
         QStringLiteral("test-picture=Solid white"), QStringLiteral("-o"), out});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, QStringLiteral("images\t10\nsize\t62x78\n"));
    const QImage picture(out);
    ASSERT_EQ(picture.size(), QSize(62, 78));
    EXPECT_EQ(picture.pixel(5, 5), 0xFFFFFFFFu);
}

TEST(ScannerAcquire, TheScanToolsExitCodes)
{
    if (!QFileInfo::exists(QStringLiteral(KAVRIN_TOOLS_DIR "/kavrin-scan")))
        GTEST_SKIP() << "kavrin-scan is not built";
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("scan.png"));
    {
        ScopedSaneConfig config;
        EXPECT_EQ(runScanTool({out}).code, 1);
        EXPECT_EQ(runScanTool({QStringLiteral("--set"), QStringLiteral("novalue"),
                               QStringLiteral("-o"), out})
                      .code,
                  1);
        // An option the scanner does not have: nothing is scanned.
        const ScanToolRun refused = runScanTool({QStringLiteral("--set"),
                                                 QStringLiteral("no-such-option=1"),
                                                 QStringLiteral("-o"), out});
        EXPECT_EQ(refused.code, 3);
        EXPECT_EQ(refused.out, QStringLiteral("images\t0\n"));
        EXPECT_EQ(runScanTool({QStringLiteral("-o"), dir.filePath(QStringLiteral("no/dir/x.png"))})
                      .code,
                  4);
        // A device named that is not there is not replaced by another.
        const ScanToolRun missing =
            runScanTool({QStringLiteral("--device"), QStringLiteral("test:7"), QStringLiteral("-o"), out});
        EXPECT_EQ(missing.code, 2);
        EXPECT_TRUE(missing.out.isEmpty());
    }
    {
        ScopedSaneConfig config("dll-empty.conf");
        EXPECT_EQ(runScanTool({QStringLiteral("-o"), out}).code, 2);
    }
    EXPECT_FALSE(QFileInfo::exists(out));
}

} // namespace scanner_acquire_test
