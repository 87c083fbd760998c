#pragma once

namespace trawl {

// The nine counters of a search, in the order the window and the state file keep them.
enum class Counter : int {
    AllUrls,
    VisitedUrls,
    PendingUrls,
    Addresses,
    Duplicates,
    Rejected,
    StartTime,
    TickTime,
    Elapsed,
};
inline constexpr int CounterCount = 9;

} // namespace trawl
