// The URL list reader on any bytes, against a plain walk over the file's lines: every line is
// counted once, only new URL lines are appended, in file order, behind the rows that were
// pending before.
#include "mailtrawl/commands/urlimport.h"
#include "mailtrawl/engine/searchstate.h"

#include <QSet>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include "support/rowtexts.h"

using trawl::test::bareRow;
using trawl::test::crawlRow;
using trawl::test::shownRows;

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
    const QStringList pendingBefore{QStringLiteral("http://a.example/x.htm2")};
    const QStringList visited{QStringLiteral("http://a.example/"),
                              QStringLiteral("http://b.example/y.htm3")};

    trawl::SearchState state;
    for (const QString &row : pendingBefore)
        state.pending().append(crawlRow(row));
    for (const QString &row : visited)
        state.visited().append(crawlRow(row));
    const trawl::ImportResult result = trawl::importUrlText(input, state);

    QStringList expected = pendingBefore;
    QSet<QString> known(pendingBefore.begin(), pendingBefore.end());
    known.unite(QSet<QString>(visited.begin(), visited.end()));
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
    if (shownRows(state.pending()) != expected)
        fail("pending rows differ from the plain walk");
    if (shownRows(state.visited()) != visited)
        fail("the visited list changed");
    for (qsizetype i = pendingBefore.size(); i < state.pending().size(); ++i) {
        if (state.pending().kindAt(i) != trawl::RowKind::Unknown)
            fail("an imported row is given a form it may not have");
    }
    return 0;
}
