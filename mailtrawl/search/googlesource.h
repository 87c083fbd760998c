#pragma once

#include "mailtrawl/search/resultsource.h"

namespace trawl {

/// Google's web results (positions 0 to 900) and then its directory results (1000 to 1900),
/// a hundred links a page. Its result links are fetched whole.
class GoogleSource final : public ResultSource
{
public:
    static constexpr int Retries = 3;

    QString name() const override;
    qint64 firstPage() const override { return 0; }
    qint64 lastPage() const override { return 1900; }
    qint64 pageAfter(qint64 page) const override { return page + 100; }
    int retries() const override { return Retries; }
    QString requestUrl(const SearchTerms &terms, qint64 page) const override;
    // A page without its closing html tag is cut off; the service's own links are left out.
    PageReading read(const DeliveredPage &page) const override;
};

} // namespace trawl
