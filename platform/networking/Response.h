#pragma once

#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "platform/networking/CaseInsensitiveCompare.h"
#include "platform/networking/Error.h"

namespace Orvane::Networking {

// What came back. A transport failure is in `error`; an HTTP error status is not a transport
// failure (error.code stays SUCCESS and `status` holds it).
struct Response {
  // One received header set (one per answer, e.g. a 302 and then the 200 it led to).
  struct HeadersBlock {
    std::string statusText;  // the whole status line, e.g. "HTTP/1.1 302 Found"
    std::string code;        // "302"
    std::string reason;      // "Found"; empty over HTTP/2
    Headers headers;         // repeated fields joined with ", "
  };

  int status = 0;          // HTTP status of the last answer, 0 when none arrived
  std::string body;        // reply body, unless Options::write took it
  Headers headers;         // header fields of the last answer
  Error error;             // SUCCESS when the exchange completed
  std::string statusText;  // status line of the last answer
  // Connection details: "EFFECTIVE_URL" (the final URL, without user-info), "REDIRECT_COUNT",
  // "HTTP_VERSION", "NAMELOOKUP_TIME_US", "CONNECT_TIME_US", "APPCONNECT_TIME_US",
  // "STARTTRANSFER_TIME_US", "TOTAL_TIME_US", "SIZE_DOWNLOAD", "SPEED_DOWNLOAD" (bytes per second).
  // Empty when the request was refused before any connection.
  std::map<std::string, std::string> info;
  std::vector<HeadersBlock> headersBlocks;

  const std::vector<HeadersBlock>& getAllHeaders() const { return headersBlocks; }
  // Last-Modified of the last answer in seconds since the Unix epoch; 0 when absent or unreadable.
  std::time_t getLastModified() const;
};

}  // namespace Orvane::Networking
