#pragma once

#include "mailtrawl/search/resultsource.h"

#include <QList>
#include <QString>

#include <optional>

namespace trawl {

// The name of a service on the command line and in the settings: google, baidu, searx, brave.
QString serviceKey(Service service);
// A comma-separated list of those names (any letter case, each once); none with the first
// name that is not one of them in unknown (empty when the list is empty).
std::optional<QList<Service>> parseServiceKeys(const QString &text, QString *unknown);
// The window's choice of services, in the settings file; none: the default.
std::optional<QList<Service>> storedSources();
void storeSources(const std::optional<QList<Service>> &sources);

} // namespace trawl
