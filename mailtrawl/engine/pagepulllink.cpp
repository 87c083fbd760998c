#include "mailtrawl/engine/pagepulllink.h"

#include "mailtrawl/engine/pagepulljob.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QMetaObject>
#include <QProcess>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace trawl {

using jobprotocol::Kind;

namespace {

constexpr auto ExecutableName = "pagepull";
// fork and exec take milliseconds; this only bounds a system that hangs.
constexpr int StartWaitMs = 10 * 1000;
// On our way out: pagepull ends when its input closes; a stuck one is killed.
constexpr int StopWaitMs = 2 * 1000;

struct OfferedServer
{
    StartedServer server;
    QString executable;
    QStringList arguments;
};

std::optional<OfferedServer> &offeredServer()
{
    static std::optional<OfferedServer> offered;
    return offered;
}

// Closes our end of its input, so that it ends, and waits for its output to close; a pagepull
// that does not end within waitMs is killed.
void closeServer(const StartedServer &server, int waitMs)
{
    ::close(server.toServer);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    bool ended = false;
    while (!ended) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd output{server.fromServer, POLLIN, 0};
        if (::poll(&output, 1, int(left.count())) < 0 && errno != EINTR)
            break;
        char discard[4096];
        const ssize_t got = ::read(server.fromServer, discard, sizeof discard);
        ended = got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN);
    }
    if (!ended)
        ::kill(server.pid, SIGKILL);
    while (::waitpid(server.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    ::close(server.fromServer);
}

// QProcess does the same before it starts a child: a write to a pagepull that died fails
// instead of ending us.
void ignoreBrokenPipes()
{
    struct sigaction current = {};
    if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
        ::signal(SIGPIPE, SIG_IGN);
}

QString executableIn(const QString &dir)
{
    if (dir.isEmpty())
        return {};
    const QFileInfo candidate(QDir(dir).filePath(QLatin1String(ExecutableName)));
    return candidate.isFile() && candidate.isExecutable() ? candidate.absoluteFilePath()
                                                          : QString();
}

} // namespace

struct PagePullLink::Adopted
{
    StartedServer server;
    std::unique_ptr<QSocketNotifier> readable;
    std::unique_ptr<QSocketNotifier> writable;
    QByteArray unwritten;
};

void PagePullLink::offerStartedServer(const StartedServer &server)
{
    dropStartedServer();
    OfferedServer offered{server, QString::fromLocal8Bit(server.executable), {}};
    for (int i = 0; i < server.argumentCount; ++i)
        offered.arguments << QString::fromLocal8Bit(server.arguments[i]);
    // The texts are main()'s; only the descriptors and the process id are kept.
    offered.server.executable = nullptr;
    offered.server.arguments = nullptr;
    offered.server.argumentCount = 0;
    offeredServer() = std::move(offered);
}

void PagePullLink::dropStartedServer()
{
    if (std::optional<OfferedServer> offered = std::exchange(offeredServer(), std::nullopt))
        closeServer(offered->server, StopWaitMs);
}

PagePullLink::PagePullLink(QObject *parent) : PagePullLink(Options{{}, {}, nullptr, 0}, parent) {}

PagePullLink::PagePullLink(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options)),
      m_clock(m_options.clock ? *m_options.clock : m_systemClock)
{}

PagePullLink::~PagePullLink()
{
    if (std::unique_ptr<Adopted> adopted = std::move(m_adopted))
        closeServer(adopted->server, StopWaitMs);
    if (QProcess *process = std::exchange(m_process, nullptr)) {
        process->disconnect(this);
        process->closeWriteChannel();
        if (!process->waitForFinished(StopWaitMs)) {
            process->kill();
            process->waitForFinished(StopWaitMs);
        }
        delete process;
    }
}

QString PagePullLink::findExecutable(const QString &explicitPath)
{
    if (!explicitPath.isEmpty())
        return explicitPath;
    if (QCoreApplication::instance()) {
        const QString programDir = QCoreApplication::applicationDirPath();
        const QString beside = executableIn(programDir);
        if (!beside.isEmpty())
            return beside;
        // The installed layout, wherever the prefix was staged or moved to.
        const QString installed = executableIn(QDir::cleanPath(
            QDir(programDir).filePath(QStringLiteral(TRAWL_PAGEPULL_RELATIVE_DIR))));
        if (!installed.isEmpty())
            return installed;
    }
    return executableIn(QStringLiteral(TRAWL_PAGEPULL_LIBEXEC_DIR));
}

