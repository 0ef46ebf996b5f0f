// A throw-away certificate authority and a server certificate signed by it, made
// with EC P-256 keys when the service starts.
#pragma once

#include <string>
#include <vector>

namespace pvlocal {

struct TlsFiles {
    std::string ca_file;    // the CA certificate clients trust
    std::string cert_file;  // the server certificate
    std::string key_file;   // the server's private key (mode 0600)
};

// Writes ca.pem, server.pem and server.key into `dir` (made 0700 when missing). The
// server certificate names each DNS name and IP address in its subjectAltName.
// Throws std::runtime_error on failure.
TlsFiles MakeTestCertificates(const std::string& dir, const std::vector<std::string>& dns_names,
                              const std::vector<std::string>& ip_addresses);

}  // namespace pvlocal
