// The four filter boxes against a plain walk over their texts, and the ways the answer may
// move when a box gains a token.
#include "mailtrawl/engine/addressfilter.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

using trawl::AddressFilter;

// Whether the address ends in the token, the letters that fall in its domain (after its last
// "@") in any ASCII case.
bool endsInToken(const QString &address, const QString &token)
{
    if (token.size() > address.size())
        return false;
    const qsizetype domain = address.lastIndexOf(u'@') + 1;
    const qsizetype from = address.size() - token.size();
    for (qsizetype i = 0; i < token.size(); ++i) {
        const QChar a = address[from + i];
        const QChar t = token[i];
        const auto lower = [](QChar c) {
            return c >= u'A' && c <= u'Z' ? QChar(c.unicode() + 32) : c;
        };
        if (from + i >= domain ? lower(a) != lower(t) : a != t)
            return false;
    }
    return true;
}

// The filters as the boxes describe them: walk each text's space-separated tokens.
bool plainWalk(const std::array<QString, 4> &boxes, const QString &address)
{
    const QString name = address.left(address.indexOf(u'@') + 1).toLower();
    bool passed[4];
    for (int box = 0; box < 4; ++box) {
        const bool inclusive = box == AddressFilter::OnlyDomains || box == AddressFilter::OnlyNames;
        const QString &text = boxes[size_t(box)];
        if (text.isEmpty()) {
            passed[box] = true;
            continue;
        }
        bool matched = false;
        QString rest = text + u' ';
        while (rest.contains(u' ')) {
            const qsizetype space = rest.indexOf(u' ');
            if (space > 0) {
                const QString token = rest.left(space);
                if (box < 2 ? endsInToken(address, token) : name.contains(token))
                    matched = true;
            }
            rest = rest.mid(space + 1);
        }
        passed[box] = inclusive ? matched : !matched;
    }
    return passed[0] && passed[1] && passed[2] && passed[3];
}

AddressFilter filterWith(const std::array<QString, 4> &boxes)
{
    AddressFilter filter;
    for (int box = 0; box < 4; ++box)
        filter.setText(box, boxes[size_t(box)]);
    return filter;
}

// Aborting is what makes the fuzzer keep the input as a failure.
[[noreturn]] void fail(const char *what, const std::array<QString, 4> &boxes,
                       const QString &address)
{
    std::fprintf(stderr, "%s\n", what);
    for (const QString &box : boxes)
        std::fprintf(stderr, "  box: [%s]\n", box.toUtf8().constData());
    std::fprintf(stderr, "  address: [%s]\n", address.toUtf8().constData());
    std::abort();
}

} // namespace

// Input: four box texts and an address, separated by line feeds.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> parts =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)).split('\n');
    std::array<QString, 4> boxes;
    for (size_t box = 0; box < 4; ++box)
        boxes[box] =
            qsizetype(box) < parts.size() ? QString::fromUtf8(parts[qsizetype(box)]) : QString();
    const QByteArray addressBytes = parts.size() > 4 ? parts[4] : QByteArray();
    const QString address = QString::fromUtf8(addressBytes);

    const AddressFilter filter = filterWith(boxes);
    const bool accepted = filter.accepts(address);
    if (accepted != plainWalk(boxes, address))
        fail("filter differs from the plain walk", boxes, address);

    // Bytes that are not valid UTF-8 decode to replacement characters, so the two forms are
    // compared for plain ASCII only.
    const bool ascii = std::all_of(addressBytes.begin(), addressBytes.end(),
                                   [](char c) { return uchar(c) < 0x80; });
    if (ascii && filter.accepts(std::string_view(addressBytes.constData(),
                                                 size_t(addressBytes.size()))) != accepted)
        fail("byte and text forms differ", boxes, address);

    if (!AddressFilter().accepts(address))
        fail("empty boxes rejected", boxes, address);

    // Another token in an inclusive box can only let more through, in an exclusive box less.
    for (int box = 0; box < 4; ++box) {
        // An empty box is left out because its first token can turn the answer either way: an
        // empty inclusive box passes everything, one with a token only what matches.
        std::array<QString, 4> more = boxes;
        if (more[size_t(box)].isEmpty())
            continue;
        more[size_t(box)] += QStringLiteral(" ") + address.right(3);
        const bool inclusive = box == AddressFilter::OnlyDomains || box == AddressFilter::OnlyNames;
        const bool now = filterWith(more).accepts(address);
        if (inclusive ? (accepted && !now) : (!accepted && now))
            fail("a token more turned the answer the wrong way", more, address);
    }
    return 0;
}
