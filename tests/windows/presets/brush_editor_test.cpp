// The brush editor over the tool window's brush and nib sets: loading the selected item, apply
// and its enabling, the locked type drop-down, the set menu's selection, brushes of the older
// engines, the nib kind, the layout after resizing, the ways of closing and the open procedures,
// the profile's list types, and set files written back through the editor unchanged.
#include "core/image/canvas.h"
#include "core/profile/app_profile.h"
#include "paint/brush/paint_modes.h"
#include "paint/brush/paint_param.h"
#include "paint/presets/pen_preset_managers.h"
#include "paint/presets/pen_presets.h"
#include "paint/presets/pen_set_files.h"
#include "support/captured_messages.h"
#include "support/preset_fixtures.h"
#include "ui/controls/airmap_controls.h"
#include "ui/fields/num_mngr.h"
#include "ui/fields/path_label.h"
#include "ui/fields/tab_strip.h"
#include "ui/lists/pen_method_list_view.h"
#include "ui/lists/pen_nib_list_view.h"
#include "ui/lists/preset_previews.h"
#include "windows/presets/brush_editor.h"
#include "windows/presets/brush_frames.h"
#include "windows/presets/nib_editor_frame.h"
#include "windows/presets/preset_hooks.h"
#include "windows/shell_host.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using enum TPaintMode;

namespace {

QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

// The default sets (one brush of each of the 13 modes from pmPencil4, the seven nibs) handed to
// the headless tool window with a current brush; everything is taken back afterwards.
class BrushEditorTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Each set is filled first, then put at item 0 and marked unmodified, so a later
        // Modified() can only come from what the test itself does.
        ASSERT_TRUE(methods.makeDefault());
        methods.setCurIndex(0);
        methods.setModified(false);
        ASSERT_TRUE(nibs.makeDefault());
        nibs.setCurIndex(0);
        nibs.setModified(false);
        // The tool window gets plain pointers to members of this fixture. It owns none of them,
        // and a test may set one to null to play a missing set.
        tool().penMethods = &methods;
        tool().penNibs = &nibs;
        tool().paintParam = &current;
    }
    // The pointers set in SetUp lead into this fixture, so they have to be cleared before its
    // members are destroyed.
    void TearDown() override
    {
        tool().penMethods = nullptr;
        tool().penNibs = nullptr;
        tool().paintParam = nullptr;
        tool().loadedSets.clear();
    }
    // The cast is to a reference, so a main form of another type throws std::bad_cast here instead
    // of giving a null pointer.
    static CHeadlessToolForm &tool() { return dynamic_cast<CHeadlessMainForm &>(mainForm()).tool; }

    // The brush of set item i as the editor reads it.
    TPaintParam brushAt(int i) const
    {
        // A new TPaintParam is built from the item on each call, so checking a change takes one
        // call before apply and one after. A failed read is reported with EXPECT because the fatal
        // ASSERT macros cannot be used in a function that returns a value.
        bool ok = false;
        TPaintParam p(methods.getObj(i), ok);
        EXPECT_TRUE(ok);
        return p;
    }

    CPenMethodMngr methods;
    CPenShapeMngr nibs;
    TPaintParam current{pmPencil5};
    // Collects the questions and warnings raised during a test. Tests that expect silence check
    // that its lists are empty.
    CapturedMessages messages;
};

// Runs drive on each editor a procedure shows; an editor drive leaves open is closed with 1.
class ScopedRunner
{
  public:
    // The installed lambda holds this pointer, so the runner must stay in place as a local for as
    // long as editors may be shown. Constructing it swaps out the current modal runner and keeps
    // that one for the destructor.
    explicit ScopedRunner(std::function<void(TFormBrushEditor &)> drive)
    {
        m_previous = installModalRunner([this, drive](QDialog &d) {
            ++runs;
            auto &e = dynamic_cast<TFormBrushEditor &>(d);
            // The result starts at 0, so a nonzero answer must come from the way the drive closes
            // the dialog or from the done() below.
            e.setResult(0);
            d.show();
            drive(e);
            // A drive that closed the dialog has hidden it, and the result of that way of closing
            // is kept. Only a dialog still visible is ended here with mrOk.
            if (d.isVisible())
                d.done(kavrin::mrOk);
            return d.result();
        });
    }
    ~ScopedRunner() { installModalRunner(m_previous); }
    int runs = 0;

  private:
    ModalRunner m_previous;
};

// Runs drive on the file dialog the next call opens; one drive leaves open is cancelled.
void whenFileDialogOpens(std::function<void(QFileDialog &)> drive)
{
    // Opening a file dialog blocks the caller, so the work is queued first and runs from the
    // dialog's own event loop. Call this directly before the action that opens the dialog. The
    // lambda copies drive because this function returns before the timer fires, but whatever drive
    // itself captures by reference must live until then.
    QTimer::singleShot(0, [drive] {
        // The cast gives null when there is no modal widget or it is not a file dialog; drive is
        // then skipped without a failure, so the caller's later checks have to notice it.
        auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!d)
            return;
        drive(*d);
        if (d->isVisible())
            d->reject();
    });
}

