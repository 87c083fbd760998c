#pragma once

#include "common/clock.h"
#include "common/pagetransfer.h"
#include "mailtrawl/engine/pagejob.h"

#include <QByteArrayList>

namespace trawl {

/// A page job fetched in this process over the engine's own transfers, for a service that
/// wants request headers of its own (a key) and whose answer headers matter. The headers
/// never leave this process, and the request follows no redirect, so they reach no other
/// host. runningChanged(true) comes from the event loop after start, runningChanged(false)
/// right before finished; a held job raises no timedOut. The timeout of setLimits ends the
/// fetch on the clock given.
class DirectJob final : public PageJob
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DirectJob)

public:
    DirectJob(fetch::Session &session, Clock &clock, const QByteArrayList &requestHeaders,
              const QByteArrayList &keptHeaders, QObject *parent = nullptr);
    ~DirectJob() override;

    void start(const QString &url) override;

    QUrl finalUrl() const override { return m_transfer.finalUrl(); }
    QByteArray contentType() const override { return m_transfer.contentType(); }
    FetchOutcome outcome() const override { return m_outcome; }
    QByteArray answerHeader(QByteArrayView name) const override;

private:
    void onFinished();

    fetch::PageTransfer m_transfer;
    std::unique_ptr<Timer> m_deadline;
    FetchOutcome m_outcome;
    bool m_running = false;
};

} // namespace trawl
