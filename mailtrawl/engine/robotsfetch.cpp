#include "mailtrawl/engine/robotsfetch.h"

namespace trawl {

struct RobotsFetcher::Asked
{
    Asked(fetch::Session &session, Clock &clock)
        : transfer(session, MaxBytes), timer(clock.createTimer())
    {}
    fetch::PageTransfer transfer;
    std::unique_ptr<Timer> timer;
};

RobotsFetcher::RobotsFetcher(fetch::Session &session, Clock &clock, QObject *parent)
    : QObject(parent), m_session(session), m_clock(clock)
{}

RobotsFetcher::~RobotsFetcher()
{
    cancelAll();
}

void RobotsFetcher::ask(const QByteArray &site, int timeoutSeconds)
{
    if (m_asked.contains(site))
        return;
    auto asked = std::make_shared<Asked>(m_session, m_clock);
    asked->transfer.setMaxRedirects(MaxRedirects);
    asked->timer->setSingleShot(true);
    connect(asked->timer.get(), &Timer::timeout, &asked->transfer, &fetch::PageTransfer::timeOut);
    connect(&asked->transfer, &fetch::PageTransfer::finished, this, [this, site] { finish(site); });
    m_asked.insert(site, asked);
    if (!asked->transfer.start(QString::fromLatin1(site + "/robots.txt"))) {
        // Not a site that can be asked: nothing to keep it from.
        QMetaObject::invokeMethod(
            this,
            [this, site] {
                if (m_asked.remove(site))
                    emit fetched(site, robots::Rules::allowAll(), false, FetchOutcome());
            },
            Qt::QueuedConnection);
        return;
    }
    asked->timer->start(timeoutSeconds * 1000);
}

void RobotsFetcher::cancelAll()
{
    for (const auto &asked : std::as_const(m_asked)) {
        asked->timer->stop();
        asked->transfer.stop();
    }
    m_asked.clear();
}

void RobotsFetcher::finish(const QByteArray &site)
{
    const std::shared_ptr<Asked> asked = m_asked.take(site);
    if (!asked)
        return;
    asked->timer->stop();
    const FetchOutcome outcome = asked->transfer.outcome();
    const int status = outcome.httpStatus;
    if (asked->transfer.isPage() && status >= 200 && status < 300) {
        emit fetched(site, robots::parse(asked->transfer.body()), false, outcome);
    } else if (status >= 300 && status < 500) {
        // No rules to be had (too many redirects, or none there): everything is allowed.
        emit fetched(site, robots::Rules::allowAll(), false, outcome);
    } else {
        emit fetched(site, robots::Rules::disallowAll(), true, outcome);
    }
    // The transfer goes once its own signal has returned.
    QMetaObject::invokeMethod(
        this, [asked] {}, Qt::QueuedConnection);
}

} // namespace trawl
