// Live == replay for the document window's commands: each command runs on a recording window,
// and what it recorded must rebuild the same document when played into a second window (that
// window the player's owner) and, through an exported file, into a third. The clear of a selection
// also goes through the key script, and its undo and redo restore and re-apply the exact bytes.
// Filling a window from an image is checked through the window's own replay: the exported file
// opened in a fresh window and stepped to its end.
#include "core/image/canvas.h"
#include "core/mask/mask_manager.h"
#include "document/edit/edit_ops.h"
#include "document/events/event_replay.h"
#include "document/paper/headless.h"
#include "document/files/clipboard.h"
#include "document/paper/layer_data.h"
#include "document/paper/paper.h"
#include "document/stroke/paper_stroke.h"
#include "paint/stroke/stroke.h"
#include "platform/desktop/clipboard.h"
#include "support/window_live_replay.h"
#include "windows/docwin/draw_window.h"

#include "docwin_fixture.h"

#include <QTemporaryDir>

#include <functional>
#include <random>
#include <string>

namespace {

// Runs commands on a seeded window that records, then requires the recorded events to rebuild an
// equal document elsewhere. Windows compared with each other start from the same setup and seed,
// or from the recorded creation itself, so a difference points at the command or its record.
// Dialogs are answered in advance through fields of the headless main form. The current draw
// window, that form and the tool form's window are shared state: a window is made current before
// its command runs, and the pointers are cleared before the window they name is destroyed.
constexpr sSize kCanvas{48, 32};
constexpr sSize kClient{160, 120};

struct LiveCommands : DocWinFixture
{
    LiveCommands()
    {
        initialiseEventReplay();
        // The undo check walks back to the very start and compares step counts, so the limit must
        // be above the number of steps a command makes.
        prof().undoMax = 100;
        app.stroke.SetDrawColor(0xFF203040u);
        app.stroke.m_bgCol = 0xFFE0D0C0u;
    }
    ~LiveCommands() override { resetKeyState(); }
    // The windows are locals of the test bodies, so they are gone before this member is destroyed.
    LiveReplayApp app;
};

// Two layers of seeded pixels (some half transparent) and a selection of seeded coverage.
bool seededStart(TDrawWindow &w, uint32_t seed)
{
    if (!window_live_replay::plainStart(w, kCanvas, 2, kClient))
        return false;
    TPaper &p = *w.paper;
    // A fresh generator for each window: equal seeds draw the same sequence, which is what makes
    // separately built windows start out equal. Adding or removing a draw shifts everything after
    // it, the selection included.
    std::mt19937 rng(seed);
    for (int32_t l = 0; l < 2; ++l) {
        CBlockVMTC &img = *p.getLayerData(l)->imageTC;
        // Odd steps force the alpha to FF and even steps keep a random one. With 200 points on 48
        // x 32 = 1536 pixels, most of the layer stays untouched.
        for (int i = 0; i < 200; ++i)
            img.setPixel(int32_t(rng() % uint32_t(kCanvas.x)), int32_t(rng() % uint32_t(kCanvas.y)),
                         uint32_t(rng()) | (i % 2 ? 0xFF000000u : 0u));
    }
    auto md = std::make_unique<CMaskData>(0, kCanvas.x, kCanvas.y);
    // The dots fall in the top left 24 x 16, a quarter of the canvas, so a command limited to the
    // selection has plenty of pixels it must leave alone. Coverage runs from 0 to 255, and a later
    // dot may overwrite an earlier one.
    for (int i = 0; i < 120; ++i)
        md->maskTC->setPixel(int32_t(rng() % 24), int32_t(rng() % 16), rng() % 256);
    // Emptied first, so that index 0 is certain to be the new selection.
    p.maskMngr().deleteAll();
    p.maskMngr().insertAt(0, md);
    p.maskMngr().setCurIndex(0);
    p.bEnbMask = true;
    // Layer 1 becomes the current one, which gives the merge commands layer 0 beneath it. The
    // harness starts its recording after this setup, so the replaying windows have to run the
    // setup themselves.
    EventLayerActive(p, w.flow(), 1, true);
    UpdateVRAM(p, true, true);
    return true;
}

using WindowOperation = std::function<bool(TDrawWindow &w)>;

// The window-level harness with a command in place of a script. With undoRedo the live window
// then undoes everything (it must equal a fresh start) and redoes it all (it must equal the
// replay).
void expectCommandLiveEqualsReplay(const WindowSetup &setup, const WindowOperation &op,
                                   uint32_t seed, bool undoRedo = false)
{
    using namespace window_live_replay;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::unique_ptr<TDrawWindow> replayed = makeWindow(setup, seed);
    std::unique_ptr<TDrawWindow> loaded = makeWindow(setup, seed);
    std::unique_ptr<TDrawWindow> live = makeWindow(setup, seed);
    ASSERT_TRUE(live && replayed && loaded);
    // Declared after the three windows, so it is destroyed before them. That also holds when an
    // ASSERT returns early, and the shared pointers never outlast the window they name.
    struct Detach
    {
        ~Detach()
        {
            setCurrentDrawWindow(nullptr);
            headlessMainForm().active = nullptr;
            mainForm().toolForm().setWindow(nullptr);
        }
    } detach;
    CEventMngr &ev = live->paper->eventMngr();
    makeCurrent(*live);
    ASSERT_TRUE(ev.startRecording(appMainStroke(), appMainToneMngrFor(live->paper.get()), 64, 64));
    ASSERT_TRUE(dispatchUndoCount(*live->paper));
    ASSERT_TRUE(op(*live));
    // An empty recording would replay to the unchanged start and say nothing about the command.
    ASSERT_GT(ev.eventCnt, 0u) << "the command recorded nothing";
    // Walked without a visitor: only the packet structure from 0 to the top is of interest, and it
    // must end exactly where the record does.
    ASSERT_EQ(ev.walkPackets(0, ev.topEventPos, nullptr).end, TEventWalkEnd::Clean);
    // A copy, taken before the export and the undo steps below work on the live document, so the
    // later comparison has a fixed reference.
    const std::vector<uint8_t> bytes = recordedBytes(ev, ev.topEventPos);
    // A paper without this undo manager skips the check. Otherwise each undo step must have its
    // counterpart in the record, or undo and replay would drift apart.
    if (const CUndoMngrEx *undo = live->paper->undoMngrEx()) {
        EXPECT_EQ(undo->getUndoCnt(), ev.getUndoCnt()) << "undo steps and recorded events differ";
    }

    // First route: the raw bytes go straight into the second window's event buffer, with no file
    // between. The play end is given both as a byte length and as an event count.
    CEventMngr &evB = replayed->paper->eventMngr();
    ASSERT_TRUE(evB.restart());
    ASSERT_EQ(evB.writeDataEx(bytes.data(), uint32_t(bytes.size())), bytes.size());
    evB.setupPlayPos(uint32_t(bytes.size()), ev.eventCnt);
    ASSERT_TRUE(playInto(*replayed, false));
    // Playing runs the same commands, so this catches a replay that appends its own events to the
    // buffer it reads from.
    EXPECT_EQ(recordedBytes(evB, evB.curLength), bytes) << "the replaying window recorded";
    EXPECT_EQ(documentDifference(*live, *replayed), "");

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("live.qe5"));
    // Second route: the same record goes through the file writer and loader into the third window,
    // and a load result of 0 is success. If only this comparison fails, look at the file handling
    // first.
    ASSERT_TRUE(exportEventFile(path, *live->paper, true, -1, -1, true));
    ASSERT_EQ(loadEventFile(path, *loaded->paper), 0);
    ASSERT_TRUE(playInto(*loaded, true));
    EXPECT_EQ(documentDifference(*live, *loaded), "");

