#pragma once

#include "mailtrawl/engine/filechooser.h"
#include "mailtrawl/results/exportfile.h"

#include <QByteArray>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace trawl {

class Prompter;
class RowList;
class SearchState;

// A list text file holds one row per line, in list order, each line ended by CR LF, as
// UTF-8 text without header or trailer.
QByteArray listFileText(const QStringList &rows);

// Writes a list text file, replacing an earlier file of that name only once the new one is
// complete. On failure returns false and sets error to a message naming the file.
bool writeListFile(const QString &path, const QStringList &rows, QString *error = nullptr);
bool writeListFile(const QString &path, const RowList &rows, QString *error = nullptr);

// A chosen name whose last four characters are not exactly ".txt" gets ".txt" appended.
QString withTxtExtension(const QString &path);

// The folder of a chosen file, ending with the separator: what the last folder becomes.
QString chosenFolder(const QString &path);

// The dialog settings of the save, export and import commands.
inline constexpr quint32 ListFileFlags =
    FileChoice::ExplorerStyle | FileChoice::HideReadOnly | FileChoice::AskBeforeReplacing;
FileChoice listFileChoice(int action, const QString &proposedName, const QString &initDir);
// The address list's save dialog: the text list, or a CSV table with each address's source
// page (the dialog's second filter).
FileChoice addressFileChoice(const QString &proposedName, const QString &initDir);
inline constexpr int CsvFilterIndex = 2;

// Ascending by a case-insensitive comparison in the locale (QCollator's); every row is kept,
// rows that compare equal stay in their order.
void sortRows(QStringList &rows, const QLocale &locale = QLocale());
void sortAddresses(RowList &addresses, const QLocale &locale = QLocale());
// The positions of the rows in that order: sorted row i is rows[order[i]].
QList<qsizetype> sortOrder(const QStringList &rows, const QLocale &locale = QLocale());

/// The Save, Export and Sort commands of the command bar: the address list or the visited
/// list to a file the user chooses, and the address list into alphabetical order.
class ListFileCommands final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListFileCommands)

public:
    enum class Outcome { NothingToWrite, Cancelled, Written, Failed };

    ListFileCommands(SearchState &state, FileChooser &chooser, Prompter &prompter,
                     QObject *parent = nullptr);

    // Save addresses.
    Outcome saveAddressList();
    // The same for these addresses alone, in their order.
    Outcome saveAddressList(const QStringList &addresses);
    // Export the visited URLs.
    Outcome exportUrlList();
    // Sort addresses, in the user's locale.
    void sortAddressList();
    // The mail check's filters and columns for Save.
    void setAddressMarking(const AddressMarking &marking) { m_marking = marking; }

signals:
    // A chosen file could not be written; the message names it.
    void writeFailed(const QString &message);

private:
    Outcome saveAddressList(const std::optional<QStringList> &some);
    Outcome writeChosen(const RowList &list, const QString &emptyText, const QString &proposedName);

    SearchState &m_state;
    FileChooser &m_chooser;
    Prompter &m_prompter;
    AddressMarking m_marking;
};

} // namespace trawl
