// The tool window's keys under the shortcut manager's default table, with ToolFindNext on: a
// letter shared by several details of one button steps through them in the table's order.
#include "app/shortcuts/shortcut_manager.h"
#include "windows/docwin/docwin_fixture.h"

#include "document/paper/headless_app.h"
#include "paint/brush/paint_param.h"
#include "ui/fields/num_mngr.h"
#include "windows/dock/dock_float.h"
#include "windows/toolform/tool_form.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

using D = TToolDetail;

// The main window as far as the tool window asks it about keys: the default shortcut table.
class CShortcutMainForm : public CHeadlessMainForm
{
  public:
    CShortcutMainForm() { shortcuts.initShortCutAll(); }
    bool getCommandFromKey(uint32_t vkey, bool shift, int32_t &command, bool alt,
                           bool ctrl) const override
    {
        uint16_t c = 0;
        if (vkey > 0xFFFF || !shortcuts.getCommandFromKey(uint16_t(vkey), shift, ctrl, alt, c))
            return false;
        command = c;
        return true;
    }
    uint32_t getKeyByToolDetail(TToolDetail detail) const override
    {
        return shortcuts.getKeyByToolDetail(detail);
    }
    TToolDetail getNextTool(TToolKind kind, TToolDetail detail) const override
    {
        return shortcuts.getNextTool(kind, detail);
    }

    CShortCutMngr shortcuts;
};

struct ToolFormShortcuts : DocWinFixture
{
    ToolFormShortcuts()
    {
        previous = installMainForm(&shell);
        prof().ToolFindNext = true;
        form = std::make_unique<TToolForm>(owner, palettes);
        shell.setToolForm(form.get(), form->Stroke());
        form->SetPlayMode(false);
        // As after the shortcut file is read.
        form->setLastTools();
        form->setNextDetails();
        w = makeWindow();
        form->SetWindow(w.get());
        form->changeToolDetail(D::tdPencil5);
    }
    ~ToolFormShortcuts() override
    {
        form->SetWindow(nullptr);
        w.reset();
        shell.setToolForm(nullptr, nullptr);
        form.reset();
        installMainForm(previous);
    }

    // The detail after pressing vk alone; a key the tool window passes on fails the test.
    D press(uint32_t vk)
    {
        EXPECT_TRUE(form->ProcessKey(vk, Qt::NoModifier)) << char(vk);
        return form->ToolMode();
    }

    CHeadlessPaperApp app;
    CShortcutMainForm shell;
    IMainForm *previous = nullptr;
    QWidget owner;
    TDockFloatManager palettes{&owner};
    std::unique_ptr<TToolForm> form;
    std::unique_ptr<TDrawWindow> w;
};

TEST_F(ToolFormShortcuts, ARepeatedLetterCyclesItsButtonsDetails)
{
    struct Case
    {
        char key;
        D start; // chosen through the button first
        std::vector<D> presses;
    };
    const Case cases[] = {
        {'A', D::tdPencil5, {D::tdPencil4, D::tdPencil1, D::tdPencil5, D::tdPencil4}},
        {'S', D::tdEraser5, {D::tdSeedEraser, D::tdEraser4, D::tdEraser1, D::tdEraser5}},
        {'W', D::tdMagicWand, {D::tdMagicWand, D::tdMagicWand}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::string(1, c.key));
        form->changeToolDetail(c.start);
        for (D expected : c.presses)
            EXPECT_EQ(press(uint32_t(c.key)), expected);
    }
}

TEST_F(ToolFormShortcuts, ALetterFromAnotherButtonReturnsToItsLastDetail)
{
    EXPECT_EQ(press('A'), D::tdPencil4);
    form->changeToolDetail(D::tdEraser5);
    EXPECT_EQ(press('S'), D::tdSeedEraser);
    // Coming back, a letter picks up where it was left and does not step.
    EXPECT_EQ(press('A'), D::tdPencil4);
    EXPECT_EQ(press('S'), D::tdSeedEraser);
}

TEST_F(ToolFormShortcuts, DigitsSetTheToolOpacity)
{
    EXPECT_TRUE(form->ProcessKey('2', Qt::NoModifier));
    EXPECT_EQ(form->NumToolDens->Value(), 20);
    EXPECT_FLOAT_EQ(form->AliasParam()->Density(), 0.2f);
    EXPECT_TRUE(form->ProcessKey('0', Qt::NoModifier));
    EXPECT_EQ(form->NumToolDens->Value(), 100);
    // Alt with a digit is never the tool window's.
    EXPECT_FALSE(form->ProcessKey('2', Qt::AltModifier));
    EXPECT_EQ(form->NumToolDens->Value(), 100);
}

} // namespace
