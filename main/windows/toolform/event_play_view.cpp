// The tool window while the bound document replays: the option view turns into a replay panel
// showing the replayed brush read-only with the replay's colours, play/pause, step and stop and
// a progress bar; only the grabber and zoom tools stay usable. Also the event view's history
// list and its menu.
#include "windows/toolform/tool_form.h"

#include "core/profile/app_profile.h"
#include "document/paper/paper.h"
#include "document/paper/paper_host.h"
#include "paint/brush/paint_param.h"
#include "paint/stroke/stroke.h"
#include "ui/colour/colour_cells.h"
#include "ui/colour/colour_model.h"
#include "ui/controls/airmap_controls.h"
#include "ui/controls/item_picker.h"
#include "ui/controls/mode_drop_downs.h"
#include "ui/controls/nib_shape_editor.h"
#include "ui/controls/pressure_gamma.h"
#include "ui/fields/label_fields.h"
#include "ui/fields/num_mngr.h"
#include "ui/fields/popup_sliders.h"
#include "ui/forms/progress.h"
#include "ui/graphics/glyph_manager.h"
#include "ui/fields/edit_boxes.h"
#include "ui/lists/event_list_view.h"
#include "ui/lists/gradient_list_view.h"
#include "ui/lists/pen_method_list_view.h"
#include "windows/dock/dock_view.h"
#include "windows/docwin/draw_window.h"
#include "windows/toolform/event_play_model.h"
#include "windows/toolform/size_count_dialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QMenu>

namespace {

using G = TqZGlyphType;

// Takes a width and a height. A TGraphicControl keeps bounds of its own, so it is moved through
// SetBounds; every other widget gets plain Qt geometry. Unlike showIf, it needs a widget that is
// not null.
void place(QWidget *w, int l, int t, int width, int height)
{
    if (auto *g = dynamic_cast<TGraphicControl *>(w))
        g->SetBounds(l, t, width, height);
    else
        w->setGeometry(l, t, width, height);
}

// A null widget is skipped, so lists of controls can be passed without asking first which of them
// were made.
void showIf(QWidget *w, bool on)
{
    if (w)
        w->setVisible(on);
}

// The 32-bit colour goes in as it is, alpha byte included; the conversion works on that raw value.
TColorPickerValue pickerValueOf(uint32_t bgra)
{
    TColor32 c{};
    c.bgra = bgra;
    TColorPickerValue v;
    color32ToColorPickerValue(c, v);
    return v;
}

} // namespace

