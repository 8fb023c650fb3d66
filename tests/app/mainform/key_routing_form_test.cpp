// Key routing on the real main window, driven by QTest: a letter on the document selects its
// tool, in a palette's field it types; the document's own keys act once; nothing reaches the
// document during a stroke or from a dialog; a tab control keeps Ctrl+Tab; with the shortcut
// setup running Alt keys stop at the shortcuts; Alt alone leaves the focus where it is, Alt+F
// opens the file menu; every default shortcut with Alt reaches its command.
#include "main_form_fixture.h"

#include "app/actions/action_binding.h"
#include "app/actions/action_list.h"
#include "app/shortcuts/shortcut_manager.h"
#include "document/events/event_manager.h"
#include "document/paper/layer_manager.h"
#include "platform/desktop/keys.h"
#include "windows/toolform/tool_form.h"

#include <QTabBar>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <vector>

namespace {

struct KeyRoutingForm : MainFormFixture
{
    KeyRoutingForm()
    {
        prof().mainWinPos = {0, 0};
        prof().mainWinSize = {800, 600};
        // Closing is not held up by the tool window's new sets: a key that closes the program
        // shows as a closed window.
        prof().PresetSaveAsQuit = 2;
        makeShown();
        doc = document({200, 160});
    }
    static void focus(QWidget *w)
    {
        QApplication::setActiveWindow(w->window());
        w->setFocus();
    }
    TToolKind toolKind() const { return form->Tool()->FToolMode(); }
    // Recorded events: every edit records one.
    uint32_t eventCount() const { return doc->paper->eventMngr().eventCnt; }
    // A field of a palette window (the tool window's own).
    QLineEdit *paletteField()
    {
        auto *field = new QLineEdit(form->Tool());
        field->show();
        return field;
    }

    TDrawWindow *doc = nullptr;
};

TEST_F(KeyRoutingForm, ALetterSelectsItsToolOnTheDocumentAndTypesInAPaletteField)
{
    ASSERT_TRUE(doc && form->Tool());
    QWidget *w = documentWidget();
    form->Tool()->selectToolKind(TToolKind::tkEraser, false);
    focus(w);
    QTest::keyClick(w, Qt::Key_A);
    EXPECT_EQ(toolKind(), TToolKind::tkPencil);

    form->Tool()->selectToolKind(TToolKind::tkEraser, false);
    QLineEdit *field = paletteField();
    focus(field);
    QTest::keyClick(field, Qt::Key_A);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), true);
    QApplication::sendEvent(field, &repeat);
    EXPECT_EQ(field->text(), QStringLiteral("aa"));
    EXPECT_EQ(toolKind(), TToolKind::tkEraser) << "the field kept its letters, repeats too";

    // A held Delete in the field erases its text, not the document.
    const uint32_t before = eventCount();
    QTest::keyClick(field, Qt::Key_Delete);
    QKeyEvent held(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(field, &held);
    EXPECT_EQ(eventCount(), before);
}

// Ctrl++ on the document zooms in, whether "+" is typed with Shift (most keyboards), on a key of
// its own or on the keypad; Ctrl+- zooms out.
TEST_F(KeyRoutingForm, CtrlPlusAndCtrlMinusZoomTheDocument)
{
    ASSERT_TRUE(doc);
    QWidget *w = documentWidget();
    struct Case
    {
        const char *what;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        bool in;
    } cases[] = {
        {"Ctrl+Shift+= (+)", Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, true},
        {"Ctrl++", Qt::Key_Plus, Qt::ControlModifier, true},
        {"Ctrl+=", Qt::Key_Equal, Qt::ControlModifier, true},
        {"Ctrl+keypad +", Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, true},
        {"Ctrl+-", Qt::Key_Minus, Qt::ControlModifier, false},
    };
    for (const Case &c : cases) {
        const float zoom = doc->paper->GetZoomScale();
        focus(w);
        QTest::keyClick(w, c.key, c.mods);
        QCoreApplication::processEvents();
        if (c.in)
            EXPECT_GT(doc->paper->GetZoomScale(), zoom) << c.what;
        else
            EXPECT_LT(doc->paper->GetZoomScale(), zoom) << c.what;
    }
}

