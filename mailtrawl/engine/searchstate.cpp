#include "mailtrawl/engine/searchstate.h"

#include "mailtrawl/engine/linkscan.h"
#include "mailtrawl/engine/urlresolve.h"

#include <QAbstractEventDispatcher>
#include <QTimer>

#include <algorithm>

namespace trawl {

SearchState::SearchState(QObject *parent)
    : QObject(parent), List1{new RowList(RowList::Index::Whole, this),
                             new RowList(RowList::Index::WholeAndUrlPart, this),
                             new RowList(RowList::Index::WholeAndUrlPart, this)},
      m_notifyTimer(new QTimer(this))
{
    m_notifyTimer->setSingleShot(true);
    m_notifyTimer->setInterval(0);
    connect(m_notifyTimer, &QTimer::timeout, this, &SearchState::flushNotifications);
    for (RowList *list : List1)
        connect(list, &RowList::rowsWaiting, this, &SearchState::scheduleNotifications);
    connect(List1[VisitedList], &QAbstractItemModel::modelReset, this,
            [this] { m_visitedAliases.clear(); });
    connect(List1[PendingList], &QAbstractItemModel::modelReset, this,
            [this] { m_fetchAgain.clear(); });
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
    storeCounter(index, text, text.trimmed().toLongLong());
}

void SearchState::setCounterNumber(int index, qint64 value)
{
    storeCounter(index, QString::number(value), value);
}

void SearchState::storeCounter(int index, const QString &text, qint64 number)
{
    QString &slot = m_counters.at(size_t(index));
    if (slot == text)
        return;
    slot = text;
    m_counterNumbers.at(size_t(index)) = number;
    scheduleNotifications();
}

qint64 SearchState::counterNumber(int index) const
{
    return m_counterNumbers.at(size_t(index));
}

void SearchState::addToCounter(int index, qint64 delta)
{
    setCounterNumber(index, counterNumber(index) + delta);
}

void SearchState::recomputeAllUrls()
{
    setCounterNumber(AllUrls, counterNumber(VisitedUrls) + counterNumber(PendingUrls));
}

void SearchState::setNotifyInterval(int ms)
{
    m_notifyTimer->setInterval(ms);
}

void SearchState::scheduleNotifications()
{
    // Without an event loop (a scan run on its own) nobody watches; the texts are there to read.
    if (!m_notifyTimer->isActive() && QAbstractEventDispatcher::instance())
        m_notifyTimer->start();
}

void SearchState::flushNotifications()
{
    m_notifyTimer->stop();
    bool announced = false;
    for (RowList *list : List1)
        announced |= list->publish();
    for (int i = 0; i < CounterCount; ++i) {
        if (m_counters.at(size_t(i)) == m_announcedCounters.at(size_t(i)))
            continue;
        const QString text = m_counters.at(size_t(i));
        m_announcedCounters.at(size_t(i)) = text;
        announced = true;
        emit counterChanged(i, text);
    }
    if (announced)
        emit changed();
}

bool SearchState::followsLinksAt(int depth) const
{
    return directedCrawl() && depth < m_settings.depth() - 1;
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

void SearchState::sea_Mail(QByteArrayView page, QByteArrayView contentType)
{
    m_scanner.scan(page, contentType, [this](std::string_view address) {
        takeAddress(address);
        return true;
    });
}

void SearchState::takeAddress(std::string_view address)
{
    if (!m_filter.accepts(address)) {
        addToCounter(Rejected, 1);
        return;
    }
    const QString text = QString::fromLatin1(address.data(), qsizetype(address.size()));
    if (addresses().containsRow(text)) {
        addToCounter(Duplicates, 1);
    } else {
        addresses().append(text, RowKind::Bare);
        setCounterNumber(Addresses, addresses().size());
    }
}

bool SearchState::Fil_Mail(const QString &address) const
{
    return m_filter.accepts(address);
}

bool SearchState::sea_urlIn(QByteArrayView page, const QUrl &pageUrl, int depth,
                            QByteArrayView contentType, QByteArrayView encodedUrl)
{
    if (depth < 0 || depth > 9)
        return false; // a row carries its depth as one digit
    const bool stay = m_settings.staySite() == 1;
    const QString prefix = stay ? sitePrefix(m_settings.startUrl()) : QString();
    const QString digit = QString::number(depth);
    extractLinks(
        page, pageUrl, contentType,
        [&](const QString &link) {
            if (link.size() <= 13)
                return;
            if (stay && !link.startsWith(prefix))
                return;
            // Most links of a site lead to pages seen already: one look at the pending rows
            // serves both the test and the shorter path.
            const qsizetype waiting = pending().lastIndexOfUrlPart(link);
            if (waiting < 0 && isNewBeyondPending(link))
                queueRow(link + digit, RowKind::Crawl);
            else
                takeShorterPath(link, depth, waiting);
        },
        encodedUrl);
    return true;
}

// Pages fetched at once arrive in any order, so a long path may reach a page first; the
// shorter one found later decides its depth, or the pages behind it depend on timing.
void SearchState::takeShorterPath(const QString &url, int depth, qsizetype waiting)
{
    if (waiting >= 0) {
        // Bare rows and rows read from a file carry no depth of this crawl.
        const QString &row = pending().at(waiting);
        if (pending().kindAt(waiting) == RowKind::Crawl && rowDepth(row, RowKind::Crawl) > depth)
            pending().replaceRow(waiting, url + QString::number(depth));
        return;
    }
    if (!followsLinksAt(depth) || visited().containsRow(url))
        return; // nothing gained, or fetched bare as the start URL is
    const qsizetype seen = visited().lastIndexOfUrlPart(url);
    if (seen < 0 || visited().kindAt(seen) != RowKind::Crawl)
        return;
    const int fetchedAt = rowDepth(visited().at(seen), RowKind::Crawl);
    if (depth < fetchedAt && !followsLinksAt(fetchedAt)) {
        queueRow(url + QString::number(depth), RowKind::Crawl);
        m_fetchAgain.insert(url);
    }
}

bool SearchState::isNewUrl(const QString &url) const
{
    return !pending().containsUrlPart(url) && isNewBeyondPending(url);
}

bool SearchState::isNewBeyondPending(const QString &url) const
{
    return !visited().containsUrlPart(url) && !visited().containsRow(url) &&
           !m_visitedAliases.contains(url);
}

void SearchState::addVisitedAlias(const QString &url)
{
    addVisitedAlias(QUrl(url, QUrl::TolerantMode));
}

void SearchState::addVisitedAlias(const QUrl &url, QByteArrayView encoded)
{
    const QString normal = normalisedWebUrl(url, encoded);
    if (!normal.isEmpty())
        m_visitedAliases.insert(normal);
}

bool SearchState::isNewRow(const QString &row) const
{
    return !pending().containsRow(row) && !visited().containsRow(row);
}

void SearchState::queueRow(const QString &row, RowKind kind)
{
    pending().append(row, kind);
    setCounterNumber(PendingUrls, pending().size());
    recomputeAllUrls();
}

bool SearchState::recordVisit()
{
    if (pending().isEmpty())
        return false;
    const QString &row = pending().at(0);
    const RowKind kind = pending().kindAt(0);
    // A page fetched again keeps one visited row, with the depth it is fetched at now.
    qsizetype seen = -1;
    if (kind == RowKind::Crawl && !m_fetchAgain.isEmpty()) {
        const QString url = rowUrl(row, kind);
        if (m_fetchAgain.remove(url))
            seen = visited().lastIndexOfUrlPart(url);
    }
    if (seen >= 0 && visited().kindAt(seen) == RowKind::Crawl)
        visited().replaceRow(seen, row);
    else
        visited().append(row, kind);
    pending().removeFirst();
    setCounterNumber(VisitedUrls, visited().size());
    setCounterNumber(PendingUrls, pending().size());
    recomputeAllUrls();
    return true;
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
