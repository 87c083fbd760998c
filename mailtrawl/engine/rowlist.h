#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace trawl {

// How the fetch of a visited row ended.
enum class VisitEnd : quint8 {
    Unknown, // read back from a file
    InFlight,
    Fetched,
    Failed,
};

// UTF-8 bytes as text, a leading U+FEFF kept as the character it is: QString::fromUtf8 takes
// it for a byte order mark and drops it, and a row or a line that starts with one would read
// back as another text.
inline QString utf8Text(QByteArrayView utf8)
{
    if (utf8.startsWith("\xEF\xBB\xBF"))
        return QChar(0xFEFF) + QString::fromUtf8(utf8.sliced(3));
    return QString::fromUtf8(utf8);
}

// How a list tells two rows apart: by their exact text, or as addresses, whose domain (after
// the last "@") does not depend on letter case.
enum class RowKey : quint8 { Exact, AddressDomainCase };

/// A queued or visited URL: the URL itself, the depth it is crawled at (none for result links,
/// the start URL and imported URLs) and the page or source that queued it.
struct UrlRow
{
    QString url;
    std::optional<int> depth;
    QString origin;
    VisitEnd end = VisitEnd::Unknown;

    friend bool operator==(const UrlRow &a, const UrlRow &b) = default;
};

/// The texts of a list's rows in UTF-8, one after another in blocks of a megabyte: a row costs
/// its bytes and no allocation of its own. A block is freed once no row holds text in it, so a
/// queue whose rows leave from the front gives its memory back as it goes.
class TextBlocks
{
public:
    struct Span
    {
        quint32 block = 0; // the block's serial
        quint32 offset = 0;
        quint32 length = 0;
    };

    Span add(QByteArrayView bytes);
    QByteArrayView view(Span span) const
    {
        return {m_blocks[span.block - m_first].bytes.get() + span.offset, qsizetype(span.length)};
    }
    // The row holding this text is gone.
    void release(Span span);
    void clear();

    // The blocks as they are, for a reader that may outlive later changes: blocks are only
    // ever appended to past the rows they hold, and freed blocks stay alive for the reader.
    struct Shared
    {
        std::vector<std::shared_ptr<const char[]>> blocks;
        quint32 first = 0;
        QByteArrayView view(Span span) const
        {
            return {blocks[span.block - first].get() + span.offset, qsizetype(span.length)};
        }
    };
    Shared share() const;
    // The reader holds every block that still holds a row's text.
    bool heldBy(const Shared &shared) const;

private:
    static constexpr quint32 BlockBytes = 1 << 20;

    struct Block
    {
        std::shared_ptr<char[]> bytes; // null once freed
        quint32 capacity = 0;
        quint32 used = 0;
        quint32 live = 0; // rows whose text is here
    };
    void dropFreedFront();

    std::deque<Block> m_blocks;
    quint32 m_first = 0; // serial of m_blocks.front()
};

/// A table from 64-bit hashes to row serials, each hash at most once: open addressing with
/// linear probing in one array, and deletion by shifting back what follows, so that rows
/// leaving a queue leave no tombstones. One cache line answers most lookups, and growing moves
/// the entries in one pass.
class HashSlots
{
public:
    const qint64 *find(quint64 hash) const;
    qint64 *find(quint64 hash) { return const_cast<qint64 *>(std::as_const(*this).find(hash)); }
    // The hash must not be in the table.
    void insert(quint64 hash, qint64 serial);
    void erase(quint64 hash);
    void clear();
    void reserve(size_t entries);

private:
    struct Slot
    {
        quint64 hash;
        qint64 serial; // Empty: a free slot
    };
    static constexpr qint64 Empty = std::numeric_limits<qint64>::min();
    size_t homeOf(quint64 hash) const { return size_t(hash) & m_mask; }
    void grow(size_t capacity);

    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    size_t m_size = 0;
};

