// Replay driving: the pacing by a fixed clock (across the clock's wrap), the ten progress
// thumbnails, stopping, a failing event, pausing, and filling a window from an image.
#include "core/image/canvas.h"
#include "document/events/event_manager.h"
#include "document/files/clipboard.h"
#include "document/paper/layer_data.h"
#include "document/paper/paper.h"
#include "document/selection/figure_fill_ops.h"
#include "support/event_file_damage.h"
#include "support/fixed_clock.h"
#include "support/render_driver.h"
#include "windows/docwin/replay_driving.h"
#include "ui/dialogs/event_report.h"

#include "doc_commands_fixture.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QTemporaryDir>

#include <functional>
#include <set>

namespace {

// gtest builds a fresh fixture for each test, so the tests can reuse names such as e.qe5 without
// meeting another test's file.
struct ReplayDriving : DocCmdFixture
{
    // Removed with its contents when the fixture goes.
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }

    // A fresh window replaying the file (not in render mode).
    std::unique_ptr<TDrawWindow> opened(const QString &file)
    {
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this method has to
        // return one. A failed open is therefore recorded but still hands back a window; the
        // caller's own ASSERT_TRUE(w) catches a null one.
        auto w = TDrawWindow::Create();
        EXPECT_TRUE(w && w->openQES(file));
        return w;
    }
};

TEST_F(ReplayDriving, AStepWaitsForItsPaceAcrossTheClocksWrap)
{
    writeEvents(path(QStringLiteral("e.qe5")), 6);
    // The second start lies 16 ms before the 32-bit clock wraps: start + 30 is 14 and start + 50
    // is 34. Comparing the times directly would go wrong there, while an unsigned difference still
    // gives 30 and 50.
    for (uint32_t start : {1000u, 0xFFFFFFF0u}) {
        SCOPED_TRACE(start);
        // Fixed before the window opens, because the first wait is counted from the opening; the
        // delays below rest on that moment being start.
        ScopedFixedClock clock(start);
        prof().eventWait = 50;
        auto w = opened(path(QStringLiteral("e.qe5")));
        ASSERT_TRUE(w);
        CEventMngr &ev = w->paper->eventMngr();
        // Taken as a base, so the checks hold whatever count the opening leaves.
        const uint32_t played = ev.playEventCnt;
        clock.set(start + 30);
        // 50 ms of pace less the 30 gone by.
        EXPECT_EQ(w->nextReplayDelay(start + 30), 20u);
        EXPECT_EQ(w->playEventQES(), eEvPlayStat::epsWait);
        EXPECT_EQ(ev.playEventCnt, played);
        clock.set(start + 50);
        // A step is due as soon as the full wait has passed, not a millisecond later.
        EXPECT_EQ(w->nextReplayDelay(start + 50), 0u);
        EXPECT_EQ(w->playEventQES(), eEvPlayStat::epsContinue);
        EXPECT_EQ(ev.playEventCnt, played + 1);
        // The next step is due 50 ms after this one.
        EXPECT_EQ(w->playEventQES(), eEvPlayStat::epsWait);
        // The step was played at start + 50, so 1 of its 50 ms is gone. The time comes in as the
        // argument; the fixed clock still stands at start + 50. The refused try just before has
        // not pushed the due time back.
        EXPECT_EQ(w->nextReplayDelay(start + 51), 49u);
    }
}

