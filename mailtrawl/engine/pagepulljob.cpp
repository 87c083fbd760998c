#include "mailtrawl/engine/pagepulljob.h"

#include "mailtrawl/engine/pagepulllink.h"

#include <QMetaObject>

#include <utility>

namespace trawl {

using jobprotocol::Kind;

namespace {

QString notRunningDetail()
{
    return QStringLiteral("the fetch server pagepull is not running");
}

// A URL that does not parse is as good as none: the crawl then goes by the one it asked for.
QUrl receivedUrl(const QByteArray &encoded)
{
    const QUrl url = QUrl::fromEncoded(encoded, QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

} // namespace

PagePullJob::PagePullJob(PagePullLink &link, QObject *parent) : PageJob(parent), m_link(&link)
{
    m_id = link.attach(this);
}

PagePullJob::~PagePullJob()
{
    if (m_link)
        m_link->detach(m_id);
}

void PagePullJob::start(const fetch::Request &request)
{
    // No server takes a URL over MaxUrlBytes; it goes empty and gives the same empty page.
    m_request = jobprotocol::fetchPayload(request);
    const bool sent = m_link && m_link->send(Kind::FetchUrl, m_id, m_request);
    if (m_phase == Phase::Delivering) {
        // From inside the finished slots: pagepull overwrites this request when the slots
        // return, so there is nothing to end when it is not there to take it.
        return;
    }
    m_phase = Phase::Requested;
    m_endWithoutServer = !sent;
    if (!sent) {
        // Without a server the request ends as an unreachable page would, but never inside
        // start.
        QMetaObject::invokeMethod(this, &PagePullJob::endWithoutServer, Qt::QueuedConnection);
    }
}

void PagePullJob::received(const jobprotocol::Frame &frame)
{
    switch (frame.kind) {
    case Kind::Running:
        emit runningChanged(jobprotocol::readBool(frame));
        break;
    case Kind::PageInfo:
        m_nextPageInfo = jobprotocol::readPageInfo(frame);
        break;
    case Kind::PageOutcome:
        m_nextOutcome = jobprotocol::readOutcome(frame);
        break;
    case Kind::Page:
        m_endWithoutServer = false;
        deliverPage(frame.payload, true);
        break;
    default:
        break;
    }
}

void PagePullJob::serverLost(const QString &why)
{
    m_nextPageInfo = {};
    m_nextOutcome = {};
    if (!holdsRequest())
        return;
    endEmpty(why);
}

void PagePullJob::askAgain()
{
    // What the dead server said of a page it never sent describes nothing.
    m_nextPageInfo = {};
    m_nextOutcome = {};
    if (!holdsRequest())
        return;
    if (!m_link || !m_link->send(Kind::FetchUrl, m_id, m_request))
        endEmpty(notRunningDetail());
}

void PagePullJob::endWithoutServer()
{
    if (!m_endWithoutServer || m_phase != Phase::Requested)
        return;
    m_endWithoutServer = false;
    endEmpty(notRunningDetail());
}

void PagePullJob::endEmpty(const QString &why)
{
    const QPointer<PagePullJob> self(this);
    emit runningChanged(false);
    if (self)
        deliverPage({}, false, why);
}

void PagePullJob::deliverPage(const QByteArray &page, bool fromServer, const QString &why)
{
    // Without pagepull nothing is known of the page; a PageInfo whose page was lost with the
    // server describes nothing.
    const jobprotocol::PageInfo info = std::exchange(m_nextPageInfo, {});
    m_finalUrl = fromServer ? receivedUrl(info.finalUrl) : QUrl();
    m_contentType = fromServer ? info.contentType : QByteArray();
    m_keptHeaders = fromServer ? info.keptHeaders : QByteArrayList();
    m_truncated = fromServer && info.truncated;
    m_outcome = std::exchange(m_nextOutcome, {});
    if (!fromServer)
        m_outcome = {FetchFailure::Other, 0, why};
    m_phase = Phase::Delivering;
    const QPointer<PagePullJob> self(this);
    emit finished(page);
    // A slot may have destroyed the job; its release then tells pagepull instead.
    if (!self)
        return;
    m_phase = Phase::Delivered;
    if (fromServer && m_link)
        m_link->send(Kind::HandlerReturned, m_id);
}

QByteArray PagePullJob::answerHeader(QByteArrayView name) const
{
    for (const QByteArray &line : m_keptHeaders) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && QByteArrayView(line).first(colon).compare(name, Qt::CaseInsensitive) == 0)
            return line.sliced(colon + 1).trimmed();
    }
    if (name.compare("Content-Type", Qt::CaseInsensitive) == 0)
        return m_contentType;
    return {};
}

} // namespace trawl
