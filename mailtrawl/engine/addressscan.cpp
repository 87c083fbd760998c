#include "mailtrawl/engine/addressscan.h"
#include "mailtrawl/engine/topleveldomain.h"

#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <utility>

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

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

// A code unit of the text scanned: a byte of the page, or a UTF-16 unit of decoded text.
template<typename U> constexpr char32_t code(U u)
{
    if constexpr (sizeof(U) == 1)
        return uchar(u);
    else
        return char32_t(u);
}

// A character reference that stands for "@" or a character an address grows over, as every
// browser shows it; ch is 0 for anything else.
struct Reference
{
    char ch = 0;
    qsizetype length = 0;
};

struct NamedReference
{
    std::string_view name; // after the "&", with its ";"
    char ch;
};

// "&hyphen;" and "&dash;" are read as the "-" their writers mean.
constexpr NamedReference namedReferences[] = {
    {"commat;", '@'}, {"period;", '.'}, {"hyphen;", '-'},   {"dash;", '-'},
    {"lowbar;", '_'}, {"plus;", '+'},   {"UnderBar;", '_'},
};
// "&#x" and eight digits and ";": leading zeros beyond that are no text anyone writes.
constexpr qsizetype MaxDigits = 8;
constexpr qsizetype MaxReference = 3 + MaxDigits + 1;

constexpr bool isHexDigit(char32_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

constexpr int hexValue(char32_t c)
{
    return c <= '9' ? int(c - '0') : int((c | 0x20) - 'a' + 10);
}

// The reference that starts with the "&" at p.
template<typename U> Reference referenceAt(const U *p, const U *end)
{
    if (end - p < 4)
        return {};
    if (code(p[1]) == '#') {
        const U *q = p + 2;
        const bool hex = code(*q) == 'x' || code(*q) == 'X';
        q += hex;
        const U *digits = q;
        char32_t value = 0;
        while (q < end && q - digits < MaxDigits &&
               (hex ? isHexDigit(code(*q)) : (code(*q) >= '0' && code(*q) <= '9'))) {
            value = value * (hex ? 16 : 10) + char32_t(hexValue(code(*q)));
            ++q;
        }
        if (q == digits || q == end || code(*q) != ';')
            return {};
        if (value != '@' && !isLocalPartChar(value))
            return {};
        return {char(value), q + 1 - p};
    }
    for (const NamedReference &named : namedReferences) {
        const auto n = qsizetype(named.name.size());
        if (end - p - 1 < n)
            continue;
        bool same = true;
        for (qsizetype i = 0; i < n && same; ++i)
            same = code(p[1 + i]) == char32_t(uchar(named.name[size_t(i)]));
        if (same)
            return {named.ch, n + 1};
    }
    return {};
}

// The reference that ends with the ";" at semi and begins no lower than low.
template<typename U> Reference referenceEndingAt(const U *semi, const U *low)
{
    const U *amp = semi;
    while (amp > low && semi - amp < MaxReference) {
        const char32_t c = code(amp[-1]);
        --amp;
        if (c == '&') {
            const Reference r = referenceAt(amp, semi + 1);
            return r.length == semi + 1 - amp ? r : Reference{};
        }
        if (!isAddressChar(c) && c != '#')
            return {};
    }
    return {};
}

// Where a candidate may grow from: an "@", a "&" that may begin a reference to one, or the
// "%40" of a mailto link.
template<typename U> bool isMark(const U *p, const U *end)
{
    switch (code(*p)) {
    case '@':
        return true;
    case '&':
        return end - p > 1 && (code(p[1]) == '#' || code(p[1]) == 'c');
    case '%':
        return end - p > 2 && code(p[1]) == '4' && code(p[2]) == '0';
    default:
        return false;
    }
}

template<typename U> const U *nextMark(const U *p, const U *end)
{
    for (; p < end; ++p) {
        if (isMark(p, end))
            return p;
    }
    return nullptr;
}

#if defined(__x86_64__) || defined(__i386__)
// Bytes are searched a vector at a time, with the widest the processor has, so that looking for
// references and escapes as well costs about what looking for the "@" alone costs.

// The exact marks among the 32 bytes at p, when p + 34 <= end.
__attribute__((target("avx2"))) inline quint32 marksAvx2(const char *p)
{
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 1));
    const __m256i v2 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 2));
    const __m256i reference =
        _mm256_and_si256(_mm256_cmpeq_epi8(v0, _mm256_set1_epi8('&')),
                         _mm256_or_si256(_mm256_cmpeq_epi8(v1, _mm256_set1_epi8('#')),
                                         _mm256_cmpeq_epi8(v1, _mm256_set1_epi8('c'))));
    const __m256i escape =
        _mm256_and_si256(_mm256_cmpeq_epi8(v0, _mm256_set1_epi8('%')),
                         _mm256_and_si256(_mm256_cmpeq_epi8(v1, _mm256_set1_epi8('4')),
                                          _mm256_cmpeq_epi8(v2, _mm256_set1_epi8('0'))));
    return quint32(_mm256_movemask_epi8(_mm256_or_si256(
        _mm256_cmpeq_epi8(v0, _mm256_set1_epi8('@')), _mm256_or_si256(reference, escape))));
}

