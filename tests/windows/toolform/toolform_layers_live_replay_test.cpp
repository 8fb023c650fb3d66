// Live == replay for the layer and mask views: scripts drive a real tool window bound to the
// recording window (opacity by field and by label, ending lower, equal or refused; blend mode;
// protection; layer and mask new and delete; drops on the buttons), each among strokes, and the
// recording must rebuild the same document in a replaying window and through a file; with undo
// and redo the live window must go back to its start and forward to the result. The replayed
// brush reaches the tool window's replay panel.
#include "document/events/event_replay.h"
#include "document/events/event_file.h"
#include "document/events/event_manager.h"
#include "document/paper/headless.h"
#include "document/stroke/stroke_pixel_procs.h"
#include "document/paper/layer_data.h"
#include "document/paper/paper_host.h"
#include "paint/brush/paint_param.h"
#include "support/layer_actions.h"
#include "support/window_live_replay.h"
#include "ui/graphics/glyph_manager.h"
#include "ui/controls/item_picker.h"
#include "windows/dock/dock_float.h"
#include "windows/toolform/tool_form.h"

#include "windows/docwin/docwin_fixture.h"

#include <QTemporaryDir>
#include <QWidget>

#include <random>

namespace {

constexpr sSize kCanvas{48, 32};
constexpr sSize kClient{160, 120};

// Two layers of seeded pixels, the upper one half transparent in places.
bool seededStart(TDrawWindow &w, uint32_t seed)
{
    if (!window_live_replay::plainStart(w, kCanvas, 2, kClient))
        return false;
    std::mt19937 rng(seed);
    for (int32_t l = 0; l < 2; ++l) {
        CBlockVMTC &img = *w.paper->getLayerData(l)->imageTC;
        for (int i = 0; i < 150; ++i)
            img.setPixel(int32_t(rng() % uint32_t(kCanvas.x)), int32_t(rng() % uint32_t(kCanvas.y)),
                         uint32_t(rng()) | (i % 2 ? 0xFF000000u : 0x80000000u));
    }
    return true;
}

struct ToolFormLayersLive : DocWinFixture
{
    ToolFormLayersLive()
    {
        initialiseEventReplay();
        prof().undoMax = 100;
        prof().EnbLblDrag = true;
        app.stroke.SetDrawColor(0xFF203040u);
        form = std::make_unique<TToolForm>(owner, palettes);
        main().setToolForm(form.get(), nullptr);
        form->SetPlayMode(false);
        actions = installLayerActions(main(), nullptr);
    }
    ~ToolFormLayersLive() override
    {
        form->SetWindow(nullptr);
        actions.reset();
        main().setToolForm(nullptr, nullptr);
        form.reset();
        resetKeyState();
    }

    LiveReplayApp app;
    QWidget owner;
    TDockFloatManager palettes{&owner};
    std::unique_ptr<TToolForm> form;
    std::unique_ptr<ScopedLayerActions> actions;
};

const char *const kStroke = "press L 60 50\nmove 75 58\nmove 90 66\nrelease L 90 66\n";

struct SLayerCase
{
    const char *name;
    const char *script;
};

const SLayerCase kCases[] = {
    {"opacity by field, ending lower",
     "palette enter LyrDens\npalette value LyrDens 70\npalette wait 600\n"
     "palette value LyrDens 25\npalette exit LyrDens\n"},
    {"opacity by field, ending where it began",
     "palette enter LyrDens\npalette value LyrDens 40\npalette wait 600\n"
     "palette value LyrDens 100\npalette exit LyrDens\n"},
    {"opacity by field, refused at the end (a stroke runs)",
     "palette enter LyrDens\npalette value LyrDens 40\npalette wait 600\npress L 62 52\n"
     "move 70 60\npalette exit LyrDens\nrelease L 70 60\n"},
    {"opacity by label", "palette drag LyrDens 0.8 0.5 0.35\n"},
    {"blend mode, then the same again", "palette blend Multiple\npalette blend bmMultiple\n"},
    {"protection on and off", "palette click protect\n" },
    {"layer new and delete",
     "palette click layernew\nanswer no\npalette click layerdelete\nanswer yes\n"
     "palette click layerdelete\npalette click layernew\npalette click layerdelete alt\n"},
    {"mask new and delete",
     "palette click masknew\npalette click masknew\nanswer yes\npalette click maskdelete\n"},
    {"drops on the buttons",
     "palette drop layer layernew\npalette drop mask layerdelete\npalette drop layer layerdelete\n"
     "palette click masknew\npalette drop mask masknew\npalette drop mask maskdelete\n"},
};

QString caseScript(const SLayerCase &c)
{
    return QString::fromLatin1(kStroke) + QString::fromUtf8(c.script) +
           QStringLiteral("press L 70 48\nmove 80 70\nrelease L 80 70\n");
}

} // namespace

