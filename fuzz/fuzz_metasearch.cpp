// Meta-search answers are whatever a service (or something posing as one) sends: reading one
// never crashes, and every URL it yields is an http or https URL.
#include "mailtrawl/search/metasearch.h"
#include "mailtrawl/search/metasearchsource.h"

#include <QUrl>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    const trawl::MetaSearchAnswer answer = trawl::readMetaSearchAnswer(body);
    if (!answer.json && (answer.results != 0 || !answer.urls.isEmpty()))
        std::abort();
    if (answer.urls.size() > answer.results)
        std::abort();
    for (const QString &url : answer.urls) {
        const QString scheme = QUrl(url).scheme();
        if (scheme != u"http" && scheme != u"https")
            std::abort();
    }
    // The source gives the answer's links as they are, and refuses what is no answer.
    const trawl::MetaSearchConfig config{QStringLiteral("http://127.0.0.1/"), false};
    const trawl::PageReading reading = trawl::MetaSearchSource(config).read({body, {}, {}});
    if (reading.links != answer.urls || (reading.refusal == trawl::Refusal::NotJson) == answer.json)
        std::abort();
    return 0;
}
