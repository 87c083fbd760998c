#include "mailtrawl/engine/pagecharset.h"

#include "mailtrawl/engine/asciitext.h"
#include "mailtrawl/engine/bytepairs.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

namespace trawl {

namespace {

// Only this much of a page is searched for a declaration: it belongs in the head. Browsers
// look at the first 1024 bytes only; looking further reads a page whose <meta> comes late in
// its set, as this program always has.
constexpr qsizetype HeadLimit = 64 * 1024;

// The encodings browsers read pages in, in the order the Encoding Standard lists them.
enum class E : quint8 {
    Utf8,
    Ibm866,
    Iso8859_2,
    Iso8859_3,
    Iso8859_4,
    Iso8859_5,
    Iso8859_6,
    Iso8859_7,
    Iso8859_8,
    Iso8859_8I,
    Iso8859_10,
    Iso8859_13,
    Iso8859_14,
    Iso8859_15,
    Iso8859_16,
    Koi8R,
    Koi8U,
    Macintosh,
    Windows874,
    Windows1250,
    Windows1251,
    Windows1252,
    Windows1253,
    Windows1254,
    Windows1255,
    Windows1256,
    Windows1257,
    Windows1258,
    XMacCyrillic,
    Gbk,
    Gb18030,
    Big5,
    EucJp,
    Iso2022Jp,
    ShiftJis,
    EucKr,
    Replacement,
    Utf16Be,
    Utf16Le,
    XUserDefined,
};
constexpr int EncodingCount = int(E::XUserDefined) + 1;

struct Encoding
{
    const char *standardName;
    const char *decoder; // the QStringDecoder name that reads it
    ScanMode mode;
};

// GBK is read with the GB18030 decoder, its superset, as browsers read it, and EUC-KR with
// windows-949, the superset they read. The address scans read nothing but ASCII from a
// single-byte set, so where Qt has no decoder for one (ISO-8859-16, x-user-defined) the
// nearest that has ASCII below 0x80 stands in.
constexpr Encoding encodings[EncodingCount] = {
    {"UTF-8", "UTF-8", ScanMode::Bytes},
    {"IBM866", "IBM866", ScanMode::Bytes},
    {"ISO-8859-2", "ISO-8859-2", ScanMode::Bytes},
    {"ISO-8859-3", "ISO-8859-3", ScanMode::Bytes},
    {"ISO-8859-4", "ISO-8859-4", ScanMode::Bytes},
    {"ISO-8859-5", "ISO-8859-5", ScanMode::Bytes},
    {"ISO-8859-6", "ISO-8859-6", ScanMode::Bytes},
    {"ISO-8859-7", "ISO-8859-7", ScanMode::Bytes},
    {"ISO-8859-8", "ISO-8859-8", ScanMode::Bytes},
    {"ISO-8859-8-I", "ISO-8859-8-I", ScanMode::Bytes},
    {"ISO-8859-10", "ISO-8859-10", ScanMode::Bytes},
    {"ISO-8859-13", "ISO-8859-13", ScanMode::Bytes},
    {"ISO-8859-14", "ISO-8859-14", ScanMode::Bytes},
    {"ISO-8859-15", "ISO-8859-15", ScanMode::Bytes},
    {"ISO-8859-16", "ISO-8859-2", ScanMode::Bytes}, // its Romanian letters lie alike
    {"KOI8-R", "KOI8-R", ScanMode::Bytes},
    {"KOI8-U", "KOI8-U", ScanMode::Bytes},
    {"macintosh", "macintosh", ScanMode::Bytes},
    {"windows-874", "windows-874", ScanMode::Bytes},
    {"windows-1250", "windows-1250", ScanMode::Bytes},
    {"windows-1251", "windows-1251", ScanMode::Bytes},
    {"windows-1252", "windows-1252", ScanMode::Bytes},
    {"windows-1253", "windows-1253", ScanMode::Bytes},
    {"windows-1254", "windows-1254", ScanMode::Bytes},
    {"windows-1255", "windows-1255", ScanMode::Bytes},
    {"windows-1256", "windows-1256", ScanMode::Bytes},
    {"windows-1257", "windows-1257", ScanMode::Bytes},
    {"windows-1258", "windows-1258", ScanMode::Bytes},
    {"x-mac-cyrillic", "x-mac-cyrillic", ScanMode::Bytes},
    {"GBK", "GB18030", ScanMode::Windowed},
    {"gb18030", "GB18030", ScanMode::Windowed},
    {"Big5", "Big5", ScanMode::Windowed},
    {"EUC-JP", "EUC-JP", ScanMode::Windowed},
    {"ISO-2022-JP", "ISO-2022-JP", ScanMode::Decoded},
    {"Shift_JIS", "Shift_JIS", ScanMode::Windowed},
    {"EUC-KR", "windows-949", ScanMode::Windowed},
    {"replacement", "replacement", ScanMode::Decoded},
    {"UTF-16BE", "UTF-16BE", ScanMode::Decoded},
    {"UTF-16LE", "UTF-16LE", ScanMode::Decoded},
    {"x-user-defined", "windows-1252", ScanMode::Bytes},
};

struct Label
{
    std::string_view label;
    E encoding;
};

// Every label of the Encoding Standard (tests/engine/data/encodings.json), sorted.
constexpr Label labels[] = {
    {"866", E::Ibm866},
    {"ansi_x3.4-1968", E::Windows1252},
    {"arabic", E::Iso8859_6},
    {"ascii", E::Windows1252},
    {"asmo-708", E::Iso8859_6},
    {"big5", E::Big5},
    {"big5-hkscs", E::Big5},
    {"chinese", E::Gbk},
    {"cn-big5", E::Big5},
    {"cp1250", E::Windows1250},
    {"cp1251", E::Windows1251},
    {"cp1252", E::Windows1252},
    {"cp1253", E::Windows1253},
    {"cp1254", E::Windows1254},
    {"cp1255", E::Windows1255},
    {"cp1256", E::Windows1256},
    {"cp1257", E::Windows1257},
    {"cp1258", E::Windows1258},
    {"cp819", E::Windows1252},
    {"cp866", E::Ibm866},
    {"csbig5", E::Big5},
    {"cseuckr", E::EucKr},
    {"cseucpkdfmtjapanese", E::EucJp},
    {"csgb2312", E::Gbk},
    {"csibm866", E::Ibm866},
    {"csiso2022jp", E::Iso2022Jp},
    {"csiso2022kr", E::Replacement},
    {"csiso58gb231280", E::Gbk},
    {"csiso88596e", E::Iso8859_6},
    {"csiso88596i", E::Iso8859_6},
    {"csiso88598e", E::Iso8859_8},
    {"csiso88598i", E::Iso8859_8I},
    {"csisolatin1", E::Windows1252},
    {"csisolatin2", E::Iso8859_2},
    {"csisolatin3", E::Iso8859_3},
    {"csisolatin4", E::Iso8859_4},
    {"csisolatin5", E::Windows1254},
    {"csisolatin6", E::Iso8859_10},
    {"csisolatin9", E::Iso8859_15},
    {"csisolatinarabic", E::Iso8859_6},
    {"csisolatincyrillic", E::Iso8859_5},
    {"csisolatingreek", E::Iso8859_7},
    {"csisolatinhebrew", E::Iso8859_8},
    {"cskoi8r", E::Koi8R},
    {"csksc56011987", E::EucKr},
    {"csmacintosh", E::Macintosh},
    {"csshiftjis", E::ShiftJis},
    {"csunicode", E::Utf16Le},
    {"cyrillic", E::Iso8859_5},
    {"dos-874", E::Windows874},
    {"ecma-114", E::Iso8859_6},
    {"ecma-118", E::Iso8859_7},
    {"elot_928", E::Iso8859_7},
    {"euc-jp", E::EucJp},
    {"euc-kr", E::EucKr},
    {"gb18030", E::Gb18030},
    {"gb2312", E::Gbk},
    {"gb_2312", E::Gbk},
    {"gb_2312-80", E::Gbk},
    {"gbk", E::Gbk},
    {"greek", E::Iso8859_7},
    {"greek8", E::Iso8859_7},
    {"hebrew", E::Iso8859_8},
    {"hz-gb-2312", E::Replacement},
    {"ibm819", E::Windows1252},
    {"ibm866", E::Ibm866},
    {"iso-10646-ucs-2", E::Utf16Le},
    {"iso-2022-cn", E::Replacement},
    {"iso-2022-cn-ext", E::Replacement},
    {"iso-2022-jp", E::Iso2022Jp},
    {"iso-2022-kr", E::Replacement},
    {"iso-8859-1", E::Windows1252},
    {"iso-8859-10", E::Iso8859_10},
    {"iso-8859-11", E::Windows874},
    {"iso-8859-13", E::Iso8859_13},
    {"iso-8859-14", E::Iso8859_14},
    {"iso-8859-15", E::Iso8859_15},
    {"iso-8859-16", E::Iso8859_16},
    {"iso-8859-2", E::Iso8859_2},
    {"iso-8859-3", E::Iso8859_3},
    {"iso-8859-4", E::Iso8859_4},
    {"iso-8859-5", E::Iso8859_5},
    {"iso-8859-6", E::Iso8859_6},
    {"iso-8859-6-e", E::Iso8859_6},
    {"iso-8859-6-i", E::Iso8859_6},
    {"iso-8859-7", E::Iso8859_7},
    {"iso-8859-8", E::Iso8859_8},
    {"iso-8859-8-e", E::Iso8859_8},
    {"iso-8859-8-i", E::Iso8859_8I},
    {"iso-8859-9", E::Windows1254},
    {"iso-ir-100", E::Windows1252},
    {"iso-ir-101", E::Iso8859_2},
    {"iso-ir-109", E::Iso8859_3},
    {"iso-ir-110", E::Iso8859_4},
    {"iso-ir-126", E::Iso8859_7},
    {"iso-ir-127", E::Iso8859_6},
    {"iso-ir-138", E::Iso8859_8},
    {"iso-ir-144", E::Iso8859_5},
    {"iso-ir-148", E::Windows1254},
    {"iso-ir-149", E::EucKr},
    {"iso-ir-157", E::Iso8859_10},
    {"iso-ir-58", E::Gbk},
    {"iso8859-1", E::Windows1252},
    {"iso8859-10", E::Iso8859_10},
    {"iso8859-11", E::Windows874},
    {"iso8859-13", E::Iso8859_13},
    {"iso8859-14", E::Iso8859_14},
    {"iso8859-15", E::Iso8859_15},
    {"iso8859-2", E::Iso8859_2},
    {"iso8859-3", E::Iso8859_3},
    {"iso8859-4", E::Iso8859_4},
    {"iso8859-5", E::Iso8859_5},
    {"iso8859-6", E::Iso8859_6},
    {"iso8859-7", E::Iso8859_7},
    {"iso8859-8", E::Iso8859_8},
    {"iso8859-9", E::Windows1254},
    {"iso88591", E::Windows1252},
    {"iso885910", E::Iso8859_10},
    {"iso885911", E::Windows874},
    {"iso885913", E::Iso8859_13},
    {"iso885914", E::Iso8859_14},
    {"iso885915", E::Iso8859_15},
    {"iso88592", E::Iso8859_2},
    {"iso88593", E::Iso8859_3},
    {"iso88594", E::Iso8859_4},
    {"iso88595", E::Iso8859_5},
    {"iso88596", E::Iso8859_6},
    {"iso88597", E::Iso8859_7},
    {"iso88598", E::Iso8859_8},
    {"iso88599", E::Windows1254},
    {"iso_8859-1", E::Windows1252},
    {"iso_8859-15", E::Iso8859_15},
    {"iso_8859-1:1987", E::Windows1252},
    {"iso_8859-2", E::Iso8859_2},
    {"iso_8859-2:1987", E::Iso8859_2},
    {"iso_8859-3", E::Iso8859_3},
    {"iso_8859-3:1988", E::Iso8859_3},
    {"iso_8859-4", E::Iso8859_4},
    {"iso_8859-4:1988", E::Iso8859_4},
    {"iso_8859-5", E::Iso8859_5},
    {"iso_8859-5:1988", E::Iso8859_5},
    {"iso_8859-6", E::Iso8859_6},
    {"iso_8859-6:1987", E::Iso8859_6},
    {"iso_8859-7", E::Iso8859_7},
    {"iso_8859-7:1987", E::Iso8859_7},
    {"iso_8859-8", E::Iso8859_8},
    {"iso_8859-8:1988", E::Iso8859_8},
    {"iso_8859-9", E::Windows1254},
    {"iso_8859-9:1989", E::Windows1254},
    {"koi", E::Koi8R},
    {"koi8", E::Koi8R},
    {"koi8-r", E::Koi8R},
    {"koi8-ru", E::Koi8U},
    {"koi8-u", E::Koi8U},
    {"koi8_r", E::Koi8R},
    {"korean", E::EucKr},
    {"ks_c_5601-1987", E::EucKr},
    {"ks_c_5601-1989", E::EucKr},
    {"ksc5601", E::EucKr},
    {"ksc_5601", E::EucKr},
    {"l1", E::Windows1252},
    {"l2", E::Iso8859_2},
    {"l3", E::Iso8859_3},
    {"l4", E::Iso8859_4},
    {"l5", E::Windows1254},
    {"l6", E::Iso8859_10},
    {"l9", E::Iso8859_15},
    {"latin1", E::Windows1252},
    {"latin2", E::Iso8859_2},
    {"latin3", E::Iso8859_3},
    {"latin4", E::Iso8859_4},
    {"latin5", E::Windows1254},
    {"latin6", E::Iso8859_10},
    {"logical", E::Iso8859_8I},
    {"mac", E::Macintosh},
    {"macintosh", E::Macintosh},
    {"ms932", E::ShiftJis},
    {"ms_kanji", E::ShiftJis},
    {"replacement", E::Replacement},
    {"shift-jis", E::ShiftJis},
    {"shift_jis", E::ShiftJis},
    {"sjis", E::ShiftJis},
    {"sun_eu_greek", E::Iso8859_7},
    {"tis-620", E::Windows874},
    {"ucs-2", E::Utf16Le},
    {"unicode", E::Utf16Le},
    {"unicode-1-1-utf-8", E::Utf8},
    {"unicode11utf8", E::Utf8},
    {"unicode20utf8", E::Utf8},
    {"unicodefeff", E::Utf16Le},
    {"unicodefffe", E::Utf16Be},
    {"us-ascii", E::Windows1252},
    {"utf-16", E::Utf16Le},
    {"utf-16be", E::Utf16Be},
    {"utf-16le", E::Utf16Le},
    {"utf-8", E::Utf8},
    {"utf8", E::Utf8},
    {"visual", E::Iso8859_8},
    {"windows-1250", E::Windows1250},
    {"windows-1251", E::Windows1251},
    {"windows-1252", E::Windows1252},
    {"windows-1253", E::Windows1253},
    {"windows-1254", E::Windows1254},
    {"windows-1255", E::Windows1255},
    {"windows-1256", E::Windows1256},
    {"windows-1257", E::Windows1257},
    {"windows-1258", E::Windows1258},
    {"windows-31j", E::ShiftJis},
    {"windows-874", E::Windows874},
    {"windows-949", E::EucKr},
    {"x-cp1250", E::Windows1250},
    {"x-cp1251", E::Windows1251},
    {"x-cp1252", E::Windows1252},
    {"x-cp1253", E::Windows1253},
    {"x-cp1254", E::Windows1254},
    {"x-cp1255", E::Windows1255},
    {"x-cp1256", E::Windows1256},
    {"x-cp1257", E::Windows1257},
    {"x-cp1258", E::Windows1258},
    {"x-euc-jp", E::EucJp},
    {"x-gbk", E::Gbk},
    {"x-mac-cyrillic", E::XMacCyrillic},
    {"x-mac-roman", E::Macintosh},
    {"x-mac-ukrainian", E::XMacCyrillic},
    {"x-sjis", E::ShiftJis},
    {"x-unicode20utf8", E::Utf8},
    {"x-user-defined", E::XUserDefined},
    {"x-x-big5", E::Big5},
};
static_assert(std::is_sorted(std::begin(labels), std::end(labels),
                             [](const Label &a, const Label &b) { return a.label < b.label; }));

constexpr std::size_t LongestLabel =
    std::max_element(std::begin(labels), std::end(labels), [](const Label &a, const Label &b) {
        return a.label.size() < b.label.size();
    })->label.size();

// What a byte is to the walk over tags, looked up rather than compared five ways a byte.
enum ByteClass : quint8 {
    Blank = 1,        // whitespace as HTML and the Encoding Standard count it
    EndsName = 2,     // an attribute's name: a blank, "/", ">" or "="
    EndsValue = 4,    // a tag's name or an unquoted value: a blank or ">"
    EndsPlainTag = 8, // ">", or a quote that may open a value holding one
};

constexpr std::array<quint8, 256> byteClasses = [] {
    std::array<quint8, 256> classes{};
    for (const char c : {' ', '\t', '\n', '\f', '\r'})
        classes[uchar(c)] = Blank | EndsName | EndsValue;
    classes['/'] = EndsName;
    classes['='] = EndsName;
    classes['>'] = EndsName | EndsValue | EndsPlainTag;
    classes['"'] = EndsPlainTag;
    classes['\''] = EndsPlainTag;
    return classes;
}();

constexpr bool is(char c, ByteClass what)
{
    return (byteClasses[uchar(c)] & what) != 0;
}

constexpr bool isSpace(char c)
{
    return is(c, Blank);
}

constexpr bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool equalsLower(QByteArrayView text, std::string_view lower)
{
    return size_t(text.size()) == lower.size() &&
           equalsLowerAscii(text.data(), lower.data(), lower.size());
}

std::optional<E> lookUp(QByteArrayView label)
{
    const char *begin = label.data();
    const char *end = begin + label.size();
    while (begin < end && isSpace(*begin))
        ++begin;
    while (end > begin && isSpace(end[-1]))
        --end;
    const auto size = size_t(end - begin);
    if (size == 0 || size > LongestLabel)
        return {};
    char lower[LongestLabel];
    std::transform(begin, end, lower, lowerAscii);
    const std::string_view key(lower, size);
    const auto *found =
        std::lower_bound(std::begin(labels), std::end(labels), key,
                         [](const Label &l, std::string_view k) { return l.label < k; });
    if (found == std::end(labels) || found->label != key)
        return {};
    return found->encoding;
}

const PageCharset &charsetOf(E encoding)
{
    // Made once, over the static names: handing one out copies no text.
    static const std::array<PageCharset, EncodingCount> charsets = [] {
        std::array<PageCharset, EncodingCount> all;
        for (int i = 0; i < EncodingCount; ++i) {
            const Encoding &e = encodings[i];
            all[size_t(i)] = {
                QByteArray::fromRawData(e.decoder, qsizetype(std::strlen(e.decoder))), e.mode,
                QByteArray::fromRawData(e.standardName, qsizetype(std::strlen(e.standardName)))};
        }
        return all;
    }();
    return charsets[size_t(encoding)];
}

const PageCharset &defaultCharset()
{
    return charsetOf(E::Gb18030);
}

std::optional<E> fromByteOrderMark(QByteArrayView page)
{
    if (page.startsWith("\xEF\xBB\xBF"))
        return E::Utf8;
    if (page.startsWith("\xFE\xFF"))
        return E::Utf16Be;
    if (page.startsWith("\xFF\xFE"))
        return E::Utf16Le;
    return {};
}

// The charset parameter of a Content-Type value, read as browsers read MIME parameters: the
// first one named charset decides, its value plain or a quoted string.
std::optional<E> fromContentType(QByteArrayView contentType)
{
    if (contentType.isEmpty())
        return {};
    const char *p = contentType.data();
    const char *const end = p + contentType.size();
    p = static_cast<const char *>(std::memchr(p, ';', size_t(end - p)));
    while (p && p < end) {
        ++p; // past the ";"
        while (p < end && isSpace(*p))
            ++p;
        const char *name = p;
        while (p < end && *p != ';' && *p != '=')
            ++p;
        const char *nameEnd = p;
        while (nameEnd > name && isSpace(nameEnd[-1]))
            --nameEnd;
        if (p == end || *p == ';')
            continue;
        ++p; // past the "="
        while (p < end && isSpace(*p))
            ++p;
        const bool isCharset = equalsLower(QByteArrayView(name, nameEnd), "charset");
        if (p < end && *p == '"') {
            // A quoted string, "\" taking the byte after it as it stands.
            char value[LongestLabel + 1];
            std::size_t size = 0;
            for (++p; p < end && *p != '"'; ++p) {
                if (*p == '\\' && p + 1 < end)
                    ++p;
                if (size < sizeof value)
                    value[size] = *p;
                ++size;
            }
            if (isCharset)
                return size <= LongestLabel ? lookUp(QByteArrayView(value, qsizetype(size)))
                                            : std::nullopt;
            p = static_cast<const char *>(std::memchr(p, ';', size_t(end - p)));
            continue;
        }
        const char *value = p;
        while (p < end && *p != ';')
            ++p;
        if (isCharset)
            return lookUp(QByteArrayView(value, p));
    }
    return {};
}

// The charset named in a <meta> content attribute ("text/html; charset=gbk").
std::optional<E> fromMetaContent(QByteArrayView content)
{
    const char *p = content.data();
    const char *const end = p + content.size();
    while (true) {
        while (end - p >= 7 && !equalsLowerAscii(p, "charset", 7))
            ++p;
        if (end - p < 7)
            return {};
        p += 7;
        while (p < end && isSpace(*p))
            ++p;
        if (p == end || *p != '=')
            continue; // "charset" without "=": look for the next one from here
        ++p;
        while (p < end && isSpace(*p))
            ++p;
        if (p == end)
            return {};
        if (*p == '"' || *p == '\'') {
            const auto *close =
                static_cast<const char *>(std::memchr(p + 1, *p, size_t(end - p - 1)));
            if (!close)
                return {};
            return lookUp(QByteArrayView(p + 1, close));
        }
        const char *value = p;
        while (p < end && !isSpace(*p) && *p != ';')
            ++p;
        return lookUp(QByteArrayView(value, p));
    }
}

// Walks a tag's attributes the way browsers do when they look for a declaration before
// decoding: so a quoted value may hold ">" and a charset on a <script> counts for nothing.
class AttributeWalk
{
public:
    enum Step { Attribute, TagEnd, PageEnd };

