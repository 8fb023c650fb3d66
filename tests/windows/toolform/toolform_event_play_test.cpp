// The tool window's replay display on a real tool window bound to a headless document window:
// the tool switch into and out of a replay, what turns read-only and visible, the replay buttons
// of an event file and of a version-1.1 stream, the speed menu, the progress text cycle, the panel
// for each brush, a step that plays one event and stays paused, and the event log's menu.
#include "toolform_fixture.h"

#include "document/edit/edit_ops.h"
#include "document/files/new_document.h"
#include "document/events/event_file.h"
#include "document/events/event_manager.h"
#include "document/events/event_replay.h"
#include "document/paper/paper_host.h"
#include "document/stroke/stroke_pixel_procs.h"
#include "support/fixed_clock.h"
#include "support/layer_actions.h"
#include "ui/colour/colour_cells.h"
#include "ui/controls/airmap_controls.h"
#include "ui/controls/item_picker.h"
#include "ui/controls/mode_drop_downs.h"
#include "ui/controls/nib_shape_editor.h"
#include "ui/controls/pressure_gamma.h"
#include "ui/fields/label_fields.h"
#include "ui/fields/popup_sliders.h"
#include "ui/forms/progress.h"
#include "ui/lists/event_list_view.h"
#include "windows/dock/dock_view.h"
#include "windows/toolform/event_play_model.h"
#include "windows/toolform/layout_model.h"

#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct ToolFormEventPlay : ToolFormFixture
{
    ToolFormEventPlay() { initialiseEventReplay(); }

    TToolKind current() { return f().FState.FLastTool[size_t(TStylusSwitch::ssNib)]; }

    // An event file of a small canvas's creation and count canvas colour changes.
    QString colourChanges(uint32_t count)
    {
        const QString path = dir.filePath(QStringLiteral("e.qe5"));
        auto rec = TDrawWindow::Create();
        EXPECT_TRUE(rec);
        if (!rec)
            return path;
        setCurrentDrawWindow(rec.get());
        EXPECT_TRUE(rec->paper->eventMngr().startRecording(
            appMainStroke(), appMainToneMngrFor(rec->paper.get()), 64, 64));
        EXPECT_TRUE(EventEditCreate(*rec->paper, QStringLiteral("t"), rec->flow(), 24, 16, 72,
                                    false, false));
        for (uint32_t i = 1; i <= count; ++i)
            EXPECT_TRUE(EventEditPC(*rec->paper, 0x010101u * i, true));
        EXPECT_TRUE(exportEventFile(path, *rec->paper, true, -1, -1, true));
        setCurrentDrawWindow(nullptr);
        return path;
    }

    QTemporaryDir dir;
};

} // namespace

TEST(ToolFormEventPlayModel, SpeedItemsAndProgressTexts)
{
    struct Wait
    {
        int32_t wait;
        int item;
    };
    for (const Wait &c : {Wait{-3, 0}, Wait{0, 0}, Wait{1, 1}, Wait{2, 2}, Wait{3, 2}, Wait{4, 2},
                          Wait{5, 3}, Wait{8, 3}, Wait{9, 4}, Wait{16, 4}, Wait{17, 5},
                          Wait{1000, 5}})
        EXPECT_EQ(eventWaitItem(c.wait), c.item) << c.wait;
    // Each item's wait checks that item again.
    for (int i = 0; i < kEventWaitItems; ++i)
        EXPECT_EQ(eventWaitItem(eventWaitOfItem(i)), i);
    EXPECT_EQ(eventWaitOfItem(2), 4);
    EXPECT_EQ(eventWaitOfItem(6), -1);

    TGraphicProgressBarType t = gpbPercent;
    t = nextProgressText(t);
    EXPECT_EQ(t, gpbPosition);
    t = nextProgressText(t);
    EXPECT_EQ(t, gpbPastTime);
    EXPECT_EQ(nextProgressText(t), gpbPercent);
    EXPECT_EQ(nextProgressText(gpbRestTime), gpbPercent);
}

