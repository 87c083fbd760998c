#include "mailtrawl/engine/bigjob.h"

#include "mailtrawl/engine/pagepulllink.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>

#include <optional>
#include <utility>

namespace trawl {

using jobprotocol::Kind;

struct BigJob::OpenUrlWait
{
    QEventLoop *loop = nullptr; // null once the caller stopped waiting
    std::optional<QByteArray> page;

    void answer(const QByteArray &text)
    {
        page = text;
        if (loop)
            loop->quit();
    }
};

namespace {

QByteArray urlPayload(const QString &url)
{
    QByteArray utf8 = url.toUtf8();
    // No server takes a URL this long; asking for nothing gives the same empty page.
    if (utf8.size() > jobprotocol::MaxUrlBytes)
        utf8.clear();
    return utf8;
}

// A URL that does not parse is as good as none: the crawl then goes by the one it asked for.
QUrl receivedUrl(const QByteArray &encoded)
{
    const QUrl url = QUrl::fromEncoded(encoded, QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

} // namespace

BigJob::BigJob(PagePullLink &link, QObject *parent) : PageJob(parent), m_link(&link)
{
    m_id = link.attach(this);
}

BigJob::~BigJob()
{
    for (const auto &wait : m_openUrlWaits)
        wait->answer({});
    if (m_link)
        m_link->detach(m_id);
}

void BigJob::StartUrl(const QString &mYUrl)
{
    const bool sent = m_link && m_link->send(Kind::StartUrl, m_id, urlPayload(mYUrl));
    if (m_phase == Phase::Delivering) {
        // From inside the JobEnd slots: pagepull overwrites this request when the slots
        // return, so there is nothing to end when it is not there to take it.
        return;
    }
    m_phase = Phase::Requested;
    m_endWithoutServer = !sent;
    if (!sent) {
        // Without a server the request ends as an unreachable page would, but never inside
        // StartUrl.
        QMetaObject::invokeMethod(this, &BigJob::endWithoutServer, Qt::QueuedConnection);
    }
}

QByteArray BigJob::OpenURL(const QString &sUrl)
{
    if (!m_link || !m_link->send(Kind::OpenUrl, m_id, urlPayload(sUrl)))
        return {};
    const auto wait = std::make_shared<OpenUrlWait>();
    m_openUrlWaits.push_back(wait);

    QEventLoop loop;
    wait->loop = &loop;
    QTimer::singleShot(m_link->options().openUrlWaitMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The job may be gone now; only the wait is ours to touch. A late answer finds it
    // abandoned and is dropped.
    wait->loop = nullptr;
    return wait->page.value_or(QByteArray());
}

void BigJob::received(const jobprotocol::Frame &frame)
{
    switch (frame.kind) {
    case Kind::JobIsRun:
        emit JobIsRun(jobprotocol::readBool(frame));
        break;
    case Kind::PageInfo:
        m_nextPageInfo = jobprotocol::readPageInfo(frame);
        break;
    case Kind::PageOutcome:
        m_nextOutcome = jobprotocol::readOutcome(frame);
        break;
    case Kind::JobEnd:
        m_endWithoutServer = false;
        deliverEnd(frame.payload, true);
        break;
    case Kind::JobOutTime:
        emit JobOutTime();
        break;
    case Kind::OpenUrlDone:
        answerOpenUrl(frame.payload);
        break;
    default:
        break;
    }
}

void BigJob::serverLost()
{
    // Calls to OpenURL first: they only stop waiting, the slots below may run anything.
    const auto waits = std::exchange(m_openUrlWaits, {});
    for (const auto &wait : waits)
        wait->answer({});
    m_nextPageInfo = {};
    m_nextOutcome = {};
    if (m_phase != Phase::Requested || m_endWithoutServer)
        return;
    endEmpty();
}

void BigJob::endWithoutServer()
{
    if (!m_endWithoutServer || m_phase != Phase::Requested)
        return;
    m_endWithoutServer = false;
    endEmpty();
}

void BigJob::endEmpty()
{
    const QPointer<BigJob> self(this);
    emit JobIsRun(false);
    if (self)
        deliverEnd({}, false);
}

void BigJob::deliverEnd(const QByteArray &page, bool fromServer)
{
    // Without pagepull nothing is known of the page; a PageInfo whose JobEnd was lost with
    // the server describes nothing.
    const jobprotocol::PageInfo info = std::exchange(m_nextPageInfo, {});
    m_finalUrl = fromServer ? receivedUrl(info.finalUrl) : QUrl();
    m_contentType = fromServer ? info.contentType : QByteArray();
    m_outcome = std::exchange(m_nextOutcome, {});
    if (!fromServer)
        m_outcome = {FetchFailure::Other, 0,
                     QStringLiteral("the fetch server pagepull is not running")};
    m_phase = Phase::Delivering;
    const QPointer<BigJob> self(this);
    emit JobEnd(page);
    // A slot may have destroyed the job; its release then tells pagepull instead.
    if (!self)
        return;
    m_phase = Phase::Polling;
    if (fromServer && m_link)
        m_link->send(Kind::HandlerReturned, m_id);
}

void BigJob::answerOpenUrl(const QByteArray &page)
{
    if (m_openUrlWaits.empty())
        return;
    const auto wait = m_openUrlWaits.front();
    m_openUrlWaits.pop_front();
    wait->answer(page);
}

} // namespace trawl
