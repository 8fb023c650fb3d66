// Where the real main window's document window stands after the page changes size: opened, a
// new canvas size, a quarter turn, a new resolution, a crop from the menu or with the tool, the
// undo and redo of each and their replay place a normal window on the work area right of the
// tool window; a canvas size refused for memory leaves the window as it was.
#include "app/actions/action_list.h"
#include "document/selection/figure_fill_ops.h"
#include "windows/docwin/input_script.h"
#include "documents_fixture.h"
#include "support/allocation_failure.h"
#include "windows/toolform/tool_form.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include <new>

namespace {

// The main window whose canvas size and resolution dialogs answer sizes of the test's, and whose
// save dialog of the recording answers a path of the test's.
class CSizedMainForm : public TMainForm
{
  public:
    bool showImageSizeDialog(SImageSizeValue &value, int32_t) override
    {
        value = answer;
        return true;
    }
    bool showResolutionDialog(SResolutionValue &value, int32_t) override
    {
        value = {resolution.x, resolution.y, value.DPI};
        return true;
    }
    bool execSaveEventDialog(QString &path) override
    {
        path = eventPath;
        return true;
    }
    // The report at the replay's end is taken without its box.
    bool showEventReport(const TEventReportParam &) override
    {
        ++reports;
        return true;
    }
    SImageSizeValue answer{3000, 800, 4};
    sSize resolution{600, 400};
    int reports = 0;
    QString eventPath;
};

struct CanvasWindow : DocumentsFixture
{
    CSizedMainForm &start(bool maximised)
    {
        prof().childWinMax = maximised;
        prof().EnbAutoSize = 0; // sized to the page, not fitted
        prof().undoMax = 100;
        CSizedMainForm &f = make<CSizedMainForm>();
        f.resize(1200, 800);
        f.show();
        QApplication::processEvents();
        return f;
    }
    bool run(const char *action)
    {
        TMainAction *a = form->findAction(QString::fromLatin1(action));
        const bool ran = a && a->Execute(*form);
        QApplication::processEvents();
        return ran;
    }
    QMdiSubWindow *sub() const { return form->mdiArea().currentSubWindow(); }

    // Where the active document window stands: a normal frame inside the view area, right of
    // the tool window, sized to the page as far as the room allows (the page, the frame and 80
    // pixels of room), its placement the frame's.
    void expectPlacedForThePage(const TDrawWindow &w)
    {
        ASSERT_TRUE(sub());
        ASSERT_TRUE(form->Tool());
        const int toolWidth = form->Tool()->width();
        ASSERT_GT(toolWidth, 0);
        const QWidget &viewport = *form->mdiArea().viewport();
        const sSize page = w.paper->m_paperSize;
        ASSERT_FALSE(sub()->isMaximized());
        const QRect frame = sub()->geometry();
        EXPECT_GE(frame.left(), toolWidth);
        EXPECT_GE(frame.top(), 0);
        EXPECT_LE(frame.right(), viewport.width() - 1);
        EXPECT_LE(frame.bottom(), viewport.height() - 1);
        const sRect &b = w.placement.bounds;
        if (page.x + 200 < viewport.width() - toolWidth) {
            EXPECT_EQ(b.x1 - b.x0, page.x + 2 * 4 + 80);
        }
        EXPECT_EQ(frame, QRect(b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0));
    }

    // The client pixel of the window showing canvas pixel at, at 1:1 upright.
    static sPos clientOf(TDrawWindow &w, const sPos &at)
    {
        sPos origin;
        w.convToCanvasPos(origin, sPos{0, 0});
        return {at.x - origin.x, at.y - origin.y};
    }