TEST_F(ToolFormEventPlay, TheReplayTakesTheGrabberAndGivesThePencilBack)
{
    ASSERT_EQ(current(), TToolKind::tkPencil);
    f().SetPlayMode(true);
    EXPECT_EQ(current(), TToolKind::tkGrabber);
    f().SetPlayMode(false);
    EXPECT_EQ(current(), TToolKind::tkPencil);
    // The zoom tool chosen in a replay is chosen again in the next one.
    f().SetPlayMode(true);
    f().BtnClick(f().FToolButtons[size_t(TToolKind::tkZoom)]);
    ASSERT_EQ(current(), TToolKind::tkZoom);
    f().SetPlayMode(false);
    EXPECT_EQ(current(), TToolKind::tkPencil);
    f().SetPlayMode(true);
    EXPECT_EQ(current(), TToolKind::tkZoom);
    f().SetPlayMode(false);
}

TEST_F(ToolFormEventPlay, ControlsAreReadOnlyAndShownExactlyWhilePlaying)
{
    for (bool play : {true, false, true, false}) {
        SCOPED_TRACE(play);
        f().SetPlayMode(play);
        for (QWidget *w : {static_cast<QWidget *>(f().FPlayCell), static_cast<QWidget *>(f().FBtnPlayBrush),
                           static_cast<QWidget *>(f().FBtnStop), static_cast<QWidget *>(f().FBtnStep),
                           static_cast<QWidget *>(f().FBtnPlay), static_cast<QWidget *>(f().FPlayProgress),
                           static_cast<QWidget *>(f().FBtnUseGrad), static_cast<QWidget *>(f().FBtnUseTone)})
            EXPECT_EQ(w->isVisibleTo(f().FOptionView), play);
        for (TCustomNumPopupButton *e : {static_cast<TCustomNumPopupButton *>(f().EdtLyrDens),
                                         static_cast<TCustomNumPopupButton *>(f().EdtOptDens),
                                         static_cast<TCustomNumPopupButton *>(f().EdtBrushSpace),
                                         static_cast<TCustomNumPopupButton *>(f().EdtNibRadius),
                                         static_cast<TCustomNumPopupButton *>(f().EdtNibMinRad)})
            EXPECT_EQ(e->ReadOnly(), play);
        for (TItemPicker *b : {static_cast<TItemPicker *>(f().FBtnPrtLyrA),
                               static_cast<TItemPicker *>(f().FDrpLyrMode),
                               static_cast<TItemPicker *>(f().FBtnPresDens),
                               static_cast<TItemPicker *>(f().FBtnToolAA)})
            EXPECT_EQ(b->ReadOnly(), play);
        for (size_t k = 0; k < kToolKindCount; ++k)
            EXPECT_EQ(f().FToolButtons[k]->isEnabled(),
                      !play || TToolKind(k) == TToolKind::tkGrabber || TToolKind(k) == TToolKind::tkZoom)
                << k;
        if (play) {
            EXPECT_EQ(f().FOptionView->PopupMenu(), f().PopEvent);
        }
    }
}

TEST_F(ToolFormEventPlay, LeavingAReplayLaysTheOptionViewOutEvenWithTheSameTool)
{
    // The grabber chosen while editing stays the tool through the replay.
    f().BtnClick(f().FToolButtons[size_t(TToolKind::tkGrabber)]);
    f().SetPlayMode(true);
    ASSERT_EQ(current(), TToolKind::tkGrabber);
    f().SetPlayMode(false);
    EXPECT_NE(f().FOptionView->PopupMenu(), f().PopEvent);
    EXPECT_FALSE(f().FPlayProgress->isVisibleTo(f().FOptionView));
}

TEST_F(ToolFormEventPlay, AVersionOneStreamCannotPauseOrStep)
{
    struct Case
    {
        eEventType type;
        bool pauses;
    };
    for (const Case &c : {Case{eEventType::evtWPE, false}, Case{eEventType::evtQES, true}}) {
        w->eventType = c.type;
        f().SetPlayMode(true);
        EXPECT_EQ(f().FBtnPlay->isEnabled(), c.pauses);
        EXPECT_EQ(f().FBtnStep->isEnabled(), c.pauses);
        EXPECT_TRUE(f().FBtnStop->isEnabled());
        f().SetPlayMode(false);
    }
}

