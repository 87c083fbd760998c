// Writes the benchmark corpus as files: DIR/pages/page-NNNNNN.html, one page each, and
// DIR/corpus.txt with what went in. Usage: gen_corpus DIR SIZE_MB [SEED], or
// gen_corpus --version for the generator version that corpus.txt records.

#include "bench/corpus.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Returns the exit status for a wrong command line, 2, so that main can return the call itself; a
// failed run ends with 1 instead.
int usage()
{
    std::fputs("usage: gen_corpus DIR SIZE_MB [SEED]\n"
               "  writes DIR/pages/page-NNNNNN.html (one page each) and DIR/corpus.txt\n"
               "       gen_corpus --version\n",
               stderr);
    return 2;
}

// Creates the file or replaces what it held. A write that takes fewer bytes than given counts as a
// failure too. The message goes to stderr because stdout carries the summary.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "gen_corpus: cannot write %s: %s\n", qPrintable(path),
                     qPrintable(file.errorString()));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // Tested before the argument count, which would turn a lone argument down.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%d\n", trawl::bench::GeneratorVersion);
        return 0;
    }
    if (argc < 3 || argc > 4)
        return usage();
    const QString dir = QString::fromLocal8Bit(argv[1]);
    char *end = nullptr;
    const long long sizeMb = std::strtoll(argv[2], &end, 10);
    // strtoll leaves end at the first character it could not use, so "12x" is refused rather than
    // read as 12.
    if (*end || sizeMb <= 0)
        return usage();
    std::uint64_t seed = trawl::bench::DefaultSeed;
    if (argc == 4) {
        seed = std::strtoull(argv[3], &end, 10);
        if (*end)
            return usage();
    }

    const QString pagesDir = dir + QStringLiteral("/pages");
    // Mixing in pages of an older corpus would make its counts lie.
    if (QDir(pagesDir).exists() && !QDir(pagesDir).isEmpty()) {
        std::fprintf(stderr, "gen_corpus: %s already holds pages\n", qPrintable(pagesDir));
        return 1;
    }
    // mkpath also creates missing parents and succeeds on a directory that exists, so an empty
    // pages directory is accepted.
    if (!QDir().mkpath(pagesDir)) {
        std::fprintf(stderr, "gen_corpus: cannot create %s\n", qPrintable(pagesDir));
        return 1;
    }

    trawl::bench::CorpusGenerator generator(seed);
    // In units of 1024 * 1024 bytes: a SIZE_MB of 2 gives a target of 2097152.
    const std::int64_t target = sizeMb * 1024 * 1024;
    // The total is tested before each page, so the last page is the one that reaches the target,
    // and the corpus may run over it by part of that page.
    for (int n = 0; generator.truth().bytes < target; ++n) {
        const trawl::bench::CorpusPage page = generator.nextPage();
        // The number is padded with zeros to six digits: n = 42 gives page-000042.html, which
        // keeps names in page order when sorted.
        const QString name =
            QStringLiteral("%1/page-%2.html").arg(pagesDir).arg(n, 6, 10, QLatin1Char('0'));
        if (!writeFile(name, page.bytes))
            return 1;
    }

    const trawl::bench::CorpusTruth &t = generator.truth();
    QByteArray summary;
    summary += "generator " + QByteArray::number(trawl::bench::GeneratorVersion) + '\n';
    summary += "seed " + QByteArray::number(quint64(seed)) + '\n';
    summary += "size_mb " + QByteArray::number(sizeMb) + '\n';
    summary += "pages " + QByteArray::number(t.pages) + '\n';
    summary += "bytes " + QByteArray::number(t.bytes) + '\n';
    // The cast relies on the encodings being numbered from 0 without gaps; the same numbers index
    // both arrays.
    for (int e = 0; e < trawl::bench::PageEncodingCount; ++e) {
        const QByteArray name = trawl::bench::encodingName(trawl::bench::PageEncoding(e));
        summary += "pages_" + name + ' ' + QByteArray::number(t.pagesByEncoding[size_t(e)]) + '\n';
        summary += "bytes_" + name + ' ' + QByteArray::number(t.bytesByEncoding[size_t(e)]) + '\n';
    }
    summary += "undeclared_pages " + QByteArray::number(t.undeclaredPages) + '\n';
    summary += "links " + QByteArray::number(t.links) + '\n';
    summary += "address_like " + QByteArray::number(t.addressLike) + '\n';
    // Comes after the last page, since the counts are complete only then; a run that fails on a
    // page returns before this.
    if (!writeFile(dir + QStringLiteral("/corpus.txt"), summary))
        return 1;
    std::fwrite(summary.constData(), 1, size_t(summary.size()), stdout);
    return 0;
}
