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

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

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
        watchModalDialogs();
    }
    ~DocumentsFixture() override
    {
        form.reset();
        resetRenderSettings();
        resetRenderEnd();
        headlessMainForm() = CHeadlessMainForm{};
    }

    // A dialog running its own loop is answered by the test's answer; one nobody answers fails
    // the test and is closed after a few seconds instead of hanging it.
    void watchModalDialogs()
    {
        modalWatch.setInterval(20);
        QObject::connect(&modalWatch, &QTimer::timeout, [this] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog) {
                m_modalTicks = 0;
                return;
            }
            auto *files = qobject_cast<QFileDialog *>(dialog);
            if (files && m_fileDialogAnswer) {
                const auto answer = std::exchange(m_fileDialogAnswer, nullptr);
                answer(*files);
                return;
            }
            if (++m_modalTicks < 150)
                return;
            ADD_FAILURE() << "an unanswered dialog: " << dialog->windowTitle().toStdString();
            dialog->reject();
        });
        modalWatch.start();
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
        if (!keepRecent) {
            // A copy: each removal changes the list itself.
            const QStringList recent = form->fileMRUList()->Items();
            for (const QString &path : recent)
                form->fileMRUList()->RemoveItem(path);
        }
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

    // The next file dialog the program runs is handed to answer (which accepts or rejects it).
    void answerNextFileDialog(std::function<void(QFileDialog &)> answer)
    {
        m_fileDialogAnswer = std::move(answer);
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
    QTimer modalWatch;
    std::function<void(QFileDialog &)> m_fileDialogAnswer;
    int m_modalTicks = 0;
    std::unique_ptr<CHeadlessPaperApp> app = std::make_unique<CHeadlessPaperApp>();
    std::unique_ptr<TMainForm> form;
};
