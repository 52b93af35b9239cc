/*
 * Checks errorCodeFromCurlCode against a table of libcurl results and the error expected for each,
 * then with numbers outside libcurl's range.
 */
#include <curl/curl.h>
#include <gtest/gtest.h>

#include "platform/networking/ErrorCode.h"

namespace Orvane::Networking {
namespace {

TEST(CurlErrorTable, MapsTransportResultsToErrorCodes) {
  struct Case {
    CURLcode curl;
    ErrorCode expected;
  };
  // The mapping is not one to one: CURLE_RECV_ERROR and CURLE_PARTIAL_FILE both become
  // NETWORK_RECEIVE_ERROR. CURLE_TFTP_NOTFOUND is a real libcurl code that must still come out as
  // UNKNOWN_ERROR.
  const Case cases[] = {
      {CURLE_OK, ErrorCode::SUCCESS},
      {CURLE_COULDNT_CONNECT, ErrorCode::CONNECTION_FAILURE},
      {CURLE_GOT_NOTHING, ErrorCode::EMPTY_RESPONSE},
      {CURLE_COULDNT_RESOLVE_HOST, ErrorCode::HOST_RESOLUTION_FAILURE},
      {CURLE_OUT_OF_MEMORY, ErrorCode::INTERNAL_ERROR},
      {CURLE_URL_MALFORMAT, ErrorCode::INVALID_URL_FORMAT},
      {CURLE_RECV_ERROR, ErrorCode::NETWORK_RECEIVE_ERROR},
      {CURLE_PARTIAL_FILE, ErrorCode::NETWORK_RECEIVE_ERROR},
      {CURLE_SEND_ERROR, ErrorCode::NETWORK_SEND_FAILURE},
      {CURLE_OPERATION_TIMEDOUT, ErrorCode::OPERATION_TIMEDOUT},
      {CURLE_COULDNT_RESOLVE_PROXY, ErrorCode::PROXY_RESOLUTION_FAILURE},
      {CURLE_SSL_CONNECT_ERROR, ErrorCode::SSL_CONNECT_ERROR},
      {CURLE_SSL_CERTPROBLEM, ErrorCode::SSL_LOCAL_CERTIFICATE_ERROR},
      {CURLE_PEER_FAILED_VERIFICATION, ErrorCode::SSL_REMOTE_CERTIFICATE_ERROR},
      {CURLE_SSL_CIPHER, ErrorCode::GENERIC_SSL_ERROR},
      {CURLE_UNSUPPORTED_PROTOCOL, ErrorCode::UNSUPPORTED_PROTOCOL},
      {CURLE_ABORTED_BY_CALLBACK, ErrorCode::REQUEST_CANCELLED},
      {CURLE_TOO_MANY_REDIRECTS, ErrorCode::TOO_MANY_REDIRECTS},
      {CURLE_TFTP_NOTFOUND, ErrorCode::UNKNOWN_ERROR},
  };
  for (const auto& c : cases) {
    // A failed row does not end the loop, and the streamed number tells which one it was.
    EXPECT_EQ(errorCodeFromCurlCode(c.curl), c.expected) << "CURLcode " << c.curl;
  }
  // The function accepts plain integers, so a negative or far too large value must also get the
  // fallback.
  EXPECT_EQ(errorCodeFromCurlCode(-1), ErrorCode::UNKNOWN_ERROR);
  EXPECT_EQ(errorCodeFromCurlCode(100000), ErrorCode::UNKNOWN_ERROR);
}

}  // namespace
}  // namespace Orvane::Networking
