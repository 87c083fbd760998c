#pragma once

#include "mailtrawl/engine/crawlengine.h"
#include "mailtrawl/engine/pagejob.h"

#include <QObject>
#include <QPointer>

#include <array>
#include <memory>

namespace trawl {

/// Pages through the result pages of the two search services: Google (MyUrl) web and
/// directory results, whose links are queued as bare rows, and Baidu (MyNews) results,
/// which go through address and link extraction. Keeps the paging progress bar.
class KeywordSearch final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KeywordSearch)

public:
    static constexpr int ProgressFull = 765; // twips
    static constexpr int ProgressStep = 15;
    static constexpr int MaxRetries = 3;
    static constexpr int RetryDelayMs = 3000;

    KeywordSearch(CrawlEngine &crawl, PageJobFactory newJob, QObject *parent = nullptr);
    ~KeywordSearch() override;

    // Start: the bar is shown empty and both services are asked from their first pages.
    void start(const QString &query);
    // Continue: Google only, from the saved position.
    void resume(const QString &query);

    void Google_Search(const QString &query);
    void News_Search(const QString &query);

    void MyUrl_JobEnd(const QByteArray &page);
    void MyUrl_JobIsRun(bool running);
    void MyUrl_JobOutTime();
    void MyNews_JobEnd(const QByteArray &page);
    void MyNews_JobIsRun(bool running);
    void MyNews_JobOutTime();

    // The paging progress bar: Picture8's width in twips, and whether Picture9 shows.
    int progressWidth() const { return m_progressWidth; }
    bool progressVisible() const { return m_progressVisible; }

    // The URLs most recently handed to the two jobs (as sent).
    const QString &lastGoogleUrl() const { return m_lastGoogleUrl; }
    const QString &lastBaiduUrl() const { return m_lastBaiduUrl; }

    enum Source { Google, Baidu, SourceCount };
    // How the result pages of one service went in this run.
    struct SourceStatus
    {
        int asked = 0;    // result pages delivered (failed ones included)
        int answered = 0; // of them, pages that came without a failure
        FetchOutcome lastFailure;
    };
    const SourceStatus &sourceStatus(Source source) const { return m_sources[source]; }
    // Some service was asked, and none answered a single result page.
    bool everySourceFailed() const;

signals:
    void progressChanged(int width, bool visible);
    // Whether either result-page job (UrlJobRunning, NewsJobRunning) works, on each change.
    void resultJobsRunningChanged(bool anyRunning);

private:
    void setProgress(int width, bool visible);
    void widenProgress();
    void release(QPointer<PageJob> &job);
    PageJob *renew(QPointer<PageJob> &job);
    bool mayRequest() const;
    void afterGooglePage();
    void setJobRunning(bool &flag, bool running);
    // Notes how a result page of source came; tells the user of the first failure of each.
    void noteResultPage(Source source, const PageJob *job, const QByteArray &page);

    CrawlEngine &m_crawl;
    SearchState &m_state;
    PageJobFactory m_newJob;
    QPointer<PageJob> m_myUrl;
    QPointer<PageJob> m_myNews;
    std::unique_ptr<Timer> m_retryTimer;
    int m_retries = 0;
    int m_progressWidth = 0;
    bool m_progressVisible = false;
    QString m_lastGoogleUrl;
    QString m_lastBaiduUrl;
    std::array<SourceStatus, SourceCount> m_sources{};
};

} // namespace trawl
