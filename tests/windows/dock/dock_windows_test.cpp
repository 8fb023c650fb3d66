// Palette windows: where a dragged view lands, placing the panes, size limits, the caption, the
// drag and dock, and the manager with its window messages.
#include "windows/dock/dock_test_support.h"

#include "windows/dock/dock_drag.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMdiSubWindow>
#include <QTest>
#include <QWheelEvent>

// Adds a window with known pane heights, so that positions in the tests can be computed by hand,
// and a scripted drag of a tab.
class DockWindows : public DockFixture
{
  protected:
    // A window with two panes of heights 100 and 60 (19 + 81, 23 + 37).
    TDockFloatForm *twoPanes(QPoint at = {20, 20})
    {
        TDockFloatForm *f = manager->AddForm();
        f->move(at);
        // Index -1 docks the view into a new pane at the end, so no pane has to be added first.
        f->DockView(-1, makeView("a", 81));
        f->DockView(-1, makeView("b", 37));
        f->AlignPanes(true);
        f->ShowMM();
        return f;
    }
    // Presses on the active tab of the pane, moves to the screen point and releases there.
    void dragTab(TDockViewManager *pane, QPoint screen, bool release = true)
    {
        // Eight pixels above the strip's lower edge is y 11 in a first pane and y 15 in a later
        // one. Both are on the tab and below the 4 pixel splitter, where a press would start a
        // resize instead.
        const QPoint press(pane->ActiveView()->TabLeft() + 14, pane->height() - 8);
        sendMouse(pane, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
        // All events go to the source pane, even when the point is far outside it, as they would
        // while the mouse is held. One long move both passes the drag distance and sets the
        // target.
        sendMouse(pane, QEvent::MouseMove, pane->mapFromGlobal(screen), Qt::NoButton,
                  Qt::LeftButton);
        // Without the release the drag is still running when this returns, so a test can cancel
        // it.
        if (release)
            sendMouse(pane, QEvent::MouseButtonRelease, pane->mapFromGlobal(screen),
                      Qt::LeftButton, Qt::NoButton);
    }
};

TEST_F(DockWindows, CalcDockRectNamesPanesGapsAndTheEnd)
{
    TDockFloatForm *f = twoPanes();
    ASSERT_EQ(f->Pane(0)->GetPaneHeight(), 100);
    ASSERT_EQ(f->Pane(1)->GetPaneHeight(), 60);
    const struct
    {
        // The result names the target. With two panes, 0 and 1 mean the pane itself, 2 + i means
        // the gap before pane i, and -1 means the end. With a margin of 4, y 97 is within reach of
        // the border at 100 and gives 2 + 1 = 3; y 158 is within reach of the end at 160 and gives
        // -1.
        int y, index, diff, pane;
    } cases[] = {{2, 2, -1, 0}, {50, 0, 0, 0}, {97, 3, -1, 1}, {110, 1, 0, 1}, {158, -1, 1, 1}};
    for (const auto &c : cases) {
        QRect r;
        EXPECT_EQ(f->CalcDockRect(r, {10, c.y}, 4), c.index) << c.y;
        const QRect local = f->Pane(c.pane)->GetDockRect(c.diff);
        // The rectangle comes back in screen coordinates: the band or area from GetDockRect,
        // shifted by the place of the client on the screen.
        EXPECT_EQ(r, QRect(f->Client()->mapToGlobal(local.topLeft()), local.size())) << c.y;
    }
    TDockFloatForm *empty = manager->AddForm();
    QRect untouched(1, 2, 3, 4);
    // -1 also stands for the end of a filled window, so it is the unchanged rectangle that shows
    // there was nothing to dock against.
    EXPECT_EQ(empty->CalcDockRect(untouched, {10, 2}, 4), -1);
    EXPECT_EQ(untouched, QRect(1, 2, 3, 4));
}

TEST_F(DockWindows, PointToIndexWalksThePaneHeights)
{
    TDockFloatForm *f = twoPanes();
    // Each pane covers its first pixel but not the one after its last: 0 to 99 is pane 0, 100 to
    // 159 is pane 1, and 160 is already past the end.
    EXPECT_EQ(f->PointToIndex({5, 0}), 0);
    EXPECT_EQ(f->PointToIndex({5, 99}), 0);
    EXPECT_EQ(f->PointToIndex({5, 100}), 1);
    EXPECT_EQ(f->PointToIndex({5, 159}), 1);
    EXPECT_EQ(f->PointToIndex({5, 160}), -1);
}

TEST_F(DockWindows, SetAlignsPlacesFromTheTopAndTheLastElementTakesTheRest)
{
    TDockFloatForm *f = twoPanes();
    TDockViewManager *last = f->Pane(1);
    EXPECT_EQ(f->Client()->height(), 160);
    // The view starts below the first pane's 100 and its own pane's strip of 23.
    EXPECT_EQ(last->ActiveView()->geometry(), QRect(0, 123, f->Client()->width(), 37));
    EXPECT_EQ(last->ActiveView()->Align(), daClient);
    EXPECT_EQ(f->Pane(0)->ActiveView()->Align(), daTop);
    // The last pane's view hidden: the pane is the client element and the window fits it.
    last->setCollapsed(true);
    EXPECT_EQ(last->Align(), daClient);
    // 100 + 23 = 123: the collapsed pane keeps only its strip, and the window shrinks to fit.
    EXPECT_EQ(f->Client()->height(), 123);
    EXPECT_EQ(f->SetAligns(true), 123);
    last->setCollapsed(false);
    EXPECT_EQ(last->Align(), daTop);
    EXPECT_EQ(f->Client()->height(), 160);
    // A taller window: the last view takes what remains.
    f->resize(f->width(), f->height() + 30);
    // The client is now 160 + 30 = 190 high, and the view gets what is left after the 123 pixels
    // above it.
    EXPECT_EQ(last->ActiveView()->height(), 67);
    // With false the given height is kept and returned; with true, as above, the window is fitted
    // to its panes.
    EXPECT_EQ(f->SetAligns(false), 190);
}

TEST_F(DockWindows, SizeLimitsComeFromThePanesAndTheFrame)
{
    TDockFloatForm *f = twoPanes();
    const QSize frame = f->FrameSize();
    EXPECT_EQ(frame, QSize(6, 24));
    TCustomDockView *v = f->Pane(1)->ActiveView();
    // The limits are set on the view alone; the AlignPanes call after it carries them over to the
    // window.
    v->setMaximumHeight(50);
    f->AlignPanes(true);
    EXPECT_EQ(f->CalcMinClientWidth(), 210);
    // The first pane counts with its present height of 100 in both sums, although its view could
    // shrink to 20. Only the last pane brings in its limits: strip 23 plus 20 at least, plus 50 at
    // most.
    EXPECT_EQ(f->CalcMinClientHeight(), 100 + 23 + 20);
    EXPECT_EQ(f->CalcMaxClientHeight(), 100 + 23 + 50);
    // Client limits become window limits by adding the frame, 6 across and 24 down.
    EXPECT_EQ(f->minimumSize(), QSize(210 + 6, 143 + 24));
    EXPECT_EQ(f->maximumHeight(), 173 + 24);
    EXPECT_EQ(f->maximumWidth(), QWIDGETSIZE_MAX); // the width is never limited from above
    // Once the last view has no upper limit the window must have none either, so the old 197 has
    // to be lifted.
    v->setMaximumHeight(QWIDGETSIZE_MAX);
    f->AlignPanes(true);
    EXPECT_EQ(f->maximumHeight(), QWIDGETSIZE_MAX);
}

TEST_F(DockWindows, CaptionDoubleClickFoldsAndUnfoldsTheWindow)
{
    TDockFloatForm *f = twoPanes();
    const int h0 = f->height();
    sendMouse(f, QEvent::MouseButtonDblClick, {30, 10}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(f->Collapsed());
    // Folded, both panes keep just their strips, 19 and 23, inside the frame.
    EXPECT_EQ(f->height(), 19 + 23 + f->FrameSize().height());
    sendMouse(f, QEvent::MouseButtonDblClick, {30, 10}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_FALSE(f->Collapsed());
    EXPECT_EQ(f->height(), h0);
    sendMouse(f, QEvent::MouseButtonDblClick, {30, 40}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_FALSE(f->Collapsed()); // not the caption
}

TEST_F(DockWindows, CaptionDragEndsAtTheSnappedPlace)
{
    TDockFloatForm *a = twoPanes({100, 100});
    TDockFloatForm *b = twoPanes({500, 50});
    ASSERT_EQ(a->geometry().topLeft(), QPoint(100, 100));
    // The press point on the screen. Its distance from the window's corner is added to the wanted
    // corner below, because the window keeps that offset to the cursor while it moves.
    const QPoint grab = b->mapToGlobal(QPoint(40, 10));
    sendMouse(b, QEvent::MouseButtonPress, {40, 10}, Qt::LeftButton, Qt::LeftButton);
    // Proposed: 5 pixels right of a's right edge and 4 below its top: snapped against it.
    const QPoint target = QPoint(a->geometry().right() + 1 + 5, 104) + (grab - b->pos());
    // sendMouse would derive the screen point from the local one, which moves along with the
    // window. Here the screen point must be given on its own.
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 10), QPointF(target), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(b, &move);
    sendMouse(b, QEvent::MouseButtonRelease, {40, 10}, Qt::LeftButton, Qt::NoButton);
    // QRect::right() is the last pixel inside, so the touching position is one further. The top
    // snaps as well, from 104 to 100.
    EXPECT_EQ(b->geometry().topLeft(), QPoint(a->geometry().right() + 1, 100));
}

TEST_F(DockWindows, ATabMovedLessThanTheDragDistanceStartsNothing)
{
    TDockFloatForm *f = twoPanes();
    TDockViewManager *pane = f->Pane(0);
    const QPoint press(pane->ActiveView()->TabLeft() + 14, 10);
    // The pointer moves by exactly this distance on each axis, so reaching the limit is not yet a
    // drag.
    const int d = QApplication::startDragDistance();
    sendMouse(pane, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
    sendMouse(pane, QEvent::MouseMove, press + QPoint(d, d), Qt::NoButton, Qt::LeftButton);
    sendMouse(pane, QEvent::MouseButtonRelease, press + QPoint(d, d), Qt::LeftButton,
              Qt::NoButton);
    EXPECT_EQ(f->Count(), 2);
    EXPECT_EQ(manager->Count(), 1);
    EXPECT_EQ(pane->Count(), 1);
}

TEST_F(DockWindows, DraggedOntoAnotherWindowsPaneTheViewJoinsItAsItsActiveTab)
{
    TDockFloatForm *src = twoPanes({20, 20});
    TDockFloatForm *dst = twoPanes({400, 20});
    TCustomDockView *v = src->Pane(1)->ActiveView();
    // y 40 is well inside the first pane, away from both of its bands, so the view joins that pane
    // as a tab.
    dragTab(src->Pane(1), dst->Client()->mapToGlobal(QPoint(50, 40)));
    flush();
    // The dragged view was the only one in its pane, so that pane leaves the source window.
    EXPECT_EQ(src->Count(), 1);
    ASSERT_EQ(dst->Count(), 2);
    EXPECT_EQ(dst->Pane(0)->Count(), 2);
    EXPECT_EQ(dst->Pane(0)->ActiveView(), v);
    EXPECT_EQ(v->DockFloatForm(), dst);
    EXPECT_TRUE(v->isVisible());
}

TEST_F(DockWindows, DraggedOntoTheBandsTheViewMakesANewPane)
{
    struct
    {
        const char *what;
        // These are the gap results of CalcDockRect: y 97 is the gap before pane 1 and y 2 the gap
        // before pane 0, so the new pane gets that index.
        int y; // in the target's client
        int newPane;
    } cases[] = {{"lower 4 px of the first pane's band", 97, 1}, {"top 3 px", 2, 0}};
    for (const auto &c : cases) {
        TDockFloatForm *src = twoPanes({20, 20});
        TDockFloatForm *dst = twoPanes({400, 20});
        TCustomDockView *v = src->Pane(0)->ActiveView();
        dragTab(src->Pane(0), dst->Client()->mapToGlobal(QPoint(50, c.y)));
        flush();
        ASSERT_EQ(dst->Count(), 3) << c.what;
        EXPECT_EQ(dst->IndexOf(v), c.newPane) << c.what;
        EXPECT_EQ(dst->Pane(c.newPane)->Count(), 1) << c.what;
        // A pane inserted at the top has to take over the first place, and with it the strip
        // without a splitter.
        EXPECT_TRUE(dst->Pane(0)->First()) << c.what;
        // The next row opens its windows at the same places, so these must be gone before it
        // starts.
        delete src;
        delete dst;
    }
}

// Where two palette windows overlap, the drop goes to the one the person sees on top: the one
// shown, pressed or activated last, whatever their order in the manager's list.
TEST_F(DockWindows, OverTwoOverlappingWindowsTheViewDocksIntoTheTopOne)
{
    struct
    {
        const char *what;
        bool shownFirst; // the window that ends on top was shown before the other one
        void (*bringUp)(TDockFloatForm *top);
    } cases[] = {
        {"shown last", false, [](TDockFloatForm *) {}},
        {"pressed", true,
         [](TDockFloatForm *top) {
             // As the window system delivers it: to the window, which hands it to the view.
             const QPoint at(30, 60);
             for (auto [type, buttons] : {std::pair{QEvent::MouseButtonPress, Qt::LeftButton},
                                          std::pair{QEvent::MouseButtonRelease, Qt::NoButton}}) {
                 QMouseEvent ev(type, QPointF(at), QPointF(top->mapToGlobal(at)), Qt::LeftButton,
                                buttons, Qt::NoModifier);
                 QApplication::sendEvent(top->windowHandle(), &ev);
             }
         }},
        {"activated", true,
         [](TDockFloatForm *top) {
             // Activation is only a request to the window system, so the drop has to wait until
             // the window really is active.
             top->activateWindow();
             EXPECT_TRUE(QTest::qWaitForWindowActive(top->windowHandle(), 2000));
         }},
    };
    for (const auto &c : cases) {
        TDockFloatForm *src = twoPanes({20, 400});
        // top comes before other in the manager's list.
        TDockFloatForm *top = manager->AddForm();
        TDockFloatForm *other = manager->AddForm();
        top->move(400, 20);
        other->move(440, 40);
        top->DockView(-1, makeView("top", 81));
        other->DockView(-1, makeView("other", 81));
        top->AlignPanes(true);
        other->AlignPanes(true);
        if (c.shownFirst) {
            top->ShowMM();
            other->ShowMM();
        } else {
            // For the rows with a later press or activation, top is shown first and ends up below,
            // so that bringUp has something to change.
            other->ShowMM();
            top->ShowMM();
        }
        c.bringUp(top);
        const QPoint over(470, 80);
        // Without an overlap at the drop point the row would prove nothing about which window is
        // on top.
        ASSERT_TRUE(top->geometry().contains(over) && other->geometry().contains(over)) << c.what;
        TCustomDockView *v = src->Pane(0)->ActiveView();
        dragTab(src->Pane(0), over);
        flush();
        EXPECT_EQ(v->DockFloatForm(), top) << c.what;
        EXPECT_EQ(other->IndexOf(v), -1) << c.what;
        delete src;
        delete top;
        delete other;
        flush();
    }
}

TEST_F(DockWindows, ReleasedOverEmptyScreenTheViewFloatsAndItsEmptyWindowGoes)
{
    TDockFloatForm *src = manager->AddForm();
    src->move(20, 20);
    TCustomDockView *v = makeView("alone", 81);
    src->DockView(-1, v);
    src->ShowMM();
    QPointer<TDockFloatForm> old = src;
    QPointer<TDockViewManager> oldPane = src->Pane(0);
    // The raw pointer serves for the events sent before the pane is deleted; the guarded ones are
    // for checking afterwards that pane and window are gone.
    TDockViewManager *pane = src->Pane(0);
    const QPoint tab(v->TabLeft() + 14, 10);
    sendMouse(pane, QEvent::MouseButtonPress, tab, Qt::LeftButton, Qt::LeftButton);
    sendMouse(pane, QEvent::MouseMove, pane->mapFromGlobal(QPoint(500, 400)), Qt::NoButton,
              Qt::LeftButton);
    // The window it would float in: the view's frame at the cursor, kept at the press offset.
    const QPoint topLeft = QPoint(500, 400) - (pane->mapToGlobal(tab) - v->mapToGlobal(QPoint(0, 0)));
    const QRect expected(topLeft - QPoint(3, 3), QSize(210 + 6, 81 + 18 + 6));
    sendMouse(pane, QEvent::MouseButtonRelease, pane->mapFromGlobal(QPoint(500, 400)),
              Qt::LeftButton, Qt::NoButton);
    // The count is one already before flush(): the emptied window has left the list and the new
    // one has joined it.
    ASSERT_EQ(manager->Count(), 1);
    TDockFloatForm *fresh = manager->Form(0);
    // The old window is still waiting for its deferred delete, so its address cannot have been
    // reused for the new one.
    EXPECT_NE(fresh, src);
    EXPECT_EQ(fresh->geometry().topLeft(), expected.topLeft());
    EXPECT_EQ(fresh->width(), expected.width());
    EXPECT_TRUE(fresh->isVisible());
    EXPECT_EQ(v->DockFloatForm(), fresh);
    flush();
    EXPECT_TRUE(old.isNull());
    EXPECT_TRUE(oldPane.isNull());
}

// A window with controls of its own on its client (the tool window) is no dock site.
TEST_F(DockWindows, AWindowThatIsNoDockSiteRefusesAViewAndStaysWhenEmptied)
{
    TDockFloatForm *src = twoPanes({20, 20});
    TDockFloatForm *site = manager->AddForm();
    // Set before the drag: the window must neither take the view nor be laid out around it, which
    // the unchanged geometry below confirms.
    site->setDockSite(false);
    site->setGeometry(400, 20, 80, 240);
    auto *own = new QWidget(site->Client());
    own->setGeometry(0, 0, 50, 200);
    site->ShowMM();
    TCustomDockView *v = src->Pane(1)->ActiveView();
    dragTab(src->Pane(1), site->Client()->mapToGlobal(QPoint(20, 40)));
    flush();
    EXPECT_EQ(site->Count(), 0);
    EXPECT_EQ(site->geometry(), QRect(400, 20, 80, 240));
    EXPECT_EQ(src->Count(), 1);
    // The view floats in a window of its own, as over empty screen.
    TDockFloatForm *floated = v->DockFloatForm();
    ASSERT_NE(floated, nullptr);
    EXPECT_NE(floated, site);
    EXPECT_NE(floated, src);
    // The first two places in the list belong to src and site, so the window made for the floating
    // view comes third.
    EXPECT_EQ(manager->IndexOf(floated), 2);

    // Given a pane all the same, the window keeps itself and its controls when the pane leaves.
    QPointer<TDockFloatForm> kept = site;
    TCustomDockView *given = makeView("given", 60);
    site->DockView(-1, given);
    ASSERT_EQ(site->Count(), 1);
    site->UnDockView(given);
    flush();
    // UnDockView gives the view back alive, so it is freed here.
    delete given;
    // An ASSERT, because the lines below use the window and must not run if it has been deleted.
    ASSERT_TRUE(kept);
    EXPECT_EQ(site->Count(), 0);
    EXPECT_EQ(manager->IndexOf(site), 1);
    EXPECT_TRUE(site->isVisible());
    EXPECT_EQ(own->parentWidget(), site->Client());
}

TEST_F(DockWindows, EscCancelsTheDragAndChangesNothing)
{
    TDockFloatForm *src = twoPanes({20, 20});
    TDockFloatForm *dst = twoPanes({400, 20});
    TCustomDockView *v = src->Pane(1)->ActiveView();
    const QPoint over = dst->Client()->mapToGlobal(QPoint(50, 40));
    // The button stays down over a pane that would accept the view, so the drop would succeed if
    // Escape did not end the drag.
    dragTab(src->Pane(1), over, false);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(src->Pane(1), &esc);
    EXPECT_EQ(src->Pane(1)->DragPart(), dtspNone);
    // The button still comes up after the cancel; with the drag part back at none, this release
    // must dock nothing.
    sendMouse(src->Pane(1), QEvent::MouseButtonRelease, src->Pane(1)->mapFromGlobal(over),
              Qt::LeftButton, Qt::NoButton);
    flush();
    EXPECT_EQ(manager->Count(), 2);
    EXPECT_EQ(src->Count(), 2);
    EXPECT_EQ(dst->Count(), 2);
    EXPECT_EQ(v->DockFloatForm(), src);
}

// ---- the manager and its window messages

TEST_F(DockWindows, PostedMessagesArriveOnceAfterTheCurrentEventAndSentOnesAnswer)
{
    TFakeDocument doc;
    doc.answer = 42;
    postWindowMessage(&doc, 0x1315, 7, -3);
    // Posting only queues the message, so nothing has arrived before sendPostedEvents.
    EXPECT_EQ(doc.received, 0);
    QCoreApplication::sendPostedEvents(&doc);
    // The second round finds an empty queue, and the count of 1 below shows that a message is
    // delivered only once.
    QCoreApplication::sendPostedEvents(&doc);
    EXPECT_EQ(doc.received, 1);
    EXPECT_EQ(doc.last.msg, 0x1315u);
    EXPECT_EQ(doc.last.wParam, 7);
    EXPECT_EQ(doc.last.lParam, -3);
    TMessage m{0x400, 1, 2, 0};
    // Sending is direct: the answer is there on return, both as the return value and in the
    // message itself.
    EXPECT_EQ(sendWindowMessage(&doc, m), 42);
    EXPECT_EQ(m.result, 42);
    // Without a receiver nothing is queued, and the caller learns it from the return value.
    EXPECT_FALSE(postWindowMessage(nullptr, 1, 0, 0));
}

TEST_F(DockWindows, MinimisingTwiceAndRestoringOnceShowsWhatWasVisibleBefore)
{
    TDockFloatForm *a = twoPanes({20, 20});
    TDockFloatForm *b = twoPanes({400, 20});
    TDockFloatForm *c = twoPanes({20, 300});
    // Hidden before minimising, so Restore must leave it hidden.
    b->hide();
    manager->Minimize();
    // By now all windows are hidden. Noting the visible ones again here would replace the first
    // record with an empty one, and Restore would show nothing.
    manager->Minimize();
    EXPECT_TRUE(manager->Minimized());
    EXPECT_FALSE(a->isVisible() || b->isVisible() || c->isVisible());
    const QRect where = c->geometry();
    manager->Restore();
    EXPECT_FALSE(manager->Minimized());
    EXPECT_TRUE(a->isVisible());
    EXPECT_FALSE(b->isVisible());
    EXPECT_TRUE(c->isVisible());
    EXPECT_EQ(c->geometry(), where);
}

TEST_F(DockWindows, HasWindowKnowsThePaletteWindowsAndTheirChildren)
{
    TDockFloatForm *a = twoPanes();
    EXPECT_TRUE(manager->HasWindow(a));
    EXPECT_TRUE(manager->HasWindow(a->Pane(0)->ActiveView()));
    EXPECT_FALSE(manager->HasWindow(main));
    EXPECT_FALSE(manager->HasWindow(nullptr));
    TDockFloatForm *hiddenNever = manager->AddForm(); // never shown: no window yet
    // Membership in the manager's list is not enough; the form has to have a real window.
    EXPECT_FALSE(manager->HasWindow(hiddenNever));
}

TEST_F(DockWindows, PerformsAsksTheViewsThenTheDocumentWindow)
{
    TDockFloatForm *f = manager->AddForm();
    auto *v1 = new TAnsweringView, *v2 = new TAnsweringView;
    f->DockView(-1, v1);
    // Index 0 adds the view to the pane the first call made, so both are tabs of one pane and just
    // one of them is active.
    f->DockView(0, v2);
    f->ShowMM();
    auto *doc = new TFakeDocument;
    doc->answer = 9;

    // No document window, views asked: 0.
    TMessage m{0x500, 0, 0, 77};
    manager->Performs(m);
    // The views' answer of 0 replaces the 77 that came in, since views were asked.
    EXPECT_EQ(m.result, 0);
    // Both views were asked, the inactive tab as well.
    EXPECT_EQ(v1->received + v2->received, 2);
    // The first nonzero view answer wins.
    v1->answer = 5;
    v2->answer = 6;
    m.result = 0;
    manager->Performs(m);
    // v1 is the earlier tab, so its 5 counts and not the 6 of v2.
    EXPECT_EQ(m.result, 5);
    // None answers: the document window's answer.
    v1->answer = v2->answer = 0;
    area->addSubWindow(doc)->show();
    // The message goes to the active document window, so the new one is made active explicitly.
    area->setActiveSubWindow(area->subWindowList().first());
    manager->Performs(m);
    // m still held 5 from the previous round, so the 9 is a fresh answer from the document.
    EXPECT_EQ(m.result, 9);
    EXPECT_EQ(doc->received, 1);
    // No view asked and no document: the result as it came.
    delete area->subWindowList().first();
    f->hide();
    // A manager with neither main window nor palettes has nobody to ask, so it must not write to
    // the result.
    TDockFloatManager bare(nullptr);
    TMessage n{0x500, 0, 0, 77};
    bare.Performs(n);
    EXPECT_EQ(n.result, 77);
}

TEST_F(DockWindows, AWheelNothingTakesReachesTheDocumentAsCMMouseWheel)
{
    TDockFloatForm *f = twoPanes();
    auto *doc = new TFakeDocument;
    area->addSubWindow(doc)->show();
    const QPoint local(30, 10), global = f->mapToGlobal(local);
    // One wheel notch towards the user, -120, with Shift held; both have to come through in the
    // message.
    QWheelEvent wheel(QPointF(local), QPointF(global), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(f, &wheel);
    ASSERT_EQ(doc->received, 1);
    EXPECT_EQ(doc->last.msg, CM_MOUSEWHEEL);
    EXPECT_EQ(doc->last.wParam & 0xFFFF, 0x0004);
    // The wheel delta is a signed value in the high word of wParam. Going through uint16_t to
    // int16_t brings the sign back: 0xFF88 becomes -120.
    EXPECT_EQ(int16_t(uint16_t(uint32_t(doc->last.wParam) >> 16)), -120);
    // lParam packs the screen position, x in the low word and y in the high one.
    EXPECT_EQ(doc->last.lParam & 0xFFFF, global.x());
    EXPECT_EQ((doc->last.lParam >> 16) & 0xFFFF, global.y());
}

namespace {

// A document window's widget that keeps the keys it is given.
class TKeyDocument : public QWidget
{
  public:
    std::vector<int> keys;

  protected:
    // Handling the key without ignoring it keeps it accepted, so it does not travel on to the
    // parent widgets.
    void keyPressEvent(QKeyEvent *ev) override { keys.push_back(ev->key()); }
};

} // namespace

// Escape pressed with a palette window's view focused leaves the window open and reaches the
// active document window, as it does when the document has the focus.
TEST_F(DockWindows, EscapeInAPaletteGoesToTheDocumentAndLeavesThePaletteOpen)
{
    TDockFloatForm *f = twoPanes();
    auto *doc = new TKeyDocument;
    area->addSubWindow(doc)->show();
    area->setActiveSubWindow(area->subWindowList().first());
    QWidget *view = f->Pane(0)->ActiveView();
    view->setFocusPolicy(Qt::StrongFocus);
    // Keyboard focus takes effect in the active window, so the palette is activated before its
    // view asks for the focus.
    QApplication::setActiveWindow(f);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Escape);
    // Lets anything still queued arrive before the document's keys are read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(f->isVisible());
    // Exactly one Escape: the key must be neither lost nor delivered twice.
    EXPECT_EQ(doc->keys, std::vector<int>{Qt::Key_Escape});

    // Without a document window it is dropped, and the palette still stays.
    delete area->subWindowList().first();
    QTest::keyClick(view, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(f->isVisible());
}

// The top frame is one pixel: a press just below it is on the caption and moves the window, a
// press on the frame's own line resizes it.
TEST_F(DockWindows, ThePixelsBelowTheTopLineMoveTheWindowTheLineResizesIt)
{
    const struct
    {
        int y;
        bool moves;
    } cases[] = {{0, false}, {1, true}, {2, true}, {10, true}};
    for (const auto &c : cases) {
        TDockFloatForm *f = twoPanes({100, 100});
        const QRect before = f->geometry();
        const QPoint local(60, c.y);
        sendMouse(f, QEvent::MouseButtonPress, local, Qt::LeftButton, Qt::LeftButton);
        // The cursor goes 40 pixels up, so a move and a resize give different results: the same
        // size higher up, or a taller window.
        const QPoint target = f->mapToGlobal(local) - QPoint(0, 40);
        QMouseEvent move(QEvent::MouseMove, QPointF(local), QPointF(target), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f, &move);
        sendMouse(f, QEvent::MouseButtonRelease, local, Qt::LeftButton, Qt::NoButton);
        if (c.moves) {
            EXPECT_EQ(f->size(), before.size()) << c.y;
            EXPECT_EQ(f->y(), before.y() - 40) << c.y;
        } else {
            // Dragging the top line moves only that edge: the bottom stays and the height grows by
            // the 40 pixels.
            EXPECT_EQ(f->geometry().bottom(), before.bottom()) << c.y;
            EXPECT_EQ(f->height(), before.height() + 40) << c.y;
        }
        // The next row opens its window at the same place, and one left over could draw the moving
        // window to its edges.
        manager->RemoveForm(f);
        flush();
    }
}