TEST_F(ToolFormEventPlay, TheSpeedMenuChecksTheWaitsItemAndSetsItsWait)
{
    prof().eventWait = 3;
    emit f().PopEvent->aboutToShow();
    for (size_t i = 0; i < f().MenuEventWait.size(); ++i)
        EXPECT_EQ(f().MenuEventWait[i]->isChecked(), i == 2) << i;
    EXPECT_EQ(f().MenuEventWait[2]->text(), QStringLiteral("&2"));
    EXPECT_FALSE(f().MenuEventWait[6]->isVisible());
    // Nothing plays: pause, step and stop are off.
    EXPECT_FALSE(f().MenuEventPause->isEnabled());
    EXPECT_FALSE(f().MenuEventStep->isEnabled());
    EXPECT_FALSE(f().MenuEventStop->isEnabled());
    f().MenuEventWait[2]->trigger();
    EXPECT_EQ(prof().eventWait, 4);
    f().MenuEventWait[5]->trigger();
    EXPECT_EQ(prof().eventWait, 32);
    f().MenuEventWait[0]->trigger();
    EXPECT_EQ(prof().eventWait, 0);
}

TEST_F(ToolFormEventPlay, ThreePressesOnTheProgressBarBringThePercentageBack)
{
    f().SetPlayMode(true);
    f().SetPlayProgress(25, 100, 0);
    EXPECT_EQ(f().FPlayProgress->Position(), 25);
    EXPECT_EQ(f().FPlayProgress->PositionMax(), 100);
    const QString percent = f().FPlayProgress->Text();
    for (int i = 0; i < 3; ++i)
        f().FPlayProgress->OnClick(f().FPlayProgress);
    EXPECT_EQ(f().FPlayProgress->TextType(), gpbPercent);
    EXPECT_EQ(f().FPlayProgress->Text(), percent);
    f().FPlayProgress->setTextType(gpbRestTime);
    f().PlayProgressClick();
    EXPECT_EQ(f().FPlayProgress->TextType(), gpbPercent);
}

TEST_F(ToolFormEventPlay, ThePanelShowsWhatEachBrushSupports)
{
    f().SetPlayMode(true);
    auto shown = [&](QWidget *w) { return w->isVisibleTo(f().FOptionView); };
    for (int m = 0; m < kPaintModeCount; ++m) {
        const TPaintMode mode = TPaintMode(m);
        SCOPED_TRACE(m);
        f().FPlayParam->SetDefaultParam(mode);
        f().FPlayParam->setDensity(0.37f);
        f().FPlayParam->setSpace(0.2f);
        f().UpdateEventView();
        const TPaintParam &p = *f().FPlayParam;
        using P = TPaintParamType;
        EXPECT_EQ(shown(f().EdtOptDens), p.supports(P::ppDensity));
        EXPECT_EQ(shown(f().EdtBrushSpace), p.supports(P::ppSpace));
        EXPECT_EQ(shown(f().EdtBrushEfct[0]), p.supports(P::ppEffect1));
        EXPECT_EQ(shown(f().FPrsGam), p.supports(P::ppPrsGamma));
        EXPECT_EQ(shown(f().FBtnPresSize), p.supports(P::ppPrsRadius));
        EXPECT_EQ(shown(f().EdtNibMinRad), p.supports(P::ppMinRadius));
        EXPECT_EQ(shown(f().FBtnToolAA), p.supports(P::ppDigitize));
        EXPECT_EQ(f().FBtnPlayBrush->GlyphType(), paintModeToGlyphType(mode));
        if (p.supports(P::ppDensity)) {
            EXPECT_FLOAT_EQ(f().NumToolDens->Value(), 37.0f);
        }
        if (p.supports(P::ppSpace)) {
            EXPECT_FLOAT_EQ(f().NumBrushSpace->Value(), 20.0f);
        }
    }
    // The replay's colours reach the replay cell, not the tool cell.
    const TColorPickerValue before = f().ForegroundColor();
    f().SetPlayColor(0xFFFF8000u, 0xFF0000FFu);
    auto rgb = [](const TColorPickerValue &v) {
        return colorPickerValueToColor32(v, 0).bgra & 0xFFFFFFu;
    };
    EXPECT_EQ(rgb(f().FPlayCell->ForegroundColor()), 0xFF8000u);
    EXPECT_EQ(rgb(f().FPlayCell->BackgroundColor()), 0x0000FFu);
    EXPECT_EQ(rgb(f().ForegroundColor()), rgb(before));
    // What the panel showed never reaches the brush being edited.
    const float density = brush().Density(), space = brush().Space();
    f().SetPlayMode(false);
    EXPECT_EQ(brush().Density(), density);
    EXPECT_EQ(brush().Space(), space);
    EXPECT_FLOAT_EQ(f().NumBrushSpace->Value(), space * 100.0f);
}

