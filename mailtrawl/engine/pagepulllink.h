#pragma once

#include "common/jobprotocol.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QProcess;

namespace trawl {

class PagePullJob;

/// The link to the fetch server: owns the pagepull child process and talks to it over the
/// child's standard input and output. Starts pagepull when a job is created and it does not
/// run (at first use, or again after it died) and routes its messages to the PagePullJob proxies.
/// When pagepull dies, every request in flight ends with runningChanged(false) and an empty
/// page.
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
    };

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

private:
    friend class PagePullJob;
    quint32 attach(PagePullJob *job);
    void detach(quint32 id);
    bool send(jobprotocol::Kind kind, quint32 job, QByteArrayView payload = {});

    void readOutput();
    void dispatchFrames();
    void route(const jobprotocol::Frame &frame);
    void serverGone();

    Options m_options;
    QProcess *m_process = nullptr;
    jobprotocol::FrameReader m_reader{jobprotocol::Direction::ToClient};
    bool m_dispatchScheduled = false;
    QHash<quint32, QPointer<PagePullJob>> m_jobs;
    quint32 m_nextJobId = 1;
};

} // namespace trawl
