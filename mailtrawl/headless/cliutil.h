#pragma once

#include "mailtrawl/commands/sessiontypes.h"
#include "mailtrawl/results/exportfile.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <functional>

class QCommandLineParser;

namespace trawl {
class Session;
}

namespace trawl {
namespace cli {

// Exit statuses, as --help lists them.
inline constexpr int ExitOk = 0;          // the search ran, whether or not it found addresses
inline constexpr int ExitFailure = 1;     // the results could not be written
inline constexpr int ExitBadInput = 2;    // bad options or input
inline constexpr int ExitUnreachable = 4; // the start page, or every search service, failed
inline constexpr int ExitStopped = 130;   // stopped by Ctrl-C; SIGHUP and SIGTERM: 128 + signal

// The command line's own messages; like the system's, written in Chinese and translated.
struct Cli
{
    Q_DECLARE_TR_FUNCTIONS(Cli)
};

// Loads the English messages unless the user's locale is Chinese.
void installTranslation();

struct FilterOption
{
    const char *name;
    int box;
    const char *help;
};

inline constexpr FilterOption filterOptions[] = {
    {"only-domains", AddressFilter::OnlyDomains,
     "Keep only addresses ending in one of these (exactly, letter case counts)."},
    {"exclude-domains", AddressFilter::ExcludeDomains,
     "Drop addresses ending in one of these (exactly, letter case counts)."},
    {"only-names", AddressFilter::OnlyNames, "Keep only names containing one of these."},
    {"exclude-names", AddressFilter::ExcludeNames, "Drop names containing one of these."},
};

// Copies the filter options given into the filter boxes.
void applyFilters(const QCommandLineParser &parser, Settings &settings);

void printError(const QString &message);

// Whether path names a file this run can write: "-" (standard output), or a file in an
// existing folder that may be written. why says what is wrong.
bool checkWritable(const QString &path, QString &why);

// Where results go when their own file cannot be written: a new file in the user's data
// folder, named after what it holds and the time; empty when there is no such folder.
QString fallbackPath(const QString &what);

// The elapsed time as shown: seconds followed by the unit.
QString elapsedText(qint64 seconds);

// Answers for the user: a command-line run has asked already (--replace), and messages go to
// standard error.
class ConsolePrompter final : public Prompter
{
public:
    bool confirm(const QString &) override { return true; }
    void message(const QString &text, InputField) override
    {
        if (sink)
            sink(text);
        else
            printError(text);
    }
    // Takes the messages instead of standard error when set.
    std::function<void(const QString &)> sink;
};

// The command line names its files itself: no dialog is ever shown.
class NoFileChooser final : public FileChooser
{
public:
    bool show(FileChoice &choice) override
    {
        choice.confirmed = false;
        return false;
    }
};

// --verify and the two filters into the session's mail check; false, told, for a bad
// --dns-server. An option not given keeps the stored value only when keepStored.
bool configureMailCheck(const QCommandLineParser &parser, Session &session);
// With --verify: waits until every domain asked for has its answer (a signal ends the wait;
// what is not known by then is unknown). False when stopped so.
bool waitForMailCheck(Session &session);
// Passes the addresses of rows through the mail check's filters, with their marks, to output.
class AddressOutput;
void writeAddresses(AddressOutput &output, const Session &session, const QStringList &addresses,
                    const std::function<const Provenance *(qsizetype)> &source);

// The format --format asks for (none when not given); false, told, for an unknown one.
bool exportFormatOption(const QCommandLineParser &parser, std::optional<ExportFormat> &format);

/// Addresses, one per line or as records with where each came from: streamed to standard
/// output (no path, or "-"), or written to a file at the end.
class AddressOutput
{
public:
    explicit AddressOutput(const QString &path, ExportFormat format = ExportFormat::Text,
                           bool marks = false)
        : m_path(path == u"-" ? QString() : path), m_writer(format, marks),
          m_pending(m_writer.header())
    {}

    void add(const QString &row, const Provenance *source = nullptr,
             const AddressMarks *marks = nullptr);
    bool finish(QString &error);
    // What finish would have written to the file.
    const QByteArray &text() const { return m_pending; }

private:
    void flushStdout();

    QString m_path;
    AddressExport m_writer;
    QByteArray m_pending;
};

} // namespace cli
} // namespace trawl
