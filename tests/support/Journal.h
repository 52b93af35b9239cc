#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Eventually.h"

namespace Orvane::Test {

// What fakes and handlers saw, in order, with the threads each entry was added on; a test waits
// for entries to come. Safe for concurrent use.
class Journal {
 public:
  void Add(const std::string& entry);
  std::vector<std::string> Entries() const;
  bool Has(const std::string& entry) const { return Count(entry) > 0; }
  long Count(const std::string& entry) const;
  bool HasPrefix(const std::string& prefix) const;
  // The entries that begin with `prefix`, in order.
  std::vector<std::string> WithPrefix(const std::string& prefix) const;
  // Position of the first `entry`; the number of entries when there is none.
  long Position(const std::string& entry) const;
  std::set<std::thread::id> Threads(const std::string& entry) const;
  // Waits until `entry` has been added `count` times; false when the deadline passes first.
  bool WaitFor(const std::string& entry, long count = 1) const;
  // Waits until `count` entries, whatever they are, have been added; false when the deadline
  // passes first.
  bool WaitForEntries(std::size_t count) const;

 private:
  struct State {
    std::vector<std::string> entries;
    std::map<std::string, std::set<std::thread::id>> threads;
  };

  Watched<State> state_;
};

}  // namespace Orvane::Test
