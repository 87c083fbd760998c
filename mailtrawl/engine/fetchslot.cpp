#include "mailtrawl/engine/fetchslot.h"

#include "common/networkfailure.h"
#include "mailtrawl/engine/httpconnection.h"
#include "mailtrawl/engine/network.h"

#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>

#include <algorithm>
#include <limits>

namespace trawl {

namespace {

// A status line or header longer than this is not HTTP worth reading.
constexpr qsizetype MaxLine = 64 * 1024;
// Raw input parsed per round, so one huge burst does not pile up in memory.
constexpr qint64 ReadStep = 64 * 1024;

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool containsToken(QByteArrayView value, QByteArrayView token)
{
    for (qsizetype i = 0; i + token.size() <= value.size(); ++i) {
        if (value.sliced(i, token.size()).compare(token, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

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
    : QObject(parent), m_index(index), m_network(network), m_pool(&HttpConnectionPool::of(network)),
      m_timer(clock.createTimer())
{
    m_timer->setSingleShot(true);
    connect(m_timer.get(), &Timer::timeout, this, &FetchSlot::onTimeout);
    // Every page lands here; one buffer of the full size serves all of them.
    m_body.reserve(BodyLimit);
    m_in.reserve(ReadStep);
}

FetchSlot::~FetchSlot()
{
    dropReply();
    dropSocket();
    if (m_pool)
        m_pool->stopWaiting(this);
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
    m_outcome = {};
    m_redirects = 0;
    m_inExecute = true;
    if (isDirectHttp(target))
        startDirect(target);
    else
        startQnam(target, requestrules::MaxRedirects);
    m_inExecute = false;
    return true;
}

void FetchSlot::startQnam(const QUrl &target, int redirectsLeft)
{
    QNetworkRequest request(target);
    prepareRequest(request);
    request.setMaximumRedirectsAllowed(redirectsLeft);
    QNetworkReply *reply = m_network.get(request);
    m_reply = reply;
    // A fresh connection reports that it starts connecting; a reused one only that the
    // request was sent. The response headers are a last resort should neither come.
    connect(reply, &QNetworkReply::socketStartedConnecting, this, &FetchSlot::startTimeout);
    connect(reply, &QNetworkReply::requestSent, this, &FetchSlot::startTimeout);
    connect(reply, &QNetworkReply::metaDataChanged, this, &FetchSlot::startTimeout);
    connect(reply, &QIODevice::readyRead, this, &FetchSlot::onReadyRead);
    connect(reply, &QNetworkReply::finished, this, &FetchSlot::onFinished);
}

void FetchSlot::Cancel()
{
    stopTransfer();
    ++m_generation;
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
        finish(ResponseCompleted, networkfailure::ofReply(*m_reply));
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
    finish(answered ? ResponseCompleted : Error, networkfailure::ofReply(*m_reply));
}

void FetchSlot::onTimeout()
{
    // Waiting counts too when it follows a redirect: the clock has been running since the
    // first request went out.
    if (m_reply || m_socket || m_phase == Phase::Waiting)
        finish(Error, {FetchFailure::Timeout, 0, {}});
}

void FetchSlot::startTimeout()
{
    if (m_timing || (!m_reply && !m_socket))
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

void FetchSlot::finish(int state, FetchOutcome outcome)
{
    m_outcome = std::move(outcome);
    if (m_reply) {
        m_finalUrl = m_reply->url();
        m_contentType = m_reply->rawHeader("Content-Type");
    }
    stopTransfer();
    m_completed = state == ResponseCompleted;
    if (!m_completed)
        m_body.resize(0);
    // Last: the handler may Cancel and Execute again on this slot.
    emit StateChanged(m_index, state);
}

void FetchSlot::stopTransfer()
{
    dropReply();
    dropSocket();
    if (m_pool && m_phase == Phase::Waiting)
        m_pool->stopWaiting(this);
    m_phase = Phase::Idle;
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

bool FetchSlot::isDirectHttp(const QUrl &url) const
{
    if (!m_pool || url.scheme() != QLatin1String("http"))
        return false;
    // The manager's own proxy rules decide, so both paths always agree.
    if (QNetworkProxyFactory *factory = m_network.proxyFactory()) {
        const QList<QNetworkProxy> proxies = factory->queryProxy(QNetworkProxyQuery(url));
        return proxies.isEmpty() || proxies.front().type() == QNetworkProxy::NoProxy;
    }
    const QNetworkProxy proxy = m_network.proxy();
    return proxy.type() == QNetworkProxy::NoProxy ||
           (proxy.type() == QNetworkProxy::DefaultProxy &&
            QNetworkProxy::applicationProxy().type() == QNetworkProxy::NoProxy);
}

void FetchSlot::startDirect(const QUrl &target)
{
    m_url = target;
    m_key = target.host() + u':' + QString::number(target.port(80));
    acquireConnection();
}

void FetchSlot::acquireConnection()
{
    if (!m_pool) {
        failDirect(FetchFailure::Other, QStringLiteral("no connection pool"));
        return;
    }
    bool reused = false;
    QTcpSocket *socket = m_pool->take(m_key, reused);
    if (!socket) {
        // All connections to the host are busy: wait, untimed, as Qt queues its requests.
        m_phase = Phase::Waiting;
        const quint64 generation = m_generation;
        m_pool->waitFor(m_key, this, [this, generation] {
            if (generation == m_generation && m_phase == Phase::Waiting)
                acquireConnection();
        });
        return;
    }
    m_socket = socket;
    m_reused = reused;
    m_answered = false;
    connect(socket, &QIODevice::readyRead, this, &FetchSlot::onSocketReadyRead);
    connect(socket, &QAbstractSocket::errorOccurred, this, &FetchSlot::onSocketClosed);
    connect(socket, &QAbstractSocket::disconnected, this, &FetchSlot::onSocketClosed);
    if (reused) {
        sendRequest();
        return;
    }
    m_phase = Phase::Connecting;
    connect(socket, &QAbstractSocket::connected, this, &FetchSlot::sendRequest);
    startTimeout();
    socket->connectToHost(m_url.host(), quint16(m_url.port(80)));
}

void FetchSlot::sendRequest()
{
    if (!m_socket)
        return;
    if (!m_reused) {
        // Requests go out whole in one write; waiting for more only delays them.
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    }
    m_phase = Phase::Status;
    m_in.resize(0);
    m_inPos = 0;
    m_body.resize(0);
    m_contentType.clear();
    m_location.clear();

    QByteArray target =
        m_url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/'))
        target.prepend('/');
    QByteArray host = m_url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    const int port = m_url.port(80);

    const QByteArray &agent = userAgent();
    QByteArray request;
    request.reserve(target.size() + host.size() + agent.size() + 96);
    request.append("GET ").append(target).append(" HTTP/1.1\r\nHost: ").append(host);
    if (port != 80)
        request.append(':').append(QByteArray::number(port));
    request.append("\r\nUser-Agent: ")
        .append(agent)
        .append("\r\nAccept: */*\r\nConnection: keep-alive\r\n\r\n");
    m_socket->write(request);
    startTimeout();
}

void FetchSlot::onSocketReadyRead()
{
    while (m_socket) {
        const qint64 available = std::min(m_socket->bytesAvailable(), ReadStep);
        if (available <= 0)
            return;
        if (m_inPos > 0) {
            m_in.remove(0, m_inPos);
            m_inPos = 0;
        }
        const qsizetype start = m_in.size();
        m_in.resize(start + available);
        const qint64 got = m_socket->read(m_in.data() + start, available);
        m_in.resize(start + std::max<qint64>(got, 0));
        if (got <= 0)
            return;
        m_answered = true;
        const Parse result = parseResponse();
        if (result != Parse::NeedMore) {
            handleParse(result);
            return;
        }
    }
}

void FetchSlot::onSocketClosed()
{
    if (!m_socket)
        return;
    // What the server sent before it went is still to be read.
    onSocketReadyRead();
    if (!m_socket)
        return;
    if (m_phase == Phase::Body && m_framing == Framing::UntilClose) {
        endResponse(false);
        return;
    }
    if (m_reused && !m_answered && m_phase == Phase::Status) {
        // The server closed the idle connection as we reused it: once more on a new one.
        dropSocket();
        acquireConnection();
        return;
    }
    if (m_answered)
        failDirect(FetchFailure::Other,
                   QStringLiteral("the server closed the connection mid-answer"));
    else
        failDirect(networkfailure::ofSocketError(m_socket->error()), m_socket->errorString());
}

FetchSlot::Parse FetchSlot::parseResponse()
{
    for (;;) {
        switch (m_phase) {
        case Phase::Status:
        case Phase::Headers:
        case Phase::ChunkSize:
        case Phase::ChunkEnd:
        case Phase::Trailers: {
            const qsizetype end = m_in.indexOf('\n', m_inPos);
            if (end < 0)
                return m_in.size() - m_inPos > MaxLine ? Parse::Broken : Parse::NeedMore;
            QByteArrayView line(m_in.constData() + m_inPos, end - m_inPos);
            if (line.endsWith('\r'))
                line.chop(1);
            m_inPos = end + 1;
            if (!parseLine(line))
                return Parse::Broken;
            if (m_phase == Phase::Ended)
                return Parse::Ended;
            break;
        }
        case Phase::Body:
        case Phase::ChunkData: {
            const qsizetype available = m_in.size() - m_inPos;
            qsizetype take = available;
            if (m_framing != Framing::UntilClose)
                take = qsizetype(std::min<qint64>(take, m_remaining));
            // A redirect's body is never looked at.
            if (!(isRedirectStatus(m_status) && !m_location.isEmpty())) {
                const qsizetype keep = std::min(take, BodyLimit - m_body.size());
                m_body.append(m_in.constData() + m_inPos, keep);
            }
            m_inPos += take;
            m_remaining -= take;
            if (m_framing == Framing::Length && m_remaining == 0)
                return Parse::Ended;
            if (m_body.size() >= BodyLimit)
                return Parse::Cut;
            if (m_phase == Phase::ChunkData && m_remaining == 0)
                m_phase = Phase::ChunkEnd;
            else if (take == available)
                return Parse::NeedMore;
            break;
        }
        default:
            return Parse::NeedMore;
        }
    }
}

bool FetchSlot::parseLine(QByteArrayView line)
{
    switch (m_phase) {
    case Phase::Status: {
        if (line.isEmpty())
            return true; // stray line ends before a response are tolerated
        if (!line.startsWith("HTTP/1.") || line.size() < 12 || line[8] != ' ')
            return false;
        bool ok = false;
        m_status = line.sliced(9, 3).toInt(&ok);
        if (!ok)
            return false;
        m_closeAfter = line[7] == '0';
        m_framing = Framing::None;
        m_chunked = false;
        m_remaining = -1;
        m_location.clear();
        m_contentType.clear();
        m_phase = Phase::Headers;
        return true;
    }
    case Phase::Headers: {
        if (!line.isEmpty()) {
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                return true; // folded or broken header lines carry nothing we use
            const QByteArrayView name = line.first(colon).trimmed();
            const QByteArrayView value = line.sliced(colon + 1).trimmed();
            const auto is = [&name](QByteArrayView wanted) {
                return name.compare(wanted, Qt::CaseInsensitive) == 0;
            };
            if (is("Content-Length")) {
                bool ok = false;
                m_remaining = value.toLongLong(&ok);
                if (!ok || m_remaining < 0)
                    return false;
            } else if (is("Transfer-Encoding")) {
                m_chunked = containsToken(value, "chunked");
            } else if (is("Connection")) {
                if (containsToken(value, "close"))
                    m_closeAfter = true;
                else if (containsToken(value, "keep-alive"))
                    m_closeAfter = false;
            } else if (is("Location")) {
                m_location = value.toByteArray();
            } else if (is("Content-Type")) {
                m_contentType = value.toByteArray();
            }
            return true;
        }
        if (m_status >= 100 && m_status < 200) {
            m_phase = Phase::Status; // interim answer; the real one follows
        } else if (m_status == 204 || m_status == 304) {
            m_phase = Phase::Ended;
        } else if (m_chunked) {
            m_framing = Framing::Chunked;
            m_phase = Phase::ChunkSize;
        } else if (m_remaining >= 0) {
            m_framing = Framing::Length;
            m_phase = m_remaining == 0 ? Phase::Ended : Phase::Body;
        } else {
            m_framing = Framing::UntilClose;
            m_closeAfter = true;
            m_phase = Phase::Body;
        }
        return true;
    }
    case Phase::ChunkSize: {
        qint64 size = 0;
        qsizetype digits = 0;
        for (; digits < line.size(); ++digits) {
            const int digit = hexDigit(line[digits]);
            if (digit < 0)
                break;
            if (size > (std::numeric_limits<qint64>::max() >> 4))
                return false;
            size = size * 16 + digit;
        }
        if (digits == 0)
            return false;
        m_remaining = size;
        m_phase = size == 0 ? Phase::Trailers : Phase::ChunkData;
        return true;
    }
    case Phase::ChunkEnd:
        if (!line.isEmpty())
            return false;
        m_phase = Phase::ChunkSize;
        return true;
    case Phase::Trailers:
        if (line.isEmpty())
            m_phase = Phase::Ended;
        return true;
    default:
        return false;
    }
}

void FetchSlot::handleParse(Parse result)
{
    switch (result) {
    case Parse::Ended:
        // Bytes past the end of an answer we asked nothing more for: not to be trusted again.
        endResponse(!m_closeAfter && m_inPos == m_in.size() && m_socket->bytesAvailable() == 0);
        return;
    case Parse::Cut:
        // The rest of the body is never downloaded.
        endResponse(false);
        return;
    case Parse::Broken:
        failDirect(FetchFailure::Other, QStringLiteral("the answer is not HTTP"));
        return;
    case Parse::NeedMore:
        return;
    }
}

void FetchSlot::endResponse(bool reusable)
{
    releaseSocket(reusable);
    if (!isRedirectStatus(m_status) || m_location.isEmpty()) {
        m_finalUrl = m_url;
        finish(ResponseCompleted, {failureOfStatus(m_status), m_status, {}});
        return;
    }
    const QUrl next = m_url.resolved(QUrl(QString::fromUtf8(m_location)));
    const QString scheme = next.scheme();
    if (++m_redirects > requestrules::MaxRedirects || !next.isValid() || next.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        finish(Error, {FetchFailure::Other, m_status,
                       m_redirects > requestrules::MaxRedirects
                           ? QStringLiteral("too many redirects")
                           : QStringLiteral("a redirect to no web address")});
        return;
    }
    m_finalUrl = next;
    m_body.resize(0);
    if (isDirectHttp(next)) {
        startDirect(next);
    } else {
        m_phase = Phase::Idle;
        startQnam(next, requestrules::MaxRedirects - m_redirects);
    }
}

void FetchSlot::failDirect(FetchFailure failure, const QString &detail)
{
    FetchOutcome outcome{failure, 0, detail};
    if (!m_inExecute) {
        finish(Error, std::move(outcome));
        return;
    }
    // Never inside Execute: the caller may not be ready for the answer yet.
    stopTransfer();
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, generation, outcome = std::move(outcome)] {
            if (generation == m_generation)
                finish(Error, outcome);
        },
        Qt::QueuedConnection);
}

void FetchSlot::releaseSocket(bool reusable)
{
    QTcpSocket *socket = m_socket;
    if (!socket)
        return;
    if (!reusable || !m_pool) {
        dropSocket();
        return;
    }
    m_socket = nullptr;
    socket->disconnect(this);
    m_pool->giveBack(m_key, socket);
}

void FetchSlot::dropSocket()
{
    QTcpSocket *socket = m_socket;
    if (!socket)
        return;
    m_socket = nullptr;
    socket->disconnect(this);
    if (m_pool) {
        m_pool->drop(m_key, socket);
    } else {
        socket->abort();
        socket->deleteLater();
    }
}

} // namespace trawl
