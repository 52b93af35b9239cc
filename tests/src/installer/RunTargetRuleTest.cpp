#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "src/installer/RunTargetRule.h"
#include "src/utils/Settings.h"

namespace Orvane {
namespace {

using Networking::TargetRule;

struct RuleCase {
  const char* name;
  std::vector<const char*> arguments;  // after the program's name
  std::optional<std::string> inUse;  // CONFIG_URL after the tags; none: as the command line left it
  bool debug;
  TargetRule expected;
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class RunTargetRuleTest : public ::testing::TestWithParam<RuleCase> {
 protected:
  void TearDown() override {
    Settings::Unset(Settings::DEBUG);
    Settings::Unset(Settings::CONFIG_URL);
  }
};

// Plain http and this machine are reachable only with --debug or for the configuration URL the
// command line named and the distribution's tag left in place.
TEST_P(RunTargetRuleTest, OpensThisMachineOnlyForTheCommandLinesConfiguration) {
  const RuleCase& c = GetParam();
  std::vector<const char*> argv{"installer"};
  argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
  Settings::Initialize({}, static_cast<int>(argv.size()), argv.data());
  if (c.inUse) Settings::Set(Settings::CONFIG_URL, *c.inUse);
  if (c.debug) Settings::Set(Settings::DEBUG, true);
  EXPECT_EQ(RunTargetRule(static_cast<int>(argv.size()), argv.data()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunTargetRuleTest,
    ::testing::Values(
        RuleCase{"BuiltInConfigurationUrl", {}, std::nullopt, false, TargetRule::PublicHttps},
        RuleCase{"CommandLineConfigurationUrl",
                 {"--config-url=http://127.0.0.1:8000/c.json"},
                 std::nullopt,
                 false,
                 TargetRule::LocalAllowed},
        RuleCase{"LastOfTwoCommandLineUrls",
                 {"--config-url=https://a.example/c.json", "--config-url=http://127.0.0.1/c"},
                 std::nullopt,
                 false,
                 TargetRule::LocalAllowed},
        RuleCase{"TagReplacedTheCommandLineUrl",
                 {"--config-url=http://127.0.0.1:8000/c.json"},
                 "https://tagged.example/c.json",
                 false,
                 TargetRule::PublicHttps},
        RuleCase{"BareOptionNamesNothing",
                 {"--config-url"},
                 std::nullopt,
                 false,
                 TargetRule::PublicHttps},
        RuleCase{"ConfigurationFileIsNotAConfigurationUrl",
                 {"--config-file=/tmp/c.json"},
                 std::nullopt,
                 false,
                 TargetRule::PublicHttps},
        RuleCase{"Debug", {}, std::nullopt, true, TargetRule::LocalAllowed}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Orvane
