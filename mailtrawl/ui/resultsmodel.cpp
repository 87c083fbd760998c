#include "mailtrawl/ui/resultsmodel.h"

#include "mailtrawl/commands/session.h"
#include "mailtrawl/engine/failuretext.h"
#include "mailtrawl/ui/uitexts.h"

#include <QTimer>

#include <algorithm>
#include <functional>

namespace trawl::ui {

namespace {

inline char32_t unitAt(QStringView text, qsizetype i)
{
    return text[i].unicode();
}

inline char32_t unitAt(QByteArrayView text, qsizetype i)
{
    return uchar(text[i]);
}

inline char32_t folded(QStringView text, qsizetype i)
{
    return text[i].toCaseFolded().unicode();
}

inline char32_t folded(QByteArrayView text, qsizetype i)
{
    const char32_t c = uchar(text[i]);
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

template<typename View> bool digitAt(View text, qsizetype i)
{
    const char32_t c = unitAt(text, i);
    return c >= '0' && c <= '9';
}

// Written out rather than QCollator's numeric mode, which the C locale ignores and which
// costs a locale-aware comparison where the table needs many cheap ones.
template<typename View> int compareNaturally(View a, View b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (digitAt(a, i) && digitAt(b, j)) {
            // Leading zeros do not count; then the longer run is the greater number.
            while (i < a.size() && unitAt(a, i) == '0')
                ++i;
            while (j < b.size() && unitAt(b, j) == '0')
                ++j;
            qsizetype endA = i;
            qsizetype endB = j;
            while (endA < a.size() && digitAt(a, endA))
                ++endA;
            while (endB < b.size() && digitAt(b, endB))
                ++endB;
            if (endA - i != endB - j)
                return endA - i < endB - j ? -1 : 1;
            for (; i < endA; ++i, ++j) {
                if (unitAt(a, i) != unitAt(b, j))
                    return unitAt(a, i) < unitAt(b, j) ? -1 : 1;
            }
            continue;
        }
        const char32_t ca = folded(a, i);
        const char32_t cb = folded(b, j);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size())
        return i < a.size() ? 1 : -1;
    // Equal but for letter case or leading zeros: by the code units.
    for (qsizetype k = 0; k < a.size() && k < b.size(); ++k) {
        if (unitAt(a, k) != unitAt(b, k))
            return unitAt(a, k) < unitAt(b, k) ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

QByteArrayView domainPart(QByteArrayView address)
{
    for (qsizetype i = address.size() - 1; i >= 0; --i) {
        if (address[i] == '@')
            return address.sliced(i + 1);
    }
    return {};
}

} // namespace

int naturalCompare(QStringView a, QStringView b)
{
    return compareNaturally(a, b);
}

int naturalCompare(QByteArrayView a, QByteArrayView b)
{
    return compareNaturally(a, b);
}

QString tableTime(const QDateTime &time)
{
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                          : QString();
}

// --- AddressTableModel ------------------------------------------------------------------------

AddressTableModel::AddressTableModel(Session &session, QObject *parent)
    : QAbstractTableModel(parent), m_session(session),
      m_source(session.model(ResultList::Addresses)), m_catchUp(new QTimer(this)),
      m_answers(new QTimer(this))
{
    m_answers->setSingleShot(true);
    connect(m_answers, &QTimer::timeout, this, &AddressTableModel::takeAnswers);
    connect(&session, &Session::mailCheckAnswered, this, [this] {
        if (!m_answers->isActive())
            m_answers->start(RefreshMs);
    });
    m_catchUp->setSingleShot(true);
    connect(m_catchUp, &QTimer::timeout, this, &AddressTableModel::catchUp);
    QAbstractItemModel *source = m_source;
    // The address list only grows at its end between resets: its first rows stay as taken.
    connect(source, &QAbstractItemModel::rowsInserted, this, [this] {
        if (!m_catchUp->isActive())
            m_catchUp->start(RefreshMs);
    });
    const auto reset = [this] {
        m_catchUp->stop();
        beginResetModel();
        m_told = std::min(m_source->rowCount(), int(m_session.addresses().size()));
        m_domains.clear();
        takeIn(0, m_told);
        rebuild();
        endResetModel();
    };
    connect(source, &QAbstractItemModel::modelReset, this, reset);
    connect(source, &QAbstractItemModel::rowsRemoved, this, reset);
    connect(source, &QAbstractItemModel::dataChanged, this, [this] {
        if (!m_shown.empty())
            emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
    });
    m_told = std::min(m_source->rowCount(), int(m_session.addresses().size()));
    takeIn(0, m_told);
    rebuild();
}

int AddressTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

int AddressTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString AddressTableModel::addressAt(int listRow) const
{
    const RowList &rows = m_session.addresses();
    return listRow >= 0 && listRow < m_told && listRow < rows.size() ? rows.at(listRow) : QString();
}

QString AddressTableModel::domainOf(QStringView address)
{
    const qsizetype at = address.lastIndexOf(u'@');
    return at < 0 ? QString() : address.mid(at + 1).toString().toLower();
}

QVariant AddressTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_shown.size()))
        return {};
    if (role == Qt::TextAlignmentRole)
        return index.column() == Depth || index.column() >= TakesMail ? QVariant(Qt::AlignCenter)
                                                                      : QVariant();
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    return cell(m_shown[size_t(index.row())], index.column(), role);
}

