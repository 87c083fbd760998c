#include "mailtrawl/engine/searchstate.h"

#include "mailtrawl/engine/linkscan.h"

#include <algorithm>

namespace trawl {

SearchState::SearchState(QObject *parent)
    : QObject(parent), List1{new RowList(RowList::Index::Whole, this),
                             new RowList(RowList::Index::WholeAndUrlPart, this),
                             new RowList(RowList::Index::WholeAndUrlPart, this)}
{
    connect(List1[VisitedList], &QAbstractItemModel::modelReset, this,
            [this] { m_visitedAliases.clear(); });
    // The filter boxes are read at every address; their tokens are kept ready.
    connect(&m_settings, &Settings::changed, this, [this](Settings::Key key) {
        if (key != Settings::Key::Filter)
            return;
        for (int box = 0; box < 4; ++box)
            m_filter.setText(box, m_settings.filterText(box));
    });
}

void SearchState::setCounter(int index, const QString &text)
{
    QString &slot = m_counters.at(size_t(index));
    if (slot == text)
        return;
    slot = text;
    emit counterChanged(index, text);
}

void SearchState::setCounterNumber(int index, qint64 value)
{
    setCounter(index, QString::number(value));
}

std::optional<qint64> SearchState::counterNumber(int index) const
{
    bool ok = false;
    const qint64 value = m_counters.at(size_t(index)).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

bool SearchState::addToCounter(int index, qint64 delta)
{
    const auto value = counterNumber(index);
    if (!value)
        return false;
    setCounterNumber(index, *value + delta);
    return true;
}

bool SearchState::recomputeAllUrls()
{
    const auto visitedCount = counterNumber(VisitedUrls);
    const auto pendingCount = counterNumber(PendingUrls);
    if (!visitedCount || !pendingCount)
        return false;
    setCounterNumber(AllUrls, *visitedCount + *pendingCount);
    return true;
}

bool SearchState::allSlotsFree() const
{
    return std::none_of(SlotBusy.begin(), SlotBusy.end(), [](bool busy) { return busy; });
}

void SearchState::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    emit runningChanged(running);
}

bool SearchState::sea_Mail(QByteArrayView page, QByteArrayView contentType)
{
    return m_scanner.scan(page, contentType,
                          [this](std::string_view address) { return takeAddress(address); });
}

bool SearchState::takeAddress(std::string_view address)
{
    if (!m_filter.accepts(address)) {
        if (!addToCounter(Rejected, 1))
            return false;
        emit changed();
        return true;
    }
    const QString text = QString::fromLatin1(address.data(), qsizetype(address.size()));
    if (addresses().containsRow(text)) {
        if (!addToCounter(Duplicates, 1))
            return false;
    } else {
        addresses().append(text, RowKind::Bare);
        setCounterNumber(Addresses, addresses().size());
    }
    emit changed();
    return true;
}

bool SearchState::Fil_Mail(const QString &address) const
{
    return m_filter.accepts(address);
}

bool SearchState::sea_urlIn(QByteArrayView page, const QUrl &pageUrl, int depth,
                            QByteArrayView contentType)
{
    if (depth < 0 || depth > 9)
        return false; // a row carries its depth as one digit
    const bool stay = m_settings.staySite() == 1;
    const QString prefix = stay ? sitePrefix(m_settings.startUrl()) : QString();
    const QString digit = QString::number(depth);
    bool ok = true;
    extractLinks(page, pageUrl, contentType, [&](const QString &link) {
        if (!ok || link.size() <= 13)
            return;
        if (stay && !link.startsWith(prefix))
            return;
        if (!isNewUrl(link))
            return;
        ok = queueRow(link + digit, RowKind::Crawl);
    });
    return ok;
}

bool SearchState::isNewUrl(const QString &url) const
{
    return !pending().containsUrlPart(url) && !visited().containsUrlPart(url) &&
           !visited().containsRow(url) && !m_visitedAliases.contains(url);
}

void SearchState::addVisitedAlias(const QString &url)
{
    const QString normal = normalisedUrl(url);
    if (!normal.isEmpty())
        m_visitedAliases.insert(normal);
}

bool SearchState::isNewRow(const QString &row) const
{
    return !pending().containsRow(row) && !visited().containsRow(row);
}

bool SearchState::queueRow(const QString &row, RowKind kind)
{
    pending().append(row, kind);
    setCounterNumber(PendingUrls, pending().size());
    const bool ok = recomputeAllUrls();
    emit changed();
    return ok;
}

bool SearchState::recordVisit()
{
    if (pending().isEmpty())
        return false;
    visited().append(pending().at(0), pending().kindAt(0));
    pending().removeFirst();
    setCounterNumber(VisitedUrls, visited().size());
    setCounterNumber(PendingUrls, pending().size());
    const bool ok = recomputeAllUrls();
    emit changed();
    return ok;
}

QString SearchState::rowUrl(const QString &row, RowKind kind)
{
    if (row.isEmpty())
        return row;
    switch (kind) {
    case RowKind::Crawl:
        return row.chopped(1);
    case RowKind::Bare:
        return row;
    case RowKind::Unknown:
        break;
    }
    return row.back().isDigit() && row.back().unicode() < 128 ? row.chopped(1) : row;
}

int SearchState::rowDepth(const QString &row, RowKind kind)
{
    if (kind == RowKind::Bare || row.isEmpty())
        return 1;
    const char16_t last = row.back().unicode();
    return (last >= u'0' && last <= u'9') ? int(last - u'0') : 1;
}

} // namespace trawl
