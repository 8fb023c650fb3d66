// The palette layout: the default layout of six windows, the fallbacks from a stored layout that
// cannot be used, and a user's layout through the store and back.
#include "palette_fixture.h"

#include "platform/desktop/screen_fit.h"
#include "platform/widgets/window_fit.h"
#include "windows/toolform/layout_model.h"

#include <functional>

namespace {

using V = TToolForm::TViewIndex;

int rightOf(const QRect &r) { return r.x() + r.width(); }
int bottomOf(const QRect &r) { return r.y() + r.height(); }

} // namespace

struct PaletteLayout : PaletteFixture
{
    // The default layout saved and loaded into a fresh profile, then changed by edit.
    void storeDefaultLayoutThen(const std::function<void(CAppProfile &)> &edit)
    {
        form->LoadSettings();
        ASSERT_TRUE(saveProfile());
        initialiseAppProfile();
        ASSERT_TRUE(loadProfile());
        edit(prof());
    }
    void expectDefaultLayout()
    {
        ASSERT_EQ(windowCount(), kDefaultFormCount);
        const std::vector<std::string> expected = {
            "ナビゲータ|情報|イベント active 0 collapsed 0; ",
            optionCaption() + " active 0 collapsed 0; ",
            "カラー|色見本|ブラシ集 active 0 collapsed 0; ",
            "レイヤ|マスク active 0 collapsed 0; ",
            "ルーペ active 0 collapsed 0; ",
            "ストロークオプション active 0 collapsed 0; ",
        };
        EXPECT_EQ(panesOfWindows(), expected);
    }
    std::string optionCaption() { return view(V::vwOption)->Caption().toStdString(); }
};

TEST_F(PaletteLayout, FirstStartBuildsTheSixDefaultWindows)
{
    ASSERT_EQ(prof().FloatFormCount, 0);
    form->LoadSettings();
    expectDefaultLayout();
    const QRect client = main().clientScreenRect;
    std::array<QRect, 6> r;
    for (int k = 0; k < 6; ++k)
    {
        r[size_t(k)] = window(k)->geometry();
        EXPECT_TRUE(window(k)->isVisible()) << k;
    }
    EXPECT_EQ(form->pos(), client.topLeft());
    EXPECT_EQ(rightOf(r[0]), rightOf(client));
    EXPECT_EQ(r[0].y(), client.y());
    for (int k = 1; k < 4; ++k)
    {
        EXPECT_EQ(rightOf(r[size_t(k)]), rightOf(client)) << k;
        EXPECT_EQ(r[size_t(k)].y(), bottomOf(r[size_t(k - 1)])) << k;
    }
    EXPECT_EQ(bottomOf(r[3]), bottomOf(client));
    EXPECT_EQ(view(V::vwMask)->height(), view(V::vwLayer)->height());
    const int left = std::min({r[0].x(), r[1].x(), r[2].x(), r[3].x()});
    EXPECT_EQ(rightOf(r[4]), left);
    EXPECT_EQ(r[4].y(), client.y());
    EXPECT_EQ(rightOf(r[5]), left);
    EXPECT_EQ(r[5].y(), bottomOf(r[4]));
    EXPECT_EQ(view(V::vwLoupe)->width(), view(V::vwLoupe)->height());
    // A reset with the layout in place comes to the same six windows.
    form->ResetPosition(nullptr);
    expectDefaultLayout();
}

TEST_F(PaletteLayout, AStoredLayoutThatCannotBeUsedGivesTheDefault)
{
    struct Case
    {
        const char *what;
        std::function<void(CAppProfile &)> edit;
    };
    const Case cases[] = {
        {"a place no view claims", [](CAppProfile &p) { p.EventViewParam.ViewIndex = 7; }},
        {"a pane record of another window", [](CAppProfile &p) { p.FloatPanes[1].ParentForm = 0; }},
        {"a pane record of another pane", [](CAppProfile &p) { p.FloatPanes[2].PaneIndex = 1; }},
        {"too many views in a pane", [](CAppProfile &p) { p.FloatPanes[0].ViewCount = 12; }},
        {"no views in a pane", [](CAppProfile &p) { p.FloatPanes[4].ViewCount = 0; }},
        {"a view of no size", [](CAppProfile &p) { p.MaskViewParam.Height = 0; }},
        {"a view in no window", [](CAppProfile &p) { p.LoupeViewParam.ParentForm = -1; }},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        storeDefaultLayoutThen(c.edit);
        // The stored layout would have moved the tool window: the default puts it back.
        prof().ToolFormParam.X = 300;
        ASSERT_FALSE(planDockLayout(prof()));
        stop();
        start();
        form->LoadSettings();
        expectDefaultLayout();
        EXPECT_EQ(form->pos(), main().clientScreenRect.topLeft());
        stop();
        initialiseAppProfile();
        start();
    }
}

