// The shortcut table's keys bound to the main window's actions, with the real shortcut manager:
// captions and shortcut words, secondary keys, the keys that may not act, and the key that runs
// an action; then the same on the real main window.
#include "app/actions/action_binding.h"
#include "app/actions/action_gates.h"
#include "app/actions/action_list.h"
#include "app/actions/action_table.h"
#include "app/mainform/main_form.h"
#include "app/shell/product.h"
#include "app/shortcuts/shortcut_manager.h"
#include "app/shortcuts/shortcut_table.h"
#include "core/profile/app_profile.h"
#include "document/paper/document_init.h"
#include "document/paper/headless.h"
#include "document/paper/layer_data.h"
#include "document/paper/paper.h"
#include "windows/docwin/draw_window.h"
#include "windows/render_settings.h"
#include "windows/shell_host.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr uint16_t kVkEnter = 13, kVkDelete = 46;

QString withKey(const QString &caption, const QString &key)
{
    return caption + u'\t' + key + QChar(0);
}

struct ActionBinding : ::testing::Test
{
    ActionBinding()
    {
        for (const SActionRow &row : actionTable())
            actions.push_back(new TMainAction(row, nullptr, &owner));
    }
    TMainAction &action(const char *name)
    {
        for (TMainAction *a : actions)
            if (a->Name == QLatin1String(name))
                return *a;
        ADD_FAILURE() << "no action " << name;
        return *actions.front();
    }
    void add(uint16_t command, uint16_t key, bool shift, bool ctrl, bool alt)
    {
        CShortCutObj o;
        o.FCommand = command;
        o.FKey = key;
        o.FShift = shift;
        o.FCtrl = ctrl;
        o.FAlt = alt;
        mngr.appendObj(o);
    }
    void bind() { bindShortCutKeys(actions, mngr); }
    TMainAction *runs(uint32_t key, bool shift, bool ctrl, bool alt)
    {
        return actionForKey(actions, mngr, key, shift, ctrl, alt);
    }

    QObject owner;
    std::vector<TMainAction *> actions;
    CShortCutMngr mngr;
};

TEST_F(ActionBinding, FirstEntryIsTheKeyTheOthersSecondary)
{
    add(16, 'N', false, true, false);
    add(16, 'M', true, true, false);
    bind();
    TMainAction &a = action("ActFileNew");
    EXPECT_EQ(a.Caption, withKey(QStringLiteral("新規作成(&N)..."), QStringLiteral("Ctrl+N")));
    EXPECT_EQ(a.text(), QStringLiteral("新規作成(&N)...\tCtrl+N"));
    EXPECT_EQ(a.ShortCut, 0x4000 | 'N');
    EXPECT_EQ(a.SecondaryShortCuts, QStringList{QStringLiteral("Shift+Ctrl+M")});
    EXPECT_EQ(runs('N', false, true, false), &a);
    EXPECT_EQ(runs('M', true, true, false), &a);
    EXPECT_EQ(runs('N', true, true, false), nullptr);
}

