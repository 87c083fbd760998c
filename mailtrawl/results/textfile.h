#pragma once

#include "mailtrawl/engine/rowlist.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <functional>

namespace trawl {

// Who may read a file the program writes.
enum class FileAccess {
    Default,   // as the user's file-creation mask allows
    OwnerOnly, // read and write for the owner only
};

// Writes content to path through a new file that replaces the old one only once it is
// complete, so a failed or interrupted write leaves any earlier file as it was. A pipe or a
// device is written into instead. On failure returns false and sets error to a message naming
// the file.
bool replaceFile(const QString &path, QByteArrayView content, FileAccess access,
                 QString *error = nullptr);

// The same for content made piece by piece: produce hands each piece to write, and stops when
// write returns false (the write failed).
using PieceWriter = std::function<bool(QByteArrayView piece)>;
bool replaceFileWith(const QString &path, const std::function<void(const PieceWriter &)> &produce,
                     FileAccess access, QString *error = nullptr);

// For a signal handler (async-signal-safe): a write into a pipe or a device that waits for its
// reader gives up at once, as a failed write, and so does every such write after it. Files on
// disk are written to their end: they never wait for anyone.
void interruptWrites();
bool writesInterrupted();

// Reads the whole file at path into content. On failure returns false and sets error to a
// message naming the file.
bool readWholeFile(const QString &path, QByteArray &content, QString *error = nullptr);

// The lines of a text file's bytes: UTF-8 after an optional byte order mark, lines ended by
// LF or CR LF; the last line needs no end.
// The bytes must outlive the lines.
class TextLines
{
public:
    explicit TextLines(QByteArrayView bytes);

    bool atEnd() const { return m_pos >= m_text.size(); }
    // The next line without its end; an empty text at the end of the file.
    QString next() { return utf8Text(nextBytes()); }
    // The same, as the file's bytes.
    QByteArrayView nextBytes();

private:
    QByteArrayView m_text;
    qsizetype m_pos = 0;
};

// A value as one line: line breaks inside it would shift every later line, so they become
// blanks.
QString asOneLine(const QString &value);

// Messages naming a file that could not be written or read.
QString writeFailureText(const QString &path, const QString &reason);
QString readFailureText(const QString &path, const QString &reason);

} // namespace trawl
