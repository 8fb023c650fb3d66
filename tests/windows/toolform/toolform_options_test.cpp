// The option view: each control onto the working brush or the profile, what shows, and what
// follows a brush edit (the brush list, the text window).
#include "toolform_fixture.h"

#include "core/profile/app_profile.h"
#include "document/view/view_geometry.h"
#include "paint/presets/pen_presets.h"
#include "paint/stroke/stroke.h"
#include "ui/controls/airmap_controls.h"
#include "ui/controls/item_picker.h"
#include "ui/controls/nib_shape_editor.h"
#include "ui/fields/edit_boxes.h"
#include "ui/fields/label_fields.h"
#include "ui/fields/popup_sliders.h"
#include "ui/graphics/appearance.h"
#include "ui/lists/gradient_list_view.h"
#include "ui/lists/pen_method_list_view.h"
#include "ui/lists/pen_nib_list_view.h"
#include "ui/lists/preset_previews.h"
#include "windows/dock/dock_view.h"
#include "windows/presets/preset_popup.h"
#include "windows/text/font_window.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <memory>

using D = TToolDetail;

struct ToolFormOptions : ToolFormFixture
{
    // The brush as it is stored in its set.
    float storedDensity()
    {
        bool ok = false;
        TPaintParam stored(f().FDrpPenMtd->GetPenMtdObjRef(f().FDrpPenMtd->GetSelectIndex()), ok);
        return stored.Density();
    }
    bool shown(QWidget *w) { return w->isVisibleTo(f().FOptionView); }
};

TEST_F(ToolFormOptions, EachControlWritesItsSettingInTheBrushsScale)
{
    f().NumToolDens->SetNumber(nullptr, 40);
    EXPECT_FLOAT_EQ(brush().Density(), 0.4f);
    f().NumBrushSpace->SetNumber(nullptr, 25);
    EXPECT_FLOAT_EQ(brush().Space(), 0.25f);
    f().FAspRot->setAspect(30);
    f().PaintParamChange(f().FAspRot);
    EXPECT_FLOAT_EQ(brush().Aspect(), 0.7f);
    f().FBtnToolAA->setDown(true);
    f().FBtnToolAA->setDown(false);
    EXPECT_TRUE(brush().Digitize());
    EXPECT_FALSE(f().FAspRot->AntiAlias());
}

TEST_F(ToolFormOptions, AMapOfTheFourCurveKindWritesFlatAndAdd)
{
    f().changeToolDetail(D::tdAirBrush5);
    ASSERT_EQ(brush().SupportAirMaps(), TPaintAirMapType::pamt4);
    f().FDrpAirMap->setFlat(30);
    f().FDrpAirMap->setAdd(60);
    f().PaintParamChange(f().FDrpAirMap);
    EXPECT_FLOAT_EQ(brush().Flat(), 0.3f);
    EXPECT_FLOAT_EQ(brush().Add(), 0.6f);
    EXPECT_FLOAT_EQ(f().FAspRot->Flat(), 30);
}

TEST_F(ToolFormOptions, ToleranceGoesToTheProfileOfItsTool)
{
    f().changeToolDetail(D::tdSeedFill);
    f().NumSeedRange->SetNumber(nullptr, 37.6f);
    EXPECT_EQ(prof().fillLimit, 38);
    f().changeToolDetail(D::tdMagicWand);
    EXPECT_EQ(f().NumSeedRange->Value(), float(prof().wandLimit));
    f().NumSeedRange->SetNumber(nullptr, 12);
    EXPECT_EQ(prof().wandLimit, 12);
    EXPECT_EQ(prof().fillLimit, 38);
    f().ChkSeedUseAll->click();
    EXPECT_EQ(prof().wandTarget, f().ChkSeedUseAll->isChecked() ? 1 : 0);
}

