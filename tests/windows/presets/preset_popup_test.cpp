// The preset popup on real list views: its layout and the preview sizes, the menu as the list
// allows it, the gradient and tone strips, the close button and the keys, the profile, deleting,
// and the hooks that let a list view open it.
#include "core/image/channel.h"
#include "core/profile/app_profile.h"
#include "paint/gradient/gradient_manager.h"
#include "paint/palette/swatches.h"
#include "paint/presets/pen_preset_managers.h"
#include "paint/presets/pen_presets.h"
#include "paint/tone/tone_manager.h"
#include "support/preset_fixtures.h"
#include "support/captured_messages.h"
#include "ui/base/popup_menu.h"
#include "ui/controls/item_picker.h"
#include "ui/fields/num_mngr.h"
#include "ui/fields/popup_sliders.h"
#include "ui/graphics/glyph_manager.h"
#include "ui/lists/gradient_list_view.h"
#include "ui/lists/pen_method_list_view.h"
#include "ui/lists/preset_previews.h"
#include "ui/lists/swatch_list_view.h"
#include "ui/lists/tone_list_view.h"
#include "windows/presets/preset_files.h"
#include "windows/presets/preset_hooks.h"
#include "windows/presets/preset_popup.h"
#include "windows/shell_host.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMouseEvent>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The profile as it was (or none), put back afterwards.
class ProfileScope
{
  public:
    ProfileScope()
    {
        // Without a global profile a default one is made, so gAppProfile can be dereferenced for
        // the whole life of the scope. m_made remembers that it has to go away again.
        if (!gAppProfile) {
            gAppProfile = std::make_unique<CAppProfile>();
            m_made = true;
        }
        m_saved = *gAppProfile;
    }
    ~ProfileScope()
    {
        // A profile made here is destroyed, so the next test again finds none. An existing one
        // gets its values assigned back into the same object, which keeps its address.
        if (m_made)
            gAppProfile.reset();
        else
            *gAppProfile = m_saved;
    }

  private:
    CAppProfile m_saved;
    bool m_made = false;
};

// A gradient list, its set, and a popup over it, never stored sizes in the profile.
struct GradientRig
{
    // The body can use gAppProfile because profile is the first member and has been constructed by
    // then. Destruction runs the other way: the popup goes first, then the view and the set it was
    // given, and the profile is restored last.
    GradientRig(bool special = false) : m(special)
    {
        // These fields are reset before the popup is made, so sizes in a profile that already
        // existed cannot shift the numbers the layout tests expect.
        gAppProfile->PopGradListSize = {-1, -1};
        gAppProfile->PopGradPrevType = -1;
        fillGradients(m, 5);
        view.Attach(&m);
        popup.reset(createGradientPopup(view, &m));
    }
    ProfileScope profile;
    CGradMngr m;
    TGradientListView view;
    std::unique_ptr<TPresetPopupForm> popup;
};

QRect childRect(const QWidget *w)
{
    return w->geometry();
}

// Chooses a menu entry by running the menu through the runner.
void chooseEntry(TPresetPopupForm &f, TPresetMenuEntry e, int *runs = nullptr)
{
    // The runner takes the place of the menu's own event loop: it is called when the popup opens
    // its menu, picks the entry at once and returns it. A disabled entry is returned without being
    // triggered. When the menu never opens, runs keeps its value, which is how a caller notices.
    TPopupMenuRunner prev = installPopupMenuRunner([&](QMenu &, QPoint) {
        if (runs)
            ++*runs;
        QAction *a = f.MenuEntry(e);
        if (a->isEnabled())
            a->trigger();
        return a;
    });
    // Both halves of the click are sent before the previous runner is put back, so the menu meets
    // the runner above whichever half opens it.
    QTest::mousePress(f.Client(), Qt::LeftButton, {}, f.MenuButtonRect().center());
    QTest::mouseRelease(f.Client(), Qt::LeftButton, {}, f.MenuButtonRect().center());
    installPopupMenuRunner(prev);
}

