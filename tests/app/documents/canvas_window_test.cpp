// Where the real main window's document window stands after the canvas changes size: a new
// canvas size, a quarter turn and their undo and redo place a normal window on the work area
// right of the tool window.
#include "app/actions/action_list.h"
#include "documents_fixture.h"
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

} // namespace
