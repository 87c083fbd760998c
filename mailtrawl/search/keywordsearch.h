#pragma once

#include "mailtrawl/engine/crawlengine.h"
#include "mailtrawl/engine/pagejob.h"
#include "mailtrawl/search/bravesearch.h"
#include "mailtrawl/search/metasearch.h"
#include "mailtrawl/search/refusal.h"
#include "mailtrawl/search/resultsource.h"
#include "mailtrawl/search/sourcechoice.h"
#include "mailtrawl/search/statepaging.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>

#include <array>
#include <memory>
#include <optional>

namespace trawl {

/// Pages through the result pages of the search services, each a ResultSource: Google, Baidu
/// and, when they are set up, a meta-search service and the Brave Search API. Owns one result-page
/// job, answer timer and retry timer per service, the tally of how each service answered, and the
/// paging progress bar, which follows Google's paging.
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
    static constexpr int RetryDelayMs = 3000;
    // The service whose paging the progress bar shows and Continue resumes: its position is
    // the one a stopped search keeps.
    static constexpr Service MainService = Service::Google;
    // The search state keeps the main service's paging first, and as many sources as there are.
    static_assert(size_t(MainService) == 0);
    static_assert(ServiceCount == SearchState::Paging::SourceCount);

    KeywordSearch(CrawlEngine &crawl, PageJobFactory newJob, QObject *parent = nullptr);
    ~KeywordSearch() override;

    // The meta-search service and whether it is the only source; whether it is asked is
    // decided at the next start.
    void setMetaSearch(const MetaSearchConfig &config) { m_metaSearch = config; }
    const MetaSearchConfig &metaSearch() const { return m_metaSearch; }
    void setBrave(const BraveConfig &config) { m_brave = config; }
    const BraveConfig &brave() const { return m_brave; }
    // The services a search asks, of those set up; none: Google and Baidu (unless the
    // meta-search service is the only one) and every service set up besides.
    void setSources(const std::optional<QList<Service>> &sources) { m_sources = sources; }
    const std::optional<QList<Service>> &sources() const { return m_sources; }
    // Whether a service can be asked: the meta-search service needs its URL, Brave a key.
    bool configured(Service service) const;
    static QList<Service> defaultServices(const MetaSearchConfig &metaSearch,
                                          const BraveConfig &brave);

    // Start: the bar is shown empty and every service is asked from its first page.
    void start(const QString &query);
    // Continue: the main service only, from its saved position.
    void resume(const QString &query);

    // A service's job delivered its result page, or started or stopped fetching.
    void onResultPage(Service service, const QByteArray &page);
    void onJobRunning(Service service, bool running);

    // The paging progress bar: its width in twips, and whether it shows.
    int progressWidth() const { return m_progressWidth; }
    bool progressVisible() const { return m_progressVisible; }

    // How the result pages of one service went in this run.
    struct SourceStatus
    {
        int asked = 0;    // result pages delivered (failed and refused ones included)
        int answered = 0; // of them, pages that came without a failure or refusal
        FetchOutcome lastFailure;
        Refusal refusal = Refusal::None;
    };
    const SourceStatus &sourceStatus(Service service) const { return channel(service).status; }
    // Some service was asked, and none gave a single result page.
    bool everySourceFailed() const;
    // One line per service that refused or failed in this run, for the end of a search.
    QStringList sourceReport() const;

signals:
    void progressChanged(int width, bool visible);
    // Whether any service's result-page job works, on each change.
    void resultJobsRunningChanged(bool anyRunning);

private:
    // Everything the paging of one service uses.
    struct Channel
    {
        std::unique_ptr<ResultSource> source;
        QPointer<PageJob> job;
        std::unique_ptr<Timer> answerTimer;
        std::unique_ptr<Timer> retryTimer;
        int retriesUsed = 0;
        bool waited = false; // a refusal's wait was kept once in this search
        QDateTime lastAsked; // the latest request, for the service's pace
        SourceStatus status;
        bool told = false;
    };

    Channel &channel(Service service) { return m_channels[size_t(service)]; }
    const Channel &channel(Service service) const { return m_channels[size_t(service)]; }
    void resetChannels();

    void askNextPage(Service service);
    // The page was not complete or not answered: ask again after a pause, or give up.
    void pageFailed(Service service);
    // After a page was dealt with: idle slots take new result links, and paging goes on.
    void afterPage(Service service);
    // Marks a service's paging as over; its job goes when paging next looks at it.
    void markOver(Service service);
    void harvest(Service service, const QByteArray &page, const PageReading &reading);
    void queueResultLinks(const QStringList &links, const QString &origin);
    void endIfDone();
    bool mayRequest() const;
    SearchTerms terms() const;
    std::array<bool, ServiceCount> askedServices() const;

    void setProgress(int width, bool visible);
    void widenProgress();
    void release(Service service);
    PageJob *renew(Service service);
    void setJobRunning(Service service, bool running);
    void onNoAnswer(Service service);

    // Counts a delivered result page; a failed one is told.
    void noteResultPage(Service service, const FetchOutcome &outcome);
    // The page turned programs away: told once, and the end explains it.
    void noteRefusal(Service service, Refusal refusal, const FetchOutcome &outcome);
    void tellOnce(Service service, const QString &text);
    void updateEndFailure();

    CrawlEngine &m_crawl;
    SearchState &m_state;
    StatePaging m_paging;
    PageJobFactory m_newJob;
    MetaSearchConfig m_metaSearch;
    BraveConfig m_brave;
    std::optional<QList<Service>> m_sources;
    std::array<Channel, ServiceCount> m_channels;
    int m_progressWidth = 0;
    bool m_progressVisible = false;
};

} // namespace trawl
