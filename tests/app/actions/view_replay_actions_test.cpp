// The View menu's actions on real documents of the main window: zoom, rotation, the display
// switches and their tick marks, the replay speed and the replay controls on a playing replay.
#include "app/actions/family_actions_fixture.h"

#include "document/view/view_geometry.h"
#include "platform/system/clock.h"
#include "ui/views/loupe.h"
#include "windows/docwin/draw_window_widget.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace {

using family_actions::FamilyActionsFixture;

// The helper below stands in for opening a saved replay: it takes what one document recorded in
// this test and sets a second document playing it, so the pause, step and stop actions have
// something real to act on.
struct ViewReplayActions : FamilyActionsFixture
{
    // A second document of the frame that plays what w recorded, made active, stopped before
    // its first event.
    TDrawWindow *replayOf(TDrawWindow &w)
    {
        CEventMngr &ev = w.paper->eventMngr();
        // The bytes up to topEventPos are copied into a vector before the second document is made,
        // so from here on the playing document works from its own copy of the recording.
        const std::vector<uint8_t> bytes = window_live_replay::recordedBytes(ev, ev.topEventPos);
        TDrawWindow *r = form->CreateMDIChild(QString());
        // The target has to match the size of w's paper, because the recorded events are played
        // onto it. A null result from here or from any later step is caught by the caller's
        // ASSERT_TRUE.
        if (!r || !plainDocument(*r, w.paper->m_paperSize, 1))
            return nullptr;
        CEventMngr &evB = r->paper->eventMngr();
        // The restart comes first, so the recording is written into a fresh event store. A write
        // that takes fewer bytes than offered would leave a truncated recording, so it counts as
        // failure.
        if (!evB.restart() || evB.writeDataEx(bytes.data(), uint32_t(bytes.size())) != bytes.size())
            return nullptr;
        // The end of the replay is given twice, as the length in bytes and as the number of events
        // in w; both must describe the same recording.
        evB.setupPlayPos(uint32_t(bytes.size()), ev.eventCnt);
        if (evB.beginPlaying(false) != eEvStartStat::ersOK)
            return nullptr;
        // These two fields are set directly, and the replay actions read them: evtQES is a kind of
        // replay that can be paused, while evtWPE, tried at the end of the pause test, is not.
        r->eventType = eEventType::evtQES;
        r->m_eventPlaying = true;
        return r;
    }
};
// Adds nothing to the fixture; the separate name gives the tests that compare a replay with its
// document a suite of their own.
struct ViewReplayActionsLiveReplay : FamilyActionsFixture
{
};

// The position in this array is the item number used by the tables of both speed tests, so the
// order must stay.
constexpr const char *kReplaySpeedItems[] = {"ActEventWait0", "ActEventWait1", "ActEventWait2",
                                             "ActEventWait3", "ActEventWait4", "ActEventWait5"};

} // namespace

TEST_F(ViewReplayActions, SpeedItemsTickTheRangeOfTheWait)
{
    // The wait is matched by range, not by equality: 0 and below tick item 0, 1 ticks item 1, 2 to
    // 4 item 2, 5 to 8 item 3, 9 to 16 item 4 and anything above item 5. A wait of 3 therefore
    // ticks item 2, although no item writes 3. The cases sit on both sides of the borders.
    const struct
    {
        int32_t wait;
        int item;
    } cases[] = {{-5, 0}, {0, 0}, {1, 1},  {2, 2},  {3, 2},  {4, 2},   {5, 3},
                 {8, 3},  {9, 4}, {10, 4}, {16, 4}, {17, 5}, {1000, 5}};
    // They need no document.
    for (const auto &c : cases) {
        gAppProfile->eventWait = c.wait;
        // All six items are checked for each wait, so a second tick fails as surely as a missing
        // one.
        for (int i = 0; i < 6; ++i) {
            EXPECT_TRUE(enabled(kReplaySpeedItems[i]));
            EXPECT_EQ(checked(kReplaySpeedItems[i]), i == c.item)
                << "wait " << c.wait << " item " << i;
        }
    }
    EXPECT_EQ(action("ActEventWait0")->baseCaption(), QStringLiteral("ウェイトなし(&N)"));
    EXPECT_EQ(action("ActEventWait4")->baseCaption(), QStringLiteral("&4"));
}

