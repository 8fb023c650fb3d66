#include "platform/system/clock_timer.h"

#include "platform/system/clock.h"

#include <algorithm>
#include <vector>

namespace {

// Every clock timer alive (all live on the thread of the event loop).
std::vector<CClockTimer *> &timers()
{
    static std::vector<CClockTimer *> all;
    return all;
}

} // namespace

CClockTimer::CClockTimer(QObject *parent) : QObject(parent)
{
    m_wall.setSingleShot(true);
    QObject::connect(&m_wall, &QTimer::timeout, this, [this] { fire(); });
    timers().push_back(this);
}

CClockTimer::~CClockTimer()
{
    std::erase(timers(), this);
}

void CClockTimer::start()
{
    m_active = true;
    arm(m_interval);
}

void CClockTimer::start(int ms)
{
    setInterval(ms);
    start();
}

void CClockTimer::stop()
{
    m_active = false;
    m_wall.stop();
}

void CClockTimer::arm(uint32_t wait)
{
    m_armedAt = timeGetTime();
    m_wait = wait;
    if (systemMillisecondClock() || wait == 0)
        m_wall.start(int(wait));
    else
        m_wall.stop(); // waits for the clock to be moved
}

void CClockTimer::fire()
{
    if (!m_active)
        return;
    if (m_singleShot)
        m_active = false;
    else
        arm(m_interval);
    emit timeout();
}

void CClockTimer::clockMoved()
{
    // Unsigned difference: the time is up across the clock's wrap too.
    if (m_active && !m_wall.isActive() && timeGetTime() - m_armedAt >= m_wait)
        m_wall.start(0);
}

// A change of clock keeps what is left of the wait and counts it on the new clock.
void CClockTimer::clockAboutToChange()
{
    if (!m_active)
        return;
    uint32_t left = 0;
    if (systemMillisecondClock()) {
        left = uint32_t(std::max(0, m_wall.remainingTime()));
    } else {
        const uint32_t gone = timeGetTime() - m_armedAt;
        left = gone >= m_wait ? 0 : m_wait - gone;
    }
    m_wait = left;
}

void CClockTimer::clockChanged()
{
    if (m_active)
        arm(m_wait);
}

void millisecondClockMoved()
{
    // A copy: a timer may be made or deleted by what another's timeout does (it fires later,
    // on the loop, but a clock moved from inside a slot must not trip over the list).
    const std::vector<CClockTimer *> all = timers();
    for (CClockTimer *t : all)
        t->clockMoved();
}

void clockTimersBeforeClockChange()
{
    for (CClockTimer *t : timers())
        t->clockAboutToChange();
}

void clockTimersAfterClockChange()
{
    for (CClockTimer *t : timers())
        t->clockChanged();
}
