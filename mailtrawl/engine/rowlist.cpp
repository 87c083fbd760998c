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
    return parent.isValid() ? 0 : int(m_removed.size() + m_published);
}

QVariant RowList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const qsizetype row = index.row();
    return row < m_removed.size() ? m_removed.at(row) : m_rows.at(row - m_removed.size());
}

bool RowList::changesWaiting() const
{
    return !m_removed.isEmpty() || m_published < m_rows.size();
}

void RowList::append(const QString &row, RowKind kind)
{
    const bool firstWaiting = !changesWaiting();
    m_rows.append(row);
    m_kinds.append(kind);
    addToIndex(row);
    if (firstWaiting)
        emit rowsWaiting();
}

bool RowList::publish()
{
    if (!changesWaiting())
        return false;
    if (!m_removed.isEmpty()) {
        beginRemoveRows({}, 0, int(m_removed.size() - 1));
        m_removed.clear();
        endRemoveRows();
    }
    if (m_published < m_rows.size()) {
        beginInsertRows({}, int(m_published), int(m_rows.size() - 1));
        m_published = m_rows.size();
        endInsertRows();
    }
    return true;
}

void RowList::removeFirst()
{
    if (m_rows.isEmpty())
        return;
    // Rows are published from the front, so row 0 is known to views unless none is; a row
    // they never saw leaves without a word.
    const bool known = m_published > 0;
    const bool firstWaiting = known && !changesWaiting();
    if (known) {
        m_removed.append(m_rows.first());
        --m_published;
    }
    removeFromIndex(m_rows.first());
    m_rows.removeFirst();
    m_kinds.removeFirst();
    if (firstWaiting)
        emit rowsWaiting();
}

void RowList::clear()
{
    beginResetModel();
    m_rows.clear();
    m_kinds.clear();
    m_whole.clear();
    m_urlPart.clear();
    m_removed.clear();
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
    m_removed.clear();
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
