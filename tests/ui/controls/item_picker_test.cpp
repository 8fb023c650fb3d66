/*
 * Drives picker buttons with mouse events and direct setters, then checks their state, layout,
 * colours and drawn pixels. Most tests share a fixture with three pickers side by side in a shown
 * window, which count their popups, their drawings and their OnDown events apart from each other.
 * The glyph button tests build their own button, one of them with a menu runner of its own that
 * records the popup. The last test joins six button states into one picture and compares it with a
 * stored one.
 */
#include "ui/controls/item_picker.h"

#include "ui/base/popup_menu.h"
#include "ui/graphics/appearance.h"
#include "ui/graphics/glyph_manager.h"
#include "ui/ui_test_support.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Sends the move straight to the widget and returns after it is handled, so the result does not
// depend on where the real pointer is.
void moveTo(QWidget *w, QPoint at)
{
    QMouseEvent ev(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(w, &ev);
}

// A picker that counts its popups and its pictures drawn.
class CountingPicker : public TItemButton
{
  public:
    using TItemButton::TItemButton;
    int popups = 0;
    int drawn = 0;

  protected:
    bool DoPopup(int Index) override
    {
        ++popups;
        return TItemButton::DoPopup(Index);
    }
    void DrawImages() override
    {
        ++drawn;
        TItemButton::DrawImages();
    }
};

// The pickers stand at x = 10, 42 and 74, each 30 wide with a gap of 2. They start enabled and
// without a group, so a test that needs Down to hold sets a group index first.
class ControlsItemPicker : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        window.setGeometry(50, 50, 200, 100);
        for (int i = 0; i < 3; ++i) {
            p[i] = new CountingPicker(&window);
            p[i]->SetBounds(10 + 32 * i, 10, 30, 20);
            // The index is captured by value, so each picker counts into its own entry.
            p[i]->OnDown = [this, i](QObject *) { ++downs[i]; };
        }
        window.show();
    }

    QWidget window;
    CountingPicker *p[3] = {};
    int downs[3] = {};
};

} // namespace

// A state set again leaves the picture as it is; a changed one draws it again.
TEST_F(ControlsItemPicker, TheSameStateSetAgainDrawsNothing)
{
    CountingPicker &b = *p[0];
    const TMemoryGraphic &img = b.image();
    // The reference above follows the button's current image, so a deep copy is needed to keep the
    // pixels of one moment for a later comparison.
    const auto picture = [&] { return img.image().copy(); };
    const QImage enabled = picture();
    // Drawings made while the window was set up are dropped; only those caused by the calls below
    // count.
    b.drawn = 0;
    b.SetEnabled(true);
    EXPECT_EQ(b.drawn, 0);
    b.SetEnabled(false);
    EXPECT_EQ(b.drawn, 1);
    EXPECT_FALSE(b.isEnabled());
    b.SetEnabled(false);
    EXPECT_EQ(b.drawn, 1);
    b.SetEnabled(true);
    EXPECT_EQ(b.drawn, 2);
    EXPECT_EQ(picture(), enabled);
}

// A panel greyed as a whole (the layer palette while a free transform runs) and given back: a
// picker drawn greyed meanwhile is drawn as it is again, not left grey until the pointer
// passes over it.
TEST_F(ControlsItemPicker, APickerGreyedWithItsPanelIsDrawnAgainWhenThePanelIsBack)
{
    QWidget panel(&window);
    auto *b = new TqZGlyphButton(&panel);
    b->SetBounds(0, 0, 30, 20);
    panel.show();
    const auto picture = [b] { return b->image().image().copy(); };
    // A button outside a group is never down: asked to be, it is only drawn again.
    const auto redrawn = [&] {
        b->setDown(true);
        return picture();
    };
    const QImage enabled = redrawn();
    panel.setEnabled(false);
    b->SetEnabled(true); // a refresh meanwhile draws it greyed: its panel is
    const QImage greyed = redrawn();
    // If both pictures were equal, the comparisons below would prove nothing.
    ASSERT_NE(greyed, enabled);
    // From here nothing asks the button to draw: it has to answer the change of its panel by
    // itself.
    panel.setEnabled(true);
    EXPECT_EQ(picture(), enabled);
    panel.setEnabled(false);
    EXPECT_EQ(picture(), greyed);
}

TEST_F(ControlsItemPicker, WithoutGroupNeverDown)
{
    // The request is refused for want of a group, yet OnDown still runs once.
    p[0]->setDown(true);
    EXPECT_FALSE(p[0]->Down());
    EXPECT_EQ(downs[0], 1);
    p[0]->setDown(false); // the current value: only the event
    EXPECT_EQ(downs[0], 2);
    EXPECT_EQ(p[0]->EdgeColor(), clGrayText32());
}

