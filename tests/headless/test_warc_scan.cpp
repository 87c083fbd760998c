// Web archives read by the file scan: the reader itself, fed in pieces, and mailtrawl --scan.
#include "mailtrawl/engine/warc.h"

#include "headless/runmailtrawl.h"
#include "support/documentfixtures.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace trawl;

namespace {

QByteArray record(const char *type, const QByteArray &uri, const QByteArray &block)
{
    QByteArray header =
        "WARC/1.0\r\nWARC-Type: " + QByteArray(type) + "\r\nWARC-Record-ID: <urn:uuid:0>\r\n";
    if (!uri.isEmpty())
        header += "WARC-Target-URI: " + uri + "\r\n";
    header += "Content-Type: application/http; msgtype=response\r\nContent-Length: " +
              QByteArray::number(block.size()) + "\r\n\r\n";
    return header + block + "\r\n\r\n";
}

QByteArray answer(const QByteArray &contentType, const QByteArray &body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// An archive as a crawler writes it: its info, then a request and a response a page.
QList<QByteArray> records()
{
    return {
        record("warcinfo", {}, "software: test\r\nformat: WARC File Format 1.0\r\n"),
        record("request", "http://archived.example.org/",
               "GET / HTTP/1.1\r\nHost: archived.example.org\r\n\r\n"),
        record("response", "http://archived.example.org/",
               answer("text/html; charset=utf-8", "<p>home@archived.example.org</p>")),
        record("metadata", "http://archived.example.org/", "fetchTimeMs: 12\r\n"),
        // WARC 1.0 writes the URI in angle brackets.
        record("response", "<http://archived.example.org/prices.pdf>",
               answer("application/pdf", trawl::test::makePdf({{"pdf@archived.example.org", {}}}))),
        record("response", "http://archived.example.org/empty", answer("text/plain", "")),
    };
}

QByteArray plain()
{
    return records().join();
}

QByteArray gzippedPerRecord()
{
    QByteArray out;
    for (const QByteArray &one : records())
        out += trawl::test::gzipped(one);
    return out;
}

struct Seen
{
    QString uri;
    QByteArray contentType;
    QByteArray body;
    bool truncated;
};

QList<Seen> readAll(const QByteArray &file, qsizetype piece, qsizetype maxBody, bool *finished)
{
    QList<Seen> seen;
    warc::Reader reader(
        [&seen](const warc::Record &r) {
            seen.append(
                {r.targetUri, r.contentType.toByteArray(), r.body.toByteArray(), r.truncated});
        },
        maxBody);
    bool fed = true;
    for (qsizetype at = 0; at < file.size() && fed; at += piece)
        fed = reader.feed(QByteArrayView(file).sliced(at, std::min(piece, file.size() - at)));
    *finished = fed && reader.finish();
    return seen;
}

TEST(WarcReader, ResponsesOfPlainAndGzippedArchivesInAnyPieces)
{
    const struct
    {
        const char *name;
        QByteArray file;
    } files[] = {{"plain", plain()},
                 {"a gzip member a record", gzippedPerRecord()},
                 {"one gzip member", trawl::test::gzipped(plain())}};
    for (const auto &f : files) {
        EXPECT_TRUE(warc::looksLikeWarc(f.file.first(std::min<qsizetype>(f.file.size(), 4096))));
        for (const qsizetype piece : {qsizetype(1), qsizetype(7), qsizetype(1 << 20)}) {
            SCOPED_TRACE(std::string(f.name) + ", pieces of " + std::to_string(piece));
            bool finished = false;
            const QList<Seen> seen = readAll(f.file, piece, 1 << 20, &finished);
            EXPECT_TRUE(finished);
            ASSERT_EQ(seen.size(), 3);
            EXPECT_EQ(seen[0].uri, "http://archived.example.org/");
            EXPECT_EQ(seen[0].contentType, "text/html; charset=utf-8");
            EXPECT_EQ(seen[0].body, "<p>home@archived.example.org</p>");
            EXPECT_EQ(seen[1].uri, "http://archived.example.org/prices.pdf");
            EXPECT_TRUE(seen[1].body.startsWith("%PDF-"));
            EXPECT_EQ(seen[2].body, "");
            EXPECT_FALSE(seen[0].truncated);
        }
    }
}

TEST(WarcReader, LongAnswersAreCutAndDamageIsTold)
{
    bool finished = false;
    QByteArray longBody(5000, 'x');
    longBody.prepend("first@archived.example.org ");
    const QByteArray file =
        record("response", "http://archived.example.org/long", answer("text/plain", longBody)) +
        plain();
    const QList<Seen> seen = readAll(file, 100, 1000, &finished);
    EXPECT_TRUE(finished);
    ASSERT_EQ(seen.size(), 4);
    EXPECT_TRUE(seen[0].truncated);
    EXPECT_EQ(seen[0].body.size(), 1000);
    EXPECT_TRUE(seen[0].body.startsWith("first@archived.example.org"));
    EXPECT_EQ(seen[1].uri, "http://archived.example.org/"); // the next record is read whole

    const QByteArray whole = plain();
    readAll(whole.first(whole.size() - 40), 64, 1 << 20, &finished);
    EXPECT_FALSE(finished); // ends inside a record
    readAll("WARC/1.0\r\nContent-Length: many\r\n\r\n", 64, 1 << 20, &finished);
    EXPECT_FALSE(finished);
    EXPECT_FALSE(warc::looksLikeWarc("<html>"));
    EXPECT_FALSE(warc::looksLikeWarc(trawl::test::gzipped("<html>")));
}

TEST(WarcScan, AddressesNameTheArchivedPages)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct
    {
        const char *name;
        QByteArray bytes;
    } files[] = {{"crawl.warc", plain()}, {"crawl.warc.gz", gzippedPerRecord()}};
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        const QString path = dir.filePath(QString::fromLatin1(f.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(f.bytes);
        file.close();
        const trawl::test::ProcessResult run =
            trawl::test::runMailtrawl({"--scan", path, "--format", "jsonl"});
        EXPECT_EQ(run.status, 0) << run.err.constData();
        const QList<QByteArray> lines = run.out.trimmed().split('\n');
        ASSERT_EQ(lines.size(), 2) << run.out.constData();
        const QJsonObject home = QJsonDocument::fromJson(lines[0]).object();
        EXPECT_EQ(home.value("address").toString(), "home@archived.example.org");
        EXPECT_EQ(home.value("page").toString(), "http://archived.example.org/");
        const QJsonObject pdf = QJsonDocument::fromJson(lines[1]).object();
        EXPECT_EQ(pdf.value("address").toString(), "pdf@archived.example.org");
        EXPECT_EQ(pdf.value("page").toString(), "http://archived.example.org/prices.pdf");
        EXPECT_TRUE(run.err.contains("documents read: 1 (PDF 1, office 0)")) << run.err.constData();
    }

    // A damaged archive is named, and what came before the damage is kept.
    const QString damaged = dir.filePath("damaged.warc");
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(records()[2] + "WARC/1.0\r\nContent-Length: x\r\n\r\n");
    file.close();
    const trawl::test::ProcessResult run = trawl::test::runMailtrawl({"--scan", damaged});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "home@archived.example.org\n");
    EXPECT_TRUE(run.err.contains(damaged.toUtf8())) << run.err.constData();
}

} // namespace