// The mouse moved over a client point with no button held.
void moveOver(TPresetPopupForm &f, QPoint pt)
{
    // The event is built and sent by hand, so the hover state follows from pt alone and not from
    // where the real cursor happens to be.
    QMouseEvent ev(QEvent::MouseMove, pt, f.Client()->mapToGlobal(pt), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(f.Client(), &ev);
}

// Runs drive on the file dialog the next call opens and counts it; a dialog drive leaves open is
// cancelled, so that the call always returns.
void whenFileDialogOpens(std::function<void(QFileDialog &)> drive, int &opened)
{
    // A zero timer fires as soon as an event loop runs, here the modal loop of the file dialog.
    // That is why this function has to be called before the call that opens the dialog. The
    // counter is held by reference and must outlive the timer, while drive is copied.
    QTimer::singleShot(0, [drive, &opened] {
        auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        // If no file dialog is open when the timer fires, nothing is counted and drive does not
        // run. The test of refused sets relies on this.
        if (!d)
            return;
        ++opened;
        drive(*d);
        if (d->isVisible())
            d->reject();
    });
}

// Chooses path in the dialog as a user does.
void choose(QFileDialog &d, const QString &path)
{
    d.selectFile(path);
    // QFileDialog declares accept() protected, while it is public in QDialog. Going through the
    // base reference still reaches the file dialog's own version, because the function is virtual.
    static_cast<QDialog &>(d).accept();
}

} // namespace

TEST(PresetPopup, LayoutOfTheGradientPopup)
{
    GradientRig rig;
    TPresetPopupForm &f = *rig.popup;
    const QSize c = f.clientSize();
    // The height is 97 for the list and 120 for everything under it, so 223 x 217 in all. The
    // width leaves 15 px beside the list for the close and menu buttons.
    EXPECT_EQ(c, QSize(223, 97 + 120));
    EXPECT_EQ(f.size(), c + QSize(8, 8));
    EXPECT_EQ(f.minimumClientSize(), c);
    const int W = c.width();
    EXPECT_EQ(f.CloseButtonRect().topLeft(), QPoint(W - 13, 2));
    EXPECT_EQ(f.MenuButtonRect().topLeft(), QPoint(W - 13, 20));
    const QRect list = childRect(f.ListView());
    EXPECT_EQ(list, QRect(0, 0, W - 15, c.height() - 120));
    // QRect::bottom() is the last row inside the rectangle, here 96, not the row after it. The
    // button therefore starts at 99, two free rows below the list, and the preview at 96 + 23 =
    // 119. The preview's 96 rows end two rows above the client's lower edge.
    EXPECT_EQ(childRect(f.BtnGradLine()), QRect(2, list.bottom() + 3, 20, 16));
    EXPECT_EQ(childRect(f.GradPreview()), QRect(0, list.bottom() + 23, W - 15, 96));
    // Anchors: a wider, taller window widens the list and keeps the strip under it.
    f.setClientExtent(W + 40, c.height() + 30);
    // At 263 x 247 the list is 263 - 15 = 248 wide and 247 - 120 = 127 high, so it takes up all
    // the extra space. The variable list still holds the old rectangle, which puts the button at
    // 96 + 33 = 129, 30 lower than before.
    EXPECT_EQ(childRect(f.ListView()), QRect(0, 0, W + 25, c.height() - 90));
    EXPECT_EQ(childRect(f.BtnGradLine()).top(), list.bottom() + 33);
    EXPECT_EQ(childRect(f.GradPreview()).width(), W + 25);
}

TEST(PresetPopup, PreviewSizesMoveOnlyThePreview)
{
    GradientRig rig;
    TPresetPopupForm &f = *rig.popup;
    const QSize c = f.clientSize();
    const QRect list = childRect(f.ListView()), line = childRect(f.BtnGradLine());

    chooseEntry(f, TPresetMenuEntry::PreviewHide);
    // Hiding the preview removes its 96 rows and the 4 free rows between it and the buttons, so
    // the client goes from 217 to 117 high. The minimum size has to shrink with it, or the window
    // could not get that small.
    EXPECT_EQ(f.clientSize(), c - QSize(0, 100));
    EXPECT_EQ(f.minimumClientSize(), c - QSize(0, 100));
    EXPECT_EQ(childRect(f.ListView()), list);
    EXPECT_EQ(childRect(f.BtnGradLine()), line);
    // The popup was never shown, so isVisible() would be false for any child. isVisibleTo() asks
    // whether the preview would show if the popup did.
    EXPECT_FALSE(f.GradPreview()->isVisibleTo(&f));
    EXPECT_FALSE(f.UsePreview());

    chooseEntry(f, TPresetMenuEntry::PreviewL);
    // The large preview is 192 high, 96 more than the medium one, so the client is 313 high. The
    // size is compared with the first one, not with the hidden state just left, so the steps must
    // not add up wrongly.
    EXPECT_EQ(f.clientSize(), c + QSize(0, 96));
    EXPECT_EQ(childRect(f.ListView()), list);
    EXPECT_EQ(childRect(f.BtnGradLine()), line);
    EXPECT_EQ(childRect(f.GradPreview()), QRect(0, line.bottom() + 5, list.width(), 192));
    // Choosing the size already in use must change nothing. A resize that added the difference
    // blindly would grow the window again.
    chooseEntry(f, TPresetMenuEntry::PreviewL);
    EXPECT_EQ(f.clientSize(), c + QSize(0, 96));
}

