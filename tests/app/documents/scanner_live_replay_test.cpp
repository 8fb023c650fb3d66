// A document scanned in the real main window records its own creation: a stroke drawn on it,
// exported as an event file, replays in the replay tool from that creation (the scanned picture
// included) to the very pixels drawn.
#include "app/documents/scanner_import.h"
#include "app/mainform/main_form.h"
#include "app/shell/product.h"
#include "core/profile/app_profile.h"
#include "document/events/event_file.h"
#include "document/paper/document_init.h"
#include "document/paper/headless.h"
#include "document/paper/headless_app.h"
#include "document/paper/paper.h"
#include "document/view/outside_picture.h"
#include "document/view/view_geometry.h"
#include "support/captured_messages.h"
#include "support/sane_config.h"
#include "ui/forms/base_forms.h"
#include "windows/docwin/draw_window.h"
#include "windows/docwin/input_script.h"
#include "windows/render_settings.h"

#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

// Named apart from the other tests of the same program (unity batches).
namespace scanner_live_replay_test {

namespace {

struct DocumentsByTypeLiveReplayScan : ::testing::Test
{
    DocumentsByTypeLiveReplayScan()
    {
        initialiseAppProfile();
        initialiseDocument();
        initialiseWindows();
        initialiseProductNames();
        resetRenderSettings();
        headlessMainForm() = CHeadlessMainForm{};
    }
    ~DocumentsByTypeLiveReplayScan() override
    {
        form.reset();
        resetRenderSettings();
        headlessMainForm() = CHeadlessMainForm{};
    }

    // A stroke through the window's own pointer input, from canvas point a to b.
    static void stroke(TDrawWindow &w, sFPos a, sFPos b)
    {
        QString script;
        for (int i = 0; i <= 8; ++i) {
            const sFPos c{a.x + (b.x - a.x) * float(i) / 8, a.y + (b.y - a.y) * float(i) / 8};
            const sFPos v = convToViewPos(*w.paper, c);
            const long x = std::lrint(v.x), y = std::lrint(v.y);
            const char *what = i == 0 ? "press L" : i == 8 ? "release L" : "move";
            script += QStringLiteral("%1 %2 %3\n").arg(QLatin1String(what)).arg(x).arg(y);
        }
        std::vector<SInputStep> steps;
        QString error;
        ASSERT_TRUE(parseInputScript(script, steps, error)) << error.toStdString();
        for (const SInputStep &s : steps)
            ASSERT_TRUE(applyInputStep(w, s)) << "line " << s.line;
        ASSERT_FALSE(w.isStrokingNow());
    }

    ScopedSaneConfig sane;
    std::unique_ptr<CHeadlessPaperApp> app = std::make_unique<CHeadlessPaperApp>();
    std::unique_ptr<TMainForm> form;
    QTemporaryDir dir;
};

} // namespace

TEST_F(DocumentsByTypeLiveReplayScan, ScannedDocument)
{
    const QString tool = QStringLiteral(KAVRIN_TOOLS_DIR "/kavrin-replay");
    if (!QFileInfo::exists(tool))
        GTEST_SKIP() << "the replay tool is not built";
    CapturedMessages boxes;
    form = std::make_unique<TMainForm>();
    form->show();
    // As in the program, the first activation has set the newest paint level up.
    form->initOnFirstActivate();
    // The device list is answered with its default, the first scanner; its own dialog is not
    // shown, and it scans a colour pattern at once.
    const ModalRunner previous = installModalRunner([](QDialog &) { return int(kavrin::mrOk); });
    struct Restore
    {
        ModalRunner runner;
        ~Restore() { installModalRunner(runner); }
    } restore{previous};
    CScannerLayer &layer = scannerLayer();
    layer.setHideUI(true);
    layer.setPresetOptions({{QStringLiteral("mode"), QStringLiteral("Color")},
                            {QStringLiteral("test-picture"), QStringLiteral("Color pattern")},
                            {QStringLiteral("resolution"), QStringLiteral("40")}});
    TDrawWindow *w = form->newDocumentFromScanner();
    ASSERT_TRUE(w);
    ASSERT_EQ(w->paper->m_paperSize, (sSize{125, 157}));
    TMTC scanned;
    ASSERT_TRUE(composeOutsidePicture(*w->paper, scanned));
    const QImage before = scanned.imageView().convertToFormat(QImage::Format_ARGB32);
    stroke(*w, {15, 20}, {110, 140});

    const QString events = dir.filePath(QStringLiteral("scanned.qe5"));
    const QString replayed = dir.filePath(QStringLiteral("scanned-replayed.png"));
    ASSERT_TRUE(exportEventFile(events, *w->paper, true, -1, -1, true));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(tool, {events, QStringLiteral("-o"), replayed});
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

    TMTC live;
    ASSERT_TRUE(composeOutsidePicture(*w->paper, live));
    const QImage a = live.imageView().convertToFormat(QImage::Format_ARGB32);
    const QImage b = QImage(replayed).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_TRUE(a == b) << "the replay differs from the live document";
    // The stroke darkened the scan along its line and left the pattern elsewhere.
    ASSERT_EQ(before.size(), a.size());
    int darker = 0, changed = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != before.pixel(x, y)) {
                ++changed;
                darker += qGray(a.pixel(x, y)) < qGray(before.pixel(x, y));
            }
    EXPECT_GT(darker, 60);
    EXPECT_LT(changed, a.width() * a.height() / 4);
    EXPECT_LT(qGray(a.pixel(62, 80)), qGray(before.pixel(62, 80)));
    EXPECT_TRUE(boxes.warnings.isEmpty()) << boxes.warnings.join(u'|').toStdString();
}

} // namespace scanner_live_replay_test
