// The information view's read-outs and the colour view: the fields per space (with the hue kept
// in 0..360), the twin cells' exchange rule, the colours the stroke and the profile take, the
// picker kinds with their Alt-click cycles, and the two menus.
#include "support/packed_value.h"
#include "toolform_fixture.h"

#include "core/profile/app_profile.h"
#include "core/image/canvas.h"
#include "document/files/new_document.h"
#include "document/view/composition.h"
#include "document/view/view_geometry.h"
#include "paint/stroke/stroke.h"
#include "platform/desktop/keys.h"
#include "ui/colour/colour_cells.h"
#include "ui/colour/colour_pickers.h"
#include "ui/controls/item_picker.h"
#include "ui/fields/num_mngr.h"
#include "windows/text/font_window.h"
#include "windows/toolform/colour_view_model.h"

#include <QLabel>
#include <QMenu>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The form hands its labels out as plain QWidget pointers. The cast is unchecked, so pass a widget
// that really is a QLabel; anything else is undefined behaviour.
QString textOf(QWidget *label)
{
    return static_cast<QLabel *>(label)->text();
}

// Takes components in 0..1 and goes through the picker's own conversion, so the tests start from
// the hue that the conversion gives, not from one set by hand.
TColorPickerValue rgb(float r, float g, float b)
{
    TColorPickerValue v;
    rgbToColorPickerValue({r, g, b}, v);
    return v;
}

// Hue of the value's HSV part, brought from radians to 0..360 degrees. fmod keeps the sign, so
// -pi/3 becomes -60 and then 300, while 420 degrees becomes 60. Two hues a full turn apart
// therefore compare equal.
double hueDegrees(const TColorPickerValue &v)
{
    double d = std::fmod(double(v.hsv.h) * 180.0 / std::numbers::pi, 360.0);
    return d < 0 ? d + 360.0 : d;
}

// Sets the Alt key state for one scope. The destructor releases the key whatever was passed in, so
// a failed ASSERT that leaves the test early cannot keep Alt down; it does not restore an earlier
// state.
struct ScopedAlt
{
    explicit ScopedAlt(bool down) { setKeyDown(VK_MENU, down); }
    ~ScopedAlt() { setKeyDown(VK_MENU, false); }
};

} // namespace

// ---- widget-free

TEST(ToolFormColourModel, EachKindCyclesThroughItsOwnSpaces)
{
    struct Case
    {
        int kind;
        // In stepping order; the last entry is followed by the first.
        std::vector<TColorPickerSpace> cycle;
    };
    const Case cases[] = {
        {0, {cpRGB, cpGRB, cpBRG, cpHSV, cpSHV, cpVHS, cpHSL, cpSHL, cpLHS}},
        {1, {cpRGB, cpHSV, cpHSL}},
        {2, {cpHSV, cpHSL}},
        {3, {cpSHV, cpVHS, cpSHL, cpLHS}},
    };
    // Each space is stepped once, and the modulo checks the wrap as well: for kind 1, index 2
    // (cpHSL) must lead to index 0 (cpRGB).
    for (const Case &c : cases)
        for (size_t i = 0; i < c.cycle.size(); ++i)
            EXPECT_EQ(nextColourSpace(c.kind, c.cycle[i]), c.cycle[(i + 1) % c.cycle.size()])
                << "kind " << c.kind << " step " << i;
    // A space outside the cycle enters it at its start.
    EXPECT_EQ(nextColourSpace(3, cpRGB), cpSHV);
    EXPECT_EQ(nextColourSpace(2, cpGRB), cpHSV);
}

