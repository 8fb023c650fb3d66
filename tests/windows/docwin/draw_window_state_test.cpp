/*
 * Checks what a document window allows and reports in each state: editing, saving, closing,
 * captions, refreshes, the cursor, the grabber and its binding to the tool window. A test makes
 * its window with makeWindow, sets state directly on the window, its paper or the headless main
 * and tool forms, calls one window method and reads the result from the window or from the calls
 * those forms recorded. The fixture resets process-wide state once per test and not per table row,
 * so the loops undo by hand whatever a row leaves behind.
 */
#include "docwin_fixture.h"

#include "document/edit/layer_list_ops.h"
#include "document/events/event_manager.h"
#include "document/view/view_geometry.h"
#include "support/captured_messages.h"
#include "ui/views/navigator.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using DocWindowState = DocWinFixture;

// One state of the window and the permissions a command brings. The three flags go to
// canAcceptEditCmd in this order, and expected also gives the number of syncs the call may make.
struct GateCase
{
    const char *name;
    std::function<void(TDrawWindow &)> setup;
    bool netOK, playOK, needPause;
    bool expected;
};

TEST_F(DocWindowState, EditGateAnswersAndSyncsOnlyWhenItAccepts)
{
    // The rows for render mode, level 1, stroke, key-only and modal loop permit both network and
    // replay, so a refusal there can come only from the state that was set. The replay rows differ
    // in playing, paused and needPause: playing without a pause is refused only when a pause is
    // needed.
    const std::vector<GateCase> cases = {
        {"nothing refuses", [](TDrawWindow &) {}, false, false, false, true},
        {"render mode", [](TDrawWindow &) { gRenderMode = true; }, true, true, false, false},
        {"level-1 document",
         [](TDrawWindow &w) { w.paper->m_fnDraw = eDrawProc::Draw1; }, true, true, false, false},
        {"a stroke runs", [](TDrawWindow &w) { w.setNowStroking(true); }, true, true, false, false},
        {"key-only",
         [](TDrawWindow &w) { w.drawState.set(BDrawStateBit::stKeyOnly); }, true, true, false,
         false},
        {"modal loop", [](TDrawWindow &) { headlessMainForm().modalLoop = true; }, true, true,
         false, false},
        {"replay playing, pause needed",
         [](TDrawWindow &w) { w.m_eventPlaying = true; }, true, true, true, false},
        {"replay paused, pause needed",
         [](TDrawWindow &w) { w.m_eventPlaying = w.m_eventPaused = true; }, true, true, true, true},
        {"replay playing, no pause needed",
         [](TDrawWindow &w) { w.m_eventPlaying = true; }, true, true, false, true},
        {"replay playing, play not allowed",
         [](TDrawWindow &w) { w.m_eventPlaying = w.m_eventPaused = true; }, true, false, true,
         false},
        {"network document, network refused",
         [](TDrawWindow &w) { w.paper->m_paperMode = TPaperMode::PM_NETWORK; }, false, false,
         false, false},
        {"network document, network allowed",
         [](TDrawWindow &w) { w.paper->m_paperMode = TPaperMode::PM_NETWORK; }, true, false,
         false, true},
        {"shutdown document", [](TDrawWindow &w) { w.paper->m_paperMode = TPaperMode::PM_SHUTDOWN; },
         false, true, false, false},
    };
    for (const GateCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A row may set gRenderMode, which is process-wide and would otherwise refuse every later
        // row. The modal loop flag belongs to the main form, so it is cleared separately.
        resetRenderSettings();
        main().modalLoop = false;
        auto w = makeWindow();
        c.setup(*w);
        // Read after the setup, so that only syncs made by the gate itself are counted.
        const int32_t before = w->syncCount;
        EXPECT_EQ(w->canAcceptEditCmd(c.netOK, c.playOK, c.needPause), c.expected);
        EXPECT_EQ(w->syncCount - before, c.expected ? 1 : 0);
        // The stroke row leaves its stroke running, so it is ended before the window is destroyed
        // at the end of the pass.
        w->setNowStroking(false);
        resetRenderSettings();
    }
}