// "@", "&" or "%": a block without one has no mark.
__attribute__((target("avx2"))) inline __m256i maybeMarksAvx2(__m256i v)
{
    return _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('@')),
                                           _mm256_cmpeq_epi8(v, _mm256_set1_epi8('&'))),
                           _mm256_cmpeq_epi8(v, _mm256_set1_epi8('%')));
}

__attribute__((target("avx2"))) const char *nextMarkAvx2(const char *p, const char *end)
{
    while (end - p >= 66) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32));
        const __m256i maybe = _mm256_or_si256(maybeMarksAvx2(a), maybeMarksAvx2(b));
        if (!_mm256_testz_si256(maybe, maybe)) {
            if (const quint32 mask = marksAvx2(p))
                return p + __builtin_ctz(mask);
            if (const quint32 mask = marksAvx2(p + 32))
                return p + 32 + __builtin_ctz(mask);
        }
        p += 64;
    }
    for (; p < end; ++p) {
        if (isMark(p, end))
            return p;
    }
    return nullptr;
}

// The marks among the 64 bytes v loaded from p, when p + 66 <= end: "%" and "&" are found in
// one unsigned compare, and told from marks only where one of them is there.
__attribute__((target("avx512bw"))) inline quint64 marksAvx512(const char *p, __m512i v)
{
    const quint64 ats = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('@'));
    const quint64 others =
        _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8('%')), _mm512_set1_epi8(1));
    if (!others)
        return ats;
    const __m512i v1 = _mm512_loadu_si512(p + 1);
    const __m512i v2 = _mm512_loadu_si512(p + 2);
    const quint64 amps = others & _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('&'));
    return ats |
           (amps & (_mm512_cmpeq_epi8_mask(v1, _mm512_set1_epi8('#')) |
                    _mm512_cmpeq_epi8_mask(v1, _mm512_set1_epi8('c')))) |
           (others & ~amps & _mm512_cmpeq_epi8_mask(v1, _mm512_set1_epi8('4')) &
            _mm512_cmpeq_epi8_mask(v2, _mm512_set1_epi8('0')));
}

// With AVX-512's compares into bit masks: 64 bytes a step, on whole cache lines after the first
// step (a load across two lines costs two).
__attribute__((target("avx512bw"))) const char *nextMarkAvx512(const char *p, const char *end)
{
    if (end - p >= 66) {
        if (const quint64 marks = marksAvx512(p, _mm512_loadu_si512(p)))
            return p + __builtin_ctzll(marks);
        p = reinterpret_cast<const char *>((quintptr(p) + 64) & ~quintptr(63));
    }
    while (end - p >= 66) {
        if (const quint64 marks = marksAvx512(p, _mm512_load_si512(p)))
            return p + __builtin_ctzll(marks);
        p += 64;
    }
    for (; p < end; ++p) {
        if (isMark(p, end))
            return p;
    }
    return nullptr;
}