// Builds everything the replay needs once, hidden, and hooks it to the handlers below; SetPlayMode
// later shows and hides it. FOptionView and FViews[vwEvent] must exist before the call, as they
// are the parents here and are used at once.
void TToolForm::createEventPlayControls()
{
    // The log count is asked in its own dialog; tests put an answer of their own in its place.
    FLogCountDialog = [](int32_t &count) { return showLogCountDialog(count); };
    QWidget *ov = FOptionView;
    FPlayCell = new TTwinColorCell(ov);
    FPlayCell->SetEnabled(false);
    FBtnPlayBrush = makeToggle(ov, G::qgPencil5, 324, false, QString());
    // Held down and read-only, the button is just an indicator: UpdateEventView changes its glyph
    // to the replayed brush's mode.
    FBtnPlayBrush->setDown(true);
    FBtnPlayBrush->setReadOnly(true);
    // The play button pauses and resumes the replay; read-only, as the brush button beside it,
    // it would take no click at all.
    FBtnPlay = makeToggle(ov, G::qgPlay, 0, false, QStringLiteral("再生|一時停止/再開"));
    FBtnStop = makeToggle(ov, G::qgStop, 0, false, QStringLiteral("停止|再生を中止"));
    FBtnStep = makeToggle(ov, G::qgStep, 0, false, QStringLiteral("ステップ|1ステップ再生"));
    // One handler serves the three buttons and tells them apart by the sender pointer.
    for (TqZGlyphButton *b : {FBtnPlay, FBtnStop, FBtnStep})
        b->OnClick = [this](QObject *s) { FBtnEventClick(s); };
    FPlayProgress = new TGraphicProgressBar(ov);
    FPlayProgress->OnClick = [this](QObject *) { PlayProgressClick(); };
    // These six stay hidden until SetPlayMode(true) shows them; a control added to the replay
    // panel belongs in both lists.
    for (QWidget *w : {static_cast<QWidget *>(FPlayCell), static_cast<QWidget *>(FBtnPlayBrush),
                       static_cast<QWidget *>(FBtnPlay), static_cast<QWidget *>(FBtnStop),
                       static_cast<QWidget *>(FBtnStep), static_cast<QWidget *>(FPlayProgress)})
        w->hide();

    PopEvent = new QMenu(this);
    MenuEventPause = PopEvent->addAction(QStringLiteral("一時停止(&P)"));
    MenuEventPause->setCheckable(true);
    MenuEventStep = PopEvent->addAction(QStringLiteral("ステップ実行(&S)"));
    QMenu *speed = PopEvent->addMenu(QStringLiteral("再生速度(&E)"));
    // The index in MenuEventWait is the item number that eventWaitItem and eventWaitOfItem work
    // with, so the items must be added in the order of the waits.
    MenuEventWait[0] = speed->addAction(QStringLiteral("ウェイトなし(&N)"));
    // Every element of the array gets an action, so later loops need no null test; those from
    // kEventWaitItems on are merely hidden. With kEventWaitItems at 6, the items captioned 1 to 5
    // show.
    for (size_t i = 1; i < MenuEventWait.size(); ++i)
    {
        MenuEventWait[i] = speed->addAction(QStringLiteral("&%1").arg(i));
        // Only five speeds are offered.
        MenuEventWait[i]->setVisible(int(i) < kEventWaitItems);
    }
    for (QAction *a : MenuEventWait)
        a->setCheckable(true);
    MenuEventStop = PopEvent->addAction(QStringLiteral("再生中止(&D)"));
    // Pausing, stopping and the profile's wait can change between two openings, so the marks and
    // enabled states are worked out each time the menu opens.
    connect(PopEvent, &QMenu::aboutToShow, this, [this] { PopEventPopup(); });
    // Qt flips a checkable action's mark before it sends triggered. The handler therefore ignores
    // the mark and asks the window; PopEventPopup puts the mark right at the next opening.
    for (QAction *a : {MenuEventPause, MenuEventStep, MenuEventStop})
        connect(a, &QAction::triggered, this, [this, a] { MenuEventClick(a); });
    for (QAction *a : MenuEventWait)
        connect(a, &QAction::triggered, this, [this, a] { MenuEventClick(a); });

    FLstEvent = new TEventListView(FViews[vwEvent]);
    FLstEvent->SetEnabled(false);
    FLstEvent->SetCanAppend(true);
    FViews[vwEvent]->resize(224, 120); // the list fills it (finishDockViews)
    PopLog = new QMenu(this);
    MenuLogClear = PopLog->addAction(QStringLiteral("ログを消去(&D)"));
    MenuLogCount = PopLog->addAction(QStringLiteral("ログの表示数(&C)..."));
    connect(PopLog, &QMenu::aboutToShow, this, [this] { PopLogPopup(); });
    for (QAction *a : {MenuLogClear, MenuLogCount})
        connect(a, &QAction::triggered, this, [this, a] { MenuLogClick(a); });
    // The menu hangs on the view and not on the list, which is disabled above.
    FViews[vwEvent]->SetPopupMenu(PopLog);
}

