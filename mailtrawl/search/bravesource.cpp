#include "mailtrawl/search/bravesource.h"

#include "mailtrawl/engine/failuretext.h"
#include "mailtrawl/engine/messages.h"

namespace trawl {

namespace {

const QByteArray RetryAfter = "Retry-After";
const QByteArray RateReset = "X-RateLimit-Reset";
const QByteArray RateRemaining = "X-RateLimit-Remaining";

Refusal refusalOfShape(JsonResults::Shape shape)
{
    switch (shape) {
    case JsonResults::Shape::Fits:
        return Refusal::None;
    case JsonResults::Shape::CutShort:
        return Refusal::CutShort;
    case JsonResults::Shape::Wrong:
        return Refusal::WrongShape;
    case JsonResults::Shape::NotJson:
        return Refusal::NotJson;
    }
    return Refusal::NotJson;
}

} // namespace

QString BraveSource::name() const
{
    return QStringLiteral("Brave");
}

QString BraveSource::requestUrl(const SearchTerms &terms, qint64 page) const
{
    return braveSearchUrl(m_config.endpoint, terms.query, int(page), terms.languageEntry,
                          terms.countryEntry);
}

fetch::Request BraveSource::request(const SearchTerms &terms, qint64 page) const
{
    fetch::Request request = ResultSource::request(terms, page);
    request.headers = {"Accept: application/json"};
    // A key that is none is not sent: the API then refuses, and says so.
    const QString key = m_config.key.trimmed();
    if (BraveConfig::isUsableKey(key))
        request.headers << "X-Subscription-Token: " + key.toLatin1();
    // A redirect would carry the key to wherever it leads.
    request.secretHeaders = true;
    request.maxBytes = MaxAnswerBytes;
    return request;
}

QByteArrayList BraveSource::answerHeaders() const
{
    return {RetryAfter, RateReset, RateRemaining};
}

PageReading BraveSource::read(const DeliveredPage &page) const
{
    PageReading reading;
    const int status = page.outcome.httpStatus;
    if (status == 401 || status == 403) {
        reading.refusal = Refusal::KeyRefused;
        return reading;
    }
    if (status == 429) {
        reading.refusal = Refusal::RateLimited;
        const std::optional<qint64> wait =
            rateLimitWaitSeconds(page.headers.value(RetryAfter), page.headers.value(RateReset),
                                 page.headers.value(RateRemaining), page.receivedAt);
        // Without a word of when, a second is what the free plan's rate asks.
        const qint64 seconds = wait.value_or(1);
        if (seconds <= MaxWaitSeconds)
            reading.waitSeconds = std::max<qint64>(seconds, 1);
        return reading;
    }
    if (page.outcome.failed()) {
        reading.complete = false;
        return reading;
    }
    const JsonResults answer = readBraveAnswer(page.body);
    reading.refusal = refusalOfShape(answer.shape);
    if (reading.refusal != Refusal::None)
        return reading;
    reading.links = answer.urls;
    reading.lastPage = answer.results == 0;
    return reading;
}

QString BraveSource::refusalMessage(Refusal refusal) const
{
    switch (refusal) {
    case Refusal::KeyRefused:
        return Messages::tr("Brave Search API 拒绝了密钥");
    case Refusal::RateLimited:
        return Messages::tr("Brave Search API 的请求次数或额度已用完（HTTP 429），"
                            "这次搜索不再询问它");
    default:
        return {};
    }
}

QString BraveSource::verdict(const FetchOutcome &outcome, const QByteArray &page)
{
    if (outcome.httpStatus == 401 || outcome.httpStatus == 403)
        return Messages::tr("Brave Search API 拒绝了密钥");
    if (outcome.httpStatus == 429)
        return refusalReason(Refusal::RateLimited);
    if (outcome.failed())
        return failureReason(outcome);
    const Refusal refusal = refusalOfShape(readBraveAnswer(page).shape);
    return refusal == Refusal::None ? QString() : refusalReason(refusal);
}

} // namespace trawl
