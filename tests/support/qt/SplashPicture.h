#pragma once

#include <string>

namespace Orvane::Test {

// A made-up splash picture of the size the window shows (1184 x 672): a gradient with a few light
// shapes, as PNG bytes. `variant` (0 to 3, taken modulo 4) picks the colours and moves the shapes,
// so that pages told apart by their pictures look different.
std::string SplashPicture(int variant = 0);

}  // namespace Orvane::Test
