#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/base/BoundedJson.h"
#include "src/installer/SignatureTag.h"
#include "tests/support/LogCapture.h"

namespace Orvane {
namespace {

struct TagCase {
  std::string name;
  std::string text;
  std::optional<std::string> browser;
  std::optional<std::string> configUrl;
  std::optional<std::string> visitorId;
  std::string errorLine;  // the one ERROR line expected, empty for none
};

void PrintTo(const TagCase& c, std::ostream* os) { *os << c.name; }

class SignatureTagTest : public ::testing::TestWithParam<TagCase> {};

TEST_P(SignatureTagTest, ReadsMembersInOrderAndStopsAtTheFirstBadOne) {
  Orvane::Test::LogCapture log;
  const SignatureTag tag = ParseSignatureTag(GetParam().text);
  EXPECT_EQ(tag.browser, GetParam().browser);
  EXPECT_EQ(tag.configUrl, GetParam().configUrl);
  EXPECT_EQ(tag.visitorId, GetParam().visitorId);
  const auto errors = log.linesContaining("Failed to parse Signature Tag. ");
  if (GetParam().errorLine.empty()) {
    EXPECT_TRUE(errors.empty());
  } else {
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("E " + GetParam().errorLine, 0), 0u) << errors[0];
  }
}

// A tag naming a configuration, with an extra member of `arrays` nested arrays.
std::string WithNestedMember(int arrays) {
  return R"({"config_url":"u","x":)" + std::string(arrays, '[') + std::string(arrays, ']') + "}";
}

const std::string kNotJson = "Failed to parse Signature Tag. Cannot parse this tag as JSON";

INSTANTIATE_TEST_SUITE_P(
    Cases, SignatureTagTest,
    ::testing::Values(
        TagCase{"Empty", "", {}, {}, {}, ""},
        TagCase{"Full",
                R"({"browser":"C","config_url":"https://127.0.0.1/c.json","visitorid":"v-1"})", "",
                "https://127.0.0.1/c.json", "v-1", ""},
        TagCase{"OtherMembersIgnored", R"({"x":1,"config_url":"u"})", {}, "u", {}, ""},
        TagCase{"Array", "[1]", {}, {}, {}, kNotJson},
        TagCase{"EmptyObject", "{}", {}, {}, {}, kNotJson},
        TagCase{"NestedToTheBound", WithNestedMember(Core::kMaxJsonDepth - 1), {}, "u", {}, ""},
        TagCase{"NestedTooDeep",
                WithNestedMember(Core::kMaxJsonDepth),
                {},
                {},
                {},
                "Failed to parse Signature Tag. nested deeper than 64 levels"},
        TagCase{"NotJson", "config_url=u", {}, {}, {}, "Failed to parse Signature Tag. "},
        TagCase{"JsonThenNulAndMore",
                std::string(R"({"config_url":"u"})") + '\0' + "junk",
                {},
                {},
                {},
                "Failed to parse Signature Tag. [json.exception.parse_error.101] parse error at "
                "byte 19: NUL byte in the text"},
        TagCase{"BrowserNotText",
                R"({"browser":5,"config_url":"u","visitorid":"v"})",
                {},
                {},
                {},
                "Failed to parse Signature Tag. "},
        TagCase{"VisitorNotText",
                R"({"config_url":"u","visitorid":7})",
                {},
                "u",
                {},
                "Failed to parse Signature Tag. "},
        TagCase{"EmptyVisitor", R"({"visitorid":""})", {}, {}, "", ""},
        TagCase{"VisitorAsPath", R"({"visitorid":"../../x"})", {}, {}, {}, ""}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace Orvane