TEST_F(KeyRoutingForm, DeleteOnTheDocumentClearsOnceAndNothingDuringAStroke)
{
    ASSERT_TRUE(doc);
    QWidget *w = documentWidget();
    focus(w);
    const uint32_t before = eventCount();
    QTest::keyClick(w, Qt::Key_Delete);
    EXPECT_EQ(eventCount(), before + 1) << "one clear, not one per handler";

    // A stroke runs: neither a tool letter nor Delete acts.
    form->Tool()->selectToolKind(TToolKind::tkPencil, false);
    const QPoint at(30, 30);
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(doc->isStrokingNow());
    const uint32_t during = eventCount();
    QTest::keyClick(w, Qt::Key_E);
    QTest::keyClick(w, Qt::Key_Delete);
    EXPECT_EQ(toolKind(), TToolKind::tkPencil);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, at + QPoint(5, 0));
    EXPECT_FALSE(doc->isStrokingNow());
    EXPECT_EQ(eventCount(), during + 1) << "only the stroke";
}

TEST_F(KeyRoutingForm, ADialogsKeysReachNoDocument)
{
    ASSERT_TRUE(doc);
    std::vector<int32_t> asked;
    form->execShortCutAction = [&](uint32_t key, bool, bool, bool) {
        asked.push_back(int32_t(key));
        return false;
    };
    QDialog dialog;
    auto *button = new QPushButton(QStringLiteral("OK"), &dialog);
    dialog.show();
    focus(button);
    const uint32_t before = eventCount();
    QTest::keyClick(button, Qt::Key_Delete);
    QTest::keyClick(button, Qt::Key_F4, Qt::AltModifier);
    QCoreApplication::processEvents();
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(eventCount(), before);
    EXPECT_TRUE(form->isVisible()) << "Alt+F4 in a dialog does not close the program";
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(KeyRoutingForm, CtrlTabSwitchesAPaletteTab)
{
    auto *tabs = new QTabWidget(form->Tool());
    tabs->addTab(new QWidget, QStringLiteral("1"));
    tabs->addTab(new QWidget, QStringLiteral("2"));
    tabs->show();
    std::vector<int32_t> asked;
    form->execShortCutAction = [&](uint32_t key, bool, bool, bool) {
        if (key != VK_CONTROL)
            asked.push_back(int32_t(key));
        return false;
    };
    focus(tabs->tabBar());
    QTest::keyClick(tabs->tabBar(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(form->palettes().Minimized()) << "Tab would hide the palettes";
    // Tab alone there goes on to the tool window, which hides and shows the palettes.
    QTest::keyClick(tabs->tabBar(), Qt::Key_Tab);
    EXPECT_EQ(asked, std::vector<int32_t>{VK_TAB});
    EXPECT_TRUE(form->palettes().Minimized());
}

TEST_F(KeyRoutingForm, WithTheShortcutSetupRunningAltKeysReachNeitherWindow)
{
    ASSERT_TRUE(doc);
    form->ShortCutMngr()->active = true;
    focus(documentWidget());
    QTest::keyClick(documentWidget(), Qt::Key_F4, Qt::AltModifier);
    QTest::keyClick(documentWidget(), Qt::Key_F, Qt::AltModifier);
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->isVisible()) << "Alt+F4 never reached the document";
    EXPECT_FALSE(form->mainMenus().front()->isVisible()) << "nor Alt+F the menu bar";
    form->ShortCutMngr()->active = false;
    // The setup over, Alt+F4 on the document closes the program again.
    QTest::keyClick(documentWidget(), Qt::Key_F4, Qt::AltModifier);
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->isVisible());
    // Closing quit the application outside its loop: that loop runs once, so that the loops
    // of the tests after this one run too.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

TEST_F(KeyRoutingForm, AltAloneKeepsTheFocusAltFOpensTheFileMenu)
{
    QWidget *w = documentWidget();
    ASSERT_TRUE(w);
    focus(w);
    QTest::keyClick(w, Qt::Key_Alt);
    EXPECT_EQ(QApplication::focusWidget(), w);
    EXPECT_EQ(form->menuBar()->activeAction(), nullptr);

    QMenu *file = form->mainMenus().front();
    QTest::keyClick(w, Qt::Key_F, Qt::AltModifier);
    EXPECT_TRUE(file->isVisible());
    EXPECT_EQ(file->title(), QStringLiteral("ファイル(&F)"));
    file->hide();
}

// The Qt key and keypad flag that give a virtual key.
std::pair<Qt::Key, Qt::KeyboardModifiers> qtKeyOf(int32_t vk)
{
    const Qt::Key keys[] = {Qt::Key_Plus, Qt::Key_Minus, Qt::Key_BracketLeft, Qt::Key_BracketRight};
    for (const Qt::KeyboardModifiers pad : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::KeypadModifier)}) {
        if (vkFromQtKey(Qt::Key_A + (vk - 'A'), pad) == vk)
            return {Qt::Key(Qt::Key_A + (vk - 'A')), pad};
        for (const Qt::Key k : keys)
            if (vkFromQtKey(k, pad) == vk)
                return {k, pad};
    }
    return {Qt::Key_unknown, {}};
}

