/*
 * Accepts HTTP CONNECT requests on a loopback port and tunnels the admitted ones to one fixed
 * local port, whatever host they name. An acceptor thread starts one thread per connection, which
 * reads the head, checks credentials, connects, records the attempt and relays bytes. A mutex
 * guards the records, the thread list and the stopped flag. stop() sets the flag, wakes every
 * thread through an eventfd, then joins the acceptor before the tunnels.
 */
#include "tests/support/LoopbackConnectProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/filesystem/FileDescriptor.h"

namespace Orvane::Test {
namespace {

using Core::FileDescriptor;

// A request head larger than this is refused.
constexpr std::size_t kMaxHeadBytes = 64 * 1024;
constexpr std::size_t kRelayBufferBytes = 16 * 1024;
// The blank line ends the answer; everything after it belongs to the tunnel.
constexpr std::string_view kEstablished = "HTTP/1.1 200 Connection established\r\n\r\n";
// The refusals announce an empty body and a closing connection, so a client retrying with
// credentials must connect again.
constexpr std::string_view kChallenge =
    "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"test\"\r\n"
    "Content-Length: 0\r\nConnection: close\r\n\r\n";
constexpr std::string_view kBadRequest =
    "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
constexpr std::string_view kBadGateway =
    "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

std::string base64(std::string_view text) {
  // Four characters per started group of three bytes, plus the null that EVP_EncodeBlock appends.
  // Five bytes need 4 * 2 + 1 = 9, and the resize to the returned length 8 drops the null.
  std::string encoded(4 * ((text.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                     reinterpret_cast<const unsigned char*>(text.data()),
                                     static_cast<int>(text.size()));
  encoded.resize(static_cast<std::size_t>(length));
  return encoded;
}

sockaddr_in loopbackAddress(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

bool sendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    // send() may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into
    // an error instead of a SIGPIPE that would end the test program.
    const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// The value of header `name` in a request head, names compared case-insensitively.
std::optional<std::string> headerValue(std::string_view head, std::string_view name) {
  // Starts at the end of the request line, so that line is never taken for a header.
  std::size_t start = head.find("\r\n");
  // Each header ends with its own line break, as readHead() keeps the last one. Once only that
  // break is left, start + 2 equals the size and the search ends.
  while (start != std::string_view::npos && start + 2 < head.size()) {
    const std::size_t end = head.find("\r\n", start + 2);
    const std::string_view line = head.substr(start + 2, end - start - 2);
    const std::size_t colon = line.find(':');
    // Comparing the colon's position first rules out longer names and guarantees that the line has
    // enough characters for std::equal.
    if (colon == name.size() &&
        std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) ==
                 std::tolower(static_cast<unsigned char>(b));
        })) {
      // A header with a blank value yields an empty string, distinct from the missing header's
      // nullopt.
      const std::size_t first = line.find_first_not_of(' ', colon + 1);
      return std::string(first == std::string_view::npos ? "" : line.substr(first));
    }
    start = end;
  }
  return std::nullopt;
}

// A socket listening on 127.0.0.1; `port` receives its port.
int listenOnLoopback(int& port) {
  FileDescriptor listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // Port 0 lets the kernel pick a free port, which getsockname reads back below.
  sockaddr_in address = loopbackAddress(0);
  socklen_t size = sizeof address;
  if (!listener.valid() ||
      ::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener.get(), SOMAXCONN) != 0 ||
      ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    throw std::runtime_error("Could not listen on a loopback port");
  }
  port = ntohs(address.sin_port);
  // Gives up ownership, so the caller has to close the descriptor.
  return listener.release();
}

}  // namespace

struct LoopbackConnectProxy::Impl {
  Impl(int targetPort, std::optional<Credentials> credentials)
      : targetPort(targetPort),
        expectedAuthorization(
            credentials
                ? std::optional("Basic " + base64(credentials->user + ":" + credentials->password))
                : std::nullopt) {}

