/*
 * Runs ParseBoundedJson over a table of documents and expects one of three outcomes: the text is
 * read, std::length_error for nesting past kMaxJsonDepth, or parse_error for text that is not
 * valid JSON. Arrays and Objects build the depth cases from the constant, so they follow it when
 * it changes. A table row supplies the name, text and outcome of one test, and the test body picks
 * its check by the outcome.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/base/BoundedJson.h"

namespace Orvane::Core {
namespace {

// `depth` arrays, each holding the next.
std::string Arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// `depth` objects, each holding the next under "k".
std::string Objects(int depth) {
  // Objects(3) adds two prefixes, the innermost pair and two closing braces: {"k":{"k":{}}}. The
  // depth must be at least 1, since 0 would ask for a string of length -1.
  std::string text;
  for (int i = 1; i < depth; ++i) text += R"({"k":)";
  text += "{}";
  return text + std::string(depth - 1, '}');
}

enum class Outcome { Read, TooDeep, NotJson };

struct DepthCase {
  const char* name;
  std::string text;
  Outcome outcome;
};

// GoogleTest finds this overload through the namespace of DepthCase and prints the short name in
// place of the raw bytes of the struct.
void PrintTo(const DepthCase& value, std::ostream* out) { *out << value.name; }

class BoundedJsonTest : public ::testing::TestWithParam<DepthCase> {};

TEST_P(BoundedJsonTest, ReadsUpToTheBoundAndRefusesDeeperDocuments) {
  switch (GetParam().outcome) {
    case Outcome::Read:
      // The round trip compares text, so a case to be read must be spelled exactly as dump()
      // writes it: without spaces, and 1e+308 with its plus sign.
      EXPECT_EQ(ParseBoundedJson(GetParam().text).dump(), GetParam().text);
      break;
    case Outcome::TooDeep:
      EXPECT_THROW(ParseBoundedJson(GetParam().text), std::length_error);
      break;
    case Outcome::NotJson:
      EXPECT_THROW(ParseBoundedJson(GetParam().text), nlohmann::json::parse_error);
      break;
  }
}

// The mixed case goes one past the bound because the outer object counts too: 1 + kMaxJsonDepth
// arrays under "c". In the text case an escaped quote stands between the brackets and two braces,
// so a depth count that took it for the end of the text would go wrong.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoundedJsonTest,
    ::testing::Values(
        DepthCase{"ArraysAtTheBound", Arrays(kMaxJsonDepth), Outcome::Read},
        DepthCase{"ArraysOnePast", Arrays(kMaxJsonDepth + 1), Outcome::TooDeep},
        DepthCase{"ObjectsAtTheBound", Objects(kMaxJsonDepth), Outcome::Read},
        DepthCase{"ObjectsOnePast", Objects(kMaxJsonDepth + 1), Outcome::TooDeep},
        DepthCase{"MixedOnePastInsideAnObject",
                  R"({"a":1,"b":)" + Objects(kMaxJsonDepth / 2) + R"(,"c":)" +
                      Arrays(kMaxJsonDepth) + "}",
                  Outcome::TooDeep},
        // A stored event as a damaged disk or another user could leave it: 400 KB.
        DepthCase{"TwoHundredThousandArrays", R"({"name":)" + Arrays(200'000) + "}",
                  Outcome::TooDeep},
        DepthCase{"BracketsInsideTextsDoNotCount",
                  R"(["[[[[)" + std::string(1000, '[') + R"(\"{{"])", Outcome::Read},
        DepthCase{"Comment", "/**/[]", Outcome::NotJson},
        DepthCase{"Truncated", "[[", Outcome::NotJson},
        // The parser would take a NUL for the end of the text.
        DepthCase{"NulAfterTheDocument", std::string(R"({"id":"abc"})") + '\0' + R"(,"id":"x"})",
                  Outcome::NotJson},
        DepthCase{"NulAtTheEnd", std::string(R"({"id":"abc"})") + '\0', Outcome::NotJson},
        DepthCase{"NulInsideAText", std::string(R"({"id":"a)") + '\0' + R"(bc"})",
                  Outcome::NotJson},
        DepthCase{"NumberPastADoublesRange", R"({"n":1e400})", Outcome::NotJson},
        DepthCase{"NegativeNumberPastADoublesRange", "[-1e400]", Outcome::NotJson},
        DepthCase{"LargeNumberWithinRange", "[1e+308]", Outcome::Read}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Orvane::Core
