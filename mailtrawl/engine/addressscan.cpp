#include "mailtrawl/engine/addressscan.h"
#include "mailtrawl/engine/topleveldomain.h"

#include <QVarLengthArray>

#include <array>
#include <initializer_list>
#include <utility>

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

// A candidate right after "%" begins inside a percent-escape ("%6A%6F%62%73@x.org"): the text
// of an encoded address, not an address. Left encoded, as its site meant.
constexpr bool afterPercent(const char *s, const char *data)
{
    return s > data && s[-1] == '%';
}

// Moves left from end over the local-part characters at the end of text, the decoded bytes
// just before end, never past rest. An ASCII character is one byte.
const char *growLeft(QStringView text, const char *end, const char *rest)
{
    qsizetype k = text.size();
    const char *s = end;
    while (s > rest && k > 0 && isLocalPartChar(text[k - 1].unicode())) {
        --s;
        --k;
    }
    return s;
}

// What a legacy double-byte set allows, enough to tell from the bytes alone whether an ASCII
// byte is a character or the second half of one: in a run of bytes that can be both first
// and second halves, characters pair up from the run's start.
struct DoubleByteSet
{
    enum class Verdict { Sure, NotAnAt, Unsure };

    std::array<bool, 256> both{};  // can open and close a two-byte character
    std::array<bool, 256> trail{}; // can close one
    bool fourByte = false;         // GB18030: digits may sit inside a four-byte character

    // Parity of the run of high bytes that ends just before p (0: p starts a character,
    // 1: p is a second half), or -1 when the bytes leave it open.
    int runParity(const char *p, const char *boundary) const
    {
        const char *q = p;
        while (q > boundary && uchar(q[-1]) >= 0x80) {
            if (!both[uchar(q[-1])])
                return -1;
            --q;
        }
        // An ASCII byte ends a character, unless it is a digit inside a GB18030 four-byte one.
        if (fourByte && q - 1 > boundary && isDigit(q[-1]) && uchar(q[-2]) >= 0x80)
            return -1;
        return int((p - q) & 1);
    }

    // Where the address before the "@" at `at` begins, in s.
    Verdict leftEnd(const char *at, const char *rest, const char *boundary, const char *&s) const
    {
        if (trail['@']) {
            const int parity = runParity(at, boundary);
            if (parity < 0)
                return Verdict::Unsure;
            if (parity == 1)
                return Verdict::NotAnAt;
        }
        s = at;
        while (s > rest && s > boundary && isLocalPartChar(uchar(s[-1])))
            --s;
        // Inside the address every byte follows an ASCII byte; only its first may close a
        // character opened just before it.
        if (s < at && s > boundary && uchar(s[-1]) >= 0x80) {
            if (fourByte && isDigit(*s))
                return Verdict::Unsure;
            if (trail[uchar(*s)]) {
                const int parity = runParity(s, boundary);
                if (parity < 0)
                    return Verdict::Unsure;
                s += parity;
            }
        }
        return Verdict::Sure;
    }
};

DoubleByteSet makeSet(int leadLow, int leadHigh, std::initializer_list<std::pair<int, int>> trails,
                      bool fourByte)
{
    DoubleByteSet set;
    std::array<bool, 256> lead{};
    for (int c = leadLow; c <= leadHigh; ++c)
        lead[size_t(c)] = true;
    for (const auto &[low, high] : trails) {
        for (int c = low; c <= high; ++c)
            set.trail[size_t(c)] = true;
    }
    for (size_t c = 0x80; c < 256; ++c)
        set.both[c] = lead[c] && set.trail[c];
    set.fourByte = fourByte;
    return set;
}

