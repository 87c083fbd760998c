#include "mailtrawl/commands/urlimport.h"
#include "mailtrawl/engine/messages.h"

#include "mailtrawl/engine/crawlengine.h"
#include "mailtrawl/engine/filechooser.h"
#include "mailtrawl/engine/prompter.h"
#include "mailtrawl/engine/searchstate.h"
#include "mailtrawl/results/listfile.h"
#include "mailtrawl/results/textfile.h"

#include <QFile>

namespace trawl {

namespace {

// The scheme's letters in either case; other characters that fold to them do not count.
bool startsWithScheme(const QString &line, QLatin1StringView scheme)
{
    if (line.size() < scheme.size())
        return false;
    for (qsizetype i = 0; i < scheme.size(); ++i) {
        char16_t c = line.at(i).unicode();
        if (c >= u'A' && c <= u'Z')
            c += u'a' - u'A';
        if (c != char16_t(scheme.at(i).unicode()))
            return false;
    }
    return true;
}

} // namespace

bool isImportableLine(const QString &line)
{
    // As for the start URL: the scheme and at least five characters more.
    for (QLatin1StringView scheme : {QLatin1StringView("http://"), QLatin1StringView("https://")}) {
        if (startsWithScheme(line, scheme))
            return line.size() >= scheme.size() + 5;
    }
    return false;
}

ImportResult importUrlText(QByteArrayView text, SearchState &state, const QString &origin)
{
    ImportResult result;
    TextLines lines(text);
    while (!lines.atEnd()) {
        const QString line = lines.next();
        if (!isImportableLine(line)) {
            ++result.invalid;
        } else if (state.pending().contains(line) || state.visited().contains(line)) {
            ++result.duplicate;
        } else {
            // Each line is one whole URL, a final digit included; it carries no depth.
            state.pending().append(line, std::nullopt, origin);
            ++result.added;
        }
    }
    return result;
}

ImportResult importUrlList(const QString &path, SearchState &state)
{
    if (!QFile::exists(path))
        return {};
    QByteArray text;
    ImportResult failed;
    if (!readWholeFile(path, text, &failed.error))
        return failed;
    return importUrlText(text, state, path);
}

QString importSummary(const ImportResult &result)
{
    const QString lineBreak = QStringLiteral("\n\r");
    return Messages::tr("共计输入网址：") + QString::number(result.added) + lineBreak + lineBreak +
           Messages::tr("重复网址：") + QString::number(result.duplicate) + lineBreak +
           Messages::tr("非法网址：") + QString::number(result.invalid) + lineBreak + lineBreak +
           Messages::tr("请点击[继续搜索]按钮开始搜索！");
}

QString nothingToImportText()
{
    return Messages::tr("没有网址可供输入！");
}

ImportResult importUrlFile(const QString &path, CrawlEngine &crawl, Prompter &prompter)
{
    SearchState &state = crawl.state();
    const ImportResult result = importUrlList(path, state);
    if (!result.ok()) {
        prompter.message(result.error);
        return result;
    }
    state.settings().setLastFolder(chosenFolder(path));
    const bool metLines = result.added != 0 || result.duplicate != 0 || result.invalid != 0;
    prompter.message(metLines ? importSummary(result) : nothingToImportText());
    // Rows pending from before count as well.
    if (!state.pending().isEmpty()) {
        crawl.setContinueEnabled(true);
        state.settings().setUrlPageShown(true);
        // Continue takes up the mode of the last search; without an unfinished keyword search
        // that is a crawl of the imported rows, as the summary promises, not a keyword search.
        if (!state.saved.keywordSearchToResume())
            state.saved.directed = true;
    }
    return result;
}

bool importUrlListCommand(CrawlEngine &crawl, FileChooser &chooser, Prompter &prompter)
{
    FileChoice choice =
        listFileChoice(FileChoice::Open, QString(), crawl.state().settings().lastFolder());
    if (!chooser.show(choice))
        return false;
    importUrlFile(choice.fileName, crawl, prompter);
    return true;
}

} // namespace trawl
