// The preferences dialog on a real form: every control against its profile field (load, change,
// save), the grid opacity in percent, the set-file rule, the defaults of "初期化(&I)" with Cancel
// leaving the profile as it was, the enabling rules, and what the caller refreshes afterwards.
#include "app/dialogs/preferences_dialog.h"

#include "core/profile/app_profile.h"
#include "document/paper/document_init.h"
#include "document/paper/headless.h"
#include "document/paper/paper.h"
#include "platform/system/registry.h"
#include "scripted_dialog.h"
#include "ui/colour/colour_cells.h"
#include "ui/fields/edit_boxes.h"
#include "ui/fields/trackbar.h"
#include "windows/docwin/draw_window.h"
#include "windows/render_settings.h"
#include "windows/shell_host.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

using docdlg::ScopedDialogDriver;

namespace {

// Every test starts from the program's defaults (a profile loaded from an empty store).
class PreferencesDialog : public ::testing::Test
{
  protected:
    // The dialog's caller reaches the profile through the global gAppProfile, so the fixture swaps
    // in a fresh one for each test instead of handing the dialog a local object. Kavrin5.conf lies
    // in a new temporary folder, so no stored values are there to be read.
    void SetUp() override
    {
        // The old profile must be moved out first: assigning the new one to gAppProfile would
        // otherwise destroy it, and TearDown would have nothing to put back.
        m_saved = std::move(gAppProfile);
        gAppProfile = std::make_unique<CAppProfile>();
        CRegistry store(m_dir.filePath(QStringLiteral("Kavrin5.conf")));
        gAppProfile->loadSections(store);
        // The headless main form is a shared object that records calls and holds the scripted file
        // answer. Replacing it keeps one test's records out of the next test's counts.
        headlessMainForm() = CHeadlessMainForm{};
    }
    void TearDown() override
    {
        headlessMainForm() = CHeadlessMainForm{};
        // This destroys the test's own profile, so a reference taken from profile() must not be
        // used after it.
        gAppProfile = std::move(m_saved);
    }

    CAppProfile &profile() { return *gAppProfile; }
    QString file(const char *name) const { return m_dir.filePath(QString::fromUtf8(name)); }
    // ASSERT_TRUE needs a function returning void. When it fails it leaves only touch, so the
    // calling test goes on without the file.
    static void touch(const QString &path)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

  private:
    // The folder and its files last as long as the fixture object, that is until after TearDown.
    QTemporaryDir m_dir;
    std::unique_ptr<CAppProfile> m_saved;
};

// Every field the dialog edits, as one text: equal texts mean equal profiles for the dialog.
QString editedFields(const CAppProfile &p)
{
    // A field missing from these lists goes unnoticed by the comparisons below, so a new control
    // needs its field added here as well as a case of its own.
    QStringList s;
    for (bool b : {p.UseOldShortCut, p.AutoFreeHand, p.DrawToolAutoSave, p.useRBtnPicker,
                   p.silentFileIO, p.ToolFindNext, p.BrushGhost, p.ShowGhostCenter,
                   p.UseLastFile, p.titleFullpath, p.showScrollBar, p.UseGrabCtrl,
                   p.CellExchange, p.useAutoScroll, p.ForceDispParam, p.PlayAntiOff,
                   p.RotZoomDblClk, p.RotGrabDblClk, p.UseVertSlider})
        s << QString::number(b);
    // The fields have different types, and the braced list needs one. int64_t holds the 32-bit
    // values unchanged, including a GridColor with its top bit set.
    for (int64_t v : {int64_t(p.mouseMBtnFunc), int64_t(p.undoMax), int64_t(p.psdSaveVer),
                      int64_t(p.FileIODir), int64_t(p.gridSize.x), int64_t(p.gridSize.y),
                      int64_t(p.GridColor), int64_t(p.DrawToolCursor), int64_t(p.OtherToolCursor),
                      int64_t(p.PresetSaveAsQuit), int64_t(p.EnbAutoSize)})
        s << QString::number(v);
    s << p.CursorFile << p.brushFile << p.nibFile << p.palFile << p.gradFile << p.toneFile
      << p.tmpPath;
    return s.join(u',');
}

// Ties one check box to its profile field. The tests go through read and write to reach the field
// directly, so the dialog's own load and save are checked against something independent of them.
struct SCheckCase
{
    const char *name;
    // A pointer to member rather than a widget, because each pass builds a new form and looks the
    // box up in it.
    QCheckBox *TFormPreference::*box;
    std::function<bool(const CAppProfile &)> read;
    std::function<void(CAppProfile &, bool)> write;
    // True when the box shows the opposite of the field: with silentFileIO set, ChkSaveConfirm is
    // unchecked.
    bool inverted;
};

// Builds the case for a box with a bool field of its own. The field is captured by value as a
// pointer to member, so the case works on any profile it is given.
template <class F> SCheckCase flag(const char *name, QCheckBox *TFormPreference::*box, F field,
                                   bool inverted = false)
{
    return {name, box, [field](const CAppProfile &p) { return p.*field; },
            [field](CAppProfile &p, bool v) { p.*field = v; }, inverted};
}

// Builds the case for a box that owns one bit of a shared number. Writing changes that bit alone:
// 0xF0 with mask 2 becomes 0xF2 when set and 0xF0 again when cleared.
SCheckCase bit(const char *name, QCheckBox *TFormPreference::*box,
               uint32_t CAppProfile::*field, uint32_t mask)
{
    return {name, box, [field, mask](const CAppProfile &p) { return (p.*field & mask) != 0; },
            [field, mask](CAppProfile &p, bool v) {
                p.*field = v ? (p.*field | mask) : (p.*field & ~mask);
            },
            false};
}

} // namespace