// Switches the tool window into and out of the replay: it swaps the current tool, locks the
// controls that both panels share, then lays out the panel that is now due.
void TToolForm::SetPlayMode(bool sw)
{
    // The swap below must run once per change. A second call with true would store the replay's
    // grabber over the editing tool in slot 0, and leaving the replay would no longer bring that
    // tool back.
    if (sw == FIsPlay)
        return;
    // A replay starting ends an opacity edit first: its previews must not be left unrecorded.
    if (sw)
        cancelLayerDensityEdit();
    // Set before the panel is filled, because UpdateEventView returns at once while this is false.
    FIsPlay = sw;
    // Slot 0 keeps the editing tool, slot 1 the replay tool. Starting a replay stores the current
    // tool in slot 0 and selects slot 1; ending it stores the current tool in slot 1 and selects
    // slot 0.
    FState.FLastPlayTool[size_t(!sw)] = FState.FLastTool[size_t(TStylusSwitch::ssNib)];
    // Slot 1 may hold a tool that the loop below disables, so anything but the grabber and zoom
    // becomes the grabber before it is selected.
    if (sw && FState.FLastPlayTool[1] != TToolKind::tkGrabber &&
        FState.FLastPlayTool[1] != TToolKind::tkZoom)
        FState.FLastPlayTool[1] = TToolKind::tkGrabber;
    // Rests on the order of TToolKind: each kind numbered below tkGrabber is locked during a
    // replay, so the place of a new kind in the enum decides whether it stays usable.
    for (int k = 0; k < int(TToolKind::tkGrabber); ++k)
        FToolButtons[size_t(k)]->SetEnabled(!sw);
    // The enabled states are already set here, so on leaving a replay the editing tool comes back
    // to a button that works again.
    selectToolKind(FState.FLastPlayTool[size_t(sw)], false);

    for (QWidget *w : {static_cast<QWidget *>(FPlayCell), static_cast<QWidget *>(FBtnPlayBrush),
                       static_cast<QWidget *>(FBtnStop), static_cast<QWidget *>(FBtnStep),
                       static_cast<QWidget *>(FBtnPlay), static_cast<QWidget *>(FPlayProgress),
                       static_cast<QWidget *>(FBtnUseGrad), static_cast<QWidget *>(FBtnUseTone)})
        showIf(w, sw);
    // The replay panel borrows the editing panel's own labels and fields to show the brush.
    // Read-only keeps them visible while the user cannot change them; the same calls with false
    // unlock them afterwards.
    for (TqZGlyphLabel *l : {FLblOptDens, FLblBrushSpace, FLblBrushEfct[0], FLblBrushEfct[1],
                             FLblBrushEfct[2], FLblNibRadius, FLblNibMinRad, FLblLyrDens})
        l->setReadOnly(sw);
    FAspRot->setReadOnly(sw);
    FDrpAirMap->setReadOnly(sw);
    FPrsGam->setReadOnly(sw);
    for (TqZGlyphButton *b : {FBtnPresDens, FBtnPresSize, FBtnToolAA, FBtnUseGrad, FBtnUseTone,
                              FBtnPrtLyrA})
        b->setReadOnly(sw);
    // The layer's mode and density are locked as well, although placeReplayPanel neither moves nor
    // hides them.
    FDrpLyrMode->setReadOnly(sw);
    for (TNumLabelEditPopup *f : {EdtLyrDens, EdtOptDens, EdtBrushSpace, EdtBrushEfct[0],
                                  EdtBrushEfct[1], EdtBrushEfct[2], EdtNibRadius, EdtNibShpScl,
                                  EdtNibMinRad})
        f->setReadOnly(sw);

    // The order matters: placeReplayPanel clears away the editing controls and brings up the
    // common ones, then UpdateEventView shows or hides each control by what the brush has.
    if (sw)
    {
        showReplayButtons();
        placeReplayPanel();
        UpdateEventView();
    }
    else
        // Always laid out again: a grabber kept through the replay would keep the panel.
        UpdateOptionView(true);
}