bool PagePullLink::start()
{
    if (isRunning())
        return true;
    const QString program = findExecutable(m_options.executable);
    if (program.isEmpty()) {
        qWarning("mailtrawl: pagepull not found");
        return false;
    }
    QStringList arguments = m_options.arguments;
    if (m_options.startDelayMs)
        arguments << QStringLiteral("--start-delay") << QString::number(*m_options.startDelayMs);

    if (!adopt(program, arguments)) {
        auto *process = new QProcess(this);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        connect(process, &QProcess::readyReadStandardOutput, this, &PagePullLink::readOutput);
        connect(process, &QProcess::finished, this, &PagePullLink::serverGone);
        process->start(program, arguments);
        if (!process->waitForStarted(StartWaitMs)) {
            qWarning("mailtrawl: cannot start %s: %s", qPrintable(program),
                     qPrintable(process->errorString()));
            process->disconnect(this);
            delete process;
            return false;
        }
        m_process = process;
    }
    m_reader = jobprotocol::FrameReader(jobprotocol::Direction::ToClient);
    return true;
}

bool PagePullLink::isRunning() const
{
    return m_adopted || (m_process && m_process->state() == QProcess::Running);
}

qint64 PagePullLink::processId() const
{
    if (m_adopted)
        return m_adopted->server.pid;
    return isRunning() ? m_process->processId() : 0;
}

bool PagePullLink::adopt(const QString &program, const QStringList &arguments)
{
    std::optional<OfferedServer> offered = std::exchange(offeredServer(), std::nullopt);
    if (!offered)
        return false;
    const StartedServer &server = offered->server;
    const bool same = QFileInfo(offered->executable).canonicalFilePath() ==
                          QFileInfo(program).canonicalFilePath() &&
                      offered->arguments == arguments &&
                      ::waitpid(server.pid, nullptr, WNOHANG) == 0;
    if (!same) {
        closeServer(server, StopWaitMs);
        return false;
    }
    ignoreBrokenPipes();
    for (const int fd : {server.toServer, server.fromServer})
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    m_adopted = std::make_unique<Adopted>();
    m_adopted->server = server;
    m_adopted->readable =
        std::make_unique<QSocketNotifier>(server.fromServer, QSocketNotifier::Read);
    connect(m_adopted->readable.get(), &QSocketNotifier::activated, this,
            &PagePullLink::readAdopted);
    m_adopted->writable =
        std::make_unique<QSocketNotifier>(server.toServer, QSocketNotifier::Write);
    m_adopted->writable->setEnabled(false);
    connect(m_adopted->writable.get(), &QSocketNotifier::activated, this,
            &PagePullLink::flushAdopted);
    return true;
}

