#include "App/Visitorid/VisitorIdManager.h"

#include <glog/logging.h>

#include <algorithm>
#include <boost/core/demangle.hpp>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <typeinfo>
#include <variant>
#include <vector>

#include "platform/base/BoundedJson.h"
#include "platform/crash/TrackException.h"
#include "platform/networking/ErrorCode.h"
#include "platform/networking/HttpClient.h"
#include "platform/networking/HttpClientAdapters.h"
#include "platform/networking/Request.h"
#include "platform/networking/Url.h"

#ifndef ORVANE_VISITORID_HOST
#error "ORVANE_VISITORID_HOST names the identity service's host; the build sets it"
#endif

namespace Orvane::App {
namespace {

using std::chrono::milliseconds;

// The service's replies are small JSON objects; anything larger is refused by the client.
constexpr std::size_t kMaxReplyBytes = 64 * 1024;

// Which reply member a request wants: "exist" (boolean), "id" (text) or "success" (boolean).
enum class ReplyKey { Exist = 0, Id = 1, Success = 2 };

// One request's expectation and its result, preset to the default of its member.
struct CurlContent {
  ReplyKey key;
  std::variant<std::string, bool> result;
  // The wanted member came with the expected type.
  bool answered = false;
};

const char* MemberName(ReplyKey key) {
  switch (key) {
    case ReplyKey::Exist:
      return "exist";
    case ReplyKey::Id:
      return "id";
    case ReplyKey::Success:
      return "success";
  }
  return "";
}

void ReportException(const std::exception& e) {
  Core::TrackException(boost::core::demangle(typeid(e).name()), e.what());
}

// Takes the wanted member out of the reply body. Throws std::length_error when the body nests too
// deep, nlohmann::json's exceptions when it is not JSON or "id" is not a text or "success" not a
// boolean; a non-boolean "exist" and a missing member leave the default.
void ReadReply(const std::string& body, CurlContent& content) {
  const auto reply = Core::ParseBoundedJson(body);
  const char* name = MemberName(content.key);
  const auto member = reply.is_object() ? reply.find(name) : reply.end();
  if (member == reply.end()) {
    LOG(WARNING) << "Identity service reply without \"" << name << "\"";
    return;
  }
  switch (content.key) {
    case ReplyKey::Exist:
      if (!member->is_boolean()) return;
      content.result = member->get<bool>();
      break;
    case ReplyKey::Id:
      content.result = member->get<std::string>();
      break;
    case ReplyKey::Success:
      content.result = member->get<bool>();
      break;
  }
  content.answered = true;
}

// The caller's headers in key order (of two names that differ only in letter case the first
// stays), then "Accept" replacing whatever the caller gave for it.
Networking::Headers RequestHeaders(const std::map<std::string, std::string>& given) {
  Networking::Headers headers;
  for (const auto& [name, value] : given) headers.emplace(name, value);
  headers.erase("Accept");
  headers.emplace("Accept", "application/json");
  return headers;
}

std::string ServiceBaseUrl(std::string loopbackUrl) {
  if (loopbackUrl.empty()) return VisitorIdApiBaseUrl();
  while (!loopbackUrl.empty() && loopbackUrl.back() == '/') loopbackUrl.pop_back();
  const Networking::Url url(loopbackUrl);
  if (!url.isValid() || !url.isLoopbackHost()) {
    LOG(WARNING) << "Identity service URL ignored: not an http(s) URL of a loopback host";
    return VisitorIdApiBaseUrl();
  }
  LOG(WARNING) << "Identity service at " << url.toRedactedString();
  return loopbackUrl;
}

std::shared_ptr<Networking::IHttpClient> CreateClient(Networking::HttpVersion httpVersion) {
  Networking::ClientSettings settings;
  settings.maxBodyBytes = kMaxReplyBytes;
  std::shared_ptr<Networking::IHttpClient> client =
      Networking::createHttpClient(Networking::HttpClientType::Curl, settings);
  client = Networking::addSystemProxyAdapter(client);
  return Networking::addHttpVersionAdapter(client, httpVersion);
}

}  // namespace

bool IsWellFormedVisitorId(std::string_view id) {
  return !id.empty() && id.size() <= kMaxVisitorIdLength &&
         std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '-';
         });
}

const std::string& VisitorIdApiBaseUrl() {
  static const std::string url = std::string("https://") + ORVANE_VISITORID_HOST + "/api/v1/uid";
  return url;
}

struct VisitorIdManager::Impl {
  std::string userVisitorId;
  VisitorIdStatus userVisitorIdStatus = VisitorIdStatus::NotValid;
  // Its timeout is the remaining budget.
  Parameters parameters;
  std::map<std::string, std::string> lastConnectionInfo;
  std::shared_ptr<Networking::IHttpClient> client;
  std::string baseUrl;

  Networking::Url serviceUrl(const std::string& path) const {
    return Networking::Url(baseUrl + path);
  }

  bool budgetUsedUp() const { return parameters.timeout && parameters.timeout->count() <= 0; }

  void spend(milliseconds spent) {
    if (parameters.timeout)
      *parameters.timeout = std::max(*parameters.timeout - spent, milliseconds{0});
  }