    // A drag of the crop tool from canvas pixel from to canvas pixel to.
    static bool cropWithTheTool(TDrawWindow &w, const sPos &from, const sPos &to)
    {
        const sPos a = clientOf(w, from), b = clientOf(w, to);
        const QString script = QStringLiteral("tool Trim\npress L %1 %2\nmove %3 %4\n"
                                              "release L %3 %4\n")
                                   .arg(a.x)
                                   .arg(a.y)
                                   .arg(b.x)
                                   .arg(b.y);
        std::vector<SInputStep> steps;
        QString error;
        if (!parseInputScript(script, steps, error))
            return false;
        for (const SInputStep &step : steps)
            if (!applyInputStep(w, step))
                return false;
        QApplication::processEvents();
        return true;
    }
};

// Every change of the page's size places the window the same way. A page of 3000 x 800 put the
// window at the frame's left edge, under the tool window, and its undo sized the window to the
// old page there; a turn did the same; a crop, from the menu or with the tool, left the window at
// the old page's size with the smaller page in its corner. The replay of them all places its
// window so at each of them.
TEST_F(CanvasWindow, EveryChangeOfThePageSizePlacesTheWindowRightOfTheToolWindow)
{
    CSizedMainForm &f = start(false);
    TDrawWindow *w = f.openFile(picture(QStringLiteral("a.png"), {300, 200}));
    ASSERT_TRUE(w);
    QApplication::processEvents();
    const auto action = [&](const char *name) {
        return [this, name](TDrawWindow &) { return run(name); };
    };
    struct Step
    {
        const char *name;
        std::function<bool(TDrawWindow &)> run;
        sSize page;
    };
    const Step steps[] = {
        {"opened", [](TDrawWindow &) { return true; }, {300, 200}},
        {"canvas size", action("ActImgSize"), {3000, 800}},
        {"its undo", action("ActEditUndo"), {300, 200}},
        {"its redo", action("ActEditRedo"), {3000, 800}},
        {"its undo again", action("ActEditUndo"), {300, 200}},
        {"quarter turn right", action("ActImgRot90"), {200, 300}},
        {"canvas size of the turned page", action("ActImgSize"), {3000, 800}},
        {"quarter turn right of the wide page", action("ActImgRot90"), {800, 3000}},
        {"its undo", action("ActEditUndo"), {3000, 800}},
        {"the canvas size's undo", action("ActEditUndo"), {200, 300}},
        {"quarter turn left", action("ActImgRot270"), {300, 200}},
        {"its undo", action("ActEditUndo"), {200, 300}},
        {"its redo", action("ActEditRedo"), {300, 200}},
        {"resolution", action("ActImgReso"), {600, 400}},
        {"its undo", action("ActEditUndo"), {300, 200}},
        {"its redo", action("ActEditRedo"), {600, 400}},
        {"crop to the selection from the menu",
         [&](TDrawWindow &d) {
             return eventSelectRect(*d.paper, d.flowImage.get(), d.paper->ActiveLayer(),
                                    {40.f, 30.f}, {289.f, 229.f}, eMaskAddType::matNew, true) &&
                    run("ActImgTrim");
         },
         {250, 200}},
        {"its undo", action("ActEditUndo"), {600, 400}},
        {"its redo", action("ActEditRedo"), {250, 200}},
        {"crop with the tool",
         [&](TDrawWindow &d) { return cropWithTheTool(d, {20, 10}, {170, 110}); },
         {150, 100}},
        {"its undo", action("ActEditUndo"), {250, 200}},
        {"its redo", action("ActEditRedo"), {150, 100}},
    };
    std::vector<sSize> pages;
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(s.run(*w));
        ASSERT_EQ(w->paper->m_paperSize, s.page);
        ASSERT_EQ(form->AC(), w);
        expectPlacedForThePage(*w);
        if (pages.empty() || pages.back() != s.page)
            pages.push_back(s.page);
    }

    // The replay of the recording: placed so at each page size it comes to.
    f.eventPath = file(QStringLiteral("placed.qe5"));
    ASSERT_TRUE(w->exportEventDlg());
    gAppProfile->eventWait = 0;
    TDrawWindow *r = f.openEventFile(f.eventPath);
    ASSERT_TRUE(r);
    ASSERT_TRUE(run("ActEventPause"));
    QApplication::processEvents();
    std::vector<sSize> replayed{r->paper->m_paperSize};
    for (int step = 0; step < 1000 && r->m_eventPlaying; ++step) {
        ASSERT_TRUE(run("ActEventStep"));
        if (r->paper->m_paperSize == replayed.back())
            continue;
        SCOPED_TRACE("replayed to " + std::to_string(r->paper->m_paperSize.x) + " x " +
                     std::to_string(r->paper->m_paperSize.y));
        replayed.push_back(r->paper->m_paperSize);
        ASSERT_EQ(form->AC(), r);
        expectPlacedForThePage(*r);
    }
    EXPECT_EQ(f.reports, 1) << "the replay did not end";
    // The recording keeps what stands: the undone steps are not in it.
    EXPECT_EQ(replayed.back(), (sSize{150, 100}));
    EXPECT_GE(replayed.size(), 4u);
}

