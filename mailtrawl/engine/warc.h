#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

namespace trawl::warc {

// One response record of a web archive: the page it archived, the Content-Type of the archived
// answer and the answer's body (cut at the reader's limit, when truncated).
struct Record
{
    QString targetUri;
    QByteArrayView contentType;
    QByteArrayView body;
    bool truncated = false;
};
using RecordSink = std::function<void(const Record &record)>;

// Whether a file's first bytes are those of a web archive (ISO 28500): "WARC/", or a gzip
// member that begins so.
bool looksLikeWarc(QByteArrayView head);

/// Reads a web archive fed a piece at a time, plain or gzipped (one member a record, as
/// Common Crawl writes them, or one for the whole file), and hands each response record to the
/// sink. Memory holds one record, up to maxBody bytes of its answer; the rest of a longer one
/// is passed over.
class Reader
{
public:
    Reader(RecordSink sink, qsizetype maxBody);
    ~Reader();
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    // False once the bytes are no web archive (or a gzip member is damaged): nothing more is
    // read.
    bool feed(QByteArrayView bytes);
    // The file ended: false when it ended inside a record.
    bool finish();
    qint64 records() const { return m_records; }

private:
    bool take(QByteArrayView plain);
    qsizetype header(QByteArrayView data);
    bool fail();
    void deliver(QByteArrayView block, bool cut);

    RecordSink m_sink;
    qsizetype m_maxBody;
    struct Inflater;
    Inflater *m_inflater = nullptr;
    bool m_started = false;
    bool m_failed = false;
    QByteArray m_buffer;
    qsizetype m_blockLeft = -1; // bytes of the current block still to come; -1 between blocks
    qsizetype m_skip = 0;       // bytes of the current block passed over
    bool m_response = false;
    QString m_uri;
    qint64 m_records = 0;
};

} // namespace trawl::warc
