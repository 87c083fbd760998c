#pragma once

#include "common/clock.h"
#include "common/jobprotocol.h"
#include "mailtrawl/engine/startedserver.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QProcess;

namespace trawl {

class PagePullJob;

/// The link to the fetch server: owns the pagepull child process and talks to it over the
/// child's standard input and output. Starts pagepull when a job is created and it does not
/// run (at first use, or again after it died) and routes its messages to the PagePullJob proxies.
/// When pagepull dies holding requests, it is started again at once and each request is asked
/// again of the new one (serverRestarted). When it dies so a second time within a minute, or
/// cannot be started again, every request in flight ends with runningChanged(false) and an
/// empty page (after serverKeepsStopping in the first case). A pagepull that dies idle is
/// started again by the next job.
/// Lives on, and emits on, the thread that owns it.
class PagePullLink final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PagePullLink)

public:
    struct Options
    {
        // Empty: pagepull beside this program, else in the installed libexec folder.
        QString executable;
        QStringList arguments;
        // Where the time between two deaths is taken from; none: the system's.
        Clock *clock = nullptr;
        // How long pagepull holds a request for a later one of the same job to replace it;
        // none: pagepull's own 100 ms.
        std::optional<int> startDelayMs;
    };

    // A second death this soon after the one before ends the requests instead of asking again.
    static constexpr int RepeatedLossMs = 60 * 1000;

    // The program's own link: requests are fetched as soon as they arrive, since nothing
    // here asks twice in a row, and the first page is on the way to everything else.
    explicit PagePullLink(QObject *parent = nullptr);
    explicit PagePullLink(Options options, QObject *parent = nullptr);
    ~PagePullLink() override;

    // The pagepull to run: explicitPath when given, else one beside this program, else the
    // installed one; empty when there is none.
    static QString findExecutable(const QString &explicitPath = {});

    // Starts pagepull unless it runs; true when it runs.
    bool start();
    bool isRunning() const;
    // The running pagepull's process id, 0 when none runs.
    qint64 processId() const;
    // The arguments pagepull is started with from now on.
    void setArguments(const QStringList &arguments) { m_options.arguments = arguments; }

    // Hands over a pagepull that main() started (its pipes are ours from now on). The first
    // start() that would run the same program with the same arguments takes it over; a start()
    // that would run another one closes it and starts its own.
    static void offerStartedServer(const StartedServer &server);
    // Closes an offered pagepull that no link took, and waits a little for it to end.
    static void dropStartedServer();

signals:
    // pagepull died while it held requests; a new one runs and has been asked for them again.
    void serverRestarted();
    // pagepull died holding requests within a minute of dying so before; the requests end
    // empty once this has been emitted.
    void serverKeepsStopping();

private:
    friend class PagePullJob;
    quint32 attach(PagePullJob *job);
    void detach(quint32 id);
    bool send(jobprotocol::Kind kind, quint32 job, QByteArrayView payload = {});

    // Takes over the offered pagepull when it is this program with these arguments.
    bool adopt(const QString &program, const QStringList &arguments);
    void readAdopted();
    void flushAdopted();
    void adoptedGone();

    void readOutput();
    void scheduleDispatch();
    void dispatchFrames();
    void route(const jobprotocol::Frame &frame);
    void serverGone();
    // What follows a lost pagepull, with the last of its output.
    void handleLoss(const QByteArray &rest);
    // Ends every held request empty, with why in its outcome.
    void endRequests(const QString &why);

    Options m_options;
    QProcess *m_process = nullptr;
    // The pagepull taken over from main(), in place of m_process.
    struct Adopted;
    std::unique_ptr<Adopted> m_adopted;
    jobprotocol::FrameReader m_reader{jobprotocol::Direction::ToClient};
    bool m_dispatchScheduled = false;
    QHash<quint32, QPointer<PagePullJob>> m_jobs;
    quint32 m_nextJobId = 1;
    SystemClock m_systemClock;
    Clock &m_clock;
    QDateTime m_lastLoss; // when pagepull last died holding requests; invalid: never
};

} // namespace trawl