TEST(ToolFormColourModel, FieldsShowRoundedComponentsWithTheHueIn0To360)
{
    // Half of 255 is 127.5, which the green field must show as 128.
    SColourFields f = colourFieldsFor(rgb(1, 0.5f, 0), cpRGB);
    EXPECT_EQ(f.captions[0], QStringLiteral("R"));
    EXPECT_EQ(f.values, (std::array<float, 3>{255, 128, 0}));
    EXPECT_FALSE(f.wrap1);

    // Magenta is made with a hue of -60 degrees: it reads 300, not 301.
    f = colourFieldsFor(rgb(1, 0, 1), cpSHV);
    // The first letter of the space's name does not reorder the fields: in cpSHV the hue is still
    // first and V third, and cpLHS below likewise keeps L in the third field.
    EXPECT_EQ(f.captions[2], QStringLiteral("V"));
    EXPECT_EQ(f.values, (std::array<float, 3>{300, 100, 100}));
    EXPECT_TRUE(f.wrap1);
    EXPECT_EQ(f.amount1, 3);
    f = colourFieldsFor(rgb(0, 1, 1), cpLHS);
    EXPECT_EQ(f.captions[2], QStringLiteral("L"));
    EXPECT_EQ(f.values[0], 180);

    // The way back from the fields: degrees become radians, so 180 gives pi, and percentages
    // become fractions, so 25 gives 0.25.
    const auto c = componentsFromFields(cpHSV, 180, 50, 25);
    EXPECT_NEAR(c[0], kPi, 1e-6);
    EXPECT_FLOAT_EQ(c[1], 0.5f);
    EXPECT_FLOAT_EQ(c[2], 0.25f);
    // cpGRB takes its fields in plain R, G, B order too: 255 / 255 is 1 and 51 / 255 is 0.2, with
    // nothing swapped.
    EXPECT_EQ(componentsFromFields(cpGRB, 255, 51, 0), (std::array<float, 3>{1, 0.2f, 0}));

    // Starts at a value other than the expected one, so the check for cpSHL shows that the call
    // wrote its result. The accelerator in brackets is no obstacle to the match.
    TColorPickerSpace s = cpRGB;
    EXPECT_TRUE(colourSpaceFromCaption(QStringLiteral("S/HL(&T)"), s));
    EXPECT_EQ(s, cpSHL);
    EXPECT_FALSE(colourSpaceFromCaption(QStringLiteral("RGB"), s));
}

// ---- the information view

struct ToolFormInformation : ToolFormFixture
{
    // The client point over a canvas point.
    sFPos clientOf(float x, float y) { return convToViewPos(*w->paper, sFPos{x, y}); }
};

TEST_F(ToolFormInformation, AColourIsShownAndRepaintedOnlyWhenItChanges)
{
    using O = TInfomationUpdateOption;
    // Two decimals go in and one is shown, rounded: 12.34 reads 12.3 and 56.78 reads 56.8.
    w->vramPos = {12.34f, 56.78f};
    const int before = f().FInfColRepaints;
    const sFPos at = clientOf(100, 50);
    f().UpdateInfomationView(w.get(), at.x, at.y, O::iuoStandard);
    // The pointer has moved but the paper under it is the same white, so the two calls together
    // add one repaint.
    f().UpdateInfomationView(w.get(), at.x + 1.2f, at.y, O::iuoStandard);
    EXPECT_EQ(f().FInfColRepaints, before + 1);
    EXPECT_TRUE(f().FInfColValid);
    EXPECT_EQ(f().FInfCol, 0xFFFFFFu);
    for (QWidget *l : {f().LblInfCol1, f().LblInfCol2, f().LblInfCol3})
        EXPECT_EQ(textOf(l), QStringLiteral("255"));
    // The position read-outs are the canvas position, not the client point.
    EXPECT_EQ(textOf(f().LblInfX), QStringLiteral("12.3"));
    EXPECT_EQ(textOf(f().LblInfY), QStringLiteral("56.8"));

    // Outside the document nothing is picked: the last colour stays.
    const sFPos outside = clientOf(-50, -50);
    f().UpdateInfomationView(w.get(), outside.x, outside.y, O::iuoStandard);
    EXPECT_EQ(f().FInfColRepaints, before + 1);
}

