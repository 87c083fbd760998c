#pragma once

#include "common/clock.h"
#include "common/fetchoutcome.h"
#include "common/fetchrequest.h"
#include "common/pagetransfer.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

namespace trawl {

/// One of the crawl's fetch slots: an asynchronous GET of a request whose outcome arrives as
/// finished on the owner's thread; afterwards the body is taken with takeBody.
///
/// Reads the decoded body up to the request's limit and stops the transfer there (truncated
/// tells). The request's timeout runs on the clock from the moment the request goes out (its
/// connection starts or a kept one is used), not while it waits for a free connection. The
/// HTTP status is not looked at: an error page completes like any page, and so does a body
/// cut short, with what arrived. The slots of one fetch session share its connections.
class FetchSlot final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FetchSlot)

public:
    // How a request ended: Completed with a page (of any HTTP status), or Failed without one.
    enum class Result { Failed, Completed };
    Q_ENUM(Result)
    FetchSlot(int index, fetch::Session &session, Clock &clock, QObject *parent = nullptr);
    ~FetchSlot() override;

    int index() const { return m_index; }

    // Starts a GET of the request's http or https URL, dropping any request still running;
    // false, with nothing started and nothing to come, when the URL cannot be fetched at all.
    // A request without a timeout of its own takes the slot's.
    bool start(const fetch::Request &request);
    // Stops any request without a finished; the slot is idle and ready for the next start.
    // Safe when idle, twice, and from a finished handler.
    void cancel();
    // Hands the completed body over into the caller's buffer, whose room the slot keeps for
    // the next body. False when there is nothing to take: the response has not completed, or
    // its body was taken already.
    bool takeBody(QByteArray &to);
    // The completed body was cut at the request's limit.
    bool truncated() const { return m_truncated; }

    // Applies from the next start; 0 or less means no timeout.
    void setRequestTimeout(int seconds) { m_timeoutSeconds = seconds; }
    int requestTimeout() const { return m_timeoutSeconds; }

    // Of the last request that ended: the URL the body came from, after redirects; its
    // Content-Type header; the HTTP version it came over (2 for HTTP/2).
    QUrl finalUrl() const { return m_finalUrl; }
    QByteArray contentType() const { return m_contentType; }
    // Its Retry-After header: how long the site asks us to wait.
    QByteArray retryAfter() const { return m_retryAfter; }
    int httpVersion() const { return m_transfer.httpVersion(); }
    // How the last request that ended went: an error status is a failure of its class even
    // though the page completes.
    const FetchOutcome &outcome() const { return m_outcome; }

signals:
    void finished(int index, trawl::FetchSlot::Result result);

private:
    void startTimeout();
    void onTimeout();
    void onFinished();

    int m_index;
    fetch::PageTransfer m_transfer;
    std::unique_ptr<Timer> m_timer;
    bool m_completed = false;
    bool m_taken = false;
    bool m_truncated = false;
    QUrl m_finalUrl;
    QByteArray m_contentType;
    QByteArray m_retryAfter;
    FetchOutcome m_outcome;
    int m_timeoutSeconds = 20;
};

} // namespace trawl
