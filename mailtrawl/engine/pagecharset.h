#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace trawl {

// How the address scanner has to treat a page's bytes to see the characters a reader sees.
enum class ScanMode {
    Bytes,    // UTF-8: every byte below 0x80 is the character it looks like, nothing else is ASCII
    Windowed, // legacy multi-byte sets (GB18030, Big5, ...): an ASCII-looking byte may be the
              // second half of a character, so each "@" is checked by decoding around it
    Decoded,  // sets whose bytes are not ASCII-transparent (UTF-16, ISO-2022, HZ, EBCDIC):
              // decode whole
};

struct PageCharset
{
    QByteArray name; // a name QStringDecoder knows
    ScanMode mode = ScanMode::Bytes;
};

// The page's lower-cased text contains "utf-8" anywhere.
bool mentionsUtf8(QByteArrayView page);

// The charset named by a Content-Type value ("text/html; charset=gbk") or, when that names
// none, by the first "charset=" of the page's head. Lower-case; empty when neither names one.
QByteArray declaredCharset(QByteArrayView page, QByteArrayView contentType = {});

// The character set in which the page is read: UTF-8 when its text mentions "utf-8", else its
// declared set, else GB18030, the code page our users' pages are written in.
PageCharset pageCharset(QByteArrayView page, QByteArrayView contentType = {});

// Maps a declared name to the decoder a browser would use for it (gb2312 and gbk read as
// GB18030, euc-kr as windows-949, ...). Unknown names give GB18030.
PageCharset charsetForName(QByteArrayView declared);

} // namespace trawl
