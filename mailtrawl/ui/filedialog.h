#pragma once

#include "mailtrawl/engine/filechooser.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace trawl::ui {

/// Everything one open or save dialog is shown with, in Qt's terms.
struct FileDialogRequest
{
    enum class Mode { Open, Save };

    Mode mode = Mode::Open;
    QWidget *owner = nullptr;
    QString title;
    QString folder;          // empty: the platform's default
    QStringList nameFilters; // Qt's form: "txtfile (*.txt)"
    QString selectedFilter;  // one of nameFilters, or empty when there are none
    QString proposedName;    // empty: none
    QString defaultSuffix;   // without the dot
    bool confirmOverwrite = false;
};

/// What the user confirmed in a file dialog.
struct FileDialogAnswer
{
    QString path;       // the chosen full path
    QString nameFilter; // the entry of nameFilters in effect; empty when there were none
};

/// Shows a file dialog and returns when it has closed: the answer, or nothing when the user
/// cancelled. Tests hand FileDialog a fake that records the request and answers.
class FileDialogRunner
{
public:
    virtual ~FileDialogRunner() = default;
    virtual std::optional<FileDialogAnswer> run(const FileDialogRequest &request) = 0;
};

/// The dialog through QFileDialog: the desktop's own where the platform offers one. Where the
/// request has a default suffix, choosing an entry of one extension ("CSV (*.csv)") makes that
/// extension the one a name typed without one gets.
class QtFileDialogRunner final : public FileDialogRunner
{
public:
    std::optional<FileDialogAnswer> run(const FileDialogRequest &request) override;

    // The extension an entry in Qt's form stands for ("csv" for "CSV (*.csv)"); empty for
    // an entry of several patterns or of a wildcard such as "*".
    static QString singleExtension(const QString &nameFilter);
};

/// Open and save dialogs behind properties: the caller sets title, folder, filter, proposed
/// name, default suffix and flags, calls open(), then tests result() and reads fileName(),
/// fileTitle() and filterIndex() (the entry the user chose). The font, colour and help members are
/// stored only: nothing reads them. The result is kept per object rather than program-wide, so that
/// two objects (and tests) do not see each other's answers.
class FileDialog final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileDialog)
    Q_PROPERTY(QString fileName READ fileName WRITE setFileName)
    Q_PROPERTY(QString fileTitle READ fileTitle WRITE setFileTitle)
    Q_PROPERTY(QWidget *owner READ owner WRITE setOwner)
    Q_PROPERTY(QString title READ title WRITE setTitle)
    Q_PROPERTY(QString filter READ filter WRITE setFilter)
    Q_PROPERTY(QString initialFolder READ initialFolder WRITE setInitialFolder)
    Q_PROPERTY(QString defaultSuffix READ defaultSuffix WRITE setDefaultSuffix)
    Q_PROPERTY(int filterIndex READ filterIndex WRITE setFilterIndex)
    Q_PROPERTY(quint32 flags READ flags WRITE setFlags)
    Q_PROPERTY(QString helpFile READ helpFile WRITE setHelpFile)
    Q_PROPERTY(QString helpKey READ helpKey WRITE setHelpKey)
    Q_PROPERTY(int helpCommand READ helpCommand WRITE setHelpCommand)
    Q_PROPERTY(int colour READ colour WRITE setColour)
    Q_PROPERTY(bool italic READ italic WRITE setItalic)
    Q_PROPERTY(bool underline READ underline WRITE setUnderline)
    Q_PROPERTY(bool strikeOut READ strikeOut WRITE setStrikeOut)
    Q_PROPERTY(bool bold READ bold WRITE setBold)
    Q_PROPERTY(QString fontName READ fontName WRITE setFontName)
    Q_PROPERTY(int fontSize READ fontSize WRITE setFontSize)
    Q_PROPERTY(int result READ result)

