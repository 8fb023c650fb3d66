// The gradient editor: the controls' arithmetic without a window, then the real dialog over a
// gradient set the tool window lends it: showing a gradient, the attribute controls and the
// set's common attribute, the two stop groups, the split, copy and exchange commands, the colour
// picker, the open procedures and a set file written after apply.
#include "core/profile/app_profile.h"
#include "format/chunk.h"
#include "paint/gradient/gradient_manager.h"
#include "support/captured_messages.h"
#include "support/fresh_profile.h"
#include "support/preset_fixtures.h"
#include "ui/base/popup_menu.h"
#include "ui/colour/colour_cells.h"
#include "ui/controls/gradient_edit.h"
#include "ui/fields/num_mngr.h"
#include "ui/fields/path_label.h"
#include "ui/fields/trackbar.h"
#include "ui/lists/gradient_list_view.h"
#include "ui/lists/preset_previews.h"
#include "windows/presets/editor_models.h"
#include "windows/presets/gradient_editor.h"
#include "windows/presets/preset_hooks.h"
#include "windows/presets/value_dialogs.h"
#include "windows/shell_host.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <utility>

namespace {

// The braces zero the remaining members, so two values made here differ in nothing but their three
// components.
TColorPickerValue rgb(float r, float g, float b)
{
    TColorPickerValue v{};
    v.space = cpRGB;
    v.rgb = {r, g, b};
    return v;
}

// Runs drive on every modal dialog, then closes what is still open: an editor with its close
// button, any other dialog cancelled.
class ModalDriver
{
  public:
    // The installed runner replaces the blocking dialog loop: it shows the dialog, lets drive act
    // on it and returns the result straight away. Code under test that opens a modal dialog
    // therefore continues without a user. The runner keeps a pointer to this object for its count,
    // so the object must outlive its installation.
    explicit ModalDriver(std::function<void(QDialog &)> drive = {})
    {
        m_previous = installModalRunner([this, drive](QDialog &d) {
            ++runs;
            // Clears what an earlier run may have left, so the value returned comes from this
            // showing.
            d.setResult(0);
            d.show();
            if (drive)
                drive(d);
            // A dialog that drive has already finished is hidden and keeps its result. For one
            // still open, the editor is closed through its own button so that its closing code
            // runs, while others get a plain mrCancel.
            if (d.isVisible()) {
                if (auto *e = dynamic_cast<TFormPresetEditor *>(&d))
                    e->ButtonCancel->click();
                else
                    d.done(kavrin::mrCancel);
            }
            return d.result();
        });
    }
    // Drivers nest: an inner one puts the outer one back, which works as long as they are
    // destroyed in the reverse order of their creation.
    ~ModalDriver() { installModalRunner(m_previous); }
    int runs = 0;

  private:
    ModalRunner m_previous;
};

// The tool window lends the set and its colours.
class GradientEditor : public ::testing::Test
{
  protected:
    // The tool window outlives the test, so its previous set and colours are exchanged out and
    // remembered. Foreground becomes pure red and background pure blue, which makes a stop that
    // follows a tool colour easy to tell from a green one set by a test. The set starts with three
    // gradients, g0 to g2.
    GradientEditor()
    {
        m_saved = std::exchange(tool().gradients, &m);
        m_fore = std::exchange(tool().foreground, rgb(1, 0, 0));
        m_back = std::exchange(tool().background, rgb(0, 0, 1));
        fillGradients(m, 3);
    }
    // The tool window holds a plain pointer to this fixture's set, which would dangle after the
    // test if it were not put back here.
    ~GradientEditor() override
    {
        tool().gradients = m_saved;
        tool().foreground = m_fore;
        tool().background = m_back;
    }
    static CHeadlessToolForm &tool() { return headlessMainForm().tool; }

    // The stop editor's stops as the slot group they make.
    static CColorSlotGroup slotsOf(const TFormGradEditor &e)
    {
        CColorSlotGroup g;
        e.gradEdit()->GetColorSlotGroup(g);
        return g;
    }

    // Before the set, which takes its common attribute from the profile.
    FreshProfile profile;
    CGradMngr m;
    CapturedMessages messages;

