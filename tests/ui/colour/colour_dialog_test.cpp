/*
 * Drives the colour dialog as a user would, by typing in its fields, choosing kinds and colour
 * spaces and clicking its picker and cell, and checks that the fields, the picker and the result
 * keep to one colour. Most tests use a fixture that starts the form with red and shows it without
 * blocking. The last test runs the real modal call instead, with its key presses queued beforehand
 * because that call does not return until the dialog closes.
 */
#include "ui/colour/colour_dialog.h"

#include "ui/ui_test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The arguments are turned round because makeColor32 takes blue first and red third.
TColorPickerValue byteValue(uint8_t r, uint8_t g, uint8_t b)
{
    TColorPickerValue v;
    color32ToColorPickerValue(makeColor32(b, g, r, 255), v);
    return v;
}

using F = TColorPickerForm;

class ColourDialog : public ::testing::Test
{
  protected:
    // Start gives the form its colour before it is shown; red is thus both the initial and the
    // current colour in every test here.
    void SetUp() override
    {
        form.Start(byteValue(255, 0, 0));
        form.show();
    }
    void TearDown() override
    {
        // Carries out the deleteLater calls still waiting while the form exists, as no event loop
        // runs between tests to do it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QString text(int i) const { return form.Edits[i]->text(); }
    // Selecting the old text first makes the typed characters replace it; otherwise "120" typed
    // into "0" would be added to it. The focus is not taken away afterwards, which matters for
    // fields that tidy their text on leaving.
    void type(QWidget *w, const QString &s)
    {
        if (auto *e = qobject_cast<QLineEdit *>(w))
            e->selectAll();
        QTest::keyClicks(w, s);
    }
    // Sends the event directly, so what the field does on losing focus runs whether or not the
    // window is active.
    void leave(QWidget *w)
    {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(w, &out);
    }

    TColorPickerForm form;
};

} // namespace

// The kind box shows its longest kind whole, inside the dialog.
class NewUserFaultsCaptionsColourPicker : public ColourDialog
{
};

TEST_F(NewUserFaultsCaptionsColourPicker, TheKindBoxShowsItsKindsWhole)
{
    const QComboBox &box = *form.ComboBoxK;
    EXPECT_GE(box.width(), 120);
    // The 120 above is a fixed floor; the size hint follows the font in use and may ask for more.
    EXPECT_GE(box.width(), box.sizeHint().width());
    EXPECT_LE(box.geometry().right(), form.width());
}

TEST_F(ColourDialog, LayoutAndOpening)
{
    EXPECT_EQ(form.windowTitle(), QStringLiteral("カラーピッカー"));
    EXPECT_EQ(form.size(), QSize(488, 300));
    EXPECT_EQ(form.ColorPicker()->geometry(), QRect(11, 5, 284, 266));
    EXPECT_EQ(form.ColorCell()->geometry(), QRect(312, 8, 56, 56));
    EXPECT_EQ(form.ComboBoxK->geometry().topLeft(), QPoint(352, 80));
    EXPECT_EQ(form.ComboBoxK->count(), 3);
    EXPECT_EQ(form.Edits[F::iU]->geometry().topLeft(), QPoint(440, 118));
    EXPECT_EQ(form.Edits[F::iB]->geometry(), QRect(344, 250, 32, 20));
    EXPECT_EQ(form.EditSharp->geometry(), QRect(330, 274, 46, 20));
    EXPECT_EQ(form.Labels[F::iU]->text(), QStringLiteral("H(&U)"));
    EXPECT_TRUE(form.RadioButtons[F::iH]->isChecked());
    EXPECT_TRUE(form.CheckBoxC->isChecked());

    // Pure red three times over: 0, 100, 100 in HSV, 0, 100, 50 in HSL and 255, 0, 0 in RGB.
    const char *expected[9] = {"0", "100", "100", "0", "100", "50", "255", "0", "0"};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(text(i), QString::fromLatin1(expected[i])) << i;
    // On opening, the # field is in lower case, while an entry in a number field writes it in
    // upper case; the comparisons are case sensitive.
    EXPECT_EQ(form.EditSharp->text(), QStringLiteral("ff0000"));
    EXPECT_EQ(float(form.ColorCell()->InitialColor().rgb.r), 1);
}