// Without a window both play and step are disabled. Stop is enabled for every kind of replay;
// FBtnEventClick still drops the click when nothing is playing.
void TToolForm::showReplayButtons()
{
    // Only replays of event files can pause (and so step).
    const bool qes = FWindow && FWindow->eventType == eEventType::evtQES;
    FBtnPlay->SetEnabled(qes);
    FBtnStep->SetEnabled(qes);
    FBtnStop->SetEnabled(true);
    // The button shows what a click does: only a paused replay's plays.
    setPlayGlyph(FWindow && FWindow->isEventPlayPaused() ? ePlayGlyph::qgPlay
                                                         : ePlayGlyph::qgPause);
}

// Controls at the right edge are measured from W and follow the panel's width, the rest have fixed
// places. With W = 200, EdtOptDens runs from 131 to 168 and its unit from 170 to 184.
void TToolForm::placeReplayPanel()
{
    const int W = FOptionView->width();
    place(EdtOptDens, W - 69, 1, 37, 16);
    place(FLblDensUnit, W - 30, 1, 14, 16);
    place(FLblOptDens, W - 87, 1, 16, 16);
    place(FBtnToolAA, W - 18, 54, 18, 16);
    place(FPlayCell, 2, 2, 36, 36);
    place(FBtnPlayBrush, 42, 2, 20, 18);
    place(FBtnUseGrad, 42, 22, 18, 16);
    place(FBtnUseTone, 62, 22, 18, 16);
    place(FBtnPresDens, W - 18, 18, 18, 16);
    place(FBtnPresSize, W - 18, 36, 18, 16);
    place(FAspRot, 2, 42, 64, 64);
    place(FDrpAirMap, 70, 42, 34, 20);
    place(FPrsGam, 144, 22, 40, 40);
    placeNibAndBrushRows(66, 108);
    place(FBtnPlay, 2, 126, 18, 16);
    place(FBtnStep, 22, 126, 18, 16);
    place(FBtnStop, 42, 126, 18, 16);
    // The width is W less 66, so the bar starts at 64 and ends 2 pixels short of the right edge.
    place(FPlayProgress, 64, 127, W - 66, 14);

    // The editing panel's own controls go; the brush's come up in UpdateEventView.
    for (QWidget *w :
         {static_cast<QWidget *>(FDrpPenMtd), static_cast<QWidget *>(FDrpSubMode),
          static_cast<QWidget *>(FDrpGrad), static_cast<QWidget *>(FLblGradRep),
          static_cast<QWidget *>(EdtGradRep), static_cast<QWidget *>(FBtnGradInf),
          static_cast<QWidget *>(FBtnGradLine), static_cast<QWidget *>(FBtnGradRad),
          static_cast<QWidget *>(FBtnGradCir), static_cast<QWidget *>(FBtnGradRet),
          static_cast<QWidget *>(FBtnGradRemind), static_cast<QWidget *>(EdtSeedRange),
          static_cast<QWidget *>(ChkSeedUseAll), FLblSeedRange,
          static_cast<QWidget *>(FBtnToolSave), static_cast<QWidget *>(FBtnToolNew),
          static_cast<QWidget *>(FBtnToolDel), static_cast<QWidget *>(EdtToolName),
          static_cast<QWidget *>(BtnMoveOK), static_cast<QWidget *>(CheckCenter),
          static_cast<QWidget *>(CheckAspectRock), static_cast<QWidget *>(BtnTransformApply),
          static_cast<QWidget *>(BtnTransformCancel)})
        showIf(w, false);
    for (QWidget *w : FTransformRows)
        showIf(w, false);
    // children() lists every kind of QObject, hence the cast. Hiding the direct children is
    // enough, as Qt hides whatever lies inside them too.
    if (FQZ5OptionView)
        for (QObject *o : FQZ5OptionView->children())
            if (auto *w = qobject_cast<QWidget *>(o))
                w->hide();
    // Shown whatever the brush is; UpdateEventView takes FPrsGam away again when the brush has no
    // pressure curve.
    for (QWidget *w : {static_cast<QWidget *>(FAspRot), static_cast<QWidget *>(FDrpAirMap),
                       static_cast<QWidget *>(FPrsGam)})
        showIf(w, true);
    // A paused replay met again (back from another document) says so, as its pause did.
    const bool paused = FWindow && FWindow->isEventPlayPaused();
    FOptionView->setCaption(QStringLiteral("%1 - %2").arg(
        QStringLiteral("イベント"), paused ? QStringLiteral("一時停止") : QStringLiteral("再生")));
    FOptionView->SetPopupMenu(PopEvent);
}