  const int targetPort;
  // For user "u" and password "p" this is "Basic dTpw"; without credentials it is empty and no
  // client is challenged.
  const std::optional<std::string> expectedAuthorization;
  int port = 0;
  // Must stay declared after port: members initialize in this order, and listenOnLoopback() writes
  // the chosen port into it.
  const FileDescriptor listener{listenOnLoopback(port)};
  // Readable once stop() begins; every thread of the proxy polls it.
  const FileDescriptor stopping{::eventfd(0, EFD_CLOEXEC)};

  // Guards connects, tunnels and stopped.
  mutable std::mutex mutex;
  std::vector<Connect> connects;
  std::vector<std::thread> tunnels;
  bool stopped = false;
  std::thread acceptor;

  void acceptLoop();
  // Waits until `fd` is readable; false once the proxy stops.
  bool readable(int fd) const;
  void serve(FileDescriptor client);
  // The request head and what followed it in the same reads; nothing when the client left first.
  std::optional<std::pair<std::string, std::string>> readHead(int fd) const;
  void relay(int client, int upstream) const;
  void record(Connect connect);
};

bool LoopbackConnectProxy::Impl::readable(int fd) const {
  std::array<pollfd, 2> fds{pollfd{fd, POLLIN, 0}, pollfd{stopping.get(), POLLIN, 0}};
  while (::poll(fds.data(), fds.size(), -1) < 0) {
    // A signal only interrupts the wait, so poll is tried again.
    if (errno != EINTR) return false;
  }
  // Stopping wins even when fd has data too. A hang-up or error on fd also counts as readable, and
  // the following recv() reports it.
  return fds[1].revents == 0;
}

void LoopbackConnectProxy::Impl::acceptLoop() {
  while (readable(listener.get())) {
    FileDescriptor client(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!client.valid()) continue;
    std::lock_guard lock(mutex);
    // Checked under the lock that stop() takes to set the flag, so a connection accepted while
    // stopping gets no thread.
    if (stopped) return;
    // The descriptor travels as a plain number and is wrapped again in the new thread, which then
    // owns it. Ended threads stay in the list until stop() joins them.
    tunnels.emplace_back([this, fd = client.release()] { serve(FileDescriptor(fd)); });
  }
}

std::optional<std::pair<std::string, std::string>> LoopbackConnectProxy::Impl::readHead(
    int fd) const {
  std::string received;
  std::array<char, 4096> buffer{};
  // The size is checked before each read, so the head may pass the limit by at most one buffer.
  while (received.size() <= kMaxHeadBytes && readable(fd)) {
    const ssize_t count = ::recv(fd, buffer.data(), buffer.size(), 0);
    if (count <= 0) return std::nullopt;
    received.append(buffer.data(), static_cast<std::size_t>(count));
    // Searches all that has arrived, because the blank line may be split between two reads.
    const std::size_t end = received.find("\r\n\r\n");
    if (end != std::string::npos) {
      // The head keeps the line break of its last header for headerValue(). The rest is tunnel
      // data the client sent early.
      return std::pair(received.substr(0, end + 2), received.substr(end + 4));
    }
  }
  return std::nullopt;
}