// Runs the event loop for ms of wall time.
void runLoopFor(int ms)
{
    QEventLoop loop;
    // With the loop as its context, the timer cannot fire into a loop that is already gone.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Turns the event loop until done() (at most a hundred turns: what is due fires in one or two).
bool turnLoopUntil(const std::function<bool()> &done)
{
    // done() is asked before each turn, so a condition that already holds runs no events.
    // processEvents does not wait for new ones, so a condition that never comes true ends in a
    // failure, not a hang.
    for (int turn = 0; turn < 100 && !done(); ++turn)
        QCoreApplication::processEvents();
    // Asked once more, since the last turn may have met the condition.
    return done();
}

// The driver re-arms itself on the clock the pacing reads: while that clock stands still, no wall
// time wakes it, and each move of the clock by the wait plays the next step on the next turn.
TEST_F(ReplayDriving, TheDriverWaitsOnTheClockThePacingReads)
{
    writeEvents(path(QStringLiteral("e.qe5")), 6);
    ScopedFixedClock clock(5000);
    prof().eventWait = 50;
    auto w = opened(path(QStringLiteral("e.qe5")));
    ASSERT_TRUE(w);
    CEventMngr &ev = w->paper->eventMngr();
    CReplayDriver driver(*w);
    driver.start();
    // The first try comes at the opening time, when the step is not yet due; steps() counts it all
    // the same. From here the driver is waiting on the clock.
    ASSERT_TRUE(turnLoopUntil([&] { return driver.steps() > 0; }));
    for (int move = 0; move < 3; ++move) {
        SCOPED_TRACE(move);
        const uint64_t steps = driver.steps();
        const uint32_t played = ev.playEventCnt;
        // More than two waits of 50 ms in wall time, so a driver armed on the wall clock would
        // have tried again by now.
        runLoopFor(120);
        EXPECT_EQ(driver.steps(), steps) << "woken by the wall clock";
        // Exactly one wait, to 5050, 5100 and 5150: one step falls due at each move, and a second
        // one does not.
        clock.advance(50);
        EXPECT_TRUE(turnLoopUntil([&] { return ev.playEventCnt > played; }));
        EXPECT_EQ(ev.playEventCnt, played + 1);
        EXPECT_EQ(driver.steps(), steps + 1) << "one try, when the step is due";
    }
    driver.stop();
}

TEST_F(ReplayDriving, WithoutAWaitEveryStepPlaysAtOnce)
{
    writeEvents(path(QStringLiteral("e.qe5")), 6);
    ScopedFixedClock clock(5000);
    // The clock stands still for the whole test, so two steps in a row can play just because there
    // is no wait between them.
    prof().eventWait = 0;
    auto w = opened(path(QStringLiteral("e.qe5")));
    ASSERT_TRUE(w);
    CEventMngr &ev = w->paper->eventMngr();
    const uint32_t played = ev.playEventCnt;
    EXPECT_EQ(w->playEventQES(), eEvPlayStat::epsContinue);
    EXPECT_EQ(w->playEventQES(), eEvPlayStat::epsContinue);
    EXPECT_EQ(ev.playEventCnt, played + 2);
    EXPECT_EQ(w->nextReplayDelay(5000), 0u);
}

// Plays to the end; answers each thumbnail index with the played count after which it was made.
std::vector<std::pair<int, uint32_t>> thumbnailsTaken(TDrawWindow &w)
{
    std::vector<std::pair<int, uint32_t>> taken;
    // Callers set eventWait to 0 first; with a pace and a fixed clock each call would only answer
    // epsWait. The guard ends the loop after 1000 calls if the replay does not finish.
    for (int guard = 0; guard < 1000 && w.m_eventPlaying; ++guard) {
        // Which images exist before the step. Comparing with this after it ties a new image to
        // that step, and one step that makes several gives a pair for each.
        std::array<bool, 10> had{};
        for (size_t k = 0; k < 10; ++k)
            had[k] = w.FIndexImages[k] != nullptr;
        w.playEventQES();
        for (size_t k = 0; k < 10; ++k)
            if (!had[k] && w.FIndexImages[k])
                taken.emplace_back(int(k), w.paper->eventMngr().playEventCnt);
    }
    return taken;
}

TEST_F(ReplayDriving, ThumbnailsAreTakenAtEachTenthOfTheReplay)
{
    prof().eventWait = 0;
    writeEvents(path(QStringLiteral("hundred.qe5")), 100);
    auto w = opened(path(QStringLiteral("hundred.qe5")));
    ASSERT_TRUE(w);
    // The sums below need exactly 100 events in the file, with nothing added by the recording
    // itself.
    ASSERT_EQ(w->paper->eventMngr().eventCnt, 100u);
    const auto taken = thumbnailsTaken(*w);
    ASSERT_EQ(taken.size(), 10u);
    // Index 0 comes at 9 played events, since 9 + 1 = 10 x 1, and index 9 at 99, since 99 + 1 = 10
    // x 10.
    for (const auto &[k, played] : taken)
        EXPECT_EQ(played + 1, 10u * uint32_t(k + 1)) << k;
    // Four times the document's 24 x 16.
    EXPECT_EQ(w->FIndexImages[0]->width(), 96);
    EXPECT_EQ(w->FIndexImages[0]->height(), 64); // 24 x 16 keeps its aspect
    ASSERT_EQ(main().reports.size(), 1u);
    EXPECT_EQ(main().reports[0].images, 10);
    EXPECT_EQ(main().reports[0].reason, int(rrEnd));
}

// The thumbnails show the picture: white documents (an opaque layer, a clear one over the shown
// paper) and a transparent one (flattened onto its paper), each with a red block over its left
// half, come out white and red, never black.
TEST_F(ReplayDriving, ThumbnailsShowThePaperAndWhatWasPainted)
{
    prof().eventWait = 0;
    struct Case
    {
        const char *name;
        bool canvasHidden, clearLayer;
    };
    const Case cases[] = {
        {"white layer", false, false},
        {"clear layer on the white paper", false, true},
        {"transparent document", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The same name for each case; the export writes over the file of the case before.
        const QString file = path(QStringLiteral("block.qe5"));
        {
            // The recording window closes with this block, so the replay below starts from the
            // file alone.
            auto rec = createdWindow({48, 32}, c.canvasHidden, c.clearLayer);
            ASSERT_TRUE(rec);
            // Set before the fill, which records the colour to be replayed.
            appMainStroke()->m_drawColor = 0xFFE01010u;
            // 24 of the 48 columns, over the full height of 32: the left half.
            ASSERT_TRUE(eventFillRect(*rec->paper, rec->flow(), 0, {0, 0}, {24, 32}, true, true));
            ASSERT_TRUE(exportEventFile(file, *rec->paper, true, -1, -1, true));
        }
        auto w = opened(file);
        ASSERT_TRUE(w);
        // Called for the images it leaves in the window; the list it returns is not needed.
        thumbnailsTaken(*w);
        const TMTC *last = w->FIndexImages[9].get();
        ASSERT_TRUE(last);
        ASSERT_EQ(last->width(), 96);
        ASSERT_EQ(last->height(), 64);
        // The thumbnail is twice the document's size, so the block covers its columns 0 to 47.
        // Column 10 is document column 5, inside the block, and column 85 is document column 42,
        // on the bare paper.
        EXPECT_EQ(last->seek32(10, 32)->all, 0xFFE01010u) << "the block";
        EXPECT_EQ(last->seek32(85, 32)->all, 0xFFFFFFFFu) << "the paper";
    }
}

TEST_F(ReplayDriving, AShortReplaySkipsEveryOtherThumbnailAndAnEmptyOneTakesNone)
{
    prof().eventWait = 0;
    writeEvents(path(QStringLiteral("five.qe5")), 5);
    auto w = opened(path(QStringLiteral("five.qe5")));
    ASSERT_TRUE(w);
    ASSERT_EQ(w->paper->eventMngr().eventCnt, 5u);
    const auto taken = thumbnailsTaken(*w);
    // Without this an empty list would let the loop below pass unchecked.
    ASSERT_FALSE(taken.empty());
    // The 50 is five events times ten. Played counts 0 to 4 give 2, 4, 6, 8 and 10, less one:
    // indexes 1, 3, 5, 7 and 9. The even ones are passed over, and the last is still reached.
    for (const auto &[k, played] : taken)
        EXPECT_EQ(k % 2, 1) << k; // (played + 1) x 100 div 50 - 1
    EXPECT_TRUE(w->FIndexImages[9] != nullptr);

    // A replay that counts no events has no tenth to reach.
    auto e = opened(path(QStringLiteral("five.qe5")));
    ASSERT_TRUE(e);
    // Zeroed after the opening, so the file stays a valid one and the step itself meets the zero
    // count, which would be the divisor in the sum above.
    e->paper->eventMngr().eventCnt = 0;
    e->playEventQES();
    for (const auto &img : e->FIndexImages)
        EXPECT_EQ(img, nullptr);
}

TEST_F(ReplayDriving, StopAsksAndOnlyYesEndsTheReplay)
{
    prof().eventWait = 0;
    writeEvents(path(QStringLiteral("e.qe5")), 8);
    auto w = opened(path(QStringLiteral("e.qe5")));
    ASSERT_TRUE(w);
    // The flag is just a request: the next playEventQES puts the question.
    w->m_eventStop = true;
    messages.answer = kavrin::mrNo;
    // After No the same call goes on with the replay and takes the request back, so the question
    // does not return at the following step.
    EXPECT_EQ(w->playEventQES(), eEvPlayStat::epsContinue);
    EXPECT_EQ(messages.questions,
              QStringList(QStringLiteral("イベント再生の途中ですが、再生を終了しますか?")));
    EXPECT_TRUE(w->m_eventPlaying);
    EXPECT_FALSE(w->m_eventStop);
    EXPECT_TRUE(main().reports.empty());

    // Set again, because the No above cleared it.
    w->m_eventStop = true;
    messages.answer = kavrin::mrYes;
    EXPECT_EQ(w->playEventQES(), eEvPlayStat::epsEnd);
    EXPECT_FALSE(w->m_eventPlaying);
    // The No left no report, so this one belongs to the Yes.
    ASSERT_EQ(main().reports.size(), 1u);
    EXPECT_EQ(main().reports[0].reason, int(rrStop));
    EXPECT_TRUE(main().reports[0].cont);
    // The document records from here on.
    EXPECT_TRUE(w->paper->eventMngr().isRecording());
    EXPECT_FALSE(tool().playMode);
}

TEST_F(ReplayDriving, AFailingEventEndsTheReplayThereAndCutsTheStream)
{
    prof().eventWait = 0;
    const QString file = path(QStringLiteral("bad.qe5"));
    uint32_t good = 0;
    {
        auto w = createdWindow({24, 16});
        ASSERT_TRUE(w);
        CEventMngr &ev = w->paper->eventMngr();
        // The events of the new document itself, all of which can be replayed.
        good = ev.eventCnt;
        // A fill of a layer the document does not have.
        ASSERT_TRUE(ev.pushEventFillCmd(9, 0xFF0000FF, {0, 0}, {0, 0}, 0));
        // A marker behind the failing event: if the replay ran on past the failure, the canvas
        // colour would become 0x102030.
        ASSERT_TRUE(EventEditPC(*w->paper, 0x102030, true));
        ASSERT_TRUE(exportEventFile(file, *w->paper, true, -1, -1, true));
    }
    auto w = opened(file);
    ASSERT_TRUE(w);
    eEvPlayStat r = eEvPlayStat::epsContinue;
    int steps = 0;
    // The limit of ten keeps a replay that neither ends nor fails from looping forever.
    while (w->m_eventPlaying && steps < 10) {
        r = w->playEventQES();
        ++steps;
    }
    EXPECT_EQ(r, eEvPlayStat::epsError);
    EXPECT_LE(steps, 2);
    ASSERT_EQ(main().reports.size(), 1u);
    EXPECT_EQ(main().reports[0].reason, int(rrError));
    CEventMngr &ev = w->paper->eventMngr();
    EXPECT_TRUE(ev.isRecording());
    // A lower bound: what came before the failing event has to survive the cut.
    EXPECT_GE(ev.eventCnt, good);
    EXPECT_NE(w->paper->m_canvascolor, 0x102030u);

    // A render of it fails with 10 and writes no picture.
    SRenderRequest req;
    req.outDir = path(QStringLiteral("out"));
    req.bmp = true;
    // The bitmap was asked for, yet the render leaves bad.bad in the output folder, under the
    // event file's base name, and no bad.bmp.
    const SRenderOutcome out = renderEventFileHeadless(file, req);
    EXPECT_EQ(out.exitStatus, 10);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("out/bad.bmp"))));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("out/bad.bad"))));
}

