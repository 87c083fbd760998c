/*
 * Builds the address of a result page from the search terms and reads the delivered page in a
 * fixed order: refusal first, then completeness, then links, so a refused or cut-off page yields
 * no links.
 */
#include "mailtrawl/search/googlesource.h"

#include "mailtrawl/search/querybuilder.h"

namespace trawl {

namespace {

// Jumps between exact matches of the needle's first byte and compares the whole needle there
// without case, so the needle must not be empty and must start with a byte that has no case, like
// '<'.
bool containsNoCase(QByteArrayView page, QByteArrayView lowerNeedle)
{
    const qsizetype n = lowerNeedle.size();
    for (qsizetype from = 0;;) {
        const qsizetype lt = page.indexOf(lowerNeedle.front(), from);
        if (lt < 0 || lt + n > page.size())
            return false;
        if (QByteArrayView(page.sliced(lt, n)).compare(lowerNeedle, Qt::CaseInsensitive) == 0)
            return true;
        from = lt + 1;
    }
}

} // namespace

QString GoogleSource::name() const
{
    return QStringLiteral("Google");
}

QString GoogleSource::requestUrl(const SearchTerms &terms, qint64 page) const
{
    return wireUrl(googleResultUrl(googleHost(), terms.query, page,
                                   languageCode(terms.languageEntry),
                                   countryCode(terms.countryEntry)),
                   "UTF-8");
}

PageReading GoogleSource::read(const DeliveredPage &page) const
{
    PageReading reading;
    reading.refusal = resultPageRefusal(page.outcome.httpStatus, page.finalUrl, page.body);
    if (reading.refusal != Refusal::None)
        return reading;
    reading.complete = containsNoCase(page.body, "</html>");
    if (reading.complete)
        reading.links = googleResultLinks(page.body, googleDomain(googleHost()));
    return reading;
}

} // namespace trawl
