/*
 * Drives the number edit and the in-place editors with made-up key, wheel, mouse, clipboard and
 * focus events, then checks the text, the model and the application's handlers. The number tests
 * bind one model to both an edit and a label, so that input is followed from the edit into the
 * model and on to the label. The in-place tests borrow editors reached through global pointers: a
 * test gives one to its window, starts it with DoEnter, and the editor must be detached again
 * before that window is destroyed. The fixture for them installs counting application handlers
 * beforehand, so that a test can tell whether they are back in place once an edit has ended.
 */
#include "ui/fields/edit_boxes.h"

#include "ui/base/popup_menu.h"

#include "platform/desktop/messages.h"
#include "ui/fields/label_fields.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// Delivers one vertical wheel turn straight to w and returns after it was handled. Qt counts a
// full notch of a common mouse wheel as 120, so 60 is half a notch and -240 is two notches down.
void wheel(QWidget *w, int delta, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    const QPointF p(5, 5);
    QWheelEvent ev(p, w->mapToGlobal(p), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &ev);
}

} // namespace

class FieldsNumEdit : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        model.SetValues(nullptr, 50, 0, 100);
        model.setValueDefault(30);
        edit = new TNumEdit(&window);
        edit->setAssociate(&model);
        label = new TNumLabel(&window);
        label->setAssociate(&model);
        window.show();
    }

    // Members are destroyed in reverse order: the window goes first and deletes the edit and the
    // label while the model they are bound to still exists. Keep the model declared above the
    // window.
    TNumMngr model;
    QWidget window;
    TNumEdit *edit = nullptr;
    TNumLabel *label = nullptr;
};

TEST_F(FieldsNumEdit, WheelAndArrowsStep)
{
    EXPECT_EQ(edit->text(), "50");
    wheel(edit, 120);
    EXPECT_EQ(model.Value(), 51);
    // Shift makes the step ten instead of one: 51 becomes 61.
    wheel(edit, 120, Qt::ShiftModifier);
    EXPECT_EQ(model.Value(), 61);
    wheel(edit, 60);
    EXPECT_EQ(model.Value(), 61); // half a notch: no step yet
    // The halves are added up across events, 60 + 60 = 120, so the value now moves by one step.
    wheel(edit, 60);
    EXPECT_EQ(model.Value(), 62);
    wheel(edit, -240);
    EXPECT_EQ(model.Value(), 60);
    // A Shift step from here would reach 105, so the result also shows that stepping stops at the
    // maximum.
    model.setValue(95);
    QTest::keyClick(edit, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(model.Value(), 100);
    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_EQ(model.Value(), 99);
    EXPECT_EQ(edit->text(), "99");
    EXPECT_EQ(label->Caption(), "99");
}

// Typed text goes to the model live. While more typing can still bring it into the range the
// edit keeps it, and leaving rewrites it as the value taken; a number past the end typing cannot
// come back from is shown as the value taken at once: "150" in 0..100 showed 150 while 100 was
// previewed and applied.
TEST_F(FieldsNumEdit, TypingFollowsLiveAndShowsWhatIsTaken)
{
    struct Case
    {
        const char *typed;
        float min, max;
        const char *shown;    // while the edit has the focus
        float value;          // the model's, as typed
        const char *leftWith; // after the focus went
    };
    const Case cases[] = {
        {"42", 0, 100, "42", 42, "42"},
        {"150", 0, 100, "100", 100, "100"},
        {"1000", 0, 100, "100", 100, "100"},
        {"5", 20, 100, "5", 20, "20"},     // on the way to 50
        {"-5", -20, 100, "-5", -5, "-5"},  // on the way to -50: kept, and taken
        {"-50", -20, 100, "-20", -20, "-20"},
        {"-5", -100, -20, "-5", -20, "-20"}, // on the way to -50
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        model.SetValues(nullptr, 50, c.min, c.max);
        edit->setFocus();
        // With all selected, the first key replaces the old text. For "150" in 0..100 the edit
        // passes through 1 and 15, both in range, before 150 is turned into 100; for "5" in
        // 20..100 it keeps 5 while the model already holds 20.
        edit->selectAll();
        QTest::keyClicks(edit, c.typed);
        EXPECT_EQ(edit->text(), c.shown);
        EXPECT_EQ(model.Value(), c.value);
        EXPECT_EQ(label->Caption(), QString::number(c.value));
        // Sent straight to the edit, the event runs its leaving code without the focus having to
        // move to another widget.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(edit, &out);
        EXPECT_EQ(edit->text(), c.leftWith);
    }
}

TEST_F(FieldsNumEdit, KeystrokeFilter)
{
    edit->setText("1");
    // Moves the cursor to the end without selecting, so the keys are added after the 1 instead of
    // replacing it.
    edit->end(false);
    QTest::keyClicks(edit, "a.5.x");
    EXPECT_EQ(edit->text(), "1.5"); // the letters and the second separator refused
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), "1.");
    QTest::keyClicks(edit, "-");
    EXPECT_EQ(edit->text(), "1."); // unsigned model: no minus
    model.setValueMin(-10);        // refreshes the text from the value typed so far
    EXPECT_EQ(edit->text(), "1");
    QTest::keyClicks(edit, "-");
    EXPECT_EQ(edit->text(), "1-"); // a minus anywhere; only a leading one counts
    EXPECT_EQ(model.Value(), 1);
}