TEST_F(ToolFormInformation, SelectionAndOffsetReadOutsAndTheirPositions)
{
    using O = TInfomationUpdateOption;
    w->vramPos = {10, 20};
    // A selection's start is given as a position: it goes into the selection read-outs and the
    // position read-out alike, which is why X shows 3.0 and not the 10 of vramPos.
    f().UpdateInfomationView(w.get(), 3, 4.24f, O::iuoSelectStart);
    EXPECT_EQ(textOf(f().LblSelX), QStringLiteral("3.0"));
    EXPECT_EQ(textOf(f().LblSelY), QStringLiteral("4.2"));
    EXPECT_EQ(textOf(f().LblInfX), QStringLiteral("3.0"));

    // Here the arguments are a size, and the position shown is vramPos plus that size: 10 + 30 =
    // 40 and 20 + 40 = 60.
    f().UpdateInfomationView(w.get(), 30, 40, O::iuoSelectEnd);
    EXPECT_EQ(textOf(f().LblSelW), QStringLiteral("30.0"));
    EXPECT_EQ(textOf(f().LblSelH), QStringLiteral("40.0"));
    EXPECT_EQ(textOf(f().LblInfX), QStringLiteral("40.0"));
    EXPECT_EQ(textOf(f().LblInfY), QStringLiteral("60.0"));

    // The offset is signed and is added to vramPos as well: 10 - 1.5 = 8.5.
    f().UpdateInfomationView(w.get(), -1.5f, 2, O::iuoOffsetUV);
    EXPECT_EQ(textOf(f().StaticOpt1), QStringLiteral("U"));
    EXPECT_EQ(textOf(f().StaticOpt2), QStringLiteral("V"));
    EXPECT_EQ(textOf(f().LblOpt1), QStringLiteral("-1.5"));
    EXPECT_EQ(textOf(f().LblInfX), QStringLiteral("8.5"));

    // This option blanks the two optional read-outs with their captions, and its arguments are the
    // position itself: X reads 7.0, not 10 + 7.
    f().UpdateInfomationView(w.get(), 7, 8, O::iuoOffsetAD);
    EXPECT_EQ(textOf(f().StaticOpt1), QString());
    EXPECT_EQ(textOf(f().LblOpt2), QString());
    EXPECT_EQ(textOf(f().LblInfX), QStringLiteral("7.0"));
    // The selection read-outs are left as they were.
    EXPECT_EQ(textOf(f().LblSelW), QStringLiteral("30.0"));
}

// A curve is pressed at its start, dragged to its end and released; while its bend follows the
// pointer, the selection X and Y read-outs show the bend's offset from the start.
TEST_F(ToolFormInformation, ACurvesBendShowsItsOffsetFromTheStart)
{
    ASSERT_TRUE(f().ChangeToolSubMode(TToolSubKind::tskDrawCurve, true));
    w->FormActivate();
    // At a zoom of 1 a canvas pixel is a client pixel, so cutting the mouse points to whole
    // numbers below still gives offsets that are whole canvas pixels.
    w->changeZoom(1, 1, false);
    auto client = [&](float x, float y) {
        const sFPos c = clientOf(x, y);
        return sPos{int32_t(c.x), int32_t(c.y)};
    };
    const sPos start = client(20, 20), end = client(80, 20), bend = client(50, 70);
    w->FormMouseDown(TMouseButton::mbLeft, TShiftState::ssLeft, start.x, start.y);
    w->FormMouseMove(TShiftState::ssLeft, end.x, end.y);
    w->FormMouseUp(TMouseButton::mbLeft, {}, end.x, end.y);
    // Releasing the button fixes the end point but does not finish the curve; the moves that
    // follow, with no button held, set its bend.
    ASSERT_TRUE(w->bIsCurveMode);
    w->FormMouseMove({}, bend.x, bend.y);
    // The bend at (50, 70) less the start at (20, 20) is (30, 50). The end point at (80, 20) plays
    // no part, and the width and height read-outs carry the same two numbers.
    EXPECT_EQ(textOf(f().LblSelX), QStringLiteral("30.0"));
    EXPECT_EQ(textOf(f().LblSelY), QStringLiteral("50.0"));
    EXPECT_EQ(textOf(f().LblSelW), QStringLiteral("30.0"));
    EXPECT_EQ(textOf(f().LblSelH), QStringLiteral("50.0"));
    // Escape abandons the unfinished curve, so no drawing operation is still open when the fixture
    // takes the window down.
    w->keyDownMessage(VK_ESCAPE, 1);
    EXPECT_FALSE(w->drawState.has(BDrawStateBit::stMultiSelect));
}

