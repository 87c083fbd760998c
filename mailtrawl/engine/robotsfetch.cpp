/*
 * Asks sites for their robots.txt and turns each reply, failure or timeout into one set of rules.
 * A question lives in m_asked under its site from add() until it is answered or dropped, and its
 * timer runs alongside. A transfer from ask() reports through finish() and a job from askThrough()
 * directly, and both end in answer(); a question that cannot be started goes through allowLater()
 * instead. Taking the entry out of m_asked is what entitles a caller to answer, so a timeout that
 * comes after the reply finds nothing.
 */
#include "mailtrawl/engine/robotsfetch.h"

namespace trawl {

// Shared, so that answer() can keep it alive after it has left m_asked.
struct RobotsFetcher::Asked
{
    std::unique_ptr<fetch::PageTransfer> transfer; // one of these two
    std::unique_ptr<PageJob> job;
    std::unique_ptr<Timer> timer;
};

RobotsFetcher::RobotsFetcher(fetch::Session &session, Clock &clock, QObject *parent)
    : QObject(parent), m_session(session), m_clock(clock)
{}

RobotsFetcher::~RobotsFetcher()
{
    cancelAll();
}

// The caller has checked that the site is not in m_asked, since insert() would replace a running
// question. The timer starts before any fetch does and counts milliseconds: 30 seconds become
// 30000.
std::shared_ptr<RobotsFetcher::Asked> RobotsFetcher::add(const QByteArray &site, int timeoutSeconds)
{
    auto asked = std::make_shared<Asked>();
    asked->timer = m_clock.createTimer();
    asked->timer->setSingleShot(true);
    asked->timer->start(timeoutSeconds * 1000);
    m_asked.insert(site, asked);
    return asked;
}

fetch::Request RobotsFetcher::request(const QByteArray &site, int timeoutSeconds)
{
    fetch::Request request;
    request.url = QString::fromLatin1(site + "/robots.txt");
    request.timeoutSeconds = timeoutSeconds;
    request.maxBytes = MaxBytes;
    request.maxRedirects = MaxRedirects;
    return request;
}

void RobotsFetcher::ask(const QByteArray &site, int timeoutSeconds)
{
    // A site still being asked is not asked twice; the first question's timeout stays in force.
    if (m_asked.contains(site))
        return;
    const std::shared_ptr<Asked> asked = add(site, timeoutSeconds);
    asked->transfer = std::make_unique<fetch::PageTransfer>(m_session, MaxBytes);
    fetch::PageTransfer &transfer = *asked->transfer;
    connect(asked->timer.get(), &Timer::timeout, &transfer, &fetch::PageTransfer::timeOut);
    connect(&transfer, &fetch::PageTransfer::finished, this, [this, site] { finish(site); });
    if (!transfer.start(request(site, timeoutSeconds)))
        allowLater(site);
}

void RobotsFetcher::askThrough(const QByteArray &site, std::unique_ptr<PageJob> job,
                               int timeoutSeconds)
{
    if (m_asked.contains(site))
        return;
    const std::shared_ptr<Asked> asked = add(site, timeoutSeconds);
    if (!job) {
        allowLater(site);
        return;
    }
    asked->job = std::move(job);
    PageJob &fetch = *asked->job;
    connect(asked->timer.get(), &Timer::timeout, this, [this, site] { timeOut(site); });
    connect(&fetch, &PageJob::finished, this, [this, site, &fetch](const QByteArray &page) {
        const FetchOutcome outcome = fetch.outcome();
        answer(site, outcome.httpStatus != 0, outcome.httpStatus, page, outcome);
    });
    fetch.start(request(site, timeoutSeconds));
}

// Queued, so that fetched() comes from the event loop and not from inside the caller's ask(). If
// cancelAll() has dropped the question in between, take() yields null and nothing is raised.
void RobotsFetcher::allowLater(const QByteArray &site)
{
    QMetaObject::invokeMethod(
        this,
        [this, site] {
            if (const std::shared_ptr<Asked> asked = m_asked.take(site)) {
                asked->timer->stop();
                emit fetched(site, robots::Rules::allowAll(), false, FetchOutcome());
            }
        },
        Qt::QueuedConnection);
}

void RobotsFetcher::cancelAll()
{
    for (const auto &asked : std::as_const(m_asked)) {
        asked->timer->stop();
        if (asked->transfer)
            asked->transfer->stop();
    }
    // Jobs are released as they go: they raise nothing more.
    m_asked.clear();
}

void RobotsFetcher::finish(const QByteArray &site)
{
    const auto found = m_asked.constFind(site);
    if (found == m_asked.cend() || !(*found)->transfer)
        return;
    const fetch::PageTransfer &transfer = *(*found)->transfer;
    answer(site, transfer.isPage(), transfer.outcome().httpStatus, transfer.body(),
           transfer.outcome());
}

void RobotsFetcher::timeOut(const QByteArray &site)
{
    // The job's own bound counts from its request going out, this one from the question: it
    // holds when no answer comes at all.
    answer(site, false, 0, {}, {FetchFailure::Timeout, 0, {}});
}

void RobotsFetcher::answer(const QByteArray &site, bool answered, int status,
                           const QByteArray &body, const FetchOutcome &outcome)
{
    // Taken out before fetched() is emitted, so that running() no longer counts the site and a
    // slot may ask for it again.
    const std::shared_ptr<Asked> asked = m_asked.take(site);
    if (!asked)
        return;
    asked->timer->stop();
    // A 404 allows everything whether or not answered is set. Status 0, a 503, or a 200 with
    // answered false falls through to the last branch, which allows nothing.
    if (answered && status >= 200 && status < 300) {
        emit fetched(site, robots::parse(body), false, outcome);
    } else if (status >= 300 && status < 500) {
        // No rules to be had (too many redirects, or none there): everything is allowed.
        emit fetched(site, robots::Rules::allowAll(), false, outcome);
    } else {
        emit fetched(site, robots::Rules::disallowAll(), true, outcome);
    }
    // The transfer or job goes once its own signal has returned.
    QMetaObject::invokeMethod(
        this, [asked] {}, Qt::QueuedConnection);
}

} // namespace trawl