TEST_F(FieldsNumEdit, ClipboardCommits)
{
    QApplication::clipboard()->setText("42");
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(model.Value(), 42);
    EXPECT_EQ(edit->text(), "42");
    EXPECT_EQ(label->Caption(), "42");
    // Only the 4 is cut, which would leave a 2 in the edit; the model nevertheless goes to the
    // default of 30 given in SetUp.
    edit->setSelection(0, 1);
    QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(model.Value(), 30); // any cut: the default
    EXPECT_EQ(edit->text(), "30");
}

TEST_F(FieldsNumEdit, ContextMenuPasteCommits)
{
    QApplication::clipboard()->setText("17");
    // Stands in for showing the menu, which would wait for a person: it finds the paste entry by
    // object name, not by its caption, and triggers it. The runner installed before is put back
    // right after the event.
    const TPopupMenuRunner previous = installPopupMenuRunner([](QMenu &menu, QPoint) -> QAction * {
        for (QAction *a : menu.actions())
            if (a->objectName() == u"edit-paste") {
                a->trigger();
                return a;
            }
        return nullptr;
    });
    edit->selectAll();
    QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(5, 5), edit->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(edit, &ev);
    installPopupMenuRunner(previous);
    EXPECT_EQ(model.Value(), 17);
    EXPECT_EQ(label->Caption(), "17");
}

TEST_F(FieldsNumEdit, TypedNumbersBeyondSingle)
{
    // A minimum below zero is needed for the minus to be accepted at all; with the fixture's
    // 0..100 the edit refuses that key.
    model.setValueMin(-10);
    edit->setMaxLength(0);
    // 39 nines are nearly 1e39, more than a float can hold (about 3.4e38).
    const QString digits(39, u'9');
    edit->selectAll();
    QTest::keyClicks(edit, digits);
    EXPECT_EQ(model.Value(), 100);
    edit->selectAll();
    QTest::keyClicks(edit, u'-' + digits);
    EXPECT_EQ(model.Value(), -10); // the minimum, not the maximum
    EXPECT_EQ(label->Caption(), "-10");
}

TEST_F(FieldsNumEdit, UnboundShowsZeroAndIgnoresInput)
{
    int changes = 0;
    // Hooked up before the model is taken away, so the final count of 1 also shows that rewriting
    // the text to 0, the wheel and the Up key do not fire it; only the typed 7 does.
    edit->OnChange = [&](QObject *) { ++changes; };
    edit->setAssociate(nullptr);
    EXPECT_EQ(edit->text(), "0");
    // The label is still bound; only the edit has left the model.
    EXPECT_EQ(model.AssociateCount(), 1);
    wheel(edit, 120);
    QTest::keyClick(edit, Qt::Key_Up);
    edit->selectAll();
    QTest::keyClicks(edit, "7");
    EXPECT_EQ(edit->text(), "7");
    EXPECT_EQ(changes, 1); // OnChange still fires
    EXPECT_EQ(model.Value(), 50);
    EXPECT_EQ(label->Caption(), "50");
}

// ---- in-place editing

