// The move tool (group 5): layer and selection drags, key moves, the gradient and trimming. A
// drag shows its result live and records nothing until the release, which records one event;
// every gesture's recording replays to the same document, and undo and redo go back and forth.
#include "docwin_fixture.h"
#include "three_layers.h"

#include "document/edit/canvas_ops.h"
#include "document/edit/edit_ops.h"
#include "document/edit/layer_move.h"
#include "document/events/event_manager.h"
#include "document/paper/layer_data.h"
#include "document/selection/figure_fill_ops.h"
#include "document/selection/selection_ops.h"
#include "document/stroke/paper_stroke.h"
#include "document/undo/undo_manager.h"
#include "platform/desktop/keys.h"
#include "support/block_memory.h"
#include "support/held_input.h"
#include "support/window_live_replay.h"
#include "windows/docwin/draw_window_widget.h"
#include "windows/docwin/input_script.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// At 1:1 the canvas is centred in the client area with margins of (320 - 240) / 2 = 40 and (240 -
// 180) / 2 = 30. Client (x, y) is then canvas (x - 40, y - 30), and the canvas covers client
// columns 40 to 279 and rows 30 to 209. The scripts' coordinates are client pixels and depend on
// these sizes.
constexpr sSize kCanvas{240, 180};
constexpr sSize kClient{320, 240};

// What a case's document holds besides the three painted layers (layer 1 active).
enum StartFlags : uint8_t
{
    sfPlain = 0,
    sfSelection = 1, // a rectangle (60, 40)-(150, 120) selected
    sfLinks = 2,     // layers 0 and 2 linked to layer 1
};

// Gives a setup that holds its own copy of the flags, so it can be run again and again to make
// equal documents. The comparisons with a reference window rest on that. It returns false at the
// first step that fails.
WindowSetup startWith(uint8_t flags)
{
    return [flags](TDrawWindow &w, uint32_t) {
        if (!window_live_replay::plainStart(w, kCanvas, 3, kClient))
            return false;
        paintThreeLayers(*w.paper);
        if (!setActiveLayer(*w.paper, w.flowImage.get(), 1))
            return false;
        // Both links start at layer 1, which puts the three layers in one group: moving the active
        // layer then carries the other two.
        if ((flags & sfLinks) != 0 &&
            !(w.paper->layerMngr().linkLayer(1, 0) && w.paper->layerMngr().linkLayer(1, 2)))
            return false;
        // The selection is made before a Session starts recording, so it doesn't show up in the
        // event counts.
        if ((flags & sfSelection) != 0 &&
            !eventSelectRect(*w.paper, w.flowImage.get(), 1, {60, 40}, {150, 120},
                             eMaskAddType::matNew, false))
            return false;
        UpdateVRAM(*w.paper, true, true);
        return true;
    };
}

// One window made by a setup, current and recording, driven by scripts.
struct Session
{
    // Leaves w null when the setup fails, so a case has to check w before it runs a script.
    // Recording starts after the window is made and current, which lets events() count the
    // script's work alone.
    explicit Session(const WindowSetup &setup)
    {
        w = window_live_replay::makeWindow(setup, 1);
        if (!w)
            return;
        window_live_replay::makeCurrent(*w);
        EXPECT_TRUE(w->paper->eventMngr().startRecording(
            appMainStroke(), appMainToneMngrFor(w->paper.get()), 64, 64));
        EXPECT_TRUE(dispatchUndoCount(*w->paper));
    }
    // Takes the window out of the global state before the member w is destroyed, so nothing there
    // points at a dead window. It also runs when w has been moved out: the window lives on, but is
    // no longer current.
    ~Session()
    {
        setCurrentDrawWindow(nullptr);
        headlessMainForm().active = nullptr;
        mainForm().toolForm().setWindow(nullptr);
        resetKeyState();
    }
    // Parses the whole text before the first step is applied, so a spelling mistake fails the case
    // and leaves the window as it was. Button, key and drag state carry over from one call to the
    // next, which is how a case stops in mid-drag to look at the window.
    bool run(const QString &script)
    {
        std::vector<SInputStep> steps;
        QString error;
        if (!parseInputScript(script, steps, error)) {
            ADD_FAILURE() << error.toStdString();
            return false;
        }
        return window_live_replay::applyScript(*w, steps);
    }
    uint32_t events() const { return w->paper->eventMngr().eventCnt; }
    // The index isn't checked; the setups here make three layers, 0 to 2.
    CLayerData &layer(int32_t i) const { return *w->paper->getLayerData(i); }
    std::unique_ptr<TDrawWindow> w;
};

struct MoveTool : DocWinFixture
{
    MoveTool()
    {
        // The round trip takes back every step a script made, so the limit has to be well above
        // the number of steps in a gesture.
        prof().undoMax = 100;
        resetKeyState();
        resetEventProcTables();
    }
    ~MoveTool() override
    {
        // A case that stops at a failed ASSERT may still hold a key or button; without this the
        // next case would start with it down.
        releaseHeldInput();
        resetEventProcTables();
    }
    CHeadlessToolForm &tool() { return headlessMainForm().tool; }