// Sets which controls show for the brush in FPlayParam, then has UpdateEventParam write their
// values. It runs when a replay starts and after each brush that SetPlayStroke or SetPlayPenMtd
// reads.
void TToolForm::UpdateEventView()
{
    // Outside a replay these controls belong to the editing tool. A brush read meanwhile stays in
    // FPlayParam and shows at the next SetPlayMode(true).
    if (!FIsPlay)
        return;
    const SEventPanel s = eventPanelOf(*FPlayParam);
    FAspRot->setSupportAspect(s.aspect);
    FAspRot->setSupportDrop(false);
    FDrpAirMap->setAirMapType(s.airMaps);
    for (QWidget *w : {static_cast<QWidget *>(FLblOptDens), static_cast<QWidget *>(EdtOptDens),
                       FLblDensUnit})
        showIf(w, s.density);
    showIf(FLblBrushSpace, s.space);
    showIf(EdtBrushSpace, s.space);
    // One glyph, chosen by the paint mode, serves the brush button and the three effect labels.
    const TqZGlyphType glyph = paintModeToGlyphType(s.mode);
    FBtnPlayBrush->setGlyphType(glyph);
    for (size_t i = 0; i < 3; ++i)
    {
        showIf(FLblBrushEfct[i], s.effect[i]);
        showIf(EdtBrushEfct[i], s.effect[i]);
        FLblBrushEfct[i]->setGlyphType(glyph);
    }
    showIf(FPrsGam, s.pressureCurve);
    showIf(FBtnPresDens, s.presDensity);
    showIf(FBtnPresSize, s.presSize);
    showIf(EdtNibShpScl, s.shapeScaleField);
    showIf(EdtNibRadius, s.radiusField);
    // The scale field and the radius field share one label and one unit, which are hidden just
    // when the brush has neither field.
    showIf(FLblNibRadius, s.shapeScaleField || s.radiusField);
    showIf(FLblRadiusUnit, s.shapeScaleField || s.radiusField);
    // qobject_cast gives null for a null pointer as well as for another type, so the text is set
    // on a real QLabel or not at all.
    if (auto *unit = qobject_cast<QLabel *>(FLblRadiusUnit))
        unit->setText(s.shapeScaleField ? QStringLiteral("%") : QStringLiteral("px"));
    showIf(FLblNibMinRad, s.minRadius);
    showIf(EdtNibMinRad, s.minRadius);
    FDrpAirMap->SetEnabled(s.airMapEnabled);
    showIf(FBtnToolAA, s.antiAlias);
    UpdateEventParam();
}