TEST_F(ReplayDriving, PauseHoldsTheStepsAndShowsItsState)
{
    prof().eventWait = 0;
    writeEvents(path(QStringLiteral("e.qe5")), 6);
    auto w = opened(path(QStringLiteral("e.qe5")));
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->supportEventPlayPause());
    CEventMngr &ev = w->paper->eventMngr();
    w->pauseEventPlay(true);
    EXPECT_TRUE(w->isEventPlayPaused());
    EXPECT_EQ(tool().optionCaption, QStringLiteral("イベント - 一時停止"));
    // The button shows what a press would do: play while paused, pause while running.
    EXPECT_EQ(tool().playGlyph, ePlayGlyph::qgPlay);
    const uint32_t played = ev.playEventCnt;
    // With no pace set, this wait can come from the pause alone.
    EXPECT_EQ(w->playEventQES(), eEvPlayStat::epsWait);
    EXPECT_EQ(ev.playEventCnt, played);
    w->pauseEventPlay(false);
    EXPECT_EQ(tool().optionCaption, QStringLiteral("イベント - 再生"));
    EXPECT_EQ(tool().playGlyph, ePlayGlyph::qgPause);
    EXPECT_EQ(w->playEventQES(), eEvPlayStat::epsContinue);
    EXPECT_EQ(ev.playEventCnt, played + 1);
}

