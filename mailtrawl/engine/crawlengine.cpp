#include "mailtrawl/engine/crawlengine.h"
#include "mailtrawl/engine/messages.h"

#include "mailtrawl/engine/failuretext.h"
#include "mailtrawl/engine/topleveldomain.h"

namespace trawl {

namespace {

const QString TimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString noResultText()
{
    return Messages::tr("十分抱歉，没有找到任何相关邮件地址，请再试试其它关键字吧！");
}

} // namespace

CrawlEngine::CrawlEngine(SearchState &state, Clock &clock, Prompter &prompter,
                         PageJobFactory newJob, QObject *parent)
    : QObject(parent), m_state(state), m_clock(clock), m_prompter(prompter),
      m_newJob(std::move(newJob)), m_timer4(clock.createTimer(this)),
      m_timer6(clock.createTimer(this))
{
    for (int i = 0; i < SearchState::SlotCount; ++i) {
        m_slots[size_t(i)] = std::make_unique<FetchSlot>(i, m_fetches, clock, this);
        connect(m_slots[size_t(i)].get(), &FetchSlot::finished, this,
                &CrawlEngine::Inet2_StateChanged);
    }
    connect(m_timer4.get(), &Timer::timeout, this, &CrawlEngine::Timer4_Timer);
    connect(m_timer6.get(), &Timer::timeout, this, &CrawlEngine::Timer6_Timer);
}

CrawlEngine::~CrawlEngine() = default;

void CrawlEngine::readListsAhead()
{
    // The first address checked would read the public suffix list on this thread, with the
    // first page waiting; it is read meanwhile instead.
    if (!m_listsRead.valid())
        m_listsRead = std::async(std::launch::async, [] { isTopLevelDomain("com"); });
}

void CrawlEngine::setRequestTimeout(int seconds)
{
    for (auto &slot : m_slots)
        slot->setRequestTimeout(seconds);
    m_requestTimeout = seconds;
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

QString CrawlEngine::timeText(const QDateTime &time) const
{
    return time.toString(TimeFormat);
}

QDateTime CrawlEngine::parseTimeText(const QString &text)
{
    return QDateTime::fromString(text, TimeFormat);
}

bool CrawlEngine::slotInFlight() const
{
    return std::any_of(m_inFlight.begin(), m_inFlight.end(), [](bool b) { return b; });
}

// Nothing is pending, no result pages are to come (from any search service), no request is in
// flight and the start page of a directed crawl, if one was asked for, has arrived.
bool CrawlEngine::nothingLeft() const
{
    return m_state.pending().isEmpty() && m_state.ResultPage < 0 && m_state.SearxPage < 0 &&
           !m_state.NewsPaging && !slotInFlight() && !m_startPagePending;
}

void CrawlEngine::mail_search(int Index)
{
    if (Index < 0 || Index >= SearchState::SlotCount)
        return;
    const auto slot = size_t(Index);
    const bool canHandOut =
        !m_state.pending().isEmpty() && m_state.running() && !m_timer6->isActive() && !m_exiting;
    if (!canHandOut) {
        m_state.SlotBusy[slot] = false;
        if (m_state.allSlotsFree() && nothingLeft())
            search_End();
        return;
    }

    const QString row = m_state.pending().at(0);
    const RowKind kind = m_state.pending().kindAt(0);
    QString url;
    if (m_state.directedCrawl()) {
        // A row without a depth digit (imported, or a result link) is fetched whole, at depth 1.
        url = SearchState::rowUrl(row, kind);
        m_state.SlotDepth[slot] = SearchState::rowDepth(row, kind);
        m_state.SlotUrl[slot] = url;
    } else {
        // Rows read back from a file are fetched as they stand here: result links are bare.
        url = kind == RowKind::Unknown ? row : SearchState::rowUrl(row, kind);
    }
    setStatus(QStringLiteral("正在搜索 ") + url.left(84));
    FetchSlot &fetch = *m_slots[slot];
    fetch.cancel();
    const bool started = fetch.start(url);
    m_state.recordVisit();
    if (started) {
        m_inFlight[slot] = true;
    } else {
        // Nothing will ever come back for this row: free the slot as an error would.
        m_state.SlotBusy[slot] = false;
    }
}

void CrawlEngine::Inet2_StateChanged(int Index, FetchSlot::Result State)
{
    if (Index < 0 || Index >= SearchState::SlotCount)
        return;
    const auto slot = size_t(Index);
    FetchSlot &fetch = *m_slots[slot];
    countFailure(fetch.outcome());
    if (State == FetchSlot::Result::Failed) {
        // The row is not retried; the slot takes the next row at once, or is freed and ends
        // the search when nothing is left.
        fetch.cancel();
        m_inFlight[slot] = false;
        mail_search(Index);
        return;
    }
    if (State != FetchSlot::Result::Completed)
        return;

    QByteArray &page = m_state.SlotPage[slot];
    // The slot's buffer is kept from page to page: pages are read into it without a fresh
    // allocation each.
    page.resize(0);
    page.reserve(FetchSlot::BodyLimit);
    fetch.appendChunks(page, FetchSlot::MaxChunks);
    {
        // Held here: a handler below may stop the search and clear the slot's page.
        const QByteArray received = page;
        const QByteArray contentType = fetch.contentType();
        const QUrl pageUrl = fetch.finalUrl();
        // Written out once for the alias and the links' base.
        const QByteArray encodedUrl = pageUrl.toEncoded(QUrl::RemoveFragment);
        m_state.addVisitedAlias(pageUrl, encodedUrl); // after a redirect, not the row's URL
        m_state.sea_Mail(received, contentType);
        if (m_state.followsLinksAt(m_state.SlotDepth[slot]))
            m_state.sea_urlIn(received, pageUrl, m_state.SlotDepth[slot] + 1, contentType,
                              encodedUrl);
    }
    page.resize(0);
    fetch.cancel();
    m_inFlight[slot] = false;
    mail_search(Index);
}

void CrawlEngine::fetchStartPage(const QString &url)
{
    m_myUrl3 = m_newJob(); // releases the job held before
    if (!m_myUrl3)
        return;
    connect(m_myUrl3.get(), &PageJob::finished, this, &CrawlEngine::MyUrl3_JobEnd);
    m_startPagePending = true;
    m_myUrl3->start(url);
}

void CrawlEngine::MyUrl3_JobEnd(const QByteArray &page)
{
    m_startPagePending = false;
    m_startPageOutcome = m_myUrl3 ? m_myUrl3->outcome() : FetchOutcome();
    if (m_startPageOutcome.failed()) {
        countFailure(m_startPageOutcome);
        const QString text = startPageFailedText(m_state.settings().startUrl(), m_startPageOutcome);
        m_endFailure = text;
        reportFailure(text);
    }
    if (!page.isEmpty()) {
        m_state.PageText = page;
        const QByteArray received = page;
        const QByteArray contentType = m_myUrl3 ? m_myUrl3->contentType() : QByteArray();
        QUrl pageUrl = m_myUrl3 ? m_myUrl3->finalUrl() : QUrl();
        if (pageUrl.isEmpty())
            pageUrl = QUrl(m_state.settings().startUrl(), QUrl::TolerantMode);
        m_state.sea_Mail(received, contentType);
        m_state.visited().append(m_state.settings().startUrl(), RowKind::Bare);
        m_state.addVisitedAlias(m_state.settings().startUrl());
        m_state.addVisitedAlias(pageUrl);
        m_state.setCounterNumber(SearchState::VisitedUrls, m_state.visited().size());
        m_state.recomputeAllUrls();
        if (m_state.settings().depth() == 1) {
            search_End();
            return;
        }
        m_state.sea_urlIn(received, pageUrl, 1, contentType);
    }
    startIdleSlots();
}

void CrawlEngine::startIdleSlots()
{
    for (int i = 0; i <= m_state.MaxSlot && i < SearchState::SlotCount; ++i) {
        if (!m_state.SlotBusy[size_t(i)]) {
            m_state.SlotBusy[size_t(i)] = true;
            mail_search(i);
        }
    }
}

void CrawlEngine::countFailure(const FetchOutcome &outcome)
{
    if (outcome.failed())
        ++m_failures[size_t(outcome.failure)];
}

void CrawlEngine::reportFailure(const QString &text)
{
    emit failureReported(text);
}

void CrawlEngine::beginTicking()
{
    m_failures = {};
    m_startPageOutcome = {};
    m_endFailure.clear();
    m_timer4->start(TickMs);
}

void CrawlEngine::updateTimes()
{
    const QDateTime now = m_clock.now();
    m_state.setCounter(SearchState::TickTime, timeText(now));
    const QDateTime started = parseTimeText(m_state.counter(SearchState::StartTime));
    if (started.isValid())
        m_state.setCounter(SearchState::Elapsed,
                           QString::number(started.secsTo(now)) + QStringLiteral(" 秒"));
}

void CrawlEngine::search_End()
{
    if (m_state.UrlJobRunning || m_state.NewsJobRunning || m_state.SearxJobRunning) {
        if (!m_timer6->isActive())
            m_timer6->start(EndRetryMs);
        return;
    }
    m_timer6->stop();
    m_state.SavedUrlMode = m_state.directedCrawl();
    m_state.SavedPage = m_state.ResultPage;
    m_state.ResultPage = -50;
    m_state.SearxPage = -1;
    m_state.NewsPaging = false;
    m_state.PageText.clear();
    for (int i = 0; i < SearchState::SlotCount; ++i) {
        m_slots[size_t(i)]->cancel();
        m_inFlight[size_t(i)] = false;
        m_state.SlotBusy[size_t(i)] = false;
        m_state.SlotPage[size_t(i)].clear();
    }
    m_timer4->stop();
    m_state.setRunning(false);
    updateTimes();
    setContinueEnabled(!m_state.pending().isEmpty() ||
                       (!m_state.SavedUrlMode && m_state.SavedPage > 0));
    setStatus(QStringLiteral("Search Completed."));
    if (m_state.addresses().isEmpty() && !m_state.NoResultShown) {
        m_state.NoResultShown = true;
        m_prompter.message(m_endFailure.isEmpty() ? noResultText() : m_endFailure);
    }
    emit searchEnded();
}

void CrawlEngine::Timer4_Timer()
{
    updateTimes();
    emit ticked();
    if (nothingLeft())
        search_End();
    else
        startIdleSlots();
}

void CrawlEngine::Timer6_Timer()
{
    search_End();
}

} // namespace trawl
