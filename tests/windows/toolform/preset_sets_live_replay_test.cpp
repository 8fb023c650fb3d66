// Strokes drawn with a brush and an image nib that the tool window read from set files replay
// the same: the recording carries the brush itself, so the replay needs neither the files nor
// the tool window's sets.
#include "toolform_fixture.h"

#include "core/image/channel.h"
#include "document/paper/paper_host.h"
#include "paint/presets/pen_preset_managers.h"
#include "paint/presets/pen_presets.h"
#include "paint/presets/pen_set_files.h"
#include "support/live_replay.h"
#include "support/window_live_replay.h"
#include "ui/lists/pen_method_list_view.h"
#include "ui/lists/pen_nib_list_view.h"

#include <QFile>
#include <QTemporaryDir>

#include <random>

namespace {

constexpr sSize kCanvas{160, 120};
constexpr sSize kClient{200, 160};

bool start(TDrawWindow &w, uint32_t)
{
    return window_live_replay::plainStart(w, kCanvas, 2, kClient);
}

QString strokes(uint32_t seed)
{
    std::mt19937 rng(seed);
    QString s;
    for (int k = 0; k < 3; ++k) {
        const auto x = [&] { return int(rng() % uint32_t(kCanvas.x - 20)) + 20; };
        const auto y = [&] { return int(rng() % uint32_t(kCanvas.y - 20)) + 20; };
        int px = x(), py = y();
        s += QStringLiteral("press L %1 %2\n").arg(px).arg(py);
        for (int i = 0; i < 12; ++i) {
            px = x();
            py = y();
            s += QStringLiteral("move %1 %2\n").arg(px).arg(py);
        }
        s += QStringLiteral("release L %1 %2\n").arg(px).arg(py);
    }
    return s;
}

struct PresetSetsLiveReplay : ToolFormFixture
{
    PresetSetsLiveReplay()
    {
        initialisePenSetFiles();
        prof().undoMax = 100;
        prof().DrawToolMode = true;
        form->SetWindow(nullptr);
        w.reset();
        // As the program does: the document asks the tool window for its stroke, nib, colours
        // and sets; the renderers stay the application's.
        SPaperAppHooks hooks = installPaperAppHooks({});
        previousHooks = hooks;
        toolFormPaperHooks(*form, hooks);
        installPaperAppHooks(hooks);
    }
    ~PresetSetsLiveReplay() override
    {
        installPaperAppHooks(previousHooks);
        resetKeyState();
    }

    // A nib set of a plain nib and an image nib (a ring in a 15 x 15 grey image).
    QString writeNibSet()
    {
        CPenShapeMngr m;
        m.appendDefaultShapes();
        auto ring = std::make_unique<TChannel>(15, 15);
        for (int32_t y = 0; y < 15; ++y)
            for (int32_t x = 0; x < 15; ++x) {
                const int32_t d = (x - 7) * (x - 7) + (y - 7) * (y - 7);
                *ring->seek8(x, y) = d <= 49 && d >= 16 ? 255 : 0;
            }
        auto nib = std::make_unique<CPenShapeObj>();
        nib->enable = true;
        EXPECT_TRUE(nib->attachImage(std::move(ring), true));
        nib->setName(QStringLiteral("ring"));
        imageNib = m.appendShape(std::move(nib));
        EXPECT_GE(imageNib, 0);
        const QString path = dir.filePath(QStringLiteral("nibs.psh"));
        EXPECT_TRUE(m.save(path));
        return path;
    }

    // The pencil with the image nib, from the two set files.
    void takeBrushFromFiles(const QString &brushes, const QString &nibs)
    {
        f().changeToolDetail(TToolDetail::tdPencil5);
        ASSERT_TRUE(f().LoadPMT(brushes, false));
        ASSERT_TRUE(f().LoadPSH(nibs, false));
        ASSERT_GT(f().FPenNibMngr->count(), imageNib);
        ASSERT_TRUE(f().FPenNibMngr->getObj(imageNib)->hasImage()) << "the set file kept the image";
        // The list may lead with its working nib: the set's items follow it.
        const int lead = f().FLstPenNib->ItemCount() - f().FPenNibMngr->count();
        f().FLstPenNib->SelectItem(imageNib + lead, true);
        ASSERT_TRUE(f().AliasParam()->UseShapeImage()) << "the brush took the image nib";
        f().DispatchPaintParam();
    }

    LiveReplayApp replayApp;
    SPaperAppHooks previousHooks;
    QTemporaryDir dir;
    int32_t imageNib = -1;
};

TEST_F(PresetSetsLiveReplay, StrokesWithABrushAndAnImageNibFromSetFilesReplay)
{
    const QString brushes = dir.filePath(QStringLiteral("brushes.pmt"));
    ASSERT_TRUE(f().SavePMT(brushes));
    const QString nibs = writeNibSet();
    takeBrushFromFiles(brushes, nibs);
    for (uint32_t seed = 1; seed <= uint32_t(liveReplayIterations(2)); ++seed)
        expectWindowLiveEqualsReplay(start, strokes(seed), seed, nullptr, true);
}

TEST_F(PresetSetsLiveReplay, TheRecordingCarriesTheBrushNotTheFile)
{
    using namespace window_live_replay;
    const QString brushes = dir.filePath(QStringLiteral("brushes.pmt"));
    ASSERT_TRUE(f().SavePMT(brushes));
    const QString nibs = writeNibSet();
    takeBrushFromFiles(brushes, nibs);
    const QString script = strokes(7);
    std::vector<SInputStep> steps;
    QString error;
    ASSERT_TRUE(parseInputScript(script, steps, error)) << error.toStdString();

    std::unique_ptr<TDrawWindow> live = window_live_replay::makeWindow(start, 7);
    ASSERT_TRUE(live);
    makeCurrent(*live);
    CEventMngr &ev = live->paper->eventMngr();
    ASSERT_TRUE(ev.startRecording(appMainStroke(), appMainToneMngrFor(live->paper.get()), 64, 64));
    ASSERT_TRUE(applyScript(*live, steps));
    const QString events = dir.filePath(QStringLiteral("live.qe5"));
    ASSERT_TRUE(exportEventFile(events, *live->paper, true, -1, -1, true));

    // The files are gone and the tool window is back on its default sets.
    ASSERT_TRUE(QFile::remove(brushes) && QFile::remove(nibs));
    ASSERT_TRUE(f().LoadDefaultPSH(true));
    ASSERT_TRUE(f().LoadDefaultPMT(true));
    f().FLstPenNib->SelectItem(0, true);
    ASSERT_FALSE(f().AliasParam()->UseShapeImage());

    std::unique_ptr<TDrawWindow> loaded = window_live_replay::makeWindow(start, 7);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loadEventFile(events, *loaded->paper), 0);
    ASSERT_TRUE(playInto(*loaded, true));
    EXPECT_EQ(documentDifference(*live, *loaded), "");

    // The same strokes drawn now, with the default nib, give another picture: the image nib
    // was really drawn with.
    std::unique_ptr<TDrawWindow> plain = window_live_replay::makeWindow(start, 7);
    ASSERT_TRUE(plain);
    makeCurrent(*plain);
    ASSERT_TRUE(applyScript(*plain, steps));
    EXPECT_NE(documentDifference(*live, *plain), "");

    setCurrentDrawWindow(nullptr);
    headlessMainForm().active = nullptr;
    mainForm().toolForm().setWindow(nullptr);
}

} // namespace
