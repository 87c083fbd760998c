#include "mailtrawl/search/keywordsearch.h"

#include "mailtrawl/engine/failuretext.h"
#include "mailtrawl/engine/messages.h"
#include "mailtrawl/search/querybuilder.h"

#include <QStringList>

namespace trawl {

namespace {

const QString &sourceName(int source)
{
    static const QString names[] = {QStringLiteral("Google"), QStringLiteral("Baidu"),
                                    QStringLiteral("SearXNG")};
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
    for (int source = 0; source < SourceCount; ++source) {
        auto &timer = m_answerTimers[size_t(source)];
        timer = crawl.clock().createTimer(this);
        timer->setSingleShot(true);
        connect(timer.get(), &Timer::timeout, this, [this, source] { onNoAnswer(Source(source)); });
    }
    connect(&m_crawl, &CrawlEngine::searchEnded, this, [this] {
        // Once the search is over the services are left alone: a result page still to come
        // would move paging on from the end's -50, and a waiting retry would ask again.
        m_retryTimer->stop();
        release(m_myUrl);
        release(m_mySearx);
        m_state.SearxPage = -1;
        setProgress(m_progressWidth, false);
    });
}

KeywordSearch::~KeywordSearch()
{
    delete m_myUrl.data();
    delete m_myNews.data();
    delete m_mySearx.data();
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

// Lets a job go. It may be the one whose event is being handled, so it is deleted later. A
// job let go while it fetches says nothing more, so its running flag is put down here.
void KeywordSearch::release(QPointer<PageJob> &job)
{
    for (int source = 0; source < SourceCount; ++source) {
        if (&jobOf(Source(source)) == &job) {
            m_answerTimers[size_t(source)]->stop();
            if (job && runningFlag(Source(source)))
                setJobRunning(runningFlag(Source(source)), false);
        }
    }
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

QPointer<PageJob> &KeywordSearch::jobOf(Source source)
{
    switch (source) {
    case Google:
        return m_myUrl;
    case Baidu:
        return m_myNews;
    default:
        return m_mySearx;
    }
}

bool &KeywordSearch::runningFlag(Source source)
{
    switch (source) {
    case Google:
        return m_state.UrlJobRunning;
    case Baidu:
        return m_state.NewsJobRunning;
    default:
        return m_state.SearxJobRunning;
    }
}

// No result page is asked for once the search is ending or over: Stop stops asking.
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

QStringList KeywordSearch::sourceReport() const
{
    QStringList lines;
    for (int i = 0; i < SourceCount; ++i) {
        const SourceStatus &status = m_sources[size_t(i)];
        if (status.refusal != Refusal::None)
            lines.append(Messages::tr("搜索服务 %1 拒绝了请求：%2")
                             .arg(sourceName(i), refusalReason(status.refusal)));
        else if (status.lastFailure.failed())
            lines.append(sourceFailedText(sourceName(i), status.lastFailure));
    }
    return lines;
}

void KeywordSearch::tellOnce(Source source, const QString &text)
{
    // Retries and later pages fail the same way; once is enough to say so.
    if (std::exchange(m_told[size_t(source)], true))
        return;
    m_crawl.reportFailure(text);
}

bool KeywordSearch::noteResultPage(Source source, const FetchOutcome &outcome)
{
    SourceStatus &status = m_sources[source];
    ++status.asked;
    if (!outcome.failed()) {
        ++status.answered;
        updateEndFailure();
        return true;
    }
    m_crawl.countFailure(outcome);
    status.lastFailure = outcome;
    if (status.answered == 0)
        tellOnce(source, sourceFailedText(sourceName(source), outcome));
    updateEndFailure();
    return false;
}

void KeywordSearch::noteRefusal(Source source, Refusal refusal, const FetchOutcome &outcome)
{
    SourceStatus &status = m_sources[source];
    ++status.asked;
    status.refusal = refusal;
    m_crawl.countFailure(outcome);
    tellOnce(
        source,
        Messages::tr("搜索服务 %1 拒绝了请求：%2").arg(sourceName(source), refusalReason(refusal)));
    updateEndFailure();
}

void KeywordSearch::updateEndFailure()
{
    if (!everySourceFailed()) {
        m_crawl.setEndFailure({});
        return;
    }
    bool allRefused = true;
    for (const SourceStatus &status : m_sources)
        allRefused = allRefused && (status.asked == 0 || status.refusal != Refusal::None);
    const QString reasons = sourceReport().join(Messages::tr("；"));
    m_crawl.setEndFailure(
        allRefused
            ? Messages::tr("所有搜索服务都拒绝了程序的请求，所以没有找到结果。%1").arg(reasons)
            : allSourcesFailedText({reasons}));
}

void KeywordSearch::start(const QString &query)
{
    m_retryTimer->stop();
    m_retries = 0;
    m_sources = {};
    m_told = {};
    setProgress(0, true);
    const bool withMeta = isUsableServiceUrl(m_metaSearch.serviceUrl);
    m_state.SearxPage = withMeta ? 1 : -1;
    m_state.NewsPaging = false;
    if (withMeta && m_metaSearch.only) {
        // The two services that turn programs away are not asked at all.
        m_state.ResultPage = -50;
        m_state.NewsPage = 950;
        setProgress(ProgressFull, true);
    } else {
        News_Search(query);
        Google_Search(query);
    }
    Searx_Search(query);
}

void KeywordSearch::resume(const QString &query)
{
    m_retryTimer->stop();
    m_retries = 0;
    m_sources = {};
    m_told = {};
    m_state.SearxPage = -1;
    Google_Search(query);
}

// Ends the search once no source has pages to come and nothing waits for a slot.
void KeywordSearch::endIfDone()
{
    if (m_state.ResultPage < 0 && m_state.SearxPage < 0 && !m_state.NewsPaging &&
        m_state.pending().isEmpty() && m_state.allSlotsFree())
        m_crawl.search_End();
}

void KeywordSearch::Google_Search(const QString &query)
{
    if (m_state.ResultPage < 0) {
        // A job still held keeps ticking (timedOut) until the crawl has drained.
        if (m_state.SearxPage < 0 && !m_state.NewsPaging && m_state.pending().isEmpty() &&
            m_state.allSlotsFree()) {
            release(m_myUrl);
            m_crawl.search_End();
        } else if (!mayRequest()) {
            release(m_myUrl);
        }
        return;
    }
    // An end that waits for this very page (Stop) asks for no further one.
    if (m_crawl.Timer6().isActive() || m_crawl.exiting()) {
        release(m_myUrl);
        return;
    }
    widenProgress();
    PageJob *job = renew(m_myUrl);
    if (!job)
        return;
    connect(job, &PageJob::finished, this, &KeywordSearch::MyUrl_JobEnd);
    connect(job, &PageJob::runningChanged, this, &KeywordSearch::MyUrl_JobIsRun);
    connect(job, &PageJob::timedOut, this, &KeywordSearch::MyUrl_JobOutTime);
    const QString url =
        googleResultUrl(googleHost(), query, m_state.ResultPage,
                        RetLang(languageEntries().value(m_state.settings().languageIndex())),
                        RetCou(countryEntries().value(m_state.settings().countryIndex())));
    m_lastGoogleUrl = wireUrl(url, "UTF-8");
    job->start(m_lastGoogleUrl);
}

void KeywordSearch::News_Search(const QString &query)
{
    if (m_state.NewsPage >= 950 || !mayRequest()) {
        release(m_myNews);
        // Its paging is over: the search may end now.
        if (std::exchange(m_state.NewsPaging, false))
            endIfDone();
        return;
    }
    m_state.NewsPaging = true;
    PageJob *job = renew(m_myNews);
    if (!job)
        return;
    connect(job, &PageJob::finished, this, &KeywordSearch::MyNews_JobEnd);
    connect(job, &PageJob::runningChanged, this, &KeywordSearch::MyNews_JobIsRun);
    connect(job, &PageJob::timedOut, this, &KeywordSearch::MyNews_JobOutTime);
    // The service reads its query as GB2312; GB18030 is the superset it understands.
    m_lastBaiduUrl = wireUrl(baiduResultUrl(baiduHost(), query, m_state.NewsPage), "GB18030");
    job->start(m_lastBaiduUrl);
}

void KeywordSearch::Searx_Search(const QString &query)
{
    if (m_state.SearxPage < 0 || !mayRequest()) {
        release(m_mySearx);
        return;
    }
    PageJob *job = renew(m_mySearx);
    if (!job)
        return;
    connect(job, &PageJob::finished, this, &KeywordSearch::MySearx_JobEnd);
    connect(job, &PageJob::runningChanged, this, &KeywordSearch::MySearx_JobIsRun);
    m_lastSearxUrl = metaSearchUrl(m_metaSearch.serviceUrl, query, int(m_state.SearxPage),
                                   languageEntries().value(m_state.settings().languageIndex()));
    job->start(m_lastSearxUrl);
}

void KeywordSearch::MyUrl_JobEnd(const QByteArray &page)
{
    m_answerTimers[Google]->stop();
    const FetchOutcome outcome = m_myUrl ? m_myUrl->outcome() : FetchOutcome();
    const Refusal refusal =
        resultPageRefusal(outcome.httpStatus, m_myUrl ? m_myUrl->finalUrl() : QUrl(), page);
    widenProgress();
    if (refusal != Refusal::None) {
        // Asking again only gets the same answer: paging is over for this service.
        noteRefusal(Google, refusal, outcome);
        m_retries = 0;
        m_state.ResultPage = -50;
        setProgress(ProgressFull, m_progressVisible);
        afterGooglePage();
        return;
    }
    noteResultPage(Google, page.isEmpty() && !outcome.failed()
                               ? FetchOutcome{FetchFailure::Other, outcome.httpStatus, {}}
                               : outcome);
    if (!containsNoCase(page, "</html>")) {
        googlePageFailed();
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
    queueResultLinks(links);
    afterGooglePage();
}

// Result links are fetched whole: each new one joins the pending list as a bare row.
void KeywordSearch::queueResultLinks(const QStringList &links)
{
    for (const QString &link : links) {
        if (!m_state.isNewRow(link))
            continue;
        m_state.pending().append(link, RowKind::Bare);
        m_state.setCounterNumber(SearchState::VisitedUrls, m_state.visited().size());
        m_state.setCounterNumber(SearchState::PendingUrls, m_state.pending().size());
        m_state.recomputeAllUrls();
    }
}

// A failed or cut-off page: ask again a few times, then take paging as over, so that a search
// without network still ends.
void KeywordSearch::googlePageFailed()
{
    if (m_retries < MaxRetries && !m_crawl.Timer6().isActive() && !m_crawl.exiting()) {
        ++m_retries;
        release(m_myUrl);
        m_retryTimer->start(RetryDelayMs);
        return;
    }
    m_retries = 0;
    m_state.ResultPage = -50;
    setProgress(ProgressFull, m_progressVisible);
    afterGooglePage();
}

void KeywordSearch::afterGooglePage()
{
    m_crawl.startIdleSlots();
    if (m_state.ResultPage < 0) {
        release(m_myUrl);
        endIfDone();
    } else {
        Google_Search(m_state.QueryText);
    }
}

void KeywordSearch::setJobRunning(bool &flag, bool running)
{
    const auto anyRunning = [this] {
        return m_state.UrlJobRunning || m_state.NewsJobRunning || m_state.SearxJobRunning;
    };
    const bool before = anyRunning();
    flag = running;
    if (anyRunning() != before)
        emit resultJobsRunningChanged(!before);
}

void KeywordSearch::onJobIsRun(Source source, bool running)
{
    setJobRunning(runningFlag(source), running);
    Timer &timer = *m_answerTimers[size_t(source)];
    const int seconds = m_crawl.requestTimeout();

    if (running && seconds > 0)
        timer.start(seconds * 1000);
    else
        timer.stop();
}

// The fetch got no answer in the user's timeout: the page failed, and the user hears which
// service does not answer.
void KeywordSearch::onNoAnswer(Source source)
{

    release(jobOf(source));
    noteResultPage(source, {FetchFailure::Timeout, 0, {}});
    switch (source) {
    case Google:
        googlePageFailed();
        break;
    case Baidu:
        m_state.NewsPage = 950;
        News_Search(m_state.QueryText);
        break;
    default:
        m_state.SearxPage = -1;
        afterSearxPage();
        break;
    }
}

void KeywordSearch::MyUrl_JobIsRun(bool running)
{
    onJobIsRun(Google, running);
}

void KeywordSearch::MyUrl_JobOutTime()
{
    Google_Search(m_state.QueryText);
}

void KeywordSearch::MyNews_JobEnd(const QByteArray &page)
{
    m_answerTimers[Baidu]->stop();
    const FetchOutcome outcome = m_myNews ? m_myNews->outcome() : FetchOutcome();
    QUrl pageUrl = m_myNews ? m_myNews->finalUrl() : QUrl();
    const Refusal refusal = resultPageRefusal(outcome.httpStatus, pageUrl, page);
    if (refusal != Refusal::None) {
        noteRefusal(Baidu, refusal, outcome);
        m_state.NewsPage = 950;
        News_Search(m_state.QueryText);
        return;
    }
    noteResultPage(Baidu, page.isEmpty() && !outcome.failed()
                              ? FetchOutcome{FetchFailure::Other, outcome.httpStatus, {}}
                              : outcome);
    const QByteArray contentType = m_myNews ? m_myNews->contentType() : QByteArray();
    if (pageUrl.isEmpty())
        pageUrl = QUrl(u"http://"_qs + baiduHost() + u'/');
    m_state.sea_Mail(page, contentType);
    m_state.sea_urlIn(page, pageUrl, 5, contentType);
    m_state.NewsPage += 100;
    News_Search(m_state.QueryText);
}

void KeywordSearch::MyNews_JobIsRun(bool running)
{
    onJobIsRun(Baidu, running);
}

void KeywordSearch::MyNews_JobOutTime()
{
    News_Search(m_state.QueryText);
}

void KeywordSearch::MySearx_JobEnd(const QByteArray &page)
{
    m_answerTimers[Searx]->stop();
    const FetchOutcome outcome = m_mySearx ? m_mySearx->outcome() : FetchOutcome();
    Refusal refusal = Refusal::None;
    if (outcome.httpStatus == 403)
        refusal = Refusal::JsonDisabled;
    else if (outcome.httpStatus == 429)
        refusal = Refusal::TooManyRequests;
    else if (outcome.httpStatus == 503)
        refusal = Refusal::Unavailable;
    MetaSearchAnswer answer;
    if (refusal == Refusal::None && !outcome.failed()) {
        answer = readMetaSearchAnswer(page);
        if (!answer.json)
            refusal = Refusal::NotJson;
    }
    if (refusal != Refusal::None) {
        noteRefusal(Searx, refusal, outcome);
        m_state.SearxPage = -1;
    } else if (!noteResultPage(Searx, outcome)) {
        m_state.SearxPage = -1;
    } else {
        queueResultLinks(answer.urls);
        // A page without results is the last one.
        if (answer.results == 0 || m_state.SearxPage >= MetaSearchPages)
            m_state.SearxPage = -1;
        else
            ++m_state.SearxPage;
    }
    afterSearxPage();
}

void KeywordSearch::MySearx_JobIsRun(bool running)
{
    onJobIsRun(Searx, running);
}

void KeywordSearch::afterSearxPage()
{
    m_crawl.startIdleSlots();
    if (m_state.SearxPage < 0) {
        release(m_mySearx);
        endIfDone();
    } else {
        Searx_Search(m_state.QueryText);
    }
}

} // namespace trawl
