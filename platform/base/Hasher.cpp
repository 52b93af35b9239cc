#include "platform/base/Hasher.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace Orvane::Core {
namespace {

const EVP_MD* Digest(Hasher::Algorithm algorithm) {
  switch (algorithm) {
    case Hasher::Algorithm::MD5:
      return EVP_md5();
    case Hasher::Algorithm::SHA1:
      return EVP_sha1();
    case Hasher::Algorithm::SHA256:
      return EVP_sha256();
  }
  throw std::invalid_argument("Unknown digest algorithm");
}

}  // namespace

struct Hasher::Impl {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context{EVP_MD_CTX_new(),
                                                                  &EVP_MD_CTX_free};
  bool finished = false;
};

Hasher::Hasher(Algorithm algorithm) : impl_(std::make_unique<Impl>()) {
  if (!impl_->context || EVP_DigestInit_ex(impl_->context.get(), Digest(algorithm), nullptr) != 1) {
    throw std::runtime_error("Cannot set up message digest");
  }
}

Hasher::~Hasher() = default;

void Hasher::update(const void* data, std::size_t size) {
  if (impl_->finished) throw std::logic_error("Message digest already finished");
  if (EVP_DigestUpdate(impl_->context.get(), data, size) != 1) {
    throw std::runtime_error("Message digest update failed");
  }
}

std::string Hasher::finish() {
  if (impl_->finished) throw std::logic_error("Message digest already finished");
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  impl_->finished = true;
  if (EVP_DigestFinal_ex(impl_->context.get(), digest, &length) != 1) {
    throw std::runtime_error("Message digest failed");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 0x0F];
  }
  return text;
}

}  // namespace Orvane::Core
