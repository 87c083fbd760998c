#include "mailtrawl/search/metasearch.h"

#include "mailtrawl/engine/userfolders.h"
#include "mailtrawl/search/querybuilder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QUrl>
#include <QUrlQuery>

namespace trawl {

namespace {

const QString UrlKey = QStringLiteral("metasearch/url");
const QString OnlyKey = QStringLiteral("metasearch/only");
const QString IgnoreRobotsKey = QStringLiteral("crawl/ignoreRobots");

bool isWebUrl(const QUrl &url)
{
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == u"http" || url.scheme() == u"https");
}

} // namespace

QSettings userSettings()
{
    // Named in full rather than by organization and application: Qt would keep the first
    // folder it worked out for the whole run, and the two folders need choosing (userfolders.h).
    return {userSettingsFile(), QSettings::IniFormat};
}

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
    const JsonResults read = readJsonResults(page, {QLatin1StringView("results")}, false);
    return {read.shape == JsonResults::Shape::Fits, read.results, read.urls};
}

JsonResults readJsonResults(QByteArrayView page, std::initializer_list<QLatin1StringView> path,
                            bool missingIsEmpty)
{
    JsonResults answer;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(page.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError) {
        // A document that begins as JSON and runs out before it closes was cut off.
        const bool began = page.trimmed().startsWith('{') || page.trimmed().startsWith('[');
        const bool ranOut = error.error == QJsonParseError::UnterminatedObject ||
                            error.error == QJsonParseError::UnterminatedArray ||
                            error.error == QJsonParseError::UnterminatedString ||
                            error.offset >= page.size();
        answer.shape = began && ranOut ? JsonResults::Shape::CutShort : JsonResults::Shape::NotJson;
        return answer;
    }
    answer.shape = JsonResults::Shape::Wrong;
    if (!document.isObject())
        return answer;
    QJsonValue at = document.object();
    bool first = true;
    for (const QLatin1StringView key : path) {
        if (!at.isObject())
            return answer;
        const QJsonObject object = at.toObject();
        if (first && missingIsEmpty && !object.contains(key)) {
            answer.shape = JsonResults::Shape::Fits;
            return answer;
        }
        first = false;
        at = object.value(key);
    }
    if (!at.isArray())
        return answer;
    answer.shape = JsonResults::Shape::Fits;
    const QJsonArray entries = at.toArray();
    answer.results = int(entries.size());
    for (const QJsonValue &entry : entries) {
        const QString url = entry.toObject().value(QLatin1String("url")).toString();
        if (isWebUrl(QUrl(url, QUrl::StrictMode)))
            answer.urls.append(url);
    }
    return answer;
}

} // namespace trawl
