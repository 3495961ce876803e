/*
 * Builds a key and a certificate in memory, signs the certificate with that same key and hands
 * both to the TLS context. Each OpenSSL result passes through check, which throws on failure, and
 * the unique_ptrs then free what was already made.
 */
#include "fakes/tls.hpp"

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace qv::fakes {

namespace {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct ExtDeleter {
    void operator()(X509_EXTENSION* ext) const { X509_EXTENSION_free(ext); }
};

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("certificate: ") + what);
}

}  // namespace

void use_self_signed_certificate(boost::asio::ssl::context& context) {
    std::unique_ptr<EVP_PKEY, KeyDeleter> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    check(key != nullptr, "key generation failed");

    std::unique_ptr<X509, CertDeleter> cert(X509_new());
    check(cert != nullptr, "out of memory");
    // The field counts from zero, so 2 means X.509 version 3, which extensions require.
    check(X509_set_version(cert.get(), 2) == 1, "version");
    check(ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1) == 1, "serial");
    // Valid from an hour ago, which tolerates a client clock slightly behind, until 24 hours from
    // now.
    check(X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) != nullptr, "validity");
    check(X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400) != nullptr, "validity");
    check(X509_set_pubkey(cert.get(), key.get()) == 1, "public key");
    // The name still belongs to the certificate, so it is edited in place and must not be freed.
    X509_NAME* name = X509_get_subject_name(cert.get());
    const unsigned char cn[] = "127.0.0.1";
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, cn, -1, -1, 0) == 1, "subject");
    check(X509_set_issuer_name(cert.get(), name) == 1, "issuer");

    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, ExtDeleter> san(
        X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "IP:127.0.0.1"));
    check(san != nullptr && X509_add_ext(cert.get(), san.get(), -1) == 1, "subject alternative name");
    // Signing covers all fields set above, so it comes last. It returns the signature's length,
    // not 1.
    check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "signature");

    // The context takes its own references, so both pointers may be released on return.
    check(SSL_CTX_use_certificate(context.native_handle(), cert.get()) == 1, "use certificate");
    check(SSL_CTX_use_PrivateKey(context.native_handle(), key.get()) == 1, "use key");
}

}  // namespace qv::fakes