  private:
    CGradMngr *m_saved = nullptr;
    TColorPickerValue m_fore, m_back;
};

// Adds nothing to the fixture; it gives the set file test a suite name of its own, by which it can
// be selected.
class GradientEditorRoundTrip : public GradientEditor
{
};

// Compares the packed form of two groups byte by byte, so position, colour, kind and opacity are
// all covered at once. Two empty groups count as a failure, since a group without stops would
// otherwise match by accident. The message locates the first difference at 24 bytes a slot: byte
// 50 is slot 2, offset 2.
testing::AssertionResult sameSlots(const CColorSlotGroup &a, const CColorSlotGroup &b)
{
    const uint8_t *da = nullptr, *db = nullptr;
    int32_t na = 0, nb = 0;
    if (!a.getSlotImage(da, na) || !b.getSlotImage(db, nb))
        return testing::AssertionFailure() << "an empty group";
    if (na != nb)
        return testing::AssertionFailure() << na << " bytes against " << nb;
    for (int32_t i = 0; i < na; ++i)
        if (da[i] != db[i])
            return testing::AssertionFailure()
                   << "byte " << i << " (slot " << i / 24 << ", offset " << i % 24
                   << "): " << int(da[i]) << " against " << int(db[i]);
    return testing::AssertionSuccess();
}

} // namespace

// ---- without a window

TEST_F(GradientEditor, ColourCopyAndExchangeTakeTheirStops)
{
    using M = TGradColorMove;
    struct Case
    {
        M move;
        int selected;
        TGradientEditUnion u;
        SGradColorMove want;
    };
    // The wanted pair names the stop that acts, then the one it deals with. With stops 2 and 3
    // joined, the outer neighbours are 1 and 4, so Right1 gives {2, 4} and steps over the partner,
    // where a lone stop 2 gives {2, 3}. Left2 and Right2 act for the pair's right stop, hence the
    // leading 3.
    const Case cases[] = {
        {M::Left1, 2, geuNone, {2, 1}},  {M::Right1, 2, geuNone, {2, 3}},
        {M::Left1, 2, geuRight, {2, 1}}, {M::Right1, 2, geuRight, {2, 4}},
        {M::Left2, 2, geuRight, {3, 1}}, {M::Right2, 2, geuRight, {3, 4}},
        // The right partner of a pair acts as its left partner.
        {M::Left1, 3, geuLeft, {2, 1}},  {M::Right1, 3, geuLeft, {2, 4}},
        {M::Left2, 3, geuLeft, {3, 1}},  {M::Right2, 3, geuLeft, {3, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.move) << " at " << c.selected << " union " << c.u);
        EXPECT_EQ(gradColorMove(c.move, c.selected, c.u), c.want);
    }
}

TEST_F(GradientEditor, TheAttributeControlsMakeTheAttribute)
{
    struct Case
    {
        SGradAttrControls c;
        SGradAttr want;
    };
    // The repeat field may hold a fraction but the attribute counts whole repeats: 2.5 becomes 3
    // and 2.49 becomes 2.
    const Case cases[] = {
        {{false, 0, false, false, 1}, {false, gtLinear, gmNormal, grTimes, 1}},
        {{true, 1, true, false, 2.5f}, {true, gtRot, gmReturn, grTimes, 3}},
        {{true, 2, false, true, 2.49f}, {true, gtGrade, gmNormal, grEndless, 2}},
    };
    for (const Case &k : cases) {
        const SGradAttr a = gradAttrFromControls(k.c);
        EXPECT_EQ(a, k.want);
        // Converting to controls and back must change nothing, otherwise showing a gradient would
        // already edit it.
        EXPECT_EQ(gradAttrFromControls(gradControlsFromAttr(a)), a);
    }
}

