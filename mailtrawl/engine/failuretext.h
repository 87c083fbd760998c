#pragma once

#include "mailtrawl/engine/pagestep.h"

#include "common/fetchoutcome.h"

#include <array>

#include <QString>

namespace trawl {

// Text from outside (a URL, a server's reason phrase) as it may be shown: each control
// character, except those in keep, written as \x1b, so that it neither moves a terminal's
// cursor nor retitles its window, nor hides in a message.
QString escapeControls(const QString &text, QStringView keep = {});

// What a user is told about a fetch that failed: the reason alone ("connection refused",
// "HTTP 404 Not Found"), with the network layer's detail where it adds something.
QString failureReason(const FetchOutcome &outcome);

// What a row of a silent site (two timeouts in a row) fails with, without a fetch of its own:
// a timeout whose detail says so. Stored as any timeout, it reads as one wherever the cause is
// not known ("no answer in time (site not answering)"); failureReason tells it as its own.
FetchOutcome siteNotAnsweringOutcome();
bool isSiteNotAnswering(const FetchOutcome &outcome);
// A site timed out twice in a row: its other pages fail without a fetch in this search.
QString siteNotAnsweringText(const QString &site);

// The start page of a directed crawl could not be had.
QString startPageFailedText(const QString &url, const FetchOutcome &outcome);

// A search service's result page could not be had.
QString sourceFailedText(const QString &service, const FetchOutcome &outcome);

// The fetch helper died while it fetched for us, and was started again.
QString fetchHelperRestartedText();
// It died again soon after: the search ends with what it found.
QString fetchHelperKeepsStoppingText();

// A site answered 429 or 503 with Retry-After: its rows wait this long.
QString sitePauseText(const QString &site, qint64 seconds);
// A site's robots.txt could not be had (5xx, timeout, no answer): none of its pages is
// fetched in this search.
QString robotsUnreachableText(const QString &site, const QString &why);
// The start page was not fetched: its site's robots.txt timed out or failed on the server.
QString startPageRobotsUnreachableText(const QString &url, const FetchOutcome &outcome);
// The start page's site forbids it in its robots.txt.
QString startPageDisallowedText(const QString &url);
// How many rows robots.txt kept the search from.
QString robotsDisallowedText(qint64 rows);
// How many pages were longer than the page limit and were read only up to it.
QString pagesReadInPartText(qint64 pages, int limitMiB);
// The documents read (by kind), those that could not be, and the limits documents reached;
// empty when no document was met.
QString documentsText(const DocumentTally &tally);
// The sitemaps read, the new pages they gave, those that could not be read; empty when none
// was met.
QString sitemapsText(qint64 read, qint64 pages, qint64 unreadable);

// The user stopped the search.
QString searchStoppedText();

// A failure class in a word or two ("timeout", "HTTP 4xx"), for summaries and lists.
QString failureClassName(FetchFailure failure);
// The pages that failed, by class, the most frequent first ("3 个网页失败（HTTP 4xx 2，超时
// 1）"); empty when none did.
QString failedPagesSummary(const std::array<int, FetchFailureCount> &byFailure);

// Every search service asked failed; reasons holds one sourceFailedText per service.
QString allSourcesFailedText(const QStringList &reasons);

} // namespace trawl
