#pragma once

#include "mailtrawl/search/bravesearch.h"
#include "mailtrawl/search/resultsource.h"

namespace trawl {

/// The Brave Search API: result offsets 0 to 9 of twenty results each, one request a second
/// (the free plan's rate), asked with the user's key in a header that follows no redirect; an
/// answer without results is its last page. Its result links are fetched whole.
class BraveSource final : public ResultSource
{
public:
    static constexpr int Retries = 1;
    static constexpr int PaceMs = 1000;
    // A 429 that asks for a longer wait than this (a monthly quota) is not waited out.
    static constexpr qint64 MaxWaitSeconds = 60;

    // The key and endpoint asked are the ones the configuration holds at each request.
    // An API's answer is small; anything past this is no answer of the kind asked for.
    static constexpr qsizetype MaxAnswerBytes = 4 * 1024 * 1024;

    explicit BraveSource(const BraveConfig &config) : m_config(config) {}

    QString name() const override;
    qint64 firstPage() const override { return 0; }
    qint64 lastPage() const override { return 9; }
    qint64 pageAfter(qint64 page) const override { return page + 1; }
    int retries() const override { return Retries; }
    int paceMs() const override { return PaceMs; }
    QString requestUrl(const SearchTerms &terms, qint64 page) const override;
    QByteArrayList answerHeaders() const override;
    fetch::Request request(const SearchTerms &terms, qint64 page) const override;
    // 401 and 403 refuse the key, 429 refuses with the wait its headers ask for, a 5xx fails
    // the page; JSON of another shape, or cut short, refuses.
    PageReading read(const DeliveredPage &page) const override;
    QString refusalMessage(Refusal refusal) const override;

    // What one answer says, for the settings' test button: empty when it is usable.
    static QString verdict(const FetchOutcome &outcome, const QByteArray &page);

private:
    const BraveConfig &m_config;
};

} // namespace trawl
