// The status bar's pop-ups on the real main window: zoom and rotation ticks, the size panel's
// choice, the tablet type and mode (only with an open tablet context), the zoom items' clicks.
#include "app/mainform/main_form.h"
#include "app/mainform/status_popups.h"
#include "app/shell/product.h"
#include "core/profile/app_profile.h"
#include "document/paper/document_init.h"
#include "document/paper/headless.h"
#include "document/paper/paper.h"
#include "platform/tablet/wintab.h"
#include "windows/docwin/draw_window.h"
#include "windows/render_settings.h"
#include "windows/shell_host.h"
#include "windows/tablet/wintab32.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Drives the status bar pop-ups the way a user would, by opening a menu and clicking its items,
// then reads the result from the paper, the profile or the panel text. The zoom matching rule is
// checked alone first; the remaining tests share a fixture that resets the global profile, render
// settings and tablet state before the form exists. Ticks are refreshed when a menu is about to
// show, so a test has to open it again after each change. Tests that depend on a tablet or profile
// setting put it in place before they call make().
TEST(StatusPopups, ZoomTicksWithinATenThousandth)
{
    // The limits sit around 50%: 0.50009 is 0.00009 off and still ticks, while 0.5002 is 0.0002
    // off and ticks nothing. Two thirds must find "66.6%", although 0.666 itself would be about
    // 0.0007 away.
    const struct
    {
        float scale;
        const char *ticked; // "" for none
    } cases[] = {
        {2.0f / 3.0f, "66.6%"}, {0.50009f, "50%"},   {0.5002f, ""}, {0.4999f, "50%"},
        {1.0f, "100%"},         {1.0f / 16, "6.3%"}, {0.7f, ""},    {16.0f, "1600%"},
    };
    for (const auto &c : cases) {
        QString ticked;
        // Goes through the whole preset table instead of stopping at the first match, so that two
        // presets whose tolerances overlap are noticed.
        for (const SZoomPreset &z : kZoomPopupPresets)
            if (zoomPresetTicked(c.scale, z)) {
                EXPECT_TRUE(ticked.isEmpty()) << "two items for " << c.scale;
                ticked = QString::fromUtf8(z.caption);
            }
        // With no match the string stays empty, which equals the "" of the table.
        EXPECT_EQ(ticked.toStdString(), c.ticked) << c.scale;
    }
}

struct StatusPopupsForm : ::testing::Test
{
    // Builds no window yet, so a test can still choose its tablet and profile values before
    // make().
    StatusPopupsForm()
    {
        initialiseAppProfile();
        initialiseDocument();
        initialiseWindows();
        initialiseProductNames();
        resetRenderSettings();
        resetWintab();
        headlessMainForm() = CHeadlessMainForm{};
    }
    ~StatusPopupsForm() override
    {
        // The form goes first, while the tablet state and headless settings it was built on are
        // still in place; after that the globals are reset for the next test.
        form.reset();
        resetWintab();
        headlessMainForm() = CHeadlessMainForm{};
    }
    void make()
    {
        form = std::make_unique<TMainForm>();
        form->show();
        form->initOnFirstActivate();
    }
    // Returns null when no child window could be made, so callers assert on it. The default 64 by
    // 48 is what the size panel test later reads back as text.
    TDrawWindow *document(sSize size = {64, 48})
    {
        TDrawWindow *w = form->CreateMDIChild(QString());
        if (w)
            setupHeadlessPaper(*w->paper, size, 0xFFFFFF, 1);
        return w;
    }
    // The captions of the ticked items of a pop-up after it opened.
    static QStringList ticked(QMenu *menu)
    {
        // Emitting the signal by hand runs the refresh without putting a menu on the screen.
        emit menu->aboutToShow();
        QStringList out;
        for (QAction *a : menu->actions())
            if (a->isChecked())
                out << a->text();
        return out;
    }
    // Looks at the items as they are and does not open the menu, so aboutToShow must have been
    // emitted before. A menu without items gives true for either value.
    static bool allEnabled(QMenu *menu, bool on)
    {
        for (QAction *a : menu->actions())
            if (a->isEnabled() != on)
                return false;
        return true;
    }
    std::unique_ptr<TMainForm> form;
};

