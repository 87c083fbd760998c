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

// Where a header ends (after its empty line), or -1; CRLF as written, LF alone accepted.
qsizetype headerEnd(QByteArrayView data)
{
    const qsizetype crlf = data.indexOf("\r\n\r\n");
    const qsizetype lf = data.indexOf("\n\n");
    if (crlf >= 0 && (lf < 0 || crlf < lf))
        return crlf + 4;
    return lf >= 0 ? lf + 2 : -1;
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
                return !(m_failed = true);
            m_inflater->open = true;
        }
        z.next_out = reinterpret_cast<Bytef *>(chunk);
        z.avail_out = sizeof chunk;
        const int rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
            return !(m_failed = true);
        if (!take(QByteArrayView(chunk, qsizetype(sizeof chunk - z.avail_out))))
            return false;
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
        m_buffer.append(plain);
        plain = {};
        if (!parse())
            return false;
    }
    return true;
}

// Between blocks: the buffer holds the blank lines after a block and the next record's header.
bool Reader::parse()
{
    qsizetype start = 0;
    while (start < m_buffer.size() && (m_buffer[start] == '\r' || m_buffer[start] == '\n'))
        ++start;
    if (start > 0)
        m_buffer.remove(0, start);
    if (m_buffer.size() < 5)
        return true;
    if (!m_buffer.startsWith("WARC/"))
        return !(m_failed = true);
    const qsizetype end = headerEnd(m_buffer);
    if (end < 0)
        return m_buffer.size() <= MaxHeader || !(m_failed = true);
    const QByteArrayView header = QByteArrayView(m_buffer).first(end);
    bool ok = false;
    const qsizetype length = field(header, "Content-Length").toByteArray().toLongLong(&ok);
    if (!ok || length < 0)
        return !(m_failed = true);
    m_response = field(header, "WARC-Type").compare("response", Qt::CaseInsensitive) == 0;
    QByteArrayView uri = field(header, "WARC-Target-URI");
    if (uri.startsWith('<') && uri.endsWith('>'))
        uri = uri.sliced(1, uri.size() - 2); // as WARC 1.0 writes it
    m_uri = QString::fromUtf8(uri);
    const QByteArray rest = m_buffer.sliced(end);
    m_buffer.clear();
    m_blockLeft = length;
    if (length == 0) {
        deliver({}, false);
        m_blockLeft = -1;
    }
    return rest.isEmpty() || take(rest);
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
