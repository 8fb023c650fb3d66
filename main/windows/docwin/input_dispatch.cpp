// TDrawWindow: the mouse and key entry points, the press state, the handler tables, temporary
// tools and the forced end of a running operation.
#include "windows/docwin/input_dispatch.h"

#include "core/profile/app_profile.h"
#include "core/profile/tool_kinds.h"
#include "document/paper/paper.h"
#include "document/selection/selection_ops.h"
#include "document/transform/select_transform.h"
#include "document/view/view_geometry.h"
#include "platform/desktop/keys.h"
#include "windows/docwin/draw_window.h"
#include "windows/docwin/figure_input.h"
#include "windows/shell_host.h"

#include <cmath>

namespace {

using Bit = BDrawStateBit;

// In the data word of a Windows key message, bit 30 is set when the key was already down before
// the message, which marks auto-repeat.
constexpr uint32_t kRepeatBit = 1u << 30;

// The program's own rows. Groups 5 to 9 get their handlers with the tools that own them; until
// then they do nothing, and their forced end is the default one.
constexpr SEventProcs kNullProcs = {
    nullMouseProc, nullMouseProc, nullMouseProc, nullMouseProc, nullMouseProc,
    nullMouseProc, nullMouseProc, nullMouseProc, nullMouseProc, nullKeyProc,
    nullShowProc,  nullExecProc,  defaultForceEnd,
};

// The initializer goes by position: three left-button entries, the left double click, four
// right-button entries, then move, key, show, exec and forced end. A handler put in the wrong slot
// still compiles when its signature fits.
constexpr SEventProcs kFreehandProcs = {
    freehandLDown, freehandLHold, freehandLUp,    resetNavigatorScale, nullMouseProc,
    nullMouseProc, nullMouseProc, nullMouseProc,  trackMouseMove,      nullKeyProc,
    nullShowProc,  nullExecProc,  defaultForceEnd,
};

// Tools (tools.cpp): the rows of groups 1 to 4, and the right button's colour pick of the
// groups that take it
constexpr SEventProcs withRightPick(SEventProcs p)
{
    // The row arrives by value, so the source row stays as it was and only the right press
    // differs. The right hold and release keep what the row already had.
    p.onRDown = TDrawWindow::rightButtonPick;
    return p;
}

constexpr SEventProcs zoomProcs()
{
    SEventProcs p = kNullProcs;
    // Both buttons share one press handler, and hold and release stay empty, so a zoom is decided
    // entirely on the press.
    p.onLDown = p.onRDown = TDrawWindow::zoomLDown;
    p.onLDblClk = resetNavigatorScale;
    p.onMouseMove = trackMouseMove;
    return p;
}

constexpr SEventProcs pickerProcs()
{
    SEventProcs p = kNullProcs;
    p.onLDown = p.onRDown = TDrawWindow::pickerDown;
    p.onLDblClk = resetNavigatorScale;
    p.onMouseMove = TDrawWindow::pickerMove;
    return p;
}

constexpr SEventProcs grabberProcs()
{
    SEventProcs p = kNullProcs;
    p.onLDown = p.onRDown = TDrawWindow::grabberDown;
    // Both buttons are wired for the whole press, hold and release cycle, so a right drag works
    // exactly as a left one.
    p.onLHold = p.onRHold = TDrawWindow::grabberHold;
    p.onLUp = p.onRUp = TDrawWindow::grabberUp;
    p.onLDblClk = resetNavigatorScale;
    p.onMouseMove = trackMouseMove;
    p.onKeyDown = TDrawWindow::grabberKeyDown;
    return p;
}

constexpr SEventProcs seedProcs()
{
    SEventProcs p = withRightPick(kNullProcs);
    p.onLDown = TDrawWindow::seedFillDown;
    p.onLDblClk = resetNavigatorScale;
    p.onMouseMove = TDrawWindow::seedMouseMove;
    return p;
}

// A group with no tool yet: navigator reset on double click, pointer tracking where the group's
// tools track the pointer (1, 3, 9), and the default forced end.
constexpr SEventProcs pendingGroup(bool tracks, bool resetsNavigator)
{
    // Starting from the null row leaves no entry unset, whichever of the two flags is given.
    SEventProcs p = kNullProcs;
    if (tracks)
        p.onMouseMove = trackMouseMove;
    if (resetsNavigator)
        p.onLDblClk = resetNavigatorScale;
    return p;
}

// Text tool (text_tool.cpp)
constexpr SEventProcs textProcs()
{
    SEventProcs p = withRightPick(pendingGroup(true, true));
    p.onLDown = TDrawWindow::textToolDown;
    return p;
}

// Move tool (move_tool.cpp)
constexpr SEventProcs kMoveToolProcs = {
    TDrawWindow::moveToolDown,      TDrawWindow::moveToolHold,    TDrawWindow::moveToolUp,
    resetNavigatorScale,            TDrawWindow::moveToolRDown,   nullMouseProc,
    nullMouseProc,                  nullMouseProc,                TDrawWindow::moveToolMouseMove,
    TDrawWindow::moveToolKeyDown,   TDrawWindow::moveToolShow,    nullExecProc,
    TDrawWindow::moveToolForceEnd,
};

// The position in this array is the group number that eventProcTable() looks up, so rows can't be
// reordered without renumbering the groups. The right-button pick belongs to groups 0, 4 and 9.
constexpr std::array<SEventProcs, kEventProcGroups> kProgramTables = {{
    withRightPick(kFreehandProcs),
    zoomProcs(),                // 1 zoom
    pickerProcs(),              // 2 colour pick
    grabberProcs(),             // 3 grabber, pen size
    seedProcs(),                // 4 seed fill, magic wand
    kMoveToolProcs,             // 5 moves, transforms, gradient, trim
    kFigureProcs, // 6 figures (figure_input.cpp)
    kFillProcs,   // 7 figure fills (fill_select_shapes.cpp)
    kSelectProcs, // 8 selection shapes (fill_select_shapes.cpp)
    textProcs(),  // 9 text (text_tool.cpp)
}};

int currentGroup()
{
    // The tool form is asked at each call, so the answer follows a tool change made a moment
    // before, such as the one in hookTool().
    return toolSubKindGroup(mainForm().toolForm().FToolSubMode());
}

bool isRepeat(uint32_t data)
{
    return (data & kRepeatBit) != 0;
}

} // namespace