public:
    static constexpr int Open = FileChoice::Open;
    static constexpr int Save = FileChoice::Save;

    explicit FileDialog(QObject *parent = nullptr);
    ~FileDialog() override;

    // nullptr: back to the Qt dialog. Not owned.
    void setRunner(FileDialogRunner *runner);

    // 1 shows the open dialog, 2 the save dialog, and returns when it has closed; any other
    // value shows nothing and changes nothing.
    Q_INVOKABLE void open(int action);
    // Of the last dialog shown: non-zero when the user confirmed a file, 0 when cancelled.
    int result() const { return m_result; }

    // "txtfile (*.txt)|*.txt" as Qt's name filters: "txtfile (*.txt)".
    static QStringList qtNameFilters(const QString &filter);

    QString fileName() const { return m_fileName; }
    void setFileName(const QString &value) { m_fileName = value; }
    QString fileTitle() const { return m_fileTitle; }
    void setFileTitle(const QString &value) { m_fileTitle = value; }
    // nullptr until set or taken from the active window; a window that has gone reads as
    // nullptr again.
    QWidget *owner() const { return m_owner; }
    void setOwner(QWidget *value) { m_owner = value; }
    QString title() const { return m_title; }
    void setTitle(const QString &value) { m_title = value; }
    QString filter() const { return m_filter; }
    void setFilter(const QString &value) { m_filter = value; }
    QString initialFolder() const { return m_initialFolder; }
    void setInitialFolder(const QString &value) { m_initialFolder = value; }
    QString defaultSuffix() const { return m_defaultSuffix; }
    void setDefaultSuffix(const QString &value) { m_defaultSuffix = value; }
    // In: the 1-based entry preselected (0: the first). After a confirmed dialog: the entry
    // the user chose.
    int filterIndex() const { return m_filterIndex; }
    void setFilterIndex(int value) { m_filterIndex = value; }
    quint32 flags() const { return m_flags; }
    void setFlags(quint32 value) { m_flags = value; }

    QString helpFile() const { return m_helpFile; }
    void setHelpFile(const QString &value) { m_helpFile = value; }
    QString helpKey() const { return m_helpKey; }
    void setHelpKey(const QString &value) { m_helpKey = value; }
    int helpCommand() const { return m_helpCommand; }
    void setHelpCommand(int value) { m_helpCommand = value; }
    int colour() const { return m_colour; }
    void setColour(int value) { m_colour = value; }
    bool italic() const { return m_italic; }
    void setItalic(bool value) { m_italic = value; }
    bool underline() const { return m_underline; }
    void setUnderline(bool value) { m_underline = value; }
    bool strikeOut() const { return m_strikeOut; }
    void setStrikeOut(bool value) { m_strikeOut = value; }
    bool bold() const { return m_bold; }
    void setBold(bool value) { m_bold = value; }
    QString fontName() const { return m_fontName; }
    void setFontName(const QString &value) { m_fontName = value; }
    int fontSize() const { return m_fontSize; }
    void setFontSize(int value) { m_fontSize = value; }

private:
    FileDialogRequest request(FileDialogRequest::Mode mode) const;

    QtFileDialogRunner m_qtRunner;
    FileDialogRunner *m_runner = &m_qtRunner;
    int m_result = 0;

    QString m_fileName;
    QString m_fileTitle;
    QPointer<QWidget> m_owner;
    QString m_title;
    QString m_filter;
    QString m_initialFolder;
    QString m_defaultSuffix;
    int m_filterIndex = 0;
    quint32 m_flags = 0;
    QString m_helpFile;
    QString m_helpKey;
    int m_helpCommand = 0;
    int m_colour = 0;
    bool m_italic = false;
    bool m_underline = false;
    bool m_strikeOut = false;
    bool m_bold = false;
    QString m_fontName;
    int m_fontSize = 0;
};

/// The window's file choices through its one FileDialog: a FileChoice's settings go into the
/// dialog object in the callers' order, open() shows it, and the outcome comes back.
class FileDialogChooser final : public FileChooser
{
public:
    explicit FileDialogChooser(FileDialog *dialog = nullptr) : m_dialog(dialog) {}
    void setDialog(FileDialog *dialog) { m_dialog = dialog; }
    // Without a dialog object nothing is shown and the choice counts as cancelled. A confirmed
    // choice also learns the filter entry the user chose.
    bool show(FileChoice &choice) override;

private:
    QPointer<FileDialog> m_dialog;
};

} // namespace trawl::ui
