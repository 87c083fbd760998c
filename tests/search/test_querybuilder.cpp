/*
 * Checks the path of a web search at its two ends: selector texts become codes, codes and keywords
 * become a readable address, and that address is encoded for sending; then links are pulled out of
 * a returned page. The composing functions leave spaces, Chinese text and "|" as they are, and
 * only wireUrl() escapes them, once per service encoding. The tests are tables of input and exact
 * expected text, compared in loops that name the failing case. The host tests alone change shared
 * state, the process environment, so they run in a fixture that clears it afterwards.
 */
#include "common/buildinfo.h"
#include "mailtrawl/search/querybuilder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <utility>
#include <vector>

using namespace trawl;

// Failure messages show texts as texts.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// The language selector's entries, in their order, and the code each one chooses.
const std::vector<std::pair<QString, QString>> &languageTable()
{
    // "Any language" has a single space as its code, not an empty text. The Spanish entry stands
    // twice with the same code, so a lookup by name gives one answer whichever of the two it
    // finds.
    static const std::vector<std::pair<QString, QString>> table{
        {"任何语言", " "},           {"丹麦文", "lang_da"},     {"俄文", "lang_ru"},
        {"保加利亚文", "lang_bg"},   {"克罗地亚文", "lang_hr"}, {"冰岛文", "lang_is"},
        {"西班牙文", "lang_es"},     {"匈牙利文", "lang_hu"},   {"印尼文", "lang_id"},
        {"土耳其文", "lang_tr"},     {"塞尔维亚文", "lang_sr"}, {"希伯来文", "lang_iw"},
        {"希腊文", "lang_el"},       {"德文", "lang_de"},       {"意大利语", "lang_it"},
        {"拉脱维亚文", "lang_lv"},   {"挪威文", "lang_no"},     {"捷克文", "lang_cs"},
        {"斯拉维尼亚文", "lang_sl"}, {"斯洛伐克文", "lang_sk"}, {"日文", "lang_ja"},
        {"法文", "lang_fr"},         {"波兰文", "lang_pl"},     {"爱沙尼亚文", "lang_et"},
        {"瑞典文", "lang_sv"},       {"立陶宛文", "lang_lt"},   {"简体中文", "lang_zh-CN"},
        {"繁体中文", "lang_zh-TW"},  {"罗马尼亚文", "lang_ro"}, {"芬兰文", "lang_fi"},
        {"英文", "lang_en"},         {"荷文", "lang_nl"},       {"葡萄牙语", "lang_pt"},
        {"西班牙文", "lang_es"},     {"阿拉伯文", "lang_ar"},   {"韩文", "lang_ko"},
    };
    return table;
}

// The country selector's entries, in their order, and the code each one chooses.
const std::vector<std::pair<QString, QString>> &countryTable()
{
    // "Any country" has an empty code, unlike the space of the language table. Great Britain gives
    // two codes joined by "|", while United Kingdom gives only the second country's single
    // "countryUK".
    static const std::vector<std::pair<QString, QString>> table{
        {"任何国家", ""},
        {"Austria", "countryAT"},
        {"Australia", "countryAU"},
        {"Belgium", "countryBE"},
        {"Brazil", "countryBR"},
        {"Canada", "countryCA"},
        {"China", "countryCN"},
        {"Colombia", "countryCO"},
        {"Czech Republic", "countryCZ"},
        {"Denmark", "countryDK"},
        {"Germany", "countryDE"},
        {"Great Britain", "countryUK|countryGB"},
        {"France", "countryFR"},
        {"Finland", "countryFI"},
        {"Italy", "countryIT"},
        {"Japan", "countryJP"},
        {"Kazakhstan", "countryKZ"},
        {"Korea", "countryKR"},
        {"Malta", "countryMT"},
        {"Mexico", "countryMX"},
        {"Netherlands", "countryNL"},
        {"Norway", "countryNO"},
        {"Poland", "countryPL"},
        {"Portugal", "countryPT"},
        {"Russia", "countryRU"},
        {"Spain", "countryES"},
        {"Sweden", "countrySE"},
        {"Switzerland", "countryCH"},
        {"Ukraine", "countryUA"},
        {"United Kingdom", "countryUK"},
        {"United States", "countryUS"},
        {"Uruguay", "countryUY"},
        {"Vietnam", "countryVN"},
    };
    return table;
}

} // namespace

