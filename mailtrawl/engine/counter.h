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

// The three lists of a search, in the order the window shows them.
enum class ResultList { Addresses, Pending, Visited };

} // namespace trawl
