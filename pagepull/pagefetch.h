#pragma once

#include "common/clock.h"
#include "common/fetchoutcome.h"
#include "common/jobprotocol.h"
#include "common/pagetransfer.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace pagepull {

/// Downloads one request at a time with the common fetch rules: HTTPS against the system's
/// certificate store, redirects followed as the request allows, proxies from the environment,
/// one constant User-Agent, the request's own headers, no cookies, compressed pages decoded. The
/// HTTP status is not looked at: whatever body arrives is the page, up to the request's body limit.
/// A failure gives the bytes read so far. A request with a timeout ends there, counted from the
/// request going out, as a fetch slot's does; every fetch also ends after 60 s without a byte or 5
/// min in all.
class PageFetcher final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageFetcher)

public:
    struct Fetched
    {
        QByteArray page;
        QUrl finalUrl;              // where the page came from after redirects; empty without one
        QByteArray contentType;     // the Content-Type header as the server sent it
        QByteArrayList keptHeaders; // "Name: value" of the fields the request asked to keep
        bool truncated = false;     // cut at the request's body limit
        trawl::FetchOutcome outcome;
    };
    using Done = std::function<void(const Fetched &fetched)>;

    explicit PageFetcher(trawl::Clock &clock, QObject *parent = nullptr);
    ~PageFetcher() override;

    bool isBusy() const { return bool(m_done); }
    // Starts a download; done runs once with what came, never inside this call.
    void fetch(const trawl::jobprotocol::FetchRequest &request, Done done);
    // Drops the running download; its done never runs.
    void cancel();

private:
    void requestStarted();
    void finish();
    void finishBadUrl();

    trawl::fetch::Session m_session;
    trawl::fetch::PageTransfer m_transfer;
    Done m_done;
    quint64 m_serial = 0; // tells a stale queued finish from the current fetch's
    std::unique_ptr<trawl::Timer> m_idleTimer;
    std::unique_ptr<trawl::Timer> m_totalTimer;
    std::unique_ptr<trawl::Timer> m_requestTimer;
    int m_timeoutSeconds = 0;   // of the running request; 0: none
    QByteArrayList m_keptNames; // of the running request
};

} // namespace pagepull
