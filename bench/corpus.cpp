/*
 * Builds synthetic Chinese web pages in UTF-8, GBK and Big5 from a seed, and counts the links and
 * address-like strings put into them so that a scanner's findings can be compared with known
 * totals. Character tables are encoded once into per-encoding scripts; for each page the writer
 * picks one script and appends raw bytes to a shared output buffer, from head to footer. The text
 * helpers read the current script and site, so page() has to set both before calling them. Random
 * draws come from one engine held by the writer, so an added, removed or reordered draw changes
 * everything generated after it. The totals grow from page to page, and generateCorpus() uses
 * their byte count to decide when to stop.
 */
#include "bench/corpus.h"

#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <optional>
#include <random>
#include <string_view>

namespace trawl::bench {

namespace {

// A few hundred everyday characters, roughly most frequent first, in both scripts.
constexpr char16_t simplifiedChars[] =
    u"的一是不了人我在有他这为之大来以个中上们到说国和地也子时道出而要于就下得可你年生自会那"
    u"后能对着事其里所去行过家十用发天如然作方成者多日都三小军二无同么经法当起与好看学进种将"
    u"还分此心前面又定见只主没公从已知全长头向间问意样气东提开部次等海理常放制立安加变走比设"
    u"相表使现物实重手战社界正区美指点业水力外命新北路应期很五先体入程度管政机造最四结员高口"
    u"才化原想文电更任系群反内位明合什品接通山门保白直收决求别声今解光少信感平元名受老师特真"
    u"话处论治认改太西带记团义候月音育再题字各几思报克色车利性济统数据教科术百深强世条形米把"
    u"导研步风队般类做半林组线流持议金被料却查展格式青号历引具器连转断万况周务离影称权领达维"
    u"神产动工本民场市所务资企销售服联系址话传真箱网站首页关于我们新闻中心客户招聘留言版权"
    u"城乡建筑环境保护交通运输农村医疗卫生健康文化旅游体育科技创新发展改革开放经济贸易投资"
    u"银行证券保险价格消费生活家庭朋友学校老师学生考试课程培训活动会议报告规划项目管理技术";

// Serves the Big5 and traditional UTF-8 pages, and also supplies GBK pages with characters whose
// second byte looks like ASCII.
constexpr char16_t traditionalChars[] =
    u"的一是不了人我在有他這為之大來以個中上們到說國和地也子時道出而要於就下得可你年生自會那"
    u"後能對著事其裡所去行過家十用發天如然作方成者多日都三小軍二無同麼經法當起與好看學進種將"
    u"還分此心前面又定見只主沒公從已知全長頭向間問意樣氣東提開部次等海理常放制立安加變走比設"
    u"相表使現物實重手戰社界正區美指點業水力外命新北路應期很五先體入程度管政機造最四結員高口"
    u"才化原想文電更任系群反內位明合什品接通山門保白直收決求別聲今解光少信感平元名受老師特真"
    u"話處論治認改太西帶記團義候月音育再題字各幾思報克色車利性濟統數據教科術百深強世條形米把"
    u"導研步風隊般類做半林組線流持議金被料卻查展格式青號歷引具器連轉斷萬況周務離影稱權領達維"
    u"神產動工本民場市銷售服聯繫址傳真箱網站首頁關於新聞客戶招聘留言版權城鄉建築環境保護交"
    u"運輸農村醫療衛生健康旅遊育科技創新展改革開放貿易投資銀證券險價格消費庭朋友校考試課培訓";

// The order must match punctChars, because an enumerator is used directly as an index into it and
// into Script::punct.
enum Punct {
    Comma,
    Stop,
    Pause,
    Colon,
    Semicolon,
    Bang,
    Query,
    OpenQuote,
    CloseQuote,
    OpenParen,
    CloseParen,
    PunctCount
};
// The extra element holds the literal's terminating zero; loops over the marks stop at PunctCount
// and so leave it out.
constexpr char16_t punctChars[PunctCount + 1] = u"，。、：；！？“”（）";

constexpr const char *syllables[] = {
    "zhong", "hua",  "xin",  "tian", "bei",  "jing", "shang", "hai",   "guang", "dong",
    "nan",   "fang", "da",   "xue",  "ke",   "ji",   "wang",  "lian",  "tong",  "xun",
    "cheng", "shi",  "jiao", "yu",   "yi",   "yuan", "jin",   "rong",  "an",    "kang",
    "ming",  "de",   "li",   "hong", "hao",  "mei",  "shan",  "shui",  "long",  "feng",
    "yun",   "hui",  "tai",  "wan",  "ping", "qing", "hu",    "sheng", "bao",   "chuang"};
constexpr const char *topLevels[] = {".com",    ".cn",     ".com.cn", ".net", ".org.cn", ".edu.cn",
                                     ".net.cn", ".com.tw", ".org.tw", ".tw",  ".hk",     ".com.hk"};
constexpr const char *localParts[] = {
    "info",    "service",  "admin",  "webmaster",  "contact",  "hr",   "sales", "kefu",
    "support", "zhangwei", "li.na",  "wang_fang",  "liu-yang", "jobs", "news",  "market",
    "editor",  "tougao",   "office", "postmaster", "zhaopin",  "bgs",  "xxb",   "Chen.Ming"};
constexpr const char *sections[] = {"news", "about", "product", "info", "article",
                                    "bbs",  "html",  "xwzx",    "gsjj", "list"};
constexpr const char *asciiWords[] = {"2023", "2019", "GDP", "App",  "PDF",    "5G",         "10%",
                                      "3.5",  "CEO",  "WTO", "No.1", "iPhone", "Windows XP", "100"};

// One encoded character: the first n bytes of b are used and the rest stay zero. Four bytes are
// enough for the longest UTF-8 or GB18030 sequence.
struct Glyph
{
    std::array<char, 4> b{};
    int n = 0;
};

// The characters one kind of page is written with, already encoded.
struct Script
{
    PageEncoding encoding = PageEncoding::Utf8;
    // An estimate used to plan how many sentences fit in a page; the bytes written come from the
    // glyphs themselves.
    int bytesPerChar = 3;
    std::vector<Glyph> common;     // most frequent first
    std::vector<Glyph> asciiTrail; // last byte reads as ASCII (a letter, "@", ...)
    std::array<Glyph, PunctCount> punct{};
    // Zero turns the extra picks off, and hanzi() then makes no draw for them. A script with a
    // nonzero value needs a non-empty asciiTrail.
    int asciiTrailPerMille = 0; // how often running text picks from asciiTrail
};

// The range runs from "@" to "~". Requiring two bytes keeps out plain ASCII, three-byte UTF-8
// characters and four-byte GB18030 ones. The glyph must have at least one byte, since the last one
// is read before n is tested.
bool isAsciiTrail(const Glyph &g)
{
    const uchar last = uchar(g.b[size_t(g.n - 1)]);
    return g.n == 2 && last >= 0x40 && last <= 0x7e;
}

// The character in the given encoding, or nothing when the encoding has no such character.
std::optional<Glyph> encodeChar(const char *encoding, char16_t c)
{
    // A new encoder for each character keeps an error from one character from marking the next.
    QStringEncoder encoder(encoding);
    const QByteArray bytes = encoder.encode(QStringView(&c, 1));
    // A codec may put "?" in place of a character it lacks, so that result counts as a failure
    // too. The full-width question mark is unaffected, as its encoded bytes differ.
    if (encoder.hasError() || bytes.isEmpty() || bytes.size() > 4 || bytes == "?")
        return std::nullopt;
    Glyph g;
    std::copy(bytes.begin(), bytes.end(), g.b.begin());
    g.n = int(bytes.size());
    return g;
}

// Encodes each distinct character once, at its first position, so the order by frequency survives
// the repeats in the tables. Characters the codec lacks are dropped, which can make the result
// shorter than the input.
std::vector<Glyph> encodeAll(const char *encoding, std::u16string_view chars)
{
    std::vector<Glyph> out;
    std::u16string seen;
    for (const char16_t c : chars) {
        if (seen.find(c) != std::u16string::npos)
            continue;
        // Recorded before encoding, so a character that cannot be encoded is not tried again.
        seen += c;
        if (const auto g = encodeChar(encoding, c))
            out.push_back(*g);
    }
    return out;
}

Script makeScript(PageEncoding encoding, const char *codec, std::u16string_view chars)
{
    Script s;
    s.encoding = encoding;
    s.bytesPerChar = encoding == PageEncoding::Utf8 ? 3 : 2;
    s.common = encodeAll(codec, chars);
    // The optional is dereferenced without a test, so any mark added to punctChars must exist in
    // every codec passed to this function.
    for (int i = 0; i < PunctCount; ++i)
        s.punct[size_t(i)] = *encodeChar(codec, punctChars[i]);
    // Big5 finds many such characters among its common ones, while UTF-8 finds none because its
    // Chinese characters take three bytes.
    for (const Glyph &g : s.common) {
        if (isAsciiTrail(g))
            s.asciiTrail.push_back(g);
    }
    return s;
}

// GBK text of simplified pages meets ASCII-looking trail bytes in traditional and rarer
// characters: gather those, and some whose trail byte is "@" itself.
void addGbkAsciiTrail(Script &gbk)
{
    for (const Glyph &g : encodeAll("GB18030", traditionalChars)) {
        if (isAsciiTrail(g))
            gbk.asciiTrail.push_back(g);
    }
    QStringDecoder decoder("GB18030");
    // Steps through every third lead byte, 0x81, 0x84 and so on up to 0xfc, which gives 42
    // candidates with "@" as second byte.
    for (int lead = 0x81; lead <= 0xfe; lead += 3) {
        const char bytes[2] = {char(lead), '@'};
        const QString text = decoder.decode(QByteArrayView(bytes, 2));
        // Keeps a pair only if it decodes to a single character in the main CJK block, which drops
        // replacement characters, symbols and private-use codes.
        if (text.size() == 1 && text[0].unicode() >= 0x4e00 && text[0].unicode() <= 0x9fff) {
            Glyph g;
            g.b = {bytes[0], bytes[1]};
            g.n = 2;
            gbk.asciiTrail.push_back(g);
        }
    }
    // About 2% of the characters in running GBK text then come from this list. The other scripts
    // keep zero.
    gbk.asciiTrailPerMille = 20;
}

// Member initialisers run before the constructor body, so gbk is complete by the time the extra
// characters are added to it.
struct Scripts
{
    Script utf8Simplified = makeScript(PageEncoding::Utf8, "UTF-8", simplifiedChars);
    Script utf8Traditional = makeScript(PageEncoding::Utf8, "UTF-8", traditionalChars);
    Script gbk = makeScript(PageEncoding::Gbk, "GB18030", simplifiedChars);
    Script big5 = makeScript(PageEncoding::Big5, "Big5", traditionalChars);

