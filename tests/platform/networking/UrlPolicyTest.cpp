#include <gtest/gtest.h>

#include <string>

#include "platform/networking/UrlPolicy.h"

namespace Orvane::Networking {
namespace {

struct RuleCase {
  const char* url;
  bool publicHttps;   // allowed under TargetRule::PublicHttps
  bool localAllowed;  // allowed under TargetRule::LocalAllowed
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.url; }

class UrlPolicyTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(UrlPolicyTest, AllowsWhatEachRuleLetsARequestReach) {
  const Url url(GetParam().url);
  EXPECT_EQ(IsAllowedUrl(url, TargetRule::PublicHttps), GetParam().publicHttps);
  EXPECT_EQ(IsAllowedUrl(url, TargetRule::LocalAllowed), GetParam().localAllowed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlPolicyTest,
    ::testing::Values(RuleCase{"https://download.orvane.example/p.dmg", true, true},
                      RuleCase{"HTTPS://Download.Orvane.Example/p.dmg", true, true},
                      RuleCase{"https://10.0.0.1/p.dmg", true, true},
                      RuleCase{"http://download.orvane.example/p.dmg", false, false},
                      RuleCase{"http://127.0.0.1:8765/products/framewright.dmg", false, true},
                      RuleCase{"https://127.0.0.1:8765/p.dmg", false, true},
                      RuleCase{"https://127.1.2.3/p.dmg", false, true},
                      RuleCase{"http://localhost/p.dmg", false, true},
                      RuleCase{"https://LOCALHOST./p.dmg", false, true},
                      RuleCase{"https://evil.localhost/p.dmg", false, true},
                      RuleCase{"https://0.0.0.0:8765/p.dmg", false, true},
                      RuleCase{"https://[::1]/p.dmg", false, true},
                      RuleCase{"https://[::]/p.dmg", false, true},
                      RuleCase{"https://[::ffff:127.0.0.1]/p.dmg", false, true},
                      RuleCase{"file:///etc/passwd", false, false},
                      RuleCase{"ftp://127.0.0.1/p.dmg", false, false},
                      RuleCase{"not a url", false, false}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(ProcessTargetRuleTest, IsLocalAllowedUntilSetAndKeepsWhatIsSet) {
  EXPECT_EQ(ProcessTargetRule(), TargetRule::LocalAllowed);
  SetProcessTargetRule(TargetRule::PublicHttps);
  EXPECT_EQ(ProcessTargetRule(), TargetRule::PublicHttps);
  SetProcessTargetRule(TargetRule::LocalAllowed);
}

}  // namespace
}  // namespace Orvane::Networking
