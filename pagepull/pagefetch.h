#pragma once

#include "common/fetchoutcome.h"
#include "pagepull/jobclock.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkReply;

namespace pagepull {

/// Downloads one page at a time over Qt Network: HTTPS against the system's certificate store,
/// redirects followed, proxies from the environment, one constant User-Agent, no cookies. The HTTP
/// status is not looked at: whatever body arrives is the page. A failure gives the bytes read so
/// far.
class PageFetcher final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageFetcher)

public:
    struct Fetched
    {
        QByteArray page;
        QUrl finalUrl;          // where the page came from after redirects; empty without one
        QByteArray contentType; // the Content-Type header as the server sent it
        trawl::FetchOutcome outcome;
    };
    using Done = std::function<void(const Fetched &fetched)>;

    explicit PageFetcher(JobClock &clock, QObject *parent = nullptr);
    ~PageFetcher() override;

    // Trusted besides the system's store (tests' own certificate authority).
    void addCaCertificates(const QList<QSslCertificate> &certificates);

    bool isBusy() const { return bool(m_done); }
    // Starts a download; done runs once with what came, never inside this call.
    void fetch(const QString &url, Done done);
    // Drops the running download; its done never runs.
    void cancel();

private:
    void takeAvailable();
    void readAvailable();
    void finish();
    void timedOut();
    void resetTransfer();

    QNetworkAccessManager m_network;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_page;
    Done m_done;
    quint64 m_serial = 0; // tells a stale queued finish from the current fetch's
    bool m_timedOut = false;
    bool m_badUrl = false;
    std::unique_ptr<JobTimer> m_idleTimer;
    std::unique_ptr<JobTimer> m_totalTimer;
};

} // namespace pagepull
