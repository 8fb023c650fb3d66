/*
 * Drives the clipboard functions through the application's real QClipboard, so the tests share
 * state that the fixture resets before each one. Data gets there in three ways: set directly by
 * the owner, promised and rendered on demand by a callback, or placed by a foreign QMimeData
 * object. The tests check who counts as owner, when data is really fetched, and what an absent
 * format looks like. A last test, outside the fixture, covers reading a fixed number of bytes from
 * a stream.
 */
#include "platform/desktop/clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <gtest/gtest.h>

namespace {

const QString kLayerAttr = QStringLiteral("application/x-kavrin-qzLayerAttr");
const QString kClipBox = QStringLiteral("application/x-kavrin-qzClipBox");

class Clipboard : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The renderer goes first, so no callback from an earlier test is left when the clipboard
        // is emptied. The forced emptying also makes this program the owner, which
        // clipboardSetData and clipboardPromise rely on in the tests.
        setClipboardRenderer({});
        clipboardEmpty(true);
    }
    // Test callbacks may capture locals by reference, as the renders counter is, so the renderer
    // must not stay installed once the test body has ended.
    void TearDown() override { setClipboardRenderer({}); }

    // Turns a failed read into the marker "<absent>", which keeps a missing format distinct from
    // one that holds empty data.
    static QByteArray read(const QString &fmt)
    {
        QByteArray got;
        if (!clipboardReadData(fmt, [&](const QByteArray &data) {
                got = data;
                return true;
            }))
            return QByteArray("<absent>");
        return got;
    }
};

} // namespace

TEST_F(Clipboard, TheOwnerAddsFormatsOneByOne)
{
    ASSERT_TRUE(clipboardOwned());
    EXPECT_FALSE(clipboardHasFormat(kLayerAttr));
    ASSERT_TRUE(clipboardSetData(kLayerAttr, QByteArray("attr")));
    ASSERT_TRUE(clipboardSetData(kClipBox, QByteArray("box")));
    EXPECT_TRUE(clipboardHasFormat(kLayerAttr));
    EXPECT_EQ(read(kLayerAttr), QByteArray("attr"));
    EXPECT_EQ(read(kClipBox), QByteArray("box"));

    // Emptying without force keeps what the owner put there.
    EXPECT_FALSE(clipboardEmpty(false));
    EXPECT_TRUE(clipboardHasFormat(kClipBox));
    EXPECT_TRUE(clipboardEmpty(true));
    EXPECT_FALSE(clipboardHasFormat(kClipBox));
    EXPECT_EQ(read(kClipBox), QByteArray("<absent>"));
    EXPECT_FALSE(clipboardSetData(QString(), QByteArray("x")));
}

TEST_F(Clipboard, AnotherOwnersContentsAreEmptiedWithoutForce)
{
    auto *foreign = new QMimeData;
    foreign->setData(kClipBox, QByteArray("theirs"));
    // QClipboard takes ownership of the object, so the test must not delete it.
    QGuiApplication::clipboard()->setMimeData(foreign);
    EXPECT_FALSE(clipboardOwned());
    EXPECT_EQ(read(kClipBox), QByteArray("theirs"));
    // Without force, emptying succeeds here because the contents belong to someone else, and it
    // hands ownership to this program.
    EXPECT_TRUE(clipboardEmpty(false));
    EXPECT_TRUE(clipboardOwned());
    EXPECT_FALSE(clipboardHasFormat(kClipBox));
}

TEST_F(Clipboard, PromisesAreRenderedOnceOnRequest)
{
    int renders = 0;
    setClipboardRenderer([&](const QString &fmt) {
        ++renders;
        return fmt == kLayerAttr ? QByteArray("rendered") : QByteArray();
    });
    EXPECT_FALSE(clipboardPromise(QString()));
    ASSERT_TRUE(clipboardPromise(kLayerAttr));
    ASSERT_TRUE(clipboardPromise(kClipBox));
    EXPECT_TRUE(clipboardHasFormat(kLayerAttr));
    EXPECT_EQ(renders, 0);
    EXPECT_EQ(read(kLayerAttr), QByteArray("rendered"));
    EXPECT_EQ(read(kLayerAttr), QByteArray("rendered"));
    // The second read is served from the first rendering, so the count stays at 1.
    EXPECT_EQ(renders, 1);
    // A promise that renders nothing cannot be read.
    EXPECT_EQ(read(kClipBox), QByteArray("<absent>"));
    // The callback's answer is the result.
    EXPECT_FALSE(clipboardReadData(kLayerAttr, [](const QByteArray &) { return false; }));
}

// Another program's data is there when announced, and is fetched only when read (a large one
// takes long, and a menu asks often); the program's own promise counts only when it renders.
TEST_F(Clipboard, OffersAnotherProgramsFormatsWithoutFetchingThem)
{
    class CCounted : public QMimeData
    {
      public:
        // Mutable because retrieveData is const yet has to count its calls.
        mutable int fetches = 0;
        QStringList formats() const override { return {kClipBox}; }
        bool hasFormat(const QString &fmt) const override { return fmt == kClipBox; }

      protected:
        QVariant retrieveData(const QString &, QMetaType) const override
        {
            ++fetches;
            return QByteArray(); // never handed over
        }
    };
    auto *foreign = new CCounted;
    QGuiApplication::clipboard()->setMimeData(foreign);
    EXPECT_TRUE(clipboardOffers(kClipBox));
    EXPECT_FALSE(clipboardOffers(kLayerAttr));
    EXPECT_EQ(foreign->fetches, 0);
    // Starts non-empty to show that an absent result also clears the caller's buffer.
    QByteArray data("stale");
    // The format is announced but yields no bytes, so the fetch is tried once and reported as
    // Absent.
    EXPECT_EQ(clipboardFetch(kClipBox, data), ClipboardData::Absent);
    EXPECT_TRUE(data.isEmpty());
    EXPECT_EQ(foreign->fetches, 1);

    // Replacing the contents lets the clipboard delete the foreign object, so its counter must be
    // read before this point.
    clipboardEmpty(true);
    setClipboardRenderer([](const QString &fmt) {
        return fmt == kLayerAttr ? QByteArray("rendered") : QByteArray();
    });
    ASSERT_TRUE(clipboardPromise(kLayerAttr));
    ASSERT_TRUE(clipboardPromise(kClipBox));
    EXPECT_TRUE(clipboardOffers(kLayerAttr));
    EXPECT_FALSE(clipboardOffers(kClipBox));
    EXPECT_EQ(clipboardFetch(kLayerAttr, data), ClipboardData::Got);
    EXPECT_EQ(data, QByteArray("rendered"));
}

TEST(StreamToGlobal, ReadsExactlyCountBytesOrNothing)
{
    QByteArray source("0123456789");
    QBuffer stream(&source);
    stream.open(QIODevice::ReadOnly);
    stream.seek(2);
    EXPECT_EQ(streamToGlobal(stream, 4), QByteArray("2345"));
    // The first read took offsets 2 to 5, leaving "6789"; asking for 5 fails as a whole instead of
    // returning a short result.
    EXPECT_TRUE(streamToGlobal(stream, 5).isNull()); // only 4 bytes left
    EXPECT_TRUE(streamToGlobal(stream, -1).isNull());
    const QByteArray none = streamToGlobal(stream, 0);
    // A null array signals failure, so a successful read of zero bytes has to be empty but not
    // null.
    EXPECT_FALSE(none.isNull());
    EXPECT_TRUE(none.isEmpty());
}
