// The palette layout: the default layout of six windows and where it goes on the screen, the
// fallbacks from a stored layout that cannot be used, and a user's layout through the store and
// back.
#include "palette_fixture.h"

#include "platform/desktop/screen_fit.h"
#include "platform/widgets/window_fit.h"
#include "ui/controls/item_picker.h"
#include "windows/dock/dock_test_support.h"
#include "windows/toolform/layout_model.h"

#include <QTest>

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
    main().clientScreenRect = QRect(12, 40, 760, 540); // on the screen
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
    // Down to the client's bottom at least (this screen is too small for the column's contents).
    EXPECT_GE(bottomOf(r[3]), bottomOf(client));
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

TEST_F(PaletteLayout, TheWindowsOfTheRightColumnAreOneWidth)
{
    // A screen with room for every window at its own size.
    main().clientScreenRect = QRect(0, 0, 1900, 1040);
    form->LoadSettings();
    ASSERT_EQ(windowCount(), kDefaultFormCount);
    for (int k = 1; k < 4; ++k)
    {
        EXPECT_EQ(window(k)->x(), window(0)->x()) << optionCaption() << " " << k;
        EXPECT_EQ(window(k)->width(), window(0)->width()) << k;
    }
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

TEST_F(PaletteLayout, ALayoutForScreensThatAreGoneGivesTheDefaultOnePartlyOffComesOnToTheScreen)
{
    const QRect screen = virtualScreenRect();
    struct Case
    {
        const char *what;
        QPoint tool, window2;
        bool fallsBack;
    };
    const Case cases[] = {
        {"a window wholly beyond the right and top", {300, 20}, {30000, -30000}, true},
        {"a window wholly below", {300, 20}, {10, screen.bottom() + 40}, true},
        {"the tool window wholly left", {-5000, 20}, {10, 10}, true},
        {"a window partly beyond the right", {300, 20}, {screen.right() - 50, 100}, false},
        {"the tool window partly above", {300, -30}, {10, 10}, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        storeDefaultLayoutThen([&](CAppProfile &p) {
            p.ToolFormParam.X = c.tool.x();
            p.ToolFormParam.Y = c.tool.y();
            p.FloatForms[2].X = c.window2.x();
            p.FloatForms[2].Y = c.window2.y();
        });
        stop();
        start();
        form->LoadSettings();
        ASSERT_EQ(windowCount(), 6);
        EXPECT_TRUE(screen.contains(window(2)->geometry()))
            << window(2)->x() << "," << window(2)->y();
        EXPECT_TRUE(screen.contains(form->geometry())) << form->x() << "," << form->y();
        // The default layout puts the tool window at the client's top-left; a layout kept keeps
        // the tool window's place as far as the screen allows.
        if (c.fallsBack)
            EXPECT_EQ(form->pos(), main().clientScreenRect.topLeft());
        else
            EXPECT_EQ(form->pos().x(), 300);
        stop();
        initialiseAppProfile();
        start();
    }
}

TEST_F(PaletteLayout, TheDefaultLayoutFollowsTheMainWindowUntilThePersonActs)
{
    // A window manager maximises the main window after the first start placed the palettes: they
    // go where the reset command would put them in the client area it leaves.
    mainWindow->show();
    main().clientScreenRect = QRect(0, 23, 700, 500);
    form->LoadSettings();
    ASSERT_EQ(form->pos(), QPoint(0, 23));
    main().clientScreenRect = QRect(0, 42, 800, 540);
    mainWindow->setGeometry(0, 20, 800, 580);
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(form->pos(), QPoint(0, 42));
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(rightOf(window(k)->geometry()), 800) << k;
    for (int k : {0, 4})
        EXPECT_EQ(window(k)->y(), 42) << k;
    EXPECT_EQ(window(3)->y(), bottomOf(window(2)->geometry()));
    EXPECT_EQ(window(5)->y(), bottomOf(window(4)->geometry()));
    // Once the person pressed a button, the palettes stay where they are.
    QTest::mouseClick(mainWindow.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
    const QRect first = window(0)->geometry();
    main().clientScreenRect = QRect(0, 23, 700, 500);
    mainWindow->setGeometry(0, 0, 700, 520);
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(form->pos(), QPoint(0, 42));
    EXPECT_EQ(window(0)->geometry(), first);
    EXPECT_FALSE(form->followsMainClient());
}

TEST(PaletteLayoutArea, TheDefaultLayoutGoesInTheClientAreaOnTheScreen)
{
    const QRect screen(0, 0, 1280, 1000);
    struct Case
    {
        const char *what;
        QRect client, available, area;
    };
    const Case cases[] = {
        {"inside the screen", {0, 42, 1280, 900}, screen, {0, 42, 1280, 900}},
        {"beyond the right and bottom", {600, 500, 1024, 725}, screen, {600, 500, 680, 500}},
        {"above and left of it", {-100, -30, 800, 600}, screen, {0, 0, 700, 570}},
        {"off the screen", {3000, 0, 800, 600}, screen, screen},
        {"no screen", {10, 20, 300, 200}, QRect(), {10, 20, 300, 200}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(defaultLayoutArea(c.client, c.available), c.area) << c.what;
}

TEST(PaletteLayoutArea, OnlyALayoutWithAShownWindowOffEveryScreenIsReplaced)
{
    const std::vector<QRect> screens = {{0, 0, 1280, 1024}, {1280, 0, 1920, 1080}};
    struct Case
    {
        const char *what;
        TDockFloatFormParam tool, palette;
        std::vector<QRect> screens;
        bool off;
    };
    const auto at = [](int x, int y, bool shown = true) {
        TDockFloatFormParam f;
        f.PaneCount = 1;
        f.Visible = shown;
        f.X = x;
        f.Y = y;
        f.Width = 200;
        f.Height = 150;
        return f;
    };
    TDockFloatFormParam unsized = at(-9000, 0);
    unsized.Width = -1;
    const Case cases[] = {
        {"all on the first screen", at(0, 23), at(1000, 23), screens, false},
        {"a palette on the second screen", at(0, 23), at(2500, 300), screens, false},
        {"a palette partly beyond every screen", at(0, 23), at(3100, 1000), screens, false},
        {"a palette beyond the second screen", at(0, 23), at(3300, 10), screens, true},
        {"a palette below the first screen", at(0, 23), at(10, 1100), screens, true},
        {"a hidden palette beyond it", at(0, 23), at(3300, 10, false), screens, false},
        {"the tool window beyond it", at(-500, 23), at(10, 10), screens, true},
        {"the hidden tool window beyond it", at(-500, 23, false), at(10, 10), screens, false},
        {"a tool window stored without a size", unsized, at(10, 10), screens, false},
        {"no screens", at(-500, 23), at(9000, 10), {}, false},
    };
    for (const Case &c : cases)
    {
        CAppProfile p;
        p.ToolFormParam = c.tool;
        SDockFormPlan plan;
        plan.form = c.palette;
        EXPECT_EQ(layoutOffTheScreens(p, {plan}, c.screens), c.off) << c.what;
    }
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

// Dropped on the tool window, a palette floats; taken out again, the tool window and every view
// stay.
TEST_F(PaletteLayout, APaletteDroppedOnTheToolWindowFloatsAndTheToolWindowStays)
{
    form->LoadSettings();
    ASSERT_EQ(windowCount(), kDefaultFormCount);
    TqZDockView *loupe = view(V::vwLoupe);
    QPointer<TDockFloatForm> loupeWindow = window(4);
    ASSERT_EQ(loupe->DockFloatForm(), loupeWindow);
    const QRect toolBounds = form->geometry();
    QPointer<TToolForm> tool = form;
    std::vector<QPointer<TqZDockView>> views;
    for (int v = 0; v < TToolForm::kViewCount; ++v)
        views.emplace_back(view(v));
    // Presses the loupe's tab, moves in steps to the screen point and releases there.
    auto dragLoupeTo = [&](QPoint screen) {
        TDockViewManager *pane = loupe->DockViewManager();
        const QPoint press(loupe->TabLeft() + 14, pane->height() - 8);
        const QPoint from = pane->mapToGlobal(press);
        sendMouse(pane, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
        for (int i = 1; i <= 4; ++i)
            sendMouse(pane, QEvent::MouseMove, pane->mapFromGlobal(from + (screen - from) * i / 4),
                      Qt::NoButton, Qt::LeftButton);
        sendMouse(pane, QEvent::MouseButtonRelease, pane->mapFromGlobal(screen), Qt::LeftButton,
                  Qt::NoButton);
        flush();
    };

    const QPoint onTheTools = form->Client()->mapToGlobal(QPoint(28, 120));
    ASSERT_EQ(palettes().FormAt(onTheTools), form);
    dragLoupeTo(onTheTools);
    EXPECT_EQ(form->Count(), 0);
    EXPECT_EQ(form->geometry(), toolBounds);
    for (const TqZGlyphButton *b : form->FToolButtons)
    {
        EXPECT_TRUE(b->isVisible());
    }
    TDockFloatForm *floated = loupe->DockFloatForm();
    ASSERT_NE(floated, nullptr);
    EXPECT_NE(floated, form);
    EXPECT_GT(palettes().IndexOf(floated), 0);
    EXPECT_TRUE(floated->isVisible());
    EXPECT_FALSE(loupeWindow); // left empty, it went

    // Out again, onto empty screen.
    const QPoint empty(300, 640);
    ASSERT_EQ(palettes().FormAt(empty), nullptr);
    dragLoupeTo(empty);
    if (!tool)
        form = nullptr; // freed with its views: nothing is left to take down
    ASSERT_TRUE(tool);
    EXPECT_EQ(palettes().IndexOf(form), 0);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->geometry(), toolBounds);
    for (int v = 0; v < TToolForm::kViewCount; ++v)
    {
        ASSERT_TRUE(views[size_t(v)]) << v;
        const TDockFloatForm *own = views[size_t(v)]->DockFloatForm();
        EXPECT_GT(palettes().IndexOf(own), 0) << v;
    }
    EXPECT_EQ(windowCount(), kDefaultFormCount);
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
