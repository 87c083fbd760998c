/*
 * Keeps the meta-search settings in a per-user INI file, builds the service's request address and
 * reads its JSON answer. The loaded address is kept as it was stored, so isUsableServiceUrl and
 * metaSearchUrl each trim it themselves. One web-address test, http or https with a host, decides
 * both whether a service can be asked and which result links are kept.
 */
#include "mailtrawl/search/metasearch.h"

#include "mailtrawl/search/querybuilder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QUrl>
#include <QUrlQuery>

namespace trawl {

namespace {

QSettings userSettings()
{
    return {QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Trawlmark"),
            QStringLiteral("mailtrawl")};
}

const QString UrlKey = QStringLiteral("metasearch/url");
const QString OnlyKey = QStringLiteral("metasearch/only");
const QString IgnoreRobotsKey = QStringLiteral("crawl/ignoreRobots");

bool isWebUrl(const QUrl &url)
{
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == u"http" || url.scheme() == u"https");
}

} // namespace

MetaSearchConfig MetaSearchConfig::load()
{
    MetaSearchConfig config;
    const QSettings settings = userSettings();
    config.serviceUrl = settings.value(UrlKey).toString();
    config.only = settings.value(OnlyKey, false).toBool();
    // A non-empty environment value wins over the stored address, while the only flag still comes
    // from the file.
    const QString fromEnvironment = qEnvironmentVariable("TRAWLMARK_SEARX_URL");
    if (!fromEnvironment.isEmpty())
        config.serviceUrl = fromEnvironment;
    return config;
}

void MetaSearchConfig::save() const
{
    QSettings settings = userSettings();
    settings.setValue(UrlKey, serviceUrl);
    settings.setValue(OnlyKey, only);
}

bool storedIgnoreRobots()
{
    return userSettings().value(IgnoreRobotsKey, false).toBool();
}

void storeIgnoreRobots(bool ignore)
{
    userSettings().setValue(IgnoreRobotsKey, ignore);
}

bool isUsableServiceUrl(const QString &text)
{
    return isWebUrl(QUrl(text.trimmed(), QUrl::StrictMode));
}

QString metaSearchUrl(const QString &service, const QString &query, int page,
                      const QString &languageEntry)
{
    QUrl url(service.trimmed());
    // The service may live below a path: "/searx" becomes "/searx/search", and an empty path
    // becomes "/search".
    QString path = url.path();
    if (!path.endsWith(u'/'))
        path += u'/';
    url.setPath(path + QStringLiteral("search"));
    QUrlQuery items;
    // QUrlQuery leaves a plus as it is, so plus signs are turned into blanks here: "a+b" goes out
    // as "a%20b".
    items.addQueryItem(QStringLiteral("q"), QString(query).replace(u'+', u' '));
    items.addQueryItem(QStringLiteral("format"), QStringLiteral("json"));
    items.addQueryItem(QStringLiteral("pageno"), QString::number(page));
    // The selector's codes are Google's ("lang_zh-CN"); the service takes the tag itself.
    const QString code = languageCode(languageEntry).trimmed();
    if (code.startsWith(QLatin1String("lang_")))
        items.addQueryItem(QStringLiteral("language"), code.mid(5));
    url.setQuery(items);
    return url.toString(QUrl::FullyEncoded);
}

MetaSearchAnswer readMetaSearchAnswer(QByteArrayView page)
{
    MetaSearchAnswer answer;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(page.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return answer;
    const QJsonValue results = document.object().value(QLatin1String("results"));
    if (!results.isArray())
        return answer;
    // Set only for an object holding a results array, so an empty array still counts as an answer,
    // with zero results.
    answer.json = true;
    const QJsonArray entries = results.toArray();
    // Counts the entries before the address test below: three entries, one of them an ftp link,
    // give results 3 and two urls.
    answer.results = int(entries.size());
    for (const QJsonValue &entry : entries) {
        const QString url = entry.toObject().value(QLatin1String("url")).toString();
        if (isWebUrl(QUrl(url, QUrl::StrictMode)))
            answer.urls.append(url);
    }
    return answer;
}

} // namespace trawl
