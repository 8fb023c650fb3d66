// The real main window under the offscreen platform: the libraries it needs initialised, the
// headless main window reset around each test, and document windows of the frame over white
// canvases on request. Shared by the main window's suites.
#pragma once

#include "app/mainform/main_form.h"
#include "app/shell/product.h"
#include "core/profile/app_profile.h"
#include "document/paper/document_init.h"
#include "document/paper/headless.h"
#include "document/paper/headless_app.h"
#include "document/paper/paper.h"
#include "support/held_input.h"
#include "windows/docwin/draw_window.h"
#include "windows/render_settings.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include <gtest/gtest.h>

#include <memory>

struct MainFormFixture : ::testing::Test
{
    MainFormFixture()
    {
        releaseHeldInput();
        initialiseAppProfile();
        initialiseDocument();
        initialiseWindows();
        initialiseProductNames();
        resetRenderSettings();
        headlessMainForm() = CHeadlessMainForm{};
    }
    ~MainFormFixture() override
    {
        form.reset();
        resetRenderSettings();
        headlessMainForm() = CHeadlessMainForm{};
        releaseHeldInput();
    }
    // A new main window in place of the last one (FormCreate only: not shown, no tool window).
    TMainForm &make()
    {
        form.reset();
        form = std::make_unique<TMainForm>();
        return *form;
    }
    // A main window shown and through its first activation (tool window, palettes, renderers).
    TMainForm &makeShown()
    {
        TMainForm &f = make();
        f.show();
        f.initOnFirstActivate();
        return f;
    }
    // A document window of the frame over a white canvas.
    TDrawWindow *document(sSize canvas = {64, 48})
    {
        TDrawWindow *w = form->CreateMDIChild(QString());
        EXPECT_TRUE(w);
        if (w) {
            EXPECT_TRUE(setupHeadlessPaper(*w->paper, canvas, 0xFFFFFF, 1));
        }
        return w;
    }
    // The active document's widget (nullptr without one).
    QWidget *documentWidget() const
    {
        QMdiSubWindow *sub = form->mdiArea().currentSubWindow();
        return sub ? sub->widget() : nullptr;
    }
    CHeadlessToolForm &tool() { return headlessMainForm().tool; }
    CAppProfile &prof() { return *gAppProfile; }

    // The document's application objects (stroke, renderers) a window without the tool window
    // paints with.
    std::unique_ptr<CHeadlessPaperApp> app = std::make_unique<CHeadlessPaperApp>();
    std::unique_ptr<TMainForm> form;
};
