/*
 * Starts a program on an X display, finds its windows by process id, and plays the user by
 * comparing screenshots and sending clicks and keys through xdotool. Run polls the process and
 * takes at most one step a pass: answer a dialog, find the start page, press Install or stop the
 * run, then take one more picture. XDisplay has to come first because it sets DISPLAY, then
 * EnsureGui because grabbing a window needs the Qt application, and DriveInstaller last.
 */
#include "tools/demo/InstallerDriver.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace Orvane::Demo {
namespace {

using Clock = std::chrono::steady_clock;

// How often the window is looked at while waiting for it to change.
constexpr std::chrono::milliseconds kPoll{100};
// The start page's layout (pixels from the window's top left): the consent row and the Install
// button's centre.
constexpr int kConsentTop = 386;
constexpr int kConsentHeight = 16;
constexpr QPoint kInstallButton{320, 291};

// Returns -1 when the program cannot be started. The strings are copied because argv wants
// writable characters, and the pointers are taken only once the copy is complete, since a growing
// vector would move its strings.
pid_t Spawn(const std::vector<std::string>& command, char** environment) {
  std::vector<std::string> texts = command;
  std::vector<char*> argv;
  for (auto& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environment) != 0) return -1;
  return pid;
}

// Runs a command and returns what it printed; the arguments are our own numbers and names.
std::string Output(const std::string& command) {
  // Stays empty when the shell cannot be started; the command's exit status is not reported, so
  // callers judge by the text alone.
  std::string text;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    std::array<char, 256> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) text += buffer.data();
    ::pclose(pipe);
  }
  return text;
}

// Returns once xdotool has closed its output, so successive calls act in order. Errors are
// discarded.
void Xdotool(const std::string& arguments) { Output("xdotool " + arguments + " 2>/dev/null"); }

