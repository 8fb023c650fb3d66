// The blur, noise and kernel dialogs: their conversions, seeds and remembered values, and one run
// of each dialog.
#include "filters/dialogs/blur_noise_dialogs.h"
#include "filters/dialogs/dialog_test_support.h"
#include "filters/dialogs/dialog_values.h"
#include "support/qstring_print.h"
#include "ui/fields/edit_boxes.h"
#include "ui/fields/num_mngr.h"
#include "ui/fields/trackbar.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace dialogtest;

// Runs the blur, noise and kernel dialogs and compares three things: what a control shows, what
// the record holds after OK, and what the repeat builds from the remembered values. Most tests
// install a driver first, then call exec, which hands the open dialog to it; the repeat is asked
// only after an OK has stored something. The rig's clock supplies the seeds, so a test sets the
// time before each step that takes one.
TEST(BlurNoiseDialogs, KernelEntriesClampAndPreviewAfterTheDelay)
{
    DialogRig rig;
    TFormCustom4 dlg;
    ASSERT_TRUE(dlg.Attach(*rig.core));
    dlg.show();
    // Entry 7 sits in row 1, column 2 of a grid five wide (7 = 1 * 5 + 2), with columns 42 pixels
    // apart and rows 28.
    EXPECT_EQ(dlg.EditM[7]->geometry(),
              QRect(dlg.EditM00->x() + 2 * 42, dlg.EditM00->y() + 28, 40, 20));
    // Entry 12 is the middle of the 25 (row 2, column 2), and the only one checked for its opening
    // value.
    EXPECT_EQ(dlg.EditM[12]->text(), QStringLiteral("4"));
    // Counted after Attach and show, so runs caused by the opening do not disturb the comparison.
    const int runs = filterRuns();
    dlg.NumM[0]->SetString(dlg.EditM[0], QStringLiteral("1000"));
    // The data follows the typed text at once, held to 999; only the filter run waits for the
    // timer.
    EXPECT_EQ(dlg.curData().matrix[0], 999);
    EXPECT_EQ(filterRuns(), runs) << "no preview before the delay";
    EXPECT_TRUE(dlg.TimerUpdate->isActive());
    dlg.FieldS.num->setValue(2);
    // The timer was already running from the kernel entry, so this shows that the preview is still
    // pending, not that the scale started it.
    EXPECT_TRUE(dlg.TimerUpdate->isActive());
    EXPECT_EQ(dlg.curData().scale, 2);
}

TEST(BlurNoiseDialogs, CustomKernelOkRemembersTheKernel)
{
    DialogRig rig;
    ScopedDialogDriver driver([&](QDialog &d) {
        auto &dlg = as<TFormCustom4>(d);
        dlg.NumM[24]->setValue(-7.5f);
        dlg.FieldO.num->setValue(12);
        clickOk(d);
    });
    SFltCustom k{};
    ASSERT_TRUE(execCustomDialog(k, *rig.core));
    // -7.5 rounds away from zero to -8; truncation would give -7.
    EXPECT_EQ(k.matrix[24], -8);
    // The centre was not touched, so it keeps the 4 the dialog opened with.
    EXPECT_EQ(k.matrix[12], 4);
    EXPECT_EQ(k.offset, 12);
    SFltCustom last{};
    ASSERT_TRUE(makeCustomLastParam(last));
    // Comparing whole records also covers the entries and the scale not checked one by one above.
    EXPECT_EQ(std::memcmp(&last, &k, sizeof k), 0);
}

