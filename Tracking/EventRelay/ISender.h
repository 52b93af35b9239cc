#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace Orvane::Tracking::Instant {

enum class SendStatus : int {
  Success = 0,           // HTTP 200
  BadRequest = 1,        // HTTP 400
  TooManyRequests = 2,   // HTTP 429
  ConnectionError = 3,   // no HTTP status received
  ServerError = 4,       // HTTP 500
  UnexpectedStatus = 5,  // any other HTTP status
};

// The X-RateLimit-* headers of a reply; all zero unless all three were read.
struct RateLimitInfo {
  bool valid = false;
  std::uint64_t limit = 0;
  std::uint64_t remaining = 0;
  std::chrono::seconds retryAfter{0};
};

// The JSON reply {"success":bool,"disabled":bool}; all false unless both members were booleans.
struct ServerAnswer {
  bool parsed = false;
  bool success = false;
  bool disabled = false;
};

struct SendResult {
  SendStatus status = SendStatus::ConnectionError;
  RateLimitInfo rateLimit;
  ServerAnswer answer;
  // What went wrong, fit for a log line: the transport error or the HTTP status, and the server,
  // without credentials. Empty for a 200 that says "success" or "disabled".
  std::string failure;
};

// Posts batch bodies to the statistics server. Used by one thread at a time.
class ISender {
 public:
  virtual ~ISender() = default;
  // One request; blocks for at most its time limit. Returns normally for every network and server
  // outcome; a local failure of the HTTP layer may throw.
  virtual SendResult send(const std::string& body) = 0;
};

}  // namespace Orvane::Tracking::Instant
