#pragma once

#include <filesystem>
#include <memory>

namespace Orvane::Test {

// Certificates for HTTPS tests, made with OpenSSL when constructed and written as PEM files into a
// private temporary folder (0700, files 0600) that the destructor removes:
// - a test certificate authority (caCertFile: give it to the client as its CA bundle);
// - a server certificate signed by it for localhost, 127.0.0.1, ::1 and kOutsideServerName
//   (serverCertFile/KeyFile);
// - a self-signed certificate for the same names that no one trusts (untrustedCertFile/KeyFile).
// Keys are P-256; certificates are valid from a day ago for thirty days.
// Throws std::runtime_error when a step fails. Read-only after construction, so safe to share.
class TestCertificates {
 public:
  // A name that is not this machine's, reserved for testing so that it resolves nowhere: a test
  // that routes it to a loopback server itself (through a proxy's tunnel) reaches that server as
  // a remote one, with a certificate that matches.
  static constexpr const char* kOutsideServerName = "far.example.test";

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
