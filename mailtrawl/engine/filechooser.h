#pragma once

#include <QString>
#include <QtGlobal>

namespace trawl {

/// The settings and the answer of one open or save dialog: the caller fills the settings,
/// shows the dialog and reads whether the user confirmed and which file was chosen.
struct FileChoice
{
    static constexpr int Open = 1;
    static constexpr int Save = 2;

    // Option bits handed to the dialog unchanged.
    static constexpr quint32 AskBeforeReplacing = 0x2;
    static constexpr quint32 HideReadOnly = 0x4;
    static constexpr quint32 ExplorerStyle = 0x80000;

    int action = 0;        // Open or Save; any other value shows nothing
    QString title;         // title bar
    QString initialFolder; // folder the dialog opens in; empty: the platform's default
    QString filter;        // display text and pattern pairs, separated by "|"
    int filterIndex = 0;   // in: 1-based entry of filter preselected, 0 the first; out: chosen
    QString fileName;      // in: proposed name; out: the chosen full path
    QString fileTitle;     // out: the chosen name without its folder
    QString defaultSuffix; // given to a name typed without an extension
    quint32 flags = 0;
    bool confirmed = false; // the user confirmed a file
};

/// Shows open and save dialogs. The window shows Qt's file dialogs; tests and the headless
/// front end answer without one.
class FileChooser
{
public:
    virtual ~FileChooser() = default;
    // Shows the dialog choice.action asks for and returns when it has closed. On confirm sets
    // fileName, fileTitle and filterIndex and confirmed true; otherwise leaves them as they
    // were and sets confirmed false. Returns confirmed.
    virtual bool show(FileChoice &choice) = 0;
};

} // namespace trawl
