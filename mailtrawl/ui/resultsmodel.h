#pragma once

#include <QAbstractTableModel>
#include <QByteArrayView>
#include <QHash>
#include <QStringView>

#include <functional>
#include <vector>

class QTimer;

namespace trawl {
class Session;
}

namespace trawl::ui {

// Natural order: digit runs compare by their value (author3 before author12), the rest
// without regard to letter case; texts equal so far compare by their code units, so the order
// is total. Negative, zero or positive as a comes before, with or after b. The UTF-8 form
// folds the case of ASCII letters alone.
int naturalCompare(QStringView a, QStringView b);
int naturalCompare(QByteArrayView a, QByteArrayView b);

/// The address list as a table: address, domain, source page, depth and when it was found
/// (the address's provenance), in an order of any column and filtered by a text. Follows the
/// session's address list: its new rows gathered for up to RefreshMs, then placed in one batch
/// (appended, then moved into their places found by binary search), so a million rows cost a
/// batch a copy of the order, never a sort; a reset of the list (sort, clear, restore) is a
/// reset here.
/// Sort keys are the rows' own UTF-8 texts, or a copy of the column per row for the others.
/// Keeps the number of addresses of each domain, over all rows, up to date with the batches.
/// The mail check's two columns (whether the domain takes mail, whether it is a role account)
/// follow its answers, which arrive in batches too; its two filters leave rows out.
class AddressTableModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AddressTableModel)

public:
    enum Column {
        Address,
        Domain,
        SourcePage,
        Depth,
        FoundAt,
        TakesMail,
        RoleAccount,
        ColumnCount
    };
    // Filter on address and source page.
    static constexpr int AllColumns = -1;
    static constexpr int RefreshMs = 100;
    // Rows placed in one pass at most: a long backlog (rows coming faster than any crawl finds
    // them) goes in slices, one per pass of the event loop.
    static constexpr int MaxBatch = 5000;

    explicit AddressTableModel(Session &session, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // column -1: the list's order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Keeps the rows whose address or source page (or the one column) holds the text, in any
    // letter case.
    void setFilter(const QString &text, int column = AllColumns);
    // The session's mail-check filters changed: the rows are chosen again.
    void refilter();
    // Rows in the address list, filtered or not.
    int totalRows() const { return m_told; }

    // Tells the rows the address list has published since the last time (up to MaxBatch of
    // them), now.
    void catchUp();

    // The part after the last "@", in lower case: example.com and EXAMPLE.com are one domain.
    static QString domainOf(QStringView address);
    // Addresses by domain, for every row the model has.
    const QHash<QString, int> &domainCounts() const { return m_domains; }

signals:
    // domainCounts() changed (with a batch of rows, or a reset).
    void domainsChanged();

private:
    QString addressAt(int listRow) const;
    QVariant cell(int listRow, int column, int role) const;
    bool accepts(int listRow) const;
    // Rows [first, end) of the list: their domains counted, their keys made.
    void takeIn(int first, int end);
    void makeKeys(int first, int end);
    bool less(int a, int b) const;
    // Sorts the shown rows again in a layout change that keeps persistent indexes.
    void reorder(const std::function<void()> &change);
    void rebuild();
    void takeAnswers();

    Session &m_session;
    QAbstractItemModel *m_source;
    QTimer *m_catchUp;
    int m_told = 0;           // the address list's first rows, taken in
    std::vector<int> m_shown; // the list rows shown, in the order shown
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    std::vector<QString> m_textKeys;  // source page, by list row, when sorted by it
    std::vector<qint64> m_numberKeys; // depth or time, by list row, when sorted by it
    QString m_filter;
    int m_filterColumn = AllColumns;
    QHash<QString, int> m_domains;
    QTimer *m_answers; // the mail check's answers, gathered like the rows
};

/// The search's failed pages as a table: URL, cause and time, in the order they failed.
class FailedPagesModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FailedPagesModel)

public:
    enum Column { Url, Cause, Time, ColumnCount };

    explicit FailedPagesModel(Session &session, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    Session &m_session;
};

// A time as the tables show it, in local time to the second.
QString tableTime(const QDateTime &time);

} // namespace trawl::ui
