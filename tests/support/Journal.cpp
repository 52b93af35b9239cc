/*
 * Records entries and their threads in one Watched state, which also wakes waiting tests. Queries
 * work on copies, so each sees one consistent moment but two successive queries may differ. The
 * waits test the live state under its lock.
 */
#include "tests/support/Journal.h"

#include <algorithm>

namespace Orvane::Test {

void Journal::Add(const std::string& entry) {
  const auto thread = std::this_thread::get_id();
  // Both containers change under one lock, so a waiter that sees an entry also finds its thread.
  state_.change([&](State& state) {
    state.entries.push_back(entry);
    state.threads[entry].insert(thread);
  });
}

std::vector<std::string> Journal::Entries() const { return state_.get().entries; }

long Journal::Count(const std::string& entry) const {
  const auto entries = Entries();
  return std::count(entries.begin(), entries.end(), entry);
}

bool Journal::HasPrefix(const std::string& prefix) const { return !WithPrefix(prefix).empty(); }

std::vector<std::string> Journal::WithPrefix(const std::string& prefix) const {
  std::vector<std::string> found;
  for (const auto& entry : Entries()) {
    // Searching backwards from position 0 can match only at the start; an empty prefix matches
    // every entry.
    if (entry.rfind(prefix, 0) == 0) found.push_back(entry);
  }
  return found;
}

long Journal::Position(const std::string& entry) const {
  const auto entries = Entries();
  // For entries a, b, a the position of b is 1 and that of c is 3.
  return std::find(entries.begin(), entries.end(), entry) - entries.begin();
}

std::set<std::thread::id> Journal::Threads(const std::string& entry) const {
  const auto threads = state_.get().threads;
  const auto found = threads.find(entry);
  return found == threads.end() ? std::set<std::thread::id>{} : found->second;
}

bool Journal::WaitFor(const std::string& entry, long count) const {
  return state_.waitUntil([&](const State& state) {
    // Counts on the passed state, since Count() would lock the same mutex again. Entries added
    // before the call count too.
    return std::count(state.entries.begin(), state.entries.end(), entry) >= count;
  });
}

bool Journal::WaitForEntries(std::size_t count) const {
  return state_.waitUntil([&](const State& state) { return state.entries.size() >= count; });
}

}  // namespace Orvane::Test
