#pragma once

#include "common/fetchrequest.h"

#include "common/fetchoutcome.h"
#include "mailtrawl/engine/pagejob.h"
#include "mailtrawl/search/refusal.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstddef>
#include <memory>
#include <optional>

namespace trawl {

// The services a keyword search asks, in the order the end of a search reports on them.
enum class Service { Google, Baidu, MetaSearch, Brave };
inline constexpr std::size_t ServiceCount = 4;

// What the search form gives a result-page request.
struct SearchTerms
{
    QString query;         // the keywords, the additional ones joined with '+'
    QString languageEntry; // the language selector's text
    QString countryEntry;  // the country selector's text
};

// One result page as its job delivered it.
struct DeliveredPage
{
    QByteArray body;
    FetchOutcome outcome;
    QUrl finalUrl;                              // after redirects; empty when unknown
    QHash<QByteArray, QByteArray> headers = {}; // the answer's fields the source asked to keep
    QDateTime receivedAt = {};                  // on the engine's clock
};

// What a source made of one of its result pages.
struct PageReading
{
    Refusal refusal = Refusal::None;
    // False for a page cut off or without results to read: it is asked for again while the
    // source's retries last, and then its paging is over.
    bool complete = true;
    bool lastPage = false; // the page itself says that none follows
    QStringList links;     // result links, for Harvest::ResultLinks
    QUrl pageUrl;          // where the page's own links lead from, for Harvest::WholePage
    // With a refusal: the service asks to be asked again after this long. The same page is
    // asked for once more after the wait; a second refusal ends the paging.
    std::optional<qint64> waitSeconds;
};

/// One search service as the keyword search pages through it: how its result pages are asked
/// for, numbered and read. The paging loop, retries, timeouts, counting and telling the user
/// are KeywordSearch's; a source only knows its service.
class ResultSource
{
public:
    // What becomes of a result page's contents.
    enum class Harvest {
        ResultLinks, // its result links are fetched whole, each as a bare row
        WholePage,   // it is scanned as a crawled page: its addresses and all its links
    };

    virtual ~ResultSource() = default;

    // The service's name as messages give it.
    virtual QString name() const = 0;
    virtual Harvest harvest() const { return Harvest::ResultLinks; }

    // Result pages are numbered as the service counts them in its requests (a page number or
    // a result offset); paging runs from the first to the last page, each one's successor
    // coming next.
    virtual qint64 firstPage() const = 0;
    virtual qint64 lastPage() const = 0;
    virtual qint64 pageAfter(qint64 page) const = 0;

    // How often a page that is not complete (or not answered in time) is asked for again.
    virtual int retries() const { return 0; }
    // The least time between two requests to the service (its rate limit), in milliseconds.
    virtual int paceMs() const { return 0; }

    // The answer header fields read() wants in DeliveredPage::headers.
    virtual QByteArrayList answerHeaders() const { return {}; }
    // The request for a result page: its URL, the answer fields read() wants, and the body
    // limit of result pages (a service's page is read only when it came whole). The timeout
    // is the search's.
    virtual fetch::Request request(const SearchTerms &terms, qint64 page) const
    {
        fetch::Request request;
        request.url = requestUrl(terms, page);
        request.keptHeaders = answerHeaders();
        request.maxBytes = fetch::DefaultPageLimitMiB * fetch::MiB;
        return request;
    }
    // What the user is told of a refusal; empty for the search's usual words.
    virtual QString refusalMessage(Refusal refusal) const
    {
        Q_UNUSED(refusal);
        return {};
    }

    // The URL of a result page, as it goes on the wire.
    virtual QString requestUrl(const SearchTerms &terms, qint64 page) const = 0;
    // Reads a delivered page: whether the service refused, and what it holds.
    virtual PageReading read(const DeliveredPage &page) const = 0;
};

} // namespace trawl
