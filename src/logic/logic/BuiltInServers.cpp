/*
 * Lets a debug run point the built-in configuration at a test server. Redirected rewrites the
 * addresses of the two built-in hosts to the origin that TestOrigin accepts, and returns the text
 * unchanged when there is none. Rule goes with it: it admits local targets in debug runs, whether
 * or not an origin is set.
 */
#include "src/logic/logic/BuiltInServers.h"

#include <glog/logging.h>

#include <array>
#include <boost/algorithm/string/replace.hpp>
#include <optional>
#include <string_view>

#include "platform/networking/LogSafe.h"
#include "src/utils/DebugVariable.h"
#include "src/utils/Settings.h"

#if !defined(ORVANE_DOWNLOAD_HOST) || !defined(ORVANE_STATISTICS_HOST)
#error \
    "ORVANE_DOWNLOAD_HOST and ORVANE_STATISTICS_HOST name the built-in servers; the build sets them"
#endif

namespace Orvane {
namespace {

constexpr std::array<std::string_view, 2> kHosts{ORVANE_DOWNLOAD_HOST, ORVANE_STATISTICS_HOST};

bool Debug() { return Settings::Get<bool>(Settings::ID::DEBUG, false); }

// The origin the variable names when it is one the built-in configuration may take in.
std::optional<std::string> TestOrigin() {
  const auto value = Util::DebugOnlyVariable(BuiltInServers::kOriginVariable);
  if (!value) return std::nullopt;
  const std::string& origin = *value;
  const Networking::Url url(origin);
  // The origin is pasted verbatim into the configuration text, so a quote, backslash or space in
  // it must refuse it.
  const bool plain = origin.find_first_not_of(
                         "abcdefghijklmnopqrstuvwxyz"
                         "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-:/[]") == std::string::npos;
  if (!plain || !Networking::IsAllowedUrl(url, Networking::TargetRule::LocalAllowed) ||
      origin != url.scheme() + "://" + url.encodedAuthority()) {
    LOG(WARNING) << BuiltInServers::kOriginVariable << " ignored: \"" << Core::LogSafeText(origin)
                 << "\" is not an http(s) origin such as https://127.0.0.1:8443";
    return std::nullopt;
  }
  return origin;
}

}  // namespace

std::string BuiltInServers::Redirected(std::string text) {
  if (const auto origin = TestOrigin()) {
    for (const auto host : kHosts) {
      // The match runs from the scheme to the slash after the host, so a longer host name or an
      // address with an explicit port stays as it is.
      boost::algorithm::replace_all(text, "https://" + std::string(host) + "/", *origin + "/");
    }
    LOG(INFO) << "Built-in configuration's servers replaced by " << *origin;
  }
  return text;
}

Networking::TargetRule BuiltInServers::Rule() {
  return Debug() ? Networking::TargetRule::LocalAllowed : Networking::TargetRule::PublicHttps;
}

}  // namespace Orvane
