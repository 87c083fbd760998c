#pragma once

#include "pagepull/jobclock.h"

#include <QObject>
#include <QString>

#include <memory>

namespace pagepull {

/// One background page fetch as mailtrawl sees it: the latest requested URL, whether a request
/// waits for the next tick, and the job's own timer (100 ms after StartUrl, then every 10 s).
/// The fetch itself is the server's: a tick with a waiting request asks for it (fetchWanted)
/// and the server reports back through fetchStarted and delivered.
class BigJob final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BigJob)

public:
    static constexpr int StartDelayMs = 100;
    static constexpr int PollIntervalMs = 10 * 1000;

    BigJob(quint32 id, JobClock &clock, QObject *parent = nullptr);

    quint32 id() const { return m_id; }

    void StartUrl(const QString &mYUrl);
    // A job carried over from a server that died: it polls as after a delivered page.
    void resumePolling();

    // The server took the job's turn and fetches JobUrl now.
    QString fetchStarted();
    // JobEnd went out; the job waits for the handler to return.
    void delivered();
    // mailtrawl's JobEnd handler has returned.
    void handlerReturned();

signals:
    void fetchWanted(pagepull::BigJob *job);
    void JobOutTime(quint32 id);

private:
    enum class Phase {
        Idle,       // never started: no timer, no events
        Requested,  // StartUrl: the timer runs at 100 ms
        Queued,     // ticked with a waiting request; waits for the server's one fetch at a time
        Fetching,   // network work
        Delivering, // JobEnd sent; waiting for the handler's return
        Polling,    // timer every 10 s, JobOutTime at each tick without a request
    };

    void oTimer_Timer();

    const quint32 m_id;
    QString JobUrl;
    bool JobWaiting = false;
    std::unique_ptr<JobTimer> oTimer;
    Phase m_phase = Phase::Idle;
};

} // namespace pagepull