TEST_F(GradientEditor, TheStopGroupsFollowTheSelectedStop)
{
    // A new set has its two end stops and the first one selected. The checks that follow treat the
    // ends as fixed, neither movable nor open to joining.
    TGradientStops s;
    SGradStopControls c = gradStopControls(s);
    EXPECT_EQ(c.stop, 0);
    EXPECT_TRUE(c.valid && c.leftColor && c.leftCell);
    EXPECT_FALSE(c.position) << "the first stop does not move";
    EXPECT_FALSE(c.unionLeft || c.unionRight || c.joined || c.joinedGroup || c.rightCell);

    // The stops now lie at 0, 0.3, 0.6 and 1, numbered 0 to 3, so stop 1 has an end on its left
    // and an inner stop on its right.
    s.AddStop(false, 0.3f);
    s.AddStop(false, 0.6f);
    s.setSelectIndex(1);
    c = gradStopControls(s);
    EXPECT_TRUE(c.position);
    EXPECT_FALSE(c.unionLeft) << "nothing to its left but the first stop";
    EXPECT_TRUE(c.unionRight);

    ASSERT_TRUE(s.UnionRight(1));
    // Only the left half of the pair changes its kind. The right half still has a colour of its
    // own, so its cell stays enabled while the left one goes off.
    s.SetType(gepForeground, 1);
    s.setSelectIndex(2); // the right partner: the pair is shown from its left stop
    c = gradStopControls(s);
    EXPECT_EQ(c.stop, 1);
    EXPECT_TRUE(c.joined && c.joinedGroup && c.rightCell);
    EXPECT_FALSE(c.leftCell) << "a foreground stop has no colour of its own";
    EXPECT_FALSE(c.unionLeft || c.unionRight);

    s.SetType(gepBackground, 2);
    EXPECT_FALSE(gradStopControls(s).rightCell);
    // Stop 3 is the far end and lies outside the pair, so selecting it takes the joined group away
    // again although the pair still exists.
    s.setSelectIndex(3);
    c = gradStopControls(s);
    EXPECT_FALSE(c.position) << "the last stop does not move";
    EXPECT_FALSE(c.joinedGroup);
}

// ---- the dialog

TEST_F(GradientEditor, SelectingFillsTheControlsWithoutEnablingApply)
{
    // The set's gradient is altered before the editor exists. What the editor shows later must
    // come from the set, and g1 differs from g0 in its own attribute, its stop count and its
    // middle opacity.
    CGradObj *g1 = m.getGrad(1);
    g1->copyGradAttr({true, gtRot, gmReturn, grTimes, 3});
    CColorSlotGroup three;
    three.setColor(0, makeRGBA(0, 0, 0, kCrsKindOwn), 0x8000, 255);
    three.setColor(1, makeRGBA(0, 255, 0, kCrsKindOwn), 0x8000, 128);
    three.setColor(2, makeRGBA(255, 255, 255, kCrsKindOwn), 0x8000, 255);
    ASSERT_TRUE(three.refresh());
    three.setName(QStringLiteral("g1"));
    ASSERT_TRUE(three.CopyAll(*g1->crsg));
    TFormGradEditor e;
    EXPECT_EQ(e.windowTitle(), QString::fromUtf8("グラデーションエディタ"));
    EXPECT_EQ(e.EdtName->text(), QStringLiteral("g0"));
    // Filling the controls fires their change handlers as well. Apply staying off shows that the
    // editor tells its own filling from an edit by the user.
    EXPECT_FALSE(e.ButtonOK->isEnabled());

    e.gradList()->SetSelectIndex(1);
    EXPECT_EQ(e.EdtName->text(), QStringLiteral("g1"));
    EXPECT_TRUE(e.ChkUnique->isChecked());
    EXPECT_EQ(e.CmbType->currentIndex(), 1);
    EXPECT_TRUE(e.ChkAround->isChecked());
    EXPECT_FALSE(e.ChkInfinity->isChecked());
    EXPECT_FLOAT_EQ(e.NumRepeat->Value(), 3);
    EXPECT_EQ(e.gradEdit()->Count(), 3);
    EXPECT_FALSE(e.ButtonOK->isEnabled());

    e.gradEdit()->setSelectIndex(1);
    // The middle stop shows as 50 percent, and its range is set by the stops beside it, here the
    // two ends at 0 and 100.
    EXPECT_FLOAT_EQ(e.NumPosition->Value(), 50);
    EXPECT_FLOAT_EQ(e.NumPosition->ValueMin(), 0);
    EXPECT_FLOAT_EQ(e.NumPosition->ValueMax(), 100);
    // Opacity is stored as a byte and shown in percent: 128 of 255 is about 50.2, so the field
    // holds a fraction and not a round 50.
    EXPECT_NEAR(e.NumLOpaque->Value(), 100 * 128 / 255.0f, 1e-3f);
    EXPECT_TRUE(e.EdtPosition->isEnabled());
    // Of 255, 37 percent is 94.35, stored as 94. The edit goes to the working gradient at once,
    // while the set keeps 128 until apply.
    e.NumLOpaque->setValue(37);
    EXPECT_TRUE(e.ButtonOK->isEnabled());
    EXPECT_NEAR(e.trackLOpaque()->Position(), 0.37f, 1e-6f);
    EXPECT_EQ(m.getModGrad()->crsg->getSlot(1)->opaque, 94);
    EXPECT_TRUE(sameSlots(*m.getModGrad()->crsg, slotsOf(e))) << "the working gradient follows";
    EXPECT_EQ(m.getGrad(1)->crsg->getSlot(1)->opaque, 128) << "the set's own waits for apply";

    // Apply copies the working gradient into the set, marks the set and its path label as modified
    // and switches itself off.
    e.ButtonOK->click();
    EXPECT_EQ(m.getGrad(1)->crsg->getSlot(1)->opaque, 94);
    EXPECT_TRUE(m.Modified());
    EXPECT_TRUE(e.LblPath->Modified());
    EXPECT_FALSE(e.ButtonOK->isEnabled());
    EXPECT_EQ(e.gradEdit()->SelectIndex(), 1) << "apply keeps the selected stop";
}

