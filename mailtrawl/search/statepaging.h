#pragma once

#include "mailtrawl/search/resultsource.h"

#include <QString>

#include <optional>

namespace trawl {

class SearchState;

/// The keyword search's view of the paging members of the search state, typed: the one place
/// that knows how they are kept (the engine reads them to tell when a search is over, and the
/// saved search keeps Google's position).
class StatePaging
{
public:
    explicit StatePaging(SearchState &state) : m_state(state) {}

    // The page a service is to be asked for next; none when its paging is over or was never
    // started in this search.
    std::optional<qint64> nextPage(Service service) const;
    void setNextPage(Service service, std::optional<qint64> page);
    // Whether some service still has pages to come.
    bool anyPageToCome() const;

    // Whether a service's result-page job is fetching.
    bool jobRunning(Service service) const;
    void setJobRunning(Service service, bool running);
    bool anyJobRunning() const;

    // The query of the search that runs.
    const QString &query() const;
    void setQuery(const QString &query);

private:
    SearchState &m_state;
};

} // namespace trawl
