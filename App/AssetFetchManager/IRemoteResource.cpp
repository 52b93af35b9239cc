/*
 * Gives the status and error codes of a resource their text, and joins them into one line for
 * State::toDebugString. The names come from tables indexed by enum value through nameAt, which
 * checks the bounds; two network codes are matched by name instead.
 */
#include "App/AssetFetchManager/IRemoteResource.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace Orvane::App {
namespace {

// The bounds check turns a value cast from outside the enum into an empty text instead of a read
// past the array.
template <std::size_t N>
std::string nameAt(const std::array<std::string_view, N>& names, int value) {
  if (value < 0 || static_cast<std::size_t>(value) >= N) return {};
  return std::string(names[static_cast<std::size_t>(value)]);
}

// Position equals enum value, here TryAgain = 3; inserting or reordering an entry shifts the names
// after it.
constexpr std::array<std::string_view, 5> kStatusNames{"", "Downloading", "Available", "TryAgain",
                                                       "Error"};
constexpr std::array<std::string_view, 6> kErrorNames{
    "", "GeneralError", "Cancelled", "Corrupted", "InternetConnectionLost", "NoSpaceLeft"};
constexpr std::array<std::string_view, 17> kNetworkErrorNames{
    "",
    "CONNECTION_FAILURE",
    "EMPTY_RESPONSE",
    "HOST_RESOLUTION_FAILURE",
    "INTERNAL_ERROR",
    "INVALID_URL_FORMAT",
    "NETWORK_RECEIVE_ERROR",
    "NETWORK_SEND_FAILURE",
    "OPERATION_TIMEDOUT",
    "PROXY_RESOLUTION_FAILURE",
    "SSL_CONNECT_ERROR",
    "SSL_LOCAL_CERTIFICATE_ERROR",
    "SSL_REMOTE_CERTIFICATE_ERROR",
    "GENERIC_SSL_ERROR",
    "UNSUPPORTED_PROTOCOL",
    "REQUEST_CANCELLED",
    "TOO_MANY_REDIRECTS",
};
}  // namespace

std::string IRemoteResource::statusToString(DownloadStatus status) {
  return nameAt(kStatusNames, static_cast<int>(status));
}

std::string IRemoteResource::downloadErrorToString(DownloadError error) {
  return nameAt(kErrorNames, static_cast<int>(error));
}

std::string IRemoteResource::networkErrorToString(const Networking::Error& error) {
  switch (error.code) {
    // Matched before the table lookup, so the text of these two codes does not depend on their
    // numeric values.
    case Networking::ErrorCode::UNKNOWN_ERROR:
      return "UNKNOWN_ERROR";
    case Networking::ErrorCode::NOT_INITIALIZED:
      return "NOT_INITIALIZED";
    default:
      return nameAt(kNetworkErrorNames, static_cast<int>(error.code));
  }
}

std::string IRemoteResource::State::toDebugString() const {
  // Progress is kept within 0..1, so the conversion is always defined.
  const int percent = static_cast<int>(std::clamp(progress, 0.0, 1.0) * 100);
  // The percentage is cut, not rounded: progress 0.999 gives 99%, and 100% appears only once
  // progress reaches 1. A status of None leaves its place blank, as in "Status: , downloadError:
  // ".
  return fmt::format("Status: {}, downloadError: {}, networkError {}, percent {}%",
                     statusToString(status), downloadErrorToString(error),
                     networkErrorToString(networkError), percent);
}

}  // namespace Orvane::App