    // The document a setup gives after op, for comparing a gesture with the operation it
    // should have recorded.
    static std::string differenceFrom(const Session &s, const WindowSetup &setup,
                                      const std::function<bool(TDrawWindow &)> &op)
    {
        // Making a window starts the input state afresh: the session's tool comes back after.
        const TToolSubKind kind = headlessMainForm().tool.subKind;
        // Built from the same setup as the session, so what differs in the end comes from the
        // gesture or from op.
        std::unique_ptr<TDrawWindow> ref = window_live_replay::makeWindow(setup, 1);
        headlessMainForm().tool.subKind = kind;
        // Trouble with the reference comes back as text too, so the caller's comparison fails and
        // prints the reason.
        if (!ref)
            return "no reference window";
        window_live_replay::makeCurrent(*ref);
        if (!op(*ref))
            return "the reference operation failed";
        // The session's window becomes current again before the comparison, so the case can go on
        // sending it input.
        window_live_replay::makeCurrent(*s.w);
        return window_live_replay::documentDifference(*s.w, *ref);
    }

    // Undo of every recorded step gives the start's document exactly, redo the result's.
    static void expectUndoRedoRoundTrip(const WindowSetup &setup, const QString &script)
    {
        // Three windows run from the same setup: one untouched, one with the script finished, and
        // one that is walked back and forward and compared with the other two.
        std::unique_ptr<TDrawWindow> fresh, result;
        {
            Session start(setup);
            ASSERT_TRUE(start.w);
            // The window is moved out so that it outlives its Session, whose end clears the
            // current window for the next one.
            fresh = std::move(start.w);
        }
        {
            Session after(setup);
            ASSERT_TRUE(after.w && after.run(script));
            result = std::move(after.w);
        }
        Session s(setup);
        ASSERT_TRUE(s.w && s.run(script));
        // Read before the first undo, so the same count serves for the way forward.
        const int32_t steps = s.w->paper->undoMngrEx()->getUndoCnt();
        // With no steps both loops would do nothing and prove nothing about undo.
        ASSERT_GT(steps, 0);
        for (int32_t i = 0; i < steps; ++i)
            ASSERT_TRUE(s.w->Undo());
        EXPECT_EQ(window_live_replay::documentDifference(*s.w, *fresh), "") << "after undo";
        for (int32_t i = 0; i < steps; ++i)
            ASSERT_TRUE(s.w->Redo());
        EXPECT_EQ(window_live_replay::documentDifference(*s.w, *result), "") << "after redo";
    }

    // Also collects the messages shown to the user, which the out-of-memory case reads.
    LiveReplayApp app;
};

// Ends each step with a newline, the last one included, so that more script text can be appended
// directly.
QString lines(std::initializer_list<const char *> l)
{
    QString s;
    for (const char *x : l)
        s += QString::fromUtf8(x) + u'\n';
    return s;
}

// ---------------------------------------------------------------------------------------------
// Live == replay, with undo and redo

struct ReplayCase
{
    const char *name;
    uint8_t start;
    // Goes into prof().mouseMBtnFunc: the table uses 3 for a middle-button layer move, 4 for a
    // middle-button gradient, and 0 where that button plays no part.
    int32_t middleButtonFunc;
    const char *script;
    // Events the whole script should record, not the number of drags in it. The pair of gradient
    // drags expects 1 because the first is released with Alt, while the two layer drags around the
    // pan expect 2.
    uint32_t events;
};

// The gestures are crossed with zoomed, turned and mirrored views, links and selections, since
// pointer distances have to be turned into canvas distances in each. The key-move scripts end with
// Enter or Space, which makes several arrow presses into one event.
const ReplayCase kReplayCases[] = {
    {"layer drag", sfPlain, 0,
     "tool LayerDragMove\npress L 100 100\nmove 120 110\nmove 150 130\nrelease L 150 130\n", 1},
    {"layer drag with Shift at 2:1", sfPlain, 0,
     "zoom 2:1\ntool LayerDragMove\npress L 100 100\nmove 130 110 shift\n"
     "move 160 120 shift\nrelease L 160 120 shift\n",
     1},
    {"linked layers", sfLinks, 0,
     "tool LayerDragMove\npress L 100 100\nmove 70 140\nrelease L 70 140\n", 1},
    {"layer past the left and top edges", sfPlain, 0,
     "tool LayerDragMove\npress L 250 180\nmove 100 100\nmove -30 40\nrelease L -30 40\n", 1},
    {"layer drag at a turned, mirrored view, then a pan", sfLinks, 0,
     "zoom 2:1\nrotate 30\nmirror\ntool LayerDragMove\npress L 150 120\nmove 180 100\n"
     "release L 180 100\nscroll 20 10\npress L 100 100\nmove 90 140\nrelease L 90 140\n",
     2},
    {"selection at 2:1", sfSelection, 0,
     "zoom 2:1\ntool SelectDragMove\npress L 150 120\nmove 171 133\nmove 191 141\n"
     "release L 191 141\n",
     1},
    {"selection at a 90 degree view", sfSelection, 0,
     "rotate 90\ntool SelectDragMove\npress L 150 120\nmove 190 150\nrelease L 190 150\n", 1},
    {"layer with selection and links, Shift", sfSelection | sfLinks, 0,
     "tool LayerDragMoveWithSelection\npress L 120 100\nmove 150 110 shift\n"
     "move 180 125 shift\nrelease L 180 125 shift\n",
     1},
    {"middle button layer move", sfPlain, 3,
     "press M 100 100\nmove 140 120\nrelease M 140 120\n", 1},
    {"key moves", sfPlain, 0,
     "tool LayerDragMove\nkey down Right\nkey up Right\nkey down Shift\nkey down Down\n"
     "key up Down\nkey up Shift\nkey down Enter\nkey up Enter\n",
     1},
    {"key moves of layer and selection", sfSelection | sfLinks, 0,
     "tool LayerDragMoveWithSelection\nkey down Left\nkey up Left\nkey down Up\nkey up Up\n"
     "key down Up\nkey up Up\nkey down Space\nkey up Space\n",
     1},
    {"gradient with Shift", sfPlain, 0,
     "tool Gradient\npress L 80 60\nmove 150 90 shift\nmove 200 100 shift\n"
     "release L 200 100 shift\n",
     1},
    {"gradient set only, then a gradient fill", sfPlain, 0,
     "tool Gradient\npress L 80 60\nmove 200 100\nrelease L 200 100 alt\n"
     "press L 100 180\nmove 250 70\nrelease L 250 70\n",
     1},
    {"middle button gradient", sfPlain, 4,
     "press M 90 80\nmove 160 120\nrelease M 230 170\n", 1},
    {"selection tool's press inside the selection", sfSelection, 0,
     "tool SelectRectangle\npress L 150 120\nmove 170 130\nmove 180 140\nrelease L 180 140\n",
     1},
    {"selection tool's arrow keys", sfSelection, 0,
     "tool SelectRectangle\nkey down Down\nkey up Down\nkey down Right\nkey up Right\n"
     "key down Enter\nkey up Enter\n",
     1},
    {"trim inside", sfPlain, 0, "tool Trim\npress L 80 60\nmove 200 150\nrelease L 200 150\n",
     1},
    {"trim beyond the canvas", sfPlain, 0,
     "tool Trim\npress L 100 80\nmove 310 235\nrelease L 310 235 alt\n", 1},
};