const char *nextMarkSse2(const char *p, const char *end)
{
    const __m128i at = _mm_set1_epi8('@');
    const __m128i amp = _mm_set1_epi8('&');
    const __m128i percent = _mm_set1_epi8('%');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        auto mask = quint32(_mm_movemask_epi8(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, at), _mm_cmpeq_epi8(v, amp)),
                         _mm_cmpeq_epi8(v, percent))));
        while (mask) {
            const char *q = p + __builtin_ctz(mask);
            if (isMark(q, end))
                return q;
            mask &= mask - 1;
        }
        p += 16;
    }
    for (; p < end; ++p) {
        if (isMark(p, end))
            return p;
    }
    return nullptr;
}

using MarkFinder = const char *(*)(const char *, const char *);
MarkFinder chooseMarkFinder()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512bw") ? nextMarkAvx512
           : __builtin_cpu_supports("avx2")   ? nextMarkAvx2
                                              : nextMarkSse2;
}
// Chosen once, when the program loads.
const MarkFinder findMark = chooseMarkFinder();

template<> const char *nextMark(const char *p, const char *end)
{
    return findMark(p, end);
}
#endif

} // namespace

std::vector<MarkSearch> markSearches()
{
    const auto scalar = [](const char *p, const char *end) -> const char * {
        for (; p < end; ++p) {
            if (isMark(p, end))
                return p;
        }
        return nullptr;
    };
    std::vector<MarkSearch> searches{{"scalar", scalar}};
#if defined(__x86_64__) || defined(__i386__)
    searches.push_back({"sse2", nextMarkSse2});
    if (__builtin_cpu_supports("avx2"))
        searches.push_back({"avx2", nextMarkAvx2});
    if (__builtin_cpu_supports("avx512bw"))
        searches.push_back({"avx512", nextMarkAvx512});
#endif
    return searches;
}

