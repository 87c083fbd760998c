#pragma once

#include "mailtrawl/engine/addressfilter.h"
#include "mailtrawl/engine/filechooser.h"
#include "mailtrawl/engine/prompter.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QCommandLineParser;

namespace trawl {

class Settings;

namespace cli {

inline constexpr int ExitOk = 0;
inline constexpr int ExitFailure = 1;
inline constexpr int ExitBadInput = 2;

struct FilterOption
{
    const char *name;
    int box;
    const char *help;
};

inline constexpr FilterOption filterOptions[] = {
    {"only-domains", AddressFilter::OnlyDomains, "Keep only addresses ending in one of these."},
    {"exclude-domains", AddressFilter::ExcludeDomains, "Drop addresses ending in one of these."},
    {"only-names", AddressFilter::OnlyNames, "Keep only names containing one of these."},
    {"exclude-names", AddressFilter::ExcludeNames, "Drop names containing one of these."},
};

// Copies the filter options given into the filter boxes.
void applyFilters(const QCommandLineParser &parser, Settings &settings);

void printError(const QString &message);

// Answers for the user: a command-line run has asked already, and messages go to standard
// error.
class ConsolePrompter final : public Prompter
{
public:
    bool confirm(const QString &) override { return true; }
    void message(const QString &text, InputField) override { printError(text); }
};

// The command line names its files itself: no dialog is ever shown.
class NoFileChooser final : public FileChooser
{
public:
    bool show(FileChoice &choice) override
    {
        choice.DialogResult = false;
        return false;
    }
};

// Reads a whole file, or standard input for "-", into buffer.
bool readWhole(const QString &path, QByteArray &buffer, QString &error);

/// Addresses, one per line: streamed to standard output, or written to a file at the end.
class AddressOutput
{
public:
    explicit AddressOutput(const QString &path) : m_path(path) {}

    void add(const QString &row);
    bool finish(QString &error);

private:
    void flushStdout();

    QString m_path;
    QByteArray m_pending;
};

} // namespace cli
} // namespace trawl