    if (undoRedo) {
        std::unique_ptr<TDrawWindow> fresh = makeWindow(setup, seed);
        ASSERT_TRUE(fresh);
        makeCurrent(*fresh);
        // The live window is made current last. Undo and redo then run with it as the current
        // window, and nothing shared still names fresh when this block destroys it.
        makeCurrent(*live);
        int undone = 0;
        // A refused Undo ends the loop as well, so a step that fails cannot spin forever. Only
        // completed steps are counted, and the redo loop must reach the same number.
        while (live->canUndo() && live->Undo())
            ++undone;
        EXPECT_GT(undone, 0) << "nothing to undo";
        EXPECT_EQ(documentDifference(*fresh, *live), "") << "undo did not give the start back";
        int redone = 0;
        while (live->canRedo() && live->Redo())
            ++redone;
        EXPECT_EQ(redone, undone);
        // The live document has been changed by the undo, so the replayed window serves as the
        // copy of the result; it was compared with the live one above.
        EXPECT_EQ(documentDifference(*live, *replayed), "") << "redo did not give the result";
    }
}

struct DocCommandsLiveReplay : LiveCommands
{
};

TEST_F(DocCommandsLiveReplay, EveryRecordedCommand)
{
    CHeadlessMainForm &m = main();
    struct SCase
    {
        const char *name;
        // Called once for each run, on the live window only. The replaying windows never get the
        // dialog answers from here and must find the values in the record.
        WindowOperation op;
        bool undoRedo = false;
    };
    const SCase cases[] = {
        {"canvas colour", [](TDrawWindow &w) { w.changePaperColor(0x336699); return true; }},
        {"canvas size",
         [&](TDrawWindow &w) {
             // The answer has to be in place before the command asks for it. It grows the canvas
             // from 48 x 32 to 60 x 40.
             m.sizeAnswer = SImageSizeValue{60, 40, 8};
             return w.resizePaper();
         }},
        // The resolution typed with the new size goes with it, back with the undo.
        {"resolution",
         [&](TDrawWindow &w) {
             // Both sides shrink to three quarters, 48 to 36 and 32 to 24, and the resolution
             // changes in the same command.
             m.resoAnswer = SResolutionValue{36, 24, 144};
             if (!w.changeReso())
                 return false;
             EXPECT_EQ(w.paper->m_paperDPI, 144);
             return true;
         },
         true},
        {"resolution, the size alone",
         [&](TDrawWindow &w) {
             // Exactly double, 48 to 96 and 32 to 64, with the resolution expected to read 72
             // afterwards.
             m.resoAnswer = SResolutionValue{96, 64, 72};
             if (!w.changeReso())
                 return false;
             EXPECT_EQ(w.paper->m_paperDPI, 72);
             return true;
         },
         true},
        {"new layer", [](TDrawWindow &w) { return w.createLayer(TLayerMode::LM_STD); }},
        {"new layer with dialog",
         [&](TDrawWindow &w) {
             // The name lies outside ASCII, so the text must survive both the record and the
             // exported file.
             m.newLayerAnswer = TNewLayerValue{QStringLiteral("塗り"), TLayerMode::LM_MUL, 180,
                                               0x80FF0000};
             return w.createLayerDlg();
         }},
        {"delete layer", [](TDrawWindow &w) { return w.deleteCurLayer(); }},
        {"invert alpha", [](TDrawWindow &w) { return w.notLayerMask(); }},
        {"fill alpha", [](TDrawWindow &w) { return w.fillLayerMask(0x80); }},
        {"flip canvas", [](TDrawWindow &w) { return w.doPaperCmd(ePaperCmd::cmdFlipTB, true); }},
        {"mirror canvas", [](TDrawWindow &w) { return w.doPaperCmd(ePaperCmd::cmdFlipLR, true); }},
        {"rotate canvas", [](TDrawWindow &w) { return w.doPaperCmd(ePaperCmd::cmdRot90, true); }},
        {"turn canvas", [](TDrawWindow &w) { return w.doPaperCmd(ePaperCmd::cmdRot270, true); }},
        {"half-turn canvas",
         [](TDrawWindow &w) { return w.doPaperCmd(ePaperCmd::cmdRot180, true); }},
        {"invert canvas", [](TDrawWindow &w) { return w.doPaperCmd(ePaperCmd::cmdNeg, true); }},
        {"flip layer", [](TDrawWindow &w) { return w.doLayerCmd(ePaperCmd::cmdFlipTB); }},
        {"mirror layer", [](TDrawWindow &w) { return w.doLayerCmd(ePaperCmd::cmdFlipLR); }},
        {"half-turn layer", [](TDrawWindow &w) { return w.doLayerCmd(ePaperCmd::cmdRot180); }},
        {"invert layer", [](TDrawWindow &w) { return w.doLayerCmd(ePaperCmd::cmdNeg); }},
        {"flip layer ex", [](TDrawWindow &w) { return w.doLayerCmd(ePaperCmd::cmdFlipTBEx); }},
        {"mirror layer ex", [](TDrawWindow &w) { return w.doLayerCmd(ePaperCmd::cmdFlipLREx); }},
        {"half-turn layer ex",
         [](TDrawWindow &w) { return w.doLayerCmd(ePaperCmd::cmdRot180Ex); }},
        {"duplicate layer", [](TDrawWindow &w) { return w.duplicateLayer(); }},
        {"merge down", [](TDrawWindow &w) { return w.bindLayerLower(0); }},
        {"merge down ex", [](TDrawWindow &w) { return w.bindLayerLower(1); }},
        {"hide the others", [](TDrawWindow &w) { return w.doLayerVisAll(false); }},
        {"rotate layer",
         [&](TDrawWindow &w) {
             m.rotationAnswer = 30.0f;
             return w.doLayerRotate();
         }},
        {"scale layer",
         [&](TDrawWindow &w) {
             // Layer scaling takes its size from the same answer field as the resolution command.
             // 30 x 20 is 0.625 of the 48 x 32 canvas in both directions.
             m.resoAnswer = SResolutionValue{30, 20, 72};
             return w.doLayerZoom();
         }},
        {"layer properties",
         [&](TDrawWindow &w) {
             TLayerOptionValue v;
             // One offset is positive and the other negative, so a sign lost in the record would
             // show as a misplaced layer.
             v.X = 3;
             v.Y = -2;
             v.Name = QStringLiteral("線画");
             v.LayerMode = TLayerMode::LM_MUL;
             v.Opaque = 90;
             v.Dither = true;
             v.DitherDensity = 40;
             m.layerOptionAnswer = v;
             return w.doLayerInfoWin();
         }},
        {"clipping", [](TDrawWindow &w) { return w.doLayerClipping(); }},
        {"mask properties",
         [&](TDrawWindow &w) {
             m.maskOptionAnswer = TMaskOptionValue{2, 1, false, QStringLiteral("選択")};
             return w.DoMaskInfoWin();
         }},
        {"selection fill",
         [](TDrawWindow &w) { return w.doSelectFill(1, 0xFF10C020u, true, true); }},
        {"selection clear",
         [](TDrawWindow &w) { return w.doSelectDelete(1, 0xFFFFFFFFu, true, true); }},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.name);
        for (uint32_t seed : {1u, 7u}) {
            // Assigned in place, so the reference the lambdas captured stays valid while answers
            // left by the previous run are dropped. Each operation sets what it needs after this.
            m = CHeadlessMainForm{};
            expectCommandLiveEqualsReplay(seededStart, c.op, seed, c.undoRedo);
        }
    }
}

