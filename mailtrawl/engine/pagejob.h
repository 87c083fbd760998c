#pragma once

#include "common/fetchoutcome.h"
#include "common/fetchrequest.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace trawl {

/// A background fetch of one request (a job of the fetch server, or a stand-in in tests).
///
/// start returns at once; soon after, the page is fetched and finished delivers it, after
/// runningChanged(true) and runningChanged(false) around the network work. Destroying the job
/// ends its events. The request's timeout, body limit, headers and redirect rules bound its
/// fetch.
class PageJob : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~PageJob() override = default;

    // Asks for the request to be fetched; a second call before the fetch replaces it.
    virtual void start(const fetch::Request &request) = 0;
    // The URL the delivered page came from, after redirects (empty when unknown).
    virtual QUrl finalUrl() const { return {}; }
    // The Content-Type header of the delivered page (empty when unknown).
    virtual QByteArray contentType() const { return {}; }
    // How the fetch of the delivered page ended.
    virtual FetchOutcome outcome() const { return {}; }
    // The delivered page was cut at the request's body limit.
    virtual bool truncated() const { return false; }
    // A header field of the delivered page's answer that the request asked to keep (empty
    // otherwise).
    virtual QByteArray answerHeader(QByteArrayView name) const
    {
        Q_UNUSED(name);
        return {};
    }

signals:
    void finished(const QByteArray &page);
    void runningChanged(bool running);
};

using PageJobFactory = std::function<std::unique_ptr<PageJob>()>;

} // namespace trawl