// Stops and attributes take different routes here. Stop edits wait in the working gradient for
// apply, while the shape of a gradient without an own attribute belongs to the whole set and is
// written immediately.
TEST_F(GradientEditor, AShapeChangeWithoutOwnAttributeGoesToTheSetAtOnce)
{
    TFormGradEditor e;
    ASSERT_FALSE(e.ChkUnique->isChecked());
    e.gradEdit()->AddStop(true, 0.5f);
    const int selected = e.gradEdit()->SelectIndex();
    // Adding the stop left an edit pending. Applying it first gives a clean start, so that apply
    // being off later can be put down to the shape change.
    e.ButtonOK->click(); // nothing pending
    ASSERT_FALSE(e.ButtonOK->isEnabled());

    // Item 2 is gtGrade. Gradient 2 was never selected, yet it changes too, since it reads the
    // same common attribute.
    e.CmbType->setCurrentIndex(2);
    EXPECT_EQ(m.CommonAttr().gradType, gtGrade);
    EXPECT_EQ(m.getGrad(2)->attr.gradType, gtGrade) << "every gradient of the common attribute";
    EXPECT_FALSE(e.ButtonOK->isEnabled()) << "nothing left to apply";
    EXPECT_EQ(e.gradEdit()->SelectIndex(), selected);
    e.NumRepeat->setValue(4);
    EXPECT_EQ(m.CommonAttr().gradRepCnt, 4);

    // Now the other way round: a stop edit is pending first, and the common attribute change that
    // follows must not switch apply off and strand it.
    e.NumLOpaque->setValue(50);
    ASSERT_TRUE(e.ButtonOK->isEnabled());
    e.ChkAround->setChecked(true);
    EXPECT_TRUE(e.ButtonOK->isEnabled()) << "an attribute change leaves apply as it was";
    EXPECT_EQ(m.CommonAttr().gradMap, gmReturn);

    e.ButtonOK->click();
    // From here the gradient has an attribute of its own. The change of type goes to the list's
    // working attribute and waits for apply, and the common one stays at gtGrade.
    e.ChkUnique->setChecked(true);
    EXPECT_TRUE(e.ButtonOK->isEnabled());
    EXPECT_TRUE(e.gradList()->AliasAttr().enbAttr);
    e.CmbType->setCurrentIndex(1);
    EXPECT_EQ(e.gradList()->AliasAttr().gradType, gtRot);
    EXPECT_EQ(m.CommonAttr().gradType, gtGrade) << "an own attribute leaves the common one";
}