// The counter belongs to the process and not to a window; only initialiseWindows starts it again
// at 1.
TEST_F(DocWindowState, UntitledNumbersCountOnAndAreNeverReused)
{
    QString a, b, c;
    TDrawWindow::makeUntitledName(a);
    {
        // Making a window takes no number by itself, since the name asked for next is 2 and not 3.
        // Destroying it gives none back either: the name after that is 3.
        auto w = makeWindow();
        TDrawWindow::makeUntitledName(b);
    }
    TDrawWindow::makeUntitledName(c);
    EXPECT_EQ(a, QStringLiteral("名称未設定 1"));
    EXPECT_EQ(b, QStringLiteral("名称未設定 2"));
    EXPECT_EQ(c, QStringLiteral("名称未設定 3"));
    initialiseWindows();
    TDrawWindow::makeUntitledName(a);
    EXPECT_EQ(a, QStringLiteral("名称未設定 1"));
}

TEST_F(DocWindowState, CaptionsOfOneNameAreNumberedInWindowOrder)
{
    auto w1 = makeWindow();
    auto w2 = makeWindow();
    auto w3 = makeWindow();
    auto other = makeWindow();
    for (TDrawWindow *w : {w1.get(), w2.get(), w3.get()})
        w->paper->m_filename = QStringLiteral("絵.qzi");
    other->paper->m_filename = QStringLiteral("other.qzi");
    // One call renumbers every window that shares the name. The window it is called on takes 1,
    // and the other two follow as 2 and 3.
    w2->updateCaption(false);
    EXPECT_EQ(w2->Caption, QStringLiteral("絵.qzi (1)"));
    EXPECT_EQ(w1->Caption, QStringLiteral("絵.qzi (2)"));
    EXPECT_EQ(w3->Caption, QStringLiteral("絵.qzi (3)"));
    // A name that no other window has gets no number.
    other->updateCaption(false);
    EXPECT_EQ(other->Caption, QStringLiteral("other.qzi"));
    EXPECT_EQ(main().statusText[int(eStatusItem::stiZoom)], QStringLiteral("100%"));
    // With true the zoom field of the status bar is emptied; after the call with false it read
    // 100%.
    other->updateCaption(true);
    EXPECT_TRUE(main().statusText[int(eStatusItem::stiZoom)].isEmpty());
}

// One close attempt. The answer is what the message box would return; where asks is false it must
// have no effect, as in the render mode row, which closes although the answer is Cancel.
struct CloseCase
{
    const char *name;
    bool modified, renderMode, keyOnly;
    int answer;
    bool closes;
    bool asks;
};

TEST_F(DocWindowState, CloseQuestion)
{
    // Key-only refuses to close without asking, even when nothing changed. Yes does not close by
    // itself: this test sets neither a file path nor a save dialog answer, so the window stays
    // open.
    const std::vector<CloseCase> cases = {
        {"unchanged", false, false, false, kavrin::mrCancel, true, false},
        {"render mode", true, true, false, kavrin::mrCancel, true, false},
        {"key-only", true, false, true, kavrin::mrNo, false, false},
        {"key-only unchanged", false, false, true, kavrin::mrNo, false, false},
        {"cancel", true, false, false, kavrin::mrCancel, false, true},
        {"no", true, false, false, kavrin::mrNo, true, true},
        {"yes without a save command", true, false, false, kavrin::mrYes, false, true},
    };
    for (const CloseCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each row, so the questions it holds come from this row alone.
        CapturedMessages boxes;
        boxes.answer = c.answer;
        gRenderMode = c.renderMode;
        auto w = makeWindow();
        w->paper->m_filename = QStringLiteral("a.qzi");
        w->setModified(c.modified);
        if (c.keyOnly)
            w->drawState.set(BDrawStateBit::stKeyOnly);
        EXPECT_EQ(w->FormCloseQuery(), c.closes);
        if (c.asks)
            EXPECT_EQ(boxes.questions,
                      QStringList{QStringLiteral("\"a.qzi\" は変更されています。\r保存しますか？")});
        else
            EXPECT_TRUE(boxes.questions.isEmpty());
        resetRenderSettings();
    }
}

