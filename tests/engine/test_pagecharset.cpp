#include "mailtrawl/engine/addressscan.h"
#include "mailtrawl/engine/pagecharset.h"
#include "mailtrawl/engine/searchstate.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QStringEncoder>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace trawl;

namespace {

QStringList addressesOf(QByteArrayView page, QByteArrayView contentType = {})
{
    SearchState state;
    state.zeroCounts();
    state.scanPageForAddresses(page, contentType);
    return state.addresses().rows();
}

std::vector<std::string> scanAs(QByteArrayView page, const PageCharset &charset)
{
    std::vector<std::string> found;
    AddressScanner scanner;
    scanner.scan(page, charset, [&](std::string_view a) {
        found.emplace_back(a);
        return true;
    });
    return found;
}

// The byte scans take an ASCII byte for the character it stands for in ASCII, in the
// characters that make or end an address: a set scanned as bytes or around each "@" has to
// read them so.
bool readsAddressBytesAsAscii(const QByteArray &decoderName)
{
    static constexpr char characters[] = " \t\n\r\"'<>%+-._@0123456789"
                                         "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    QStringDecoder decoder(decoderName.constData(), QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(QByteArrayView(characters));
    return !decoder.hasError() && text == QLatin1StringView(characters);
}

} // namespace

// Each source of the set beats every later one: the byte order mark, the Content-Type
// header, the page's <meta>, a "utf-8" anywhere in a page that declares nothing, GB18030.
TEST(PageCharset, ByteOrderMarkThenHeaderThenMetaThenMention)
{
    const struct
    {
        const char *name;
        QByteArray page;
        const char *contentType;
        const char *standardName;
        const char *decoder;
    } cases[] = {
        {"UTF-8 mark beats all", "\xEF\xBB\xBF<meta charset=big5><p>utf-8",
         "text/html; charset=gbk", "UTF-8", "UTF-8"},
        {"UTF-16LE mark beats the header", QByteArray("\xFF\xFE<\0p\0>\0", 8),
         "text/html; charset=gbk", "UTF-16LE", "UTF-16LE"},
        {"UTF-16BE mark beats the header", QByteArray("\xFE\xFF\0<\0p\0>", 8),
         "text/html; charset=utf-8", "UTF-16BE", "UTF-16BE"},
        {"a mark alone", "\xEF\xBB\xBF", "", "UTF-8", "UTF-8"},
        {"header beats meta and mention", "<meta charset=big5><p>utf-8",
         "text/html; charset=Shift_JIS", "Shift_JIS", "Shift_JIS"},
        {"meta beats mention", "<script charset=\"utf-8\" src=x.js></script><meta charset=big5>",
         "", "Big5", "Big5"},
        {"mention where nothing declares", "<p>Unicode (UTF-8)</p>", "", "UTF-8", "UTF-8"},
        {"nothing", "<p>x</p>", "", "gb18030", "GB18030"},
        {"header UTF-16 is UTF-16", "<p>", "text/html; charset=utf-16", "UTF-16LE", "UTF-16LE"},
        // A label browsers do not know is no declaration: the next source decides.
        {"unknown header, meta decides", "<meta charset=big5>", "text/html; charset=big-5", "Big5",
         "Big5"},
        {"unknown meta, mention decides", "<meta charset=utf8x><p>utf-8", "", "UTF-8", "UTF-8"},
        {"unknown meta, a later meta decides", "<meta charset=ks_c_5601><meta charset=cseuckr>", "",
         "EUC-KR", "windows-949"},
        {"unknown everywhere", "<meta charset=ibm037>", "text/html; charset=ebcdic", "gb18030",
         "GB18030"},
        // The header's parameters as browsers read them.
        {"quoted", "", "text/html; charset=\"Big5\"", "Big5", "Big5"},
        {"blanks and case", "", "Text/HTML ;  CHARSET = gbk ", "GBK", "GB18030"},
        {"the first charset decides", "", "text/html; charset=big5; charset=gbk", "Big5", "Big5"},
        {"a quoted value hides its ;", "", "text/html; x=\"a;charset=gbk\"; charset=big5", "Big5",
         "Big5"},
        {"a quoted string's escape", "", "text/html; charset=\"b\\ig5\"", "Big5", "Big5"},
        {"no parameter", "<meta charset=big5>", "text/html", "Big5", "Big5"},
        {"parameter without a value", "<meta charset=big5>", "text/html; charset", "Big5", "Big5"},
    };
    for (const auto &c : cases) {
        const PageCharset charset = pageCharset(c.page, c.contentType);
        EXPECT_EQ(charset.standardName, QByteArray(c.standardName)) << c.name;
        EXPECT_EQ(charset.name, QByteArray(c.decoder)) << c.name;
    }
}

