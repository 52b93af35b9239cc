#pragma once

#include <filesystem>
#include <string>

namespace Orvane::Test {

// A cache cleaner striking while this process makes folders: when a folder named `name` is about
// to be made, or was just made, by mkdirat (as the checked folder walk makes them), `victim` is
// removed with all it holds, at most `times` times. Calls of mkdirat go on as usual otherwise.
// One strike is armed at a time (construct and destroy it while no other thread makes folders);
// the strikes themselves are safe for any thread.
class CleanerStrike {
 public:
  enum class When { BeforeMaking, AfterMaking };

  CleanerStrike(std::string name, std::filesystem::path victim, When when, int times = 1);
  ~CleanerStrike();
  CleanerStrike(const CleanerStrike&) = delete;
  CleanerStrike& operator=(const CleanerStrike&) = delete;

  // How often it struck so far.
  int struck() const;

  // Removes `victim` when `made` is the armed name at the armed moment; for mkdirat alone.
  static void StrikeAt(const char* made, When when);

 private:
  const std::string name_;
  const std::filesystem::path victim_;
  const When when_;
  const int times_;
  int struck_ = 0;
};

}  // namespace Orvane::Test
