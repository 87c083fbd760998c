/*
 * Stores long lists of texts compactly and shows them to Qt views, which hear of appended rows and
 * of rows dropped from the front only at publish(). RowStore packs the texts as UTF-8 into shared
 * blocks, keeps origins as counted ids and finds rows through a hash index. That index holds
 * serials, not positions: a serial is m_front plus the position, so dropping the first row
 * renumbers nothing. RowList adds the queue of removals that views have not heard of, and
 * RowSnapshot shares the text blocks, so its rows stay readable after the store has let them go.
 */
#include "mailtrawl/engine/rowlist.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cstring>
#include <utility>

namespace trawl {

TextBlocks::Span TextBlocks::add(QByteArrayView bytes)
{
    const auto length = quint32(bytes.size());
    if (m_blocks.empty() || m_blocks.back().capacity - m_blocks.back().used < length) {
        // The last block was kept only for being the last once its rows were gone: it goes
        // with the next one, or it would stay until the list is cleared.
        if (!m_blocks.empty() && m_blocks.back().live == 0)
            m_blocks.back().bytes.reset();
        // A text longer than a block gets a block of its own size.
        const quint32 capacity = std::max(BlockBytes, length);
        m_blocks.push_back({std::shared_ptr<char[]>(new char[capacity]), capacity, 0, 0});
        // Comes after push_back(): the new block has bytes and so ends the loop, and
        // m_blocks.back() below is sure to exist.
        dropFreedFront();
    }
    Block &block = m_blocks.back();
    const Span span{m_first + quint32(m_blocks.size() - 1), block.used, length};
    if (length > 0)
        std::memcpy(block.bytes.get() + block.used, bytes.data(), length);
    block.used += length;
    ++block.live;
    return span;
}

// The last block is spared even with no live text, because add() still writes to it. A block in
// the middle gives up its bytes but keeps its entry until all before it are gone, as finding a
// block by its number relies on there being no gaps.
void TextBlocks::release(Span span)
{
    Block &block = m_blocks[span.block - m_first];
    if (--block.live > 0 || &block == &m_blocks.back())
        return;
    block.bytes.reset();
    dropFreedFront();
}

void TextBlocks::dropFreedFront()
{
    while (!m_blocks.empty() && !m_blocks.front().bytes) {
        m_blocks.pop_front();
        ++m_first;
    }
}

// No Span handed out earlier may be used after this: block numbers start at 0 again.
void TextBlocks::clear()
{
    m_blocks.clear();
    m_first = 0;
}

// Copies the pointers, not the bytes, so a block lives on in the copy after release() or clear()
// here. Since add() writes only past used, texts already shared are not overwritten.
TextBlocks::Shared TextBlocks::share() const
{
    Shared shared;
    shared.first = m_first;
    shared.blocks.reserve(m_blocks.size());
    for (const Block &block : m_blocks)
        shared.blocks.push_back(block.bytes);
    return shared;
}

// Probes slot by slot from the hash's home and stops at the first empty one, which insert() makes
// sure exists. The size is tested first because a cleared table has no slots at all.
const qint64 *HashSlots::find(quint64 hash) const
{
    if (m_size == 0)
        return nullptr;
    for (size_t i = homeOf(hash);; i = (i + 1) & m_mask) {
        const Slot &slot = m_slots[i];
        if (slot.serial == Empty)
            return nullptr;
        if (slot.hash == hash)
            return &slot.serial;
    }
}

// The hash must not be in the table yet; RowIndex looks before it inserts. With 16 slots the 13th
// entry gives 13 * 4 = 52 > 48, so the table grows to 32 first.
void HashSlots::insert(quint64 hash, qint64 serial)
{
    // At most three quarters full: probes stay short.
    if ((m_size + 1) * 4 > m_slots.size() * 3)
        grow(std::max<size_t>(16, m_slots.size() * 2));
    size_t i = homeOf(hash);
    while (m_slots[i].serial != Empty)
        i = (i + 1) & m_mask;
    m_slots[i] = {hash, serial};
    ++m_size;
}

// Leaves no marker behind; later entries of the run are moved up instead, since find() stops at an
// empty slot. Say A sits in its home 3, B with home 3 in slot 4, and C in its home 5. Erasing A
// moves B to slot 3, C stays, and slot 4 becomes empty.
void HashSlots::erase(quint64 hash)
{
    if (m_size == 0)
        return;
    size_t hole = homeOf(hash);
    while (m_slots[hole].serial != Empty && m_slots[hole].hash != hash)
        hole = (hole + 1) & m_mask;
    if (m_slots[hole].serial == Empty)
        return;
    // Entries after the hole that would not be found past it move into it.
    for (size_t next = (hole + 1) & m_mask; m_slots[next].serial != Empty;
         next = (next + 1) & m_mask) {
        // An entry may stay if its home lies after the hole and no later than its own slot. The
        // second form of the test is for a run that wraps past the table's end.
        const size_t home = homeOf(m_slots[next].hash);
        const bool reachable =
            hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
        if (!reachable) {
            m_slots[hole] = m_slots[next];
            hole = next;
        }
    }
    m_slots[hole].serial = Empty;
    --m_size;
}

void HashSlots::clear()
{
    m_slots.clear();
    m_slots.shrink_to_fit();
    m_mask = 0;
    m_size = 0;
}

// Doubles from 16 until the entries fit the three-quarters limit: 96 entries fit 128 slots (384
// against 384), 97 need 256. A table that is already larger is left as it is.
void HashSlots::reserve(size_t entries)
{
    size_t capacity = 16;
    while (capacity * 3 < entries * 4)
        capacity *= 2;
    if (capacity > m_slots.size())
        grow(capacity);
}

// capacity must be a power of two, because m_mask wraps the probes by its low bits. Each entry is
// probed for again under the new mask; m_size stays, as nothing is added.
void HashSlots::grow(size_t capacity)
{
    std::vector<Slot> old = std::exchange(m_slots, std::vector<Slot>(capacity, Slot{0, Empty}));
    m_mask = capacity - 1;
    for (const Slot &slot : old) {
        if (slot.serial == Empty)
            continue;
        size_t i = homeOf(slot.hash);
        while (m_slots[i].serial != Empty)
            i = (i + 1) & m_mask;
        m_slots[i] = slot;
    }
}

bool TextBlocks::heldBy(const Shared &shared) const
{
    // Blocks are only added after the last, and a block the reader holds is never allocated
    // again: while the last block is the one it holds last, it holds them all.
    return m_blocks.empty() ||
           (!shared.blocks.empty() && shared.blocks.back().get() == m_blocks.back().bytes.get());
}

// A hash is either in its shard with a single serial or in m_shared with several, never in both.
// The second row with the same hash moves it over.
void RowIndex::add(quint64 hash, qint64 serial)
{
    Shard &shard = m_shards[shardOf(hash)];
    if (const auto shared = m_shared.find(hash); shared != m_shared.end()) {
        shared.value().append(serial);
        return;
    }
    qint64 *held = shard.find(hash);
    if (!held) {
        shard.insert(hash, serial);
        return;
    }
    // held points into the shard's slots, so it is read before erase() can move or empty them.
    m_shared.insert(hash, {*held, serial});
    shard.erase(hash);
}

void RowIndex::remove(quint64 hash, qint64 serial)
{
    Shard &shard = m_shards[shardOf(hash)];
    if (const qint64 *held = shard.find(hash)) {
        if (*held == serial)
            shard.erase(hash);
        return;
    }
    const auto shared = m_shared.find(hash);
    if (shared == m_shared.end())
        return;
    shared.value().removeOne(serial);
    // Down to one serial, the hash goes back to its shard, as add() expects.
    if (shared.value().size() == 1) {
        shard.insert(hash, shared.value().first());
        m_shared.erase(shared);
    }
}

// The row's text and hash stay the same, so the serial is changed in place. A serial not listed
// under the hash changes nothing.
void RowIndex::move(quint64 hash, qint64 from, qint64 to)
{
    if (qint64 *held = m_shards[shardOf(hash)].find(hash)) {
        if (*held == from)
            *held = to;
        return;
    }
    if (const auto shared = m_shared.find(hash); shared != m_shared.end()) {
        for (qint64 &serial : shared.value()) {
            if (serial == from) {
                serial = to;
                return;
            }
        }
    }
}

void RowIndex::clear()
{
    for (Shard &shard : m_shards)
        shard.clear();
    m_shared.clear();
}

void RowIndex::reserve(qsizetype rows)
{
    // A little over the even share, for the shards that get more than theirs.
    const auto share = size_t(rows) / ShardCount;
    for (Shard &shard : m_shards)
        shard.reserve(share + share / 8 + 16);
}

// Id 0 is the empty text and is not counted. value() also returns 0 for a text it does not know,
// so no other text may get that id.
quint32 OriginTable::hold(const QString &text)
{
    if (text.isEmpty())
        return 0;
    quint32 id = m_ids.value(text);
    if (id == 0) {
        if (m_free.empty()) {
            id = quint32(m_entries.size());
            m_entries.push_back({text, 0});
        } else {
            id = m_free.back();
            m_free.pop_back();
            m_entries[id].text = text;
        }
        m_ids.insert(text, id);
    }
    ++m_entries[id].holders;
    return id;
}

void OriginTable::hold(quint32 id)
{
    if (id != 0)
        ++m_entries[id].holders;
}

// With the last holder gone the id is free for another text. A caller that swaps one origin for
// another should hold the new one first, or an equal text would be dropped and entered again.
void OriginTable::release(quint32 id)
{
    if (id == 0 || --m_entries[id].holders > 0)
        return;
    m_ids.remove(m_entries[id].text);
    m_entries[id].text = QString();
    m_free.push_back(id);
}

const QString &OriginTable::text(quint32 id) const
{
    return m_entries[id].text;
}

void OriginTable::clear()
{
    // Entry 0 remains as the empty text, so that text(0) works and new ids start at 1.
    m_entries.assign(1, Entry{});
    m_ids.clear();
    m_free.clear();
}

void RowSnapshot::keep(const RowStore &rows)
{
    // Held by blocks, not by store: a store that changed since, or another store at the same
    // address, has blocks the earlier share lacks.
    for (const TextBlocks::Shared &shared : m_blocks) {
        if (rows.m_texts.heldBy(shared))
            return;
    }
    m_blocks.push_back(rows.m_texts.share());
}

// The snapshot's row is a bare pointer into a block, so keep() first makes sure that the block is
// held.
void RowSnapshot::append(const RowStore &rows, qsizetype i)
{
    keep(rows);
    const RowStore::Row &row = rows.m_rows[size_t(i)];
    m_rows.push_back({rows.m_texts.view(row.text).data(), row.text.length, row.depth});
}

void RowSnapshot::appendAll(const RowStore &rows)
{
    keep(rows);
    m_rows.reserve(m_rows.size() + rows.m_rows.size());
    for (const RowStore::Row &row : rows.m_rows)
        m_rows.push_back({rows.m_texts.view(row.text).data(), row.text.length, row.depth});
}

// For a text that is in no store: m_ownTexts owns the bytes the row points to. A depth of -1
// stands for none.
void RowSnapshot::append(const QString &text, std::optional<int> depth)
{
    const QByteArray &utf8 = m_ownTexts.emplace_back(text.toUtf8());
    m_rows.push_back({utf8.constData(), quint32(utf8.size()), depth ? qint8(*depth) : qint8(-1)});
}

namespace {

constexpr bool isUpperAscii(char c)
{
    return c >= 'A' && c <= 'Z';
}

// The address with its domain in lower case, in buffer when that differs from the address.
QByteArrayView foldedDomain(QByteArrayView utf8, QVarLengthArray<char, 256> &buffer)
{
    const qsizetype at = utf8.lastIndexOf('@');
    if (at < 0)
        return utf8;
    const QByteArrayView domain = utf8.sliced(at + 1);
    if (std::none_of(domain.begin(), domain.end(), isUpperAscii))
        return utf8;
    buffer.resize(utf8.size());
    std::memcpy(buffer.data(), utf8.data(), size_t(utf8.size()));
    for (qsizetype i = at + 1; i < buffer.size(); ++i) {
        if (isUpperAscii(buffer[i]))
            buffer[i] = char(buffer[i] - 'A' + 'a');
    }
    return {buffer.constData(), buffer.size()};
}

} // namespace

// Must go with sameKey(): texts that count as the same key have to hash alike, or lookups miss
// them.
quint64 RowStore::hashOf(QByteArrayView utf8) const
{
    QVarLengthArray<char, 256> buffer;
    const QByteArrayView key = m_key == RowKey::Exact ? utf8 : foldedDomain(utf8, buffer);
    // The process's random seed, as every QHash has: page authors cannot aim at collisions.
    return quint64(qHash(key, QHashSeed::globalSeed()));
}

// Needed after each hash match, since different texts can share a hash. Folding keeps the length,
// so differing sizes settle it early.
bool RowStore::sameKey(QByteArrayView a, QByteArrayView b) const
{
    if (a == b)
        return true;
    if (m_key == RowKey::Exact || a.size() != b.size())
        return false;
    QVarLengthArray<char, 256> bufferA;
    QVarLengthArray<char, 256> bufferB;
    return foldedDomain(a, bufferA) == foldedDomain(b, bufferB);
}

// Hashes depend on the key, so a new key means indexing every row again from its text.
void RowStore::setKey(RowKey key)
{
    if (key == m_key)
        return;
    m_key = key;
    m_index.clear();
    m_index.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        m_index.add(hashOf(utf8At(i)), m_front + i);
}

UrlRow RowStore::rowAt(qsizetype i) const
{
    const Row &row = m_rows[size_t(i)];
    return {utf8Text(m_texts.view(row.text)), depthAt(i), m_origins.text(row.origin), row.end};
}

void RowStore::append(QByteArrayView utf8, std::optional<int> depth, const QString &origin,
                      VisitEnd end)
{
    const Row row{m_texts.add(utf8), m_origins.hold(origin), depthValue(depth), end};
    // Done before the row is pushed, while size() is still the new row's position.
    m_index.add(hashOf(utf8), m_front + size());
    m_rows.push_back(row);
}

void RowStore::append(const QString &text, std::optional<int> depth, const QString &origin,
                      VisitEnd end)
{
    append(QByteArrayView(text.toUtf8()), depth, origin, end);
}

// The origin is passed as text, because its id means something only in the other store's table.
void RowStore::appendFrom(const RowStore &other, qsizetype i)
{
    const Row &from = other.m_rows[size_t(i)];
    append(other.utf8At(i), other.depthAt(i), other.originAt(i), from.end);
}

// Lowers m_front to make room, so that the rows already there keep their serials. With m_front 5
// and three new rows it becomes 2: the new rows get 2 to 4 and the old first row keeps 5. The loop
// runs backwards because each row is pushed to the very front.
void RowStore::prepend(const QList<UrlRow> &rows)
{
    m_front -= rows.size();
    for (qsizetype k = rows.size() - 1; k >= 0; --k) {
        const UrlRow &row = rows.at(k);
        const QByteArray utf8 = row.url.toUtf8();
        m_rows.push_front(
            {m_texts.add(utf8), m_origins.hold(row.origin), depthValue(row.depth), row.end});
        m_index.add(hashOf(utf8), m_front + k);
    }
}

void RowStore::removeLast()
{
    if (m_rows.empty())
        return;
    const Row &row = m_rows.back();
    // The hash is computed from the row's bytes, so this comes before release(), which may free
    // them.
    m_index.remove(hashOf(m_texts.view(row.text)), m_front + size() - 1);
    m_texts.release(row.text);
    m_origins.release(row.origin);
    m_rows.pop_back();
}

// Closes the gap from the front, so the cost grows with i and later rows keep their serials. With
// m_front 10 and i 2, row 1 goes from serial 11 to 12 and row 0 from 10 to 11; then m_front
// becomes 11, and the old row 3, now at position 2, is still 13.
void RowStore::removeAt(qsizetype i)
{
    if (i <= 0) {
        removeFirst();
        return;
    }
    const Row gone = m_rows[size_t(i)];
    m_index.remove(hashOf(m_texts.view(gone.text)), m_front + i);
    m_texts.release(gone.text);
    m_origins.release(gone.origin);
    // Runs downwards, so that the serial each row moves to has just been vacated.
    for (qsizetype k = i; k > 0; --k) {
        Row &to = m_rows[size_t(k)];
        to = m_rows[size_t(k - 1)];
        m_index.move(hashOf(m_texts.view(to.text)), m_front + k - 1, m_front + k);
    }
    m_rows.pop_front();
    ++m_front;
}

void RowStore::removeFirst()
{
    if (m_rows.empty())
        return;
    const Row &row = m_rows.front();
    m_index.remove(hashOf(m_texts.view(row.text)), m_front);
    m_texts.release(row.text);
    m_origins.release(row.origin);
    m_rows.pop_front();
    ++m_front;
    if (m_rows.empty()) {
        // Nothing holds the last block either: start afresh rather than keep it.
        m_texts.clear();
    }
}

void RowStore::setDepth(qsizetype i, std::optional<int> depth)
{
    m_rows[size_t(i)].depth = depthValue(depth);
}

void RowStore::replace(qsizetype i, const UrlRow &row)
{
    Row &at = m_rows[size_t(i)];
    const QByteArray utf8 = row.url.toUtf8();
    if (m_texts.view(at.text) != QByteArrayView(utf8)) {
        const qint64 serial = m_front + i;
        // The old text's hash is needed to find the entry, so this comes before at.text is
        // overwritten.
        m_index.remove(hashOf(m_texts.view(at.text)), serial);
        const TextBlocks::Span old = at.text;
        at.text = m_texts.add(utf8);
        m_texts.release(old);
        m_index.add(hashOf(utf8), serial);
    }
    // Held before the old one is released, so that an unchanged origin does not lose its last
    // holder in between.
    const quint32 origin = m_origins.hold(row.origin);
    m_origins.release(at.origin);
    at.origin = origin;
    at.depth = depthValue(row.depth);
    at.end = row.end;
}

bool RowStore::contains(QByteArrayView utf8) const
{
    bool found = false;
    m_index.forEachSerial(hashOf(utf8), [&](qint64 serial) {
        found = sameKey(utf8At(qsizetype(serial - m_front)), utf8);
        return !found;
    });
    return found;
}

// Looks at every serial of the hash, because their order is not that of the rows: prepend() adds
// lower serials after higher ones.
qsizetype RowStore::lastIndexOf(QByteArrayView utf8) const
{
    qsizetype last = -1;
    m_index.forEachSerial(hashOf(utf8), [&](qint64 serial) {
        const auto at = qsizetype(serial - m_front);
        if (at > last && sameKey(utf8At(at), utf8))
            last = at;
        return true;
    });
    return last;
}

RowList::RowList(QObject *parent) : QAbstractListModel(parent) {}

QStringList RowList::rows() const
{
    QStringList texts;
    texts.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        texts.append(at(i));
    return texts;
}

QList<UrlRow> RowList::urlRows() const
{
    QList<UrlRow> rows;
    rows.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        rows.append(rowAt(i));
    return rows;
}

// Counts what views have been told: rows in m_removed are still there for them, rows from
// m_published on are not yet.
int RowList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_removed.size() + m_published);
}

