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

#include <QCoreApplication>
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

    // The main window; its first activation's one-time set-up is left out unless asked for (the
    // tool window then answers headless, and what the openers tell it can be read).
    TMainForm &make()
    {
        form = std::make_unique<TMainForm>();
        return *form;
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
    CHeadlessToolForm &tool() { return headlessMainForm().tool; }
    CAppProfile &prof() { return *gAppProfile; }

    QTemporaryDir dir;
    CapturedMessages boxes;
    std::unique_ptr<CHeadlessPaperApp> app = std::make_unique<CHeadlessPaperApp>();
    std::unique_ptr<TMainForm> form;
};
