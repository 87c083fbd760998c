#pragma once

#include <QString>
#include <QtGlobal>

namespace trawl {

/// The settings and the answer of one open or save dialog: the caller fills the settings,
/// shows the dialog and reads whether the user confirmed and which file was chosen.
struct FileChoice
{
    static constexpr int OpenAction = 1;
    static constexpr int SaveAction = 2;

    // Option bits handed to the dialog unchanged.
    static constexpr quint32 OFN_OVERWRITEPROMPT = 0x2;
    static constexpr quint32 OFN_HIDEREADONLY = 0x4;
    static constexpr quint32 OFN_EXPLORER = 0x80000;

    int Action = 0;      // OpenAction or SaveAction; any other value shows nothing
    QString DialogTitle; // title bar
    QString InitDir;     // folder the dialog opens in; empty: the platform's default
    QString Filter;      // display text and pattern pairs, separated by "|"
    int FilterIndex = 0; // 1-based entry of Filter preselected; 0 selects the first
    QString FileName;    // in: proposed name; out: the chosen full path
    QString FileTitle;   // out: the chosen name without its folder
    QString DefaultExt;  // given to a name typed without an extension
    quint32 flags = 0;
    bool DialogResult = false; // the user confirmed a file
};

/// Shows open and save dialogs. The window shows Qt's file dialogs; tests and the headless
/// front end answer without one.
class FileChooser
{
public:
    virtual ~FileChooser() = default;
    // Shows the dialog choice.Action asks for and returns when it has closed. On confirm sets
    // FileName and FileTitle and DialogResult true; otherwise leaves FileName and FileTitle as
    // they were and sets DialogResult false. Returns DialogResult.
    virtual bool show(FileChoice &choice) = 0;
};

} // namespace trawl
