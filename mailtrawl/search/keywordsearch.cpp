#include "mailtrawl/search/keywordsearch.h"

#include "mailtrawl/engine/failuretext.h"
#include "mailtrawl/search/querybuilder.h"

#include <QStringList>

namespace trawl {

namespace {

const QString &sourceName(int source)
{
    static const QString names[] = {QStringLiteral("Google"), QStringLiteral("Baidu")};
    return names[source];
}

bool containsNoCase(QByteArrayView page, QByteArrayView lowerNeedle)
{
    const qsizetype n = lowerNeedle.size();
    for (qsizetype from = 0;;) {
        const qsizetype lt = page.indexOf(lowerNeedle.front(), from);
        if (lt < 0 || lt + n > page.size())
            return false;
        if (QByteArrayView(page.sliced(lt, n)).compare(lowerNeedle, Qt::CaseInsensitive) == 0)
            return true;
        from = lt + 1;
    }
}

} // namespace

KeywordSearch::KeywordSearch(CrawlEngine &crawl, PageJobFactory newJob, QObject *parent)
    : QObject(parent), m_crawl(crawl), m_state(crawl.state()), m_newJob(std::move(newJob)),
      m_retryTimer(crawl.clock().createTimer(this))
{
    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer.get(), &Timer::timeout, this,
            [this] { Google_Search(m_state.QueryText); });
    connect(&m_crawl, &CrawlEngine::searchEnded, this, [this] {
        // Once the search is over the services are left alone: a result page still to come
        // would move paging on from the end's -50, and a waiting retry would ask again.
        m_retryTimer->stop();
        release(m_myUrl);
        setProgress(m_progressWidth, false);
    });
}

KeywordSearch::~KeywordSearch()
{
    delete m_myUrl.data();
    delete m_myNews.data();
}

void KeywordSearch::setProgress(int width, bool visible)
{
    if (width == m_progressWidth && visible == m_progressVisible)
        return;
    m_progressWidth = width;
    m_progressVisible = visible;
    emit progressChanged(width, visible);
}

void KeywordSearch::widenProgress()
{
    if (m_progressWidth < ProgressFull)
        setProgress(m_progressWidth + ProgressStep, m_progressVisible);
}

// Lets a job go. It may be the one whose event is being handled, so it is deleted later.
void KeywordSearch::release(QPointer<PageJob> &job)
{
    if (job) {
        job->disconnect(this);
        job->deleteLater();
    }
    job.clear();
}

PageJob *KeywordSearch::renew(QPointer<PageJob> &job)
{
    release(job);
    job = m_newJob().release();
    return job.data();
}

bool KeywordSearch::mayRequest() const
{
    return m_state.running() && !m_crawl.Timer6().isActive() && !m_crawl.exiting();
}

bool KeywordSearch::everySourceFailed() const
{
    bool asked = false;
    for (const SourceStatus &status : m_sources) {
        if (status.answered > 0)
            return false;
        asked = asked || status.asked > 0;
    }
    return asked;
}

void KeywordSearch::noteResultPage(Source source, const PageJob *job, const QByteArray &page)
{
    FetchOutcome outcome = job ? job->outcome() : FetchOutcome();
    if (!outcome.failed() && page.isEmpty())
        outcome = {FetchFailure::Other, outcome.httpStatus, {}};
    SourceStatus &status = m_sources[source];
    ++status.asked;
    if (!outcome.failed()) {
        ++status.answered;
        m_crawl.setEndFailure({});
        return;
    }
    m_crawl.countFailure(outcome);
    const bool first = !status.lastFailure.failed();
    status.lastFailure = outcome;
    // Retries and later pages fail the same way; once is enough to say so.
    if (first && status.answered == 0)
        m_crawl.reportFailure(sourceFailedText(sourceName(source), outcome));
    if (everySourceFailed()) {
        QStringList reasons;
        for (int i = 0; i < SourceCount; ++i) {
            if (m_sources[size_t(i)].asked > 0)
                reasons.append(sourceFailedText(sourceName(i), m_sources[size_t(i)].lastFailure));
        }
        m_crawl.setEndFailure(allSourcesFailedText(reasons));
    }
}

void KeywordSearch::start(const QString &query)
{
    m_retryTimer->stop();
    m_retries = 0;
    m_sources = {};
    setProgress(0, true);
    News_Search(query);
    Google_Search(query);
}

void KeywordSearch::resume(const QString &query)
{
    m_retryTimer->stop();
    m_retries = 0;
    m_sources = {};
    Google_Search(query);
}