/// Which rows hold each text, by the text's 64-bit hash: a row's serial under its hash, and the
/// few hashes that more than one row holds (the same text twice, or a collision) with a list.
/// Callers compare the texts of the rows it names. Split into shards by the hash: a shard that
/// outgrows its table rehashes alone, so a growing index never stops its thread for a whole
/// rehash of millions of entries, only for a slice of one.
class RowIndex
{
public:
    void add(quint64 hash, qint64 serial);
    void remove(quint64 hash, qint64 serial);
    // The row at serial from now holds serial to.
    void move(quint64 hash, qint64 from, qint64 to);
    // Calls f(serial) for each row under the hash until it returns false.
    template<typename F> void forEachSerial(quint64 hash, F f) const
    {
        if (const qint64 *serial = m_shards[shardOf(hash)].find(hash)) {
            f(*serial);
            return;
        }
        if (const auto it = m_shared.constFind(hash); it != m_shared.cend()) {
            for (const qint64 serial : it.value()) {
                if (!f(serial))
                    return;
            }
        }
    }
    void clear();
    // Makes room for this many rows in all, so adding them rehashes nothing.
    void reserve(qsizetype rows);

private:
    static constexpr int ShardBits = 3;
    static constexpr size_t ShardCount = size_t(1) << ShardBits;
    using Shard = HashSlots;
    // The top bits choose the shard; the table places by the low ones.
    static size_t shardOf(quint64 hash) { return size_t(hash >> (64 - ShardBits)); }

    std::array<Shard, ShardCount> m_shards;
    QHash<quint64, QList<qint64>> m_shared;
};

/// The texts that rows name as their origin, each kept once however many rows name it: a page
/// queues dozens of links.
class OriginTable
{
public:
    // The id of a text, counted once more; 0 for the empty text.
    quint32 hold(const QString &text);
    void hold(quint32 id);
    void release(quint32 id);
    const QString &text(quint32 id) const;
    void clear();

private:
    struct Entry
    {
        QString text;
        quint32 holders = 0;
    };
    std::vector<Entry> m_entries{Entry{}}; // id 0: the empty text
    QHash<QString, quint32> m_ids;
    std::vector<quint32> m_free;
};

class RowStore;

/// Rows as they were at one moment: their texts and depths, readable on another thread while
/// the lists they were taken from change. Holds the texts' blocks, not copies of the texts.
class RowSnapshot
{
public:
    qsizetype size() const { return qsizetype(m_rows.size()); }
    QByteArrayView utf8At(qsizetype i) const
    {
        const Row &row = m_rows[size_t(i)];
        return {row.text, qsizetype(row.length)};
    }
    std::optional<int> depthAt(qsizetype i) const
    {
        const qint8 depth = m_rows[size_t(i)].depth;
        return depth < 0 ? std::nullopt : std::optional<int>(depth);
    }

    // Adds row i of rows.
    void append(const RowStore &rows, qsizetype i);
    // Adds every row of rows.
    void appendAll(const RowStore &rows);
    // Adds a row of a text of its own.
    void append(const QString &text, std::optional<int> depth);

private:
    struct Row
    {
        const char *text;
        quint32 length;
        qint8 depth;
    };
    void keep(const RowStore &rows);

    std::vector<TextBlocks::Shared> m_blocks; // of each store rows were taken from
    std::deque<QByteArray> m_ownTexts;
    std::vector<Row> m_rows;
};

/// A list's rows, compact: the texts in UTF-8 in shared blocks, 20 bytes of depth, end, origin
/// and place per row, an index of hashes instead of a second copy of each text. Row i is the
/// i-th row from the front; a row's serial is its position plus the rows that left from the
/// front before it, so that leaving from the front moves no index entry.
class RowStore
{
public:
    RowStore() = default;
    RowStore(RowStore &&) noexcept = default;
    RowStore &operator=(RowStore &&) noexcept = default;
    RowStore(const RowStore &) = delete;
    RowStore &operator=(const RowStore &) = delete;

