/*
 * Checks how a base control takes or refuses mouse presses, follows geometry changes and splits
 * its hint, and how the application message hook and the system colour lookup answer. The press
 * tests put a control that counts its presses inside a parent that counts its own, so the two
 * counts show who took each press. The hook and the colour table outlive a single test, so the
 * tests that replace them keep the earlier value and put it back at the end.
 */
#include "ui/base/app_hooks.h"
#include "ui/base/graphic_control.h"
#include "ui/base/system_colours.h"

#include "platform/desktop/keys.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Notes the presses it gets; refuses points in its right half.
class HalfControl : public TGraphicControl
{
  public:
    using TGraphicControl::TGraphicControl;
    int downs = 0;
    int bounds = 0;
    // The half is an integer division: at width 40, x from 0 to 19 is taken and 20 onwards is
    // refused.
    bool hitTest(QPoint pos) const override { return pos.x() < width() / 2; }
    void SetBounds(int l, int t, int w, int h) override
    {
        TGraphicControl::SetBounds(l, t, w, h);
        ++bounds;
    }

  protected:
    void MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int, int, bool) override { ++downs; }
};

// Overriding the press handler without ignoring the event leaves it accepted, so a press that gets
// here travels no further.
class PressCounter : public QWidget
{
  public:
    int presses = 0;

  protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

} // namespace

TEST(BaseControls, RefusedPointsGoToTheParent)
{
    PressCounter parent;
    parent.resize(100, 100);
    auto *c = new HalfControl(&parent);
    c->SetBounds(10, 10, 40, 20);
    parent.show();
    QTest::mouseClick(c, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(c->downs, 1);
    EXPECT_EQ(parent.presses, 0);
    // x = 30 is past the middle of the 40 wide control.
    QTest::mouseClick(c, Qt::LeftButton, Qt::NoModifier, QPoint(30, 5));
    EXPECT_EQ(c->downs, 1);
    EXPECT_EQ(parent.presses, 1);
    c->setNoStdEvents(true);
    QTest::mouseClick(c, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(c->downs, 1);
}

TEST(BaseControls, QtGeometryChangesRouteIntoSetBounds)
{
    QWidget parent;
    auto *c = new HalfControl(&parent);
    parent.show();
    c->SetBounds(1, 2, 30, 40);
    // The direct SetBounds has already counted, so only growth from here shows that setGeometry
    // went through the override.
    const int before = c->bounds;
    c->setGeometry(5, 6, 20, 10);
    EXPECT_GT(c->bounds, before);
    EXPECT_EQ(c->geometry(), QRect(5, 6, 20, 10));
}

TEST(BaseControls, HintsSplitIntoToolTipAndStatusTip)
{
    HalfControl c;
    c.setHint("Short|Longer text");
    EXPECT_EQ(c.toolTip(), "Short");
    EXPECT_EQ(c.statusTip(), "Longer text");
    // Without a bar the whole text serves as both tips.
    c.setHint("Both");
    EXPECT_EQ(c.toolTip(), "Both");
    EXPECT_EQ(c.statusTip(), "Both");
}

TEST(BaseHooks, OneMessagePerPressHoweverFarItTravels)
{
    PressCounter parent;
    parent.resize(100, 100);
    auto *c = new HalfControl(&parent);
    c->SetBounds(0, 0, 40, 40);
    parent.show();
    std::vector<uint32_t> seen;
    const TMessageEvent previous =
        setApplicationOnMessage([&](TMsg &m, bool &) { seen.push_back(m.message); });
    // Refused by the control, handed on to the parent: one press message.
    QTest::mousePress(c, Qt::LeftButton, Qt::NoModifier, QPoint(30, 5));
    QTest::mouseRelease(c, Qt::LeftButton, Qt::NoModifier, QPoint(30, 5));
    QTest::keyClick(&parent, Qt::Key_Escape);
    EXPECT_EQ(seen, (std::vector<uint32_t>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_KEYDOWN, WM_KEYUP}));
    // A handler that sets handled swallows the message.
    setApplicationOnMessage([](TMsg &m, bool &handled) { handled = m.message == WM_LBUTTONDOWN; });
    QTest::mouseClick(&parent, Qt::LeftButton, Qt::NoModifier, QPoint(80, 80));
    EXPECT_EQ(parent.presses, 1); // only the first one arrived
    // Left installed, the swallowing handler would take the left presses of later tests.
    setApplicationOnMessage(previous);
}

TEST(BaseHooks, SystemColoursFromTheTableOrThePalette)
{
    const auto saved = installSysColorTable(std::nullopt);
    const QColor base = QApplication::palette().color(QPalette::Active, QPalette::Base);
    // Red is in the lowest byte: red 255, green 128, blue 0 gives 0x0080FF.
    EXPECT_EQ(getSysColor(COLOR_WINDOW),
              uint32_t(base.red()) | uint32_t(base.green()) << 8 | uint32_t(base.blue()) << 16);
    installSysColorTable(fixedSysColorTable());
    EXPECT_EQ(getSysColor(COLOR_BTNFACE), fixedSysColorTable()[COLOR_BTNFACE]);
    // Indexes without a colour give 0, even with a table installed.
    EXPECT_EQ(getSysColor(31), 0u);
    EXPECT_EQ(getSysColor(-1), 0u);
    installSysColorTable(saved);
}
