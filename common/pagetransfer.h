#pragma once

// Page downloads over libcurl, shared by mailtrawl's fetch slots and pagepull: one request
// rule set (User-Agent, redirects, proxies, certificates, no cookies), compressed pages
// decoded, HTTP/2 where a server offers it over TLS.

#include "common/fetchoutcome.h"
#include "common/fetchrequest.h"
#include "common/proxyrules.h"
#include "common/requestrules.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <unordered_map>

class QTimer;

namespace trawl::fetch {

// The URL with every "%" that starts no escape written as "%25"; the escapes stay as they
// are. Qt's tolerant parsing would escape every "%" once one of them is stray.
QByteArray escapeStrayPercents(QByteArrayView url);

// PEM certificates trusted besides the system's store by transfers configured from now on;
// tests hand their own authority here.
void setExtraCaCertificates(const QByteArray &pem);
QByteArray extraCaCertificates();
// Reads PEM files of certificate authorities, in turn, into one text. Fails, with the file
// that has none and nothing read, when a file cannot be read or holds no certificate.
bool readCaCertificates(const QStringList &paths, QByteArray &pem, QString *failedPath);

// Starts loading and initialising libcurl on a thread of its own and returns at once; does
// nothing once a load has begun. A program calls it as early as it knows it will fetch; the
// first transfer waits for the load, or loads libcurl itself when nobody asked ahead.
void preloadCurl();
// Loads and initialises libcurl on this thread now, unless a load has begun: for a program
// with nothing to do before its first fetch, where a load on a thread of its own would only
// contend with the rest of its start. A failure is told by the first transfer, as ever.
void loadCurl();
// Waits for a load begun by preloadCurl to end. Called before the program leaves: its exit
// handlers would clean up the TLS library under a load still setting it up.
void waitForCurlLoad();

class PageTransfer;

/// The transfers of one thread: owns a libcurl multi handle and drives it from the Qt event
/// loop. Connections are kept and shared between its transfers, at most ConnectionsPerHost to
/// a host; requests over that wait, untimed, for one to free up. Proxies come from the
/// environment as it is when the session is made, and so does the certificate store where
/// SSL_CERT_FILE or SSL_CERT_DIR name one, as for every program on OpenSSL.
class Session final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Session)

public:
    static constexpr long ConnectionsPerHost = 6;

    explicit Session(QObject *parent = nullptr);
    ~Session() override;

    const proxyrules::ProxyEnvironment &proxyEnvironment() const { return m_proxies; }
    // Connections opened so far, to tell shared ones from new ones.
    int connectionsOpened() const { return m_connectionsOpened; }

private:
    friend class PageTransfer;
    struct Watch;

    // libcurl's multi handle, made with the first transfer.
    void *multi();
    void remove(PageTransfer *transfer);
    void socketActivity(int fd, int events);
    void timerFired();
    // Runs libcurl for a socket's events or for its timeout, then hands over what finished.
    void drive(int fd, int events);
    void setTimeout(long timeoutMs);
    void takeFinished();
    void watch(int fd, int what, Watch *&watch);
    void rest(Watch *watch);
    void forget(Watch *watch);

    friend struct CurlCallbacks;
    void *m_multi = nullptr;
    QTimer *m_timer = nullptr;
    static constexpr int RoundsAtOnce = 4;
    int m_drivingLevel = -1; // the event loop level drive() runs in, -1 outside it
    bool m_dueNow = false;
    QList<Watch *> m_watches;
    std::unordered_map<int, Watch *> m_resting; // by descriptor number
    proxyrules::ProxyEnvironment m_proxies;
    QByteArray m_caFile;
    QByteArray m_caDirectory;
    int m_connectionsOpened = 0;
};

/// One page download: redirects followed (as many as the request allows, never from https
/// down to http), the body decoded and kept up to the request's limit, the transfer stopped
/// there. Once the
/// answer's status has arrived the download is a page, whatever happens to its body.
class PageTransfer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageTransfer)