// Each box is tried with its field off and on: load it, flip the box, save, and expect the
// opposite value in the field and no change elsewhere.
TEST_F(PreferencesDialog, EveryCheckBoxLoadsAndSavesItsField)
{
    using F = TFormPreference;
    using P = CAppProfile;
    const SCheckCase cases[] = {
        flag("ChkShortCut", &F::ChkShortCut, &P::UseOldShortCut),
        flag("ChkRightButton", &F::ChkRightButton, &P::useRBtnPicker),
        flag("ChkUseGrabCtrl", &F::ChkUseGrabCtrl, &P::UseGrabCtrl),
        flag("ChkToolFindNext", &F::ChkToolFindNext, &P::ToolFindNext, true),
        flag("ChkDrawToolAutoSave", &F::ChkDrawToolAutoSave, &P::DrawToolAutoSave),
        flag("ChkAutoFreeHand", &F::ChkAutoFreeHand, &P::AutoFreeHand),
        flag("ChkExColor", &F::ChkExColor, &P::CellExchange),
        flag("ChkGrabToolDblClk", &F::ChkGrabToolDblClk, &P::RotGrabDblClk),
        flag("ChkZoomToolDblClk", &F::ChkZoomToolDblClk, &P::RotZoomDblClk),
        flag("ChkVerticalPopup", &F::ChkVerticalPopup, &P::UseVertSlider),
        flag("ChkBrushGhost", &F::ChkBrushGhost, &P::BrushGhost),
        flag("ChkGhostCenter", &F::ChkGhostCenter, &P::ShowGhostCenter),
        flag("ChkDispScrollBar", &F::ChkDispScrollBar, &P::showScrollBar),
        flag("ChkDispFullPath", &F::ChkDispFullPath, &P::titleFullpath),
        flag("ChkUseAutoScroll", &F::ChkUseAutoScroll, &P::useAutoScroll),
        flag("ChkForceDisp", &F::ChkForceDisp, &P::ForceDispParam),
        flag("ChkPlayAntiOff", &F::ChkPlayAntiOff, &P::PlayAntiOff),
        flag("ChkSaveConfirm", &F::ChkSaveConfirm, &P::silentFileIO, true),
        flag("ChkUseLastFile", &F::ChkUseLastFile, &P::UseLastFile),
        bit("ChkAutoSize", &F::ChkAutoSize, &P::EnbAutoSize, 1),
        bit("ChkAutoSizeOnlyEvent", &F::ChkAutoSizeOnlyEvent, &P::EnbAutoSize, 2),
        bit("ChkAutoSizeOnlyZoomOut", &F::ChkAutoSizeOnlyZoomOut, &P::EnbAutoSize, 4),
        bit("ChkPriorityFilePath", &F::ChkPriorityFilePath, &P::FileIODir, 1),
        bit("ChkImageIOOtherPath", &F::ChkImageIOOtherPath, &P::FileIODir, 2),
    };
    for (const SCheckCase &c : cases) {
        for (bool stored : {false, true}) {
            // A copy, so every pass starts from the defaults whatever an earlier pass has saved.
            CAppProfile p = profile();
            // Set before c.write, which then changes only the tested bit. If saving rebuilt the
            // number from the boxes alone, 0xF0 would be lost and the comparison at the end would
            // fail.
            p.EnbAutoSize = 0xF0; // bits the dialog does not own
            p.FileIODir = 0xF0;
            c.write(p, stored);
            // Taken after the tested value is written and before the form exists, so it is the
            // exact state the form loads.
            const CAppProfile before = p;
            TFormPreference form(p);
            QCheckBox *box = form.*c.box;
            // The inequality works as an exclusive or: a stored true gives a checked box normally
            // and an unchecked one when the case is inverted.
            EXPECT_EQ(box->isChecked(), stored != c.inverted) << c.name;
            // setChecked also works on a disabled box, which matters for those governed by another
            // one, such as ChkGhostCenter. A simulated click would be ignored there.
            box->setChecked(!box->isChecked());
            form.SaveProfile();
            EXPECT_EQ(c.read(p), !stored) << c.name;
            // Nothing else moved.
            c.write(p, stored);
            // With the tested field put back, any difference left comes from another control that
            // did not save what it had loaded.
            EXPECT_EQ(editedFields(p), editedFields(before)) << c.name;
        }
    }
}

