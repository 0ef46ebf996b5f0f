/*
 * Builds a certificate chain of two in memory and writes it as PEM files for a TLS server and its
 * clients. The CA comes first, because the server certificate takes its issuer name, key
 * identifier and signature from it. For both, the name, key and extensions are filled in before
 * signing, since the signature covers them. The CA's private key is not written out and is freed
 * on return, so nothing more can be signed with it and each run needs its new ca.pem. A failing
 * step throws.
 */
#include "TestCertificates.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>

namespace pvlocal {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;
using BioPtr = std::unique_ptr<BIO, BioFree>;

void Check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("certificate generation failed: ") + what);
    }
}

KeyPtr MakeKey() {
    KeyPtr key(EVP_EC_gen("P-256"));
    Check(key != nullptr, "EC key");
    return key;
}

void SetName(X509_NAME* name, const char* common_name) {
    // Length -1 lets OpenSSL measure the text, position -1 appends the entry, and set 0 gives it a
    // relative name of its own.
    Check(X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char*>("Trovel local service"), -1, -1,
                                     0) == 1,
          "name");
    Check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0) == 1,
          "name");
}

void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The context supplies the certificates from which "hash" and "keyid" values are computed. The
    // subject's public key must therefore be set already, and an issuer needs its own key
    // identifier before others refer to it.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    Check(extension != nullptr, "extension");
    const bool added = X509_add_ext(cert, extension, -1) == 1;
    // X509_add_ext stores a copy, so the extension is freed here in either case, before Check can
    // throw.
    X509_EXTENSION_free(extension);
    Check(added, "extension");
}

CertPtr NewCertificate(EVP_PKEY* key, const char* common_name, long valid_days) {
    CertPtr cert(X509_new());
    Check(cert != nullptr, "certificate");
    // Version numbers are stored from zero, so 2 means X.509 v3, which extensions require.
    Check(X509_set_version(cert.get(), 2) == 1, "version");
    std::unique_ptr<BIGNUM, decltype(&BN_free)> serial(BN_new(), BN_free);
    Check(serial && BN_rand(serial.get(), 120, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1, "serial");
    Check(BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())) != nullptr, "serial");
    // Starting an hour back lets a client whose clock is slightly slow accept the certificate at
    // once.
    Check(X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) != nullptr, "validity");
    Check(X509_gmtime_adj(X509_getm_notAfter(cert.get()), valid_days * 24 * 3600) != nullptr, "validity");
    Check(X509_set_pubkey(cert.get(), key) == 1, "public key");
    SetName(X509_get_subject_name(cert.get()), common_name);
    return cert;
}

void WriteFile(const std::string& path, mode_t mode, const std::function<int(BIO*)>& write) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    Check(bio != nullptr && write(bio.get()) == 1, "PEM encoding");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    const std::string temp = path + ".tmp";
    ::unlink(temp.c_str());
    // With the old temporary file unlinked, O_EXCL guarantees a new one, so `mode` (less the
    // umask) applies from the start; reopening an existing file would keep its old permissions.
    // The rename then replaces the target in one step, and readers see the old or the new content,
    // not a partial file.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        throw std::runtime_error("cannot write " + temp + ": " + std::strerror(errno));
    }
    const bool written = ::write(fd, data, static_cast<size_t>(size)) == size;
    // Closed before the results are judged, so a short write does not leak the descriptor; a short
    // write counts as failure and is not retried.
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        throw std::runtime_error("cannot write " + path);
    }
}

}  // namespace

TlsFiles MakeTestCertificates(const std::string& dir, const std::vector<std::string>& dns_names,
                              const std::vector<std::string>& ip_addresses) {
    // Makes the last path component only, so the parent must exist. A folder already there is
    // accepted and keeps its permissions.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        throw std::runtime_error("cannot make " + dir + ": " + std::strerror(errno));
    }

    const KeyPtr ca_key = MakeKey();
    CertPtr ca = NewCertificate(ca_key.get(), "Trovel local test CA", 3650);
    Check(X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get())) == 1, "issuer");
    // A path length of 0 lets this CA sign end certificates but no further CA below it.
    AddExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    AddExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    AddExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    Check(X509_sign(ca.get(), ca_key.get(), EVP_sha256()) > 0, "CA signature");

    const KeyPtr server_key = MakeKey();
    const char* common_name = dns_names.empty() ? "localhost" : dns_names.front().c_str();
    CertPtr server = NewCertificate(server_key.get(), common_name, 825);
    Check(X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get())) == 1, "issuer");
    std::string alt_names;
    for (const auto& name : dns_names) {
        alt_names += (alt_names.empty() ? "DNS:" : ",DNS:") + name;
    }
    for (const auto& ip : ip_addresses) {
        alt_names += (alt_names.empty() ? "IP:" : ",IP:") + ip;
    }
    AddExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature");
    AddExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    AddExtension(server.get(), ca.get(), NID_subject_key_identifier, "hash");
    // Copies the CA's subject key identifier, so that extension has to be on the CA by now;
    // "always" makes a missing one an error.
    AddExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
    AddExtension(server.get(), ca.get(), NID_subject_alt_name, alt_names);
    Check(X509_sign(server.get(), ca_key.get(), EVP_sha256()) > 0, "server signature");

    TlsFiles files{dir + "/ca.pem", dir + "/server.pem", dir + "/server.key"};
    WriteFile(files.ca_file, 0644, [&](BIO* bio) { return PEM_write_bio_X509(bio, ca.get()); });
    WriteFile(files.cert_file, 0644, [&](BIO* bio) { return PEM_write_bio_X509(bio, server.get()); });
    WriteFile(files.key_file, 0600, [&](BIO* bio) {
        return PEM_write_bio_PrivateKey(bio, server_key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    return files;
}

}  // namespace pvlocal
