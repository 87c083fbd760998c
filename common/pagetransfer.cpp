#include "common/pagetransfer.h"

#include "common/curlapi.h"
#include "common/requestrules.h"

#include <QFile>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <string_view>
#include <sys/socket.h>

namespace trawl::fetch {

namespace {

// What libcurl reads from a socket at once.
constexpr long ReadBufferBytes = 128 * 1024;

// Header bytes of one answer past which the server is not sending an answer at all.
constexpr qsizetype MaxHeaderBytes = 256 * 1024;
// A body buffer starts this large and grows for larger pages, to the request's limit.
constexpr qsizetype InitialBodyBytes = 256 * 1024;

std::mutex extraCaMutex;
QByteArray extraCa;

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A redirect target as it may go on the request line: stray "%" escaped, and bytes that are no
// URL characters (spaces, controls, anything beyond ASCII) percent-encoded as they are.
QByteArray redirectTarget(QByteArrayView location)
{
    const QByteArray escaped = escapeStrayPercents(location);
    QByteArray target;
    target.reserve(escaped.size());
    for (const char c : escaped) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7f) {
            static constexpr char Hex[] = "0123456789ABCDEF";
            target.append('%').append(Hex[byte >> 4]).append(Hex[byte & 0xf]);
        } else {
            target.append(c);
        }
    }
    return target;
}

struct FixedHeaders
{
    curl_slist *server = nullptr;
    curl_slist *proxy = nullptr;
};

// User-Agent, and every coding this libcurl can decode, offered.
const FixedHeaders &fixedHeaders()
{
    static const FixedHeaders headers = [] {
        const CurlApi &curl = curlApi();
        const QByteArray agent = "User-Agent: " + requestrules::userAgent();
        QByteArrayList codings;
        const curl_version_info_data *info = curl.version_info(CURLVERSION_NOW);
        if (info->features & CURL_VERSION_LIBZ)
            codings << "deflate"
                    << "gzip";
        if (info->features & CURL_VERSION_BROTLI)
            codings << "br";
        if (info->features & CURL_VERSION_ZSTD)
            codings << "zstd";
        FixedHeaders made;
        made.server = curl.slist_append(made.server, agent.constData());
        if (!codings.isEmpty())
            made.server = curl.slist_append(made.server,
                                            ("Accept-Encoding: " + codings.join(", ")).constData());
        made.proxy = curl.slist_append(made.proxy, agent.constData());
        return made;
    }();
    return headers;
}

CURLM *multiOf(void *multi)
{
    return static_cast<CURLM *>(multi);
}

CURL *easyOf(void *easy)
{
    return static_cast<CURL *>(easy);
}

// Whether a URL can be fetched at all: http or https, with a host.
bool isWebUrl(const QUrl &url)
{
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// Whether a URL is written in URL characters alone, without a fragment: libcurl can take it
// as it is, and Qt's encoding of it would say the same.
bool isPlainUrl(QByteArrayView url)
{
    static constexpr std::string_view Others = "-._~:/?@!$&'()*+,;=%";
    return std::all_of(url.begin(), url.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               Others.find(c) != std::string_view::npos;
    });
}

FetchFailure failureOfCode(CURLcode code, long osErrno)
{
    switch (code) {
    case CURLE_OK:
        return FetchFailure::None;
    case CURLE_OPERATION_TIMEDOUT:
        return FetchFailure::Timeout;
    case CURLE_COULDNT_CONNECT:
        if (osErrno == ETIMEDOUT)
            return FetchFailure::Timeout;
        return osErrno == ECONNREFUSED || osErrno == 0 ? FetchFailure::Refused
                                                       : FetchFailure::Unreachable;
    case CURLE_COULDNT_RESOLVE_HOST:
        return FetchFailure::HostNotFound;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
        return FetchFailure::Tls;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_PROXY:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
        return FetchFailure::Unreachable;
    default:
        return FetchFailure::Other;
    }
}

} // namespace

QByteArray escapeStrayPercents(QByteArrayView url)
{
    const auto stray = [url](qsizetype i) {
        return url[i] == '%' &&
               !(i + 2 < url.size() && isHexDigit(url[i + 1]) && isHexDigit(url[i + 2]));
    };
    qsizetype first = 0;
    while (first < url.size() && !stray(first))
        ++first;
    QByteArray escaped;
    escaped.reserve(url.size() + (first < url.size() ? 8 : 0));
    escaped.append(url.first(first));
    for (qsizetype i = first; i < url.size(); ++i) {
        escaped.append(url[i]);
        if (stray(i))
            escaped.append("25");
    }
    return escaped;
}

