// Result pages of the two search services come from outside: harvesting their links and
// telling a refusal never crash, and every harvested link is an http or https URL.
#include "mailtrawl/search/querybuilder.h"
#include "mailtrawl/search/refusal.h"

#include <QUrl>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView page(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QString &link : trawl::googleResultLinks(page, QStringLiteral("google.com"))) {
        const QString scheme = QUrl(link).scheme();
        if (scheme != u"http" && scheme != u"https")
            std::abort();
    }
    const int status = size > 0 ? 200 + data[0] : 200;
    (void)trawl::resultPageRefusal(status, QUrl(QStringLiteral("http://127.0.0.1/s")), page);
    return 0;
}
