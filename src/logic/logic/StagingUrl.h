#pragma once

#include <string>

namespace Orvane {

// The URL redirected to the staging area (Util::AppendStagingValue), but only when the rewrite
// keeps the scheme and the authority (user, host, port) of the URL: a staging value can move a
// download to another folder of the same server, never to another server. Otherwise the URL is
// returned unchanged and a WARNING is logged.
std::string StagedUrl(const std::string& url);

}  // namespace Orvane
