/*
 * Runs a loopback listener whose background thread polls two descriptors, the listening socket and
 * the read end of a pipe, and counts and closes each connection it accepts. Stopping writes to the
 * pipe, joins the thread and then drains the queue on the calling thread, so the two never accept
 * at the same time.
 */
#include "tests/platform/networking/CountingListener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace Orvane::Networking::TestSupport {

struct CountingListener::Impl {
  int listening = -1;
  std::array<int, 2> wake{-1, -1};
  int port = 0;
  std::atomic<std::size_t> count{0};
  std::once_flag stopped;
  std::thread acceptor;

  // Accepts what is queued now; false once nothing is.
  bool acceptOne() {
    // The listening socket is non-blocking, so an empty queue gives -1 here instead of a wait; the
    // drain in stopAndCount ends on that.
    const int connection = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return false;
    ++count;
    ::close(connection);
    return true;
  }

  void run() {
    std::array<pollfd, 2> watched{pollfd{listening, POLLIN, 0}, pollfd{wake[0], POLLIN, 0}};
    for (;;) {
      if (::poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) return;
      // Checked before the socket: once a stop is asked for, connections still queued are left to
      // the drain.
      if (watched[1].revents != 0) return;
      if (watched[0].revents != 0) acceptOne();
    }
  }
};

CountingListener::CountingListener() : impl_(std::make_unique<Impl>()) {
  auto& impl = *impl_;
  impl.listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  // The port stays zero, so the kernel picks a free one, which getsockname reads back.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (impl.listening < 0 ||
      ::bind(impl.listening, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
      ::listen(impl.listening, 64) != 0 ||
      ::getsockname(impl.listening, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::pipe2(impl.wake.data(), O_CLOEXEC) != 0) {
    if (impl.listening >= 0) ::close(impl.listening);
    throw std::runtime_error("CountingListener: no loopback port");
  }
  impl.port = ntohs(address.sin_port);
  impl.acceptor = std::thread([&impl] { impl.run(); });
}

CountingListener::~CountingListener() {
  stopAndCount();
  ::close(impl_->listening);
  ::close(impl_->wake[0]);
  ::close(impl_->wake[1]);
}

int CountingListener::port() const { return impl_->port; }

std::size_t CountingListener::stopAndCount() {
  // The destructor comes here too, so after an explicit stop the write and the join must not run
  // again.
  std::call_once(impl_->stopped, [this] {
    const char byte = 0;
    while (::write(impl_->wake[1], &byte, 1) < 0 && errno == EINTR) {
    }
    impl_->acceptor.join();
    while (impl_->acceptOne()) {
    }
  });
  return impl_->count.load();
}

}  // namespace Orvane::Networking::TestSupport