void nullMouseProc(TDrawWindow &, TShiftState, const sPos *) {}
void nullKeyProc(TDrawWindow &, uint32_t, uint32_t) {}
void nullShowProc(TDrawWindow &, TMTC &) {}
bool nullExecProc(TDrawWindow &, const sPos &, const sPos &)
{
    return false;
}

std::array<SEventProcs, kEventProcGroups> &eventProcTables()
{
    // This is a modifiable copy of the constant rows, shared by all document windows and built on
    // first use. Windows keep pointers to its elements in eventProcs, so the array must stay where
    // it is.
    static std::array<SEventProcs, kEventProcGroups> t = kProgramTables;
    return t;
}

SEventProcs &eventProcTable(int group)
{
    // A group outside the table throws std::out_of_range; a negative one turns into a huge size_t
    // and is caught as well. updateEventProcs() tests the range before it calls here.
    return eventProcTables().at(size_t(group));
}

void resetEventProcTables()
{
    // Assigning in place keeps the element addresses, so an eventProcs pointer taken earlier stays
    // valid and sees the restored handlers.
    eventProcTables() = kProgramTables;
}

const SEventProcs &nullEventProcs()
{
    static const SEventProcs procs = kNullProcs;
    return procs;
}

// ---------------------------------------------------------------------------------------------
// Mouse

