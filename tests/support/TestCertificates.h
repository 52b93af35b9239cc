#pragma once

#include <filesystem>
#include <memory>

namespace Orvane::Test {

// Certificates for HTTPS tests, made with OpenSSL when constructed and written as PEM files into a
// private temporary folder (0700, files 0600) that the destructor removes:
// - a test certificate authority (caCertFile: give it to the client as its CA bundle);
// - a server certificate signed by it for localhost, 127.0.0.1 and ::1 (serverCertFile/KeyFile);
// - a self-signed certificate for the same names that no one trusts (untrustedCertFile/KeyFile).
// Keys are P-256; certificates are valid from a day ago for thirty days.
// Throws std::runtime_error when a step fails. Read-only after construction, so safe to share.
class TestCertificates {
 public:
  TestCertificates();
  ~TestCertificates();
  TestCertificates(const TestCertificates&) = delete;
  TestCertificates& operator=(const TestCertificates&) = delete;

  // One set made on first use and kept for the rest of the test process.
  static const TestCertificates& shared();

  const std::filesystem::path& folder() const;
  const std::filesystem::path& caCertFile() const;
  const std::filesystem::path& serverCertFile() const;
  const std::filesystem::path& serverKeyFile() const;
  const std::filesystem::path& untrustedCertFile() const;
  const std::filesystem::path& untrustedKeyFile() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace Orvane::Test
