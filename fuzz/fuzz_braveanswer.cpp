// Brave Search API answers are whatever the service (or something posing as one) sends: the
// status, the rate-limit headers and the body. Reading them never crashes, every URL given is
// an http or https URL, a refusal gives no links, and a wait is asked only of a 429, bounded.
//
// Input: the status on the first line, then Retry-After, X-RateLimit-Reset and
// X-RateLimit-Remaining on a line each, then the body.
#include "common/clock.h"
#include "common/pagetransfer.h"
#include "mailtrawl/search/bravesearch.h"
#include "mailtrawl/search/bravesource.h"

#include <QUrl>

#include <cstdint>
#include <cstdlib>

namespace {

QByteArray takeLine(QByteArray &rest)
{
    const qsizetype end = rest.indexOf('\n');
    const QByteArray line = end < 0 ? rest : rest.first(end);
    rest = end < 0 ? QByteArray() : rest.sliced(end + 1);
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray rest(reinterpret_cast<const char *>(data), qsizetype(size));
    const int status = takeLine(rest).left(3).toInt();
    trawl::DeliveredPage page;
    page.headers.insert("Retry-After", takeLine(rest));
    page.headers.insert("X-RateLimit-Reset", takeLine(rest));
    page.headers.insert("X-RateLimit-Remaining", takeLine(rest));
    page.body = rest;
    page.outcome = {trawl::failureOfStatus(status), status, {}};
    page.receivedAt = QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);

    const std::optional<qint64> wait = trawl::rateLimitWaitSeconds(
        page.headers.value("Retry-After"), page.headers.value("X-RateLimit-Reset"),
        page.headers.value("X-RateLimit-Remaining"), page.receivedAt);
    if (wait && *wait < 0)
        std::abort();

    const trawl::JsonResults answer = trawl::readBraveAnswer(page.body);
    if (answer.urls.size() > answer.results ||
        (answer.shape != trawl::JsonResults::Shape::Fits && answer.results != 0))
        std::abort();
    for (const QString &url : answer.urls) {
        const QString scheme = QUrl(url).scheme();
        if (scheme != u"http" && scheme != u"https")
            std::abort();
    }

    static const trawl::BraveConfig config;
    const trawl::PageReading reading = trawl::BraveSource(config).read(page);
    if (reading.refusal != trawl::Refusal::None && !reading.links.isEmpty())
        std::abort();
    if (reading.waitSeconds && (status != 429 || *reading.waitSeconds < 1 ||
                                *reading.waitSeconds > trawl::BraveSource::MaxWaitSeconds))
        std::abort();
    if ((status == 401 || status == 403) != (reading.refusal == trawl::Refusal::KeyRefused))
        std::abort();
    if (reading.refusal == trawl::Refusal::None && reading.complete && reading.links != answer.urls)
        std::abort();
    return 0;
}