void LoopbackConnectProxy::Impl::serve(FileDescriptor client) {
  const auto head = readHead(client.get());
  if (!head) return;
  const std::string& request = head->first;
  const std::string line = request.substr(0, request.find("\r\n"));
  const std::size_t space = line.find(' ');
  if (line.rfind("CONNECT ", 0) != 0) {
    sendAll(client.get(), kBadRequest);
    return;
  }
  // Takes the text between the first two spaces: "CONNECT a.test:443 HTTP/1.1" has them at 7 and
  // 18, giving the 10 characters "a.test:443".
  Connect connect{line.substr(space + 1, line.find(' ', space + 1) - space - 1),
                  headerValue(request, "Proxy-Authorization"), false};
  // A missing header is an empty optional and so differs from the expected value as well.
  if (expectedAuthorization && connect.authorization != expectedAuthorization) {
    // Recorded before the answer goes out, so a client that has its answer already finds the
    // attempt in connects().
    record(std::move(connect));
    sendAll(client.get(), kChallenge);
    return;
  }
  FileDescriptor upstream(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_in target = loopbackAddress(targetPort);
  connect.admitted =
      upstream.valid() &&
      ::connect(upstream.get(), reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0;
  // Passes a copy, since admitted is still needed below.
  record(connect);
  if (!connect.admitted) {
    sendAll(client.get(), kBadGateway);
    return;
  }
  // The client must see the 200 before any byte from the target, and early client bytes must reach
  // the target before later ones.
  if (!sendAll(client.get(), kEstablished) || !sendAll(upstream.get(), head->second)) return;
  relay(client.get(), upstream.get());
}

// Copies bytes both ways until one side closes or the proxy stops.
void LoopbackConnectProxy::Impl::relay(int client, int upstream) const {
  std::array<pollfd, 3> fds{pollfd{client, POLLIN, 0}, pollfd{upstream, POLLIN, 0},
                            pollfd{stopping.get(), POLLIN, 0}};
  std::array<char, kRelayBufferBytes> buffer{};
  for (;;) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Looked at first, so a busy tunnel cannot delay stopping.
    if (fds[2].revents != 0) return;
    for (std::size_t from = 0; from < 2; ++from) {
      if (fds[from].revents == 0) continue;
      const ssize_t count = ::recv(fds[from].fd, buffer.data(), buffer.size(), 0);
      // Index 0 is the client and 1 the target, so 1 - from is the opposite side.
      const int to = fds[1 - from].fd;
      // Zero means that side closed, which ends both directions. Testing it first also keeps a
      // negative count from becoming a huge size.
      if (count <= 0 ||
          !sendAll(to, std::string_view(buffer.data(), static_cast<std::size_t>(count)))) {
        return;
      }
    }
  }
}

void LoopbackConnectProxy::Impl::record(Connect connect) {
  std::lock_guard lock(mutex);
  connects.push_back(std::move(connect));
}

LoopbackConnectProxy::LoopbackConnectProxy(int targetPort, std::optional<Credentials> credentials)
    : impl_(std::make_unique<Impl>(targetPort, std::move(credentials))) {
  // Thrown before the acceptor exists, so no running thread has to be joined.
  if (!impl_->stopping.valid()) throw std::runtime_error("eventfd() failed");
  // The socket already listens, so clients may connect as soon as the constructor returns. The
  // thread holds a plain pointer to the Impl, which must therefore outlive it.
  impl_->acceptor = std::thread([impl = impl_.get()] { impl->acceptLoop(); });
}

LoopbackConnectProxy::~LoopbackConnectProxy() { stop(); }

int LoopbackConnectProxy::port() const { return impl_->port; }

std::string LoopbackConnectProxy::url() const {
  return "http://127.0.0.1:" + std::to_string(impl_->port);
}

std::vector<LoopbackConnectProxy::Connect> LoopbackConnectProxy::connects() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->connects;
}

void LoopbackConnectProxy::stop() {
  {
    std::lock_guard lock(impl_->mutex);
    // Lets the destructor follow an explicit stop() without joining twice.
    if (impl_->stopped) return;
    impl_->stopped = true;
  }
  // Cannot fail: the counter only goes from 0 to 1.
  eventfd_write(impl_->stopping.get(), 1);
  // Joined without the mutex, which the acceptor may need to finish. Nobody reads the eventfd, so
  // it stays readable and one write wakes all threads.
  impl_->acceptor.join();
  // The acceptor has ended, so no thread is added any more.
  for (std::thread& tunnel : impl_->tunnels) tunnel.join();
}

}  // namespace Orvane::Test
