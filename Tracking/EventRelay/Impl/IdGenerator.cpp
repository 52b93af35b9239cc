#include "Tracking/EventRelay/Impl/IdGenerator.h"

#include <algorithm>
#include <atomic>
#include <random>

namespace Orvane::Tracking::Instant {
namespace {

constexpr std::size_t kDroppedClockDigits = 4;

std::atomic<std::uint64_t> g_counter{0};

// One engine per thread, seeded from the system's random source: seeding a fresh engine for every
// file would cost more than writing the file.
int RandomThreeDigits() {
  thread_local std::mt19937 engine{std::random_device("/dev/urandom")()};
  return std::uniform_int_distribution<int>(100, 999)(engine);
}

}  // namespace

IdGenerator::IdGenerator(NotNull<std::shared_ptr<Time::ISystemClock>> clock)
    : clock_(std::move(clock)) {}

std::string IdGenerator::generate() const {
  std::string clockDigits = std::to_string(clock_->currentCount());
  clockDigits.erase(0, std::min(kDroppedClockDigits, clockDigits.size()));
  return clockDigits + std::to_string(RandomThreeDigits()) +
         std::to_string(g_counter.fetch_add(1, std::memory_order_relaxed));
}

}  // namespace Orvane::Tracking::Instant
