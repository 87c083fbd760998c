#include "mailtrawl/engine/crawlengine.h"
#include "mailtrawl/engine/messages.h"

#include "mailtrawl/engine/failuretext.h"
#include "mailtrawl/engine/pagestep.h"
#include "mailtrawl/engine/topleveldomain.h"

namespace trawl {

namespace {

QString noResultText()
{
    return Messages::tr("十分抱歉，没有找到任何相关邮件地址，请再试试其它关键字吧！");
}

} // namespace

CrawlEngine::CrawlEngine(SearchState &state, Clock &clock, Prompter &prompter,
                         PageJobFactory newJob, QObject *parent)
    : QObject(parent), m_state(state), m_clock(clock), m_prompter(prompter),
      m_newJob(std::move(newJob)), m_progressTimer(clock.createTimer(this)),
      m_clockTimer(clock.createTimer(this)), m_endRetryTimer(clock.createTimer(this)),
      m_wakeTimer(clock.createTimer(this))
{
    m_wakeTimer->setSingleShot(true);
    connect(m_progressTimer.get(), &Timer::timeout, this, &CrawlEngine::onProgressTick);
    // Only the times: the end test and the sweep of idle slots keep the 10-second tick.
    connect(m_clockTimer.get(), &Timer::timeout, this, [this] {
        if (m_state.running())
            updateTimes();
        else
            m_clockTimer->stop();
    });
    connect(m_endRetryTimer.get(), &Timer::timeout, this, &CrawlEngine::endSearch);
    connect(m_wakeTimer.get(), &Timer::timeout, this, &CrawlEngine::startIdleSlots);
    connect(&m_robots, &RobotsFetcher::fetched, this, &CrawlEngine::onRobots);
    // Rows put back at the front, or the list replaced: the sites' runs of rows are stale.
    connect(&m_state.pending(), &QAbstractItemModel::modelReset, this,
            [this] { m_sites.forgetRows(); });
    connect(&m_sitemaps, &SitemapFetcher::found, this, &CrawlEngine::onSitemapUrls);
    connect(&m_sitemaps, &SitemapFetcher::fetchEnded, this, [this] {
        if (m_state.running())
            startIdleSlots(); // ends the search when nothing is left
    });
}

// Slots are made as the parallel setting first asks for them: most searches use a few.
void CrawlEngine::ensureSlots(int count)
{
    while (int(m_slots.size()) < count) {
        const int index = int(m_slots.size());
        m_slots.push_back(std::make_unique<FetchSlot>(index, m_fetches, m_clock, this));
        m_work.emplace_back();
        connect(m_slots.back().get(), &FetchSlot::finished, this, &CrawlEngine::onSlotFinished);
    }
}

CrawlEngine::~CrawlEngine() = default;

void CrawlEngine::readListsAhead()
{
    // The first address checked would read the public suffix list on this thread, with the
    // first page waiting; it is read meanwhile instead.
    if (!m_listsRead.valid())
        m_listsRead = std::async(std::launch::async, [] { isTopLevelDomain("com"); });
}

int CrawlEngine::requestTimeout() const
{
    return m_state.settings().timeoutSeconds();
}

fetch::Request CrawlEngine::pageRequest(const QString &url) const
{
    fetch::Request request;
    request.url = url;
    request.timeoutSeconds = requestTimeout();
    request.maxBytes = m_state.settings().pageLimitBytes();
    return request;
}

void CrawlEngine::notePage(const PageResult &result)
{
    if (result.truncated)
        ++m_pagesReadInPart;
    m_documents.add(result);
}

void CrawlEngine::askSitemaps(const QByteArray &site, const robots::Rules &rules)
{
    // A crawl of the start page alone reads no pages below it, those of sitemaps included.
    if (!m_state.directedCrawl() || !m_state.settings().readSitemaps() || !m_state.running() ||
        m_state.settings().depth() < 2)
        return;
    m_sitemaps.ask(site, QList<QByteArray>(rules.sitemaps.begin(), rules.sitemaps.end()),
                   requestTimeout());
}

void CrawlEngine::onSitemapUrls(const QString &sitemapUrl, const QStringList &urls)
{
    if (!m_state.running())
        return;
    const qsizetype before = m_state.pending().size();
    // Rows of depth 1: pages the start page might have linked to.
    m_state.queueUrls(urls, QUrl(sitemapUrl), 1);
    m_sitemapPages += m_state.pending().size() - before;
    startIdleSlots();
}

bool CrawlEngine::endPending() const
{
    return m_endRetryTimer->isActive();
}

void CrawlEngine::setStatus(const QString &text)
{
    if (m_status == text)
        return;
    m_status = text;
    emit statusChanged(text);
}

void CrawlEngine::setContinueEnabled(bool enabled)
{
    if (m_continueEnabled == enabled)
        return;
    m_continueEnabled = enabled;
    emit continueEnabledChanged(enabled);
}

bool CrawlEngine::slotInFlight() const
{
    return std::any_of(m_work.begin(), m_work.end(), [](const SlotWork &w) { return w.inFlight; });
}

bool CrawlEngine::allSlotsFree() const
{
    return std::none_of(m_work.begin(), m_work.end(), [](const SlotWork &w) { return w.busy; });
}

// Nothing is pending, no result pages are to come (from any search service), no request is in
// flight and the start page of a directed crawl, if one was asked for, has arrived.
bool CrawlEngine::nothingLeft() const
{
    return m_state.pending().isEmpty() && !m_state.paging.pageToCome() && !slotInFlight() &&
           !m_startPagePending && m_sitemaps.running() == 0;
}

qsizetype CrawlEngine::nextReadyRow(QByteArray &readySite)
{
    m_sites.beginLook(m_state.pending(), nowMs(), m_state.settings().perSiteLimit(), obeysRobots());
    for (;;) {
        switch (m_sites.nextStep()) {
        case SiteSchedule::Step::Fetch: {
            const SiteSchedule::Site *site = m_sites.lookSite();
            readySite = site ? site->key : QByteArray();
            return m_sites.lookRow();
        }
        case SiteSchedule::Step::AskRobots:
            if (m_robots.running() < m_state.settings().parallelFetches()) {
                SiteSchedule::Site &site = *m_sites.lookSite();
                site.robots = SiteSchedule::Robots::Asked;
                m_robots.ask(site.key, requestTimeout());
            }
            break;
        case SiteSchedule::Step::Disallowed:
            m_state.skipPending(m_sites.lookRow()); // the next row moves up to its place
            m_sites.rowLeft(m_sites.lookRow());
            ++m_disallowed;
            break;
        case SiteSchedule::Step::Unanswered:
            failUnanswered(m_sites.lookRow());
            break;
        case SiteSchedule::Step::End:
            // The first site whose pause or gap ends frees its rows.
            if (const std::optional<qint64> wakeAt = m_sites.lookWakeAt()) {
                const qint64 in = *wakeAt - nowMs();
                if (!m_wakeTimer->isActive() || m_wakeTimer->interval() > in)
                    m_wakeTimer->start(int(std::clamp<qint64>(in, 1, 3'600'000)));
            }
            return -1;
        }
    }
}

qsizetype CrawlEngine::takeRow(qsizetype position, std::optional<UrlRow> *replaced)
{
    const qsizetype row = m_state.recordVisit(position, replaced);
    m_sites.rowLeft(position);
    return row;
}

void CrawlEngine::failUnanswered(qsizetype position)
{
    const QString url = m_state.pending().at(position);
    const std::optional<int> depth = m_state.pending().depthAt(position);
    const qsizetype row = takeRow(position);
    if (row >= 0)
        m_state.visited().setEnd(row, VisitEnd::Failed);
    recordFailure(url, depth, siteNotAnsweringOutcome());
}

void CrawlEngine::noteAnswer(const QString &url, const FetchOutcome &outcome)
{
    const QByteArray key = siteOf(url.toUtf8());
    if (outcome.httpStatus != 0 && !key.isEmpty())
        m_sites.answered(m_sites.site(key));
}

void CrawlEngine::dispatchNext(int index)
{
    if (index < 0 || index >= int(m_work.size()))
        return;
    SlotWork &work = m_work[size_t(index)];
    for (;;) {
        const bool canHandOut = !m_state.pending().isEmpty() && m_state.running() &&
                                !m_endRetryTimer->isActive() && !m_exiting;
        QByteArray site;
        const qsizetype position = canHandOut ? nextReadyRow(site) : -1;
        if (position < 0) {
            work.busy = false;
            if (allSlotsFree() && nothingLeft())
                endSearch();
            return;
        }

        const QString url = m_state.pending().at(position);
        work.depth = m_state.pending().depthAt(position);
        work.url = url;
        work.site = site;
        // Read once: a translation is installed before the first search.
        static const QString searching = Messages::tr("正在搜索 ");
        setStatus(searching + url.left(84));
        FetchSlot &fetch = *m_slots[size_t(index)];
        fetch.cancel();
        const bool started = fetch.start(pageRequest(url));
        work.replaced.reset();
        work.visitedRow = takeRow(position, &work.replaced);
        work.order = ++m_dispatched;
        if (started) {
            work.inFlight = true;
            if (!work.site.isEmpty())
                m_sites.started(m_sites.site(work.site), nowMs());
            return;
        }
        // Nothing will ever come back for this row: it failed, and the slot takes the next.
        recordFailure(work.url, work.depth, fetch.outcome());
        finishVisit(work, VisitEnd::Failed);
    }
}

bool CrawlEngine::retryLater(SlotWork &work, const FetchSlot &fetch)
{
    const int status = fetch.outcome().httpStatus;
    const QByteArray retryAfter = fetch.retryAfter();
    if (work.site.isEmpty() || !(status == 429 || (status == 503 && !retryAfter.isEmpty())))
        return false;
    int &tries = m_tries[work.url];
    if (++tries >= MaxTries) {
        m_tries.remove(work.url);
        return false; // it fails as any error page does
    }
    SiteSchedule::Site &site = m_sites.site(work.site);
    const qint64 seconds =
        m_sites.pause(site, nowMs(), retryAfterSeconds(retryAfter, m_clock.now()));
    // Back to the front of the pending list; visited rows after it move up one place.
    const qsizetype row = work.visitedRow;
    const bool takenOut = !work.replaced;
    m_state.requeueUnfinished({{row, work.replaced}});
    if (takenOut) {
        for (SlotWork &other : m_work) {
            if (&other != &work && other.visitedRow > row)
                --other.visitedRow;
        }
    }
    work.visitedRow = -1;
    work.replaced.reset();
    work.inFlight = false;
    qint64 &longest = m_pauses[work.site];
    longest = std::max(longest, seconds);
    reportFailure(sitePauseText(QString::fromLatin1(work.site), seconds));
    return true;
}

void CrawlEngine::onRobots(const QByteArray &key, const robots::Rules &rules, bool unreachable,
                           const FetchOutcome &outcome)
{
    SiteSchedule::Site &site = m_sites.site(key);
    m_sites.setRules(site, rules);
    if (outcome.httpStatus != 0)
        m_sites.answered(site);
    if (!unreachable)
        askSitemaps(key, rules);
    const bool startPageWaits =
        !m_startUrlWaiting.isEmpty() && siteOf(m_startUrlWaiting.toUtf8()) == key;
    if (unreachable && startPageWaits) {
        // The start page's site does not answer at all: that is what the user hears. A
        // robots.txt that timed out or failed on the server is what kept the start page.
        const QString url = std::exchange(m_startUrlWaiting, QString());
        m_startPagePending = false;
        m_startPageOutcome = outcome;
        recordFailure(url, std::nullopt, outcome);
        const bool noAnswer = outcome.httpStatus == 0 && outcome.failure != FetchFailure::Timeout;
        m_endFailure = noAnswer ? startPageFailedText(url, outcome)
                                : startPageRobotsUnreachableText(url, outcome);
        reportFailure(m_endFailure);
        startIdleSlots();
        return;
    }
    if (unreachable) {
        const QString why = outcome.httpStatus >= 500
                                ? QStringLiteral("HTTP %1").arg(outcome.httpStatus)
                                : failureReason(outcome);
        reportFailure(robotsUnreachableText(QString::fromLatin1(key), why));
    }
    if (startPageWaits) {
        const QString url = std::exchange(m_startUrlWaiting, QString());
        fetchStartPage(url);
        return;
    }
    startIdleSlots();
}

void CrawlEngine::finishVisit(SlotWork &work, VisitEnd end)
{
    if (work.visitedRow >= 0 && work.visitedRow < m_state.visited().size())
        m_state.visited().setEnd(work.visitedRow, end);
    work.visitedRow = -1;
    work.replaced.reset();
    work.inFlight = false;
}

void CrawlEngine::onSlotFinished(int index, FetchSlot::Result result)
{
    if (index < 0 || index >= int(m_work.size()))
        return;
    SlotWork &work = m_work[size_t(index)];
    FetchSlot &fetch = *m_slots[size_t(index)];
    if (!work.site.isEmpty() && m_sites.ended(m_sites.site(work.site), fetch.outcome(), nowMs()))
        reportFailure(siteNotAnsweringText(QString::fromLatin1(work.site)));
    if (retryLater(work, fetch)) {
        fetch.cancel();
        dispatchNext(index);
        return;
    }
    if (result == FetchSlot::Result::Failed || fetch.outcome().failed())
        recordFailure(work.url, work.depth, fetch.outcome());
    if (result == FetchSlot::Result::Failed) {
        // The row is not retried; the slot takes the next row at once, or is freed and ends
        // the search when nothing is left.
        fetch.cancel();
        finishVisit(work, VisitEnd::Failed);
        dispatchNext(index);
        startIdleSlots(); // its site has room again
        return;
    }

    finishVisit(work, fetch.outcome().failed() ? VisitEnd::Failed : VisitEnd::Fetched);
    // The slot's buffer is kept from page to page: pages are read into it without a fresh
    // allocation each. Held here: a handler below may stop the search and clear the slot.
    QByteArray received = std::exchange(work.page, {});
    fetch.takeBody(received);
    {
        const QUrl pageUrl = fetch.finalUrl();
        // Written out once for the alias and the links' base.
        const QByteArray encodedUrl = pageUrl.toEncoded(QUrl::RemoveFragment);
        m_state.addVisitedAlias(pageUrl, encodedUrl); // after a redirect, not the row's URL
        // Its level as the depth setting counts it: the start page is 1, a row's depth is
        // its distance from it.
        const std::optional<int> level =
            work.depth ? std::optional<int>(*work.depth + 1) : std::nullopt;
        const QByteArray contentType = fetch.contentType();
        notePage(readPage(m_state, {pageUrl, encodedUrl, contentType, received, fetch.truncated()},
                          {{QString::fromLatin1(encodedUrl), level, m_clock.nowUtc()},
                           work.crawlDepth() + 1,
                           m_state.followsLinksAt(work.crawlDepth())}));
    }
    // A buffer grown for a large page is let go: thirty of them would hold the memory of the
    // largest pages seen.
    received.resize(0);
    if (received.capacity() <= KeptBufferBytes && index < int(m_work.size()))
        m_work[size_t(index)].page = std::move(received);
    fetch.cancel();
    dispatchNext(index);
    // Its site has room again, and the page may have queued rows of sites that are ready.
    startIdleSlots();
}

void CrawlEngine::fetchStartPage(const QString &url)
{
    // The start page is a page of its site like any other: robots.txt first.
    const QByteArray utf8 = url.toUtf8();
    const QByteArray key = siteOf(utf8);
    if (obeysRobots() && !key.isEmpty()) {
        SiteSchedule::Site &site = m_sites.site(key);
        if (site.robots != SiteSchedule::Robots::Known) {
            m_startPagePending = true;
            m_startUrlWaiting = url;
            if (site.robots == SiteSchedule::Robots::Unknown) {
                site.robots = SiteSchedule::Robots::Asked;
                // Through the fetch server, as the page itself: a crawl of the start page
                // alone then loads no fetching of its own here.
                m_robots.askThrough(key, m_newJob(), requestTimeout());
            }
            return;
        }
        if (!site.rules.allows(robotsPathOf(utf8))) {
            m_startPagePending = false;
            ++m_disallowed;
            const QString text = startPageDisallowedText(url);
            m_endFailure = text;
            reportFailure(text);
            startIdleSlots();
            return;
        }
    }
    startPageJob(url);
}

void CrawlEngine::startPageJob(const QString &url)
{
    m_startPageJob = m_newJob(); // releases the job held before
    if (!m_startPageJob)
        return;
    connect(m_startPageJob.get(), &PageJob::finished, this, &CrawlEngine::onStartPage);
    m_startPagePending = true;
    // The start page is a crawled page: the slots' timeout and page limit, as set now.
    m_startPageJob->start(pageRequest(url));
}

void CrawlEngine::onStartPage(const QByteArray &page)
{
    m_startPagePending = false;
    m_startPageOutcome = m_startPageJob ? m_startPageJob->outcome() : FetchOutcome();
    const QString startUrl = m_state.settings().startUrl();
    noteAnswer(startUrl, m_startPageOutcome);
    if (m_startPageOutcome.failed()) {
        recordFailure(startUrl, std::nullopt, m_startPageOutcome);
        const QString text = startPageFailedText(startUrl, m_startPageOutcome);
        m_endFailure = text;
        reportFailure(text);
    }
    if (!page.isEmpty()) {
        const QByteArray received = page;
        const QByteArray contentType =
            m_startPageJob ? m_startPageJob->contentType() : QByteArray();
        const bool truncated = m_startPageJob && m_startPageJob->truncated();
        QUrl pageUrl = m_startPageJob ? m_startPageJob->finalUrl() : QUrl();
        if (pageUrl.isEmpty())
            pageUrl = QUrl(startUrl, QUrl::TolerantMode);
        // Visited before its links are read, so that a link back to it is no new row.
        m_state.visited().append(startUrl, std::nullopt, QString(),
                                 m_startPageOutcome.failed() ? VisitEnd::Failed
                                                             : VisitEnd::Fetched);
        m_state.addVisitedAlias(startUrl);
        m_state.addVisitedAlias(pageUrl);
        m_state.setCount(Counter::VisitedUrls, m_state.visited().size());
        m_state.recomputeAllUrls();
        const bool alone = m_state.settings().depth() == 1;
        // The start page is the crawl's first level; its links are the first row depth.
        notePage(
            readPage(m_state, {pageUrl, {}, contentType, received, truncated},
                     {{pageUrl.toString(QUrl::RemoveFragment), 1, m_clock.nowUtc()}, 1, !alone}));
        if (alone) {
            endSearch();
            return;
        }
    }
    startIdleSlots();
}

void CrawlEngine::startIdleSlots()
{
    const int fetches = std::min(m_state.settings().parallelFetches(), MaxSlots);
    ensureSlots(fetches);
    for (int i = 0; i < fetches && i < int(m_work.size()); ++i) {
        if (!m_work[size_t(i)].busy) {
            m_work[size_t(i)].busy = true;
            dispatchNext(i);
            // No row is ready: the other idle slots would look in vain.
            if (!m_work[size_t(i)].busy)
                break;
        }
    }
}

void CrawlEngine::countFailure(const FetchOutcome &outcome)
{
    if (outcome.failed())
        ++m_failures[size_t(outcome.failure)];
}

void CrawlEngine::recordFailure(const QString &url, std::optional<int> depth, FetchOutcome outcome)
{
    // A page that failed without a cause of its own still failed.
    if (!outcome.failed())
        outcome.failure = FetchFailure::Other;
    countFailure(outcome);
    if (!url.isEmpty())
        m_state.addFailedPage({url, depth, outcome, m_clock.nowUtc()});
}

void CrawlEngine::reportFailure(const QString &text)
{
    emit failureReported(text);
}

void CrawlEngine::fetchHelperRestarted()
{
    reportFailure(fetchHelperRestartedText());
}

void CrawlEngine::fetchHelperKeepsStopping()
{
    if (!m_state.running())
        return;
    reportFailure(fetchHelperKeepsStoppingText());
    // Let go first: the end waits for result-page jobs that still run, and a start page
    // delivered empty would end the search a second time.
    emit fetchHelperLost();
    m_startPageJob.reset();
    m_startPagePending = false;
    endSearch();
}

void CrawlEngine::beginTicking()
{
    // Sites are asked for their robots.txt again in every search, Continue included.
    m_robots.cancelAll();
    m_sites.clear();
    m_tries.clear();
    m_disallowed = 0;
    m_pauses.clear();
    m_startUrlWaiting.clear();
    m_wakeTimer->stop();
    m_failures = {};
    m_pagesReadInPart = 0;
    m_documents = {};
    m_sitemaps.forget();
    m_sitemapPages = 0;
    m_startPageOutcome = {};
    m_endFailure.clear();
    m_stoppedByUser = false;
    m_progressTimer->start(TickMs);
    m_clockTimer->start(ClockTickMs);
}

void CrawlEngine::updateTimes()
{
    const QDateTime now = m_clock.now();
    m_state.setTickTime(now);
    if (const auto started = m_state.startTime(); started && started->isValid())
        m_state.setElapsedSeconds(started->secsTo(now));
}

// The rows whose fetch was cut short wait again at the front, in the order they were handed
// out, so that Continue fetches them.
void CrawlEngine::requeueInFlight()
{
    m_state.requeueUnfinished(unfinishedRows());
}

QList<SearchState::Unfinished> CrawlEngine::unfinishedRows() const
{
    QList<const SlotWork *> cut;
    for (const SlotWork &work : m_work) {
        if (work.inFlight && work.visitedRow >= 0)
            cut.append(&work);
    }
    std::sort(cut.begin(), cut.end(),
              [](const SlotWork *a, const SlotWork *b) { return a->order < b->order; });
    QList<SearchState::Unfinished> rows;
    for (const SlotWork *work : cut)
        rows.append({work->visitedRow, work->replaced});
    return rows;
}

SearchState::Saved CrawlEngine::savedNow() const
{
    return {m_state.directedCrawl(), m_state.paging.nextPage.front()};
}

QString CrawlEngine::unreadStartPage() const
{
    return m_startPagePending && m_state.directedCrawl() ? m_state.settings().startUrl()
                                                         : QString();
}

void CrawlEngine::endSearch()
{
    if (m_state.paging.anyJobRunning()) {
        if (!m_endRetryTimer->isActive())
            m_endRetryTimer->start(EndRetryMs);
        return;
    }
    m_endRetryTimer->stop();
    m_state.saved = savedNow();
    m_state.paging.nextPage.fill(std::nullopt);
    requeueInFlight();
    for (size_t i = 0; i < m_slots.size(); ++i) {
        m_slots[i]->cancel();
        m_work[i] = {};
    }
    m_robots.cancelAll();
    m_sitemaps.cancelAll();
    m_wakeTimer->stop();
    m_startUrlWaiting.clear();
    m_progressTimer->stop();
    m_clockTimer->stop();
    m_state.setRunning(false);
    updateTimes();
    setContinueEnabled(!m_state.pending().isEmpty() || m_state.saved.keywordSearchToResume());
    // "Search Completed." only for a search that ran to its end.
    if (m_stoppedByUser)
        setStatus(searchStoppedText());
    else if (!m_endFailure.isEmpty())
        setStatus(m_endFailure);
    else
        setStatus(QStringLiteral("Search Completed."));
    if (m_state.addresses().isEmpty() && !m_state.noResultShown) {
        m_state.noResultShown = true;
        m_prompter.message(m_endFailure.isEmpty() ? noResultText() : m_endFailure);
    }
    emit searchEnded();
}

void CrawlEngine::stopSearch()
{
    if (m_state.running() || m_endRetryTimer->isActive())
        m_stoppedByUser = true;
    endSearch();
}

void CrawlEngine::onProgressTick()
{
    updateTimes();
    emit ticked();
    if (nothingLeft())
        endSearch();
    else
        startIdleSlots();
}

} // namespace trawl
