/*
 * Makes, writes and loads the server's TLS identity with OpenSSL. ensureServerIdentity has
 * makeIdentity create a P-256 key and a self-signed certificate whenever either file is missing
 * from the folder. Then, exactly as for a pair given on the command line, loadServerIdentity reads
 * both PEM files, checks that the key matches the certificate, and records their paths and the
 * certificate's SHA-256 fingerprint.
 */
#include "net/tls.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace vxm::net {

namespace fs = std::filesystem;

namespace {

// Ten years of 365 days in seconds, 315,360,000: the certificate's lifetime from now.
constexpr long tenYears = 10L * 365 * 24 * 3600;

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// A new file only, created with `mode` from the start, so that a key is
// never readable by others even for a moment.
File createExclusive(const fs::path& path, mode_t mode)
{
    // O_EXCL fails when the path exists, which is why makeIdentity removes leftover temporary
    // files first. The process umask can only narrow mode further.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return nullptr;
    FILE* f = ::fdopen(fd, "w");
    // When fdopen fails, the descriptor is closed here and a null File is returned.
    if (!f)
        ::close(fd);
    return File(f);
}

bool makeIdentity(const fs::path& certPath, const fs::path& keyPath, std::string& error)
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
    if (!key || !cert) {
        error = "OpenSSL could not make a key";
        return false;
    }
    uint8_t serial[16];
    // Sixteen random bytes with the top bit cleared, so the serial reads as a positive integer.
    RAND_bytes(serial, sizeof serial);
    serial[0] &= 0x7f;
    std::unique_ptr<BIGNUM, decltype(&BN_free)> bn(BN_bin2bn(serial, sizeof serial, nullptr), BN_free);
    // X.509 versions count from zero: 2 is version 3.
    X509_set_version(cert.get(), 2);
    BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert.get()));
    // Valid from an hour before now, so a peer whose clock is up to an hour behind already accepts
    // it.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), tenYears);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("VXMServer"), -1, -1,
                               0);
    // The issuer is the subject itself, since the certificate is signed with its own key.
    X509_set_issuer_name(cert.get(), name);
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) {
        error = "OpenSSL could not sign the certificate";
        return false;
    }
    // Both files are written under a .new name and moved into place only once fully written and
    // synced, so a failure midway leaves an existing pair as it was.
    const fs::path keyTemp = keyPath.string() + ".new", certTemp = certPath.string() + ".new";
    std::error_code ec;
    fs::remove(keyTemp, ec);
    fs::remove(certTemp, ec);
    {
        File keyFile = createExclusive(keyTemp, 0600);
        File certFile = createExclusive(certTemp, 0644);
        if (!keyFile || !certFile ||
            !PEM_write_PrivateKey(keyFile.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) ||
            !PEM_write_X509(certFile.get(), cert.get()) || std::fflush(keyFile.get()) != 0 ||
            std::fflush(certFile.get()) != 0 || ::fsync(fileno(keyFile.get())) != 0 ||
            ::fsync(fileno(certFile.get())) != 0) {
            error = "the server's key could not be written to " + keyPath.parent_path().string();
            return false;
        }
    }
    // The key first: a certificate without its key would be a server that
    // never starts again.
    fs::rename(keyTemp, keyPath, ec);
    // The certificate is moved only if the key was.
    if (!ec)
        fs::rename(certTemp, certPath, ec);
    if (ec) {
        error = "the server's key could not be put in place: " + ec.message();
        return false;
    }
    return true;
}

} // namespace

Fingerprint certificateFingerprint(void* x509)
{
    Fingerprint f{};
    unsigned int n = 0;
    // The digest fills all 32 bytes of the Fingerprint; the length written to n is not used.
    X509_digest(static_cast<X509*>(x509), EVP_sha256(), f.data(), &n);
    return f;
}

bool loadServerIdentity(const std::string& certificateFile, const std::string& keyFile, ServerIdentity& identity,
                        std::string& error)
{
    File f(std::fopen(certificateFile.c_str(), "r"));
    if (!f) {
        error = "the certificate " + certificateFile + " could not be read";
        return false;
    }
    std::unique_ptr<X509, decltype(&X509_free)> cert(PEM_read_X509(f.get(), nullptr, nullptr, nullptr), X509_free);
    if (!cert) {
        error = "the certificate " + certificateFile + " is not a PEM certificate";
        return false;
    }
    File k(std::fopen(keyFile.c_str(), "r"));
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        k ? PEM_read_PrivateKey(k.get(), nullptr, nullptr, nullptr) : nullptr, EVP_PKEY_free);
    if (!key) {
        error = "the key " + keyFile + " could not be read as a PEM private key";
        return false;
    }
    // Refuses a pair whose private key does not match the certificate's public key.
    if (X509_check_private_key(cert.get(), key.get()) != 1) {
        error = "the key " + keyFile + " does not belong to the certificate " + certificateFile;
        return false;
    }
    identity.certificateFile = certificateFile;
    identity.keyFile = keyFile;
    identity.fingerprint = certificateFingerprint(cert.get());
    return true;
}

bool ensureServerIdentity(const fs::path& folder, ServerIdentity& identity, std::string& error)
{
    const fs::path cert = folder / "server-cert.pem", key = folder / "server-key.pem";
    std::error_code ec;
    // Either file missing makes both anew, replacing the one that was there. An error from exists
    // counts as missing.
    if (!fs::exists(cert, ec) || !fs::exists(key, ec)) {
        fs::create_directories(folder, ec);
        if (!makeIdentity(cert, key, error))
            return false;
    }
    // A freshly made pair is read back through the same checks as a given one.
    return loadServerIdentity(cert.string(), key.string(), identity, error);
}

} // namespace vxm::net