// The values are set in the profile before the form is built, since the constructor is what loads
// them into the controls.
TEST_F(PreferencesDialog, ListsRadiosAndNumbersLoadAndSaveTheirFields)
{
    CAppProfile &p = profile();
    p.mouseMBtnFunc = 7;
    p.PresetSaveAsQuit = 2;
    p.psdSaveVer = 5;
    p.DrawToolCursor = 1;
    p.OtherToolCursor = 0;
    p.undoMax = 37;
    p.gridSize = {12, 300};
    p.GridColor = 0xFF2040E0u; // red E0, green 40, blue 20, opaque
    TFormPreference form(p);
    EXPECT_EQ(form.CmbMButtonProc->currentText(), QString::fromUtf8("塗りつぶし"));
    EXPECT_EQ(form.CmbSaveAsQuit->currentText(), QString::fromUtf8("何もしない"));
    EXPECT_EQ(form.CmbPSD->currentText(), QStringLiteral("5"));
    EXPECT_TRUE(form.RadDrawCursorP->isChecked());
    EXPECT_TRUE(form.RadOtherCursorT->isChecked());
    EXPECT_EQ(form.EdtUndo->text(), QStringLiteral("37"));
    EXPECT_EQ(form.EdtGridX->text(), QStringLiteral("12"));
    EXPECT_EQ(form.EdtGridY->text(), QStringLiteral("300"));
    EXPECT_EQ(form.EdtGridOpaque->text(), QStringLiteral("100"));
    // Only the three colour channels are compared here; the opacity has its own field,
    // EdtGridOpaque.
    const TColor32 cell = colorPickerValueToColor32(form.CelGrid->SelectColor(), 0);
    EXPECT_EQ(cell.r, 0xE0);
    EXPECT_EQ(cell.g, 0x40);
    EXPECT_EQ(cell.b, 0x20);

    // The numbers move their trackbars and the other way round.
    EXPECT_FLOAT_EQ(form.TrkUndo->Position(), form.NumUndo.Position());
    // Position 1 is the far end of the track and gives the top of the range, 500. The number is
    // saved further down, so a change made by trackbar has to reach the profile too.
    form.TrkGridX->setPosition(1);
    EXPECT_EQ(form.EdtGridX->text(), QStringLiteral("500"));

    form.CmbMButtonProc->setCurrentIndex(10);
    form.CmbSaveAsQuit->setCurrentIndex(1);
    form.CmbPSD->setCurrentIndex(0);
    form.RadDrawCursorS->setChecked(true);
    form.RadOtherCursorE->setChecked(true);
    // The fraction tells truncating from rounding: 57.8 must be saved as 57, where rounding would
    // give 58.
    form.NumUndo.setValue(57.8f);
    form.NumGridY.setValue(1); // below the range
    form.SaveProfile();
    EXPECT_EQ(p.mouseMBtnFunc, 10);
    EXPECT_EQ(p.PresetSaveAsQuit, 1);
    // The list index is not the version: index 0 stands for 4 and index 2 for 6.
    EXPECT_EQ(p.psdSaveVer, 4);
    EXPECT_EQ(p.DrawToolCursor, 0);
    EXPECT_EQ(p.OtherToolCursor, 1);
    EXPECT_EQ(p.undoMax, 57) << "truncated";
    EXPECT_EQ(p.gridSize.x, 500);
    EXPECT_EQ(p.gridSize.y, 2) << "kept in 2..500";
    // Neither colour nor opacity was touched, so the packed value must survive the trip through
    // picker and percent: 0xFF shows as 100 and comes back as 255.
    EXPECT_EQ(p.GridColor, 0xFF2040E0u);
}

