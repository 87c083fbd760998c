#include "mailtrawl/ui/filedialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>

namespace trawl::ui {

namespace {

// One entry's patterns ("*.txt;*.text") in Qt's form: separated by spaces, and "*.*", which
// matches every file on Windows, as "*", which does so here.
QString qtPatterns(const QString &patterns)
{
    QStringList list;
    for (const QString &part : patterns.split(u';', Qt::SkipEmptyParts)) {
        const QString pattern = part.trimmed();
        if (!pattern.isEmpty())
            list.append(pattern == u"*.*" ? QStringLiteral("*") : pattern);
    }
    return list.join(u' ');
}

} // namespace

QString QtFileDialogRunner::singleExtension(const QString &nameFilter)
{
    // Qt reads the patterns from the last parentheses, or takes the whole text for them.
    QString patterns = nameFilter.trimmed();
    const qsizetype open = patterns.lastIndexOf(u'(');
    if (open >= 0 && patterns.endsWith(u')'))
        patterns = patterns.sliced(open + 1, patterns.size() - open - 2);
    const QStringList list = patterns.split(u' ', Qt::SkipEmptyParts);
    if (list.size() != 1 || !list.constFirst().startsWith(QStringLiteral("*.")))
        return {};
    const QString extension = list.constFirst().sliced(2);
    for (const QChar c : extension) {
        if (c == u'*' || c == u'?' || c == u'[' || c == u'.')
            return {};
    }
    return extension;
}

std::optional<FileDialogAnswer> QtFileDialogRunner::run(const FileDialogRequest &request)
{
    const bool save = request.mode == FileDialogRequest::Mode::Save;
    // On the heap and guarded: the owner may go while the dialog runs, and take it along.
    auto *dialog = new QFileDialog(request.owner, request.title);
    const QPointer<QFileDialog> guard(dialog);
    dialog->setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!request.nameFilters.isEmpty()) {
        dialog->setNameFilters(request.nameFilters);
        dialog->selectNameFilter(request.selectedFilter);
    }
    // The suffix follows the entry in effect: a name typed under "CSV (*.csv)" ends in .csv.
    const auto suffixFor = [&request](const QString &nameFilter) {
        const QString extension = singleExtension(nameFilter);
        return request.defaultSuffix.isEmpty() || extension.isEmpty() ? request.defaultSuffix
                                                                      : extension;
    };
    dialog->setDefaultSuffix(suffixFor(request.selectedFilter));
    QObject::connect(dialog, &QFileDialog::filterSelected, dialog,
                     [dialog, suffixFor](const QString &nameFilter) {
                         dialog->setDefaultSuffix(suffixFor(nameFilter));
                     });
    if (!request.folder.isEmpty())
        dialog->setDirectory(request.folder);
    if (!request.proposedName.isEmpty())
        dialog->selectFile(request.proposedName);

    const int code = dialog->exec();
    if (!guard)
        return std::nullopt;
    std::optional<FileDialogAnswer> chosen;
    // selectedFiles() carries the default suffix, for the desktop's dialog as for Qt's.
    const QStringList files = dialog->selectedFiles();
    if (code == QDialog::Accepted && !files.isEmpty() && !files.constFirst().isEmpty()) {
        chosen = FileDialogAnswer{files.constFirst(), request.nameFilters.isEmpty()
                                                          ? QString()
                                                          : dialog->selectedNameFilter()};
    }
    delete dialog;
    return chosen;
}

FileDialog::FileDialog(QObject *parent) : QObject(parent) {}

FileDialog::~FileDialog() = default;

void FileDialog::setRunner(FileDialogRunner *runner)
{
    m_runner = runner ? runner : &m_qtRunner;
}

QStringList FileDialog::qtNameFilters(const QString &filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    // Pairs of display text and patterns; as in the NUL-separated list, an empty string ends
    // it, and a display text without patterns is no entry.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString &display = parts.at(i);
        const QString &patterns = parts.at(i + 1);
        if (display.isEmpty() || patterns.isEmpty())
            break;
        const QString qtForm = qtPatterns(patterns);
        if (qtForm.isEmpty())
            break;
        // Qt reads the patterns from the last parentheses of the text: a display text ending
        // in its patterns (after a space or not) gets them in Qt's form, any other gets them
        // appended.
        QString text = display;
        QString separator = QStringLiteral(" ");
        for (const QString &listed :
             {QStringLiteral("(%1)").arg(patterns),
              QStringLiteral("(%1)").arg(QString(patterns).replace(u';', u' '))}) {
            if (text.endsWith(listed)) {
                text.chop(listed.size());
                separator.clear();
                break;
            }
        }
        filters.append(text + separator + QStringLiteral("(%1)").arg(qtForm));
    }
    return filters;
}

FileDialogRequest FileDialog::request(FileDialogRequest::Mode mode) const
{
    FileDialogRequest request;
    request.mode = mode;
    request.owner = m_owner;
    request.title = m_title;
    request.folder = m_initialFolder;
    request.nameFilters = qtNameFilters(m_filter);
    if (!request.nameFilters.isEmpty()) {
        const qsizetype index = m_filterIndex > 0 ? m_filterIndex - 1 : 0;
        request.selectedFilter =
            request.nameFilters.at(index < request.nameFilters.size() ? index : 0);
    }
    request.proposedName = m_fileName;
    request.defaultSuffix = m_defaultSuffix;
    while (request.defaultSuffix.startsWith(u'.'))
        request.defaultSuffix.remove(0, 1);
    request.confirmOverwrite = (m_flags & FileChoice::AskBeforeReplacing) != 0;
    return request;
}

void FileDialog::open(int action)
{
    if (action != Open && action != Save)
        return;
    // Taken once and kept, so that later dialogs of this object have the same owner.
    if (!m_owner)
        m_owner = QApplication::activeWindow();
    const auto mode =
        action == Open ? FileDialogRequest::Mode::Open : FileDialogRequest::Mode::Save;
    const FileDialogRequest shown = request(mode);
    const std::optional<FileDialogAnswer> chosen = m_runner->run(shown);
    m_result = chosen ? 1 : 0;
    if (!chosen)
        return;
    m_fileName = chosen->path;
    m_fileTitle = QFileInfo(chosen->path).fileName();
    // As the index comes in, 1-based; an entry the dialog made up leaves it as it was.
    if (const qsizetype entry = shown.nameFilters.indexOf(chosen->nameFilter); entry >= 0)
        m_filterIndex = int(entry + 1);
}

bool FileDialogChooser::show(FileChoice &choice)
{
    const bool shows = choice.action == FileChoice::Open || choice.action == FileChoice::Save;
    if (!m_dialog || !shows) {
        choice.confirmed = false;
        return false;
    }
    FileDialog &dialog = *m_dialog;
    dialog.setTitle(choice.title);
    dialog.setInitialFolder(choice.initialFolder);
    dialog.setFilter(choice.filter);
    dialog.setFilterIndex(choice.filterIndex);
    dialog.setFileName(choice.fileName);
    dialog.setDefaultSuffix(choice.defaultSuffix);
    dialog.setFlags(choice.flags);
    dialog.open(choice.action);
    choice.confirmed = dialog.result() != 0;
    if (choice.confirmed) {
        choice.fileName = dialog.fileName();
        choice.fileTitle = dialog.fileTitle();
        choice.filterIndex = dialog.filterIndex();
    }
    return choice.confirmed;
}

} // namespace trawl::ui