TEST(PresetPopup, TheMenuFollowsTheListAndTheKind)
{
    GradientRig rig;
    TPresetPopupForm &f = *rig.popup;
    // Captions, visibility, checks and enabled states are brought up to date by this call, so the
    // entries are looked at only after it.
    f.PresetPopupMenuPopup();
    EXPECT_EQ(f.MenuEntry(TPresetMenuEntry::ItemAppend)->text(),
              QString::fromUtf8("新規グラデーション(&N)..."));
    EXPECT_FALSE(f.MenuEntry(TPresetMenuEntry::DispAll)->isVisible());
    EXPECT_TRUE(f.MenuEntry(TPresetMenuEntry::PreviewM)->isVisible());
    EXPECT_TRUE(f.MenuEntry(TPresetMenuEntry::PreviewM)->isChecked());
    EXPECT_FALSE(f.MenuEntry(TPresetMenuEntry::SetRevert)->isEnabled()) << "no file";
    const TListViewTypes types = f.ListView()->SupportType();
    // The entry for kDispEntryTypes[i] is found by adding i to DispText. The display entries of
    // the enum must therefore stay consecutive and in the order of that table.
    for (size_t i = 0; i < kDispEntryTypes.size(); ++i)
        EXPECT_EQ(f.MenuEntry(TPresetMenuEntry(int(TPresetMenuEntry::DispText) + int(i)))->isVisible(),
                  types.contains(kDispEntryTypes[i]))
            << i;

    // A display entry sets the list's type; the swatch popup offers no preview entries.
    chooseEntry(f, TPresetMenuEntry::DispListM);
    EXPECT_EQ(f.ListView()->ListType(), lvListM);
    // This second scope saves the profile as the rig has already changed it and ends before the
    // rig does, so the two restores nest properly.
    ProfileScope profile;
    TSwatchMngr sm;
    sm.MakeDefault();
    TSwatchListView sv;
    sv.Attach(&sm);
    std::unique_ptr<TPresetPopupForm> sp(createSwatchPopup(sv, &sm));
    sp->PresetPopupMenuPopup();
    EXPECT_FALSE(sp->MenuEntry(TPresetMenuEntry::PreviewM)->isVisible());
    EXPECT_EQ(sp->MenuEntry(TPresetMenuEntry::SetSave)->text(), QString::fromUtf8("色見本を保存(&S)..."));
}

TEST(PresetPopup, TheGradientStripCarriesTheAttribute)
{
    GradientRig rig;
    TPresetPopupForm &f = *rig.popup;
    TGradientListView &list = *dynamic_cast<TGradientListView *>(f.ListView());
    // An attribute reaches the strip through ReadGradAttr(), and edits in the strip go back to the
    // list through the controls' handlers. The test covers first one direction, then the other.
    list.SetAliasAttr({true, gtRot, gmReturn, grEndless, 7});
    f.ReadGradAttr();
    // The shape gtRot belongs to BtnGradRad. The shape buttons exclude one another, so BtnGradLine
    // has to be up.
    EXPECT_TRUE(f.BtnGradRad()->Down());
    EXPECT_FALSE(f.BtnGradLine()->Down());
    EXPECT_TRUE(f.BtnGradRet()->Down());
    EXPECT_TRUE(f.BtnGradInf()->Down());
    EXPECT_FLOAT_EQ(f.NumGradRep()->Value(), 7);
    const SGradAttr before = list.AliasAttr();
    f.NumGradRep()->setValue(7); // an apply with nothing changed
    // The handler runs without the button's state having changed, so it writes back what the strip
    // already shows. If a control lost or altered part of the attribute, the comparison with
    // before would fail.
    f.BtnGradRet()->OnClick(f.BtnGradRet());
    EXPECT_EQ(list.AliasAttr(), before);
    f.NumGradRep()->setValue(3);
    EXPECT_EQ(list.AliasAttr().gradRepCnt, 3);
}