// An undo, a filter or a replay step changes the picture under a pointer that stays still: the
// colour shown follows it, as the loupe does, without waiting for the pointer to move.
TEST_F(ToolFormInformation, TheColourFollowsThePictureUnderAStillPointer)
{
    const sFPos at = clientOf(100, 50);
    // The pointer is placed by setting the window's fields, since this test sends no mouse events.
    // Both are needed: the position says where to pick, and cursorInside whether to pick at all.
    w->clientPos = {int32_t(at.x), int32_t(at.y)};
    w->cursorInside = true;
    f().UpdateInfomationView(w.get(), float(w->clientPos.x), float(w->clientPos.y),
                             TInfomationUpdateOption::iuoStandard);
    ASSERT_EQ(f().FInfCol, 0xFFFFFFu);
    // The order matters: the picture is changed, then composed, then the preview is made. The
    // colour is checked after the last step, with no call to UpdateInfomationView from the test.
    ASSERT_TRUE(EventEditPC(*w->paper, 0x102030u, true));
    UpdateVRAM(*w->paper, false, true);
    f().FPreviewMakeImage();
    EXPECT_EQ(f().FInfCol, 0x102030u);
    // With the pointer gone from the window nothing is picked.
    w->cursorInside = false;
    // The picture does change again, so a read-out still at 0x102030 shows that the pick was
    // skipped and not that it found the same colour.
    ASSERT_TRUE(EventEditPC(*w->paper, 0x405060u, true));
    UpdateVRAM(*w->paper, false, true);
    f().FPreviewMakeImage();
    EXPECT_EQ(f().FInfCol, 0x102030u);
}

TEST_F(ToolFormInformation, NoWindowOrNoneEmptiesEveryReadOut)
{
    using O = TInfomationUpdateOption;
    const sFPos at = clientOf(100, 50);
    f().UpdateInfomationView(w.get(), at.x, at.y, O::iuoStandard);
    EXPECT_TRUE(f().FInfColValid);
    // Fills the optional read-outs and their captions first, so that there is something for the
    // clearing below to remove.
    f().UpdateInfomationView(w.get(), 1, 2, O::iuoOffsetUV);
    for (O option : {O::iuoNone, O::iuoStandard}) {
        // Pairs iuoNone with a real window and iuoStandard with a null one, so each reason for
        // clearing is met by itself.
        f().UpdateInfomationView(option == O::iuoNone ? w.get() : nullptr, 1, 2, option);
        for (QWidget *l : {f().LblInfX, f().LblInfY, f().LblInfCol1, f().LblInfCol3, f().LblSelX,
                           f().LblOpt1, f().StaticOpt1})
            EXPECT_TRUE(textOf(l).isEmpty());
        EXPECT_FALSE(f().FInfColValid);
    }
    // Re-binding clears it too, and the next pick repaints.
    f().UpdateInfomationView(w.get(), at.x, at.y, O::iuoStandard);
    const int before = f().FInfColRepaints;
    f().SetWindow(w.get());
    EXPECT_FALSE(f().FInfColValid);
    f().UpdateInfomationView(w.get(), at.x, at.y, O::iuoStandard);
    // One repaint for the clearing done by SetWindow and one for the new pick. The second happens
    // although the colour is the same white, because the stored colour was no longer valid.
    EXPECT_EQ(f().FInfColRepaints, before + 2);
}

// ---- the colour view

