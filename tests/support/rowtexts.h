#pragma once

#include "mailtrawl/engine/rowlist.h"

#include <QStringList>

namespace trawl::test {

// A URL row from the tests' short form: the URL followed by its depth digit.
inline UrlRow crawlRow(const QString &shown)
{
    return {shown.chopped(1), int(shown.back().unicode() - u'0'), {}};
}

inline UrlRow bareRow(const QString &url)
{
    return {url, std::nullopt, {}};
}

// The tests' short form of a URL row: the URL followed by its depth digit, when it has one.
inline QString shownRow(const QString &url, std::optional<int> depth)
{
    return depth ? url + QString::number(*depth) : url;
}

// The rows of a list in the short form.
inline QStringList shownRows(const RowList &list)
{
    QStringList rows;
    for (qsizetype i = 0; i < list.size(); ++i)
        rows.append(shownRow(list.at(i), list.depthAt(i)));
    return rows;
}

// What a view reads of a model's row, in the short form.
inline QString shownRow(const QAbstractItemModel &model, int row)
{
    const QModelIndex index = model.index(row, 0);
    const QVariant depth = index.data(RowList::DepthRole);
    return shownRow(index.data().toString(),
                    depth.isValid() ? std::optional<int>(depth.toInt()) : std::nullopt);
}

} // namespace trawl::test