TEST(PresetPopup, TheGradientStripTakesTheToolWindowsHints)
{
    GradientRig rig;
    TPresetPopupForm &f = *rig.popup;
    // Each control of the strip is paired with the role whose hint it must carry.
    const std::pair<const TGraphicControl *, TGradientHintRole> cases[] = {
        {f.LblGradRep(), ghrLblGradRep},  {f.EdtGradRep(), ghrEdtGradRep},
        {f.BtnGradInf(), ghrBtnGradInf},  {f.BtnGradLine(), ghrBtnGradLine},
        {f.BtnGradRad(), ghrBtnGradRad},  {f.BtnGradCir(), ghrBtnGradCir},
        {f.BtnGradRet(), ghrBtnGradRet},  {f.BtnGradRemind(), ghrBtnGradRemind},
    };
    // The headless tool window answers a different hint for every role, so a swap shows.
    const IToolForm &tool = mainForm().toolForm();
    for (const auto &[control, role] : cases)
        EXPECT_EQ(control->hint(), tool.gradientHint(role)) << role;
}

TEST(PresetPopup, RemindIsDisabledAndUpForTheFixedGradient)
{
    // With true the set holds a special gradient besides the filled ones. The assertions below
    // make sure it really is the current one, since otherwise the disabled button would prove
    // nothing about it.
    GradientRig rig(true);
    ASSERT_TRUE(rig.m.hasSpecialGrad());
    ASSERT_TRUE(rig.m.isSpecialIdx(0)); // the fixed gradient comes first
    rig.m.setCurGrad(0);
    ASSERT_TRUE(rig.m.isUsingSpecialGrad());
    rig.popup->ReadGradAttr();
    EXPECT_FALSE(rig.popup->BtnGradRemind()->isEnabled());
    EXPECT_FALSE(rig.popup->BtnGradRemind()->Down());
}

TEST(PresetPopup, EachWayOfClosingGivesItsResult)
{
    // The close button needs press and release on it; Escape restores, the other keys keep.
    enum Press { Click, Key };
    struct Case
    {
        const char *name;
        Press how;
        bool pressOn, releaseOn; // on the close button (clicks)
        Qt::Key key;
        int result; // 0: stays open
    };
    const Case cases[] = {
        {"on it", Click, true, true, Qt::Key_unknown, kavrin::mrOk},
        {"pressed elsewhere", Click, false, true, Qt::Key_unknown, 0},
        {"released outside", Click, true, false, Qt::Key_unknown, 0},
        {"Escape", Key, false, false, Qt::Key_Escape, kavrin::mrCancel},
        {"Enter", Key, false, false, Qt::Key_Return, kavrin::mrOk},
        {"Space", Key, false, false, Qt::Key_Space, kavrin::mrOk},
    };
    // Each case gets its own popup, so a result left by one way of closing cannot be mistaken for
    // that of the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GradientRig rig;
        TPresetPopupForm &f = *rig.popup;
        f.ShowPopUp(0, 0, nullptr);
        ASSERT_TRUE(f.Down());
        if (c.how == Click) {
            // The point off lies 8 px below the menu button's last row, so it is on neither
            // button. A press on the menu button would open the menu instead of testing the close
            // button.
            const QPoint on = f.CloseButtonRect().center(),
                         off = f.MenuButtonRect().bottomLeft() + QPoint(0, 8);
            QTest::mousePress(f.Client(), Qt::LeftButton, {}, c.pressOn ? on : off);
            QTest::mouseRelease(f.Client(), Qt::LeftButton, {}, c.releaseOn ? on : off);
        } else {
            QTest::keyClick(f.ListView(), c.key); // where the keys land while it is open
        }
        EXPECT_EQ(f.Down(), c.result == 0);
        // The result is compared only for cases that close the popup. While it is still open there
        // is no result to expect.
        if (c.result != 0) {
            EXPECT_EQ(f.PopupResult(), c.result);
        }
        // The cases that stay open are closed here, before the rig destroys the popup.
        f.ClosePopup();
    }
}

TEST(PresetPopup, WithoutAMenuTheMenuButtonIsDisabled)
{
    GradientRig rig;
    TPresetPopupForm &f = *rig.popup;
    f.setPresetPopupMenu(nullptr);
    int runs = 0;
    // The click goes to the place of the menu button, but without a menu the runner must not be
    // called, so no entry is looked up and runs stays 0.
    chooseEntry(f, TPresetMenuEntry::PreviewHide, &runs);
    EXPECT_EQ(runs, 0);
    moveOver(f, f.MenuButtonRect().center());
    EXPECT_EQ(f.ArrowState(), gsNone);
    // The close button still reacts to the mouse. This shows that the move events arrive and that
    // gsNone above comes from the missing menu.
    moveOver(f, f.CloseButtonRect().center());
    EXPECT_EQ(f.CloseState(), gsActive);
}