TEST_F(ColourDialog, NumberEdits)
{
    // Red at full saturation and value turned to hue 120 is pure green, hence 00FF00 and G at 255.
    type(form.Edits[F::iH], "120");
    TColorPickerValue v = form.ColorPicker()->Colors();
    EXPECT_NEAR(float(v.rgb.r), 0, 1e-6);
    EXPECT_NEAR(float(v.rgb.g), 1, 1e-6);
    EXPECT_NEAR(float(v.rgb.b), 0, 1e-6);
    EXPECT_EQ(form.EditSharp->text(), QStringLiteral("00FF00"));
    EXPECT_EQ(text(F::iU), "120");
    EXPECT_EQ(text(F::iG), "255");
    EXPECT_EQ(compareColorPickerValues(form.Result(), v), 0);

    // The hue wraps at once; the field shows it once the focus leaves.
    type(form.Edits[F::iH], "400");
    // 400 - 360 = 40; the other hue field shows it already, while the one being typed in keeps
    // "400" so the text does not change under the user.
    EXPECT_EQ(form.Nums[F::iH]->Value(), 40);
    EXPECT_EQ(text(F::iU), "40");
    EXPECT_EQ(text(F::iH), "400");
    leave(form.Edits[F::iH]);
    EXPECT_EQ(text(F::iH), "40");

    // RGB: the hue follows unrounded and wrapped.
    type(form.Edits[F::iB], "255");
    type(form.Edits[F::iR], "0");
    type(form.Edits[F::iG], "0");
    // Once all three are typed only blue is left, and pure blue has the hue 240.
    EXPECT_EQ(text(F::iH), "240");
    EXPECT_EQ(form.EditSharp->text(), QStringLiteral("0000FF"));
    // HSL lightness.
    type(form.Edits[F::iL], "100");
    // Lightness 100 is white at any hue, which in HSV is value 100 with saturation 0.
    EXPECT_EQ(float(form.ColorPicker()->Colors().rgb.r), 1);
    EXPECT_EQ(form.EditSharp->text(), QStringLiteral("FFFFFF"));
    EXPECT_EQ(text(F::iV), "100");
    EXPECT_EQ(text(F::iS), "0");
}

// The # field names the colour the dialog holds, the one OK gives: a channel the model holds a
// hair below a whole byte (51 as 50.99997) shows as 33, as the R, G, B fields show it.
TEST_F(ColourDialog, TheHexFieldNamesTheColourHeld)
{
    // The first two rows reach the same channel by different models: HSV 120, 75, 80 gives a red
    // of 0.8 * (1 - 0.75) = 0.2, and HSL 120, 60, 50 gives 0.5 - 0.6 / 2 = 0.2, both 51 of 255.
    const struct
    {
        int field;
        const char *h, *s, *v;
    } cases[] = {{F::iH, "120", "75", "80"}, {F::iU, "120", "60", "50"}, {F::iH, "200", "33", "47"}};
    for (const auto &c : cases) {
        const bool hsv = c.field == F::iH;
        type(form.Edits[hsv ? F::iH : F::iU], QString::fromLatin1(c.h));
        type(form.Edits[hsv ? F::iS : F::iA], QString::fromLatin1(c.s));
        type(form.Edits[hsv ? F::iV : F::iL], QString::fromLatin1(c.v));
        // The expected text comes from the dialog's own result, so the # field, the R field and
        // the colour OK gives are held to one rounding.
        const TColor32 held = colorPickerValueToColor32(form.Result(), 255);
        EXPECT_EQ(form.EditSharp->text(), QString::asprintf("%02X%02X%02X", held.r, held.g, held.b))
            << c.h << " " << c.s << " " << c.v;
        EXPECT_EQ(text(F::iR), QString::number(held.r)) << c.h << " " << c.s << " " << c.v;
    }
}

