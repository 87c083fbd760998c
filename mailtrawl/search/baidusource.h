#pragma once

#include "mailtrawl/search/resultsource.h"

namespace trawl {

/// Baidu's results, a hundred a page at offsets 0 to 900. Its pages are scanned whole, as
/// crawled pages are; a page that failed still moves paging on.
class BaiduSource final : public ResultSource
{
public:
    QString name() const override;
    Harvest harvest() const override { return Harvest::WholePage; }
    qint64 firstPage() const override { return 0; }
    qint64 lastPage() const override { return 900; }
    qint64 pageAfter(qint64 page) const override { return page + 100; }
    QString requestUrl(const SearchTerms &terms, qint64 page) const override;
    PageReading read(const DeliveredPage &page) const override;
};

} // namespace trawl