QVariant RowList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // Queued removals come first: with two in m_removed, view row 5 is store row 3.
    const qsizetype row = index.row();
    const bool removed = row < m_removed.size();
    const qsizetype i = row - m_removed.size();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return removed ? m_removed.at(row).text : at(i);
    case DepthRole: {
        const std::optional<int> depth = removed ? m_removed.at(row).depth : depthAt(i);
        return depth ? QVariant(*depth) : QVariant();
    }
    default:
        return {};
    }
}

bool RowList::changesWaiting() const
{
    return !m_removed.isEmpty() || m_published < size();
}

// rowsWaiting() is raised only when nothing was waiting before, so a run of appends asks for a
// single publish().
void RowList::append(const QString &text, std::optional<int> depth, const QString &origin,
                     VisitEnd end)
{
    const bool firstWaiting = !changesWaiting();
    m_store.append(text, depth, origin, end);
    ++m_appended;
    if (firstWaiting)
        emit rowsWaiting();
}

// Removals go first, so that the insert positions are plain store positions. With two removed,
// five published and eight in the store, views go from seven rows to five, then get rows 5 to 7.
bool RowList::publish()
{
    if (!changesWaiting())
        return false;
    if (!m_removed.isEmpty()) {
        beginRemoveRows({}, 0, int(m_removed.size() - 1));
        m_removed.clear();
        endRemoveRows();
    }
    if (m_published < size()) {
        beginInsertRows({}, int(m_published), int(size() - 1));
        m_published = size();
        endInsertRows();
    }
    return true;
}