void TDrawWindow::FormMouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y)
{
    // The position is stored before any early return, because cursorClientPos() falls back on it
    // even after a press that was ignored.
    cursorPos = {X, Y};
    // The main timer stays off for the whole press; FormMouseUp() turns it on again.
    mainForm().setMainTimerEnabled(false);
    if (drawState.has(Bit::stIgnore))
        return;
    sPos pos{X, Y};
    const bool dbl = Shift.has(TShiftState::ssDouble);
    if (!dbl) {
        // A second button pressed during a left or right press is ignored, so one operation never
        // has two owners.
        if (drawState.has(Bit::stLBtn) || drawState.has(Bit::stRBtn))
            return;
        if (drawState.has(Bit::stMBtn)) {
            // The middle release was lost: end that press and give its borrowed tool back, so
            // that it does not stay installed for good.
            drawState.clear(Bit::stMBtn);
            // The left flag is known to be clear here, so no release handler runs. What this call
            // does is end the auto scroll and clear the ignore, multi-select and glyph bits; the
            // borrowed tool is given back by the next call. The new press then carries on as
            // usual.
            abortLeftOrRight(true, nullptr);
            unhookTool(false);
            beepRefused();
        }
    }
    // During a multi-step selection firstPos must keep the point of the first press. This is read
    // after the lost middle press is cleaned up, since that clears stMultiSelect.
    const bool fresh = !drawState.has(Bit::stMultiSelect);
    switch (Button) {
    case TMouseButton::mbLeft:
        // A double click with Ctrl held counts as another ordinary press; without Ctrl it goes to
        // the double-click handler and sets no button flag.
        if (!dbl || Shift.has(TShiftState::ssCtrl)) {
            if (drawState.has(Bit::stRBtn))
                return;
            drawState.set(Bit::stLBtn);
            drawState.set(Bit::stFirst);
            drawState.clear(Bit::stDirty);
            if (fresh)
                firstPos = pos;
            // Borrowing comes before snapping and before canToolActNow(), because both judge by
            // the current tool group, which this call may change.
            hookToolByKeys(true, pos);
            // ---- figures: the press snaps to the grid
            if (snapPress(pos) && fresh)
                firstPos = pos;
            if (canToolActNow()) {
                callMouseProc(Shift, &pos, eventProcs->onLDown);
            } else {
                // The null position cancels the press: flags are cleared and a borrowed tool goes
                // back, but the release handler is not run for a press the tool never received.
                releaseButton(TMouseButton::mbLeft, Shift, nullptr);
                beepRefused();
            }
        } else if (canToolActNow()) {
            snapPress(pos); // ---- figures
            callMouseProc(Shift, &pos, eventProcs->onLDblClk);
        } else {
            beepRefused();
        }
        return;
    case TMouseButton::mbRight:
        if (dbl) {
            if (canToolActNow())
                callMouseProc(Shift, &pos, eventProcs->onRDblClk);
            else
                beepRefused();
            return;
        }
        if (drawState.has(Bit::stLBtn))
            return;
        drawState.set(Bit::stRBtn);
        drawState.set(Bit::stFirst);
        drawState.clear(Bit::stDirty);
        if (fresh)
            firstPos = pos;
        // With false, the right button borrows only from groups 1 to 3 (zoom, colour pick,
        // grabber). A selection drag, which is group 5, stays with the left button.
        hookToolByKeys(false, pos);
        if (canToolActNow()) {
            callMouseProc(Shift, &pos, eventProcs->onRDown);
        } else {
            releaseButton(TMouseButton::mbRight, Shift, nullptr);
            beepRefused();
        }
        return;
    case TMouseButton::mbMiddle:
        if (drawState.has(Bit::stMBtn))
            return;
        drawState.set(Bit::stMBtn);
        drawState.set(Bit::stFirst);
        drawState.clear(Bit::stDirty);
        if (fresh)
            firstPos = pos;
        // The middle button takes its tool from the profile setting, not from the keys held, and
        // its press is not snapped.
        hookMiddleButtonTool(gAppProfile->mouseMBtnFunc);
        // The middle button drives the borrowed tool as a left button does.
        if (canToolActNow()) {
            callMouseProc(Shift, &pos, eventProcs->onLDown);
        } else {
            releaseButton(TMouseButton::mbMiddle, Shift, nullptr);
            beepRefused();
        }
        return;
    }
}

void TDrawWindow::FormMouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y)
{
    cursorPos = {X, Y};
    mainForm().setMainTimerEnabled(true);
    sPos pos{X, Y};
    // ---- figures: the release snaps, and the lines chosen are forgotten
    if (snapDrag(pos))
        clearSnap();
    // If the press was refused or ignored, its flag is not set and no release handler runs; only
    // the auto scroll is ended.
    releaseButton(Button, Shift, &pos);
}