// Starts an X server that writes its display number to `displayFd`. It ends with this process,
// even one that crashes, and keeps none of our standard streams open: a test runner waits for
// those to close.
pid_t SpawnXvfb(int displayFd) {
  // The argument list is built before the fork because allocating memory is not async-signal-safe.
  std::vector<std::string> texts{"Xvfb",      "-displayfd", std::to_string(displayFd),
                                 "-screen",   "0",          "1280x800x24",
                                 "-nolisten", "tcp"};
  std::vector<char*> argv;
  for (auto& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  // Only async-signal-safe calls between fork and exec: the parent has threads.
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  // A parent that died before prctl took effect would send no signal; the changed parent id
  // reveals that case.
  if (::getppid() != parent) ::_exit(127);
  const int null = ::open("/dev/null", O_RDWR);
  // displayFd must be above 2, or this loop would replace it with /dev/null and the display number
  // would be lost.
  for (int stream = 0; stream <= 2; ++stream) ::dup2(null, stream);
  ::execvp(argv[0], argv.data());
  ::_exit(127);
}

// The visible windows of a process, the main window first (the lowest id).
std::vector<unsigned long> WindowsOf(pid_t pid) {
  std::istringstream lines(
      Output("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null"));
  std::vector<unsigned long> windows;
  // Stops at the first thing that is not a number; with no output the list is empty, which the
  // caller takes as no window yet.
  for (unsigned long id = 0; lines >> id;) windows.push_back(id);
  std::sort(windows.begin(), windows.end());
  return windows;
}

QImage Grab(unsigned long window) {
  return QGuiApplication::primaryScreen()->grabWindow(static_cast<WId>(window)).toImage();
}

// Sums the three channel differences, so slight shading does not count: grey 200 against 220 gives
// 60 and is the same, against 221 it gives 63 and differs.
bool Differs(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
             std::abs(qBlue(a) - qBlue(b)) >
         60;
}

// The consent box's centre: the first thing drawn on the consent row, which is centred with its
// text; none while the row is empty (the page is still loading).
std::optional<QPoint> ConsentBox(const QImage& page) {
  const int y = kConsentTop + kConsentHeight / 2;
  // The size check also turns away a null image and keeps the pixel reads below in range: the row
  // sampled is 386 + 8 = 394.
  if (page.width() < 640 || page.height() < 440) return std::nullopt;
  const QRgb background = page.pixel(2, y);
  for (int x = 2; x < page.width() - 2; ++x) {
    // x is the box's left edge, so half the row height leads to its centre: an edge at 200 gives
    // (208, 394).
    if (Differs(page.pixel(x, y), background)) return QPoint(x + kConsentHeight / 2, y);
  }
  return std::nullopt;
}

// Holds the state of a single run and is meant to be called once. It keeps a reference to the
// options, which must outlive it.
class Run {
 public:
  explicit Run(const RunOptions& options) : options_(options) {}

  RunResult operator()() {
    // A failed start leaves the result at its defaults, with exit code -1.
    if (!Start()) return result_;
    const auto deadline = Clock::now() + options_.deadline;
    unsigned long main = 0;
    bool installPressed = false;
    while (!Ended()) {
      if (Clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        continue;
      }
      const auto windows = WindowsOf(pid_);
      if (windows.empty()) {
        Pause();
        continue;
      }
      main = windows.front();
      // A second window is taken for a dialog and goes before the other steps; the one with the
      // highest id is answered.
      if (windows.size() > 1) {
        AnswerDialog(windows.back());
      } else if (!result_.startPageShown) {
        LookForStartPage(main);
      } else if (!installPressed) {
        // Set before acting, so neither the click sequence nor the SIGTERM is repeated on later
        // passes.
        installPressed = true;
        if (options_.install) {
          PressInstall(main);
        } else {
          ::kill(pid_, SIGTERM);
        }
      } else if (!installShot_) {
        installShot_ = true;
        Screenshot(main, "install");
      }
      Pause();
    }
    return result_;
  }

 private:
  bool Start() {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string text = *entry;
      const auto equals = text.find('=');
      if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    // Later assignments win: this overrides the inherited value, and the caller's variables
    // override both. An X11 window is needed for xdotool to find it.
    variables["QT_QPA_PLATFORM"] = "xcb";
    for (const auto& [name, value] : options_.environment) variables[name] = value;
    std::vector<std::string> texts;
    for (const auto& [name, value] : variables) texts.push_back(name + "=" + value);
    std::vector<char*> environment;
    for (auto& text : texts) environment.push_back(text.data());
    environment.push_back(nullptr);
    std::vector<std::string> command{options_.program};
    command.insert(command.end(), options_.arguments.begin(), options_.arguments.end());
    pid_ = Spawn(command, environment.data());
    return pid_ > 0;
  }

  bool Ended() {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
    // A run killed at the deadline by SIGKILL, signal 9, is reported as 128 + 9 = 137.
    result_.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
  }

  static void Pause() { std::this_thread::sleep_for(kPoll); }

  void LookForStartPage(unsigned long window) {
    const QImage page = Grab(window);
    const auto consent = ConsentBox(page);
    if (!consent) return;
    result_.startPageShown = true;
    consent_ = *consent;
    Screenshot(page, "start");
  }

  void PressInstall(unsigned long window) {
    // Taken before the click, so that it shows the button as it was with the box unticked.
    const QImage before = Grab(window);
    Click(window, consent_);
    // Install is enabled once the box is ticked: wait until the button looks different.
    for (int i = 0; i < 50 && !Ended(); ++i) {
      // Compares an 80 by 20 pixel patch centred on the button, from (280, 281). After 50 tries
      // with 100 ms pauses, at least five seconds, Install is clicked even if nothing changed.
      if (Grab(window).copy(QRect(kInstallButton - QPoint(40, 10), QSize(80, 20))) !=
          before.copy(QRect(kInstallButton - QPoint(40, 10), QSize(80, 20)))) {
        break;
      }
      Pause();
    }
    Screenshot(window, "consent");
    Click(window, kInstallButton);
  }

  void AnswerDialog(unsigned long dialog) {
    // A dialog may still be on screen at the next poll; remembering its id keeps Return from being
    // sent to it twice.
    if (answered_.count(dialog) != 0) return;
    answered_.insert({dialog, true});
    Screenshot(dialog, "dialog-" + std::to_string(++result_.dialogsAnswered));
    // The key goes to whichever window has the focus, so the dialog must have it first; --sync
    // waits for that.
    Xdotool("windowfocus --sync " + std::to_string(dialog));
    Xdotool("key --clearmodifiers Return");
  }

  static void Click(unsigned long window, QPoint at) {
    Xdotool("mousemove --window " + std::to_string(window) + " " + std::to_string(at.x()) + " " +
            std::to_string(at.y()) + " click 1");
  }

  void Screenshot(unsigned long window, const std::string& what) { Screenshot(Grab(window), what); }

  void Screenshot(const QImage& image, const std::string& what) {
    if (options_.screenshots.empty() || image.isNull()) return;
    std::filesystem::create_directories(options_.screenshots);
    const auto file = options_.screenshots / (options_.prefix + "-" + what + ".png");
    // Only pictures that were really written are listed in the result.
    if (image.save(QString::fromStdString(file.string()), "PNG")) {
      result_.screenshots.push_back(file);
    }
  }

  const RunOptions& options_;
  RunResult result_;
  pid_t pid_ = -1;
  QPoint consent_;
  bool installShot_ = false;
  std::map<unsigned long, bool> answered_;
};

}  // namespace

XDisplay::XDisplay(bool privateServer) {
  const char* current = std::getenv("DISPLAY");
  // An empty DISPLAY counts as none. When an existing display is used, server_ stays -1 and the
  // destructor stops nothing.
  if (!privateServer && current != nullptr && current[0] != '\0') {
    name_ = current;
    return;
  }
  int pipe[2];
  if (::pipe(pipe) != 0) throw std::runtime_error("no pipe for Xvfb");
  server_ = SpawnXvfb(pipe[1]);
  ::close(pipe[1]);
  // With this process's write end closed, the read below sees end of file if Xvfb exits without
  // reporting a number, instead of waiting forever.
  std::string number;
  char c = 0;
  while (server_ > 0 && ::read(pipe[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(pipe[0]);
  if (server_ <= 0 || number.empty()) {
    // The destructor does not run when a constructor throws, so the server has to be told to stop
    // here.
    if (server_ > 0) ::kill(server_, SIGTERM);
    throw std::runtime_error("Xvfb did not start");
  }
  name_ = ":" + number;
  ::setenv("DISPLAY", name_.c_str(), 1);
}

XDisplay::~XDisplay() {
  if (server_ > 0) {
    ::kill(server_, SIGTERM);
    ::waitpid(server_, nullptr, 0);
  }
}

RunResult DriveInstaller(const RunOptions& options) { return Run(options)(); }

void EnsureGui() {
  if (QGuiApplication::instance() != nullptr) return;
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  // QGuiApplication keeps a reference to argc and uses argv for as long as it lives, so these must
  // be static. The application itself is never deleted.
  static int argc = 1;
  static char name[] = "orvane-demo";
  static char* argv[] = {name, nullptr};
  new QGuiApplication(argc, argv);
}

}  // namespace Orvane::Demo
