// Key routing: which presses go on to the shortcuts, the document's accelerators and the tool
// window; which windows are the main window's own; and the key messages the application hook
// hands the main window (key data, releases, system keys, Alt before the menu mnemonics).
#include "app/mainform/key_tablet_rules.h"
#include "platform/desktop/keys.h"
#include "support/held_input.h"
#include "ui/base/app_hooks.h"
#include "ui/fields/edit_boxes.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The defaults describe a first press with no Ctrl, no stroke under way and a focus of no special
// class, so a row spells out only what it changes. press(VK_TAB, false, true, F::PageControl,
// true, true) is a repeated Ctrl+Tab on a palette's tab control.
SKeyPress press(int32_t vk, bool inMain, bool inPalette, eFocusClass focus = eFocusClass::Other,
                bool repeat = false, bool ctrl = false, bool stroking = false)
{
    SKeyPress k;
    k.vk = vk;
    k.inMain = inMain;
    k.inPalette = inPalette;
    k.focus = focus;
    k.repeat = repeat;
    k.ctrl = ctrl;
    k.stroking = stroking;
    return k;
}

TEST(KeyRouting, WhichPressesReachTheRouting)
{
    using F = eFocusClass;
    // One press with the answer expected from each of the two routing rules.
    struct Case
    {
        const char *what;
        SKeyPress key;
        // down is the verdict for an ordinary key message, sys the one for a system key message.
        bool down, sys;
    };
    // The two answers part only inside a palette: its edit and memo fields, and a tab control on
    // the first Ctrl+Tab, hold back the ordinary press while the system one still passes. A
    // stroke, or a window that is neither main nor palette, stops both. The rows come in near
    // pairs, so that one changed flag accounts for each changed answer.
    const Case cases[] = {
        {"'A' on the document", press('A', true, false), true, true},
        {"'A' in a palette's field", press('A', false, true, F::Edit), false, true},
        {"its repeats too", press('A', false, true, F::Edit, true), false, true},
        {"a held Delete in a palette's field", press(VK_DELETE, false, true, F::Edit, true),
         false, true},
        {"a key in a palette's memo", press('A', false, true, F::Memo), false, true},
        {"a key on a palette's button", press('A', false, true), true, true},
        {"anything during a stroke", press('A', true, false, F::Other, false, false, true), false,
         false},
        {"Delete in a dialog", press(VK_DELETE, false, false), false, false},
        {"Alt+F4 in a dialog", press(VK_F1 + 3, false, false), false, false},
        {"Ctrl+Tab on a tab control", press(VK_TAB, false, true, F::PageControl, false, true),
         false, true},
        {"a repeated Ctrl+Tab there", press(VK_TAB, false, true, F::PageControl, true, true),
         true, true},
        {"Tab on a tab control", press(VK_TAB, false, true, F::PageControl), true, true},
        {"Ctrl+Tab on the document", press(VK_TAB, true, false, F::Other, false, true), true,
         true},
    };
    for (const Case &c : cases) {
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch; the row's text
        // tells which one failed.
        EXPECT_EQ(keyDownReachesRouting(c.key), c.down) << c.what;
        EXPECT_EQ(sysKeyDownReachesRouting(c.key), c.sys) << c.what;
    }
}

TEST(KeyRouting, MainWindowTargetsAndFocusClasses)
{
    // Declared first, it is destroyed last, and it owns the area, the sub-windows and both
    // documents through Qt's parent links; hence the plain new without delete.
    QMainWindow main;
    auto *area = new QMdiArea(&main);
    main.setCentralWidget(area);
    auto *doc = new QWidget;
    QMdiSubWindow *sub = area->addSubWindow(doc);
    auto *docChild = new QWidget(doc);
    auto *otherDoc = new QWidget;
    area->addSubWindow(otherDoc);
    // Neither has a parent, so no parent chain leads from them to the main window.
    QWidget palette, dialog;
    auto *bar = main.menuBar();

    // doc is named as the active document together with its sub-window; otherDoc sits in the same
    // area but appears nowhere in the parts.
    const SMainWindowParts parts{doc, sub, &main, area, area->viewport()};
    EXPECT_TRUE(isMainWindowTarget(parts, doc));
    EXPECT_TRUE(isMainWindowTarget(parts, docChild));
    EXPECT_TRUE(isMainWindowTarget(parts, sub));
    EXPECT_TRUE(isMainWindowTarget(parts, &main));
    EXPECT_TRUE(isMainWindowTarget(parts, area));
    EXPECT_TRUE(isMainWindowTarget(parts, area->viewport()));
    EXPECT_FALSE(isMainWindowTarget(parts, otherDoc)) << "only the active document";
    // The menu bar is a child of the main window and still no target, so descending from the main
    // window is not enough. docChild does count, through the active document.
    EXPECT_FALSE(isMainWindowTarget(parts, bar));
    EXPECT_FALSE(isMainWindowTarget(parts, &palette));
    EXPECT_FALSE(isMainWindowTarget(parts, &dialog));
    EXPECT_FALSE(isMainWindowTarget(parts, nullptr));
    EXPECT_FALSE(isMainWindowTarget(SMainWindowParts{}, doc)) << "no document: no target";

    QLineEdit line;
    QSpinBox spin;
    TNumEdit num;
    QPlainTextEdit plain;
    QTabBar tabs;
    QTabWidget pages;
    EXPECT_EQ(focusClassOf(&line), eFocusClass::Edit);
    // The spin box itself is passed here, not the line edit inside it, and must be classed as a
    // field too.
    EXPECT_EQ(focusClassOf(&spin), eFocusClass::Edit);
    EXPECT_EQ(focusClassOf(&num), eFocusClass::Edit);
    EXPECT_EQ(focusClassOf(&plain), eFocusClass::Memo);
    EXPECT_EQ(focusClassOf(&tabs), eFocusClass::PageControl);
    EXPECT_EQ(focusClassOf(&pages), eFocusClass::PageControl);
    EXPECT_EQ(focusClassOf(&dialog), eFocusClass::Other);
    // No focus widget at all is a valid input and falls into the same class as a plain widget.
    EXPECT_EQ(focusClassOf(nullptr), eFocusClass::Other);
}