void TDrawWindow::FormMouseMove(TShiftState Shift, int32_t X, int32_t Y)
{
    cursorPos = {X, Y};
    if (drawState.has(Bit::stIgnore))
        return;
    sPos pos{X, Y};
    // ---- figures: the nearest lines highlighted; a drag snaps
    if (canSnapWithBrush() || canSnapWithTool()) {
        // With snapping on, a move that reports exactly the press point is dropped before it can
        // highlight a line or reach the tool.
        if (pos == firstPos)
            return;
        // The highlight needs the true pointer position, so it is drawn before snapDrag()
        // overwrites pos with the snapped one.
        drawNearGrid(pos);
        // Tools of groups 6 to 9 choose the nearest lines again on each move, while a brush keeps
        // the lines chosen at the press. The brush also gets pos back in canvas coordinates, the
        // others in view coordinates.
        if (drawState.has(Bit::stLBtn))
            snapDrag(pos);
    }
    if (drawState.has(Bit::stRBtn)) {
        callMouseProc(Shift, &pos, eventProcs->onRHold);
    } else if (drawState.has(Bit::stLBtn)) {
        callMouseProc(Shift, &pos, eventProcs->onLHold);
    } else if (Shift.has(TShiftState::ssMiddle)) {
        // Only a borrowed tool follows the middle button.
        if (drawState.has(Bit::stMBtn) && drawState.has(Bit::stHookSysMode))
            callMouseProc(Shift, &pos, eventProcs->onLHold);
    } else if (!Shift.has(TShiftState::ssDouble)) {
        // Plain tracking happens only when no button press is in progress, so a tool's move
        // handler need not test for a drag.
        callMouseProc(Shift, &pos, eventProcs->onMouseMove);
    }
}

// Ends one button's press. A position means a real release and runs the release handler; null
// means a cancel and skips it. Either way the flags are cleared and a borrowed tool is given back.
void TDrawWindow::releaseButton(TMouseButton button, TShiftState shift, const sPos *pos)
{
    // The flags go before the borrowed tool is given back: its table's forced end must find no
    // press left, or the release would run a second time.
    const auto release = [&](Bit flag, TMouseProc up) {
        // This test makes a repeated release harmless: the second call finds the flag gone and
        // leaves the tool alone.
        if (!drawState.has(flag))
            return;
        if (pos)
            callMouseProc(shift, pos, up);
        drawState.clear(flag);
        drawState.clear(Bit::stFirst);
        drawState.clear(Bit::stIgnore);
        // A real release asks for a forced end when the tool is switched back; a cancel does not.
        unhookTool(pos != nullptr);
    };
    switch (button) {
    case TMouseButton::mbLeft:
        release(Bit::stLBtn, eventProcs->onLUp);
        break;
    case TMouseButton::mbRight:
        release(Bit::stRBtn, eventProcs->onRUp);
        break;
    case TMouseButton::mbMiddle:
        // The middle press was started with onLDown, so it is finished with the matching left
        // release.
        release(Bit::stMBtn, eventProcs->onLUp);
        break;
    }
    endAutoScroll();
}

void TDrawWindow::abortButton(TMouseButton button, TShiftState shift, const sPos *pos)
{
    // Read first, because giving back a borrowed tool inside releaseButton() already clears
    // stShowGlyph and the need to redraw would be lost.
    const bool glyph = drawState.has(Bit::stShowGlyph);
    releaseButton(button, shift, pos);
    // releaseButton() clears this bit only if the button's flag was set, so it is cleared again
    // here for the case where no press was found.
    drawState.clear(Bit::stIgnore);
    drawState.clear(Bit::stMultiSelect);
    drawState.clear(Bit::stShowGlyph);
    if (glyph)
        UpdateView(true);
}

void TDrawWindow::abortLeftOrRight(bool left, const sPos *pos)
{
    if (left)
        abortButton(TMouseButton::mbLeft, TShiftState::ssLeft, pos);
    else
        abortButton(TMouseButton::mbRight, TShiftState::ssRight, pos);
}

