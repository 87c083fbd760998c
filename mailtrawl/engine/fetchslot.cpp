#include "mailtrawl/engine/fetchslot.h"

#include "mailtrawl/engine/network.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

namespace trawl {

namespace {

// Qt reports 4xx and 5xx answers as errors; to the crawl they are pages like any other.
bool isHttpStatusError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return true;
    default:
        return false;
    }
}

} // namespace

FetchSlot::FetchSlot(int index, QNetworkAccessManager &network, Clock &clock, QObject *parent)
    : QObject(parent), m_index(index), m_network(network), m_timer(clock.createTimer())
{
    m_timer->setSingleShot(true);
    connect(m_timer.get(), &Timer::timeout, this, &FetchSlot::onTimeout);
    // Every page lands here; one buffer of the full size serves all of them.
    m_body.reserve(BodyLimit);
}

FetchSlot::~FetchSlot()
{
    dropReply();
}

bool FetchSlot::Execute(const QString &url)
{
    const QUrl target(url);
    const QString scheme = target.scheme();
    if (!target.isValid() || target.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;

    Cancel();
    m_finalUrl = target;
    m_contentType.clear();

    QNetworkRequest request(target);
    prepareRequest(request);
    QNetworkReply *reply = m_network.get(request);
    m_reply = reply;
    // A fresh connection reports that it starts connecting; a reused one only that the
    // request was sent. The response headers are a last resort should neither come.
    connect(reply, &QNetworkReply::socketStartedConnecting, this, &FetchSlot::startTimeout);
    connect(reply, &QNetworkReply::requestSent, this, &FetchSlot::startTimeout);
    connect(reply, &QNetworkReply::metaDataChanged, this, &FetchSlot::startTimeout);
    connect(reply, &QIODevice::readyRead, this, &FetchSlot::onReadyRead);
    connect(reply, &QNetworkReply::finished, this, &FetchSlot::onFinished);
    return true;
}

void FetchSlot::Cancel()
{
    dropReply();
    m_completed = false;
    m_body.resize(0); // keeps the reserved buffer
    m_readPos = 0;
    m_chunksRead = 0;
}

QByteArray FetchSlot::GetChunk(qsizetype size)
{
    if (!m_completed || m_chunksRead >= MaxChunks)
        return {};
    const qsizetype length = std::min({size, ChunkSize, m_body.size() - m_readPos});
    if (length <= 0)
        return {};
    QByteArray chunk(m_body.constData() + m_readPos, length);
    m_readPos += length;
    ++m_chunksRead;
    return chunk;
}

void FetchSlot::onReadyRead()
{
    readAvailable();
    // The page is cut here; the rest is not worth downloading.
    if (m_reply && m_body.size() >= BodyLimit)
        finish(ResponseCompleted);
}

void FetchSlot::onFinished()
{
    if (!m_reply)
        return;
    readAvailable();
    const QNetworkReply::NetworkError error = m_reply->error();
    const bool answered = error == QNetworkReply::NoError ||
                          (isHttpStatusError(error) &&
                           m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid());
    finish(answered ? ResponseCompleted : Error);
}

void FetchSlot::onTimeout()
{
    if (m_reply)
        finish(Error);
}

void FetchSlot::startTimeout()
{
    if (m_timing || !m_reply)
        return;
    m_timing = true;
    if (m_timeoutSeconds > 0)
        m_timer->start(m_timeoutSeconds * 1000);
}

void FetchSlot::readAvailable()
{
    while (m_reply && m_body.size() < BodyLimit) {
        const qint64 available = m_reply->bytesAvailable();
        if (available <= 0)
            return;
        const qsizetype start = m_body.size();
        const qsizetype wanted = std::min<qint64>(available, BodyLimit - start);
        m_body.resize(start + wanted);
        const qint64 got = m_reply->read(m_body.data() + start, wanted);
        m_body.resize(start + std::max<qint64>(got, 0));
        if (got <= 0)
            return;
    }
}

void FetchSlot::finish(int state)
{
    m_finalUrl = m_reply->url();
    m_contentType = m_reply->rawHeader("Content-Type");
    dropReply();
    m_completed = state == ResponseCompleted;
    if (!m_completed)
        m_body.resize(0);
    // Last: the handler may Cancel and Execute again on this slot.
    emit StateChanged(m_index, state);
}

void FetchSlot::dropReply()
{
    m_timer->stop();
    m_timing = false;
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    m_reply = nullptr;
    // Nothing the old reply still says may reach the next request, least of all the
    // "operation cancelled" that abort() raises.
    disconnect(reply, nullptr, this, nullptr);
    if (reply->isRunning())
        reply->abort();
    reply->deleteLater();
}

} // namespace trawl
