// The hooked modal loop on the real main window: a click into the document gives the dialog its
// canvas position and draws nothing; the loop ends by the dialog's result, its close or a quit;
// it does not nest and refuses other dialogs; the message slot and the tool window come back.
#include "main_form_fixture.h"

#include "document/events/event_manager.h"
#include "document/view/view_geometry.h"
#include "platform/desktop/messages.h"
#include "platform/desktop/window_message.h"
#include "support/surface_pixels.h"
#include "ui/base/app_hooks.h"
#include "windows/text/font_window.h"
#include "windows/toolform/dock_views.h"
#include "windows/toolform/tool_form.h"

#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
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

struct HookedModalForm : MainFormFixture
{
    HookedModalForm()
    {
        makeShown();
        doc = document({200, 160});
    }
    // Runs the dialog in the hooked loop with during() called once it shows.
    int run(QDialog &d, std::function<void()> during)
    {
        QTimer::singleShot(0, [&, during] {
            slotDuring = applicationOnMessage() ? 1 : 0;
            during();
        });
        return form->showModalWithHook(d);
    }

    uint32_t eventCount() const { return doc->paper->eventMngr().eventCnt; }

    TDrawWindow *doc = nullptr;
    int slotDuring = -1;
};

TEST_F(HookedModalForm, AClickInTheDocumentGivesTheCanvasPointAndDrawsNothing)
{
    ASSERT_TRUE(doc);
    doc->changeZoom(2, 1, false);
    doc->scrollViewBy(7, 5);
    form->m_lastStroke() = 12345;
    const uint32_t events = eventCount();
    PositionDialog dialog(form.get());
    bool toolDisabled = false, viewsDisabled = false, loopFlag = false, closed = true;
    sPos expected;
    const int r = run(dialog, [&] {
        toolDisabled = form->Tool() && !form->Tool()->isEnabled();
        viewsDisabled = true;
        for (int v : {TToolForm::vwLayer, TToolForm::vwMask, TToolForm::vwPenMtd})
            viewsDisabled = viewsDisabled && !form->Tool()->dockView(v)->isEnabled();
        loopFlag = form->InModalLoop();
        // The main window stays while the loop runs.
        closed = form->close();
        const QPoint at(40, 30);
        doc->convToCanvasPos(expected, sPos{at.x(), at.y()});
        QTest::mouseClick(documentWidget(), Qt::LeftButton, Qt::NoModifier, at);
        dialog.done(1);
    });
    EXPECT_EQ(r, 1);
    ASSERT_EQ(dialog.positions.size(), 1u);
    EXPECT_EQ(dialog.positions[0], expected);
    EXPECT_NE(expected, (sPos{40, 30})) << "zoomed and scrolled: not the client point";
    EXPECT_EQ(form->m_lastStroke(), 12345u) << "no stroke began or ended";
    EXPECT_FALSE(doc->isStrokingNow());
    EXPECT_EQ(eventCount(), events) << "nothing recorded";
    EXPECT_TRUE(toolDisabled);
    EXPECT_TRUE(viewsDisabled);
    EXPECT_FALSE(closed);
    EXPECT_TRUE(form->isVisible());
    for (int v : {TToolForm::vwLayer, TToolForm::vwMask, TToolForm::vwPenMtd})
        EXPECT_TRUE(form->Tool()->dockView(v)->isEnabled()) << v;
    EXPECT_TRUE(loopFlag);
    EXPECT_TRUE(form->Tool()->isEnabled());
    EXPECT_FALSE(form->InModalLoop());
    EXPECT_EQ(slotDuring, 1);
}

// The click that places the text activates the main window, as a window manager does; the dialog
// takes the activation back, so typing goes on in its text box (the loop swallows the main
// window's keys).
TEST_F(HookedModalForm, AClickInTheDocumentGivesTheActivationBackToTheDialog)
{
    ASSERT_TRUE(doc);
    PositionDialog dialog(form.get());
    QWidget *active = nullptr;
    const int r = run(dialog, [&] {
        dialog.activateWindow();
        QTest::qWait(20);
        form->activateWindow();
        QTest::qWait(20);
        ASSERT_EQ(QApplication::activeWindow(), form.get());
        QTest::mouseClick(documentWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 30));
        QTest::qWait(50);
        active = QApplication::activeWindow();
        dialog.done(1);
    });
    EXPECT_EQ(r, 1);
    EXPECT_EQ(dialog.positions.size(), 1u);
    EXPECT_EQ(active, &dialog);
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
        // A quit outside the application's own loop keeps every later loop from running until
        // that loop has run once: the tests after this one need theirs.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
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

