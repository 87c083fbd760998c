#pragma once

#include "common/fetchoutcome.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace trawl {

/// A background fetch of one page (a BigJob of the fetch server, or a stand-in in tests).
///
/// StartUrl returns at once; about 100 ms later the page is fetched and JobEnd delivers it,
/// surrounded by JobIsRun(true) and JobIsRun(false). A job still held afterwards raises
/// JobOutTime every 10 seconds. Destroying the job ends its events.
class PageJob : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~PageJob() override = default;

    virtual void StartUrl(const QString &url) = 0;
    // The URL the delivered page came from, after redirects (empty when unknown).
    virtual QUrl finalUrl() const { return {}; }
    // The Content-Type header of the delivered page (empty when unknown).
    virtual QByteArray contentType() const { return {}; }
    // How the fetch of the delivered page ended.
    virtual FetchOutcome outcome() const { return {}; }

signals:
    void JobEnd(const QByteArray &page);
    void JobOutTime();
    void JobIsRun(bool running);
};

using PageJobFactory = std::function<std::unique_ptr<PageJob>()>;

} // namespace trawl
