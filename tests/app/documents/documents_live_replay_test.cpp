// Documents made in the real main window record their own creation: a stroke drawn on a new
// document and on one pasted from the clipboard, exported as an event file, replays in the replay
// tool from that creation to the very pixels drawn.
#include "documents_live_replay.h"

#include <QClipboard>
#include <QGuiApplication>

TEST_F(DocumentsByTypeLiveReplay, NewDocument)
{
    TMainForm &f = make();
    f.resize(900, 700);
    f.show();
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
