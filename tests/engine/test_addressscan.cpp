/*
 * Tests how mail addresses are found in a page, from the check of a single candidate up to scans
 * of whole pages in several charsets. Tables pin the exact addresses expected, in page order, and
 * the count of candidates turned away. Random pages then compare two routes to the same answer:
 * the vector searches with the first search in the list, and the byte scanner with a scan of
 * decoded text. The last tests cover the choice of charset, on which the byte scanner relies to
 * tell a real "@" from the second byte of a character.
 */
#include "mailtrawl/engine/addressscan.h"
#include "mailtrawl/engine/pagecharset.h"
#include "mailtrawl/engine/topleveldomain.h"

#include <QRandomGenerator>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace trawl;

namespace {

// Runs the byte scanner and collects what it reports. With no contentType the charset has to come
// from the page itself. The sink copies each view into a string, so the list does not depend on
// the scanner's buffers, and returns true because false would end the scan.
std::vector<std::string> scanPage(QByteArrayView page, QByteArrayView contentType = {})
{
    std::vector<std::string> found;
    AddressScanner scanner;
    scanner.scan(page, contentType, [&](std::string_view a) {
        found.emplace_back(a);
        return true;
    });
    return found;
}

// The slow route to the same list: the whole page is decoded first, so no byte of a multi-byte
// character can pass for a letter or an "@". The random test below takes it as the reference for
// the byte scanner.
std::vector<std::string> scanText(QByteArrayView page, const char *charset)
{
    std::vector<std::string> found;
    QStringDecoder decoder(charset);
    const QString text = decoder.decode(page);
    scanDecodedText(text, [&](std::string_view a) {
        found.emplace_back(a);
        return true;
    });
    return found;
}

using Strings = std::vector<std::string>;

// One page and the full list expected from it; a missing, extra or reordered address fails the
// case. A page given as a literal ends at its first NUL, so the UTF-16 page is built separately
// with an explicit length.
struct ScanCase
{
    const char *name;
    QByteArray page;
    Strings expected;
};

} // namespace

TEST(AddressShape, TrimsFullStopsAndChecksShape)
{
    const struct
    {
        const char *candidate;
        const char *address; // "" when dropped
    } cases[] = {
        {"bob@example.com", "bob@example.com"},
        {"bob@example.com.", "bob@example.com"},
        {"bob@example.com...", "bob@example.com"},
        {"1@b.cd", "1@b.cd"},
        {"john.doe+newsletter@mail.example.com", "john.doe+newsletter@mail.example.com"},
        {"bob+@example.com", "bob+@example.com"},
        {"+bob@example.com", ""},
        {"Bob@Example.COM", "Bob@Example.COM"},
        {"bob@example.xn--fiqs8s", "bob@example.xn--fiqs8s"},
        {"bob@example.XN--FIQS8S", "bob@example.XN--FIQS8S"},
        {"bob@mail.ck", "bob@mail.ck"}, // the list names "ck" only through "*.ck"
        {"a@b.c", ""},
        {"x@y.z", ""},
        {"logo@2x.png", ""},
        {"style@media.css", ""},
        {"bob@site.example", ""},
        {"bob@example.com.png", ""},
        {"bob@example.comx", ""},
        {"bob@com", ""},
        {"dot.@example.org", ""},
        {"dot.@example.org.", ""},
        {"-bob@x.com", ""},
        {"_bob@x.com", ""},
        {".bob@x.com", ""},
        {"bob@x.c0", ""},
        {"bob@x.com-", ""},
        {"bob@x.com_", ""},
        {"bob@1.2.3.4", ""},
        {"bob@xcom", ""},
        {"bob.smith@xcom", ""},
        {"bob@x..com", ""},
        {"b..ob@x.com", ""},
        {"bob@.x.com", ""},
        {"@x.com", ""},
        {"bob@", ""},
        {".", ""},
        {"", ""},
    };
    // string_view compares by content, so any empty result equals "" and dropped candidates need
    // no check of their own.
    for (const auto &c : cases)
        EXPECT_EQ(shapedAddress(c.candidate), std::string_view(c.address)) << c.candidate;
}

