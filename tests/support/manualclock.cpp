/*
 * Gives tests a clock whose time moves only in advance(). A timer enters itself in the clock's
 * list when built, leaves it when destroyed, and start() sets its due time in elapsed
 * milliseconds. advance() steps to each due time in turn and fires there.
 */
#include "support/manualclock.h"

#include <algorithm>

namespace trawl {

class ManualTimer final : public Timer
{
public:
    ManualTimer(ManualClock *clock, QObject *parent) : Timer(parent), m_clock(clock)
    {
        m_clock->m_timers.push_back(this);
    }

    ~ManualTimer() override
    {
        if (m_clock)
            std::erase(m_clock->m_timers, this);
    }

    void start(int intervalMs) override
    {
        // A timer that outlived its clock never falls due.
        if (!m_clock)
            return;
        m_interval = intervalMs;
        m_due = m_clock->m_elapsed + std::max(intervalMs, 0);
        m_active = true;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }
    int interval() const override { return m_interval; }
    void setSingleShot(bool singleShot) override { m_singleShot = singleShot; }

    ManualClock *m_clock;
    int m_interval = 0;
    qint64 m_due = 0;
    bool m_active = false;
    bool m_singleShot = false;
};

ManualClock::ManualClock(QDateTime start) : m_now(std::move(start)) {}

ManualClock::~ManualClock()
{
    // Timers may outlive the clock, so they must lose their pointer to it.
    for (ManualTimer *timer : m_timers)
        timer->m_clock = nullptr;
}

std::unique_ptr<Timer> ManualClock::createTimer(QObject *parent)
{
    return std::make_unique<ManualTimer>(this, parent);
}

void ManualClock::advance(qint64 ms)
{
    const qint64 target = m_elapsed + ms;
    while (true) {
        // The earliest due timer; timers may start, stop or die in each other's handlers.
        ManualTimer *next = nullptr;
        for (ManualTimer *timer : m_timers) {
            // On equal due times the timer created first wins.
            if (timer->m_active && timer->m_due <= target && (!next || timer->m_due < next->m_due))
                next = timer;
        }
        if (!next)
            break;
        m_now = m_now.addMSecs(next->m_due - m_elapsed);
        m_elapsed = next->m_due;
        // The state is settled before the signal, because a handler may restart or delete this
        // timer. A repeating interval of 0 counts as 1 ms, or this loop would never end.
        if (next->m_singleShot)
            next->m_active = false;
        else
            next->m_due = m_elapsed + std::max(next->m_interval, 1);
        emit next->timeout();
    }
    m_now = m_now.addMSecs(target - m_elapsed);
    m_elapsed = target;
}

} // namespace trawl
