#pragma once

// How a page fetch ended, in the classes a user is told about. Both programs fill it: the
// fetch slots for every page, pagepull for start pages and result pages (sent beside each
// page over the link).

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace trawl {

enum class FetchFailure : quint8 {
    None = 0,     // a page arrived with a status below 400
    Timeout,      // no answer, or no end of it, in time
    Refused,      // the host refused the connection
    HostNotFound, // the name does not resolve
    Unreachable,  // no route, network down, proxy failed, connection dropped before an answer
    Tls,          // the secure connection could not be made (handshake, certificate)
    Http4xx,      // the server answered with a client error status
    Http5xx,      // the server answered with a server error status
    Other,        // an answer that is no HTTP, too many redirects, no fetch server
};
inline constexpr int FetchFailureCount = int(FetchFailure::Other) + 1;

struct FetchOutcome
{
    FetchFailure failure = FetchFailure::None;
    int httpStatus = 0; // of the last response; 0 when none arrived
    QString detail;     // the network layer's own words, for the user; may be empty

    bool failed() const { return failure != FetchFailure::None; }
};

// The class of an answer with this status: an error status fails the fetch (the page still
// counts as a page for the crawl).
inline FetchFailure failureOfStatus(int status)
{
    if (status >= 400 && status < 500)
        return FetchFailure::Http4xx;
    if (status >= 500 && status < 600)
        return FetchFailure::Http5xx;
    return FetchFailure::None;
}

// A detail longer than this says nothing more; the link bounds it too.
inline constexpr qsizetype MaxFailureDetailBytes = 1024;

} // namespace trawl
