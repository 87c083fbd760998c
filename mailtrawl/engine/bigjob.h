#pragma once

#include "common/jobprotocol.h"
#include "mailtrawl/engine/pagejob.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <deque>
#include <memory>

namespace trawl {

class PagePullLink;

/// mailtrawl's handle on one background page fetch in pagepull. StartUrl returns at once;
/// about 100 ms later pagepull fetches the page, with JobIsRun(true) and JobIsRun(false) around
/// the network work, and hands it over in JobEnd. While the job is held after that, JobOutTime
/// comes every 10 s. pagepull waits until the JobEnd slots have returned before the job goes on.
/// Destroying the job releases it: it raises nothing more. Emits on the thread that owns it.
/// finalUrl, contentType and outcome describe the page of the latest JobEnd; the first two are
/// empty when that JobEnd came without pagepull (it was missing or died).
class BigJob final : public PageJob
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BigJob)

public:
    // Creating a job starts pagepull when it does not run.
    explicit BigJob(PagePullLink &link, QObject *parent = nullptr);
    ~BigJob() override;

    // Asks for mYUrl to be fetched; a second call before the fetch replaces the URL.
    void StartUrl(const QString &mYUrl) override;
    // Fetches sUrl and waits for the page, serving events meanwhile (but no user input), at
    // most the link's openUrlWaitMs; empty when the page did not come in that time.
    QByteArray OpenURL(const QString &sUrl);

    QUrl finalUrl() const override { return m_finalUrl; }
    QByteArray contentType() const override { return m_contentType; }
    FetchOutcome outcome() const override { return m_outcome; }

private:
    friend class PagePullLink;

    enum class Phase {
        Idle,       // never started
        Requested,  // StartUrl made; its JobEnd is to come
        Delivering, // JobEnd slots running
        Polling,    // after JobEnd: JobOutTime every 10 s
    };
    struct OpenUrlWait;

    // From the link.
    void received(const jobprotocol::Frame &frame);
    void serverLost();
    bool wantsPolling() const { return m_phase != Phase::Idle; }

    void endWithoutServer();
    // A request that pagepull never answered: JobIsRun(false) and an empty JobEnd.
    void endEmpty();
    // fromServer: the page and the PageInfo before it came from pagepull.
    void deliverEnd(const QByteArray &page, bool fromServer);
    void answerOpenUrl(const QByteArray &page);

    QPointer<PagePullLink> m_link;
    quint32 m_id = 0;
    Phase m_phase = Phase::Idle;
    // A StartUrl that no running pagepull took: ended here, from the event loop.
    bool m_endWithoutServer = false;
    // From the PageInfo that comes right before its JobEnd.
    jobprotocol::PageInfo m_nextPageInfo;
    FetchOutcome m_nextOutcome;
    QUrl m_finalUrl;
    QByteArray m_contentType;
    FetchOutcome m_outcome;
    // OpenURL calls waiting, oldest first; pagepull answers them in order.
    std::deque<std::shared_ptr<OpenUrlWait>> m_openUrlWaits;
};

} // namespace trawl
