#include "platform/networking/Response.h"

#include "platform/networking/CurlLibrary.h"

namespace Orvane::Networking {

std::time_t Response::getLastModified() const {
  const auto found = headers.find("Last-Modified");
  if (found == headers.end()) return 0;
  const std::time_t parsed = CurlGetdate(found->second.c_str(), nullptr);
  return parsed < 0 ? 0 : parsed;
}

}  // namespace Orvane::Networking
