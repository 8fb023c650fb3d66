// The hooked modal loop on the real main window: a click into the document gives the dialog its
// canvas position and draws nothing; the loop ends by the dialog's result, its close or a quit;
// it does not nest and refuses other dialogs; the message slot and the tool window come back.
#include "app/mainform/main_form.h"
#include "app/shell/product.h"
#include "core/profile/app_profile.h"
#include "document/paper/document_init.h"
#include "document/paper/headless.h"
#include "document/paper/paper.h"
#include "platform/desktop/messages.h"
#include "platform/desktop/window_message.h"
#include "ui/base/app_hooks.h"
#include "windows/docwin/draw_window.h"
#include "windows/render_settings.h"
#include "windows/toolform/tool_form.h"

#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Answers the text position message by noting its point.
class PositionDialog : public QDialog
{
  public:
    using QDialog::QDialog;
    std::vector<sPos> positions;

  protected:
    bool event(QEvent *e) override
    {
        if (e->type() == TWindowMessageEvent::eventType()) {
            const TMessage &m = static_cast<TWindowMessageEvent *>(e)->message();
            if (m.msg == 0x1315)
                positions.push_back(
                    {int16_t(uint32_t(m.lParam) & 0xFFFF), int16_t(uint32_t(m.lParam) >> 16)});
            return true;
        }
        return QDialog::event(e);
    }
};

struct HookedModalForm : ::testing::Test
{
    HookedModalForm()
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
        doc = form->CreateMDIChild(QString());
        if (doc)
            setupHeadlessPaper(*doc->paper, {200, 160}, 0xFFFFFF, 1);
    }
    ~HookedModalForm() override
    {
        form.reset();
        resetRenderSettings();
        headlessMainForm() = CHeadlessMainForm{};
    }
    QWidget *documentWidget() const { return form->mdiArea().currentSubWindow()->widget(); }
    // Runs the dialog in the hooked loop with during() called once it shows.
    int run(QDialog &d, std::function<void()> during)
    {
        QTimer::singleShot(0, [&, during] {
            slotDuring = applicationOnMessage() ? 1 : 0;
            during();
        });
        return form->showModalWithHook(d);
    }

    std::unique_ptr<TMainForm> form;
    TDrawWindow *doc = nullptr;
    int slotDuring = -1;
};

TEST_F(HookedModalForm, AClickInTheDocumentGivesTheCanvasPointAndDrawsNothing)
{
    ASSERT_TRUE(doc);
    doc->changeZoom(2, 1, false);
    doc->scrollViewBy(7, 5);
    form->m_lastStroke() = 12345;
    PositionDialog dialog(form.get());
    bool toolDisabled = false, loopFlag = false;
    sPos expected;
    const int r = run(dialog, [&] {
        toolDisabled = form->Tool() && !form->Tool()->isEnabled();
        loopFlag = form->InModalLoop();
        const QPoint at(40, 30);
        doc->convToCanvasPosEx(expected, sPos{at.x(), at.y()});
        QTest::mouseClick(documentWidget(), Qt::LeftButton, Qt::NoModifier, at);
        dialog.done(1);
    });
    EXPECT_EQ(r, 1);
    ASSERT_EQ(dialog.positions.size(), 1u);
    EXPECT_EQ(dialog.positions[0], expected);
    EXPECT_NE(expected, (sPos{40, 30})) << "zoomed and scrolled: not the client point";
    EXPECT_EQ(form->m_lastStroke(), 12345u) << "no stroke began or ended";
    EXPECT_FALSE(doc->isStrokingNow());
    EXPECT_TRUE(toolDisabled);
    EXPECT_TRUE(loopFlag);
    EXPECT_TRUE(form->Tool()->isEnabled());
    EXPECT_FALSE(form->InModalLoop());
    EXPECT_EQ(slotDuring, 1);
}

TEST_F(HookedModalForm, EndsByCloseOrQuitAndNeverNests)
{
    const TMessageEvent &before = applicationOnMessage();
    const bool hadSlot = bool(before);
    {
        PositionDialog dialog(form.get());
        int nested = -1, modal = -1;
        const int r = run(dialog, [&] {
            PositionDialog inner(form.get());
            nested = form->showModalWithHook(inner);
            QDialog other(form.get());
            modal = form->doShowModal(other);
            dialog.close();
        });
        EXPECT_EQ(r, kavrin::mrCancel) << "the close box cancels";
        EXPECT_EQ(nested, kavrin::mrCancel);
        EXPECT_EQ(modal, kavrin::mrCancel);
    }
    {
        PositionDialog dialog(form.get());
        const int r = run(dialog, [] { QCoreApplication::exit(0); });
        EXPECT_EQ(r, kavrin::mrCancel) << "a quit ends the loop";
    }
    EXPECT_FALSE(form->InModalLoop());
    EXPECT_EQ(bool(applicationOnMessage()), hadSlot) << "the message handler is back";
    // The main window's handler again: a key reaches its routing.
    bool routed = false;
    form->execShortCutAction = [&](uint32_t, bool, bool, bool) { return routed = true; };
    QApplication::setActiveWindow(form.get());
    documentWidget()->setFocus();
    QTest::keyClick(documentWidget(), Qt::Key_A);
    EXPECT_TRUE(routed);
}

} // namespace