TEST_F(ToolFormEventPlay, AStepPlaysOneEventAndStaysPaused)
{
    // An event file of a few canvas colour changes, opened in a replaying window.
    const QString path = colourChanges(9);
    ScopedFixedClock clock(1000);
    prof().eventWait = 0;
    auto play = TDrawWindow::Create();
    ASSERT_TRUE(play && play->openQES(path));
    f().SetWindow(play.get());
    ASSERT_TRUE(f().FIsPlay);
    auto actions = installLayerActions(main(), play.get());
    CEventMngr &ev = play->paper->eventMngr();
    play->pauseEventPlay(true);
    const uint32_t played = ev.playEventCnt;
    f().FBtnEventClick(f().FBtnStep);
    EXPECT_EQ(ev.playEventCnt, played + 1);
    EXPECT_TRUE(play->isEventPlayPaused());
    // The menu's step goes through the main window's action and does the same.
    emit f().PopEvent->aboutToShow();
    EXPECT_TRUE(f().MenuEventStep->isEnabled());
    EXPECT_TRUE(f().MenuEventPause->isChecked());
    f().MenuEventStep->trigger();
    EXPECT_EQ(ev.playEventCnt, played + 2);
    EXPECT_TRUE(play->isEventPlayPaused());
    // At every speed the step plays at once, though the paused replay's timer went on ticking
    // at the pace and has only just gone by.
    for (int32_t wait : {1, 4, 8, 16, 32}) {
        SCOPED_TRACE(wait);
        prof().eventWait = wait;
        clock.advance(uint32_t(wait));
        EXPECT_EQ(play->playEventQES(), eEvPlayStat::epsWait) << "the paused replay's tick";
        const uint32_t before = ev.playEventCnt;
        f().FBtnEventClick(f().FBtnStep);
        EXPECT_EQ(ev.playEventCnt, before + 1);
        EXPECT_TRUE(play->isEventPlayPaused());
    }
    // Play resumes and pauses again, stop asks the driver to end: the buttons clicked as the
    // user clicks them (the play button once took no clicks at all).
    const auto click = [](QWidget *b) {
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    };
    click(f().FBtnPlay);
    EXPECT_FALSE(play->isEventPlayPaused());
    click(f().FBtnPlay);
    EXPECT_TRUE(play->isEventPlayPaused());
    click(f().FBtnStop);
    EXPECT_TRUE(play->m_eventStop);
    f().SetWindow(w.get());
}

// The play button shows what a click does: pause while the replay plays (from its start on), play
// while it is paused (a replay opened stopped among them).
TEST_F(ToolFormEventPlay, ThePlayButtonShowsPauseWhileTheReplayPlays)
{
    const QString path = colourChanges(2);
    for (bool paused : {true, false}) {
        SCOPED_TRACE(paused);
        auto play = TDrawWindow::Create();
        ASSERT_TRUE(play && play->openQES(path));
        f().SetWindow(play.get());
        ASSERT_TRUE(f().FIsPlay);
        if (paused)
            play->pauseEventPlay(true);
        const TqZGlyphType shown = paused ? TqZGlyphType::qgPlay : TqZGlyphType::qgPause;
        const QString caption = paused ? QStringLiteral("イベント - 一時停止")
                                       : QStringLiteral("イベント - 再生");
        EXPECT_EQ(f().FBtnPlay->GlyphType(), shown);
        EXPECT_EQ(f().FOptionView->Caption(), caption);
        // Back from another document, the replay's button and caption show the same.
        f().SetWindow(w.get());
        f().SetWindow(play.get());
        EXPECT_EQ(f().FBtnPlay->GlyphType(), shown);
        EXPECT_EQ(f().FOptionView->Caption(), caption);
        f().SetWindow(w.get());
    }
}