void PagePullLink::flushAdopted()
{
    if (!m_adopted)
        return;
    QByteArray &unwritten = m_adopted->unwritten;
    while (!unwritten.isEmpty()) {
        const ssize_t written =
            ::write(m_adopted->server.toServer, unwritten.constData(), size_t(unwritten.size()));
        if (written > 0) {
            unwritten.remove(0, written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break; // the rest goes when the pipe has room
        } else {
            unwritten.clear(); // pagepull is gone; its closed output tells the rest
            break;
        }
    }
    m_adopted->writable->setEnabled(!unwritten.isEmpty());
}

void PagePullLink::readAdopted()
{
    if (!m_adopted)
        return;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(m_adopted->server.fromServer, buffer, sizeof buffer);
        if (got > 0) {
            m_reader.append(QByteArrayView(buffer, got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        adoptedGone();
        return;
    }
    scheduleDispatch();
}

void PagePullLink::adoptedGone()
{
    std::unique_ptr<Adopted> gone = std::move(m_adopted);
    gone->readable.reset();
    gone->writable.reset();
    // Its output closes when it ends, so the wait is short.
    while (::waitpid(gone->server.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    ::close(gone->server.toServer);
    ::close(gone->server.fromServer);
    handleLoss({});
}

quint32 PagePullLink::attach(PagePullJob *job)
{
    if (m_nextJobId == 0) // 0 means no job on the wire
        ++m_nextJobId;
    const quint32 id = m_nextJobId++;
    m_jobs.insert(id, job);
    start();
    return id;
}

void PagePullLink::detach(quint32 id)
{
    m_jobs.remove(id);
    send(Kind::ReleaseJob, id);
}

bool PagePullLink::send(Kind kind, quint32 job, QByteArrayView payload)
{
    if (!isRunning())
        return false;
    if (m_adopted) {
        m_adopted->unwritten += jobprotocol::encode(kind, job, payload);
        flushAdopted();
        return true;
    }
    m_process->write(jobprotocol::encode(kind, job, payload));
    return true;
}

void PagePullLink::readOutput()
{
    if (!m_process)
        return;
    m_reader.append(m_process->readAllStandardOutput());
    scheduleDispatch();
}

void PagePullLink::scheduleDispatch()
{
    // Routed from the event loop, not from inside QProcess's signal: a slot may wait in a
    // nested loop (a message box) and must still see later frames arrive.
    if (!m_dispatchScheduled) {
        m_dispatchScheduled = true;
        QMetaObject::invokeMethod(this, &PagePullLink::dispatchFrames, Qt::QueuedConnection);
    }
}

void PagePullLink::dispatchFrames()
{
    m_dispatchScheduled = false;
    const QPointer<PagePullLink> self(this);
    jobprotocol::Frame frame;
    for (;;) {
        switch (m_reader.next(frame)) {
        case jobprotocol::ReadStatus::NeedMore:
            return;
        case jobprotocol::ReadStatus::Rejected:
            qWarning("mailtrawl: skipped a message from pagepull it does not take");
            break;
        case jobprotocol::ReadStatus::Corrupt:
            qWarning("mailtrawl: unreadable output from pagepull; stopping it");
            if (m_process)
                m_process->kill();
            else if (m_adopted)
                ::kill(m_adopted->server.pid, SIGKILL);
            return;
        case jobprotocol::ReadStatus::Ready:
            route(frame);
            if (!self)
                return;
            break;
        }
    }
}

void PagePullLink::route(const jobprotocol::Frame &frame)
{
    // A Pong answers nobody here: its job field is a token, not a job.
    if (frame.kind == Kind::Pong)
        return;
    const QPointer<PagePullJob> job = m_jobs.value(frame.job);
    if (job)
        job->received(frame);
}

void PagePullLink::serverGone()
{
    QProcess *process = std::exchange(m_process, nullptr);
    if (!process)
        return;
    process->disconnect(this);
    process->deleteLater();
    handleLoss(process->readAllStandardOutput());
}

void PagePullLink::handleLoss(const QByteArray &rest)
{
    // What it wrote before it went still counts. Read from a reader of our own: a slot may
    // create a job, which starts a new pagepull with a new reader.
    jobprotocol::FrameReader leftover =
        std::exchange(m_reader, jobprotocol::FrameReader(jobprotocol::Direction::ToClient));
    leftover.append(rest);
    const QPointer<PagePullLink> self(this);
    jobprotocol::Frame frame;
    for (;;) {
        const jobprotocol::ReadStatus status = leftover.next(frame);
        if (status == jobprotocol::ReadStatus::NeedMore ||
            status == jobprotocol::ReadStatus::Corrupt)
            break;
        if (status == jobprotocol::ReadStatus::Ready)
            route(frame);
        if (!self)
            return;
    }

    const bool held = std::any_of(m_jobs.cbegin(), m_jobs.cend(),
                                  [](const auto &job) { return job && job->holdsRequest(); });
    if (!held) {
        qWarning("mailtrawl: pagepull ended; it starts again with the next job");
        endRequests({});
        return;
    }

    const QDateTime now = m_clock.now();
    const bool repeated = m_lastLoss.isValid() && m_lastLoss.msecsTo(now) < RepeatedLossMs;
    m_lastLoss = now;
    // Told through the signals, in the words the user reads.
    if (repeated) {
        // Told first, so that whoever holds the jobs can let them go before they end.
        emit serverKeepsStopping();
        if (self)
            endRequests(QStringLiteral("the fetch helper keeps stopping"));
        return;
    }
    // Each held request is asked once more.
    if (!start()) {
        endRequests(QStringLiteral("the fetch server pagepull is not running"));
        return;
    }
    emit serverRestarted();
    // In the order they were made, as the dead server had them queued.
    QList<quint32> ids = m_jobs.keys();
    std::sort(ids.begin(), ids.end());
    for (const quint32 id : ids) {
        if (!self)
            return;
        if (const QPointer<PagePullJob> job = m_jobs.value(id))
            job->askAgain();
    }
}

void PagePullLink::endRequests(const QString &why)
{
    const QPointer<PagePullLink> self(this);
    const QList<QPointer<PagePullJob>> jobs = m_jobs.values();
    for (const QPointer<PagePullJob> &job : jobs) {
        if (job)
            job->serverLost(why);
        if (!self)
            return;
    }
}

} // namespace trawl