TEST(BlurNoiseDialogs, TheDialogsAndTheRepeatConvertAlike)
{
    DialogRig rig;
    struct Case
    {
        const char *name;
        std::function<bool(sFltObj4 &)> exec;
        std::function<void(QDialog &)> drive;
        std::function<bool(sFltObj4 &)> last;
        std::function<void(const sFltObj4 &)> check;
    };
    // Lets the functions that take an sFltObj2 fill the sFltObj4 of the table, so every case
    // shares one signature and one kind of check.
    const auto as4 = [](sFltObj4 &r) -> sFltObj2 & { return reinterpret_cast<sFltObj2 &>(r); };
    CFlt4Core &core = *rig.core;
    // The halves in the first two cases make the rounding visible: 2.5 becomes 3 and 3.5 becomes
    // 4, where truncation alone would give 2 and 3.
    const Case cases[] = {
        {"mosaic adds 0.5 and truncates",
         [&](sFltObj4 &r) { return execMosaicDialog(as4(r), core); },
         [](QDialog &d) { as<TFormMosaic4>(d).FieldL.num->setValue(2.5f); },
         [&](sFltObj4 &r) { return makeMosaicLastParam(as4(r), core); },
         [](const sFltObj4 &r) { EXPECT_EQ(r.data0.all, 3); }},
        {"median adds 0.5 and truncates",
         [&](sFltObj4 &r) { return execMedianDialog(as4(r), core); },
         [](QDialog &d) { as<TFormMedian4>(d).FieldL.num->setValue(3.5f); },
         [&](sFltObj4 &r) { return makeMedianLastParam(as4(r), core); },
         [](const sFltObj4 &r) { EXPECT_EQ(r.data0.b0, 4); }},
        {"emboss lights from the other side",
         [&](sFltObj4 &r) { return execEmbossDialog(r, core); },
         [](QDialog &d) {
             auto &dlg = as<TFormEmboss4>(d);
             EXPECT_EQ(dlg.FieldA.num->Value(), 120.0f);
             dlg.FieldA.num->setValue(30);
         },
         [](sFltObj4 &r) { return makeEmbossLastParam(r); },
         [](const sFltObj4 &r) {
             // The angle is recorded with its sign turned: 30 in the field becomes -30.
             EXPECT_EQ(r.data0.all, -30);
             // This and the 100 below belong to controls the driver left alone, so they are the
             // opening values.
             EXPECT_EQ(r.data1._float, 3.0f);
             EXPECT_EQ(r.data2.all, 100);
         }},
        {"motion blur always records mode 2",
         [&](sFltObj4 &r) { return execMotionBlurDialog(as4(r), core); },
         [](QDialog &d) {
             auto &dlg = as<TFormMotionBlur4>(d);
             EXPECT_FALSE(dlg.PreviewChecked());
             dlg.FieldA.num->setValue(-45.5f);
             dlg.FieldM.num->setValue(12);
         },
         [&](sFltObj4 &r) { return makeMotionBlurLastParam(as4(r)); },
         [](const sFltObj4 &r) {
             // One cell packs three values: the distance in the low byte, the mode in the next and
             // the signed angle in the upper half.
             EXPECT_EQ(r.data0.b0, 12);
             EXPECT_EQ(r.data0.b1, 2);
             // -45.5 rounds away from zero to -46, in the dialog and in the repeat alike.
             EXPECT_EQ(r.data0.s1, -46);
         }},
        {"halftone angles wrap", [&](sFltObj4 &r) { return execColorHalftoneDialog(r, core); },
         [](QDialog &d) {
             auto &dlg = as<TFormColorHalftone4>(d);
             EXPECT_FALSE(dlg.PreviewChecked());
             dlg.FieldR.num->SetString(dlg.FieldR.edit, QStringLiteral("200"));
         },
         [](sFltObj4 &r) { return makeColorHalftoneLastParam(r); },
         [](const sFltObj4 &r) {
             EXPECT_EQ(r.data0.all, 8);
             // 200 typed comes out as 200 - 360 = -160, the same direction within half a turn; it
             // is not cut at a limit.
             EXPECT_EQ(r.data1.all, -160);
             EXPECT_EQ(r.data2.all, 72);
         }},
        {"Gaussian repeats the exact amount",
         [&](sFltObj4 &r) { return execGaussianBlurDialog(as4(r), core); },
         [](QDialog &d) { as<TFormGaussianBlur4>(d).FieldA.num->setValue(2.25f); },
         [&](sFltObj4 &r) { return makeGaussianBlurLastParam(as4(r)); },
         [](const sFltObj4 &r) { EXPECT_EQ(r.data0._float, 2.25f); }},
        {"sharpen opens at 0.3", [&](sFltObj4 &r) { return execSharpenCustomDialog(as4(r), core); },
         [](QDialog &d) {
             auto &dlg = as<TFormSharpenCustom4>(d);
             EXPECT_EQ(dlg.FieldA.num->Value(), 0.3f);
             dlg.FieldA.track->setPosition(0.5f);
         },
         [&](sFltObj4 &r) { return makeSharpenCustomLastParam(as4(r)); },
         [](const sFltObj4 &r) { EXPECT_EQ(r.data0._float, 0.5f); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedDialogDriver driver([&](QDialog &d) {
            c.drive(d);
            clickOk(d);
        });
        // Both records start at zero, so the repeat's values cannot be left over from the dialog's
        // record.
        sFltObj4 fromDialog{}, fromRepeat{};
        ASSERT_TRUE(c.exec(fromDialog));
        // Has to follow the exec, because it is the OK that stores what the repeat reads.
        ASSERT_TRUE(c.last(fromRepeat));
        c.check(fromDialog);
        // The same check on both records is what proves that the two paths convert alike.
        c.check(fromRepeat);
    }
    // The sharpen dialog opens at its form's amount even after an OK with another.
    ScopedDialogDriver driver(
        [&](QDialog &d) { EXPECT_EQ(as<TFormSharpenCustom4>(d).FieldA.num->Value(), 0.3f); });
    sFltObj2 rec{};
    // This driver only looks and never clicks OK, so exec reports false.
    EXPECT_FALSE(execSharpenCustomDialog(rec, core));
}

// A number typed past a field's maximum and taken with Return: the field shows the value the
// preview and the OK apply. The Gaussian's amount showed "100" while 10 was applied (the slider at
// its end), as the median's radius showed "1000" for 100.
TEST(BlurNoiseDialogs, AFieldTypedPastItsMaximumShowsTheValueApplied)
{
    DialogRig rig;
    CFlt4Core &core = *rig.core;
    struct Case
    {
        const char *name;
        std::function<bool(sFltObj2 &)> exec;
        std::function<const SNumField &(QDialog &)> field;
        // The keys sent to the field and the text expected afterwards; they differ only where the
        // typed number passes the maximum.
        const char *typed;
        const char *shown;
        std::function<float(const sFltObj2 &)> applied;
        float want;
    };
    const Case cases[] = {
        {"Gaussian amount", [&](sFltObj2 &r) { return execGaussianBlurDialog(r, core); },
         [](QDialog &d) -> const SNumField & { return as<TFormGaussianBlur4>(d).FieldA; }, "100",
         "10", [](const sFltObj2 &r) { return r.data0._float; }, 10},
        {"Gaussian amount, a decimal past the end",
         [&](sFltObj2 &r) { return execGaussianBlurDialog(r, core); },
         [](QDialog &d) -> const SNumField & { return as<TFormGaussianBlur4>(d).FieldA; }, "10.5",
         "10", [](const sFltObj2 &r) { return r.data0._float; }, 10},
        {"Gaussian amount in range", [&](sFltObj2 &r) { return execGaussianBlurDialog(r, core); },
         [](QDialog &d) -> const SNumField & { return as<TFormGaussianBlur4>(d).FieldA; }, "2.5",
         "2.5", [](const sFltObj2 &r) { return r.data0._float; }, 2.5f},
        {"median radius", [&](sFltObj2 &r) { return execMedianDialog(r, core); },
         [](QDialog &d) -> const SNumField & { return as<TFormMedian4>(d).FieldL; }, "1000",
         "100", [](const sFltObj2 &r) { return float(r.data0.b0); }, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString shown;
        float track = -1;
        ScopedDialogDriver driver([&](QDialog &d) {
            // Refers into the open dialog, so the text and the position are copied out for the
            // checks made after exec has returned.
            const SNumField &f = c.field(d);
            f.edit->setFocus();
            // Selecting everything first makes the keys replace the opening text instead of adding
            // to it.
            f.edit->selectAll();
            QTest::keyClicks(f.edit, c.typed);
            // Read before Return is pressed: the field already shows the limited value while it is
            // being typed in.
            shown = f.edit->text();
            track = f.track->Position();
            // Slider and number must agree, also when the typed value was beyond the slider's end.
            EXPECT_EQ(track, f.num->Position());
            // Return takes the dialog's default button, the focus staying in the field.
            QTest::keyClick(f.edit, Qt::Key_Return);
            // Return must leave the text as it was, so what was seen before OK is what gets
            // applied.
            EXPECT_EQ(f.edit->text(), shown);
        });
        sFltObj2 rec{};
        ASSERT_TRUE(c.exec(rec));
        // One opening only: Return closed the dialog with OK and did not bring up another.
        EXPECT_EQ(driver.runs, 1);
        EXPECT_EQ(shown, QString::fromLatin1(c.shown));
        EXPECT_EQ(c.applied(rec), c.want);
    }
}

TEST(BlurNoiseDialogs, NoiseAndDiffuseTakeNewSeeds)
{
    DialogRig rig;
    // Matters to the diffuse part below, whose record carries this setting in data3.b2.
    rig.host.layers[0].prt = true;
    rig.makeCore(countingFilter);
    // The seed is the clock's time, so each step gets its own time and a seed carried over from an
    // earlier step would show.
    rig.clock.set(500);
    ScopedDialogDriver driver([&](QDialog &d) {
        auto &dlg = as<TFormNoise4>(d);
        EXPECT_EQ(dlg.curParam().data2.all, 500) << "the seed of the opening";
        rig.clock.set(600);
        // The button takes a new seed from the clock, now at 600, while the dialog stays open.
        dlg.ButtonR->click();
        EXPECT_EQ(dlg.curParam().data2.all, 600);
        dlg.ChkG->click();
        dlg.FieldA.num->setValue(64);
        clickOk(d);
    });
    sFltObj4 rec{};
    ASSERT_TRUE(execNoiseDialog(rec, *rig.core));
    EXPECT_EQ(rec.data0.all, 64);
    EXPECT_EQ(rec.data1.all, 1);
    rig.clock.set(700);
    sFltObj4 last{};
    // The amount and the tick come from memory, but the seed is taken afresh: 700, not the 600 of
    // the last OK.
    ASSERT_TRUE(makeNoiseLastParam(last));
    EXPECT_EQ(last.data2.all, 700) << "the repeat's own seed";
    EXPECT_EQ(last.data0.all, 64);
    EXPECT_EQ(last.data1.all, 1);

    ScopedDialogDriver diffuse([&](QDialog &d) {
        auto &dlg = as<TFormDifuse4>(d);
        EXPECT_EQ(dlg.curParam().data2.all, 700);
        rig.clock.set(800);
        dlg.ButtonR->click();
        dlg.RadMItems->button(2)->click();
        dlg.ChkS->click();
        clickOk(d);
    });
    // The record still holds the noise values, so the checks ask for a seed and a mode that the
    // noise run did not leave there.
    ASSERT_TRUE(execDiffuseDialog(rec, *rig.core));
    EXPECT_EQ(rec.data2.all, 800);
    EXPECT_EQ(rec.data1.all, 2);
    EXPECT_EQ(rec.data3.b0, 1);
    EXPECT_EQ(rec.data3.b2, 1) << "the layer keeps its transparency";
    rig.clock.set(900);
    ASSERT_TRUE(makeDiffuseLastParam(last, *rig.core));
    EXPECT_EQ(last.data2.all, 900);
    EXPECT_EQ(last.data1.all, 2);
    // Compares the whole cell, so the tick in b0 and the layer's setting in b2 must both come back
    // in the repeat.
    EXPECT_EQ(last.data3.all, rec.data3.all);
}

