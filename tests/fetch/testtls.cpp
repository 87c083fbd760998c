#include "fetch/testtls.h"

#include "common/pagetransfer.h"

#include <QFile>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <functional>
#include <memory>

namespace trawl::test {

namespace {

template<auto Free> struct Deleter
{
    template<class T> void operator()(T *p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO_free_all>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION_free>>;

bool addExtension(X509 *cert, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is both issuer and subject here because it signs itself.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    const ExtPtr extension(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    // X509_add_ext stores a copy, so the extension made here is still freed by its own pointer; -1
    // appends it after those already there.
    return extension && X509_add_ext(cert, extension.get(), -1) == 1;
}

CertPtr makeCertificate(EVP_PKEY *key)
{
    CertPtr cert(X509_new());
    if (!cert)
        return nullptr;
    // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    // Signing comes last because the signature covers the key and extensions; a later change would
    // invalidate it. X509_sign returns the signature's length, so failure is 0, not anything other
    // than 1.
    if (X509_set_pubkey(cert.get(), key) != 1 ||
        !addExtension(cert.get(), NID_basic_constraints, "critical,CA:FALSE") ||
        !addExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1") ||
        !addExtension(cert.get(), NID_ext_key_usage, "serverAuth") ||
        X509_sign(cert.get(), key, EVP_sha256()) == 0)
        return nullptr;
    return cert;
}

bool writePem(const QString &path, const std::function<int(BIO *)> &write)
{
    // The file is closed, and so flushed, when bio goes out of scope, before the constructor reads
    // the certificate back.
    const BioPtr bio(BIO_new_file(QFile::encodeName(path).constData(), "w"));
    return bio && write(bio.get()) == 1;
}

} // namespace

SelfSignedCertificate::SelfSignedCertificate()
{
    if (!m_dir.isValid())
        return;
    const KeyPtr key(EVP_EC_gen("P-256"));
    if (!key)
        return;
    const CertPtr cert = makeCertificate(key.get());
    if (!cert)
        return;
    const bool written =
        writePem(certificatePath(),
                 [&](BIO *bio) { return PEM_write_bio_X509(bio, cert.get()); }) &&
        writePem(keyPath(), [&](BIO *bio) {
            return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
        });
    if (!written)
        return;
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(certificatePath());
    if (certificates.size() == 1)
        m_certificate = certificates.front();
}

ScopedTrust::ScopedTrust(const QSslCertificate &certificate)
    : m_saved(QSslConfiguration::defaultConfiguration()),
      m_savedFetchCa(fetch::extraCaCertificates())
{
    // Appends to the saved PEM text, so CAs set earlier stay trusted.
    fetch::setExtraCaCertificates(m_savedFetchCa + certificate.toPem());
    QSslConfiguration trusting = m_saved;
    trusting.addCaCertificates({certificate});
    QSslConfiguration::setDefaultConfiguration(trusting);
}

ScopedTrust::~ScopedTrust()
{
    fetch::setExtraCaCertificates(m_savedFetchCa);
    QSslConfiguration::setDefaultConfiguration(m_saved);
}

} // namespace trawl::test