void KeywordSearch::Google_Search(const QString &query)
{
    if (m_state.ResultPage < 0) {
        if (m_state.pending().isEmpty() && m_state.allSlotsFree()) {
            release(m_myUrl);
            m_crawl.search_End();
        } else if (!mayRequest()) {
            release(m_myUrl);
        }
        return;
    }
    widenProgress();
    PageJob *job = renew(m_myUrl);
    if (!job)
        return;
    connect(job, &PageJob::JobEnd, this, &KeywordSearch::MyUrl_JobEnd);
    connect(job, &PageJob::JobIsRun, this, &KeywordSearch::MyUrl_JobIsRun);
    connect(job, &PageJob::JobOutTime, this, &KeywordSearch::MyUrl_JobOutTime);
    const QString url =
        googleResultUrl(googleHost(), query, m_state.ResultPage,
                        RetLang(languageEntries().value(m_state.settings().languageIndex())),
                        RetCou(countryEntries().value(m_state.settings().countryIndex())));
    m_lastGoogleUrl = wireUrl(url, "UTF-8");
    job->StartUrl(m_lastGoogleUrl);
}

void KeywordSearch::News_Search(const QString &query)
{
    if (m_state.NewsPage >= 950 || !mayRequest()) {
        release(m_myNews);
        return;
    }
    PageJob *job = renew(m_myNews);
    if (!job)
        return;
    connect(job, &PageJob::JobEnd, this, &KeywordSearch::MyNews_JobEnd);
    connect(job, &PageJob::JobIsRun, this, &KeywordSearch::MyNews_JobIsRun);
    connect(job, &PageJob::JobOutTime, this, &KeywordSearch::MyNews_JobOutTime);
    // The service reads its query as GB2312; GB18030 is the superset it understands.
    m_lastBaiduUrl = wireUrl(baiduResultUrl(baiduHost(), query, m_state.NewsPage), "GB18030");
    job->StartUrl(m_lastBaiduUrl);
}

void KeywordSearch::MyUrl_JobEnd(const QByteArray &page)
{
    noteResultPage(Google, m_myUrl, page);
    widenProgress();
    if (!containsNoCase(page, "</html>")) {
        // A failed or cut-off page: ask again a few times, then take paging as over, so that
        // a search without network still ends.
        if (m_retries < MaxRetries) {
            ++m_retries;
            release(m_myUrl);
            m_retryTimer->start(RetryDelayMs);
            return;
        }
        m_retries = 0;
        m_state.ResultPage = -50;
        setProgress(ProgressFull, m_progressVisible);
        afterGooglePage();
        return;
    }
    m_retries = 0;
    m_state.PageText = page;
    m_state.ResultPage += 100;
    if (m_state.ResultPage > 1900) {
        m_state.ResultPage = -50;
        setProgress(ProgressFull, m_progressVisible);
    }
    const QStringList links = googleResultLinks(page, googleDomain(googleHost()));
    for (const QString &link : links) {
        if (!m_state.isNewRow(link))
            continue;
        m_state.pending().append(link, RowKind::Bare);
        m_state.setCounterNumber(SearchState::VisitedUrls, m_state.visited().size());
        m_state.setCounterNumber(SearchState::PendingUrls, m_state.pending().size());
        m_state.recomputeAllUrls();
    }
    afterGooglePage();
}

void KeywordSearch::afterGooglePage()
{
    m_crawl.startIdleSlots();
    if (m_state.pending().isEmpty() && m_state.ResultPage < 0 && m_state.allSlotsFree())
        m_crawl.search_End();
    else if (m_state.ResultPage < 0)
        release(m_myUrl);
    else
        Google_Search(m_state.QueryText);
}

void KeywordSearch::setJobRunning(bool &flag, bool running)
{
    const auto anyRunning = [this] {
        return m_state.UrlJobRunning || m_state.NewsJobRunning;
    };
    const bool before = anyRunning();
    flag = running;
    if (anyRunning() != before)
        emit resultJobsRunningChanged(!before);
}

void KeywordSearch::MyUrl_JobIsRun(bool running)
{
    setJobRunning(m_state.UrlJobRunning, running);
}

void KeywordSearch::MyUrl_JobOutTime()
{
    Google_Search(m_state.QueryText);
}

void KeywordSearch::MyNews_JobEnd(const QByteArray &page)
{
    noteResultPage(Baidu, m_myNews, page);
    const QByteArray contentType = m_myNews ? m_myNews->contentType() : QByteArray();
    QUrl pageUrl = m_myNews ? m_myNews->finalUrl() : QUrl();
    if (pageUrl.isEmpty())
        pageUrl = QUrl(u"http://"_qs + baiduHost() + u'/');
    m_state.sea_Mail(page, contentType);
    m_state.sea_urlIn(page, pageUrl, 5, contentType);
    m_state.NewsPage += 100;
    News_Search(m_state.QueryText);
}

void KeywordSearch::MyNews_JobIsRun(bool running)
{
    setJobRunning(m_state.NewsJobRunning, running);
}

void KeywordSearch::MyNews_JobOutTime()
{
    News_Search(m_state.QueryText);
}

} // namespace trawl