TEST_F(ToolFormLayersLive, ToolFormLayersLiveReplay)
{
    for (const SLayerCase &c : kCases)
        for (uint32_t seed = 1; seed <= uint32_t(liveReplayIterations(2)); ++seed) {
            SCOPED_TRACE(c.name);
            uint32_t events = 0;
            expectWindowLiveEqualsReplay(seededStart, caseScript(c), seed, &events);
            // Two strokes, and the case's own changes.
            EXPECT_GE(events, 2u);
        }
}

TEST_F(ToolFormLayersLive, ToolFormLayersUndoRedo)
{
    for (const SLayerCase &c : kCases) {
        SCOPED_TRACE(c.name);
        expectWindowLiveEqualsReplay(seededStart, caseScript(c), 3, nullptr, true);
    }
}

TEST_F(ToolFormLayersLive, ToolFormLayersLiveReplayRecordsWhatTheViewsShow)
{
    // Against the strokes alone: an opacity edit leaves one event, one ending where it began
    // none; choosing the same blend mode again adds nothing.
    uint32_t strokes = 0;
    expectWindowLiveEqualsReplay(seededStart, caseScript({"strokes", ""}), 1, &strokes);
    struct Count
    {
        size_t index;
        uint32_t added;
    };
    for (const Count &c : {Count{0, 1}, Count{1, 0}, Count{3, 1}, Count{4, 1}}) {
        SCOPED_TRACE(kCases[c.index].name);
        uint32_t events = 0;
        expectWindowLiveEqualsReplay(seededStart, caseScript(kCases[c.index]), 1, &events);
        EXPECT_EQ(events, strokes + c.added);
    }
}

TEST_F(ToolFormLayersLive, ToolFormEventPlayShowsTheReplayedBrush)
{
    using namespace window_live_replay;
    // An airbrush stroke recorded live and exported.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("brush.qe5"));
    {
        std::unique_ptr<TDrawWindow> live = window_live_replay::makeWindow(seededStart, 1);
        ASSERT_TRUE(live);
        makeCurrent(*live);
        CEventMngr &ev = live->paper->eventMngr();
        ASSERT_TRUE(ev.startRecording(appMainStroke(), appMainToneMngrFor(live->paper.get()), 64, 64));
        std::vector<SInputStep> steps;
        QString error;
        ASSERT_TRUE(parseInputScript(QStringLiteral("palette detail AirBrush5\n") +
                                         QString::fromLatin1(kStroke),
                                     steps, error))
            << error.toStdString();
        ASSERT_TRUE(applyScript(*live, steps));
        ASSERT_TRUE(exportEventFile(path, *live->paper, true, -1, -1, true));
        form->SetWindow(nullptr);
        setCurrentDrawWindow(nullptr);
    }
    // Replayed step by step by the window, as the main window's replay driver does: the tool
    // window's replay panel shows the brush the replay paints with.
    SPaperAppHooks hooks = installPaperAppHooks({});
    SPaperAppHooks mine = hooks;
    SPaperAppHooks formHooks;
    toolFormPaperHooks(*form, formHooks);
    mine.setPlayPenMtd = formHooks.setPlayPenMtd;
    installPaperAppHooks(mine);
    prof().eventWait = 0;
    std::unique_ptr<TDrawWindow> replay = window_live_replay::makeWindow(seededStart, 1);
    ASSERT_TRUE(replay);
    ASSERT_EQ(loadEventFile(path, *replay->paper), 0);
    replay->eventType = eEventType::evtQES;
    replay->m_eventPlaying = true;
    makeCurrent(*replay);
    ASSERT_TRUE(form->FIsPlay);
    ASSERT_EQ(replay->paper->eventMngr().beginPlaying(false), eEvStartStat::ersOK);
    for (int guard = 0; guard < 100000 && replay->m_eventPlaying; ++guard)
        if (replay->playEventQES() == eEvPlayStat::epsEnd)
            break;
    installPaperAppHooks(hooks);
    EXPECT_EQ(form->FPlayParam->Mode(), TPaintMode::pmAirBrush5);
    EXPECT_EQ(form->FBtnPlayBrush->GlyphType(), paintModeToGlyphType(TPaintMode::pmAirBrush5));
    replay->m_eventPlaying = false;
    form->SetWindow(nullptr);
    setCurrentDrawWindow(nullptr);
    headlessMainForm().active = nullptr;
}
