// The main window's window events: minimising hides the palettes and restoring shows them; the
// menu bar's menus set bMenuLoop, a pop-up does not.
#include "app/mainform/main_form.h"
#include "app/shell/product.h"
#include "core/profile/app_profile.h"
#include "document/paper/document_init.h"
#include "windows/dock/dock_float.h"
#include "windows/render_settings.h"
#include "windows/toolform/tool_form.h"

#include <QApplication>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct WindowEvents : ::testing::Test
{
    WindowEvents()
    {
        initialiseAppProfile();
        initialiseDocument();
        initialiseWindows();
        initialiseProductNames();
        resetRenderSettings();
        headlessMainForm() = CHeadlessMainForm{};
        form = std::make_unique<TMainForm>();
        form->show();
        form->initOnFirstActivate();
    }
    ~WindowEvents() override
    {
        form.reset();
        resetRenderSettings();
        headlessMainForm() = CHeadlessMainForm{};
    }
    std::unique_ptr<TMainForm> form;
};

TEST_F(WindowEvents, MinimiseHidesThePalettesAndRestoreShowsThem)
{
    TDockFloatManager &palettes = form->palettes();
    TDockFloatForm *pal = palettes.AddForm();
    ASSERT_TRUE(pal);
    pal->show();
    ASSERT_TRUE(pal->isVisible());
    form->setWindowState(Qt::WindowMinimized);
    QApplication::processEvents();
    EXPECT_TRUE(palettes.Minimized());
    EXPECT_FALSE(pal->isVisible());
    form->setWindowState(Qt::WindowNoState);
    QApplication::processEvents();
    EXPECT_FALSE(palettes.Minimized());
    EXPECT_TRUE(pal->isVisible());
}

TEST_F(WindowEvents, MenuBarSetsTheMenuLoopAPopupNot)
{
    ASSERT_FALSE(form->mainMenus().empty());
    QMenu *file = form->mainMenus().front();
    QMenu popup;
    popup.addAction(QStringLiteral("x"));
    popup.popup(QPoint(10, 10));
    EXPECT_FALSE(form->menuLoop());
    popup.hide();
    file->popup(QPoint(10, 10));
    EXPECT_TRUE(form->menuLoop());
    file->hide();
    EXPECT_FALSE(form->menuLoop());
}

} // namespace
