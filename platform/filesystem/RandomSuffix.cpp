/*
 * Draws from a generator that each thread owns, so callers share no state and need no lock.
 */
#include "platform/filesystem/RandomSuffix.h"

#include <random>

namespace Orvane::Core {
namespace {

constexpr int kSuffixLength = 6;
constexpr char kSuffixLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

}  // namespace

std::string RandomSuffix() {
  thread_local std::mt19937 random{std::random_device{}()};
  // Both ends are included and sizeof counts the closing NUL: 62 characters give 63, so indexes
  // run from 0 to 61.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof(kSuffixLetters) - 2);
  std::string suffix;
  for (int i = 0; i < kSuffixLength; ++i) suffix += kSuffixLetters[pick(random)];
  return suffix;
}

}  // namespace Orvane::Core
