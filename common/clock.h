#pragma once

#include <QDateTime>
#include <QObject>

#include <memory>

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

/// Where the engine and the fetch server take the time and their timers from; tests hand in a
/// clock of their own.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // The same moment as UTC, and as milliseconds since the epoch: what the crawl reads for
    // every page, without working out the local time zone each time.
    virtual QDateTime nowUtc() const { return now().toUTC(); }
    virtual qint64 nowMs() const { return now().toMSecsSinceEpoch(); }
    virtual std::unique_ptr<Timer> createTimer(QObject *parent = nullptr) = 0;
};

// Wall time and QTimers.
class SystemClock final : public Clock
{
public:
    QDateTime now() const override;
    QDateTime nowUtc() const override;
    qint64 nowMs() const override;
    std::unique_ptr<Timer> createTimer(QObject *parent = nullptr) override;
};

} // namespace trawl
