#pragma once

#include "mailtrawl/engine/addressfilter.h"
#include "mailtrawl/engine/addressscan.h"
#include "mailtrawl/engine/counter.h"
#include "mailtrawl/engine/failedpage.h"
#include "mailtrawl/engine/provenance.h"
#include "mailtrawl/engine/rowlist.h"
#include "mailtrawl/engine/settings.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <array>
#include <optional>

class QTimer;

namespace trawl {

/// The whole state of a search: the address, pending and visited lists, the nine counters,
/// the settings a search reads and the members the crawl keeps.
///
/// Lists are models a view can show; counters are numbers and times, given their texts only
/// by counterText(). Both change at once for the engine, while views hear of them in batches:
/// new rows, counterChanged and changed() go out together at most once per pass of the event
/// loop (or per notify interval). Everything is touched on one thread.
class SearchState final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SearchState)

public:
    explicit SearchState(QObject *parent = nullptr);

    RowList &list(ResultList which) const;
    RowList &addresses() const { return *m_addresses; }
    RowList &pending() const { return *m_pending; }
    RowList &visited() const { return *m_visited; }

    // A count, 0 while it has none (after Clear, or so restored).
    qint64 count(Counter counter) const;
    void setCount(Counter counter, qint64 value);
    void addToCount(Counter counter, qint64 delta);
    // The search's clock counters.
    std::optional<QDateTime> startTime() const { return m_startTime; }
    void setStartTime(const QDateTime &time);
    void setTickTime(const QDateTime &time);
    std::optional<qint64> elapsedSeconds() const { return m_elapsed; }
    void setElapsedSeconds(qint64 seconds);
    // Whether a counter holds a value; every counter is empty after clearCounters().
    bool hasValue(Counter counter) const;
    void clearCounters();
    // The six counts to 0, as a new search starts them.
    void zeroCounts();
    // All URLs = visited + pending.
    void recomputeAllUrls();

    // The text a counter shows and the state file keeps ("" when it holds none).
    QString counterText(Counter counter) const;
    // Takes a counter from its text; a text that reads as no value of the counter empties it.
    void setCounterText(Counter counter, const QString &text);
    static QString timeText(const QDateTime &time);

    // How long changes gather before views hear of them; 0 is the next pass of the event loop.
    void setNotifyInterval(int ms);
    // Announces what changed since the last time, now: the lists' new rows, each counter whose
    // text differs from the one last announced, then changed().
    void flushNotifications();

    Settings &settings() { return m_settings; }
    const Settings &settings() const { return m_settings; }
    const AddressFilter &filter() const { return m_filter; }
    bool directedCrawl() const { return m_settings.urlPageShown(); }
    // Whether the links of a page fetched at this depth are followed: in a directed crawl, at
    // depths below the depth setting less one.
    bool followsLinksAt(int depth) const;

    // The keyword search's paging: each result source's next page, none once its paging is
    // over (or never began); whether its result-page job fetches; the query asked. Sources are
    // indexed as the keyword search numbers them, the main source (whose position Continue
    // takes up) first.
    struct Paging
    {
        static constexpr size_t SourceCount = 4;
        std::array<std::optional<qint64>, SourceCount> nextPage;
        std::array<bool, SourceCount> jobRunning{};
        QString query;

        bool pageToCome() const;
        bool anyJobRunning() const;
    };
    Paging paging;
    // What Continue takes up: the mode of the last search, and where the main result source's
    // paging stood when it ended (none when it was over).
    struct Saved
    {
        bool directed = false;
        std::optional<qint64> mainPosition = 0;
        // A keyword search whose paging was cut short.
        bool keywordSearchToResume() const { return !directed && mainPosition > 0; }
    };
    Saved saved;
    // The no-result message was shown for this search.
    bool noResultShown = false;

    // A search runs exactly while the Stop command is enabled.
    bool running() const { return m_running; }
    void setRunning(bool running);

    // Scans a page's received bytes for addresses and adds those that pass the filters and
    // are new. source: where the page came from, for the addresses' provenance.
    void scanPageForAddresses(QByteArrayView page, QByteArrayView contentType = {},
                              const AddressSource &source = {});

    // Provenance: where each address of the list was first found in this search, and on how
    // many pages. The search's label names the search in it; beginSearchRecord() starts a
    // search's provenance afresh (Start), forgetProvenance() drops it with the list (Clear).
    const QString &searchLabel() const { return m_searchLabel; }
    void setSearchLabel(const QString &label) { m_searchLabel = label; }
    void beginSearchRecord(const QString &label);
    void forgetProvenance();
    // The label a search with these settings goes by: the start URL, or the keyword and the
    // additional keyword.
    static QString labelFor(const Settings &settings);
    const Provenance *provenance(const QString &address) const;
    const ProvenanceMap &provenanceMap() const { return m_provenance; }
    // Where a restored list's addresses came from (the search history's record of them).
    void restoreProvenance(ProvenanceMap provenance);
    // The sightings since the last call, for the search history; kept only when asked for.
    void setRecordSightings(bool record);
    QList<Sighting> takeSightings();
    // The pages of the search whose fetch failed for good, in the order they failed, each URL
    // once (with its latest failure). Emptied by Start and Clear; views hear of changes with
    // the batch of notifications (failedPagesChanged).
    const QList<FailedPage> &failedPages() const { return m_failedPages; }
    void addFailedPage(const FailedPage &page);
    // Restored from the search history.
    void setFailedPages(QList<FailedPage> pages);
    void clearFailedPages();
    // Takes the pages at these positions out (all when none are given) and returns them in
    // list order.
    QList<FailedPage> takeFailedPages(const QList<qsizetype> &positions);
    // The pages that failed since the last call, for the search history; kept only while
    // sightings are recorded.
    QList<FailedPage> takeNewFailedPages();
    // Whether an address passes the four filter boxes as they read now.
    bool passesFilters(const QString &address) const;
    // Queues the new links of a page (at pageUrl) at the given depth, or without one. A link
    // already pending at a greater depth gets this depth; one already fetched at a depth whose
    // links were not followed is queued again when they are at this depth. False for a depth
    // that is not one digit.
    // encodedUrl: pageUrl.toEncoded(QUrl::RemoveFragment), when the caller has it at hand.
    bool queueLinks(QByteArrayView page, const QUrl &pageUrl, std::optional<int> depth,
                    QByteArrayView contentType = {}, QByteArrayView encodedUrl = {});
    // The same for links a document or a sitemap names as they are written: each is resolved
    // against pageUrl (the origin of the rows it queues) and queued under the same rules.
    bool queueUrls(const QStringList &urls, const QUrl &pageUrl, std::optional<int> depth);

    // A URL is new when no pending or visited row holds it and no page was fetched under it.
    bool isNewUrl(const QString &url) const;
    // Remembers that a page was fetched under another spelling than its row (the start URL as
    // typed, the target of a redirect), so that links to it count as visited. Forgotten when
    // the visited list is emptied.
    void addVisitedAlias(const QString &url);
    void addVisitedAlias(const QUrl &url, QByteArrayView encoded = {});
    // Appends a row to the pending list and updates the counters.
    void queueRow(const UrlRow &row);
    // Whether the page limit per site lets one more page of url's site be queued; counts it.
    bool roomAtSite(const QString &url);
    // Moves the first pending row to the visited list, marked in flight, and updates the
    // counters; a row queued again for a shorter path takes the place of its visited row
    // instead. Returns the visited row's position, or -1 when nothing is pending; replaced
    // gets the visited row it took the place of, if any.
    qsizetype recordVisit(std::optional<UrlRow> *replaced = nullptr)
    {
        return recordVisit(0, replaced);
    }
    // The same for the pending row at position (a row whose site is ready before the first's).
    qsizetype recordVisit(qsizetype position, std::optional<UrlRow> *replaced = nullptr);
    // Takes the pending row at position out without a visit (its site's robots.txt forbids it);
    // links to it are not queued again in this search.
    void skipPending(qsizetype position);
    // Puts rows whose fetch never ended back at the front of the pending list, in their order:
    // each visited row at its position is taken out (or given back the row it replaced).
    struct Unfinished
    {
        qsizetype visitedRow;
        std::optional<UrlRow> replaced;
    };
    void requeueUnfinished(const QList<Unfinished> &rows);

