#pragma once

#include "common/fetchoutcome.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace trawl {

/// A page of the search whose fetch failed for good: its URL and the depth it was crawled at
/// (so that it can be queued again as it was), why it failed and when (UTC).
struct FailedPage
{
    QString url;
    std::optional<int> depth;
    FetchOutcome outcome;
    QDateTime time;

    friend bool operator==(const FailedPage &a, const FailedPage &b)
    {
        return a.url == b.url && a.depth == b.depth && a.outcome.failure == b.outcome.failure &&
               a.outcome.httpStatus == b.outcome.httpStatus &&
               a.outcome.detail == b.outcome.detail && a.time == b.time;
    }
};

// How many of these pages failed by each class.
std::array<int, FetchFailureCount> countByFailure(const QList<FailedPage> &pages);

} // namespace trawl