// Yes on the close question saves over the document's own file only when that file keeps the
// layers and masks; a document opened from a flat picture is offered the save dialog, so that its
// layers are not flattened into the picture behind the person's back.
TEST_F(DocWindowState, YesOnTheCloseQuestionAsksWhereToSaveAFlatPicture)
{
    // One document and the answer its save dialog gets. No saveAs value means the dialog has no
    // answer, which counts as cancelled: the window stays open and nothing is written.
    struct Case
    {
        const char *file;         // the document's own file; empty: untitled
        std::optional<QString> saveAs; // the save dialog's answer (a name in the folder)
        bool asksWhere, closes;
        const char *written;      // the file written, empty: none
    };
    const std::vector<Case> cases = {
        {"pic.png", std::nullopt, true, false, ""},
        {"pic.bmp", std::nullopt, true, false, ""},
        {"pic.png", QStringLiteral("pic.qzi"), true, true, "pic.qzi"},
        {"", std::nullopt, true, false, ""},
        {"pic.qzi", std::nullopt, false, true, "pic.qzi"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.saveAs ? " saved as" : ""));
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // Drops the file answer and the dialog calls of the row before. Without this the untitled
        // row would inherit the answer pic.qzi, and the count of dialogs would add up over the
        // rows.
        main() = CHeadlessMainForm{};
        CapturedMessages boxes;
        boxes.answer = kavrin::mrYes;
        auto w = makeWindow();
        ASSERT_TRUE(w);
        // A 28-byte placeholder and not a real picture. The document comes from makeWindow, so
        // these bytes serve only to show whether the file was written over.
        const QByteArray original("the picture as it was opened");
        if (*c.file) {
            const QString path = dir.filePath(QString::fromLatin1(c.file));
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(original);
            f.close();
            w->filePath = path;
            w->paper->m_filename = path;
        } else {
            w->paper->m_filename = QStringLiteral("名称未設定 1");
        }
        if (c.saveAs)
            main().fileAnswer = dir.filePath(*c.saveAs);
        // A second layer gives the document something that a flat picture would lose.
        ASSERT_TRUE(eventLayerAdd(*w->paper, w->flow(), TLayerMode::LM_STD, true));
        w->setModified(true);
        EXPECT_EQ(w->FormCloseQuery(), c.closes);
        const bool asked = std::count(main().dialogCalls.begin(), main().dialogCalls.end(),
                                      std::string("execFileDialog")) == 1;
        EXPECT_EQ(asked, c.asksWhere);
        // The opened file must be untouched unless it is the one the row expects to be written, as
        // with pic.qzi. The untitled row has no file to compare.
        if (*c.file && QString::fromLatin1(c.file) != QString::fromLatin1(c.written)) {
            QFile f(dir.filePath(QString::fromLatin1(c.file)));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), original) << "the opened picture was overwritten";
        }
        if (*c.written) {
            const QFileInfo out(dir.filePath(QString::fromLatin1(c.written)));
            // Existence alone proves nothing for the pic.qzi row, where the placeholder already
            // lies at that path. Being larger than its 28 bytes shows that a document was saved
            // there.
            EXPECT_TRUE(out.exists() && out.size() > original.size());
            EXPECT_FALSE(w->isModified());
        }
    }
}

// The arguments of refreshAfterEvent in their order, and the tool window calls expected from them,
// also in order.
struct RefreshCase
{
    bool formsize, prev, mk;
    std::vector<std::string> calls;
};