// Whole lists are compared, so a missing, extra, repeated or moved entry fails, and the Spanish
// entry has to show up at both of its places.
TEST(SelectorEntries, ListTheLanguagesAndCountriesInTheirOrder)
{
    QStringList languages;
    for (const auto &[name, code] : languageTable())
        languages << name;
    EXPECT_EQ(languageEntries(), languages);
    QStringList countries;
    for (const auto &[name, code] : countryTable())
        countries << name;
    EXPECT_EQ(countryEntries(), countries);
}

TEST(LanguageCode, GivesEachLanguageEntryItsCode)
{
    // The name is also the failure message, because the codes alone would not tell which entry was
    // looked up.
    for (const auto &[name, code] : languageTable())
        EXPECT_EQ(languageCode(name), code) << name.toStdString();
}

TEST(CountryCode, GivesEachCountryEntryItsCode)
{
    // For the first entry the expected code is empty, which is also the answer to an unknown text;
    // the remaining entries show that the lookup works.
    for (const auto &[name, code] : countryTable())
        EXPECT_EQ(countryCode(name), code) << name.toStdString();
    // Not in the selector, but still in the table.
    EXPECT_EQ(countryCode("Taiwan"), "countryTW");
}

// An unknown text gives an empty code rather than a default. The language code for "any" is a
// space, so the two remain distinct there. A code such as "lang_es" is no entry name and gives
// nothing either.
TEST(SelectorCodes, TextsOutsideTheTablesGiveNothing)
{
    // The whole text counts, letter case included.
    for (const char *text : {"", "Spanish", "西班牙", "西班牙文 ", " 英文", "lang_es"})
        EXPECT_EQ(languageCode(QString::fromUtf8(text)), "") << text;
    for (const char *text : {"", "great britain", "United Kingdom ", "UK", "Korea, South", "任何"})
        EXPECT_EQ(countryCode(QString::fromUtf8(text)), "") << text;
}

// One composed address. The language and country are codes, as the lookups above return them, not
// selector texts.
struct GoogleUrlCase
{
    // Runs through two ranges of results: web pages from 0, directory pages from 1000.
    qint64 position;
    const char *lang;
    const char *country;
    const char *url;
};

// From 1000 on, the address gains "&cat=gwd/Top&lr=" and the start counts from 0 again, so
// position 1900 becomes start=900. Below that the position goes in unchanged, as with 900. The
// neighbouring cases are 900 and 1000, so the exact switching point between them is not pinned
// here.
TEST(GoogleResultUrl, WebPagesBelow950AndDirectoryPagesFrom1000)
{
    // The space chosen for "any language" stays a bare space after "lr=", and the "|" between two
    // countries stays too. Both are escaped later by wireUrl().
    const GoogleUrlCase cases[] = {
        {0, " ", "",
         "http://www.google.com/search?q=a b+c&num=100&hl=en&lr= &start=0&sa=N&filter=0&cr="},
        {900, "lang_es", "countryUK|countryGB",
         "http://www.google.com/search?q=a b+c&num=100&hl=en&lr=lang_es&start=900&sa=N&filter=0"
         "&cr=countryUK|countryGB"},
        {1000, "", "countryUK",
         "http://www.google.com/search?q=a b+c&num=100&hl=en&lr=&cat=gwd/Top&lr=&start=0&sa=N"
         "&filter=0&cr=countryUK"},
        {1900, "lang_zh-CN", "",
         "http://www.google.com/search?q=a "
         "b+c&num=100&hl=en&lr=lang_zh-CN&cat=gwd/Top&lr=&start=900"
         "&sa=N&filter=0&cr="},
    };
    for (const auto &c : cases)
        EXPECT_EQ(googleResultUrl("www.google.com", "a b+c", c.position, c.lang, c.country),
                  QString::fromLatin1(c.url))
            << c.position;
    // The query goes in as typed; encoding is for the wire.
    EXPECT_EQ(googleResultUrl("127.0.0.1:8080", "邮件", 100, "", ""),
              "http://127.0.0.1:8080/search?q=邮件&num=100&hl=en&lr=&start=100&sa=N&filter=0&cr=");
}

