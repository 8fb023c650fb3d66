// Documents made in the real main window record their own creation: a stroke drawn on a new
// document and on one pasted from the clipboard, exported as an event file, replays in the replay
// tool from that creation to the very pixels drawn.
#include "document/events/event_file.h"
#include "document/events/event_manager.h"
#include "document/view/view_geometry.h"
#include "document/view/outside_picture.h"
#include "documents_fixture.h"
#include "windows/docwin/input_script.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <cmath>

namespace {

struct DocumentsByTypeLiveReplay : DocumentsFixture
{
    // A stroke across the canvas through the window's own input, from canvas point a to b.
    void stroke(TDrawWindow &w, sFPos a, sFPos b)
    {
        QString script;
        for (int i = 0; i <= 8; ++i) {
            const sFPos c{a.x + (b.x - a.x) * float(i) / 8, a.y + (b.y - a.y) * float(i) / 8};
            const sFPos v = convToViewPos(*w.paper, c);
            const int x = int(std::lrint(v.x)), y = int(std::lrint(v.y));
            script += i == 0   ? QStringLiteral("press L %1 %2\n").arg(x).arg(y)
                      : i == 8 ? QStringLiteral("release L %1 %2\n").arg(x).arg(y)
                               : QStringLiteral("move %1 %2\n").arg(x).arg(y);
        }
        std::vector<SInputStep> steps;
        QString error;
        ASSERT_TRUE(parseInputScript(script, steps, error)) << error.toStdString();
        for (const SInputStep &s : steps)
            ASSERT_TRUE(applyInputStep(w, s)) << "line " << s.line;
        ASSERT_FALSE(w.isStrokingNow());
    }

    // Exports w's events, replays them in the tool and compares the pictures.
    void expectReplaysToTheSamePixels(TDrawWindow &w, const QString &name)
    {
        const QString tool = QStringLiteral(KAVRIN_TOOLS_DIR "/kavrin-replay");
        ASSERT_TRUE(QFileInfo::exists(tool)) << "the replay tool is not built";
        const QString events = file(name + QStringLiteral(".qe5"));
        const QString replayed = file(name + QStringLiteral("-replayed.png"));
        ASSERT_TRUE(exportEventFile(events, *w.paper, true, -1, -1, true));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(tool, {events, QStringLiteral("-o"), replayed});
        ASSERT_TRUE(p.waitForFinished(120000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        TMTC live;
        ASSERT_TRUE(composeOutsidePicture(*w.paper, live));
        const QImage a = live.imageView().convertToFormat(QImage::Format_ARGB32);
        const QImage b = QImage(replayed).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(a.size(), b.size());
        EXPECT_TRUE(a == b) << "the replay differs from the live document";
        // The stroke is there.
        int dark = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                dark += qGray(a.pixel(x, y)) < 100;
        EXPECT_GT(dark, 20);
    }
};

} // namespace

TEST_F(DocumentsByTypeLiveReplay, NewDocument)
{
    TMainForm &f = make();
    f.resize(900, 700);
    f.show();
    f.initOnFirstActivate(); // the tool window with its brushes
    ASSERT_TRUE(f.newDocument(160, 120, 72, 0, false, QStringLiteral("drawn")));
    TDrawWindow &w = *f.AC();
    stroke(w, {20, 20}, {140, 100});
    expectReplaysToTheSamePixels(w, QStringLiteral("new"));
}

TEST_F(DocumentsByTypeLiveReplay, ClipboardDocument)
{
    TMainForm &f = make();
    f.resize(900, 700);
    f.show();
    f.initOnFirstActivate(); // the tool window with its brushes
    QImage image(120, 90, QImage::Format_RGB32);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x)
            image.setPixel(x, y, qRgb(200 + x / 4, 200 + y / 4, 220));
    putOnClipboard(image);
    ASSERT_TRUE(f.newDocumentFromClipboard());
    QGuiApplication::clipboard()->clear();
    TDrawWindow &w = *f.AC();
    stroke(w, {10, 80}, {110, 10});
    expectReplaysToTheSamePixels(w, QStringLiteral("pasted"));
}
