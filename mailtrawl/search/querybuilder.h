#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace trawl {

// The entries of the language selector and the country selector, in their order (the state
// file keeps the selected index).
const QStringList &languageEntries();
const QStringList &countryEntries();

// Google's language and country restriction codes for a selector text; empty when the
// text is none of the table's.
QString languageCode(const QString &text);
QString countryCode(const QString &text);

// The hosts of the two search services in effect: the build settings, unless
// TRAWLMARK_GOOGLE_HOST or TRAWLMARK_BAIDU_HOST name another (host, optionally ":port").
QString googleHost();
QString baiduHost();
// Result links containing this are the Google service's own.
QString googleDomain(const QString &host);

// The result-page URLs as composed from the query text, not yet encoded for the wire: Google's
// at a result position (web results below 950, directory results from 1000), Baidu's at a
// result offset.
QString googleResultUrl(const QString &host, const QString &query, qint64 position,
                        const QString &lang, const QString &country);
QString baiduResultUrl(const QString &host, const QString &query, qint64 offset);

// A composed URL as it goes on the wire: characters that cannot stand in a URL are
// percent-encoded, non-ASCII ones in the given character set; everything else, "+" and
// existing escapes included, stays.
QString wireUrl(const QString &url, const char *charset);

// The result links of a Google result page: each "<a href=" whose value starts with
// "http://" or "https://" (any letter case, quoted or not), up to the first blank, quote
// or ">". Links containing skipDomain are left out.
QStringList googleResultLinks(QByteArrayView page, const QString &skipDomain);

} // namespace trawl
