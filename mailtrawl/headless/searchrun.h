#pragma once

class QCommandLineParser;

namespace trawl::cli {

// mailtrawl --crawl URL or --keyword WORD: a whole search without the window, with progress on
// standard error and Ctrl-C as Stop.
// With --continue, the saved search goes on; with --state (or --continue) the state file is
// read at the start and written at the end.
int runSearch(const QCommandLineParser &parser);

// mailtrawl --import FILE, --save FILE, --export FILE: work on the saved state.
int runStateCommand(const QCommandLineParser &parser);

// mailtrawl --history (what the search history holds, with --since, -o and --format) and
// mailtrawl --forget-history.
int runHistoryCommand(const QCommandLineParser &parser);

} // namespace trawl::cli
