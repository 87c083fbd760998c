#pragma once

#include <QByteArrayView>
#include <QStringList>

namespace trawl::sitemap {

// What one sitemap file may hold, as the sitemaps protocol bounds it.
inline constexpr qsizetype MaxUrls = 50'000;
inline constexpr qsizetype MaxBytes = qsizetype(50) * 1024 * 1024;

struct Content
{
    bool readable = false; // XML with a urlset or sitemapindex, or lines of URLs
    bool index = false;    // a sitemap index: urls are sitemaps
    QStringList urls;      // the <loc> values, or the lines, as written
    bool cut = false;      // more than MaxUrls, or more than MaxBytes once decompressed
};

// Reads a sitemap: XML (urlset or sitemapindex), plain text (one URL a line), either of them
// gzipped.
Content read(QByteArrayView body);

} // namespace trawl::sitemap
