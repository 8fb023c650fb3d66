// The palette views: their placement records, sizes and limits, the wheel over their lists, and
// the tool window's end.
#include "palette_fixture.h"
#include "support/packed_value.h"

#include "ui/fields/popup_sliders.h"
#include "ui/lists/layer_list_views.h"
#include "ui/controls/airmap_controls.h"
#include "ui/controls/item_picker.h"
#include "ui/controls/mode_drop_downs.h"
#include "ui/lists/event_list_view.h"
#include "ui/lists/swatch_list_view.h"
#include "ui/lists/gradient_list_view.h"
#include "ui/lists/tone_list_view.h"
#include "ui/views/loupe.h"
#include "ui/views/navigator_preview.h"
#include "windows/docwin/draw_window.h"

namespace {

using V = TToolForm::TViewIndex;

TMessage wheelAt(QPoint global, int delta)
{
    TMessage m;
    m.msg = CM_MOUSEWHEEL;
    m.wParam = intptr_t(uint32_t(uint16_t(int16_t(delta))) << 16);
    m.lParam = intptr_t(uint32_t(uint16_t(global.x())) | (uint32_t(uint16_t(global.y())) << 16));
    return m;
}

} // namespace

struct PaletteViews : PaletteFixture
{
};

TEST_F(PaletteViews, ThePlacementRecordNamesWindowPaneAndTab)
{
    form->LoadSettings();
    // Window 1 holds navigator, information and event in one pane: the colour view goes under.
    TDockFloatForm *first = window(0);
    window(2)->UnDockView(view(V::vwColor));
    first->DockView(-1, view(V::vwColor));
    TDockFloatViewParam p;
    view(V::vwColor)->SaveViewParam(p);
    EXPECT_EQ(valueOf(p.ParentForm), 0);
    EXPECT_EQ(valueOf(p.ParentPane), 1);
    EXPECT_EQ(valueOf(p.ViewIndex), 0);
    EXPECT_TRUE(p.Visible);
    EXPECT_EQ(valueOf(p.Width), view(V::vwColor)->width());
    EXPECT_EQ(valueOf(p.Height), view(V::vwColor)->height());
    view(V::vwEvent)->SaveViewParam(p);
    EXPECT_EQ(valueOf(p.ParentForm), 0);
    EXPECT_EQ(valueOf(p.ParentPane), 0);
    EXPECT_EQ(valueOf(p.ViewIndex), 2);
}

TEST_F(PaletteViews, LoadViewParamKeepsThePlaceAndTakesSizeAndDisplay)
{
    // Before the layout docks it: in a pane its width would be the window's.
    TqZDockView *swatch = view(V::vwSwatch);
    swatch->move(7, 9);
    TDockFloatViewParam p;
    p.ParentForm = 3; // where it lies is the layout's business
    p.Width = 230;
    p.Height = 140;
    p.Visible = false;
    swatch->LoadViewParam(p);
    EXPECT_EQ(swatch->pos(), QPoint(7, 9));
    EXPECT_EQ(swatch->size(), QSize(230, 140));
    EXPECT_FALSE(swatch->Display());
    p.Visible = true;
    swatch->LoadViewParam(p);
    EXPECT_TRUE(swatch->Display());
}

TEST_F(PaletteViews, EachViewHasItsLimitsAndResetsToItsMinimum)
{
    struct Row
    {
        V view;
        QSize min, max;
    };
    const int none = QWIDGETSIZE_MAX;
    const Row rows[] = {
        {V::vwOption, {210, 144}, {none, 192}},    {V::vwNavigator, {210, 160}, {none, none}},
        {V::vwInfomation, {210, 100}, {210, 100}}, {V::vwColor, {210, 96}, {none, 266}},
        {V::vwSwatch, {210, 96}, {none, none}},    {V::vwPenMtd, {210, 96}, {none, none}},
        {V::vwLayer, {210, 96}, {none, none}},     {V::vwMask, {210, 96}, {none, none}},
        {V::vwEvent, {210, 96}, {none, none}},     {V::vwLoupe, {210, 96}, {none, 320}},
        {V::vwQZ5Option, {210, 44}, {none, 144}},
    };
    for (const Row &r : rows)
    {
        TqZDockView *v = view(r.view);
        SCOPED_TRACE(v->Caption().toStdString());
        EXPECT_EQ(v->minimumSize(), r.min);
        EXPECT_EQ(v->maximumSize(), r.max);
        v->resize(400, 300);
        v->ResetViewSize();
        EXPECT_EQ(v->size(), r.min);
    }
    EXPECT_EQ(view(V::vwLayer)->PopupMenu(), form->PopLayer);
    EXPECT_EQ(view(V::vwOption)->PopupMenu(), form->PopOption);
    EXPECT_EQ(view(V::vwInfomation)->PopupMenu(), nullptr);
}

