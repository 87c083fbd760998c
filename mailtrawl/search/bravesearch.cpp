#include "mailtrawl/search/bravesearch.h"

#include "mailtrawl/engine/messages.h"
#include "mailtrawl/engine/sites.h"
#include "mailtrawl/search/querybuilder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trawl {

namespace {

const QString KeyKey = QStringLiteral("brave/key");

// The selector's codes are Google's; the API has its own, and knows fewer languages.
const QHash<QString, QString> &languageTable()
{
    static const QHash<QString, QString> table{
        {"ar", "ar"}, {"bg", "bg"}, {"zh-CN", "zh-hans"}, {"zh-TW", "zh-hant"}, {"hr", "hr"},
        {"cs", "cs"}, {"da", "da"}, {"nl", "nl"},         {"en", "en"},         {"et", "et"},
        {"fi", "fi"}, {"fr", "fr"}, {"de", "de"},         {"iw", "he"},         {"hu", "hu"},
        {"is", "is"}, {"it", "it"}, {"ja", "jp"},         {"ko", "ko"},         {"lv", "lv"},
        {"lt", "lt"}, {"no", "nb"}, {"pl", "pl"},         {"pt", "pt-pt"},      {"ro", "ro"},
        {"ru", "ru"}, {"sr", "sr"}, {"sk", "sk"},         {"sl", "sl"},         {"es", "es"},
        {"sv", "sv"}, {"tr", "tr"},
    };
    return table;
}

const QStringList &knownCountries()
{
    static const QStringList countries{
        "AR", "AU", "AT", "BE", "BR", "CA", "CL", "DK", "FI", "FR", "DE", "HK",
        "IN", "ID", "IT", "JP", "KR", "MY", "MX", "NL", "NZ", "NO", "CN", "PL",
        "PT", "PH", "RU", "SA", "ZA", "ES", "SE", "CH", "TW", "TR", "GB", "US",
    };
    return countries;
}

} // namespace

BraveConfig BraveConfig::load()
{
    BraveConfig config;
    config.key = storedKey();
    const QString key = qEnvironmentVariable("TRAWLMARK_BRAVE_KEY");
    if (!key.isEmpty())
        config.key = key;
    config.endpoint = qEnvironmentVariable("TRAWLMARK_BRAVE_URL");
    if (config.endpoint.isEmpty())
        config.endpoint = QString::fromLatin1(DefaultEndpoint);
    return config;
}

bool BraveConfig::isUsableKey(const QString &key)
{
    return !key.isEmpty() && key.size() <= 1024 &&
           std::all_of(key.begin(), key.end(), [](QChar c) { return c > u' ' && c <= u'~'; });
}

QString BraveConfig::storedKey()
{
    return userSettings().value(KeyKey).toString();
}

bool BraveConfig::save() const
{
    // The file is owner-only before the key goes in, so that it is never readable by others.
    if (!protectSettingsFile())
        return false;
    {
        QSettings settings = userSettings();
        if (configured())
            settings.setValue(KeyKey, key.trimmed());
        else
            settings.remove(KeyKey);
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return false;
    }
    // Written anew through a file beside it: the new file is made owner-only as well.
    return protectSettingsFile();
}

bool protectSettingsFile()
{
    const QString path = userSettings().fileName();
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool protectedNow = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return protectedNow;
}

std::optional<QString> readKeyFile(const QString &path, QString *why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (why)
            *why = file.errorString();
        return std::nullopt;
    }
    // A key is short; a long file is not a key file.
    const QString key = QString::fromUtf8(file.readLine(4096)).trimmed();
    if (key.isEmpty()) {
        if (why)
            *why = Messages::tr("文件的第一行是空的");
        return std::nullopt;
    }
    if (!BraveConfig::isUsableKey(key)) {
        if (why)
            *why = Messages::tr("文件的第一行含有密钥中不会有的字符");
        return std::nullopt;
    }
    return key;
}

QString braveLanguage(const QString &languageEntry)
{
    const QString code = languageCode(languageEntry).trimmed();
    if (!code.startsWith(QLatin1String("lang_")))
        return {};
    return languageTable().value(code.mid(5));
}

QString braveCountry(const QString &countryEntry)
{
    // "countryUK|countryGB" names Great Britain; the API writes the kingdom GB.
    QString code = countryCode(countryEntry).section(u'|', 0, 0);
    if (!code.startsWith(QLatin1String("country")))
        return {};
    code = code.mid(7);
    if (code == u"UK")
        code = QStringLiteral("GB");
    return knownCountries().contains(code) ? code : QString();
}

QString braveSearchUrl(const QString &endpoint, const QString &query, int offset,
                       const QString &languageEntry, const QString &countryEntry)
{
    QUrl url(endpoint.trimmed());
    QUrlQuery items(url);
    items.addQueryItem(QStringLiteral("q"), QString(query).replace(u'+', u' '));
    items.addQueryItem(QStringLiteral("count"), QStringLiteral("20"));
    items.addQueryItem(QStringLiteral("offset"), QString::number(offset));
    const QString language = braveLanguage(languageEntry);
    if (!language.isEmpty())
        items.addQueryItem(QStringLiteral("search_lang"), language);
    const QString country = braveCountry(countryEntry);
    if (!country.isEmpty())
        items.addQueryItem(QStringLiteral("country"), country);
    url.setQuery(items);
    return url.toString(QUrl::FullyEncoded);
}

std::optional<qint64> rateLimitWaitSeconds(const QByteArray &retryAfter, const QByteArray &reset,
                                           const QByteArray &remaining, const QDateTime &now)
{
    std::optional<qint64> wait = retryAfterSeconds(retryAfter, now);
    // One value per window ("1, 1419704": this second, this month), in the same order.
    const QList<QByteArray> resets = reset.split(',');
    const QList<QByteArray> left = remaining.split(',');
    const bool remainingSaid = !remaining.trimmed().isEmpty();
    for (qsizetype i = 0; i < resets.size(); ++i) {
        bool number = false;
        const qint64 seconds = resets[i].trimmed().toLongLong(&number);
        if (!number || seconds < 0)
            continue;
        if (remainingSaid && (i >= left.size() || left[i].trimmed() != "0"))
            continue;
        wait = std::max(wait.value_or(0), seconds);
    }
    return wait;
}

JsonResults readBraveAnswer(QByteArrayView page)
{
    JsonResults answer =
        readJsonResults(page, {QLatin1StringView("web"), QLatin1StringView("results")}, true);
    return answer;
}

} // namespace trawl