TEST_F(ViewReplayActions, SpeedItemsWriteTheirWait)
{
    // Apart from the last, each value is the upper end of the range that ticks its item, and 32
    // lies in the open range above 16, so an item is ticked right after it writes its wait.
    const int32_t waits[] = {0, 1, 4, 8, 16, 32};
    // No item writes 7, so even the first run has to change the value to pass.
    gAppProfile->eventWait = 7;
    // Counting down ends on item 0 and leaves the wait at 0, the value the hidden items are then
    // checked against.
    for (int i = 5; i >= 0; --i) {
        ASSERT_TRUE(run(kReplaySpeedItems[i]));
        EXPECT_EQ(gAppProfile->eventWait, waits[i]);
        EXPECT_TRUE(checked(kReplaySpeedItems[i]));
    }
    // The four hidden items change nothing.
    for (const char *name : {"ActEventWait6", "ActEventWait7", "ActEventWait8", "ActEventWait9"}) {
        EXPECT_FALSE(action(name)->isVisible()) << name;
        // The result is ignored on purpose: whether or not the action runs, only the unchanged
        // wait matters.
        run(name);
        EXPECT_EQ(gAppProfile->eventWait, 0) << name;
    }
}

TEST_F(ViewReplayActions, RotationsTurnClockwiseByNegativeAngles)
{
    TDrawWindow *w = document();
    ASSERT_TRUE(w);
    // The angles are absolute, not added to the current one: ActViewRot270 runs when the view is
    // already at -90 and must give -270, not -360. Ending with ActViewRot0 also proves that a
    // turned view can be set upright again.
    const struct
    {
        const char *name;
        float degree;
    } cases[] = {{"ActViewRot90", -90},
                 {"ActViewRot270", -270},
                 {"ActViewRot180", -180},
                 {"ActViewRot0", 0}};
    for (const auto &c : cases) {
        ASSERT_TRUE(run(c.name)) << c.name;
        EXPECT_EQ(w->paper->m_degree, c.degree) << c.name;
    }
    EXPECT_EQ(eventCount(*w), 0u) << "the view is not recorded";
}

