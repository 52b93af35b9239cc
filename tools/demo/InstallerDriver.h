#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace Orvane::Demo {

// The X display a run shows its window on: the one DISPLAY names, or a private Xvfb started here
// (and stopped with the object) when there is none or `privateServer` asks for one. Sets DISPLAY
// for this process and its children. Throws std::runtime_error when Xvfb cannot start.
class XDisplay {
 public:
  explicit XDisplay(bool privateServer);
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  const std::string& name() const { return name_; }
  bool isPrivate() const { return server_ > 0; }

 private:
  std::string name_;
  pid_t server_ = -1;
};

// One installer run driven as a person would: wait for the start page, tick the consent box and
// press Install with real clicks (xdotool at the controls' places, found in a screenshot of the
// window), answer each retry dialog with its default button (Try Again), and wait for the end.
struct RunOptions {
  std::string program;
  std::vector<std::string> arguments;
  // Set in the installer's environment (added to this process's).
  std::vector<std::pair<std::string, std::string>> environment;
  // Press Install; false stops the run (as closing the window does) once the start page shows.
  bool install = true;
  // Where screenshots of each page and dialog go as "<prefix>-<what>.png"; empty: none.
  std::filesystem::path screenshots;
  std::string prefix = "run";
  std::chrono::seconds deadline{240};
};

struct RunResult {
  int exitCode = -1;  // 128 + signal when a signal ended it
  bool startPageShown = false;
  int dialogsAnswered = 0;
  std::vector<std::filesystem::path> screenshots;
};

// Runs the installer on the current DISPLAY. Needs the QGuiApplication of EnsureGui. The run is
// killed when the deadline passes.
RunResult DriveInstaller(const RunOptions& options);

// Creates this process's QGuiApplication on the X display (platform xcb), once.
void EnsureGui();

}  // namespace Orvane::Demo