namespace {

// What ends a link's text in a page: its quote, the tag's end, a blank.
constexpr bool endsLink(char32_t c)
{
    return c == '"' || c == '\'' || c == '<' || c == '>' || c == ' ' || c == '\t' || c == '\n' ||
           c == '\r' || c == '\f';
}
// A mailto link longer than this is no link to anyone.
constexpr qsizetype MaxLink = 2048;

// The candidates of one text: each grown around an "@" or a reference to one, over address
// characters and the references that stand for them.
template<typename U> class CandidateScan
{
public:
    CandidateScan(const U *data, const U *end, const AddressSink &sink, qsizetype *dropped,
                  bool readMailto)
        : m_data(data), m_end(end), m_sink(sink), m_dropped(dropped), m_readMailto(readMailto)
    {}

    bool run()
    {
        const U *rest = m_data; // the scan never looks left of this
        const U *from = m_data; // where the next mark is looked for
        while (from < m_end) {
            const U *mark = nextMark(from, m_end);
            if (!mark)
                return true;
            const U *atEnd = mark + 1;
            if (code(*mark) == '&') {
                const Reference r = referenceAt(mark, m_end);
                if (r.ch != '@') {
                    from = mark + 1;
                    continue;
                }
                atEnd = mark + r.length;
            } else if (code(*mark) == '%') {
                const U *after = nullptr;
                if (m_readMailto && !readMailtoLink(mark, rest, after))
                    return false;
                if (after) {
                    rest = from = after;
                    continue;
                }
                from = mark + 3;
                continue;
            }

            bool references = atEnd - mark > 1;
            const U *s = mark;
            while (s > rest) {
                const char32_t c = code(s[-1]);
                if (isLocalPartChar(c)) {
                    --s;
                } else if (c == ';') {
                    const Reference r = referenceEndingAt(s - 1, rest);
                    if (!r.ch || !isLocalPartChar(char32_t(r.ch)))
                        break;
                    s -= r.length;
                    references = true;
                } else {
                    break;
                }
            }
            const U *e = atEnd;
            while (e < m_end) {
                const char32_t c = code(*e);
                if (isAddressChar(c)) {
                    ++e;
                } else if (c == '&') {
                    const Reference r = referenceAt(e, m_end);
                    if (!r.ch || !isAddressChar(char32_t(r.ch)))
                        break;
                    e += r.length;
                    references = true;
                } else {
                    break;
                }
            }
            const U *scanned = rest;
            rest = from = e < m_end ? e + 1 : m_end;

            if (s > m_data && code(s[-1]) == '%') {
                // The fragment of an escape: an address only when it is part of a mailto link.
                const U *after = nullptr;
                if (m_readMailto && !readMailtoLink(s, scanned, after))
                    return false;
                if (after) {
                    rest = from = after;
                    continue;
                }
                drop();
                continue;
            }
            const std::string_view address = shapedAddress(candidate(s, e, references));
            if (address.empty())
                drop();
            else if (!m_sink(address))
                return false;
        }
        return true;
    }

private:
    void drop()
    {
        if (m_dropped)
            ++*m_dropped;
    }

    // The candidate's characters, its references read; a view of the page's bytes when there
    // are none.
    std::string_view candidate(const U *s, const U *e, bool references)
    {
        if constexpr (sizeof(U) == 1) {
            if (!references)
                return {s, size_t(e - s)};
        }
        m_candidate.clear();
        for (const U *p = s; p < e;) {
            if (code(*p) == '&') {
                const Reference r = referenceAt(p, e);
                m_candidate.append(r.ch);
                p += r.length;
            } else {
                m_candidate.append(char(code(*p)));
                ++p;
            }
        }
        return {m_candidate.data(), size_t(m_candidate.size())};
    }

    // When q is in a mailto link, scans the link from rest (or its start) to its end, its
    // escapes decoded, and sets after to the link's end; otherwise leaves after null. False
    // when the sink stopped the scan.
    bool readMailtoLink(const U *q, const U *rest, const U *&after)
    {
        if (q >= m_plainFrom && q < m_plainTo)
            return true;
        const U *low = q - std::min<qsizetype>(q - m_data, MaxLink);
        const U *lo = q;
        while (lo > low && !endsLink(code(lo[-1])))
            --lo;
        const U *high = q + std::min<qsizetype>(m_end - q, MaxLink);
        const U *hi = q;
        while (hi < high && !endsLink(code(*hi)))
            ++hi;
        static constexpr char scheme[] = "mailto:";
        constexpr qsizetype schemeLength = sizeof scheme - 1;
        const U *link = nullptr;
        for (const U *p = q - schemeLength; p >= lo && !link; --p) {
            qsizetype i = 0;
            while (i < schemeLength && (code(p[i]) | 0x20) == char32_t(scheme[i]))
                ++i;
            if (i == schemeLength)
                link = p + schemeLength;
        }
        if (!link) {
            m_plainFrom = lo;
            m_plainTo = hi;
            return true;
        }
        // Percent-decoded as UTF-8: every byte of a non-ASCII character ends an address, as
        // the character would.
        QByteArray decoded;
        decoded.reserve(hi - link);
        for (const U *p = std::max(link, rest); p < hi; ++p) {
            const char32_t c = code(*p);
            if (c == '%' && hi - p > 2 && isHexDigit(code(p[1])) && isHexDigit(code(p[2]))) {
                decoded.append(char(hexValue(code(p[1])) * 16 + hexValue(code(p[2]))));
                p += 2;
            } else {
                decoded.append(c < 0x80 ? char(c) : '\x80');
            }
        }
        after = hi;
        CandidateScan<char> inner(decoded.constData(), decoded.constData() + decoded.size(), m_sink,
                                  m_dropped, false);
        return inner.run();
    }

    const U *m_data;
    const U *m_end;
    const AddressSink &m_sink;
    qsizetype *m_dropped;
    bool m_readMailto;
    // The last stretch found to be no mailto link, so that its next escape is not looked at
    // again.
    const U *m_plainFrom = nullptr;
    const U *m_plainTo = nullptr;
    QVarLengthArray<char, 128> m_candidate;
};

} // namespace

