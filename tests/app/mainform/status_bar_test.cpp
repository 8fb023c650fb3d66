// The status bar: the panels' texts and widths, the panel under a point, and the clicks on the
// real main window's bar.
#include "app/mainform/status_texts.h"
#include "main_form_fixture.h"

#include "app/mainform/status_bar.h"

#include "platform/tablet/wintab.h"
#include "windows/tablet/wintab32.h"
#include "windows/toolform/tool_form.h"

#include "ui/base/graphic_control.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <functional>

namespace {

struct StatusBar : MainFormFixture
{
};

} // namespace

TEST(StatusBarText, MemoryRotationAndSize)
{
    const QString L = QStringLiteral("使用メモリ");
    struct Case
    {
        uint64_t bytes;
        const char *text;
    } cases[] = {
        {1024, "使用メモリ : 1024 Bytes"},
        {1025, "使用メモリ : 1.00 KB"},
        {1048576, "使用メモリ : 1024.00 KB"},
        {1048577, "使用メモリ : 1.00 MB"},
        {5ull * 1073741824ull, "使用メモリ : 5.00 GB"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(statusMemoryText(L, c.bytes), QString::fromUtf8(c.text)) << c.bytes;
    EXPECT_EQ(statusRotText(90), QStringLiteral("-90.0 °"));
    EXPECT_EQ(statusRotText(0), QStringLiteral("0.0 °"));
    EXPECT_EQ(statusRotText(-0.01f), QStringLiteral("0.0 °"));
    EXPECT_EQ(statusResoText(640, 480), QStringLiteral("640 × 480 px"));
    EXPECT_EQ(statusZoomText(66.666f), QStringLiteral("66.7 %"));
    EXPECT_EQ(longHint(QStringLiteral("short|long text")), QStringLiteral("long text"));
    EXPECT_EQ(longHint(QStringLiteral("only")), QStringLiteral("only"));
}

TEST(StatusBarText, WidthsAndPanelUnderAPoint)
{
    EXPECT_EQ(statusPanelWidths(480)[stiHintPanel], 0);
    EXPECT_EQ(statusPanelWidths(400)[stiHintPanel], 0);
    EXPECT_EQ(statusPanelWidths(1000)[stiHintPanel], 520);
    const auto widths = statusPanelWidths(1000);
    struct Case
    {
        int x;
        uint8_t part;
        int left;
    } cases[] = {{0, 0, 0}, {63, 0, 0}, {64, 1, 64}, {128, 2, 128}, {256, 3, 256},
                 {1000, kNoStatusPart, 1000}};
    for (const Case &c : cases) {
        QRect box;
        EXPECT_EQ(findStatusPart(widths, 20, QPoint(c.x, 5), box), c.part) << c.x;
        if (c.part != kNoStatusPart) {
            EXPECT_EQ(box.left(), c.left) << c.x;
        }
    }
    QRect box;
    EXPECT_EQ(findStatusPart(widths, 20, QPoint(10, 25), box), kNoStatusPart);
}

TEST_F(StatusBar, ClicksWithoutDocumentDoNothing)
{
    TMainForm &f = make();
    f.resize(1000, 600);
    f.show();
    for (int x : {10, 70, 150, 300}) {
        f.StatusBarMouseDown(Qt::LeftButton, QPoint(x, 5));
        EXPECT_FALSE(f.PopZoom->isVisible() || f.PopRotate->isVisible() || f.PopReso->isVisible())
            << x;
    }
    document();
    f.StatusBarMouseDown(Qt::RightButton, QPoint(10, 5));
    EXPECT_FALSE(f.PopZoom->isVisible());
    // The hint panel opens nothing, document or not.
    f.StatusBarMouseDown(Qt::LeftButton, QPoint(300, 5));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    f.StatusBarMouseDown(Qt::LeftButton, QPoint(10, 5));
    EXPECT_TRUE(f.PopZoom->isVisible());
    f.PopZoom->hide();
}

TEST_F(StatusBar, SizePopupChoosesThePanel)
{
    TMainForm &f = make();
    document({640, 480});
    f.PopReso->actions()[2]->trigger();
    EXPECT_EQ(f.FStatusType, TStatusType::stLayer);
    EXPECT_TRUE(f.statusText(stiResoPanel).startsWith(QStringLiteral("レイヤ : ")));
}


// Closing a document leaves the zoom, rotation and size panels to the document that takes over,
// and blank after the last one, whether it goes by the menu or by its own close button: the
// closed window blanked them after the next one had filled them.
TEST_F(StatusBar, ClosingADocumentLeavesThePanelsToTheOneThatTakesOver)
{
    const struct
    {
        const char *how;
        std::function<void(TMainForm &, TDrawWindow &, QMdiSubWindow &)> close;
    } cases[] = {
        {"by the menu",
         [](TMainForm &f, TDrawWindow &w, QMdiSubWindow &) { EXPECT_TRUE(f.closeDocument(w)); }},
        {"by its close button",
         [](TMainForm &, TDrawWindow &, QMdiSubWindow &sub) {
             EXPECT_TRUE(sub.close());
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        TMainForm &f = makeShown();
        TDrawWindow *a = document({640, 480});
        TDrawWindow *b = document({64, 48});
        ASSERT_TRUE(a && b);
        const QList<QMdiSubWindow *> subs = f.mdiArea().subWindowList(QMdiArea::CreationOrder);
        ASSERT_EQ(subs.size(), 2);
        const auto panels = [&f] {
            return QStringList{f.statusText(stiZoomPanel), f.statusText(stiRotPanel),
                               f.statusText(stiResoPanel)};
        };
        // Each window fills them as it becomes active.
        f.mdiArea().setActiveSubWindow(subs[0]);
        const QStringList ofA = panels();
        EXPECT_EQ(ofA.value(2), QStringLiteral("640 × 480 px"));
        f.mdiArea().setActiveSubWindow(subs[1]);
        ASSERT_NE(panels(), ofA);
        // The main window is the one a user works in: it has the focus, which moves to the
        // next document as soon as the closed one hides.
        QApplication::setActiveWindow(&f);
        QApplication::processEvents();

        c.close(f, *b, *subs[1]);
        QApplication::processEvents();
        ASSERT_EQ(f.AC(), a);
        EXPECT_EQ(panels(), ofA);
        c.close(f, *a, *subs[0]);
        QApplication::processEvents();
        EXPECT_EQ(panels(), (QStringList{QString(), QString(), QString()}));
    }
}

TEST_F(StatusBar, TheTabletPanelReopensTheContextAndRebindsTheToolWindow)
{
    SWintabTestSetup setup;
    setup.present = true;
    setWintabTestSetup(setup);
    prof().ignoreTablet = false;
    {
        TMainForm &f = make();
        f.resize(1000, 600);
        f.show();
        f.initOnFirstActivate();
        TDrawWindow *w = document();
        ASSERT_TRUE(w && f.Tool() && f.Tablet());
        ASSERT_TRUE(f.Tablet()->isEnable());
        // Deactivated: the context is closed and the tool window shows no document.
        f.AppDeactivate();
        f.Tool()->SetWindow(nullptr);
        EXPECT_FALSE(f.Tablet()->isOpened());
        f.Timer1Timer();
        EXPECT_EQ(f.statusText(stiTabletEnabled), QStringLiteral("Off"));

        QRect box;
        const int x = 64 + 64 + 128 + (1000 - 480) + 5;
        ASSERT_EQ(f.findStatusPart(QPoint(x, 5), box), stiTabletEnabled);
        f.StatusBarMouseDown(Qt::LeftButton, QPoint(x, 5));
        EXPECT_TRUE(f.Tablet()->isOpened());
        EXPECT_EQ(f.Tool()->Window(), w);
        f.Timer1Timer();
        EXPECT_EQ(f.statusText(stiTabletEnabled), QStringLiteral("On"));
        f.AppDeactivate();
        form.reset();
    }
    resetWintab();
}

namespace {

// The shown palette control of the given short hint.
TGraphicControl *controlWithHint(const QString &shortHint)
{
    for (QWidget *w : QApplication::allWidgets()) {
        auto *c = dynamic_cast<TGraphicControl *>(w);
        if (c && c->isVisible() && c->hint().section(QLatin1Char('|'), 0, 0) == shortHint)
            return c;
    }
    return nullptr;
}

// The pointer moved onto a point of a control as the window system moves it.
void hover(QWidget *control, QPoint at)
{
    QWindow *window = control->window()->windowHandle();
    QTest::mouseMove(window, window->mapFromGlobal(control->mapToGlobal(at)));
}

} // namespace

// Hovering a palette control shows its short hint as a tool tip, whichever window is active,
// and its long hint in the status bar's hint panel; a control changing its hint under the
// pointer changes the panel; a spot without a hint empties it.
TEST_F(StatusBar, HoveringAPaletteControlShowsItsShortAndLongHint)
{
    TMainForm &f = makeShown();
    TGraphicControl *pencil = controlWithHint(QStringLiteral("鉛筆"));
    TGraphicControl *opacity = controlWithHint(QStringLiteral("レイヤ不透明度"));
    ASSERT_TRUE(pencil && opacity);
    struct Case
    {
        TGraphicControl *control;
        const char *tip, *panel;
    } cases[] = {
        {opacity, "レイヤ不透明度", "レイヤ不透明度を変更"},
        {pencil, "鉛筆", "鉛筆"}, // no bar: both
    };
    for (const Case &c : cases) {
        const QString tip = QString::fromUtf8(c.tip);
        hover(c.control, QPoint(3, 3));
        hover(c.control, QPoint(4, 4));
        EXPECT_EQ(f.statusText(stiHintPanel), QString::fromUtf8(c.panel));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return QToolTip::isVisible() && QToolTip::text() == tip; }, 3000))
            << c.tip;
        QToolTip::hideText();
    }
    opacity->setHint(QStringLiteral("x|changed"));
    EXPECT_EQ(f.statusText(stiHintPanel), QStringLiteral("鉛筆")) << "not under it";
    hover(opacity, QPoint(5, 5));
    pencil->setHint(QStringLiteral("y|other"));
    opacity->setHint(QStringLiteral("z|changed again"));
    EXPECT_EQ(f.statusText(stiHintPanel), QStringLiteral("changed again"));
    hover(&f.statusPanels(), QPoint(5, 5));
    EXPECT_EQ(f.statusText(stiHintPanel), QString());
}

// A tool menu's highlighted item shows its long hint, with its shortcut letter, in the status
// bar's hint panel; the panel empties when the menu closes.
TEST_F(StatusBar, HoveringAToolMenuItemShowsItsLongHint)
{
    TMainForm &f = makeShown();
    ASSERT_TRUE(f.Tool());
    QMenu &pencil = *f.Tool()->FToolMenus[size_t(TToolKind::tkPencil)];
    pencil.popup(f.Tool()->mapToGlobal(QPoint(10, 40)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pencil));
    struct Case
    {
        int item;
        const char *panel;
    } cases[] = {
        {2, "クリック: ver4互換の鉛筆ツールを選択( A )"},
        {0, "クリック: 鉛筆ツールを選択( A )"},
    };
    for (const Case &c : cases) {
        hover(&pencil, pencil.actionGeometry(pencil.actions().at(c.item)).center());
        EXPECT_EQ(f.statusText(stiHintPanel), QString::fromUtf8(c.panel));
    }
    pencil.hide();
    EXPECT_EQ(f.statusText(stiHintPanel), QString());
}
