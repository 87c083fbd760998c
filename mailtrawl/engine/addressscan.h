#pragma once

#include "mailtrawl/engine/pagecharset.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <QStringView>

#include <array>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace trawl {

namespace detail {
constexpr std::array<bool, 256> makeAddressTable()
{
    std::array<bool, 256> t{};
    for (int c = '0'; c <= '9'; ++c)
        t[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c)
        t[c] = true;
    for (int c = 'a'; c <= 'z'; ++c)
        t[c] = true;
    t['_'] = t['.'] = t['-'] = true;
    return t;
}
constexpr std::array<bool, 256> makeLocalPartTable()
{
    std::array<bool, 256> t = makeAddressTable();
    t['+'] = true;
    return t;
}
inline constexpr std::array<bool, 256> addressTable = makeAddressTable();
inline constexpr std::array<bool, 256> localPartTable = makeLocalPartTable();
} // namespace detail

// Digits, ASCII letters, "_", "." and "-": the characters an address is grown over.
constexpr bool isAddressChar(char32_t c)
{
    return c < 256 && detail::addressTable[c];
}

// The address characters and "+": the local part, left of the "@", is grown over these.
// "+" stays out of the domain, so "a@b.com+c@d.org" still gives both addresses.
constexpr bool isLocalPartChar(char32_t c)
{
    return c < 256 && detail::localPartTable[c];
}

// The address a candidate stands for: the candidate less any trailing full stops, when that
// passes the shape check and its domain ends in a top-level domain; empty otherwise. The
// result views the candidate's bytes.
std::string_view shapedAddress(std::string_view candidate);

// Where a candidate may grow from in a page's bytes: the next "@", "&#", "&c" (of "&commat;")
// or "%40", or null. One search for each instruction set this processor has, for tests.
struct MarkSearch
{
    const char *name;
    const char *(*find)(const char *from, const char *end);
};
std::vector<MarkSearch> markSearches();

// Receives each address that passed the shape check, in page order; returns false to stop.
using AddressSink = std::function<bool(std::string_view address)>;

// The scan over decoded text, character by character: grow a candidate around each "@" (or a
// character reference to one), reading the references to address characters it grows over,
// skip the character that ended it, drop it when a "%" comes right before it, check its
// shape. A mailto link's percent-escapes are decoded and the link scanned as its address.
// Used for pages whose bytes cannot be scanned directly, and as the yardstick for the byte
// scanner. Each candidate dropped adds 1 to *dropped.
bool scanDecodedText(QStringView text, const AddressSink &sink, qsizetype *dropped = nullptr);

/// Finds the e-mail addresses of a page, working on its received bytes.
///
/// Gives the same addresses, in the same order, as decoding the page in its character set
/// (see pageCharset) and scanning the text, without decoding the page: UTF-8 and single-byte
/// pages are scanned as bytes; in legacy multi-byte pages only the bytes around each "@" are
/// decoded, to tell a real "@" or letter from the second byte of a character, and a page in
/// which a character reference or a mailto link's escape meets an address is decoded whole.
/// Keeps its decoder between pages.
class AddressScanner
{
public:
    // Returns false when the sink stopped the scan. Each candidate dropped by the shape check
    // adds 1 to *dropped.
    bool scan(QByteArrayView page, QByteArrayView contentType, const AddressSink &sink,
              qsizetype *dropped = nullptr);
    bool scan(QByteArrayView page, const PageCharset &charset, const AddressSink &sink,
              qsizetype *dropped = nullptr);

private:
    enum class Windowed { Done, NeedsWholeText };
    bool scanBytes(QByteArrayView page, const AddressSink &sink, qsizetype *dropped);
    Windowed scanWindowed(QByteArrayView page, std::vector<std::string_view> &found,
                          qsizetype &dropped);
    bool scanDecoded(QByteArrayView page, const AddressSink &sink, qsizetype *dropped);
    // Where the address before a real "@" begins, found by decoding; null when the "@" byte
    // is part of another character.
    const char *leftEndByDecoding(const char *at, const char *rest, const char *boundary);
    QStringDecoder &decoder(const QByteArray &name, QStringDecoder::Flags flags);
    QStringView decodeSpan(const char *begin, const char *end);

    QByteArray m_decoderName;
    QStringDecoder::Flags m_decoderFlags;
    std::optional<QStringDecoder> m_decoder;
    QString m_window;
    std::vector<std::string_view> m_found; // a legacy page's, until it is known whole
};

} // namespace trawl
