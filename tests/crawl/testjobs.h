#pragma once

#include "common/requestrules.h"
#include "mailtrawl/engine/pagejob.h"
#include "mailtrawl/engine/prompter.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringList>
#include <QTimer>

namespace trawl::test {

class RecordingPrompter final : public Prompter
{
public:
    bool confirm(const QString &text) override
    {
        questions << text;
        return answer;
    }
    void message(const QString &text, InputField focus) override
    {
        messages << text;
        lastFocus = focus;
    }

    // Set this to false before the question comes up to have it declined.
    bool answer = true;
    QStringList questions;
    QStringList messages;
    InputField lastFocus = InputField::None;
};

// The jobs' manager: redirects followed as pagepull follows them; the servers are on
// loopback, so no proxy.
inline void configureJobNetwork(QNetworkAccessManager &network)
{
    network.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

// A page job fetched in this process: what pagepull does, without the process.
class InProcessJob final : public PageJob
{
public:
    explicit InProcessJob(QNetworkAccessManager &network) : m_network(network) {}

    void start(const QString &url) override
    {
        m_url = url;
        // With this as context, the timer does nothing if the job is destroyed within the 100 ms.
        QTimer::singleShot(100, this, [this] { fetch(); });
    }
    const QString &url() const { return m_url; }
    QUrl finalUrl() const override { return m_final; }
    QByteArray contentType() const override { return m_contentType; }
    FetchOutcome outcome() const override { return m_outcome; }

private:
    void fetch()
    {
        emit runningChanged(true);
        QNetworkRequest request{QUrl(m_url)};
        request.setHeader(QNetworkRequest::UserAgentHeader, requestrules::userAgent());
        // A limit of zero or less counts as unset and takes the shared default.
        request.setMaximumRedirectsAllowed(maxRedirects() > 0 ? maxRedirects()
                                                              : requestrules::MaxRedirects);
        QNetworkReply *reply = m_network.get(request);
        connect(reply, &QNetworkReply::finished, this, [this, reply] {
            reply->deleteLater();
            const QByteArray page = reply->readAll();
            m_final = reply->url();
            m_contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            m_outcome = {};
            m_outcome.httpStatus = status.isValid() ? status.toInt() : 0;
            m_outcome.failure = failureOfStatus(m_outcome.httpStatus);
            // An HTTP error also sets reply->error(), so that is consulted only when no status
            // arrived: a 404 keeps the failure its status gave, while a refused connection has
            // httpStatus 0 and becomes Refused.
            if (!status.isValid() && reply->error() != QNetworkReply::NoError)
                m_outcome.failure = reply->error() == QNetworkReply::ConnectionRefusedError
                                        ? FetchFailure::Refused
                                        : FetchFailure::Unreachable;
            // The result fields are set by now, so handlers of either signal can read them.
            emit runningChanged(false);
            emit finished(page);
        });
    }

    // Held by reference, so the manager must outlive the job.
    QNetworkAccessManager &m_network;
    QString m_url;
    QUrl m_final;
    QByteArray m_contentType;
    FetchOutcome m_outcome;
};

} // namespace trawl::test
