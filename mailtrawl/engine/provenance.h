#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace trawl {

/// Where the addresses of one scanned page came from: the page's URL (a file's name for a
/// scanned or imported file), the depth it was crawled at, and when it was scanned.
struct AddressSource
{
    QString page;
    std::optional<int> depth;
    QDateTime time; // UTC; invalid: now
};

/// Where an address was first found in a search, and on how many pages of it it was seen.
struct Provenance
{
    QString page;
    std::optional<int> depth;
    QDateTime foundAt; // UTC
    QString search;    // the search's label ("keyword extra" or the start URL)
    int pages = 1;

    friend bool operator==(const Provenance &a, const Provenance &b) = default;
};

using ProvenanceMap = QHash<QString, Provenance>;

/// One address seen on one page: what the search history records. first: the address was
/// new to the list then.
struct Sighting
{
    QString address;
    QString page;
    std::optional<int> depth;
    QDateTime time; // UTC
    bool first = false;

    friend bool operator==(const Sighting &a, const Sighting &b) = default;
};

} // namespace trawl
