#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QSortFilterProxyModel>
#include <QStringView>

class QTimer;

namespace trawl {
class Session;
}

namespace trawl::ui {

// Natural order: digit runs compare by their value (author3 before author12), the rest
// without regard to letter case; texts equal so far compare case-sensitively, so the order
// is total. Negative, zero or positive as a comes before, with or after b.
int naturalCompare(QStringView a, QStringView b);

/// The address list as a table: address, domain, source page, depth and when it was found
/// (the address's provenance). Follows the session's address model row for row, its new rows
/// gathered for up to RefreshMs and told in one insertion (a sorted view places each, and
/// repaints once for all); a reset (sort, clear, restore) at once. Keeps the number of
/// addresses of each domain up to date with the rows it has told.
class AddressTableModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AddressTableModel)

public:
    enum Column { Address, Domain, SourcePage, Depth, FoundAt, ColumnCount };
    // The value a column sorts by: the text, or a number for depth and time.
    static constexpr int SortRole = Qt::UserRole + 1;

    static constexpr int RefreshMs = 100;

    explicit AddressTableModel(Session &session, QObject *parent = nullptr);

    // Tells the rows the address list has published since the last time, now.
    void catchUp();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    QString address(int row) const;
    // The part after the last "@", in lower case: example.com and EXAMPLE.com are one domain.
    static QString domainOf(QStringView address);
    // Addresses by domain, for every row the model has.
    const QHash<QString, int> &domainCounts() const { return m_domains; }

signals:
    // domainCounts() changed (with a batch of rows, or a reset).
    void domainsChanged();

private:
    void countRows(int first, int last);
    void recount();

    Session &m_session;
    QAbstractItemModel *m_source;
    QTimer *m_catchUp;
    int m_rows = 0; // rows told to views: the address list's first rows
    QHash<QString, int> m_domains;
};

/// The results table's order and filter: any column in natural order, and the rows whose
/// address, domain or source page holds the filter text (or one column of them).
class ResultsProxy final : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ResultsProxy)

public:
    // -1: address, domain and source page; else a column of AddressTableModel.
    static constexpr int AllColumns = -1;

    explicit ResultsProxy(QObject *parent = nullptr);

    void setFilter(const QString &text, int column = AllColumns);
    const QString &filterText() const { return m_text; }

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString m_text;
    int m_column = AllColumns;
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
