#include "mailtrawl/engine/pagecharset.h"
#include "mailtrawl/engine/searchstate.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

using namespace trawl;

// How a declared set is scanned: bytes where ASCII stays ASCII, windows around "@" where a
// byte may be half a character, and whole decoding where the bytes of letters, digits and
// "@" are others than in ASCII.
TEST(PageCharset, SetsWhoseAsciiBytesMeanOtherCharactersAreDecodedWhole)
{
    const struct
    {
        const char *declared;
        ScanMode mode;
    } cases[] = {
        // EBCDIC: "@" is 7C, 40 a space, the letters lie from 81 on
        {"ibm037", ScanMode::Decoded},
        {"cp037", ScanMode::Decoded},
        {"ebcdic-cp-us", ScanMode::Decoded},
        {"IBM500", ScanMode::Decoded},
        {"ibm1047", ScanMode::Decoded},
        {"cp1140", ScanMode::Decoded},
        {"ibm273", ScanMode::Decoded},
        // stateful or wider than a byte
        {"utf-16le", ScanMode::Decoded},
        {"iso-2022-jp", ScanMode::Decoded},
        // ASCII-compatible multi-byte sets
        {"euc-jp", ScanMode::Windowed},
        {"gbk", ScanMode::Windowed},
        {"big5", ScanMode::Windowed},
        {"no-such-set", ScanMode::Windowed},
        // single-byte sets over ASCII
        {"iso-8859-2", ScanMode::Bytes},
        {"windows-1252", ScanMode::Bytes},
        {"utf-8", ScanMode::Bytes},
    };
    for (const auto &c : cases)
        EXPECT_EQ(int(charsetForName(c.declared).mode), int(c.mode)) << c.declared;
}

// Through the scan a fetched page goes through, its set named by the Content-Type header (an
// EBCDIC page's own <meta> is not ASCII either).
TEST(PageCharset, AddressesOfAnEbcdicPageAreFound)
{
    const QString text = QStringLiteral(
        "<html><body><p>Write to info@shop.example.com or sales@shop.example.com.</p>\n"
        "<p>Orders: info@shop.example.com</p></body></html>");
    for (const char *charset : {"ibm037", "ibm1047"}) {
        QStringEncoder encoder(charset);
        const QByteArray page = encoder.encode(text);
        ASSERT_FALSE(encoder.hasError()) << charset;
        // As bytes the page is all "@" (its spaces) and no address.
        ASSERT_TRUE(page.contains('@'));
        ASSERT_FALSE(page.contains("info"));

        SearchState state;
        state.zeroCounts();
        state.scanPageForAddresses(page, QByteArray("text/html; charset=") + charset);
        EXPECT_EQ(state.addresses().rows(),
                  (QStringList{"info@shop.example.com", "sales@shop.example.com"}))
            << charset;
        EXPECT_EQ(state.counterText(Counter::Duplicates), "1") << charset;
    }
}