TEST_F(DocWindowState, RefreshAfterEventTellsTheToolWindow)
{
    // Either formsize or prev has the navigator picture made again, and formsize first reports the
    // canvas size. With mk alone the navigator is only updated; when prev is set too, prev
    // decides. The layer and mask views follow in each row.
    const std::vector<RefreshCase> cases = {
        {true, false, false,
         {"SetDisplaySize 200,100", "FPreviewMakeImage", "UpdateLayerView", "UpdateMaskView"}},
        {false, true, true, {"FPreviewMakeImage", "UpdateLayerView", "UpdateMaskView"}},
        {false, false, true, {"UpdateNavigatorView", "UpdateLayerView", "UpdateMaskView"}},
    };
    auto w = makeWindow();
    for (const RefreshCase &c : cases) {
        // The window is shared by the rows and making it may have logged calls too, so the log is
        // emptied before each refresh.
        tool().calls.clear();
        w->refreshAfterEvent(c.formsize, c.prev, c.mk);
        std::vector<std::string> seen;
        // Reports whose text starts with the display centre or scale are left out, because this
        // test does not pin them down.
        for (const std::string &s : tool().calls)
            if (s.rfind("SetDisplayCenter", 0) != 0 && s.rfind("SetDisplayScale", 0) != 0)
                seen.push_back(s);
        EXPECT_EQ(seen, c.calls) << c.formsize << c.prev << c.mk;
    }
}

// A new canvas size (a turn, or the undo of a canvas or resolution change) centres the view on
// the canvas at its zoom, whatever part of the page it showed before.
TEST_F(DocWindowState, RefreshWithFormSizeCentresTheViewOnTheZoomedCanvas)
{
    auto w = makeWindow({300, 200});
    const auto viewCentre = [&] {
        sPos c;
        GetViewCenter(*w->paper, w->clnSize.x, w->clnSize.y, c.x, c.y);
        return c;
    };
    // The zoomed pass comes second on the same window. The centre is measured in canvas pixels, so
    // a 300 x 200 canvas expects about 150, 100 at both zooms.
    for (const bool zoomed : {false, true}) {
        SCOPED_TRACE(zoomed ? "200 %" : "100 %");
        if (zoomed)
            w->changeZoom(2, 1, false);
        // Scrolls to the start of both bars first, so the view does not simply keep a centre it
        // already had.
        w->ScrollBar1.setPosition(0);
        w->ScrollBar2.setPosition(0);
        w->refreshAfterEvent(true, false, false);
        EXPECT_NEAR(viewCentre().x, 150, 1);
        EXPECT_NEAR(viewCentre().y, 100, 1);
    }
}

// The tool, the two outline settings and the engine that UpdateControls reads, with the cursor it
// must choose. An empty engine means the tool detail has none.
struct CursorCase
{
    const char *name;
    TToolSubKind kind;
    bool brushGhost, showCentre;
    std::optional<int32_t> engine;
    int32_t cursor;
};

TEST_F(DocWindowState, UpdateControlsChoosesTheCursor)
{
    // For a drawing tool the outline replaces the cursor unless its centre is to be shown.
    // Otherwise the engine picks the cursor: engine 3 gives 203 and engine 1 gives 201. Another
    // tool gets 100 plus its kind, even with the outline setting on.
    const std::vector<CursorCase> cases = {
        {"outline without centre", TToolSubKind::tskDrawLocus, true, false, 3, kCursorHidden},
        {"outline with centre", TToolSubKind::tskDrawLocus, true, true, 3, 203},
        {"no outline", TToolSubKind::tskDrawLocus, false, false, 1, 201},
        {"detail without engine", TToolSubKind::tskDrawLocus, false, false, std::nullopt,
         kCursorSelect},
        {"other tool", TToolSubKind::tskGrabberPosition, true, false, 3,
         100 + int32_t(TToolSubKind::tskGrabberPosition)},
    };
    auto w = makeWindow();
    for (const CursorCase &c : cases) {
        SCOPED_TRACE(c.name);
        tool().subKind = c.kind;
        tool().engine = c.engine;
        prof().BrushGhost = c.brushGhost;
        prof().ShowGhostCenter = c.showCentre;
        w->UpdateControls(10, 10);
        ASSERT_FALSE(main().cursors.empty());
        EXPECT_EQ(main().cursors.back(), c.cursor);
    }
}