    qsizetype size() const { return qsizetype(m_rows.size()); }
    bool isEmpty() const { return m_rows.empty(); }
    QByteArrayView utf8At(qsizetype i) const { return m_texts.view(m_rows[size_t(i)].text); }
    QString textAt(qsizetype i) const { return utf8Text(utf8At(i)); }
    std::optional<int> depthAt(qsizetype i) const
    {
        const qint8 depth = m_rows[size_t(i)].depth;
        return depth < 0 ? std::nullopt : std::optional<int>(depth);
    }
    const QString &originAt(qsizetype i) const { return m_origins.text(m_rows[size_t(i)].origin); }
    VisitEnd endAt(qsizetype i) const { return m_rows[size_t(i)].end; }
    UrlRow rowAt(qsizetype i) const;

    // utf8 is valid UTF-8 (a QString's, or checked).
    void append(QByteArrayView utf8, std::optional<int> depth, const QString &origin,
                VisitEnd end = VisitEnd::Unknown);
    void append(const QString &text, std::optional<int> depth = {}, const QString &origin = {},
                VisitEnd end = VisitEnd::Unknown);
    // Appends row i of another store.
    void appendFrom(const RowStore &other, qsizetype i);
    // Puts rows before row 0, in their order: no row after them moves in the index.
    void prepend(const QList<UrlRow> &rows);
    void removeFirst();
    void removeLast();
    // Takes out row i; the rows before it move one place back (cheap for rows near the front).
    void removeAt(qsizetype i);
    void setDepth(qsizetype i, std::optional<int> depth);
    void setEnd(qsizetype i, VisitEnd end) { m_rows[size_t(i)].end = end; }
    void replace(qsizetype i, const UrlRow &row);
    void reserve(qsizetype rows) { m_index.reserve(rows); }

    // Rows are told apart by this key from now on (Exact at first).
    void setKey(RowKey key);
    RowKey key() const { return m_key; }

    // Some row's key equals that of utf8.
    bool contains(QByteArrayView utf8) const;
    // The position of the last row whose key equals that of utf8, or -1.
    qsizetype lastIndexOf(QByteArrayView utf8) const;

private:
    friend class RowSnapshot;
    static constexpr qint8 NoDepth = -1;
    struct Row
    {
        TextBlocks::Span text;
        quint32 origin = 0;
        qint8 depth = NoDepth;
        VisitEnd end = VisitEnd::Unknown;
    };
    quint64 hashOf(QByteArrayView utf8) const;
    bool sameKey(QByteArrayView a, QByteArrayView b) const;
    static qint8 depthValue(std::optional<int> depth) { return depth ? qint8(*depth) : NoDepth; }

    TextBlocks m_texts;
    std::deque<Row> m_rows;
    RowIndex m_index;
    OriginTable m_origins;
    qint64 m_front = 0; // serial of row 0
    RowKey m_key = RowKey::Exact;
};

/// One ordered list of rows (addresses, or pending or visited URLs with their depths) and the
/// model a view shows of it. Keeps a hash index of the texts beside the rows, so membership
/// tests take constant time and answer exactly as a walk over the rows would.
///
/// Appended rows and removals from the front change the list and its index at once, but
/// views learn of them only at publish(): all front removals in one removal, then all new rows
/// in one insertion, so a crawl step that visits a row and queues hundreds of links costs a
/// view one update of each kind. rowCount() and data() answer for the rows views know: the
/// removed rows not yet announced, then the published rows still in the list. A row changed in
/// place is announced at once.
class RowList final : public QAbstractListModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RowList)

