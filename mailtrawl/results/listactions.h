#pragma once

#include <QString>

namespace trawl {

class CrawlEngine;
class Prompter;
class RowList;
class SearchState;

// The Clear command: asks first, then empties the three lists and the nine counters, sets
// the saved result position to 0 and makes Continue unavailable. Does nothing, and asks nothing,
// when the lists are empty and the first counter shows nothing. Returns true when it cleared.
bool clearAllData(CrawlEngine &crawl, Prompter &prompter);

// Whether Clear has anything to clear.
bool hasResults(const SearchState &state);

// What Clear empties, without the question: the address, pending and visited lists in this
// order, the nine counters, and the saved result position.
void clearResults(SearchState &state);

// The URL a row of the pending or visited list stands for, shown in the status line and
// opened on a double click: its URL, without the depth it is crawled at. Empty when there is
// no such row.
QString displayUrl(const RowList &list, qsizetype row);

// The hint while the mouse moves over the address list: the count follows the text directly.
QString addressCountHint(const SearchState &state);

} // namespace trawl