void RowList::removeFirst()
{
    if (isEmpty())
        return;
    // Rows are published from the front, so row 0 is known to views unless none is; a row
    // they never saw leaves without a word.
    const bool known = m_published > 0;
    const bool firstWaiting = known && !changesWaiting();
    if (known) {
        // Copied before the store drops the row, as views may ask for its text and depth until
        // publish().
        m_removed.append({at(0), depthAt(0)});
        --m_published;
    }
    m_store.removeFirst();
    if (firstWaiting)
        emit rowsWaiting();
}

// m_removed can describe only rows gone from the front, so a published row further back is
// announced at once, at its place after the queued removals. One that was not published yet leaves
// silently.
void RowList::removeAt(qsizetype i)
{
    if (i < 0 || i >= size())
        return;
    if (i == 0) {
        removeFirst();
        return;
    }
    if (i < m_published) {
        const int shown = int(m_removed.size() + i);
        beginRemoveRows({}, shown, shown);
        m_store.removeAt(i);
        --m_published;
        endRemoveRows();
    } else {
        m_store.removeAt(i);
    }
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
    if (i < 0 || i >= size() || depthAt(i) == depth)
        return;
    m_store.setDepth(i, depth);
    announceChanged(i);
}

void RowList::replaceRow(qsizetype i, const UrlRow &row)
{
    if (i < 0 || i >= size() || rowAt(i) == row)
        return;
    m_store.replace(i, row);
    announceChanged(i);
}