TEST_F(ControlsItemPicker, GroupPressReleasesSiblingsQuietly)
{
    for (auto *q : p)
        q->setGroupIndex(1);
    downs[0] = downs[1] = downs[2] = 0;
    QTest::mouseClick(p[0], Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(p[0]->Down());
    EXPECT_EQ(p[0]->EdgeColor(), clHighlight32());
    QTest::mouseClick(p[1], Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(p[1]->Down());
    EXPECT_FALSE(p[0]->Down());
    // Picker 0 was released by its sibling's press without an OnDown of its own: the one counted
    // is from its own click.
    EXPECT_EQ(downs[0], 1);
    EXPECT_EQ(downs[1], 1);
    EXPECT_NE(p[0]->EdgeColor(), clHighlight32());
    // Without AllowAllUp a second press keeps it down.
    QTest::mouseClick(p[1], Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(p[1]->Down());
    // AllowAllUp spreads to the group; a second press releases.
    p[2]->setAllowAllUp(true);
    EXPECT_TRUE(p[0]->AllowAllUp());
    EXPECT_TRUE(p[1]->AllowAllUp());
    QTest::mouseClick(p[1], Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_FALSE(p[1]->Down());
}

TEST_F(ControlsItemPicker, LayoutAndPopupAreas)
{
    // In a 30 x 20 button a border of one pixel leaves x from 1 to 29 and y from 1 to 19. The
    // arrow takes the right 7 pixels, 22 to 29, and the icon the other 21, which is also the width
    // of the work image.
    p[0]->setPickerType(ipDrop);
    EXPECT_EQ(p[0]->DropRect(), (sRect{22, 1, 29, 19}));
    EXPECT_EQ(p[0]->IconRect(), (sRect{1, 1, 22, 19}));
    EXPECT_EQ(p[0]->work().Width(), 21);
    EXPECT_EQ(p[0]->work().Height(), 18);
    p[1]->setPickerType(ipIconDrop);
    struct Case
    {
        int picker;
        QPoint at;
        int popups;
    } cases[] = {
        {0, {5, 5}, 1},  // ipDrop: the icon opens
        {0, {25, 5}, 1}, // and the arrow
        {1, {5, 5}, 0},  // ipIconDrop: the icon does not
        {1, {25, 5}, 1}, // the arrow does
        {2, {5, 5}, 0},  // ipIcon never
        {2, {28, 5}, 0},
    };
    for (const Case &c : cases) {
        // Pickers are used by more than one case, so the count starts again for each click.
        p[c.picker]->popups = 0;
        QTest::mouseClick(p[c.picker], Qt::LeftButton, Qt::NoModifier, c.at);
        EXPECT_EQ(p[c.picker]->popups, c.popups) << c.picker << " " << c.at.x();
    }
    // The clicks above left picker 0 open: Popup stays set, and the edge highlighted, until
    // PopupClosed is called.
    EXPECT_TRUE(p[0]->Popup());
    EXPECT_EQ(p[0]->EdgeColor(), clHighlight32());
    p[0]->PopupClosed();
    EXPECT_FALSE(p[0]->Popup());
    // The right edge is exclusive: 29 is the last column of a 30 wide button, 30 the first
    // outside.
    EXPECT_EQ(p[0]->GetAreaType(29, 5), ippInner);
    EXPECT_EQ(p[0]->GetAreaType(30, 5), ippOuter);
    EXPECT_EQ(p[0]->GetAreaType(0, 0), ippInner);
}

TEST_F(ControlsItemPicker, TinyControlsKeepOnePixel)
{
    // At 1 x 1 the border alone would leave a work area of 1 - 2 = -1 pixels, so the size has to
    // be held at 1 for every type, with and without margin.
    for (bool margin : {false, true})
        for (TItemPickerType t : {ipIcon, ipDrop, ipIconDrop}) {
            p[0]->setMargin(margin);
            p[0]->setPickerType(t);
            p[0]->SetBounds(0, 0, 1, 1);
            EXPECT_EQ(p[0]->image().Width(), 1);
            EXPECT_EQ(p[0]->image().Height(), 1);
            EXPECT_GE(p[0]->work().Width(), 1);
            EXPECT_GE(p[0]->work().Height(), 1);
            EXPECT_TRUE(p[0]->work().Prepared());
            // Back to a normal size, so that each combination shrinks anew.
            p[0]->SetBounds(0, 0, 30, 20);
        }
}

TEST_F(ControlsItemPicker, ReadOnlyAndDisabledIgnoreTheMouse)
{
    // With a group and ipDrop a click would otherwise press the button and open its popup, so a
    // picker that stays up and closed shows that the mouse was ignored.
    p[0]->setGroupIndex(2);
    p[0]->setPickerType(ipDrop);
    p[0]->setReadOnly(true);
    QTest::mouseClick(p[0], Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    moveTo(p[0], QPoint(6, 6));
    EXPECT_FALSE(p[0]->Down());
    EXPECT_EQ(p[0]->popups, 0);
    EXPECT_TRUE(p[0]->Hover().empty());
    p[0]->setReadOnly(false);
    p[0]->SetEnabled(false);
    QTest::mouseClick(p[0], Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_FALSE(p[0]->Down());
    EXPECT_EQ(p[0]->IconGlyph(), clGrayText32());
    EXPECT_FALSE(p[0]->hitTest(QPoint(5, 5)));
}

TEST_F(ControlsItemPicker, HoverPartsByType)
{
    p[0]->setPickerType(ipIconDrop);
    moveTo(p[0], QPoint(25, 5));
    EXPECT_TRUE(p[0]->Hover().has(ippDrop));
    EXPECT_FALSE(p[0]->Hover().has(ippIcon));
    // With ipDrop the icon opens the popup as well, so the pointer over the icon lights both
    // parts; with ipIconDrop above, the arrow lights alone.
    p[1]->setPickerType(ipDrop);
    moveTo(p[1], QPoint(5, 5));
    EXPECT_TRUE(p[1]->Hover().has(ippDrop));
    EXPECT_TRUE(p[1]->Hover().has(ippIcon));
    EXPECT_EQ(p[1]->IconBack(), clHighlightText32());
}

TEST(ControlsGlyphButton, GlyphCentredClippedAndMenuClosed)
{
    QWidget window;
    window.setGeometry(50, 50, 200, 100);
    auto *b = new TqZGlyphButton(&window);
    b->SetBounds(0, 0, 12, 12); // the 24 x 24 glyph is larger than the 10 x 10 icon area
    window.show();
    ASSERT_NE(b->GlyphImage(), nullptr);
    const TMemoryGraphic &g = *b->GlyphImage();
    EXPECT_EQ(b->work().Width(), 10);
    // Work pixel (0, 0) shows glyph pixel (7, 7).
    TMemoryGraphic expect(10, 10, clBtnFace32());
    expect.Clear();
    // Centring gives (10 - 24) / 2 = -7: seven pixels are cut from each side and the middle 10 x
    // 10 remain.
    expect.BlendImage(-7, -7, 24, 24, g, 0, 0, blendNormal, blendKeep);
    EXPECT_EQ(pictureOf(b->work()), pictureOf(expect));

    QMenu menu;
    menu.addAction("x");
    int runs = 0;
    bool poppedWhileRunning = false;
    // Takes the place of showing the menu, so the press returns without waiting for a choice. It
    // notes whether the button counts as popped up during the run, and its null result means that
    // nothing was chosen.
    TPopupMenuRunner previous = installPopupMenuRunner([&](QMenu &, QPoint) -> QAction * {
        ++runs;
        poppedWhileRunning = b->Popup();
        return nullptr;
    });
    int clicks = 0;
    b->OnClick = [&](QObject *) { ++clicks; };
    b->PopupMenu = &menu;
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3)); // ipIcon: nothing
    EXPECT_EQ(runs, 0);
    b->setPickerType(ipDrop);
    b->SetBounds(0, 0, 40, 30);
    // A press alone is enough: the menu runs from start to end inside it, so Popup is already
    // false again when the press returns.
    QTest::mousePress(b, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(poppedWhileRunning);
    EXPECT_FALSE(b->Popup());
    EXPECT_GE(clicks, 1);
    // The runner refers to locals of this test and must not outlive them.
    installPopupMenuRunner(previous);
    QTest::mouseRelease(b, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
}

TEST(ControlsItemPickerPictures, States)
{
    QWidget window;
    window.setGeometry(50, 50, 300, 100);
    QList<QImage> shots;
    // Each shot makes a new button owned by the window. They all lie at the same place, which does
    // no harm because the picture is taken from the button's own image, not from the screen.
    const auto shot = [&](TItemPickerType t, bool margin, bool toolIcon, bool down, bool enabled) {
        auto *b = new TItemButton(&window);
        // A plain rectangle stands where the icon goes, so the stored picture does not depend on
        // any glyph.
        b->OnOwnerDraw = [](QObject *, TMemoryGraphic &g) {
            g.Clear();
            g.FillRectangle({2, 2, g.Width() - 2, g.Height() - 2}, clWindowText32(), blendCopy,
                            blendCopy);
        };
        b->SetBounds(0, 0, 30, 20);
        b->setMargin(margin);
        b->setToolIcon(toolIcon);
        b->setPickerType(t);
        if (down) {
            // The group has to come first: without one, setDown would leave the button up.
            b->setGroupIndex(1);
            b->setDown(true);
        }
        b->SetEnabled(enabled);
        shots << pictureOf(b->image());
    };
    shot(ipIcon, false, false, false, true);
    shot(ipDrop, false, false, false, true);
    shot(ipIconDrop, true, false, false, true);
    shot(ipIcon, false, true, false, true);
    shot(ipDrop, false, false, true, true);
    shot(ipIconDrop, false, false, false, false);
    EXPECT_GOLDEN(sideBySide(shots), "controls-item-pickers");
}
