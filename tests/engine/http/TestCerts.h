#pragma once

#include <filesystem>
#include <string>

namespace Testing {

// A certificate authority and a server certificate it signed, made fresh for a test (P-256 keys,
// valid for a day), written as PEM files into a folder.
struct TestCerts {
    std::string caFile;      // the authority's certificate
    std::string certFile;    // the server's certificate
    std::string keyFile;     // the server's private key
    std::string selfSigned;  // a self-signed server certificate for the same key (no authority)
};

// `host` goes into the server certificate's subject alternative names (an IP address or a DNS name).
TestCerts MakeTestCerts(const std::filesystem::path& folder, const std::string& host = "127.0.0.1");

}  // namespace Testing
