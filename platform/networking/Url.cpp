/*
 * Parses a URL text once, at construction, and answers from the parsed form afterwards. parse
 * picks the Boost.URL grammar by mode and yields nothing for a text it turns away; Impl then holds
 * the raw text beside an empty result. The part accessors ask isValid first, so an invalid or
 * moved-from object gives empty values. addParameter edits the parsed form in place, and later
 * calls of toString and query see the change.
 */
#include "platform/networking/Url.h"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/url.hpp>
#include <locale>
#include <optional>

namespace Orvane::Networking {
namespace {

// Every byte outside A-Z a-z 0-9 - . _ ~ percent-encoded, upper-case hex, blank as %20.
std::string percentEncode(std::string_view text) {
  return boost::urls::encode(text, boost::urls::unreserved_chars);
}

// After an authority the path is empty or starts with "/". Boost.URL 1.81 takes a leading dotted
// quad as the whole host ("127.0.0.1.example.com" parses as host 127.0.0.1 and path
// ".example.com"), which would make the host we check differ from the one libcurl connects to; such
// texts are refused.
bool consistent(const boost::urls::url_view& url) {
  const auto path = url.encoded_path();
  // The rule applies only beside an authority: a relative reference such as "a/b" has none and
  // need not start with "/".
  return !url.has_authority() || path.empty() || path.front() == '/';
}

std::optional<boost::urls::url> parse(std::string_view text, Url::ParsingMode mode) {
  if (mode == Url::ParsingMode::Reference) {
    auto parsed = boost::urls::parse_uri_reference(text);
    if (!parsed || !consistent(*parsed)) return std::nullopt;
    // parsed is a view into text, so it is copied into a url that owns its characters and can
    // outlive the caller's buffer.
    return boost::urls::url(*parsed);
  }
  auto parsed = boost::urls::parse_uri(text);
  if (!parsed || !consistent(*parsed)) return std::nullopt;
  const auto scheme = parsed->scheme_id();
  if (scheme != boost::urls::scheme::http && scheme != boost::urls::scheme::https) {
    return std::nullopt;
  }
  if (!parsed->has_authority() || parsed->encoded_host().empty()) return std::nullopt;
  return boost::urls::url(*parsed);
}

}  // namespace

struct Url::Impl {
  std::string text;
  // Empty when parse turned the text down. addParameter changes this and leaves text as it was, so
  // text is read only when this is empty.
  std::optional<boost::urls::url> url;
};

Url::Url(std::string_view text, ParsingMode mode)
    : impl_(std::make_unique<Impl>(Impl{std::string(text), parse(text, mode)})) {}

Url::Url(const Url& other) : impl_(std::make_unique<Impl>(*other.impl_)) {}
// Moving leaves other without an Impl, which is why isValid and toString test the pointer first.
Url::Url(Url&& other) noexcept = default;
Url& Url::operator=(const Url& other) {
  if (this != &other) impl_ = std::make_unique<Impl>(*other.impl_);
  return *this;
}
Url& Url::operator=(Url&& other) noexcept = default;
Url::~Url() = default;

bool Url::isValid() const { return impl_ && impl_->url.has_value(); }

void Url::addParameter(std::string_view name, std::string_view value) {
  if (!isValid()) return;
  const std::string encodedName = percentEncode(name);
  const std::string encodedValue = percentEncode(value);
  // Both texts are already encoded, so they go in through the encoded view; params() would turn
  // each % into %25. Name "a" with value "1&b=2" appends a=1%26b%3D2.
  impl_->url->encoded_params().append(boost::urls::param_pct_view(encodedName, encodedValue));
}

std::string Url::toString() const {
  if (!impl_) return {};
  return impl_->url ? std::string(impl_->url->buffer()) : impl_->text;
}

std::string Url::toRedactedString() const {
  if (!isValid()) return toString();
  boost::urls::url copy = *impl_->url;
  copy.remove_userinfo();
  return std::string(copy.buffer());
}

std::string Url::scheme() const { return isValid() ? std::string(impl_->url->scheme()) : ""; }

std::string Url::host() const {
  if (!isValid()) return {};
  return impl_->url->host_type() == boost::urls::host_type::ipv6
             ? impl_->url->host_ipv6_address().to_string()
             : impl_->url->host();
}

std::string Url::hostAsWritten() const { return isValid() ? impl_->url->host() : ""; }

std::string Url::encodedHost() const {
  return isValid() ? std::string(impl_->url->encoded_host()) : "";
}

std::string Url::user() const { return isValid() ? impl_->url->user() : ""; }

std::string Url::password() const { return isValid() ? impl_->url->password() : ""; }

std::string Url::path() const { return isValid() ? impl_->url->path() : ""; }

std::string Url::query() const { return isValid() ? impl_->url->query() : ""; }

std::vector<std::string> Url::segments() const {
  if (!isValid()) return {};
  // Splitting comes before decoding: "/a%2Fb/c" gives "a/b" and "c", a boundary that path() no
  // longer shows.
  const auto view = impl_->url->segments();
  return {view.begin(), view.end()};
}

bool Url::hasAuthority() const { return isValid() && impl_->url->has_authority(); }

std::string Url::encodedAuthority() const {
  return isValid() ? std::string(impl_->url->encoded_authority()) : "";
}

int Url::port() const {
  if (!isValid()) return 0;
  const auto& url = *impl_->url;
  if (url.has_port()) return url.port_number();
  switch (url.scheme_id()) {
    case boost::urls::scheme::http:
      return 80;
    case boost::urls::scheme::https:
      return 443;
    default:
      return 0;
  }
}

bool Url::isLoopbackHost() const {
  if (!isValid()) return false;
  const auto& url = *impl_->url;
  switch (url.host_type()) {
    case boost::urls::host_type::ipv4:
      return (url.host_ipv4_address().to_uint() >> 24) == 127;
    case boost::urls::host_type::ipv6:
      return url.host_ipv6_address().is_loopback();
    case boost::urls::host_type::name: {
      // The classic locale keeps the comparison independent of the process's global locale.
      return boost::algorithm::iequals(url.host(), "localhost", std::locale::classic());
    }
    default:
      return false;
  }
}

}  // namespace Orvane::Networking
