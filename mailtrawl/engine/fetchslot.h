#pragma once

#include "common/clock.h"
#include "common/fetchoutcome.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QTcpSocket;

namespace trawl {

class HttpConnectionPool;

/// One fetch slot's transfer control (Inet2[i]): an asynchronous GET whose outcome arrives as
/// StateChanged on the owner's thread; afterwards the body is read with GetChunk.
///
/// Reads at most BodyLimit bytes of a body and aborts the transfer there. The request
/// timeout runs from the moment the request goes out (its connection starts or it is sent),
/// not while it waits for a free connection. The HTTP status is not looked at: an error page
/// completes like any page.
///
/// Plain http for which no proxy applies goes over keep-alive connections that all slots of
/// one network access manager share; https and proxied requests go through the manager.
class FetchSlot final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FetchSlot)

public:
    enum State { Error = 11, ResponseCompleted = 12 };
    static constexpr qsizetype ChunkSize = 1024;
    static constexpr int MaxChunks = 128;
    static constexpr qsizetype BodyLimit = ChunkSize * MaxChunks;

    FetchSlot(int index, QNetworkAccessManager &network, Clock &clock, QObject *parent = nullptr);
    ~FetchSlot() override;

    int index() const { return m_index; }

    // Starts a GET of an http or https URL, dropping any request still running; false, with
    // nothing started and nothing to come, when the URL cannot be fetched at all.
    bool Execute(const QString &url);
    // Stops any request without a StateChanged; the slot is idle and ready for the next
    // Execute. Safe when idle, twice, and from a StateChanged handler.
    void Cancel();
    // The next piece of the completed body, at most size (and ChunkSize) bytes; empty when
    // nothing is left, after MaxChunks pieces, or before the response has completed.
    QByteArray GetChunk(qsizetype size = ChunkSize);

    // Applies from the next Execute; 0 or less means no timeout.
    void setRequestTimeout(int seconds) { m_timeoutSeconds = seconds; }
    int requestTimeout() const { return m_timeoutSeconds; }

    // Of the last request that ended: the URL the body came from, after redirects; and its
    // Content-Type header.
    QUrl finalUrl() const { return m_finalUrl; }
    QByteArray contentType() const { return m_contentType; }
    // How the last request that ended went: an error status is a failure of its class even
    // though the page completes.
    const FetchOutcome &outcome() const { return m_outcome; }

signals:
    void StateChanged(int index, int state);

private:
    void onReadyRead();
    void onFinished();
    void onTimeout();
    void startTimeout();
    void readAvailable();
    void finish(int state, FetchOutcome outcome);
    // Ends whatever the slot is doing (request, connection, wait for one) without a word.
    void stopTransfer();
    void dropReply();
    void startQnam(const QUrl &target, int redirectsLeft);

    // Plain http without a proxy goes over our own connections: Qt's HTTP stack costs far
    // more per page than the page itself.
    bool isDirectHttp(const QUrl &url) const;
    void startDirect(const QUrl &target);
    void acquireConnection();
    void sendRequest();
    void onSocketReadyRead();
    void onSocketClosed();
    enum class Parse { NeedMore, Ended, Cut, Broken };
    // Parses what has arrived in m_in: NeedMore, the response Ended cleanly, its body reached
    // BodyLimit (Cut), or it cannot be understood (Broken).
    Parse parseResponse();
    bool parseLine(QByteArrayView line);
    void handleParse(Parse result);
    void endResponse(bool reusable);
    void failDirect(FetchFailure failure, const QString &detail = {});
    void releaseSocket(bool reusable);
    void dropSocket();

    enum class Phase {
        Idle,
        Waiting,
        Connecting,
        Status,
        Headers,
        Body,
        ChunkSize,
        ChunkData,
        ChunkEnd,
        Trailers,
        Ended
    };
    enum class Framing { None, Length, Chunked, UntilClose };

    int m_index;
    QNetworkAccessManager &m_network;
    QPointer<HttpConnectionPool> m_pool;
    QTcpSocket *m_socket = nullptr;
    QString m_key;
    QUrl m_url;
    Phase m_phase = Phase::Idle;
    Framing m_framing = Framing::None;
    bool m_reused = false;
    bool m_answered = false; // a byte of the response has arrived
    bool m_closeAfter = false;
    bool m_chunked = false;
    bool m_inExecute = false;
    int m_status = 0;
    int m_redirects = 0;
    qint64 m_remaining = 0;
    QByteArray m_location;
    QByteArray m_in; // raw bytes not yet parsed
    qsizetype m_inPos = 0;
    quint64 m_generation = 0;
    std::unique_ptr<Timer> m_timer;
    QPointer<QNetworkReply> m_reply;
    bool m_timing = false;
    bool m_completed = false;
    QByteArray m_body;
    qsizetype m_readPos = 0;
    int m_chunksRead = 0;
    QUrl m_finalUrl;
    QByteArray m_contentType;
    FetchOutcome m_outcome;
    int m_timeoutSeconds = 20;
};

} // namespace trawl
