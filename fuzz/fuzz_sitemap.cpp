// Sitemaps: XML, plain text or gzipped bytes, as a site serves them.

#include "mailtrawl/engine/sitemap.h"

#include <cstdint>
#include <cstdlib>

// Passes the input to the sitemap reader once and aborts if the returned content contradicts
// itself or breaks a bound.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const trawl::sitemap::Content content = trawl::sitemap::read(bytes);
    if (content.urls.size() > trawl::sitemap::MaxUrls)
        std::abort();
    if (!content.readable && (content.index || !content.urls.isEmpty()))
        std::abort();
    for (const QString &url : content.urls) {
        // Whitespace inside a URL passes; only an empty one or one with blanks at either end
        // aborts.
        if (url.isEmpty() || url != url.trimmed())
            std::abort();
    }
    return 0;
}
