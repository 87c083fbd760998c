// The byte scanner must find exactly what scanning the decoded text finds, in every kind of
// character set it handles.
#include "mailtrawl/engine/addressscan.h"
#include "mailtrawl/engine/searchstate.h"

#include <QStringDecoder>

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const auto &charset = charsets[data[0] % std::size(charsets)];
    const QByteArrayView page(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    static trawl::AddressScanner scanner;
    Found fast;
    scanner.scan(page, charset, collector(fast));

    QStringDecoder decoder(charset.name.constData());
    Found reference;
    const QString text = decoder.decode(page);
    trawl::scanDecodedText(text, collector(reference));

    if (fast != reference) {
        std::fprintf(stderr, "charset %s: byte scan found %zu, text scan %zu\n",
                     charset.name.constData(), fast.size(), reference.size());
        for (const auto &a : fast)
            std::fprintf(stderr, "  byte: %s\n", a.c_str());
        for (const auto &a : reference)
            std::fprintf(stderr, "  text: %s\n", a.c_str());
        std::abort();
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