// Pressed on the document as a person presses it, each default shortcut with Alt reaches its
// command: a menu command its action, the others the document window or the tool window; none
// is left to the document's own key handling.
TEST_F(KeyRoutingForm, EveryDefaultShortcutWithAltReachesItsCommand)
{
    ASSERT_TRUE(doc && form->ShortCutMngr());
    CShortCutMngr &keys = *form->ShortCutMngr();
    keys.initShortCutAll();
    form->setShortCutKey();
    // Menu commands are recorded, not run: several open a dialog.
    std::vector<int> ran;
    form->execShortCutAction = [&](uint32_t key, bool shift, bool ctrl, bool alt) {
        TMainAction *a = actionForKey(form->actionList(), keys, key, shift, ctrl, alt);
        if (a)
            ran.push_back(a->Tag);
        return a != nullptr;
    };
    struct KeysToDocument : QObject
    {
        int presses = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::KeyPress &&
                vkFromQtKey(static_cast<QKeyEvent *>(e)->key(), {}) > VK_MENU)
                ++presses;
            return false;
        }
    } reached;
    QWidget *w = documentWidget();
    w->installEventFilter(&reached);
    TPaper &paper = *doc->paper;
    // Three layers, the middle one active: both layer selections have somewhere to go.
    ASSERT_TRUE(doc->createLayer(TLayerMode::LM_STD) && doc->createLayer(TLayerMode::LM_STD));
    int rows = 0;
    for (int i = 0; i < keys.count(); ++i) {
        const CShortCutObj &e = *keys.getObj(i);
        if (!e.FAlt)
            continue;
        ++rows;
        const auto [qtKey, pad] = qtKeyOf(e.FKey);
        ASSERT_NE(qtKey, Qt::Key_unknown) << e.FCommand;
        Qt::KeyboardModifiers mods = pad | Qt::AltModifier;
        mods.setFlag(Qt::ShiftModifier, e.FShift);
        mods.setFlag(Qt::ControlModifier, e.FCtrl);
        ran.clear();
        reached.presses = 0;
        paper.layerMngr().setCurIndex(1);
        const int layers = paper.getLayerCount(), active = paper.ActiveLayer();
        const float zoom = paper.GetZoomScale();
        focus(w);
        QTest::keyClick(w, qtKey, mods);
        QCoreApplication::processEvents();
        const QString what = QStringLiteral("command %1 key %2").arg(e.FCommand).arg(keys.getKeyString(i));
        EXPECT_EQ(reached.presses, 0) << qPrintable(what) << ": left to the document";
        switch (e.FCommand) {
        case 1280: // repeat the last filter: there is none, the key is used all the same
            EXPECT_TRUE(ran.empty()) << qPrintable(what);
            break;
        case 1328:
            EXPECT_GT(paper.GetZoomScale(), zoom) << qPrintable(what);
            break;
        case 1329:
            EXPECT_LT(paper.GetZoomScale(), zoom) << qPrintable(what);
            break;
        case 1362:
        case 1363:
            EXPECT_EQ(paper.getLayerCount(), layers) << qPrintable(what);
            EXPECT_NE(paper.ActiveLayer(), active) << qPrintable(what);
            break;
        case 1364:
            EXPECT_EQ(paper.getLayerCount(), layers + 1) << qPrintable(what);
            break;
        default:
            EXPECT_EQ(ran, std::vector<int>{e.FCommand}) << qPrintable(what);
            break;
        }
    }
    EXPECT_EQ(rows, 13);
    w->removeEventFilter(&reached);
}

} // namespace
