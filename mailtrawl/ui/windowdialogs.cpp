#include "mailtrawl/ui/windowdialogs.h"

#include "mailtrawl/ui/uitexts.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace trawl::ui {

bool WindowPrompter::confirm(const QString &text)
{
    QMessageBox box(QMessageBox::Question, texts().appTitle, text,
                    QMessageBox::Ok | QMessageBox::Cancel, m_window);
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

void WindowPrompter::message(const QString &text, InputField focus)
{
    auto *box = new QMessageBox(QMessageBox::Information, texts().appTitle, text, QMessageBox::Ok,
                                m_window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("message"));
    if (focus != InputField::None && m_focus) {
        QObject::connect(box, &QMessageBox::finished, box,
                         [focusInput = m_focus, focus] { focusInput(focus); });
    }
    // Window-modal without a nested event loop: the caller goes on at once.
    box->open();
}

QStringList WindowFileChooser::qtFilters(const QString &filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString &name = parts.at(i);
        const QString patterns = QString(parts.at(i + 1)).replace(u';', u' ');
        filters.append(name.contains(u'(') ? name : name + QStringLiteral(" (%1)").arg(patterns));
    }
    if (parts.size() % 2 == 1 && !parts.last().isEmpty())
        filters.append(parts.last());
    return filters;
}

bool WindowFileChooser::show(FileChoice &choice)
{
    const bool save = choice.Action == FileChoice::SaveAction;
    if (!save && choice.Action != FileChoice::OpenAction) {
        choice.DialogResult = false;
        return false;
    }
    QFileDialog dialog(m_window, choice.DialogTitle);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QStringList filters = qtFilters(choice.Filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        const qsizetype index = choice.FilterIndex > 0 ? choice.FilterIndex - 1 : 0;
        if (index < filters.size())
            dialog.selectNameFilter(filters.at(index));
    }
    QString suffix = choice.DefaultExt;
    if (suffix.startsWith(u'.'))
        suffix.remove(0, 1);
    dialog.setDefaultSuffix(suffix);
    if (!(choice.flags & FileChoice::OFN_OVERWRITEPROMPT))
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!choice.InitDir.isEmpty())
        dialog.setDirectory(choice.InitDir);
    if (!choice.FileName.isEmpty())
        dialog.selectFile(choice.FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        choice.DialogResult = false;
        return false;
    }
    choice.FileName = dialog.selectedFiles().constFirst();
    choice.FileTitle = QFileInfo(choice.FileName).fileName();
    choice.DialogResult = true;
    return true;
}

} // namespace trawl::ui
