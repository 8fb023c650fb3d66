/*
 * Turns each request from a document into a call of the matching installed hook, with a fixed
 * fallback when that hook is empty. Requests read one process-wide set of hooks at the moment of
 * the call, so a newly installed set takes effect at once. The delayed progress object uses the
 * same set: it counts steps and measures time itself, asks for a window when its estimate passes
 * the limit, and then forwards to it.
 */
#include "document/paper/paper_host.h"

#include "platform/system/clock.h"

#include <utility>

namespace {

SPaperAppHooks gPaperAppHooks;

// Fits only hooks that take no argument and return a pointer; the others test their member
// themselves.
template <class T> T *ask(const std::function<T *()> &f)
{
    return f ? f() : nullptr;
}

} // namespace

SPaperAppHooks installPaperAppHooks(SPaperAppHooks hooks)
{
    // After the swap the by-value parameter holds the previous set, which the caller can install
    // again to restore it.
    std::swap(gPaperAppHooks, hooks);
    return hooks;
}

TStroke *appMainStroke()
{
    return ask(gPaperAppHooks.mainStroke);
}

CPenRender *appMainPenRender()
{
    return ask(gPaperAppHooks.mainPenRender);
}

CPenRender5 *appMainPenRender5()
{
    return ask(gPaperAppHooks.mainPenRender5);
}

CPenShapeObj *appSelectedPenShape()
{
    return ask(gPaperAppHooks.selectedPenShape);
}

const CColorSlotGroup *appSelectedColorSlotGroup()
{
    return ask(gPaperAppHooks.selectedColorSlotGroup);
}

void appRefreshLayerRow(TPaper &paper, int32_t idx)
{
    if (gPaperAppHooks.refreshLayerRow)
        gPaperAppHooks.refreshLayerRow(paper, idx);
}

CToneMngr *appMainToneMngrFor(const TPaper *paper)
{
    return gPaperAppHooks.mainToneMngrFor ? gPaperAppHooks.mainToneMngrFor(paper) : nullptr;
}

CGradMngr *appMainGradMngr()
{
    return ask(gPaperAppHooks.mainGradMngr);
}

ePaintLevel appMainPaintLevel()
{
    return gPaperAppHooks.mainPaintLevel ? gPaperAppHooks.mainPaintLevel()
                                         : ePaintLevel::PAINT_LEVEL_qZ5;
}

void appSetPlayPenMtd(const SPlayPenMtd &v)
{
    if (gPaperAppHooks.setPlayPenMtd)
        gPaperAppHooks.setPlayPenMtd(v);
}

std::unique_ptr<IPaperProgress> appOpenProgress(int steps, const QString &caption,
                                                const QString &msg)
{
    if (!gPaperAppHooks.openProgress)
        return nullptr;
    return gPaperAppHooks.openProgress(steps, caption, msg);
}

namespace {

// A progress window opened only once the work looks long (appOpenLateProgress).
class CLateProgress final : public IPaperProgress
{
  public:
    CLateProgress(uint32_t afterMs, int steps, const QString &caption, const QString &msg)
        : m_afterMs(afterMs), m_steps(steps), m_caption(caption), m_msg(msg),
          m_start(timeGetTime())
    {
    }
    void setCaption(const QString &caption) override
    {
        m_caption = caption;
        if (m_window)
            m_window->setCaption(caption);
    }
    void setMessage(const QString &msg) override
    {
        m_msg = msg;
        if (m_window)
            m_window->setMessage(msg);
    }
    void reset(int steps) override
    {
        // The start time stays, so the pace after a reset still includes the time spent before it.
        m_steps = steps;
        m_done = 0;
        if (m_window)
            m_window->reset(steps);
    }
    void step(int count) override
    {
        m_done += count;
        if (m_window) {
            m_window->step(count);
            return;
        }
        // Zero steps done would divide by zero below, and with all steps done there is nothing
        // left to wait for.
        if (m_refused || m_done <= 0 || m_done >= m_steps)
            return;
        const int64_t spent = int64_t(timeGetTime() - m_start);
        // With a limit of 1000 ms and 2 of 20 steps done after 300 ms, rest is 300 * 18 / 2 =
        // 2700, so the window opens; after 50 ms it is 450 and nothing shows.
        const int64_t rest = spent * (m_steps - m_done) / m_done;
        if (spent + rest <= int64_t(m_afterMs))
            return;
        m_window = appOpenProgress(m_steps, m_caption, m_msg);
        m_refused = !m_window;
        // m_done already includes this call's count, so no separate step follows.
        if (m_window)
            m_window->catchUp(m_done);
    }
    void within(int done, int total) override
    {
        // Progress inside a step is dropped while no window exists; only step can open one.
        if (m_window)
            m_window->within(done, total);
    }
    void finish() override
    {
        if (m_window)
            m_window->finish();
    }

  private:
    uint32_t m_afterMs;
    int m_steps;
    QString m_caption, m_msg;
    uint32_t m_start;
    int m_done = 0;
    std::unique_ptr<IPaperProgress> m_window;
    bool m_refused = false; // the host shows none: not asked again
};

} // namespace

std::unique_ptr<IPaperProgress> appOpenLateProgress(uint32_t afterMs, int steps,
                                                    const QString &caption, const QString &msg)
{
    if (!gPaperAppHooks.openProgress)
        return nullptr;
    return std::make_unique<CLateProgress>(afterMs, steps, caption, msg);
}

void setFileProgressMessage(IPaperProgress *progress, const QString &what, bool saving)
{
    // Both texts must keep the %1 marker, which arg replaces with what.
    if (progress)
        progress->setMessage((saving ? QStringLiteral("%1を保存しています...")
                                     : QStringLiteral("%1をロードしています..."))
                                 .arg(what));
}
