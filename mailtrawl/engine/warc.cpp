#include "mailtrawl/engine/warc.h"

#include <zlib.h>

#include <algorithm>
#include <utility>

namespace trawl::warc {

namespace {

constexpr qsizetype MaxHeader = 64 * 1024;

QByteArrayView trimmed(QByteArrayView text)
{
    return text.trimmed();
}

// The value of a header field in a block of "Name: value" lines, or empty.
QByteArrayView field(QByteArrayView headers, QByteArrayView name)
{
    qsizetype pos = 0;
    while (pos < headers.size()) {
        qsizetype end = headers.indexOf('\n', pos);
        if (end < 0)
            end = headers.size();
        const QByteArrayView line = headers.sliced(pos, end - pos);
        pos = end + 1;
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && trimmed(line.first(colon)).compare(name, Qt::CaseInsensitive) == 0)
            return trimmed(line.sliced(colon + 1));
    }
    return {};
}

// Where a header ends (after its empty line), or -1; CRLF as written, LF alone accepted. Only
// the header is looked through, not the block after it.
qsizetype headerEnd(QByteArrayView data)
{
    const qsizetype n = std::min(data.size(), MaxHeader + 4);
    for (qsizetype i = data.indexOf('\n'); i >= 0 && i < n; i = data.indexOf('\n', i + 1)) {
        if (i + 1 < data.size() && data[i + 1] == '\n')
            return i + 2;
        if (i + 2 < data.size() && data[i + 1] == '\r' && data[i + 2] == '\n')
            return i + 3;
    }
    return -1;
}

} // namespace

struct Reader::Inflater
{
    z_stream z{};
    bool open = false;
};

bool looksLikeWarc(QByteArrayView head)
{
    if (head.startsWith("WARC/"))
        return true;
    if (!head.startsWith("\x1f\x8b"))
        return false;
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
        return false;
    char out[5];
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(head.data()));
    z.avail_in = uInt(std::min<qsizetype>(head.size(), 1 << 20));
    z.next_out = reinterpret_cast<Bytef *>(out);
    z.avail_out = sizeof out;
    inflate(&z, Z_SYNC_FLUSH);
    const bool warc = z.avail_out == 0 && QByteArrayView(out, 5) == "WARC/";
    inflateEnd(&z);
    return warc;
}

Reader::Reader(RecordSink sink, qsizetype maxBody) : m_sink(std::move(sink)), m_maxBody(maxBody) {}

Reader::~Reader()
{
    if (m_inflater && m_inflater->open)
        inflateEnd(&m_inflater->z);
    delete m_inflater;
}

bool Reader::fail()
{
    m_failed = true;
    return false;
}

bool Reader::feed(QByteArrayView bytes)
{
    if (m_failed)
        return false;
    QByteArray head;
    if (!m_started) {
        // The first two bytes tell a gzipped archive, in however small pieces they come.
        m_buffer.append(bytes);
        if (m_buffer.size() < 2)
            return true;
        m_started = true;
        head = std::exchange(m_buffer, {});
        bytes = head;
        if (bytes.startsWith("\x1f\x8b"))
            m_inflater = new Inflater;
    }
    if (!m_inflater)
        return take(bytes);
    z_stream &z = m_inflater->z;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
    z.avail_in = uInt(bytes.size());
    char chunk[64 * 1024];
    while (z.avail_in > 0) {
        if (!m_inflater->open) {
            if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
                return fail();
            m_inflater->open = true;
        }
        z.next_out = reinterpret_cast<Bytef *>(chunk);
        z.avail_out = sizeof chunk;
        const int rc = inflate(&z, Z_NO_FLUSH);
        // What came out before damage is read, however the bytes were cut into pieces.
        if (!take(QByteArrayView(chunk, qsizetype(sizeof chunk - z.avail_out))))
            return false;
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
            return fail();
        if (rc == Z_STREAM_END) {
            // The next record is the next member.
            inflateEnd(&z);
            m_inflater->open = false;
        } else if (rc == Z_BUF_ERROR && z.avail_out != 0) {
            break;
        }
    }
    return true;
}

