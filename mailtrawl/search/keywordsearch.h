#pragma once

#include "mailtrawl/engine/crawlengine.h"
#include "mailtrawl/engine/pagejob.h"
#include "mailtrawl/search/metasearch.h"
#include "mailtrawl/search/refusal.h"

#include <QObject>
#include <QPointer>

#include <array>
#include <memory>

namespace trawl {

/// Pages through the result pages of the search services: Google (MyUrl) web and directory
/// results, whose links are queued as bare rows; Baidu (MyNews) results, which go through
/// address and link extraction; and, when one is set, a meta-search service (MySearx) whose
/// JSON results are queued like Google's. Keeps the paging progress bar.
///
/// A result page that refuses programs (see Refusal) is not harvested and ends its service's
/// paging at once; a service that does not answer within the request timeout fails the page.
/// Either is told through CrawlEngine::reportFailure, once per service and search.
class KeywordSearch final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeywordSearch)

public:
    static constexpr int ProgressFull = 765; // twips
    static constexpr int ProgressStep = 15;
    static constexpr int MaxRetries = 3;
    static constexpr int RetryDelayMs = 3000;
    static constexpr int MetaSearchPages = 10;

    KeywordSearch(CrawlEngine &crawl, PageJobFactory newJob, QObject *parent = nullptr);
    ~KeywordSearch() override;

    // The meta-search service and whether it is the only source; takes effect at the next
    // start.
    void setMetaSearch(const MetaSearchConfig &config) { m_metaSearch = config; }
    const MetaSearchConfig &metaSearch() const { return m_metaSearch; }

    // Start: the bar is shown empty and every source is asked from its first page.
    void start(const QString &query);
    // Continue: Google only, from the saved position.
    void resume(const QString &query);

    void Google_Search(const QString &query);
    void News_Search(const QString &query);
    void Searx_Search(const QString &query);

    void MyUrl_JobEnd(const QByteArray &page);
    void MyUrl_JobIsRun(bool running);
    void MyUrl_JobOutTime();
    void MyNews_JobEnd(const QByteArray &page);
    void MyNews_JobIsRun(bool running);
    void MyNews_JobOutTime();
    void MySearx_JobEnd(const QByteArray &page);
    void MySearx_JobIsRun(bool running);

    // The paging progress bar: Picture8's width in twips, and whether Picture9 shows.
    int progressWidth() const { return m_progressWidth; }
    bool progressVisible() const { return m_progressVisible; }

    // The URLs most recently handed to the jobs (as sent).
    const QString &lastGoogleUrl() const { return m_lastGoogleUrl; }
    const QString &lastBaiduUrl() const { return m_lastBaiduUrl; }
    const QString &lastSearxUrl() const { return m_lastSearxUrl; }

    enum Source { Google, Baidu, Searx, SourceCount };
    // How the result pages of one service went in this run.
    struct SourceStatus
    {
        int asked = 0;    // result pages delivered (failed and refused ones included)
        int answered = 0; // of them, pages that came without a failure or refusal
        FetchOutcome lastFailure;
        Refusal refusal = Refusal::None;
    };
    const SourceStatus &sourceStatus(Source source) const { return m_sources[source]; }
    // Some service was asked, and none gave a single result page.
    bool everySourceFailed() const;
    // One line per service that refused or failed in this run, for the end of a search.
    QStringList sourceReport() const;

signals:
    void progressChanged(int width, bool visible);
    // Whether any result-page job (UrlJobRunning, NewsJobRunning, SearxJobRunning) works, on
    // each change.
    void resultJobsRunningChanged(bool anyRunning);

private:
    void setProgress(int width, bool visible);
    void widenProgress();
    void release(QPointer<PageJob> &job);
    PageJob *renew(QPointer<PageJob> &job);
    bool mayRequest() const;
    void afterGooglePage();
    void googlePageFailed();
    void queueResultLinks(const QStringList &links);
    void afterSearxPage();
    void endIfDone();
    void setJobRunning(bool &flag, bool running);
    bool &runningFlag(Source source);
    QPointer<PageJob> &jobOf(Source source);
    // Counts a delivered result page; false, with the user told, when it failed.
    bool noteResultPage(Source source, const FetchOutcome &outcome);
    // The page turned programs away: told once, and the end explains it.
    void noteRefusal(Source source, Refusal refusal, const FetchOutcome &outcome);
    void tellOnce(Source source, const QString &text);
    void updateEndFailure();
    // The answer timer of a source's job runs from the moment its fetch starts.
    void onJobIsRun(Source source, bool running);
    void onNoAnswer(Source source);

    CrawlEngine &m_crawl;
    SearchState &m_state;
    PageJobFactory m_newJob;
    MetaSearchConfig m_metaSearch;
    QPointer<PageJob> m_myUrl;
    QPointer<PageJob> m_myNews;
    QPointer<PageJob> m_mySearx;
    std::unique_ptr<Timer> m_retryTimer;
    std::array<std::unique_ptr<Timer>, SourceCount> m_answerTimers;
    int m_retries = 0;
    int m_progressWidth = 0;
    bool m_progressVisible = false;
    QString m_lastGoogleUrl;
    QString m_lastBaiduUrl;
    QString m_lastSearxUrl;
    std::array<SourceStatus, SourceCount> m_sources{};
    std::array<bool, SourceCount> m_told{};
};

} // namespace trawl