TEST_F(DocWindowState, UpdateControlsErasesTheOutlineForOtherTools)
{
    auto w = makeWindow();
    w->DrawBrushGhost(50, 50, false);
    // Changing the pen size still needs the outline, so it stays; the zoom tool that follows
    // erases it.
    tool().subKind = TToolSubKind::tskChangePenSize;
    w->UpdateControls(50, 50);
    EXPECT_TRUE(w->FGhostVis);
    tool().subKind = TToolSubKind::tskZoomIn;
    w->UpdateControls(50, 50);
    EXPECT_FALSE(w->FGhostVis);
}

TEST_F(DocWindowState, GrabberIsCentredForItsToolAndOnThePointerWhenTemporary)
{
    TGrabberControl grb;
    grb.setVisible(false);
    // The tool form holds a bare pointer to this local control, so it is set back to null at the
    // end of the test, before the control goes out of scope.
    tool().grabber = &grb;
    prof().UseGrabCtrl = true;
    auto w = makeWindow();

    tool().subKind = TToolSubKind::tskGrabberPosition;
    tool().detail = TToolDetail::tdGrabberPosition;
    w->UpdateControls(30, 40);
    EXPECT_FALSE(grb.isHidden());
    // The pointer at 30, 40 plays no part here: the control is centred in the 400 x 300 client
    // area.
    EXPECT_EQ(grb.pos(), QPoint((400 - grb.width()) / 2, (300 - grb.height()) / 2));

    // Only the tool kind changes and the detail stays that of the grabber, so it is the kind that
    // hides the control.
    tool().subKind = TToolSubKind::tskDrawLocus;
    w->UpdateControls(30, 40);
    EXPECT_TRUE(grb.isHidden());

    // A temporary grabber over a drawing tool appears around the pointer instead of in the middle
    // of the view.
    tool().tempSubKind = TToolSubKind::tskGrabberPosition;
    w->UpdateControls(130, 140);
    EXPECT_FALSE(grb.isHidden());
    EXPECT_EQ(grb.pos(), QPoint(130 - grb.width() / 2, 140 - grb.width() / 2));

    // The middle button held: no navigator.
    grb.setVisible(false);
    w->drawState.set(BDrawStateBit::stMBtn);
    w->UpdateControls(130, 140);
    EXPECT_TRUE(grb.isHidden());
    tool().grabber = nullptr;
}

TEST_F(DocWindowState, DestructionUnbindsTheToolWindowAndLeavesTheWindowList)
{
    auto w = makeWindow();
    // Becoming ready is what binds the tool window to this window, so the test has a binding for
    // the destruction to undo.
    w->paper->changeReadyState(true);
    EXPECT_EQ(tool().window, w.get());
    EXPECT_EQ(drawWindows().size(), 1u);
    w.reset();
    EXPECT_EQ(tool().window, nullptr);
    EXPECT_TRUE(drawWindows().empty());
    ASSERT_FALSE(main().enableCalls.empty());
    // The last enable call is false: with no window left, the main form's commands end up switched
    // off.
    EXPECT_FALSE(main().enableCalls.back());
}

TEST_F(DocWindowState, ActivationBindsTheToolWindowAndDeactivationErasesTheOutline)
{
    auto a = makeWindow();
    auto b = makeWindow();
    a->paper->m_filename = QStringLiteral("a.qzi");
    a->paper->changeReadyState(true);
    b->paper->changeReadyState(true);
    // The window made ready last holds the tool window, so activating the first one has a binding
    // to take over.
    EXPECT_EQ(tool().window, b.get());
    // Drops the calls made while the windows became ready; the activation must then add exactly
    // one.
    main().enableCalls.clear();
    a->FormActivate();
    EXPECT_EQ(tool().window, a.get());
    EXPECT_EQ(a->Caption, QStringLiteral("a.qzi"));
    EXPECT_EQ(main().enableCalls, std::vector<bool>{true});
    a->DrawBrushGhost(20, 20, false);
    a->bIsCurveMode = true;
    a->FormDeactivate();
    EXPECT_FALSE(a->FGhostVis);
    EXPECT_FALSE(a->bIsCurveMode);
}

