#pragma once

#include <QObject>
#include <QTimer>

#include <memory>
#include <vector>

namespace pagepull {

/// A timer taken from a JobClock: periodic or single-shot, restarted by start().
class JobTimer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // (Re)starts the timer to fire after ms, then every ms unless it is single-shot.
    virtual void start(int ms) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

signals:
    void timeout();
};

/// Where the server's timers come from: the job timers and the fetch time-outs.
class JobClock
{
public:
    enum class Mode { Repeating, SingleShot };

    virtual ~JobClock() = default;
    virtual std::unique_ptr<JobTimer> createTimer(Mode mode) = 0;
};

/// Real time: each timer is a QTimer.
class RealClock final : public JobClock
{
public:
    std::unique_ptr<JobTimer> createTimer(Mode mode) override;
};

class ManualTimer;

/// Time that moves only when told to (advance), so tests need not wait out 10 s ticks.
/// Timers due within an advance fire in order of their due time, at that time.
class ManualClock final : public JobClock
{
public:
    ManualClock() = default;
    ~ManualClock() override;
    Q_DISABLE_COPY_MOVE(ManualClock)

    std::unique_ptr<JobTimer> createTimer(Mode mode) override;
    void advance(qint64 ms);
    qint64 now() const { return m_now; }

private:
    friend class ManualTimer;
    void arm(ManualTimer *timer, int ms);
    void forget(ManualTimer *timer);
    ManualTimer *nextDueBy(qint64 time) const;

    qint64 m_now = 0;
    quint64 m_nextSequence = 0;
    std::vector<ManualTimer *> m_timers;
};

class ManualTimer final : public JobTimer
{
    Q_OBJECT

public:
    ManualTimer(ManualClock &clock, JobClock::Mode mode) : m_clock(&clock), m_mode(mode) {}
    ~ManualTimer() override;

    void start(int ms) override;
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }

private:
    friend class ManualClock;
    void fire();

    ManualClock *m_clock;
    JobClock::Mode m_mode;
    bool m_active = false;
    int m_interval = 0;
    qint64 m_due = 0;
    quint64 m_sequence = 0; // arming order: breaks ties between timers due together
};

} // namespace pagepull