TEST_F(GradientEditor, TheJoinedPointGroupActsOnTheRightStopOfAPair)
{
    TFormGradEditor e;
    TGradientEdit &g = *e.gradEdit();
    // With stops at 0, 0.3, 0.6 and 1, stop 1 can be joined to stop 2 but not to the end stop at
    // 0, which is why one union button is off and the other on.
    g.AddStop(false, 0.3f);
    g.AddStop(false, 0.6f);
    g.setSelectIndex(1);
    EXPECT_FALSE(e.RadRFixed->isEnabled());
    EXPECT_FALSE(e.BtnDisunion->isEnabled());
    EXPECT_FALSE(e.BtnUnionL->isEnabled());
    ASSERT_TRUE(e.BtnUnionR->isEnabled());
    // Joining makes stops 1 and 2 a pair with 1 still selected. The right-hand controls then
    // address stop 2, and the checks below look at stop 2 directly.
    e.BtnUnionR->click();
    ASSERT_EQ(g.GetUnion(1), geuRight);
    EXPECT_TRUE(e.RadRFixed->isEnabled());
    EXPECT_TRUE(e.BtnDisunion->isEnabled());
    EXPECT_TRUE(e.colorCellR()->isEnabled());

    e.RadRFore->click();
    // Set to a kind other than the expected one, so gepForeground below can only have come from
    // GetType.
    TGradientEditPosType type = gepCustom;
    g.GetType(type, 2);
    EXPECT_EQ(type, gepForeground);
    EXPECT_FALSE(e.colorCellR()->isEnabled());
    // Going back to a fixed colour, the stop takes what the right cell shows; the comparison below
    // holds the two together component by component.
    e.RadRFixed->click();
    g.GetType(type, 2);
    EXPECT_EQ(type, gepCustom);
    EXPECT_TRUE(e.colorCellR()->isEnabled());
    TColorPickerValue c{};
    ASSERT_TRUE(g.GetColor(c, 2));
    const TColorPickerValue cell = e.colorCellR()->SelectColor();
    EXPECT_FLOAT_EQ(c.rgb.r, cell.rgb.r);
    EXPECT_FLOAT_EQ(c.rgb.g, cell.rgb.g);
    EXPECT_FLOAT_EQ(c.rgb.b, cell.rgb.b);
    // The cell's colour goes to the right stop while it is of its own colour.
    TColorPickerValue left{};
    // The left stop's colour is kept before the cell changes, because the pair shares one position
    // and a write to the wrong half would be easy to miss.
    g.GetColor(left, 1);
    e.colorCellR()->setSelectColor(rgb(0, 1, 0));
    ASSERT_TRUE(g.GetColor(c, 2));
    EXPECT_FLOAT_EQ(c.rgb.g, 1);
    EXPECT_FLOAT_EQ(c.rgb.r, 0);
    g.GetColor(c, 1);
    EXPECT_FLOAT_EQ(c.rgb.g, left.rgb.g) << "not the left stop";
    g.GetType(type, 1);
    EXPECT_EQ(type, gepCustom) << "the left stop of the pair is not touched";

    e.NumROpaque->setValue(25);
    float op = 0;
    g.GetOpaque(op, 2);
    EXPECT_FLOAT_EQ(op, 0.25f);

    // Splitting the pair moves the selection on to stop 2. As a lone stop it is then edited
    // through the left-hand controls, and the right group goes off.
    e.BtnDisunion->click();
    EXPECT_EQ(g.GetUnion(1), geuNone);
    EXPECT_EQ(g.SelectIndex(), 2) << "the former right partner";
    EXPECT_FALSE(e.RadRFixed->isEnabled());
}

TEST_F(GradientEditor, CopyAndExchangeMoveColoursAndRefuseStopsOutside)
{
    TFormGradEditor e;
    TGradientEdit &g = *e.gradEdit();
    g.AddStop(false, 0.5f);
    g.setSelectIndex(1);
    // The stop is made a custom one before it gets its colour, so that green is its own and not
    // that of a tool colour it follows.
    g.SetType(gepCustom, 1);
    g.SetColor(rgb(0, 1, 0), 1);
    // Stop 0 follows the red foreground, so the green component of stop 1 drops from 1 to 0.
    e.ActCopyL1->trigger(); // stop 1 takes stop 0's colour
    TColorPickerValue c{};
    g.GetColor(c, 1);
    EXPECT_FLOAT_EQ(c.rgb.g, 0);
    EXPECT_TRUE(e.ButtonOK->isEnabled());

    // The copy overwrote stop 1, so it is made green again. After the exchange the green has to
    // turn up in stop 2, the last stop, which shows that end stops take part.
    g.SetType(gepCustom, 1);
    g.SetColor(rgb(0, 1, 0), 1);
    e.ActExchangeR1->trigger(); // with stop 2
    g.GetColor(c, 2);
    EXPECT_FLOAT_EQ(c.rgb.g, 1);

    // From the first stop there is nothing to the left; nothing is joined to the right.
    g.setSelectIndex(0);
    // The whole group is recorded rather than one colour: a move to a stop that does not exist
    // must leave the other stops as they were too.
    const CColorSlotGroup at0 = slotsOf(e);
    EXPECT_FALSE(e.ActCopyL1->isEnabled());
    for (QAction *a : {e.ActExchangeL2, e.ActCopyL1, e.ActExchangeL1})
        a->trigger();
    EXPECT_TRUE(sameSlots(slotsOf(e), at0));
}