void choose(QFileDialog &d, const QString &path)
{
    d.selectFile(path);
    // accept() is protected in QFileDialog but public in QDialog. The call through the base is
    // still virtual, so the file dialog's own handling of the chosen path runs.
    static_cast<QDialog &>(d).accept();
}

void clickApply(TFormBrushEditor &e)
{
    // A real mouse click respects the button's state: with ButtonOK disabled nothing is applied,
    // which a direct call of the handler would not show.
    QTest::mouseClick(e.ButtonOK, Qt::LeftButton);
}

// The set writer's bytes of a file.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives an empty array, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A method of the brush, with a nib of its own.
std::unique_ptr<CPenMethodObj> methodOf(const TPaintParam &p)
{
    auto m = std::make_unique<CPenMethodObj>();
    // The nib is attached before Write, so the brush is written to a method that already has one
    // to take the nib values.
    m->attachShape(std::make_unique<CPenShapeObj>());
    EXPECT_TRUE(p.Write(m.get()));
    return m;
}

} // namespace

TEST_F(BrushEditorTest, OpeningLoadsTheSelectedBrushAndEditsNeedApply)
{
    // The current item is chosen before the editor is built, since the editor opens on whatever
    // the set has as current.
    methods.setCurIndex(11); // the version-5 watercolour
    TFormBrushEditor e;
    e.show();
    EXPECT_EQ(e.windowTitle(), u8("ブラシエディタ"));
    ASSERT_TRUE(e.PenMtdList());
    EXPECT_EQ(e.ListView(), e.PenMtdList());
    EXPECT_EQ(e.PenMtdList()->SupportCommand(), (TListViewCommandTypes{lvcSelect, lvcDrag, lvcDrop}));
    ASSERT_TRUE(e.Tab());
    EXPECT_EQ(e.Tab()->Count(), 3);
    EXPECT_EQ(e.PaintParam().Mode(), pmWaterColor5);
    // There is one type drop-down for each engine version, and CmbType() answers the one in use
    // for the loaded brush. The index counts within that drop-down: 2 is watercolour here,
    // although the brush is item 11 of the set.
    EXPECT_EQ(e.GrpPenMtd->CmbType(), e.GrpPenMtd->PM5CmbType);
    EXPECT_EQ(e.GrpPenMtd->PM5CmbType->currentIndex(), 2);
    EXPECT_TRUE(e.GrpStrokeOpt->CheckInterpolate->isEnabled()) << "a version-5 brush";
    EXPECT_FALSE(e.ButtonOK->isEnabled());
    EXPECT_FALSE(e.LblPath->Modified());

    // The tabs show one frame each.
    for (int t : {1, 2, 0}) {
        // The order 1, 2, 0 makes every step a real change of tab and ends on the brush frame,
        // which the edits below use.
        e.Tab()->setActiveIndex(t);
        e.TabChange();
        EXPECT_EQ(e.GrpPenMtd->isVisible(), t == 0);
        EXPECT_EQ(e.GrpPenNib->isVisible(), t == 1);
        EXPECT_EQ(e.GrpStrokeOpt->isVisible(), t == 2);
    }

    const float before = brushAt(11).Density();
    // The field works in percent: 12 becomes a density of 0.12 in the editor's own PaintParam().
    // The item in the set keeps its old density until apply, which the comparison with before
    // checks further down.
    e.GrpPenMtd->NumDensity->setValue(12);
    EXPECT_TRUE(e.ButtonOK->isEnabled());
    EXPECT_FLOAT_EQ(e.PaintParam().Density(), 0.12f);

    // Another brush: the edit is dropped without a question.
    e.PenMtdList()->SelectItem(2, true);
    // Item 2 is the version-4 watercolour, so this selection also switches the type drop-down to
    // the version-4 one and turns the smoothing controls off.
    EXPECT_EQ(e.PaintParam().Mode(), pmWaterColor4);
    EXPECT_FALSE(e.ButtonOK->isEnabled());
    EXPECT_TRUE(messages.questions.isEmpty());
    EXPECT_FLOAT_EQ(brushAt(11).Density(), before);
    EXPECT_FALSE(methods.Modified());
    EXPECT_EQ(e.GrpPenMtd->CmbType(), e.GrpPenMtd->PM4CmbType);
    EXPECT_FALSE(e.GrpStrokeOpt->CheckInterpolate->isEnabled()) << "a version-4 brush";
    EXPECT_FLOAT_EQ(e.GrpStrokeOpt->NumSmoothLevel->Value(), 0);
}