// The two lists treat an unknown value differently. The PSD list shows no selection and leaves the
// field alone, while the quit list falls back to its first entry and saves that.
TEST_F(PreferencesDialog, APsdVersionOutsideTheListIsKeptUnlessOneIsPicked)
{
    CAppProfile &p = profile();
    p.psdSaveVer = 7;
    p.PresetSaveAsQuit = 9; // anything but 1 and 2 asks
    {
        TFormPreference form(p);
        // An index of -1 means nothing is selected. Saving has to skip the field then, as there is
        // no version to derive from it.
        EXPECT_EQ(form.CmbPSD->currentIndex(), -1);
        EXPECT_EQ(form.CmbSaveAsQuit->currentIndex(), 0);
        form.SaveProfile();
    }
    EXPECT_EQ(p.psdSaveVer, 7);
    EXPECT_EQ(p.PresetSaveAsQuit, 0);
    // A second form on the same profile, after the first is gone, loads the kept 7 again; picking
    // an entry is what finally replaces it.
    TFormPreference form(p);
    form.CmbPSD->setCurrentIndex(2);
    form.SaveProfile();
    EXPECT_EQ(p.psdSaveVer, 6);
}

// Percent is coarser than alpha, so several alphas share one percent. Alpha 1 is 0.39 % and shows
// as 0, yet must be saved as 1: an opacity nobody edited keeps its stored alpha.
TEST_F(PreferencesDialog, GridOpacityShowsPercentAndComesBackAsTheSameAlpha)
{
    const struct
    {
        uint8_t alpha;
        const char *shown;
        uint8_t saved;
    } cases[] = {
        {0, "0", 0}, // the field once showed 50 here, so a saved 0 % came back as 128
        {128, "50", 128},
        {255, "100", 255},
        {1, "0", 1},
        {77, "30", 77},
    };
    for (const auto &c : cases) {
        CAppProfile &p = profile();
        // The cast comes before the shift because 255 << 24 does not fit a signed int. The low 24
        // bits carry an arbitrary colour that must come back unchanged.
        p.GridColor = uint32_t(c.alpha) << 24 | 0x123456u;
        TFormPreference form(p);
        // The alpha is streamed as int because a uint8_t would be printed as a character.
        EXPECT_EQ(form.EdtGridOpaque->text().toStdString(), c.shown) << int(c.alpha);
        form.SaveProfile();
        EXPECT_EQ(p.GridColor, uint32_t(c.saved) << 24 | 0x123456u) << int(c.alpha);
    }
    // Half of 255 is 127.5, which rounds up to 128.
    EXPECT_EQ(gridOpacityAlpha(50), 128);
    EXPECT_EQ(gridOpacityAlpha(0), 0);
    EXPECT_EQ(gridOpacityAlpha(100), 255);
}

// storedSetFile is first checked alone, then through the dialog. An extension of another kind is
// replaced, not appended to: brushes.txt becomes brushes.pmt, and nibs.pmt asked for as a pen
// shape becomes nibs.psh.
TEST_F(PreferencesDialog, ASetFileIsStoredWithItsKindsExtensionOnlyWhenItExists)
{
    touch(file("brushes.pmt"));
    touch(file("nibs.psh"));
    const struct
    {
        QString typed;
        TOpenFilterType kind;
        QString stored;
    } cases[] = {
        {file("brushes"), ofPenMethodsR, file("brushes.pmt")},
        {file("brushes.PMT"), ofPenMethodsR, file("brushes.PMT")}, // any case is the kind's
        {file("brushes.txt"), ofPenMethodsR, file("brushes.pmt")},
        {file("missing"), ofPenMethodsR, QString()},
        {file("nibs.pmt"), ofPenShapesR, file("nibs.psh")},
        {QString(), ofPenMethodsR, QString()},
    };
    // Only brushes.pmt was created, so on a case-sensitive file system brushes.PMT does not exist
    // and its row is skipped.
    for (const auto &c : cases) {
        // The file system may not tell cases apart; the answer must exist as written.
        if (c.stored == file("brushes.PMT") && !QFile::exists(c.stored))
            continue;
        EXPECT_EQ(storedSetFile(c.typed, c.kind), c.stored) << c.typed.toStdString();
    }

    CAppProfile &p = profile();
    // The field starts non-empty so that clearing it can be seen. The missing file typed below
    // must not leave the old path in place.
    p.nibFile = file("old.psh");
    TFormPreference form(p);
    form.EdtPMT->setText(file("brushes"));
    form.EdtPSH->setText(file("gone"));
    form.SaveProfile();
    EXPECT_EQ(p.brushFile, file("brushes.pmt"));
    EXPECT_EQ(p.nibFile, QString()) << "a file that does not exist clears the field";
}