void setExtraCaCertificates(const QByteArray &pem)
{
    const std::lock_guard lock(extraCaMutex);
    extraCa = pem;
}

QByteArray extraCaCertificates()
{
    const std::lock_guard lock(extraCaMutex);
    return extraCa;
}

bool readCaCertificates(const QStringList &paths, QByteArray &pem, QString *failedPath)
{
    QByteArray all;
    for (const QString &path : paths) {
        QFile file(path);
        const QByteArray loaded = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        if (!loaded.contains("-----BEGIN CERTIFICATE-----")) {
            if (failedPath)
                *failedPath = path;
            return false;
        }
        all += loaded + '\n';
    }
    pem = all;
    return true;
}

// libcurl calls these with the types it declares; they hand over to the objects.
struct CurlCallbacks
{
    static int socket(CURL *, curl_socket_t fd, int what, void *session, void *watch)
    {
        auto *self = static_cast<Session *>(session);
        auto *watched = static_cast<Session::Watch *>(watch);
        self->watch(fd, what, watched);
        return 0;
    }

    static int timer(CURLM *, long timeoutMs, void *session)
    {
        static_cast<Session *>(session)->setTimeout(timeoutMs);
        return 0;
    }

    static size_t write(char *data, size_t size, size_t count, void *transfer)
    {
        return size_t(
            static_cast<PageTransfer *>(transfer)->takeData(data, qsizetype(size * count)));
    }

    static size_t header(char *data, size_t size, size_t count, void *transfer)
    {
        const qsizetype length = qsizetype(size * count);
        return static_cast<PageTransfer *>(transfer)->takeHeader(QByteArrayView(data, length))
                   ? size_t(length)
                   : 0;
    }

    static int prereq(void *transfer, char *, char *, int, int)
    {
        static_cast<PageTransfer *>(transfer)->markStarted();
        return CURL_PREREQFUNC_OK;
    }

    static int resolverStart(void *, void *, void *transfer)
    {
        static_cast<PageTransfer *>(transfer)->markStarted();
        return 0;
    }

    static curl_socket_t openSocket(void *transfer, curlsocktype, curl_sockaddr *address)
    {
        auto *self = static_cast<PageTransfer *>(transfer);
        self->markStarted();
        ++self->m_session.m_connectionsOpened;
        // Not inherited by the programs we start.
        const int fd =
            ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        return fd < 0 ? CURL_SOCKET_BAD : fd;
    }
};

struct Session::Watch
{
    int fd;
    std::unique_ptr<QSocketNotifier> read;
    std::unique_ptr<QSocketNotifier> write;
};

Session::Session(QObject *parent)
    : QObject(parent), m_timer(new QTimer(this)), m_proxies(proxyrules::ProxyEnvironment::read()),
      m_caFile(qgetenv("SSL_CERT_FILE")), m_caDirectory(qgetenv("SSL_CERT_DIR"))
{
    m_timer->setSingleShot(true);
    // libcurl asks for short waits to drain HTTP/2 streams; a coarse timer stretches them.
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &Session::timerFired);
}

void *Session::multi()
{
    if (m_multi)
        return m_multi;
    const CurlApi &curl = curlApi();
    CURLM *multi = curl.multi_init();
    m_multi = multi;
    curl.multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &CurlCallbacks::socket);
    curl.multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
    curl.multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &CurlCallbacks::timer);
    curl.multi_setopt(multi, CURLMOPT_TIMERDATA, this);
    curl.multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, ConnectionsPerHost);
    // Requests to one host share an HTTP/2 connection where the server offers one.
    curl.multi_setopt(multi, CURLMOPT_PIPELINING, long(CURLPIPE_MULTIPLEX));
    return multi;
}

Session::~Session()
{
    if (m_multi)
        curlApi().multi_cleanup(multiOf(m_multi));
    for (Watch *watch : std::as_const(m_watches))
        delete watch;
    for (const auto &[fd, watch] : m_resting)
        delete watch;
}