bool Reader::take(QByteArrayView plain)
{
    while (!plain.isEmpty()) {
        if (m_skip > 0) {
            const qsizetype n = std::min(m_skip, plain.size());
            m_skip -= n;
            plain = plain.sliced(n);
            if (m_skip == 0) {
                deliver(m_buffer, true);
                m_buffer.clear();
            }
            continue;
        }
        if (m_blockLeft > 0) {
            // Only what the reader keeps of a block goes to the buffer.
            const qsizetype room = std::max<qsizetype>(0, m_maxBody + MaxHeader - m_buffer.size());
            const qsizetype n = std::min({m_blockLeft, plain.size(), room});
            m_buffer.append(plain.first(n));
            m_blockLeft -= n;
            plain = plain.sliced(n);
            if (m_blockLeft > 0 && n == room) {
                m_skip = m_blockLeft;
                m_blockLeft = -1;
                continue;
            }
            if (m_blockLeft == 0) {
                deliver(m_buffer, false);
                m_buffer.clear();
                m_blockLeft = -1;
            }
            continue;
        }
        // Between blocks: a header read where it stands, unless a piece's end cut it.
        if (m_buffer.isEmpty()) {
            const qsizetype used = header(plain);
            if (used < 0)
                return false;
            if (used > 0) {
                plain = plain.sliced(used);
                continue;
            }
            m_buffer = plain.toByteArray();
        } else {
            m_buffer.append(plain);
            const qsizetype used = header(m_buffer);
            if (used < 0)
                return false;
            if (used > 0) {
                const QByteArray rest = m_buffer.sliced(used);
                m_buffer.clear();
                return take(rest);
            }
        }
        plain = {};
        if (m_buffer.size() > MaxHeader)
            return fail();
    }
    return true;
}

// A record's header at the start of data, after the blank lines that end the block before:
// the bytes it took, 0 when data ends first, -1 when it is no header.
qsizetype Reader::header(QByteArrayView data)
{
    qsizetype start = 0;
    while (start < data.size() && (data[start] == '\r' || data[start] == '\n'))
        ++start;
    const QByteArrayView text = data.sliced(start);
    if (text.size() < 5)
        return 0;
    if (!text.startsWith("WARC/")) {
        m_failed = true;
        return -1;
    }
    const qsizetype end = headerEnd(text);
    if (end < 0)
        return 0;
    const QByteArrayView fields = text.first(end);
    bool ok = false;
    const qsizetype length = field(fields, "Content-Length").toByteArray().toLongLong(&ok);
    if (!ok || length < 0) {
        m_failed = true;
        return -1;
    }
    m_response = field(fields, "WARC-Type").compare("response", Qt::CaseInsensitive) == 0;
    QByteArrayView uri = field(fields, "WARC-Target-URI");
    if (uri.startsWith('<') && uri.endsWith('>'))
        uri = uri.sliced(1, uri.size() - 2); // as WARC 1.0 writes it
    m_uri = QString::fromUtf8(uri);
    m_blockLeft = length;
    if (length == 0) {
        deliver({}, false);
        m_blockLeft = -1;
    }
    return start + end;
}

void Reader::deliver(QByteArrayView block, bool cut)
{
    ++m_records;
    if (!m_response)
        return;
    // The block of a response record is the archived HTTP answer: its header, then its body.
    Record record;
    record.targetUri = m_uri;
    const qsizetype end = block.startsWith("HTTP/") ? headerEnd(block) : -1;
    if (end >= 0) {
        record.contentType = field(block.first(end), "Content-Type");
        block = block.sliced(end);
    }
    record.truncated = cut || block.size() > m_maxBody;
    record.body = block.first(std::min(block.size(), m_maxBody));
    m_sink(record);
}

bool Reader::finish()
{
    if (m_failed)
        return false;
    if (!m_started && !m_buffer.isEmpty())
        return false; // one byte: no archive
    if (m_skip > 0 || m_blockLeft > 0) {
        deliver(m_buffer, true);
        m_buffer.clear();
        return false;
    }
    return QByteArrayView(m_buffer).trimmed().isEmpty();
}

} // namespace trawl::warc
