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
    return parent.isValid() ? 0 : int(m_published);
}

QVariant RowList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_published)
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return m_rows.at(index.row());
    return {};
}

void RowList::append(const QString &row, RowKind kind)
{
    const bool firstWaiting = m_published == m_rows.size();
    m_rows.append(row);
    m_kinds.append(kind);
    addToIndex(row);
    if (firstWaiting)
        emit rowsWaiting();
}

bool RowList::publish()
{
    if (m_published == m_rows.size())
        return false;
    beginInsertRows({}, int(m_published), int(m_rows.size() - 1));
    m_published = m_rows.size();
    endInsertRows();
    return true;
}

void RowList::removeFirst()
{
    if (m_rows.isEmpty())
        return;
    // Rows are published from the front, so row 0 is known to views unless none is.
    const bool known = m_published > 0;
    if (known)
        beginRemoveRows({}, 0, 0);
    removeFromIndex(m_rows.first());
    m_rows.removeFirst();
    m_kinds.removeFirst();
    if (known) {
        --m_published;
        endRemoveRows();
    }
}

void RowList::clear()
{
    beginResetModel();
    m_rows.clear();
    m_kinds.clear();
    m_whole.clear();
    m_urlPart.clear();
    m_published = 0;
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
    m_published = m_rows.size();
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
