#pragma once

#include <cstdint>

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

}  // namespace Orvane
