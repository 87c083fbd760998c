#pragma once

#include "mailtrawl/engine/prompter.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace trawl::ui {

/// Questions and messages of the window, in message boxes titled "Trawlmark". A question
/// waits for its answer; a message is shown without waiting, so that one raised inside a
/// network or timer handler runs no event loop of its own there.
class WindowPrompter final : public Prompter
{
public:
    void setWindow(QWidget *window) { m_window = window; }
    // Called when a message that sends the user back to an input has been closed.
    void setFocusInput(std::function<void(InputField)> focus) { m_focus = std::move(focus); }

    bool confirm(const QString &text) override;
    void message(const QString &text, InputField focus = InputField::None) override;

private:
    QPointer<QWidget> m_window;
    std::function<void(InputField)> m_focus;
};

} // namespace trawl::ui