// A new 800 x 600 document turned and turned back, or mirrored twice, by the menu shows the very
// view it left, at 100 % and at the zoom that fits it to its window (99.7 %): the same picture,
// the canvas at the same place, and a point of the window on the same canvas point, which maps
// back to that point. At the fit zoom the way back moved the view and the pointer by a pixel.
TEST_F(ViewReplayActions, TurningBackAndMirroringTwicePutBackTheViewItLeft)
{
    // The frame must leave the document window wider than the 800 pixel canvas, which is asserted
    // below once the window has its size.
    ASSERT_TRUE(showFrame({1600, 1000}));
    const struct
    {
        const char *what;
        bool fit;
        std::vector<const char *> items;
    } cases[] = {
        {"turned and back at 100 %", false, {"ActViewRot90", "ActViewRot0"}},
        {"turned and back at the fit zoom", true, {"ActViewRot90", "ActViewRot0"}},
        {"mirrored twice at the fit zoom", true, {"ActViewFlipHor", "ActViewFlipHor"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(form->newDocument(800, 600, 72, 0, false, QString::fromLatin1(c.what)));
        TDrawWindow *w = form->AC();
        ASSERT_TRUE(w);
        auto *widget =
            dynamic_cast<CDrawWindowWidget *>(form->mdiArea().activeSubWindow()->widget());
        ASSERT_TRUE(widget);
        // Pending layout and resize events have to be handled before clnSize and the view
        // positions are read, or the baseline would belong to an earlier size.
        QCoreApplication::processEvents();
        ASSERT_GT(w->clnSize.x, 800);
        if (c.fit) {
            // In this window the action gives a zoom other than 1:1. The check after it keeps the
            // fit cases from silently repeating the 100 % case.
            ASSERT_TRUE(run("ActViewAtcualPixel"));
            ASSERT_FALSE(fractionIsOne(w->paper->FDisplayFraction));
        }
        // What the screen shows, and where a window point falls on the canvas.
        const auto shown = [&] {
            QCoreApplication::processEvents();
            // Grabbing makes the widget paint, so the surface image read next belongs to the
            // current view; copy() detaches it from later painting, which the comparison of before
            // and after depends on.
            widget->grab();
            return widget->surfaceImage().copy();
        };
        const sPos point{300, 200};
        const auto canvasAt = [&] {
            float x = float(point.x), y = float(point.y);
            // The function converts x and y in place: a window position goes in and the canvas
            // position comes out.
            CursorCorrection(*w->paper, w->clnSize.x, w->clnSize.y, x, y);
            return sFPos{x, y};
        };
        const QImage before = shown();
        const sPos origin = convToViewPos(*w->paper, sPos{0, 0});
        const sFPos under = canvasAt();
        for (const char *item : c.items) {
            ASSERT_TRUE(run(item)) << item;
            QCoreApplication::processEvents();
            // The frame's timer handler is called by hand after each item, so the test does not
            // depend on when the timer would fire.
            form->Timer1Timer();
        }
        // Checked before anything is compared, since a view that is still turned would make each
        // later mismatch meaningless.
        ASSERT_FALSE(isViewTurned(*w->paper));
        EXPECT_TRUE(shown() == before) << "the picture moved";
        const sPos back = convToViewPos(*w->paper, sPos{0, 0});
        EXPECT_EQ(back.x, origin.x);
        EXPECT_EQ(back.y, origin.y);
        const sFPos now = canvasAt();
        // Exact equality is meant here: the same view must convert the same window point to the
        // same numbers. Only the way back to the window below is allowed half a pixel of rounding.
        EXPECT_EQ(now.x, under.x);
        EXPECT_EQ(now.y, under.y);
        const sFPos again = convToViewPos(*w->paper, now);
        EXPECT_NEAR(again.x, float(point.x), 0.5f);
        EXPECT_NEAR(again.y, float(point.y), 0.5f);
    }
}

TEST_F(ViewReplayActions, ActualSizeOnlyAwayFromItAndNotKeyOnly)
{
    TDrawWindow *w = document();
    ASSERT_TRUE(w);
    // The zoom is set explicitly so that the first check does not depend on the zoom a new
    // document opens with.
    w->changeZoom(1, 1, false);
    EXPECT_FALSE(enabled("ActViewZoomCancel")) << "at 100 %";
    ASSERT_TRUE(run("ActViewZoomI"));
    ASSERT_FALSE(fractionIsOne(w->paper->FDisplayFraction));
    EXPECT_TRUE(enabled("ActViewZoomCancel"));
    // The flag is set while the zoom is still away from 1:1, so nothing but the flag can disable
    // the action. It is cleared again before the action is run.
    w->drawState.set(BDrawStateBit::stKeyOnly);
    EXPECT_FALSE(enabled("ActViewZoomCancel")) << "key only";
    w->drawState.clear(BDrawStateBit::stKeyOnly);
    ASSERT_TRUE(run("ActViewZoomCancel"));
    EXPECT_TRUE(fractionIsOne(w->paper->FDisplayFraction));
    ASSERT_TRUE(run("ActViewZoomO"));
    EXPECT_LT(w->paper->GetZoomScale(), 1.0f);
}

TEST_F(ViewReplayActions, SizeFitRestoresAMinimisedWindowAndLeavesAMaximisedOne)
{
    ASSERT_TRUE(showFrame({800, 600}));
    TDrawWindow *w = document({120, 90});
    ASSERT_TRUE(w);
    QMdiSubWindow *sub = form->mdiArea().activeSubWindow();
    ASSERT_TRUE(sub);
    sub->showMaximized();
    EXPECT_FALSE(enabled("ActViewSizeFit"));
    sub->showMinimized();
    // The document's own placement record must have followed the sub-window before the action is
    // tried; the checks afterwards look at both again.
    ASSERT_EQ(w->placement.state, eWindowState::wsMinimized);
    ASSERT_TRUE(run("ActViewSizeFit"));
    EXPECT_FALSE(sub->isMinimized());
    EXPECT_FALSE(sub->isMaximized());
    EXPECT_EQ(w->placement.state, eWindowState::wsNormal);
    // Sized to the canvas at its zoom: wider than the canvas by the frame and margins.
    EXPECT_GT(w->placement.bounds.x1 - w->placement.bounds.x0, 120);
}

TEST_F(ViewReplayActions, CanvasColourAndPatternExcludeEachOther)
{
    TDrawWindow *w = document();
    ASSERT_TRUE(w);
    TPaper &p = *w->paper;
    TLoupeControl *loupe = form->Tool() ? form->Tool()->FLoupe : nullptr;
    ASSERT_TRUE(loupe);
    ASSERT_TRUE(p.bVisCanvasCol);
    EXPECT_TRUE(enabled("ActViewCanvasCol"));
    EXPECT_TRUE(checked("ActViewCanvasCol"));
    EXPECT_FALSE(enabled("ActViewBGPat")) << "the canvas colour shows";

    ASSERT_TRUE(run("ActViewCanvasCol"));
    EXPECT_FALSE(p.bVisCanvasCol);
    EXPECT_FALSE(checked("ActViewCanvasCol"));
    // The loupe's background follows the two switches: nothing with both off, transparent with the
    // pattern on, and the canvas colour once that is on again, even though the pattern was
    // switched on just before.
    EXPECT_EQ(loupe->Background(), lbNone);
    ASSERT_TRUE(run("ActViewBGPat"));
    EXPECT_TRUE(p.bVisBGPat);
    EXPECT_TRUE(checked("ActViewBGPat"));
    EXPECT_EQ(loupe->Background(), lbTransparent);
    ASSERT_TRUE(run("ActViewCanvasCol"));
    EXPECT_TRUE(p.bVisCanvasCol);
    EXPECT_EQ(loupe->Background(), lbCanvas);

    // A canvas that is not white cannot be switched off.
    p.m_canvascolor = 0xFFEEDD;
    // The colour is written straight into the paper and no update is called here, so the enabled
    // state has to be worked out from the paper when asked for.
    EXPECT_FALSE(enabled("ActViewCanvasCol"));
}

TEST_F(ViewReplayActions, SwitchesToggleAndTickTheirState)
{
    TDrawWindow *w = document();
    ASSERT_TRUE(w);
    // Each state is read from the field itself rather than through the action, so a tick that is
    // out of step with the document shows up. Two runs per switch put it back, which keeps the
    // cases independent of one another.
    const struct
    {
        const char *name;
        std::function<bool()> state;
    } cases[] = {
        {"ActViewFlipHor", [w] { return w->paper->bVisReverse; }},
        {"ActViewGrid", [w] { return w->paper->m_visGrid; }},
        {"ActViewAA", [w] { return w->m_bSmoothZoom; }},
        {"ActViewSnap", [w] { return w->bSnap; }},
        {"ActViewSnapGrid", [w] { return w->bSnapGrid; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const bool start = c.state();
        EXPECT_EQ(checked(c.name), start);
        ASSERT_TRUE(run(c.name));
        EXPECT_EQ(c.state(), !start);
        EXPECT_EQ(checked(c.name), !start);
        ASSERT_TRUE(run(c.name));
        EXPECT_EQ(c.state(), start);
        EXPECT_EQ(checked(c.name), start);
    }
    EXPECT_EQ(eventCount(*w), 0u) << "the view is not recorded";
}

TEST_F(ViewReplayActions, AntiAliasingBecomesTheDefaultForNewWindows)
{
    EXPECT_FALSE(enabled("ActViewAA"));
    EXPECT_FALSE(checked("ActViewAA")) << "no tick without a document";
    TDrawWindow *w = document();
    ASSERT_TRUE(w);
    // Two runs take the switch through both of its values, so the profile must follow it on as
    // well as off.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(run("ActViewAA"));
        EXPECT_EQ(gAppProfile->useZoomAntialias, w->m_bSmoothZoom);
    }
}

TEST_F(ViewReplayActions, PauseAndStepOnlyForAPausableReplay)
{
    TDrawWindow *w = document({32, 24});
    ASSERT_TRUE(w);
    // Each of these commands records one event. The three steps below use up three of the four, so
    // the replay has not reached its end when the pause is lifted.
    for (const char *name : {"ActSelAll", "ActMaskNew", "ActSelAll", "ActSelInvert"})
        ASSERT_TRUE(run(name)) << name;
    for (const char *name : {"ActEventPause", "ActEventStep", "ActEventStop"})
        EXPECT_FALSE(enabled(name)) << name << " without a replay";

    TDrawWindow *r = replayOf(*w);
    ASSERT_TRUE(r);
    ASSERT_EQ(form->AC(), r);
    gAppProfile->eventWait = 0;
    EXPECT_TRUE(enabled("ActEventPause"));
    EXPECT_TRUE(enabled("ActEventStep"));
    EXPECT_TRUE(enabled("ActEventStop"));
    EXPECT_FALSE(checked("ActEventPause"));
    ASSERT_TRUE(run("ActEventPause"));
    EXPECT_TRUE(r->isEventPlayPaused());
    EXPECT_TRUE(checked("ActEventPause"));

    // One step, and the replay stays paused.
    CEventMngr &ev = r->paper->eventMngr();
    // Read once, after pausing, as the baseline for the three steps: an event played by anything
    // but a step would push the later counts beyond played + 1, + 2 and + 3.
    const uint32_t played = ev.playEventCnt;
    ASSERT_TRUE(run("ActEventStep"));
    EXPECT_EQ(ev.playEventCnt, played + 1);
    EXPECT_TRUE(r->isEventPlayPaused());
    ASSERT_TRUE(run("ActEventStep"));
    EXPECT_EQ(ev.playEventCnt, played + 2);
    // A step is the user's, not the pace's: at the slowest speed, right after the paused
    // replay's timer went by, it still plays at once.
    gAppProfile->eventWait = 32;
    // With the last event time set to now, almost none of the wait has passed, so a step held to
    // the pace would leave the count at played + 2.
    r->m_eventThen = timeGetTime();
    ASSERT_TRUE(run("ActEventStep"));
    EXPECT_EQ(ev.playEventCnt, played + 3);
    EXPECT_TRUE(r->isEventPlayPaused());
    gAppProfile->eventWait = 0;

    ASSERT_TRUE(run("ActEventPause"));
    EXPECT_FALSE(r->isEventPlayPaused());
    ASSERT_TRUE(run("ActEventStop"));
    // Stopping is only requested through this flag, and the test checks no more than the request.
    EXPECT_TRUE(r->m_eventStop);

    // An older replay cannot pause.
    r->eventType = eEventType::evtWPE;
    EXPECT_FALSE(enabled("ActEventPause"));
    EXPECT_FALSE(enabled("ActEventStep"));
    r->eventType = eEventType::evtQES;
    // Takes back what replayOf set by hand, so the window is no longer marked as playing when the
    // test ends.
    r->m_eventPlaying = false;
}

TEST_F(ViewReplayActionsLiveReplay, SelectionOutlineIsRecordedAndUndoRedo)
{
    TDrawWindow *w = document({32, 24});
    ASSERT_TRUE(w);
    EXPECT_FALSE(enabled("ActViewSel")) << "no selection";
    ASSERT_TRUE(run("ActSelAll"));
    const bool shown = w->paper->bVisMask;
    EXPECT_EQ(checked("ActViewSel"), shown);
    // An odd number of runs leaves the outline in the opposite state to the one it began with, so
    // the replay compared below has a real change to reproduce.
    for (int i = 1; i <= 3; ++i) {
        const uint32_t before = eventCount(*w);
        ASSERT_TRUE(run("ActViewSel"));
        // Odd runs flip the starting state and even runs restore it: starting from true, the
        // expected values are false, true, false.
        EXPECT_EQ(w->paper->bVisMask, (i % 2 == 1) != shown);
        EXPECT_EQ(checked("ActViewSel"), w->paper->bVisMask);
        EXPECT_EQ(eventCount(*w), before + 1);
    }
    EXPECT_EQ(replayDifference(*w), "");
    EXPECT_EQ(undoRedoDifference(*w), "");
}