TEST_F(BrushEditorTest, ApplyWritesTheSelectedBrush)
{
    methods.setCurIndex(11);
    TFormBrushEditor e;
    e.show();
    e.GrpPenMtd->NumDensity->setValue(40);
    e.GrpPenMtd->EdtName->setText(QStringLiteral("wet"));
    // The array counts from 0 while the brush's effects count from 1, so NumEffect[1] is Effect2.
    // Effects are stored as shown, 70 as 70, unlike density, where 40 becomes 0.4.
    e.GrpPenMtd->NumEffect[1]->setValue(70);
    clickApply(e);
    const TPaintParam written = brushAt(11);
    EXPECT_FLOAT_EQ(written.Density(), 0.4f);
    EXPECT_EQ(written.ItemName(), QStringLiteral("wet"));
    EXPECT_FLOAT_EQ(written.Effect2(), 70);
    EXPECT_TRUE(methods.Modified());
    EXPECT_TRUE(e.LblPath->Modified());
    EXPECT_FALSE(e.ButtonOK->isEnabled());
    // Looks through the other items to make sure that apply wrote to the selected one alone.
    for (int i = 0; i < methods.count(); ++i) {
        if (i != 11) {
            EXPECT_NE(brushAt(i).ItemName(), QStringLiteral("wet")) << i;
        }
    }
}

TEST_F(BrushEditorTest, ASettingTheItemCannotHoldIsNotApplied)
{
    // The flat fall-off curve has no stored form: apply must neither change the item nor mark
    // the set, and the edit stays to be applied.
    for (TBrushEditorType type : {TBrushEditorType::beEditPenMtd, TBrushEditorType::beEditPenNib}) {
        SCOPED_TRACE(int(type));
        TFormBrushEditor e;
        e.SetEditorType(type);
        e.show();
        // Index 3 exists in both sets, which hold 13 brushes and seven nibs, so the same item can
        // be compared whichever kind is being edited.
        e.ListView()->SelectItem(3, true);
        const TPaintParam before = brushAt(3);
        SPenShapeData nibBefore;
        ASSERT_TRUE(nibs.getData(3, nibBefore));
        // The radius alone could be stored. It is changed together with the curve to show that
        // apply is all or nothing: a refused curve must not leave a radius of 40 in the item.
        e.GrpPenNib->NumRadius->setValue(40);
        TAirMapControl *curve = e.GrpPenNib->airMapControl();
        curve->setAirMap(TPaintAirMap::pamFlat);
        // The handler is called by hand to stand for the user's change of the curve, so that the
        // editor takes the new value over and enables apply.
        curve->OnChange(curve);
        ASSERT_TRUE(e.ButtonOK->isEnabled());
        clickApply(e);
        // A button still enabled after the click is the sign that apply was refused; a successful
        // apply disables it.
        EXPECT_TRUE(e.ButtonOK->isEnabled());
        EXPECT_FALSE(methods.Modified());
        EXPECT_FALSE(nibs.Modified());
        EXPECT_FALSE(e.LblPath->Modified());
        EXPECT_FLOAT_EQ(brushAt(3).Radius(), before.Radius());
        SPenShapeData nibAfter;
        ASSERT_TRUE(nibs.getData(3, nibAfter));
        // The nib record is packed: compare copies, not references into it.
        const int radiusAfter = nibAfter.param.radius, radiusBefore = nibBefore.param.radius;
        EXPECT_EQ(radiusAfter, radiusBefore);
    }
}

TEST_F(BrushEditorTest, TheTypeDropDownIsLockedForABrushTheListMayNotDelete)
{
    TFormBrushEditor e;
    // One brush of each mode: none may be deleted, so none may change its mode.
    EXPECT_FALSE(e.GrpPenMtd->CmbType()->isEnabled());
    e.PopupPopup();
    e.MenuItemDuplicate->trigger();
    // The copy goes to the end, at index 13. It shares its mode with item 0, so it is not the last
    // brush of that mode and may be deleted, which unlocks its type. Item 5 is still the only one
    // of its mode and stays locked.
    ASSERT_EQ(methods.count(), 14);
    EXPECT_EQ(e.PenMtdList()->SelectIndex(), 13) << "the copy is selected";
    EXPECT_TRUE(e.GrpPenMtd->CmbType()->isEnabled());
    e.PenMtdList()->SelectItem(5, true);
    EXPECT_FALSE(e.GrpPenMtd->CmbType()->isEnabled());
}