// The <meta> that counts is found as browsers find it, walking tags and attributes before
// anything is decoded. "none" is a page that declares nothing (and mentions no "utf-8").
TEST(PageCharset, FindsTheDeclarationAmongTheTags)
{
    const QByteArray filler(60 * 1024, 'x');
    const struct
    {
        const char *name;
        QByteArray page;
        const char *standardName;
    } cases[] = {
        {"charset", "<html><head><meta charset=\"big5\">", "Big5"},
        {"capitals and blanks", "<META CHARSET = ' BIG5 '>", "Big5"},
        {"slash after meta", "<meta/charset=big5>", "Big5"},
        {"http-equiv with content",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Big5\">", "Big5"},
        {"http-equiv after content",
         "<meta content='text/html;charset=big5' http-equiv=content-type>", "Big5"},
        {"content without http-equiv", "<meta content=\"text/html; charset=big5\">", "none"},
        {"another http-equiv", "<meta http-equiv=refresh content=\"0; charset=big5\">", "none"},
        {"charset beats content",
         "<meta http-equiv=content-type content=\"text/html; charset=gbk\" charset=big5>", "Big5"},
        {"first of a name counts", "<meta charset=big5 charset=gbk>", "Big5"},
        {"an unknown charset blocks content",
         "<meta charset=bogus http-equiv=content-type content=\"charset=gbk\">", "none"},
        {"content's quoted value",
         "<meta http-equiv=content-type content='text/html; charset=\"big5\"'>", "Big5"},
        {"content's value ends at ;",
         "<meta http-equiv=content-type content=\"text/html; charset=big5; x\">", "Big5"},
        {"content's charset after a bare one",
         "<meta http-equiv=content-type content=\"charset; charset = big5\">", "Big5"},
        {"content's unmatched quote", "<meta http-equiv=content-type content='charset=\"big5'>",
         "none"},
        // Places a declaration is no declaration.
        {"meta in a comment", "<!-- <meta charset=big5> --><p>", "none"},
        {"meta after a comment", "<!-- a -- b --><meta charset=big5>", "Big5"},
        {"meta after one in a comment", "<!-- <meta charset=gbk> --><meta charset=big5>", "Big5"},
        {"<!--> ends a comment", "<!--><meta charset=big5>", "Big5"},
        {"<!---> ends a comment", "<!---><meta charset=big5>", "Big5"},
        {"comment never closed", "<!-- <meta charset=big5>", "none"},
        {"charset on a script", "<script src=x.js charset=\"big5\"></script>", "none"},
        {"charset on a link", "<link rel=stylesheet charset=big5 href=x.css>", "none"},
        {"meta inside a quoted value", "<a title=\"<meta charset=big5>\">x</a>", "none"},
        {"meta after one in a quoted value", "<a title='<meta charset=gbk>'><meta charset=big5>",
         "Big5"},
        {"quoted value holding >", "<img alt='x><meta charset=big5>'>", "none"},
        {"after a tag whose value holds >", "<img alt='a>b'><meta charset=big5>", "Big5"},
        {"end tag's attributes", "</p charset=big5><meta charset=gbk>", "GBK"},
        {"processing instruction", "<?xml version=\"1.0\" encoding=\"big5\"?><p>", "none"},
        {"not a meta tag", "<metacharset=big5><meta-x charset=big5>", "none"},
        {"blank after <", "< meta charset=big5>", "none"},
        {"tag cut by the page's end", "<meta charset=big5", "none"},
        {"quote cut by the page's end", "<meta charset=\"big5>", "none"},
        // What a declaration turns into.
        {"UTF-16 in ASCII bytes is UTF-8", "<meta charset=utf-16le>", "UTF-8"},
        {"content's UTF-16 too", "<meta http-equiv=content-type content=\"charset=utf-16be\">",
         "UTF-8"},
        {"x-user-defined is windows-1252", "<meta charset=x-user-defined>", "windows-1252"},
        {"replacement", "<meta charset=iso-2022-kr>", "replacement"},
        // Far into the page, within the 64 KiB looked at and past them.
        {"late meta", "<p>" + filler + "</p><meta charset=big5>", "Big5"},
        {"late meta after one that declares nothing",
         "<meta name=keywords content=x><p>" + filler + "</p><meta charset=big5>", "Big5"},
        {"too late meta", "<p>" + filler + filler + "</p><meta charset=big5>", "none"},
    };
    for (const auto &c : cases) {
        const QByteArray expected =
            c.standardName == std::string("none") ? "gb18030" : c.standardName;
        EXPECT_EQ(pageCharset(c.page).standardName, expected) << c.name;
    }
}