void Session::remove(PageTransfer *transfer)
{
    curlApi().multi_remove_handle(multiOf(multi()), easyOf(transfer->m_easy));
}

void Session::watch(int fd, int what, Watch *&watch)
{
    if (what == CURL_POLL_REMOVE) {
        if (watch)
            rest(watch);
        return;
    }
    if (!watch) {
        // A kept connection is let go of between its requests and its descriptor numbers
        // come back: their notifiers rest and are taken up again, not made anew per page.
        const auto resting = m_resting.find(fd);
        if (resting != m_resting.end()) {
            watch = resting->second;
            m_resting.erase(resting);
        } else {
            watch = new Watch{fd, nullptr, nullptr};
        }
        m_watches.append(watch);
        curlApi().multi_assign(multiOf(multi()), fd, watch);
    }
    const auto notifier = [this, fd](std::unique_ptr<QSocketNotifier> &slot,
                                     QSocketNotifier::Type type, int events, bool wanted) {
        if (!wanted) {
            if (slot)
                slot->setEnabled(false);
            return;
        }
        if (!slot) {
            slot = std::make_unique<QSocketNotifier>(fd, type);
            connect(slot.get(), &QSocketNotifier::activated, this,
                    [this, fd, events] { socketActivity(fd, events); });
        }
        slot->setEnabled(true);
    };
    notifier(watch->read, QSocketNotifier::Read, CURL_CSELECT_IN,
             what == CURL_POLL_IN || what == CURL_POLL_INOUT);
    notifier(watch->write, QSocketNotifier::Write, CURL_CSELECT_OUT,
             what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
}

void Session::rest(Watch *watch)
{
    m_watches.removeOne(watch);
    for (QSocketNotifier *notifier : {watch->read.get(), watch->write.get()}) {
        if (notifier)
            notifier->setEnabled(false);
    }
    // At most one rests per descriptor number; one left from before is dropped.
    const auto [place, added] = m_resting.try_emplace(watch->fd, watch);
    if (!added) {
        forget(place->second);
        place->second = watch;
    }
}

void Session::forget(Watch *watch)
{
    // Its notifier may be the one whose signal is being handled: it goes once that is over.
    for (auto *notifier : {watch->read.release(), watch->write.release()}) {
        if (notifier) {
            notifier->setEnabled(false);
            notifier->disconnect(this);
            notifier->deleteLater();
        }
    }
    delete watch;
}

void Session::socketActivity(int fd, int events)
{
    drive(fd, events);
}

void Session::timerFired()
{
    drive(CURL_SOCKET_TIMEOUT, 0);
}

void Session::drive(int fd, int events)
{
    const int outerLevel = std::exchange(m_drivingLevel, QThread::currentThread()->loopLevel());
    const CurlApi &curl = curlApi();
    CURLM *handle = multiOf(multi());
    int running = 0;
    curl.multi_socket_action(handle, fd, events, &running);
    takeFinished();
    // Work libcurl wants done at once meanwhile (a request the handlers just added, streams
    // to drain) is done now, not one round of the event loop later; a few rounds at most,
    // so that the loop is never starved.
    for (int round = 0; m_dueNow && round < RoundsAtOnce; ++round) {
        m_dueNow = false;
        curl.multi_socket_action(handle, CURL_SOCKET_TIMEOUT, 0, &running);
        takeFinished();
    }
    m_drivingLevel = outerLevel;
    if (std::exchange(m_dueNow, false))
        m_timer->start(0);
}

void Session::setTimeout(long timeoutMs)
{
    // Inside drive(), and not in an event loop a handler opened there, "at once" is taken up
    // before drive() returns.
    if (timeoutMs == 0 && m_drivingLevel >= 0 &&
        QThread::currentThread()->loopLevel() == m_drivingLevel) {
        m_dueNow = true;
        return;
    }
    if (timeoutMs < 0)
        m_timer->stop();
    else
        m_timer->start(int(std::min<long>(timeoutMs, 24L * 3600 * 1000)));
}

void Session::takeFinished()
{
    const CurlApi &curl = curlApi();
    CURLM *handle = multiOf(multi());
    int left = 0;
    while (CURLMsg *message = curl.multi_info_read(handle, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        PageTransfer *transfer = nullptr;
        curl.easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
        // The transfer's finished may start and stop others; libcurl drops their messages.
        if (transfer)
            transfer->done(message->data.result);
    }
}

PageTransfer::PageTransfer(Session &session, qsizetype maxBytes, QObject *parent)
    : QObject(parent), m_session(session), m_defaultMaxBytes(maxBytes), m_maxBytes(maxBytes),
      m_errorText(CURL_ERROR_SIZE, '\0')
{
    // Most pages fit this; larger ones grow the buffer as they come.
    m_body.reserve(std::min<qsizetype>(m_maxBytes, InitialBodyBytes));
}

void *PageTransfer::easy()
{
    if (m_easy)
        return m_easy;
    const CurlApi &curl = curlApi();
    CURL *easy = curl.easy_init();
    m_easy = easy;
    curl.easy_setopt(easy, CURLOPT_PRIVATE, this);
    curl.easy_setopt(easy, CURLOPT_ERRORBUFFER, m_errorText.data());
    curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl.easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlCallbacks::write);
    curl.easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl.easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CurlCallbacks::header);
    curl.easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl.easy_setopt(easy, CURLOPT_PREREQFUNCTION, &CurlCallbacks::prereq);
    curl.easy_setopt(easy, CURLOPT_PREREQDATA, this);
    curl.easy_setopt(easy, CURLOPT_RESOLVER_START_FUNCTION, &CurlCallbacks::resolverStart);
    curl.easy_setopt(easy, CURLOPT_RESOLVER_START_DATA, this);
    curl.easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &CurlCallbacks::openSocket);
    curl.easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this);
    // The fixed request headers go as a list of our own: libcurl formats the ones it builds
    // itself a character at a time for every request. The proxy hears only who asks.
    curl.easy_setopt(easy, CURLOPT_HTTPHEADER,
                     m_requestHeaders ? static_cast<curl_slist *>(m_requestHeaders)
                                      : fixedHeaders().server);
    curl.easy_setopt(easy, CURLOPT_PROXYHEADER, fixedHeaders().proxy);
    curl.easy_setopt(easy, CURLOPT_HEADEROPT, long(CURLHEADER_SEPARATE));
    curl.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed here, so that each target is checked and its proxy chosen.
    curl.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Whatever arrives coded is decoded; the codings offered are in the fixed headers.
    curl.easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl.easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
    curl.easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // Most pages arrive in one read, and a read costs a readiness check besides.
    curl.easy_setopt(easy, CURLOPT_BUFFERSIZE, ReadBufferBytes);
    // Our own rules decide the proxy; libcurl's reading of no_proxy stays out.
    curl.easy_setopt(easy, CURLOPT_NOPROXY, "");
    if (!m_session.m_caFile.isEmpty())
        curl.easy_setopt(easy, CURLOPT_CAINFO, m_session.m_caFile.constData());
    if (!m_session.m_caDirectory.isEmpty())
        curl.easy_setopt(easy, CURLOPT_CAPATH, m_session.m_caDirectory.constData());
    return easy;
}

