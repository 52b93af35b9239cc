#pragma once

namespace Orvane::Networking {

// Outcome of one request as the transport saw it. Callers read
// CONNECTION_FAILURE..TOO_MANY_REDIRECTS; NOT_INITIALIZED is the value of an Error that no request
// has filled yet.
enum class ErrorCode : int {
  SUCCESS = 0,
  CONNECTION_FAILURE = 1,
  EMPTY_RESPONSE = 2,
  HOST_RESOLUTION_FAILURE = 3,
  INTERNAL_ERROR = 4,
  INVALID_URL_FORMAT = 5,
  NETWORK_RECEIVE_ERROR = 6,
  NETWORK_SEND_FAILURE = 7,
  OPERATION_TIMEDOUT = 8,
  PROXY_RESOLUTION_FAILURE = 9,
  SSL_CONNECT_ERROR = 10,
  SSL_LOCAL_CERTIFICATE_ERROR = 11,
  SSL_REMOTE_CERTIFICATE_ERROR = 12,
  GENERIC_SSL_ERROR = 13,
  UNSUPPORTED_PROTOCOL = 14,
  REQUEST_CANCELLED = 15,
  TOO_MANY_REDIRECTS = 16,
  UNKNOWN_ERROR = 1000,
  NOT_INITIALIZED = 1001,
};

// The code for a libcurl result (a CURLcode value); UNKNOWN_ERROR for codes without a mapping.
ErrorCode errorCodeFromCurlCode(int curlCode) noexcept;

}  // namespace Orvane::Networking
