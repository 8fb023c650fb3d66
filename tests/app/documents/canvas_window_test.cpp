// Where the real main window's document window stands after the canvas changes size: a new
// canvas size, a quarter turn and their undo and redo place a normal window on the work area
// right of the tool window; a canvas size refused for memory leaves the window as it was.
#include "app/actions/action_list.h"
#include "documents_fixture.h"
#include "support/allocation_failure.h"
#include "windows/toolform/tool_form.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include <new>

namespace {

// The main window whose canvas size dialog answers a size of the test's.
class CSizedMainForm : public TMainForm
{
  public:
    bool showImageSizeDialog(SImageSizeValue &value, int32_t) override
    {
        value = answer;
        return true;
    }
    SImageSizeValue answer{3000, 800, 4};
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
};

// A page of 3000 x 800 put the window at the frame's left edge, under the tool window, and its
// undo sized the window to the old page there; a turn did the same. Every step leaves the frame
// inside the view area, right of the tool window, sized to the page as far as the room allows.
TEST_F(CanvasWindow, ACanvasChangeAndItsUndoPlaceTheWindowRightOfTheToolWindow)
{
    CSizedMainForm &f = start(false);
    TDrawWindow *w = f.openFile(picture(QStringLiteral("a.png"), {300, 200}));
    ASSERT_TRUE(w);
    QApplication::processEvents();
    ASSERT_TRUE(f.Tool());
    const int toolWidth = f.Tool()->width();
    ASSERT_GT(toolWidth, 0);
    const QWidget &viewport = *f.mdiArea().viewport();
    struct Step
    {
        const char *action;
        sSize page;
    };
    const Step steps[] = {
        {"ActImgSize", {3000, 800}}, {"ActEditUndo", {300, 200}},  {"ActEditRedo", {3000, 800}},
        {"ActEditUndo", {300, 200}}, {"ActImgRot90", {200, 300}},  {"ActImgSize", {3000, 800}},
        {"ActImgRot90", {800, 3000}}, {"ActEditUndo", {3000, 800}}, {"ActEditUndo", {200, 300}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(std::string(s.action) + " to " + std::to_string(s.page.x));
        ASSERT_TRUE(run(s.action));
        ASSERT_EQ(w->paper->m_paperSize, s.page);
        ASSERT_TRUE(sub());
        ASSERT_FALSE(sub()->isMaximized());
        const QRect frame = sub()->geometry();
        EXPECT_GE(frame.left(), toolWidth);
        EXPECT_GE(frame.top(), 0);
        EXPECT_LE(frame.right(), viewport.width() - 1);
        EXPECT_LE(frame.bottom(), viewport.height() - 1);
        // Sized to the page where it fits: the page, the frame and 80 pixels of room.
        if (s.page.x + 200 < viewport.width() - toolWidth) {
            EXPECT_EQ(w->placement.bounds.x1 - w->placement.bounds.x0, s.page.x + 2 * 4 + 80);
        }
        EXPECT_EQ(frame, QRect(w->placement.bounds.x0, w->placement.bounds.y0,
                               w->placement.bounds.x1 - w->placement.bounds.x0,
                               w->placement.bounds.y1 - w->placement.bounds.y0));
    }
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
