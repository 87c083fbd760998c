#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace trawl {

// How the fetch of a visited row ended.
enum class VisitEnd : quint8 {
    Unknown, // read back from a file
    InFlight,
    Fetched,
    Failed,
};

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

/// How many rows hold each text, and the serial of the last row added with it. Split into
/// shards by the text's hash: a shard that outgrows its table rehashes alone, so a growing index
/// never stops its thread for a whole rehash of a million texts (over 100 ms), only for a slice
/// of one.
class RowIndex
{
public:
    void add(const QString &text, qint64 serial);
    void remove(const QString &text);
    bool contains(const QString &text) const;
    // The serial given with the latest add of the text still counted, or -1 when none is.
    qint64 lastSerial(const QString &text) const;
    void clear();
    // Makes room for this many texts in all, so adding them rehashes nothing.
    void reserve(qsizetype texts);

private:
    static constexpr int ShardBits = 3;
    static constexpr size_t ShardCount = size_t(1) << ShardBits;

    // A text with its hash, taken once per call for the shard and the table alike. The table
    // compares hashes before texts: most URLs of a site share their length and their first
    // thirty characters, and a probe past one of them would compare those characters.
    struct Key
    {
        QString text;
        size_t hash;

        friend bool operator==(const Key &a, const Key &b)
        {
            return a.hash == b.hash && a.text == b.text;
        }
        friend size_t qHash(const Key &key, size_t) { return key.hash; }
    };
    static Key keyOf(const QString &text);
    // The top bits choose the shard; the table places by the low ones.
    static size_t shardOf(const Key &key) { return key.hash >> (sizeof(size_t) * 8 - ShardBits); }

    struct Entry
    {
        qsizetype count = 0;
        qint64 last = -1;
    };
    std::array<QHash<Key, Entry>, ShardCount> m_shards;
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

    int rowCount(const QModelIndex &parent = {}) const override;
    // A URL row shows its depth digit after the URL, as the lists always have.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    qsizetype size() const { return m_texts.size(); }
    bool isEmpty() const { return m_texts.isEmpty(); }
    // The text of row i: an address, or a URL without its depth.
    const QString &at(qsizetype i) const { return m_texts.at(i); }
    std::optional<int> depthAt(qsizetype i) const;
    const QString &originAt(qsizetype i) const { return m_origins.at(i); }
    VisitEnd endAt(qsizetype i) const { return m_ends.at(i); }
    UrlRow rowAt(qsizetype i) const;
    // The texts of all rows: addresses, or URLs without depths.
    const QStringList &rows() const { return m_texts; }
    QList<UrlRow> urlRows() const;

    void append(const QString &text, std::optional<int> depth = {}, const QString &origin = {},
                VisitEnd end = VisitEnd::Unknown);
    void append(const UrlRow &row) { append(row.url, row.depth, row.origin, row.end); }
    void removeFirst();
    // Row i keeps its place and text; views that show it hear of the change at once.
    void setDepth(qsizetype i, std::optional<int> depth);
    void setEnd(qsizetype i, VisitEnd end) { m_ends[i] = end; }
    // Puts row in place of row i; views that show it hear of it at once.
    void replaceRow(qsizetype i, const UrlRow &row);
    // Resets: views see the new rows at once.
    void clear();
    // Replaces all rows (restore, sort).
    void setRows(const QStringList &texts);
    void setRows(const QList<UrlRow> &rows);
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

    // Some row's text equals text exactly.
    bool contains(const QString &text) const { return m_index.contains(text); }
    // The position of the last row whose text equals text exactly, or -1.
    qsizetype lastIndexOf(const QString &text) const;

    // The text a row shows: the URL followed by its depth digit, when it has a depth.
    static QString displayText(const QString &text, std::optional<int> depth);

signals:
    // The first change views do not know of yet (an appended row, a removal of a row they
    // show) was made; whoever shows the list publishes.
    void rowsWaiting();
    // All rows were replaced or emptied (clear, restore): what is kept beside them is stale.
    void cleared();

private:
    static constexpr qint8 NoDepth = -1;

    bool changesWaiting() const;
    void resetTo(QList<UrlRow> rows);
    void reindex();
    void announceChanged(qsizetype i);

    QStringList m_texts;
    QList<qint8> m_depths; // NoDepth, or the depth
    QStringList m_origins;
    QList<VisitEnd> m_ends;
    QStringList m_removed;     // display texts of rows gone from the front that views still show
    qsizetype m_published = 0; // rows [0, m_published) are known to views
    qint64 m_front = 0;        // serial of row 0: rows removed from the front since a reset
    RowIndex m_index;          // texts, with their serials
};

} // namespace trawl