TEST_F(DocCommandsLiveReplay, DeleteWithASelectionThroughTheKeys)
{
    for (uint32_t seed : {2u, 9u})
        expectWindowLiveEqualsReplay(seededStart, QStringLiteral("key down 46\nkey up 46\n"),
                                     seed);
}

struct DocCommandsUndoRedo : LiveCommands
{
};

TEST_F(DocCommandsUndoRedo, ClearingASelectionUndoesToTheExactBytesAndRedoesIt)
{
    auto w = window_live_replay::makeWindow(seededStart, 3);
    ASSERT_TRUE(w);
    window_live_replay::makeCurrent(*w);
    TPaper &p = *w->paper;
    ASSERT_TRUE(p.eventMngr().startRecording(appMainStroke(), appMainToneMngrFor(&p), 64, 64));
    ASSERT_TRUE(dispatchUndoCount(p));
    // Every pixel of the layer cleared (the undo counts of a dump differ by design).
    const auto snapshot = [&] {
        std::vector<uint32_t> v;
        // Layer 1 is the one the seeded start makes current, so it is the layer the clear works
        // on.
        const CBlockVMTC &img = *p.getLayerData(1)->imageTC;
        for (int32_t y = 0; y < img.height(); ++y)
            for (int32_t x = 0; x < img.width(); ++x)
                v.push_back(img.getColor(x, y));
        return v;
    };
    const std::vector<uint32_t> before = snapshot();
    ASSERT_TRUE(w->doSelectDelete(1, 0xFFFFFFFFu, true, true));
    const std::vector<uint32_t> cleared = snapshot();
    // If the selection missed every painted pixel, the clear would change nothing and the undo
    // check would hold without proving anything.
    ASSERT_NE(cleared, before);
    ASSERT_TRUE(w->Undo());
    EXPECT_EQ(snapshot(), before);
    ASSERT_TRUE(w->Redo());
    EXPECT_EQ(snapshot(), cleared);
    // The window is about to be destroyed with the test's locals, so the shared pointers to it go
    // first.
    setCurrentDrawWindow(nullptr);
    headlessMainForm().active = nullptr;
    mainForm().toolForm().setWindow(nullptr);
}

