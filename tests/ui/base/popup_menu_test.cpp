#include "ui/base/popup_menu.h"

#include "ui/base/app_hooks.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Chooses the entry with the given caption, remembering what the menu held.
class FakeRunner
{
  public:
    explicit FakeRunner(QString pick)
        : m_previous(installPopupMenuRunner([this, pick](QMenu &menu, QPoint pos) {
              at = pos;
              QAction *chosen = nullptr;
              for (QAction *a : menu.actions()) {
                  captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
                  if (a->isChecked())
                      checked << a->text();
                  if (a->text() == pick && a->isEnabled())
                      chosen = a;
              }
              return chosen;
          }))
    {
    }
    ~FakeRunner() { installPopupMenuRunner(m_previous); }
    QStringList captions, checked;
    QPoint at;

  private:
    TPopupMenuRunner m_previous;
};

const std::vector<TPopupMenuEntry> kEntries = {
    {3, "Copy", false, true, false},
    {0, {}, false, true, true},
    {7, "Lock", true, true, false},
    {9, "Gone", false, false, false},
};

} // namespace

TEST(BasePopupMenu, AnswersTheChosenIdOrZero)
{
    {
        FakeRunner r("Lock");
        EXPECT_EQ(trackPopupMenu(kEntries, {40, 50}, nullptr, nullptr), 7);
        EXPECT_EQ(r.captions, (QStringList{"Copy", "-", "Lock", "Gone"}));
        EXPECT_EQ(r.checked, QStringList{"Lock"});
        EXPECT_EQ(r.at, QPoint(40, 50));
    }
    {
        FakeRunner r("Gone"); // disabled
        EXPECT_EQ(trackPopupMenu(kEntries, {40, 50}, nullptr, nullptr), 0);
    }
    {
        FakeRunner r("nothing");
        EXPECT_EQ(trackPopupMenu(kEntries, {40, 50}, nullptr, nullptr), 0);
    }
}

TEST(BasePopupMenu, KeepsOffTheExcludedRectangle)
{
    FakeRunner r("Copy");
    const QRect exclude(30, 40, 60, 20);
    EXPECT_EQ(trackPopupMenu(kEntries, {40, 50}, &exclude, nullptr), 3);
    EXPECT_EQ(r.at, QPoint(40, 60)); // moved below it
    // Near the bottom of the screen: above it.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect low(30, screen.bottom() - 30, 60, 20);
    trackPopupMenu(kEntries, {40, screen.bottom() - 20}, &low, nullptr);
    EXPECT_LT(r.at.y(), low.top());
    EXPECT_EQ(r.at.x(), 40);
}

namespace {

// A menu of three items opened (without a blocking loop) away from the pointer.
struct OpenMenu
{
    QMenu menu;
    QAction *first, *second, *third;
    int triggered = 0;
    OpenMenu()
    {
        first = menu.addAction("First");
        menu.addSeparator();
        second = menu.addAction("Second");
        third = menu.addAction("Third");
        setActionHint(*first, QStringLiteral("First|Picks the first one"));
        setActionHint(*second, QStringLiteral("Second only"));
        QObject::connect(&menu, &QMenu::triggered, [this] { ++triggered; });
        menu.popup(QPoint(300, 200));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&menu));
    }
    void moveOnto(QAction *a) { QTest::mouseMove(&menu, menu.actionGeometry(a).center()); }
    void click(QAction *a, Qt::MouseButton button)
    {
        moveOnto(a);
        QTest::mouseClick(&menu, button, {}, menu.actionGeometry(a).center());
    }
};

} // namespace

// The highlighted item's long hint becomes the application's hint, whether the pointer or the
// keys highlight it; an item without one empties it, and so does closing the menu.
TEST(BasePopupMenu, TheHighlightedItemGivesTheApplicationsHint)
{
    QString shown = QStringLiteral("unset");
    const THintEvent previous = setApplicationOnHint([&](const QString &h) { shown = h; });
    {
        OpenMenu m;
        EXPECT_EQ(m.first->toolTip(), QStringLiteral("First"));
        m.moveOnto(m.first);
        EXPECT_EQ(applicationHint(), QStringLiteral("Picks the first one"));
        EXPECT_EQ(shown, QStringLiteral("Picks the first one"));
        QTest::keyClick(&m.menu, Qt::Key_Down);
        ASSERT_EQ(m.menu.activeAction(), m.second);
        EXPECT_EQ(applicationHint(), QStringLiteral("Second only"));
        // A move within the item keeps it.
        QTest::mouseMove(&m.menu, m.menu.actionGeometry(m.second).center() + QPoint(3, 0));
        EXPECT_EQ(applicationHint(), QStringLiteral("Second only"));
        m.moveOnto(m.third);
        EXPECT_EQ(applicationHint(), QString());
        m.moveOnto(m.first);
        m.menu.hide();
        EXPECT_EQ(applicationHint(), QString());
    }
    setApplicationOnHint(previous);
}

// A menu tracked by the left button takes no other; a context menu takes the right one too.
TEST(BasePopupMenu, ALeftButtonMenuIgnoresTheRightButtonOverItsItems)
{
    for (bool leftOnly : {true, false}) {
        OpenMenu m;
        if (leftOnly) {
            trackWithLeftButtonOnly(m.menu);
            trackWithLeftButtonOnly(m.menu); // once is enough
        }
        m.click(m.second, Qt::RightButton);
        EXPECT_EQ(m.triggered, leftOnly ? 0 : 1) << leftOnly;
        EXPECT_EQ(m.menu.isVisible(), leftOnly) << leftOnly;
        if (leftOnly) {
            m.click(m.second, Qt::LeftButton);
            EXPECT_EQ(m.triggered, 1);
        }
    }
}
