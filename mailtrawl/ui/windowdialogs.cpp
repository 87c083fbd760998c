#include "mailtrawl/ui/windowdialogs.h"

#include "mailtrawl/ui/uitexts.h"

#include <QMessageBox>

namespace trawl::ui {

bool WindowPrompter::confirm(const QString &text)
{
    QMessageBox box(QMessageBox::Question, texts().appTitle, asSentence(text),
                    QMessageBox::Ok | QMessageBox::Cancel, m_window);
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

void WindowPrompter::message(const QString &text, InputField focus)
{
    auto *box = new QMessageBox(QMessageBox::Information, texts().appTitle, asSentence(text),
                                QMessageBox::Ok, m_window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("message"));
    if (focus != InputField::None && m_focus) {
        QObject::connect(box, &QMessageBox::finished, box,
                         [focusInput = m_focus, focus] { focusInput(focus); });
    }
    // Window-modal without a nested event loop: the caller goes on at once.
    box->open();
}

} // namespace trawl::ui
