#include "mailtrawl/engine/addressscan.h"

#include <QVarLengthArray>

#include <cstring>

namespace trawl {

namespace {

constexpr bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

constexpr bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Bytes below "0" are never part of a multi-byte character in any ASCII-based set (the
// lowest trail byte is GB18030's "0"), so decoding may always start right after one.
constexpr bool isSyncByte(uchar c)
{
    return c < 0x30;
}

// Moves left from end over the address characters at the end of text, the decoded bytes
// just before end, never past rest. An ASCII character is one byte.
const char *growLeft(QStringView text, const char *end, const char *rest)
{
    qsizetype k = text.size();
    const char *s = end;
    while (s > rest && k > 0 && isAddressChar(text[k - 1].unicode())) {
        --s;
        --k;
    }
    return s;
}

} // namespace

std::string_view shapedAddress(std::string_view c)
{
    // A sentence's full stop is not part of the address.
    while (!c.empty() && c.back() == '.')
        c.remove_suffix(1);
    if (c.empty())
        return {};
    if (!isLetter(c.front()) && !isDigit(c.front()))
        return {};
    if (!isLetter(c.back()))
        return {};
    const size_t at = c.find('@');
    if (at == std::string_view::npos || c.find('.', at) == std::string_view::npos)
        return {};
    if (c.find("..") != std::string_view::npos || c.find("@.") != std::string_view::npos)
        return {};
    return c;
}

bool scanDecodedText(QStringView text, const AddressSink &sink)
{
    QVarLengthArray<char, 128> candidate;
    qsizetype rest = 0; // start of the text not yet consumed
    const qsizetype n = text.size();
    while (true) {
        const qsizetype at = text.indexOf(u'@', rest);
        if (at < 0)
            return true;
        qsizetype start = at;
        while (start > rest && isAddressChar(text[start - 1].unicode()))
            --start;
        qsizetype end = at + 1;
        while (end < n && isAddressChar(text[end].unicode()))
            ++end;
        candidate.resize(end - start);
        for (qsizetype i = start; i < end; ++i)
            candidate[i - start] = char(text[i].unicode());
        rest = end + 1;
        const std::string_view address =
            shapedAddress(std::string_view(candidate.data(), size_t(candidate.size())));
        if (!address.empty() && !sink(address))
            return false;
        if (rest >= n)
            return true;
    }
}

bool AddressScanner::scan(QByteArrayView page, QByteArrayView contentType, const AddressSink &sink)
{
    return scan(page, pageCharset(page, contentType), sink);
}

bool AddressScanner::scan(QByteArrayView page, const PageCharset &charset, const AddressSink &sink)
{
    switch (charset.mode) {
    case ScanMode::Bytes:
        return scanBytes(page, sink);
    case ScanMode::Windowed:
        decoder(charset.name, QStringDecoder::Flag::Stateless);
        return scanWindowed(page, sink);
    case ScanMode::Decoded:
        decoder(charset.name, QStringDecoder::Flag::Default);
        return scanDecoded(page, sink);
    }
    return true;
}

QStringDecoder &AddressScanner::decoder(const QByteArray &name, QStringDecoder::Flags flags)
{
    if (!m_decoder || m_decoderName != name || m_decoderFlags != flags) {
        m_decoder.emplace(name.constData(), flags);
        m_decoderName = name;
        m_decoderFlags = flags;
    }
    return *m_decoder;
}

QStringView AddressScanner::decodeSpan(const char *begin, const char *end)
{
    m_decoder->resetState();
    m_window.resize(m_decoder->requiredSpace(end - begin));
    QChar *out = m_decoder->appendToBuffer(m_window.data(), QByteArrayView(begin, end - begin));
    return QStringView(m_window.constData(), out - m_window.constData());
}

bool AddressScanner::scanBytes(QByteArrayView page, const AddressSink &sink)
{
    const char *data = page.data();
    const char *const end = data + page.size();
    const char *rest = data;
    while (rest < end) {
        const auto *at = static_cast<const char *>(std::memchr(rest, '@', size_t(end - rest)));
        if (!at)
            return true;
        const char *s = at;
        while (s > rest && isAddressChar(uchar(s[-1])))
            --s;
        const char *e = at + 1;
        while (e < end && isAddressChar(uchar(*e)))
            ++e;
        rest = e + 1;
        const std::string_view address = shapedAddress(std::string_view(s, size_t(e - s)));
        if (!address.empty() && !sink(address))
            return false;
    }
    return true;
}

bool AddressScanner::scanWindowed(QByteArrayView page, const AddressSink &sink)
{
    if (!m_decoder->isValid())
        return scanBytes(page, sink);
    const char *data = page.data();
    const char *const end = data + page.size();
    const char *rest = data;     // the scan never looks left of this
    const char *boundary = data; // a known character boundary at or below the next "@"
    const char *from = data;     // where the next "@" is looked for
    while (from < end) {
        const auto *at = static_cast<const char *>(std::memchr(from, '@', size_t(end - from)));
        if (!at)
            return true;

        // Decode from the last sure boundary through the "@": if the "@" byte is the tail of
        // a two-byte character, it is no "@" at all.
        const char *segment = at;
        while (segment > boundary && !isSyncByte(uchar(segment[-1])))
            --segment;
        const char *s = at;
        if (segment < at) {
            const QStringView text = decodeSpan(segment, at + 1);
            if (text.isEmpty() || text.back() != u'@') {
                boundary = from = at + 1;
                continue;
            }
            s = growLeft(text.first(text.size() - 1), at, rest);
        }
        // Stopped at the start of a segment, whose left neighbour is a sync byte: when that is
        // "." or "-" the address goes on through it into the segment before.
        while (s == segment && s > rest && s > boundary && isAddressChar(uchar(s[-1]))) {
            --s;
            const char *segEnd = s;
            segment = segEnd;
            while (segment > boundary && !isSyncByte(uchar(segment[-1])))
                --segment;
            if (segment < segEnd) {
                // Decode through the sync byte, so that a lead byte before it ends as an
                // unfinished character rather than vanishing.
                const QStringView text = decodeSpan(segment, segEnd + 1);
                if (text.isEmpty() || text.back() != QLatin1Char(*segEnd))
                    break;
                s = growLeft(text.first(text.size() - 1), segEnd, rest);
            }
        }

        // Right of a real "@" every ASCII byte is a character of its own.
        const char *e = at + 1;
        while (e < end && isAddressChar(uchar(*e)))
            ++e;
        boundary = e;
        rest = from = e + 1;
        const std::string_view address = shapedAddress(std::string_view(s, size_t(e - s)));
        if (!address.empty() && !sink(address))
            return false;
    }
    return true;
}

bool AddressScanner::scanDecoded(QByteArrayView page, const AddressSink &sink)
{
    if (!m_decoder->isValid())
        return scanBytes(page, sink);
    m_decoder->resetState();
    const QString text = m_decoder->decode(page);
    return scanDecodedText(text, sink);
}

} // namespace trawl
