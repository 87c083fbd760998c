#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>

namespace trawl {

// How a queued URL row was written.
enum class RowKind : quint8 {
    Unknown, // read from a file: a last digit may or may not be a depth
    Crawl,   // the URL followed by one depth digit
    Bare,    // the URL alone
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

/// One ordered list of text rows (addresses, pending or visited URLs) and the model a view
/// shows of it. Keeps hash indexes beside the rows, so membership tests take constant time
/// and answer exactly as a walk over the rows would.
///
/// Appended rows and removals from the front change the list and its indexes at once, but
/// views learn of them only at publish(): all front removals in one removal, then all new rows
/// in one insertion, so a crawl step that visits a row and queues hundreds of links costs a
/// view one update of each kind. rowCount() and data() answer for the rows views know: the
/// removed rows not yet announced, then the published rows still in the list. A row replaced in
/// place is announced at once.
class RowList final : public QAbstractListModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RowList)

public:
    // Urls lists also index every row less its last character (the URL of a crawl row).
    enum class Index { Whole, WholeAndUrlPart };

    explicit RowList(Index index, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    qsizetype size() const { return m_rows.size(); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    const QString &at(qsizetype i) const { return m_rows.at(i); }
    RowKind kindAt(qsizetype i) const { return m_kinds.at(i); }
    const QStringList &rows() const { return m_rows; }

    void append(const QString &row, RowKind kind = RowKind::Unknown);
    void removeFirst();
    // Puts text in place of row i, which keeps its place and kind; views that show the row hear
    // of it at once (dataChanged).
    void replaceRow(qsizetype i, const QString &text);
    // Resets: views see the new rows at once.
    void clear();
    // Replaces all rows (restore, sort).
    void setRows(const QStringList &rows, RowKind kind = RowKind::Unknown);

    // Puts the rows in a new order: row i becomes the row at order[i] (a permutation of the
    // positions). The indexes stay as they are; views see a reset, as at setRows.
    void reorder(const QList<qsizetype> &order);

    // Announces the rows removed from the front since the last publish in one removal, then
    // the rows appended since in one insertion. False when there were neither.
    bool publish();

    // Some row equals text exactly.
    bool containsRow(const QString &text) const;
    // Some row, less its last character, equals text exactly.
    bool containsUrlPart(const QString &text) const;
    // The position of the last row that, less its last character, equals text exactly, or -1.
    // Only for lists that index URL parts.
    qsizetype lastIndexOfUrlPart(const QString &text) const;

signals:
    // The first change views do not know of yet (an appended row, a removal of a row they
    // show) was made; whoever shows the list publishes.
    void rowsWaiting();

private:
    bool changesWaiting() const;
    void addToIndex(const QString &row, qint64 serial);
    void removeFromIndex(const QString &row);
    static QString urlPart(const QString &row) { return row.chopped(row.isEmpty() ? 0 : 1); }

    Index m_indexMode;
    QStringList m_rows;
    QList<RowKind> m_kinds;
    QStringList m_removed;     // rows gone from the front that views still show
    qsizetype m_published = 0; // rows [0, m_published) are known to views
    qint64 m_front = 0;        // serial of row 0: rows removed from the front since a reset
    RowIndex m_whole;          // rows
    RowIndex m_urlPart;        // rows less their last character, with their serials
};

} // namespace trawl