    AttributeWalk(const char *&p, const char *end) : m_p(p), m_end(end) {}

    QByteArrayView name;
    QByteArrayView value;

    // The next attribute into name and value; TagEnd with the walk on the ">" when the tag
    // has no more; PageEnd when the bytes end first.
    Step next()
    {
        while (m_p < m_end && (isSpace(*m_p) || *m_p == '/'))
            ++m_p;
        if (m_p == m_end)
            return PageEnd;
        if (*m_p == '>')
            return TagEnd;
        const char *start = m_p;
        value = {};
        // A name takes any byte but these; an "=" that starts one is part of it.
        if (*m_p == '=')
            ++m_p;
        while (m_p < m_end && !is(*m_p, EndsName))
            ++m_p;
        if (m_p == m_end)
            return PageEnd;
        name = QByteArrayView(start, m_p);
        while (m_p < m_end && isSpace(*m_p))
            ++m_p;
        if (m_p == m_end)
            return PageEnd;
        if (*m_p != '=')
            return Attribute; // no value; the walk stays on what follows
        ++m_p;
        while (m_p < m_end && isSpace(*m_p))
            ++m_p;
        if (m_p == m_end)
            return PageEnd;
        const char c = *m_p;
        if (c == '"' || c == '\'') {
            const auto *close =
                static_cast<const char *>(std::memchr(m_p + 1, c, size_t(m_end - m_p - 1)));
            if (!close)
                return PageEnd;
            value = QByteArrayView(m_p + 1, close);
            m_p = close + 1;
            return Attribute;
        }
        if (c == '>')
            return Attribute;
        start = m_p;
        while (m_p < m_end && !is(*m_p, EndsValue))
            ++m_p;
        if (m_p == m_end)
            return PageEnd;
        value = QByteArrayView(start, m_p);
        return Attribute;
    }

private:
    const char *&m_p;
    const char *const m_end;
};

// What a <meta> tag declares, p just past "<meta" and the blank or "/" after it; p ends on
// the tag's ">". Nothing when the tag declares no set browsers know, or the bytes end first.
std::optional<E> fromMetaTag(const char *&p, const char *end, bool &pageEnded)
{
    AttributeWalk walk(p, end);
    bool seenHttpEquiv = false;
    bool seenContent = false;
    bool seenCharset = false;
    bool gotPragma = false;
    enum { Unset, Needed, NotNeeded } needPragma = Unset;
    enum { Null, Unknown, Known } charsetState = Null;
    E charset = E::Utf8;
    while (true) {
        const AttributeWalk::Step step = walk.next();
        if (step == AttributeWalk::PageEnd) {
            pageEnded = true;
            return {};
        }
        if (step == AttributeWalk::TagEnd)
            break;
        // Only the first of each name counts.
        if (equalsLower(walk.name, "http-equiv")) {
            if (std::exchange(seenHttpEquiv, true))
                continue;
            gotPragma = equalsLower(walk.value, "content-type");
        } else if (equalsLower(walk.name, "content")) {
            if (std::exchange(seenContent, true) || charsetState != Null)
                continue;
            if (const std::optional<E> e = fromMetaContent(walk.value)) {
                charset = *e;
                charsetState = Known;
                needPragma = Needed;
            }
        } else if (equalsLower(walk.name, "charset")) {
            if (std::exchange(seenCharset, true))
                continue;
            const std::optional<E> e = lookUp(walk.value);
            charsetState = e ? Known : Unknown;
            if (e)
                charset = *e;
            needPragma = NotNeeded;
        }
    }
    if (needPragma == Unset || (needPragma == Needed && !gotPragma) || charsetState != Known)
        return {};
    // A page that says it is UTF-16 in ASCII bytes is not.
    if (charset == E::Utf16Be || charset == E::Utf16Le)
        return E::Utf8;
    if (charset == E::XUserDefined)
        return E::Windows1252;
    return charset;
}

// Where "<meta" and a blank or "/" start, at or after from; -1 for nowhere.
qsizetype findMetaTag(QByteArrayView head, qsizetype from)
{
    const char *data = head.data();
    const qsizetype n = head.size();
    return findBytePair(data, from, n, {{'<', 'm', 0, 0x20}}, [data, n](qsizetype at) {
        return n - at >= 6 && data[at] == '<' && equalsLowerAscii(data + at + 1, "meta", 4) &&
               (isSpace(data[at + 5]) || data[at + 5] == '/');
    });
}

// The set the page's first <meta> that names one declares, found as browsers find it before
// they decode anything: in one pass over the tags, past comments and over attribute values.
// Past the last <meta> there is nothing left to find, and most pages that declare nothing
// have theirs in the head: a vector search for the next one ends the walk there.
std::optional<E> fromMeta(QByteArrayView head)
{
    if (head.isEmpty())
        return {};
    const char *const start = head.data();
    const char *p = start;
    const char *const end = p + head.size();
    const char *nextMeta = nullptr;
    while (true) {
        if (p > nextMeta) {
            const qsizetype at = findMetaTag(head, p - start);
            if (at < 0)
                return {};
            nextMeta = start + at;
        }
        p = static_cast<const char *>(std::memchr(p, '<', size_t(end - p)));
        if (!p)
            return {};
        const qsizetype left = end - p;
        if (left >= 4 && p[1] == '!' && p[2] == '-' && p[3] == '-') {
            // To the ">" of the first "-->"; "<!-->" ends there too.
            const char *close = p + 4;
            while (true) {
                close = static_cast<const char *>(std::memchr(close, '>', size_t(end - close)));
                if (!close)
                    return {};
                if (close[-1] == '-' && close[-2] == '-')
                    break;
                ++close;
            }
            p = close + 1;
        } else if (left >= 6 && equalsLowerAscii(p + 1, "meta", 4) &&
                   (isSpace(p[5]) || p[5] == '/')) {
            p += 6;
            bool pageEnded = false;
            if (const std::optional<E> e = fromMetaTag(p, end, pageEnded))
                return e;
            if (pageEnded)
                return {};
            ++p; // past the ">"
        } else if (left >= 2 &&
                   (isAsciiLetter(p[1]) || (left >= 3 && p[1] == '/' && isAsciiLetter(p[2])))) {
            // Any other tag. Without a quote before its first ">" it ends there; else its
            // name, then its attributes, whose quoted values may hold "<" and ">".
            ++p;
            const char *plain = p;
            while (plain < end && !is(*plain, EndsPlainTag))
                ++plain;
            if (plain == end)
                return {};
            if (*plain == '>') {
                p = plain + 1;
                continue;
            }
            while (p < end && !is(*p, EndsValue))
                ++p;
            AttributeWalk walk(p, end);
            AttributeWalk::Step step;
            while ((step = walk.next()) == AttributeWalk::Attribute) {
            }
            if (step == AttributeWalk::PageEnd)
                return {};
            ++p; // past the ">"
        } else if (left >= 2 && (p[1] == '!' || p[1] == '/' || p[1] == '?')) {
            p = static_cast<const char *>(std::memchr(p + 1, '>', size_t(left - 1)));
            if (!p)
                return {};
            ++p;
        } else {
            ++p;
        }
    }
}

bool isUtf8At(const char *data, qsizetype dash)
{
    return dash >= 3 && equalsLowerAscii(data + dash - 3, "utf", 3);
}

// Reads the value after "charset=" (blanks and quotes around it allowed).
QByteArray charsetValue(const char *p, const char *end)
{
    while (p < end && (*p == ' ' || *p == '"' || *p == '\''))
        ++p;
    const char *start = p;
    while (p < end) {
        const char c = *p;
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == ':';
        if (!ok)
            break;
        ++p;
    }
    return QByteArray(start, p - start).toLower();
}

QByteArray findCharsetParameter(QByteArrayView text)
{
    const char *data = text.data();
    const char *end = data + text.size();
    const char *p = data;
    while (p < end) {
        const auto *eq = static_cast<const char *>(std::memchr(p, '=', size_t(end - p)));
        if (!eq)
            break;
        const char *name = eq;
        while (name > data && name[-1] == ' ')
            --name;
        if (name - data >= 7 && equalsLowerAscii(name - 7, "charset", 7)) {
            QByteArray value = charsetValue(eq + 1, end);
            if (!value.isEmpty())
                return value;
        }
        p = eq + 1;
    }
    return {};
}

} // namespace

bool mentionsUtf8(QByteArrayView page)
{
    const char *data = page.data();
    // "-8" can only complete "utf-8" from the fourth byte on.
    return findBytePair(data, 3, page.size(), {{'-', '8'}}, [data](qsizetype at) {
               return data[at] == '-' && data[at + 1] == '8' && isUtf8At(data, at);
           }) >= 0;
}

QByteArray declaredCharset(QByteArrayView page, QByteArrayView contentType)
{
    QByteArray fromHeader = findCharsetParameter(contentType);
    if (!fromHeader.isEmpty())
        return fromHeader;
    return findCharsetParameter(page.first(std::min(page.size(), HeadLimit)));
}

QByteArrayView encodingForLabel(QByteArrayView label)
{
    const std::optional<E> e = lookUp(label);
    return e ? QByteArrayView(encodings[int(*e)].standardName) : QByteArrayView();
}

PageCharset charsetForName(QByteArrayView declared)
{
    const std::optional<E> e = lookUp(declared);
    return e ? charsetOf(*e) : defaultCharset();
}

std::optional<PageCharset> declaredPageCharset(QByteArrayView page, QByteArrayView contentType)
{
    std::optional<E> e = fromByteOrderMark(page);
    if (!e)
        e = fromContentType(contentType);
    if (!e)
        e = fromMeta(page.first(std::min(page.size(), HeadLimit)));
    if (!e)
        return std::nullopt;
    return charsetOf(*e);
}

PageCharset undeclaredPageCharset(bool mentionsUtf8)
{
    return mentionsUtf8 ? charsetOf(E::Utf8) : defaultCharset();
}

PageCharset pageCharset(QByteArrayView page, QByteArrayView contentType)
{
    if (std::optional<PageCharset> declared = declaredPageCharset(page, contentType))
        return *std::move(declared);
    return undeclaredPageCharset(mentionsUtf8(page));
}

} // namespace trawl
