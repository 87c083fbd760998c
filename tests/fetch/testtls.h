#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QTemporaryDir>

namespace trawl::test {

// A self-signed certificate for 127.0.0.1 and its private key, made fresh with OpenSSL and
// written as PEM files into a temporary folder that lives as long as this object.
class SelfSignedCertificate
{
public:
    SelfSignedCertificate();

    bool isValid() const { return !m_certificate.isNull(); }
    QString certificatePath() const { return m_dir.filePath(QStringLiteral("cert.pem")); }
    QString keyPath() const { return m_dir.filePath(QStringLiteral("key.pem")); }
    QSslCertificate certificate() const { return m_certificate; }

private:
    QTemporaryDir m_dir;
    QSslCertificate m_certificate;
};

// Trusts a certificate in this process only, for as long as the object lives: the fetch
// module and Qt's default TLS configuration get it as one more CA and are put back afterwards.
// Verification stays on.
class ScopedTrust
{
public:
    explicit ScopedTrust(const QSslCertificate &certificate);
    ~ScopedTrust();
    ScopedTrust(const ScopedTrust &) = delete;
    ScopedTrust &operator=(const ScopedTrust &) = delete;

private:
    QSslConfiguration m_saved;
    QByteArray m_savedFetchCa;
};

} // namespace trawl::test
