#pragma once

#include <string>

#include "platform/networking/ErrorCode.h"

namespace Orvane::Networking {

// A request's transport outcome: the code and a human-readable message (empty on success). The
// message never holds credentials.
struct Error {
  ErrorCode code = ErrorCode::NOT_INITIALIZED;
  std::string message;
};

}  // namespace Orvane::Networking
