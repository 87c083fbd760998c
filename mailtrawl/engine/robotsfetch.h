#pragma once

#include "common/clock.h"
#include "common/pagetransfer.h"
#include "mailtrawl/engine/pagejob.h"
#include "mailtrawl/engine/robotstxt.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

namespace trawl {

/// Asks sites for their robots.txt, through the crawl's own fetches and user agent, several
/// at once. What an answer means (RFC 9309): rules from a 2xx; everything allowed after a 4xx,
/// or when more than five redirects lead nowhere; nothing allowed after a 5xx, a timeout or no
/// answer at all, for this search.
class RobotsFetcher final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RobotsFetcher)

public:
    // robots.txt is read this far; what follows is not looked at.
    static constexpr qsizetype MaxBytes = 500 * 1024;
    static constexpr int MaxRedirects = 5;

    RobotsFetcher(fetch::Session &session, Clock &clock, QObject *parent = nullptr);
    ~RobotsFetcher() override;

    // Asks for the robots.txt of site ("https://example.org:443"); fetched() answers, never
    // inside ask().
    void ask(const QByteArray &site, int timeoutSeconds);
    // The same through job: for the start page's site, whose page comes through the fetch
    // server, so that this process need not load the slots' fetching for it.
    void askThrough(const QByteArray &site, std::unique_ptr<PageJob> job, int timeoutSeconds);
    int running() const { return int(m_asked.size()); }
    // Drops every question without an answer.
    void cancelAll();

signals:
    // unreachable: the site could not say (5xx, timeout, no answer; outcome tells which);
    // rules then allow nothing.
    void fetched(const QByteArray &site, const trawl::robots::Rules &rules, bool unreachable,
                 const trawl::FetchOutcome &outcome);

private:
    struct Asked;
    static fetch::Request request(const QByteArray &site, int timeoutSeconds);
    std::shared_ptr<Asked> add(const QByteArray &site, int timeoutSeconds);
    // Not a site that can be asked: nothing to keep it from.
    void allowLater(const QByteArray &site);
    void finish(const QByteArray &site);
    void timeOut(const QByteArray &site);
    void answer(const QByteArray &site, bool answered, int status, const QByteArray &body,
                const FetchOutcome &outcome);

    fetch::Session &m_session;
    Clock &m_clock;
    QHash<QByteArray, std::shared_ptr<Asked>> m_asked;
};

} // namespace trawl