public:
    explicit RowList(QObject *parent = nullptr);

    // A URL row's depth, apart from its text (none for addresses and for URLs without one).
    static constexpr int DepthRole = Qt::UserRole + 1;

    int rowCount(const QModelIndex &parent = {}) const override;
    // The display text is the row's text alone (an address or a URL as written); a URL's
    // depth is DepthRole, for a view to show beside it: a digit glued on made another URL.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    qsizetype size() const { return m_store.size(); }
    bool isEmpty() const { return m_store.isEmpty(); }
    // The text of row i: an address, or a URL without its depth.
    QString at(qsizetype i) const { return m_store.textAt(i); }
    QByteArrayView utf8At(qsizetype i) const { return m_store.utf8At(i); }
    std::optional<int> depthAt(qsizetype i) const { return m_store.depthAt(i); }
    const QString &originAt(qsizetype i) const { return m_store.originAt(i); }
    VisitEnd endAt(qsizetype i) const { return m_store.endAt(i); }
    UrlRow rowAt(qsizetype i) const { return m_store.rowAt(i); }
    // The texts of all rows: addresses, or URLs without depths. A copy: for short lists.
    QStringList rows() const;
    QList<UrlRow> urlRows() const;
    const RowStore &store() const { return m_store; }
    // Rows appended one by one since the list was made: the new rows of a search.
    qint64 appendedCount() const { return m_appended; }

    void append(const QString &text, std::optional<int> depth = {}, const QString &origin = {},
                VisitEnd end = VisitEnd::Unknown);
    void append(const UrlRow &row) { append(row.url, row.depth, row.origin, row.end); }
    void removeFirst();
    // Takes out row i; views that show it hear of it at once.
    void removeAt(qsizetype i);
    // Row i keeps its place and text; views that show it hear of the change at once.
    void setDepth(qsizetype i, std::optional<int> depth);
    void setEnd(qsizetype i, VisitEnd end) { m_store.setEnd(i, end); }
    // Puts row in place of row i; views that show it hear of it at once.
    void replaceRow(qsizetype i, const UrlRow &row);
    // Resets: views see the new rows at once.
    void clear();
    // Replaces all rows (restore, sort).
    void setRows(const QStringList &texts);
    void setRows(const QList<UrlRow> &rows);
    void setRows(RowStore rows);
    // Takes out the rows at these positions (ascending) and returns them in that order. Views
    // see a reset.
    QList<UrlRow> takeRows(const QList<qsizetype> &positions);
    // Puts rows before the first row, in their order. Views see a reset.
    void prependRows(const QList<UrlRow> &rows);

    // Puts the rows in a new order: row i becomes the row at order[i] (a permutation of the
    // positions). Views see a reset, as at setRows.
    void reorder(const QList<qsizetype> &order);

    // Announces the rows removed from the front since the last publish in one removal, then
    // the rows appended since in one insertion. False when there were neither.
    bool publish();

    // How rows are told apart from now on, also after the rows are replaced.
    void setKey(RowKey key);

    // Some row's text equals text (exactly, or as the list's key says).
    bool contains(const QString &text) const { return m_store.contains(text.toUtf8()); }
    bool containsUtf8(QByteArrayView utf8) const { return m_store.contains(utf8); }
    // The position of the last row whose text equals text (as contains()), or -1.
    qsizetype lastIndexOf(const QString &text) const { return m_store.lastIndexOf(text.toUtf8()); }
    qsizetype lastIndexOfUtf8(QByteArrayView utf8) const { return m_store.lastIndexOf(utf8); }

signals:
    // The first change views do not know of yet (an appended row, a removal of a row they
    // show) was made; whoever shows the list publishes.
    void rowsWaiting();
    // All rows were replaced or emptied (clear, restore): what is kept beside them is stale.
    void cleared();

private:
    bool changesWaiting() const;
    void resetTo(RowStore rows);
    void announceChanged(qsizetype i);

    RowStore m_store;
    RowKey m_key = RowKey::Exact;
    struct RemovedRow
    {
        QString text;
        std::optional<int> depth;
    };
    QList<RemovedRow> m_removed; // rows gone from the front that views still show
    qsizetype m_published = 0;   // rows [0, m_published) are known to views
    qint64 m_appended = 0;
};

} // namespace trawl
