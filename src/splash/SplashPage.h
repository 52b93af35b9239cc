#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace Orvane {

// The enumerators live in a namespace of their own so that plain names such as READY stay out of
// Orvane; ISplash brings them into its scope.
namespace SplashPages {

// A page of the splash window. The names double as the splash images' download identifiers.
// 0 means no page set yet.
enum SplashPage : std::int32_t {
  START = 1,
  SETTINGS = 2,
  EULA = 3,
  PROGRESS = 4,
  WAIT = 5,
  READY = 6,
  CANCEL = 7,
};

}  // namespace SplashPages

using SplashPages::SplashPage;

// The pages' names, which the splash images' identifiers and the statistics events use.
inline constexpr std::array<std::pair<SplashPage, std::string_view>, 7> kSplashPageNames{{
    {SplashPages::START, "START"},
    {SplashPages::SETTINGS, "SETTINGS"},
    {SplashPages::EULA, "EULA"},
    {SplashPages::PROGRESS, "PROGRESS"},
    {SplashPages::WAIT, "WAIT"},
    {SplashPages::READY, "READY"},
    {SplashPages::CANCEL, "CANCEL"},
}};

// The page's name; empty for a value without one.
constexpr std::string_view PageName(SplashPage page) {
  for (const auto& [value, name] : kSplashPageNames) {
    if (value == page) return name;
  }
  return {};
}

// The page of that name; 0 when none has it.
constexpr SplashPage PageOf(std::string_view name) {
  for (const auto& [value, pageName] : kSplashPageNames) {
    if (pageName == name) return value;
  }
  return static_cast<SplashPage>(0);
}

}  // namespace Orvane