struct ClipboardCommandsLiveReplay : LiveCommands
{
    // The clipboard is shared beyond this fixture, so it is emptied on both sides of the test:
    // nothing older can be pasted and nothing stays behind.
    ClipboardCommandsLiveReplay() { clipboardEmpty(true); }
    ~ClipboardCommandsLiveReplay() override { clipboardEmpty(true); }
};

TEST_F(ClipboardCommandsLiveReplay, PastingAPicture)
{
    TMTC image(20, 12);
    std::mt19937 rng(4);
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 20; ++x)
            image.seek32(x, y)->all = uint32_t(rng()) | 0xFF000000u;
    ASSERT_TRUE(copyImageToClipboard24(image, sBox{0, 0, 20, 12}));
    // One copy serves both seeds; only the document pasted into differs.
    for (uint32_t seed : {1u, 5u})
        expectCommandLiveEqualsReplay(seededStart, [](TDrawWindow &w) { return w.pasteStd(); },
                                      seed);
}

struct ReplayDrivingLiveReplay : LiveCommands
{
};

// A window filled from an image records its creation: the exported recording, opened in a fresh
// window and stepped to its end by the window's replay, rebuilds the same document.
TEST_F(ReplayDrivingLiveReplay, AttachingAnImageReplaysThroughTheWindow)
{
    prof().eventWait = 0;
    for (uint32_t seed : {1u, 6u}) {
        SCOPED_TRACE(seed);
        // The seed changes the width too, giving 31 x 20 and 36 x 20. Unlike the pasted picture,
        // the pixels keep their random alpha.
        TMTC image(30 + int32_t(seed), 20);
        std::mt19937 rng(seed);
        for (int32_t y = 0; y < image.height(); ++y)
            for (int32_t x = 0; x < image.width(); ++x)
                image.seek32(x, y)->all = uint32_t(rng());
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("attached.qe5"));
        auto live = TDrawWindow::Create();
        ASSERT_TRUE(live);
        setCurrentDrawWindow(live.get());
        live->attachFile(QString(), image, 72, false, false);
        // Nothing in this test starts a recording by hand, so the events must come from attaching
        // the image.
        ASSERT_GT(live->paper->eventMngr().eventCnt, 0u);
        // As the window's activation does: the document paints at the newest level, where a
        // replay ends too.
        ASSERT_TRUE(startPaintModeQZ5(*live->paper));
        // Adds an edit after the creation, so the replay has to go on past the point where the
        // document exists.
        ASSERT_TRUE(live->doLayerCmd(ePaperCmd::cmdNeg));
        ASSERT_TRUE(exportEventFile(file, *live->paper, true, -1, -1, true));

        auto replayed = TDrawWindow::Create();
        ASSERT_TRUE(replayed && replayed->openQES(file));
        // The replay clears m_eventPlaying at its end. The guard bounds the number of steps, so a
        // replay that never finishes fails the check below instead of hanging.
        for (int guard = 0; guard < 1000 && replayed->m_eventPlaying; ++guard)
            ASSERT_NE(replayed->playEventQES(), eEvPlayStat::epsError);
        EXPECT_FALSE(replayed->m_eventPlaying);
        EXPECT_EQ(window_live_replay::documentDifference(*live, *replayed), "");
        setCurrentDrawWindow(nullptr);
    }
}

