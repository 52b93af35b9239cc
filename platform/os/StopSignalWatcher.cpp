#include "platform/os/StopSignalWatcher.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <exception>
#include <system_error>
#include <thread>

#include "platform/crash/TrackException.h"

namespace Orvane::Core {
namespace {

constexpr std::array kStopSignals = {SIGTERM, SIGINT, SIGHUP};
// Written by the destructor to end the thread; no signal has the number 0.
constexpr char kQuit = 0;

// The write end of the watcher's pipe, for the signal handler.
std::atomic<int> g_signalPipe{-1};

// Async-signal-safe: one non-blocking write that keeps errno. A full pipe already holds a signal.
void OnSignal(int signal) {
  const int savedErrno = errno;
  const char byte = static_cast<char>(signal);
  (void)!::write(g_signalPipe.load(), &byte, 1);
  errno = savedErrno;
}

}  // namespace

class StopSignalWatcher::Impl {
 public:
  explicit Impl(std::function<void(int)> onStop) : onStop_(std::move(onStop)) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category());
    readEnd_ = fds[0];
    writeEnd_ = fds[1];
    ::fcntl(writeEnd_, F_SETFL, O_NONBLOCK);
    g_signalPipe = writeEnd_;
    try {
      thread_ = std::thread([this] { watch(); });
    } catch (...) {
      g_signalPipe = -1;
      ::close(readEnd_);
      ::close(writeEnd_);
      throw;
    }
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
      sigaction(kStopSignals[i], &action, &previous_[i]);
    }
  }

  ~Impl() {
    for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
      sigaction(kStopSignals[i], &previous_[i], nullptr);
    }
    // Blocking, so the end marker is never lost to a pipe full of signals.
    ::fcntl(writeEnd_, F_SETFL, 0);
    (void)!::write(writeEnd_, &kQuit, 1);
    thread_.join();
    g_signalPipe = -1;
    ::close(readEnd_);
    ::close(writeEnd_);
  }

  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

 private:
  void watch() {
    bool stopped = false;
    for (;;) {
      char byte = kQuit;
      const auto got = ::read(readEnd_, &byte, 1);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0 || byte == kQuit) return;
      if (!stopped) {
        stopped = true;
        try {
          onStop_(byte);
        } catch (...) {
          ReportCurrentException("Stop request");
        }
      }
    }
  }

  std::function<void(int)> onStop_;
  int readEnd_ = -1;
  int writeEnd_ = -1;
  std::array<struct sigaction, kStopSignals.size()> previous_{};
  std::thread thread_;
};

StopSignalWatcher::StopSignalWatcher(std::function<void(int)> onStop)
    : impl_(std::make_unique<Impl>(std::move(onStop))) {}

StopSignalWatcher::~StopSignalWatcher() = default;

}  // namespace Orvane::Core
