#include "mailtrawl/search/statepaging.h"

#include "mailtrawl/engine/searchstate.h"

namespace trawl {

namespace {

// What the members hold when a service has no page to come.
constexpr qint64 GoogleOver = -50;
constexpr qint64 MetaSearchOver = -1;

} // namespace

std::optional<qint64> StatePaging::nextPage(Service service) const
{
    switch (service) {
    case Service::Google:
        if (m_state.ResultPage >= 0)
            return m_state.ResultPage;
        break;
    case Service::Baidu:
        // The offset alone does not say it: a search sets it to 0 whether or not it asks.
        if (m_state.NewsPaging)
            return m_state.NewsPage;
        break;
    case Service::MetaSearch:
        if (m_state.SearxPage >= 0)
            return m_state.SearxPage;
        break;
    }
    return std::nullopt;
}

void StatePaging::setNextPage(Service service, std::optional<qint64> page)
{
    switch (service) {
    case Service::Google:
        m_state.ResultPage = page.value_or(GoogleOver);
        break;
    case Service::Baidu:
        m_state.NewsPaging = page.has_value();
        if (page)
            m_state.NewsPage = *page;
        break;
    case Service::MetaSearch:
        m_state.SearxPage = page.value_or(MetaSearchOver);
        break;
    }
}

bool StatePaging::anyPageToCome() const
{
    for (const Service service : {Service::Google, Service::Baidu, Service::MetaSearch}) {
        if (nextPage(service))
            return true;
    }
    return false;
}

bool StatePaging::jobRunning(Service service) const
{
    switch (service) {
    case Service::Google:
        return m_state.UrlJobRunning;
    case Service::Baidu:
        return m_state.NewsJobRunning;
    case Service::MetaSearch:
        return m_state.SearxJobRunning;
    }
    return false;
}

void StatePaging::setJobRunning(Service service, bool running)
{
    switch (service) {
    case Service::Google:
        m_state.UrlJobRunning = running;
        break;
    case Service::Baidu:
        m_state.NewsJobRunning = running;
        break;
    case Service::MetaSearch:
        m_state.SearxJobRunning = running;
        break;
    }
}

bool StatePaging::anyJobRunning() const
{
    return m_state.UrlJobRunning || m_state.NewsJobRunning || m_state.SearxJobRunning;
}

const QString &StatePaging::query() const
{
    return m_state.QueryText;
}

void StatePaging::setQuery(const QString &query)
{
    m_state.QueryText = query;
}

} // namespace trawl