struct ToolFormColour : ToolFormFixture
{
    // Runs before the base destructor, so the main window lets go of the document window and the
    // text window before the fixture destroys its own objects. The key state and the exchange
    // setting live outside this object and would otherwise reach the next test.
    ~ToolFormColour() override
    {
        setKeyDown(VK_MENU, false);
        prof().CellExchange = false;
        main().hookedFont = nullptr;
        main().active = nullptr;
    }
    // Changes the space as a user would, by triggering the item in the picker's menu. A space
    // without an item is reported as a failure, but the test goes on with the old space.
    void useSpace(TColorPickerSpace s)
    {
        // The space is in the low byte of the item's data, hence the mask before comparing.
        for (QAction *a : f().PopColSamp->actions())
            if (!a->isSeparator() && (a->data().toInt() & 0xFF) == s) {
                a->trigger();
                return;
            }
        ADD_FAILURE() << "no item for space " << int(s);
    }
    std::array<float, 3> fields()
    {
        return {f().NumCol1->Value(), f().NumCol2->Value(), f().NumCol3->Value()};
    }
};

TEST_F(ToolFormColour, TheFieldsFollowTheActiveColourInThePickersSpace)
{
    useSpace(cpRGB);
    f().setForegroundColor(rgb(1, 0.5f, 0));
    EXPECT_EQ(fields(), (std::array<float, 3>{255, 128, 0}));
    // The cell keeps the exact 0.5. The 128 in the field is rounded for display and would give
    // about 0.502 if it were read back.
    EXPECT_EQ(valueOf(f().FColorCell->ForegroundColor().rgb.g), 0.5f);

    useSpace(cpHSV);
    EXPECT_EQ(textOf(f().LblCol1), QStringLiteral("H"));
    // The cell takes its hue in radians, so pi must show as 180 in the field.
    f().FToolCell->SetSelectColors(kPi, 1, 1, cpHSV);
    EXPECT_EQ(fields(), (std::array<float, 3>{180, 100, 100}));

    // Typed into the fields: the colour follows in the picker's family.
    useSpace(cpRGB);
    f().NumCol2->SetNumber(nullptr, 51);
    EXPECT_FLOAT_EQ(valueOf(f().ForegroundColor().rgb.g), 0.2f);
}

TEST_F(ToolFormColour, AHueOf300SurvivesAnEditOfTheSaturation)
{
    useSpace(cpHSV);
    f().setForegroundColor(rgb(1, 0, 1));
    EXPECT_EQ(f().NumCol1->Value(), 300);
    // An edit of one field must leave the other two components alone. The hue began as -60 degrees
    // and is shown as 300, so the angle is compared through hueDegrees, which treats both as the
    // same hue.
    f().NumCol2->SetNumber(nullptr, 50);
    EXPECT_EQ(f().NumCol1->Value(), 300);
    EXPECT_NEAR(hueDegrees(f().ForegroundColor()), 300, 1e-3);
    EXPECT_NEAR(valueOf(f().ForegroundColor().hsv.s), 0.5f, 1e-6);
}

TEST_F(ToolFormColour, WithCellExchangeTheBackgroundSwapsInsteadOfBeingSelected)
{
    f().setForegroundColor(rgb(1, 0, 0));
    f().setBackgroundColor(rgb(0, 0, 1));
    // Each pass swaps once: the tool cell turns red over blue into blue over red, and the colour
    // cell turns it back. The expected blue is therefore worked out from the foreground read
    // before the swap.
    for (TTwinColorCell *cell : {f().FToolCell, f().FColorCell}) {
        prof().CellExchange = true;
        const TColorPickerValue fore = f().ForegroundColor();
        cell->setActivePart(tccBackgroundColor);
        EXPECT_EQ(f().FToolCell->ActivePart(), tccForegroundColor);
        EXPECT_EQ(valueOf(f().ForegroundColor().rgb.b), fore.rgb.r == 1 ? 1.0f : 0.0f);
        EXPECT_EQ(valueOf(f().FColorCell->ForegroundColor().rgb.r), valueOf(f().ForegroundColor().rgb.r));
    }
    // Without it the background becomes the active colour, in both cells.
    prof().CellExchange = false;
    // After two swaps the foreground is red and the background blue again, so the selected
    // colour's red component tells which of the two is active.
    f().FColorCell->setActivePart(tccBackgroundColor);
    EXPECT_EQ(f().FToolCell->ActivePart(), tccBackgroundColor);
    EXPECT_EQ(valueOf(f().SelectColor().rgb.r), valueOf(f().BackgroundColor().rgb.r));
}

