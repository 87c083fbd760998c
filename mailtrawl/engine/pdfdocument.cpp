#include "mailtrawl/engine/documents.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <QElapsedTimer>

#include <zlib.h>

#include <memory>

namespace trawl {

namespace {

// A document names a few links; a file that names more is not a document to crawl from.
constexpr qsizetype MaxLinks = 10'000;
// Object streams hold the dictionaries of a compressed PDF, link actions among them; what
// they expand to is read up to this much in all.
constexpr qint64 ObjectStreamBytes = qint64(64) * 1024 * 1024;

constexpr bool isPdfSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\0';
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A literal string "(...)" from its "(" at i: nested brackets and escapes as PDF writes them.
QByteArray literalString(QByteArrayView data, qsizetype i)
{
    QByteArray value;
    int nesting = 0;
    for (++i; i < data.size(); ++i) {
        const char c = data[i];
        if (c == ')') {
            if (nesting == 0)
                return value;
            --nesting;
        } else if (c == '(') {
            ++nesting;
        } else if (c == '\\' && i + 1 < data.size()) {
            const char e = data[++i];
            switch (e) {
            case 'n':
                value += '\n';
                continue;
            case 'r':
                value += '\r';
                continue;
            case 't':
                value += '\t';
                continue;
            case 'b':
                value += '\b';
                continue;
            case 'f':
                value += '\f';
                continue;
            case '\r':
                if (i + 1 < data.size() && data[i + 1] == '\n')
                    ++i;
                continue;
            case '\n':
                continue;
            default:
                break;
            }
            if (e >= '0' && e <= '7') {
                int code = e - '0';
                for (int k = 0;
                     k < 2 && i + 1 < data.size() && data[i + 1] >= '0' && data[i + 1] <= '7'; ++k)
                    code = code * 8 + (data[++i] - '0');
                value += char(code & 0xff);
            } else {
                value += e;
            }
            continue;
        }
        value += c;
    }
    return {}; // cut off
}

QByteArray hexString(QByteArrayView data, qsizetype i)
{
    QByteArray value;
    int high = -1;
    for (++i; i < data.size() && data[i] != '>'; ++i) {
        const int digit = hexDigit(data[i]);
        if (digit < 0)
            continue;
        if (high < 0) {
            high = digit;
        } else {
            value += char(high * 16 + digit);
            high = -1;
        }
    }
    if (high >= 0)
        value += char(high * 16);
    return value;
}

// The targets of "/URI (...)" in a run of PDF objects.
void collectUris(QByteArrayView data, QStringList &links)
{
    for (qsizetype at = data.indexOf("/URI"); at >= 0 && links.size() < MaxLinks;
         at = data.indexOf("/URI", at + 4)) {
        qsizetype i = at + 4;
        while (i < data.size() && isPdfSpace(data[i]))
            ++i;
        if (i >= data.size())
            break;
        QByteArray value;
        if (data[i] == '(')
            value = literalString(data, i);
        else if (data[i] == '<' && (i + 1 >= data.size() || data[i + 1] != '<'))
            value = hexString(data, i);
        // A text string may be UTF-16 with its mark; a URI is ASCII.
        if (value.startsWith("\xfe\xff")) {
            QByteArray ascii;
            for (qsizetype k = 3; k < value.size(); k += 2)
                ascii += value[k];
            value = ascii;
        }
        // A URI of blanks alone is none.
        value = value.trimmed();
        if (!value.isEmpty())
            links.append(QString::fromLatin1(value));
    }
}

// Inflates a stream that starts at data (zlib), up to budget bytes; budget is lowered by what
// it took.
QByteArray inflated(QByteArrayView data, qint64 &budget)
{
    QByteArray out;
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return out;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = uInt(std::min<qsizetype>(data.size(), 1 << 30));
    char chunk[64 * 1024];
    while (budget > 0) {
        z.next_out = reinterpret_cast<Bytef *>(chunk);
        z.avail_out = sizeof chunk;
        const int rc = inflate(&z, Z_NO_FLUSH);
        const qint64 got = qint64(sizeof chunk - z.avail_out);
        out.append(chunk, qsizetype(std::min(got, budget)));
        budget -= got;
        if (rc != Z_OK)
            break;
    }
    inflateEnd(&z);
    return out;
}

// The link actions inside the compressed object streams of a PDF.
void collectCompressedUris(QByteArrayView bytes, QStringList &links)
{
    qint64 budget = ObjectStreamBytes;
    for (qsizetype at = bytes.indexOf("/ObjStm"); at >= 0 && budget > 0;
         at = bytes.indexOf("/ObjStm", at + 7)) {
        const qsizetype keyword = bytes.indexOf("stream", at);
        if (keyword < 0)
            break;
        qsizetype start = keyword + 6;
        if (start < bytes.size() && bytes[start] == '\r')
            ++start;
        if (start < bytes.size() && bytes[start] == '\n')
            ++start;
        collectUris(inflated(bytes.sliced(start), budget), links);
    }
}

void ignorePopplerMessage(const std::string &, void *) {}

} // namespace

DocumentText readPdfDocument(QByteArrayView bytes, const DocumentLimits &limits)
{
    DocumentText result;
    // Damaged files are common on the web; poppler's complaints about them are not ours to print.
    poppler::set_debug_error_function(ignorePopplerMessage, nullptr);
    if (bytes.size() > std::numeric_limits<int>::max())
        return result;
    QElapsedTimer clock;
    clock.start();
    const std::unique_ptr<poppler::document> document(
        poppler::document::load_from_raw_data(bytes.data(), int(bytes.size())));
    if (!document || document->is_locked())
        return result;
    result.readable = true;
    const int pages = document->pages();
    for (int i = 0; i < pages; ++i) {
        if (i >= limits.pdfPages) {
            result.limitsHit |= PdfPageLimit;
            break;
        }
        // A page is not cut short: the clock is read between pages.
        if (clock.elapsed() >= limits.pdfMilliseconds) {
            result.limitsHit |= PdfTimeLimit;
            break;
        }
        const std::unique_ptr<poppler::page> page(document->create_page(i));
        if (!page)
            continue;
        const poppler::byte_array text =
            page->text(poppler::rectf(), poppler::page::raw_order_layout).to_utf8();
        result.text.append(text.data(), qsizetype(text.size()));
        result.text.append('\n');
    }
    collectUris(bytes, result.links);
    collectCompressedUris(bytes, result.links);
    return result;
}

} // namespace trawl
