#include "mailtrawl/search/sourcechoice.h"

#include "mailtrawl/search/metasearch.h"

#include <QStringList>

#include <algorithm>
#include <array>

namespace trawl {

namespace {

constexpr std::array<Service, ServiceCount> Services{Service::Google, Service::Baidu,
                                                     Service::MetaSearch, Service::Brave};
const QString SourcesKey = QStringLiteral("search/sources");

} // namespace

QString serviceKey(Service service)
{
    switch (service) {
    case Service::Google:
        return QStringLiteral("google");
    case Service::Baidu:
        return QStringLiteral("baidu");
    case Service::MetaSearch:
        return QStringLiteral("searx");
    case Service::Brave:
        return QStringLiteral("brave");
    }
    return {};
}

std::optional<QList<Service>> parseServiceKeys(const QString &text, QString *unknown)
{
    QList<Service> services;
    for (const QString &part : text.split(u',', Qt::SkipEmptyParts)) {
        const QString key = part.trimmed().toLower();
        const auto known = std::find_if(Services.begin(), Services.end(),
                                        [&key](Service s) { return serviceKey(s) == key; });
        if (known == Services.end()) {
            if (unknown)
                *unknown = part.trimmed();
            return std::nullopt;
        }
        if (!services.contains(*known))
            services << *known;
    }
    if (services.isEmpty()) {
        if (unknown)
            unknown->clear();
        return std::nullopt;
    }
    return services;
}

std::optional<QList<Service>> storedSources()
{
    const QString text = userSettings().value(SourcesKey).toString();
    return text.isEmpty() ? std::nullopt : parseServiceKeys(text, nullptr);
}

void storeSources(const std::optional<QList<Service>> &sources)
{
    QSettings settings = userSettings();
    if (!sources) {
        settings.remove(SourcesKey);
        return;
    }
    QStringList keys;
    for (const Service service : *sources)
        keys << serviceKey(service);
    settings.setValue(SourcesKey, keys.join(u','));
}

} // namespace trawl