PageTransfer::~PageTransfer()
{
    if (m_added)
        m_session.remove(this);
    if (m_easy)
        curlApi().easy_cleanup(easyOf(m_easy));
    if (m_requestHeaders)
        curlApi().slist_free_all(static_cast<curl_slist *>(m_requestHeaders));
}

void PageTransfer::setRequestHeaders(const QByteArrayList &lines)
{
    if (lines == m_headerLines)
        return; // the list libcurl has is this one
    m_headerLines = lines;
    const CurlApi &curl = curlApi();
    curl_slist *list = nullptr;
    if (!lines.isEmpty()) {
        for (const curl_slist *fixed = fixedHeaders().server; fixed; fixed = fixed->next)
            list = curl.slist_append(list, fixed->data);
        for (const QByteArray &line : lines)
            list = curl.slist_append(list, line.constData());
    }
    // The easy handle still points at the old list until the next start configures it.
    if (m_easy)
        curl.easy_setopt(easyOf(m_easy), CURLOPT_HTTPHEADER, list ? list : fixedHeaders().server);
    if (m_requestHeaders)
        curl.slist_free_all(static_cast<curl_slist *>(m_requestHeaders));
    m_requestHeaders = list;
}

QByteArray PageTransfer::keptHeader(QByteArrayView name) const
{
    // The fields read for the transfer itself are kept anyway.
    if (name.compare("Retry-After", Qt::CaseInsensitive) == 0)
        return m_retryAfter;
    if (name.compare("Content-Type", Qt::CaseInsensitive) == 0)
        return m_contentType;
    for (qsizetype i = 0; i < m_keptNames.size(); ++i) {
        if (m_keptNames[i].compare(name, Qt::CaseInsensitive) == 0)
            return m_keptValues.value(i);
    }
    return {};
}

