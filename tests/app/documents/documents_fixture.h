// The main window built for real under the offscreen platform, with its message boxes captured
// and a folder of document files of every type to open.
#pragma once

#include "app/mainform/main_form.h"
#include "app/shell/product.h"
#include "core/profile/app_profile.h"
#include "document/paper/document_init.h"
#include "document/paper/headless_app.h"
#include "document/paper/paper.h"
#include "support/captured_messages.h"
#include "ui/forms/mru_list.h"
#include "windows/docwin/draw_window.h"
#include "windows/docwin/draw_window_widget.h"
#include "windows/docwin/render_end.h"
#include "windows/render_settings.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

struct DocumentsFixture : ::testing::Test
{
    DocumentsFixture()
    {
        initialiseAppProfile();
        initialiseDocument();
        initialiseWindows();
        initialiseProductNames();
        resetRenderSettings();
        resetRenderEnd();
        headlessMainForm() = CHeadlessMainForm{};
    }
    ~DocumentsFixture() override
    {
        form.reset();
        resetRenderSettings();
        resetRenderEnd();
        headlessMainForm() = CHeadlessMainForm{};
    }

    // The main window after its first activation (the tool window made), as the user meets it:
    // done here, not whenever a loader's progress happens to turn the event loop. The recent
    // files start empty unless keepRecent (they are stored with the profile).
    template <typename Form = TMainForm> Form &make(bool keepRecent = false)
    {
        auto made = std::make_unique<Form>();
        Form &f = *made;
        form = std::move(made);
        form->initOnFirstActivate();
        if (!keepRecent)
            for (const QString &path : form->fileMRUList()->Items())
                form->fileMRUList()->RemoveItem(path);
        return f;
    }

    // A file of the test folder; the fixtures of tests/data are copied in under a name.
    QString file(const QString &name) const { return dir.filePath(name); }
    QString copy(const char *fixture, const QString &name) const
    {
        const QString to = file(name);
        QDir().mkpath(QFileInfo(to).absolutePath());
        QFile::remove(to);
        EXPECT_TRUE(QFile::copy(QStringLiteral(KAVRIN_TEST_DATA "/") + QString::fromUtf8(fixture),
                                to))
            << fixture;
        return to;
    }
    QString write(const QString &name, const QByteArray &bytes) const
    {
        const QString to = file(name);
        QDir().mkpath(QFileInfo(to).absolutePath());
        QFile f(to);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return to;
    }
    // A picture of w x h in a colour, in the format of the name's extension.
    QString picture(const QString &name, QSize size = {32, 24}, QRgb colour = 0xFF3060C0) const
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        const QString to = file(name);
        QDir().mkpath(QFileInfo(to).absolutePath());
        EXPECT_TRUE(image.save(to)) << name.toStdString();
        return to;
    }

    // A picture of another program on the clipboard (as PNG).
    static void putOnClipboard(const QImage &image)
    {
        QByteArray png;
        QBuffer buffer(&png);
        EXPECT_TRUE(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"));
        auto *mime = new QMimeData;
        mime->setData(QStringLiteral("image/png"), png);
        QGuiApplication::clipboard()->setMimeData(mime);
    }

    std::vector<TDrawWindow *> windows() const { return form->documentWindows(); }
    QString caption(const TDrawWindow *w) const
    {
        for (QMdiSubWindow *sub : form->mdiArea().subWindowList())
            if (auto *widget = dynamic_cast<CDrawWindowWidget *>(sub->widget()))
                if (&widget->window() == w)
                    return sub->windowTitle();
        return {};
    }
    QStringList recentFiles() const { return form->fileMRUList()->Items(); }
    CAppProfile &prof() { return *gAppProfile; }

    QTemporaryDir dir;
    CapturedMessages boxes;
    std::unique_ptr<CHeadlessPaperApp> app = std::make_unique<CHeadlessPaperApp>();
    std::unique_ptr<TMainForm> form;
};