TEST(PresetPopup, TheProfileKeepsTypeAndSizeButNotForSwatches)
{
    ProfileScope profile;
    {
        // The stored values are chosen to need correcting: 42 is ignored and the list keeps its
        // lvIconM, and 100 x 50 is raised to the minimum client size. Only the small preview is
        // taken over as it stands.
        gAppProfile->PopGradListType = 42; // no list type at all
        gAppProfile->PopGradListSize = {100, 50};   // below the minimum
        gAppProfile->PopGradPrevType = pphSmall;
        CGradMngr m;
        fillGradients(m, 3);
        TGradientListView view;
        view.Attach(&m);
        std::unique_ptr<TPresetPopupForm> f(createGradientPopup(view, &m));
        // Checked before LoadSettings() as well, so the same value afterwards shows that the bad
        // type was skipped and not replaced by some other one.
        EXPECT_EQ(f->ListView()->ListType(), lvIconM);
        f->LoadSettings();
        EXPECT_EQ(f->ListView()->ListType(), lvIconM);
        EXPECT_EQ(f->PreviewHeight(), pphSmall);
        EXPECT_EQ(f->clientSize(), f->minimumClientSize());
        // From here on the way is reversed: the size and type set on the popup have to arrive in
        // the profile through SaveSettings().
        f->setClientExtent(300, 400);
        f->ListView()->SetListType(lvListL);
        f->SaveSettings();
        EXPECT_EQ(gAppProfile->PopGradListSize, (sSize{300, 400}));
        EXPECT_EQ(gAppProfile->PopGradListType, lvListL);
        EXPECT_EQ(gAppProfile->PopGradPrevType, pphSmall);
    }
    // This copy already contains what the gradient popup has just stored. Any of the fields
    // compared below would differ if the swatch popup wrote its 400 x 300 or its list type there.
    const CAppProfile before = *gAppProfile;
    TSwatchMngr sm;
    sm.MakeDefault();
    TSwatchListView sv;
    sv.Attach(&sm);
    std::unique_ptr<TPresetPopupForm> sp(createSwatchPopup(sv, &sm));
    EXPECT_EQ(sp->ListView()->ListType(), lvIconS);
    sp->LoadSettings();
    sp->setClientExtent(400, 300);
    sp->SaveSettings();
    // release() gives up ownership before freePresetPopup() takes the popup, so it is not deleted
    // a second time at the end of the scope.
    freePresetPopup(sp.release());
    EXPECT_EQ(gAppProfile->PopBrushListSize, before.PopBrushListSize);
    EXPECT_EQ(gAppProfile->PopGradListSize, before.PopGradListSize);
    EXPECT_EQ(gAppProfile->PopGradListType, before.PopGradListType);
    EXPECT_EQ(gAppProfile->PopToneListType, before.PopToneListType);
}

TEST(PresetPopup, DeletingAToneAsksFirst)
{
    ProfileScope profile;
    CapturedMessages messages;
    // The same deletion is run with both answers: No must leave all three tones, Yes leaves two.
    // The question has to be asked in either case.
    for (int answer : {kavrin::mrNo, kavrin::mrYes}) {
        CToneMngr m;
        fillPatterns(m, 3);
        TToneListView view;
        view.Attach(&m);
        std::unique_ptr<TPresetPopupForm> f(createTonePopup(view, &m));
        ASSERT_NE(f->NumToneScl(), nullptr);
        messages.answer = answer;
        // The list is emptied in each pass, so the comparison below also shows that the question
        // was asked exactly once.
        messages.questions.clear();
        chooseEntry(*f, TPresetMenuEntry::ItemDelete);
        EXPECT_EQ(messages.questions, QStringList{QString::fromUtf8("選択されたトーンを削除してよろしいですか？")});
        EXPECT_EQ(m.count(), answer == kavrin::mrYes ? 2 : 3);
    }
}

