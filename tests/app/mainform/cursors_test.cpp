// The 48 named cursors drawn by code, and the main window's cursor of the document windows,
// number 38 being the user's cursor file.
#include "app/mainform/cursors.h"
#include "main_form_fixture.h"

#include "windows/docwin/draw_window_widget.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Cursors : MainFormFixture
{
};

// A cursor file: a plain square written as an icon, then marked as a cursor with its hot spot.
QByteArray curFileBytes(QSize size, QPoint hot)
{
    QImage img(size, QImage::Format_ARGB32);
    img.fill(qRgba(30, 160, 40, 255));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    QImageWriter writer(&buf, "ico");
    EXPECT_TRUE(writer.write(img)) << writer.errorString().toStdString();
    if (bytes.size() < 22)
        return bytes;
    bytes[2] = 2; // type: a cursor
    bytes[10] = char(hot.x());
    bytes[12] = char(hot.y());
    return bytes;
}

QString writeBytes(const QTemporaryDir &dir, const char *name, const QByteArray &bytes)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

QCursor documentCursor(TMainForm &f)
{
    const QList<QMdiSubWindow *> subs = f.mdiArea().subWindowList();
    return subs.isEmpty() ? QCursor() : subs.front()->widget()->cursor();
}

} // namespace

TEST(CursorTable, FortyEightNamedCursorsAroundTheFreeNumber)
{
    QSet<QString> names;
    for (int32_t n = 0; n < 60; ++n) {
        const QString name = cursorResourceName(n);
        const bool named = n >= 5 && n <= 53 && n != 38;
        EXPECT_EQ(!name.isEmpty(), named) << n;
        if (!named) {
            EXPECT_EQ(cursorShape(n).shape(), Qt::ArrowCursor) << n;
            continue;
        }
        names.insert(name);
        const QCursor c = cursorShape(n);
        ASSERT_EQ(c.shape(), Qt::BitmapCursor) << n;
        EXPECT_EQ(c.hotSpot(), QPoint(7, 7)) << n;
    }
    EXPECT_EQ(names.size(), 48);
    EXPECT_EQ(cursorResourceName(5), QStringLiteral("CR_SELECT"));
    EXPECT_EQ(cursorResourceName(12), QStringLiteral("CR_PENCIL"));
    EXPECT_EQ(cursorResourceName(37), QStringLiteral("CR_DETAILAND"));
    EXPECT_EQ(cursorResourceName(39), QStringLiteral("CR_TRANSFORMRECT"));
    EXPECT_EQ(cursorResourceName(53), QStringLiteral("CR_TRANSFORMCTRL"));
    // A variant is told apart from its tool by its mark.
    EXPECT_NE(cursorShape(22).pixmap().toImage(), cursorShape(23).pixmap().toImage());
    EXPECT_NE(cursorShape(32).pixmap().toImage(), cursorShape(33).pixmap().toImage());
    EXPECT_EQ(cursorShape(kCursorHidden).shape(), Qt::BlankCursor);
}

TEST_F(Cursors, NumberThirtyEightIsTheUsersFile)
{
    QTemporaryDir dir;
    TMainForm &f = make();
    ASSERT_TRUE(document());
    f.cursor(12);
    EXPECT_EQ(documentCursor(f).shape(), Qt::BitmapCursor);
    EXPECT_EQ(documentCursor(f).hotSpot(), QPoint(7, 7));
    // No file read yet: the arrow.
    f.cursor(38);
    EXPECT_EQ(documentCursor(f).shape(), Qt::ArrowCursor);

    const QString good = writeBytes(dir, "hand.cur", curFileBytes({32, 32}, {3, 5}));
    ASSERT_TRUE(f.loadCursorFile(good));
    f.cursor(38);
    EXPECT_EQ(documentCursor(f).shape(), Qt::BitmapCursor);
    EXPECT_EQ(documentCursor(f).hotSpot(), QPoint(3, 5));

    // A damaged or missing file keeps the cursor read before.
    const QString bad = writeBytes(dir, "broken.cur", QByteArray("RIFF\0\0\0\0ACON", 12));
    EXPECT_FALSE(f.loadCursorFile(bad));
    EXPECT_FALSE(f.loadCursorFile(dir.filePath(QStringLiteral("missing.cur"))));
    f.cursor(kCursorHidden);
    EXPECT_EQ(documentCursor(f).shape(), Qt::BlankCursor);
    f.cursor(38);
    EXPECT_EQ(documentCursor(f).hotSpot(), QPoint(3, 5));
}
