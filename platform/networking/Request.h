#pragma once

#include <map>
#include <string>
#include <utility>

#include "platform/networking/CaseInsensitiveCompare.h"
#include "platform/networking/Url.h"

namespace Orvane::Networking {

// What to send: the URL, header fields and cookies (name -> value, sent as one Cookie field).
// Header names must be HTTP tokens and values must hold no CR, LF or NUL; the client refuses a
// request that breaks this (ErrorCode::INTERNAL_ERROR) rather than send it.
struct Request {
  explicit Request(Url url = Url(), Headers headers = {},
                   std::map<std::string, std::string> cookies = {})
      : url(std::move(url)), headers(std::move(headers)), cookies(std::move(cookies)) {}

  Url url;
  Headers headers;
  std::map<std::string, std::string> cookies;
};

}  // namespace Orvane::Networking