// The text box of the dialog edits as a text box does: Ctrl+A selects all, Ctrl+Z takes the
// typing back, Ctrl+Left moves by words; no Ctrl key reaches the main window's commands.
TEST_F(HookedModalForm, CtrlKeysEditTheDialogsTextAndRunNoCommand)
{
    PositionDialog dialog(form.get());
    auto *memo = new QPlainTextEdit(&dialog);
    bool commandRan = false;
    form->execShortCutAction = [&](uint32_t, bool, bool, bool) { return commandRan = true; };
    QString afterSelectAll, afterUndo;
    int cursorAfterWordLeft = -1;
    run(dialog, [&] {
        QApplication::setActiveWindow(&dialog);
        memo->setFocus();
        QTest::keyClicks(memo, QStringLiteral("one two"));
        QTest::keyClick(memo, Qt::Key_Left, Qt::ControlModifier);
        cursorAfterWordLeft = memo->textCursor().position();
        QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(memo, QStringLiteral("X"));
        afterSelectAll = memo->toPlainText();
        QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
        afterUndo = memo->toPlainText();
        QTest::keyClick(memo, Qt::Key_N, Qt::ControlModifier);
        dialog.reject();
    });
    EXPECT_EQ(cursorAfterWordLeft, 4);
    EXPECT_EQ(afterSelectAll, QStringLiteral("X"));
    EXPECT_EQ(afterUndo, QStringLiteral("one two"));
    EXPECT_FALSE(commandRan);
}

// A minimised main window takes the dialog with it on some platforms; restoring the main window
// brings the dialog back and the loop goes on.
TEST_F(HookedModalForm, RestoringTheMainWindowShowsTheDialogAgain)
{
    PositionDialog dialog(form.get());
    bool palettesHidden = false, back = false, loopRuns = false;
    const int r = run(dialog, [&] {
        form->setWindowState(Qt::WindowMinimized);
        QApplication::processEvents();
        palettesHidden = form->palettes().Minimized();
        dialog.hide();
        form->setWindowState(Qt::WindowNoState);
        QApplication::processEvents();
        back = dialog.isVisible();
        loopRuns = form->InModalLoop();
        dialog.done(1);
    });
    EXPECT_EQ(r, 1);
    EXPECT_TRUE(palettesHidden);
    EXPECT_TRUE(back);
    EXPECT_TRUE(loopRuns);
    EXPECT_FALSE(dialog.isVisible());
}

// The text tool's own window: the main window names it while the loop runs, and a click in the
// document moves its text there: to the canvas point under the pointer, also on a layer that was
// moved, where OK then lays the text.
TEST_F(HookedModalForm, TheTextWindowIsTheHookedWindowAndTakesTheClick)
{
    ASSERT_TRUE(doc);
    const int32_t idx = doc->paper->ActiveLayer();
    const sPos shift{-30, -20}; // the layer lies 30 px right and 20 px down of the canvas
    doc->paper->getLayerData(idx)->viewPos = shift;
    prof().fontFace = QStringLiteral("DejaVu Sans");
    prof().fontPoint = 20;
    prof().fontCharset = -1;
    prof().fontSpacing = prof().fontLeading = 0;
    prof().fontItalic = prof().fontBold = false;
    prof().fontPreview = true;
    std::unique_ptr<TFontWindow> text = TFontWindow::create(doc, form.get());
    ASSERT_TRUE(text);
    EXPECT_EQ(form->hookedFontWindow(), nullptr);
    const std::vector<uint32_t> before = surface_pixels::layerPixels(*doc->paper, idx);
    TFontWindow *during = nullptr;
    sPos expected;
    const int r = run(*text, [&] {
        during = form->hookedFontWindow();
        text->setDstPos({5, 5});
        text->memoText->setPlainText(QStringLiteral("Ab"));
        const sPos client = convToViewPos(*doc->paper, sPos{60, 50});
        const QPoint at(client.x, client.y);
        doc->convToCanvasPos(expected, client);
        QTest::mouseClick(documentWidget(), Qt::LeftButton, Qt::NoModifier, at);
        text->ButtonOK->click();
    });
    EXPECT_EQ(r, kavrin::mrOk);
    EXPECT_EQ(during, text.get());
    EXPECT_EQ(text->dstPosition(), expected);
    EXPECT_EQ(form->hookedFontWindow(), nullptr);
    // The text's pixels, in canvas coordinates, begin at the clicked point and rise above it
    // (the point is on the first line's base).
    const std::vector<uint32_t> after = surface_pixels::layerPixels(*doc->paper, idx);
    const auto &img = *doc->paper->getLayerData(idx)->imageTC;
    sRect drawn{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int32_t y = 0; y < img.height(); ++y)
        for (int32_t x = 0; x < img.width(); ++x)
            if (after[size_t(y * img.width() + x)] != before[size_t(y * img.width() + x)]) {
                drawn.x0 = std::min(drawn.x0, x - shift.x);
                drawn.y0 = std::min(drawn.y0, y - shift.y);
                drawn.x1 = std::max(drawn.x1, x - shift.x + 1);
            }
    ASSERT_LT(drawn.x0, drawn.x1) << "the text was laid";
    EXPECT_NEAR(drawn.x0, expected.x, 4);
    EXPECT_GE(drawn.y0, expected.y - 26);
    EXPECT_LE(drawn.y0, expected.y - 8);
}

} // namespace