// Puts each gesture through three checks: its recording against the live document, undo and redo
// against the start and the result, and a recording that contains an undo and a redo.
TEST_F(MoveTool, LiveReplayUndoRedoOfEachGesture)
{
    for (const ReplayCase &c : kReplayCases) {
        SCOPED_TRACE(c.name);
        // Set for each case, including those with 0, so that one case's middle-button setting
        // doesn't reach the next.
        prof().mouseMBtnFunc = c.middleButtonFunc;
        const WindowSetup setup = startWith(c.start);
        const QString script = QString::fromUtf8(c.script);
        uint32_t events = 0;
        expectWindowLiveEqualsReplay(setup, script, 1, &events);
        EXPECT_EQ(events, c.events);
        expectUndoRedoRoundTrip(setup, script);
        // The undo and redo themselves replay too.
        expectWindowLiveEqualsReplay(setup, script + QStringLiteral("undo\nredo\n"));
    }
}

// ---------------------------------------------------------------------------------------------
// Layer drags

TEST_F(MoveTool, ShiftDragAtTwoToOneMovesAlongTheLongerAxisInCanvasPixels)
{
    // The pointer goes (60, 20) in client pixels, which is (30, 10) on the canvas at 2:1. Shift
    // keeps the longer axis, leaving (30, 0). A view position runs against the movement, so x
    // falls by 30.
    const WindowSetup setup = startWith(sfPlain);
    Session s(setup);
    ASSERT_TRUE(s.w);
    const sPos start = s.layer(1).viewPos;
    ASSERT_TRUE(s.run(lines({"zoom 2:1", "tool LayerDragMove", "press L 100 100",
                             "move 160 120 shift"})));
    // Live: the layer's view position only, nothing recorded yet.
    EXPECT_EQ(s.layer(1).viewPos, (sPos{start.x - 30, start.y}));
    EXPECT_EQ(s.events(), 0u);
    ASSERT_TRUE(s.run(lines({"release L 160 120 shift"})));
    EXPECT_EQ(s.events(), 1u);
    EXPECT_TRUE(s.w->isModified());
    // The operation takes the movement itself, so it is given +30 where the view position went
    // down by 30.
    EXPECT_EQ(differenceFrom(s, setup,
                             [](TDrawWindow &r) {
                                 return eventLayerMove(*r.paper, r.flowImage.get(), 1, 30, 0,
                                                       false);
                             }),
              "");
}

