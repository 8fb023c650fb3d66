// The real main window under the offscreen platform, made fresh for a test with the process's
// state reset around it: the profile, the document's and the windows' objects, the product names
// and the render settings. Documents are windows of its frame over a white canvas.
#pragma once

#include "app/mainform/main_form.h"
#include "app/mainform/status_bar.h"
#include "app/shell/product.h"
#include "core/profile/app_profile.h"
#include "document/paper/document_init.h"
#include "document/paper/headless.h"
#include "document/paper/headless_app.h"
#include "document/paper/paper.h"
#include "windows/docwin/draw_window.h"
#include "windows/render_settings.h"
#include "windows/shell_host.h"

#include <gtest/gtest.h>

#include <memory>

struct MainFormRig : ::testing::Test
{
    MainFormRig()
    {
        initialiseAppProfile();
        initialiseDocument();
        initialiseWindows();
        initialiseProductNames();
        resetRenderSettings();
        headlessMainForm() = CHeadlessMainForm{};
    }
    ~MainFormRig() override
    {
        form.reset();
        resetRenderSettings();
        headlessMainForm() = CHeadlessMainForm{};
    }
    TMainForm &make()
    {
        form.reset();
        form = std::make_unique<TMainForm>();
        return *form;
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
    // The tool window that answers until the first activation makes the real one.
    CHeadlessToolForm &tool() { return headlessMainForm().tool; }
    CAppProfile &prof() { return *gAppProfile; }

    // The stroke and renderers a window paints with before the tool window exists.
    std::unique_ptr<CHeadlessPaperApp> app = std::make_unique<CHeadlessPaperApp>();
    std::unique_ptr<TMainForm> form;
};
