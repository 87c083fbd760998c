#pragma once

#include <QByteArrayView>
#include <QLatin1StringView>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <initializer_list>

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

// The file of the user's settings (mailtrawl.ini in the user's configuration folder): the search
// services', the crawl's and the window's, never the state file.
QSettings userSettings();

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

// A service's JSON answer read for its list of results.
struct JsonResults
{
    enum class Shape {
        Fits,     // an object with the list where it belongs (or, where allowed, no list)
        Wrong,    // JSON, but not that shape
        CutShort, // JSON that ends before its last value does
        NotJson,  // no JSON at all
    };
    Shape shape = Shape::NotJson;
    int results = 0;  // entries of the list
    QStringList urls; // their http and https "url"s, in order
};

// Reads the list of result objects at path (object keys from the top) and their "url"s. When
// missingIsEmpty, an object without the list's first key holds no results.
JsonResults readJsonResults(QByteArrayView page, std::initializer_list<QLatin1StringView> path,
                            bool missingIsEmpty);

} // namespace trawl
