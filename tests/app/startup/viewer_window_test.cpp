// The viewer's window: its replay's canvas placed for the size the window is shown at.
#include "app/startup/render_job.h"
#include "document/view/view_geometry.h"
#include "windows/docwin/doc_commands_fixture.h"
#include "windows/docwin/draw_window_widget.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct ViewerWindow : DocCmdFixture
{
    QTemporaryDir dir;
};

// The viewer opened its replay while its frame had the first size it was made at, before the
// window system maximised it: the canvas was placed for that size and stood in the upper-left
// corner of the maximised window, grey to the right and below. Shown, the window has its
// maximised size before the replay opens, and the canvas stands centred in it, as in the main
// window's player.
TEST_F(ViewerWindow, TheViewerCentresTheCanvasInTheWindowAsShown)
{
    prof().EnbAutoSize = 0; // the canvas at 100 %, not fitted
    const QString events = dir.filePath(QStringLiteral("page.qe5"));
    {
        auto made = createdWindow({300, 200});
        ASSERT_TRUE(made);
        ASSERT_TRUE(exportEventFile(events, *made->paper, true, -1, -1, true));
    }
    auto window = TDrawWindow::Create();
    ASSERT_TRUE(window);
    setCurrentDrawWindow(window.get());
    QMdiArea area;
    CDrawWindowWidget *widget = showViewerWindow(area, std::move(window));
    ASSERT_TRUE(widget && widget->subWindow());
    TDrawWindow &w = widget->window();
    // The frame and the document window as the window system maximised them.
    ASSERT_TRUE(area.screen());
    EXPECT_EQ(area.frameGeometry().size(), area.screen()->availableGeometry().size());
    EXPECT_TRUE(widget->subWindow()->isMaximized());
    EXPECT_EQ(widget->subWindow()->size(), area.viewport()->size());
    ASSERT_TRUE(w.openQES(events));
    w.placeView();
    // What the window system still had to say comes while the replay plays.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_EQ(w.clnSize, (sSize{widget->width(), widget->height()}));
    sPos centre;
    GetViewCenter(*w.paper, w.clnSize.x, w.clnSize.y, centre.x, centre.y);
    EXPECT_NEAR(centre.x, 150, 2);
    EXPECT_NEAR(centre.y, 100, 2);
    w.m_eventPlaying = false;
    setCurrentDrawWindow(nullptr);
}

} // namespace