TEST_F(ColourDialog, HexField)
{
    form.EditSharp->setFocus();
    form.EditSharp->selectAll();
    QTest::keyClick(form.EditSharp, Qt::Key_Backspace);
    // The digits are read as one number filled with zeros on the left: fff is 000fff, so 0, 15 and
    // 255, not the white of a three-digit shorthand.
    QTest::keyClicks(form.EditSharp, "fff");
    EXPECT_EQ(form.EditSharp->text(), QStringLiteral("fff"));
    EXPECT_EQ(text(F::iR), "0");
    EXPECT_EQ(text(F::iG), "15");
    EXPECT_EQ(text(F::iB), "255");
    EXPECT_EQ(float(form.ColorCell()->SelectColor().rgb.b), 1);

    // Typed characters that are not hexadecimal are dropped.
    QTest::keyClicks(form.EditSharp, "x-g ");
    EXPECT_EQ(form.EditSharp->text(), QStringLiteral("fff"));

    // Pasted text that is not hexadecimal changes nothing and the field shows the colour again.
    const TColorPickerValue before = form.ColorPicker()->Colors();
    form.EditSharp->selectAll();
    // insert() sends no key press and so goes round the key filter; the check on the whole text
    // has to reject it.
    form.EditSharp->insert(QStringLiteral("xyz"));
    // The rewritten field has all six digits, unlike the fff that was typed.
    EXPECT_EQ(form.EditSharp->text(), QStringLiteral("000fff"));
    EXPECT_EQ(compareColorPickerValues(form.ColorPicker()->Colors(), before), 0);
    EXPECT_EQ(text(F::iG), "15");
}

// The filter drops a key by setting it to null. Backspace, character 8, has to pass or the field
// could not be corrected, and U+0661 is a digit to Unicode but not a hexadecimal one.
TEST_F(ColourDialog, KeyFilter)
{
    struct Case
    {
        QChar key;
        bool passes;
    } cases[] = {{u'0', true},     {u'9', true},          {u'a', true},  {u'F', true},
                 {QChar(8), true}, {u'g', false},         {u'G', false}, {u'-', false},
                 {u' ', false},    {QChar(0x0661), false}};
    for (const Case &c : cases) {
        // The filter changes its argument, so it gets a copy and the table row stays whole for the
        // message.
        QChar k = c.key;
        F::EditSharpKeyPress(k);
        EXPECT_EQ(k.isNull(), !c.passes) << int(c.key.unicode());
    }
}

TEST_F(ColourDialog, KindsAndSpaces)
{
    // The kinds count from 1 and the box from 0, so index 1 gives kind 2. The new picker takes
    // over the old one's place and colour.
    form.ComboBoxK->setCurrentIndex(1);
    TCustomColorPicker *p = form.ColorPicker();
    EXPECT_EQ(GetPickerKind(p), 2);
    EXPECT_EQ(p->geometry(), QRect(11, 5, 284, 266));
    EXPECT_EQ(p->ColorSpace(), cpHSL);
    EXPECT_EQ(float(p->Colors().rgb.r), 1);
    // This kind works only by hue, so just the two hue buttons stay enabled, and the choice moves
    // to the HSL one to match its colour space.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(form.RadioButtons[i]->isEnabled(), i == F::iH || i == F::iU) << i;
    EXPECT_TRUE(form.RadioButtons[F::iU]->isChecked());
    EXPECT_FALSE(form.CheckBoxC->isEnabled());
    // The new picker drives the dialog.
    QTest::mouseClick(p, Qt::LeftButton, {}, QPoint(142, 5));
    EXPECT_NE(form.EditSharp->text(), QStringLiteral("ff0000"));
    EXPECT_EQ(compareColorPickerValues(form.Result(), p->Colors()) == 0, true);

    QTest::mouseClick(form.RadioButtons[F::iH], Qt::LeftButton);
    EXPECT_EQ(p->ColorSpace(), cpHSV);

    form.ComboBoxK->setCurrentIndex(2);
    // The picker is fetched again because a change of kind can replace the object p points to.
    p = form.ColorPicker();
    EXPECT_EQ(GetPickerKind(p), 3);
    EXPECT_EQ(p->ColorSpace(), cpLHS);
    EXPECT_TRUE(form.CheckBoxC->isEnabled());
    // The third kind is the reverse: the saturation, value and lightness buttons are enabled, and
    // the hue and RGB ones are not.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(form.RadioButtons[i]->isEnabled(),
                  i == F::iS || i == F::iV || i == F::iA || i == F::iL)
            << i;
    QTest::mouseClick(form.RadioButtons[F::iS], Qt::LeftButton);
    EXPECT_EQ(p->ColorSpace(), cpSHV);
    // Going to another kind and back shows that the colour space chosen for a kind is remembered:
    // cpSHV returns, not the cpLHS it started with.
    form.ComboBoxK->setCurrentIndex(0);
    form.ComboBoxK->setCurrentIndex(2);
    EXPECT_EQ(form.ColorPicker()->ColorSpace(), cpSHV);

    // The box was checked when the dialog opened, so one click clears it and the picker has to
    // follow.
    form.CheckBoxC->click();
    EXPECT_FALSE(form.ColorPicker()->SliderColorChange());
}

