#pragma once

#include "mailtrawl/engine/addressfilter.h"
#include "mailtrawl/engine/addressscan.h"
#include "mailtrawl/engine/rowlist.h"
#include "mailtrawl/engine/settings.h"

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <array>

class QTimer;

namespace trawl {

/// The whole state of a search: the address, pending and visited lists, the nine counters,
/// the inputs a search reads, the fetch-slot table and the members the crawl keeps.
///
/// Lists are models a view can show; counters are held as the texts they show. Both change at
/// once for the engine, while views hear of them in batches: new rows, counterChanged and
/// changed() go out together at most once per pass of the event loop (or per notify
/// interval). Everything is touched on one thread.
class SearchState final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SearchState)

public:
    enum ListIndex { AddressList = 0, PendingList = 1, VisitedList = 2 };
    enum CounterIndex {
        AllUrls = 0,
        VisitedUrls = 1,
        PendingUrls = 2,
        Addresses = 3,
        Duplicates = 4,
        Rejected = 5,
        StartTime = 6,
        TickTime = 7,
        Elapsed = 8,
    };
    static constexpr int SlotCount = 6;
    static constexpr int CounterCount = 9;

    explicit SearchState(QObject *parent = nullptr);

    // The three lists: List1[0] addresses, List1[1] pending rows, List1[2] visited rows.
    const std::array<RowList *, 3> List1;
    RowList &addresses() const { return *List1[AddressList]; }
    RowList &pending() const { return *List1[PendingList]; }
    RowList &visited() const { return *List1[VisitedList]; }

    // Counters, as the texts Label1[0..8] show.
    const QString &counter(int index) const { return m_counters.at(size_t(index)); }
    void setCounter(int index, const QString &text);
    void setCounterNumber(int index, qint64 value);
    // The number a counter shows. A counter without a number (empty after Clear, or so
    // restored) counts as 0, so counting goes on from there.
    qint64 counterNumber(int index) const;
    void addToCounter(int index, qint64 delta);
    // Label1[0] = Label1[1] + Label1[2], as numbers.
    void recomputeAllUrls();

    // How long changes gather before views hear of them; 0 is the next pass of the event loop.
    void setNotifyInterval(int ms);
    // Announces what changed since the last time, now: the lists' new rows, each counter whose
    // text differs from the one last announced, then changed().
    void flushNotifications();

    // The inputs of the search form and the selectors, read when a step needs them.
    Settings &settings() { return m_settings; }
    const Settings &settings() const { return m_settings; }
    const AddressFilter &filter() const { return m_filter; }
    bool directedCrawl() const { return m_settings.urlPageShown(); }
    // Whether the links of a page fetched at this depth are followed: in a directed crawl, at
    // depths below the depth setting less one.
    bool followsLinksAt(int depth) const;

    // Fetch slots.
    int MaxSlot = 3;
    std::array<bool, SlotCount> SlotBusy{};
    std::array<QByteArray, SlotCount> SlotPage;
    std::array<int, SlotCount> SlotDepth{};
    std::array<QString, SlotCount> SlotUrl;
    // No slot is marked busy, whatever MaxSlot is.
    bool allSlotsFree() const;

    // Members of a search.
    qint64 ResultPage = -50;
    qint64 NewsPage = 0;
    QByteArray PageText;
    QString QueryText;
    bool NoResultShown = false;
    qint64 SavedPage = 0;
    bool SavedUrlMode = false;
    bool UrlJobRunning = false;
    bool NewsJobRunning = false;
    // Whether Baidu's result pages are still to come: the search waits for them.
    bool NewsPaging = false;
    // The meta-search service's next result page (1 to 10); below 0 when none is to come.
    qint64 SearxPage = -1;
    bool SearxJobRunning = false;

    // A search runs exactly while the Stop command is enabled.
    bool running() const { return m_running; }
    void setRunning(bool running);

    // Scans a page's received bytes for addresses and adds those that pass the filters and
    // are new.
    void sea_Mail(QByteArrayView page, QByteArrayView contentType = {});
    // Whether an address passes the four filter boxes as they read now.
    bool Fil_Mail(const QString &address) const;
    // Queues the new links of a page (at pageUrl) as crawl rows of the given depth. A link
    // already queued as a crawl row at a greater depth gets this depth in its row; one already
    // fetched at a depth whose links were not followed is queued again when they are at this
    // depth. False for a depth that is not one digit.
    // encodedUrl: pageUrl.toEncoded(QUrl::RemoveFragment), when the caller has it at hand.
    bool sea_urlIn(QByteArrayView page, const QUrl &pageUrl, int depth,
                   QByteArrayView contentType = {}, QByteArrayView encodedUrl = {});

    // A URL is new when no pending row less its last character, no visited row less its last
    // character and no whole visited row equals it.
    bool isNewUrl(const QString &url) const;
    // Remembers that a page was fetched under another spelling than its row (the start URL as
    // typed, the target of a redirect), so that links to it count as visited. Forgotten when
    // the visited list is emptied.
    void addVisitedAlias(const QString &url);
    void addVisitedAlias(const QUrl &url, QByteArrayView encoded = {});
    // Whole-row test: no pending and no visited row equals the row.
    bool isNewRow(const QString &row) const;
    // Appends a row to the pending list and updates the counters.
    void queueRow(const QString &row, RowKind kind);
    // Moves the first pending row to the visited list and updates the counters; a row queued
    // again for a shorter path takes the place of its visited row instead. False when nothing is
    // pending.
    bool recordVisit();

    // The URL a row stands for: a crawl row less its depth digit; a bare row whole; a row of
    // unknown form less its last character only when that is a digit.
    static QString rowUrl(const QString &row, RowKind kind);
    // The depth digit of a row, or 1 when it has none.
    static int rowDepth(const QString &row, RowKind kind);

signals:
    void counterChanged(int index, const QString &text);
    void runningChanged(bool running);
    // Something shown changed; ends each batch of notifications.
    void changed();

private:
    void takeAddress(std::string_view address);
    // waiting: the index of the pending row of the URL, or -1 when none is pending.
    void takeShorterPath(const QString &url, int depth, qsizetype waiting);
    // isNewUrl for a URL known to have no pending row.
    bool isNewBeyondPending(const QString &url) const;
    // A counter's text and the number it reads as.
    void storeCounter(int index, const QString &text, qint64 number);
    void scheduleNotifications();

    Settings m_settings;
    std::array<QString, CounterCount> m_counters;
    // Their numbers as the texts read, kept beside them: a crawl counts several times a page.
    std::array<qint64, CounterCount> m_counterNumbers{};
    std::array<QString, CounterCount> m_announcedCounters;
    QTimer *const m_notifyTimer;
    QSet<QString> m_visitedAliases;
    QSet<QString> m_fetchAgain; // URLs of pending rows queued again for a shorter path
    AddressFilter m_filter;
    AddressScanner m_scanner;
    bool m_running = false;
};

} // namespace trawl
