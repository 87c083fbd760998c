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

/// Shows a file dialog and returns when it has closed: the chosen full path, or nothing when
/// the user cancelled. Tests hand CommDlg a fake that records the request and answers.
class FileDialogRunner
{
public:
    virtual ~FileDialogRunner() = default;
    virtual std::optional<QString> run(const FileDialogRequest &request) = 0;
};

/// The dialog through QFileDialog: the desktop's own where the platform offers one.
class QtFileDialogRunner final : public FileDialogRunner
{
public:
    // false: Qt's widget dialog even where the desktop has its own (tests type into it).
    void setUseNativeDialog(bool useNative) { m_useNative = useNative; }
    std::optional<QString> run(const FileDialogRequest &request) override;

private:
    bool m_useNative = true;
};

/// Open and save dialogs behind properties: the caller sets title, folder, filter, proposed
/// name, default extension and flags, assigns Action, then tests DialogResult and reads
/// FileName and FileTitle. The font, colour and help members are stored only: nothing reads
/// them. DialogResult is kept per object rather than program-wide, so that two objects (and
/// tests) do not see each other's answers.
class CommDlg final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CommDlg)
    Q_PROPERTY(QString FileName READ FileName WRITE setFileName)
    Q_PROPERTY(QString FileTitle READ FileTitle WRITE setFileTitle)
    Q_PROPERTY(QWidget *Owner READ Owner WRITE setOwner)
    Q_PROPERTY(QString DialogTitle READ DialogTitle WRITE setDialogTitle)
    Q_PROPERTY(QString Filter READ Filter WRITE setFilter)
    Q_PROPERTY(QString InitDir READ InitDir WRITE setInitDir)
    Q_PROPERTY(QString DefaultExt READ DefaultExt WRITE setDefaultExt)
    Q_PROPERTY(int FilterIndex READ FilterIndex WRITE setFilterIndex)
    Q_PROPERTY(quint32 flags READ flags WRITE setFlags)
    Q_PROPERTY(QString HelpFile READ HelpFile WRITE setHelpFile)
    Q_PROPERTY(QString HelpKey READ HelpKey WRITE setHelpKey)
    Q_PROPERTY(int HelpCommand READ HelpCommand WRITE setHelpCommand)
    Q_PROPERTY(int RGBResult READ RGBResult WRITE setRGBResult)
    Q_PROPERTY(bool Italic READ Italic WRITE setItalic)
    Q_PROPERTY(bool Underline READ Underline WRITE setUnderline)
    Q_PROPERTY(bool StrikeThru READ StrikeThru WRITE setStrikeThru)
    Q_PROPERTY(bool Bold READ Bold WRITE setBold)
    Q_PROPERTY(QString FontName READ FontName WRITE setFontName)
    Q_PROPERTY(int FontSize READ FontSize WRITE setFontSize)
    Q_PROPERTY(int DialogResult READ DialogResult)

public:
    static constexpr int OpenAction = FileChoice::OpenAction;
    static constexpr int SaveAction = FileChoice::SaveAction;

    explicit CommDlg(QObject *parent = nullptr);
    ~CommDlg() override;

    // nullptr: back to the Qt dialog. Not owned.
    void setRunner(FileDialogRunner *runner);

    // 1 shows the open dialog, 2 the save dialog, and returns when it has closed; any other
    // value shows nothing and changes nothing.
    Q_INVOKABLE void setAction(int action);
    // Of the last dialog shown: non-zero when the user confirmed a file, 0 when cancelled.
    int DialogResult() const { return m_dialogResult; }

    // "txtfile (*.txt)|*.txt" as Qt's name filters: "txtfile (*.txt)".
    static QStringList qtNameFilters(const QString &filter);

    QString FileName() const { return m_fileName; }
    void setFileName(const QString &value) { m_fileName = value; }
    QString FileTitle() const { return m_fileTitle; }
    void setFileTitle(const QString &value) { m_fileTitle = value; }
    // nullptr until set or taken from the active window; a window that has gone reads as
    // nullptr again.
    QWidget *Owner() const { return m_owner; }
    void setOwner(QWidget *value) { m_owner = value; }
    QString DialogTitle() const { return m_dialogTitle; }
    void setDialogTitle(const QString &value) { m_dialogTitle = value; }
    QString Filter() const { return m_filter; }
    void setFilter(const QString &value) { m_filter = value; }
    QString InitDir() const { return m_initDir; }
    void setInitDir(const QString &value) { m_initDir = value; }
    QString DefaultExt() const { return m_defaultExt; }
    void setDefaultExt(const QString &value) { m_defaultExt = value; }
    int FilterIndex() const { return m_filterIndex; }
    void setFilterIndex(int value) { m_filterIndex = value; }
    quint32 flags() const { return m_flags; }
    void setFlags(quint32 value) { m_flags = value; }

    QString HelpFile() const { return m_helpFile; }
    void setHelpFile(const QString &value) { m_helpFile = value; }
    QString HelpKey() const { return m_helpKey; }
    void setHelpKey(const QString &value) { m_helpKey = value; }
    int HelpCommand() const { return m_helpCommand; }
    void setHelpCommand(int value) { m_helpCommand = value; }
    int RGBResult() const { return m_rgbResult; }
    void setRGBResult(int value) { m_rgbResult = value; }
    bool Italic() const { return m_italic; }
    void setItalic(bool value) { m_italic = value; }
    bool Underline() const { return m_underline; }
    void setUnderline(bool value) { m_underline = value; }
    bool StrikeThru() const { return m_strikeThru; }
    void setStrikeThru(bool value) { m_strikeThru = value; }
    bool Bold() const { return m_bold; }
    void setBold(bool value) { m_bold = value; }
    QString FontName() const { return m_fontName; }
    void setFontName(const QString &value) { m_fontName = value; }
    int FontSize() const { return m_fontSize; }
    void setFontSize(int value) { m_fontSize = value; }

private:
    FileDialogRequest request(FileDialogRequest::Mode mode) const;

    QtFileDialogRunner m_qtRunner;
    FileDialogRunner *m_runner = &m_qtRunner;
    int m_dialogResult = 0;

    QString m_fileName;
    QString m_fileTitle;
    QPointer<QWidget> m_owner;
    QString m_dialogTitle;
    QString m_filter;
    QString m_initDir;
    QString m_defaultExt;
    int m_filterIndex = 0;
    quint32 m_flags = 0;
    QString m_helpFile;
    QString m_helpKey;
    int m_helpCommand = 0;
    int m_rgbResult = 0;
    bool m_italic = false;
    bool m_underline = false;
    bool m_strikeThru = false;
    bool m_bold = false;
    QString m_fontName;
    int m_fontSize = 0;
};

/// The window's file choices through its CommDlg (MyDlg): a FileChoice's settings go into the
/// dialog object in the callers' order, Action shows it, and the outcome comes back.
class CommDlgChooser final : public FileChooser
{
public:
    explicit CommDlgChooser(CommDlg *dialog = nullptr) : m_dialog(dialog) {}
    void setDialog(CommDlg *dialog) { m_dialog = dialog; }
    // Without a dialog object nothing is shown and the choice counts as cancelled.
    bool show(FileChoice &choice) override;

private:
    QPointer<CommDlg> m_dialog;
};

} // namespace trawl::ui
