/*
 * Turns the numeric error codes of a failed download into fixed text names, by indexing one
 * constant table for download errors and searching another for network errors.
 */
#include "src/logic/logic/DownloadState.h"

#include <array>
#include <string_view>
#include <utility>

namespace Orvane {
namespace {

using Networking::ErrorCode;

// Indexed by the DownloadError value, so the order must follow that enumeration: 5 gives
// "NoSpaceLeft", and the empty first entry stands for None.
constexpr std::array<std::string_view, 6> kDownloadErrorNames{
    "", "GeneralError", "Cancelled", "Corrupted", "InternetConnectionLost", "NoSpaceLeft"};

// Searched by code, so the order is free; the size must grow with each added pair, or the
// initializer does not compile.
constexpr std::array<std::pair<ErrorCode, std::string_view>, 18> kNetworkErrorNames{{
    {ErrorCode::CONNECTION_FAILURE, "CONNECTION_FAILURE"},
    {ErrorCode::EMPTY_RESPONSE, "EMPTY_RESPONSE"},
    {ErrorCode::HOST_RESOLUTION_FAILURE, "HOST_RESOLUTION_FAILURE"},
    {ErrorCode::INTERNAL_ERROR, "INTERNAL_ERROR"},
    {ErrorCode::INVALID_URL_FORMAT, "INVALID_URL_FORMAT"},
    {ErrorCode::NETWORK_RECEIVE_ERROR, "NETWORK_RECEIVE_ERROR"},
    {ErrorCode::NETWORK_SEND_FAILURE, "NETWORK_SEND_FAILURE"},
    {ErrorCode::OPERATION_TIMEDOUT, "OPERATION_TIMEDOUT"},
    {ErrorCode::PROXY_RESOLUTION_FAILURE, "PROXY_RESOLUTION_FAILURE"},
    {ErrorCode::SSL_CONNECT_ERROR, "SSL_CONNECT_ERROR"},
    {ErrorCode::SSL_LOCAL_CERTIFICATE_ERROR, "SSL_LOCAL_CERTIFICATE_ERROR"},
    {ErrorCode::SSL_REMOTE_CERTIFICATE_ERROR, "SSL_REMOTE_CERTIFICATE_ERROR"},
    {ErrorCode::GENERIC_SSL_ERROR, "GENERIC_SSL_ERROR"},
    {ErrorCode::UNSUPPORTED_PROTOCOL, "UNSUPPORTED_PROTOCOL"},
    {ErrorCode::REQUEST_CANCELLED, "REQUEST_CANCELLED"},
    {ErrorCode::TOO_MANY_REDIRECTS, "TOO_MANY_REDIRECTS"},
    {ErrorCode::UNKNOWN_ERROR, "UNKNOWN_ERROR"},
    {ErrorCode::NOT_INITIALIZED, "NOT_INITIALIZED"},
}};

}  // namespace

std::string DownloadErrorName(int error) {
  // The state holds the error as a plain int and operator[] checks no bounds, so -1 or 6 must be
  // turned away here.
  if (error < 0 || error >= static_cast<int>(kDownloadErrorNames.size())) {
    return {};
  }
  return std::string(kDownloadErrorNames[error]);
}

std::string NetworkErrorName(const Networking::Error& error) {
  for (const auto& [code, name] : kNetworkErrorNames) {
    if (code == error.code) {
      return std::string(name);
    }
  }
  return {};
}

}  // namespace Orvane