TEST_F(BrushEditorTest, TheSetMenuSelectsTheFirstItemUnlessItAppends)
{
    // Has to come before the first save or load of a set file in this test.
    initialisePenSetFiles();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("set.pmt"));
    ASSERT_TRUE(methods.save(path));
    methods.setModified(false);

    struct Case
    {
        const char *name;
        // A pointer to member, so a row can name a menu entry before the editor exists; the loop
        // applies it to the editor built for that case.
        QAction *TFormBrushEditor::*entry;
        bool throughDialog, cancelled;
        // The selected index also tells what happened to the pending edit: 0 means the set was
        // read anew and the edit dropped, 5 means that the selection and the edit both stayed.
        int count, selected;
    };
    const Case cases[] = {
        {"revert", &TFormBrushEditor::MenuSetRevert, false, false, 13, 0},
        {"replace", &TFormBrushEditor::MenuSetOpen, true, false, 13, 0},
        {"append", &TFormBrushEditor::MenuSetAppend, true, false, 26, 5},
        // Nothing read: the selection and the edit not yet applied stay.
        {"cancelled replace", &TFormBrushEditor::MenuSetOpen, true, true, 13, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Loading with false replaces the set, so each case starts from 13 brushes, even after the
        // append case has left 26.
        ASSERT_TRUE(methods.load(path, false));
        TFormBrushEditor e;
        e.PenMtdList()->SelectItem(5, true);
        // Leaves an edit waiting to be applied, so that the state of the apply button shows
        // afterwards whether it survived the menu command.
        e.GrpPenMtd->NumDensity->setValue(12);
        if (c.throughDialog)
            whenFileDialogOpens([&](QFileDialog &d) {
                // When nothing is chosen the dialog stays open and whenFileDialogOpens rejects it,
                // which is how the cancelled case is played.
                if (!c.cancelled)
                    choose(d, path);
            });
        (e.*c.entry)->trigger();
        EXPECT_EQ(methods.count(), c.count);
        EXPECT_EQ(e.PenMtdList()->SelectIndex(), c.selected);
        EXPECT_EQ(e.ButtonOK->isEnabled(), c.selected != 0) << "an edit stays with its item";
        EXPECT_EQ(e.LblPath->Path(), path);
        if (c.selected == 0) {
            EXPECT_EQ(e.PaintParam().Mode(), brushAt(0).Mode()) << "the controls show item 0";
        }
    }
    EXPECT_TRUE(messages.warnings.isEmpty());

    // Saving goes through the save dialog and shows the new path.
    const QString other = dir.filePath(QStringLiteral("other.pmt"));
    // The last case left the set with the path it was loaded from, so the label showing the other
    // path can only be the work of the save.
    TFormBrushEditor e;
    whenFileDialogOpens([&](QFileDialog &d) { choose(d, other); });
    e.MenuSetSave->trigger();
    EXPECT_TRUE(QFile::exists(other));
    EXPECT_EQ(e.LblPath->Path(), other);
}

TEST_F(BrushEditorTest, ABrushOfTheOlderEnginesKeepsItsModeAndName)
{
    TFormBrushEditor e;
    e.show();
    ASSERT_EQ(e.PaintParam().Mode(), pmPencil4);
    TPenMethodListView &list = *e.PenMtdList();
    // The list's working copy becomes a brush of the second engine.
    list.SetPaintMode(pmBlur2);
    list.AliasRef().setItemName(QStringLiteral("old blur"));
    // Selecting the index that is already selected makes the editor load the working copy again;
    // changing the copy alone would not bring the new mode into PaintParam().
    list.SetSelectIndex(list.SelectIndex());
    ASSERT_EQ(e.PaintParam().Mode(), pmBlur2);
    EXPECT_FALSE(e.GrpPenMtd->isEnabled()) << "the brush frame cannot show it";
    // The frame has no entry for this mode, so it is disabled and its controls keep the values of
    // the pencil shown before.
    EXPECT_EQ(e.GrpPenMtd->CmbType()->currentIndex(), 0) << "the last brush is still shown";

    // An edit in the nib frame must take mode and name from the loaded brush. Taken from the
    // disabled brush frame, they would turn the blur into the pencil still shown there.
    e.GrpPenNib->NumRadius->setValue(7);
    EXPECT_TRUE(e.ButtonOK->isEnabled());
    EXPECT_EQ(e.PaintParam().Mode(), pmBlur2);
    EXPECT_EQ(e.PaintParam().ItemName(), QStringLiteral("old blur"));
    EXPECT_FLOAT_EQ(e.PaintParam().Radius(), 7);
    clickApply(e);
    // In the brush kind apply writes to the list's working copy, which is read here through
    // AliasRef().
    EXPECT_EQ(list.AliasRef().Mode(), pmBlur2);
    EXPECT_EQ(list.AliasRef().ItemName(), QStringLiteral("old blur"));
    EXPECT_FLOAT_EQ(list.AliasRef().Radius(), 7);

    list.SetPaintMode(pmWaterColor5);
    list.SelectItem(11, true);
    EXPECT_TRUE(e.GrpPenMtd->isEnabled());
    EXPECT_EQ(e.GrpPenMtd->CmbType()->currentIndex(), 2);
}