// RFC 5321's lengths: a local part of 64 octets, a domain of 253, a label of 63; one more and
// the candidate is dropped (and counted as one).
TEST(AddressShape, LongerThanMailAllowsIsDropped)
{
    // Labels of 62 leave room for one more letter. Three of them with their dots make 189, the 60
    // letters bring it to 249 and ".com" to 253. Putting "b" in front gives a first label of 63,
    // which is still allowed, so that case fails on the total of 254 alone.
    const std::string label62(62, 'a');
    const std::string domain253 =
        label62 + '.' + label62 + '.' + label62 + '.' + std::string(60, 'b') + ".com";
    // The cases below test the limit only if this sum is right, so a wrong length stops the test
    // here.
    ASSERT_EQ(domain253.size(), 253u);
    const struct
    {
        std::string candidate;
        bool kept;
    } cases[] = {
        {std::string(64, 'l') + "@x.com", true},
        {std::string(65, 'l') + "@x.com", false},
        {"bob@" + domain253, true},
        {"bob@b" + domain253, false},
        {"bob@" + std::string(63, 'c') + ".com", true},
        {"bob@" + std::string(64, 'c') + ".com", false},
        {"bob@mail." + std::string(64, 'c') + ".example.com", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(!shapedAddress(c.candidate).empty(), c.kept) << c.candidate;
        // The tags end the candidate on both sides without adding to it, so the scanner has to
        // grow exactly the string that was just checked by itself.
        const QByteArray page = QByteArray::fromStdString("<p>" + c.candidate + "</p>");
        qsizetype dropped = 0;
        int found = 0;
        AddressScanner scanner;
        scanner.scan(
            page, "text/html",
            [&found](std::string_view) {
                ++found;
                return true;
            },
            &dropped);
        // Each page holds one "@", so its candidate is either reported or counted as dropped, and
        // the two numbers add up to 1.
        EXPECT_EQ(found, c.kept ? 1 : 0) << c.candidate;
        EXPECT_EQ(dropped, c.kept ? 0 : 1) << c.candidate;
    }
}

TEST(TopLevelDomain, KnowsTheListsEndings)
{
    const struct
    {
        const char *label;
        bool known;
    } cases[] = {
        {"com", true},   {"COM", true},   {"Cn", true},         {"org", true},
        {"cd", true},    {"tw", true},    {"xn--fiqs8s", true}, {"XN--FIQS8S", true},
        {"ck", true},    {"png", false},  {"css", false},       {"gif", false},
        {"z", false},    {"c", false},    {"example", false},   {"localhost", false},
        {"", false},     {"co m", false}, {"comx", false},      {"com.", false},
        {"中国", false}, // only the punycode form is looked up
    };
    for (const auto &c : cases)
        EXPECT_EQ(isTopLevelDomain(c.label), c.known) << c.label;
}

TEST(AddressScan, FindsAddressesInPlainText)
{
    const ScanCase cases[] = {
        {"mailto prefix",
         "<a href=\"mailto:Alice.B@Mail.Example.org\">",
         {"Alice.B@Mail.Example.org"}},
        {"sentence end", "Write to bob@example.com. Thanks", {"bob@example.com"}},
        {"leading dash dropped whole", "x -bob@x.com y", {}},
        {"joined by second @", "a@b.com@c.org", {"a@b.com"}},
        {"comma separated", "a@b.com,c@d.org", {"a@b.com", "c@d.org"}},
        {"skipped char never starts next", "a@b.com;c@d.org", {"a@b.com", "c@d.org"}},
        {"@ right after end", "a@b.com@@c.org x@y.org", {"a@b.com", "x@y.org"}},
        {"no @", "nothing here at all", {}},
        {"after percent dropped", "a%bob@x.com", {}},
        {"percent escape dropped", "see %6A%6F%62%73@example.org", {}},
        {"escaped plus dropped", "href=\"/u?x=dave%2Bx@example.com\"", {}},
        {"percent after the skipped char", "a@b.com%bob@x.com", {"a@b.com"}},
        {"percent ends the domain", "bob@x.com%20", {"bob@x.com"}},
        {"plus in local part",
         "john.doe+newsletter@mail.example.com",
         {"john.doe+newsletter@mail.example.com"}},
        {"plus ends the domain", "a@b.com+c@d.org", {"a@b.com", "c@d.org"}},
        {"leading plus dropped whole", "tel +bob@x.com", {}},
        {"equals sign separates", "email=john@example.com", {"john@example.com"}},
        {"quote separates", "'john@example.com'", {"john@example.com"}},
        {"file names",
         "<img src=\"logo@2x.png\"> url(hero@2x.webp) sprite@1.5x.gif style@media.css",
         {}},
        {"unknown domains", "x@y.z a@b.c bob@site.example", {}},
        {"local part ends with dot", "dot.@example.org", {}},
        {"page starts with @", "@x.com a@b.cd", {"a@b.cd"}},
        {"page ends after @", "bob@", {}},
        {"case kept", "Bob@X.com bob@x.com", {"Bob@X.com", "bob@x.com"}},
        {"shortest", "1@b.cd", {"1@b.cd"}},
        {"utf-8 chinese around",
         "<meta charset=\"utf-8\">联系bob@example.cn。",
         {"bob@example.cn"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(scanPage(c.page), c.expected) << c.name;
}

// What a browser shows is what the scan reads: character references inside an address, and
// mailto links whose escapes a browser decodes before it opens the mail program.
TEST(AddressScan, ReadsReferencesAndMailtoLinksAsAReaderSees)
{
    const ScanCase cases[] = {
        {"decimal @", "sales&#64;example.com", {"sales@example.com"}},
        {"leading zeros", "sales&#00064;example.com", {"sales@example.com"}},
        {"hex @",
         "sales&#x40;example.com sales&#X40;example.org",
         {"sales@example.com", "sales@example.org"}},
        {"named @", "sales&commat;example.com", {"sales@example.com"}},
        {"dots and @", "info&#46;desk&#64;example&#x2E;com", {"info.desk@example.com"}},
        {"named parts",
         "a&period;b&commat;x&period;org first&hyphen;last@x.org c&dash;d@x.org e&lowbar;f@x.org "
         "g&plus;h@x.org i&UnderBar;j@x.org",
         {"a.b@x.org", "first-last@x.org", "c-d@x.org", "e_f@x.org", "g+h@x.org", "i_j@x.org"}},
        {"numeric parts", "a&#45;b&#95;c&#43;d@x&#45;y.org", {"a-b_c+d@x-y.org"}},
        {"plus only left of @", "a@b.com&#43;c@d.org", {"a@b.com", "c@d.org"}},
        {"reference for < ends",
         "a&#60;b@x.org x@y.org&#60;z@w.org",
         {"b@x.org", "x@y.org", "z@w.org"}},
        {"&amp; ends", "a&amp;b@x.org", {"b@x.org"}},
        {"full stop as reference", "Write bob@example&#46;com&#46; today", {"bob@example.com"}},
        {"no local part", "&#64;example.com", {}},
        {"no semicolon", "sales&#64example.com sales&commatexample.com", {}},
        {"names are case-sensitive", "sales&COMMAT;example.com", {}},
        {"too many digits", "sales&#0000000064;example.com", {}},
        {"reference to another character", "sales&#65;example.com", {}},
        {"@ reference after an address", "a@b.com&#64;c.org", {"a@b.com"}},
        {"mailto %40", "<a href=\"mailto:orders%40example.com\">Order</a>", {"orders@example.com"}},
        {"mailto %2B", "<a href=\"mailto:a%2Bb@example.com\">", {"a+b@example.com"}},
        {"mailto lower-case escape, capital scheme",
         "<a href='MAILTO:a%2bb%40example.com'>",
         {"a+b@example.com"}},
        {"mailto escaped whole", "<a href=mailto:%6A%6F%62%73@example.org>", {"jobs@example.org"}},
        {"mailto invalid escape", "<a href=\"mailto:info%4@example.com\"> x%ZZy%40example.com", {}},
        {"mailto query",
         "<a href=\"mailto:sales%40example.com?cc=boss%40example.com&amp;subject=Hi%20there\">",
         {"sales@example.com", "boss@example.com"}},
        {"mailto query after a plain address",
         "<a href=\"mailto:a@b.com?cc=c%40d.org\">",
         {"a@b.com", "c@d.org"}},
        {"mailto with a name",
         "<a href=\"mailto:Jane%20Doe%20%3Cjane%40example.com%3E\">",
         {"jane@example.com"}},
        {"mailto utf-8 escape",
         "<a href=\"mailto:%E5%BC%A0san%40example.cn\">",
         {"san@example.cn"}},
        {"escape outside mailto left alone", "<a href=\"/unsubscribe?email=a%40b.com\">", {}},
        {"mailto link ends at its quote",
         "<a href=\"mailto:x%40y.com\">z%2Bw@v.org</a>",
         {"x@y.com"}},
        // Spellings made to keep addresses from programs stay unread.
        {"hidden on purpose",
         "jane (at) example (dot) com jane[at]example.com jane at example dot com "
         "jane&#32;@&#32;example.com",
         {}},
    };
    for (const auto &c : cases) {
        // These pages are pure ASCII, so the charset must not change the result. That includes
        // "%E5%BC%A0san", whose escapes are read as UTF-8 even when the page declares GBK.
        EXPECT_EQ(scanPage(c.page), c.expected) << c.name;
        EXPECT_EQ(scanText(c.page, "UTF-8"), c.expected) << c.name << " (decoded)";
        // The same in a legacy page, read around each "@" or decoded whole.
        EXPECT_EQ(scanPage("<meta charset=gbk>" + c.page), c.expected) << c.name << " (gbk)";
    }
}

// Each vector search finds the marks the byte-by-byte one finds, also near a page's end.
TEST(AddressScan, VectorSearchesFindEveryMark)
{
    // Drawn from "@", "&", "#" and the characters of a few escapes and references, so whole marks
    // and broken ones both turn up. The filler "a" is not among them.
    static const char alphabet[] = "@&#c%40x;";
    // The fixed seed builds the same pages on every run, so a failure can be repeated.
    QRandomGenerator rng(20270103);
    // The first search is the reference for the others. The test does not spell out what a mark
    // is, so a change to the first search changes what the rest must find.
    const std::vector<MarkSearch> searches = markSearches();
    for (int round = 0; round < 2000; ++round) {
        QByteArray page;
        const int length = int(rng.bounded(0, 300));
        // One byte in 2 to one in 199 comes from the alphabet. With 0 to 299 bytes a page, some
        // pages are empty or hold no mark, and others have several within one vector block.
        const int sparseness = int(rng.bounded(2, 200)); // marks far apart as well as close
        for (int i = 0; i < length; ++i)
            page += rng.bounded(sparseness) == 0 ? alphabet[rng.bounded(int(sizeof alphabet - 1))]
                                                 : 'a';
        const char *end = page.constData() + page.size();
        std::vector<qsizetype> expected;
        // The next search starts one byte after the last hit, so neighbouring marks are listed
        // separately. After a mark in the last byte, p equals end, and a search of that empty
        // range has to return null.
        for (const char *p = page.constData(); (p = searches.front().find(p, end)) != nullptr; ++p)
            expected.push_back(p - page.constData());
        for (const MarkSearch &search : searches) {
            std::vector<qsizetype> found;
            for (const char *p = page.constData(); (p = search.find(p, end)) != nullptr; ++p)
                found.push_back(p - page.constData());
            // ASSERT ends the test at the first page that differs, instead of reporting up to 2000
            // of them.
            ASSERT_EQ(found, expected) << search.name << " on " << page.constData();
        }
    }
}

// Every candidate grown around an "@" that the shape check or the top-level domains turn away
// is counted, in the bytes and in decoded text alike.
TEST(AddressScan, CountsDroppedCandidates)
{
    const struct
    {
        const char *page;
        qsizetype dropped;
    } cases[] = {
        {"a@b.example logo@2x.png ok@fine.org", 2},
        {"@media x y@z", 2},
        {"%6A%6F@x.org c@d.org", 1},
        {"<a href=\"mailto:a%2Bb@example.com\">x@y.example</a>", 1},
        {"plain@example.com", 0},
    };
    for (const auto &c : cases) {
        // The charset may change how the page is read, but not the count. The meta tag put in
        // front holds no "@" and so adds no candidate.
        for (const char *charset : {"utf-8", "gbk", "shift_jis"}) {
            AddressScanner scanner;
            qsizetype dropped = 0;
            scanner.scan(
                QByteArray("<meta charset=") + charset + ">" + c.page, QByteArrayView(),
                [](std::string_view) { return true; }, &dropped);
            EXPECT_EQ(dropped, c.dropped) << c.page << " in " << charset;
        }
    }
}

TEST(AddressScan, ReadsLegacyPagesInTheirCharset)
{
    // D6 41 is one GBK character whose second byte looks like "A"; A4 40 is the Big5 character
    // for "one", whose second byte looks like "@".
    const ScanCase cases[] = {
        {"gbk trail letter, undeclared",
         "<p>\xd6"
         "Ab@x.com</p>",
         {"b@x.com"}},
        {"gbk trail letter, declared",
         "<meta charset=gbk>\xd6"
         "Ab@x.com",
         {"b@x.com"}},
        {"gb2312 http-equiv",
         "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; CHARSET=gb2312\">\xd6"
         "Ab@x.com",
         {"b@x.com"}},
        {"utf-8 mention wins",
         "<p>UTF-8</p>\xd6"
         "Ab@x.com",
         {"Ab@x.com"}},
        {"gbk trail @ is no @", "<p>bob\xd6@x.com</p>", {}},
        {"gb18030 four-byte digits",
         "\x81\x30\x81\x30"
         "a@x.com",
         {"a@x.com"}},
        {"gbk across full stop",
         "\xd6"
         "Ab.c@x.com",
         {"b.c@x.com"}},
        {"gbk across dash and dot",
         "\xd6"
         "Ab-c.d@x.com",
         {"b-c.d@x.com"}},
        {"big5 trail @", "<meta charset=big5>\xa4@bob@x.tw", {"bob@x.tw"}},
        {"big5 trail letter",
         "<meta charset=\"Big5\">\xa4"
         "abob@x.tw",
         {"bob@x.tw"}},
        {"legacy forward stops at lead",
         "<meta charset=gbk>bob@x.com\xd6"
         "Ab",
         {"bob@x.com"}},
        {"latin-1 bytes",
         "<meta charset=iso-8859-1>\xe9t\xe9@x.fr caf\xe9"
         "bob@x.fr",
         {"bob@x.fr"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(scanPage(c.page), c.expected) << c.name;
}

TEST(AddressScan, HeaderCharsetApplies)
{
    // Nothing in the page names Big5, so without the header's charset A4 40 would not be known as
    // one character, and its "@" could be taken for a real one.
    EXPECT_EQ(scanPage("\xa4@bob@x.tw", "text/html; charset=big5"), Strings{"bob@x.tw"});
    // UTF-16 is not ASCII-transparent: decoded whole.
    const QByteArray utf16 = QByteArray("b\0o\0b\0@\0x\0.\0c\0o\0m\0", 18);
    // Nine characters of two bytes make the 18 passed above. The length has to be given because
    // the literal contains NULs, and the constructor would otherwise stop after the first "b".
    EXPECT_EQ(scanPage(utf16, "text/html; charset=utf-16le"), Strings{"bob@x.com"});
}

// The sink returns true for the first address and false for the second, so the third is not
// reported. The scan returns false to tell its caller that it was cut short.
TEST(AddressScan, SinkCanStopTheScan)
{
    AddressScanner scanner;
    int calls = 0;
    const bool finished = scanner.scan("a@b.com c@d.com e@f.com", QByteArrayView(),
                                       [&](auto) { return ++calls < 2; });
    EXPECT_FALSE(finished);
    EXPECT_EQ(calls, 2);
}

// The byte scanner against decoding the page and scanning the text, on random pages built
// from the pieces that matter: address characters, "@", sync bytes and high bytes.
TEST(AddressScan, AgreesWithDecodedTextScan)
{
    static const char *const charsets[] = {"GB18030",     "Big5",   "Shift_JIS",
                                           "windows-949", "EUC-JP", "UTF-8"};
    // "@" and "." are repeated to be drawn more often, since a candidate needs both. The others
    // are signs allowed in part of an address and characters that end one.
    static const char alphabet[] = "ab0Z@@@..-_+% :<\"";
    QRandomGenerator rng(20261216);
    // One scanner serves the pages of all six charsets, so anything it kept from an earlier page
    // would show up as a difference.
    AddressScanner scanner;
    for (const char *name : charsets) {
        const PageCharset charset = charsetForName(name);
        for (int round = 0; round < 3000; ++round) {
            // Of the pieces, 4 in 12 are high bytes, 1 in 12 is ".cn" and 7 in 12 come from the
            // alphabet. High bytes land at random, so many pages are malformed in the charset, and
            // both routes must agree on those as well.
            QByteArray page;
            const int length = int(rng.bounded(1, 60));
            for (int i = 0; i < length; ++i) {
                if (rng.bounded(3) == 0)
                    page += char(0x80 + rng.bounded(0x80));
                else if (rng.bounded(8) == 0)
                    page += ".cn"; // an ending that passes, so candidates reach the sink
                else
                    page += alphabet[rng.bounded(int(sizeof alphabet - 1))];
            }
            Strings fast;
            // The charset is handed over directly, which skips detection. A page this random could
            // otherwise be read as something else than the text it is compared with.
            scanner.scan(page, charset, [&](std::string_view a) {
                fast.emplace_back(a);
                return true;
            });
            // Decoding uses the resolved name, not the one in the list, so both sides read the
            // page with the same charset. The page is shown in hex because its high bytes would
            // not print.
            ASSERT_EQ(fast, scanText(page, charset.name.constData()))
                << name << " page " << page.toHex().constData();
        }
    }
}

// A match must be found wherever it lies against the block limits, and near misses must not count.
// The text repeated at the end is 33 bytes long, so each copy starts one byte further into a
// 32-byte block, and 40 copies reach every offset.
TEST(PageCharset, FindsUtf8MentionAnywhere)
{
    // Every offset across the first few 32- and 16-byte blocks and their tails.
    for (const char *word : {"utf-8", "UTF-8", "Utf-8"}) {
        for (int pad = 0; pad < 100; ++pad) {
            // With pad 30 the word fills bytes 30 to 34, across the limit at 32, and 30 % 7 leaves
            // 2 bytes after it. Varying the tail also puts the word at the very end of the page.
            const QByteArray page = QByteArray(pad, 'x') + word + QByteArray(pad % 7, 'y');
            EXPECT_TRUE(mentionsUtf8(page)) << word << " at " << pad;
        }
    }
    // Pages shorter than the word, down to an empty one, must be handled without a match.
    for (const char *page : {"", "utf", "utf8", "utf-", "-8", "ut-8", "utf 8", "xutf_8"})
        EXPECT_FALSE(mentionsUtf8(page)) << page;
    // Near misses all over a longer page.
    EXPECT_FALSE(mentionsUtf8(QByteArray("page-8.html ut-8 utf_8 tf-8 -8-8 ").repeated(40)));
}

// The header's charset goes before the page's own. The declared name is reported in lower case
// even when it is unknown, while the decoder is chosen separately: "gb2312" and "gbk" are read as
// GB18030 and "euc-kr" as windows-949. An unknown or absent name falls back to GB18030.
TEST(PageCharset, ReadsDeclarations)
{
    const struct
    {
        const char *page;
        const char *contentType;
        const char *declared;
        const char *decoder;
    } cases[] = {
        {"<meta charset=\"gb2312\">", "", "gb2312", "GB18030"},
        {"<meta charset='BIG5'>", "", "big5", "Big5"},
        {"<meta http-equiv=Content-Type content=\"text/html; charset=shift_jis\">", "", "shift_jis",
         "Shift_JIS"},
        {"<meta charset = euc-kr>", "", "euc-kr", "windows-949"},
        {"<p>no declaration</p>", "", "", "GB18030"},
        {"<meta charset=big5>", "text/html; charset=gbk", "gbk", "GB18030"},
        {"<meta charset=no-such-set>", "", "no-such-set", "GB18030"},
        {"<meta charset=utf-8>", "", "utf-8", "UTF-8"},
        {"<p>x</p>", "text/html;charset=UTF-8", "utf-8", "UTF-8"},
        {"<a href=\"x?a=1\">", "", "", "GB18030"},
    };
    for (const auto &c : cases) {
        // The two are checked apart because a declaration can be read correctly and still have no
        // decoder: "no-such-set" is returned as declared, yet the page is read as GB18030.
        EXPECT_EQ(declaredCharset(c.page, c.contentType), QByteArray(c.declared)) << c.page;
        EXPECT_EQ(pageCharset(c.page, c.contentType).name, QByteArray(c.decoder)) << c.page;
    }
}