// Records every key message the application hook hands on; handles those handle() says.
struct HookRecorder : ::testing::Test
{
    // The fields are copied out because the message is only lent to the hook for the length of the
    // call.
    struct Seen
    {
        uint32_t message;
        int32_t vk;
        intptr_t data;
    };
    HookRecorder()
    {
        // The lambda holds this, so the hook must be put back before the fixture's members go; the
        // destructor's body does that, as it runs ahead of their destruction.
        previous = setApplicationOnMessage([this](TMsg &m, bool &handled) {
            // Other messages pass unrecorded and with handled untouched, so the tests can count on
            // key messages alone.
            if (m.message >= WM_KEYDOWN && m.message <= WM_SYSKEYUP) {
                seen.push_back({m.message, m.wParam, m.lParam});
                // The message is recorded before handle is asked, so handled presses are counted
                // as well. An empty handle gives false, and Qt carries on with the key.
                handled = handle && handle(m);
            }
        });
    }
    ~HookRecorder() override
    {
        setApplicationOnMessage(previous);
        // A key click with Alt leaves Qt answering Alt as held.
        releaseHeldInput();
    }

    TMessageEvent previous;
    std::vector<Seen> seen;
    // Empty means that no key is handled.
    std::function<bool(const TMsg &)> handle;
};

using KeyRoutingHook = HookRecorder;

TEST_F(KeyRoutingHook, KeyMessagesCarryRepeatAndReleaseBits)
{
    QLineEdit edit;
    edit.show();
    // Key focus needs an active window, and the test does not wait for the platform to provide
    // one.
    QApplication::setActiveWindow(&edit);
    edit.setFocus();
    QTest::keyPress(&edit, Qt::Key_A);
    {
        // The auto-repeat flag is the constructor's last argument, so the event is built by hand
        // and sent between the press and the release.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), true);
        QApplication::sendEvent(&edit, &repeat);
    }
    QTest::keyRelease(&edit, Qt::Key_A);
    QTest::keyClick(&edit, Qt::Key_F10);
    // Stops the test before the fixed indexes below could run past the end: press, repeat, release
    // and at least one message for F10.
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen[0].message, WM_KEYDOWN);
    EXPECT_EQ(seen[0].vk, 'A');
    EXPECT_EQ(seen[0].data, 0);
    EXPECT_EQ(seen[1].message, WM_KEYDOWN);
    EXPECT_EQ(seen[1].data, kKeyDataPrevious) << "an auto-repeat has bit 30";
    EXPECT_EQ(seen[2].message, WM_KEYUP);
    // A release carries both bits, since the key was down before it: the value is the repeat's
    // plus the released bit.
    EXPECT_EQ(seen[2].data, kKeyDataPrevious | kKeyDataReleased);
    bool f10 = false;
    // F10 is searched for from index 3 on, after the three messages of 'A', so its exact place
    // among the later ones does not matter. VK_F1 + 9 is F10.
    for (size_t i = 3; i < seen.size(); ++i)
        f10 = f10 || (seen[i].message == WM_SYSKEYDOWN && seen[i].vk == VK_F1 + 9);
    EXPECT_TRUE(f10) << "F10 is a system key";
    EXPECT_EQ(edit.text(), QStringLiteral("aa")) << "unhandled keys go on to the field";
}

TEST_F(KeyRoutingHook, AltKeysAreOfferedOnceBeforeTheMenuMnemonics)
{
    QMainWindow main;
    // Keeps the menu bar inside the window, where Qt itself resolves the mnemonics, instead of
    // handing it to the desktop.
    main.menuBar()->setNativeMenuBar(false);
    QMenu *file = main.menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    file->addAction(QStringLiteral("開く(&O)"));
    auto *edit = new QLineEdit;
    main.setCentralWidget(edit);
    main.show();
    QApplication::setActiveWindow(&main);
    edit->setFocus();
    // Qt matches mnemonics only for the active window; without this wait the second half could
    // fail for lack of activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));

    // Handled: neither the mnemonic nor the field sees it.
    handle = [](const TMsg &m) { return m.message == WM_SYSKEYDOWN && m.wParam == 'F'; };
    QTest::keyClick(edit, Qt::Key_F, Qt::AltModifier);
    // Qt can present one press twice, as a shortcut override and then as the key press, so the
    // count must be exactly one. Matching on 'F' leaves out the message of the Alt key itself.
    int offered = 0;
    for (const Seen &s : seen)
        offered += s.message == WM_SYSKEYDOWN && s.vk == 'F';
    EXPECT_EQ(offered, 1);
    EXPECT_FALSE(file->isVisible());
    EXPECT_TRUE(edit->text().isEmpty());

    // Not handled: Qt goes on and Alt+F opens "ファイル(&F)"; the press is not offered again.
    seen.clear();
    // With the record emptied as well, the count below covers this click alone; the first click's
    // entry would make it two.
    handle = nullptr;
    QTest::keyClick(edit, Qt::Key_F, Qt::AltModifier);
    offered = 0;
    for (const Seen &s : seen)
        offered += s.message == WM_SYSKEYDOWN && s.vk == 'F';
    EXPECT_EQ(offered, 1);
    EXPECT_TRUE(file->isVisible());
    // An open popup grabs keyboard and mouse, so it is closed before the window goes.
    file->hide();
}

} // namespace
