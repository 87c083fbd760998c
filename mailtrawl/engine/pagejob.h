#pragma once

#include "common/fetchoutcome.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace trawl {

/// A background fetch of one page (a job of the fetch server, or a stand-in in tests).
///
/// start returns at once; about 100 ms later the page is fetched and finished delivers it,
/// after runningChanged(true) and runningChanged(false) around the network work. A job still
/// held afterwards raises timedOut every 10 seconds. Destroying the job ends its events.
/// The limits set before a start bound that start's fetch.
class PageJob : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~PageJob() override = default;

    // Asks for url to be fetched; a second call before the fetch replaces the URL.
    virtual void start(const QString &url) = 0;
    // How long the fetch may take from its request going out, in seconds (0: the fetcher's
    // own bound), and how much of the body is kept (0: the fetcher's own limit).
    void setLimits(int timeoutSeconds, qsizetype maxBytes)
    {
        m_timeoutSeconds = timeoutSeconds;
        m_maxBytes = maxBytes;
    }
    int timeoutSeconds() const { return m_timeoutSeconds; }
    qsizetype maxBytes() const { return m_maxBytes; }
    // Redirects followed at most (0: the fetcher's own bound).
    void setMaxRedirects(int redirects) { m_maxRedirects = redirects; }
    int maxRedirects() const { return m_maxRedirects; }
    // The URL the delivered page came from, after redirects (empty when unknown).
    virtual QUrl finalUrl() const { return {}; }
    // The Content-Type header of the delivered page (empty when unknown).
    virtual QByteArray contentType() const { return {}; }
    // How the fetch of the delivered page ended.
    virtual FetchOutcome outcome() const { return {}; }
    // A header field of the delivered page's answer, where the job keeps it (empty otherwise).
    virtual QByteArray answerHeader(QByteArrayView name) const
    {
        Q_UNUSED(name);
        return {};
    }

signals:
    void finished(const QByteArray &page);
    void timedOut();
    void runningChanged(bool running);

private:
    int m_timeoutSeconds = 0;
    qsizetype m_maxBytes = 0;
    int m_maxRedirects = 0;
};

using PageJobFactory = std::function<std::unique_ptr<PageJob>()>;

} // namespace trawl