void defaultForceEnd(TDrawWindow &w, const sPos *pos)
{
    BDrawState &st = w.drawState;
    // Remembered before unhookTool() and the loop below clear the bit, so that the view is still
    // updated if a glyph was showing.
    const bool glyph = st.has(Bit::stShowGlyph);
    const SEventProcs &procs = *w.eventProcs;
    // At most one press is ended, with left tested before right and right before middle. The
    // release handler runs while its flag is still set, and only when a position was given.
    if (st.has(Bit::stLBtn)) {
        if (pos)
            w.callMouseProc(TShiftState::ssLeft, pos, procs.onLUp);
        st.clear(Bit::stLBtn);
    } else if (st.has(Bit::stRBtn)) {
        if (pos)
            w.callMouseProc(TShiftState::ssRight, pos, procs.onRUp);
        st.clear(Bit::stRBtn);
    } else if (st.has(Bit::stMBtn)) {
        if (pos)
            w.callMouseProc(TShiftState::ssLeft, pos, procs.onLUp);
        st.clear(Bit::stMBtn);
    }
    // This already is a forced end, so the tool is switched back without asking for another.
    w.unhookTool(false);
    for (Bit b : {Bit::stFirst, Bit::stDirty, Bit::stIgnore, Bit::stMultiSelect, Bit::stShowGlyph})
        st.clear(b);
    w.endAutoScroll();
    if (glyph)
        w.UpdateView(false);
    if (pos)
        w.UpdateControls(pos->x, pos->y);
    else
        w.UpdateControls();
}

void TDrawWindow::stopCurrentEvent()
{
    // Cancels the first press found without running its release handler. An operation that runs on
    // keys alone has no button to release, so its table's own forced end is called, also without a
    // position.
    if (drawState.has(Bit::stLBtn))
        abortButton(TMouseButton::mbLeft, TShiftState::ssLeft, nullptr);
    else if (drawState.has(Bit::stMBtn))
        abortButton(TMouseButton::mbMiddle, TShiftState::ssMiddle, nullptr);
    else if (drawState.has(Bit::stRBtn))
        abortButton(TMouseButton::mbRight, TShiftState::ssRight, nullptr);
    else if (drawState.has(Bit::stKeyOnly))
        callForceEnd(eventProcs->forceEnd, false);
}

// ---------------------------------------------------------------------------------------------
// Keys

void TDrawWindow::keyDownMessage(uint32_t key, uint32_t data)
{
    if (checkKeyboardAccelarator(key, data))
        return;
    // While callForceEnd() is running, keys do not reach the tool, which is being shut down;
    // accelerators have been tried already.
    if (!drawState.has(Bit::stForceEnd))
        callKeyProc(key, data, eventProcs->onKeyDown);
    UpdateControls();
}

void TDrawWindow::sysKeyDownMessage(uint32_t key, uint32_t data)
{
    // Auto-repeat is dropped before the accelerators, so holding an Alt combination triggers its
    // command once.
    if (isRepeat(data))
        return;
    // Without the main window's key routing the document window answers Alt+F4 itself.
    if (checkSysKeyAccelarator(key, data))
        return;
    UpdateControls();
}

void TDrawWindow::sysKeyUpMessage(uint32_t, uint32_t)
{
    UpdateControls();
}

void TDrawWindow::FormKeyUp(uint32_t, TShiftState)
{
    // Letting go of a key does not give a borrowed tool back; that waits for the button release.
    // Only the controls are refreshed here.
    UpdateControls();
}

// ---------------------------------------------------------------------------------------------
// Tables and helpers

void TDrawWindow::updateEventProcs(bool forceEnd)
{
    // The operation in progress belongs to the old table, so its forced end must run before
    // eventProcs is replaced. On the first call there is no table yet.
    if (forceEnd && eventProcs)
        callForceEnd(eventProcs->forceEnd, true);
    const int group = currentGroup();
    // A tool group outside the table gets the null row, so after this call eventProcs is never
    // null.
    eventProcs = group >= 0 && group < kEventProcGroups ? &eventProcTable(group) : &nullEventProcs();
}

bool TDrawWindow::canRefreshView() const
{
    const int group = currentGroup();
    // Only groups 5, 6 and 7 hold the refresh back, and only while stDirty is set.
    return !((group == 5 || group == 6 || group == 7) && drawState.has(Bit::stDirty));
}

bool TDrawWindow::showGlyph(TMTC &dc)
{
    // Besides the flag, at least one stored point is required, so a show handler is not called
    // with an empty list.
    if (!drawState.has(Bit::stShowGlyph) || posNum < 1 || !hasPosList())
        return false;
    callShowProc(dc, eventProcs->showProc);
    return true;
}

void TDrawWindow::TimerAutoScrollTimer()
{
    restingStrokeTick();
    doAutoScroll(cursorClientPos());
}