// The replay of a version-1.1 stream that changes the page's size and turns it: its window is
// placed so at each of them. It stayed at the size of the page it was opened with.
TEST_F(CanvasWindow, AnOlderStreamReplayedPlacesItsWindowAtEverySizeChange)
{
    start(false);
    prof().eventWait = 0;
    TDrawWindow *r = form->openLegacyEventFile(
        copy("events/v11/sizes-and-turns.wpe", QStringLiteral("sizes-and-turns.wpe")));
    ASSERT_TRUE(r);
    // Stepped here, the events left to the main window's timer unprocessed: the window's frame
    // follows the placement at once.
    std::vector<sSize> replayed{r->paper->m_paperSize};
    for (int step = 0; step < 1000 && r->m_eventPlaying; ++step) {
        r->playEventWPE();
        if (r->paper->m_paperSize == replayed.back())
            continue;
        SCOPED_TRACE("replayed to " + std::to_string(r->paper->m_paperSize.x) + " x " +
                     std::to_string(r->paper->m_paperSize.y));
        replayed.push_back(r->paper->m_paperSize);
        ASSERT_EQ(form->AC(), r);
        expectPlacedForThePage(*r);
    }
    EXPECT_EQ(replayed, (std::vector<sSize>{{40, 30}, {50, 30}, {20, 15}, {15, 20}, {20, 15}}));
}

// The canvas size run with its nth allocation failing (the program's own: operator new and
// blocks), for every n up to a run that meets no failure, in a maximised window and in a normal
// one the person sized: each refusal tells the person and leaves the window as it was (its
// state, its frame, its view). A refused change went on to place the window and the view for the
// page it did not get.
TEST_F(CanvasWindow, ARefusedCanvasSizeLeavesTheWindowAsItWas)
{
    for (const bool maximised : {true, false}) {
        SCOPED_TRACE(maximised ? "maximised" : "normal");
        form.reset();
        CSizedMainForm &f = start(maximised);
        // A page larger than the view, so that a view placed again shows another part of it.
        TDrawWindow *w = f.openFile(picture(QStringLiteral("b.png"), {1300, 900}));
        f.answer = {1400, 500, 4};
        ASSERT_TRUE(w);
        QApplication::processEvents();
        ASSERT_TRUE(sub());
        ASSERT_EQ(sub()->isMaximized(), maximised);
        TMainAction *resize = f.findAction(QStringLiteral("ActImgSize"));
        TMainAction *undo = f.findAction(QStringLiteral("ActEditUndo"));
        ASSERT_TRUE(resize && undo);
        // The window as the person left it: a normal one sized by hand, the view scrolled to
        // the page's top right.
        QRect frame;
        sPos bars;
        const auto leave = [&] {
            if (!maximised)
                sub()->setGeometry(150, 30, 500, 380);
            QApplication::processEvents();
            w->ScrollBar1.setPosition(w->ScrollBar1.Max);
            w->ScrollBar2.setPosition(0);
            frame = sub()->geometry();
            bars = {w->ScrollBar1.Position, w->ScrollBar2.Position};
        };
        leave();
        int refused = 0;
        bool clean = false;
        for (int64_t n = 1; n < 100000 && !clean; ++n) {
            boxes.clear();
            allocation_failure::SArmedRun seen;
            {
                // The program's own allocations fail; Qt's C heap (its regions and events)
                // does not take a failure.
                allocation_failure::holdCHeap(true);
                allocation_failure::ScopedAllocationFailure failing(n);
                resize->Execute(f);
                flushMemoryWarning();
                seen = failing.finish();
                allocation_failure::holdCHeap(false);
            }
            QApplication::processEvents();
            clean = seen.injected == 0;
            if (w->paper->m_paperSize == sSize{1400, 500}) {
                // Gone through all the same: back to the page, and the window as it was left.
                // A change that stood without its undo record (said) is put back by hand.
                if (!undo->Execute(f)) {
                    ASSERT_TRUE(boxes.warnings.contains(
                        QStringLiteral("メモリ不足によりアンドゥ情報の保存に失敗しました！")))
                        << "allocation " << n;
                    const auto asked = f.answer;
                    f.answer = {1300, 900, 4};
                    ASSERT_TRUE(resize->Execute(f));
                    f.answer = asked;
                }
                QApplication::processEvents();
                leave();
                continue;
            }
            ++refused;
            SCOPED_TRACE("allocation " + std::to_string(n));
            ASSERT_EQ(w->paper->m_paperSize, (sSize{1300, 900}));
            // Told: memory ran short, or asked whether to go on without an undo.
            EXPECT_FALSE(boxes.warnings.isEmpty() && boxes.questions.isEmpty());
            ASSERT_EQ(sub(), f.mdiArea().currentSubWindow());
            EXPECT_EQ(sub()->isMaximized(), maximised);
            EXPECT_EQ(w->placement.state,
                      maximised ? eWindowState::wsMaximized : eWindowState::wsNormal);
            EXPECT_EQ(sub()->geometry(), frame);
            EXPECT_EQ((sPos{w->ScrollBar1.Position, w->ScrollBar2.Position}), bars);
            if (HasFailure())
                break;
        }
        EXPECT_TRUE(clean);
        EXPECT_GT(refused, 0);
        // The change that went through is placed as ever: a maximised window stays so.
        EXPECT_EQ(sub()->isMaximized(), maximised);
    }
}

} // namespace