// The initialise button changes controls only, and the profile changes when they are saved. The
// refresh afterwards happens even on Cancel, which is why both are checked in one run.
TEST_F(PreferencesDialog, CancelAfterInitialiseLeavesTheProfileButRefreshesCursorsAndWindow)
{
    initialiseDocument();
    initialiseWindows();
    resetRenderSettings();
    CAppProfile &p = profile();
    // The values from here on differ from the defaults the button loads, such as undoMax 20
    // against 100, so an unwanted save would show in the comparison with before.
    p.UseOldShortCut = p.BrushGhost = true;
    p.undoMax = 20;
    p.gridSize = {40, 24};
    // Alpha 0x40 is 64, which shows as 25 %. Red is the low byte, so its change from 0xFF to 0
    // proves that the button resets the colour while the opacity stays.
    p.GridColor = 0x400000FFu;
    p.brushFile = file("any.pmt");
    const QString before = editedFields(p);
    auto w = TDrawWindow::Create();
    ASSERT_TRUE(w);
    ASSERT_TRUE(setupHeadlessPaper(*w->paper, {64, 48}, 0xFFFFFF, 1));
    // Unlike the profile's 40 by 24, so that the check at the end can tell a refreshed window from
    // an untouched one.
    w->paper->m_gridSize = {8, 8};

    // The driver has to be in place before showPreferencesDialog is called, because the dialog is
    // operated and closed by this function while that call is still running.
    ScopedDialogDriver<TFormPreference> driver([](TFormPreference &f) {
        QTest::mouseClick(f.BtnInitialize, Qt::LeftButton);
        // The defaults are in the controls; the opacity keeps its value.
        EXPECT_FALSE(f.ChkShortCut->isChecked());
        EXPECT_TRUE(f.ChkUseLastFile->isChecked());
        EXPECT_TRUE(f.ChkAutoSizeOnlyZoomOut->isChecked());
        EXPECT_FALSE(f.ChkToolFindNext->isChecked());
        EXPECT_EQ(f.EdtUndo->text(), QStringLiteral("100"));
        EXPECT_EQ(f.EdtGridX->text(), QStringLiteral("32"));
        EXPECT_EQ(f.CmbPSD->currentText(), QStringLiteral("6"));
        EXPECT_EQ(f.EdtGridOpaque->text(), QStringLiteral("25"));
        EXPECT_EQ(colorPickerValueToColor32(f.CelGrid->SelectColor(), 0).r, 0);
        EXPECT_TRUE(f.EdtPMT->text().isEmpty());
        EXPECT_EQ(f.CmbMButtonProc->currentIndex(), 0);
        f.ButtonCancel->click();
    });
    // The result is true although the dialog was cancelled, so it does not tell OK from Cancel.
    EXPECT_TRUE(showPreferencesDialog(w.get()));
    EXPECT_EQ(driver.runs, 1);
    EXPECT_EQ(driver.title, QString::fromUtf8("環境設定"));
    EXPECT_EQ(editedFields(p), before);
    const auto &calls = headlessMainForm().tool.calls;
    // Counted rather than compared as a whole list, so other recorded calls do not matter here.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetCursorTable"), 1);
    EXPECT_EQ(w->paper->m_gridSize.x, 40) << "the window took the profile's grid";
    EXPECT_EQ(w->paper->m_gridSize.y, 24);
}

