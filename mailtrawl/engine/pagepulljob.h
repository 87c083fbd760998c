#pragma once

#include "common/jobprotocol.h"
#include "mailtrawl/engine/pagejob.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QUrl>

namespace trawl {

class PagePullLink;

/// mailtrawl's handle on one background fetch in pagepull. start returns at once; about
/// 100 ms later pagepull fetches the request (its headers, limits and redirect rules travel
/// with it over the link, never on a command line or in an environment), with
/// runningChanged(true) and runningChanged(false) around the network work, and hands the page
/// over in finished. pagepull waits until the finished slots have returned before the job
/// goes on. Destroying the job releases it: it raises nothing more. Emits on the thread
/// that owns it. finalUrl, contentType and outcome describe the page of the latest finished;
/// the first two are empty when that page came without pagepull (it was missing or died).
/// A request that a dying pagepull held is asked again of the next one when the link says so.
class PagePullJob final : public PageJob
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PagePullJob)

public:
    // Creating a job starts pagepull when it does not run.
    explicit PagePullJob(PagePullLink &link, QObject *parent = nullptr);
    ~PagePullJob() override;

    void start(const fetch::Request &request) override;

    QUrl finalUrl() const override { return m_finalUrl; }
    QByteArray contentType() const override { return m_contentType; }
    FetchOutcome outcome() const override { return m_outcome; }
    bool truncated() const override { return m_truncated; }
    QByteArray answerHeader(QByteArrayView name) const override;

private:
    friend class PagePullLink;

    enum class Phase {
        Idle,       // never started
        Requested,  // start made; its page is to come
        Delivering, // finished slots running
        Delivered,  // finished has returned
    };

    // From the link.
    void received(const jobprotocol::Frame &frame);
    // pagepull went; a request it held ends empty, with why in the outcome's detail.
    void serverLost(const QString &why);
    // Whether pagepull has the request of this job and owes it its page.
    bool holdsRequest() const { return m_phase == Phase::Requested && !m_endWithoutServer; }
    // Sends the held request again, to a pagepull started after the one that had it died.
    void askAgain();

    void endWithoutServer();
    // A request that pagepull never answered: runningChanged(false) and an empty page.
    void endEmpty(const QString &why);
    // fromServer: the page and the PageInfo before it came from pagepull; else why there is
    // none.
    void deliverPage(const QByteArray &page, bool fromServer, const QString &why = {});

    QPointer<PagePullLink> m_link;
    quint32 m_id = 0;
    Phase m_phase = Phase::Idle;
    QByteArray m_request; // the FetchUrl payload of the latest start
    // A start that no running pagepull took: ended here, from the event loop.
    bool m_endWithoutServer = false;
    // From the PageInfo that comes right before its page.
    jobprotocol::PageInfo m_nextPageInfo;
    FetchOutcome m_nextOutcome;
    QUrl m_finalUrl;
    QByteArray m_contentType;
    QByteArrayList m_keptHeaders; // "Name: value"
    bool m_truncated = false;
    FetchOutcome m_outcome;
};

} // namespace trawl
