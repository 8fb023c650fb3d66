// A timer that counts the milliseconds of the installed clock (platform/system/clock.h) instead
// of the wall's: with the system clock it waits as a QTimer does; with another clock installed
// (a test's, held still) it falls due only when that clock is moved past its time and
// millisecondClockMoved is called, so code paced by it runs the same on an idle machine and on
// a loaded one.
#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>

class CClockTimer : public QObject
{
    Q_OBJECT

  public:
    explicit CClockTimer(QObject *parent = nullptr);
    ~CClockTimer() override;

    void setInterval(int ms) { m_interval = ms < 0 ? 0u : uint32_t(ms); }
    int interval() const { return int(m_interval); }
    void setSingleShot(bool on) { m_singleShot = on; }
    bool isSingleShot() const { return m_singleShot; }

    // Arms the timer for the interval (or for ms, which becomes the interval) from the installed
    // clock's now; a running timer starts over.
    void start();
    void start(int ms);
    void stop();
    bool isActive() const { return m_active; }

    // The bookkeeping of the installed clock's changes (clock_timer.cpp).
    void clockAboutToChange();
    void clockChanged();
    void clockMoved();

  Q_SIGNALS:
    void timeout();

  private:
    void arm(uint32_t wait);
    void fire();

    QTimer m_wall;
    uint32_t m_interval = 0;
    // This run: armed at m_armedAt on the installed clock, due m_wait later.
    uint32_t m_armedAt = 0;
    uint32_t m_wait = 0;
    bool m_singleShot = false;
    bool m_active = false;
};

// A clock other than the system's was moved (or set): every timer whose time is up on it fires
// on the next turn of the event loop.
void millisecondClockMoved();
