#pragma once

#include <functional>

namespace Orvane::Test {

// Runs `body` in a forked child as the account 65534 ("nobody"), with its group and no
// supplementary groups; true when the body returned true. Needs root; false when the child cannot
// take that identity. Call it while no other thread of the test runs.
bool RunAsOtherUser(const std::function<bool()>& body);

}  // namespace Orvane::Test
