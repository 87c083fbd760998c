#include "mailtrawl/engine/searchstate.h"

#include "mailtrawl/engine/linkscan.h"
#include "mailtrawl/engine/messages.h"
#include "mailtrawl/engine/urlresolve.h"

#include <QAbstractEventDispatcher>
#include <QTimer>

#include <algorithm>

namespace trawl {

namespace {

const QString TimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
// The elapsed counter reads "N 秒", the unit as the window shows it in any language.
const QString SecondsSuffix = QStringLiteral(" 秒");

} // namespace

SearchState::SearchState(QObject *parent)
    : QObject(parent), m_addresses(new RowList(this)), m_pending(new RowList(this)),
      m_visited(new RowList(this)), m_notifyTimer(new QTimer(this))
{
    // One mailbox is one row, whatever the letter case of its domain.
    m_addresses->setKey(RowKey::AddressDomainCase);
    m_notifyTimer->setSingleShot(true);
    m_notifyTimer->setInterval(0);
    connect(m_notifyTimer, &QTimer::timeout, this, &SearchState::flushNotifications);
    for (RowList *list : {m_addresses, m_pending, m_visited})
        connect(list, &RowList::rowsWaiting, this, &SearchState::scheduleNotifications);
    connect(m_visited, &RowList::cleared, this, [this] {
        m_visitedAliases.clear();
        m_skipped.clear();
        m_queuedAtSite.clear();
    });
    connect(m_pending, &RowList::cleared, this, [this] { m_fetchAgain.clear(); });
    // The filter boxes are read at every address; their tokens are kept ready.
    connect(&m_settings, &Settings::changed, this, [this](Settings::Key key) {
        if (key != Settings::Key::Filter)
            return;
        for (int box = 0; box < 4; ++box)
            m_filter.setText(box, m_settings.filterText(box));
    });
}

RowList &SearchState::list(ResultList which) const
{
    switch (which) {
    case ResultList::Pending:
        return *m_pending;
    case ResultList::Visited:
        return *m_visited;
    case ResultList::Addresses:
        break;
    }
    return *m_addresses;
}

// An unset counter reads as 0 here; hasValue tells the two apart. The start and tick times are not
// numbers and also give 0.
qint64 SearchState::count(Counter counter) const
{
    const int i = int(counter);
    if (i < CountCount)
        return m_counts.at(size_t(i)).value_or(0);
    return counter == Counter::Elapsed ? m_elapsed.value_or(0) : 0;
}

void SearchState::setCount(Counter counter, qint64 value)
{
    const int i = int(counter);
    // Counters numbered from CountCount up live in fields of their own. Of these only the elapsed
    // seconds can be set as a number; a value for either time is ignored.
    if (i >= CountCount) {
        if (counter == Counter::Elapsed)
            setElapsedSeconds(value);
        return;
    }
    assignCounter(m_counts.at(size_t(i)), value);
}

// An unset counter starts from 0, so even a delta of 0 turns it into a set one.
void SearchState::addToCount(Counter counter, qint64 delta)
{
    setCount(counter, count(counter) + delta);
}

template<typename T> void SearchState::assignCounter(std::optional<T> &counter, const T &value)
{
    // An empty optional equals no value, so setting an unset counter to 0 is a change, and its
    // text goes from empty to "0".
    if (counter == value)
        return;
    counter = value;
    counterChangedNow();
}

void SearchState::setStartTime(const QDateTime &time)
{
    assignCounter(m_startTime, time);
}

void SearchState::setTickTime(const QDateTime &time)
{
    assignCounter(m_tickTime, time);
}

void SearchState::setElapsedSeconds(qint64 seconds)
{
    assignCounter(m_elapsed, seconds);
}

bool SearchState::hasValue(Counter counter) const
{
    switch (counter) {
    case Counter::StartTime:
        return m_startTime.has_value();
    case Counter::TickTime:
        return m_tickTime.has_value();
    case Counter::Elapsed:
        return m_elapsed.has_value();
    default:
        return m_counts.at(size_t(counter)).has_value();
    }
}

// Unsets the counters, so their texts become empty, whereas zeroCounts makes the counts show "0"
// and leaves both times and the elapsed seconds alone.
void SearchState::clearCounters()
{
    m_counts.fill(std::nullopt);
    m_startTime.reset();
    m_tickTime.reset();
    m_elapsed.reset();
    counterChangedNow();
}

void SearchState::zeroCounts()
{
    for (int i = 0; i < CountCount; ++i)
        setCount(Counter(i), 0);
}

// Adds the two counters, not the list sizes, so both must be up to date before the call: 3 visited
// and 7 pending give 10.
void SearchState::recomputeAllUrls()
{
    setCount(Counter::AllUrls, count(Counter::VisitedUrls) + count(Counter::PendingUrls));
}

QString SearchState::timeText(const QDateTime &time)
{
    return time.toString(TimeFormat);
}

QString SearchState::counterText(Counter counter) const
{
    switch (counter) {
    case Counter::StartTime:
        return m_startTime ? timeText(*m_startTime) : QString();
    case Counter::TickTime:
        return m_tickTime ? timeText(*m_tickTime) : QString();
    case Counter::Elapsed:
        return m_elapsed ? QString::number(*m_elapsed) + SecondsSuffix : QString();
    default: {
        const std::optional<qint64> &value = m_counts.at(size_t(counter));
        return value ? QString::number(*value) : QString();
    }
    }
}

// Reads back what counterText writes. Text that does not parse, the empty text included, leaves
// the counter unset rather than at 0 or its old value.
void SearchState::setCounterText(Counter counter, const QString &text)
{
    const QString trimmed = text.trimmed();
    const auto number = [](QStringView digits) -> std::optional<qint64> {
        bool ok = false;
        const qint64 value = digits.toLongLong(&ok);
        return ok ? std::optional<qint64>(value) : std::nullopt;
    };
    const auto time = [&trimmed]() -> std::optional<QDateTime> {
        const QDateTime value = QDateTime::fromString(trimmed, TimeFormat);
        return value.isValid() ? std::optional<QDateTime>(value) : std::nullopt;
    };
    switch (counter) {
    case Counter::StartTime:
        m_startTime = time();
        break;
    case Counter::TickTime:
        m_tickTime = time();
        break;
    case Counter::Elapsed: {
        QStringView digits(trimmed);
        // The suffix is compared without its leading space, so "75 秒", "75秒" and a bare "75" all
        // give 75.
        if (digits.endsWith(SecondsSuffix.trimmed()))
            digits.chop(SecondsSuffix.trimmed().size());
        m_elapsed = number(digits.trimmed());
        break;
    }
    default:
        m_counts.at(size_t(counter)) = number(trimmed);
        break;
    }
    // Called even when the value is the same as before; flushNotifications compares the texts and
    // drops what did not change.
    counterChangedNow();
}

void SearchState::counterChangedNow()
{
    m_countersChanged = true;
    scheduleNotifications();
}

// A longer interval gathers more changes into one announcement, at the price of views that lag
// further behind.
void SearchState::setNotifyInterval(int ms)
{
    m_notifyTimer->setInterval(ms);
}

// A timer already running is left alone. Restarting it at every change would put the announcement
// off for as long as changes kept coming.
void SearchState::scheduleNotifications()
{
    // Without an event loop (a scan run on its own) nobody watches; the values are there to
    // read.
    if (!m_notifyTimer->isActive() && QAbstractEventDispatcher::instance())
        m_notifyTimer->start();
}

void SearchState::flushNotifications()
{
    m_notifyTimer->stop();
    bool announced = false;
    for (RowList *list : {m_addresses, m_pending, m_visited})
        announced |= list->publish();
    if (m_countersChanged) {
        m_countersChanged = false;
        for (int i = 0; i < CounterCount; ++i) {
            QString text = counterText(Counter(i));
            if (text == m_announcedCounters.at(size_t(i)))
                continue;
            m_announcedCounters.at(size_t(i)) = text;
            announced = true;
            emit counterChanged(Counter(i), text);
        }
    }
    if (m_failedChanged) {
        m_failedChanged = false;
        announced = true;
        emit failedPagesChanged();
    }
    if (announced)
        emit changed();
}

bool SearchState::Paging::pageToCome() const
{
    return std::any_of(nextPage.begin(), nextPage.end(),
                       [](const std::optional<qint64> &page) { return page.has_value(); });
}

bool SearchState::Paging::anyJobRunning() const
{
    return std::any_of(jobRunning.begin(), jobRunning.end(), [](bool running) { return running; });
}

// Pages at the last depth are fetched but their links are not followed: with a depth setting of 3,
// links are followed at depths 0 and 1, not at 2.
bool SearchState::followsLinksAt(int depth) const
{
    return directedCrawl() && depth < m_settings.depth() - 1;
}

void SearchState::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    emit runningChanged(running);
}