TEST_F(BrushEditorTest, TheNibKindWritesTheNib)
{
    TFormBrushEditor e;
    e.SetEditorType(TBrushEditorType::beEditPenNib);
    e.show();
    EXPECT_EQ(e.windowTitle(), u8("ペン先エディタ"));
    // In the nib kind the tabs and the brush list are null, and in the brush kind the nib list is.
    // Ask the editor for them again after each SetEditorType rather than keeping a pointer.
    EXPECT_EQ(e.Tab(), nullptr);
    EXPECT_EQ(e.PenMtdList(), nullptr);
    ASSERT_TRUE(e.PenNibList());
    EXPECT_EQ(e.ListView(), e.PenNibList());
    EXPECT_FALSE(e.PenNibList()->UseAlias());
    EXPECT_EQ(e.PenNibList()->ListType(), lvListM);
    // Without tabs the frame starts 24 px higher and is 24 px taller, so its lower edge stays at
    // 416: 8 + 408 here, 32 + 384 in the brush kind.
    EXPECT_EQ(e.GrpPenNib->geometry(), QRect(240, 8, 352, 408)) << "up over the tab strip";
    EXPECT_TRUE(e.GrpPenNib->isVisible());
    EXPECT_FALSE(e.GrpPenMtd->isVisible());
    EXPECT_FALSE(e.GrpStrokeOpt->isVisible());

    e.PenNibList()->SelectItem(2, true);
    EXPECT_FALSE(e.ButtonOK->isEnabled());
    // The brush frame still exists while hidden, and setting its field still changes the control,
    // so the editor has to ignore it in this kind.
    e.GrpPenMtd->NumDensity->setValue(20);
    EXPECT_FALSE(e.ButtonOK->isEnabled()) << "the brush frame is not listened to";
    e.GrpPenNib->NumRadius->setValue(33);
    EXPECT_TRUE(e.ButtonOK->isEnabled());
    clickApply(e);
    // The nib list works without an alias, so apply reaches the nib in the set directly. Only the
    // nib set is marked as modified, not the brush set.
    EXPECT_FLOAT_EQ(nibs.getObj(2)->getRadiusSingle(), 33);
    EXPECT_TRUE(nibs.Modified());
    EXPECT_TRUE(e.LblPath->Modified());
    EXPECT_FALSE(methods.Modified());

    // Back to brushes: the tabs return and the nib frame goes back under them.
    e.SetEditorType(TBrushEditorType::beEditPenMtd);
    EXPECT_EQ(e.windowTitle(), u8("ブラシエディタ"));
    ASSERT_TRUE(e.Tab());
    EXPECT_EQ(e.PenNibList(), nullptr);
    EXPECT_EQ(e.GrpPenNib->geometry(), QRect(240, 32, 352, 384));
}

// Resized 100 px each way: the list grows, the preview grows along the bottom, the tabs, the
// frames and the buttons keep to the right edge; a kind chosen afterwards is laid out alike.
TEST_F(BrushEditorTest, ResizingGrowsTheListAndKeepsTheFramesRight)
{
    TFormBrushEditor e;
    e.show();
    e.resize(708, 548);
    // Lets pending resize and layout events run before any geometry is read.
    QCoreApplication::processEvents();
    // The list is a parameter because changing the kind replaces it. The ASSERT inside leaves only
    // this lambda, so a null list fails the test without ending it.
    auto expectSides = [&](QWidget *list) {
        ASSERT_TRUE(list);
        // The list gains the full 100 px both ways, from 210 by 291 to 310 by 391. The preview
        // gains width only and moves down, staying 7 px below the list, whose lower edge is at 30
        // + 391 = 421.
        EXPECT_EQ(list->geometry(), QRect(16, 30, 310, 391));
        EXPECT_EQ(e.Preview()->geometry(), QRect(16, 428, 310, 84));
        EXPECT_EQ(e.ButtonCancel->geometry().topLeft(), QPoint(604, 520));
    };
    expectSides(e.PenMtdList());
    ASSERT_TRUE(e.Tab());
    EXPECT_EQ(e.Tab()->geometry(), QRect(340, 8, 352, 19));
    // The element type is spelled out because the three frames are of different classes and a
    // plain braced list would not deduce a common one.
    for (QWidget *frame : std::initializer_list<QWidget *>{e.GrpPenMtd, e.GrpPenNib, e.GrpStrokeOpt})
        EXPECT_EQ(frame->geometry(), QRect(340, 32, 352, 384));

    // The kind is changed while the window is enlarged: the new layout must start from the present
    // size, with the frame at x 340 and not at the form's 240.
    e.SetEditorType(TBrushEditorType::beEditPenNib);
    expectSides(e.PenNibList());
    EXPECT_EQ(e.GrpPenNib->geometry(), QRect(340, 8, 352, 408));

    e.SetEditorType(TBrushEditorType::beEditPenMtd);
    expectSides(e.PenMtdList());
    EXPECT_EQ(e.Tab()->geometry(), QRect(340, 8, 352, 19));
    EXPECT_EQ(e.GrpPenNib->geometry(), QRect(340, 32, 352, 384));

    // Back to the form's size, everything is where the form puts it.
    e.resize(608, 448);
    QCoreApplication::processEvents();
    // Shrinking by the same 100 px must give exactly the starting values, so no offset may build
    // up over the resizes and changes of kind before it.
    EXPECT_EQ(e.PenMtdList()->geometry(), QRect(16, 30, 210, 291));
    EXPECT_EQ(e.GrpPenMtd->geometry(), QRect(240, 32, 352, 384));
}