TEST_F(StatusPopupsForm, ZoomAndRotationTicks)
{
    make();
    TDrawWindow *w = document();
    ASSERT_TRUE(w);
    TPaper &p = *w->paper;
    p.FDisplayFraction = {2, 3};
    EXPECT_EQ(ticked(form->PopZoom), QStringList{QStringLiteral("66.6%")});
    EXPECT_TRUE(allEnabled(form->PopZoom, true));
    // 50009/100000 is 0.50009, inside the tolerance; 5002/10000 below is outside it.
    p.FDisplayFraction = {50009, 100000};
    EXPECT_EQ(ticked(form->PopZoom), QStringList{QStringLiteral("50%")});
    p.FDisplayFraction = {5002, 10000};
    EXPECT_TRUE(ticked(form->PopZoom).isEmpty());

    // The paper holds the angle with the opposite sign to the caption, so -180 ticks "180°".
    p.m_degree = -180;
    EXPECT_EQ(ticked(form->PopRotate), QStringList{QStringLiteral("180°")});
    p.m_degree = 30;
    EXPECT_TRUE(ticked(form->PopRotate).isEmpty());
    // Rotation is matched more tightly than that: an angle 0.0001 away from -90 already ticks
    // nothing.
    p.m_degree = -90.0001f;
    EXPECT_TRUE(ticked(form->PopRotate).isEmpty());

    // Clicks: a preset at the canvas centre, a rotation by its negative angle.
    form->PopZoom->actions()[10]->trigger(); // "200%"
    EXPECT_EQ(p.FDisplayFraction.Numerator, 2);
    EXPECT_EQ(p.FDisplayFraction.Denominator, 1);
    form->PopRotate->actions()[3]->trigger(); // "270°"
    // The angle is kept as -270 and not folded into the equivalent 90.
    EXPECT_EQ(p.m_degree, -270.0f);
    form->PopZoom->actions()[kZoomResetItem]->trigger();
    EXPECT_EQ(p.GetZoomScale(), 1.0f);
}

TEST_F(StatusPopupsForm, HundredPercentAtHundredPercentResetsTheView)
{
    make();
    // A canvas this large leaves the scroll bars room to move, which the comparisons below depend
    // on.
    TDrawWindow *w = document({1600, 1200});
    ASSERT_TRUE(w);
    TPaper &p = *w->paper;
    w->ZoomReset(true, 0, 0);
    const sPos corner{w->ScrollBar1.Position, w->ScrollBar2.Position};
    // The scale is 1 already, so the click has to move the view even though the zoom does not
    // change.
    form->MenuZoomClick(kZoomResetItem);
    EXPECT_EQ(p.GetZoomScale(), 1.0f);
    EXPECT_NE((sPos{w->ScrollBar1.Position, w->ScrollBar2.Position}), corner)
        << "the canvas centre comes into view";
    const sPos centred{w->ScrollBar1.Position, w->ScrollBar2.Position};
    // Back to the corner first; otherwise the last comparison would hold even if the next call did
    // nothing.
    w->ZoomReset(true, 0, 0);
    w->ZoomReset(true);
    EXPECT_EQ((sPos{w->ScrollBar1.Position, w->ScrollBar2.Position}), centred);
}

TEST_F(StatusPopupsForm, NothingWithoutADocument)
{
    make();
    emit form->PopZoom->aboutToShow();
    EXPECT_TRUE(allEnabled(form->PopZoom, false));
    emit form->PopReso->aboutToShow();
    EXPECT_TRUE(allEnabled(form->PopReso, false));
    // The handlers are called directly, past the disabled items, and must cope with having no
    // active document.
    form->MenuZoomClick(3);
    form->MenuRotClick(1);
    EXPECT_EQ(form->AC(), nullptr);
}

