/*
 * Test helpers that fetch pages in the test's own process and answer the engine's prompts from
 * preset values. A job takes its request in start(), sends it from a timer through a network
 * manager owned elsewhere, and stores the reply's address, headers and outcome before it signals
 * the end. Its result getters describe a fetch only after that. The prompter is independent of the
 * job and keeps what was asked and shown.
 */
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

    void start(const fetch::Request &request) override
    {
        m_request = request;
        m_url = request.url;
        // The signals come from the event loop after start() has returned, so a caller may still
        // connect then. A job destroyed within the 100 ms fetches nothing.
        QTimer::singleShot(100, this, [this] { fetch(); });
    }
    const QString &url() const { return m_url; }
    const fetch::Request &request() const { return m_request; }
    QUrl finalUrl() const override { return m_final; }
    QByteArray contentType() const override { return m_contentType; }
    FetchOutcome outcome() const override { return m_outcome; }
    bool truncated() const override { return m_truncated; }
    // Gives the first kept field whose name matches. A field the reply lacked and one not listed
    // in keptHeaders both read as empty.
    QByteArray answerHeader(QByteArrayView name) const override
    {
        for (const auto &[field, value] : m_kept) {
            if (field.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }

private:
    void fetch()
    {
        emit runningChanged(true);
        QNetworkRequest request{QUrl(m_url)};
        request.setHeader(QNetworkRequest::UserAgentHeader, requestrules::userAgent());
        request.setMaximumRedirectsAllowed(m_request.redirectsAllowed());
        // Each line must hold a colon, since first() takes no negative length. "X-Test: a:b"
        // splits at the first one into "X-Test" and "a:b".
        for (const QByteArray &line : m_request.headers) {
            const qsizetype colon = line.indexOf(':');
            request.setRawHeader(line.first(colon), line.sliced(colon + 1).trimmed());
        }
        QNetworkReply *reply = m_network.get(request);
        connect(reply, &QNetworkReply::finished, this, [this, reply] {
            reply->deleteLater();
            QByteArray page = reply->readAll();
            // A limit of 0 means none. With maxBytes 10, a body of 10 bytes stays whole; one of 11
            // is cut to 10 and marked.
            m_truncated = m_request.maxBytes > 0 && page.size() > m_request.maxBytes;
            if (m_truncated)
                page.truncate(m_request.maxBytes);
            m_final = reply->url();
            m_kept.clear();
            for (const QByteArray &field : m_request.keptHeaders)
                m_kept.append({field, reply->rawHeader(field)});
            m_contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            m_outcome = {};
            m_outcome.httpStatus = status.isValid() ? status.toInt() : 0;
            m_outcome.failure = failureOfStatus(m_outcome.httpStatus);
            if (m_outcome.failed())
                m_outcome.detail =
                    reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
            // Without a status no HTTP answer came, so the network error decides. A 404 also sets
            // error() but keeps what failureOfStatus() gave.
            if (!status.isValid() && reply->error() != QNetworkReply::NoError)
                m_outcome.failure = reply->error() == QNetworkReply::ConnectionRefusedError
                                        ? FetchFailure::Refused
                                        : FetchFailure::Unreachable;
            // Signalled last, so slots can read the results.
            emit runningChanged(false);
            emit finished(page);
        });
    }

    // Borrowed: the manager must outlive the job.
    QNetworkAccessManager &m_network;
    fetch::Request m_request;
    QString m_url;
    bool m_truncated = false;
    QList<QPair<QByteArray, QByteArray>> m_kept;
    QUrl m_final;
    QByteArray m_contentType;
    FetchOutcome m_outcome;
};

} // namespace trawl::test