class FieldsInPlace : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The counters must be in place before an edit starts, as they are the handlers it has to
        // give back when it ends.
        previousMessage = setApplicationOnMessage([this](TMsg &, bool &) { ++outerMessages; });
        previousShortCut = setApplicationOnShortCut([this](TMsg &, bool &) { ++outerShortCuts; });
        previousDeactivate =
            setApplicationOnDeactivate([this](QObject *) { ++outerDeactivations; });
        window.setGeometry(100, 100, 300, 200);
        button = new QPushButton("go", &window);
        button->setGeometry(200, 10, 80, 30);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        auto *save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), &window);
        // With this context the shortcut would fire wherever the focus is in the application, the
        // editor included, unless the edit stops it.
        save->setContext(Qt::ApplicationShortcut);
        QObject::connect(save, &QShortcut::activated, [this] { ++saves; });
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        editor = gCaptureEdit;
        ASSERT_NE(editor, nullptr);
        editor->OnExit = [this](QObject *) { ++exits; };
    }
    void TearDown() override
    {
        // An edit left running by a failed test is ended first, while the fixture's handlers are
        // still the ones to return to; the handlers from before the test follow below.
        if (editor->Editing())
            editor->DoExit();
        // The callback captures this fixture, which the editor outlives.
        editor->OnExit = {};
        editor->hide();
        // A window deletes its children, so the shared editor must be detached before the window
        // member is destroyed.
        editor->setParent(nullptr);
        setApplicationOnMessage(previousMessage);
        setApplicationOnShortCut(previousShortCut);
        setApplicationOnDeactivate(previousDeactivate);
    }
    void start()
    {
        editor->setParent(&window);
        editor->setGeometry(10, 10, 80, 20);
        // Changing the parent hides a widget, so it is shown after that and before it takes the
        // focus.
        editor->show();
        editor->setFocus();
        editor->DoEnter();
        ASSERT_TRUE(editor->Editing());
    }
    // Calls whatever handlers are installed now and checks that each of the fixture's counters
    // rises by exactly one. The call itself raises the counts, so a test that checks a count must
    // do so before calling this.
    bool handlersRestored()
    {
        const int m = outerMessages, s = outerShortCuts, d = outerDeactivations;
        TMsg msg;
        bool handled = false;
        applicationOnMessage()(msg, handled);
        applicationOnShortCut()(msg, handled);
        applicationOnDeactivate()(nullptr);
        return outerMessages == m + 1 && outerShortCuts == s + 1 && outerDeactivations == d + 1;
    }

    TMessageEvent previousMessage;
    TShortCutEvent previousShortCut;
    TNotifyEvent previousDeactivate;
    int outerMessages = 0, outerShortCuts = 0, outerDeactivations = 0;
    QWidget window;
    QPushButton *button = nullptr;
    TCaptureEdit *editor = nullptr;
    int clicks = 0, saves = 0, exits = 0;
};

TEST_F(FieldsInPlace, KeysEndTheEditWithTheirResults)
{
    struct Case
    {
        Qt::Key key;
        int result;
    } cases[] = {{Qt::Key_Escape, kavrin::mrCancel},
                 {Qt::Key_Return, kavrin::mrOk},
                 {Qt::Key_Tab, kavrin::mrOk},
                 {Qt::Key_Space, kavrin::mrOk}};
    for (const Case &c : cases) {
        start();
        QTest::keyClick(editor, c.key);
        EXPECT_FALSE(editor->Editing()) << c.key;
        EXPECT_EQ(editor->EditResult(), c.result) << c.key;
        EXPECT_TRUE(handlersRestored()) << c.key;
    }
    // One OnExit for each of the four edits, none doubled.
    EXPECT_EQ(exits, 4);
}

TEST_F(FieldsInPlace, ShortcutsAndOutsideClicksAreSwallowed)
{
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(saves, 1); // the shortcut works outside an edit
    start();
    QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(editor->Editing());
    QTest::mouseClick(editor, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5)); // inside: edits on
    EXPECT_TRUE(editor->Editing());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(editor->Editing());
    EXPECT_EQ(editor->EditResult(), kavrin::mrOk);
    EXPECT_EQ(clicks, 0); // the click ended the edit and went no further
    EXPECT_TRUE(handlersRestored());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

TEST_F(FieldsInPlace, HoverShowsTheTextCursor)
{
    start();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), editor->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(editor, &enter);
    EXPECT_EQ(editor->cursor().shape(), Qt::IBeamCursor);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(editor, &leave);
    EXPECT_EQ(editor->cursor().shape(), Qt::ArrowCursor);
}

// A second DoEnter during an edit must not save the editor's own handlers as the ones to restore,
// or Escape would put those back instead of the fixture's.
TEST_F(FieldsInPlace, SecondEnterKeepsTheSavedHandlers)
{
    start();
    editor->DoEnter();
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_FALSE(editor->Editing());
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(handlersRestored());
}

TEST_F(FieldsInPlace, DeactivationEndsWithOk)
{
    start();
    // Sent to the application object, so no other program has to take the focus.
    QEvent deactivate(QEvent::ApplicationDeactivate);
    QApplication::sendEvent(qApp, &deactivate);
    EXPECT_FALSE(editor->Editing());
    EXPECT_EQ(editor->EditResult(), kavrin::mrOk);
    EXPECT_EQ(outerDeactivations, 1); // the restored handler hears of it too
    EXPECT_TRUE(handlersRestored());
}

TEST_F(FieldsInPlace, NumberEditorClearsItsResultAndPassesAfterIt)
{
    TCaptureNumEdit *num = gCaptureNumEdit;
    ASSERT_NE(num, nullptr);
    num->setParent(&window);
    num->setGeometry(10, 40, 80, 20);
    num->show();
    num->DoEnter();
    QTest::keyClick(num, Qt::Key_Escape);
    EXPECT_EQ(num->EditResult(), kavrin::mrCancel);
    num->DoEnter();
    // Starting again clears the mrCancel left by the Escape, so an old result is not taken for
    // that of the new edit.
    EXPECT_EQ(num->EditResult(), 0);
    num->DoExit();
    num->hide();
    // The fixture detaches only its own editor, so this one is taken out of the window here.
    num->setParent(nullptr);
    EXPECT_TRUE(handlersRestored());
}