TEST_F(ToolFormOptions, AutoSaveSavesOncePerRealChangeAndNeverForTheSwitch)
{
    prof().DrawToolAutoSave = true;
    f().NumToolDens->SetNumber(nullptr, 70);
    EXPECT_FLOAT_EQ(storedDensity(), 0.7f);
    // The same value again saves nothing; another brush value on the same brush is kept apart.
    f().FDrpPenMtd->AliasRef().setSpace(0.5f); // not saved yet
    f().NumToolDens->SetNumber(nullptr, 70);
    bool ok = false;
    TPaintParam s1(f().FDrpPenMtd->GetPenMtdObjRef(f().FDrpPenMtd->GetSelectIndex()), ok);
    EXPECT_NE(s1.Space(), 0.5f);
    // The opacity a switch shows (another engine within the button) is no edit.
    f().changeToolDetail(D::tdPencil4);
    bool ok4 = false;
    TPaintParam s4(f().FDrpPenMtd->GetPenMtdObjRef(f().FDrpPenMtd->GetSelectIndex()), ok4);
    EXPECT_NE(s4.Density(), 0.7f);
}

TEST_F(ToolFormOptions, ALegacyBrushHidesSmoothingAndLocksItsName)
{
    f().changeToolDetail(D::tdPencil1);
    EXPECT_FALSE(f().EdtSmoothLevel->isVisibleTo(f().FQZ5OptionView));
    EXPECT_FALSE(f().EdtToolName->isEnabled());
    EXPECT_EQ(f().FOptionView->Caption(), QStringLiteral("鉛筆 - 3互換"));
    f().changeToolDetail(D::tdPencil5);
    EXPECT_TRUE(f().EdtSmoothLevel->isVisibleTo(f().FQZ5OptionView));
    EXPECT_TRUE(f().EdtToolName->isEnabled());
}

TEST_F(ToolFormOptions, TheViewShowsTheRowsOfItsTool)
{
    struct Case
    {
        D detail;
        bool brush, gradient, tolerance, checks, opacity;
    };
    const Case cases[] = {
        {D::tdPencil5, true, false, false, false, true},
        {D::tdGradient, false, true, false, false, true},
        {D::tdSeedFill, false, false, true, false, true},
        {D::tdSelectEllipse, false, false, false, true, false},
    };
    for (const Case &c : cases)
    {
        f().changeToolDetail(c.detail);
        EXPECT_EQ(shown(f().FDrpPenMtd), c.brush) << int(c.detail);
        EXPECT_EQ(shown(f().FDrpGrad), c.gradient) << int(c.detail);
        EXPECT_EQ(shown(f().EdtSeedRange), c.tolerance) << int(c.detail);
        EXPECT_EQ(shown(f().CheckCenter), c.checks) << int(c.detail);
        EXPECT_EQ(shown(f().EdtOptDens), c.opacity) << int(c.detail);
        EXPECT_FALSE(shown(f().BtnTransformApply)) << int(c.detail);
    }
}

TEST_F(ToolFormOptions, DuringATransformOnlyItsRowsAndButtonsAreUsable)
{
    ASSERT_TRUE(startTransform());
    EXPECT_TRUE(shown(f().EdtOptScaleWRange));
    EXPECT_TRUE(shown(f().BtnTransformApply));
    EXPECT_FALSE(shown(f().FDrpPenMtd));
    EXPECT_FALSE(shown(f().EdtOptDens));
    for (TqZGlyphButton *b : f().FToolButtons)
        EXPECT_FALSE(b->isEnabled());
    EXPECT_EQ(f().FOptionView->Caption(), QStringLiteral("自由変形"));
    w->transformEnd(false);
    for (TqZGlyphButton *b : f().FToolButtons)
        EXPECT_TRUE(b->isEnabled());
}

namespace {

// The rows of area in g that hold a pixel other than background.
int inkRows(const TMemoryGraphic &g, const QRect &area, TColor32 background)
{
    int rows = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
    {
        bool ink = false;
        for (int x = area.left(); x <= area.right() && !ink; ++x)
            ink = (g.GetPixel(x, y).bgra & 0xFFFFFFu) != (background.bgra & 0xFFFFFFu);
        rows += ink;
    }
    return rows;
}

// Shown children of view whose rectangles reach outside it or cross another shown child's.
QStringList misplacedChildren(const QWidget &view)
{
    std::vector<const QWidget *> shown;
    for (const QObject *o : view.children())
        if (const auto *c = qobject_cast<const QWidget *>(o); c && c->isVisibleTo(&view))
            shown.push_back(c);
    const auto name = [](const QWidget *c) {
        return QStringLiteral("%1 (%2, %3, %4 x %5)")
            .arg(QString::fromLatin1(c->metaObject()->className()))
            .arg(c->x())
            .arg(c->y())
            .arg(c->width())
            .arg(c->height());
    };
    QStringList out;
    for (size_t i = 0; i < shown.size(); ++i)
    {
        if (!view.rect().contains(shown[i]->geometry()))
            out << name(shown[i]) + QStringLiteral(" outside the view");
        for (size_t j = i + 1; j < shown.size(); ++j)
            if (shown[i]->geometry().intersects(shown[j]->geometry()))
                out << name(shown[i]) + QStringLiteral(" crosses ") + name(shown[j]);
    }
    return out;
}

} // namespace

