/*
 * Builds throwaway X.509 certificates and keys with OpenSSL and stores them as PEM files for tests
 * to load. The constructor makes the folder, then Impl::generate() creates three key and
 * certificate pairs in memory before it writes five files; the authority's key is not written. A
 * failed check() throws, and the constructor then removes the folder. Afterwards the object holds
 * only paths, and the destructor deletes the files behind them.
 */
#include "tests/support/TestCertificates.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace Orvane::Test {
namespace {

constexpr long kValidBeforeNowSeconds = 24L * 60 * 60;
constexpr long kValidAfterNowSeconds = 30L * 24 * 60 * 60;

struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;

std::string serverNames() {
  return std::string("DNS:localhost,DNS:") + TestCertificates::kOutsideServerName +
         ",IP:127.0.0.1,IP:::1";
}

void check(bool ok, const char* step) {
  if (!ok) throw std::runtime_error(std::string("Test certificate step failed: ") + step);
}

Key newKey() {
  Key key(EVP_EC_gen("P-256"));
  check(key != nullptr, "EC key generation");
  return key;
}

// The context tells OpenSSL which certificates a value such as "hash" or "keyid:always" is worked
// out from, so `cert` and `issuer` must already hold what that value needs.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  check(extension != nullptr, "certificate extension");
  const bool added = X509_add_ext(cert, extension, -1) == 1;
  // X509_add_ext stores a copy, so this one is freed on both outcomes, before check() can throw.
  X509_EXTENSION_free(extension);
  check(added, "adding a certificate extension");
}

struct CertSpec {
  const char* commonName;
  bool authority;
};

// Signs with `issuerKey`; a null issuer makes the certificate self-signed.
Cert newCert(const CertSpec& spec, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey) {
  Cert cert(X509_new());
  check(cert != nullptr, "X509_new");
  // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
  check(X509_set_version(cert.get(), 2) == 1, "certificate version");
  unsigned char serial[16];
  check(RAND_bytes(serial, sizeof serial) == 1, "serial number");
  // Clears the top bit, so a first byte of 0xFF becomes 0x7F and the serial fits in 16 bytes as a
  // positive DER integer.
  serial[0] &= 0x7F;
  BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
  check(number != nullptr && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get())),
        "serial number");
  BN_free(number);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -kValidBeforeNowSeconds);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValidAfterNowSeconds);
  X509_NAME* name = X509_get_subject_name(cert.get());
  check(X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("Orvane Tests"), -1, -1,
                                   0) == 1,
        "subject");
  check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(spec.commonName), -1, -1,
                                   0) == 1,
        "subject");
  // A self-signed certificate is its own signer, so its subject must be filled in before it is
  // copied as the issuer name.
  X509* signer = issuer ? issuer : cert.get();
  check(X509_set_issuer_name(cert.get(), X509_get_subject_name(signer)) == 1, "issuer");
  check(X509_set_pubkey(cert.get(), key) == 1, "public key");
  // Hashes the public key set just above. It goes in first because the authority key identifier
  // below is read from the signer's copy, which for a self-signed certificate is this one.
  addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  if (spec.authority) {
    addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
    addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    addExtension(cert.get(), signer, NID_subject_alt_name, serverNames().c_str());
    addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
  }
  // Comes last because the signature covers the fields and extensions set above. X509_sign returns
  // the signature's size, hence the test for more than 0.
  check(X509_sign(cert.get(), issuerKey, EVP_sha256()) > 0, "signing");
  return cert;
}

// Opens a new 0600 file, never through a link, and hands it to `write`.
template <typename Write>
void writePem(const std::filesystem::path& path, Write write) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  check(fd >= 0, "creating a PEM file");
  FILE* file = ::fdopen(fd, "w");
  if (file == nullptr) ::close(fd);
  check(file != nullptr, "opening a PEM file");
  const bool written = write(file);
  // Closes even after a failed write. Buffered bytes may leave the process only now, so a full
  // disk can show up here first.
  const bool closed = std::fclose(file) == 0;
  check(written && closed, "writing a PEM file");
}

void writeKey(const std::filesystem::path& path, EVP_PKEY* key) {
  writePem(path, [key](FILE* file) {
    // No cipher and no passphrase: the key is stored unencrypted, so a server can load it without
    // a prompt.
    return PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  });
}

void writeCert(const std::filesystem::path& path, X509* cert) {
  writePem(path, [cert](FILE* file) { return PEM_write_X509(file, cert) == 1; });
}

std::filesystem::path makePrivateFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base && *base ? base : "/tmp") + "/orvane-test-certificates-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  check(::mkdtemp(buffer.data()) != nullptr, "creating the certificate folder");
  return std::filesystem::path(buffer.data());
}

}  // namespace

struct TestCertificates::Impl {
  std::filesystem::path folder;
  std::filesystem::path caCert;
  std::filesystem::path serverCert;
  std::filesystem::path serverKey;
  std::filesystem::path untrustedCert;
  std::filesystem::path untrustedKey;

  void generate() {
    caCert = folder / "ca.pem";
    serverCert = folder / "server.pem";
    serverKey = folder / "server-key.pem";
    untrustedCert = folder / "untrusted.pem";
    untrustedKey = folder / "untrusted-key.pem";

    const Key authorityKey = newKey();
    const Cert authority =
        newCert({"Orvane Test Authority", true}, authorityKey.get(), nullptr, authorityKey.get());
    const Key leafKey = newKey();
    const Cert leaf =
        newCert({"localhost", false}, leafKey.get(), authority.get(), authorityKey.get());
    // This pair signs itself but carries the same names as the leaf, so a client that trusts only
    // the authority rejects it for its signer and not for a name mismatch.
    const Key strangerKey = newKey();
    const Cert stranger =
        newCert({"localhost", false}, strangerKey.get(), nullptr, strangerKey.get());

    writeCert(caCert, authority.get());
    writeCert(serverCert, leaf.get());
    writeKey(serverKey, leafKey.get());
    writeCert(untrustedCert, stranger.get());
    writeKey(untrustedKey, strangerKey.get());
  }
};

TestCertificates::TestCertificates() : impl_(std::make_unique<Impl>()) {
  impl_->folder = makePrivateFolder();
  // The destructor does not run for an object whose constructor throws, so files written so far
  // are removed here.
  try {
    impl_->generate();
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove_all(impl_->folder, ignored);
    throw;
  }
}

TestCertificates::~TestCertificates() {
  std::error_code ignored;
  std::filesystem::remove_all(impl_->folder, ignored);
}

// Initialisation of the static is thread-safe; if the constructor throws, the next call tries
// again.
const TestCertificates& TestCertificates::shared() {
  static const TestCertificates certificates;
  return certificates;
}

const std::filesystem::path& TestCertificates::folder() const { return impl_->folder; }
const std::filesystem::path& TestCertificates::caCertFile() const { return impl_->caCert; }
const std::filesystem::path& TestCertificates::serverCertFile() const { return impl_->serverCert; }
const std::filesystem::path& TestCertificates::serverKeyFile() const { return impl_->serverKey; }
const std::filesystem::path& TestCertificates::untrustedCertFile() const {
  return impl_->untrustedCert;
}
const std::filesystem::path& TestCertificates::untrustedKeyFile() const {
  return impl_->untrustedKey;
}

}  // namespace Orvane::Test
