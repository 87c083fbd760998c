#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace trawl {

// How the address scanner has to treat a page's bytes to see the characters a reader sees.
enum class ScanMode {
    Bytes,    // UTF-8 and single-byte sets: every byte below 0x80 is the character it looks
              // like, nothing else is ASCII
    Windowed, // legacy multi-byte sets (GB18030, Big5, ...): an ASCII-looking byte may be the
              // second half of a character, so each "@" is checked by decoding around it
    Decoded,  // sets whose bytes are not ASCII-transparent (UTF-16, ISO-2022-JP): decoded
              // whole; the replacement encoding has no decoder and no text
};

struct PageCharset
{
    QByteArray name; // a name QStringDecoder knows; "replacement", which none knows, for the
                     // sets browsers refuse to read (ISO-2022-KR, HZ, ...)
    ScanMode mode = ScanMode::Bytes;
    // The encoding's name in the WHATWG Encoding Standard ("GBK", "UTF-8"); empty in a
    // charset made by hand.
    QByteArray standardName = {};
};

// The page's lower-cased text contains "utf-8" anywhere.
bool mentionsUtf8(QByteArrayView page);

// The charset named by a Content-Type value ("text/html; charset=gbk") or, when that names
// none, by the first "charset=" of the page's head. Lower-case; empty when neither names one.
QByteArray declaredCharset(QByteArrayView page, QByteArrayView contentType = {});

// The WHATWG Encoding Standard's name of the encoding a label stands for ("GBK" for
// " GB2312"): letters in any case, ASCII whitespace around it ignored. Empty for a label
// browsers do not know.
QByteArrayView encodingForLabel(QByteArrayView label);

// The character set in which a browser reads the page: the one its byte order mark names,
// else the Content-Type's charset, else the first <meta> declaration among its tags (a label
// browsers do not know declares nothing). A page that declares none is UTF-8 when its text
// mentions "utf-8", else GB18030, the code page our users' pages are written in.
PageCharset pageCharset(QByteArrayView page, QByteArrayView contentType = {});
// The set the page declares (byte order mark, Content-Type, <meta>), none when it declares
// none: the first steps of pageCharset, for a reader that applies the rest itself.
std::optional<PageCharset> declaredPageCharset(QByteArrayView page,
                                               QByteArrayView contentType = {});
// The set of a page that declares none: UTF-8 when it mentions "utf-8", else GB18030.
PageCharset undeclaredPageCharset(bool mentionsUtf8);

// The character set a label names (gb2312 and gbk read with the GB18030 decoder, euc-kr as
// windows-949, ...); GB18030 for a label browsers do not know.
PageCharset charsetForName(QByteArrayView declared);

} // namespace trawl