void TDrawWindow::callMouseProc(TShiftState shift, const sPos *pos, TMouseProc proc)
{
    if (proc)
        proc(*this, shift, pos);
}

void TDrawWindow::callKeyProc(uint32_t key, uint32_t data, TKeyProc proc)
{
    if (proc)
        proc(*this, key, data);
}

void TDrawWindow::callShowProc(TMTC &dc, TShowProc proc)
{
    if (proc)
        proc(*this, dc);
}

bool TDrawWindow::callExecProc(const sPos &p0, const sPos &p1, TExecProc proc)
{
    if (!proc)
        return false;
    // Objects are synchronized just before the handler works on them; without a handler nothing is
    // synchronized and the result is false.
    syncObjects();
    return proc(*this, p0, p1);
}

void TDrawWindow::callForceEnd(TForceEndProc proc, bool withPos)
{
    if (!proc)
        return;
    // The bit is set only for the duration of the handler. It must be cleared on the exception
    // path too, or keyDownMessage() would go on withholding keys from the tool.
    drawState.set(Bit::stForceEnd);
    const sPos pos = cursorClientPos();
    try {
        proc(*this, withPos ? &pos : nullptr);
    } catch (...) {
        drawState.clear(Bit::stForceEnd);
        throw;
    }
    drawState.clear(Bit::stForceEnd);
}

bool TDrawWindow::canToolActNow() const
{
    // During event playback only tools that leave the document unaltered may act; otherwise every
    // tool may.
    return !m_eventPlaying || !groupAltersDocument(currentGroup());
}

void TDrawWindow::beepRefused()
{
    ++refusedBeeps;
    if (onBeepRefused)
        onBeepRefused();
}

sPos TDrawWindow::cursorClientPos() const
{
    // The callback, when set, has priority over the position stored by the last mouse event.
    return onCursorClientPos ? onCursorClientPos() : cursorPos;
}

bool TDrawWindow::isFreeTransform() const
{
    return paper && paper->FFreeTransformer && paper->FFreeTransformer->FIsFreeTransform;
}

void TDrawWindow::convToCanvasPos(sFPos &dst, const sPos &src) const
{
    float x = float(src.x), y = float(src.y);
    CursorCorrection(*paper, clnSize.x, clnSize.y, x, y);
    dst = {x, y};
}

void TDrawWindow::convToCanvasPos(sPos &dst, const sPos &src) const
{
    sFPos f;
    convToCanvasPos(f, src);
    // Rounds to the nearest pixel instead of cutting towards zero: -0.6 becomes -1, not 0. In the
    // default rounding mode a half goes to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
    dst = {int32_t(std::lrint(f.x)), int32_t(std::lrint(f.y))};
}

void TDrawWindow::offsetPosList(int32_t dx, int32_t dy)
{
    if (posList.empty() || posNum <= 0 || (dx == 0 && dy == 0))
        return;
    // posNum may differ from the vector's size, so the smaller one limits the loop: with posNum 5
    // and three stored points, three are moved.
    const int32_t n = std::min(posNum, int32_t(posList.size()));
    for (int32_t i = 0; i < n; ++i) {
        posList[size_t(i)].x += dx;
        posList[size_t(i)].y += dy;
    }
}

// ---------------------------------------------------------------------------------------------
// Temporary tools

bool TDrawWindow::hookTool(int group, int index)
{
    // Only one tool can be borrowed at a time. A second borrowing would overwrite FOldToolSubKind
    // with the first borrowed tool, and the user's own tool could not be restored.
    if (drawState.has(Bit::stHookSysMode))
        return false;
    const TToolSubKind kind = toolSubKindAt(group, index);
    if (kind == TToolSubKind::tskNone)
        return false;
    // canToolActNow() judges the current group; here the group about to be borrowed is tested,
    // before anything has been changed.
    if (m_eventPlaying && groupAltersDocument(group))
        return false;
    IToolForm &tool = mainForm().toolForm();
    FOldToolSubKind = tool.FToolSubMode();
    tool.ChangeToolSubMode(kind, false);
    drawState.set(Bit::stHookSysMode);
    return true;
}

