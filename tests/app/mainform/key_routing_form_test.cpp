// Key routing on the real main window: presses from the document and the main window reach the
// shortcuts, presses in a palette's field and in a dialog do not.
#include "app/mainform/main_form.h"
#include "app/shell/product.h"
#include "app/shortcuts/shortcut_manager.h"
#include "core/profile/app_profile.h"
#include "platform/desktop/keys.h"
#include "document/paper/document_init.h"
#include "document/paper/headless.h"
#include "document/paper/paper.h"
#include "windows/docwin/draw_window.h"
#include "windows/render_settings.h"
#include "windows/toolform/tool_form.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct KeyRoutingForm : ::testing::Test
{
    KeyRoutingForm()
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
        TDrawWindow *w = form->CreateMDIChild(QString());
        if (w)
            setupHeadlessPaper(*w->paper, {64, 48}, 0xFFFFFF, 1);
        form->execShortCutAction = [this](uint32_t key, bool, bool, bool alt) {
            keys.push_back(alt ? -int32_t(key) : int32_t(key));
            return answer;
        };
    }
    ~KeyRoutingForm() override
    {
        form.reset();
        resetRenderSettings();
        headlessMainForm() = CHeadlessMainForm{};
    }
    QWidget *documentWidget() const
    {
        QMdiSubWindow *sub = form->mdiArea().currentSubWindow();
        return sub ? sub->widget() : nullptr;
    }
    static void focus(QWidget *w)
    {
        QApplication::setActiveWindow(w->window());
        w->setFocus();
    }

    std::unique_ptr<TMainForm> form;
    std::vector<int32_t> keys; // the keys the shortcuts were asked about (Alt ones negative)
    bool answer = true;
};

TEST_F(KeyRoutingForm, OnlyTheMainWindowsAndPalettesKeysReachTheShortcuts)
{
    QWidget *doc = documentWidget();
    ASSERT_TRUE(doc);
    ASSERT_TRUE(form->Tool());
    focus(doc);
    QTest::keyClick(doc, Qt::Key_A);
    EXPECT_EQ(keys, std::vector<int32_t>{'A'});

    // A palette's field keeps its letters, repeats too.
    auto *field = new QLineEdit(form->Tool());
    field->show();
    focus(field);
    keys.clear();
    QTest::keyClick(field, Qt::Key_A);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), true);
    QApplication::sendEvent(field, &repeat);
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(field->text(), QStringLiteral("aa"));

    // A dialog's keys reach no document: neither Delete nor Alt+F4.
    QDialog dialog;
    auto *button = new QPushButton(QStringLiteral("OK"), &dialog);
    dialog.show();
    focus(button);
    answer = false;
    QTest::keyClick(button, Qt::Key_Delete);
    QTest::keyClick(button, Qt::Key_F4, Qt::AltModifier);
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(dialog.isVisible());

    // With the shortcut setup running, an unused Alt key stops at the shortcuts.
    form->ShortCutMngr()->active = true;
    focus(doc);
    QTest::keyClick(doc, Qt::Key_F4, Qt::AltModifier);
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.back(), -(VK_F1 + 3)) << "asked of the shortcuts (after Alt itself)";
    EXPECT_TRUE(form->isVisible()) << "Alt+F4 went no further";
    form->ShortCutMngr()->active = false;
}

} // namespace
