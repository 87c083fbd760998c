/*
 * Asks a SearXNG service for result pages and sorts each answer into a refusal, an incomplete page
 * or a list of links.
 */
#include "mailtrawl/search/metasearchsource.h"

namespace trawl {

QString MetaSearchSource::name() const
{
    return QStringLiteral("SearXNG");
}

QString MetaSearchSource::requestUrl(const SearchTerms &terms, qint64 page) const
{
    return metaSearchUrl(m_config.serviceUrl, terms.query, int(page), terms.languageEntry);
}

PageReading MetaSearchSource::read(const DeliveredPage &page) const
{
    PageReading reading;
    // The status is looked at before failed(), so that these three codes end as refusals and not
    // as pages to be asked for again.
    switch (page.outcome.httpStatus) {
    case 403:
        reading.refusal = Refusal::JsonDisabled;
        return reading;
    case 429:
        reading.refusal = Refusal::TooManyRequests;
        return reading;
    case 503:
        reading.refusal = Refusal::Unavailable;
        return reading;
    default:
        break;
    }
    if (page.outcome.failed()) {
        reading.complete = false;
        return reading;
    }
    const MetaSearchAnswer answer = readMetaSearchAnswer(page.body);
    if (!answer.json) {
        reading.refusal = Refusal::NotJson;
        return reading;
    }
    reading.links = answer.urls;
    // Counts entries, not links: five results without an http URL give no links, yet paging goes
    // on.
    reading.lastPage = answer.results == 0;
    return reading;
}

} // namespace trawl