// The counterpart of the Cancel test: the same button, then one more change, then OK. A null
// window is accepted; there is no paper to refresh, but the cursors still are.
TEST_F(PreferencesDialog, OkStoresWhatTheControlsShow)
{
    ScopedDialogDriver<TFormPreference> driver([](TFormPreference &f) {
        QTest::mouseClick(f.BtnInitialize, Qt::LeftButton);
        // The defaults leave this box off, so the click turns it on. A stored true therefore comes
        // from the control and not from the defaults.
        docdlg::clickCheck(f.ChkShortCut);
        f.ButtonOK->click();
    });
    EXPECT_TRUE(showPreferencesDialog(nullptr));
    EXPECT_TRUE(profile().UseOldShortCut);
    EXPECT_EQ(profile().undoMax, 100);
    EXPECT_EQ(profile().psdSaveVer, 6);
    // The mask picks out the three auto-size bits, 1, 2 and 4, which the defaults all set.
    EXPECT_EQ(profile().EnbAutoSize & 7u, 7u);
    // The alpha byte is masked off because the button leaves the opacity as it was.
    EXPECT_EQ(profile().GridColor & 0x00FFFFFFu, 0u);
    EXPECT_EQ(headlessMainForm().tool.calls, std::vector<std::string>{"SetCursorTable"});
}

TEST_F(PreferencesDialog, ControlsFollowTheirEnablingRules)
{
    TFormPreference form(profile());
    form.show();
    const struct
    {
        const char *name;
        // Brings the form to the state in which the governed controls should be enabled or
        // disabled. For the radio buttons that means checking the other one, since Qt does not let
        // the checked button of an exclusive group be unchecked; for the start files the box works
        // in reverse.
        std::function<void(TFormPreference &, bool)> set;
        std::function<std::vector<QWidget *>(TFormPreference &)> governed;
    } cases[] = {
        {"the ghost's centre",
         [](TFormPreference &f, bool on) { f.ChkBrushGhost->setChecked(on); },
         [](TFormPreference &f) { return std::vector<QWidget *>{f.ChkGhostCenter}; }},
        {"the cursor file",
         [](TFormPreference &f, bool on) { (on ? f.RadDrawCursorS : f.RadDrawCursorP)->setChecked(true); },
         [](TFormPreference &f) {
             return std::vector<QWidget *>{f.EdtCursorPath, f.BtnCursorPath};
         }},
        {"the auto-size options",
         [](TFormPreference &f, bool on) { f.ChkAutoSize->setChecked(on); },
         [](TFormPreference &f) {
             return std::vector<QWidget *>{f.ChkAutoSizeOnlyEvent, f.ChkAutoSizeOnlyZoomOut};
         }},
        {"the five start files",
         [](TFormPreference &f, bool on) { f.ChkUseLastFile->setChecked(!on); },
         [](TFormPreference &f) {
             return std::vector<QWidget *>{f.EdtPMT, f.BtnPMT, f.EdtPSH, f.BtnPSH, f.EdtOPL,
                                           f.BtnOPL, f.EdtOGS, f.BtnOGS, f.EdtOTS, f.BtnOTS,
                                           f.GrpSetFiles[4]};
         }},
    };
    // Setting a control to the state it already has sends no signal, so the first pass can also
    // catch a wrong state left by the constructor. The other two passes cover switching off and
    // back on.
    for (const auto &c : cases)
        for (bool on : {true, false, true}) {
            c.set(form, on);
            for (QWidget *w : c.governed(form))
                EXPECT_EQ(w->isEnabled(), on) << c.name << " " << on;
        }
}

TEST_F(PreferencesDialog, TheListShowsOnePageAtATime)
{
    TFormPreference form(profile());
    // isVisible is false for every child of a hidden window, so the form must be shown before
    // pages are checked.
    form.show();
    EXPECT_EQ(form.currentPage(), 0);
    EXPECT_EQ(form.LstPage->count(), 4);
    for (int page = 0; page < 4; ++page) {
        form.LstPage->setCurrentRow(page);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(form.Pages[size_t(i)]->isVisible(), i == page) << page << " " << i;
        // The pages lie on top of one another in the same place, so switching does not move the
        // layout.
        EXPECT_EQ(form.Pages[size_t(page)]->geometry(), form.Pages[0]->geometry());
    }
    // OK sits 4 pixels left of Cancel, whose right edge is the pages'.
    EXPECT_EQ(form.ButtonCancel->geometry().right(), form.Pages[0]->geometry().right());
    // QRect::right() is the last pixel inside the rectangle, one less than left plus width. The
    // gap of 4 pixels therefore appears as 5.
    EXPECT_EQ(form.ButtonOK->geometry().right() + 5, form.ButtonCancel->x());
    // The extra 1 again makes up for right() and bottom() being inside the button, leaving margins
    // of 16 pixels at the right and 8 below.
    EXPECT_EQ(form.width(), form.ButtonCancel->geometry().right() + 1 + 16);
    EXPECT_EQ(form.height(), form.ButtonCancel->geometry().bottom() + 1 + 8);
}

