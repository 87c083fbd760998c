#pragma once

#include "mailtrawl/search/metasearch.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace trawl {

/// The Brave Search API, asked with the user's own key. The key is a secret: it lives only in
/// the settings file, which is kept readable by its owner alone, and in this process.
struct BraveConfig
{
    static constexpr char DefaultEndpoint[] = "https://api.search.brave.com/res/v1/web/search";

    QString key;                                             // empty: no such source
    QString endpoint = QString::fromLatin1(DefaultEndpoint); // the whole endpoint URL

    // A key goes into a request header: only visible ASCII makes one, so that nothing can be
    // slipped into the request beside it.
    static bool isUsableKey(const QString &key);
    bool configured() const { return isUsableKey(key.trimmed()); }

    // The stored key, replaced by TRAWLMARK_BRAVE_KEY when that is set; the endpoint is
    // TRAWLMARK_BRAVE_URL when that is set (a gateway, or a test's fake service).
    static BraveConfig load();
    // The key as the settings file holds it, whatever the environment says.
    static QString storedKey();
    // Stores the key (an empty one removes it) and makes the settings file owner-only; the
    // environment is not written back. False when the file could not be made owner-only: the
    // key is then not kept.
    bool save() const;
};

// Makes the settings file readable and writable by its owner alone, creating it empty if it is
// missing. False when its mode could not be set.
bool protectSettingsFile();

// Reads a key from the first line of a file; why it could not, without the file's contents.
std::optional<QString> readKeyFile(const QString &path, QString *why);

// The request for result offset 0..9, twenty results a page, with search_lang and country
// where the window's selectors name something the API knows.
QString braveSearchUrl(const QString &endpoint, const QString &query, int offset,
                       const QString &languageEntry, const QString &countryEntry);
// The API's codes for a selector entry; empty when it has none.
QString braveLanguage(const QString &languageEntry);
QString braveCountry(const QString &countryEntry);

// How long a 429 answer asks us to wait: the longest of Retry-After (seconds or an HTTP date,
// from now) and the X-RateLimit-Reset windows that X-RateLimit-Remaining shows used up (all
// of them when it says nothing). None when neither header says anything usable.
std::optional<qint64> rateLimitWaitSeconds(const QByteArray &retryAfter, const QByteArray &reset,
                                           const QByteArray &remaining, const QDateTime &now);

// Reads one answer: the results are web.results[]; an answer without "web" has none.
JsonResults readBraveAnswer(QByteArrayView page);

} // namespace trawl
