#include "App/AssetFetchManager/Downloader/ConnectionMetrics.h"

#include <glog/logging.h>

#include <boost/url/parse.hpp>
#include <cctype>
#include <string_view>

namespace Orvane::App {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

// %XX becomes its byte; everything else, "+" and malformed escapes included, stays as it is.
std::string percentDecoded(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hexValue(text[i + 1]);
      const int low = hexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        decoded.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    decoded.push_back(text[i]);
  }
  return decoded;
}

}  // namespace

std::map<std::string, std::string> appendConnectionMetricsParams(
    std::map<std::string, std::string> info) {
  try {
    const auto found = info.find("EFFECTIVE_URL");
    if (found == info.end()) return info;
    const auto url = boost::urls::parse_uri_reference(found->second).value();
    info["SOURCE"] = percentDecoded(url.encoded_host());
    info["URI"] = percentDecoded(url.encoded_path());
    info["ARGS"] = percentDecoded(url.encoded_query());
  } catch (const std::exception& e) {
    LOG(ERROR) << "Error on getConnectionMetricsParams: " << e.what();
  }
  return info;
}

}  // namespace Orvane::App