bool PageTransfer::start(const Request &request)
{
    stop();
    m_maxBytes = request.maxBytes > 0 ? request.maxBytes : m_defaultMaxBytes;
    m_maxRedirects = request.redirectsAllowed();
    m_keptNames = request.keptHeaders;
    setRequestHeaders(request.headers);
    const QByteArray escaped = escapeStrayPercents(request.url.toUtf8());
    const QUrl target(QString::fromUtf8(escaped));
    if (!isWebUrl(target))
        return false;
    m_running = true;
    m_url = target;
    const QByteArray wireUrl =
        isPlainUrl(escaped) ? escaped : target.toEncoded(QUrl::RemoveFragment);
    if (!configure(target, wireUrl)) {
        // Never inside start(): the caller may not be ready for the answer yet.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_running && !m_added)
                    complete({FetchFailure::Other, 0, QStringLiteral("the request was refused")},
                             false);
            },
            Qt::QueuedConnection);
    }
    return true;
}

void PageTransfer::stop()
{
    if (m_added) {
        m_session.remove(this);
        m_added = false;
    }
    m_running = false;
    m_started = false;
    m_page = false;
    m_truncated = false;
    m_redirects = 0;
    m_body.resize(0); // keeps the reserved buffer
    m_outcome = {};
    m_httpVersion = 0;
    resetResponse();
}

QByteArray PageTransfer::takeBody()
{
    return std::exchange(m_body, {});
}

void PageTransfer::exchangeBody(QByteArray &other)
{
    m_body.swap(other);
    m_body.resize(0); // keeps the room the caller's buffer had
}

void PageTransfer::timeOut()
{
    if (!m_running)
        return;
    if (m_added) {
        m_session.remove(this);
        m_added = false;
    }
    // A page that stalls midway is a page of what came.
    if (m_headersEnded && !isRedirect())
        completePage();
    else
        complete({FetchFailure::Timeout, 0, {}}, false);
}

bool PageTransfer::configure(const QUrl &target, const QByteArray &url)
{
    const CurlApi &curl = curlApi();
    CURL *easy = easyOf(this->easy());
    m_requestUrl = url;
    resetResponse();
    curl.easy_setopt(easy, CURLOPT_URL, url.constData());

    const bool secure = target.scheme() == QLatin1String("https");
    // Requests for one host wait for its first connection to tell whether it multiplexes.
    curl.easy_setopt(easy, CURLOPT_PIPEWAIT, secure ? 1L : 0L);

    const proxyrules::Proxy proxy = proxyrules::proxyForUrl(m_session.proxyEnvironment(), target);
    QByteArray proxyUrl; // empty: no proxy, whatever the environment says to libcurl
    if (proxy.type != proxyrules::Proxy::Type::None) {
        QUrl address;
        // Names are resolved by a SOCKS proxy.
        address.setScheme(proxy.type == proxyrules::Proxy::Type::Http ? QStringLiteral("http")
                                                                      : QStringLiteral("socks5h"));
        address.setHost(proxy.hostName);
        address.setPort(proxy.port);
        proxyUrl = address.toEncoded();
    }
    curl.easy_setopt(easy, CURLOPT_PROXY, proxyUrl.constData());
    const QByteArray user = proxy.user.toUtf8();
    const QByteArray password = proxy.password.toUtf8();
    curl.easy_setopt(easy, CURLOPT_PROXYUSERNAME, user.isEmpty() ? nullptr : user.constData());
    curl.easy_setopt(easy, CURLOPT_PROXYPASSWORD,
                     password.isEmpty() ? nullptr : password.constData());

    const QByteArray ca = extraCaCertificates();
    if (!ca.isEmpty()) {
        curl_blob blob{const_cast<char *>(ca.constData()), size_t(ca.size()), CURL_BLOB_COPY};
        curl.easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    } else {
        curl.easy_setopt(easy, CURLOPT_CAINFO_BLOB, nullptr);
    }

    m_added = curl.multi_add_handle(multiOf(m_session.multi()), easy) == CURLM_OK;
    return m_added;
}

