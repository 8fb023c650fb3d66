/*
 * Checks small desktop and system helpers against the running Qt application, the debug sink and
 * files in a temporary folder. The cursor and debug output tests change state shared by the
 * process, so each puts back what it found: the cursor through object scopes and restoreCursor,
 * the sink by installing the previous one again. The screen fit and path tests compare results
 * with fixed values. The file test is one sequence, in which later steps rely on what earlier ones
 * left on disk.
 */
#include "platform/desktop/cursor.h"
#include "platform/desktop/screen_fit.h"
#include "platform/system/debug_output.h"
#include "platform/system/file_stream.h"
#include "platform/system/paths.h"

#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <new>

TEST(Cursor, WaitCursorIsRestoredOnEveryWayOut)
{
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    {
        WaitCursor outer;
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            // The shape in force comes back from the call and must be handed to restoreCursor to
            // undo it.
            const SavedCursor before = setStdCursor(Qt::CrossCursor);
            EXPECT_EQ(before, Qt::WaitCursor);
            EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::CrossCursor);
            restoreCursor(before);
        }
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        try {
            // Unwinding destroys inner before the handler runs, so only the outer wait cursor is
            // left to see.
            WaitCursor inner;
            throw 1;
        } catch (int) {
        }
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(DebugOutput, LinesGoToTheInstalledSink)
{
    QStringList lines;
    // The sink holds lines by reference, so it must be replaced before lines goes out of scope.
    const DebugSink previous = setDebugSink([&](const QString &text) { lines << text; });
    debugOut(QStringLiteral("makeZoomMask: Exception!"));
    setDebugSink(previous);
    debugOut(QStringLiteral("not captured"));
    EXPECT_EQ(lines, QStringList{QStringLiteral("makeZoomMask: Exception!")});
}

// The lines are written on failure paths, where memory may be short: a line that cannot be
// written is dropped, and the operation writing it goes on.
TEST(DebugOutput, ALineThatCannotBeWrittenNeverThrows)
{
    const DebugSink previous = setDebugSink([](const QString &) { throw std::bad_alloc(); });
    EXPECT_NO_THROW(debugOut(QStringLiteral("TChannel::Resize: caught an exception!\n")));
    EXPECT_NO_THROW(debugOut(QLatin1StringView("makeZoomLayer"), QStringLiteral(": Exception!")));
    QStringList lines;
    // The result is dropped on purpose: it would be the throwing sink, while previous still holds
    // the original.
    setDebugSink([&](const QString &text) { lines << text; });
    // Both parts must reach the sink joined, as one entry.
    debugOut(QLatin1StringView("makeZoomLayer"), QStringLiteral(": Exception!"));
    setDebugSink(previous);
    EXPECT_EQ(lines, QStringList{QStringLiteral("makeZoomLayer: Exception!")});
}

TEST(ScreenFit, WindowsEndFlushWithTheScreenEdge)
{
    // Covers x from -100 up to 900 and y from 0 up to 800, both ends exclusive; the negative left
    // edge shows that the origin is not assumed to be 0.
    const QRect screen(-100, 0, 1000, 800);
    struct Case
    {
        QRect window;
        bool moved;
        QPoint topLeft;
    } cases[] = {
        {QRect(10, 10, 200, 100), false, QPoint(10, 10)},
        {QRect(850, 10, 200, 100), true, QPoint(700, 10)}, // flush right: 900 - 200
        {QRect(-300, 750, 200, 100), true, QPoint(-100, 700)},
        {QRect(500, 10, 1000, 100), true, QPoint(-100, 10)}, // exactly as wide as the screen
        {QRect(500, 10, 1001, 100), false, QPoint(500, 10)}, // wider: not moved
        {QRect(500, 10, 100, 900), false, QPoint(500, 10)},
    };
    for (const Case &c : cases) {
        QPoint topLeft;
        EXPECT_EQ(fitTopLeftToScreen(c.window, screen, topLeft), c.moved) << c.window.x();
        // Checked for unmoved windows too: the output must then hold the window's own corner, not
        // the default (0, 0).
        EXPECT_EQ(topLeft, c.topLeft) << c.window.x();
    }
    QPoint topLeft;
    EXPECT_FALSE(fitTopLeftToScreen(QRect(5, 5, 10, 10), QRect(), topLeft));
    EXPECT_FALSE(virtualScreenRect().isEmpty());
}

TEST(Paths, TitlesAndJoins)
{
    EXPECT_EQ(fileTitle("/home/u/pictures/cat.qzi"), "cat");
    // Only the last extension goes, and a dot in a folder name, as in the next case, does not
    // count.
    EXPECT_EQ(fileTitle("/home/u/a.tar.gz"), "a.tar");
    EXPECT_EQ(fileTitle("/home/u.d/readme"), "readme");
    EXPECT_EQ(fileTitle("plain"), "plain");
    EXPECT_EQ(pathJoin("/data/Kavrin5e", "preset"), "/data/Kavrin5e/preset");
    EXPECT_EQ(pathJoin("/data/Kavrin5e/", "preset"), "/data/Kavrin5e/preset");
    EXPECT_EQ(pathJoin("", "preset"), "preset");
}

TEST(FileStream, FailuresGiveNullInsteadOfThrowing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("a.bin");
    EXPECT_EQ(tryCreateFileStream(path, QIODevice::ReadOnly), nullptr);
    EXPECT_EQ(tryCreateFileStream(dir.filePath("no/such/dir/a.bin"), QIODevice::WriteOnly),
              nullptr);
    EXPECT_EQ(tryCreateFileStream(QString(), QIODevice::ReadOnly), nullptr);

    auto out = tryCreateFileStream(path, QIODevice::WriteOnly);
    ASSERT_NE(out, nullptr);
    out->write("old");
    // Closed first, so that "old" is on disk before the save streams work on the same path.
    out->close();

    // A save that is not committed leaves the old file as it was.
    {
        // Destroyed at the end of this block without commit, which must discard the longer text.
        auto save = tryCreateSaveStream(path);
        ASSERT_NE(save, nullptr);
        save->write("new and longer");
    }
    auto in = tryCreateFileStream(path, QIODevice::ReadOnly);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->readAll(), QByteArray("old"));

    auto save = tryCreateSaveStream(path);
    ASSERT_NE(save, nullptr);
    save->write("new");
    ASSERT_TRUE(save->commit());
    in = tryCreateFileStream(path, QIODevice::ReadOnly);
    EXPECT_EQ(in->readAll(), QByteArray("new"));
    EXPECT_EQ(tryCreateSaveStream(dir.filePath("no/such/dir/b.bin")), nullptr);
}
