// A render whose replay runs short of memory taking a progress picture: the render ends with 10
// at once, its replay error (the job's line on the error stream) says memory ran short, and no
// warning is noted for a box a render does not have (it would come as a second line).
#include "document/events/event_manager.h"
#include "support/allocation_failure.h"
#include "support/captured_messages.h"
#include "windows/docwin/doc_commands_fixture.h"
#include "windows/docwin/render_end.h"
#include "windows/render_settings.h"

#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <new>

namespace {

struct RenderShortOfMemory : DocCmdFixture
{
    QTemporaryDir dir;

    // A window playing file (the canvas's creation played as it opens).
    static std::unique_ptr<TDrawWindow> opened(const QString &file)
    {
        auto w = TDrawWindow::Create();
        if (!w)
            return w;
        setCurrentDrawWindow(w.get());
        EXPECT_TRUE(w->openQES(file));
        return w;
    }
};

// The step that takes the first progress picture is played with its nth allocation failing, for
// every n it makes. Where the step's event itself played and only the picture could not be had,
// the render said nothing of why: it stopped with no end and no code, and the memory warning it
// noted came later as a line of its own.
TEST_F(RenderShortOfMemory, AProgressPictureThatRunsShortEndsTheRenderSayingWhy)
{
    prof().eventWait = 0;
    const QString file = dir.filePath(QStringLiteral("ten.qe5"));
    ASSERT_TRUE(writeEvents(file, 10));
    setCurrentDrawWindow(nullptr);
    gRenderMode = true;
    CapturedMessages messages;
    // The step that takes the first picture, which picture, and the paper colour its event
    // gives.
    int step = -1;
    size_t picture = 0;
    uint32_t colour = 0;
    {
        auto w = opened(file);
        ASSERT_TRUE(w);
        for (int i = 0; i < 20 && w->m_eventPlaying && step < 0; ++i) {
            w->playEventQES();
            for (size_t k = 0; k < w->FIndexImages.size(); ++k)
                if (w->FIndexImages[k]) {
                    step = i;
                    picture = k;
                    colour = w->paper->m_canvascolor;
                }
        }
        setCurrentDrawWindow(nullptr);
    }
    ASSERT_GE(step, 0);
    int pictureFailures = 0;
    for (int64_t n = 1; n < 20000; ++n) {
        resetRenderEnd();
        messages.clear();
        auto w = opened(file);
        ASSERT_TRUE(w);
        const auto current = qScopeGuard([] { setCurrentDrawWindow(nullptr); });
        for (int i = 0; i < step; ++i)
            w->playEventQES();
        eEvPlayStat r = eEvPlayStat::epsContinue;
        bool raised = false;
        allocation_failure::SArmedRun run;
        {
            allocation_failure::ScopedAllocationFailure fail(n);
            try {
                r = w->playEventQES();
            } catch (const std::bad_alloc &) {
                raised = true; // the job's guard names it "out of memory"
            }
            run = fail.finish();
        }
        if (run.injected == 0)
            break;
        const bool eventPlayed = w->paper->m_canvascolor == colour;
        if (raised || r != eEvPlayStat::epsError || !eventPlayed || w->FIndexImages[picture])
            continue;
        ++pictureFailures;
        SCOPED_TRACE(n);
        EXPECT_EQ(gRenderResultCode, 10);
        EXPECT_FALSE(w->m_eventPlaying);
        EXPECT_TRUE(w->paper->eventMngr().playError.contains(QStringLiteral("out of memory")))
            << w->paper->eventMngr().playError.toStdString();
        EXPECT_TRUE(messages.warnings.isEmpty()) << messages.warnings.join(u" | ").toStdString();
    }
    EXPECT_GT(pictureFailures, 0) << "no failure reached the progress picture";
}

} // namespace