TEST_F(ToolFormColour, TheStrokeTakesTheColoursWithoutAlphaTheProfileOpaque)
{
    f().setForegroundColor(rgb(1, 0.5f, 0));
    f().setBackgroundColor(rgb(0, 0, 1));
    // The same colour in two forms: the stroke's has 00 in its top byte and the profile's has FF.
    // The green of 0.5 becomes 0x80 in both.
    EXPECT_EQ(f().Stroke()->strokeDrawColor(), 0x00FF8000u);
    EXPECT_EQ(f().Stroke()->strokeBgColor(), 0x000000FFu);
    EXPECT_EQ(prof().colorFG.all, 0xFFFF8000u);
    EXPECT_EQ(prof().colorBG.all, 0xFF0000FFu);

    // A stroke's colours come in opaque.
    TStroke s(2);
    s.SetDrawColor(0x00102030);
    s.setBgCol(0x00405060);
    // Draw and background colours are taken over from the other stroke. Their top byte is 00 on
    // the way in, yet the profile again gets FF.
    f().ChangeColor(s);
    EXPECT_EQ(f().Stroke()->strokeDrawColor(), 0x00102030u);
    EXPECT_EQ(prof().colorBG.all, 0xFF405060u);
}

TEST_F(ToolFormColour, AltOnTheCurrentKindsButtonStepsItsSpace)
{
    TqZGlyphButton *slider = f().FBtnColSamp[1];
    slider->setDown(true);
    ASSERT_EQ(f().colSampKind(), 1);
    EXPECT_EQ(f().FColSamp->ColorSpace(), cpRGB); // the slider's remembered space
    useSpace(cpHSL);
    slider->setDown(true);
    EXPECT_EQ(f().FColSamp->ColorSpace(), cpHSL) << "no Alt: nothing";
    {
        ScopedAlt alt(true);
        // cpHSL is the last space in the slider's cycle, so the step wraps round to cpRGB.
        slider->setDown(true);
    }
    EXPECT_EQ(f().FColSamp->ColorSpace(), cpRGB);
    EXPECT_EQ(textOf(f().LblCol1), QStringLiteral("R"));

    // Each kind comes back with the space it was left in.
    f().FBtnColSamp[2]->setDown(true);
    EXPECT_EQ(f().colSampKind(), 2);
    EXPECT_EQ(f().FColSamp->ColorSpace(), cpHSL);
    f().FBtnColSamp[1]->setDown(true);
    // The remembered space is the one that the Alt-click stepped to, not the cpHSL picked from the
    // menu before it.
    EXPECT_EQ(f().FColSamp->ColorSpace(), cpRGB);
    // A kind chosen from the menu presses its button.
    for (QAction *a : f().PopColor->actions())
        if (a->text() == QStringLiteral("色相環とスライダ(&C)"))
            a->trigger();
    EXPECT_EQ(f().colSampKind(), 3);
    EXPECT_TRUE(f().FBtnColSamp[3]->Down());
    EXPECT_EQ(f().FColSamp->ColorSpace(), cpSHL);
}

