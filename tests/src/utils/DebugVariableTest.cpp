#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "src/utils/DebugVariable.h"
#include "src/utils/Settings.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempEnvironment.h"

namespace Orvane::Util {
namespace {

constexpr const char* kVariable = "ORVANE_DEBUG_VARIABLE_TEST";
constexpr const char* kIgnored = "ORVANE_DEBUG_VARIABLE_TEST ignored: it is read only with --debug";

// A variable is read only when the run has --debug; set without it, it is ignored with one
// warning that names it; unset or empty, it is nothing and says nothing.
TEST(DebugOnlyVariableTest, ReadsTheVariableOnlyWithDebug) {
  const struct {
    const char* name;
    std::optional<std::string> value;
    std::optional<bool> debug;  // nothing: DEBUG unset
    std::optional<std::string> read;
    bool warned;
  } cases[] = {
      {"set with debug", "https://127.0.0.1:8443", true, "https://127.0.0.1:8443", false},
      {"set without debug", "https://127.0.0.1:8443", false, std::nullopt, true},
      {"set, debug unset", "https://127.0.0.1:8443", std::nullopt, std::nullopt, true},
      {"empty with debug", "", true, std::nullopt, false},
      {"unset with debug", std::nullopt, true, std::nullopt, false},
      {"unset without debug", std::nullopt, false, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Orvane::Test::TempEnvironment environment;
    environment.set(kVariable, c.value);
    if (c.debug) {
      Settings::Set(Settings::DEBUG, *c.debug);
    } else {
      Settings::Unset(Settings::DEBUG);
    }
    Orvane::Test::LogCapture log;
    EXPECT_EQ(DebugOnlyVariable(kVariable), c.read);
    const std::vector<std::string> warning{std::string("W ") + kIgnored};
    EXPECT_EQ(log.linesContaining(kIgnored), c.warned ? warning : std::vector<std::string>{});
  }
  Settings::Unset(Settings::DEBUG);
}

}  // namespace
}  // namespace Orvane::Util
