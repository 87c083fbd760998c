/*
 * Gives each window command the fixed object name of its button. Names ending in "Item" and in
 * "Button" are both in use, so a name cannot be derived from the enumerator alone.
 */
#include "mailtrawl/ui/command.h"

namespace trawl::ui {

QString buttonName(Command command)
{
    // A new command needs its own case here; with no default label, compilers can warn when one is
    // left out.
    switch (command) {
    case Command::Minimize:
        return QStringLiteral("minimizeButton");
    case Command::Close:
        return QStringLiteral("closeButton");
    case Command::MailSearch:
        return QStringLiteral("mailSearchItem");
    case Command::ExportUrls:
        return QStringLiteral("exportUrlsButton");
    case Command::SortAddresses:
        return QStringLiteral("sortAddressesButton");
    case Command::Website:
        return QStringLiteral("websiteItem");
    case Command::MailUs:
        return QStringLiteral("mailUsItem");
    case Command::Help:
        return QStringLiteral("helpItem");
    case Command::Settings:
        return QStringLiteral("settingsItem");
    case Command::Exit:
        return QStringLiteral("exitItem");
    case Command::Start:
        return QStringLiteral("startButton");
    case Command::Stop:
        return QStringLiteral("stopButton");
    case Command::Save:
        return QStringLiteral("saveButton");
    case Command::Continue:
        return QStringLiteral("continueButton");
    case Command::ImportUrls:
        return QStringLiteral("importUrlsButton");
    case Command::Clear:
        return QStringLiteral("clearButton");
    }
    // Reached only by a value outside the enumeration, such as 16 cast to Command.
    return {};
}

} // namespace trawl::ui
