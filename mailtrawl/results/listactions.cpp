#include "mailtrawl/results/listactions.h"

#include "mailtrawl/engine/crawlengine.h"
#include "mailtrawl/engine/messages.h"
#include "mailtrawl/engine/prompter.h"
#include "mailtrawl/engine/searchstate.h"

namespace trawl {

bool hasResults(const SearchState &state)
{
    // One non-empty list or the AllUrls counter suffices; the saved position is not consulted.
    return !state.pending().isEmpty() || !state.addresses().isEmpty() ||
           !state.visited().isEmpty() || state.hasValue(Counter::AllUrls);
}

void clearResults(SearchState &state)
{
    state.addresses().clear();
    state.forgetProvenance();
    state.clearFailedPages();
    state.pending().clear();
    state.visited().clear();
    state.clearCounters();
    state.saved.mainPosition = 0;
}

bool clearAllData(CrawlEngine &crawl, Prompter &prompter)
{
    SearchState &state = crawl.state();
    if (!hasResults(state))
        return false;
    if (!prompter.confirm(Messages::tr("程序将清空所有数据，您确定继续吗？")))
        return false;
    clearResults(state);
    crawl.setContinueEnabled(false);
    return true;
}

QString displayUrl(const RowList &list, qsizetype row)
{
    // With 5 rows, -1 and 5 give an empty string, so at() only gets 0 to 4.
    if (row < 0 || row >= list.size())
        return {};
    return list.at(row);
}

QString addressCountHint(const SearchState &state)
{
    return Messages::tr("已经找到的邮件地址，当前数量为") +
           QString::number(state.addresses().size());
}

} // namespace trawl
