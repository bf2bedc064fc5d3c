// The server's key and certificate, and the fingerprint links pin.
//
// A server makes its own EC P-256 key and a self-signed certificate on first
// start (every TLS 1.3 library takes P-256), keeps them in its data folder
// (the key readable by its owner only) and uses them from then on, so that
// links handed out stay good. A certificate from an authority may be named
// instead. Either way a client trusts exactly the certificate whose SHA-256
// (of its DER form) the link carries, and nothing else.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

namespace vxm::net {

using Fingerprint = std::array<uint8_t, 32>;

struct ServerIdentity {
    std::string certificateFile;
    std::string keyFile;
    Fingerprint fingerprint{};
};

// server-cert.pem and server-key.pem in `folder`, made when missing.
bool ensureServerIdentity(const std::filesystem::path& folder, ServerIdentity& identity, std::string& error);

// Given files: the certificate's fingerprint, the key's presence checked.
bool loadServerIdentity(const std::string& certificateFile, const std::string& keyFile, ServerIdentity& identity,
                        std::string& error);

// SHA-256 of a certificate's DER form; `x509` is an X509*.
Fingerprint certificateFingerprint(void* x509);

} // namespace vxm::net