void RowList::clear()
{
    resetTo({});
    emit cleared();
}

void RowList::setRows(const QStringList &texts)
{
    RowStore rows;
    rows.setKey(m_key);
    rows.reserve(texts.size());
    for (const QString &text : texts)
        rows.append(text);
    setRows(std::move(rows));
}

void RowList::setRows(const QList<UrlRow> &rows)
{
    RowStore store;
    store.setKey(m_key);
    store.reserve(rows.size());
    for (const UrlRow &row : rows)
        store.append(row.url, row.depth, row.origin, row.end);
    setRows(std::move(store));
}

void RowList::setRows(RowStore rows)
{
    resetTo(std::move(rows));
    emit cleared();
}

// Resets no view, since the key decides which texts count as the same, not what is shown. m_key is
// kept for stores built later.
void RowList::setKey(RowKey key)
{
    m_key = key;
    m_store.setKey(key);
}

// Replaces all rows and publishes them in one model reset, so nothing is left waiting. setKey()
// reindexes only if the store came with another key. cleared() is left to the callers; reorder()
// does not raise it.
void RowList::resetTo(RowStore rows)
{
    beginResetModel();
    m_store = std::move(rows);
    m_store.setKey(m_key);
    m_removed.clear();
    m_published = size();
    endResetModel();
}