TEST_F(ToolFormColour, TheMenusShowTheSpacesOfTheCurrentKind)
{
    struct Case
    {
        int kind;
        std::vector<QString> visible; // the picker's menu, in order
        // Whether the separators after the HSV group and after the HSL group are shown. Kind 3 has
        // both groups but no RGB items, so it needs just the first.
        bool hsvSeparator, hslSeparator;
    };
    const Case cases[] = {
        {0, {"H/SV", "S/HV", "V/HS", "H/SL", "S/HL", "L/HS", "R/GB", "G/RB", "B/RG"}, true, true},
        {1, {"HSV", "HSL", "RGB"}, false, false},
        {2, {"HSV", "HSL"}, false, false},
        {3, {"S/HV", "V/HS", "S/HL", "L/HS"}, true, false},
    };
    for (const Case &c : cases) {
        f().FBtnColSamp[size_t(c.kind)]->setDown(true);
        // The menu is never opened here, so the signal is sent by hand to let the form bring the
        // items up to date for the current kind.
        emit f().PopColSamp->aboutToShow();
        std::vector<QString> visible;
        std::vector<bool> separators;
        int checked = 0;
        for (QAction *a : f().PopColSamp->actions()) {
            // Separators are recorded even when hidden, so the list has a fixed length and its
            // order can be compared with the two flags.
            if (a->isSeparator())
                separators.push_back(a->isVisible());
            else if (a->isVisible()) {
                visible.push_back(a->text());
                // Adds 1 for a checked item, so a total of 1 means that exactly one of the visible
                // spaces is ticked.
                checked += a->isChecked();
            }
        }
        EXPECT_EQ(visible, c.visible) << "kind " << c.kind;
        EXPECT_EQ(separators, (std::vector<bool>{c.hsvSeparator, c.hslSeparator}));
        EXPECT_EQ(checked, 1);

        emit f().PopColor->aboutToShow();
        for (QAction *a : f().PopColor->actions()) {
            // Hidden items are disabled by Qt; every shown one is enabled.
            if (a->isVisible()) {
                EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
            }
            if (a->text() == QStringLiteral("スライダ(&S)")) {
                EXPECT_EQ(a->isChecked(), c.kind == 1);
            }
            // The colour view's space items carry their accelerators.
            if (a->isVisible() && !a->isSeparator() && a->text().startsWith(c.visible[0])) {
                EXPECT_TRUE(a->text().endsWith(QStringLiteral(")"))) << a->text().toStdString();
            }
        }
    }
}

TEST_F(ToolFormColour, TheHookedTextWindowsPreviewTakesTheNewColour)
{
    CAppProfile &p = prof();
    p.fontFace = QStringLiteral("DejaVu Sans");
    p.fontPoint = 24;
    p.fontCharset = -1;
    p.fontUseFont = false;
    p.fontPreview = true;
    p.fontText = QStringLiteral("Hi");
    main().active = w.get();
    w->changeZoom(1, 1, false);
    w->paintView();
    // The colour is set before the text window is created, so that the text starts out red.
    f().setForegroundColor(rgb(1, 0, 0));
    std::unique_ptr<TFontWindow> fw = TFontWindow::create(w.get());
    ASSERT_TRUE(fw);
    fw->setDstPos({30, 60});
    ASSERT_TRUE(fw->isDirty());

    // Counts the surface pixels of a pure colour over the text's place.
    auto count = [&](uint32_t rgbColour) {
        // The text's area is in canvas coordinates and the surface is in view coordinates, so both
        // corners are converted and then clipped to the surface. The mask drops the top byte;
        // blended edge pixels do not match and are not counted.
        const sRect r = fw->dirtyArea();
        const sPos a = convToViewPos(*w->paper, sPos{r.x0, r.y0});
        const sPos b = convToViewPos(*w->paper, sPos{r.x1, r.y1});
        int n = 0;
        for (int32_t y = std::max(a.y, 0); y < std::min(b.y, w->m_surface.height()); ++y)
            for (int32_t x = std::max(a.x, 0); x < std::min(b.x, w->m_surface.width()); ++x)
                n += (w->m_surface.getColor(x, y) & 0xFFFFFF) == rgbColour;
        return n;
    };
    // Shows that red text really was drawn. Without this, the zero count of red at the end would
    // also hold for a text that never appeared.
    ASSERT_GT(count(0xFF0000), 10);
    // Once the text window is hooked, setting the foreground must be enough to redraw the preview:
    // the test makes no paint call of its own before counting again.
    main().hookedFont = fw.get();
    f().setForegroundColor(rgb(0, 0, 1));
    EXPECT_GT(count(0x0000FF), 10);
    EXPECT_EQ(count(0xFF0000), 0);
}
