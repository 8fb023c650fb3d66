// Files dropped on the real main window, delivered to its platform window as a drag and drop
// is: whatever widget lies under the pointer, the drop must reach the main window.
#include "app/documents/document_windows.h"
#include "app/documents/file_drops.h"
#include "documents_fixture.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QStatusBar>
#include <QWindow>

namespace {

struct FileDrops : DocumentsFixture
{
    TMainForm &shown()
    {
        TMainForm &f = make();
        f.resize(800, 600);
        f.show();
        return f;
    }
    // Drags urls over the main window's point pos (its own coordinates) and drops them there;
    // whether the window took the drag.
    bool drop(const QList<QUrl> &urls, QPoint pos)
    {
        QMimeData data;
        data.setUrls(urls);
        QWindow *window = form->windowHandle();
        EXPECT_TRUE(window);
        if (!window)
            return false;
        QDragEnterEvent enter(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &enter);
        const bool taken = enter.isAccepted();
        QDropEvent dropped(QPointF(pos), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &dropped);
        return taken;
    }
    static QList<QUrl> urls(const QStringList &paths)
    {
        QList<QUrl> out;
        for (const QString &p : paths)
            out << QUrl::fromLocalFile(p);
        return out;
    }
    // The middle of a widget in the main window's coordinates.
    QPoint centreOf(const QWidget *w) const { return w->mapTo(form.get(), w->rect().center()); }
};

} // namespace

TEST_F(FileDrops, OpenInDropOrderWherever)
{
    TMainForm &f = shown();
    const QString a = picture("a.png");
    const QString b = picture("b.png");
    // On the empty frame.
    ASSERT_TRUE(drop(urls({b, a}), centreOf(f.mdiArea().viewport())));
    std::vector<TDrawWindow *> w = windows();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0]->filePath, b);
    EXPECT_EQ(w[1]->filePath, a);
    EXPECT_EQ(f.AC(), w[1]);
    // On a document window and on the main window's status bar.
    QWidget *document = f.mdiArea().currentSubWindow()->widget();
    const QString c = picture("c.png");
    ASSERT_TRUE(drop(urls({c}), centreOf(document)));
    const QString d = picture("d.png");
    ASSERT_TRUE(drop(urls({d}), centreOf(f.statusBar())));
    EXPECT_EQ(windows().size(), 4u);
    EXPECT_EQ(f.AC()->filePath, d);
    EXPECT_TRUE(boxes.warnings.isEmpty());
}

TEST_F(FileDrops, WarningsOfFilesThatDoNotOpen)
{
    TMainForm &f = shown();
    const QString text = write("notes.txt", "x");
    const QString missing = file("missing.png");
    const QString broken = write("broken.png", "not a picture");
    ASSERT_TRUE(drop(urls({text, missing, broken}), centreOf(f.mdiArea().viewport())));
    EXPECT_EQ(boxes.warnings,
              (QStringList{text + QStringLiteral(" は未対応の形式です"), unreadableFileText(text),
                           QStringLiteral("ファイルが見つかりません！\r    path = ") + missing,
                           // said once: the opener's own warning, with why
                           unreadableFileText(broken) +
                               QStringLiteral("\rPNG ファイルとして読める内容ではありません")}));
    EXPECT_TRUE(windows().empty());
}

TEST_F(FileDrops, OnlyLocalFilesAreTaken)
{
    TMainForm &f = shown();
    EXPECT_FALSE(drop({QUrl(QStringLiteral("http://example.com/a.png"))},
                      centreOf(f.mdiArea().viewport())));
    EXPECT_TRUE(windows().empty());
    EXPECT_TRUE(boxes.warnings.isEmpty());
    EXPECT_EQ(droppedLocalFiles({QUrl(QStringLiteral("http://example.com/a.png")),
                                 QUrl::fromLocalFile(QStringLiteral("/tmp/x.png"))}),
              QStringList{QStringLiteral("/tmp/x.png")});
}

TEST_F(FileDrops, LongPathsOpenWhole)
{
    TMainForm &f = shown();
    QString folder;
    while (file(folder).size() < 300)
        folder += QStringLiteral("a-rather-long-folder-name/");
    const QString path = picture(folder + QStringLiteral("deep.png"));
    ASSERT_GT(path.size(), 300);
    ASSERT_TRUE(drop(urls({path}), centreOf(f.mdiArea().viewport())));
    ASSERT_EQ(windows().size(), 1u);
    EXPECT_EQ(windows()[0]->filePath, path);
}
