#include "mailtrawl/ui/resultsmodel.h"

#include "mailtrawl/commands/session.h"
#include "mailtrawl/engine/failuretext.h"
#include "mailtrawl/ui/uitexts.h"

#include <QTimer>

#include <algorithm>

namespace trawl::ui {

namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

// Written out rather than QCollator's numeric mode, which the C locale ignores and which
// costs a locale-aware comparison where the table needs many cheap ones.
int naturalCompare(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            // Leading zeros do not count; then the longer run is the greater number.
            while (i < a.size() && a[i] == u'0')
                ++i;
            while (j < b.size() && b[j] == u'0')
                ++j;
            qsizetype endA = i;
            qsizetype endB = j;
            while (endA < a.size() && isDigit(a[endA]))
                ++endA;
            while (endB < b.size() && isDigit(b[endB]))
                ++endB;
            if (endA - i != endB - j)
                return endA - i < endB - j ? -1 : 1;
            for (; i < endA; ++i, ++j) {
                if (a[i] != b[j])
                    return a[i] < b[j] ? -1 : 1;
            }
            continue;
        }
        const char32_t ca = a[i].toCaseFolded().unicode();
        const char32_t cb = b[j].toCaseFolded().unicode();
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    return a.compare(b);
}

QString tableTime(const QDateTime &time)
{
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                          : QString();
}

// --- AddressTableModel ------------------------------------------------------------------------

AddressTableModel::AddressTableModel(Session &session, QObject *parent)
    : QAbstractTableModel(parent), m_session(session),
      m_source(session.model(ResultList::Addresses)), m_catchUp(new QTimer(this))
{
    m_catchUp->setSingleShot(true);
    m_catchUp->setInterval(RefreshMs);
    connect(m_catchUp, &QTimer::timeout, this, &AddressTableModel::catchUp);
    QAbstractItemModel *source = m_source;
    // The address list only grows at its end between resets: its first rows stay as told.
    connect(source, &QAbstractItemModel::rowsInserted, this, [this] {
        if (!m_catchUp->isActive())
            m_catchUp->start();
    });
    const auto reset = [this] {
        m_catchUp->stop();
        beginResetModel();
        m_rows = m_source->rowCount();
        endResetModel();
        recount();
    };
    connect(source, &QAbstractItemModel::modelReset, this, reset);
    connect(source, &QAbstractItemModel::rowsRemoved, this, reset);
    connect(source, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &from, const QModelIndex &to) {
                if (from.row() < m_rows)
                    emit dataChanged(index(from.row(), 0),
                                     index(std::min(to.row(), m_rows - 1), ColumnCount - 1));
            });
    m_rows = m_source->rowCount();
    recount();
}

void AddressTableModel::catchUp()
{
    m_catchUp->stop();
    const int now = std::min(m_source->rowCount(), int(m_session.addresses().size()));
    if (now <= m_rows)
        return;
    const int first = m_rows;
    beginInsertRows({}, first, now - 1);
    m_rows = now;
    endInsertRows();
    countRows(first, now - 1);
}

int AddressTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int AddressTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString AddressTableModel::address(int row) const
{
    const RowList &rows = m_session.addresses();
    return row >= 0 && row < m_rows && row < rows.size() ? rows.at(row) : QString();
}

QString AddressTableModel::domainOf(QStringView address)
{
    const qsizetype at = address.lastIndexOf(u'@');
    return at < 0 ? QString() : address.mid(at + 1).toString().toLower();
}

QVariant AddressTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole &&
                             role != SortRole && role != Qt::TextAlignmentRole))
        return {};
    const int column = index.column();
    if (role == Qt::TextAlignmentRole)
        return column == Depth ? QVariant(Qt::AlignCenter) : QVariant();
    const QString text = address(index.row());
    switch (column) {
    case Address:
        return text;
    case Domain:
        return domainOf(text);
    default:
        break;
    }
    const Provenance *source = m_session.provenance(index.row());
    if (!source)
        return role == SortRole && column != SourcePage ? QVariant(qint64(-1)) : QVariant();
    switch (column) {
    case SourcePage:
        return source->page;
    case Depth:
        if (role == SortRole)
            return qint64(source->depth.value_or(-1));
        return source->depth ? QVariant(*source->depth) : QVariant();
    case FoundAt:
        if (role == SortRole)
            return source->foundAt.isValid() ? source->foundAt.toMSecsSinceEpoch() : qint64(-1);
        return tableTime(source->foundAt);
    default:
        return {};
    }
}

QVariant AddressTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    return texts().resultsColumns[size_t(section)];
}

void AddressTableModel::countRows(int first, int last)
{
    const RowList &rows = m_session.addresses();
    for (int i = first; i <= last && i < rows.size(); ++i)
        ++m_domains[domainOf(rows.at(i))];
    emit domainsChanged();
}

void AddressTableModel::recount()
{
    m_domains.clear();
    const int count = rowCount();
    if (count > 0)
        countRows(0, count - 1);
    else
        emit domainsChanged();
}

// --- ResultsProxy ---------------------------------------------------------------------------

ResultsProxy::ResultsProxy(QObject *parent) : QSortFilterProxyModel(parent)
{
    setSortRole(AddressTableModel::SortRole);
    // New rows take their places as they come; nothing is sorted again as a whole.
    setDynamicSortFilter(true);
}

void ResultsProxy::setFilter(const QString &text, int column)
{
    const QString trimmed = text.trimmed();
    if (trimmed == m_text && column == m_column)
        return;
    m_text = trimmed;
    m_column = column;
    invalidateFilter();
}

bool ResultsProxy::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const QVariant a = left.data(sortRole());
    const QVariant b = right.data(sortRole());
    if (a.typeId() == QMetaType::LongLong && b.typeId() == QMetaType::LongLong) {
        if (a.toLongLong() != b.toLongLong())
            return a.toLongLong() < b.toLongLong();
    } else {
        const int order = naturalCompare(a.toString(), b.toString());
        if (order != 0)
            return order < 0;
    }
    // Equal keys keep the list's order.
    return left.row() < right.row();
}

bool ResultsProxy::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (m_text.isEmpty())
        return true;
    const QAbstractItemModel *model = sourceModel();
    const auto holds = [&](int column) {
        return model->index(sourceRow, column, sourceParent)
            .data()
            .toString()
            .contains(m_text, Qt::CaseInsensitive);
    };
    if (m_column != AllColumns)
        return holds(m_column);
    return holds(AddressTableModel::Address) || holds(AddressTableModel::SourcePage);
}

// --- FailedPagesModel -------------------------------------------------------------------------

FailedPagesModel::FailedPagesModel(Session &session, QObject *parent)
    : QAbstractTableModel(parent), m_session(session)
{
    // A handful of pages, told once a batch: shown afresh each time.
    connect(&session, &Session::failedPagesChanged, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

int FailedPagesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_session.failedPages().size());
}

int FailedPagesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FailedPagesModel::data(const QModelIndex &index, int role) const
{
    const QList<FailedPage> &pages = m_session.failedPages();
    if (!index.isValid() || index.row() >= pages.size() ||
        (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    const FailedPage &page = pages.at(index.row());
    switch (index.column()) {
    case Url:
        return page.url;
    case Cause:
        return failureReason(page.outcome);
    case Time:
        return tableTime(page.time);
    default:
        return {};
    }
}

QVariant FailedPagesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    return texts().failedColumns[size_t(section)];
}

} // namespace trawl::ui
