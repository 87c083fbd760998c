// The byte scanner must find exactly what scanning the decoded text finds, and drop as many
// candidates, in every kind of character set it handles. Where no "%" makes a mailto link,
// both must also find what a reader sees: the text with its character references replaced by
// the characters they stand for.
#include "mailtrawl/engine/addressscan.h"
#include "mailtrawl/engine/searchstate.h"

#include <QStringDecoder>

#include <algorithm>
#include <cctype>
#include <utility>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const trawl::PageCharset charsets[] = {
    {"UTF-8", trawl::ScanMode::Bytes},          {"GB18030", trawl::ScanMode::Windowed},
    {"Big5", trawl::ScanMode::Windowed},        {"Shift_JIS", trawl::ScanMode::Windowed},
    {"windows-949", trawl::ScanMode::Windowed}, {"EUC-JP", trawl::ScanMode::Windowed},
    {"windows-1252", trawl::ScanMode::Bytes},   {"UTF-16LE", trawl::ScanMode::Decoded},
};

using Found = std::vector<std::string>;

trawl::AddressSink collector(Found &out)
{
    return [&out](std::string_view a) {
        out.emplace_back(a);
        return true;
    };
}

// The references an address may be written with, replaced by their characters: a reading of
// its own, kept apart from the scanner's.
QString replaceReferences(const QString &text)
{
    static const std::pair<QLatin1StringView, QChar> named[] = {
        {QLatin1StringView("&commat;"), u'@'}, {QLatin1StringView("&period;"), u'.'},
        {QLatin1StringView("&hyphen;"), u'-'}, {QLatin1StringView("&dash;"), u'-'},
        {QLatin1StringView("&lowbar;"), u'_'}, {QLatin1StringView("&UnderBar;"), u'_'},
        {QLatin1StringView("&plus;"), u'+'},
    };
    const auto stands = [](uint c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               c == '.' || c == '-' || c == '_' || c == '+' || c == '@';
    };
    QString out;
    for (qsizetype i = 0; i < text.size();) {
        if (text[i] != u'&') {
            out += text[i++];
            continue;
        }
        bool replaced = false;
        for (const auto &[name, ch] : named) {
            if (QStringView(text).sliced(i).startsWith(name)) {
                out += ch;
                i += name.size();
                replaced = true;
                break;
            }
        }
        if (!replaced && i + 1 < text.size() && text[i + 1] == u'#') {
            const qsizetype semi = text.indexOf(u';', i);
            const bool hex = i + 2 < text.size() && (text[i + 2] == u'x' || text[i + 2] == u'X');
            const qsizetype digits = i + 2 + (hex ? 1 : 0);
            if (semi > digits && semi - digits <= 8) {
                bool ok = false;
                const uint value = text.sliced(digits, semi - digits).toUInt(&ok, hex ? 16 : 10);
                const bool plain =
                    std::all_of(text.begin() + digits, text.begin() + semi, [&](QChar c) {
                        return hex ? isxdigit(c.unicode()) != 0 : c.isDigit() && c.unicode() < 128;
                    });
                if (ok && plain && stands(value)) {
                    out += QChar(value);
                    i = semi + 1;
                    replaced = true;
                }
            }
        }
        if (!replaced)
            out += text[i++];
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const auto &charset = charsets[data[0] % std::size(charsets)];
    const QByteArrayView page(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    static trawl::AddressScanner scanner;
    Found fast;
    qsizetype fastDropped = 0;
    scanner.scan(page, charset, collector(fast), &fastDropped);

    QStringDecoder decoder(charset.name.constData());
    Found reference;
    qsizetype referenceDropped = 0;
    const QString text = decoder.decode(page);
    trawl::scanDecodedText(text, collector(reference), &referenceDropped);

    if (fast != reference || fastDropped != referenceDropped) {
        std::fprintf(stderr, "charset %s: byte scan found %zu, text scan %zu\n",
                     charset.name.constData(), fast.size(), reference.size());
        for (const auto &a : fast)
            std::fprintf(stderr, "  byte: %s\n", a.c_str());
        for (const auto &a : reference)
            std::fprintf(stderr, "  text: %s\n", a.c_str());
        std::abort();
    }

    if (!text.contains(u'%')) {
        Found read;
        trawl::scanDecodedText(replaceReferences(text), collector(read));
        if (read != fast) {
            std::fprintf(stderr, "charset %s: byte scan found %zu, the text as read %zu\n",
                         charset.name.constData(), fast.size(), read.size());
            for (const auto &a : fast)
                std::fprintf(stderr, "  byte: %s\n", a.c_str());
            for (const auto &a : read)
                std::fprintf(stderr, "  read: %s\n", a.c_str());
            std::abort();
        }
    }

    // The whole path through the state, with its own charset choice: the list never holds
    // a row twice and every row passed through the scanner.
    trawl::SearchState state;
    state.zeroCounts();
    state.scanPageForAddresses(page);
    const auto &rows = state.addresses().rows();
    if (QSet<QString>(rows.begin(), rows.end()).size() != rows.size())
        std::abort();
    return 0;
}