TEST_F(ToolFormOptions, TheNameFieldShowsEveryRowOfItsText)
{
    f().changeToolDetail(D::tdPencil5);
    TLabelEdit *field = f().EdtToolName;
    ASSERT_TRUE(shown(field));
    // Ideographs and Latin letters that hang below the line: the tallest ink a name has.
    field->setCaption(QStringLiteral("鉛筆の線 gjpqy"));
    const int w = field->width(), h = field->height();
    // The same text drawn with room to spare above and below.
    TMemoryGraphic free(w, h + 64, clWindow32());
    sRect r = editFieldCaptionRect({0, 0, w, h}, field->Alignment());
    r.y0 += 32;
    r.y1 = r.y0 + h + 32;
    ASSERT_TRUE(free.DrawText(field->Caption(), r, field->font(), clWindowText32(),
                              field->TextFlags()));
    const int whole = inkRows(free, QRect(0, 0, w, h + 64), clWindow32());
    ASSERT_GT(whole, 0);
    // Inside the field's one-pixel frame.
    EXPECT_EQ(inkRows(field->Image(), QRect(1, 1, w - 2, h - 2), clWindow32()), whole)
        << "field " << w << " x " << h;
}

TEST_F(ToolFormOptions, EveryShownControlLiesInsideTheViewAndApartFromTheOthers)
{
    // At the narrowest the view may be, as in its palette column.
    f().dockView(TToolForm::vwOption)->ResetViewSize();
    for (D detail : {D::tdGradient, D::tdPencil5, D::tdPencil1, D::tdAirBrush5, D::tdSeedFill,
                     D::tdMagicWand, D::tdFillRectangle, D::tdSelectEllipse, D::tdLayerMove})
    {
        f().changeToolDetail(detail);
        EXPECT_EQ(misplacedChildren(*f().FOptionView).join(u'\n').toStdString(), "")
            << int(detail);
    }
    ASSERT_TRUE(startTransform());
    EXPECT_EQ(misplacedChildren(*f().FOptionView).join(u'\n').toStdString(), "");
    w->transformEnd(false);
}

namespace {

// How many pixels of the picture are not white.
int inked(const TMemoryGraphic &g)
{
    int n = 0;
    for (int32_t y = 0; y < g.Height(); ++y)
        for (int32_t x = 0; x < g.Width(); ++x)
            n += (g.GetPixel(x, y).bgra & 0xFFFFFFu) != 0xFFFFFFu;
    return n;
}

} // namespace

TEST_F(ToolFormOptions, TheNibEditorShowsTheBrushsNibAtItsSize)
{
    ASSERT_TRUE(f().FAspRot->Preview().Prepared());
    f().NumNibRadius->SetNumber(nullptr, 3);
    f().FAspRot->DrawShape();
    const int small = inked(f().FAspRot->Preview());
    f().NumNibRadius->SetNumber(nullptr, 20);
    f().FAspRot->DrawShape();
    const int large = inked(f().FAspRot->Preview());
    EXPECT_GT(small, 0);
    EXPECT_GT(large, small * 4);
}

TEST_F(ToolFormOptions, TheGradientPreviewFollowsTheAttributes)
{
    f().changeToolDetail(D::tdGradient);
    EXPECT_TRUE(shown(f().FPrevGrad));
    const int draws = f().FPrevGrad->DrawCount();
    auto middleRow = [&] {
        const TMemoryGraphic &g = f().FPrevGrad->Image();
        std::vector<uint32_t> row;
        for (int32_t x = 0; x < g.Width(); ++x)
            row.push_back(g.GetPixel(x, g.Height() / 2).bgra);
        return row;
    };
    const std::vector<uint32_t> before = middleRow();
    ASSERT_FALSE(before.empty());
    f().FBtnGradRet->setDown(true);
    EXPECT_GT(f().FPrevGrad->DrawCount(), draws);
    EXPECT_NE(middleRow(), before) << "the returning gradient looks like the plain one";
    f().changeToolDetail(D::tdPencil5);
    EXPECT_FALSE(shown(f().FPrevGrad));
}

