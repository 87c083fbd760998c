/*
 * Composes the result-page URLs of Google and Baidu, encodes them for the wire and picks the
 * result links out of a Google page. Selector texts become restriction codes through two constant
 * tables, and these codes go into the Google URL together with the host and the query. The
 * composed URLs still hold raw text, so they have to pass through wireUrl before a request is
 * made. On the way back, googleDomain gives the text by which googleResultLinks leaves out the
 * service's own links. Nothing is kept between calls except constant lists.
 */
#include "mailtrawl/search/querybuilder.h"

#include "common/buildinfo.h"
#include "mailtrawl/engine/asciitext.h"

#include <QStringEncoder>

#include <array>
#include <cstring>
#include <utility>

namespace trawl {

namespace {

using Row = std::pair<const char16_t *, const char *>;

// The first entry's code is a single space, not an empty string, so it differs from the result for
// an unknown text; wireUrl later turns it into %20.
constexpr std::array<Row, 35> languageCodes{{
    {u"任何语言", " "},          {u"阿拉伯文", "lang_ar"},     {u"保加利亚文", "lang_bg"},
    {u"简体中文", "lang_zh-CN"}, {u"繁体中文", "lang_zh-TW"},  {u"克罗地亚文", "lang_hr"},
    {u"捷克文", "lang_cs"},      {u"丹麦文", "lang_da"},       {u"荷文", "lang_nl"},
    {u"英文", "lang_en"},        {u"爱沙尼亚文", "lang_et"},   {u"芬兰文", "lang_fi"},
    {u"法文", "lang_fr"},        {u"德文", "lang_de"},         {u"希腊文", "lang_el"},
    {u"希伯来文", "lang_iw"},    {u"匈牙利文", "lang_hu"},     {u"冰岛文", "lang_is"},
    {u"印尼文", "lang_id"},      {u"意大利语", "lang_it"},     {u"日文", "lang_ja"},
    {u"韩文", "lang_ko"},        {u"拉脱维亚文", "lang_lv"},   {u"立陶宛文", "lang_lt"},
    {u"挪威文", "lang_no"},      {u"波兰文", "lang_pl"},       {u"葡萄牙语", "lang_pt"},
    {u"罗马尼亚文", "lang_ro"},  {u"俄文", "lang_ru"},         {u"塞尔维亚文", "lang_sr"},
    {u"斯洛伐克文", "lang_sk"},  {u"斯拉维尼亚文", "lang_sl"}, {u"西班牙文", "lang_es"},
    {u"瑞典文", "lang_sv"},      {u"土耳其文", "lang_tr"},
}};

// A code may name two countries joined by '|', as for Great Britain; wireUrl sends that character
// as %7C.
constexpr std::array<Row, 34> countryCodes{{
    {u"任何国家", ""},
    {u"Austria", "countryAT"},
    {u"Australia", "countryAU"},
    {u"Belgium", "countryBE"},
    {u"Brazil", "countryBR"},
    {u"Canada", "countryCA"},
    {u"China", "countryCN"},
    {u"Colombia", "countryCO"},
    {u"Czech Republic", "countryCZ"},
    {u"Denmark", "countryDK"},
    {u"Germany", "countryDE"},
    {u"Great Britain", "countryUK|countryGB"},
    {u"France", "countryFR"},
    {u"Finland", "countryFI"},
    {u"Italy", "countryIT"},
    {u"Japan", "countryJP"},
    {u"Kazakhstan", "countryKZ"},
    {u"Korea", "countryKR"},
    {u"Malta", "countryMT"},
    {u"Mexico", "countryMX"},
    {u"Netherlands", "countryNL"},
    {u"Norway", "countryNO"},
    {u"Poland", "countryPL"},
    {u"Portugal", "countryPT"},
    {u"Russia", "countryRU"},
    {u"Spain", "countryES"},
    {u"Sweden", "countrySE"},
    {u"Switzerland", "countryCH"},
    {u"Taiwan", "countryTW"},
    {u"Ukraine", "countryUA"},
    {u"United Kingdom", "countryUK"},
    {u"United States", "countryUS"},
    {u"Uruguay", "countryUY"},
    {u"Vietnam", "countryVN"},
}};

// Compares whole texts with letter case, and the first match wins: "France" gives "countryFR",
// while "france" gives an empty string, just as "any country" does.
template<size_t N> QString lookUp(const std::array<Row, N> &table, const QString &text)
{
    for (const auto &[name, code] : table) {
        if (text == QStringView(name))
            return QString::fromLatin1(code);
    }
    return {};
}

// The environment is read at each call. A variable holding only blanks is trimmed to nothing and
// counts as unset.
QString hostFromEnvironment(const char *variable, const char *fallback)
{
    const QString value = qEnvironmentVariable(variable).trimmed();
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}

// The length is tested first, so that a tag cut off at the end of the page is not compared beyond
// its last byte.
bool startsWithNoCase(const char *p, const char *end, const char *lower)
{
    const size_t n = std::strlen(lower);
    return size_t(end - p) >= n && equalsLowerAscii(p, lower, n);
}

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

} // namespace

const QStringList &languageEntries()
{
    // This order is not the code table's. Moving or inserting an entry would make an index saved
    // earlier select another language, and each text must equal a table name exactly to get a
    // code.
    static const QStringList entries{
        u"任何语言"_qs,   u"丹麦文"_qs,   u"俄文"_qs,     u"保加利亚文"_qs,   u"克罗地亚文"_qs,
        u"冰岛文"_qs,     u"西班牙文"_qs, u"匈牙利文"_qs, u"印尼文"_qs,       u"土耳其文"_qs,
        u"塞尔维亚文"_qs, u"希伯来文"_qs, u"希腊文"_qs,   u"德文"_qs,         u"意大利语"_qs,
        u"拉脱维亚文"_qs, u"挪威文"_qs,   u"捷克文"_qs,   u"斯拉维尼亚文"_qs, u"斯洛伐克文"_qs,
        u"日文"_qs,       u"法文"_qs,     u"波兰文"_qs,   u"爱沙尼亚文"_qs,   u"瑞典文"_qs,
        u"立陶宛文"_qs,   u"简体中文"_qs, u"繁体中文"_qs, u"罗马尼亚文"_qs,   u"芬兰文"_qs,
        u"英文"_qs,       u"荷文"_qs,     u"葡萄牙语"_qs, u"西班牙文"_qs,     u"阿拉伯文"_qs,
        u"韩文"_qs,
    };
    return entries;
}

const QStringList &countryEntries()
{
    static const QStringList entries{
        u"任何国家"_qs,       u"Austria"_qs,        u"Australia"_qs,     u"Belgium"_qs,
        u"Brazil"_qs,         u"Canada"_qs,         u"China"_qs,         u"Colombia"_qs,
        u"Czech Republic"_qs, u"Denmark"_qs,        u"Germany"_qs,       u"Great Britain"_qs,
        u"France"_qs,         u"Finland"_qs,        u"Italy"_qs,         u"Japan"_qs,
        u"Kazakhstan"_qs,     u"Korea"_qs,          u"Malta"_qs,         u"Mexico"_qs,
        u"Netherlands"_qs,    u"Norway"_qs,         u"Poland"_qs,        u"Portugal"_qs,
        u"Russia"_qs,         u"Spain"_qs,          u"Sweden"_qs,        u"Switzerland"_qs,
        u"Ukraine"_qs,        u"United Kingdom"_qs, u"United States"_qs, u"Uruguay"_qs,
        u"Vietnam"_qs,
    };
    return entries;
}

QString languageCode(const QString &text)
{
    return lookUp(languageCodes, text);
}

QString countryCode(const QString &text)
{
    return lookUp(countryCodes, text);
}

QString googleHost()
{
    return hostFromEnvironment("TRAWLMARK_GOOGLE_HOST", build::googleHost);
}

QString baiduHost()
{
    return hostFromEnvironment("TRAWLMARK_BAIDU_HOST", build::baiduHost);
}

QString googleDomain(const QString &host)
{
    return host.startsWith(u"www.", Qt::CaseInsensitive) ? host.mid(4) : host;
}

QString googleResultUrl(const QString &host, const QString &query, qint64 position,
                        const QString &lang, const QString &country)
{
    // Positions from here on ask for directory results, counted from 1000.
    constexpr qint64 directoryFrom = 950;
    // Subtracted from the position to get the start value sent: position 1000 asks for start=0 and
    // 1100 for start=100, while web position 100 is sent unchanged.
    constexpr qint64 directoryBase = 1000;
    const QString head =
        u"http://"_qs + host + u"/search?q="_qs + query + u"&num=100&hl=en&lr="_qs + lang;
    if (position < directoryFrom)
        return head + u"&start="_qs + QString::number(position) + u"&sa=N&filter=0&cr="_qs +
               country;
    return head + u"&cat=gwd/Top&lr=&start="_qs + QString::number(position - directoryBase) +
           u"&sa=N&filter=0&cr="_qs + country;
}

QString baiduResultUrl(const QString &host, const QString &query, qint64 offset)
{
    // The URL announces gb2312 for the query, so wireUrl has to be given a matching character set.
    // Every query also gets "mail" added as a further word.
    QString url = u"http://"_qs + host +
                  u"/s?lm=0&si=&rn=100&ie=gb2312&ct=0&wd=@keyword@+mail&pn=@page@&cl=3"_qs;
    url.replace(u"@keyword@"_qs, query);
    url.replace(u"@page@"_qs, QString::number(offset));
    return url;
}

QString wireUrl(const QString &url, const char *charset)
{
    // '#' is among them because it would otherwise begin a fragment, which is not sent to the
    // server. '&', '+' and '=' are not, since they structure the query.
    static const QByteArray unsafe = " \"<>\\^`{|}#";
    QStringEncoder encoder(charset);
    QString out;
    out.reserve(url.size() + 16);
    for (qsizetype i = 0; i < url.size(); ++i) {
        const QChar c = url[i];
        // A percent sign stays only when two hex digits follow: "%41" is kept as an existing
        // escape, while the one in "100%" becomes "%25".
        const bool lonePercent =
            c == u'%' && !(i + 2 < url.size() && isHex(url[i + 1]) && isHex(url[i + 2]));
        const bool escape = c.unicode() >= 0x80 || c.unicode() < 0x20 || c.unicode() == 0x7f ||
                            unsafe.contains(char(c.unicode())) || lonePercent;
        if (!escape) {
            out += c;
            continue;
        }
        // Both halves of a surrogate pair go to the encoder together, because one half alone is no
        // character.
        qsizetype end = i + 1;
        if (c.isHighSurrogate() && end < url.size())
            ++end;
        const QByteArray bytes =
            c.unicode() < 0x80 ? QByteArray(1, char(c.unicode()))
                               : QByteArray(encoder.encode(QStringView(url).sliced(i, end - i)));
        // One character can give several escapes: U+4E2D becomes %E4%B8%AD in UTF-8. The cast to
        // uchar keeps bytes from 0x80 up from turning negative, and the padding makes byte 0x0A
        // "%0A", not "%A".
        for (const char b : bytes)
            out += u'%' + QString::number(uchar(b), 16).toUpper().rightJustified(2, u'0');
        // The loop's own increment then lands on the first character not yet encoded.
        i = end - 1;
    }
    return out;
}

QStringList googleResultLinks(QByteArrayView page, const QString &skipDomain)
{
    QStringList links;
    const char *p = page.data();
    const char *const end = p + page.size();
    while (p < end) {
        const auto *lt = static_cast<const char *>(std::memchr(p, '<', size_t(end - p)));
        if (!lt)
            break;
        // Moving past the '<' before the tests lets each continue below make progress.
        p = lt + 1;
        if (!startsWithNoCase(lt, end, "<a href="))
            continue;
        // 8 is the length of "<a href=". The attribute has to come first in the tag; an anchor
        // starting with another one is passed over.
        const char *value = lt + 8;
        if (value < end && (*value == '"' || *value == '\''))
            ++value;
        if (!startsWithNoCase(value, end, "http://") && !startsWithNoCase(value, end, "https://"))
            continue;
        // The end of the page also ends a link, so one that is cut off there is still taken.
        const char *stop = value;
        while (stop < end && *stop != '>' && *stop != '"' && *stop != '\'' && *stop != ' ' &&
               *stop != '\t' && *stop != '\r' && *stop != '\n' && *stop != '\f')
            ++stop;
        const QString link = QString::fromUtf8(value, stop - value);
        // The text is looked for in the whole link with letter case, so a link carrying it in its
        // path or query is dropped as well. The empty test is needed because every string contains
        // the empty one.
        if (!skipDomain.isEmpty() && link.contains(skipDomain))
            continue;
        links.append(link);
        p = stop;
    }
    return links;
}

} // namespace trawl