    Scripts() { addGbkAsciiTrail(gbk); }
};

const Scripts &scripts()
{
    // Built on first use and kept until the program ends, so the pointers that writers hold into
    // it stay valid.
    static const Scripts s;
    return s;
}

} // namespace

const char *encodingName(PageEncoding encoding)
{
    switch (encoding) {
    case PageEncoding::Utf8:
        return "utf-8";
    case PageEncoding::Gbk:
        return "gbk";
    case PageEncoding::Big5:
        return "big5";
    }
    // Reached only by a value outside the enumerators. With no default in the switch, compilers
    // can warn when a new encoding is not handled.
    return "?";
}

// Holds the random engine, the domain pool and the page under construction. Its helpers append to
// m_out and add to truth as they go, so the counts stay in step with the text only if new link or
// address markup updates them too.
class CorpusGenerator::Writer
{
public:
    // Prepares 400 domains of two or three syllables plus an ending. Pages draw from this fixed
    // pool, so the same domains come back across the corpus; duplicates within the pool are
    // possible.
    explicit Writer(std::uint64_t seed) : m_rng(seed)
    {
        for (int i = 0; i < 400; ++i) {
            QByteArray domain;
            const int parts = 2 + below(2);
            for (int k = 0; k < parts; ++k)
                domain += pick(syllables);
            domain += pick(topLevels);
            m_domains.push_back(domain);
        }
    }