QVariant AddressTableModel::cell(int listRow, int column, int) const
{
    const QString text = addressAt(listRow);
    switch (column) {
    case Address:
        return text;
    case Domain:
        return domainOf(text);
    case TakesMail: {
        const MailDomain answer = m_session.addressMarks(text).mailDomain;
        return answer == MailDomain::Pending ? QString()
                                             : texts().mailDomainWords[size_t(answer) - 1];
    }
    case RoleAccount:
        return texts().roleWords[m_session.addressMarks(text).role ? 1 : 0];
    default:
        break;
    }
    const Provenance *source = m_session.provenance(listRow);
    if (!source)
        return {};
    switch (column) {
    case SourcePage:
        return source->page;
    case Depth:
        return source->depth ? QVariant(*source->depth) : QVariant();
    case FoundAt:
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

bool AddressTableModel::accepts(int listRow) const
{
    if (!m_session.addressShown(addressAt(listRow)))
        return false;
    if (m_filter.isEmpty())
        return true;
    const auto holds = [&](int column) {
        return cell(listRow, column, Qt::DisplayRole)
            .toString()
            .contains(m_filter, Qt::CaseInsensitive);
    };
    if (m_filterColumn != AllColumns)
        return holds(m_filterColumn);
    return holds(Address) || holds(SourcePage);
}

void AddressTableModel::takeIn(int first, int end)
{
    const RowList &rows = m_session.addresses();
    for (int i = first; i < end && i < rows.size(); ++i)
        ++m_domains[domainOf(rows.at(i))];
    makeKeys(first, end);
    emit domainsChanged();
}

void AddressTableModel::makeKeys(int first, int end)
{
    const bool text = m_sortColumn == SourcePage;
    const bool number = m_sortColumn == Depth || m_sortColumn == FoundAt ||
                        m_sortColumn == TakesMail || m_sortColumn == RoleAccount;
    if (!text)
        std::vector<QString>().swap(m_textKeys);
    if (!number)
        std::vector<qint64>().swap(m_numberKeys);
    if (!text && !number)
        return;
    if (text)
        m_textKeys.resize(size_t(m_told));
    else
        m_numberKeys.resize(size_t(m_told));
    for (int row = first; row < end; ++row) {
        const Provenance *source = m_session.provenance(row);
        if (text) {
            m_textKeys[size_t(row)] = source ? source->page : QString();
        } else if (m_sortColumn == TakesMail || m_sortColumn == RoleAccount) {
            const AddressMarks marks = m_session.addressMarks(addressAt(row));
            m_numberKeys[size_t(row)] =
                m_sortColumn == TakesMail ? qint64(marks.mailDomain) : qint64(marks.role);
        } else if (m_sortColumn == Depth) {
            m_numberKeys[size_t(row)] = source && source->depth ? *source->depth : -1;
        } else {
            m_numberKeys[size_t(row)] =
                source && source->foundAt.isValid() ? source->foundAt.toMSecsSinceEpoch() : -1;
        }
    }
}

bool AddressTableModel::less(int a, int b) const
{
    int order = 0;
    const RowList &rows = m_session.addresses();
    switch (m_sortColumn) {
    case Address:
        order = naturalCompare(rows.utf8At(a), rows.utf8At(b));
        break;
    case Domain:
        order = naturalCompare(domainPart(rows.utf8At(a)), domainPart(rows.utf8At(b)));
        break;
    case SourcePage:
        order =
            naturalCompare(QStringView(m_textKeys[size_t(a)]), QStringView(m_textKeys[size_t(b)]));
        break;
    case Depth:
    case FoundAt:
    case TakesMail:
    case RoleAccount: {
        const qint64 x = m_numberKeys[size_t(a)];
        const qint64 y = m_numberKeys[size_t(b)];
        order = x < y ? -1 : (x > y ? 1 : 0);
        break;
    }
    default:
        break;
    }
    // Equal keys keep the list's order, whichever way the column goes.
    if (order == 0)
        return a < b;
    return m_sortOrder == Qt::AscendingOrder ? order < 0 : order > 0;
}

void AddressTableModel::reorder(const std::function<void()> &change)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> listRows;
    listRows.reserve(size_t(before.size()));
    for (const QModelIndex &index : before)
        listRows.push_back(m_shown[size_t(index.row())]);
    change();
    if (!before.isEmpty()) {
        std::vector<int> position(size_t(m_told), -1);
        for (size_t i = 0; i < m_shown.size(); ++i)
            position[size_t(m_shown[i])] = int(i);
        QModelIndexList after;
        after.reserve(before.size());
        for (qsizetype k = 0; k < before.size(); ++k)
            after << index(position[size_t(listRows[size_t(k)])], before[k].column());
        changePersistentIndexList(before, after);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void AddressTableModel::rebuild()
{
    m_shown.clear();
    m_shown.reserve(size_t(m_told));
    for (int row = 0; row < m_told; ++row) {
        if (accepts(row))
            m_shown.push_back(row);
    }
    if (m_sortColumn >= 0)
        std::sort(m_shown.begin(), m_shown.end(), [this](int a, int b) { return less(a, b); });
}

void AddressTableModel::catchUp()
{
    m_catchUp->stop();
    const int published = std::min(m_source->rowCount(), int(m_session.addresses().size()));
    const int now = std::min(published, m_told + MaxBatch);
    if (now <= m_told)
        return;
    if (now < published)
        m_catchUp->start(0); // the rest once the views have shown this slice
    const int first = m_told;
    m_told = now;
    takeIn(first, now);
    std::vector<int> fresh;
    for (int row = first; row < now; ++row) {
        if (accepts(row))
            fresh.push_back(row);
    }
    if (fresh.empty())
        return;
    const auto byKey = [this](int a, int b) {
        return less(a, b);
    };
    if (m_sortColumn >= 0)
        std::sort(fresh.begin(), fresh.end(), byKey);
    // In at the end, then into their places: no sort of the rows already shown.
    const size_t old = m_shown.size();
    beginInsertRows({}, int(old), int(old + fresh.size()) - 1);
    m_shown.insert(m_shown.end(), fresh.begin(), fresh.end());
    endInsertRows();
    if (m_sortColumn < 0 || old == 0 || less(m_shown[old - 1], m_shown[old]))
        return;
    reorder([&] {
        // Each new row's place by a binary search from the last one's: few comparisons for a
        // few rows among many, then the runs between them copied.
        std::vector<int> merged;
        merged.reserve(m_shown.size());
        const auto oldEnd = m_shown.begin() + std::ptrdiff_t(old);
        auto from = m_shown.begin();
        for (auto it = oldEnd; it != m_shown.end(); ++it) {
            const auto at = std::upper_bound(from, oldEnd, *it, byKey);
            merged.insert(merged.end(), from, at);
            merged.push_back(*it);
            from = at;
        }
        merged.insert(merged.end(), from, oldEnd);
        m_shown.swap(merged);
    });
}

void AddressTableModel::refilter()
{
    beginResetModel();
    rebuild();
    endResetModel();
}

void AddressTableModel::takeAnswers()
{
    // Rows that a filter or the order depend on are placed again; otherwise the column is
    // repainted.
    const MailCheckConfig &check = m_session.mailCheck();
    if (check.onlyMailDomains || m_sortColumn == TakesMail) {
        makeKeys(0, m_told);
        refilter();
        return;
    }
    if (!m_shown.empty())
        emit dataChanged(index(0, TakesMail), index(rowCount() - 1, TakesMail));
}

void AddressTableModel::sort(int column, Qt::SortOrder order)
{
    if (column >= ColumnCount)
        return;
    m_sortColumn = column < 0 ? -1 : column;
    m_sortOrder = order;
    makeKeys(0, m_told);
    reorder([this] {
        if (m_sortColumn < 0)
            std::sort(m_shown.begin(), m_shown.end());
        else
            std::sort(m_shown.begin(), m_shown.end(), [this](int a, int b) { return less(a, b); });
    });
}

void AddressTableModel::setFilter(const QString &text, int column)
{
    const QString trimmed = text.trimmed();
    if (trimmed == m_filter && column == m_filterColumn)
        return;
    beginResetModel();
    m_filter = trimmed;
    m_filterColumn = column;
    rebuild();
    endResetModel();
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
