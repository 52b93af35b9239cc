/*
 * Checks that a directory watcher reports changes in its folder, falls silent once destroyed, and
 * recovers when the folder is removed and made again. The fixture makes the folder and ties a
 * watcher to a shared call counter. Calls arrive at a moment the tests do not control and one
 * change may cause several, so the tests wait for the count to pass a baseline instead of
 * expecting an exact number.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/filesystem/IDirectoryWatcher.h"
#include "tests/support/Eventually.h"
#include "tests/support/TempEnvironment.h"

namespace Orvane::Core {
namespace {

namespace fs = std::filesystem;
// Counts callback calls and lets the test wait for a count.
class CallCounter {
 public:
  // The function keeps a pointer to this counter, so the counter must outlive the watcher. It does
  // here: watchers are locals of the test body, the counter a member of the fixture.
  std::function<void()> callback() {
    return [this] { calls_.change([](int& calls) { ++calls; }); };
  }
  // Strictly above: waitAbove(0) needs at least one call, and waitAbove(1) at least two.
  bool waitAbove(int count) {
    return calls_.waitUntil([&](int calls) { return calls > count; });
  }
  int calls() const { return calls_.get(); }

 private:
  Test::Watched<int> calls_;
};

void WriteFile(const fs::path& path) { std::ofstream(path) << "x"; }

class DirectoryWatcherTest : public ::testing::Test {
 protected:
  DirectoryWatcherTest() { fs::create_directories(folder); }

  std::unique_ptr<IDirectoryWatcher> watch() {
    return factory->createWatcher(folder, IDirectoryWatcherFactory::kFolderEntries,
                                  counter.callback());
  }

  // Must stay ahead of the folder, whose initializer asks it for the root.
  Orvane::Test::TempEnvironment environment;
  fs::path folder = environment.root() / "watched";
  std::shared_ptr<IDirectoryWatcherFactory> factory = CreateDirectoryWatcherFactory();
  CallCounter counter;
};

TEST_F(DirectoryWatcherTest, ReportsAFileRenamedIntoTheFolder) {
  auto watcher = watch();
  ASSERT_NE(watcher, nullptr);
  // Written outside first, so the rename is the only change the watched folder sees.
  WriteFile(environment.root() / "outside.tmp");
  fs::rename(environment.root() / "outside.tmp", folder / "event.json");
  EXPECT_TRUE(counter.waitAbove(0));
}

TEST_F(DirectoryWatcherTest, NoCallsAfterDestruction) {
  auto watcher = watch();
  ASSERT_NE(watcher, nullptr);
  WriteFile(folder / "first");
  ASSERT_TRUE(counter.waitAbove(0));
  watcher.reset();
  // Taken after the watcher is gone, so late calls for the first file are already in the baseline.
  const int before = counter.calls();
  for (int i = 0; i < 20; ++i) WriteFile(folder / ("later" + std::to_string(i)));
  EXPECT_EQ(counter.calls(), before);
}

TEST_F(DirectoryWatcherTest, WatchesAFolderThatWasRemovedAndMadeAgain) {
  auto watcher = watch();
  ASSERT_NE(watcher, nullptr);
  fs::remove_all(folder);
  ASSERT_TRUE(counter.waitAbove(0));
  fs::create_directories(folder);
  // Made again: reported once the watch is back, and changes after that are reported too.
  ASSERT_TRUE(counter.waitAbove(1));
  const int watchedAgain = counter.calls();
  WriteFile(folder / "after");
  EXPECT_TRUE(counter.waitAbove(watchedAgain));
}

TEST_F(DirectoryWatcherTest, NoWatcherForAMissingFolderOrAnUnknownMode) {
  EXPECT_EQ(factory->createWatcher(folder / "missing", IDirectoryWatcherFactory::kFolderEntries,
                                   counter.callback()),
            nullptr);
  // The folder exists, so only the mode can be the reason for the null result.
  EXPECT_EQ(factory->createWatcher(folder, 7, counter.callback()), nullptr);
}

}  // namespace
}  // namespace Orvane::Core
