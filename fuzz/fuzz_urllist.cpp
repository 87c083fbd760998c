// The URL list reader on any bytes, against a plain walk over the file's lines: every line is
// counted once, only URL lines that equal no pending or visited URL are appended, each whole
// and without a depth, in file order, behind the rows that were pending before.
#include "mailtrawl/commands/urlimport.h"
#include "mailtrawl/engine/searchstate.h"
#include "tests/support/rowtexts.h"

#include <QSet>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using trawl::test::bareRow;
using trawl::test::crawlRow;

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

QStringList plainLines(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    QStringList lines = QString::fromUtf8(bytes).split(u'\n');
    if (lines.last().isEmpty())
        lines.removeLast(); // the end of the last line, or an empty file
    for (QString &line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    return lines;
}

bool plainAccepts(const QString &line)
{
    QString lower = line.left(8);
    for (QChar &c : lower) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    }
    if (lower.startsWith(QLatin1StringView("http://")))
        return line.size() > 11;
    if (lower.startsWith(QLatin1StringView("https://")))
        return line.size() > 12;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    // URLs that end in digits, with and without depths: none of them is a prefix of another.
    const QList<trawl::UrlRow> pendingBefore{crawlRow(QStringLiteral("http://a.example/x.htm2")),
                                             bareRow(QStringLiteral("http://a.example/p/12"))};
    const QList<trawl::UrlRow> visited{bareRow(QStringLiteral("http://a.example/")),
                                       crawlRow(QStringLiteral("http://b.example/y.htm3"))};

    trawl::SearchState state;
    for (const trawl::UrlRow &row : pendingBefore)
        state.pending().append(row);
    for (const trawl::UrlRow &row : visited)
        state.visited().append(row);
    const trawl::ImportResult result = trawl::importUrlText(input, state);

    QStringList expected;
    QSet<QString> known;
    for (const trawl::UrlRow &row : pendingBefore + visited) {
        if (pendingBefore.contains(row))
            expected << row.url;
        known.insert(row.url);
    }
    int duplicate = 0, invalid = 0;
    for (const QString &line : plainLines(input)) {
        if (!plainAccepts(line))
            ++invalid;
        else if (known.contains(line))
            ++duplicate;
        else {
            expected << line;
            known.insert(line);
        }
    }

    if (!result.ok())
        fail("reading bytes failed");
    if (result.invalid != invalid || result.duplicate != duplicate)
        fail("counters differ from the plain walk");
    if (result.added != expected.size() - pendingBefore.size())
        fail("added counter differs from the rows appended");
    if (state.pending().rows() != expected)
        fail("pending rows differ from the plain walk");
    if (state.visited().urlRows() != visited)
        fail("the visited list changed");
    for (qsizetype i = 0; i < pendingBefore.size(); ++i) {
        if (state.pending().rowAt(i) != pendingBefore.at(i))
            fail("a row pending before changed");
    }
    for (qsizetype i = pendingBefore.size(); i < state.pending().size(); ++i) {
        if (state.pending().depthAt(i))
            fail("an imported row is given a depth");
    }
    return 0;
}