TEST(BaiduResultUrl, PutsQueryAndOffsetIntoTheTemplate)
{
    // The word "mail" is joined to the keywords by "+", and the offset goes into "pn" unchanged.
    // The address says gb2312 while the text is still unencoded; the matching bytes come from
    // wireUrl().
    EXPECT_EQ(baiduResultUrl("www.baidu.com", "a b+c", 0),
              "http://www.baidu.com/s?lm=0&si=&rn=100&ie=gb2312&ct=0&wd=a b+c+mail&pn=0&cl=3");
    EXPECT_EQ(baiduResultUrl("127.0.0.1:81", "邮件", 900),
              "http://127.0.0.1:81/s?lm=0&si=&rn=100&ie=gb2312&ct=0&wd=邮件+mail&pn=900&cl=3");
}

// Environment variables belong to the whole process, so a host set in one test would otherwise
// carry over into the tests that run after it.
class SearchHosts : public ::testing::Test
{
protected:
    // Runs after a failed expectation as well, so the variables are cleared either way.
    ~SearchHosts() override
    {
        qunsetenv("TRAWLMARK_GOOGLE_HOST");
        qunsetenv("TRAWLMARK_BAIDU_HOST");
    }
};

TEST_F(SearchHosts, BuildSettingsUnlessTheEnvironmentNamesOthers)
{
    // A value inherited from the shell that started the tests would hide the build settings, so
    // both are cleared first.
    qunsetenv("TRAWLMARK_GOOGLE_HOST");
    qunsetenv("TRAWLMARK_BAIDU_HOST");
    EXPECT_EQ(googleHost(), QString::fromLatin1(build::googleHost));
    EXPECT_EQ(baiduHost(), QString::fromLatin1(build::baiduHost));

    // A host may carry a port, and it comes back with it.
    qputenv("TRAWLMARK_GOOGLE_HOST", "127.0.0.1:8080");
    qputenv("TRAWLMARK_BAIDU_HOST", "mirror.example");
    EXPECT_EQ(googleHost(), "127.0.0.1:8080");
    EXPECT_EQ(baiduHost(), "mirror.example");

    // Read at each call: an emptied variable gives the build setting back.
    qputenv("TRAWLMARK_GOOGLE_HOST", "");
    EXPECT_EQ(googleHost(), QString::fromLatin1(build::googleHost));
}

TEST(GoogleDomain, IsTheHostWithoutItsWwwAndKeepsAPort)
{
    EXPECT_EQ(googleDomain("www.google.com"), "google.com");
    EXPECT_EQ(googleDomain("google.com.hk"), "google.com.hk");
    EXPECT_EQ(googleDomain("127.0.0.1:8080"), "127.0.0.1:8080");
}

struct WireCase
{
    const char *composed;
    const char *google; // as UTF-8
    const char *baidu;  // as GB18030
};

// Escaping goes by character, not by byte. The last character of the second case becomes 95 32 82
// 36 in GB18030, and 32 and 36 are escaped although they are plain digits in ASCII. A "%" counts
// as an existing escape only before two hex digits: "%2B" stays, "%zz" becomes "%25zz", and a
// final "%4" becomes "%254".
TEST(WireUrl, EncodesOnlyWhatCannotStandInAUrl)
{
    const WireCase cases[] = {
        // Chinese: UTF-8 for one service, GB18030 for the other.
        {"http://h/s?q=邮件 列表+mail", "http://h/s?q=%E9%82%AE%E4%BB%B6%20%E5%88%97%E8%A1%A8+mail",
         "http://h/s?q=%D3%CA%BC%FE%20%C1%D0%B1%ED+mail"},
        // Outside GB2312 and outside the basic plane.
        {"http://h/s?q=€𠀀", "http://h/s?q=%E2%82%AC%F0%A0%80%80",
         "http://h/s?q=%A2%E3%95%32%82%36"},
        // The "+" between the keywords and the URL's own delimiters stay.
        {"http://h/s?q=a+b&x=1/2:3;4,5@6=7", "http://h/s?q=a+b&x=1/2:3;4,5@6=7",
         "http://h/s?q=a+b&x=1/2:3;4,5@6=7"},
        {"http://h/s?cr=countryUK|countryGB&lr= ", "http://h/s?cr=countryUK%7CcountryGB&lr=%20",
         "http://h/s?cr=countryUK%7CcountryGB&lr=%20"},
        // A lone "%" is encoded, an escape that is already there is not.
        {"http://h/s?q=100%&r=%2B%zz%4", "http://h/s?q=100%25&r=%2B%25zz%254",
         "http://h/s?q=100%25&r=%2B%25zz%254"},
        {"http://h/s?q=\"a\"<b>#c\t{d}", "http://h/s?q=%22a%22%3Cb%3E%23c%09%7Bd%7D",
         "http://h/s?q=%22a%22%3Cb%3E%23c%09%7Bd%7D"},
    };
    for (const auto &c : cases) {
        // The literals hold UTF-8, while the expected addresses are pure ASCII and can be read as
        // Latin-1.
        const QString composed = QString::fromUtf8(c.composed);
        EXPECT_EQ(wireUrl(composed, "UTF-8"), QString::fromLatin1(c.google)) << c.composed;
        EXPECT_EQ(wireUrl(composed, "GB18030"), QString::fromLatin1(c.baidu)) << c.composed;
    }
}