// A first start's profile has no history size stored: the history keeps its own five, and a
// replay lists its events there. With the size set to none it lists nothing.
TEST_F(ToolFormEventPlay, AReplayListsItsEventsBeforeTheHistorySizeWasStored)
{
    const QString path = colourChanges(3);
    ScopedFixedClock clock(1000);
    prof().eventWait = 0;
    for (const int32_t stored : {-1, 0}) {
        SCOPED_TRACE(stored);
        prof().EventCapacity = stored;
        f().FLstEvent->SetCapacity(eventCapacityOf(stored));
        f().FLstEvent->Clear();
        auto play = TDrawWindow::Create();
        ASSERT_TRUE(play && play->openQES(path));
        f().SetWindow(play.get());
        for (int step = 0; step < 3; ++step)
            play->playEventQES();
        if (stored < 0)
            EXPECT_GT(f().FLstEvent->GetItemCount(), 0);
        else
            EXPECT_EQ(f().FLstEvent->GetItemCount(), 0);
        f().SetWindow(w.get());
    }
}

// Two replays, one paused: going from one to the other, the button shows each one's state.
TEST_F(ToolFormEventPlay, ThePlayButtonFollowsTheReplayOfEachWindow)
{
    const QString path = colourChanges(2);
    auto paused = TDrawWindow::Create(), playing = TDrawWindow::Create();
    ASSERT_TRUE(paused && paused->openQES(path));
    ASSERT_TRUE(playing && playing->openQES(path));
    f().SetWindow(paused.get());
    paused->pauseEventPlay(true);
    ASSERT_EQ(f().FBtnPlay->GlyphType(), TqZGlyphType::qgPlay);
    f().SetWindow(playing.get());
    EXPECT_EQ(f().FBtnPlay->GlyphType(), TqZGlyphType::qgPause);
    f().SetWindow(paused.get());
    EXPECT_EQ(f().FBtnPlay->GlyphType(), TqZGlyphType::qgPlay);
    f().SetWindow(w.get());
}

TEST_F(ToolFormEventPlay, TheLogMenuClearsAndSetsTheCapacity)
{
    // The count item offers the dialog; without one it is off.
    emit f().PopLog->aboutToShow();
    EXPECT_TRUE(f().MenuLogCount->isEnabled());
    f().FLogCountDialog = nullptr;
    emit f().PopLog->aboutToShow();
    EXPECT_FALSE(f().MenuLogCount->isEnabled());
    f().appendEventList(TEventCode(1));
    emit f().PopLog->aboutToShow();
    EXPECT_TRUE(f().MenuLogClear->isEnabled());
    f().MenuLogClear->trigger();
    EXPECT_EQ(f().FLstEvent->GetItemCount(), 0);
    emit f().PopLog->aboutToShow();
    EXPECT_FALSE(f().MenuLogClear->isEnabled());

    struct Case
    {
        std::optional<int32_t> answer;
        int32_t capacity;
    };
    f().FLstEvent->SetCapacity(10);
    prof().EventCapacity = 10;
    for (const Case &c : {Case{30, 30}, Case{std::nullopt, 30}, Case{80, 50}, Case{0, 0}}) {
        int32_t proposed = -1;
        f().FLogCountDialog = [&](int32_t &n) {
            proposed = n;
            if (c.answer)
                n = *c.answer;
            return c.answer.has_value();
        };
        const int32_t before = f().FLstEvent->Capacity();
        emit f().PopLog->aboutToShow();
        f().MenuLogCount->trigger();
        EXPECT_EQ(proposed, before);
        EXPECT_EQ(f().FLstEvent->Capacity(), c.capacity);
        EXPECT_EQ(prof().EventCapacity, c.capacity);
    }
}
