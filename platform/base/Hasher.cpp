/*
 * Computes digests through libcrypto functions that are looked up at run time. The first
 * constructor call fills one process-wide table of function pointers, and each hasher works
 * through that table with a context of its own. The constructor checks the table before calling
 * through it, so update() and finish() use the pointers without checking again. A hasher takes any
 * number of updates and one finish().
 */
#include "platform/base/Hasher.h"

#include <openssl/evp.h>

#include <stdexcept>

#include "platform/base/LoadedLibrary.h"

namespace Orvane::Core {
namespace {

// OpenSSL's digest functions, loaded with the first digest rather than with the program (the
// library is large and nothing before the installer's first window needs it).
struct Crypto {
  EVP_MD_CTX* (*contextNew)() = nullptr;
  void (*contextFree)(EVP_MD_CTX*) = nullptr;
  const EVP_MD* (*md5)() = nullptr;
  const EVP_MD* (*sha1)() = nullptr;
  const EVP_MD* (*sha256)() = nullptr;
  int (*init)(EVP_MD_CTX*, const EVP_MD*, ENGINE*) = nullptr;
  int (*update)(EVP_MD_CTX*, const void*, size_t) = nullptr;
  int (*finish)(EVP_MD_CTX*, unsigned char*, unsigned int*) = nullptr;
  bool complete = false;
};

const Crypto& Library() {
  // Initialised once even when threads arrive together. A failed load is kept as well, so later
  // hashers throw without another attempt.
  static const Crypto s_crypto = [] {
    static const LoadedLibrary library("libcrypto.so.3");
    Crypto crypto;
    // The chain stops at the first symbol not found and leaves the later pointers null, so no
    // pointer may be called unless `complete` is true.
    crypto.complete = library.resolve("EVP_MD_CTX_new", crypto.contextNew) &&
                      library.resolve("EVP_MD_CTX_free", crypto.contextFree) &&
                      library.resolve("EVP_md5", crypto.md5) &&
                      library.resolve("EVP_sha1", crypto.sha1) &&
                      library.resolve("EVP_sha256", crypto.sha256) &&
                      library.resolve("EVP_DigestInit_ex", crypto.init) &&
                      library.resolve("EVP_DigestUpdate", crypto.update) &&
                      library.resolve("EVP_DigestFinal_ex", crypto.finish);
    return crypto;
  }();
  return s_crypto;
}

const EVP_MD* Digest(Hasher::Algorithm algorithm) {
  switch (algorithm) {
    case Hasher::Algorithm::MD5:
      return Library().md5();
    case Hasher::Algorithm::SHA1:
      return Library().sha1();
    case Hasher::Algorithm::SHA256:
      return Library().sha256();
  }
  throw std::invalid_argument("Unknown digest algorithm");
}

// unique_ptr skips its deleter for a null context, so a constructor that throws on an incomplete
// table does not call contextFree.
struct ContextFree {
  void operator()(EVP_MD_CTX* context) const { Library().contextFree(context); }
};

}  // namespace

struct Hasher::Impl {
  std::unique_ptr<EVP_MD_CTX, ContextFree> context;
  bool finished = false;
};

Hasher::Hasher(Algorithm algorithm) : impl_(std::make_unique<Impl>()) {
  if (!Library().complete) throw std::runtime_error("Cannot set up message digest");
  impl_->context.reset(Library().contextNew());
  if (!impl_->context || Library().init(impl_->context.get(), Digest(algorithm), nullptr) != 1) {
    throw std::runtime_error("Cannot set up message digest");
  }
}

// Defined here because unique_ptr needs the complete Impl to delete it.
Hasher::~Hasher() = default;

void Hasher::update(const void* data, std::size_t size) {
  if (impl_->finished) throw std::logic_error("Message digest already finished");
  if (Library().update(impl_->context.get(), data, size) != 1) {
    throw std::runtime_error("Message digest update failed");
  }
}

std::string Hasher::finish() {
  if (impl_->finished) throw std::logic_error("Message digest already finished");
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // Set before the call, so a failed finish also bars further use of the context.
  impl_->finished = true;
  if (Library().finish(impl_->context.get(), digest, &length) != 1) {
    throw std::runtime_error("Message digest failed");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: the byte 0xA3 becomes "a3", and the 16 bytes of an MD5 digest become 32
    // characters.
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 0x0F];
  }
  return text;
}

}  // namespace Orvane::Core
