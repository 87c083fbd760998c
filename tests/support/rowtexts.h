#pragma once

#include "mailtrawl/engine/rowlist.h"

#include <QStringList>

namespace trawl::test {

// A URL row written as the lists show it: the URL followed by its depth digit.
inline UrlRow crawlRow(const QString &shown)
{
    return {shown.chopped(1), int(shown.back().unicode() - u'0'), {}};
}

inline UrlRow bareRow(const QString &url)
{
    return {url, std::nullopt, {}};
}

// The rows of a list as a view shows them.
inline QStringList shownRows(const RowList &list)
{
    QStringList rows;
    for (qsizetype i = 0; i < list.size(); ++i)
        rows.append(RowList::displayText(list.at(i), list.depthAt(i)));
    return rows;
}

} // namespace trawl::test
