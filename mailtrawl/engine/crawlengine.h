#pragma once

#include "common/clock.h"
#include "common/pagetransfer.h"
#include "mailtrawl/engine/fetchslot.h"
#include "mailtrawl/engine/pagejob.h"
#include "mailtrawl/engine/pagestep.h"
#include "mailtrawl/engine/prompter.h"
#include "mailtrawl/engine/robotsfetch.h"
#include "mailtrawl/engine/searchstate.h"
#include "mailtrawl/engine/sitemapfetch.h"
#include "mailtrawl/engine/sites.h"

#include <QHash>
#include <QMap>
#include <QObject>

#include <array>
#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace trawl {

struct PageResult;

/// The crawl loop: hands pending rows to the fetch slots, takes in their pages and the start
/// page of a directed crawl, ticks progress every 10 seconds (the times every second) and ends
/// the search.
///
/// A slot takes the first pending row whose site is ready: its robots.txt known (and the row
/// allowed by it), fewer fetches running there than its room (one until it answers, up to the
/// per-site limit as it does: see SiteSchedule), and the gap its Crawl-delay asks for, or the
/// pause it asked for with 429 or 503 or a timeout gave it, over. Rows waiting for their site
/// keep their place; the rows of a site that timed out twice in a row fail without a fetch.
/// Owns the fetch slots (as many as the parallel setting asks for) and what each is working
/// on, the sites' schedule, the progress, wake and end-retry timers and the start-page job;
/// works on a SearchState it is given, whose settings say how many slots fetch at once and how
/// long a request may take. Everything runs on one thread.
class CrawlEngine final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CrawlEngine)

public:
    static constexpr int MaxSlots = Settings::MaxParallel;
    // A row that a site refused with 429 or 503 is asked for at most this often in all.
    static constexpr int MaxTries = 3;
    // A slot keeps a page buffer of up to this much for its next page; a larger one goes.
    static constexpr qsizetype KeptBufferBytes = 1024 * 1024;
    static constexpr int TickMs = 10000;
    // The end time and the elapsed time move on this often while a search runs.
    static constexpr int ClockTickMs = 1000;
    static constexpr int EndRetryMs = 500;

    CrawlEngine(SearchState &state, Clock &clock, Prompter &prompter, PageJobFactory newJob,
                QObject *parent = nullptr);
    ~CrawlEngine() override;

    SearchState &state() const { return m_state; }
    Clock &clock() const { return m_clock; }
    fetch::Session &fetches() { return m_fetches; }
    FetchSlot &slot(int index) const { return *m_slots.at(size_t(index)); }
    // No slot is taken.
    bool allSlotsFree() const;
    // Whether the end of the search waits for a result-page job (no new fetch starts then).
    bool endPending() const;

    // Reads what the first page's checks need on a thread of its own, for a search about to
    // start.
    void readListsAhead();
    // How long a page or a result page may take to answer, in seconds: the timeout setting.
    int requestTimeout() const;
    // The request for a crawled page or the start page: the timeout and page limit as set now.
    fetch::Request pageRequest(const QString &url) const;

    // Gives a slot the first pending row whose site is ready, or frees it (and ends the search
    // when nothing is left).
    void dispatchNext(int slot);
    // Ends the search, or, while a result-page job still works, retries every 500 ms. Rows
    // whose fetch was running go back to the front of the pending list.
    void endSearch();
    // The user stops the search: it ends as endSearch does and says it was stopped.
    void stopSearch();
    // The last search ended because the user stopped it.
    bool stoppedByUser() const { return m_stoppedByUser; }

    // Marks each idle slot within the parallel-fetch setting busy and dispatches it.
    void startIdleSlots();
    // Fetches the start page of a directed crawl through a new job.
    void fetchStartPage(const QString &url);
    // The crawl starts or continues: times reset, the progress tick runs.
    void beginTicking();
    // The rows whose fetch has not ended, in the order they were handed out, and the values a
    // stop would save now: what a save taken while the search runs must put back.
    QList<SearchState::Unfinished> unfinishedRows() const;
    SearchState::Saved savedNow() const;
    // The start URL while the start page is still to be read (empty otherwise).
    QString unreadStartPage() const;
    // Of this run: rows robots.txt kept us from, and the longest pause each site asked for.
    qint64 robotsDisallowed() const { return m_disallowed; }
    // Of this run: pages longer than the page limit, read up to it.
    qint64 pagesReadInPart() const { return m_pagesReadInPart; }
    // Of this run: the documents read, those that could not be, the limits they reached.
    const DocumentTally &documentTally() const { return m_documents; }
    // Of this run: sitemaps read, those that could not be, and the new rows they gave.
    qint64 sitemapsRead() const { return m_sitemaps.read(); }
    qint64 sitemapsUnreadable() const { return m_sitemaps.unreadable(); }
    qint64 sitemapPages() const { return m_sitemapPages; }
    const QMap<QByteArray, qint64> &sitePauses() const { return m_pauses; }
    // The program is leaving: no new fetch starts.
    void setExiting(bool exiting) { m_exiting = exiting; }
    bool exiting() const { return m_exiting; }

    const QString &status() const { return m_status; }
    void setStatus(const QString &text);
    // Whether the Continue command is available.
    bool continueEnabled() const { return m_continueEnabled; }
    void setContinueEnabled(bool enabled);

    // Pages of this run whose fetch failed, by class (an error status counts, though the
    // page is scanned like any other). Start page and result pages included.
    const std::array<int, FetchFailureCount> &failures() const { return m_failures; }
    void countFailure(const FetchOutcome &outcome);
    // A crawled page failed for good: counted, and kept in the search's failed pages.
    void recordFailure(const QString &url, std::optional<int> depth, FetchOutcome outcome);
    // How the start page of the last directed crawl was fetched.
    const FetchOutcome &startPageOutcome() const { return m_startPageOutcome; }
    // Tells the user of a failure that matters now (the start page, a search service):
    // emits failureReported.
    void reportFailure(const QString &text);
    // Why the search found nothing: the search could not reach what it starts from. Shown
    // at the end in place of the no-result message; empty when nothing such failed.
    const QString &endFailure() const { return m_endFailure; }
    void setEndFailure(const QString &text) { m_endFailure = text; }

    // The fetch helper died while it held a page of ours, was started again and has been
    // asked for the page once more: the user is told.
    void fetchHelperRestarted();
    // It died so again within a minute: the user is told, the pages it held are let go and
    // the search ends as a stopped one does, keeping what it found.
    void fetchHelperKeepsStopping();

