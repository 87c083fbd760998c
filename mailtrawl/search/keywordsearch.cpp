#include "mailtrawl/search/keywordsearch.h"

#include "mailtrawl/engine/pagestep.h"

#include "mailtrawl/engine/failuretext.h"
#include "mailtrawl/engine/messages.h"
#include "mailtrawl/search/baidusource.h"
#include "mailtrawl/search/bravesource.h"
#include "mailtrawl/search/googlesource.h"
#include "mailtrawl/search/metasearchsource.h"
#include "mailtrawl/search/querybuilder.h"

#include <QStringList>

#include <algorithm>

namespace trawl {

namespace {

constexpr std::array<Service, ServiceCount> AllServices{Service::Google, Service::Baidu,
                                                        Service::MetaSearch, Service::Brave};
// A search asks Baidu first, as it always has.
constexpr std::array<Service, ServiceCount> StartOrder{Service::Baidu, Service::Google,
                                                       Service::MetaSearch, Service::Brave};

QString refusalText(const ResultSource &source, Refusal refusal)
{
    const QString own = source.refusalMessage(refusal);
    if (!own.isEmpty())
        return own;
    return Messages::tr("搜索服务 %1 拒绝了请求：%2").arg(source.name(), refusalReason(refusal));
}

} // namespace

KeywordSearch::KeywordSearch(CrawlEngine &crawl, PageJobFactory newJob, QObject *parent)
    : QObject(parent), m_crawl(crawl), m_state(crawl.state()), m_paging(crawl.state()),
      m_newJob(std::move(newJob))
{
    channel(Service::Google).source = std::make_unique<GoogleSource>();
    channel(Service::Baidu).source = std::make_unique<BaiduSource>();
    channel(Service::MetaSearch).source = std::make_unique<MetaSearchSource>(m_metaSearch);
    channel(Service::Brave).source = std::make_unique<BraveSource>(m_brave);
    for (const Service service : AllServices) {
        Channel &c = channel(service);
        c.answerTimer = crawl.clock().createTimer(this);
        c.answerTimer->setSingleShot(true);
        connect(c.answerTimer.get(), &Timer::timeout, this,
                [this, service] { onNoAnswer(service); });
        c.retryTimer = crawl.clock().createTimer(this);
        c.retryTimer->setSingleShot(true);
        connect(c.retryTimer.get(), &Timer::timeout, this,
                [this, service] { askNextPage(service); });
    }
    connect(&m_crawl, &CrawlEngine::searchEnded, this, [this] {
        // Once the search is over the services are left alone: a result page still to come
        // would be harvested into a finished search, and a waiting retry would ask again.
        for (const Service service : AllServices) {
            channel(service).retryTimer->stop();
            release(service);
            m_paging.setNextPage(service, std::nullopt);
        }
        setProgress(m_progressWidth, false);
    });
    connect(&m_crawl, &CrawlEngine::fetchHelperLost, this, [this] {
        // The search ends without these pages; paging is kept for Continue as on any stop.
        for (const Service service : AllServices) {
            channel(service).retryTimer->stop();
            release(service);
        }
    });
}

KeywordSearch::~KeywordSearch()
{
    for (Channel &c : m_channels)
        delete c.job.data();
}

void KeywordSearch::resetChannels()
{
    for (Channel &c : m_channels) {
        c.retryTimer->stop();
        c.retriesUsed = 0;
        c.waited = false;
        c.status = {};
        c.told = false;
    }
}

void KeywordSearch::start(const QString &query)
{
    resetChannels();
    m_paging.setQuery(query);
    setProgress(0, true);
    const std::array<bool, ServiceCount> asked = askedServices();
    for (const Service service : AllServices) {
        if (asked[size_t(service)])
            m_paging.setNextPage(service, channel(service).source->firstPage());
        else
            markOver(service);
    }
    for (const Service service : StartOrder) {
        if (asked[size_t(service)])
            askNextPage(service);
    }
}

void KeywordSearch::resume(const QString &query)
{
    resetChannels();
    m_paging.setQuery(query);
    // The main service goes on where it stood; the others are not asked again.
    for (const Service service : AllServices)
        m_paging.setNextPage(service,
                             service == MainService ? m_state.saved.mainPosition : std::nullopt);
    askNextPage(MainService);
}

bool KeywordSearch::configured(Service service) const
{
    switch (service) {
    case Service::Google:
    case Service::Baidu:
        return true;
    case Service::MetaSearch:
        return isUsableServiceUrl(m_metaSearch.serviceUrl);
    case Service::Brave:
        return m_brave.configured();
    }
    return false;
}

QList<Service> KeywordSearch::defaultServices(const MetaSearchConfig &metaSearch,
                                              const BraveConfig &brave)
{
    QList<Service> services;
    const bool withMeta = isUsableServiceUrl(metaSearch.serviceUrl);
    // With the meta-search service alone, the two services that turn programs away are not
    // asked at all.
    if (!(withMeta && metaSearch.only))
        services << Service::Google << Service::Baidu;
    if (withMeta)
        services << Service::MetaSearch;
    if (brave.configured())
        services << Service::Brave;
    return services;
}

std::array<bool, ServiceCount> KeywordSearch::askedServices() const
{
    std::array<bool, ServiceCount> asked{};
    // A chosen service that is not set up cannot be asked.
    for (const Service service : m_sources.value_or(defaultServices(m_metaSearch, m_brave)))
        asked[size_t(service)] = configured(service);
    return asked;
}

SearchTerms KeywordSearch::terms() const
{
    return {m_paging.query(), languageEntries().value(m_state.settings().languageIndex()),
            countryEntries().value(m_state.settings().countryIndex())};
}

// No result page is asked for once the search is ending: Stop and exit stop asking.
bool KeywordSearch::mayRequest() const
{
    return !m_crawl.endPending() && !m_crawl.exiting();
}

void KeywordSearch::askNextPage(Service service)
{
    Channel &c = channel(service);
    std::optional<qint64> page = m_paging.nextPage(service);
    if (page && *page > c.source->lastPage()) {
        markOver(service);
        page.reset();
    }
    if (!page) {
        release(service);
        endIfDone();
        return;
    }
    if (!mayRequest()) {
        release(service);
        // Continue takes up the main service where it stopped; the others are done with.
        if (service != MainService) {
            markOver(service);
            endIfDone();
        }
        return;
    }
    // A service with a rate limit is asked no sooner than it allows.
    const int pace = c.source->paceMs();
    const QDateTime now = m_crawl.clock().now();
    qint64 since = c.lastAsked.isValid() ? c.lastAsked.msecsTo(now) : pace;
    if (since < 0) {
        // The clock was set back: one pace from now, not until it catches up.
        c.lastAsked = now;
        since = 0;
    }
    if (pace > 0 && since < pace) {
        release(service);
        c.retryTimer->start(int(pace - since));
        return;
    }
    if (service == MainService)
        widenProgress();
    PageJob *job = renew(service);
    if (!job)
        return;
    c.lastAsked = now;
    connect(job, &PageJob::finished, this,
            [this, service](const QByteArray &body) { onResultPage(service, body); });
    connect(job, &PageJob::runningChanged, this,
            [this, service](bool running) { onJobRunning(service, running); });
    // The timeout as set now.
    fetch::Request request = c.source->request(terms(), *page);
    request.timeoutSeconds = m_crawl.requestTimeout();
    job->start(request);
}

void KeywordSearch::onResultPage(Service service, const QByteArray &page)
{
    Channel &c = channel(service);
    c.answerTimer->stop();
    const std::optional<qint64> position = m_paging.nextPage(service);
    if (!position) {
        release(service);
        return;
    }
    DeliveredPage delivered{page,
                            c.job ? c.job->outcome() : FetchOutcome(),
                            c.job ? c.job->finalUrl() : QUrl(),
                            {},
                            m_crawl.clock().now()};
    if (c.job) {
        for (const QByteArray &name : c.source->answerHeaders())
            delivered.headers.insert(name, c.job->answerHeader(name));
    }
    const PageReading reading = c.source->read(delivered);
    if (service == MainService)
        widenProgress();
    if (reading.refusal != Refusal::None && reading.waitSeconds && !c.waited && mayRequest()) {
        // The service said when it takes requests again: the same page then, once.
        c.waited = true;
        release(service);
        c.retryTimer->start(int(std::min<qint64>(*reading.waitSeconds, 24 * 3600) * 1000));
        return;
    }
    if (reading.refusal != Refusal::None) {
        // Asking again only gets the same answer: paging is over for this service.
        noteRefusal(service, reading.refusal, delivered.outcome);
        markOver(service);
        afterPage(service);
        return;
    }
    const FetchOutcome &outcome = delivered.outcome;
    noteResultPage(service, page.isEmpty() && !outcome.failed()
                                ? FetchOutcome{FetchFailure::Other, outcome.httpStatus, {}}
                                : outcome);
    if (!reading.complete) {
        pageFailed(service);
        return;
    }
    c.retriesUsed = 0;
    harvest(service, page, reading);
    if (reading.lastPage)
        markOver(service);
    else
        m_paging.setNextPage(service, c.source->pageAfter(*position));
    afterPage(service);
}

void KeywordSearch::harvest(Service service, const QByteArray &page, const PageReading &reading)
{
    if (channel(service).source->harvest() == ResultSource::Harvest::ResultLinks) {
        queueResultLinks(reading.links,
                         channel(service).source->name() + QStringLiteral(": ") + m_paging.query());
        return;
    }
    const QPointer<PageJob> &job = channel(service).job;
    const QByteArray contentType = job ? job->contentType() : QByteArray();
    // A keyword search follows no links beyond these, so they carry no depth.
    readPage(
        m_state, {reading.pageUrl, {}, contentType, page, job && job->truncated()},
        {{reading.pageUrl.toString(QUrl::RemoveFragment), std::nullopt, m_crawl.clock().nowUtc()},
         std::nullopt,
         true});
}

// Result links are fetched whole: each new one joins the pending list without a depth.
void KeywordSearch::queueResultLinks(const QStringList &links, const QString &origin)
{
    for (const QString &link : links) {
        if (!m_state.pending().contains(link) && !m_state.visited().contains(link))
            m_state.queueRow({link, std::nullopt, origin});
    }
}

// A failed or cut-off page: ask again a few times, then take paging as over, so that a search
// without network still ends.
void KeywordSearch::pageFailed(Service service)
{
    Channel &c = channel(service);
    if (c.retriesUsed < c.source->retries() && mayRequest()) {
        ++c.retriesUsed;
        release(service);
        c.retryTimer->start(RetryDelayMs);
        return;
    }
    markOver(service);
    afterPage(service);
}

void KeywordSearch::afterPage(Service service)
{
    // Rows queued from a page scanned whole wait for the crawl's tick, as crawled pages' do.
    if (channel(service).source->harvest() == ResultSource::Harvest::ResultLinks)
        m_crawl.startIdleSlots();
    askNextPage(service);
}

void KeywordSearch::markOver(Service service)
{
    m_paging.setNextPage(service, std::nullopt);
    channel(service).retriesUsed = 0;
    if (service == MainService)
        setProgress(ProgressFull, m_progressVisible);
}

// Ends the search once no service has pages to come and nothing waits for a slot.
void KeywordSearch::endIfDone()
{
    if (m_state.running() && !m_paging.anyPageToCome() && m_state.pending().isEmpty() &&
        m_crawl.allSlotsFree())
        m_crawl.endSearch();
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

// Lets a service's job go. It may be the one whose event is being handled, so it is deleted
// later. A job let go while it fetches says nothing more, so its running flag is put down here.
void KeywordSearch::release(Service service)
{
    Channel &c = channel(service);
    c.answerTimer->stop();
    if (!c.job)
        return;
    if (m_paging.jobRunning(service))
        setJobRunning(service, false);
    c.job->disconnect(this);
    c.job->deleteLater();
    c.job.clear();
}

PageJob *KeywordSearch::renew(Service service)
{
    release(service);
    Channel &c = channel(service);
    std::unique_ptr<PageJob> made = m_newJob ? m_newJob() : nullptr;
    c.job = made.release();
    return c.job.data();
}

void KeywordSearch::setJobRunning(Service service, bool running)
{
    const bool before = m_paging.anyJobRunning();
    m_paging.setJobRunning(service, running);
    if (m_paging.anyJobRunning() != before)
        emit resultJobsRunningChanged(!before);
}

// The answer timer of a service's job runs from the moment its fetch starts.
void KeywordSearch::onJobRunning(Service service, bool running)
{
    setJobRunning(service, running);
    Timer &timer = *channel(service).answerTimer;
    const int seconds = m_crawl.requestTimeout();
    if (running && seconds > 0)
        timer.start(seconds * 1000);
    else
        timer.stop();
}

// The fetch got no answer in the user's timeout: the page failed, and the user hears which
// service does not answer.
void KeywordSearch::onNoAnswer(Service service)
{
    release(service);
    noteResultPage(service, {FetchFailure::Timeout, 0, {}});
    pageFailed(service);
}

bool KeywordSearch::everySourceFailed() const
{
    bool asked = false;
    for (const Channel &c : m_channels) {
        if (c.status.answered > 0)
            return false;
        asked = asked || c.status.asked > 0;
    }
    return asked;
}

QStringList KeywordSearch::sourceReport() const
{
    QStringList lines;
    for (const Channel &c : m_channels) {
        if (c.status.refusal != Refusal::None)
            lines.append(refusalText(*c.source, c.status.refusal));
        else if (c.status.lastFailure.failed())
            lines.append(sourceFailedText(c.source->name(), c.status.lastFailure));
    }
    return lines;
}

void KeywordSearch::tellOnce(Service service, const QString &text)
{
    // Retries and later pages fail the same way; once is enough to say so.
    if (std::exchange(channel(service).told, true))
        return;
    m_crawl.reportFailure(text);
}

void KeywordSearch::noteResultPage(Service service, const FetchOutcome &outcome)
{
    SourceStatus &status = channel(service).status;
    ++status.asked;
    if (!outcome.failed()) {
        ++status.answered;
        updateEndFailure();
        return;
    }
    m_crawl.countFailure(outcome);
    status.lastFailure = outcome;
    if (status.answered == 0)
        tellOnce(service, sourceFailedText(channel(service).source->name(), outcome));
    updateEndFailure();
}

void KeywordSearch::noteRefusal(Service service, Refusal refusal, const FetchOutcome &outcome)
{
    SourceStatus &status = channel(service).status;
    ++status.asked;
    status.refusal = refusal;
    m_crawl.countFailure(outcome);
    tellOnce(service, refusalText(*channel(service).source, refusal));
    updateEndFailure();
}

void KeywordSearch::updateEndFailure()
{
    if (!everySourceFailed()) {
        m_crawl.setEndFailure({});
        return;
    }
    bool allRefused = true;
    for (const Channel &c : m_channels)
        allRefused = allRefused && (c.status.asked == 0 || c.status.refusal != Refusal::None);
    const QString reasons = sourceReport().join(Messages::tr("；"));
    m_crawl.setEndFailure(
        allRefused
            ? Messages::tr("所有搜索服务都拒绝了程序的请求，所以没有找到结果。%1").arg(reasons)
            : allSourcesFailedText({reasons}));
}

} // namespace trawl