TEST_F(ColourDialog, InitialColourPartRestores)
{
    type(form.Edits[F::iH], "120");
    ASSERT_EQ(form.EditSharp->text(), QStringLiteral("00FF00"));
    // The lower half is the new colour: nothing happens.
    QTest::mouseClick(form.ColorCell(), Qt::LeftButton, {}, QPoint(28, 40));
    EXPECT_EQ(form.EditSharp->text(), QStringLiteral("00FF00"));
    // The cell is 56 high and splits at 28, so y = 10 hits the initial colour and the y = 40 above
    // hit the new one.
    QTest::mouseClick(form.ColorCell(), Qt::LeftButton, {}, QPoint(28, 10));
    EXPECT_EQ(float(form.ColorPicker()->Colors().rgb.r), 1);
    EXPECT_EQ(float(form.ColorPicker()->Colors().rgb.g), 0);
    EXPECT_EQ(float(form.Result().rgb.r), 1);
    EXPECT_EQ(form.EditSharp->text(), QStringLiteral("ff0000"));
    EXPECT_EQ(text(F::iH), "0");
}

// executeColorPickerDialog makes its own form, so the fixture is not used; the form is found as
// the active modal widget.
TEST(ColourDialogModal, EnterConfirmsEscCancels)
{
    TColorPickerValue v;
    color32ToColorPickerValue(makeColor32(0, 0, 255, 255), v);
    auto pressLater = [](Qt::Key key, bool edit) {
        // The timer is queued before the dialog opens and fires once the dialog's own event loop
        // runs; keys sent after the call would come too late, as it blocks.
        QTimer::singleShot(0, [key, edit] {
            auto *form = dynamic_cast<TColorPickerForm *>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            if (edit) {
                form->Edits[TColorPickerForm::iG]->selectAll();
                QTest::keyClicks(form->Edits[TColorPickerForm::iG], "255");
            }
            QTest::keyClick(form, key);
        });
    };
    // Green goes to 255 on top of red, so Enter has to bring back yellow: 1, 1, 0.
    pressLater(Qt::Key_Return, true);
    EXPECT_TRUE(executeColorPickerDialog(v));
    EXPECT_EQ(float(v.rgb.r), 1);
    EXPECT_EQ(float(v.rgb.g), 1);
    EXPECT_EQ(float(v.rgb.b), 0);

    const TColorPickerValue kept = v;
    // Esc returns false, and v has to stay the yellow the first run left in it.
    pressLater(Qt::Key_Escape, true);
    EXPECT_FALSE(executeColorPickerDialog(v));
    EXPECT_EQ(compareColorPickerValues(v, kept), 0);
}