  // The service's fixed transfer settings; the time limit is what is left of the budget.
  Networking::Options options() const {
    Networking::Options options;
    options.lowSpeedLimitBytesPerSecond = 1024;
    options.connectTimeoutSeconds = 5;
    options.timeoutMicroseconds =
        parameters.timeout ? static_cast<std::uint64_t>(parameters.timeout->count()) * 1000 : 0;
    options.followRedirects = true;
    options.maxRedirects = 50;
    options.lowSpeedTimeMilliseconds = 20000;
    options.tcpKeepAlive = true;
    options.httpVersion = Networking::HttpVersion::Default;
    return options;
  }

  // Makes one request unless the budget is used up and fills `content` from its reply; returns
  // the time the transfer took. The last connection information is always that of this request,
  // empty when none was made, so that an earlier request's details are never reported twice.
  milliseconds request(const Networking::Url& url, CurlContent& content) {
    lastConnectionInfo.clear();
    if (budgetUsedUp()) return milliseconds{0};
    Networking::Response response;
    milliseconds spent{0};
    try {
      const Networking::Request request(url, RequestHeaders(parameters.headers));
      const auto start = std::chrono::steady_clock::now();
      response = client->get(request, options());
      spent = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
    } catch (const std::runtime_error& e) {
      ReportException(e);
      return milliseconds{0};
    }
    // A request ended by a time limit has used the budget up, also when the clock here saw a
    // fraction of a millisecond less than the limit pass: a stalled service is not asked again.
    if (response.error.code == Networking::ErrorCode::OPERATION_TIMEDOUT && parameters.timeout) {
      spent = std::max(spent, *parameters.timeout);
    }
    try {
      ReadReply(response.body, content);
    } catch (const std::exception& e) {
      ReportException(e);
    }
    lastConnectionInfo = std::move(response.info);
    return spent;
  }
};

VisitorIdManager::VisitorIdManager(const Parameters& parameters) : impl_(std::make_unique<Impl>()) {
  impl_->parameters = parameters;
  impl_->baseUrl = ServiceBaseUrl(parameters.loopbackServiceUrl);
  impl_->client = CreateClient(parameters.httpVersion);
  const std::string candidate = getVisitorIdFromRegistryKey(USER, "");
  impl_->userVisitorIdStatus = checkVisitorId(candidate);
  if (impl_->userVisitorIdStatus == VisitorIdStatus::Valid) impl_->userVisitorId = candidate;
}

VisitorIdManager::~VisitorIdManager() = default;

std::string VisitorIdManager::getUserVisitorId() const { return impl_->userVisitorId; }

VisitorIdStatus VisitorIdManager::getUserVisitorIdStatus() const {
  return impl_->userVisitorIdStatus;
}

bool VisitorIdManager::isValidVisitorId(const std::string& id) const {
  return checkVisitorId(id) == VisitorIdStatus::Valid;
}

VisitorIdStatus VisitorIdManager::checkVisitorId(const std::string& id) const {
  if (!IsWellFormedVisitorId(id)) {
    if (!id.empty())
      LOG(WARNING) << "Malformed visitor identifier not sent to the identity service";
    impl_->lastConnectionInfo.clear();
    return VisitorIdStatus::NotValid;
  }
  CurlContent content{ReplyKey::Exist, false};
  impl_->spend(impl_->request(impl_->serviceUrl("/used/" + id), content));
  if (!content.answered) return VisitorIdStatus::NoAnswer;
  return std::get<bool>(content.result) ? VisitorIdStatus::Valid : VisitorIdStatus::NotValid;
}

std::string VisitorIdManager::requestVisitorId(
    const std::map<std::string, std::string>& extra) const {
  Networking::Url url = impl_->serviceUrl("/generate");
  for (const auto& [key, value] : extra) url.addParameter("extra[" + key + "]", value);
  CurlContent content{ReplyKey::Id, std::string()};
  impl_->spend(impl_->request(url, content));
  std::string id = std::get<std::string>(content.result);
  if (!id.empty() && !IsWellFormedVisitorId(id)) {
    LOG(WARNING) << "Identity service sent a malformed visitor identifier; it is not used";
    return {};
  }
  return id;
}

bool VisitorIdManager::concatenateVisitorIds(const std::string& mainId,
                                             const std::set<std::string>& ids) {
  std::vector<std::string> linked;
  for (const auto& id : ids) {
    if (!id.empty() && id != mainId && id != Tracking::Settings::DEFAULT_VALUE_VISITOR_ID) {
      linked.push_back(id);
    }
  }
  if (linked.empty()) {
    impl_->lastConnectionInfo.clear();
    return true;
  }
  Networking::Url url = impl_->serviceUrl("/link/batch");
  url.addParameter("main_id", mainId);
  for (const auto& id : linked) url.addParameter("link_id[]", id);
  CurlContent content{ReplyKey::Success, false};
  impl_->spend(impl_->request(url, content));
  return std::get<bool>(content.result);
}

void VisitorIdManager::updateTimeout(const std::chrono::milliseconds& spent) const {
  impl_->spend(spent);
}

const std::map<std::string, std::string>& VisitorIdManager::getLastConnectionInfo() const {
  return impl_->lastConnectionInfo;
}

}  // namespace Orvane::App
