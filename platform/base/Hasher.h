#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace Orvane::Core {

// An incremental message digest over OpenSSL's EVP interface (libcrypto, loaded with the first
// digest). REQUIRES: external synchronization. Not copyable.
class Hasher {
 public:
  enum class Algorithm { MD5, SHA1, SHA256 };

  // Throws std::runtime_error when the digest cannot be set up.
  explicit Hasher(Algorithm algorithm);
  ~Hasher();
  Hasher(const Hasher&) = delete;
  Hasher& operator=(const Hasher&) = delete;

  // Throws std::runtime_error on a digest failure, or std::logic_error after finish().
  void update(const void* data, std::size_t size);
  void update(const std::string& data) { update(data.data(), data.size()); }

  // The digest as lowercase hexadecimal; the hasher takes no more data afterwards.
  std::string finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace Orvane::Core