// Every browse button is clicked twice, once with an answer and once cancelled. The headless main
// form records the kind and path proposed to the file dialog.
TEST_F(PreferencesDialog, BrowseStartsInTheKindsFolderAndTakesTheChosenFile)
{
    CAppProfile &p = profile();
    p.penPath = file("pens");
    p.palPath = file("palettes");
    p.gradPath = file("gradients");
    p.tonePath = file("tones");
    // Lies outside penPath on purpose: only the name is taken from it, joined to the kind's
    // folder, giving pens/mine.pmt. That file need not exist, whereas an empty field such as
    // nibFile proposes the bare folder.
    p.brushFile = QStringLiteral("/elsewhere/mine.pmt");
    p.toneFile = QStringLiteral("/elsewhere/dots.qts");
    p.UseLastFile = false; // the five set files are open to change
    // With 0 the RadDrawCursorS choice is active, which enables the cursor's edit and button. A
    // click on a disabled button would do nothing.
    p.DrawToolCursor = 0;
    using F = TFormPreference;
    const struct
    {
        QPushButton *F::*button;
        QLineEdit *F::*edit;
        TOpenFilterType kind;
        QString proposed;
    } cases[] = {
        {&F::BtnPMT, &F::EdtPMT, ofPenMethodsR, file("pens/mine.pmt")},
        {&F::BtnPSH, &F::EdtPSH, ofPenShapesR, file("pens")},
        {&F::BtnOPL, &F::EdtOPL, ofColorPalettesR, file("palettes")},
        {&F::BtnOGS, &F::EdtOGS, ofGradientsR, file("gradients")},
        {&F::BtnOTS, &F::EdtOTS, ofScreenTonesR, file("tones/dots.qts")},
    };
    TFormPreference form(p);
    form.show();
    // The set-file buttons are on page 3 and the cursor button on page 1, so the page is brought
    // up before its buttons are clicked.
    form.showPage(3);
    for (const auto &c : cases) {
        headlessMainForm().fileAnswer = QStringLiteral("/chosen/set");
        QTest::mouseClick(form.*c.button, Qt::LeftButton);
        EXPECT_EQ(headlessMainForm().proposedKind, c.kind);
        EXPECT_EQ(headlessMainForm().proposedPath, c.proposed);
        // The answer goes into the edit as it stands, without the kind's extension.
        EXPECT_EQ((form.*c.edit)->text(), QStringLiteral("/chosen/set"));
        // A cancelled dialog leaves the edit as it was.
        headlessMainForm().fileAnswer.reset();
        QTest::mouseClick(form.*c.button, Qt::LeftButton);
        EXPECT_EQ((form.*c.edit)->text(), QStringLiteral("/chosen/set"));
    }

    // The cursor: the typed file's folder becomes the profile's tmpPath, its name is proposed
    // only when the file exists.
    touch(file("cursor.cur"));
    form.showPage(1);
    form.EdtCursorPath->setText(file("cursor.cur"));
    headlessMainForm().fileAnswer.reset();
    QTest::mouseClick(form.BtnCursorPath, Qt::LeftButton);
    // The browse itself writes tmpPath, without SaveProfile and even though the file dialog was
    // cancelled.
    EXPECT_EQ(p.tmpPath, QFileInfo(file("cursor.cur")).absolutePath());
    EXPECT_EQ(headlessMainForm().proposedKind, ofCursorR);
    EXPECT_EQ(headlessMainForm().proposedPath, file("cursor.cur"));
    // This file was never created, so only its folder is proposed.
    form.EdtCursorPath->setText(file("gone.cur"));
    QTest::mouseClick(form.BtnCursorPath, Qt::LeftButton);
    EXPECT_EQ(headlessMainForm().proposedPath, QFileInfo(file("gone.cur")).absolutePath());
}
