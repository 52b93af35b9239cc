/*
 * Translates between paths relative to the identity base path and the full paths the loopback
 * server uses. Scripted replies get the base path prepended, and recorded requests get it removed
 * again. No state is kept beside the server's own.
 */
#include "tests/support/IdentityServer.h"

#include <utility>

namespace Orvane::Test {

std::string IdentityServer::baseUrl() const { return server_.url(kBasePath); }

void IdentityServer::answer(const std::string& path, std::string json, int status) {
  Reply answer = Reply::text(status, std::move(json));
  // Set after the reply is built, so it replaces whatever type the text reply carries.
  answer.contentType = "application/json";
  reply(path, std::move(answer));
}

void IdentityServer::reply(const std::string& path, Reply reply) {
  server_.setReply(kBasePath + path, std::move(reply));
}

std::vector<RecordedRequest> IdentityServer::requests() const { return server_.requests(); }

std::vector<std::string> IdentityServer::paths() const {
  const std::string base = kBasePath;
  std::vector<std::string> paths;
  for (const auto& request : server_.requests()) {
    // "/api/v1/uid/generate" becomes "/generate"; a path outside the base stays whole, so a
    // misdirected request remains visible.
    paths.push_back(request.path.starts_with(base) ? request.path.substr(base.size())
                                                   : request.path);
  }
  return paths;
}

}  // namespace Orvane::Test