void PageTransfer::resetResponse()
{
    m_status = 0;
    m_reason.clear();
    m_location.clear();
    m_lengths.clear();
    m_contentType.clear();
    m_retryAfter.clear();
    m_keptValues.fill(QByteArray(), m_keptNames.size());
    m_chunked = false;
    m_headersEnded = false;
    m_lastField = nullptr;
    m_headerBytes = 0;
    m_refusal.clear();
    m_errorText.fill('\0');
}

bool PageTransfer::isRedirect() const
{
    return isRedirectStatus(m_status) && !m_location.isEmpty();
}

void PageTransfer::done(int code)
{
    const CurlApi &curl = curlApi();
    CURL *easy = easyOf(m_easy);
    m_session.remove(this);
    m_added = false;
    long version = 0;
    curl.easy_getinfo(easy, CURLINFO_HTTP_VERSION, &version);
    m_httpVersion = version == CURL_HTTP_VERSION_2_0 ? 2 : version == CURL_HTTP_VERSION_3 ? 3 : 1;

    if (!m_refusal.isEmpty()) {
        complete({FetchFailure::Other, m_status, m_refusal}, false);
        return;
    }
    // Once the answer's headers are in, it is a page: a body cut short or cut at our limit
    // is kept for what arrived.
    if (m_headersEnded) {
        if (isRedirect())
            followRedirect();
        else
            completePage();
        return;
    }
    long osErrno = 0;
    curl.easy_getinfo(easy, CURLINFO_OS_ERRNO, &osErrno);
    const auto result = CURLcode(code);
    QString detail = QString::fromUtf8(m_errorText.constData()).trimmed();
    if (detail.isEmpty())
        detail = QString::fromUtf8(curl.easy_strerror(result));
    FetchFailure failure = failureOfCode(result, osErrno);
    if (failure == FetchFailure::None)
        failure = FetchFailure::Other; // ended without an answer
    // libcurl refuses a header line longer than it holds as if memory ran out: the answer's
    // fault, not ours.
    if (result == CURLE_OUT_OF_MEMORY && m_status != 0)
        detail = QStringLiteral("the answer's header is too long");
    complete({failure, m_status, detail}, false);
}

void PageTransfer::completePage()
{
    const FetchFailure failure = failureOfStatus(m_status);
    complete({failure, m_status,
              failure == FetchFailure::None ? QString() : QString::fromLatin1(m_reason)},
             true);
}

void PageTransfer::complete(FetchOutcome outcome, bool page)
{
    m_running = false;
    m_page = page;
    m_outcome = std::move(outcome);
    if (!page)
        m_body.resize(0);
    emit finished();
}

