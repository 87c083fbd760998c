#include "mailtrawl/search/baidusource.h"

#include "mailtrawl/search/querybuilder.h"

namespace trawl {

QString BaiduSource::name() const
{
    return QStringLiteral("Baidu");
}

QString BaiduSource::requestUrl(const SearchTerms &terms, qint64 page) const
{
    // The service reads its query as GB2312; GB18030 is the superset it understands.
    return wireUrl(baiduResultUrl(baiduHost(), terms.query, page), "GB18030");
}

PageReading BaiduSource::read(const DeliveredPage &page) const
{
    PageReading reading;
    reading.refusal = resultPageRefusal(page.outcome.httpStatus, page.finalUrl, page.body);
    reading.pageUrl =
        page.finalUrl.isEmpty() ? QUrl(u"http://"_qs + baiduHost() + u'/') : page.finalUrl;
    return reading;
}

} // namespace trawl
