#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/FileContent.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/ScratchFolder.h"

extern char** environ;

namespace Orvane {
namespace {

namespace fs = std::filesystem;

// Runs afm-get with `arguments` (its output discarded); its exit code, -1 when it did not end.
int RunAfmGet(const std::vector<std::string>& arguments) {
  std::vector<std::string> texts{AFM_GET_PATH};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// afm-get writes its transfers into a folder of its own: a file of the user's that happens to
// have the name of a temporary file next to the destination is never touched, and nothing of the
// run is left behind.
TEST(AfmGetTest, DownloadLeavesEveryOtherFileOfTheFolderAlone) {
  Orvane::Test::LoopbackHttpServer server;
  server.setReply("/files/report.pdf", Orvane::Test::Reply::text(200, "downloaded bytes"));
  Orvane::Test::ScratchFolder scratch("afm-get");
  const fs::path folder = scratch.path() / "out";
  scratch.write("out/report.pdf.tmp", "the user's own notes");

  EXPECT_EQ(RunAfmGet({"-o", folder.string(), server.url("/files/report.pdf")}), 0);

  EXPECT_EQ(Orvane::Test::ReadFile(folder / "report.pdf"), "downloaded bytes");
  EXPECT_EQ(Orvane::Test::ReadFile(folder / "report.pdf.tmp"), "the user's own notes");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"report.pdf", "report.pdf.tmp"}));
}

}  // namespace
}  // namespace Orvane
