#pragma once

#include "mailtrawl/commands/sessiontypes.h"
#include "mailtrawl/engine/failedpage.h"
#include "mailtrawl/engine/pagestep.h"
#include "mailtrawl/results/mailcheck.h"

#include <QDate>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <optional>

#include <memory>

class QAbstractItemModel;
class QTimer;

namespace trawl {

class Clock;
class Checkpoints;
class History;
struct HistoryRow;
class CrawlEngine;
class KeywordSearch;
class PagePullLink;
class SearchCommands;
class SearchState;

namespace test {
struct SessionProbe;
}

/// One search session: the composition of the engine that the command line and the window
/// both drive, and all of it they see. Owns the search state, the crawl engine, the keyword
/// search, the commands and the link to pagepull; loads and saves the state. Front ends give
/// commands, read the lists, counters and settings, and hear of changes through its signals.
///
/// The clock, the prompter and the file chooser are handed in; so is the page-job factory
/// for tests (without one, jobs go to a pagepull child that the session owns).
class Session final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Session)

public:
    Session(Clock &clock, Prompter &prompter, FileChooser &chooser, PageJobFactory newJob = {},
            QObject *parent = nullptr);
    ~Session() override;

    // --- Commands ---------------------------------------------------------------------------

    // Starts pagepull now rather than at the first page job; false when it cannot run.
    bool startFetchServer();
    // Trusts the certificate authorities in these PEM files as well as the system's, such as a
    // private one of the user's own network, in this program and in pagepull. False, with the
    // reason, when a file cannot be read or holds no certificate.
    bool trustCertificateAuthorities(const QStringList &files, QString *error);

    // The selectors: each sets its setting to the value of mark i.
    void chooseTimeout(int mark);
    void chooseDepth(int mark);
    void chooseParallel(int mark);

    // The commands of the command bar.
    bool start();
    void stop();
    bool continueSearch();
    bool importUrls();
    bool clear();
    ListFileCommands::Outcome saveAddresses();
    // Save for some of the addresses (a selection of the results table), in their order.
    ListFileCommands::Outcome saveAddresses(const QStringList &addresses);
    ListFileCommands::Outcome exportUrls();
    void sortAddresses();

    // Imports a URL list named without the dialog, telling the prompter as the command does.
    ImportResult importUrlFile(const QString &path);

    // Scanning pages that no search fetched (files): the counts start at 0, as a search's do,
    // then each page adds its addresses that pass the filters.
    void startScan();
    // source: the file the page was read from, which its addresses name as their page.
    void scanPage(QByteArrayView page, QByteArrayView contentType = {}, const QString &source = {});

    // The window's load and unload: the state file, then the state after start.
    // A damaged state file is kept aside and the state starts clean (error says where).
    StateRestore load(QString *error = nullptr);
    bool save(QString *error = nullptr) const;
    // While a search runs, the state file is also saved along the way: every interval and
    // after every 10,000 new rows, so that a crash or a kill loses little. Off until asked
    // for; false, with error, when there is no place for the state file.
    static constexpr int DefaultCheckpointSeconds = 60;
    bool keepCheckpoints(QString *error = nullptr);
    void setCheckpointInterval(int seconds);

    // The meta-search service the keyword search asks besides the two services.
    const MetaSearchConfig &metaSearch() const;
    void setMetaSearch(const MetaSearchConfig &config);
    // The Brave Search API and its key (a secret: it is never shown, logged or saved in the
    // state file).
    const BraveConfig &brave() const;
    void setBrave(const BraveConfig &config);
    // The services a keyword search asks; none: the default (see KeywordSearch::setSources).
    const std::optional<QList<Service>> &sources() const;
    void setSources(const std::optional<QList<Service>> &sources);
    // The services a search asks by default with these settings.
    static QList<Service> defaultSources(const MetaSearchConfig &metaSearch,
                                         const BraveConfig &brave);
    // Asks the Brave Search API once with this key; braveKeyChecked tells what came back.
    void checkBraveKey(const QString &key);

    // The mail check: with verify on, each address's domain is asked of DNS as the address
    // is told (once per domain per search; answers younger than a day come from the history)
    // and role accounts are marked. Takes effect for the next search, and at once for
    // checkAddresses. The filters apply to what is written and shown, never to the lists.
    const MailCheckConfig &mailCheck() const;
    void setMailCheck(const MailCheckConfig &config);
    // Asks for the domains of these addresses (of every address of the list without any),
    // verify on or not: the command line's --save and --history.
    void checkAddresses(const QStringList &addresses);
    void checkAllAddresses();
    // Whether answers are still on their way.
    bool mailCheckBusy() const;
    // What the check says of an address (pending without a check).
    AddressMarks addressMarks(const QString &address) const;
    // Whether an address passes the filters of the mail check (always, with none on; "only
    // domains that take mail" only while the check is on).
    bool addressShown(const QString &address) const;

    // The program is on its way out: what still ends tells nobody.
    void setExiting(bool exiting);

    // How long changes gather before the signals tell of them; 0 is the next pass of the event
    // loop. flushNotifications() tells of them now.
    void setNotifyInterval(int ms);
    void flushNotifications();

    // A page job as the search makes them (for one-off fetches such as a service test).
    std::unique_ptr<PageJob> newPageJob() const;

    // --- What a front end reads -------------------------------------------------------------

    // The settings a search reads; the window binds its inputs to them.
    Settings &settings();
    const Settings &settings() const;

    const RowList &list(ResultList which) const;
    const RowList &addresses() const { return list(ResultList::Addresses); }
    const RowList &pending() const { return list(ResultList::Pending); }
    const RowList &visited() const { return list(ResultList::Visited); }
    // A list as a model for a view to show; views only read it.
    QAbstractItemModel *model(ResultList which) const;

    Counters counters() const;

    // The status line, and why the last search ended without a page to work on (empty when
    // it had one).
    const QString &status() const;
    const QString &endFailure() const;
    // The last search ended because the user stopped it.
    bool stoppedByUser() const;
    // Pages that could not be fetched, by failure.
    const std::array<int, FetchFailureCount> &failures() const;
    // The pages of the search whose fetch failed for good (kept in the search history with
    // the search, so that they outlive a restart; in memory only without a history).
    const QList<FailedPage> &failedPages() const;
    // Of this run: how many pages failed, by cause, in one line; empty when none did.
    QString failedPagesSummary() const;
    // Try again: the failed pages at these positions (all of them when none are given) leave
    // the failed and the visited list and wait in the pending list as they were queued, for
    // Continue to crawl. Not while a search runs. Returns how many were queued.
    qsizetype retryFailedPages(const QList<qsizetype> &positions = {});
    // What the search services said, a line each (for a keyword search).
    QStringList sourceReport() const;
    // Of the last crawl: the rows robots.txt kept it from and the sites that asked it to
    // wait, a line each; empty when there were none.
    QStringList politenessReport() const;
    // The same as numbers: the rows kept out, and how many sites asked to wait.
    qint64 robotsDisallowed() const;
    // Pages of this run longer than the page limit, told in a sentence; empty when none was.
    QString pagesReadInPartNote() const;
    // The documents read and not read, in the crawl and the scan ("" when none was met).
    QString documentsNote() const;
    // The sitemaps the crawl read and the pages they gave ("" when it met none).
    QString sitemapsNote() const;
    qsizetype pausedSites() const;

    bool continueAvailable() const;
    // Whether the search crawls from a start URL rather than from a keyword.
    bool directedCrawl() const;
    // Whether a search runs, and whether a result-page job is still fetching.
    bool running() const;
    bool resultJobsRunning() const;

    Prompter &prompter() const { return m_prompter; }

    // The URL a row of the pending or visited list stands for (empty for the address list).
    QString displayUrl(ResultList which, qsizetype row) const;
    // Where the address of a row was first found in its search; null when unknown.
    const Provenance *provenance(qsizetype addressRow) const;
    // The hint line's text for an address row: the page it was found on (empty when unknown).
    QString addressSourceHint(qsizetype addressRow) const;

    // The search history (history.sqlite in the data folder), kept unless the settings say
    // otherwise: each search's record, its sightings written along the way. Deletes it; false,
    // with the reason, when it cannot be removed.
    bool forgetHistory(QString *error = nullptr);
    // Writes what the search has seen into the history now and waits until it is committed.
    // False, with why, when the search could not be recorded or a write of it failed.
    bool flushHistory(QString *error = nullptr);
    // The addresses that searches before this one found, as the history holds them (empty
    // without a history).
    QSet<QString> addressesFoundBefore();
    // Every address of the history with where it was first found, first seen on or after
    // since. False, with the reason, when the history cannot be read.
    static bool readHistory(std::optional<QDate> since, QList<HistoryRow> &rows,
                            QString *error = nullptr);
    // The hint over the address list, with its count.
    QString addressCountHint() const;

    // The entries of the language and country selectors.
    static const QStringList &languageEntries();
    static const QStringList &countryEntries();
    // Whether a start URL is one a directed crawl can start from.
    static bool isUsableStartUrl(const QString &url);

