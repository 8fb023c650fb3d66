// A document scanned in the real main window records its own creation: a stroke drawn on it,
// exported as an event file, replays in the replay tool from that creation (the scanned picture
// included) to the very pixels drawn; undone, it gives the scan back.
#include "app/documents/scanner_import.h"
#include "documents_live_replay.h"
#include "support/captured_messages.h"
#include "support/sane_config.h"
#include "ui/forms/base_forms.h"

TEST_F(DocumentsByTypeLiveReplay, ScannedDocument)
{
    ScopedSaneConfig sane;
    CapturedMessages boxes;
    TMainForm &f = make();
    f.resize(900, 700);
    f.show();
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
    TDrawWindow *w = f.newDocumentFromScanner();
    ASSERT_TRUE(w);
    ASSERT_EQ(w->paper->m_paperSize, (sSize{125, 157}));
    TMTC scanned;
    ASSERT_TRUE(composeOutsidePicture(*w->paper, scanned));
    const QImage before = scanned.imageView().convertToFormat(QImage::Format_ARGB32);
    stroke(*w, {15, 20}, {110, 140});
    expectReplaysToTheSamePixels(*w, QStringLiteral("scanned"));

    // The stroke darkened the scan along its line and left the pattern elsewhere.
    TMTC live;
    ASSERT_TRUE(composeOutsidePicture(*w->paper, live));
    const QImage a = live.imageView().convertToFormat(QImage::Format_ARGB32);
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
