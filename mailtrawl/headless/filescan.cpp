#include "mailtrawl/headless/filescan.h"

#include "mailtrawl/engine/warc.h"

#include "mailtrawl/commands/sessiontypes.h"
#include "mailtrawl/headless/cliutil.h"

#include <QFile>
#include <QStringDecoder>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace trawl::cli {

namespace {

// Where a page declares its character set: the part of it the declaration is looked for in.
constexpr qsizetype HeadBytes = 64 * 1024;
// The longest stretch without a byte to end it that waits for the next block. A longer one
// is scanned as it stands: an address-like run of 64 KiB with no blank or other such byte in
// it is no address anyone sends mail to.
constexpr qsizetype MaxCarry = 64 * 1024;

// A byte a stretch may end after: below "0", so it is a whole character in every ASCII-based
// set and the scan of the next stretch may start decoding after it; not one an address grows
// over ("+", "-", "."), nor the "%" that makes the address after it an escape's fragment, nor
// the "&" and "#" that begin a character reference.
constexpr bool endsStretch(uchar c)
{
    return c < 0x30 && c != '%' && c != '+' && c != '-' && c != '.' && c != '&' && c != '#';
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A file, or standard input, read in whole blocks.
class Input
{
public:
    Input() = default;
    Input(const Input &) = delete;
    Input &operator=(const Input &) = delete;
    ~Input()
    {
        if (m_owned && m_fd >= 0)
            ::close(m_fd);
    }

    bool open(const QString &path, QString &error)
    {
        m_owned = path != u"-";
        m_fd = m_owned ? ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)
                       : STDIN_FILENO;
        if (m_fd < 0) {
            error = systemError();
            return false;
        }
        struct stat st
        {
        };
        if (::fstat(m_fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            error = Cli::tr("这是一个文件夹");
            return false;
        }
        // Standard input may be a file too, and then need not be kept aside.
        m_start = S_ISREG(st.st_mode) ? ::lseek(m_fd, 0, SEEK_CUR) : -1;
        return true;
    }

    // Reads from fd from now on, which stays open.
    void adopt(int fd)
    {
        if (m_owned)
            ::close(m_fd);
        m_fd = fd;
        m_owned = false;
        m_start = 0;
    }

    // Fills to with up to n bytes, fewer only at the end; -1, with error set, on failure.
    qsizetype read(char *to, qsizetype n, QString &error)
    {
        qsizetype got = 0;
        while (got < n) {
            const ssize_t r = ::read(m_fd, to + got, size_t(n - got));
            if (r < 0) {
                if (errno == EINTR)
                    continue;
                error = systemError();
                return -1;
            }
            if (r == 0)
                break;
            got += r;
        }
        return got;
    }

    bool canRewind() const { return m_start >= 0; }
    bool rewind() { return ::lseek(m_fd, m_start, SEEK_SET) == m_start; }

private:
    int m_fd = -1;
    bool m_owned = false;
    off_t m_start = -1;
};

// The first pass: the set the head declares, or, when it declares none, whether the text
// mentions "utf-8" anywhere (also across two blocks).
class CharsetProbe
{
public:
    void feed(QByteArrayView block)
    {
        if (m_head.size() < HeadBytes) {
            m_head.append(block.first(std::min(block.size(), HeadBytes - m_head.size())));
            if (m_head.size() == HeadBytes)
                settleHead();
        }
        if (m_utf8)
            return;
        // "utf-8" across a seam lies within the last four bytes before it and the first four
        // after it.
        const QByteArray seam =
            m_tail + block.first(std::min<qsizetype>(block.size(), 4)).toByteArray();
        m_utf8 = mentionsUtf8(seam) || mentionsUtf8(block);
        m_tail = block.size() >= 4 ? block.last(4).toByteArray()
                                   : (m_tail + block.toByteArray()).right(4);
    }

    // The whole text was fed.
    void end()
    {
        if (!m_headSettled)
            settleHead();
    }

    // Nothing read further can change the set.
    bool decided() const { return m_declared.has_value() || (m_headSettled && m_utf8); }

    PageCharset charset() const { return m_declared ? *m_declared : undeclaredPageCharset(m_utf8); }

    // A Content-Type that makes the address scan read every stretch as the whole would be
    // read: the header's set comes before anything a stretch holds.
    QByteArray contentType(const PageCharset &charset) const
    {
        if (charset.mode == ScanMode::Decoded)
            return "text/html; charset=utf-8"; // decoded text is handed on as UTF-8
        const QByteArray &name =
            charset.standardName.isEmpty() ? charset.name : charset.standardName;
        return "text/html; charset=" + name;
    }

private:
    void settleHead()
    {
        m_headSettled = true;
        m_declared = declaredPageCharset(m_head);
    }

    QByteArray m_head;
    QByteArray m_tail; // the last four bytes fed
    bool m_utf8 = false;
    bool m_headSettled = false;
    std::optional<PageCharset> m_declared;
};

// Hands the scanner a text in stretches that each end just after an endsStretch byte, holding
// back what follows the last one until more comes. Its buffer has room for a block after
// what is held back.
class StretchScan
{
public:
    StretchScan(const FileScanner::PageSink &scanPage, QByteArray contentType, qsizetype blockSize)
        : m_scanPage(scanPage), m_contentType(std::move(contentType)),
          m_buffer(MaxCarry + blockSize, Qt::Uninitialized)
    {}

    char *room() { return m_buffer.data() + m_filled; }
    qsizetype roomSize() const { return m_buffer.size() - m_filled; }

    // n bytes were written at room().
    void wrote(qsizetype n)
    {
        m_filled += n;
        scanStretch(false);
    }

    void append(QByteArrayView bytes)
    {
        while (!bytes.isEmpty()) {
            const qsizetype n = std::min(roomSize(), bytes.size());
            std::memcpy(room(), bytes.data(), size_t(n));
            wrote(n);
            bytes = bytes.sliced(n);
        }
    }

    void finish() { scanStretch(true); }

private:
    void scanStretch(bool atEnd)
    {
        const char *data = m_buffer.constData();
        qsizetype cut = m_filled;
        if (!atEnd) {
            while (cut > 0 && !endsStretch(uchar(data[cut - 1])))
                --cut;
            if (m_filled - cut > MaxCarry)
                cut = m_filled;
        }
        if (cut == 0)
            return;
        m_scanPage(QByteArrayView(data, cut), m_contentType);
        m_filled -= cut;
        std::memmove(m_buffer.data(), data + cut, size_t(m_filled));
    }

    const FileScanner::PageSink &m_scanPage;
    QByteArray m_contentType;
    QByteArray m_buffer;
    qsizetype m_filled = 0;
};

} // namespace

FileScanner::FileScanner(PageSink scanPage, qsizetype blockSize)
    : m_scanPage(std::move(scanPage)), m_blockSize(std::max<qsizetype>(blockSize, 1))
{}

namespace {

// PDF and office files are not streams of text: they are read whole, as a fetched one is.
bool isDocument(QByteArrayView head)
{
    return head.startsWith("%PDF-") || head.startsWith("PK\x03\x04");
}

bool scanWhole(Input &input, QByteArray whole, bool atEnd, qsizetype limit, qsizetype blockSize,
               const FileScanner::PageSink &scanPage, QString &error)
{
    while (!atEnd && whole.size() < limit) {
        const qsizetype start = whole.size();
        const qsizetype want = std::min(blockSize, limit - start);
        whole.resize(start + want);
        const qsizetype n = input.read(whole.data() + start, want, error);
        if (n < 0)
            return false;
        whole.resize(start + n);
        atEnd = n < want;
    }
    if (whole.size() > limit)
        whole.resize(limit);
    scanPage(whole, {});
    return true;
}

// A web archive, a block at a time: each response record to the sink, as its archived page.
bool scanArchive(Input &input, const QByteArray &first, bool atEnd, qsizetype limit,
                 qsizetype blockSize, const FileScanner::RecordSink &sink, QString &error)
{
    warc::Reader reader(
        [&sink](const warc::Record &record) {
            sink(record.body, record.contentType, record.targetUri);
        },
        limit);
    bool good = reader.feed(first);
    QByteArray block(blockSize, Qt::Uninitialized);
    while (good && !atEnd) {
        const qsizetype n = input.read(block.data(), block.size(), error);
        if (n < 0)
            return false;
        atEnd = n < blockSize;
        good = reader.feed(QByteArrayView(block.constData(), n));
    }
    if (!reader.finish() || !good) {
        error = Cli::tr("网页存档在第 %1 条记录处损坏").arg(reader.records() + 1);
        return false;
    }
    return true;
}

} // namespace

bool FileScanner::scan(const QString &path, QString &error)
{
    Input input;
    if (!input.open(path, error))
        return false;

    // First pass. The first block stays in memory: when it decides the set, or holds all
    // there is, nothing is read twice.
    CharsetProbe probe;
    QByteArray first(m_blockSize, Qt::Uninitialized);
    const qsizetype got = input.read(first.data(), first.size(), error);
    if (got < 0)
        return false;
    first.resize(got);
    bool atEnd = got < m_blockSize;
    if (isDocument(first))
        return scanWhole(input, first, atEnd, m_documentLimit, m_blockSize, m_scanPage, error);
    if (m_recordSink && warc::looksLikeWarc(first))
        return scanArchive(input, first, atEnd, m_documentLimit, m_blockSize, m_recordSink, error);
    probe.feed(first);
    if (atEnd)
        probe.end();
    std::optional<QTemporaryFile> kept;
    if (!atEnd && !probe.decided()) {
        QByteArray block(m_blockSize, Qt::Uninitialized);
        if (!input.canRewind()) {
            kept.emplace();
            if (!kept->open() || kept->write(first) != first.size()) {
                error = kept->errorString();
                return false;
            }
        }
        while (true) {
            const qsizetype n = input.read(block.data(), block.size(), error);
            if (n < 0)
                return false;
            const QByteArrayView view(block.constData(), n);
            probe.feed(view);
            if (kept && kept->write(view.data(), n) != n) {
                error = kept->errorString();
                return false;
            }
            if (n < block.size()) {
                probe.end();
                break;
            }
            if (!kept && probe.decided())
                break;
        }
        // The second pass starts over, from the file or from the copy.
        first.clear();
        atEnd = false;
        if (kept) {
            if (!kept->flush() || !kept->seek(0)) {
                error = kept->errorString();
                return false;
            }
            input.adopt(int(kept->handle()));
        } else if (!input.rewind()) {
            error = systemError();
            return false;
        }
    }

    // Second pass.
    const PageCharset charset = probe.charset();
    StretchScan stretches(m_scanPage, probe.contentType(charset), m_blockSize);
    if (charset.mode != ScanMode::Decoded) {
        stretches.append(first);
        while (!atEnd) {
            const qsizetype n =
                input.read(stretches.room(), std::min(stretches.roomSize(), m_blockSize), error);
            if (n < 0) {
                stretches.finish();
                return false;
            }
            atEnd = n < m_blockSize;
            stretches.wrote(n);
        }
        stretches.finish();
        return true;
    }

    // Sets whose bytes are not ASCII's are decoded a block at a time; the decoder keeps a
    // character a block's end cuts.
    QStringDecoder decoder(charset.name.constData());
    stretches.append(QString(decoder.decode(first)).toUtf8());
    QByteArray block(atEnd ? 0 : m_blockSize, Qt::Uninitialized);
    while (!atEnd) {
        const qsizetype n = input.read(block.data(), block.size(), error);
        if (n < 0) {
            stretches.finish();
            return false;
        }
        atEnd = n < m_blockSize;
        stretches.append(QString(decoder.decode(QByteArrayView(block.constData(), n))).toUtf8());
    }
    stretches.finish();
    return true;
}

} // namespace trawl::cli
