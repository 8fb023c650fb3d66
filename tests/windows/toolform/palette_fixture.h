// The tool window as the program makes it (createToolForm over a main window), with its own
// store in a temporary folder, so that a test can save the profile, start again from a fresh
// profile and a fresh tool window, and load it back.
#pragma once

#include "windows/docwin/docwin_fixture.h"

#include "document/paper/headless_app.h"
#include "platform/scoped_env.h"
#include "windows/dock/dock_float.h"
#include "windows/toolform/dock_views.h"
#include "windows/toolform/tool_form.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

struct PaletteFixture : DocWinFixture
{
    PaletteFixture()
    {
        mainWindow = std::make_unique<QWidget>();
        mainWindow->setGeometry(0, 0, 760, 560);
        main().clientScreenRect = QRect(0, 0, 1000, 700);
        start();
    }
    ~PaletteFixture() override
    {
        stop();
        installProfileSaveHooks({});
        mainWindow.reset();
        flush();
    }

    // A tool window as at the program's start (not yet loaded).
    void start()
    {
        form = createToolForm(*mainWindow);
        main().setToolForm(form, form->Stroke());
        installProfileSaveHooks({nullptr, [this](CAppProfile &) {
                                     if (form)
                                         form->SaveSettings();
                                 }});
    }
    void stop()
    {
        main().setToolForm(nullptr, nullptr);
        freeToolForm(form);
        flush();
    }
    // Saves through the store, then starts over: a fresh profile loaded from it and a fresh tool
    // window that loads its settings.
    void restart()
    {
        ASSERT_TRUE(saveProfile());
        stop();
        initialiseAppProfile();
        ASSERT_TRUE(loadProfile());
        start();
        form->LoadSettings();
    }

    // Windows a layout let go are freed.
    static void flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    TDockFloatManager &palettes() { return form->FPalMngr; }
    // Palette window k (0: the first after the tool window).
    TDockFloatForm *window(int k) { return palettes().Form(k + 1); }
    int windowCount() { return palettes().Count() - 1; }
    TqZDockView *view(int v) { return form->dockView(v); }

    // Each palette window as "caption|caption active A collapsed C; ..." per pane.
    std::vector<std::string> panesOfWindows()
    {
        std::vector<std::string> out;
        for (int k = 0; k < windowCount(); ++k)
        {
            std::string s;
            const TDockFloatForm *f = window(k);
            for (int i = 0; i < f->Count(); ++i)
            {
                const TDockViewManager *p = f->Pane(i);
                for (int j = 0; j < p->Count(); ++j)
                    s += (j ? "|" : "") + p->View(j)->Caption().toStdString();
                s += " active " + std::to_string(p->ActiveIndex()) + " collapsed " +
                     std::to_string(int(p->Collapsed())) + "; ";
            }
            out.push_back(s);
        }
        return out;
    }

    QTemporaryDir dir;
    ScopedEnv config{"KAVRIN_CONFIG_DIR", dir.path().toUtf8()};
    CHeadlessPaperApp app;
    std::unique_ptr<QWidget> mainWindow;
    TToolForm *form = nullptr;
};