TEST(PresetPopup, AListViewOpensThePopupThroughTheHooks)
{
    HooksScope hooks;
    ProfileScope profile;
    // The hooks connect a list view with the preset popups. The view is only clicked here, and the
    // popup it opens comes from them.
    installPresetHooks();
    for (int result : {kavrin::mrOk, kavrin::mrCancel}) {
        SCOPED_TRACE(result);
        CGradMngr m;
        fillGradients(m, 4);
        TGradientListView v;
        v.SetSupportCommand({lvcSelect});
        v.SetListType(lvDrop);
        v.SetBounds(0, 0, 120, 36);
        v.Attach(&m);
        v.show();
        // The view is 120 x 36, so this point is 6 px from its right edge and halfway down.
        QTest::mouseClick(&v, Qt::LeftButton, {}, QPoint(120 - 6, 18)); // the drop button
        IListPopup *p = v.PopupForm();
        ASSERT_NE(p, nullptr);
        auto *f = dynamic_cast<TPresetPopupForm *>(p);
        ASSERT_NE(f, nullptr);
        // OldIndex() is the selection at the time of opening. Cancelling has to return to it, as
        // the last check of the loop shows.
        EXPECT_EQ(f->OldIndex(), 0);
        f->ListView()->SelectItem(2, true);
        EXPECT_EQ(v.SelectIndex(), 2) << "the pick applies at once";
        // Both ways out start from the same pick of item 2. OK leaves it in the view, while Escape
        // brings item 0 back even though the pick had already been applied.
        if (result == kavrin::mrOk)
            f->closeWithResult(result);
        else
            QTest::keyClick(f, Qt::Key_Escape);
        EXPECT_EQ(v.PopupForm(), nullptr);
        EXPECT_EQ(v.SelectIndex(), result == kavrin::mrOk ? 2 : 0);
        // Objects handed to deleteLater() wait for an event loop, which this test does not run.
        // They are destroyed here while the view and the set still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Opened from a tone list: the strip shows the selected tone's offset, scale and inversion with
// ranges from its size (the scale always reaching 100), follows the popup's pick without writing
// anything back, and writes each edit into the selected tone.
TEST(PresetPopup, TheToneStripFollowsThePickAndWritesEditsBack)
{
    HooksScope hooks;
    ProfileScope profile;
    installPresetHooks();
    CToneMngr m;
    for (QSize side : {QSize(12, 6), QSize(30, 20)}) {
        TChannel ch(side.width(), side.height());
        ch.PixelFill(80);
        ASSERT_GE(m.appendPattern(ch, 100, nullptr), 0);
    }
    // The tone is looked up in the set on every call, so the checks read what the set holds at
    // that moment.
    auto tone = [&m](int i) { return dynamic_cast<CPat8 *>(m.getPattern(i)); };
    ASSERT_TRUE(tone(0) && tone(1));
    tone(1)->ofs = {7, 3};
    tone(1)->zoom = 150;
    tone(1)->Fnega = true;
    m.setCurPat(0);
    // The flag is cleared after the tones were prepared, so that finding it set later can only
    // come from the popup.
    m.setModified(false);
    TToneListView v;
    v.SetSupportCommand({lvcSelect});
    v.SetListType(lvDrop);
    v.SetBounds(0, 0, 120, 36);
    v.Attach(&m);
    v.show();
    QTest::mouseClick(&v, Qt::LeftButton, {}, QPoint(120 - 6, 18)); // the drop button
    auto *f = dynamic_cast<TPresetPopupForm *>(v.PopupForm());
    ASSERT_NE(f, nullptr);

    struct Shown
    {
        float x, xMax, y, yMax, scale, scaleMin, scaleMax;
        bool inverted;
    };
    auto expectShown = [f](const Shown &e) {
        const TNumMngr &x = *f->NumToneX(), &y = *f->NumToneY(), &scale = *f->NumToneScl();
        EXPECT_EQ(x.Value(), e.x);
        EXPECT_EQ(x.ValueMax(), e.xMax);
        EXPECT_EQ(y.Value(), e.y);
        EXPECT_EQ(y.ValueMax(), e.yMax);
        EXPECT_EQ(scale.Value(), e.scale);
        EXPECT_EQ(scale.ValueMin(), e.scaleMin);
        EXPECT_EQ(scale.ValueMax(), e.scaleMax);
        EXPECT_EQ(f->BtnToneInvert()->Down(), e.inverted);
    };
    // 12 x 6: the smallest zoom 1000 / 6 lies above 100, so the range starts at 100.
    expectShown({0, 12, 0, 6, 100, 100, 200, false});
    f->ListView()->SelectItem(1, true);
    // For 30 x 20 the smallest zoom is 1000 / 20 = 50, below 100, so it becomes the lower end. The
    // offset ranges are the tile's width and height, 30 and 20.
    expectShown({7, 30, 3, 20, 150, 50, 200, true});
    EXPECT_EQ(v.SelectIndex(), 1);
    EXPECT_FALSE(m.Modified()) << "showing a tone wrote it back";
    EXPECT_FALSE(f->ListView()->Modified());

    f->NumToneX()->setValue(9);
    EXPECT_EQ(tone(1)->ofs.x, 9);
    EXPECT_TRUE(f->ListView()->Modified());
    f->NumToneScl()->setValue(120);
    EXPECT_EQ(tone(1)->zoom, 120);
    f->BtnToneInvert()->setDown(false);
    // The handler is called once the button is up, so the new state is what goes into the tone.
    f->BtnToneInvert()->OnClick(f->BtnToneInvert());
    EXPECT_FALSE(tone(1)->Fnega);
    EXPECT_EQ(tone(1)->ofs.y, 3) << "an edit of one field keeps the others";
    // The other tone keeps its values: edits go to the selected tone only.
    EXPECT_EQ(tone(0)->ofs.x, 0);
    EXPECT_EQ(tone(0)->zoom, 100);
    f->closeWithResult(kavrin::mrOk);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The brush popup opens a brush list 96 px taller than the plain popup, showing every brush with
// the current one picked, in the stored list type when the list can show it; its "all" entry
// switches between every brush and those of the current brush's paint mode.
TEST(PresetPopup, TheBrushPopupShowsAllBrushesOrThoseOfTheCurrentMode)
{
    ProfileScope profile;
    gAppProfile->PopBrushListSize = {-1, -1};
    CPenMethodMngr m;
    ASSERT_TRUE(m.makeDefault()); // one brush of each paint mode
    const int all = m.count();
    // Item 4 is made current below, which needs at least five brushes.
    ASSERT_GT(all, 4);
    m.setCurIndex(4);
    TPaintMode mode{};
    ASSERT_TRUE(getPenMethodPaintMode(mode, *m.getCurObj()));
    struct Case
    {
        int32_t stored;
        TListViewType shown;
    };
    for (const Case c : {Case{lvListM, lvListM}, Case{42, lvListS}}) {
        SCOPED_TRACE(c.stored);
        // The type is stored before the popup is made, because this popup takes it over on
        // creation: no LoadSettings() is called here. The value 42 is no list type and gives
        // lvListS.
        gAppProfile->PopBrushListType = c.stored;
        TPenMethodListView view;
        view.Attach(&m, nullptr, nullptr);
        std::unique_ptr<TPresetPopupForm> f(createPenMethodPopup(view, &m));
        ASSERT_TRUE(f);
        EXPECT_EQ(f->clientSize(), QSize(223, 97 + 96));
        EXPECT_EQ(f->minimumClientSize(), QSize(223, 97)) << "only the first size grows";
        auto *list = dynamic_cast<TPenMethodListView *>(f->ListView());
        ASSERT_TRUE(list);
        EXPECT_EQ(list->ListType(), c.shown);
        EXPECT_TRUE(list->ShowAll());
        EXPECT_EQ(list->ItemCount(), all);
        EXPECT_EQ(list->SelectIndex(), 4);
        EXPECT_EQ(f->OldIndex(), 4);
        f->PresetPopupMenuPopup();
        QAction *entry = f->MenuEntry(TPresetMenuEntry::DispAll);
        EXPECT_TRUE(entry->isVisible());
        EXPECT_TRUE(entry->isChecked());

        chooseEntry(*f, TPresetMenuEntry::DispAll);
        EXPECT_FALSE(list->ShowAll());
        EXPECT_EQ(list->PaintMode(), mode);
        ASSERT_EQ(list->ItemCount(), 1) << "the brushes of the current mode";
        // In the filtered list the index counts only the brushes shown, so it no longer matches
        // the index in the manager. The brush is therefore compared by its object.
        EXPECT_EQ(list->GetPenMtdObjRef(list->SelectIndex()), m.getCurObj());
        // The check mark is brought up to date when the menu is prepared, not when the entry is
        // chosen.
        f->PresetPopupMenuPopup();
        EXPECT_FALSE(entry->isChecked());
        chooseEntry(*f, TPresetMenuEntry::DispAll);
        EXPECT_TRUE(list->ShowAll());
        EXPECT_EQ(list->ItemCount(), all);
        EXPECT_EQ(m.getCurObj(), m.getObj(4)) << "switching the view picked no other brush";
    }
}

// An empty manager and a missing one both yield no popup, so a caller has to be ready for a null
// result.
TEST(PresetPopup, NoBrushPopupWithoutBrushes)
{
    ProfileScope profile;
    CPenMethodMngr empty;
    TPenMethodListView view;
    EXPECT_EQ(createPenMethodPopup(view, &empty), nullptr);
    EXPECT_EQ(createPenMethodPopup(view, nullptr), nullptr);
}

// Set files in a temporary folder; the tool window's record of loaded sets starts empty, and the
// sets a test hands it are taken back.
class PresetPopupRoundTrip : public ::testing::Test
{
  protected:
    void SetUp() override { tool.loadedSets.clear(); }
    // The sets lent to the tool window are locals of the test body and are already gone when this
    // runs, so the pointers to them must not stay behind.
    void TearDown() override
    {
        tool.gradients = nullptr;
        tool.tones = nullptr;
        tool.loadedSets.clear();
    }

    ProfileScope profile;
    CapturedMessages messages;
    CHeadlessToolForm &tool = dynamic_cast<CHeadlessToolForm &>(mainForm().toolForm());
    QTemporaryDir dir;
};

TEST_F(PresetPopupRoundTrip, RevertReloadsTheWrittenSet)
{
    const QString path = dir.filePath(QStringLiteral("tones.qts"));
    CToneMngr m;
    fillPatterns(m, 3);
    ASSERT_TRUE(m.save(path));
    ASSERT_EQ(m.LastPath(), path);
    // Lending the set makes it the tool window's own, and only then is a load reported in
    // loadedSets.
    tool.tones = &m;
    TToneListView view;
    view.Attach(&m);
    std::unique_ptr<TPresetPopupForm> f(createTonePopup(view, &m));
    f->PresetPopupMenuPopup();
    // A file on disk is not enough for reverting: the set must also differ from it. The deletion
    // below provides that.
    EXPECT_FALSE(f->MenuEntry(TPresetMenuEntry::SetRevert)->isEnabled()) << "not modified";

    messages.answer = kavrin::mrYes;
    chooseEntry(*f, TPresetMenuEntry::ItemDelete);
    ASSERT_EQ(m.count(), 2);
    ASSERT_TRUE(f->ListView()->Modified());
    chooseEntry(*f, TPresetMenuEntry::SetRevert);
    ASSERT_EQ(m.count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m.getPattern(i)->name(), QStringLiteral("p%1").arg(i));
    ASSERT_EQ(tool.loadedSets.size(), 1u);
    // The second value tells whether the sets were appended. Reverting replaces the contents, so
    // it is false.
    EXPECT_EQ(tool.loadedSets[0], std::make_pair(TPresetKind::Tone, false));
}

TEST_F(PresetPopupRoundTrip, SetFilesThroughTheDialogs)
{
    const QString path = dir.filePath(QStringLiteral("grads.qgs"));
    CGradMngr m;
    fillGradients(m, 3);
    tool.gradients = &m;
    int opened = 0;

    whenFileDialogOpens([&](QFileDialog &d) { choose(d, path); }, opened);
    ASSERT_TRUE(savePresetSet(TPresetKind::Gradient, &m));
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(presetSetFileExists(&m));
    EXPECT_TRUE(tool.loadedSets.empty()) << "a save reports no load";

    // Cancelled: nothing read, nothing reported.
    whenFileDialogOpens([](QFileDialog &) {}, opened);
    EXPECT_FALSE(loadPresetSet(TPresetKind::Gradient, &m, QString(), true));
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(m.count(), 3);
    EXPECT_TRUE(tool.loadedSets.empty());

    whenFileDialogOpens([&](QFileDialog &d) { choose(d, path); }, opened);
    ASSERT_TRUE(loadPresetSet(TPresetKind::Gradient, &m, QString(), true));
    // Appending the file's three gradients to the three already there gives six.
    EXPECT_EQ(m.count(), 6);
    ASSERT_EQ(tool.loadedSets.size(), 1u);
    EXPECT_EQ(tool.loadedSets[0], std::make_pair(TPresetKind::Gradient, true));

    // By path, replacing; a manager of another kind or none is refused before any dialog.
    ASSERT_TRUE(loadPresetSet(TPresetKind::Gradient, &m, path, false));
    EXPECT_EQ(m.count(), 3);
    EXPECT_EQ(tool.loadedSets.back(), std::make_pair(TPresetKind::Gradient, false));
    whenFileDialogOpens([&](QFileDialog &d) { choose(d, path); }, opened);
    EXPECT_FALSE(loadPresetSet(TPresetKind::Tone, &m, QString(), false));
    EXPECT_FALSE(loadPresetSet(TPresetKind::Gradient, static_cast<CGradMngr *>(nullptr), path, false));
    EXPECT_FALSE(savePresetSet(TPresetKind::Other, TPresetSetRef{}));
    // The timer set above is still pending, as no dialog ran an event loop. It fires here, finds
    // no dialog and leaves the counter at 3. This also keeps it from firing into a later test.
    QCoreApplication::processEvents();
    EXPECT_EQ(opened, 2 + 1) << "no dialog for a refused set";
    EXPECT_EQ(tool.loadedSets.size(), 2u);

    // A set that is not the tool window's is read without telling the tool window.
    CGradMngr other;
    ASSERT_TRUE(loadPresetSet(TPresetKind::Gradient, &other, path, false));
    EXPECT_EQ(other.count(), 3);
    // The set named other was never lent to the tool window, so the record still has the two loads
    // of m.
    EXPECT_EQ(tool.loadedSets.size(), 2u);
    EXPECT_TRUE(messages.warnings.isEmpty());
}
