#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace trawl {

/// A meta-search service (SearXNG) the user runs or trusts: it asks many engines for them and
/// answers programs in JSON.
struct MetaSearchConfig
{
    QString serviceUrl; // empty: no such source
    bool only = false;  // skip the two services that turn programs away

    // The stored settings (Qt's settings in the user's configuration folder), the service URL
    // replaced by TRAWLMARK_SEARX_URL when that is set.
    static MetaSearchConfig load();
    // Stores the settings; the environment is not written back.
    void save() const;
};

// Whether the window's searches ignore robots.txt, stored beside the meta-search settings. Only
// the window reads it: the command line says so each time (--ignore-robots).
bool storedIgnoreRobots();
void storeIgnoreRobots(bool ignore);

// Whether text is an http or https URL a service can be asked at.
bool isUsableServiceUrl(const QString &text);

// <service>/search?q=<query>&format=json&pageno=<page>, with &language=<code> when the
// language selector's entry has a code.
QString metaSearchUrl(const QString &service, const QString &query, int page,
                      const QString &languageEntry);

struct MetaSearchAnswer
{
    bool json = false; // a JSON object with a "results" array
    int results = 0;   // entries of that array
    QStringList urls;  // their http and https "url"s, in order
};

// Reads one JSON answer; anything else gives json false.
MetaSearchAnswer readMetaSearchAnswer(QByteArrayView page);

} // namespace trawl