// No mail system takes more (RFC 5321): a local part of 64 octets, a domain of 253, a label
// of 63.
static bool withinMailLengths(std::string_view local, std::string_view domain)
{
    if (local.size() > 64 || domain.size() > 253)
        return false;
    for (size_t from = 0; from <= domain.size();) {
        const size_t dot = std::min(domain.find('.', from), domain.size());
        if (dot - from > 63)
            return false;
        from = dot + 1;
    }
    return true;
}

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
    if (!withinMailLengths(c.substr(0, at), c.substr(at + 1)))
        return {};
    // File names ("logo@2x.png") and typos ("x@y.z") end in no top-level domain.
    if (!isTopLevelDomain(c.substr(c.rfind('.') + 1)))
        return {};
    return c;
}

bool scanDecodedText(QStringView text, const AddressSink &sink, qsizetype *dropped)
{
    const char16_t *data = text.utf16();
    return CandidateScan<char16_t>(data, data + text.size(), sink, dropped, true).run();
}

bool AddressScanner::scan(QByteArrayView page, QByteArrayView contentType, const AddressSink &sink,
                          qsizetype *dropped)
{
    return scan(page, pageCharset(page, contentType), sink, dropped);
}

bool AddressScanner::scan(QByteArrayView page, const PageCharset &charset, const AddressSink &sink,
                          qsizetype *dropped)
{
    switch (charset.mode) {
    case ScanMode::Bytes:
        return scanBytes(page, sink, dropped);
    case ScanMode::Windowed: {
        decoder(charset.name, QStringDecoder::Flag::Stateless);
        if (!m_decoder->isValid())
            return scanBytes(page, sink, dropped);
        // Held back until the page is known not to need decoding whole.
        m_found.clear();
        qsizetype droppedHere = 0;
        switch (scanWindowed(page, m_found, droppedHere)) {
        case Windowed::NeedsWholeText:
            decoder(charset.name, QStringDecoder::Flag::Default);
            return scanDecoded(page, sink, dropped);
        case Windowed::Done:
            break;
        }
        if (dropped)
            *dropped += droppedHere;
        for (const std::string_view address : m_found) {
            if (!sink(address))
                return false;
        }
        return true;
    }
    case ScanMode::Decoded:
        decoder(charset.name, QStringDecoder::Flag::Default);
        return scanDecoded(page, sink, dropped);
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

bool AddressScanner::scanBytes(QByteArrayView page, const AddressSink &sink, qsizetype *dropped)
{
    return CandidateScan<char>(page.data(), page.data() + page.size(), sink, dropped, true).run();
}

AddressScanner::Windowed AddressScanner::scanWindowed(QByteArrayView page,
                                                      std::vector<std::string_view> &found,
                                                      qsizetype &dropped)
{
    const DoubleByteSet *set = doubleByteSet(m_decoderName);
    const char *data = page.data();
    const char *const end = data + page.size();
    const char *rest = data;     // the scan never looks left of this
    const char *boundary = data; // a known character boundary at or below the next "@"
    const char *from = data;     // where the next "@" is looked for
    while (from < end) {
        const char *at = nextMark(from, end);
        if (!at)
            return Windowed::Done;
        // "&", "%" and ";" are below every trail byte: characters of their own. A reference
        // to "@" or a mailto link's escape is read on the decoded text.
        if (*at == '&') {
            if (referenceAt(at, end).ch == '@')
                return Windowed::NeedsWholeText;
            from = at + 1;
            continue;
        }
        if (*at == '%')
            return Windowed::NeedsWholeText;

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
        if (afterPercent(s, data) || (e < end && *e == '&' && referenceAt(e, end).ch) ||
            (s > rest && s[-1] == ';' && referenceEndingAt(s - 1, rest).ch))
            return Windowed::NeedsWholeText;
        boundary = e;
        rest = from = e + 1;
        const std::string_view address = shapedAddress(std::string_view(s, size_t(e - s)));
        if (address.empty())
            ++dropped;
        else
            found.push_back(address);
    }
    return Windowed::Done;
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

bool AddressScanner::scanDecoded(QByteArrayView page, const AddressSink &sink, qsizetype *dropped)
{
    // No decoder: the replacement encoding, which browsers show as one U+FFFD, no address.
    if (!m_decoder->isValid())
        return true;
    m_decoder->resetState();
    const QString text = m_decoder->decode(page);
    return scanDecodedText(text, sink, dropped);
}

} // namespace trawl
