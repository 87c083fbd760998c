// A site whose certificate comes from a private authority: refused as untrusted, and crawled
// once the user names that authority with --extra-ca.
#include "crawl/testsite.h"
#include "fetch/testtls.h"
#include "headless/runmailtrawl.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using trawl::test::ProcessResult;
using trawl::test::TestSite;

TEST(HeadlessTls, APrivateAuthorityIsTrustedOnlyWhenNamed)
{
    const trawl::test::SelfSignedCertificate certificate;
    ASSERT_TRUE(certificate.isValid());
    TestSite site(std::make_unique<httplib::SSLServer>(
        QFile::encodeName(certificate.certificatePath()).constData(),
        QFile::encodeName(certificate.keyPath()).constData()));
    site.add("/index.htm", "<html><p>start@site.example.org</p><a href=\"/next.htm\">n</a>");
    site.add("/next.htm", "<html><p>next@site.example.org</p></html>");
    const QString start = QString::fromStdString(site.origin("https") + "/index.htm");

    const ProcessResult untrusted = trawl::test::runMailtrawl({"--crawl", start, "-q"});
    EXPECT_EQ(untrusted.status, 4) << untrusted.err.constData();
    EXPECT_TRUE(untrusted.out.isEmpty());

    // The start page comes through pagepull, the next one through the crawl's own fetches:
    // both trust the named authority.
    const ProcessResult trusted = trawl::test::runMailtrawl(
        {"--crawl", start, "--depth", "2", "--extra-ca", certificate.certificatePath(), "-q"});
    EXPECT_EQ(trusted.status, 0) << trusted.err.constData();
    EXPECT_EQ(trusted.out, "start@site.example.org\nnext@site.example.org\n");

    QTemporaryDir dir;
    const QString notPem = dir.filePath(QStringLiteral("not.pem"));
    QFile file(notPem);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("no certificate here\n");
    file.close();
    for (const QString &bad : {notPem, dir.filePath(QStringLiteral("missing.pem"))}) {
        const ProcessResult refused =
            trawl::test::runMailtrawl({"--crawl", start, "--extra-ca", bad, "-q"});
        EXPECT_EQ(refused.status, 2) << bad.toStdString();
        EXPECT_TRUE(refused.err.contains("--extra-ca")) << refused.err.constData();
    }
}