// positions must be strictly ascending and valid, since the walk only ever waits for the next one.
// With five rows and positions 1 and 3, rows 1 and 3 are taken, 2 and 4 kept; the store is cut
// back to row 0 and the kept ones are appended again.
QList<UrlRow> RowList::takeRows(const QList<qsizetype> &positions)
{
    QList<UrlRow> taken;
    if (positions.isEmpty())
        return taken;
    // Only the rows from the first taken one on move: rows in flight are the last ones.
    QList<UrlRow> kept;
    qsizetype next = 0;
    for (qsizetype i = positions.first(); i < size(); ++i) {
        if (next < positions.size() && positions.at(next) == i) {
            taken.append(rowAt(i));
            ++next;
        } else {
            kept.append(rowAt(i));
        }
    }
    beginResetModel();
    while (size() > positions.first())
        m_store.removeLast();
    for (const UrlRow &row : kept)
        m_store.append(row.url, row.depth, row.origin, row.end);
    m_removed.clear();
    m_published = size();
    endResetModel();
    return taken;
}

// The reset also settles waiting removals and appends, as views then read everything afresh.
void RowList::prependRows(const QList<UrlRow> &rows)
{
    if (rows.isEmpty())
        return;
    beginResetModel();
    m_store.prepend(rows);
    m_removed.clear();
    m_published = size();
    endResetModel();
}

// order gives, for each new place, the row's present position: {2, 0, 1} puts row 2 first. Each
// position must appear once; the assertion checks only the length, and a repeated position would
// double one row and lose another.
void RowList::reorder(const QList<qsizetype> &order)
{
    Q_ASSERT(order.size() == size());
    RowStore rows;
    rows.setKey(m_key);
    rows.reserve(order.size());
    for (const qsizetype from : order)
        rows.appendFrom(m_store, from);
    resetTo(std::move(rows));
}

} // namespace trawl
