#pragma once

#include <QString>

namespace trawl {

// The input a message may send the user back to.
enum class InputField { None, Keyword, StartUrl };

/// Questions and messages for the user. Every box carries the title "Trawlmark"; the window
/// shows message boxes, the headless front end answers and prints itself.
class Prompter
{
public:
    virtual ~Prompter() = default;
    // OK and Cancel; true for OK.
    virtual bool confirm(const QString &text) = 0;
    // OK only; focus names the input to put the cursor into afterwards.
    virtual void message(const QString &text, InputField focus = InputField::None) = 0;
};

} // namespace trawl