TEST_F(PaletteViews, TheWheelScrollsOnlyTheListOfADisplayedView)
{
    auto w = makeWindow({64, 48}, 24);
    form->SetWindow(w.get());
    form->LoadSettings();
    TqZDockView *layer = view(V::vwLayer);
    TLayerListView *list = form->FLstLyr;
    ASSERT_EQ(list->parentWidget(), layer);
    ASSERT_TRUE(list->ScrollEnabled()) << "the fixture's layers must not fit the view";
    list->SetFirstRow(0);
    const QPoint overList = list->mapToGlobal(QPoint(list->width() / 2, list->height() / 2));

    TMessage m = wheelAt(overList, -120);
    sendWindowMessage(layer, m);
    EXPECT_NE(m.result, 0);
    EXPECT_EQ(list->FirstRow(), 1);

    // Over the view but off the list: nothing takes it.
    m = wheelAt(layer->mapToGlobal(QPoint(layer->width() - 1, 0)), -120);
    sendWindowMessage(layer, m);
    EXPECT_EQ(m.result, 0);

    // The mask tab in front: the layer view is hidden. Folded: nothing is displayed.
    TDockViewManager *pane = layer->DockViewManager();
    pane->setActiveIndex(pane->IndexOf(view(V::vwMask)));
    m = wheelAt(overList, -120);
    sendWindowMessage(layer, m);
    EXPECT_EQ(m.result, 0);
    pane->setActiveIndex(pane->IndexOf(layer));
    pane->setCollapsed(true);
    m = wheelAt(overList, -120);
    sendWindowMessage(layer, m);
    EXPECT_EQ(m.result, 0);
    EXPECT_EQ(list->FirstRow(), 1);
    form->SetWindow(nullptr);
}

TEST_F(PaletteViews, FreeToolFormLeavesNoViewDockedAndNoWindow)
{
    form->LoadSettings();
    std::vector<QPointer<QWidget>> widgets;
    for (int v = 0; v < TToolForm::kViewCount; ++v)
        widgets.emplace_back(view(v));
    for (int k = 0; k < windowCount(); ++k)
        widgets.emplace_back(window(k));
    widgets.emplace_back(form);
    QPointer<TDockFloatManager> manager(&palettes());
    stop();
    EXPECT_EQ(form, nullptr);
    EXPECT_FALSE(manager);
    for (const QPointer<QWidget> &w : widgets)
        EXPECT_FALSE(w);
}

// The swatch and event views of the default layout, and then a taller palette: each list fills
// its view above its buttons, which stay in the view's bottom right corner.
TEST_F(PaletteViews, TheSwatchAndEventListsFillTheirViewsAboveTheirButtons)
{
    form->LoadSettings();
    form->ResetPosition(nullptr);
    const struct
    {
        V view;
        int window, tab;
        QWidget *list;
        std::vector<QWidget *> buttons;
    } cases[] = {
        {V::vwSwatch, 2, 1, form->FLstSwt, {form->FBtnSwtNew, form->FBtnSwtDel}},
        {V::vwEvent, 0, 2, form->FLstEvent, {}},
    };
    for (const auto &c : cases)
    {
        TqZDockView *v = view(c.view);
        SCOPED_TRACE(v->Caption().toStdString());
        TDockFloatForm *palette = window(c.window);
        ASSERT_EQ(palette->Count(), 1);
        ASSERT_EQ(palette->Pane(0)->View(c.tab), v);
        palette->Pane(0)->setActiveIndex(c.tab);
        ASSERT_TRUE(v->isVisible());
        const auto expectInside = [&](const char *when) {
            SCOPED_TRACE(when);
            const QRect list = c.list->geometry();
            EXPECT_TRUE(v->rect().contains(list)) << list.bottom() << " / " << v->height();
            EXPECT_GE(list.height(), v->height() - 24);
            for (const QWidget *b : c.buttons)
            {
                EXPECT_TRUE(v->rect().contains(b->geometry())) << b->y() << " / " << v->height();
                EXPECT_LT(list.bottom(), b->geometry().top());
                EXPECT_GE(b->geometry().bottom(), v->height() - 4);
            }
        };
        expectInside("the default layout");
        const int listHeight = c.list->height();
        // The palette made taller: its only pane's view takes the height.
        palette->resize(palette->width(),
                        300 + palette->Pane(0)->StripHeight() + palette->FrameSize().height());
        ASSERT_EQ(v->height(), 300);
        EXPECT_GT(c.list->height(), listHeight);
        expectInside("a taller palette");
    }
}

