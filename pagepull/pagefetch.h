#pragma once

#include "common/clock.h"
#include "common/fetchoutcome.h"
#include "common/pagetransfer.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace pagepull {

/// Downloads one page at a time with the common fetch rules: HTTPS against the system's
/// certificate store, redirects followed, proxies from the environment, one constant
/// User-Agent, no cookies, compressed pages decoded. The HTTP status is not looked at: whatever
/// body arrives is the page, up to MaxPageBytes. A failure gives the bytes read so far.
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

    explicit PageFetcher(trawl::Clock &clock, QObject *parent = nullptr);
    ~PageFetcher() override;

    bool isBusy() const { return bool(m_done); }
    // Starts a download; done runs once with what came, never inside this call.
    void fetch(const QString &url, Done done);
    // Drops the running download; its done never runs.
    void cancel();

private:
    void finish();
    void finishBadUrl();

    trawl::fetch::Session m_session;
    trawl::fetch::PageTransfer m_transfer;
    Done m_done;
    quint64 m_serial = 0; // tells a stale queued finish from the current fetch's
    std::unique_ptr<trawl::Timer> m_idleTimer;
    std::unique_ptr<trawl::Timer> m_totalTimer;
};

} // namespace pagepull