// Writes the numbers and pressed states of the replayed brush into the controls, without touching
// which of them are visible.
void TToolForm::UpdateEventParam()
{
    // The writes must not reach the working brush: its change handlers see the guard.
    CPaletteGuard guard(FState.FPalStat, TPaletteState::psOptionUpdate);
    const TPaintParam &p = *FPlayParam;
    const SEventPanel s = eventPanelOf(p);
    // A brush without air maps or smooth edge leaves the drop-down's last choice standing; flat
    // and add are written in either case.
    if (s.airMaps != TPaintAirMapType::pamtNo || p.supports(TPaintParamType::ppSmoothEdge))
        FDrpAirMap->setAirMap(s.airMap);
    FDrpAirMap->setFlat(s.flat);
    FDrpAirMap->setAdd(s.add);
    NumToolDens->SetNumber(nullptr, s.density100);
    // The size is a percentage for a shape image and a radius otherwise, so it goes to one of the
    // two models and the other keeps its last number.
    if (p.UseShapeImage())
        NumNibShpScl->SetNumber(nullptr, s.size);
    else
        NumNibRadius->SetNumber(nullptr, s.size);
    // The shape's scale is held as a factor and handed over in percent: 0.5 becomes 50.
    FAspRot->SetShapeImage(p.UseShapeImage(), p.ShapeImageSize(), p.ShapeImageScale() * 100.0f);
    FAspRot->SetParams(p.Radius(), s.minRadius100, s.aspect100, s.rotation, s.flat, s.add,
                       s.antiAliasDown);
    NumNibMinRad->SetNumber(nullptr, s.minRadius100);
    NumBrushSpace->SetNumber(nullptr, s.space100);
    for (size_t i = 0; i < 3; ++i)
        NumBrushEfct[i]->SetNumber(nullptr, s.effects[i]);
    FPrsGam->setGamma(s.prsGamma);
    FBtnPresDens->setDown(s.prsDensityDown);
    FBtnPresSize->setDown(s.prsRadiusDown);
    FBtnToolAA->setDown(s.antiAliasDown);
}

// The replay has a cell of its own, so its colours never pass through FToolCell and the user's two
// colours stay as they were.
void TToolForm::SetPlayColor(uint32_t fore, uint32_t back)
{
    FPlayCell->setForegroundColor(pickerValueOf(fore));
    FPlayCell->setBackgroundColor(pickerValueOf(back));
}

// Shows the brush of a stroke being replayed. With no paper, or at a paint level other than the
// two named here, the panel keeps the brush it last showed.
void TToolForm::SetPlayStroke(const TStroke &stroke)
{
    const TPaper *paper = FWindow ? FWindow->paper.get() : nullptr;
    if (!paper || (paper->actPaintLevel != ePaintLevel::PAINT_LEVEL_qZ1 &&
                   paper->actPaintLevel != ePaintLevel::PAINT_LEVEL_qZ2))
        return;
    // Read fills FPlayParam from the stroke. When it reports failure, neither the glyphs nor the
    // controls are updated.
    if (!FPlayParam->Read(stroke))
        return;
    FBtnUseGrad->setGlyphType(stroke.m_bUseGradation ? G::qgGradUse : G::qgGradUnUse);
    FBtnUseTone->setGlyphType(stroke.m_bUseTone ? G::qgToneUse : G::qgToneUnUse);
    UpdateEventView();
}

// The same update as SetPlayStroke for a brush that arrives as separate parts instead of a stroke;
// it does not ask for the paper or its paint level.
void TToolForm::SetPlayPenMtd(const SPlayPenMtd &v)
{
    if (!FPlayParam->Read(&v.gradeMap, v.shape, v.renderAttr, v.strokeParam))
        return;
    FBtnUseGrad->setGlyphType(v.useGrad ? G::qgGradUse : G::qgGradUnUse);
    FBtnUseTone->setGlyphType(v.useTone ? G::qgToneUse : G::qgToneUnUse);
    UpdateEventView();
}

void TToolForm::SetPlayProgress(uint32_t pos, uint32_t cnt, uint32_t start)
{
    FPlayProgress->SetPositions(int32_t(pos), int32_t(cnt), start);
}

void TToolForm::appendEventList(TEventCode code)
{
    FLstEvent->AppendItem(code);
}

void TToolForm::setPlayGlyph(ePlayGlyph glyph)
{
    FBtnPlay->setGlyphType(glyph == ePlayGlyph::qgPause ? G::qgPause : G::qgPlay);
}

