#pragma once

#include "common/clock.h"

#include <QDateTime>

#include <vector>

namespace trawl {

class ManualTimer;

/// A clock that only moves when told to; due timers fire in time order as it moves, so tests
/// need not wait out real seconds.
class ManualClock final : public Clock
{
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(8, 0)));
    ~ManualClock() override;
    Q_DISABLE_COPY_MOVE(ManualClock)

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
