#include "mailtrawl/engine/rowlist.h"

namespace trawl {

namespace {

void addOne(QHash<QString, qsizetype> &hash, const QString &key)
{
    ++hash[key];
}

void removeOne(QHash<QString, qsizetype> &hash, const QString &key)
{
    const auto it = hash.find(key);
    if (it != hash.end() && --it.value() == 0)
        hash.erase(it);
}

} // namespace

RowList::RowList(Index index, QObject *parent) : QAbstractListModel(parent), m_indexMode(index) {}

int RowList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RowList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return m_rows.at(index.row());
    return {};
}

void RowList::append(const QString &row, RowKind kind)
{
    const int at = int(m_rows.size());
    beginInsertRows({}, at, at);
    m_rows.append(row);
    m_kinds.append(kind);
    addToIndex(row);
    endInsertRows();
}

void RowList::removeFirst()
{
    if (m_rows.isEmpty())
        return;
    beginRemoveRows({}, 0, 0);
    removeFromIndex(m_rows.first());
    m_rows.removeFirst();
    m_kinds.removeFirst();
    endRemoveRows();
}

void RowList::clear()
{
    beginResetModel();
    m_rows.clear();
    m_kinds.clear();
    m_whole.clear();
    m_urlPart.clear();
    endResetModel();
}

void RowList::setRows(const QStringList &rows, RowKind kind)
{
    beginResetModel();
    m_rows = rows;
    m_kinds = QList<RowKind>(rows.size(), kind);
    m_whole.clear();
    m_urlPart.clear();
    for (const QString &row : rows)
        addToIndex(row);
    endResetModel();
}

void RowList::addToIndex(const QString &row)
{
    addOne(m_whole, row);
    if (m_indexMode == Index::WholeAndUrlPart)
        addOne(m_urlPart, row.chopped(row.isEmpty() ? 0 : 1));
}

void RowList::removeFromIndex(const QString &row)
{
    removeOne(m_whole, row);
    if (m_indexMode == Index::WholeAndUrlPart)
        removeOne(m_urlPart, row.chopped(row.isEmpty() ? 0 : 1));
}

} // namespace trawl
