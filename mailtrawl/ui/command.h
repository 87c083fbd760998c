#pragma once

#include <QString>

#include <array>

namespace trawl::ui {

// The commands of the window's buttons: the two window buttons, the menu row, the command
// column and the small buttons beside the lists. The values index the caption and hint tables.
enum class Command {
    Minimize = 0,
    Close = 1,
    MailSearch = 2,
    ExportUrls = 3,
    SortAddresses = 4,
    Website = 5,
    MailUs = 6,
    Help = 7,
    Settings = 8,
    Exit = 9,
    Start = 10,
    Stop = 11,
    Save = 12,
    Continue = 13,
    ImportUrls = 14,
    Clear = 15,
};

inline constexpr int CommandCount = 16;

inline constexpr std::array<Command, CommandCount> allCommands{
    Command::Minimize,      Command::Close,    Command::MailSearch, Command::ExportUrls,
    Command::SortAddresses, Command::Website,  Command::MailUs,     Command::Help,
    Command::Settings,      Command::Exit,     Command::Start,      Command::Stop,
    Command::Save,          Command::Continue, Command::ImportUrls, Command::Clear};

constexpr size_t indexOf(Command command)
{
    return static_cast<size_t>(command);
}

// The object name of a command's button ("startButton").
QString buttonName(Command command);

} // namespace trawl::ui
