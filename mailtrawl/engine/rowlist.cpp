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

RowList::RowList(QObject *parent) : QAbstractListModel(parent) {}

QString RowList::displayText(const QString &text, std::optional<int> depth)
{
    return depth ? text + QString::number(*depth) : text;
}

std::optional<int> RowList::depthAt(qsizetype i) const
{
    const qint8 depth = m_depths.at(i);
    return depth == NoDepth ? std::nullopt : std::optional<int>(depth);
}

UrlRow RowList::rowAt(qsizetype i) const
{
    return {m_texts.at(i), depthAt(i), m_origins.at(i), m_ends.at(i)};
}

QList<UrlRow> RowList::urlRows() const
{
    QList<UrlRow> rows;
    rows.reserve(m_texts.size());
    for (qsizetype i = 0; i < m_texts.size(); ++i)
        rows.append(rowAt(i));
    return rows;
}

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
    if (row < m_removed.size())
        return m_removed.at(row);
    const qsizetype i = row - m_removed.size();
    return displayText(m_texts.at(i), depthAt(i));
}

bool RowList::changesWaiting() const
{
    return !m_removed.isEmpty() || m_published < m_texts.size();
}

void RowList::append(const QString &text, std::optional<int> depth, const QString &origin,
                     VisitEnd end)
{
    const bool firstWaiting = !changesWaiting();
    m_texts.append(text);
    m_depths.append(depth ? qint8(*depth) : NoDepth);
    m_origins.append(origin);
    m_ends.append(end);
    m_index.add(text, m_front + m_texts.size() - 1);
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
    if (m_published < m_texts.size()) {
        beginInsertRows({}, int(m_published), int(m_texts.size() - 1));
        m_published = m_texts.size();
        endInsertRows();
    }
    return true;
}

void RowList::removeFirst()
{
    if (m_texts.isEmpty())
        return;
    // Rows are published from the front, so row 0 is known to views unless none is; a row
    // they never saw leaves without a word.
    const bool known = m_published > 0;
    const bool firstWaiting = known && !changesWaiting();
    if (known) {
        m_removed.append(displayText(m_texts.first(), depthAt(0)));
        --m_published;
    }
    m_index.remove(m_texts.first());
    m_texts.removeFirst();
    m_depths.removeFirst();
    m_origins.removeFirst();
    m_ends.removeFirst();
    ++m_front;
    if (firstWaiting)
        emit rowsWaiting();
}

void RowList::announceChanged(qsizetype i)
{
    // Rows not yet published reach views as they are when they are.
    if (i < m_published) {
        const QModelIndex shown = index(int(m_removed.size() + i));
        emit dataChanged(shown, shown);
    }
}

void RowList::setDepth(qsizetype i, std::optional<int> depth)
{
    if (i < 0 || i >= m_texts.size() || depthAt(i) == depth)
        return;
    m_depths[i] = depth ? qint8(*depth) : NoDepth;
    announceChanged(i);
}

void RowList::replaceRow(qsizetype i, const UrlRow &row)
{
    if (i < 0 || i >= m_texts.size() || rowAt(i) == row)
        return;
    if (m_texts.at(i) != row.url) {
        m_index.remove(m_texts.at(i));
        m_texts[i] = row.url;
        m_index.add(row.url, m_front + i);
    }
    m_depths[i] = row.depth ? qint8(*row.depth) : NoDepth;
    m_origins[i] = row.origin;
    m_ends[i] = row.end;
    announceChanged(i);
}

void RowList::clear()
{
    resetTo({});
    emit cleared();
}

void RowList::setRows(const QStringList &texts)
{
    beginResetModel();
    m_texts = texts;
    m_depths = QList<qint8>(texts.size(), NoDepth);
    m_origins = QStringList(texts.size(), QString());
    m_ends = QList<VisitEnd>(texts.size(), VisitEnd::Unknown);
    reindex();
    endResetModel();
    emit cleared();
}

void RowList::setRows(const QList<UrlRow> &rows)
{
    resetTo(rows);
    emit cleared();
}

void RowList::resetTo(QList<UrlRow> rows)
{
    beginResetModel();
    m_texts.clear();
    m_depths.clear();
    m_origins.clear();
    m_ends.clear();
    m_texts.reserve(rows.size());
    m_depths.reserve(rows.size());
    m_origins.reserve(rows.size());
    m_ends.reserve(rows.size());
    for (UrlRow &row : rows) {
        m_texts.append(std::move(row.url));
        m_depths.append(row.depth ? qint8(*row.depth) : NoDepth);
        m_origins.append(std::move(row.origin));
        m_ends.append(row.end);
    }
    reindex();
    endResetModel();
}

void RowList::reindex()
{
    m_index.clear();
    m_index.reserve(m_texts.size());
    for (qsizetype i = 0; i < m_texts.size(); ++i)
        m_index.add(m_texts.at(i), i);
    m_removed.clear();
    m_published = m_texts.size();
    m_front = 0;
}

QList<UrlRow> RowList::takeRows(const QList<qsizetype> &positions)
{
    QList<UrlRow> taken;
    if (positions.isEmpty())
        return taken;
    QList<UrlRow> kept;
    kept.reserve(m_texts.size());
    qsizetype next = 0;
    for (qsizetype i = 0; i < m_texts.size(); ++i) {
        if (next < positions.size() && positions.at(next) == i) {
            taken.append(rowAt(i));
            ++next;
        } else {
            kept.append(rowAt(i));
        }
    }
    resetTo(std::move(kept));
    return taken;
}

void RowList::prependRows(const QList<UrlRow> &rows)
{
    if (rows.isEmpty())
        return;
    QList<UrlRow> all = rows;
    all.append(urlRows());
    resetTo(std::move(all));
}

void RowList::reorder(const QList<qsizetype> &order)
{
    Q_ASSERT(order.size() == m_texts.size());
    QList<UrlRow> rows;
    rows.reserve(order.size());
    for (const qsizetype from : order)
        rows.append(rowAt(from));
    resetTo(std::move(rows));
}

qsizetype RowList::lastIndexOf(const QString &text) const
{
    const qint64 serial = m_index.lastSerial(text);
    if (serial < 0)
        return -1;
    const qint64 at = serial - m_front;
    if (at >= 0 && at < m_texts.size() && m_texts.at(qsizetype(at)) == text)
        return qsizetype(at);
    // The last such row was replaced by one of another URL: the others are earlier.
    for (qsizetype i = std::min<qint64>(at, m_texts.size()) - 1; i >= 0; --i) {
        if (m_texts.at(i) == text)
            return i;
    }
    return -1;
}

} // namespace trawl