TEST_F(BrushEditorTest, TheCreateKindsAreEditedLikeTheEditKinds)
{
    struct Case
    {
        TBrushEditorType asked, edited;
        bool nibList;
    };
    using enum TBrushEditorType;
    // One editor goes through both rows. It starts as a brush editor, so with the nib row first
    // each row really changes the kind.
    const Case cases[] = {{beCreatePenNib, beEditPenNib, true}, {beCreatePenMtd, beEditPenMtd, false}};
    TFormBrushEditor e;
    for (const Case &c : cases) {
        e.SetEditorType(c.asked);
        EXPECT_EQ(e.EditorType(), c.edited);
        EXPECT_EQ(e.PenNibList() != nullptr, c.nibList);
        EXPECT_EQ(e.PenMtdList() != nullptr, !c.nibList);
        EXPECT_NE(e.ListView(), nullptr) << "apply has a list to write into";
    }
}

TEST_F(BrushEditorTest, TheWaysOfClosingAndTheOpenProcedures)
{
    struct Case
    {
        const char *name;
        std::function<void(TFormBrushEditor &)> close;
        // What the open procedures return. Escape counts as kept, like the close button and unlike
        // a plain QDialog, where it rejects; only the close box answers false.
        bool kept;
    };
    const Case cases[] = {
        {"close box", [](TFormBrushEditor &e) { e.close(); }, false},
        {"close button", [](TFormBrushEditor &e) { QTest::mouseClick(e.ButtonCancel, Qt::LeftButton); }, true},
        {"escape", [](TFormBrushEditor &e) { QTest::keyClick(&e, Qt::Key_Escape); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TBrushEditorType> shown;
        ScopedRunner runner([&](TFormBrushEditor &e) {
            shown.push_back(e.EditorType());
            c.close(e);
        });
        EXPECT_EQ(showPenMethodEditor(), c.kept);
        EXPECT_EQ(showPenNibEditor(), c.kept);
        // The order matters: it shows that each procedure opened its own kind of editor, once.
        EXPECT_EQ(shown, (std::vector<TBrushEditorType>{TBrushEditorType::beEditPenMtd,
                                                        TBrushEditorType::beEditPenNib}));
    }

    // Without its set a procedure answers False and shows nothing.
    ScopedRunner runner([](TFormBrushEditor &) {});
    tool().penNibs = nullptr;
    EXPECT_FALSE(showPenNibEditor());
    // A missing nib set stops only the nib editor. The runner's empty drive leaves this one open,
    // so it is closed with mrOk and the answer is true.
    EXPECT_TRUE(showPenMethodEditor());
    tool().penMethods = nullptr;
    TPenMethodListView view;
    // The view has the brush set attached directly, so the refusal below comes from the tool
    // window having no set and not from an empty list.
    view.Attach(&methods, nullptr, nullptr);
    EXPECT_FALSE(duplicateAndEditPenMethod(view));
    EXPECT_EQ(methods.count(), 13) << "no copy without an editor";
    // Of the three calls only showPenMethodEditor got as far as showing an editor.
    EXPECT_EQ(runner.runs, 1);
}

TEST_F(BrushEditorTest, TheListViewsOpenTheEditorOnACopy)
{
    HooksScope hooks;
    installPresetHooks();
    TPenMethodListView brushes;
    brushes.SetShowAll(true);
    brushes.Attach(&methods, nullptr, nullptr);
    brushes.SetSupportCommand({lvcSelect});
    brushes.SelectItem(11, true);
    TPenNibListView nibView;
    nibView.SetUseAlias(false);
    nibView.Attach(&nibs);
    nibView.SetSupportCommand({lvcSelect});
    nibView.SelectItem(3, true);

    // Starting values that match neither expected result, so a drive that never ran cannot pass
    // for an editor opened on the copy.
    int selected = -1;
    TPaintMode mode = pmPencil1;
    ScopedRunner runner([&](TFormBrushEditor &e) {
        selected = e.ListView()->SelectIndex();
        mode = e.PaintParam().Mode();
        e.close(); // not kept
    });
    EXPECT_FALSE(brushes.CreateItem(true));
    // The answer is false because the editor was left by the close box, yet the copy stays in the
    // set: 13 brushes become 14, with the new one at index 13.
    EXPECT_EQ(methods.count(), 14);
    EXPECT_EQ(selected, 13) << "the editor opens on the copy";
    EXPECT_EQ(mode, pmWaterColor5);

    EXPECT_FALSE(nibView.CreateItem(true));
    EXPECT_EQ(nibs.count(), 8);
    // Seven nibs become eight, so the copy is at index 7.
    EXPECT_EQ(selected, 7);

    EXPECT_FALSE(brushes.EditItemValue(0));
    EXPECT_FALSE(nibView.EditItemValue(0));
    // Two creations and two edits, each showing one editor.
    EXPECT_EQ(runner.runs, 4);
}

TEST_F(BrushEditorTest, TheListTypeIsKeptInTheProfile)
{
    // The profile is global and may already exist. The test notes whether it made one and copies
    // the contents, so that both can be put back at the end.
    const bool made = !gAppProfile;
    if (made)
        gAppProfile = std::make_unique<CAppProfile>();
    const CAppProfile saved = *gAppProfile;
    struct Case
    {
        TBrushEditorType type;
        int32_t CAppProfile::*entry;
        int32_t stored;
        TListViewType shown;
    };
    // A stored type the list accepts is used as it is. One it does not accept falls back to the
    // default of the kind: 42 gives lvListS for brushes, and lvText gives lvListM for nibs.
    const Case cases[] = {
        {TBrushEditorType::beEditPenMtd, &CAppProfile::EdtBrushListType, lvIconL, lvIconL},
        {TBrushEditorType::beEditPenMtd, &CAppProfile::EdtBrushListType, 42, lvListS},
        {TBrushEditorType::beEditPenNib, &CAppProfile::EdtPenNibListType, lvListL, lvListL},
        {TBrushEditorType::beEditPenNib, &CAppProfile::EdtPenNibListType, lvText, lvListM},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        (*gAppProfile).*c.entry = c.stored;
        // No row expects this value, so it shows up if the drive is not run.
        TListViewType seen = lvDrop;
        ScopedRunner runner([&](TFormBrushEditor &e) {
            seen = e.ListView()->ListType();
            // Changes the type while the editor is open. The check after ShowModal finds it in the
            // entry of that kind, so an unusable stored value such as 42 is overwritten too.
            e.ListView()->SetListType(lvIconM);
        });
        TFormBrushEditor e;
        e.SetEditorType(c.type);
        e.ShowModal();
        EXPECT_EQ(seen, c.shown);
        EXPECT_EQ((*gAppProfile).*c.entry, int32_t(lvIconM));
    }
    *gAppProfile = saved;
    if (made)
        gAppProfile.reset();
}

// ---- set files written back through the editor

class BrushEditorRoundTrip : public BrushEditorTest
{
  protected:
    void SetUp() override
    {
        BrushEditorTest::SetUp();
        initialisePenSetFiles();
    }
    QTemporaryDir dir;
};

TEST_F(BrushEditorRoundTrip, BrushesShownEditedBackAndAppliedSaveTheSameBytes)
{
    // Brushes of both engines whose values outside the frames are their modes' defaults (the
    // editor resets those), one with an image nib and one with an icon of the user's. The nib
    // frame offers 1 .. 100 % as the minimum radius, so each holds one inside it.
    std::vector<TPaintParam> brushes;
    {
        TPaintParam p(pmPencil5);
        p.setItemName(QStringLiteral("image nib"));
        // The 15 bytes fill the 5 by 3 image given to SetShapeImage; changing the size means
        // changing their number as well.
        const uint8_t bytes[15] = {0, 1, 254, 255, 0, 255, 254, 1, 0, 128, 7, 7, 7, 200, 100};
        p.SetShapeImage(bytes, {5, 3});
        p.setShapeImageScale(2);
        p.setMinRadius(0.4f);
        p.setDensity(0.37f);
        brushes.emplace_back(p);
    }
    {
        TPaintParam p(pmWaterColor4);
        p.setItemName(QStringLiteral("icon"));
        TMTC icon(24, 16);
        icon.PixelFill(0xFF3080C0u);
        p.SetIconImage(&icon);
        p.setRadius(6.5f);
        p.setMinRadius(0.25f);
        p.setEffect1(20);
        p.setEffect3(90);
        p.setPrsGamma(1.5f);
        p.setPrsDensity(true);
        brushes.emplace_back(p);
    }
    {
        TPaintParam p(pmBurn4);
        p.setItemName(QStringLiteral("burn"));
        // The upper end of the frame's range, shown as 100 %.
        p.setMinRadius(1);
        p.setAspect(0.5f);
        p.setRotation(45);
        p.setSpace(0.25f);
        brushes.emplace_back(p);
    }
    {
        TPaintParam p(pmAirBrush5);
        p.setItemName(QStringLiteral("air"));
        p.setMinRadius(0.5f);
        // Smoothing survives the trip here because this is a version-5 brush; on a version-4 brush
        // any edit would reset it.
        p.setSmoothLevel(9);
        p.setInterpolateType(TInterpolateType::itBSpline);
        brushes.emplace_back(p);
    }
    const QString first = dir.filePath(QStringLiteral("a.pmt")), second = dir.filePath(QStringLiteral("b.pmt"));
    {
        // The file is written from a set of its own, so the fixture's set gets the brushes only by
        // loading them. The four are appended before makeDefault fills up the missing modes, which
        // keeps them at indexes 0 to 3, where the loop below expects them.
        CPenMethodMngr m;
        for (const TPaintParam &p : brushes)
            ASSERT_GE(m.appendMethod(methodOf(p)), 0);
        ASSERT_TRUE(m.makeDefault()); // the rest of the 13 modes, so that loading adds none
        ASSERT_TRUE(m.save(first));
    }
    ASSERT_TRUE(methods.load(first, false));
    ASSERT_EQ(methods.count(), 13);
    {
        TFormBrushEditor e;
        e.show();
        for (int i = 0; i < int(brushes.size()); ++i) {
            SCOPED_TRACE(i);
            e.PenMtdList()->SelectItem(i, true);
            EXPECT_EQ(e.GrpPenMtd->EdtName->text(), brushes[size_t(i)].ItemName());
            const float density = e.GrpPenMtd->NumDensity->Value();
            // Apply needs a change to become enabled, yet the value must end as it began. Going to
            // 10 from above 50 and to 90 otherwise always gives a different number: 37 goes to 90
            // and back to 37.
            e.GrpPenMtd->NumDensity->setValue(density > 50 ? 10 : 90);
            e.GrpPenMtd->NumDensity->setValue(density);
            ASSERT_TRUE(e.ButtonOK->isEnabled());
            clickApply(e);
        }
        e.PenMtdList()->SelectItem(0, true); // the set's current item is stored too
    }
    // Shows that the applies did write to the set; otherwise equal files would prove nothing.
    ASSERT_TRUE(methods.Modified());
    ASSERT_TRUE(methods.save(second));
    const QByteArray a = fileBytes(first), b = fileBytes(second);
    ASSERT_FALSE(a.isEmpty());
    // Finds the first differing byte for the failure message. Reaching the end of a only shows
    // that b begins with a, so the sizes are compared as well.
    qsizetype at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    EXPECT_EQ(a.size(), b.size());
    EXPECT_EQ(at, a.size()) << "first difference at byte " << at;
    EXPECT_TRUE(brushAt(1).UserIcon());
    EXPECT_TRUE(brushAt(0).UseShapeImage());
    EXPECT_TRUE(messages.warnings.isEmpty());
}

TEST_F(BrushEditorRoundTrip, AVersion4BrushLosesSmoothingItCannotShow)
{
    // Smoothing is a version-5 setting: any change to a version-4 brush resets it.
    TPaintParam p(pmPencil4);
    p.setMinRadius(0.5f);
    p.setSmoothLevel(5);
    const QString path = dir.filePath(QStringLiteral("s.pmt"));
    {
        CPenMethodMngr m;
        ASSERT_GE(m.appendMethod(methodOf(p)), 0);
        ASSERT_TRUE(m.makeDefault());
        ASSERT_TRUE(m.save(path));
    }
    ASSERT_TRUE(methods.load(path, false));
    // The file itself keeps the smoothing of 5, so the loss checked below comes from the edit and
    // not from saving or loading.
    ASSERT_EQ(brushAt(0).SmoothLevel(), 5);
    TFormBrushEditor e;
    e.show();
    e.PenMtdList()->SelectItem(0, true);
    e.GrpPenMtd->NumDensity->setValue(60);
    clickApply(e);
    // Only the density was touched, yet the smoothing is back at the default of the mode, while
    // the edit itself is stored as 60 % = 0.6.
    EXPECT_EQ(brushAt(0).SmoothLevel(), getPaintParamDefaults(pmPencil4).SmoothLevel);
    EXPECT_FLOAT_EQ(brushAt(0).Density(), 0.6f);
}

TEST_F(BrushEditorRoundTrip, NibsShownEditedBackAndAppliedSaveTheSameBytes)
{
    const QString first = dir.filePath(QStringLiteral("a.psh")), second = dir.filePath(QStringLiteral("b.psh"));
    {
        // Unlike the brush set, this one is not filled up with defaults: a nib set loads with just
        // the two nibs it was saved with.
        CPenShapeMngr m;
        TPaintParam drawn(pmPencil5);
        drawn.setRadius(7.5f);
        drawn.setAspect(0.5f);
        drawn.setRotation(30);
        drawn.setMinRadius(0.25f);
        const uint8_t bytes[15] = {0, 1, 254, 255, 0, 255, 254, 1, 0, 128, 7, 7, 7, 200, 100};
        TPaintParam image(pmPencil5);
        image.SetShapeImage(bytes, {5, 3});
        image.setShapeImageScale(2);
        image.setMinRadius(0.4f);
        for (const TPaintParam *p : {&drawn, &image}) {
            auto obj = std::make_unique<CPenShapeObj>();
            ASSERT_TRUE(p->Write(obj.get()));
            obj->setName(QStringLiteral("nib"));
            // The set takes ownership of the nib, so obj is empty after this and its name has to
            // be set before.
            ASSERT_GE(m.appendShape(std::move(obj)), 0);
        }
        ASSERT_TRUE(m.save(first));
    }
    ASSERT_TRUE(nibs.load(first, false));
    ASSERT_EQ(nibs.count(), 2);
    {
        TFormBrushEditor e;
        e.SetEditorType(TBrushEditorType::beEditPenNib);
        e.show();
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            e.PenNibList()->SelectItem(i, true);
            const float aspect = e.GrpPenNib->NumAspect->Value();
            // Changed and put back as with the density above: apply becomes available, while the
            // values it writes are the ones that were loaded.
            e.GrpPenNib->NumAspect->setValue(aspect + 10);
            e.GrpPenNib->NumAspect->setValue(aspect);
            clickApply(e);
        }
        // The loop leaves item 1 selected. Going back to item 0 restores the current item before
        // saving, as in the brush test.
        e.PenNibList()->SelectItem(0, true);
    }
    ASSERT_TRUE(nibs.Modified());
    ASSERT_TRUE(nibs.save(second));
    EXPECT_EQ(fileBytes(first), fileBytes(second));
    EXPECT_TRUE(messages.warnings.isEmpty());
}