TEST_F(PaletteLayout, RestoringOverALayoutInPlaceRebuildsItOnce)
{
    storeDefaultLayoutThen([](CAppProfile &) {});
    ASSERT_TRUE(planDockLayout(prof()));
    form->LoadSettings(); // the views lie in the default windows already
    expectDefaultLayout();
    for (int v = 0; v < TToolForm::kViewCount; ++v)
        EXPECT_GE(view(v)->DockViewManager()->IndexOf(view(v)), 0);
}

TEST_F(PaletteLayout, AWindowOffEveryScreenComesBack)
{
    storeDefaultLayoutThen([](CAppProfile &p) {
        p.FloatForms[2].X = 30000;
        p.FloatForms[2].Y = -30000;
        p.ToolFormParam.X = -5000;
    });
    stop();
    start();
    form->LoadSettings();
    ASSERT_EQ(windowCount(), 6);
    const QRect screen = virtualScreenRect();
    EXPECT_TRUE(screen.contains(window(2)->geometry())) << window(2)->x() << "," << window(2)->y();
    EXPECT_TRUE(screen.contains(form->geometry()));
}

TEST_F(PaletteLayout, AViewLeftOutGetsAWindowOfItsOwn)
{
    // The event view was the third tab of window 1: the pane now holds two, so nothing names it.
    storeDefaultLayoutThen([](CAppProfile &p) { p.FloatPanes[0].ViewCount = 2; });
    stop();
    start();
    form->LoadSettings();
    ASSERT_EQ(windowCount(), 7);
    EXPECT_EQ(panesOfWindows()[0], "ナビゲータ|情報 active 0 collapsed 0; ");
    EXPECT_EQ(panesOfWindows()[6], "イベント active 0 collapsed 0; ");
    EXPECT_TRUE(window(6)->isVisible());
}

TEST_F(PaletteLayout, RoundTripBringsAUserLayoutBackWhole)
{
    form->LoadSettings();
    // The event view moves under the loupe, as a second tab of its pane; the swatch tab shows;
    // the layer pane folds; the option view goes to a second pane of window 5 (the loupe's).
    TDockFloatForm *loupeWindow = window(4);
    window(0)->UnDockView(view(V::vwEvent));
    loupeWindow->DockView(0, view(V::vwEvent));
    window(2)->Pane(0)->setActiveIndex(1);
    window(1)->UnDockView(view(V::vwOption)); // window 2 goes with its only view
    QApplication::processEvents();
    loupeWindow->DockView(-1, view(V::vwOption));
    loupeWindow->AlignPanes(true);
    TDockFloatForm *layerWindow = window(2);
    ASSERT_EQ(layerWindow->Pane(0)->View(0), view(V::vwLayer));
    layerWindow->Pane(0)->setCollapsed(true);
    window(0)->setGeometry(40, 50, 260, window(0)->height());
    view(V::vwColor)->resize(view(V::vwColor)->width(), 180);
    window(1)->AlignPanes(true);
    // As a user leaves them: on the screen, each window's panes placed in its size.
    for (int k = 0; k < windowCount(); ++k)
    {
        fitFormToScreen(window(k));
        window(k)->SetAligns(false);
    }
    palettes().Minimize();

    const std::vector<std::string> panes = panesOfWindows();
    ASSERT_EQ(panes.size(), 5u);
    EXPECT_EQ(panes[3], "ルーペ|イベント active 1 collapsed 0; " + optionCaption() +
                            " active 0 collapsed 0; ");
    std::vector<QRect> bounds;
    for (int k = 0; k < windowCount(); ++k)
        bounds.push_back(window(k)->geometry());
    std::vector<QSize> sizes;
    for (int v = 0; v < TToolForm::kViewCount; ++v)
        sizes.push_back(view(v)->size());

    restart();

    EXPECT_EQ(panesOfWindows(), panes);
    for (int k = 0; k < windowCount(); ++k)
    {
        EXPECT_EQ(window(k)->geometry(), bounds[size_t(k)]) << k;
        EXPECT_TRUE(window(k)->isVisible()) << k; // minimised palettes come back shown
    }
    // A tab behind another takes its window's width when it comes forward: only its height is
    // its own.
    for (int v = 0; v < TToolForm::kViewCount; ++v)
    {
        SCOPED_TRACE(view(v)->Caption().toStdString());
        EXPECT_EQ(view(v)->height(), sizes[size_t(v)].height());
        if (view(v)->DockViewManager()->ActiveView() == view(v))
        {
            EXPECT_EQ(view(v)->width(), sizes[size_t(v)].width());
        }
    }
}