void SearchState::scanPageForAddresses(QByteArrayView page, QByteArrayView contentType,
                                       const AddressSource &source)
{
    AddressSource at = source;
    if (!at.time.isValid())
        at.time = QDateTime::currentDateTimeUtc();
    QSet<QString> seenOnPage;
    qsizetype dropped = 0;
    m_scanner.scan(
        page, contentType,
        [&](std::string_view address) {
            takeAddress(address, at, seenOnPage);
            return true;
        },
        &dropped);
    // Candidates the shape check or the top-level domains turned away are rejected too.
    if (dropped > 0)
        addToCount(Counter::Rejected, dropped);
}

void SearchState::takeAddress(std::string_view address, const AddressSource &source,
                              QSet<QString> &seenOnPage)
{
    if (!m_filter.accepts(address)) {
        addToCount(Counter::Rejected, 1);
        return;
    }
    // The list keeps UTF-8: an ASCII address is looked up as it stands.
    const QByteArrayView bytes(address.data(), qsizetype(address.size()));
    const bool ascii = std::all_of(address.begin(), address.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    const QString text = QString::fromLatin1(bytes);
    bool first = false;
    const qsizetype row =
        ascii ? addresses().lastIndexOfUtf8(bytes) : addresses().lastIndexOf(text);
    // The list keeps the spelling first found; what is recorded of it goes by that spelling.
    QString listed = text;
    if (row >= 0 && addresses().utf8At(row) != bytes)
        listed = addresses().at(row);
    const bool firstOnPage = !seenOnPage.contains(listed);
    if (firstOnPage)
        seenOnPage.insert(listed);
    if (row >= 0) {
        addToCount(Counter::Duplicates, 1);
        if (!firstOnPage)
            return;
        // Another page with it: counted once per page.
        const auto found = m_provenance.find(listed);
        if (found != m_provenance.end() && found->page != source.page)
            ++found->pages;
    } else {
        addresses().append(text);
        setCount(Counter::Addresses, addresses().size());
        m_provenance.insert(text, {source.page, source.depth, source.time, m_searchLabel, 1});
        first = true;
    }
    if (m_recordSightings)
        m_sightings.append({listed, source.page, source.depth, source.time, first});
}

void SearchState::beginSearchRecord(const QString &label)
{
    m_searchLabel = label;
    m_provenance.clear();
    m_sightings.clear();
    clearFailedPages();
}

void SearchState::addFailedPage(const FailedPage &page)
{
    // Failed again (after a try again): its latest failure, at the end.
    if (m_failedUrls.contains(page.url)) {
        m_failedPages.removeIf([&](const FailedPage &p) { return p.url == page.url; });
        m_newFailedPages.removeIf([&](const FailedPage &p) { return p.url == page.url; });
    }
    m_failedPages.append(page);
    m_failedUrls.insert(page.url);
    if (m_recordSightings)
        m_newFailedPages.append(page);
    m_failedChanged = true;
    scheduleNotifications();
}

void SearchState::setFailedPages(QList<FailedPage> pages)
{
    m_failedPages = std::move(pages);
    m_failedUrls.clear();
    for (const FailedPage &page : std::as_const(m_failedPages))
        m_failedUrls.insert(page.url);
    m_newFailedPages.clear();
    m_failedChanged = true;
    scheduleNotifications();
}

void SearchState::clearFailedPages()
{
    setFailedPages({});
}

QList<FailedPage> SearchState::takeFailedPages(const QList<qsizetype> &positions)
{
    QList<FailedPage> taken;
    if (positions.isEmpty()) {
        taken = std::exchange(m_failedPages, {});
    } else {
        QList<qsizetype> sorted = positions;
        std::sort(sorted.begin(), sorted.end());
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        QList<FailedPage> kept;
        qsizetype next = 0;
        for (qsizetype i = 0; i < m_failedPages.size(); ++i) {
            if (next < sorted.size() && sorted[next] == i) {
                taken.append(m_failedPages[i]);
                ++next;
            } else {
                kept.append(m_failedPages[i]);
            }
        }
        m_failedPages = std::move(kept);
    }
    for (const FailedPage &page : std::as_const(taken)) {
        m_failedUrls.remove(page.url);
        m_newFailedPages.removeIf([&](const FailedPage &p) { return p.url == page.url; });
    }
    if (!taken.isEmpty()) {
        m_failedChanged = true;
        scheduleNotifications();
    }
    return taken;
}

QList<FailedPage> SearchState::takeNewFailedPages()
{
    return std::exchange(m_newFailedPages, {});
}

void SearchState::forgetProvenance()
{
    m_provenance.clear();
}

QString SearchState::labelFor(const Settings &settings)
{
    if (settings.urlPageShown()) {
        // A crawl of imported URLs alone has no start URL to go by.
        if (QUrl(settings.startUrl(), QUrl::TolerantMode).host().isEmpty())
            return Messages::tr("导入的网址");
        return settings.startUrl();
    }
    // The extra keyword follows the main one after a space, so "pump" and "valve" give "pump
    // valve"; a blank extra adds no trailing space.
    const QString extra = settings.extraKeyword().trimmed();
    return extra.isEmpty() ? settings.keyword().trimmed()
                           : settings.keyword().trimmed() + u' ' + extra;
}

// Null when nothing is recorded for the address. The pointer leads into the map, so use it before
// the next address is taken or the map is replaced or cleared.
const Provenance *SearchState::provenance(const QString &address) const
{
    const auto found = m_provenance.constFind(address);
    return found == m_provenance.cend() ? nullptr : &*found;
}

void SearchState::restoreProvenance(ProvenanceMap provenance)
{
    m_provenance = std::move(provenance);
}

void SearchState::setRecordSightings(bool record)
{
    m_recordSightings = record;
    if (!record)
        m_sightings.clear();
}

// Hands the sightings over and leaves the list empty, so each is delivered once.
QList<Sighting> SearchState::takeSightings()
{
    return std::exchange(m_sightings, {});
}

bool SearchState::passesFilters(const QString &address) const
{
    return m_filter.accepts(address);
}

bool SearchState::queueLinks(QByteArrayView page, const QUrl &pageUrl, std::optional<int> depth,
                             QByteArrayView contentType, QByteArrayView encodedUrl)
{
    if (depth && (*depth < 0 || *depth > 9))
        return false; // the state file keeps a row's depth as one digit
    // One text for every row the page queues: the rows share it.
    const QString origin = encodedUrl.isEmpty()
                               ? pageUrl.toString(QUrl::RemoveFragment)
                               : QString::fromLatin1(encodedUrl.data(), encodedUrl.size());
    const LinkRules rules = linkRules();
    extractLinks(
        page, pageUrl, contentType,
        [&](const QString &link) { queueLink(link, depth, origin, rules); }, encodedUrl);
    return true;
}

bool SearchState::queueUrls(const QStringList &urls, const QUrl &pageUrl, std::optional<int> depth)
{
    if (depth && (*depth < 0 || *depth > 9))
        return false;
    const QString origin = pageUrl.toString(QUrl::RemoveFragment);
    const LinkRules rules = linkRules();
    for (const QString &url : urls) {
        const QUrl written(url.trimmed(), QUrl::TolerantMode);
        if (!written.isValid())
            continue;
        const QString link =
            normalisedWebUrl(pageUrl.isEmpty() ? written : pageUrl.resolved(written));
        if (!link.isEmpty())
            queueLink(link, depth, origin, rules);
    }
    return true;
}

SearchState::LinkRules SearchState::linkRules() const
{
    LinkRules rules;
    rules.stay = m_settings.staySite();
    if (rules.stay)
        rules.prefix = sitePrefix(m_settings.startUrl());
    return rules;
}

void SearchState::queueLink(const QString &link, std::optional<int> depth, const QString &origin,
                            const LinkRules &rules)
{
    if (link.size() <= 13)
        return;
    if (rules.stay && !link.startsWith(rules.prefix))
        return;
    // The user's URL patterns, tested before anything is queued.
    if (!m_settings.urlPatterns().allows(link))
        return;
    // Most links of a site lead to pages seen already: one look at the pending rows serves
    // both the test and the shorter path.
    const QByteArray utf8 = link.toUtf8();
    const qsizetype waiting = pending().lastIndexOfUtf8(utf8);
    if (waiting < 0 && isNewBeyondPending(link, utf8)) {
        if (roomAtSite(link))
            queueRow({link, depth, origin});
    } else if (depth) {
        takeShorterPath(link, *depth, waiting, origin);
    }
}

bool SearchState::roomAtSite(const QString &url)
{
    const int limit = m_settings.maxPagesPerSite();
    if (limit <= 0)
        return true;
    const QUrl parsed(url);
    const QString site = parsed.scheme() + u'/' + parsed.host() + u':' +
                         QString::number(parsed.port(parsed.scheme() == u"https" ? 443 : 80));
    qint64 &queued = m_queuedAtSite[site];
    if (queued >= limit)
        return false;
    ++queued;
    return true;
}

// Pages fetched at once arrive in any order, so a long path may reach a page first; the
// shorter one found later decides its depth, or the pages behind it depend on timing.
void SearchState::takeShorterPath(const QString &url, int depth, qsizetype waiting,
                                  const QString &origin)
{
    if (waiting >= 0) {
        // Result links and imported URLs carry no depth of this crawl.
        const std::optional<int> queuedAt = pending().depthAt(waiting);
        // Only the depth is lowered, say from 4 to 2; the row keeps its place and the origin that
        // first queued it.
        if (queuedAt && *queuedAt > depth)
            pending().setDepth(waiting, depth);
        return;
    }
    if (!followsLinksAt(depth))
        return; // nothing gained
    const qsizetype seen = visited().lastIndexOf(url);
    // The URL is known only as an alias or as skipped, so there is no fetch depth to compare, and
    // a skipped URL stays skipped.
    if (seen < 0)
        return;
    const std::optional<int> fetchedAt = visited().depthAt(seen);
    if (!fetchedAt)
        return; // fetched without a depth, as the start URL is
    // Fetching again pays only if the first fetch was too deep for its links to be followed. With
    // a depth setting of 3, a page fetched at 2 and now found at 1 is queued again; one fetched at
    // 1 and found at 0 is not.
    if (depth < *fetchedAt && !followsLinksAt(*fetchedAt)) {
        queueRow({url, depth, origin});
        // The URL is now both pending and visited. The mark tells recordVisit to replace the
        // visited row instead of adding a second one.
        m_fetchAgain.insert(url);
    }
}

bool SearchState::isNewUrl(const QString &url) const
{
    const QByteArray utf8 = url.toUtf8();
    return !pending().containsUtf8(utf8) && isNewBeyondPending(url, utf8);
}

// Split from isNewUrl for queueLinks, which has already searched the pending rows. The caller must
// have done so, or a waiting URL would pass as new.
bool SearchState::isNewBeyondPending(const QString &url, QByteArrayView utf8) const
{
    return !visited().containsUtf8(utf8) && !m_visitedAliases.contains(url) &&
           !m_skipped.contains(url);
}

void SearchState::addVisitedAlias(const QString &url)
{
    addVisitedAlias(QUrl(url, QUrl::TolerantMode));
}

void SearchState::addVisitedAlias(const QUrl &url, QByteArrayView encoded)
{
    const QString normal = normalisedWebUrl(url, encoded);
    // Aliases are kept in normalised form; a URL that has none is not recorded.
    if (!normal.isEmpty())
        m_visitedAliases.insert(normal);
}

void SearchState::queueRow(const UrlRow &row)
{
    pending().append(row);
    setCount(Counter::PendingUrls, pending().size());
    recomputeAllUrls();
}

void SearchState::skipPending(qsizetype position)
{
    if (position < 0 || position >= pending().size())
        return;
    const QString url = pending().at(position);
    m_fetchAgain.remove(url);
    // Remembered so that a later page linking to the URL does not queue it again. This lasts until
    // the visited list is cleared.
    m_skipped.insert(url);
    pending().removeAt(position);
    setCount(Counter::PendingUrls, pending().size());
    recomputeAllUrls();
}

// Moves a pending row to the visited list and returns its visited position, or -1 for a position
// out of range. If it took the place of an earlier visit, that visit goes to replaced, which
// requeueUnfinished needs to restore it.
qsizetype SearchState::recordVisit(qsizetype position, std::optional<UrlRow> *replaced)
{
    if (position < 0 || position >= pending().size())
        return -1;
    UrlRow row = pending().rowAt(position);
    row.end = VisitEnd::InFlight;
    // A page fetched again keeps one visited row, with the depth it is fetched at now.
    qsizetype seen = -1;
    // The remove() both tests and uses up the mark, so it stands last: a row without a depth keeps
    // its mark.
    if (row.depth && !m_fetchAgain.isEmpty() && m_fetchAgain.remove(row.url))
        seen = visited().lastIndexOf(row.url);
    if (seen >= 0 && visited().depthAt(seen)) {
        if (replaced)
            *replaced = visited().rowAt(seen);
        visited().replaceRow(seen, row);
    } else {
        visited().append(row);
        seen = visited().size() - 1;
    }
    pending().removeAt(position);
    setCount(Counter::VisitedUrls, visited().size());
    setCount(Counter::PendingUrls, pending().size());
    recomputeAllUrls();
    return seen;
}

// Puts fetches that did not finish back at the head of the pending list, in the order given. The
// positions are those recordVisit returned and must still be valid; ones out of range are passed
// over.
void SearchState::requeueUnfinished(const QList<Unfinished> &rows)
{
    if (rows.isEmpty())
        return;
    QList<UrlRow> back;
    QList<qsizetype> taken;
    for (const Unfinished &row : rows) {
        if (row.visitedRow < 0 || row.visitedRow >= visited().size())
            continue;
        UrlRow again = visited().rowAt(row.visitedRow);
        again.end = VisitEnd::Unknown;
        if (row.replaced) {
            // Fetched before at a greater depth: that visit stands, and the shorter path waits.
            visited().replaceRow(row.visitedRow, *row.replaced);
            m_fetchAgain.insert(again.url);
        } else {
            // Only noted here: taking the row out now would shift the rows after it and make the
            // positions still to come wrong.
            taken.append(row.visitedRow);
        }
        back.append(std::move(again));
    }
    // takeRows wants ascending positions, and each once. Given rows 5 and 2, it takes 2 and 5,
    // while the pending list still gets 5 before 2.
    std::sort(taken.begin(), taken.end());
    taken.erase(std::unique(taken.begin(), taken.end()), taken.end());
    visited().takeRows(taken);
    // The fetch-again marks survive the reset of the pending list.
    const QSet<QString> fetchAgain = m_fetchAgain;
    // The copy of the marks was made after the loop, so it also holds those just added for
    // restored visits.
    pending().prependRows(back);
    m_fetchAgain = fetchAgain;
    setCount(Counter::VisitedUrls, visited().size());
    setCount(Counter::PendingUrls, pending().size());
    recomputeAllUrls();
}

} // namespace trawl