TEST_F(ToolFormOptions, ThePickerLayoutButtonsAreOneGroupAndRestDuringATransform)
{
    const auto &buttons = f().FBtnColSamp;
    EXPECT_TRUE(buttons[0]->Down());
    buttons[2]->setDown(true);
    for (size_t i = 0; i < std::size(buttons); ++i)
        EXPECT_EQ(buttons[i]->Down(), i == 2) << i;
    ASSERT_TRUE(startTransform());
    for (TqZGlyphButton *b : buttons)
        EXPECT_FALSE(b->isEnabled());
    w->transformEnd(false);
    for (TqZGlyphButton *b : buttons)
        EXPECT_TRUE(b->isEnabled());
}

// The size slider changes the size live and Escape puts the old size back: the nib editor's
// preview follows each change by itself.
TEST_F(ToolFormOptions, TheNibPreviewFollowsTheSliderAndItsEscape)
{
    ASSERT_TRUE(f().FAspRot->Preview().Prepared());
    f().NumNibRadius->SetNumber(nullptr, 1);
    f().FAspRot->DrawShape();
    const int small = inked(f().FAspRot->Preview());
    ASSERT_GT(small, 0);

    f().NumNibRadius->setPosition(0.9f); // the slider dragged up
    EXPECT_GT(inked(f().FAspRot->Preview()), small * 4);
    f().NumNibRadius->setValue(1); // Escape
    EXPECT_FLOAT_EQ(brush().Radius(), 1.0f);
    EXPECT_EQ(inked(f().FAspRot->Preview()), small);
}

// A brush chosen in the drop-down (here by a tool switch) is brought into view in the brush
// list, wherever that list was scrolled.
TEST_F(ToolFormOptions, AnotherBrushIsScrolledIntoViewInTheBrushList)
{
    TPenMethodListView &list = *f().FLstPenMtd;
    list.SetBounds(0, 0, 200, 40);
    ASSERT_TRUE(list.ScrollEnabled());
    auto showing = [&list](int index) {
        return list.Geometry().FirstRowShowing(index, list.FirstRow()) == list.FirstRow();
    };
    f().changeToolDetail(D::tdAirBrush5);
    const int air = list.GetSelectIndex();
    f().changeToolDetail(D::tdPencil5);
    ASSERT_NE(list.GetSelectIndex(), air);
    // Scrolled to whichever end hides the air brush.
    list.SetFirstRow(0);
    if (showing(air))
        list.SetFirstRow(list.Geometry().TotalRows());
    ASSERT_FALSE(showing(air));

    f().changeToolDetail(D::tdAirBrush5);
    EXPECT_EQ(list.GetSelectIndex(), air);
    EXPECT_TRUE(showing(air));
}

// With the text window open over the document, a brush edit redraws its preview at once in the
// new settings (here the opacity).
TEST_F(ToolFormOptions, TheHookedTextWindowsPreviewFollowsABrushEdit)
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
    f().Stroke()->SetDrawColor(0x00FF0000u);
    std::unique_ptr<TFontWindow> fw = TFontWindow::create(w.get());
    ASSERT_TRUE(fw);
    fw->setDstPos({30, 60});
    ASSERT_TRUE(fw->isDirty());

    // The surface pixels of a colour over the text's place.
    auto count = [&](uint32_t rgbColour) {
        const sRect r = fw->dirtyArea();
        const sPos a = convToViewPos(*w->paper, sPos{r.x0, r.y0});
        const sPos b = convToViewPos(*w->paper, sPos{r.x1, r.y1});
        int n = 0;
        for (int32_t y = std::max(a.y, 0); y < std::min(b.y, w->m_surface.height()); ++y)
            for (int32_t x = std::max(a.x, 0); x < std::min(b.x, w->m_surface.width()); ++x)
                n += (w->m_surface.getColor(x, y) & 0xFFFFFF) == rgbColour;
        return n;
    };
    ASSERT_GT(count(0xFF0000), 10) << "drawn opaque";
    main().hookedFont = fw.get();
    f().NumToolDens->SetNumber(nullptr, 50);
    main().hookedFont = nullptr;
    EXPECT_EQ(count(0xFF0000), 0) << "the preview kept the old opacity";
    EXPECT_GT(count(0xFF8080), 10);
}

