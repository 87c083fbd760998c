#pragma once

#include <QDateTime>
#include <QObject>

#include <memory>
#include <vector>

namespace trawl {

/// A timer handed out by a Clock: start, stop, and a timeout signal, like QTimer.
class Timer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~Timer() override = default;

    virtual void start(int intervalMs) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    virtual int interval() const = 0;
    virtual void setSingleShot(bool singleShot) = 0;

signals:
    void timeout();
};

/// Where the engine takes the time and its timers from; tests hand in a ManualClock.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    virtual std::unique_ptr<Timer> createTimer(QObject *parent = nullptr) = 0;
};

// Wall time and QTimers.
class SystemClock final : public Clock
{
public:
    QDateTime now() const override;
    std::unique_ptr<Timer> createTimer(QObject *parent = nullptr) override;
};

class ManualTimer;

// A clock that only moves when told to; due timers fire in time order as it moves.
class ManualClock final : public Clock
{
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(8, 0)));
    ~ManualClock() override;

    QDateTime now() const override { return m_now; }
    std::unique_ptr<Timer> createTimer(QObject *parent = nullptr) override;

    // Moves the time forward, firing every timer that falls due on the way.
    void advance(qint64 ms);

private:
    friend class ManualTimer;

    QDateTime m_now;
    qint64 m_elapsed = 0;
    std::vector<ManualTimer *> m_timers;
};

} // namespace trawl