void TDrawWindow::unhookTool(bool forceEnd)
{
    if (!drawState.has(Bit::stHookSysMode))
        return;
    // The saved tool is put back first and the bit cleared afterwards. With nothing borrowed the
    // function returns above, so callers need not check.
    mainForm().toolForm().ChangeToolSubMode(FOldToolSubKind, forceEnd);
    drawState.clear(Bit::stShowGlyph);
    drawState.clear(Bit::stHookSysMode);
}

bool TDrawWindow::hookMiddleButtonTool(int32_t func)
{
    // A setting outside the list borrows nothing (it is checked, not masked into the table).
    if (func < 0 || func >= int32_t(kMiddleButtonTools.size()))
        return false;
    const SToolPlace &place = kMiddleButtonTools[size_t(func)];
    return hookTool(place.group, place.index);
}

bool TDrawWindow::hookToolByKeys(bool anyTool, const sPos &)
{
    int group = 0, index = 0;
    if (getHookTool(group, index, false) && (anyTool || (group >= 1 && group <= 3)))
        hookTool(group, index);
    return false;
}

std::optional<TToolSubKind> TDrawWindow::keyTemporarySubKind() const
{
    int group = 0, index = 0;
    // Reports what the keys would borrow without borrowing it. The paper test must precede
    // getHookTool(), which dereferences paper. Passing true leaves out the selection drag, which
    // depends on the pointer and not on a key.
    if (drawState.has(Bit::stHookSysMode) || !paper || !getHookTool(group, index, true))
        return std::nullopt;
    const TToolSubKind kind = toolSubKindAt(group, index);
    if (kind == TToolSubKind::tskNone)
        return std::nullopt;
    return kind;
}

bool TDrawWindow::getHookTool(int &group, int &index, bool noSelectDrag) const
{
    // The outputs are written only when the result is true; otherwise they keep the caller's
    // values.
    const TToolSubKind kind = mainForm().toolForm().FToolSubMode();
    const int g = toolSubKindGroup(kind);
    const int i = toolSubKindIndex(kind);
    const bool alt = isKeyDown(VK_MENU), ctrl = isKeyDown(VK_CONTROL);
    const bool shift = isKeyDown(VK_SHIFT), space = isKeyDown(VK_SPACE);
    // For the magic wand over an active mask and for the selection shapes of group 8, the pen-size
    // and colour-pick keys are not taken, so the tool keeps those combinations.
    const bool guarded =
        (kind == TToolSubKind::tskMagicWand && hasActiveMask(*paper)) || g == 8;
    const bool transform = isFreeTransform();
    const bool penSize = ctrl && alt && !space && !guarded && !transform;
    const bool viewMove = space && !ctrl && !alt;
    bool viewRotation = false, picker = false, switchKey = false;
    // The two key schemes give the same key different tools. Alt alone borrows the colour pick
    // here but view rotation in the old scheme, where Shift alone picks; here rotation needs Alt
    // with Space.
    if (!gAppProfile->UseOldShortCut) {
        viewRotation = alt && space && !ctrl;
        // Group 1 is left out because Alt is the switch key there and reverses the zoom direction
        // instead.
        picker = alt && !ctrl && !space && !guarded && g != 1 && !transform;
        switchKey = alt;
    } else {
        viewRotation = alt && !ctrl && !shift && !space && !transform;
        picker = shift && !ctrl && !alt && !space && !guarded && g != 3 && g != 1 && !transform;
        switchKey = ctrl;
    }
    const auto answer = [&](int gr, int ix) {
        group = gr;
        index = ix;
        return true;
    };
    // Ctrl with Space borrows zoom under both schemes, index 0, or index 1 when Alt is held too.
    // Neither the guard nor a free transform blocks it.
    if (ctrl && space)
        return answer(1, alt ? 1 : 0);
    if (penSize)
        return answer(3, 2);
    if (viewMove)
        return answer(3, 0);
    if (viewRotation)
        return answer(3, 1);
    if (picker)
        return answer(2, 0);
    // The zoom tool with the switch key held zooms the other way.
    if (g == 1 && switchKey)
        return answer(1, 1 - i);
    // ---- figures: a press inside the selection of a selection-shape tool drags it (the move
    // tool's selection drag, group 5 index 1)
    if (g == 8 && !noSelectDrag && canDragSelection())
        return answer(5, 1);
    return false;
}