// Legacy pages very often load a script with charset="utf-8". Read as UTF-8, the second byte
// of a character becomes an ASCII letter in front of an address (or the "@" of none); read in
// their own set, each address is found as it stands.
TEST(PageCharset, LegacyPagesLoadingUtf8ScriptsKeepTheirSet)
{
    const struct
    {
        const char *name;
        QByteArray page;
        const char *standardName;
        QStringList addresses;
    } cases[] = {
        // 這 is DF 40, 時 is 95 72 ("r").
        {"GBK",
         "<html><head><script src=x.js charset=\"utf-8\"></script>\n"
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">\n"
         "</head><body><p>\xc1\xaa\xcf\xb5\xdf@realone@example.com \x95r"
         "sales@example.com</p>",
         "GBK",
         {"realone@example.com", "sales@example.com"}},
        // 一 is A4 40, 在 is A6 62 ("b").
        {"Big5",
         "<meta charset=big5><script charset='utf-8' src=x.js></script>"
         "<p>\xc1\x70\xb5\xb8\xa4@realone@example.tw \xa6"
         "bsales@example.tw</p>",
         "Big5",
         {"realone@example.tw", "sales@example.tw"}},
        // 法 is 96 40, 人 is 90 6C ("l").
        {"Shift_JIS",
         "<script type=text/javascript charset=utf-8 src=x.js></script><meta charset=Shift_JIS>"
         "<p>\x98\x41\x97\x8d\x96@realone@example.jp \x90l"
         "sales@example.jp</p>",
         "Shift_JIS",
         {"realone@example.jp", "sales@example.jp"}},
        // No EUC-KR character ends in 40; 갂 is 81 41 ("A"), 갵 is 81 61 ("a").
        {"EUC-KR",
         "<meta http-equiv=content-type content=\"text/html; charset=euc-kr\">"
         "<script src=x.js charset=\"UTF-8\"></script>"
         "<p>\xbf\xac\xb6\xf4\x81"
         "Arealone@example.kr \x81"
         "asales@example.kr</p>",
         "EUC-KR",
         {"realone@example.kr", "sales@example.kr"}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(pageCharset(c.page).standardName, QByteArray(c.standardName)) << c.name;
        EXPECT_EQ(addressesOf(c.page), c.addresses) << c.name;
        // The page shows the fault: read as UTF-8 it yields addresses that are not there.
        std::vector<std::string> expected;
        for (const QString &a : c.addresses)
            expected.push_back(a.toStdString());
        EXPECT_NE(scanAs(c.page, charsetForName("utf-8")), expected) << c.name;
    }
}

// Every label of the Encoding Standard, in the form it is published in, names its encoding,
// in any case and with blanks around it; every encoding but replacement has a decoder here,
// which reads ASCII as ASCII where the scan reads bytes.
TEST(PageCharset, EveryLabelOfTheEncodingStandard)
{
    QFile file(QStringLiteral(TRAWL_ENGINE_TEST_DATA "/encodings.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    int labels = 0;
    for (const QJsonValue &group : doc.array()) {
        for (const QJsonValue &encoding : group.toObject().value(u"encodings").toArray()) {
            const QByteArray name = encoding.toObject().value(u"name").toString().toLatin1();
            for (const QJsonValue &labelValue : encoding.toObject().value(u"labels").toArray()) {
                const QByteArray label = labelValue.toString().toLatin1();
                ++labels;
                EXPECT_EQ(encodingForLabel(label), name) << label.constData();
                EXPECT_EQ(encodingForLabel(" \t" + label.toUpper() + "\n\f\r"), name)
                    << label.constData();
                const PageCharset charset = charsetForName(label);
                EXPECT_EQ(charset.standardName, name) << label.constData();
                if (name == "replacement") {
                    EXPECT_EQ(int(charset.mode), int(ScanMode::Decoded));
                    continue;
                }
                EXPECT_TRUE(QStringDecoder(charset.name.constData()).isValid())
                    << label.constData() << " as " << charset.name.constData();
                if (charset.mode != ScanMode::Decoded) {
                    EXPECT_TRUE(readsAddressBytesAsAscii(charset.name))
                        << label.constData() << " as " << charset.name.constData();
                }
            }
        }
    }
    EXPECT_GT(labels, 200);
    for (const char *unknown :
         {"", " ", "utf-8x", "utf 8", "x-utf-8", "ibm037", "cp936", "windows-936", "gb-2312",
          "iso-8859-0", "cseucpkdfmtjapanesee", "unicode-1-1-utf-8-and-more-than-any-label"})
        EXPECT_TRUE(encodingForLabel(unknown).isEmpty()) << unknown;
}

// How each set's bytes are read, and with which decoder: bytes where ASCII stays ASCII,
// windows around "@" where a byte may be half a character, whole decoding where the bytes of
// letters, digits and "@" are others than in ASCII.
TEST(PageCharset, EachSetIsScannedAsItsBytesRequire)
{
    const struct
    {
        const char *label;
        const char *decoder;
        ScanMode mode;
    } cases[] = {
        {"utf-16le", "UTF-16LE", ScanMode::Decoded},
        {"unicodefffe", "UTF-16BE", ScanMode::Decoded},
        {"iso-2022-jp", "ISO-2022-JP", ScanMode::Decoded},
        {"hz-gb-2312", "replacement", ScanMode::Decoded},
        {"euc-jp", "EUC-JP", ScanMode::Windowed},
        {"gbk", "GB18030", ScanMode::Windowed},
        {"csiso58gb231280", "GB18030", ScanMode::Windowed},
        {"big5-hkscs", "Big5", ScanMode::Windowed},
        {"ms932", "Shift_JIS", ScanMode::Windowed},
        {"cseuckr", "windows-949", ScanMode::Windowed},
        {"utf-8", "UTF-8", ScanMode::Bytes},
        {"iso-8859-2", "ISO-8859-2", ScanMode::Bytes},
        {"logical", "ISO-8859-8-I", ScanMode::Bytes},
        {"latin1", "windows-1252", ScanMode::Bytes},
        {"koi", "KOI8-R", ScanMode::Bytes},
        {"dos-874", "windows-874", ScanMode::Bytes},
        {"x-mac-ukrainian", "x-mac-cyrillic", ScanMode::Bytes},
        {"x-user-defined", "windows-1252", ScanMode::Bytes},
        // Labels browsers do not know, EBCDIC's among them, are read as our users' code page.
        {"no-such-set", "GB18030", ScanMode::Windowed},
        {"ibm037", "GB18030", ScanMode::Windowed},
    };
    for (const auto &c : cases) {
        const PageCharset charset = charsetForName(c.label);
        EXPECT_EQ(charset.name, QByteArray(c.decoder)) << c.label;
        EXPECT_EQ(int(charset.mode), int(c.mode)) << c.label;
    }
}

// Sets browsers refuse to read (ISO-2022-KR, HZ, ISO-2022-CN) show as one U+FFFD: no
// address, whether the header or the page names them. A set they do not know, such as
// EBCDIC, declares nothing.
TEST(PageCharset, RefusedAndUnknownSets)
{
    const QByteArray ascii = "<p>Write to info@shop.example.com</p>";
    EXPECT_TRUE(addressesOf(ascii, "text/html; charset=iso-2022-kr").isEmpty());
    EXPECT_TRUE(addressesOf("<meta charset=hz-gb-2312>" + ascii).isEmpty());
    EXPECT_TRUE(addressesOf("<meta http-equiv=content-type content='charset=iso-2022-cn'>" + ascii)
                    .isEmpty());
    EXPECT_EQ(addressesOf(ascii, "text/html; charset=x-user-defined"),
              QStringList{"info@shop.example.com"});

    QStringEncoder encoder("ibm037");
    const QByteArray ebcdic = encoder.encode(QStringLiteral("<p>Write to info@shop.example.com"));
    ASSERT_FALSE(encoder.hasError());
    EXPECT_EQ(pageCharset(ebcdic, "text/html; charset=ibm037").standardName, "gb18030");
}
