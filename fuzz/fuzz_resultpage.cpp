// Result pages of the two search services come from outside: reading them never crashes, a
// refused page gives nothing to fetch, and every harvested link is an http or https URL.
#include "mailtrawl/search/baidusource.h"
#include "mailtrawl/search/googlesource.h"

#include <QUrl>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const trawl::DeliveredPage page{
        QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)),
        {trawl::FetchFailure::None, size > 0 ? 200 + data[0] : 200, {}},
        QUrl(QStringLiteral("http://127.0.0.1/s"))};
    const trawl::PageReading google = trawl::GoogleSource().read(page);
    if (google.refusal != trawl::Refusal::None && !google.links.isEmpty())
        std::abort();
    if (!google.complete && !google.links.isEmpty())
        std::abort();
    for (const QString &link : google.links) {
        const QString scheme = QUrl(link).scheme();
        if (scheme != u"http" && scheme != u"https")
            std::abort();
    }
    const trawl::PageReading baidu = trawl::BaiduSource().read(page);
    if (baidu.refusal != google.refusal || !baidu.pageUrl.isValid())
        std::abort();
    return 0;
}
