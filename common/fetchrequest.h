#pragma once

// What one fetch asks for. Every request of both programs is one of these: crawled pages, the
// start page, robots.txt files, result pages and API calls alike, whether mailtrawl's fetch
// slots run it or pagepull does over the link.

#include "common/requestrules.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <utility>

namespace trawl::fetch {

// How far a page is read unless the user says otherwise, and the bounds of that setting.
inline constexpr int DefaultPageLimitMiB = 16;
inline constexpr int MinPageLimitMiB = 1;
inline constexpr int MaxPageLimitMiB = 256;
inline constexpr qsizetype MiB = 1024 * 1024;

struct Request
{
    Request() = default;
    // A URL alone asks with the rules' defaults.
    Request(QString url) : url(std::move(url)) {}
    Request(QString url, int timeoutSeconds, qsizetype maxBytes)
        : url(std::move(url)), timeoutSeconds(timeoutSeconds), maxBytes(maxBytes)
    {}

    QString url;
    // Header lines ("Name: value") sent besides the fixed ones.
    QByteArrayList headers;
    // Answer header fields to keep for the response, by name.
    QByteArrayList keptHeaders;
    // From the request going out to the end of the answer; 0: the fetcher's own bound.
    int timeoutSeconds = 0;
    // Of the decoded body; what comes after is not read. 0: the fetcher's own limit.
    qsizetype maxBytes = 0;
    // Redirects followed at most; 0 follows none.
    int maxRedirects = requestrules::MaxRedirects;
    // The headers carry a secret (a key): the request follows no redirect, so that they reach
    // no other host.
    bool secretHeaders = false;

    // Redirects this request may follow.
    int redirectsAllowed() const { return secretHeaders && !headers.isEmpty() ? 0 : maxRedirects; }
};

} // namespace trawl::fetch