signals:
    void statusChanged(const QString &text);
    void continueEnabledChanged(bool enabled);
    void searchEnded();
    void ticked();
    void failureReported(const QString &text);
    // The pages the fetch helper held are to be let go now: the search ends without them.
    void fetchHelperLost();

private:
    // What a slot works on.
    struct SlotWork
    {
        bool busy = false;     // taken by the sweep, or fetching
        bool inFlight = false; // a request is out
        // Its row's depth; none for a result link, the start URL or an imported URL, which are
        // crawled as the first level below the start page.
        std::optional<int> depth;
        int crawlDepth() const { return depth.value_or(1); }
        qsizetype visitedRow = -1;
        std::optional<UrlRow> replaced; // the visited row its row took the place of
        quint64 order = 0;              // when it was handed its row
        QString url;
        QByteArray site;
        QByteArray page; // kept from page to page
    };

    void onSlotFinished(int slot, FetchSlot::Result result);
    void notePage(const PageResult &result);
    // A site's robots.txt is known: a directed crawl reads the sitemaps it names, or
    // /sitemap.xml.
    void askSitemaps(const QByteArray &site, const robots::Rules &rules);
    void onSitemapUrls(const QString &sitemapUrl, const QStringList &urls);
    void onStartPage(const QByteArray &page);
    void onProgressTick();
    void onRobots(const QByteArray &site, const robots::Rules &rules, bool unreachable,
                  const FetchOutcome &outcome);
    // The position of the first pending row whose site is ready, or -1; rows robots.txt
    // forbids and rows of silent sites leave the list on the way, and sites not yet known are
    // asked for their rules. site: that row's site.
    qsizetype nextReadyRow(QByteArray &site);
    // The pending row at position becomes a visited row in flight (SearchState::recordVisit);
    // returns its visited row.
    qsizetype takeRow(qsizetype position, std::optional<UrlRow> *replaced = nullptr);
    // The pending row at position fails without a fetch: its site does not answer.
    void failUnanswered(qsizetype position);
    // A fetch of the site of url outside the slots ended so: an answer widens its room.
    void noteAnswer(const QString &url, const FetchOutcome &outcome);
    // A 429, or a 503 with Retry-After: the row waits again and its site pauses. False when the
    // answer asks for nothing, or the row had its tries.
    bool retryLater(SlotWork &work, const FetchSlot &fetch);
    void startPageJob(const QString &url);
    void ensureSlots(int count);
    qint64 nowMs() const { return m_clock.nowMs(); }
    bool obeysRobots() const { return !m_state.settings().ignoreRobots(); }
    bool slotInFlight() const;
    bool nothingLeft() const;
    void updateTimes();
    void finishVisit(SlotWork &work, VisitEnd end);
    void requeueInFlight();

    SearchState &m_state;
    Clock &m_clock;
    Prompter &m_prompter;
    PageJobFactory m_newJob;
    fetch::Session m_fetches; // before the slots, which use it until they go
    std::vector<std::unique_ptr<FetchSlot>> m_slots;
    std::vector<SlotWork> m_work;
    SiteSchedule m_sites;
    RobotsFetcher m_robots{m_fetches, m_clock};
    QHash<QString, int> m_tries; // answers asking to wait, by URL
    qint64 m_disallowed = 0;
    qint64 m_pagesReadInPart = 0;
    DocumentTally m_documents;
    SitemapFetcher m_sitemaps{m_fetches, m_clock};
    qint64 m_sitemapPages = 0;
    QMap<QByteArray, qint64> m_pauses;
    QString m_startUrlWaiting; // for its site's robots.txt
    quint64 m_dispatched = 0;
    std::unique_ptr<Timer> m_progressTimer;
    std::unique_ptr<Timer> m_clockTimer;
    std::unique_ptr<Timer> m_endRetryTimer;
    std::unique_ptr<Timer> m_wakeTimer; // a site's pause or gap is over
    std::future<void> m_listsRead;      // the top-level domains, read while the search starts
    std::unique_ptr<PageJob> m_startPageJob;
    bool m_startPagePending = false;
    bool m_exiting = false;
    bool m_continueEnabled = false;
    QString m_status;
    std::array<int, FetchFailureCount> m_failures{};
    FetchOutcome m_startPageOutcome;
    QString m_endFailure;
    bool m_stoppedByUser = false;
};

} // namespace trawl