signals:
    void counterChanged(trawl::Counter counter, const QString &text);
    void runningChanged(bool running);
    // The failed pages changed (in a batch of notifications, before changed()).
    void failedPagesChanged();
    // Something shown changed; ends each batch of notifications.
    void changed();

private:
    // seenOnPage: addresses already taken from this page, which count the page once.
    void takeAddress(std::string_view address, const AddressSource &source,
                     QSet<QString> &seenOnPage);
    // What a link must meet to be queued, read once for all the links of a page.
    struct LinkRules
    {
        bool stay = false;
        QString prefix;
    };
    LinkRules linkRules() const;
    void queueLink(const QString &link, std::optional<int> depth, const QString &origin,
                   const LinkRules &rules);
    // waiting: the position of the pending row of the URL, or -1 when none is pending.
    void takeShorterPath(const QString &url, int depth, qsizetype waiting, const QString &origin);
    // isNewUrl for a URL known to have no pending row.
    bool isNewBeyondPending(const QString &url, QByteArrayView utf8) const;
    void counterChangedNow();
    template<typename T> void assignCounter(std::optional<T> &counter, const T &value);
    void scheduleNotifications();

    Settings m_settings;
    RowList *const m_addresses;
    RowList *const m_pending;
    RowList *const m_visited;
    static constexpr int CountCount = int(Counter::Rejected) + 1;
    std::array<std::optional<qint64>, CountCount> m_counts;
    std::optional<QDateTime> m_startTime;
    std::optional<QDateTime> m_tickTime;
    std::optional<qint64> m_elapsed;
    bool m_countersChanged = false;
    std::array<QString, CounterCount> m_announcedCounters;
    QTimer *const m_notifyTimer;
    QSet<QString> m_visitedAliases;
    QSet<QString> m_skipped; // URLs taken out without a visit
    // Pages queued of each site since the visited list was emptied, for the per-site limit.
    QHash<QString, qint64> m_queuedAtSite;
    QSet<QString> m_fetchAgain; // URLs of pending rows queued again for a shorter path
    QString m_searchLabel;
    ProvenanceMap m_provenance;
    bool m_recordSightings = false;
    QList<Sighting> m_sightings;
    QList<FailedPage> m_failedPages;
    QSet<QString> m_failedUrls;
    QList<FailedPage> m_newFailedPages;
    bool m_failedChanged = false;
    AddressFilter m_filter;
    AddressScanner m_scanner;
    bool m_running = false;
};

} // namespace trawl