// A change of the resolution alone records nothing: the recording, opened in a fresh window and
// played to its end, ends at the resolution it began with, while the live document moved on.
// Everything else is the live document's.
TEST_F(ReplayDrivingLiveReplay, AReplayKeepsTheResolutionTheRecordingBeganWith)
{
    prof().eventWait = 0;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("dpi.qe5"));
    TMTC image(24, 16);
    image.PixelFill(0xFF336699u);
    auto live = TDrawWindow::Create();
    ASSERT_TRUE(live);
    setCurrentDrawWindow(live.get());
    live->attachFile(QString(), image, 72, false, false);
    ASSERT_TRUE(startPaintModeQZ5(*live->paper));
    // The size repeats the image's own 24 x 16, so the resolution, 72 to 350, is the only thing
    // that changes.
    main().resoAnswer = SResolutionValue{24, 16, 350};
    ASSERT_TRUE(live->changeReso());
    ASSERT_EQ(live->paper->m_paperDPI, 350);
    // Gives the record an event after the resolution change, so the replay passes that point and
    // must still end at 72.
    ASSERT_TRUE(live->doLayerCmd(ePaperCmd::cmdNeg));
    ASSERT_TRUE(exportEventFile(file, *live->paper, true, -1, -1, true));

    auto replayed = TDrawWindow::Create();
    ASSERT_TRUE(replayed && replayed->openQES(file));
    for (int guard = 0; guard < 1000 && replayed->m_eventPlaying; ++guard)
        ASSERT_NE(replayed->playEventQES(), eEvPlayStat::epsError);
    EXPECT_FALSE(replayed->m_eventPlaying);
    EXPECT_EQ(replayed->paper->m_paperDPI, 72);
    // Levels the one difference that is expected, so the comparison covers everything else.
    replayed->paper->m_paperDPI = live->paper->m_paperDPI;
    EXPECT_EQ(window_live_replay::documentDifference(*live, *replayed), "");
    setCurrentDrawWindow(nullptr);
}

} // namespace
