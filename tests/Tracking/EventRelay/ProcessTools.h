#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Orvane::Tracking::Instant::Testing {

// Whether another process could take the store lock on `path` right now. The child only makes
// system calls, so forking from a threaded test is safe.
inline bool AnotherProcessCanLock(const std::filesystem::path& path) {
  const pid_t child = fork();
  if (child == 0) {
    const int fd = ::open(path.c_str(), O_RDWR);
    struct flock request {};
    request.l_type = F_WRLCK;
    request.l_whence = SEEK_SET;
    _exit(fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &request) == 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The helper program of these tests, run with `arguments`, its standard input and output piped.
// It runs until its input is closed.
class RelayProcess {
 public:
  explicit RelayProcess(const std::vector<std::string>& arguments) {
    int input[2];
    int output[2];
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    std::vector<std::string> texts{RELAY_PROCESS};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, RELAY_PROCESS, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    if (spawned != 0) throw std::runtime_error("cannot start " RELAY_PROCESS);
    input_ = input[1];
    output_ = ::fdopen(output[0], "r");
  }
  ~RelayProcess() {
    closeInput();
    wait();
    if (output_ != nullptr) std::fclose(output_);
  }
  RelayProcess(const RelayProcess&) = delete;
  RelayProcess& operator=(const RelayProcess&) = delete;

  // The next line the process printed, without its line feed; none at its end.
  std::optional<std::string> readLine() {
    char* line = nullptr;
    std::size_t size = 0;
    const auto length = ::getline(&line, &size, output_);
    std::optional<std::string> text;
    if (length > 0) text = std::string(line, static_cast<std::size_t>(length) - 1);
    std::free(line);
    return text;
  }
  void closeInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }
  void kill() { ::kill(pid_, SIGKILL); }
  // The exit status as waitpid gives it.
  int wait() {
    if (pid_ > 0) {
      ::waitpid(pid_, &status_, 0);
      pid_ = -1;
    }
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  std::FILE* output_ = nullptr;
  int status_ = 0;
};

}  // namespace Orvane::Tracking::Instant::Testing
