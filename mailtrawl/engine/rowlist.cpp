#include "mailtrawl/engine/rowlist.h"

#include <algorithm>
#include <utility>

namespace trawl {

RowIndex::Key RowIndex::keyOf(const QString &text)
{
    // The process's random seed, as every QHash has: page authors cannot aim at collisions.
    return {text, qHash(text, QHashSeed::globalSeed())};
}

void RowIndex::add(const QString &text, qint64 serial)
{
    Key key = keyOf(text);
    const size_t shard = shardOf(key);
    Entry &entry = m_shards[shard][std::move(key)];
    ++entry.count;
    entry.last = std::max(entry.last, serial);
}

void RowIndex::remove(const QString &text)
{
    const Key key = keyOf(text);
    QHash<Key, Entry> &shard = m_shards[shardOf(key)];
    const auto it = shard.find(key);
    if (it != shard.end() && --it.value().count == 0)
        shard.erase(it);
}

bool RowIndex::contains(const QString &text) const
{
    const Key key = keyOf(text);
    return m_shards[shardOf(key)].contains(key);
}

qint64 RowIndex::lastSerial(const QString &text) const
{
    const Key key = keyOf(text);
    const QHash<Key, Entry> &shard = m_shards[shardOf(key)];
    const auto it = shard.constFind(key);
    return it == shard.cend() ? -1 : it.value().last;
}

void RowIndex::clear()
{
    for (auto &shard : m_shards)
        shard.clear();
}

void RowIndex::reserve(qsizetype texts)
{
    // A little over the even share, for the shards that get more than theirs.
    const qsizetype share = texts / qsizetype(ShardCount);
    for (auto &shard : m_shards)
        shard.reserve(share + share / 8 + 16);
}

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
    addToIndex(row, m_front + m_rows.size() - 1);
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
    ++m_front;
    if (firstWaiting)
        emit rowsWaiting();
}

void RowList::replaceRow(qsizetype i, const QString &text)
{
    if (i < 0 || i >= m_rows.size() || m_rows.at(i) == text)
        return;
    removeFromIndex(m_rows.at(i));
    m_rows[i] = text;
    addToIndex(text, m_front + i);
    // Rows not yet published reach views with their new text when they are.
    if (i < m_published) {
        const QModelIndex shown = index(int(m_removed.size() + i));
        emit dataChanged(shown, shown);
    }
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
    m_front = 0;
    endResetModel();
}

void RowList::setRows(const QStringList &rows, RowKind kind)
{
    beginResetModel();
    m_rows = rows;
    m_kinds = QList<RowKind>(rows.size(), kind);
    m_whole.clear();
    m_urlPart.clear();
    m_whole.reserve(rows.size());
    if (m_indexMode == Index::WholeAndUrlPart)
        m_urlPart.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        addToIndex(rows.at(i), i);
    m_removed.clear();
    m_published = m_rows.size();
    m_front = 0;
    endResetModel();
}

void RowList::reorder(const QList<qsizetype> &order)
{
    Q_ASSERT(order.size() == m_rows.size());
    QStringList rows;
    QList<RowKind> kinds;
    rows.reserve(order.size());
    kinds.reserve(order.size());
    for (const qsizetype from : order) {
        rows.append(m_rows.at(from));
        kinds.append(m_kinds.at(from));
    }
    beginResetModel();
    m_rows = std::move(rows);
    m_kinds = std::move(kinds);
    m_removed.clear();
    m_published = m_rows.size();
    m_front = 0;
    // The same texts, so only the positions of the URL parts change.
    if (m_indexMode == Index::WholeAndUrlPart) {
        m_urlPart.clear();
        m_urlPart.reserve(m_rows.size());
        for (qsizetype i = 0; i < m_rows.size(); ++i)
            m_urlPart.add(urlPart(m_rows.at(i)), i);
    }
    endResetModel();
}

bool RowList::containsRow(const QString &text) const
{
    return m_whole.contains(text);
}

bool RowList::containsUrlPart(const QString &text) const
{
    return m_urlPart.contains(text);
}

qsizetype RowList::lastIndexOfUrlPart(const QString &text) const
{
    const qint64 serial = m_urlPart.lastSerial(text);
    if (serial < 0)
        return -1;
    const qint64 at = serial - m_front;
    const auto holds = [this, &text](qsizetype i) {
        const QString &row = m_rows.at(i);
        return QStringView(row).chopped(row.isEmpty() ? 0 : 1) == text;
    };
    if (at >= 0 && at < m_rows.size() && holds(qsizetype(at)))
        return qsizetype(at);
    // The last such row was replaced by one of another URL: the others are earlier.
    for (qsizetype i = std::min<qint64>(at, m_rows.size()) - 1; i >= 0; --i) {
        if (holds(i))
            return i;
    }
    return -1;
}

void RowList::addToIndex(const QString &row, qint64 serial)
{
    m_whole.add(row, serial);
    if (m_indexMode == Index::WholeAndUrlPart)
        m_urlPart.add(urlPart(row), serial);
}

void RowList::removeFromIndex(const QString &row)
{
    m_whole.remove(row);
    if (m_indexMode == Index::WholeAndUrlPart)
        m_urlPart.remove(urlPart(row));
}

} // namespace trawl