// Acts only while the window is replaying. Pause goes straight to the window, while stop just
// raises m_eventStop and leaves the ending to the code that runs the replay.
void TToolForm::FBtnEventClick(QObject *Sender)
{
    if (!FWindow || !FWindow->m_eventPlaying)
        return;
    if (Sender == FBtnPlay)
        FWindow->pauseEventPlay(!FWindow->isEventPlayPaused());
    else if (Sender == FBtnStop)
        FWindow->m_eventStop = true;
    else if (Sender == FBtnStep)
    {
        // The replay is resumed for this one call and paused straight after, so a step ends paused
        // even when it was pressed during a running replay.
        FWindow->pauseEventPlay(false);
        FWindow->playEventQES(true);
        FWindow->pauseEventPlay(true);
    }
}

void TToolForm::PlayProgressClick()
{
    FPlayProgress->setTextType(nextProgressText(FPlayProgress->TextType()));
}

// Pausing needs a replay that supports it, whereas step and stop need only a running one.
void TToolForm::PopEventPopup()
{
    const bool playing = FWindow && FWindow->m_eventPlaying;
    MenuEventPause->setEnabled(playing && FWindow->supportEventPlayPause());
    MenuEventPause->setChecked(playing && FWindow->isEventPlayPaused());
    MenuEventStep->setEnabled(playing);
    MenuEventStop->setEnabled(playing);
    // Without a profile the wait counts as 0, which checks the first item. A stored wait need not
    // be one the menu sets: 10 falls in 9-16 and checks item 4.
    const int checked = eventWaitItem(gAppProfile ? gAppProfile->eventWait : 0);
    // The speeds stay enabled with no replay running, since they change the profile and not the
    // window.
    for (size_t i = 0; i < MenuEventWait.size(); ++i)
    {
        MenuEventWait[i]->setEnabled(true);
        MenuEventWait[i]->setChecked(int(i) == checked);
    }
}

void TToolForm::MenuEventClick(QAction *item)
{
    if (item == MenuEventPause)
    {
        // Asked again although PopEventPopup has set the enabled state, because the replay may
        // have ended while the menu was open.
        if (FWindow && FWindow->m_eventPlaying && FWindow->supportEventPlayPause())
            FWindow->pauseEventPlay(!FWindow->isEventPlayPaused());
        return;
    }
    if (item == MenuEventStep)
    {
        // The menu's step goes to the main form's action and not through FBtnEventClick, so a
        // change to the button's step does not reach it.
        mainForm().executeAction(QStringLiteral("ActEventStep"));
        return;
    }
    if (item == MenuEventStop)
    {
        if (FWindow && FWindow->m_eventPlaying)
            FWindow->m_eventStop = true;
        return;
    }
    for (size_t i = 0; i < MenuEventWait.size(); ++i)
        if (item == MenuEventWait[i] && gAppProfile)
        {
            // Item 3, for instance, stores 8, and eventWaitItem(8) checks item 3 again. An item
            // that sets nothing gives -1 and leaves the profile's wait alone.
            const int32_t wait = eventWaitOfItem(int(i));
            if (wait >= 0)
                gAppProfile->eventWait = wait;
        }
}

void TToolForm::PopLogPopup()
{
    MenuLogClear->setEnabled(FLstEvent->GetItemCount() > 0);
    // The dialog comes from the shell; without one the item cannot offer it.
    MenuLogCount->setEnabled(bool(FLogCountDialog));
}

void TToolForm::MenuLogClick(QAction *item)
{
    if (item == MenuLogClear)
    {
        FLstEvent->Clear();
        return;
    }
    if (item != MenuLogCount || !FLogCountDialog)
        return;
    // The count goes in as the current capacity and comes back as the answer; a false result
    // leaves both the list and the profile unchanged.
    int32_t count = FLstEvent->Capacity();
    if (!FLogCountDialog(count))
        return;
    FLstEvent->SetCapacity(count);
    // The capacity is read back from the list, so the profile keeps what the list really holds and
    // not the number typed.
    if (gAppProfile)
        gAppProfile->EventCapacity = FLstEvent->Capacity();
}
