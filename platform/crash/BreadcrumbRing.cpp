/*
 * Keeps the latest log lines in a static array of slots, indexed by a running count of appends.
 * append, snapshot and clear hold the mutex, while writeTo reads without it and relies on the
 * count being stored after the slot is filled.
 */
#include "platform/crash/BreadcrumbRing.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/crash/SignalSafeWrite.h"

namespace Orvane::CrashHandler {
namespace {

struct Slot {
  std::array<char, BreadcrumbRing::kLineSize> text;
  std::size_t size = 0;
};

std::mutex g_mutex;
std::array<Slot, BreadcrumbRing::kCapacity> g_slots;
// Count of lines ever appended; the next slot is count % capacity.
std::atomic<std::size_t> g_count{0};

// Calls `visit(slot)` for the kept slots, oldest first.
template <typename Visit>
void ForEachKept(Visit visit) noexcept {
  const std::size_t count = g_count.load(std::memory_order_acquire);
  const std::size_t kept = std::min(count, BreadcrumbRing::kCapacity);
  // After 250 appends i runs from 150 to 249, so slots 50 to 99 come first, then 0 to 49.
  for (std::size_t i = count - kept; i < count; ++i) {
    visit(g_slots[i % BreadcrumbRing::kCapacity]);
  }
}

}  // namespace

void BreadcrumbRing::append(std::string_view line) noexcept {
  std::lock_guard lock(g_mutex);
  const std::size_t count = g_count.load(std::memory_order_relaxed);
  Slot& slot = g_slots[count % kCapacity];
  slot.size = std::min(line.size(), kLineSize);
  std::memcpy(slot.text.data(), line.data(), slot.size);
  // Pairs with the acquire load in ForEachKept: a reader that sees the new count also sees this
  // slot's bytes.
  g_count.store(count + 1, std::memory_order_release);
}

std::vector<std::string> BreadcrumbRing::snapshot() {
  std::lock_guard lock(g_mutex);
  std::vector<std::string> lines;
  ForEachKept([&](const Slot& slot) { lines.emplace_back(slot.text.data(), slot.size); });
  return lines;
}

void BreadcrumbRing::writeTo(int fd) noexcept {
  ForEachKept([fd](const Slot& slot) {
    WriteAll(fd, slot.text.data(), std::min(slot.size, kLineSize));
    WriteAll(fd, "\n", 1);
  });
}

void BreadcrumbRing::clear() noexcept {
  std::lock_guard lock(g_mutex);
  // Resets the count alone; old bytes stay in the slots until new lines overwrite them.
  g_count.store(0, std::memory_order_release);
}

}  // namespace Orvane::CrashHandler
