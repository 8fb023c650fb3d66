// The paste commands with another program's picture that is slow to come or never comes: Ctrl+V
// and New from clipboard are offered while the picture is announced (the menus and keys look at
// the clipboard without fetching the picture), the picture is fetched once, under the busy
// cursor, and a picture that does not come is said.
#include "app/actions/family_actions_fixture.h"

#include "document/files/clipboard.h"
#include "support/captured_messages.h"

#include <QBuffer>
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <optional>

namespace clipboard_paste_actions_test {

namespace {

// Another program's clipboard as Qt hands it over: the PNG is announced, and its data fetched
// from the program each time it is asked for. An empty png is never handed over.
class CForeignPicture : public QMimeData
{
  public:
    explicit CForeignPicture(QByteArray data) : png(std::move(data)) {}
    QByteArray png;
    mutable int fetches = 0;
    mutable std::optional<Qt::CursorShape> cursorAtFetch;

    QStringList formats() const override { return {QStringLiteral("image/png")}; }
    bool hasFormat(const QString &fmt) const override { return fmt == QLatin1String("image/png"); }

  protected:
    QVariant retrieveData(const QString &fmt, QMetaType) const override
    {
        if (fmt != QLatin1String("image/png"))
            return {};
        ++fetches;
        const QCursor *cursor = QGuiApplication::overrideCursor();
        cursorAtFetch = cursor ? std::optional(cursor->shape()) : std::nullopt;
        if (png.isEmpty())
            return {};
        return png;
    }
};

QByteArray pngOf(const QImage &picture)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return png;
}

struct ClipboardPasteActions : family_actions::FamilyActionsFixture
{
    ~ClipboardPasteActions() override { QGuiApplication::clipboard()->clear(); }

    // Puts the other program's clipboard in place; the clipboard owns it.
    CForeignPicture *offer(const QByteArray &png)
    {
        auto *source = new CForeignPicture(png);
        QGuiApplication::clipboard()->setMimeData(source);
        return source;
    }
};

} // namespace

TEST_F(ClipboardPasteActions, AnotherProgramsPictureIsFetchedOnceUnderTheBusyCursorOrSaid)
{
    QImage picture(9, 7, QImage::Format_ARGB32);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            picture.setPixel(x, y, qRgb(x * 25, y * 30, 90));
    struct SCase
    {
        const char *name;
        QByteArray png;
        bool pasted;
    };
    const SCase cases[] = {
        {"handed over", pngOf(picture), true},
        {"never handed over", QByteArray(), false},
        {"garbage handed over", QByteArray("\x89PNG\r\n\x1a\n not a picture at all"), false},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        TDrawWindow *w = document({40, 30});
        ASSERT_TRUE(w);
        const int32_t layers = w->paper->getLayerCount();
        CapturedMessages messages;

        // Ctrl+V, as the key runs it.
        CForeignPicture *source = offer(c.png);
        ASSERT_TRUE(form->execShortCutAction);
        EXPECT_TRUE(form->execShortCutAction('V', false, true, false));
        EXPECT_EQ(source->fetches, 1) << "the key's look at the clipboard fetched the picture";
        EXPECT_EQ(source->cursorAtFetch, std::optional(Qt::WaitCursor));
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the busy cursor stayed";
        if (c.pasted) {
            EXPECT_TRUE(messages.warnings.isEmpty());
            ASSERT_EQ(w->paper->getLayerCount(), layers + 1);
            const CLayerData *pasted = w->paper->getActiveLayerData();
            ASSERT_TRUE(pasted && pasted->imageTC);
            const sPos at = pasted->viewPos;
            EXPECT_EQ(pasted->imageTC->getColor2(4 - at.x, 3 - at.y), picture.pixel(4, 3));
            EXPECT_EQ(pasted->imageTC->getColor2(8 - at.x, 6 - at.y), picture.pixel(8, 6));
        } else {
            EXPECT_EQ(messages.warnings, QStringList{literalText(kNoClipboardPictureMessage)});
            EXPECT_EQ(w->paper->getLayerCount(), layers);
            EXPECT_FALSE(w->m_bModified);
        }

        // New from clipboard, from the menu.
        messages.clear();
        source = offer(c.png);
        const int documents = int(form->mdiArea().subWindowList().size());
        EXPECT_TRUE(run("ActFileNewFromCB"));
        EXPECT_EQ(source->fetches, 1);
        EXPECT_EQ(source->cursorAtFetch, std::optional(Qt::WaitCursor));
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(int(form->mdiArea().subWindowList().size()), documents + (c.pasted ? 1 : 0));
        if (c.pasted) {
            EXPECT_TRUE(messages.warnings.isEmpty());
            EXPECT_EQ(form->AC()->paper->m_paperSize, (sSize{9, 7}));
        } else {
            EXPECT_EQ(messages.warnings, QStringList{literalText(kNoClipboardPictureMessage)});
        }
    }
}

} // namespace clipboard_paste_actions_test
