// The main window's periodic work: the 250 ms timer steps the active window's replay, refreshes
// the tool window's panels lazily, keeps the size and tablet panels current and moves every
// window's marching ants; while a replay plays, the idle work steps it as fast as its pacing lets.
#include "app/mainform/main_form.h"

#include "app/mainform/status_bar.h"

#include "document/paper/paper.h"
#include "document/paper/layer_manager.h"
#include "core/mask/mask_manager.h"
#include "windows/docwin/draw_window.h"
#include "windows/docwin/replay_driving.h"
#include "platform/system/clock.h"
#include "windows/tablet/wintab32.h"

namespace {

constexpr uint32_t kPanelRefreshMs = 500;
constexpr uint32_t kNetworkRefreshMs = 1000;
constexpr uint32_t kProgressMs = 1000;

} // namespace

void TMainForm::Timer1Timer()
{
    if (m_destroying)
        return;
    tickActiveWindow();
    tickAllWindows();
}

void TMainForm::tickAllWindows()
{
    for (TDrawWindow *w : documentWindows())
        w->Timer1Timer();
}

void TMainForm::setMainTimerEnabled(bool enabled)
{
    if (enabled)
        Timer1.start();
    else
        Timer1.stop();
}

void TMainForm::UpdateEnable(bool)
{
    if (!m_destroying && !Timer1.isActive())
        Timer1.start();
    TDrawWindow *w = AC();
    fastUpdt = w && w->paper &&
               (w->m_eventPlaying || w->paper->m_paperMode == TPaperMode::PM_NETWORK);
    armIdle();
}

void TMainForm::armIdle()
{
    TDrawWindow *w = fastUpdt ? AC() : nullptr;
    if (!w) {
        if (m_idle)
            m_idle->stop();
        m_idleWindow = nullptr;
        return;
    }
    if (m_idle && m_idleWindow == w && m_idle->isRunning())
        return;
    // Each firing is one tick of the active window; the driver re-arms itself at the time the
    // next step is due (0: after the input already waiting).
    m_idleWindow = w;
    m_idle = std::make_unique<CReplayDriver>(
        *w,
        [this, w]() {
            if (AC() != w)
                return eEvPlayStat::epsEnd;
            tickActiveWindow();
            return eEvPlayStat::epsContinue;
        },
        this);
    m_idle->onFinished = [this] { QTimer::singleShot(0, this, [this] { UpdateEnable(true); }); };
    m_idle->start();
}

bool TMainForm::AppIdle()
{
    if (!fastUpdt)
        return false;
    tickActiveWindow();
    return true;
}

void TMainForm::tickActiveWindow()
{
    TDrawWindow *w = AC();
    if (!w || !w->paper || m_destroying)
        return;
    TPaper &paper = *w->paper;
    if (paper.layerMngr().getLayerCount() < 1 || paper.maskMngr().getMaskCount() < 1)
        return;
    if (!w->m_eventPlaying && w->isStrokingNow())
        return;
    stepReplay(*w);
    refreshPanelsLazily(w);
    outputStatus();
    const bool on = Ftablet && Ftablet->isEnable() && Ftablet->isOpened();
    m_status->setPanelText(stiTabletEnabled, on ? QStringLiteral("On") : QStringLiteral("Off"));
}

void TMainForm::stepReplay(TDrawWindow &w, bool manual)
{
    if (!w.m_eventPlaying)
        return;
    if (w.eventType == eEventType::evtWPE)
        stepReplayWPE(w);
    else
        w.playEventQES(manual);
}

void TMainForm::stepReplayWPE(TDrawWindow &w)
{
    // The window's own step paces, counts, shows progress and ends the replay.
    w.playEventWPE();
}

void TMainForm::refreshPanelsLazily(TDrawWindow *w)
{
    const uint32_t now = clock();
    if (now - m_thenPreview <= kPanelRefreshMs)
        return;
    m_thenPreview = now;
    if (!w || !w->paper || !w->canRefreshView())
        return;
    IToolForm &tool = toolForm();
    switch (w->paper->m_paperMode) {
    case TPaperMode::PM_NORMAL:
        if (w->m_eventPlaying || now - m_lastStrokeTime > kPanelRefreshMs) {
            tool.UpdateNavigatorView();
            tool.UpdateLayerView();
            tool.UpdateMaskView();
        }
        break;
    case TPaperMode::PM_NETWORK:
        if (now - m_lastStrokeTime > kNetworkRefreshMs) {
            tool.UpdateNavigatorView();
            tool.UpdateLayerView();
        }
        break;
    default:
        break;
    }
}

bool TMainForm::updateEventPlayCaption(TDrawWindow *w, uint32_t time, uint32_t total,
                                       uint32_t played)
{
    if (time - eventCapTime <= kProgressMs)
        return false;
    // The progress waits while a menu is open; its time stamp moves on all the same.
    if (!bMenuLoop && w)
        toolForm().SetPlayProgress(played, total, w->eventPlayStartTime);
    eventCapTime = time;
    return true;
}
