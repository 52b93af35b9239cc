/*
 * Carries out one HTTP request over libcurl and follows redirects itself, one perform call per hop
 * on a single easy handle. The request is checked before a handle exists; common options are then
 * set once, while route, URL, method, headers and cookies are set again for each hop. While
 * libcurl performs, its callbacks fill the response, feed the caller's write and progress
 * functions and judge the address of a new connection. A callback cannot throw through libcurl, so
 * it records its error in shared state and stops the transfer, and the hop loop turns that into
 * the response's error.
 */
#include "platform/networking/CurlTransfer.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fmt/format.h>
#include <glog/logging.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "platform/base/AsciiText.h"
#include "platform/networking/CurlLibrary.h"
#include "platform/networking/LogSafe.h"
#include "platform/networking/UrlPolicy.h"

namespace Orvane::Networking {
namespace {

using Clock = std::chrono::steady_clock;

// Header sets of one request together may not exceed this; a reply that does is refused.
constexpr std::size_t kMaxHeaderBytes = 1024 * 1024;

// Both deleters go through the forwarding functions, so the owning pointers below need no direct
// link to libcurl.
struct CurlHandleDeleter {
  void operator()(CURL* handle) const { CurlEasyCleanup(handle); }
};
struct CurlListDeleter {
  void operator()(curl_slist* list) const { CurlSlistFreeAll(list); }
};
using CurlHandle = std::unique_ptr<CURL, CurlHandleDeleter>;
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

struct VersionMapping {
  HttpVersion version;
  long curl;
};
// Default leaves the choice to libcurl. Http2 also asks for HTTP/2 on plain http, while
// Http2OverTls asks for it on https and leaves plain http at 1.1.
constexpr std::array kHttpVersions{
    VersionMapping{HttpVersion::Default, CURL_HTTP_VERSION_NONE},
    VersionMapping{HttpVersion::Http1_0, CURL_HTTP_VERSION_1_0},
    VersionMapping{HttpVersion::Http1_1, CURL_HTTP_VERSION_1_1},
    VersionMapping{HttpVersion::Http2, CURL_HTTP_VERSION_2_0},
    VersionMapping{HttpVersion::Http2OverTls, CURL_HTTP_VERSION_2TLS},
};

long curlHttpVersion(HttpVersion version) {
  for (const auto& entry : kHttpVersions) {
    if (entry.version == version) return entry.curl;
  }
  return CURL_HTTP_VERSION_NONE;
}

// Works on the version libcurl reports after a hop, not the one asked for. A version outside the
// list, such as the 0 of a hop that got no answer, gives an empty text.
std::string httpVersionText(long curlVersion) {
  switch (curlVersion) {
    case CURL_HTTP_VERSION_1_0:
      return "1.0";
    case CURL_HTTP_VERSION_1_1:
      return "1.1";
    case CURL_HTTP_VERSION_2_0:
      return "2";
    case CURL_HTTP_VERSION_3:
      return "3";
    default:
      return "";
  }
}

bool isRedirectStatus(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Takes an unsigned char because std::isalnum is undefined for negative values. A NUL would count
// as a match, since strchr also finds the terminator of its string; isToken therefore rules it out
// first.
bool isTokenChar(unsigned char c) {
  return std::isalnum(c) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool isToken(std::string_view text) {
  if (text.empty()) return false;
  for (unsigned char c : text) {
    if (c == '\0' || !isTokenChar(c)) return false;
  }
  return true;
}

bool hasLineBreakOrNul(std::string_view text) {
  // The length is given explicitly because the set holds a NUL, at which a plain literal would
  // end.
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Why a request may not be sent as it stands, or nothing.
std::optional<std::string> refusedField(const Headers& headers,
                                        const std::map<std::string, std::string>& cookies) {
  // A line break in a value would end the field and let the rest pass as a further header. The
  // messages name the field but leave out its value, since they are logged as well as returned.
  for (const auto& [name, value] : headers) {
    if (!isToken(name)) return std::string("Refused a header name that is not an HTTP token");
    if (hasLineBreakOrNul(value)) {
      return fmt::format("Refused value of header \"{}\": it holds a line break or NUL", name);
    }
  }
  for (const auto& [name, value] : cookies) {
    if (!isToken(name)) return std::string("Refused a cookie name that is not an HTTP token");
    // A semicolon separates cookies in the one Cookie line built later, so a value of "1; b=2"
    // would arrive as two cookies.
    if (hasLineBreakOrNul(value) || value.find(';') != std::string::npos) {
      return fmt::format("Refused value of cookie \"{}\"", name);
    }
  }
  return std::nullopt;
}

// Why the request may not be sent at all (logged), or nothing.
std::optional<Error> refusal(const Request& request) {
  // Validity is settled first, so that the target rule and the log line below work on a URL that
  // parsed.
  if (!request.url.isValid()) {
    return Error{ErrorCode::INVALID_URL_FORMAT, "Not a valid http or https URL"};
  }
  if (auto reason = UrlRefusal(request.url, ProcessTargetRule())) {
    LOG(WARNING) << "Refused request to " << Core::LogSafeUrl(request.url.toRedactedString())
                 << ": " << *reason;
    return Error{ErrorCode::UNSUPPORTED_PROTOCOL, "Refused: " + *reason};
  }
  if (auto field = refusedField(request.headers, request.cookies)) {
    LOG(WARNING) << *field;
    return Error{ErrorCode::INTERNAL_ERROR, *field};
  }
  return std::nullopt;
}

// The IP address of a socket address, for log lines; empty when not IP.
std::string addressText(const curl_sockaddr& address) {
  // Copied into zeroed storage, at most its full size, so that the casts below read an object
  // large enough for either family. An empty address leaves the family at 0, which matches neither
  // test and gives an empty text.
  sockaddr_storage storage{};
  std::memcpy(&storage, &address.addr, std::min<std::size_t>(address.addrlen, sizeof(storage)));
  std::array<char, INET6_ADDRSTRLEN> text{};
  const void* ip = nullptr;
  if (storage.ss_family == AF_INET) ip = &reinterpret_cast<const sockaddr_in&>(storage).sin_addr;
  if (storage.ss_family == AF_INET6) ip = &reinterpret_cast<const sockaddr_in6&>(storage).sin6_addr;
  if (ip == nullptr || ::inet_ntop(storage.ss_family, ip, text.data(), text.size()) == nullptr) {
    return {};
  }
  return text.data();
}

// Scheme, host and port must all agree, so a move from http to https on the same host counts as
// another origin. Scheme and host are compared without regard to ASCII case.
bool sameOrigin(const Url& left, const Url& right) {
  return Core::lowerAscii(left.scheme()) == Core::lowerAscii(right.scheme()) &&
         Core::lowerAscii(left.host()) == Core::lowerAscii(right.host()) &&
         left.port() == right.port();
}

}  // namespace

// The first call initialises libcurl and later ones reuse its result. A failed attempt is not
// repeated: each later call throws the same failure.
void ensureCurlInitialised() {
  static std::once_flag once;
  static CURLcode result = CURLE_OK;
  std::call_once(once, [] {
    result = CurlGlobalInit(CURL_GLOBAL_DEFAULT);
    struct sigaction current {};
    // With CURLOPT_NOSIGNAL set, libcurl leaves SIGPIPE alone, and writing to a connection the
    // peer has closed could end the process. The signal is ignored only where its default action
    // is in place, so a handler the program installed stays.
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
      std::signal(SIGPIPE, SIG_IGN);
    }
  });
  if (result != CURLE_OK) {
    throw std::runtime_error(std::string("libcurl initialisation failed: ") +
                             CurlEasyStrerror(result));
  }
}

// State of one transfer, reached by the static callbacks through the pointer given to libcurl. It
// must not move while a transfer runs, and it is good for one run: the header count, last progress
// and callback error are not reset.
struct CurlTransfer::Impl {
  Impl(const ClientSettings& settings, const Options& options)
      : settings(settings), options(options) {}

  // References, not copies: the caller's settings and options must outlive the transfer.
  const ClientSettings& settings;
  const Options& options;
  CurlHandle curl;
  // libcurl keeps a pointer to this list rather than a copy, so it has to live until the hop that
  // uses it is done.
  CurlList headerList;
  std::array<char, CURL_ERROR_SIZE> errorBuffer{};
  Response response;
  // Runs on across redirects and interim answers, so the limit holds for all of them together.
  std::size_t headerBytes = 0;
  std::string lastHeaderName;
  // The answer being received is a redirect that will be followed: its body goes nowhere.
  bool discardBody = false;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> lastProgress;
  // A failure of our own inside a libcurl callback; it replaces libcurl's generic result.
  std::optional<Error> callbackError;
  // Set per hop: whether the connections libcurl opens go to the target itself (not to a proxy) in
  // a run whose rule judges the addresses they reach.
  bool checkAddresses = false;
  // An address the rule refused; it explains a connection failure.
  std::optional<Error> addressRefusal;

  static size_t onHeader(char* data, size_t size, size_t count, void* self);
  static size_t onBody(char* data, size_t size, size_t count, void* self);
  static int onProgress(void* self, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t,
                        curl_off_t);
  static curl_socket_t onOpenSocket(void* self, curlsocktype purpose, curl_sockaddr* address);

  void headerLine(std::string_view line);
  size_t bodyChunk(std::string_view chunk);
  bool progress(std::uint64_t downloaded, std::uint64_t total);
  bool addressAllowed(const curl_sockaddr& address);

  void setCommonOptions();
  void setRoute(const Url& url);
  void setRequestOptions(const Url& url, Method method, const Headers& headers,
                         const std::map<std::string, std::string>& cookies,
                         const std::string& body);
  void collectInfo(const Url& url, unsigned redirects, Clock::time_point start);
  Error curlError(CURLcode code) const;
  Response run(Method method, const Request& request, const std::string& body);
};

// Called by libcurl once per header line. Returning less than the length given makes libcurl stop
// with a write error, which run replaces with the callbackError set here.
size_t CurlTransfer::Impl::onHeader(char* data, size_t size, size_t count, void* self) {
  auto* impl = static_cast<Impl*>(self);
  const size_t length = size * count;
  impl->headerBytes += length;
  if (impl->headerBytes > kMaxHeaderBytes) {
    impl->callbackError = Error{ErrorCode::NETWORK_RECEIVE_ERROR,
                                fmt::format("Reply headers exceed {} bytes", kMaxHeaderBytes)};
    return 0;
  }
  impl->headerLine(std::string_view(data, length));
  return length;
}

// Builds one block per status line, so interim answers and redirects each keep their own headers
// and the last block belongs to the final answer. For "HTTP/1.1 404 Not Found" the code is "404"
// and the reason "Not Found"; for "HTTP/2 200" the reason stays empty.
void CurlTransfer::Impl::headerLine(std::string_view raw) {
  auto& blocks = response.headersBlocks;
  const std::string_view line = Core::trimmed(raw);
  if (raw.rfind("HTTP/", 0) == 0) {
    Response::HeadersBlock block;
    block.statusText = std::string(line);
    const auto codeStart = line.find(' ');
    if (codeStart != std::string_view::npos) {
      const std::string_view rest = line.substr(codeStart + 1);
      const auto codeEnd = rest.find(' ');
      block.code = std::string(rest.substr(0, codeEnd));
      if (codeEnd != std::string_view::npos)
        block.reason = std::string(Core::trimmed(rest.substr(codeEnd)));
    }
    blocks.push_back(std::move(block));
    lastHeaderName.clear();
    discardBody = false;
    return;
  }
  if (blocks.empty()) return;
  auto& block = blocks.back();
  if (line.empty()) {
    // The blank line ends the headers, and only now is it known whether a Location came with the
    // redirect status. The number of redirects so far plays no part, so the body is also dropped
    // when run then stops at the limit or refuses the target.
    const long code = std::strtol(block.code.c_str(), nullptr, 10);
    discardBody =
        options.followRedirects && isRedirectStatus(code) && block.headers.count("Location") != 0;
    return;
  }
  // A line that starts with a blank continues the previous field: "X-A: one" followed by "  two"
  // is stored as "one two". Reading the front is valid because an empty line has already returned.
  if ((raw.front() == ' ' || raw.front() == '\t') && !lastHeaderName.empty()) {
    block.headers[lastHeaderName] += " " + std::string(line);
    return;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return;
  std::string name(Core::trimmed(line.substr(0, colon)));
  const std::string_view value = Core::trimmed(line.substr(colon + 1));
  // A repeated field is joined in order of arrival, so "A: 1" and "A: 2" become "1, 2".
  auto [entry, inserted] = block.headers.try_emplace(name, value);
  if (!inserted) entry->second += ", " + std::string(value);
  lastHeaderName = std::move(name);
}

size_t CurlTransfer::Impl::onBody(char* data, size_t size, size_t count, void* self) {
  return static_cast<Impl*>(self)->bodyChunk(std::string_view(data, size * count));
}

// Discarding comes first, so neither the caller's function nor the stored body sees bytes of a
// redirect. With a write function the chunk is handed on, response.body stays empty and
// maxBodyBytes does not apply. Any return other than the chunk's size stops the transfer.
size_t CurlTransfer::Impl::bodyChunk(std::string_view chunk) {
  if (discardBody) return chunk.size();
  if (options.write) {
    try {
      options.write(chunk);
    } catch (const std::exception& e) {
      // The exception ends here because it must not unwind through libcurl's C frames; its text
      // travels on in callbackError.
      callbackError =
          Error{ErrorCode::INTERNAL_ERROR, std::string("Write callback failed: ") + e.what()};
      return 0;
    } catch (...) {
      callbackError = Error{ErrorCode::INTERNAL_ERROR, "Write callback failed"};
      return 0;
    }
    return chunk.size();
  }
  // Checked before appending, so the stored body never grows past the limit; a body of exactly
  // maxBodyBytes is accepted.
  if (response.body.size() + chunk.size() > settings.maxBodyBytes) {
    callbackError = Error{ErrorCode::NETWORK_RECEIVE_ERROR,
                          fmt::format("Reply body exceeds {} bytes", settings.maxBodyBytes)};
    return 0;
  }
  response.body.append(chunk);
  return chunk.size();
}

int CurlTransfer::Impl::onProgress(void* self, curl_off_t downloadTotal, curl_off_t downloaded,
                                   curl_off_t, curl_off_t) {
  auto* impl = static_cast<Impl*>(self);
  // libcurl reads 0 as continue and any other value as abort, the reverse of progress.
  return impl->progress(static_cast<std::uint64_t>(downloaded),
                        static_cast<std::uint64_t>(downloadTotal))
             ? 0
             : 1;
}

// False ends the transfer.
bool CurlTransfer::Impl::progress(std::uint64_t downloaded, std::uint64_t total) {
  try {
    // Asked on every call, including while a redirect's body is being dropped, so a caller can
    // cancel at any hop. A plain abort sets no callbackError and is reported through libcurl's own
    // aborted code.
    if (options.abort && options.abort()) return false;
    if (options.progress && !discardBody) {
      const std::pair current{downloaded, total};
      // libcurl calls this repeatedly even when nothing has arrived; the caller hears only of
      // changes. The first call is passed on too, even at 0 of 0, because lastProgress is still
      // empty.
      if (lastProgress != current) {
        lastProgress = current;
        options.progress(downloaded, total);
      }
    }
    return true;
  } catch (const std::exception& e) {
    callbackError =
        Error{ErrorCode::INTERNAL_ERROR, std::string("Progress callback failed: ") + e.what()};
  } catch (...) {
    callbackError = Error{ErrorCode::INTERNAL_ERROR, "Progress callback failed"};
  }
  return false;
}

// Runs just before libcurl opens a socket, when the name has been resolved. A refusal fails this
// one address, and libcurl may still try the host's others.
curl_socket_t CurlTransfer::Impl::onOpenSocket(void* self, curlsocktype purpose,
                                               curl_sockaddr* address) {
  if (purpose != CURLSOCKTYPE_IPCXN || !static_cast<Impl*>(self)->addressAllowed(*address)) {
    return CURL_SOCKET_BAD;
  }
  return ::socket(address->family, address->socktype, address->protocol);
}

// The rule of record: the address libcurl is about to connect to, whatever name, spelling or
// redirect led to it. A connection to the proxy is not judged: the proxy is the user's own choice
// (often on this machine), and the target behind it was judged by its URL.
bool CurlTransfer::Impl::addressAllowed(const curl_sockaddr& address) {
  if (!checkAddresses) return true;
  try {
    const TargetRule rule = ProcessTargetRule();
    if (IsAllowedAddress(&address.addr, address.addrlen, rule)) return true;
    LOG(WARNING) << "Refused connection to " << addressText(address) << ": " << RefusalReason(rule);
    // Only remembered, not final: if another address of the host connects, the transfer goes on
    // and this is not reported.
    addressRefusal =
        Error{ErrorCode::UNSUPPORTED_PROTOCOL, std::string("Refused: ") + RefusalReason(rule)};
  } catch (const std::exception& e) {
    // A check that throws counts as a refusal, so the connection is not opened on an undecided
    // address.
    callbackError =
        Error{ErrorCode::INTERNAL_ERROR, std::string("Address check failed: ") + e.what()};
  }
  return false;
}

// Set once per run, since options stay on the handle from hop to hop. Options holding this or
// errorBuffer point into the Impl, which therefore has to stay in place while libcurl works.
void CurlTransfer::Impl::setCommonOptions() {
  CURL* handle = curl.get();
  // Keeps libcurl from using signals for its timeouts, which does not work with several threads.
  CurlSetOption(handle, CURLOPT_NOSIGNAL, 1L);
  CurlSetOption(handle, CURLOPT_ERRORBUFFER, errorBuffer.data());
  CurlSetOption(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  CurlSetOption(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  // run follows redirects itself, so that each target passes the URL rule and credentials can be
  // dropped between hops.
  CurlSetOption(handle, CURLOPT_FOLLOWLOCATION, 0L);
  CurlSetOption(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  CurlSetOption(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  CurlSetOption(handle, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
  CurlSetOption(handle, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
  if (!settings.caBundlePath.empty()) {
    CurlSetOption(handle, CURLOPT_CAINFO, settings.caBundlePath.c_str());
    // Clearing the directory leaves the given bundle as the only file source; otherwise
    // certificates from libcurl's default directory would be accepted as well.
    CurlSetOption(handle, CURLOPT_CAPATH, nullptr);
    CurlSetOption(handle, CURLOPT_PROXY_CAINFO, settings.caBundlePath.c_str());
    CurlSetOption(handle, CURLOPT_PROXY_CAPATH, nullptr);
  }
  if (options.connectTimeoutSeconds > 0) {
    CurlSetOption(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.connectTimeoutSeconds));
  }
  // Both values are needed, as libcurl turns the check off when either is 0. The time is rounded
  // up to whole seconds, so 1500 ms becomes 2 and 1 ms becomes 1 instead of 0.
  if (options.lowSpeedLimitBytesPerSecond > 0 && options.lowSpeedTimeMilliseconds > 0) {
    CurlSetOption(handle, CURLOPT_LOW_SPEED_LIMIT,
                  static_cast<long>(options.lowSpeedLimitBytesPerSecond));
    CurlSetOption(handle, CURLOPT_LOW_SPEED_TIME,
                  static_cast<long>((options.lowSpeedTimeMilliseconds + 999) / 1000));
  }
  if (options.receiveBufferBytes > 0) {
    CurlSetOption(handle, CURLOPT_BUFFERSIZE, static_cast<long>(options.receiveBufferBytes));
  }
  CurlSetOption(handle, CURLOPT_TCP_KEEPALIVE, options.tcpKeepAlive ? 1L : 0L);
  CurlSetOption(handle, CURLOPT_HTTP_VERSION, curlHttpVersion(options.httpVersion));
  // setRoute chooses proxy or not for each hop; an empty list keeps libcurl from reading no_proxy
  // on its own and going direct where the address check would not look.
  CurlSetOption(handle, CURLOPT_NOPROXY, "");
  // Only when given: a set empty name would still send empty credentials.
  if (!options.proxyUser.empty() || !options.proxyPassword.empty()) {
    CurlSetOption(handle, CURLOPT_PROXYUSERNAME, options.proxyUser.c_str());
    CurlSetOption(handle, CURLOPT_PROXYPASSWORD, options.proxyPassword.c_str());
  }
  CurlSetOption(handle, CURLOPT_OPENSOCKETFUNCTION, &Impl::onOpenSocket);
  CurlSetOption(handle, CURLOPT_OPENSOCKETDATA, this);
  // Keeps a proxy's answer to CONNECT away from onHeader, where it would add a block that did not
  // come from the target.
  CurlSetOption(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  CurlSetOption(handle, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
  CurlSetOption(handle, CURLOPT_HEADERDATA, this);
  CurlSetOption(handle, CURLOPT_WRITEFUNCTION, &Impl::onBody);
  CurlSetOption(handle, CURLOPT_WRITEDATA, this);
  CurlSetOption(handle, CURLOPT_XFERINFOFUNCTION, &Impl::onProgress);
  CurlSetOption(handle, CURLOPT_XFERINFODATA, this);
  // Progress is off by default in libcurl; without this line onProgress would not run and the
  // caller's abort would go unheard.
  CurlSetOption(handle, CURLOPT_NOPROGRESS, 0L);
}

// Hosts the URL rule calls local are reached directly, others through the options' proxy if any.
// An empty proxy text also keeps libcurl from taking one from the environment on its own: the
// system proxy adapter decides.
void CurlTransfer::Impl::setRoute(const Url& url) {
  const bool viaProxy = !options.proxy.empty() && !IsLocalHost(url);
  CurlSetOption(curl.get(), CURLOPT_PROXY, viaProxy ? options.proxy.c_str() : "");
  // Worked out anew for each hop, because a redirect can lead from a host reached directly to one
  // behind the proxy or back.
  checkAddresses = !viaProxy && ProcessTargetRule() == TargetRule::PublicHttps;
}

void CurlTransfer::Impl::setRequestOptions(const Url& url, Method method, const Headers& headers,
                                           const std::map<std::string, std::string>& cookies,
                                           const std::string& body) {
  CURL* handle = curl.get();
  // libcurl copies the URL and cookie strings, so these locals may end with the function. The post
  // data and header list are not copied.
  const std::string text = url.toString();
  CurlSetOption(handle, CURLOPT_URL, text.c_str());
  switch (method) {
    case Method::Get:
      // Also undoes a POST set by an earlier hop, which matters when a redirect turns the method
      // into GET.
      CurlSetOption(handle, CURLOPT_HTTPGET, 1L);
      break;
    case Method::Head:
      CurlSetOption(handle, CURLOPT_NOBODY, 1L);
      break;
    case Method::Post:
      CurlSetOption(handle, CURLOPT_POST, 1L);
      // The explicit size lets the body hold NUL bytes, where libcurl would otherwise measure it
      // as a C string. The body itself must stay alive until the perform call returns.
      CurlSetOption(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      CurlSetOption(handle, CURLOPT_POSTFIELDS, body.data());
      break;
  }

  CurlList list;
  const auto append = [&list](const std::string& line) {
    // On failure the old list is untouched and still owned, so the throw frees it. On success the
    // result is usually the same head pointer, hence release before reset: a reset alone would
    // free the list just extended.
    curl_slist* extended = CurlSlistAppend(list.get(), line.c_str());
    if (extended == nullptr) throw std::runtime_error("Out of memory for request headers");
    list.release();
    list.reset(extended);
  };
  for (const auto& [name, value] : headers) {
    // "Name;" is libcurl's way to send a field with an empty value.
    append(value.empty() ? name + ";" : name + ": " + value);
  }
  // Send the body at once rather than wait for a 100 Continue.
  if (method == Method::Post && headers.count("Expect") == 0) append("Expect:");
  // The handle is pointed at the new list before the move frees the previous hop's, so it does not
  // keep a pointer to freed memory.
  CurlSetOption(handle, CURLOPT_HTTPHEADER, list.get());
  headerList = std::move(list);

  std::string cookieLine;
  for (const auto& [name, value] : cookies) {
    cookieLine += (cookieLine.empty() ? "" : "; ") + name + "=" + value;
  }
  // Null takes back the line of an earlier hop. Without it, cookies cleared on a change of origin
  // would still be sent, because the option stays on the handle.
  CurlSetOption(handle, CURLOPT_COOKIE, cookieLine.empty() ? nullptr : cookieLine.c_str());
}

// Runs after each hop, failed ones included, and overwrites the entries of the hop before.
// TOTAL_TIME_US counts from the start of the whole run, while the libcurl counters describe the
// latest hop.
void CurlTransfer::Impl::collectInfo(const Url& url, unsigned redirects, Clock::time_point start) {
  CURL* handle = curl.get();
  auto& info = response.info;
  info["EFFECTIVE_URL"] = url.toRedactedString();
  info["REDIRECT_COUNT"] = std::to_string(redirects);
  const auto total = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
  info["TOTAL_TIME_US"] = std::to_string(total.count());

  constexpr std::array<std::pair<const char*, CURLINFO>, 6> kCounters{{
      {"NAMELOOKUP_TIME_US", CURLINFO_NAMELOOKUP_TIME_T},
      {"CONNECT_TIME_US", CURLINFO_CONNECT_TIME_T},
      {"APPCONNECT_TIME_US", CURLINFO_APPCONNECT_TIME_T},
      {"STARTTRANSFER_TIME_US", CURLINFO_STARTTRANSFER_TIME_T},
      {"SIZE_DOWNLOAD", CURLINFO_SIZE_DOWNLOAD_T},
      {"SPEED_DOWNLOAD", CURLINFO_SPEED_DOWNLOAD_T},
  }};
  for (const auto& [key, what] : kCounters) {
    // The type must be exactly what each counter expects, curl_off_t here and long for the version
    // below: the pointer passes through a variadic call that checks nothing.
    curl_off_t value = 0;
    if (CurlGetInfo(handle, what, &value) == CURLE_OK) info[key] = std::to_string(value);
  }
  long version = 0;
  if (CurlGetInfo(handle, CURLINFO_HTTP_VERSION, &version) == CURLE_OK) {
    info["HTTP_VERSION"] = httpVersionText(version);
  }
}

Error CurlTransfer::Impl::curlError(CURLcode code) const {
  std::string message = CurlEasyStrerror(code);
  // The buffer adds detail to the general text of the code; it may be empty, and then the general
  // text stands alone.
  if (errorBuffer[0] != '\0') message += std::string(": ") + errorBuffer.data();
  return Error{errorCodeFromCurlCode(code), std::move(message)};
}

Response CurlTransfer::Impl::run(Method method, const Request& request, const std::string& body) {
  if (auto refused = refusal(request)) {
    response.error = std::move(*refused);
    return std::move(response);
  }
  if (options.sslSkipPeerVerification || options.sslSkipHostVerification) {
    LOG(WARNING) << "TLS verification opt-out ignored: peer and host are always verified";
  }

  curl.reset(CurlEasyInit());
  if (!curl) throw std::runtime_error("Failed to create a libcurl easy handle");
  setCommonOptions();

  const auto start = Clock::now();
  // One limit for the whole run, 0 meaning none. With 10 s allowed and 4 s spent on the first hop,
  // the second gets about 6000 ms.
  const std::optional<Clock::time_point> deadline =
      options.timeoutMicroseconds == 0
          ? std::nullopt
          : std::optional(start + std::chrono::microseconds(options.timeoutMicroseconds));
  // Working copies, since a redirect may change the URL, strip headers and clear cookies while the
  // request is const.
  Url url = request.url;
  Headers headers = request.headers;
  std::map<std::string, std::string> cookies = request.cookies;
  response.error = Error{ErrorCode::SUCCESS, ""};
  for (unsigned redirects = 0;; ++redirects) {
    if (deadline) {
      // Rounded up so that a remainder of 0.4 ms becomes 1. A 0 must not reach libcurl, which
      // would take it as no limit, so the loop ends first.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
      if (left.count() <= 0) {
        response.error =
            Error{ErrorCode::OPERATION_TIMEDOUT, "Time limit reached between redirects"};
        break;
      }
      CurlSetOption(curl.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    }
    setRoute(url);
    setRequestOptions(url, method, headers, cookies, body);
    // Cleared per hop, so a failure is not explained by text or a refused address left from an
    // earlier one.
    errorBuffer[0] = '\0';
    addressRefusal.reset();
    const CURLcode result = CurlEasyPerform(curl.get());
    collectInfo(url, redirects, start);
    long status = 0;
    CurlGetInfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    response.status = static_cast<int>(status);
    if (result != CURLE_OK) {
      // Our own error comes first, because libcurl knows only that a callback stopped it. A
      // refused address counts only if no connection came about; a later failure on an allowed
      // address keeps libcurl's reason.
      response.error = callbackError                                       ? *callbackError
                       : addressRefusal && result == CURLE_COULDNT_CONNECT ? *addressRefusal
                                                                           : curlError(result);
      break;
    }
    char* location = nullptr;
    // libcurl gives the target as a full URL, with a relative Location already resolved against
    // the current one. It is null without a Location, and the string belongs to the handle, so it
    // is read before the next perform.
    CurlGetInfo(curl.get(), CURLINFO_REDIRECT_URL, &location);
    if (!options.followRedirects || !isRedirectStatus(status) || location == nullptr) break;
    // With maxRedirects at 2, two redirects are followed and a third redirect answer ends here; at
    // 0 the first one does. The status and headers of that answer stay in the response beside the
    // error.
    if (redirects >= options.maxRedirects) {
      response.error = Error{ErrorCode::TOO_MANY_REDIRECTS,
                             fmt::format("Maximum ({}) redirects followed", options.maxRedirects)};
      break;
    }
    Url next(location);
    if (auto reason = UrlRefusal(next, ProcessTargetRule())) {
      LOG(WARNING) << "Refused redirect to " << Core::LogSafeUrl(next.toRedactedString()) << ": "
                   << *reason;
      response.error = Error{ErrorCode::UNSUPPORTED_PROTOCOL, "Redirect refused: " + *reason};
      break;
    }
    // The removal is lasting: a later hop back to the first origin does not get the credentials
    // again.
    if (!sameOrigin(url, next)) {
      // Credentials meant for one server are not handed to the next.
      headers.erase("Authorization");
      headers.erase("Cookie");
      cookies.clear();
    }
    // A POST answered with 301, 302 or 303 goes on as a GET without its body. 307 and 308 repeat
    // the method and body, and a HEAD stays a HEAD throughout.
    if ((status == 303 && method != Method::Head) ||
        ((status == 301 || status == 302) && method == Method::Post)) {
      method = Method::Get;
    }
    url = std::move(next);
  }
  // The last block is the answer the loop ended on. There is none when no status line arrived, for
  // example after a failed connection.
  if (!response.headersBlocks.empty()) {
    response.headers = response.headersBlocks.back().headers;
    response.statusText = response.headersBlocks.back().statusText;
  }
  // response is a member, so without the move the whole body would be copied. It is left
  // moved-from, one more reason to run a transfer once.
  return std::move(response);
}

CurlTransfer::CurlTransfer(const ClientSettings& settings, const Options& options)
    : impl_(std::make_unique<Impl>(settings, options)) {
  // Has to come before run creates its handle, and throws if libcurl could not be loaded or
  // initialised.
  ensureCurlInitialised();
}

// Defaulted here, where Impl is a complete type, as its unique_ptr needs for deleting it.
CurlTransfer::~CurlTransfer() = default;

Response CurlTransfer::run(Method method, const Request& request, const std::string& body) {
  return impl_->run(method, request, body);
}

}  // namespace Orvane::Networking
