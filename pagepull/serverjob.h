#pragma once

#include "common/clock.h"
#include "common/jobprotocol.h"

#include <QObject>
#include <QString>

#include <memory>

namespace pagepull {

/// One background page fetch as mailtrawl sees it: the latest request, whether a request
/// waits for its turn, and the job's own timer (100 ms after start unless the server says
/// otherwise), which lets a later request replace one not yet fetched.
/// The fetch itself is the server's: a tick with a waiting request asks for it (fetchWanted)
/// and the server reports back through fetchStarted and delivered.
class ServerJob final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ServerJob)

public:
    static constexpr int StartDelayMs = 100;

    ServerJob(quint32 id, trawl::Clock &clock, int startDelayMs = StartDelayMs,
              QObject *parent = nullptr);

    quint32 id() const { return m_id; }

    // Asks for the page at the next tick; a second request before it replaces the first.
    void start(const trawl::jobprotocol::FetchRequest &request);

    // The server took the job's turn and fetches the returned request now.
    trawl::jobprotocol::FetchRequest fetchStarted();
    // The page went out; the job waits for mailtrawl's handler to return.
    void delivered();
    // mailtrawl's handler of the page has returned.
    void handlerReturned();

signals:
    void fetchWanted(pagepull::ServerJob *job);

private:
    enum class Phase {
        Idle,       // never started: no timer, no events
        Requested,  // start: the timer runs at the start delay
        Queued,     // ticked with a waiting request; waits for the server's one fetch at a time
        Fetching,   // network work
        Delivering, // page sent; waiting for the handler's return
        Done,       // the handler returned; a new request starts over
    };

    void tick();

    const quint32 m_id;
    const int m_startDelayMs;
    trawl::jobprotocol::FetchRequest m_request;
    bool m_requestWaiting = false;
    std::unique_ptr<trawl::Timer> m_timer;
    Phase m_phase = Phase::Idle;
};

} // namespace pagepull
