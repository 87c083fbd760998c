#pragma once

#include "mailtrawl/commands/searchcommands.h"
#include "mailtrawl/commands/session.h"
#include "mailtrawl/engine/crawlengine.h"
#include "mailtrawl/engine/searchstate.h"
#include "mailtrawl/search/keywordsearch.h"

namespace trawl::test {

// The pieces a session composes, for tests and benchmarks that play the engine's part (rows
// appended, a result-page job running, a signal of a piece) under a window.
struct SessionProbe
{
    static SearchState &state(Session &session) { return *session.m_state; }
    static CrawlEngine &crawl(Session &session) { return *session.m_crawl; }
    static KeywordSearch &keyword(Session &session) { return *session.m_keyword; }
    static SearchCommands &commands(Session &session) { return *session.m_commands; }
};

} // namespace trawl::test