TEST_F(MoveTool, LinkedLayersMoveTogetherLiveAndEscPutsAllBack)
{
    const WindowSetup setup = startWith(sfLinks);
    Session s(setup);
    ASSERT_TRUE(s.w);
    // Copies, because the drag changes the layers' own positions while it runs.
    const sPos before[3] = {s.layer(0).viewPos, s.layer(1).viewPos, s.layer(2).viewPos};
    ASSERT_TRUE(s.run(lines({"tool LayerDragMove", "press L 100 100", "move 125 90"})));
    // One entry for each layer of the link group while the drag is under way.
    ASSERT_EQ(s.w->layerLinkPosList.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(s.layer(i).viewPos, (sPos{before[i].x - 25, before[i].y + 10})) << i;

    // Esc comes while the button is still down. The move and the release that follow belong to a
    // drag that has ended and must neither shift the layers again nor record anything.
    ASSERT_TRUE(s.run(lines({"key down Esc", "key up Esc", "move 160 140", "release L 160 140"})));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(s.layer(i).viewPos, before[i]) << i;
    EXPECT_EQ(s.events(), 0u);
    EXPECT_FALSE(s.w->isModified());
    // The operation does nothing, so this compares with the untouched start.
    EXPECT_EQ(differenceFrom(s, setup, [](TDrawWindow &) { return true; }), "");

    // Dragged again to the end: one move of the whole link group.
    ASSERT_TRUE(s.run(lines({"press L 100 100", "move 125 90", "release L 125 90"})));
    EXPECT_EQ(s.events(), 1u);
    EXPECT_EQ(differenceFrom(s, setup,
                             [](TDrawWindow &r) {
                                 return eventLayerMove(*r.paper, r.flowImage.get(), 1, 25, -10,
                                                       false);
                             }),
              "");
}

TEST_F(MoveTool, LastLiveFrameOfADragPastTheLeftEdgeIsTheViewAfterRelease)
{
    Session s(startWith(sfPlain));
    ASSERT_TRUE(s.w);
    // The drag goes 190 pixels to the left. A layer as wide as the canvas would then cover just
    // 240 - 190 = 50 columns of the paper, so the release has to give it more width.
    ASSERT_TRUE(s.run(lines({"tool LayerDragMove", "press L 200 120", "move 120 120",
                             "move 10 125"})));
    s.w->FormPaint();
    // The copy keeps the pixels of this frame, because the next FormPaint draws on the same
    // surface.
    const QImage live = s.w->m_surface.imageView().copy();
    ASSERT_TRUE(s.run(lines({"release L 10 125"})));
    s.w->FormPaint();
    EXPECT_EQ(s.events(), 1u);
    // The layer grew to keep the paper covered.
    EXPECT_GT(s.layer(1).imageTC->width(), kCanvas.x);
    EXPECT_EQ(s.w->m_surface.imageView(), live);
}

TEST_F(MoveTool, OutOfMemoryForTheGrownCopyWarnsAndRecordsNothing)
{
    Session s(startWith(sfLinks));
    ASSERT_TRUE(s.w);
    const sPos before[3] = {s.layer(0).viewPos, s.layer(1).viewPos, s.layer(2).viewPos};
    // The drag itself runs with memory to spare and has already moved the linked layers on screen,
    // so the failed release has live positions to put back.
    ASSERT_TRUE(s.run(lines({"tool LayerDragMove", "press L 200 120", "move 20 100"})));
    app.messages.clear();
    {
        // The limit covers the release alone, where the larger layer copies are needed. It is
        // lifted again before the checks.
        ScopedBlockMemoryLimit limit(0);
        ASSERT_TRUE(s.run(lines({"release L 20 100"})));
    }
    // The document's own memory warning comes first.
    ASSERT_FALSE(app.messages.warnings.isEmpty());
    EXPECT_EQ(app.messages.warnings.back(), QStringLiteral("レイヤ移動に失敗しました！"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(s.layer(i).viewPos, before[i]) << i;
    EXPECT_EQ(s.events(), 0u);
    EXPECT_EQ(s.w->paper->undoMngrEx()->getUndoCnt(), 0);
    EXPECT_FALSE(s.w->isModified());
    EXPECT_FALSE(s.w->drawState.has(BDrawStateBit::stDirty));
}

// ---------------------------------------------------------------------------------------------
// Selection drags

TEST_F(MoveTool, SelectionDragMovesTheMaskByTheCanvasDistance)
{
    // The same client drag under different views; the steps are run before the positions are
    // converted.
    struct View
    {
        const char *name;
        const char *steps;
    };
    for (const View &v : {View{"2:1", "zoom 2:1"}, View{"90 degrees", "rotate 90"},
                          View{"2:1 at 90 degrees", "zoom 2:1\nrotate 90"}}) {
        SCOPED_TRACE(v.name);
        Session s(startWith(sfSelection));
        ASSERT_TRUE(s.w);
        ASSERT_TRUE(s.run(QString::fromUtf8(v.steps) + u'\n'));
        const sPos from{150, 120}, to{194, 131};
        sPos a, b;
        // The expected distance comes from the window's own conversion, so one check serves zoomed
        // and turned views. The client movement is (44, 11): at 2:1 that is 22 and 5.5 canvas
        // pixels, and the half pixel may round either way, hence the tolerance of 1.
        s.w->convToCanvasPos(a, from);
        s.w->convToCanvasPos(b, to);
        const sPos mask0 = s.w->paper->getActiveMaskData()->viewPos;
        ASSERT_TRUE(s.run(lines({"tool SelectDragMove", "press L 150 120", "move 194 131",
                                 "release L 194 131"})));
        EXPECT_EQ(s.events(), 1u);
        // Like a layer's, the mask's view position runs against the movement, so the old position
        // minus the new one is compared with the pointer's path.
        const sPos mask1 = s.w->paper->getActiveMaskData()->viewPos;
        // The mask moves by the pointer's canvas movement (within the grid's rounding).
        EXPECT_NEAR(mask0.x - mask1.x, b.x - a.x, 1);
        EXPECT_NEAR(mask0.y - mask1.y, b.y - a.y, 1);
        // The two checks above would also pass if the conversion gave one point for both ends and
        // the mask stood still; this one would not.
        EXPECT_FALSE(mask0 == mask1);
        // The layers stay.
        EXPECT_EQ(s.layer(1).viewPos, (sPos{0, 0}));
    }
}

TEST_F(MoveTool, SelectionToolPressInsideTheSelectionMovesTheMaskOnce)
{
    const WindowSetup setup = startWith(sfSelection);
    Session s(setup);
    ASSERT_TRUE(s.w);
    // Client (150, 120) is canvas (110, 90), inside the selected rectangle. The selection tool
    // therefore borrows the selection-move sub-kind for this drag instead of starting a new
    // rectangle.
    ASSERT_TRUE(s.run(lines({"tool SelectRectangle", "press L 150 120", "move 180 140"})));
    EXPECT_EQ(tool().subKind, TToolSubKind::tskSelectDragMove);
    ASSERT_TRUE(s.run(lines({"release L 180 140"})));
    EXPECT_EQ(s.events(), 1u);
    // The borrowed sub-kind goes back at the release, so the user still has the tool that was
    // chosen.
    EXPECT_EQ(tool().subKind, TToolSubKind::tskSelectRectangle);
    EXPECT_EQ(differenceFrom(s, setup,
                             [](TDrawWindow &r) {
                                 return eventMoveActiveMask(*r.paper, {30, 20}, false);
                             }),
              "");
}

// ---------------------------------------------------------------------------------------------
// Key moves

TEST_F(MoveTool, ArrowShiftArrowEnterRecordOneMoveOfEleven)
{
    const WindowSetup setup = startWith(sfPlain);
    Session s(setup);
    ASSERT_TRUE(s.w);
    // The first arrow key turns the drag tool into its key-move counterpart, and that mode
    // outlasts the key's release.
    ASSERT_TRUE(s.run(lines({"tool LayerDragMove", "key down Right", "key up Right"})));
    EXPECT_TRUE(s.w->isInKeyOnly());
    EXPECT_EQ(tool().subKind, TToolSubKind::tskLayerKeyMove);
    EXPECT_TRUE(tool().moveOKEnabled);
    EXPECT_EQ(main().statusText[int(eStatusItem::stiHint)],
              QStringLiteral("カーソルキー移動モードに入りました"));
    // An arrow moves by 1 and an arrow with Shift by 10, so the two presses add up to 11. The
    // layer shows the sum at once, while the recording waits for Enter.
    ASSERT_TRUE(s.run(lines({"key down Shift", "key down Right", "key up Right", "key up Shift"})));
    EXPECT_EQ(s.layer(1).viewPos, (sPos{-11, 0}));
    EXPECT_EQ(s.events(), 0u);
    ASSERT_TRUE(s.run(lines({"key down Enter", "key up Enter"})));
    EXPECT_EQ(s.events(), 1u);
    EXPECT_FALSE(s.w->isInKeyOnly());
    EXPECT_EQ(tool().subKind, TToolSubKind::tskLayerDragMove);
    EXPECT_FALSE(tool().moveOKEnabled);
    EXPECT_EQ(main().statusText[int(eStatusItem::stiHint)],
              QStringLiteral("カーソルキー移動モードを終了しました"));
    EXPECT_EQ(differenceFrom(s, setup,
                             [](TDrawWindow &r) {
                                 return eventLayerMove(*r.paper, r.flowImage.get(), 1, 11, 0,
                                                       false);
                             }),
              "");
}

// Every way out of a key move ends it once: the mode cleared before the borrowed sub-kind goes
// back, at most one move recorded.
TEST_F(MoveTool, EachEndingOfAKeyMoveEndsItOnce)
{
    struct Ending
    {
        const char *name;
        const char *script;
        // Also picks the reference: with 0 the document has to equal the start, with 1 it has to
        // equal the start moved once.
        uint32_t events;
        TToolSubKind after;
    };
    // Enter, Space, a tool switch and a deactivation keep the move; a press of either button and
    // Esc drop it. After a tool switch the new tool has to stay, not the one the key move had
    // borrowed from.
    const Ending endings[] = {
        {"Enter", "key down Enter\nkey up Enter", 1, TToolSubKind::tskLayerDragMove},
        {"Space", "key down Space\nkey up Space", 1, TToolSubKind::tskLayerDragMove},
        {"right press", "press R 100 100\nrelease R 100 100", 0, TToolSubKind::tskLayerDragMove},
        {"left press", "press L 100 100\nrelease L 100 100", 0, TToolSubKind::tskLayerDragMove},
        {"Esc", "key down Esc\nkey up Esc", 0, TToolSubKind::tskLayerDragMove},
        {"tool switch", "tool Gradient", 1, TToolSubKind::tskGradient},
        {"deactivation", "deactivate", 1, TToolSubKind::tskLayerDragMove},
    };
    for (const Ending &e : endings) {
        SCOPED_TRACE(e.name);
        Session s(startWith(sfPlain));
        ASSERT_TRUE(s.w);
        // One step left and one step down, which is the movement (-1, 1) that the reference makes
        // below.
        ASSERT_TRUE(s.run(lines({"tool LayerDragMove", "key down Left", "key up Left",
                                 "key down Down", "key up Down"})));
        ASSERT_TRUE(s.w->isInKeyOnly());
        ASSERT_TRUE(s.run(QString::fromUtf8(e.script) + u'\n'));
        EXPECT_EQ(s.events(), e.events);
        EXPECT_FALSE(s.w->isInKeyOnly());
        EXPECT_FALSE(s.w->isToolHooked());
        EXPECT_EQ(tool().subKind, e.after);
        EXPECT_FALSE(tool().moveOKEnabled);
        EXPECT_EQ(differenceFrom(s, startWith(sfPlain),
                                 [&](TDrawWindow &r) {
                                     // With no event expected the operation succeeds without
                                     // touching the reference; otherwise its result is that of the
                                     // single move.
                                     return e.events == 0 || eventLayerMove(*r.paper,
                                                                            r.flowImage.get(), 1,
                                                                            -1, 1, false);
                                 }),
                  "");
        EXPECT_EQ(s.w->isModified(), e.events != 0);
        // Nothing more happens afterwards: another forced end finds no key move.
        s.w->stopCurrentEvent();
        EXPECT_EQ(s.events(), e.events);
    }
}

// The right button picks a colour with a drag move; in a key move it ends the move instead.
TEST_F(MoveTool, RightPressPicksOutsideAKeyMoveOnly)
{
    prof().useRBtnPicker = true;
    Session s(startWith(sfPlain));
    ASSERT_TRUE(s.w);
    // Counts the tool form's logged calls that begin with setForegroundColor. The log is read at
    // each call, so clearing it first limits the count to the next press.
    const auto picks = [&] {
        return std::count_if(tool().calls.begin(), tool().calls.end(), [](const std::string &c) {
            return c.rfind("setForegroundColor", 0) == 0;
        });
    };
    ASSERT_TRUE(s.run(lines({"tool LayerDragMove"})));
    tool().calls.clear();
    ASSERT_TRUE(s.run(lines({"press R 100 100", "release R 100 100"})));
    EXPECT_EQ(picks(), 1);
    ASSERT_TRUE(s.run(lines({"key down Left", "key up Left"})));
    tool().calls.clear();
    // The same press with the picker still switched on: the key move takes it as its ending, so no
    // colour is set, and the move is dropped without an event.
    ASSERT_TRUE(s.run(lines({"press R 100 100", "release R 100 100"})));
    EXPECT_EQ(picks(), 0);
    EXPECT_FALSE(s.w->isInKeyOnly());
    EXPECT_EQ(s.events(), 0u);
}

TEST_F(MoveTool, ArrowThenEscRecordsNothing)
{
    const WindowSetup setup = startWith(sfSelection);
    Session s(setup);
    ASSERT_TRUE(s.w);
    ASSERT_TRUE(s.run(lines({"tool LayerDragMoveWithSelection", "key down Up", "key up Up"})));
    // Moving up by one pixel raises the view position's y by 1. This shows that there was a live
    // change for Esc to take back.
    EXPECT_EQ(s.layer(1).viewPos, (sPos{0, 1}));
    ASSERT_TRUE(s.run(lines({"key down Esc", "key up Esc"})));
    EXPECT_EQ(s.events(), 0u);
    EXPECT_EQ(differenceFrom(s, setup, [](TDrawWindow &) { return true; }), "");
}

// ---------------------------------------------------------------------------------------------
// Gradient

double gradientAngle(const TPaper &paper)
{
    sFXPos p0, p1;
    getGradationFX(paper, p0, p1);
    // The line's direction in degrees, from p0 to p1. The y axis points down, so a line falling to
    // the right has a positive angle.
    return std::atan2(double(p1.y) - double(p0.y), double(p1.x) - double(p0.x)) * 180 / M_PI;
}

TEST_F(MoveTool, GradientShiftSnapsAltSetsTheLineOnlyAndAStillClickMarks)
{
    const WindowSetup setup = startWith(sfPlain);
    {
        SCOPED_TRACE("Shift");
        Session s(setup);
        ASSERT_TRUE(s.w);
        // The pointer goes (120, 37), an angle of about 17.1 degrees. Shift brings the line to the
        // nearest multiple of 15, which is 15.
        ASSERT_TRUE(s.run(lines({"tool Gradient", "press L 80 60", "move 200 97 shift",
                                 "release L 200 97 shift"})));
        EXPECT_EQ(s.events(), 1u);
        const double a = gradientAngle(*s.w->paper);
        // The first check accepts a line at any multiple of 15, the second requires the one
        // nearest to the pointer's direction.
        EXPECT_NEAR(a, 15.0 * std::round(a / 15.0), 0.5) << a;
        EXPECT_NEAR(std::fabs(a), 15.0, 0.5) << a;
    }
    {
        SCOPED_TRACE("Alt");
        Session s(setup);
        ASSERT_TRUE(s.w);
        ASSERT_TRUE(s.run(lines({"tool Gradient", "press L 80 60", "move 200 100",
                                 "release L 200 100 alt"})));
        // The line is set, nothing is recorded and the layers are untouched.
        EXPECT_EQ(s.events(), 0u);
        EXPECT_FALSE(s.w->isModified());
        EXPECT_EQ(differenceFrom(s, setup, [](TDrawWindow &) { return true; }), "");
        // The pointer went (120, 40), about 18.4 degrees. That is no multiple of 15, so the line
        // follows the pointer exactly when Shift isn't held.
        EXPECT_NEAR(gradientAngle(*s.w->paper),
                    std::atan2(40.0, 120.0) * 180 / M_PI, 0.5);
    }
    {
        SCOPED_TRACE("still click");
        Session s(setup);
        ASSERT_TRUE(s.w);
        ASSERT_TRUE(s.run(lines({"tool Gradient", "press L 80 60", "release L 80 60"})));
        // Nothing is drawn or recorded, yet the click counts as a change of the document.
        EXPECT_EQ(s.events(), 0u);
        EXPECT_EQ(differenceFrom(s, setup, [](TDrawWindow &) { return true; }), "");
        EXPECT_TRUE(s.w->isModified());
    }
}

// ---------------------------------------------------------------------------------------------
// Trim

TEST_F(MoveTool, TrimCropsTheBoxItsBandShows)
{
    // 1:1, the canvas centred at client (40, 30): the press is canvas (80, 30).
    struct TrimCase
    {
        const char *name;
        const char *release;
        // Keys pressed before the drag starts and still down at its release.
        std::initializer_list<const char *> held;
        sSize size;
    };
    // The box starts at canvas (80, 30). A release at client (200, 150) is canvas (160, 120),
    // giving 80 x 90. Client x 310 is canvas 270: clipped at 240 the width is 160, with Alt it is
    // the full 190. The square takes the longer side of 80 x 70. From the centre the box runs from
    // (0, -40) to (160, 100), and clipping its top at 0 leaves 160 x 100.
    const TrimCase cases[] = {
        {"inside", "release L 200 150", {}, {80, 90}},
        {"across the right edge, clipped", "release L 310 130", {}, {160, 70}},
        {"across the right edge with Alt", "release L 310 130 alt", {}, {190, 70}},
        {"aspect key: a square", "release L 200 130", {"key down Shift"}, {80, 80}},
        {"centre key: the press in the middle", "release L 200 130", {"key down Ctrl"},
         {160, 100}},
    };
    for (const TrimCase &c : cases) {
        SCOPED_TRACE(c.name);
        Session s(startWith(sfPlain));
        ASSERT_TRUE(s.w);
        ASSERT_TRUE(s.run(lines({"tool Trim"})));
        for (const char *k : c.held)
            ASSERT_TRUE(s.run(QString::fromUtf8(k) + u'\n'));
        ASSERT_TRUE(s.run(lines({"press L 120 60", "move 160 100"})));
        ASSERT_TRUE(s.run(QString::fromUtf8(c.release) + u'\n'));
        // The scripts never release the held keys, so they are cleared here before the next case.
        resetKeyState();
        EXPECT_EQ(s.events(), 1u);
        EXPECT_EQ(s.w->paper->m_paperSize, c.size);
    }
}

TEST_F(MoveTool, TrimEntirelyOutsideTheCanvasRecordsNothing)
{
    Session s(startWith(sfPlain));
    ASSERT_TRUE(s.w);
    // The press at client x 285 is canvas x 245, already past the width of 240, and the whole box
    // lies above row 0 as well. Clipping leaves nothing to crop to.
    ASSERT_TRUE(s.run(lines({"tool Trim", "press L 285 10", "move 300 20", "release L 310 25"})));
    EXPECT_EQ(s.events(), 0u);
    EXPECT_EQ(s.w->paper->m_paperSize, kCanvas);
    EXPECT_FALSE(s.w->isModified());
}

// ---------------------------------------------------------------------------------------------
// Rubber bands

TEST_F(MoveTool, TrimBandAlternatesBlackAndWhiteOnlyInsideTheCanvas)
{
    Session s(startWith(sfPlain));
    ASSERT_TRUE(s.w);
    // From canvas (81, 31) past the right edge (client 279).
    ASSERT_TRUE(s.run(lines({"tool Trim", "press L 120 60", "move 200 100", "move 310 130"})));
    s.w->FormPaint();
    const QImage surface = s.w->m_surface.imageView();
    // The band's corners are kept in client pixels, so the row of its upper edge can be read from
    // the surface directly.
    const int32_t top = s.w->posList[0].y;
    ASSERT_EQ(s.w->posNum, 4);
    int black = 0, white = 0, switches = 0;
    QRgb last = 0;
    // Columns 125 to 274 lie within both the band, which starts at 120, and the canvas, which ends
    // at 279. Each of these 150 pixels should belong to the band.
    for (int x = 125; x < 275; ++x) {
        const QRgb c = surface.pixel(x, top) & 0xFFFFFF;
        black += c == 0;
        white += c == 0xFFFFFF;
        // The first column has no neighbour to compare with, so 149 changes are possible. Asking
        // for more than 140 means the colour changes at nearly every pixel, which rules out long
        // dashes.
        switches += x > 125 && c != last;
        last = c;
    }
    EXPECT_EQ(black + white, 150);
    EXPECT_GT(switches, 140);
    // Beyond the canvas the margin shows, untouched by the band.
    for (int x = 285; x < 305; ++x)
        EXPECT_EQ(surface.pixel(x, top), surface.pixel(x, top + 30)) << x;
    // The release ends the drag and takes the band's points away, so a later paint has no band to
    // draw.
    ASSERT_TRUE(s.run(lines({"release L 310 130"})));
    EXPECT_FALSE(s.w->hasPosList());
}

TEST_F(MoveTool, GradientBandFollowsThePointer)
{
    Session s(startWith(sfPlain));
    ASSERT_TRUE(s.w);
    ASSERT_TRUE(s.run(lines({"tool Gradient", "press L 100 100", "move 200 100"})));
    s.w->FormPaint();
    const QImage surface = s.w->m_surface.imageView();
    int black = 0, white = 0;
    // Both end points are left out, which makes columns 101 to 198, or 98 pixels. A line that
    // alternates pixel by pixel has 49 of each colour.
    for (int x = 101; x < 199; ++x) {
        const QRgb c = surface.pixel(x, 100) & 0xFFFFFF;
        black += c == 0;
        white += c == 0xFFFFFF;
    }
    EXPECT_EQ(black, 49);
    EXPECT_EQ(white, 49);
    // Esc ends the drag: no band, nothing recorded.
    ASSERT_TRUE(s.run(lines({"key down Esc", "key up Esc", "release L 200 100"})));
    EXPECT_FALSE(s.w->hasPosList());
    EXPECT_EQ(s.events(), 0u);
}

// ---------------------------------------------------------------------------------------------
// The widget

TEST_F(MoveTool, WidgetShowsTheLayerMovingBeforeTheReleaseAndShiftConstrains)
{
    QMdiArea area;
    area.resize(700, 500);
    area.show();
    // The widget takes over the window, so no Session can hold it; recording and the current
    // window are set up by hand below.
    std::unique_ptr<TDrawWindow> made = window_live_replay::makeWindow(startWith(sfPlain), 1);
    ASSERT_TRUE(made);
    CDrawWindowWidget *widget = CDrawWindowWidget::openIn(area, std::move(made));
    area.setActiveSubWindow(widget->subWindow());
    // Lets the pending show and activation events run before input is sent and pictures are taken.
    QCoreApplication::processEvents();
    TDrawWindow &w = widget->window();
    window_live_replay::makeCurrent(w);
    ASSERT_TRUE(w.paper->eventMngr().startRecording(
        appMainStroke(), appMainToneMngrFor(w.paper.get()), 64, 64));
    ASSERT_TRUE(dispatchUndoCount(*w.paper));
    tool().ChangeToolSubMode(TToolSubKind::tskLayerDragMove, true);
    // Handles pending events first, then draws the widget into an image of a fixed format, so that
    // two pictures can be compared directly.
    const auto shown = [&] {
        QCoreApplication::processEvents();
        return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    // Built by hand because QTest::mouseMove has no argument for modifiers. A move is caused by no
    // button of its own, but the left one has to be reported as held for the drag to go on.
    const auto moveTo = [&](QPoint p, Qt::KeyboardModifiers mods) {
        QMouseEvent e(QEvent::MouseMove, p, widget->mapToGlobal(p), Qt::NoButton,
                      Qt::LeftButton, mods);
        QCoreApplication::sendEvent(widget, &e);
    };
    const CLayerData &ld = *w.paper->getLayerData(1);
    const sPos start = ld.viewPos;

    const QImage before = shown();
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, QPoint(150, 120));
    moveTo(QPoint(170, 124), Qt::NoModifier);
    moveTo(QPoint(190, 128), Qt::NoModifier);
    const QImage during = shown();
    // The view is at 1:1, so the pointer's (40, 8) is the canvas distance too, and the view
    // position falls by as much.
    EXPECT_EQ(ld.viewPos, (sPos{start.x - 40, start.y - 8}));
    // The widget has to repaint during the drag: a changed position alone would leave the user
    // looking at the old picture.
    EXPECT_NE(during, before);
    EXPECT_EQ(w.paper->eventMngr().eventCnt, 0u);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, QPoint(190, 128));
    EXPECT_EQ(w.paper->eventMngr().eventCnt, 1u);
    // The release shows what the last live frame showed.
    EXPECT_EQ(shown(), during);

    // Shift held through the drag keeps it on the longer axis.
    ASSERT_TRUE(w.Undo());
    const sPos back = w.paper->getLayerData(1)->viewPos;
    // Counted after the undo, which may have been recorded itself, so the check below sees just
    // what the second drag adds.
    const uint32_t recorded = w.paper->eventMngr().eventCnt;
    QTest::mousePress(widget, Qt::LeftButton, Qt::ShiftModifier, QPoint(150, 120));
    // The pointer goes (10, 30). The longer axis is y, so the 10 pixels across are dropped and the
    // view position's x stays where it was.
    moveTo(QPoint(160, 150), Qt::ShiftModifier);
    EXPECT_EQ(w.paper->getLayerData(1)->viewPos, (sPos{back.x, back.y - 30}));
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::ShiftModifier, QPoint(160, 150));
    EXPECT_EQ(w.paper->eventMngr().eventCnt, recorded + 1);
    EXPECT_EQ(w.paper->getLayerData(1)->viewPos.x, back.x);
    // The window lives in the widget, so the global state lets go of it before the area is
    // destroyed at the end of the case.
    setCurrentDrawWindow(nullptr);
    headlessMainForm().active = nullptr;
    tool().setWindow(nullptr);
}

} // namespace