signals:
    void counterChanged(trawl::Counter counter, const QString &text);
    // Ends each batch of notifications: the lists' new rows and the counters are told.
    void changesTold();
    void statusChanged(const QString &text);
    // A start page or a search service that cannot be had, as it happens.
    void failureReported(const QString &text);
    void continueAvailableChanged(bool available);
    void searchStarted();
    void searchEnded();
    // The failed pages changed (told with a batch of changes).
    void failedPagesChanged();
    // The search's progress tick.
    void ticked();
    // The keyword search's progress bar, in twips.
    void progressChanged(int widthTwips, bool visible);
    // A list file could not be written.
    void writeFailed(const QString &message);
    // No result-page job is fetching any more (after one was).
    void resultJobsIdle();
    // The state was saved along the way.
    void checkpointSaved();
    // The answer to checkBraveKey: what came back, and whether the key works.
    void braveKeyChecked(const QString &text, bool good);
    // A batch of the mail check's answers came; the marks of some addresses changed.
    void mailCheckAnswered();
    // Every domain asked for has its answer.
    void mailCheckIdle();

private:
    friend struct test::SessionProbe;

    void forwardSignals();
    // A search began (Start) or goes on (Continue): its record in the history.
    void recordSearch(bool continuing);
    void writeSightings() const;
    void writeFailedPages() const;
    History *openHistory(QString *error = nullptr);
    void newMailCheck();
    void feedMailCheck();

    // Declared in the order they depend on each other; destroyed the other way round.
    std::unique_ptr<PagePullLink> m_link;
    PageJobFactory m_newJob;
    std::unique_ptr<SearchState> m_state;
    std::unique_ptr<CrawlEngine> m_crawl;
    DocumentTally m_scanDocuments; // of the files --scan reads
    std::unique_ptr<KeywordSearch> m_keyword;
    std::unique_ptr<SearchCommands> m_commands;
    std::unique_ptr<ListFileCommands> m_listFiles;
    std::unique_ptr<Checkpoints> m_checkpoints;
    std::unique_ptr<PageJob> m_keyCheck;
    bool m_checkpointFailing = false;
    std::unique_ptr<History> m_history;
    qint64 m_searchId = 0; // the search's record in the history
    QTimer *m_historyTimer = nullptr;
    bool m_historyFailing = false;
    MailCheckConfig m_mailConfig;
    std::unique_ptr<MailCheck> m_mailCheck;
    qsizetype m_mailFed = 0; // the address rows handed to the check
    QString m_historyError;  // why this search is not (wholly) in the history
    Prompter &m_prompter;
    FileChooser &m_chooser;
};

} // namespace trawl
