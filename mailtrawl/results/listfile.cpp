#include "mailtrawl/results/listfile.h"

#include "mailtrawl/engine/prompter.h"
#include "mailtrawl/engine/searchstate.h"
#include "mailtrawl/results/textfile.h"

#include <QCollator>
#include <QDebug>
#include <QFileInfo>

#include <algorithm>

namespace trawl {

QByteArray listFileText(const QStringList &rows)
{
    QByteArray text;
    for (const QString &row : rows) {
        text += asOneLine(row).toUtf8();
        text += "\r\n";
    }
    return text;
}

bool writeListFile(const QString &path, const QStringList &rows, QString *error)
{
    return replaceFile(path, listFileText(rows), FileAccess::Default, error);
}

QString withTxtExtension(const QString &path)
{
    return path.endsWith(QLatin1StringView(".txt")) ? path : path + QLatin1StringView(".txt");
}

QString chosenFolder(const QString &path)
{
    QString folder = QFileInfo(path).absolutePath();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

FileChoice listFileChoice(int action, const QString &proposedName, const QString &initDir)
{
    FileChoice choice;
    choice.Action = action;
    choice.DialogTitle = QStringLiteral("Trawlmark");
    choice.InitDir = initDir;
    choice.Filter = QStringLiteral("txtfile (*.txt)|*.txt");
    choice.FileName = proposedName;
    choice.DefaultExt = QStringLiteral(".txt");
    choice.flags = ListFileFlags;
    return choice;
}

void sortRows(QStringList &rows, const QLocale &locale)
{
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(rows.begin(), rows.end(), [&collator](const QString &a, const QString &b) {
        return collator.compare(a, b) < 0;
    });
}

void sortAddresses(RowList &addresses, const QLocale &locale)
{
    if (addresses.isEmpty())
        return;
    QStringList rows = addresses.rows();
    sortRows(rows, locale);
    addresses.setRows(rows, RowKind::Bare);
}

ListFileCommands::ListFileCommands(SearchState &state, FileChooser &chooser, Prompter &prompter,
                                   QObject *parent)
    : QObject(parent), m_state(state), m_chooser(chooser), m_prompter(prompter)
{}

ListFileCommands::Outcome ListFileCommands::SJDc()
{
    return writeChosen(m_state.addresses(), QStringLiteral("没有可供导出的电子邮件地址！"),
                       QStringLiteral("邮件列表.txt"));
}

ListFileCommands::Outcome ListFileCommands::exportUrlList()
{
    return writeChosen(m_state.visited(), QStringLiteral("没有可供导出的网址！"),
                       QStringLiteral("网址列表.txt"));
}

void ListFileCommands::sortAddressList()
{
    sortAddresses(m_state.addresses());
}

ListFileCommands::Outcome ListFileCommands::writeChosen(const RowList &list,
                                                        const QString &emptyText,
                                                        const QString &proposedName)
{
    if (list.isEmpty()) {
        m_prompter.message(emptyText);
        return Outcome::NothingToWrite;
    }
    FileChoice choice =
        listFileChoice(FileChoice::SaveAction, proposedName, m_state.settings().lastDir());
    if (!m_chooser.show(choice))
        return Outcome::Cancelled;
    // The dialog asked about the name as typed; the extended name is replaced without asking.
    const QString path = withTxtExtension(choice.FileName);
    m_state.settings().setLastDir(chosenFolder(path));
    QString error;
    if (!writeListFile(path, list.rows(), &error)) {
        qWarning().noquote() << error;
        emit writeFailed(error);
        return Outcome::Failed;
    }
    return Outcome::Written;
}

} // namespace trawl