// The sets our users' pages come in; others are decoded around each "@".
const DoubleByteSet *doubleByteSet(const QByteArray &name)
{
    static const DoubleByteSet gb18030 = makeSet(0x81, 0xFE, {{0x40, 0x7E}, {0x80, 0xFE}}, true);
    static const DoubleByteSet big5 = makeSet(0x81, 0xFE, {{0x40, 0x7E}, {0xA1, 0xFE}}, false);
    if (name == "GB18030")
        return &gb18030;
    if (name == "Big5")
        return &big5;
    return nullptr;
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
    if (c.find("..") != std::string_view::npos || c.find("@.") != std::string_view::npos ||
        c.find(".@") != std::string_view::npos)
        return {};
    // File names ("logo@2x.png") and typos ("x@y.z") end in no top-level domain.
    if (!isTopLevelDomain(c.substr(c.rfind('.') + 1)))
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
        while (start > rest && isLocalPartChar(text[start - 1].unicode()))
            --start;
        qsizetype end = at + 1;
        while (end < n && isAddressChar(text[end].unicode()))
            ++end;
        candidate.resize(end - start);
        for (qsizetype i = start; i < end; ++i)
            candidate[i - start] = char(text[i].unicode());
        rest = end + 1;
        const std::string_view address =
            start > 0 && text[start - 1] == u'%'
                ? std::string_view()
                : shapedAddress(std::string_view(candidate.data(), size_t(candidate.size())));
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
        while (s > rest && isLocalPartChar(uchar(s[-1])))
            --s;
        const char *e = at + 1;
        while (e < end && isAddressChar(uchar(*e)))
            ++e;
        rest = e + 1;
        const std::string_view address = afterPercent(s, data)
                                             ? std::string_view()
                                             : shapedAddress(std::string_view(s, size_t(e - s)));
        if (!address.empty() && !sink(address))
            return false;
    }
    return true;
}

bool AddressScanner::scanWindowed(QByteArrayView page, const AddressSink &sink)
{
    if (!m_decoder->isValid())
        return scanBytes(page, sink);
    const DoubleByteSet *set = doubleByteSet(m_decoderName);
    const char *data = page.data();
    const char *const end = data + page.size();
    const char *rest = data;     // the scan never looks left of this
    const char *boundary = data; // a known character boundary at or below the next "@"
    const char *from = data;     // where the next "@" is looked for
    while (from < end) {
        const auto *at = static_cast<const char *>(std::memchr(from, '@', size_t(end - from)));
        if (!at)
            return true;

        const char *s = nullptr;
        if (set) {
            switch (set->leftEnd(at, rest, boundary, s)) {
            case DoubleByteSet::Verdict::Sure:
                break;
            case DoubleByteSet::Verdict::NotAnAt:
                boundary = from = at + 1;
                continue;
            case DoubleByteSet::Verdict::Unsure:
                s = nullptr;
                break;
            }
        }
        if (!s) {
            s = leftEndByDecoding(at, rest, boundary);
            if (!s) {
                boundary = from = at + 1;
                continue;
            }
        }

        // Right of a real "@" every ASCII byte is a character of its own.
        const char *e = at + 1;
        while (e < end && isAddressChar(uchar(*e)))
            ++e;
        boundary = e;
        rest = from = e + 1;
        // No trail byte is as low as "%": a "%" byte before s is a "%" character.
        const std::string_view address = afterPercent(s, data)
                                             ? std::string_view()
                                             : shapedAddress(std::string_view(s, size_t(e - s)));
        if (!address.empty() && !sink(address))
            return false;
    }
    return true;
}

const char *AddressScanner::leftEndByDecoding(const char *at, const char *rest,
                                              const char *boundary)
{
    // Decode from the last sure boundary through the "@": if the "@" byte is the tail of
    // a two-byte character, it is no "@" at all.
    const char *segment = at;
    while (segment > boundary && !isSyncByte(uchar(segment[-1])))
        --segment;
    const char *s = at;
    if (segment < at) {
        const QStringView text = decodeSpan(segment, at + 1);
        if (text.isEmpty() || text.back() != u'@')
            return nullptr;
        s = growLeft(text.first(text.size() - 1), at, rest);
    }
    // Stopped at the start of a segment, whose left neighbour is a sync byte: when that is
    // ".", "-" or "+" the address goes on through it into the segment before.
    while (s == segment && s > rest && s > boundary && isLocalPartChar(uchar(s[-1]))) {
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
    return s;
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