TEST_F(ReplayDriving, AFailedOpenLeavesAWindowThatIgnoresTheMouse)
{
    auto w = TDrawWindow::Create();
    ASSERT_TRUE(w);
    // Nothing was written under this name. The window outlives the failed open, so it has to be
    // harmless on screen: not playing, deaf to the mouse, and with one warning shown.
    EXPECT_FALSE(w->openQES(path(QStringLiteral("missing.qe5"))));
    EXPECT_FALSE(w->m_eventPlaying);
    EXPECT_TRUE(w->m_mouseIgnored);
    EXPECT_EQ(messages.warnings.size(), 1);
}

// The player's box of a damaged recording, a row per field of its heads: the start's failure, the
// file, and on the last line what the file shows, as render mode says it.
TEST_F(ReplayDriving, ADamagedEventFileIsSaidFieldByFieldInTheBox)
{
    QFile whole(QStringLiteral(KAVRIN_TEST_DATA "/events/layer-session.qe5"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const std::vector<SEventFileDamage> rows = eventFileDamageTable(whole.readAll());
    // An empty table would let the loop pass without testing anything.
    ASSERT_FALSE(rows.empty());
    for (const SEventFileDamage &row : rows) {
        SCOPED_TRACE(row.field);
        const QString file = path(QStringLiteral("damaged.qe5"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(row.bytes);
        // Closed before the open below, so that the bytes have left the buffer and are in the
        // file.
        f.close();
        // Warnings gather over the whole test; cleared, the comparison below sees this row's box
        // and would notice a second one.
        messages.warnings.clear();
        auto w = TDrawWindow::Create();
        ASSERT_TRUE(w);
        EXPECT_FALSE(w->openQES(file));
        // The start knows two kinds of failure here: code 12 is the version, any other code in the
        // table a bad file. The exact code stays in playLoadStatus.
        const eEvStartStat st =
            row.code == 12 ? eEvStartStat::ersErrVersion : eEvStartStat::ersErrFile;
        EXPECT_EQ(messages.warnings,
                  QStringList{CEventMngr::getPlayStartMessage(st) +
                              QStringLiteral("\r    path = %1\r").arg(file) + row.boxWords});
        EXPECT_EQ(w->paper->eventMngr().playLoadStatus, row.code);
        // Nothing of the damaged stream is kept.
        EXPECT_EQ(w->paper->eventMngr().curLength, 0u);
    }
}

TEST_F(ReplayDriving, AttachingAnImageLimitsItsSidesAndUsesADefaultLayer)
{
    // One pixel over the limit of 10000 in width; the height of 3 is within it and stays.
    TMTC big(10001, 3);
    big.PixelFill(0xFF00FF00);
    auto w = TDrawWindow::Create();
    ASSERT_TRUE(w);
    w->attachFile(QString(), big, 96, false, false);
    TPaper &p = *w->paper;
    EXPECT_EQ(p.m_paperSize, (sSize{10000, 3}));
    EXPECT_EQ(p.m_paperDPI, 96);
    const CLayerData *ld = p.getLayerData(0);
    ASSERT_NE(ld, nullptr);
    EXPECT_EQ(ld->layerMode(), TLayerMode::LM_STD);
    EXPECT_EQ(ld->layerTrans(), 255);
    EXPECT_EQ(ld->viewPos, (sPos{0, 0}));
    // The last pixel of the limited page: the picture reaches right to the corner.
    EXPECT_EQ(ld->imageTC->getColor(9999, 2), 0xFF00FF00u);
    // An empty path gives the document an untitled name.
    EXPECT_TRUE(p.m_filename.startsWith(QStringLiteral("名称未設定")));
}

TEST_F(ReplayDriving, APicturesResolutionThePageCannotHoldIsTakenAsNoneGiven)
{
    // From a picture's header: a BMP's pixels per metre give any 32-bit value.
    const struct
    {
        // 65535 is the largest unsigned 16-bit value. A plain cut to 16 bits would turn 70000 into
        // 4464 and -3 into 65533, plausible but wrong; both have to come out as 0, and the picture
        // still opens.
        int32_t given, kept;
    } cases[] = {{350, 350}, {65535, 65535}, {65536, 0}, {70000, 0}, {-3, 0}};
    TMTC image(8, 6);
    image.PixelFill(0xFF336699);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given);
        auto w = TDrawWindow::Create();
        ASSERT_TRUE(w);
        ASSERT_TRUE(w->attachFile(QString(), image, c.given, false, false));
        EXPECT_EQ(w->paper->m_paperDPI, c.kept);
        EXPECT_EQ(w->paper->getLayerCount(), 1);
    }
}

TEST_F(ReplayDriving, ALayerFromAnotherDocumentKeepsItsCanvasSizeAndPlace)
{
    auto other = makeWindow({80, 60});
    ASSERT_TRUE(other);
    CLayerData &src = *other->paper->getLayerData(0);
    // Moved before the copy, so the attributes on the clipboard carry this place.
    src.viewPos = {5, 7};
    ASSERT_TRUE(putLayerAttrToClipboard(src));
    // Larger than the other document's 80 x 60, so the page size shows which of the two it came
    // from.
    TMTC image(90, 70);
    image.PixelFill(0xFF112233);
    auto w = TDrawWindow::Create();
    ASSERT_TRUE(w);
    // The fourth argument is true here and false in the tests above: with it the page size and the
    // layer's place come from the clipboard's attributes instead of the image and the defaults.
    w->attachFile(path(QStringLiteral("pasted.png")), image, 72, true, false);
    TPaper &p = *w->paper;
    EXPECT_EQ(p.m_paperSize, (sSize{80, 60}));
    EXPECT_EQ(p.getLayerData(0)->viewPos, (sPos{5, 7}));
    // The layer keeps its full width of 90 and is not cropped to the page's 80.
    EXPECT_EQ(p.getLayerData(0)->imageTC->width(), 90);
    EXPECT_EQ(w->filePath, path(QStringLiteral("pasted.png")));
}

} // namespace
