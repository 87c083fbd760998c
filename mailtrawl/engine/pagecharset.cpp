#include "mailtrawl/engine/pagecharset.h"

#include "mailtrawl/engine/asciitext.h"
#include "mailtrawl/engine/bytepairs.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>

namespace trawl {

namespace {

// Only this much of a page is searched for a declaration: it belongs in the head.
constexpr qsizetype HeadLimit = 64 * 1024;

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

bool inList(QByteArrayView name, std::initializer_list<const char *> names)
{
    return std::any_of(names.begin(), names.end(),
                       [&](const char *n) { return name == QByteArrayView(n); });
}

// The byte scans take an ASCII byte for the character it stands for in ASCII, in the
// characters that make or end an address. A set that reads them otherwise has to be decoded.
bool readsAddressBytesAsAscii(QStringDecoder &decoder)
{
    static constexpr char characters[] = " \t\n\r\"'<>%+-._@0123456789"
                                         "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    const QString text = decoder.decode(QByteArrayView(characters));
    return !decoder.hasError() && text == QLatin1StringView(characters);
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

PageCharset charsetForName(QByteArrayView declared)
{
    const QByteArray name = declared.toByteArray().toLower();
    if (name.isEmpty())
        return {"GB18030", ScanMode::Windowed};
    if (inList(name, {"utf-8", "utf8", "unicode-1-1-utf-8", "x-unicode20utf8"}))
        return {"UTF-8", ScanMode::Bytes};
    // Browsers read every GB name with the GB18030 decoder, its superset.
    if (inList(name, {"gb2312", "gbk", "gb18030", "x-gbk", "cp936", "windows-936", "csgb2312",
                      "chinese", "gb_2312", "gb_2312-80", "iso-ir-58", "euc-cn", "x-euc-cn"}))
        return {"GB18030", ScanMode::Windowed};
    if (inList(name, {"big5", "big5-hkscs", "cn-big5", "csbig5", "x-x-big5", "cp950", "big5hkscs"}))
        return {"Big5", ScanMode::Windowed};
    if (inList(name, {"shift_jis", "shift-jis", "sjis", "x-sjis", "ms_kanji", "csshiftjis",
                      "windows-31j", "cp932", "ms932"}))
        return {"Shift_JIS", ScanMode::Windowed};
    if (inList(name, {"euc-kr", "ks_c_5601-1987", "ks_c_5601-1989", "ksc5601", "ksc_5601",
                      "windows-949", "cp949", "csksc56011987", "iso-ir-149", "korean", "uhc"}))
        return {"windows-949", ScanMode::Windowed};
    QStringDecoder probe(name.constData(), QStringDecoder::Flag::Stateless);
    if (!probe.isValid())
        return {"GB18030", ScanMode::Windowed};
    // Stateful or not ASCII-transparent: an ASCII-looking byte may be anything.
    if (name.startsWith("utf-16") || name.startsWith("utf-32") || name.startsWith("ucs") ||
        name.contains("2022") || name.startsWith("hz") || name == "utf-7" || name == "csunicode")
        return {name, ScanMode::Decoded};
    // Single-byte sets: every byte is one character, ASCII stays ASCII.
    if (name.startsWith("iso-8859") || name.startsWith("iso8859") ||
        name.startsWith("windows-125") || name.startsWith("cp125") || name.startsWith("koi8") ||
        name.startsWith("latin") ||
        inList(name, {"us-ascii", "ascii", "macintosh", "x-mac-roman", "tis-620", "windows-874"}))
        return {name, ScanMode::Bytes};
    // EBCDIC and other sets whose bytes for these characters mean something else: only the
    // decoded text has the addresses.
    if (!readsAddressBytesAsAscii(probe))
        return {name, ScanMode::Decoded};
    return {name, ScanMode::Windowed};
}

PageCharset pageCharset(QByteArrayView page, QByteArrayView contentType)
{
    if (mentionsUtf8(page))
        return {"UTF-8", ScanMode::Bytes};
    return charsetForName(declaredCharset(page, contentType));
}

} // namespace trawl
