/*
 * Supplies timers from two clocks: one runs on QTimer, the other moves only when advance() is
 * called and fires the due ticks in order within that call. The manual clock lists its timers
 * without owning them, so each side's destructor cuts the link to the other and either may go
 * first.
 */
#include "pagepull/jobclock.h"

#include <algorithm>

namespace pagepull {

namespace {

class RealTimer final : public JobTimer
{
public:
    explicit RealTimer(JobClock::Mode mode)
    {
        m_timer.setSingleShot(mode == JobClock::Mode::SingleShot);
        connect(&m_timer, &QTimer::timeout, this, &JobTimer::timeout);
    }

    void start(int ms) override { m_timer.start(ms); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

} // namespace

std::unique_ptr<JobTimer> RealClock::createTimer(Mode mode)
{
    return std::make_unique<RealTimer>(mode);
}

ManualClock::~ManualClock()
{
    for (ManualTimer *timer : m_timers)
        timer->m_clock = nullptr;
}

std::unique_ptr<JobTimer> ManualClock::createTimer(Mode mode)
{
    auto timer = std::make_unique<ManualTimer>(*this, mode);
    m_timers.push_back(timer.get());
    return timer;
}

void ManualClock::advance(qint64 ms)
{
    const qint64 target = m_now + std::max<qint64>(ms, 0);
    // Looked up afresh after every tick: a tick may start, stop or destroy timers.
    while (ManualTimer *timer = nextDueBy(target)) {
        // The handler sees the time of its own tick, not the target. With a repeating 100 ms timer
        // started at 0, advance(250) ticks at 100 and 200, then leaves the clock at 250.
        m_now = timer->m_due;
        timer->fire();
    }
    m_now = target;
}

void ManualClock::arm(ManualTimer *timer, int ms)
{
    // A zero interval would make one advance tick forever.
    timer->m_interval = std::max(ms, 1);
    timer->m_due = m_now + timer->m_interval;
    timer->m_sequence = m_nextSequence++;
    timer->m_active = true;
}

void ManualClock::forget(ManualTimer *timer)
{
    std::erase(m_timers, timer);
}

ManualTimer *ManualClock::nextDueBy(qint64 time) const
{
    ManualTimer *next = nullptr;
    for (ManualTimer *timer : m_timers) {
        if (!timer->m_active || timer->m_due > time)
            continue;
        // Ticks due at the same moment fire in the order they were armed.
        if (!next || timer->m_due < next->m_due ||
            (timer->m_due == next->m_due && timer->m_sequence < next->m_sequence))
            next = timer;
    }
    return next;
}

ManualTimer::~ManualTimer()
{
    if (m_clock)
        m_clock->forget(this);
}

void ManualTimer::start(int ms)
{
    if (m_clock)
        m_clock->arm(this, ms);
}

void ManualTimer::fire()
{
    if (m_mode == JobClock::Mode::SingleShot) {
        m_active = false;
    } else {
        // Counted from the due time and set before the signal, so a handler's own start() or
        // stop() has the last word.
        m_due += m_interval;
        m_sequence = m_clock->m_nextSequence++;
    }
    // Comes last because a handler may destroy this timer.
    emit timeout();
}

} // namespace pagepull
