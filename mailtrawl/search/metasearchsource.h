#pragma once

#include "mailtrawl/search/metasearch.h"
#include "mailtrawl/search/resultsource.h"

namespace trawl {

/// A meta-search service (SearXNG) answering in JSON, pages 1 to 10; an answer without
/// results is its last page. Its result links are fetched whole.
class MetaSearchSource final : public ResultSource
{
public:
    // The service asked is the one the configuration names at each request.
    explicit MetaSearchSource(const MetaSearchConfig &config) : m_config(config) {}

    QString name() const override;
    qint64 firstPage() const override { return 1; }
    qint64 lastPage() const override { return 10; }
    qint64 pageAfter(qint64 page) const override { return page + 1; }
    QString requestUrl(const SearchTerms &terms, qint64 page) const override;
    // HTTP 403 (JSON output off), 429 and 503 refuse, and so does an answer that is no JSON.
    PageReading read(const DeliveredPage &page) const override;

private:
    const MetaSearchConfig &m_config;
};

} // namespace trawl