TEST_F(GradientEditor, SplittingAsksAtMostTheFreeStops)
{
    TFormGradEditor e;
    TGradientEdit &g = *e.gradEdit();
    struct Case
    {
        int capacity;
        float maxAsked;
    };
    // The question's upper limit is the smaller of 16 and the free places. At capacity 6 two stops
    // are in use and 4 is the limit; at 256 there is ample room and 16 holds.
    for (const Case &c : {Case{256, 16}, Case{6, 4}}) {
        SCOPED_TRACE(c.capacity);
        // Selecting the gradient again loads the set's own two stops, dropping the split of the
        // previous round. Otherwise the second round would start with four.
        e.gradList()->SetSelectIndex(0);
        g.setCapacity(c.capacity);
        g.setSelectIndex(0);
        float asked = 0;
        // This driver answers the value dialog with 3 and records the limit offered. Splitting
        // into three parts adds two stops, so two become four. Being local to the round, it
        // removes itself before the next one installs its own.
        ModalDriver answer([&](QDialog &d) {
            auto &f = dynamic_cast<TFormValue &>(d);
            asked = f.NumValue->ValueMax();
            f.NumValue->setValue(3);
            d.done(kavrin::mrOk);
        });
        ASSERT_TRUE(e.ActSplit->isEnabled());
        e.ActSplit->trigger();
        EXPECT_EQ(answer.runs, 1);
        EXPECT_FLOAT_EQ(asked, c.maxAsked);
        EXPECT_EQ(g.Count(), 4);
    }
    // Full: no split and no question.
    g.setCapacity(3);
    e.gradList()->SetSelectIndex(0);
    // Stays installed to the end of the test. If the menu entry used further down opened a dialog,
    // it would be cancelled, so the count of four there comes from the entry itself.
    ModalDriver none;
    EXPECT_FALSE(e.ActSplit->isEnabled());
    e.ActSplit->trigger();
    EXPECT_EQ(none.runs, 0);
    EXPECT_EQ(g.Count(), 2);

    // The button drops its menu down from its bottom-left corner.
    g.setCapacity(256);
    QPoint at;
    // In place of a popup waiting for the mouse, the runner notes the position, triggers the
    // second entry, which splits in three, and returns it as the chosen action.
    const TPopupMenuRunner previous = installPopupMenuRunner([&](QMenu &menu, QPoint pos) {
        at = pos;
        QAction *three = menu.actions().at(1);
        three->trigger();
        return three;
    });
    // The button needs a shown window for the real mouse event and for its global position. A
    // press is enough to drop the menu; no release is sent.
    e.show();
    QTest::mousePress(e.BtnSplit, Qt::LeftButton);
    installPopupMenuRunner(previous);
    EXPECT_EQ(at, e.BtnSplit->mapToGlobal(e.BtnSplit->rect().bottomLeft()));
    EXPECT_EQ(g.Count(), 4);
}

TEST_F(GradientEditor, AColourCellOpensThePickerAndColoursTheStop)
{
    TFormGradEditor e;
    e.show();
    int opened = 0;
    // Takes the place of the colour dialog: it writes the picked colour through the reference and
    // returns true for accepted.
    const TColorDialogRunner previous = installColorDialogRunner([&](TColorPickerValue &v) {
        ++opened;
        v = rgb(0, 0.5f, 1);
        return true;
    });
    TPickerColorCell *cell = e.colorCellL();
    EXPECT_FALSE(cell->isEnabled()) << "the first stop follows the foreground colour";
    // Switching from the foreground to a fixed colour gives the stop a colour of its own, and that
    // is what enables the cell for the click.
    e.RadLFixed->click();
    ASSERT_TRUE(cell->isEnabled());
    QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
    installColorDialogRunner(previous);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(e.ButtonOK->isEnabled());
    const sCRSlot *first = m.getModGrad()->crsg->getSlot(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->col.R, 0);
    // Half of 255 is 127.5, stored as 128. The alpha byte of a slot's colour carries the kind of
    // the stop, not its opacity, so it is compared with kCrsKindOwn.
    EXPECT_EQ(first->col.G, 128);
    EXPECT_EQ(first->col.B, 255);
    EXPECT_EQ(first->col.A, kCrsKindOwn);

    // A stop that follows a tool colour has no colour of its own to pick.
    e.RadLBack->click();
    EXPECT_FALSE(cell->isEnabled());
    EXPECT_EQ(m.getModGrad()->crsg->getSlot(0)->col.A, kCrsKindBackground);
}