void PageTransfer::followRedirect()
{
    const int status = m_status;
    if (m_maxRedirects == 0) {
        // A request that carries a secret follows none: its headers would go along.
        complete({FetchFailure::Other, status,
                  QStringLiteral("a redirect, which this request does not follow")},
                 false);
        return;
    }
    if (++m_redirects > m_maxRedirects) {
        complete({FetchFailure::Other, status, QStringLiteral("too many redirects")}, false);
        return;
    }
    // libcurl resolves the target as it would itself; bytes that are no URL characters are
    // percent-encoded first, never replaced.
    const CurlApi &curl = curlApi();
    QByteArray next;
    if (CURLU *resolver = curl.url()) {
        char *resolved = nullptr;
        if (curl.url_set(resolver, CURLUPART_URL, m_requestUrl.constData(), 0) == CURLUE_OK &&
            curl.url_set(resolver, CURLUPART_URL, redirectTarget(m_location).constData(),
                         CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
            curl.url_get(resolver, CURLUPART_URL, &resolved, 0) == CURLUE_OK) {
            next = resolved;
        }
        curl.free(resolved);
        curl.url_cleanup(resolver);
    }
    const QUrl target = QUrl::fromEncoded(next, QUrl::StrictMode);
    if (!isWebUrl(target)) {
        complete({FetchFailure::Other, status, QStringLiteral("a redirect to no web address")},
                 false);
        return;
    }
    if (m_url.scheme() == QLatin1String("https") && target.scheme() == QLatin1String("http")) {
        complete(
            {FetchFailure::Other, status, QStringLiteral("a redirect from https down to http")},
            false);
        return;
    }
    m_url = target;
    m_body.resize(0);
    m_truncated = false;
    if (!configure(target, next))
        complete({FetchFailure::Other, status, QStringLiteral("the request was refused")}, false);
}

void PageTransfer::markStarted()
{
    if (m_started)
        return;
    m_started = true;
    emit requestStarted();
}

qsizetype PageTransfer::takeData(const char *data, qsizetype size)
{
    emit activity();
    // A redirect's body is never looked at.
    if (isRedirect())
        return size;
    const qsizetype room = m_maxBytes - m_body.size();
    if (size > room) {
        // The page is cut here; the rest is not read.
        m_body.append(data, room);
        m_truncated = true;
        return room;
    }
    m_body.append(data, size);
    return size;
}

bool PageTransfer::takeHeader(QByteArrayView line)
{
    emit activity();
    m_headerBytes += line.size();
    if (m_headerBytes > MaxHeaderBytes) {
        m_refusal = QStringLiteral("the answer's header does not end");
        return false;
    }
    const bool statusLine = line.startsWith("HTTP/");
    if (m_headersEnded && !statusLine)
        return true; // trailers carry nothing we use
    if (statusLine) {
        resetResponse();
        m_headerBytes = line.size();
        const qsizetype space = line.indexOf(' ');
        if (space > 0) {
            QByteArrayView rest = line.sliced(space + 1);
            m_status = rest.first(std::min<qsizetype>(3, rest.size())).toInt();
            if (rest.size() > 4)
                m_reason = rest.sliced(4).trimmed().toByteArray();
        }
        return true;
    }
    QByteArrayView field = line;
    while (field.endsWith('\n') || field.endsWith('\r'))
        field.chop(1);
    if (field.isEmpty()) {
        if (m_status < 200)
            return true; // an interim answer; the real one follows
        m_headersEnded = true;
        if (!m_chunked && !m_lengths.isEmpty()) {
            // One length, however often it is repeated; two are no framing at all.
            const QList<QByteArray> lengths = m_lengths.split(',');
            for (const QByteArray &length : lengths) {
                if (length.trimmed() != lengths.front().trimmed()) {
                    m_refusal = QStringLiteral("the answer gives two lengths");
                    return false;
                }
            }
            // A large page is read into room made once, not grown as it comes.
            bool ok = false;
            const qsizetype announced = lengths.front().trimmed().toLongLong(&ok);
            if (ok && announced > m_body.capacity() && !isRedirect())
                m_body.reserve(std::min(announced, m_maxBytes));
        }
        return true;
    }
    if (field.front() == ' ' || field.front() == '\t') {
        // An obsolete folded line continues the field before it, joined by a space.
        if (m_lastField)
            m_lastField->append(' ').append(field.trimmed());
        return true;
    }
    m_lastField = nullptr;
    const qsizetype colon = field.indexOf(':');
    if (colon <= 0)
        return true;
    const QByteArrayView name = field.first(colon).trimmed();
    const QByteArrayView value = field.sliced(colon + 1).trimmed();
    const auto is = [&name](QByteArrayView wanted) {
        return name.size() == wanted.size() && name.compare(wanted, Qt::CaseInsensitive) == 0;
    };
    if (is("Content-Type")) {
        m_contentType = value.toByteArray();
        m_lastField = &m_contentType;
    } else if (is("Location")) {
        m_location = value.toByteArray();
        m_lastField = &m_location;
    } else if (is("Content-Length")) {
        if (!m_lengths.isEmpty())
            m_lengths.append(',');
        m_lengths.append(value);
        m_lastField = &m_lengths;
    } else if (is("Transfer-Encoding")) {
        m_chunked = true;
    } else if (is("Retry-After")) {
        m_retryAfter = value.toByteArray();
        m_lastField = &m_retryAfter;
    } else {
        for (qsizetype i = 0; i < m_keptNames.size() && i < m_keptValues.size(); ++i) {
            if (is(m_keptNames[i])) {
                m_keptValues[i] = value.toByteArray();
                m_lastField = &m_keptValues[i];
                break;
            }
        }
    }
    return true;
}

} // namespace trawl::fetch