// The navigator of the default layout, as painted: the whole picture inside its frame, and the
// zoom and rotation rows under it, all inside the view.
TEST_F(PaletteViews, TheDefaultNavigatorShowsTheWholePictureAndItsFields)
{
    form->LoadSettings();
    TqZDockView *nv = view(V::vwNavigator);
    ASSERT_TRUE(nv->isVisible());
    TPreviewControl *preview = form->FPreview;
    for (const sSize canvas : {sSize{800, 600}, sSize{1000, 1000}, sSize{150, 600}})
    {
        SCOPED_TRACE(testing::Message() << canvas.x << " x " << canvas.y);
        auto w = makeWindow(canvas, 1);
        form->SetWindow(w.get());
        for (QWidget *field : {static_cast<QWidget *>(form->EdtDispScale),
                               static_cast<QWidget *>(form->EdtDispRot)})
            EXPECT_TRUE(nv->rect().contains(field->geometry())) << field->geometry().y();

        const sRect in = preview->InnerRect();
        const QPoint at = preview->pos();
        const QRect inner(at.x() + in.x0, at.y() + in.y0, in.x1 - in.x0, in.y1 - in.y0);
        // The thumbnail keeps the picture's shape.
        EXPECT_NEAR(double(inner.width()) / inner.height(), double(canvas.x) / canvas.y, 0.05);
        const QImage shot = nv->grab().toImage();
        ASSERT_TRUE(shot.rect().contains(inner)) << inner.bottom() << " / " << shot.height();
        // Down the middle: the frame's line above the picture, the picture to its last row,
        // then the same line under it.
        const int cx = inner.center().x();
        const QRgb frame = shot.pixel(cx, inner.top() - 1);
        EXPECT_NE(frame & 0xFFFFFFu, 0xFFFFFFu);
        EXPECT_NE(shot.pixel(cx, inner.bottom()), frame);
        EXPECT_EQ(shot.pixel(cx, inner.bottom() + 1), frame);
        form->SetWindow(nullptr);
    }
}

// Every switch of the tool window tells what it does, in a short and a long part: the fills'
// switches in the swatch too, which are only a small box in it.
TEST_F(PaletteViews, TheToolWindowsSwitchesCarryAShortAndALongHint)
{
    const struct
    {
        const char *what;
        const TGraphicControl *control;
        QString hint; // empty: any two-part hint
    } cases[] = {
        {"drawing method", form->FDrpSubMode,
         QStringLiteral("描画方法|クリック: 描画方法の設定メニューを開く")},
        {"density map", form->FDrpAirMap,
         QStringLiteral("濃度分布範囲|クリック: 濃度分布範囲の設定ウィンドウを開く")},
        {"gradient fill switch", form->FChkGrad, {}},
        {"tone fill switch", form->FChkTone, {}},
        {"gradient picker", form->FBtnUseGrad, {}},
        {"tone picker", form->FBtnUseTone, {}},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(c.control) << c.what;
        const QStringList parts = c.control->hint().split(u'|');
        if (!c.hint.isEmpty()) {
            EXPECT_EQ(c.control->hint(), c.hint) << c.what;
        }
        ASSERT_EQ(parts.size(), 2) << c.what;
        EXPECT_FALSE(parts[0].isEmpty()) << c.what;
        EXPECT_FALSE(parts[1].isEmpty()) << c.what;
        EXPECT_EQ(c.control->toolTip(), parts[0]) << c.what;
    }
}

// The loupe shows a document only while one is bound: once none is, it is empty again.
TEST_F(PaletteViews, TheLoupeEmptiesWhenNoDocumentIsBound)
{
    TLoupeControl *loupe = form->FLoupe;
    ASSERT_TRUE(loupe);
    loupe->ClearImage();
    const QImage empty = loupe->Image().imageView().copy();
    auto w = makeWindow({64, 48});
    form->SetWindow(w.get());
    form->UpdateLoupeView(w->paper.get(), 20, 20, false);
    ASSERT_NE(loupe->Image().imageView(), empty) << "the fixture's loupe must show the document";
    form->SetWindow(nullptr);
    EXPECT_EQ(loupe->Image().imageView(), empty);
}