TEST_F(GradientEditor, AGroupThatCannotBePackedLeavesTheControls)
{
    TFormGradEditor e;
    e.gradEdit()->AddStop(true, 0.5f);
    // Emptying the working gradient behind the editor's back leaves ListViewChange with a group it
    // cannot show. The editor is expected to keep the name and the three stops it already has, not
    // to end up with none.
    m.getModGrad()->crsg->reset(4); // no stop left
    e.ListViewChange();
    EXPECT_EQ(e.EdtName->text(), QStringLiteral("g0"));
    EXPECT_EQ(e.gradEdit()->Count(), 3);
    EXPECT_TRUE(e.BtnFlip->isEnabled());
}

TEST_F(GradientEditor, OpenProceduresAndTheirResults)
{
    {
        ModalDriver none;
        // With no set lent by the tool window, both procedures give up before opening a dialog,
        // and the list keeps its three gradients.
        tool().gradients = nullptr;
        EXPECT_FALSE(showGradientEditor());
        TGradientListView view;
        view.SetSupportCommand({lvcSelect});
        view.Attach(&m);
        EXPECT_FALSE(duplicateAndEditGradient(view));
        EXPECT_EQ(none.runs, 0);
        EXPECT_EQ(m.count(), 3);
        tool().gradients = &m;
    }
    {
        // The way the dialog is closed decides the result: through the editor's button it is true,
        // through the window's close box, as driven further down, false.
        ModalDriver closeButton;
        EXPECT_TRUE(showGradientEditor());
        EXPECT_EQ(closeButton.runs, 1);
    }
    // Captured by reference, so the name the driver expects can be changed between openings
    // without installing another one.
    QString shown = QStringLiteral("g0");
    ModalDriver closeBox([&shown](QDialog &d) {
        if (auto *e = dynamic_cast<TFormGradEditor *>(&d)) {
            // The editor's own list does not offer the command that opens the editor, so it cannot
            // start a second one from within itself.
            EXPECT_FALSE(e->gradList()->SupportCommand().contains(lvcEditDialog));
            EXPECT_EQ(e->EdtName->text(), shown);
        }
        QCloseEvent ev;
        QApplication::sendEvent(&d, &ev);
    });
    EXPECT_FALSE(showGradientEditor());
    HooksScope hooks;
    // From here the list view's CreateItem and EditItemValue reach the dialog through the
    // installed hooks. Together with the direct call above, that makes the three runs counted at
    // the end.
    installPresetHooks();
    TGradientListView view;
    view.SetSupportCommand({lvcSelect});
    view.Attach(&m);
    view.SetSelectIndex(1);
    shown = QStringLiteral("g1"); // the duplicate, selected
    EXPECT_TRUE(view.CreateItem(true)) << "the duplicate counts, not how the dialog closed";
    ASSERT_EQ(m.count(), 4);
    // The duplicate of g1 is appended after the three existing gradients, so it becomes number 3
    // and is also the selected one.
    EXPECT_EQ(m.getGradIdx(), 3);
    EXPECT_FALSE(view.EditItemValue(3));
    EXPECT_EQ(closeBox.runs, 3);
}

// ---- set files

