/*
 * Drives the rectangle, ellipse and lasso tools of a document window with simulated mouse and key
 * input and checks what reaches the document. The comparison tests use two like windows: a drag
 * goes through the mouse entry of w, the matching operation is called directly on a twin, and the
 * dumps of both papers must agree. Other tests count recorded events, read the cursor number or
 * look at the modified mark. Making a twin activates it, so w must be activated again before it
 * gets input. Key state and profile settings lie outside the windows, so a value set for one case
 * carries into the next unless it is reset.
 */
#include "input_fixture.h"

#include "support/block_memory.h"
#include "support/captured_messages.h"

#include "document/paper/headless.h"
#include "document/paper/layer_data.h"
#include "document/events/event_manager.h"
#include "document/selection/figure_fill_ops.h"
#include "document/selection/selection_ops.h"
#include "document/view/view_geometry.h"
#include "windows/docwin/figure_geometry.h"

#include <functional>

namespace {

using input_test::InputFixture;

// The greater end of a drag is exclusive on each axis: from 10 to 20 the fill gets pixels 10 to
// 19, ten of them.
TEST(FillSelectShapesCorners, DragReachesTheFillAsItsPixels)
{
    struct Case
    {
        sPos p0, p1;
        bool square, centre;
        // No value means that the drag covers no pixel and there is nothing to fill.
        std::optional<std::array<sPos, 2>> expected;
    };
    // From the centre, the drag of 10 is mirrored about the start: 10 - 10 = 0 to 20, lowered to
    // 19. In the backward drag the start holds the greater values, so it is the start that becomes
    // 19, and the corners keep their order. The square case lengthens the short side of a 10 by 4
    // drag to 10 before the end is lowered.
    const Case cases[] = {
        {{10, 10}, {20, 20}, false, false, {{{{10, 10}, {19, 19}}}}},
        {{10, 10}, {20, 20}, false, true, {{{{0, 0}, {19, 19}}}}},
        {{20, 20}, {10, 10}, false, false, {{{{19, 19}, {10, 10}}}}},
        {{10, 10}, {20, 14}, true, false, {{{{10, 10}, {19, 19}}}}},
        {{10, 10}, {20, 10}, false, false, {{{{10, 10}, {19, 10}}}}}, // a flat axis stays
        {{10, 10}, {10, 10}, false, false, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(fillRectCorners(c.p0, c.p1, c.square, c.centre), c.expected)
            << c.p0.x << "," << c.p0.y << " " << c.p1.x << "," << c.p1.y;
}

struct FillSelectShapes : InputFixture
{
    FillSelectShapes()
    {
        // The base fixture can leave w null, so the zoom is set only on a window that exists.
        if (w)
            w->changeZoom(1, 1, false);
    }
    // The result holds for the zoom and scroll at the time of the call, so convert again after a
    // change of view.
    sPos client(int32_t x, int32_t y) const { return convToViewPos(*w->paper, sPos{x, y}); }
    // A drag between canvas points through the mouse entry, by way of a third (a lasso's
    // corner).
    void dragThrough(TDrawWindow &win, sPos from, sPos via, sPos to)
    {
        const sPos a = convToViewPos(*win.paper, from), b = convToViewPos(*win.paper, to);
        const sPos m = convToViewPos(*win.paper, via);
        win.FormMouseDown(TMouseButton::mbLeft, TShiftState::ssLeft, a.x, a.y);
        // The first move gives a lasso its third point; the rectangle and ellipse tools end up
        // with the press and release points.
        win.FormMouseMove(TShiftState::ssLeft, m.x, m.y);
        win.FormMouseMove(TShiftState::ssLeft, b.x, b.y);
        win.FormMouseUp(TMouseButton::mbLeft, TShiftState::ssLeft, b.x, b.y);
    }
    // The same along a straight line.
    void drag(TDrawWindow &win, sPos from, sPos to)
    {
        // The halfway point keeps the path straight, so a lasso dragged this way encloses no area:
        // (10, 10) to (20, 20) passes (15, 15).
        dragThrough(win, from, {(from.x + to.x) / 2, (from.y + to.y) / 2}, to);
    }
    void click(TDrawWindow &win, sPos at) { drag(win, at, at); }
    // A second window like the fixture's, for the operation called directly.
    std::unique_ptr<TDrawWindow> twin()
    {
        // The canvas size, layer count and client size must match those of the window it is
        // compared with, or the dumps would differ before any drawing.
        auto t = makeWindow({200, 100}, 1, {400, 300});
        startPaintModeQZ5(*t->paper);
        t->changeZoom(1, 1, false);
        // As an executor runs: the window's objects in step with the tool window.
        t->FormActivate();
        t->syncObjects();
        return t;
    }
    // The fixture's window takes the tool window back from a twin.
    void activate()
    {
        tool().setWindow(w.get());
        w->FormActivate();
    }
    static sFPos f(int32_t x, int32_t y) { return {float(x), float(y)}; }
    static void selectRect(TDrawWindow &t, sPos a, sPos b, eMaskAddType mat)
    {
        // A failed ASSERT leaves this helper but not the calling test, which goes on without the
        // selection.
        ASSERT_TRUE(eventSelectRect(*t.paper, t.flow(), t.paper->ActiveLayer(), f(a.x, a.y),
                                    f(b.x, b.y), mat, true));
    }
    void startRecording()
    {
        ASSERT_TRUE(w->paper->eventMngr().startRecording(
            appMainStroke(), appMainToneMngrFor(w->paper.get()), 64, 64));
    }
    uint32_t events() const { return w->paper->eventMngr().eventCnt; }
};

// What a drag reaches the document with, against the operation called with the expected pixels.
TEST_F(FillSelectShapes, DragsReachTheOperationAsTheirPixels)
{
    using Op = std::function<void(TDrawWindow &)>;
    // One row: the tool and the settings the drag runs under, and the direct call that must give
    // the same document.
    struct Case
    {
        const char *name;
        TToolSubKind tool;
        std::vector<int32_t> keys;
        bool fillCenter;
        sPos layerView;
        // Takes the window as a parameter because the twin it runs on is made afresh for each row.
        Op expected;
    };
    const int32_t layer = 0;
    const Case cases[] = {
        {"rect", TToolSubKind::tskFillRectangle, {}, false, {},
         [&](TDrawWindow &t) {
             eventFillRect(*t.paper, t.flow(), layer, f(10, 10), f(19, 19), true, true);
         }},
        {"ellipse", TToolSubKind::tskFillEllipse, {}, false, {},
         [&](TDrawWindow &t) {
             eventFillEllipse(*t.paper, t.flow(), layer, 1, f(10, 10), f(19, 19), true);
         }},
        {"rect from the centre", TToolSubKind::tskFillRectangle, {}, true, {},
         [&](TDrawWindow &t) {
             eventFillRect(*t.paper, t.flow(), layer, f(0, 0), f(19, 19), true, true);
         }},
        {"layer shown at (30, 20)", TToolSubKind::tskFillRectangle, {}, false, {30, 20},
         [&](TDrawWindow &t) {
             // The layer's pixel is the canvas pixel plus the view position: 10 + 30 = 40 and 10 +
             // 20 = 30 for the start, 19 + 30 = 49 and 19 + 20 = 39 for the end.
             eventFillRect(*t.paper, t.flow(), layer, f(40, 30), f(49, 39), true, true);
         }},
        {"selection with the centre key", TToolSubKind::tskSelectRectangle, {VK_CONTROL}, false,
         {}, [&](TDrawWindow &t) { selectRect(t, {0, 0}, {19, 19}, eMaskAddType::matNew); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both windows are new for each row, so that no fill or selection of an earlier row enters
        // the comparison.
        auto t = twin();
        w = twin();
        activate();
        // Both papers get the same view position; otherwise they would differ before the drag.
        for (TDrawWindow *win : {w.get(), t.get()})
            win->paper->getLayerData(layer)->viewPos = c.layerView;
        prof().fillCenter = c.fillCenter;
        useTool(c.tool);
        // Starts from no held keys. The row's keys are then set one by one, since an initializer
        // list cannot be built from a vector.
        hold(std::initializer_list<int32_t>{});
        for (int32_t k : c.keys)
            setKeyDown(k, true);
        drag(*w, {10, 10}, {20, 20});
        // The keys are let go before the direct call, so that it depends on its arguments alone.
        resetKeyState();
        c.expected(*t);
        EXPECT_EQ(dumpPaperState(*w->paper).toStdString(), dumpPaperState(*t->paper).toStdString());
        EXPECT_TRUE(w->isModified());
    }
    prof().fillCenter = false;
}

// For this tool Shift means add to the selection, not make a square: (10, 10) to (40, 20) stays 30
// by 10 pixels, ending at (39, 19).
TEST_F(FillSelectShapes, ShiftDragAddsARectangleThatIsNoSquare)
{
    auto t = twin();
    activate();
    // The first selection lies clear of the drag, so a drag that replaced it instead of adding
    // would leave a different document.
    for (TDrawWindow *win : {w.get(), t.get()})
        selectRect(*win, {50, 50}, {59, 59}, eMaskAddType::matNew);
    useTool(TToolSubKind::tskSelectRectangle);
    hold({VK_SHIFT});
    drag(*w, {10, 10}, {40, 20});
    resetKeyState();
    selectRect(*t, {10, 10}, {39, 19}, eMaskAddType::matAdd);
    EXPECT_EQ(dumpPaperState(*w->paper).toStdString(), dumpPaperState(*t->paper).toStdString());
}

TEST_F(FillSelectShapes, CursorsFollowTheKeysAndTheSelection)
{
    useTool(TToolSubKind::tskSelectRectangle);
    struct Case
    {
        bool oldScheme, other, selection;
        std::vector<int32_t> keys;
        sPos at;
        int32_t cursor;
    };
    const sPos inside{15, 15}, outside{60, 60};
    // In the old scheme Ctrl takes the part that Alt has in the new one: with Shift it gives 8,
    // alone 7, while Shift alone gives 6 in both. A held key wins over the inside of the
    // selection, where no key gives 9. With the other cursor set, 5 to 8 become 34 to 37, each 29
    // higher, and 9 stays.
    const Case cases[] = {
        {false, false, false, {}, inside, 5},
        {false, false, true, {VK_SHIFT, VK_MENU}, outside, 8},
        {false, false, true, {VK_MENU}, outside, 7},
        {false, false, true, {VK_SHIFT}, inside, 6},
        {false, false, true, {}, inside, 9},
        {false, false, true, {}, outside, 5},
        {false, true, true, {VK_SHIFT, VK_MENU}, outside, 37},
        {false, true, true, {}, inside, 9},
        {false, true, false, {}, inside, 34},
        {true, false, true, {VK_SHIFT, VK_CONTROL}, outside, 8},
        {true, false, true, {VK_CONTROL}, outside, 7},
        {true, false, true, {VK_SHIFT}, outside, 6},
        {true, true, true, {VK_CONTROL}, inside, 36},
        {true, true, true, {VK_SHIFT}, inside, 35},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.oldScheme << c.other << c.selection << " at "
                                        << c.at.x << " keys " << c.keys.size());
        // The selection carries over from row to row and is made or deleted only where the row
        // needs the other state.
        if (c.selection && !hasActiveMaskImage(*w->paper))
            selectRect(*w, {10, 10}, {29, 29}, eMaskAddType::matNew);
        if (!c.selection && hasActiveMaskImage(*w->paper))
            eventSelectDelete(*w->paper, w->flow(), 0, false);
        prof().UseOldShortCut = c.oldScheme;
        prof().OtherToolCursor = c.other ? 1 : 0;
        resetKeyState();
        for (int32_t k : c.keys)
            setKeyDown(k, true);
        const sPos p = client(c.at.x, c.at.y);
        // The move passes no shift state, so the keys can affect the cursor only through the
        // simulated key state.
        w->FormMouseMove({}, p.x, p.y);
        EXPECT_EQ(w->cursorNumber(), c.cursor);
    }
    // The last row leaves both settings on, and they would outlast this test's loop.
    prof().UseOldShortCut = false;
    prof().OtherToolCursor = 0;
}

// A key pressed or released without moving the pointer keeps the hover feedback: the cursor
// follows the keys over the selection, and a borrowed tool's cursor shows while its key is held.
TEST_F(FillSelectShapes, AKeyChangeKeepsTheHoverCursor)
{
    useTool(TToolSubKind::tskSelectRectangle);
    selectRect(*w, {10, 10}, {29, 29}, eMaskAddType::matNew);
    resetKeyState();
    const sPos p = client(15, 15);
    w->FormMouseMove({}, p.x, p.y);
    ASSERT_EQ(w->cursorNumber(), 9);
    const auto key = [&](int32_t vk, bool down) {
        // The key state changes before the message is sent, so the handler already sees the key as
        // down or up.
        setKeyDown(vk, down);
        if (down)
            w->keyDownMessage(uint32_t(vk), 0);
        else
            w->FormKeyUp(uint32_t(vk), TShiftState());
        return w->cursorNumber();
    };
    EXPECT_EQ(key(VK_SHIFT, true), 6);
    EXPECT_EQ(key(VK_SHIFT, false), 9);
    // The borrowed tool is set by hand, so this checks the cursor shown for it and not how Space
    // comes to borrow it.
    tool().tempSubKind = TToolSubKind::tskGrabberPosition;
    EXPECT_EQ(key(VK_SPACE, true), tool().ToolCursors(TToolSubKind::tskGrabberPosition));
    tool().tempSubKind.reset();
    EXPECT_EQ(key(VK_SPACE, false), 9);
}

TEST_F(FillSelectShapes, AClickOutsideTheSelectionClearsItOnceAndMarks)
{
    useTool(TToolSubKind::tskSelectRectangle);
    startRecording();
    // With nothing selected the click records nothing and leaves the mark.
    w->setModifiedFlag(false);
    click(*w, {60, 60});
    EXPECT_EQ(events(), 0u);
    EXPECT_FALSE(w->isModified());

    selectRect(*w, {10, 10}, {29, 29}, eMaskAddType::matNew);
    // Making the selection may itself be recorded, so the count taken here is the base for the one
    // event the click adds.
    const uint32_t selected = events();
    w->setModifiedFlag(false);
    click(*w, {60, 60});
    EXPECT_EQ(events(), selected + 1);
    EXPECT_FALSE(hasActiveMaskImage(*w->paper));
    EXPECT_TRUE(w->isModified());
}

TEST_F(FillSelectShapes, ShapesWithoutAnAreaRecordNothing)
{
    startRecording();
    w->setModifiedFlag(false);
    const QString before = dumpPaperState(*w->paper);
    // A lasso of two points.
    useTool(TToolSubKind::tskSelectLasso);
    drag(*w, {10, 10}, {10, 10});
    const sPos a = client(10, 10), b = client(40, 10);
    // A press and a release with no move between them give the lasso its two points, (10, 10) and
    // (40, 10), which enclose nothing.
    w->FormMouseDown(TMouseButton::mbLeft, TShiftState::ssLeft, a.x, a.y);
    w->FormMouseUp(TMouseButton::mbLeft, TShiftState::ssLeft, b.x, b.y);
    useTool(TToolSubKind::tskFillLasso);
    w->FormMouseDown(TMouseButton::mbLeft, TShiftState::ssLeft, a.x, a.y);
    w->FormMouseUp(TMouseButton::mbLeft, TShiftState::ssLeft, b.x, b.y);
    // A click of the rectangle selection with Shift held (no clearing either).
    useTool(TToolSubKind::tskSelectRectangle);
    hold({VK_SHIFT});
    click(*w, {50, 50});
    resetKeyState();
    EXPECT_EQ(events(), 0u);
    EXPECT_FALSE(w->isModified());
    EXPECT_EQ(dumpPaperState(*w->paper), before);
}

TEST_F(FillSelectShapes, LayerCoordinatesFollowTheLayersViewPosition)
{
    sPos p;
    w->convToCanvasPosEx(p, client(10, 10));
    EXPECT_EQ(p, (sPos{10, 10}));
    // A drag over canvas (10, 10)-(20, 20) on a layer shown at (30, 20) fills the layer's
    // (40, 30)-(49, 39).
    w->paper->getLayerData(w->paper->ActiveLayer())->viewPos = {30, 20};
    // With the view position added the ends become (40, 30) and (50, 40); lowering the exclusive
    // end by one then gives (49, 39).
    sPos s, e;
    w->convToCanvasPosEx(s, client(10, 10));
    w->convToCanvasPosEx(e, client(20, 20));
    const std::array<sPos, 2> expected{sPos{40, 30}, sPos{49, 39}};
    EXPECT_EQ(fillRectCorners(s, e, false, false), expected);
}

TEST_F(FillSelectShapes, FillsRecordAndMarkOnlyWhenSomethingWasFilled)
{
    w->setModifiedFlag(false);
    const QString before = dumpPaperState(*w->paper);
    // These calls take client points, unlike the document operations above, and return false when
    // the shape covers no pixel.
    EXPECT_FALSE(w->fillRectExecute(client(10, 10), client(10, 10)));
    EXPECT_FALSE(w->fillEllipseExecute(client(10, 10), client(10, 10)));
    EXPECT_EQ(dumpPaperState(*w->paper), before);
    EXPECT_TRUE(w->fillRectExecute(client(10, 10), client(20, 20)));
    const QString afterRect = dumpPaperState(*w->paper);
    EXPECT_NE(afterRect, before);
    // The ellipse lies clear of the rectangle filled before it, so the document must change once
    // more.
    EXPECT_TRUE(w->fillEllipseExecute(client(30, 10), client(50, 30)));
    EXPECT_NE(dumpPaperState(*w->paper), afterRect);
}

TEST_F(FillSelectShapes, OutOfMemoryShapesLeaveTheDocumentAsItWasWithAWarning)
{
    startRecording();
    const QString before = dumpPaperState(*w->paper);
    // The end of the event data is compared as well as the count, so a packet written in part
    // would show even if it was never counted.
    const uint32_t length = w->paper->eventMngr().topEventPos;
    for (const TToolSubKind kind : {TToolSubKind::tskSelectRectangle, TToolSubKind::tskSelectEllipse,
                                    TToolSubKind::tskSelectLasso, TToolSubKind::tskFillRectangle,
                                    TToolSubKind::tskFillLasso}) {
        SCOPED_TRACE(int(kind));
        useTool(kind);
        // New for each tool, so that a warning from an earlier tool cannot satisfy the check.
        CapturedMessages messages;
        {
            // The limit ends with this block, so the dumps below are taken without it.
            ScopedBlockMemoryLimit limit(0);
            // Around a triangle: a lasso along a line selects nothing, which needs no memory.
            dragThrough(*w, {10, 10}, {60, 10}, {60, 50});
        }
        EXPECT_FALSE(messages.warnings.isEmpty());
        EXPECT_EQ(dumpPaperState(*w->paper), before);
        // Nothing recorded: the fills have the layer's memory before they write their packet.
        EXPECT_EQ(events(), 0u);
        EXPECT_EQ(w->paper->eventMngr().topEventPos, length);
        // A failed shape must still end the drag: a bit left set would carry over into the next
        // tool's press.
        for (BDrawStateBit b : {BDrawStateBit::stLBtn, BDrawStateBit::stMultiSelect,
                                BDrawStateBit::stShowGlyph, BDrawStateBit::stDirty})
            EXPECT_FALSE(w->drawState.has(b)) << int(b);
    }
}

TEST_F(FillSelectShapes, APressInsideTheSelectionBorrowsTheSelectionDrag)
{
    useTool(TToolSubKind::tskSelectRectangle);
    struct Case
    {
        bool selection;
        std::vector<int32_t> keys;
        sPos at;
        bool noSelectDrag;
        bool borrows;
    };
    const sPos inside{15, 15}, outside{60, 60};
    const Case cases[] = {
        {true, {}, inside, false, true},       {true, {}, outside, false, false},
        {true, {VK_SHIFT}, inside, false, false}, {true, {VK_MENU}, inside, false, false},
        {true, {}, inside, true, false},       {false, {}, inside, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.selection << " keys " << c.keys.size() << " at "
                                        << c.at.x << " " << c.noSelectDrag);
        if (c.selection && !hasActiveMaskImage(*w->paper))
            selectRect(*w, {10, 10}, {29, 29}, eMaskAddType::matNew);
        if (!c.selection && hasActiveMaskImage(*w->paper))
            eventSelectDelete(*w->paper, w->flow(), 0, false);
        resetKeyState();
        for (int32_t k : c.keys)
            setKeyDown(k, true);
        // The pointer is placed directly, without a mouse event, because the query reads it from
        // here.
        w->cursorPos = client(c.at.x, c.at.y);
        // The outputs are looked at only in rows that borrow; -1 stands for no tool until then.
        int group = -1, index = -1;
        EXPECT_EQ(w->getHookTool(group, index, c.noSelectDrag), c.borrows);
        if (c.borrows) {
            EXPECT_EQ(toolSubKindAt(group, index), TToolSubKind::tskSelectDragMove);
        }
    }
    // The press borrows it for as long as the button is held; the selection stays.
    resetKeyState();
    // The last row deleted the selection, so it is made again for the real press.
    selectRect(*w, {10, 10}, {29, 29}, eMaskAddType::matNew);
    const QString before = dumpPaperState(*w->paper);
    const sPos p = client(inside.x, inside.y);
    w->FormMouseDown(TMouseButton::mbLeft, TShiftState::ssLeft, p.x, p.y);
    EXPECT_EQ(tool().FToolSubMode(), TToolSubKind::tskSelectDragMove);
    w->FormMouseUp(TMouseButton::mbLeft, TShiftState::ssLeft, p.x, p.y);
    EXPECT_EQ(tool().FToolSubMode(), TToolSubKind::tskSelectRectangle);
    EXPECT_EQ(dumpPaperState(*w->paper), before);
}

} // namespace
