/*
 * Makes a short-lived certificate authority, a server certificate signed by it and a self-signed
 * one for the same server key, and writes them as PEM files. MakeTestCerts sets the order: the
 * authority's key and certificate come first because the server certificate is signed with them.
 * The OpenSSL keys and certificates are held by unique_ptr, so they are freed when Check throws.
 */
#include "TestCerts.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace Testing {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Cert = std::unique_ptr<X509, decltype(&X509_free)>;

void Check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("making a test certificate: ") + what);
}

Key NewKey() {
    Key key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
    Check(key != nullptr, "key");
    return key;
}

// The context gives OpenSSL the issuer and the subject, from which it works out values such as
// "hash" and "keyid".
void AddExt(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    Check(ext != nullptr, value);
    X509_add_ext(cert, ext, -1);
    // X509_add_ext stores a copy, so this one still has to be freed here.
    X509_EXTENSION_free(ext);
}

// A null issuer makes the certificate name itself as issuer; issuerKey must then be the private
// half of its own key.
Cert NewCert(EVP_PKEY* key, const std::string& cn, X509* issuer, EVP_PKEY* issuerKey, bool ca,
             const std::string& san, long serial) {
    Cert cert(X509_new(), &X509_free);
    Check(cert != nullptr, "certificate");
    // The field counts from zero: 2 means X.509 version 3, which extensions require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Starting an hour in the past tolerates small clock differences.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn.c_str()),
                               -1, -1, 0);
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    X509* signer = issuer ? issuer : cert.get();
    if (ca) {
        AddExt(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExt(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        // The "keyid" of a certificate signed by this one is copied from here. The hash is taken
        // over the public key, which is why the key is set earlier.
        AddExt(cert.get(), signer, NID_subject_key_identifier, "hash");
    } else {
        AddExt(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        AddExt(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        AddExt(cert.get(), signer, NID_subject_alt_name, san.c_str());
        if (issuer) AddExt(cert.get(), signer, NID_authority_key_identifier, "keyid");
    }
    // Comes last because the signature covers all fields and extensions set above.
    Check(X509_sign(cert.get(), issuerKey, EVP_sha256()) > 0, "signature");
    return cert;
}

void WriteCert(const std::string& path, X509* cert) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    Check(f != nullptr, path.c_str());
    PEM_write_X509(f, cert);
    std::fclose(f);
}

}  // namespace

TestCerts MakeTestCerts(const std::filesystem::path& folder, const std::string& host) {
    std::filesystem::create_directories(folder);
    const bool isIp = host.find_first_not_of("0123456789.") == std::string::npos;
    const std::string san = (isIp ? "IP:" : "DNS:") + host;

    Key caKey = NewKey();
    Cert ca = NewCert(caKey.get(), "Hollin Test Authority", nullptr, caKey.get(), true, "", 1);
    Key serverKey = NewKey();
    Cert server = NewCert(serverKey.get(), host, ca.get(), caKey.get(), false, san, 2);
    Cert self = NewCert(serverKey.get(), host, nullptr, serverKey.get(), false, san, 3);

    TestCerts out;
    out.caFile = (folder / "ca.pem").string();
    out.certFile = (folder / "server.pem").string();
    out.keyFile = (folder / "server.key").string();
    out.selfSigned = (folder / "self.pem").string();
    WriteCert(out.caFile, ca.get());
    WriteCert(out.certFile, server.get());
    WriteCert(out.selfSigned, self.get());
    std::FILE* f = std::fopen(out.keyFile.c_str(), "wb");
    Check(f != nullptr, out.keyFile.c_str());
    // No cipher and no passphrase: the key is written unencrypted, so it can be loaded without a
    // prompt.
    PEM_write_PrivateKey(f, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
    return out;
}

}  // namespace Testing