public:
    // maxBytes: the body limit of a request that sets none.
    PageTransfer(Session &session, qsizetype maxBytes, QObject *parent = nullptr);
    ~PageTransfer() override;

    // Starts downloading the request's http or https URL with its headers, body limit and
    // redirect rules, dropping any download still running; false, with nothing started and
    // nothing to come, when the URL cannot be fetched at all. The timeout is the caller's to
    // keep (timeOut ends the download).
    bool start(const Request &request);
    // Drops the download quietly; body and results are cleared.
    void stop();
    // Ends the download now, as a timeout: a page when its status has arrived, with what of
    // the body came. Emits finished.
    void timeOut();

    bool isRunning() const { return m_running; }
    // Of the download that finished: whether it is a page (an answer arrived), the body, the
    // URL after redirects, the Content-Type header, how it went and the HTTP version (2 for
    // HTTP/2).
    bool isPage() const { return m_page; }
    const QByteArray &body() const { return m_body; }
    // The body reached the request's limit and the rest was not read.
    bool truncated() const { return m_truncated; }
    QByteArray takeBody();
    // Hands the body over for the caller's buffer, which the next body is written into: a
    // buffer with room for a whole body passes back and forth and no body is copied twice.
    void exchangeBody(QByteArray &other);
    QUrl finalUrl() const { return m_url; }
    QByteArray contentType() const { return m_contentType; }
    // The Retry-After header of the answer, as sent: seconds or an HTTP date.
    QByteArray retryAfter() const { return m_retryAfter; }
    // A field the request named to keep (or Retry-After, Content-Type), as the answer sent it
    // (empty when it sent none).
    QByteArray keptHeader(QByteArrayView name) const;
    const FetchOutcome &outcome() const { return m_outcome; }
    int httpVersion() const { return m_httpVersion; }

signals:
    // The request goes out: its connection is being made, or a kept one is used.
    void requestStarted();
    // Bytes of an answer arrived.
    void activity();
    // The download ended; never inside start().
    void finished();

private:
    friend class Session;

    // libcurl's handle of this transfer, made when it first starts.
    void *easy();
    void setRequestHeaders(const QByteArrayList &lines);
    bool configure(const QUrl &target, const QByteArray &url);
    void resetResponse();
    void done(int code);
    void complete(FetchOutcome outcome, bool page);
    void completePage();
    void followRedirect();
    void markStarted();
    qsizetype takeData(const char *data, qsizetype size);
    bool takeHeader(QByteArrayView line);
    bool isRedirect() const;

    friend struct CurlCallbacks;

    Session &m_session;
    void *m_easy = nullptr;
    const qsizetype m_defaultMaxBytes;
    qsizetype m_maxBytes;
    bool m_running = false;
    bool m_truncated = false;
    bool m_added = false;
    bool m_started = false;
    bool m_page = false;
    int m_redirects = 0;
    int m_maxRedirects = requestrules::MaxRedirects;
    QUrl m_url;
    QByteArray m_requestUrl;
    QByteArray m_body;
    QByteArray m_contentType;
    FetchOutcome m_outcome;
    int m_httpVersion = 0;

    // The answer being read.
    int m_status = 0;
    QByteArray m_reason;
    QByteArray m_location;
    QByteArray m_lengths; // Content-Length values, comma-joined
    QByteArray m_retryAfter;
    QByteArrayList m_headerLines; // of the request the easy handle is set up for
    QByteArrayList m_keptNames;
    QByteArrayList m_keptValues;      // beside m_keptNames
    void *m_requestHeaders = nullptr; // libcurl's list: the fixed lines and ours
    bool m_chunked = false;
    bool m_headersEnded = false;
    QByteArray *m_lastField = nullptr; // the field an obs-fold line continues
    qsizetype m_headerBytes = 0;
    QString m_refusal;      // why we stopped reading the answer, when it is broken
    QByteArray m_errorText; // libcurl's words for its last error
};

} // namespace trawl::fetch
