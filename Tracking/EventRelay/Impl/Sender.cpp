/*
 * Posts one batch body to the statistics URL and boils the response down to a SendResult for the
 * scheduler to act on. send blocks for the whole request; transport errors, other statuses and
 * unreadable replies come back as values in the result, with a text for the log in failure. The
 * client is a chain built once in the constructor. Nothing is retried here: that is left to the
 * caller.
 */
#include "Tracking/EventRelay/Impl/Sender.h"

#include <glog/logging.h>

#include <boost/core/demangle.hpp>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <typeinfo>

#include "platform/base/BoundedJson.h"
#include "platform/networking/HttpClient.h"
#include "platform/networking/HttpClientAdapters.h"
#include "platform/networking/LogSafe.h"

namespace Orvane::Tracking::Instant {
namespace {

constexpr int kVerbose = 30;
// 30 seconds for one post, so stopping the scheduler during a request can take that long.
constexpr std::uint64_t kRequestTimeLimitMicroseconds = 30'000'000;
// Replies are a few bytes; a larger one is not a reply of the statistics server.
constexpr std::size_t kMaxReplyBytes = 64 * 1024;

std::shared_ptr<Networking::IHttpClient> ClientChain(
    std::shared_ptr<Networking::IHttpClient> client,
    const std::pair<std::string, std::string>& header, Networking::HttpVersion httpVersion) {
  if (!client) client = Networking::createHttpClient(Networking::HttpClientType::Curl);
  client = Networking::addSystemProxyAdapter(client);
  Networking::Headers headers;
  // An empty header name means no additional header, as when neither the initializer nor a
  // provider gave one.
  if (!header.first.empty()) headers.emplace(header.first, header.second);
  client = Networking::addAdapterWithHeader(client, std::move(headers));
  return Networking::addHttpVersionAdapter(client, httpVersion);
}

Networking::Options RequestOptions() {
  // The values are positional and must keep the order of the members of Options; the third is the
  // time limit.
  return Networking::Options{1024,
                             5,
                             kRequestTimeLimitMicroseconds,
                             true,
                             50,
                             20000,
                             true,
                             Networking::HttpVersion::Default,
                             "",
                             false,
                             false,
                             {},
                             {},
                             {}};
}

// A 503 or a 204 becomes UnexpectedStatus, which the scheduler handles like ServerError: the batch
// is kept and sent again.
SendStatus StatusOf(int httpStatus) {
  switch (httpStatus) {
    case 200:
      return SendStatus::Success;
    case 400:
      return SendStatus::BadRequest;
    case 429:
      return SendStatus::TooManyRequests;
    case 500:
      return SendStatus::ServerError;
    default:
      return SendStatus::UnexpectedStatus;
  }
}

}  // namespace

// The header `name` read as a T by stream extraction: leading blanks skipped, reading stops at the
// first character that does not fit.
template <typename T>
std::pair<T, bool> fetchFromHeaders(const Networking::Headers& headers, const std::string& name) {
  const auto header = headers.find(name);
  if (header == headers.end()) {
    VLOG(kVerbose) << "Headers miss entry: " << name;
    return {T{}, false};
  }
  std::istringstream stream(header->second);
  T value{};
  // Seconds are read as an int first: "30" and "30s" both give 30, while "soon" or a number too
  // large for an int fails.
  if constexpr (std::is_same_v<T, std::chrono::seconds>) {
    int count = 0;
    stream >> count;
    value = std::chrono::seconds(count);
  } else {
    stream >> value;
  }
  // Reaching the end of the text sets eof, not fail, so a plain number passes.
  if (stream.fail()) {
    VLOG(kVerbose) << "String conversion to " << boost::core::demangle(typeid(T).name())
                   << " failed. String: " << Core::LogSafeText(header->second);
    return {T{}, false};
  }
  return {value, true};
}

Sender::Sender(const Networking::Url& url, const std::pair<std::string, std::string>& header,
               Networking::HttpVersion httpVersion,
               const std::shared_ptr<Networking::IHttpClient>& client)
    : url_(url), client_(ClientChain(client, header, httpVersion)) {}

SendResult Sender::send(const std::string& body) {
  const Networking::Request request(url_, {{"Content-Type", "application/json"}}, {});
  const Networking::Response response = client_->post(request, body, RequestOptions());
  const std::string server = Core::LogSafeUrl(url_.toRedactedString());
  SendResult result;
  // Without a response there is no status, header or body to read, so rateLimit and answer keep
  // their initial values.
  if (response.error.code != Networking::ErrorCode::SUCCESS) {
    VLOG(kVerbose) << "Sender failed to send statistics. Error code: "
                   << static_cast<int>(response.error.code)
                   << " Error message: " << response.error.message
                   << " Request url: " << url_.toRedactedString();
    result.status = SendStatus::ConnectionError;
    result.failure = "no reply from " + server + ": " + Core::LogSafeText(response.error.message);
    return result;
  }
  if (response.status != 200) {
    VLOG(kVerbose) << "Server error occurred. Status code: " << response.status;
    // Set for 400 and 429 as well, though the scheduler logs this text only for the outcomes it
    // counts as failed sends.
    result.failure = "HTTP status " + std::to_string(response.status) + " from " + server;
  }
  result.status = StatusOf(response.status);
  result.rateLimit = parseHeaders(response.headers);
  result.answer = parseAnswer(response.body);
  if (result.status == SendStatus::Success && !result.answer.success && !result.answer.disabled) {
    result.failure = "HTTP status 200 from " + server + " without \"success\": true in its reply";
  }
  return result;
}

RateLimitInfo Sender::parseHeaders(const Networking::Headers& headers) const {
  const auto limit = fetchFromHeaders<unsigned long>(headers, "X-RateLimit-Limit");
  const auto remaining = fetchFromHeaders<unsigned long>(headers, "X-RateLimit-Remaining");
  const auto retryAfter =
      fetchFromHeaders<std::chrono::seconds>(headers, "X-RateLimit-Retry-After");
  // All three headers are needed: a reply that carries only the Retry-After one gives the default
  // result, and its value is not used.
  if (!limit.second || !remaining.second || !retryAfter.second) {
    VLOG(kVerbose) << "Failed to parse response headers";
    return {};
  }
  return {true, limit.first, remaining.first, retryAfter.first};
}

ServerAnswer Sender::parseAnswer(const std::string& body) const {
  try {
    // Checked before parsing; the throw takes the same path as a reply that is not JSON.
    if (body.size() > kMaxReplyBytes) throw std::length_error("reply too large");
    const auto reply = Core::ParseBoundedJson(body);
    // Both members must be there as booleans: at() throws when one is missing and get<bool>() when
    // it has another type, so {"success":true} alone counts as unreadable.
    return {true, reply.at("success").get<bool>(), reply.at("disabled").get<bool>()};
  } catch (const std::exception& e) {
    VLOG(kVerbose) << "Failed to parse server reply " << e.what()
                   << "\nServer reply: " << Core::LogSafeText(body);
    return {};
  }
}

}  // namespace Orvane::Tracking::Instant