TEST_F(StatusPopupsForm, SizeItemsSetThePanel)
{
    make();
    ASSERT_TRUE(document());
    EXPECT_EQ(ticked(form->PopReso), QStringList{QStringLiteral("画像サイズ")});
    EXPECT_TRUE(allEnabled(form->PopReso, true));
    form->PopReso->actions()[2]->trigger();
    EXPECT_EQ(form->FStatusType, TStatusType::stLayer);
    EXPECT_TRUE(form->statusText(stiResoPanel).startsWith(QStringLiteral("レイヤ")))
        << form->statusText(stiResoPanel).toStdString();
    EXPECT_EQ(ticked(form->PopReso), QStringList{QStringLiteral("レイヤ使用メモリ")});
    form->PopReso->actions()[0]->trigger();
    // The size comes from the default of document(), and the text returns once the first item is
    // chosen again.
    EXPECT_EQ(form->statusText(stiResoPanel), QStringLiteral("64 × 48 px"));
}

TEST_F(StatusPopupsForm, TabletItemsNeedAnOpenContext)
{
    // No tablet: the items are off and choosing one changes nothing.
    SWintabTestSetup none;
    // Set before make(), so the form is built with no tablet present.
    none.present = false;
    setWintabTestSetup(none);
    // Type 0 and mode off are the opposite of what the two clicks below ask for, so a change that
    // slipped through would show.
    gAppProfile->tabletType = 0;
    gAppProfile->DrawToolMode = false;
    make();
    emit form->PopTabletType->aboutToShow();
    EXPECT_TRUE(allEnabled(form->PopTabletType, false));
    form->MenuTabletTypeClick(1);
    form->MenuTabletModeClick(1);
    EXPECT_EQ(gAppProfile->tabletType, 0);
    EXPECT_FALSE(gAppProfile->DrawToolMode);
    // The panel counts from one: type 0 reads as tablet 1.
    EXPECT_EQ(form->statusText(stiTabletType), QStringLiteral("タブレット 1"));
}

TEST_F(StatusPopupsForm, TabletTypeAndModeWithTheTestTablet)
{
    SWintabTestSetup setup;
    setup.present = true;
    setup.virtualScreen = QRect(0, 0, 1920, 1080);
    setWintabTestSetup(setup);
    gAppProfile->tabletType = 0;
    gAppProfile->DrawToolMode = false;
    make();
    ASSERT_TRUE(form->openTablet());
    EXPECT_EQ(ticked(form->PopTabletType), QStringList{QStringLiteral("タブレット 1 ( ワコム )")});
    EXPECT_TRUE(allEnabled(form->PopTabletType, true));
    // The choice has to reach three places: the profile, the open tablet object and the panel
    // text.
    form->PopTabletType->actions()[1]->trigger();
    EXPECT_EQ(gAppProfile->tabletType, 1);
    EXPECT_EQ(form->Tablet()->m_type, 1);
    EXPECT_TRUE(form->Tablet()->isOpened()) << "closed and opened again";
    EXPECT_EQ(form->statusText(stiTabletType), QStringLiteral("タブレット 2"));
    EXPECT_EQ(ticked(form->PopTabletType), QStringList{QStringLiteral("タブレット 2 ( その他 )")});

    EXPECT_EQ(ticked(form->PopTabletMode), QStringList{QStringLiteral("OS 座標モード")});
    form->PopTabletMode->actions()[1]->trigger();
    EXPECT_TRUE(gAppProfile->DrawToolMode);
    EXPECT_EQ(form->statusText(stiTabletMode), QStringLiteral("タブレット座標"));
    EXPECT_TRUE(form->Tablet()->isOpened());
    // Switches back as well, so the mode is proved to follow the chosen item and not merely to
    // turn on.
    form->PopTabletMode->actions()[0]->trigger();
    EXPECT_FALSE(gAppProfile->DrawToolMode);
}

} // namespace