// With the tool settings saved as they change, a nib kept from the pop-up is saved with the
// brush like any other edit: left unsaved, the next reload of the brush (its editor, another
// brush and back) silently took the old nib back.
TEST_F(ToolFormOptions, ANibKeptFromThePopupIsSavedWithTheBrush)
{
    prof().DrawToolAutoSave = true;
    const auto storedRadius = [&] {
        bool ok = false;
        TPaintParam stored(f().FDrpPenMtd->GetPenMtdObjRef(f().FDrpPenMtd->GetSelectIndex()), ok);
        return stored.Radius();
    };
    f().FAspRotShowPopup(nullptr, 0, 0);
    TPresetPopupForm *popup = f().FPopPenNib.data();
    ASSERT_TRUE(popup);
    auto *list = dynamic_cast<TPenNibListView *>(popup->ListView());
    ASSERT_TRUE(list);
    const int pick = list->GetItemCount() - 1;
    const float picked = list->GetItemRef(pick)->getRadiusSingle();
    ASSERT_NE(picked, storedRadius());
    list->SelectItem(pick, true);
    popup->closeWithResult(kavrin::mrOk);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FLOAT_EQ(brush().Radius(), picked);
    EXPECT_FLOAT_EQ(storedRadius(), picked);
}

// The nib pop-up opens under the nib editor's drop arrow, wherever the tool window stands: the
// point the editor gives is on the screen already, and was moved by the editor's place once more.
TEST_F(ToolFormOptions, TheNibPopupOpensUnderItsDropArrow)
{
    QWidget *top = f().FAspRot->window();
    top->move(120, 90);
    top->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(top));
    ASSERT_TRUE(f().FAspRot->isVisible());
    QTest::mouseClick(f().FAspRot, Qt::LeftButton, {}, f().FAspRot->DropArrowRect().center());
    TPresetPopupForm *popup = f().FPopPenNib.data();
    ASSERT_TRUE(popup);
    const QPoint under = f().FAspRot->mapToGlobal(QPoint(0, f().FAspRot->height() - 16));
    EXPECT_NEAR(popup->geometry().top(), under.y(), 4);
    EXPECT_NEAR(popup->geometry().left(), under.x(), 4);
    popup->closeWithResult(kavrin::mrCancel);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The nib pop-up of the nib editor: each nib picked is the brush's at once; closing keeps the
// pick, Escape brings back the nib the brush had (here one of its own, none of the set's).
TEST_F(ToolFormOptions, TheNibPopupPicksAtOnceAndEscapeBringsBackTheBrushsNib)
{
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "closed");
        f().NumNibRadius->SetNumber(nullptr, 17);
        f().FAspRot->setAspect(40);
        f().FAspRot->setRotation(30);
        f().PaintParamChange(f().FAspRot);
        ASSERT_FLOAT_EQ(brush().Radius(), 17);
        f().FAspRotShowPopup(nullptr, 0, 0);
        TPresetPopupForm *popup = f().FPopPenNib.data();
        ASSERT_TRUE(popup);
        auto *list = dynamic_cast<TPenNibListView *>(popup->ListView());
        ASSERT_TRUE(list);
        EXPECT_FLOAT_EQ(list->GetSelectItemRef()->getRadiusSingle(), 17) << "opens on the brush's nib";

        const int pick = list->GetItemCount() - 1;
        const float picked = list->GetItemRef(pick)->getRadiusSingle();
        ASSERT_NE(picked, 17.0f);
        list->SelectItem(pick, true);
        EXPECT_FLOAT_EQ(brush().Radius(), picked) << "a pick is the brush's nib at once";

        if (escape)
            QTest::keyClick(popup, Qt::Key_Escape);
        else
            popup->closeWithResult(kavrin::mrOk);
        EXPECT_FALSE(f().FPopPenNib);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FLOAT_EQ(brush().Radius(), escape ? 17.0f : picked);
        if (escape) {
            EXPECT_FLOAT_EQ(brush().Aspect(), 0.6f);
            EXPECT_FLOAT_EQ(brush().Rotation(), 30);
        }
    }
}
