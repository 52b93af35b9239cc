/*
 * Translates libcurl result codes into the project's own error codes through a constant table
 * searched from front to back. Several curl codes may share one project code, so the translation
 * cannot be reversed. A code without an entry becomes UNKNOWN_ERROR, so the lookup has an answer
 * for any integer.
 */
#include <curl/curl.h>

#include <algorithm>
#include <array>

#include "platform/networking/ErrorCode.h"

namespace Orvane::Networking {
namespace {

// One row of the table: the curl code to look for and the project code returned for it.
struct CurlErrorMapping {
  CURLcode curl;
  ErrorCode code;
};

// The array takes its size from the rows, so adding one needs no count to be changed. Row order
// carries no meaning while each curl code appears once; with a duplicate, the first row would win.
// Certificate trouble is split by side: unusable local certificate, CA or CRL files give
// SSL_LOCAL_CERTIFICATE_ERROR, while a server certificate that fails verification, issuer, pinning
// or status checks gives SSL_REMOTE_CERTIFICATE_ERROR. A stop requested by a callback is
// REQUEST_CANCELLED, but a write callback that reports failure arrives as CURLE_WRITE_ERROR and so
// becomes INTERNAL_ERROR.
constexpr std::array kCurlErrors{
    CurlErrorMapping{CURLE_OK, ErrorCode::SUCCESS},
    CurlErrorMapping{CURLE_UNSUPPORTED_PROTOCOL, ErrorCode::UNSUPPORTED_PROTOCOL},
    CurlErrorMapping{CURLE_FAILED_INIT, ErrorCode::INTERNAL_ERROR},
    CurlErrorMapping{CURLE_URL_MALFORMAT, ErrorCode::INVALID_URL_FORMAT},
    CurlErrorMapping{CURLE_NOT_BUILT_IN, ErrorCode::INTERNAL_ERROR},
    CurlErrorMapping{CURLE_COULDNT_RESOLVE_PROXY, ErrorCode::PROXY_RESOLUTION_FAILURE},
    CurlErrorMapping{CURLE_COULDNT_RESOLVE_HOST, ErrorCode::HOST_RESOLUTION_FAILURE},
    CurlErrorMapping{CURLE_COULDNT_CONNECT, ErrorCode::CONNECTION_FAILURE},
    CurlErrorMapping{CURLE_WEIRD_SERVER_REPLY, ErrorCode::NETWORK_RECEIVE_ERROR},
    CurlErrorMapping{CURLE_HTTP2, ErrorCode::NETWORK_RECEIVE_ERROR},
    CurlErrorMapping{CURLE_PARTIAL_FILE, ErrorCode::NETWORK_RECEIVE_ERROR},
    CurlErrorMapping{CURLE_WRITE_ERROR, ErrorCode::INTERNAL_ERROR},
    CurlErrorMapping{CURLE_OUT_OF_MEMORY, ErrorCode::INTERNAL_ERROR},
    CurlErrorMapping{CURLE_OPERATION_TIMEDOUT, ErrorCode::OPERATION_TIMEDOUT},
    CurlErrorMapping{CURLE_SSL_CONNECT_ERROR, ErrorCode::SSL_CONNECT_ERROR},
    CurlErrorMapping{CURLE_ABORTED_BY_CALLBACK, ErrorCode::REQUEST_CANCELLED},
    CurlErrorMapping{CURLE_BAD_FUNCTION_ARGUMENT, ErrorCode::INTERNAL_ERROR},
    CurlErrorMapping{CURLE_INTERFACE_FAILED, ErrorCode::CONNECTION_FAILURE},
    CurlErrorMapping{CURLE_TOO_MANY_REDIRECTS, ErrorCode::TOO_MANY_REDIRECTS},
    CurlErrorMapping{CURLE_UNKNOWN_OPTION, ErrorCode::INTERNAL_ERROR},
    CurlErrorMapping{CURLE_GOT_NOTHING, ErrorCode::EMPTY_RESPONSE},
    CurlErrorMapping{CURLE_SSL_ENGINE_NOTFOUND, ErrorCode::GENERIC_SSL_ERROR},
    CurlErrorMapping{CURLE_SSL_ENGINE_SETFAILED, ErrorCode::GENERIC_SSL_ERROR},
    CurlErrorMapping{CURLE_SEND_ERROR, ErrorCode::NETWORK_SEND_FAILURE},
    CurlErrorMapping{CURLE_RECV_ERROR, ErrorCode::NETWORK_RECEIVE_ERROR},
    CurlErrorMapping{CURLE_SSL_CERTPROBLEM, ErrorCode::SSL_LOCAL_CERTIFICATE_ERROR},
    CurlErrorMapping{CURLE_SSL_CIPHER, ErrorCode::GENERIC_SSL_ERROR},
    CurlErrorMapping{CURLE_PEER_FAILED_VERIFICATION, ErrorCode::SSL_REMOTE_CERTIFICATE_ERROR},
    CurlErrorMapping{CURLE_BAD_CONTENT_ENCODING, ErrorCode::NETWORK_RECEIVE_ERROR},
    CurlErrorMapping{CURLE_FILESIZE_EXCEEDED, ErrorCode::NETWORK_RECEIVE_ERROR},
    CurlErrorMapping{CURLE_USE_SSL_FAILED, ErrorCode::GENERIC_SSL_ERROR},
    CurlErrorMapping{CURLE_SEND_FAIL_REWIND, ErrorCode::NETWORK_SEND_FAILURE},
    CurlErrorMapping{CURLE_SSL_ENGINE_INITFAILED, ErrorCode::GENERIC_SSL_ERROR},
    CurlErrorMapping{CURLE_SSL_CACERT_BADFILE, ErrorCode::SSL_LOCAL_CERTIFICATE_ERROR},
    CurlErrorMapping{CURLE_SSL_SHUTDOWN_FAILED, ErrorCode::GENERIC_SSL_ERROR},
    CurlErrorMapping{CURLE_SSL_CRL_BADFILE, ErrorCode::SSL_LOCAL_CERTIFICATE_ERROR},
    CurlErrorMapping{CURLE_SSL_ISSUER_ERROR, ErrorCode::SSL_REMOTE_CERTIFICATE_ERROR},
    CurlErrorMapping{CURLE_SSL_PINNEDPUBKEYNOTMATCH, ErrorCode::SSL_REMOTE_CERTIFICATE_ERROR},
    CurlErrorMapping{CURLE_SSL_INVALIDCERTSTATUS, ErrorCode::SSL_REMOTE_CERTIFICATE_ERROR},
    CurlErrorMapping{CURLE_HTTP2_STREAM, ErrorCode::NETWORK_RECEIVE_ERROR},
    CurlErrorMapping{CURLE_RECURSIVE_API_CALL, ErrorCode::INTERNAL_ERROR},
    CurlErrorMapping{CURLE_HTTP3, ErrorCode::CONNECTION_FAILURE},
    CurlErrorMapping{CURLE_QUIC_CONNECT_ERROR, ErrorCode::CONNECTION_FAILURE},
    CurlErrorMapping{CURLE_PROXY, ErrorCode::PROXY_RESOLUTION_FAILURE},
    CurlErrorMapping{CURLE_SSL_CLIENTCERT, ErrorCode::SSL_LOCAL_CERTIFICATE_ERROR},
    CurlErrorMapping{CURLE_UNRECOVERABLE_POLL, ErrorCode::INTERNAL_ERROR},
};

}  // namespace

// For example, 28 is CURLE_OPERATION_TIMEDOUT and gives OPERATION_TIMEDOUT, while -1 matches no
// row and gives UNKNOWN_ERROR.
ErrorCode errorCodeFromCurlCode(int curlCode) noexcept {
  const auto* found = std::find_if(kCurlErrors.begin(), kCurlErrors.end(), [curlCode](auto entry) {
    // The row's code is converted to int, so a number outside the CURLcode enumeration is never
    // cast into it.
    return static_cast<int>(entry.curl) == curlCode;
  });
  // The end position must be ruled out first, because it points past the last row and cannot be
  // read.
  return found == kCurlErrors.end() ? ErrorCode::UNKNOWN_ERROR : found->code;
}

}  // namespace Orvane::Networking
