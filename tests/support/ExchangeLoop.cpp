/*
 * Runs a forked child that keeps exchanging two paths, controlled through two pipes. The parent
 * stops it by closing its end of the first pipe; the second carries one start byte and then the
 * final count. The constructor returns after the start byte or the child's failure, and stop()
 * collects the count and reaps the child.
 */
#include "tests/support/ExchangeLoop.h"

#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace Orvane::Test {
namespace {

bool Exchange(const char* first, const char* second) {
  return ::renameat2(AT_FDCWD, first, AT_FDCWD, second, RENAME_EXCHANGE) == 0;
}

bool Stopped(int stopReader) {
  pollfd polled{stopReader, POLLIN, 0};
  // The parent never writes, so an event here means its end was closed; the zero timeout keeps the
  // loop from pausing.
  return ::poll(&polled, 1, 0) != 0;
}

// The child's whole life: only system calls, as befits a child of a process with threads.
[[noreturn]] void Loop(const char* first, const char* second, std::chrono::seconds bound,
                       int stopReader, int countWriter) {
  const auto end = std::chrono::steady_clock::now() + bound;
  long count = 0;
  while (Exchange(first, second)) {
    if (++count == 1) {
      const char started = 's';
      if (::write(countWriter, &started, 1) != 1) break;
    }
    if (Stopped(stopReader) || std::chrono::steady_clock::now() >= end) break;
  }
  // An odd count leaves the entries swapped. After 5 exchanges a sixth restores them, and 6 is
  // reported.
  if (count % 2 == 1 && Exchange(first, second)) ++count;
  // Exiting without writing gives the parent end-of-file instead of a start byte.
  if (count == 0) ::_exit(1);
  ::_exit(::write(countWriter, &count, sizeof count) == sizeof count ? 0 : 1);
}

}  // namespace

ExchangeLoop::ExchangeLoop(const std::filesystem::path& first, const std::filesystem::path& second,
                           std::chrono::seconds bound) {
  int stopping[2];
  int counted[2];
  // Close-on-exec keeps programs started elsewhere in the test from holding the stop pipe open.
  if (::pipe2(stopping, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  if (::pipe2(counted, O_CLOEXEC) != 0) {
    ::close(stopping[0]);
    ::close(stopping[1]);
    throw std::runtime_error("pipe");
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    // Only the test may hold the end that stops the loop.
    ::close(stopping[1]);
    ::close(counted[0]);
    Loop(first.c_str(), second.c_str(), bound, stopping[0], counted[1]);
  }
  ::close(stopping[0]);
  ::close(counted[1]);
  stopWriter_ = stopping[1];
  countReader_ = counted[0];
  if (pid_ < 0) {
    ::close(stopWriter_);
    ::close(countReader_);
    throw std::runtime_error("fork");
  }
  // Its first exchange, or its end when it could make none.
  char started = 0;
  // After a failed start stop() has already reaped the child, so later calls just return 0.
  if (::read(countReader_, &started, 1) != 1) stop();
}

ExchangeLoop::~ExchangeLoop() { stop(); }

long ExchangeLoop::stop() {
  // A negative pid marks a loop already ended, which makes repeated calls harmless.
  if (pid_ < 0) return count_;
  ::close(stopWriter_);
  long count = 0;
  // The stop pipe is closed first; otherwise this read could block until the child's time bound.
  if (::read(countReader_, &count, sizeof count) == sizeof count) count_ = count;
  ::close(countReader_);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
  return count_;
}

}  // namespace Orvane::Test
