/*
 * Folds Qt's many error codes into the few FetchFailure classes, so that callers compare classes
 * instead of Qt enums. ofReply is the entry point for a whole reply: it looks for an HTTP status
 * first and turns to ofReplyError only when there is none. ofSocketError does the same folding for
 * a bare socket and is not used by the other two. Nothing here keeps state.
 */
#pragma once

// Reads how a Qt Network transfer ended into the failure classes both programs report.

#include "common/fetchoutcome.h"

#include <QAbstractSocket>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace trawl::networkfailure {

// Call it only once an error has occurred: the socket enum has no value for success, so None is
// never returned.
inline FetchFailure ofSocketError(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return FetchFailure::Refused;
    case QAbstractSocket::HostNotFoundError:
        return FetchFailure::HostNotFound;
    case QAbstractSocket::SocketTimeoutError:
        return FetchFailure::Timeout;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return FetchFailure::Tls;
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::RemoteHostClosedError:
    // A proxy that refuses is Unreachable, not Refused, which is kept for a direct
    // ConnectionRefusedError.
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
    case QAbstractSocket::ProxyNotFoundError:
    case QAbstractSocket::ProxyAuthenticationRequiredError:
    case QAbstractSocket::ProxyProtocolError:
    case QAbstractSocket::TemporaryError:
        return FetchFailure::Unreachable;
    default:
        return FetchFailure::Other;
    }
}

inline FetchFailure ofReplyError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::NoError:
        return FetchFailure::None;
    case QNetworkReply::ConnectionRefusedError:
        return FetchFailure::Refused;
    case QNetworkReply::HostNotFoundError:
        return FetchFailure::HostNotFound;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return FetchFailure::Timeout;
    case QNetworkReply::SslHandshakeFailedError:
        return FetchFailure::Tls;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return FetchFailure::Unreachable;
    // Takes aborted requests and Qt's HTTP content errors; ofReply has already classed the latter
    // by their status.
    default:
        return FetchFailure::Other;
    }
}

// How a finished reply ended. Once a status line has arrived the server has answered: an error
// status is a failure of its class, any other status none, whatever happened to the body.
inline FetchOutcome ofReply(const QNetworkReply &reply)
{
    FetchOutcome outcome;
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // 0 stands for no status line.
    outcome.httpStatus = status.isValid() ? status.toInt() : 0;
    if (outcome.httpStatus > 0) {
        // A 200 whose connection drops midway is judged by 200 alone; reply.error() is not
        // consulted.
        outcome.failure = failureOfStatus(outcome.httpStatus);
        // The reason phrase can be empty, as HTTP/2 sends none.
        if (outcome.failed())
            outcome.detail =
                reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().trimmed();
        return outcome;
    }
    // The reply must have finished: until then error() can still be NoError, which would read as
    // success.
    outcome.failure = ofReplyError(reply.error());
    // Qt's errorString() can hold text even without an error, so it is copied only on failure.
    if (outcome.failed())
        outcome.detail = reply.errorString();
    return outcome;
}

} // namespace trawl::networkfailure
