// Starts a program and prints the milliseconds until its first top-level window is mapped on the X
// display ($DISPLAY), and the CPU milliseconds its main thread had used by then (from
// /proc/PID/schedstat: a measure of the work on the way to the window that a busy machine does
// not change); then stops it with SIGTERM (SIGKILL when it has not ended within 10 s).
// "Mapped" is the MapNotify the X server sends to a client that watches the root window's
// children, so the program under test does nothing for it and every program is timed alike.
//   window_watch PROGRAM [ARGUMENTS...]
// Exit code 0 with the time on standard output; 1 with a reason on standard error when no window
// came within 30 s or the program ended first.
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kWindowDeadline = std::chrono::seconds(30);
constexpr auto kStopDeadline = std::chrono::seconds(10);

struct ConnectionCloser {
  void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionCloser>;

// Asks for the root window's SubstructureNotify events; false when another client holds them in a
// way that refuses us (it never does under a bare Xvfb).
bool WatchRoot(xcb_connection_t* connection) {
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_generic_error_t* error = xcb_request_check(
      connection, xcb_change_window_attributes_checked(connection, root, XCB_CW_EVENT_MASK, &mask));
  std::free(error);
  return error == nullptr;
}

// True when a top-level window (not an override-redirect one such as a tooltip) was mapped.
bool IsTopLevelMap(const xcb_generic_event_t* event) {
  if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY) return false;
  const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
  return map->override_redirect == 0;
}

// Waits for the first top-level MapNotify; false when `child` ended or the deadline passed.
bool WaitForWindow(xcb_connection_t* connection, pid_t child, Clock::time_point deadline) {
  const int fd = xcb_get_file_descriptor(connection);
  while (Clock::now() < deadline) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
      const bool mapped = IsTopLevelMap(event);
      std::free(event);
      if (mapped) return true;
    }
    if (xcb_connection_has_error(connection) != 0) return false;
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) return false;
    pollfd ready{fd, POLLIN, 0};
    ::poll(&ready, 1, 10);
  }
  return false;
}

// CPU milliseconds the main thread of `pid` has run; -1 when unknown.
double MainThreadCpuMs(pid_t pid) {
  std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
  unsigned long long runNs = 0;
  if (!(schedstat >> runNs)) return -1;
  return static_cast<double>(runNs) / 1e6;
}

void Stop(pid_t child) {
  ::kill(child, SIGTERM);
  const auto deadline = Clock::now() + kStopDeadline;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      ::kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PROGRAM [ARGUMENTS...]\n", argv[0]);
    return 2;
  }
  Connection connection(xcb_connect(nullptr, nullptr));
  if (xcb_connection_has_error(connection.get()) != 0 || !WatchRoot(connection.get())) {
    std::fprintf(stderr, "cannot watch the X display\n");
    return 1;
  }
  const auto start = Clock::now();
  pid_t child = 0;
  if (posix_spawn(&child, argv[1], nullptr, nullptr, argv + 1, environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", argv[1]);
    return 1;
  }
  const bool shown = WaitForWindow(connection.get(), child, start + kWindowDeadline);
  const auto shownAt = Clock::now();
  const double cpuMs = MainThreadCpuMs(child);
  Stop(child);
  if (!shown) {
    std::fprintf(stderr, "%s showed no window\n", argv[1]);
    return 1;
  }
  std::printf("%.3f %.3f\n", std::chrono::duration<double, std::milli>(shownAt - start).count(),
              cpuMs);
  return 0;
}