struct LinkCase
{
    const char *name;
    const char *page;
    // In page order, repeats included; empty when the page has no result links.
    std::vector<const char *> links;
};

TEST(GoogleResultLinks, TakesEachResultLinkUpToTheEndOfItsAddress)
{
    const LinkCase cases[] = {
        {"plain",
         "<p><a href=http://a.example/x.htm>A</a> <a href=http://b.example/>B</a>",
         {"http://a.example/x.htm", "http://b.example/"}},
        {"capital tag and scheme keep their case",
         "<A HREF=HTTP://A.example/X.htm>A</A><a HREF=http://b.example/Y>",
         {"HTTP://A.example/X.htm", "http://b.example/Y"}},
        {"attributes after the address",
         "<a href=http://a.example/x.htm target=_blank class=l>A</a>"
         "<a href=http://b.example/y\tonclick=\"go()\">B</a>"
         "<a href=http://c.example/z\r\nclass=l>C</a>",
         {"http://a.example/x.htm", "http://b.example/y", "http://c.example/z"}},
        {"quoted",
         "<a href=\"http://a.example/x?q=1&r=2\" class=l>A</a><a href='http://b.example/y'>",
         {"http://a.example/x?q=1&r=2", "http://b.example/y"}},
        {"https",
         "<a href=https://a.example/x>A</a><a href=\"HTTPS://b.example/\">",
         {"https://a.example/x", "HTTPS://b.example/"}},
        {"the service's own links are skipped, by exact text",
         "<a href=http://www.google.com/search?q=x>more</a><a href=http://images.google.com/>i</a>"
         "<a href=http://a.example/?u=google.com>A</a><a href=http://WWW.GOOGLE.COM/x>G</a>",
         {"http://WWW.GOOGLE.COM/x"}},
        {"not result links",
         "<a href=/url?q=http://a.example/>r</a><a class=l href=http://b.example/>c</a>"
         "<a  href=http://c.example/>s</a><a href=ftp://d.example/>f</a><a href=http:/e.example>"
         "<link href=http://f.example/s.css>",
         {}},
        {"repeated links are all listed",
         "<a href=http://a.example/>1</a><a href=http://a.example/>2</a>",
         {"http://a.example/", "http://a.example/"}},
        {"empty page", "", {}},
    };
    for (const auto &c : cases) {
        QStringList expected;
        for (const char *link : c.links)
            expected << QString::fromLatin1(link);
        EXPECT_EQ(googleResultLinks(QByteArrayView(c.page), "google.com"), expected) << c.name;
    }
}

TEST(GoogleResultLinks, SkipsLinksToAMirrorHostAndPort)
{
    // Both links have the same address and differ only in the port. Without the port in the skip
    // text, the second link would be dropped as well.
    const QByteArray page = "<a href=http://127.0.0.1:4711/search?q=x>next</a>"
                            "<a href=http://127.0.0.1:4712/a.htm>A</a>";
    EXPECT_EQ(googleResultLinks(page, "127.0.0.1:4711"),
              QStringList{"http://127.0.0.1:4712/a.htm"});
}