TEST_F(DocWindowState, NoWindowWhenTheDocumentCannotBeMade)
{
    // The hook makes the paper's event manager fail to be made. It is process-wide, so the old one
    // is put back straight after the attempt.
    const PaperPartFault old =
        setPaperPartFault([](ePaperPart part) { return part == ePaperPart::eventMngr; });
    // Called directly, because makeWindow would itself report a missing window as a test failure.
    auto w = TDrawWindow::Create();
    setPaperPartFault(old);
    EXPECT_EQ(w, nullptr);
    EXPECT_TRUE(drawWindows().empty());
}

// The result tells whether the question was put, not whether the undo data went: it is true for No
// as well as for Yes.
TEST_F(DocWindowState, DisposeUndoAllAsksAndAnswersThatItAsked)
{
    CapturedMessages boxes;
    auto w = makeWindow();
    for (int answer : {kavrin::mrNo, kavrin::mrYes}) {
        boxes.clear();
        boxes.answer = answer;
        EXPECT_TRUE(w->disposeUndoAll());
        EXPECT_EQ(boxes.questions,
                  QStringList{QStringLiteral("すべての 取り消し/やり直し を破棄してよろしいですか?")});
    }
    boxes.clear();
    w->setNowStroking(true);
    EXPECT_FALSE(w->disposeUndoAll());
    // The stroke ends before the replay starts, so each refusal has a single cause.
    w->setNowStroking(false);
    w->m_eventPlaying = true;
    EXPECT_FALSE(w->disposeUndoAll());
    EXPECT_TRUE(boxes.questions.isEmpty());
}

TEST_F(DocWindowState, SaveNeedsANormalIdleWindow)
{
    auto w = makeWindow();
    EXPECT_TRUE(w->canSave());
    w->paper->m_paperMode = TPaperMode::PM_NETWORK;
    EXPECT_FALSE(w->canSave());
    w->paper->m_paperMode = TPaperMode::PM_NORMAL;
    w->m_eventPlaying = true;
    EXPECT_FALSE(w->canSave());
    // Replay is switched off again, so that key-only alone accounts for the last refusal. Key-only
    // also stops changes of the view.
    w->m_eventPlaying = false;
    w->drawState.set(BDrawStateBit::stKeyOnly);
    EXPECT_FALSE(w->canSave());
    EXPECT_FALSE(w->canChangeView());
}

TEST_F(DocWindowState, DefaultsAtCreation)
{
    auto w = makeWindow();
    // The print record is packed: its fields are copied out before they are compared.
    const TPrintValue print = w->FPrintValue;
    const int32_t repeatX = print.RepeatX;
    const bool center = print.Center;
    const float scale = print.Scale;
    EXPECT_EQ(repeatX, 1);
    EXPECT_TRUE(center);
    EXPECT_EQ(scale, 1.0f);
    EXPECT_EQ(w->posList.size(), 10u);
    EXPECT_EQ(w->marginSize, (sSize{960, 960}));
    EXPECT_EQ(w->TimerAutoScroll.Interval, 100);
    EXPECT_FALSE(w->TimerAutoScroll.Enabled);
    EXPECT_EQ(gViewBackColor, 0x00CCCCCCu);
    // The list is sized anew and not extended: an argument of 2 leaves 4 entries, where adding to
    // the first 10 would leave more.
    EXPECT_TRUE(w->setupPosList(2));
    EXPECT_EQ(w->posList.size(), 4u);
}

} // namespace
