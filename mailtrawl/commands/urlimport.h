#pragma once

#include <QByteArrayView>
#include <QString>

namespace trawl {

class CrawlEngine;
class FileChooser;
class Prompter;
class SearchState;

// What an import did: lines appended to the pending list, URL lines already pending or
// visited, lines that are no URL. error is set, and nothing changed, when the file could not
// be read.
struct ImportResult
{
    int added = 0;
    int duplicate = 0;
    int invalid = 0;
    QString error;

    bool ok() const { return error.isEmpty(); }
};

// A line is taken as a URL when it begins with "http://" or "https://" (the scheme in any
// letter case) and has at least five characters more.
bool isImportableLine(const QString &line);

// Takes the lines of a URL list (UTF-8 after an optional byte order mark, lines ended by LF
// or CR LF) into the pending list: each URL line that equals no pending and no visited row
// is appended as it stands, as a row without depth digit. Counters are left as they are.
// origin: where the rows came from (the file).
ImportResult importUrlText(QByteArrayView text, SearchState &state, const QString &origin = {});

// The same from a file. A file that does not exist is an empty list; one that cannot be read
// gives an error naming it and changes nothing.
ImportResult importUrlList(const QString &path, SearchState &state);

// The message after an import that met at least one line.
QString importSummary(const ImportResult &result);
// The message after an import that met no line.
QString nothingToImportText();

// Imports a chosen file and tells the user: the summary, or the error; the last folder becomes the
// folder of the file; when rows are pending, Continue becomes available and the start-URL
// page is shown.
ImportResult importUrlFile(const QString &path, CrawlEngine &crawl, Prompter &prompter);

// The Import command of the command bar: the open dialog, then importUrlFile. False when the
// user cancelled.
bool importUrlListCommand(CrawlEngine &crawl, FileChooser &chooser, Prompter &prompter);

} // namespace trawl