    CorpusPage page();
    // Running totals over all pages of this writer; page() adds to them and never resets them.
    CorpusTruth truth;

private:
    // Deterministic everywhere: the standard fixes mt19937_64's output, not the distributions'.
    int below(int n) { return int(m_rng() % std::uint64_t(n)); }
    // True for p of the 100 equally likely values: percent(30) accepts 0 to 29, percent(0) accepts
    // nothing.
    bool percent(int p) { return below(100) < p; }
    template<typename T, size_t N> const T &pick(const T (&items)[N])
    {
        return items[size_t(below(int(N)))];
    }

    void glyph(const Glyph &g) { m_out.append(g.b.data(), g.n); }
    void punct(Punct p) { glyph(m_script->punct[size_t(p)]); }
    void hanzi(int count);
    void hanziWithAsciiTrail();
    void sentence();
    void paragraph(std::vector<char> &items, int &sentenceIndex, const std::vector<int> &at);
    QByteArray domain() { return m_domains[size_t(below(int(m_domains.size())))]; }
    QByteArray address();
    QByteArray href();
    void link(bool inText);
    void addressMention();
    void head(bool declared);

    std::mt19937_64 m_rng;
    std::vector<QByteArray> m_domains;
    // Null until page() chooses a script; the text helpers dereference it without a test.
    const Script *m_script = nullptr;
    QByteArray m_site;
    QByteArray m_out;
};

void CorpusGenerator::Writer::hanzi(int count)
{
    const Script &s = *m_script;
    const int n = int(s.common.size());
    for (int i = 0; i < count; ++i) {
        // The rate is tested first, so scripts with a zero rate spend no draw here.
        if (s.asciiTrailPerMille && below(1000) < s.asciiTrailPerMille) {
            glyph(s.asciiTrail[size_t(below(int(s.asciiTrail.size())))]);
            continue;
        }
        // Skewed towards the front of the list, as real character frequencies are.
        glyph(s.common[size_t(below(n) * below(n) / n)]);
    }
}

// Falls back to an ordinary character for UTF-8 scripts, whose list is empty, so callers need not
// check the encoding.
void CorpusGenerator::Writer::hanziWithAsciiTrail()
{
    const Script &s = *m_script;
    if (s.asciiTrail.empty())
        hanzi(1);
    else
        glyph(s.asciiTrail[size_t(below(int(s.asciiTrail.size())))]);
}

// Plans 8 to 40 characters, split into runs of 4 to 15 with punctuation between them. ASCII words
// and the quoted or bracketed inserts are not taken off the plan, so a sentence can come out
// longer.
void CorpusGenerator::Writer::sentence()
{
    int left = 8 + below(33);
    while (left > 0) {
        const int run = std::min(left, 4 + below(12));
        hanzi(run);
        left -= run;
        if (percent(8)) {
            m_out += pick(asciiWords);
            hanzi(1 + below(3));
        }
        if (percent(5)) {
            const bool quote = percent(50);
            punct(quote ? OpenQuote : OpenParen);
            hanzi(2 + below(5));
            punct(quote ? CloseQuote : CloseParen);
        }
        // The last run gets no separator, because the closing mark follows it directly.
        if (left > 0) {
            // Of 100 values, 0 to 79 give a comma, 80 to 94 the enumeration mark and 95 to 99 a
            // semicolon.
            const int r = below(100);
            punct(r < 80 ? Comma : r < 95 ? Pause : Semicolon);
        }
    }
    const int end = below(20);
    punct(end < 16 ? Stop : end < 18 ? Bang : Query);
}

// The result holds exactly one "@", which addressMention() relies on when it splits an address.
// About half of the addresses belong to the page's own site, the rest to a domain from the pool.
QByteArray CorpusGenerator::Writer::address()
{
    QByteArray local;
    if (percent(60)) {
        local = pick(localParts);
    } else {
        local = pick(syllables);
        local += pick(syllables);
    }
    if (percent(30))
        local += QByteArray::number(below(2000));
    return local + '@' + (percent(50) ? m_site : domain());
}

QByteArray CorpusGenerator::Writer::href()
{
    // Values 0 and 1 share the dated article form, so it is twice as likely as the others; 13 goes
    // to the default.
    switch (below(14)) {
    case 0:
    case 1:
        return "/" + QByteArray(pick(sections)) + "/20" + QByteArray::number(10 + below(14)) + "/" +
               QByteArray::number(1000 + below(9000)) + ".html";
    case 2:
        return "../" + QByteArray(pick(sections)) + "/index.html";
    case 3:
        return "../../" + QByteArray(pick(sections)) + "/" + QByteArray::number(below(500)) +
               ".htm";
    case 4:
        return "list.php?cid=" + QByteArray::number(below(40)) +
               (percent(50) ? "&amp;page=" : "&page=") + QByteArray::number(1 + below(30));
    case 5:
        return "http://www." + domain() + "/" + QByteArray(pick(sections)) + "/" +
               QByteArray::number(below(100000)) + ".shtml";
    case 6:
        return "https://bbs." + m_site + "/thread-" + QByteArray::number(below(900000)) +
               "-1-1.html";
    case 7:
        return "//cdn." + domain() + "/static/" + QByteArray::number(below(100)) + ".html";
    case 8:
        return "./detail.asp?id=" + QByteArray::number(below(100000));
    case 9:
        return percent(50) ? "index.html#comments" : "#top";
    case 10:
        return "javascript:void(0);";
    case 11: {
        // A path in the page's own encoding, as old sites write them.
        const QByteArray start = m_out;
        m_out.clear();
        hanzi(2 + below(3));
        QByteArray path = "/tag/" + m_out + ".html";
        m_out = start;
        return path;
    }
    case 12:
        return "show.aspx?id=" + QByteArray::number(below(5000)) + "&amp;type=news#p" +
               QByteArray::number(below(9));
    default:
        return "http://" + m_site + "/" + QByteArray(pick(sections)) + "/";
    }
}

void CorpusGenerator::Writer::link(bool inText)
{
    const QByteArray target = href();
    // Counted whatever the target is, so script pseudo-links and bare fragments are in the total
    // as well.
    ++truth.links;
    switch (below(6)) {
    case 0:
        m_out += "<A HREF=\"" + target + "\" target=\"_blank\">";
        break;
    case 1:
        m_out += "<a href='" + target + "'>";
        break;
    case 2:
        // An unquoted attribute value ends at a space or a closing angle bracket, so a target with
        // either one takes the quoted form below.
        if (!target.contains(' ') && !target.contains('>')) {
            m_out += "<a class=more href=" + target + ">";
            break;
        }
        [[fallthrough]];
    default:
        m_out += "<a href=\"" + target + "\" title=\"";
        hanzi(4 + below(8));
        m_out += "\">";
        break;
    }
    hanzi(inText ? 2 + below(6) : 2 + below(10));
    m_out += "</a>";
}

// Writes one address, or something resembling one, in a randomly chosen setting. The count goes up
// for broken shapes too, so truth.addressLike is a number of candidates and not of valid
// addresses.
void CorpusGenerator::Writer::addressMention()
{
    const QByteArray a = address();
    const int kind = below(100);
    ++truth.addressLike;
    if (kind < 14) {
        m_out += "<a href=\"mailto:" + a + "\">" + a + "</a>";
        // The address appears twice here, in the target and in the visible text. The next form
        // shows Chinese text instead and so counts once.
        ++truth.addressLike;
    } else if (kind < 24) {
        m_out += "<a href=\"mailto:" + a + "?subject=";
        hanzi(2);
        m_out += "\">";
        hanzi(4);
        m_out += "</a>";
    } else if (kind < 38) {
        // At the end of a sentence, before an ASCII full stop.
        hanzi(3 + below(6));
        punct(Colon);
        m_out += ' ' + a + ". ";
    } else if (kind < 52) {
        // Right against Chinese text; in legacy encodings the byte before may read as a letter.
        hanziWithAsciiTrail();
        m_out += a;
        hanziWithAsciiTrail();
    } else if (kind < 64) {
        hanzi(2);
        punct(Colon);
        m_out += a;
        punct(percent(50) ? Stop : Comma);
    } else if (kind < 74) {
        m_out += percent(50) ? "<td>E-mail: " + a + "</td>" : "Email:" + a + "<br />";
    } else {
        // Shapes that are not addresses, or only partly.
        static constexpr const char *bad[] = {"@localhost", "@@",           "..",  "@.",  "_lead",
                                              "123",        "@192.168.0.1", " @ ", ".c_", "@weibo"};
        // The remaining 26% take a suffix or a marker from the table. Markers such as "_lead" and
        // "@weibo" select a rearrangement below; those without a branch of their own are appended
        // as they stand, so "123" turns an ending of ".cn" into ".cn123".
        const QByteArray how = bad[size_t(below(int(std::size(bad))))];
        QByteArray local = a.left(a.indexOf('@'));
        QByteArray host = a.mid(a.indexOf('@') + 1);
        QByteArray text;
        if (how == "@localhost" || how == "@192.168.0.1")
            text = local + how;
        else if (how == "@@" || how == " @ ")
            text = local + how + host;
        else if (how == "..")
            text = local + '@' + host.replace('.', "..");
        else if (how == "@.")
            text = local + "@." + host;
        else if (how == "_lead")
            text = '_' + a;
        else if (how == "@weibo")
            text = "@" + local;
        else
            text = a + how;
        hanzi(2);
        m_out += ' ' + text + ' ';
    }
}

// Writes everything up to the end of the head element. Without a declaration the meta charset is
// left out and the text bytes stay in the script's encoding.
void CorpusGenerator::Writer::head(bool declared)
{
    m_out += percent(50) ? "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
                           "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
                           "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n"
                         : "<!DOCTYPE html>\n<html>\n";
    m_out += "<head>\n";
    if (declared) {
        QByteArray name;
        switch (m_script->encoding) {
        case PageEncoding::Utf8:
            name = percent(60) ? "utf-8" : "UTF-8";
            break;
        case PageEncoding::Gbk: {
            const int r = below(10);
            // Five in ten say gb2312, three gbk, and one each the upper-case spellings. The label
            // does not change the bytes, so a page marked gb2312 may hold characters that only GBK
            // has.
            name = r < 5 ? "gb2312" : r < 8 ? "gbk" : r < 9 ? "GB2312" : "GBK";
            break;
        }
        case PageEncoding::Big5:
            name = percent(70) ? "big5" : "BIG5";
            break;
        }
        m_out += percent(50)
                     ? "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + name +
                           "\" />\n"
                     : "<meta charset=\"" + name + "\">\n";
    }
    m_out += "<title>";
    hanzi(6 + below(10));
    m_out += " - ";
    hanzi(2 + below(5));
    m_out += "</title>\n<meta name=\"keywords\" content=\"";
    hanzi(4);
    punct(Comma);
    hanzi(4);
    m_out += "\" />\n<meta name=\"description\" content=\"";
    sentence();
    // A style sheet reference is not an anchor, so it is left out of truth.links.
    m_out += "\" />\n<link href=\"/css/style.css?v=" + QByteArray::number(below(30)) +
             "\" rel=\"stylesheet\" type=\"text/css\" />\n";
    if (percent(40)) {
        m_out +=
            "<style type=\"text/css\">\n@import url(\"/css/base.css\");\n"
            "body{margin:0;font:12px/1.5 Tahoma,Arial}\n.nav li{float:left;padding:0 8px}\n"
            "@media screen and (max-width: 768px) { .nav li{float:none} .side{display:none} }\n"
            "</style>\n";
    }
    m_out += "<script type=\"text/javascript\" src=\"/js/jquery.min.js\"></script>\n";
    // Third-party scripts on legacy pages often say "utf-8", which the scanner takes as the
    // page's own encoding.
    if (m_script->encoding != PageEncoding::Utf8 && percent(5)) {
        m_out += "<script type=\"text/javascript\" charset=\"utf-8\" src=\"http://tj." + domain() +
                 "/stat.js\"></script>\n";
    }
    m_out += "</head>\n";
}

// Writes 2 to 8 sentences and, after each, the links and addresses due by then. The caller's
// sentenceIndex carries on from one paragraph to the next, so positions refer to the whole text.
void CorpusGenerator::Writer::paragraph(std::vector<char> &items, int &sentenceIndex,
                                        const std::vector<int> &at)
{
    m_out += percent(80) ? "<p>" : "<p style=\"text-indent:2em\">";
    const int count = 2 + below(7);
    for (int i = 0; i < count; ++i, ++sentenceIndex) {
        sentence();
        // at is sorted in descending order and is never shortened, so at[items.size() - 1] belongs
        // to items.back(). With at = 7, 3, 3, the two last items go out after sentence 3, and the
        // 7 then ends the loop.
        while (!items.empty() && at[items.size() - 1] <= sentenceIndex) {
            const bool isLink = items.back();
            items.pop_back();
            if (isLink)
                link(true);
            else
                addressMention();
        }
    }
    m_out += "</p>\n";
}

CorpusPage CorpusGenerator::Writer::page()
{
    const Scripts &all = scripts();
    // Each encoding gets about a third of the pages; within UTF-8, three in four are simplified.
    const int which = below(3);
    if (which == 0)
        m_script = percent(75) ? &all.utf8Simplified : &all.utf8Traditional;
    else
        m_script = which == 1 ? &all.gbk : &all.big5;
    const bool declared = !percent(m_script->encoding == PageEncoding::Gbk ? 15 : 10);
    // Must precede the body, since address() and href() read the site.
    m_site = domain();

    CorpusPage page;
    page.encoding = m_script->encoding;
    page.declared = declared;
    page.url = QUrl(QString::fromLatin1(
        (percent(80) ? "http://www." : "https://www.") + m_site + "/" + pick(sections) + "/20" +
        QByteArray::number(10 + below(14)) + "/" + QByteArray::number(below(100000)) + ".html"));

    // Aimed inside 5 to 40 KB: the footer lands a few hundred bytes either side of the aim.
    const int target = 5 * 1024 + 512 + below(33 * 1024 + 1);
    const int links = 20 + below(61);
    // With 50 links planned, 12 go to the navigation, 12 to the related list, 5 to the footer and
    // the remaining 21 into the text.
    const int navLinks = links / 4;
    const int relatedLinks = links / 4;
    const int footerLinks = links / 10;
    const int textLinks = links - navLinks - relatedLinks - footerLinks;
    const int addresses = below(7);

    m_out.clear();
    m_out.reserve(target + 4096);
    head(declared);
    m_out += "<body>\n<div id=\"header\"><div class=\"logo\"><a href=\"/\"><img "
             "src=\"/images/logo.gif\" alt=\"";
    hanzi(4);
    m_out += "\" /></a></div>\n<ul class=\"nav\">\n";
    // The logo's anchor is written by hand rather than through link(), so it has to be counted
    // here. A page thus has one link more than planned.
    ++truth.links;
    for (int i = 0; i < navLinks; ++i) {
        m_out += "<li>";
        link(false);
        m_out += "</li>\n";
    }
    m_out += "</ul></div>\n<div id=\"main\">\n<h1>";
    hanzi(8 + below(12));
    m_out += "</h1>\n<div class=\"info\">";
    hanzi(2);
    punct(Colon);
    // Months run from 01 to 09 and days from 10 to 19, so the fixed "0" and "1" digits always form
    // a real date.
    m_out += "20" + QByteArray::number(10 + below(14)) + "-0" + QByteArray::number(1 + below(9)) +
             "-1" + QByteArray::number(below(10)) + " ";
    hanzi(2);
    punct(Colon);
    hanzi(3);
    m_out += "</div>\n<div class=\"content\">\n";

    // Spread the links and addresses of the text over the sentences the size allows for.
    const int tail = relatedLinks * 90 + footerLinks * 70 + 600;
    // 24 is the middle of the 8 to 40 characters a sentence plans for, which makes 80 bytes in
    // UTF-8 and 56 in the two-byte encodings.
    const int avgSentence = 24 * m_script->bytesPerChar + 8;
    // With a target of 20000, 5000 bytes written and a tail of 2030, UTF-8 allows 12970 / 80 = 162
    // sentences. The minimum of 1 matters because below(0) would divide by zero.
    const int sentences = std::max(1, (target - int(m_out.size()) - tail) / avgSentence);
    // 1 stands for a link and 0 for an address.
    std::vector<char> items(size_t(textLinks), 1);
    items.insert(items.end(), size_t(addresses), 0);
    // A Fisher-Yates shuffle on below(); std::shuffle may give different orders in different
    // standard libraries.
    for (size_t i = items.size(); i > 1; --i)
        std::swap(items[i - 1], items[size_t(below(int(i)))]);
    std::vector<int> at(items.size());
    for (int &i : at)
        i = below(sentences);
    // Descending order puts the earliest position last, where paragraph() takes items from.
    std::sort(at.begin(), at.end(), std::greater<>());
    int sentenceIndex = 0;
    // Size is checked only between paragraphs, so the text may overshoot by part of one. Sentences
    // longer than estimated can end the loop while items are still waiting.
    while (int(m_out.size()) + tail < target)
        paragraph(items, sentenceIndex, at);
    m_out += "</div>\n<div class=\"related\"><h3>";
    hanzi(4);
    m_out += "</h3><ul>\n";
    for (int i = 0; i < relatedLinks; ++i) {
        m_out += "<li>";
        link(false);
        m_out += "</li>\n";
    }
    m_out += "</ul></div>\n</div>\n<div id=\"footer\"><p>";
    for (int i = 0; i < footerLinks; ++i) {
        if (i)
            m_out += " | ";
        link(false);
    }
    m_out += "</p>\n<p>";
    // Whatever the text had no room for ends up in the footer.
    while (!items.empty()) {
        if (items.back())
            link(true);
        else
            addressMention();
        items.pop_back();
    }
    hanzi(4);
    punct(Colon);
    m_out += "010-" + QByteArray::number(60000000 + below(30000000)) + " ICP";
    hanzi(1);
    m_out += QByteArray::number(below(100000000)) + "</p>\n</div>\n</body>\n</html>\n";

    // QByteArray shares its data until one side is changed, so clearing m_out for the next page
    // leaves these bytes alone.
    page.bytes = m_out;
    ++truth.pages;
    truth.bytes += page.bytes.size();
    truth.pagesByEncoding[size_t(page.encoding)] += 1;
    truth.bytesByEncoding[size_t(page.encoding)] += page.bytes.size();
    if (!declared)
        ++truth.undeclaredPages;
    return page;
}

CorpusGenerator::CorpusGenerator(std::uint64_t seed) : m_writer(std::make_unique<Writer>(seed)) {}

// Defined here because destroying the unique_ptr needs the complete Writer type.
CorpusGenerator::~CorpusGenerator() = default;

CorpusPage CorpusGenerator::nextPage()
{
    return m_writer->page();
}

// The reference shows live totals that change with each nextPage(); copy them to keep a snapshot.
const CorpusTruth &CorpusGenerator::truth() const
{
    return m_writer->truth;
}

std::vector<CorpusPage> generateCorpus(std::int64_t targetBytes, std::uint64_t seed,
                                       CorpusTruth *truth)
{
    CorpusGenerator generator(seed);
    std::vector<CorpusPage> pages;
    // Stops after the page that reaches the target, so the corpus can exceed it by less than that
    // page's size. A target of zero or less gives no pages.
    while (generator.truth().bytes < targetBytes)
        pages.push_back(generator.nextPage());
    // Passing null skips the totals.
    if (truth)
        *truth = generator.truth();
    return pages;
}

} // namespace trawl::bench
