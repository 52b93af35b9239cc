#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Orvane::Networking {

// A URL parsed with Boost.URL. An invalid text is kept as given: isValid() is false, toString()
// returns the text unchanged and addParameter does nothing.
// A Url is a value: copies are independent; one object needs external synchronisation.
class Url {
 public:
  enum class ParsingMode : int {
    // Any RFC 3986 URI reference, relative ones included.
    Reference = 0,
    // An absolute http or https URL with a non-empty host.
    HttpUrl = 1,
  };

  explicit Url(std::string_view text = {}, ParsingMode mode = ParsingMode::HttpUrl);
  Url(const Url& other);
  Url(Url&& other) noexcept;
  Url& operator=(const Url& other);
  Url& operator=(Url&& other) noexcept;
  ~Url();

  bool isValid() const;

  // Appends name=value to the query, after the parameters already there (repeats are kept). Every
  // byte of name and value outside A-Z a-z 0-9 - . _ ~ is percent-encoded, so outside text can
  // never add, end or override a parameter.
  void addParameter(std::string_view name, std::string_view value);

  // The whole URL text with its query and fragment, as parsed and extended.
  std::string toString() const;
  // toString() without the user-info part: the form to put into logs, reports and analytics.
  std::string toRedactedString() const;

  // Parts of a valid URL, the host without IPv6 brackets; empty texts when invalid.
  std::string scheme() const;
  std::string host() const;
  // The host as written, percent-decoded, with an IPv6 address in its brackets ("[::1]").
  std::string hostAsWritten() const;
  // The host as written, percent-escapes kept.
  std::string encodedHost() const;
  // The user and the password of the user-info part ("user:password@"), percent-decoded; empty
  // when absent. Secrets: never for logs.
  std::string user() const;
  std::string password() const;
  // The path and the query, percent-decoded.
  std::string path() const;
  std::string query() const;
  // The path's segments in order, each percent-decoded.
  std::vector<std::string> segments() const;
  // Whether the URL has an authority ("//..."), and the authority as written (user-info, host and
  // port, percent-escapes kept).
  bool hasAuthority() const;
  std::string encodedAuthority() const;
  // The port, or the scheme's default (80 for http, 443 for https); 0 when unknown or invalid.
  int port() const;
  // True when the host is "localhost", an address of 127.0.0.0/8 or ::1.
  bool isLoopbackHost() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace Orvane::Networking