TEST_F(ActionBinding, KeysThatMayNotActAlone)
{
    TMainAction &del = action("ActEditDelete");
    del.ShortCut = 0x1234;
    add(55, kVkDelete, false, false, false);
    add(18, kVkEnter, false, true, false);
    add(19, kVkEnter, false, false, false);
    bind();
    // The caption shows the key, the word keeps what it had, the key goes on to the document.
    EXPECT_EQ(del.Caption, withKey(QStringLiteral("消去(&D)"), QStringLiteral("Delete")));
    EXPECT_EQ(del.ShortCut, 0x1234);
    EXPECT_EQ(runs(kVkDelete, false, false, false), nullptr);
    // Enter never runs its command, with or without a modifier.
    EXPECT_EQ(action("ActFileOpen").ShortCut, 0x4000 | kVkEnter);
    EXPECT_EQ(runs(kVkEnter, false, true, false), nullptr);
    EXPECT_EQ(runs(kVkEnter, false, false, false), nullptr);

    const struct
    {
        uint32_t key;
        bool shift, ctrl, alt, usable;
    } cases[] = {
        {8, false, false, false, false},  {8, false, false, true, true},
        {13, false, false, false, false}, {13, true, false, false, true},
        {45, false, false, false, false}, {45, false, true, false, true},
        {46, false, false, false, false}, {46, true, true, true, true},
        {'A', false, false, false, true}, {0x10000 | 'A', false, true, false, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(canUseAsShortCut(c.key, c.shift, c.ctrl, c.alt), c.usable) << c.key;

    // A key past the word's low byte would spill into its modifier bits and read as another
    // key: it gets no word, while its caption still shows it.
    EXPECT_EQ(shortCutWord('N', true, true, true), 0xE000 | 'N');
    EXPECT_EQ(shortCutWord(0x14E, false, true, false), 0);
    TMainAction &close = action("ActFileClose");
    add(20, 0x14E, false, true, false);
    bind();
    EXPECT_EQ(close.ShortCut, 0);
    EXPECT_TRUE(close.Caption.startsWith(QStringLiteral("閉じる(&C)\t")))
        << close.Caption.toStdString();
}

TEST_F(ActionBinding, UnboundRepeatedAndEmpty)
{
    // With an empty table nothing changes and no key runs anything.
    TMainAction &save = action("ActFileSave");
    save.ShortCut = 0x4053;
    bind();
    EXPECT_EQ(save.Caption, QStringLiteral("上書き保存(&S)"));
    EXPECT_EQ(save.ShortCut, 0x4053);
    EXPECT_EQ(runs('S', false, true, false), nullptr);

    add(16, 'N', false, true, false);
    bind();
    bind();
    // A command without an entry: no key and an empty key text.
    EXPECT_EQ(save.Caption, withKey(QStringLiteral("上書き保存(&S)"), QString()));
    EXPECT_EQ(save.text(), QStringLiteral("上書き保存(&S)\t"));
    EXPECT_EQ(save.ShortCut, 0);
    // Binding again does not grow the captions.
    EXPECT_EQ(action("ActFileNew").Caption,
              withKey(QStringLiteral("新規作成(&N)..."), QStringLiteral("Ctrl+N")));
}

TEST_F(ActionBinding, CommandZeroIsInert)
{
    add(0, 'Z', false, true, false);
    add(16, 'N', false, true, false);
    bind();
    for (const char *name : {"ActLyrGroupI", "actOpenHtmlHelp", "actShowPenWindow"}) {
        EXPECT_EQ(action(name).ShortCut, 0) << name;
        EXPECT_TRUE(action(name).Caption.endsWith(QStringLiteral("\t") + QChar(0))) << name;
    }
    EXPECT_EQ(runs('Z', false, true, false), nullptr);
    // A key outside the 16-bit range is not cut down to one that is bound.
    EXPECT_EQ(runs(0x10000 | 'N', false, true, false), nullptr);
}

TEST_F(ActionBinding, DefaultShiftCtrlEMergesWhatTheDialogNames)
{
    mngr.initShortCutAll();
    bind();
    TMainAction *merge = runs('E', true, true, false);
    ASSERT_TRUE(merge);
    EXPECT_EQ(merge->Name, QStringLiteral("ActLyrMergeV2"));
    EXPECT_EQ(shortCutCommandName(shortCutRowOfCommand(merge->Tag)),
              QStringLiteral("表示レイヤの結合"));
    EXPECT_EQ(merge->text(), QStringLiteral("表示レイヤの結合(&S)\tShift+Ctrl+E"));
    EXPECT_EQ(action("ActLyrMergeV").text(), QStringLiteral("表示レイヤと背景を統合(&F)\t"));
}

// ---- on the main window

struct ActionBindingForm : ::testing::Test
{
    ActionBindingForm()
    {
        initialiseAppProfile();
        initialiseDocument();
        initialiseWindows();
        initialiseProductNames();
        resetRenderSettings();
        headlessMainForm() = CHeadlessMainForm{};
        form = std::make_unique<TMainForm>();
    }
    ~ActionBindingForm() override
    {
        form.reset();
        headlessMainForm() = CHeadlessMainForm{};
    }
    std::unique_ptr<TMainForm> form;
};

// Answers the clipping caption's conditions: an editable, clipped layer.
struct ClippedSource : IGateSource
{
    bool hasWindow() override { return true; }
    bool canAcceptEditCmd(bool, bool, bool) override { return true; }
    bool canChangeView() override { return true; }
    bool canFreeTransform() override { return false; }
    bool canAcceptSelectCmd(bool) override { return true; }
    bool canAcceptFileCmd() override { return true; }
    bool holds(EGatePred) override { return true; }
    QString lastFilterName() override { return {}; }
};

TEST_F(ActionBindingForm, TheKeysRunTheActionsAndCaptionsKeepTheirKeys)
{
    ASSERT_EQ(form->actionList().size(), 188u);
    EXPECT_EQ(form->findAction(QStringLiteral("ActFileNew"))->text(),
              QStringLiteral("新規作成(&N)...\tCtrl+N"));
    EXPECT_EQ(form->action(QStringLiteral("ActEditUndo")),
              form->findAction(QStringLiteral("ActEditUndo")));
    EXPECT_EQ(form->action(QStringLiteral("NoSuchAction")), nullptr);
    // The routing's hook is this binding: a bound key is used, Delete and Enter go on.
    ASSERT_TRUE(form->execShortCutAction);
    EXPECT_TRUE(form->execShortCutAction('E', true, true, false));
    EXPECT_FALSE(form->execShortCutAction(kVkDelete, false, false, false));
    EXPECT_FALSE(form->execShortCutAction(kVkEnter, false, false, false));

    // A caption rule changes the text before the tab and keeps the key text.
    CShortCutMngr &m = *form->ShortCutMngr();
    m.freeAll();
    CShortCutObj o;
    o.FCommand = 85;
    o.FKey = 'K';
    o.FCtrl = true;
    m.appendObj(o);
    form->setShortCutKey();
    TMainAction *clip = form->findAction(QStringLiteral("ActLyrClipUnder"));
    ClippedSource src;
    clip->Update(*form, src);
    EXPECT_EQ(clip->Caption,
              withKey(QStringLiteral("クリッピング解除(&R)"), QStringLiteral("Ctrl+K")));
    form->setShortCutKey();
    EXPECT_EQ(clip->text(), QStringLiteral("クリッピング解除(&R)\tCtrl+K"));
}

// Delete alone is refused by the binding and reaches the document's own accelerator, which
// clears the layer.
TEST_F(ActionBindingForm, DeleteAloneReachesTheDocument)
{
    form->show();
    form->initOnFirstActivate();
    TDrawWindow *w = form->CreateMDIChild(QString());
    ASSERT_TRUE(w);
    setupHeadlessPaper(*w->paper, {32, 24}, 0xFFFFFF, 1);
    QMdiSubWindow *sub = form->mdiArea().currentSubWindow();
    ASSERT_TRUE(sub && sub->widget());
    QApplication::setActiveWindow(form.get());
    sub->widget()->setFocus();
    bool asked = false, used = true;
    auto bound = form->execShortCutAction;
    form->execShortCutAction = [&](uint32_t key, bool shift, bool ctrl, bool alt) {
        asked = true;
        return used = bound(key, shift, ctrl, alt);
    };
    ASSERT_TRUE(w->paper->getLayerData(0)->fillAlpha(255));
    const QString before = dumpPaperState(*w->paper);
    QTest::keyClick(sub->widget(), Qt::Key_Delete);
    EXPECT_TRUE(asked);
    EXPECT_FALSE(used);
    EXPECT_NE(dumpPaperState(*w->paper).toStdString(), before.toStdString());
}

} // namespace
