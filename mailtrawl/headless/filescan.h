#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <functional>

namespace trawl::cli {

/// Scans files, or standard input, as pages (for a session's scanPage), a block at a time, so that
/// memory stays bounded whatever their size.
///
/// A file is read in one character set, the one its page would be read in (see pageCharset):
/// the set its byte order mark or its head declares, else UTF-8 when it mentions "utf-8"
/// anywhere, else GB18030. A first pass decides that when the head declares nothing
/// (standard input, which cannot be read twice, is kept in a temporary file for it, unless
/// its first block decides). The second pass hands the scan one stretch of the
/// file at a time, each ending just after a byte that no address can hold or lean on, so that
/// an address across two blocks is found whole, and once. Sets that have to be decoded whole
/// are decoded a block at a time, the decoder carrying a character cut by a block's end.
class FileScanner
{
public:
    static constexpr qsizetype DefaultBlockSize = 1024 * 1024;

    // Scans one stretch of a file as a page of the given content type.
    using PageSink = std::function<void(QByteArrayView page, QByteArrayView contentType)>;

    explicit FileScanner(PageSink scanPage, qsizetype blockSize = DefaultBlockSize);

    // Scans the file at path, or standard input for "-". False, with error saying why, when
    // it cannot be read; what was read until then has been scanned.
    bool scan(const QString &path, QString &error);
    // A PDF or office file is handed over whole, up to this many bytes (the page limit); so
    // is each archived answer of a web archive.
    void setDocumentLimit(qsizetype bytes) { m_documentLimit = bytes; }
    // A web archive's response records go here, each with the page it archived, instead of
    // to the page sink.
    using RecordSink =
        std::function<void(QByteArrayView page, QByteArrayView contentType, const QString &uri)>;
    void setRecordSink(RecordSink sink) { m_recordSink = std::move(sink); }

private:
    PageSink m_scanPage;
    qsizetype m_blockSize;
    qsizetype m_documentLimit = qsizetype(16) * 1024 * 1024;
    RecordSink m_recordSink;
};

} // namespace trawl::cli
