/*
 * Reads and writes the paging members of the SearchState it was given. It keeps no copy, so
 * whoever else holds that state sees a change at once.
 */
#include "mailtrawl/search/statepaging.h"

#include "mailtrawl/engine/searchstate.h"

namespace trawl {

std::optional<qint64> StatePaging::nextPage(Service service) const
{
    // The enumerator's value is the index, here and for the running jobs, so reordering Service
    // would swap the services' entries.
    return m_state.paging.nextPage.at(size_t(service));
}

void StatePaging::setNextPage(Service service, std::optional<qint64> page)
{
    m_state.paging.nextPage.at(size_t(service)) = page;
}

bool StatePaging::anyPageToCome() const
{
    return m_state.paging.pageToCome();
}

bool StatePaging::jobRunning(Service service) const
{
    return m_state.paging.jobRunning.at(size_t(service));
}

void StatePaging::setJobRunning(Service service, bool running)
{
    m_state.paging.jobRunning.at(size_t(service)) = running;
}

bool StatePaging::anyJobRunning() const
{
    return m_state.paging.anyJobRunning();
}

const QString &StatePaging::query() const
{
    return m_state.paging.query;
}

void StatePaging::setQuery(const QString &query)
{
    m_state.paging.query = query;
}

} // namespace trawl