TEST_F(GradientEditorRoundTrip, EditedStopsComeBackFromTheSetFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("grads.qgs"));
    CColorSlotGroup edited;
    {
        TFormGradEditor e;
        e.gradList()->SetSelectIndex(1);
        TGradientEdit &g = *e.gradEdit();
        g.AddStop(true, 0.25f);
        g.AddStop(true, 0.5f);
        g.AddStop(true, 0.75f); // 0, .25, .5, .75, 1
        // Stop 2 is joined to stop 3, giving a pair with two colours at 0.5. The halves are then
        // set to follow foreground and background, so the file has to carry both kinds as well as
        // a custom stop.
        g.setSelectIndex(2);
        e.BtnUnionR->click(); // .5 joined to .75 at .5
        ASSERT_EQ(g.GetUnion(2), geuRight);
        e.RadLFore->click();
        e.RadRBack->click();
        e.NumROpaque->setValue(37);
        g.setSelectIndex(1);
        e.colorCellL()->setSelectColor(rgb(0.2f, 0.4f, 0.6f));
        e.NumLOpaque->setValue(37);
        e.EdtName->setText(QStringLiteral("edited"));
        e.ChkUnique->setChecked(true);
        e.CmbType->setCurrentIndex(2);
        e.NumRepeat->setValue(4);
        // Writing takes the set and not the editor's working gradient, so the edits have to be
        // applied first.
        e.ButtonOK->click();
        // The group read from the stop editor is the reference for the file's content. It is taken
        // while the dialog is still alive, since the stops belong to it.
        edited.setName(QStringLiteral("edited"));
        ASSERT_TRUE(g.GetColorSlotGroup(edited));
    }
    // Written and then read into a second set, so nothing compared below can come from memory
    // shared with the first.
    ASSERT_EQ(writeGradSetFile(path, m), CS_OK);
    CGradMngr back;
    ASSERT_EQ(readGradSetFile(path, back, false), CS_OK);
    ASSERT_EQ(back.count(), 3);
    const CGradObj *g = back.getGrad(1);
    // Reading gives the stops that follow the tool colours the colours of the moment.
    edited.setColors(profileForeStopColor(), profileBackStopColor());
    EXPECT_TRUE(sameSlots(*g->crsg, edited));
    EXPECT_EQ(g->crsg->name, QStringLiteral("edited"));
    EXPECT_EQ(g->attr, (SGradAttr{true, gtGrade, gmNormal, grTimes, 4}));
    const sCRSlot *joined = g->crsg->getSlot(2);
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->col.A, kCrsKindForeground);
    EXPECT_EQ(g->crsg->getSlot(3)->col.A, kCrsKindBackground);
    // Both stops had 37 percent, which is 94 as a byte; the value survives the file without a
    // second rounding.
    EXPECT_EQ(g->crsg->getSlot(3)->opaque, 94);
    EXPECT_EQ(g->crsg->getSlot(1)->opaque, 94);
    EXPECT_EQ(back.getGrad(0)->crsg->name, QStringLiteral("g0"));
    EXPECT_TRUE(messages.warnings.isEmpty());
}

TEST_F(GradientEditor, TheSetMenuRevertsAndTheProfileKeepsTheListType)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("set.qgs"));
    // Writing first gives the set a file to return to; the path label later shows that same path.
    ASSERT_EQ(writeGradSetFile(path, m), CS_OK);
    {
        TFormGradEditor e;
        // The deletion happens in memory alone, so reverting reads three gradients back from the
        // file, selects the first and clears the modified mark.
        ASSERT_TRUE(e.gradList()->DeleteItem(0, true));
        e.MenuSetRevert->trigger();
        EXPECT_EQ(m.count(), 3);
        EXPECT_EQ(m.getGradIdx(), 0);
        EXPECT_EQ(e.EdtName->text(), QStringLiteral("g0"));
        EXPECT_EQ(e.LblPath->Path(), path);
        EXPECT_FALSE(e.LblPath->Modified());
    }
    gAppProfile->EdtGradListType = lvText;
    // Starts at a type other than the expected one, so lvText can only have been read from the
    // dialog's list.
    TListViewType seen = lvDrop;
    {
        ModalDriver driver([&seen](QDialog &d) {
            auto &e = dynamic_cast<TFormGradEditor &>(d);
            seen = e.gradList()->ListType();
            // Changed while the dialog is open and looked up in the profile after it closes: the
            // type is read on opening and stored again at the end.
            e.gradList()->SetListType(lvIconS);
        });
        EXPECT_TRUE(showGradientEditor());
    }
    EXPECT_EQ(seen, lvText);
    EXPECT_EQ(gAppProfile->EdtGradListType, lvIconS);
}

TEST_F(GradientEditor, ResizingGrowsTheListAndKeepsTheSettingsRight)
{
    TFormGradEditor e;
    e.show();
    e.resize(708, 548);
    // Lets the pending resize and layout events run, as the geometry checked below could otherwise
    // still be the old one.
    QCoreApplication::processEvents();
    // List and preview share the left edge 16 and the width 310, ending at 326, with the settings
    // starting at 340. The list ends at 30 + 391 = 421, leaving 7 pixels to the preview at 428, so
    // extra height goes into the list.
    EXPECT_EQ(e.gradList()->geometry(), QRect(16, 30, 310, 391));
    EXPECT_EQ(e.gradPreview()->geometry(), QRect(16, 428, 310, 84));
    EXPECT_EQ(e.gradEdit()->geometry().x(), 340);
    EXPECT_EQ(e.GroupBox3->x(), 340);
    EXPECT_EQ(e.BtnSplit->x(), 520);
    EXPECT_EQ(e.ButtonCancel->geometry().topLeft(), QPoint(604, 520));
}
