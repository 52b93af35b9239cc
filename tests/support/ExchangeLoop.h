#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>

namespace Orvane::Test {

// A process that swaps two entries with renameat2(RENAME_EXCHANGE) over and over, as a hostile
// user racing a check would: from its first exchange, which the constructor waits for, until
// stop() or until `bound` has passed. It leaves both entries as it found them. Not thread-safe.
class ExchangeLoop {
 public:
  ExchangeLoop(const std::filesystem::path& first, const std::filesystem::path& second,
               std::chrono::seconds bound = std::chrono::seconds(60));
  ~ExchangeLoop();
  ExchangeLoop(const ExchangeLoop&) = delete;
  ExchangeLoop& operator=(const ExchangeLoop&) = delete;

  // Ends the loop and returns how many exchanges it made; 0 when it could make none.
  long stop();

 private:
  pid_t pid_ = -1;
  int stopWriter_ = -1;
  int countReader_ = -1;
  long count_ = 0;
};

}  // namespace Orvane::Test
