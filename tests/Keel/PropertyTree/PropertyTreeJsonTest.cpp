/*
 * Pins down how JSON text becomes a PropertyTree and back: exact error messages and offsets,
 * number conversion, repeated names, the depth limit, and both output forms. Reader tests feed
 * text to readJsonFromBuffer and compare trees or the caught message. Writer tests compare
 * writeJsonToBuffer with literal text, with rapidjson's own writer or with printReadableJson. The
 * last tests join the two directions and require the tree, or the bits of each real, to survive
 * the round trip. Random inputs use fixed seeds, so a failure repeats.
 */
#include <gtest/gtest.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>

#include "Keel/PropertyTree/PropertyTreeJson.h"
#include "tests/Keel/PropertyTree/RandomTrees.h"

namespace Orvane {
namespace {

using List = PropertyTree::List;
using Map = PropertyTree::Map;
using Test::randomTree;
using Test::RandomTreeShape;
using namespace std::string_literals;

// Turns the outcome of a read into text, so that a read that wrongly succeeds shows up as "no
// error" in the comparison. Exceptions not derived from std::runtime_error pass through and fail
// the test.
std::string readError(const std::string& text) {
  try {
    readJsonFromBuffer(text);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "no error";
}

// The writing counterpart of readError; the flag picks the readable or the compact form, as both
// have refusals to check.
std::string writeError(const PropertyTree& tree, bool readable) {
  try {
    writeJsonToBuffer(tree, readable);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "no error";
}

// The one element of a one-element array.
PropertyTree readElement(const std::string& text) {
  // A bare number is not accepted as a root, so the text is wrapped in an array first. The size
  // check catches text that was split into several elements.
  const PropertyTree list = readJsonFromBuffer("[" + text + "]");
  EXPECT_EQ(list.asList().size(), 1u);
  return list.asList().at(0);
}

// Offsets count from behind a byte order mark: "{} x" gives offset 3 with or without the three
// mark bytes. A syntax error points at the character that does not fit, as in "[nul]", where
// offset 4 is the bracket standing in place of the second l. A number out of range is reported at
// its first character instead, so "[0, 9e308]" gives 4.
TEST(ReadJson, ReportsParseErrorsWithCodeAndOffset) {
  const std::string bom = "\xEF\xBB\xBF";
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "1 (offset=0)"},
      {" \t\r\n", "1 (offset=4)"},
      {bom, "1 (offset=0)"},
      {"\xEF\xBB", "3 (offset=0)"},
      {"{} x", "2 (offset=3)"},
      {bom + "{} x", "2 (offset=3)"},
      {"[nul]", "3 (offset=4)"},
      {"[NaN]", "3 (offset=1)"},
      {"[Infinity]", "3 (offset=1)"},
      {"[1,]", "3 (offset=3)"},
      {"[// comment\n1]", "3 (offset=1)"},
      {"{1:2}", "4 (offset=1)"},
      {"{\"a\":1,}", "4 (offset=7)"},
      {"{\"a\" 1}", "5 (offset=5)"},
      {"{\"a\":1 \"b\":2}", "6 (offset=7)"},
      {"[1 2]", "7 (offset=3)"},
      {"[01]", "7 (offset=2)"},
      {"[\"\\uZZZZ\"]", "8 (offset=2)"},
      {"[\"\\ud800\"]", "9 (offset=2)"},
      {"[\"\\x\"]", "10 (offset=2)"},
      {"[\"\x01\"]", "10 (offset=2)"},
      {"[\"abc", "11 (offset=5)"},
      {"[1e400]", "13 (offset=1)"},
      {"[0, 9e308]", "13 (offset=4)"},
      {"[-1.8e308]", "13 (offset=1)"},
      {"[1.]", "14 (offset=3)"},
      {"[1e]", "15 (offset=3)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(readError(c.text), "Failed to parse JSON string, " + c.error);
  }
}

// These texts are valid JSON values but no containers, so they get a message of their own without
// code or offset. White space or a byte order mark before a container does no harm.
TEST(ReadJson, RootMustBeObjectOrArray) {
  for (const char* text : {"1", "\"s\"", "null", "true", " -2.5 "}) {
    EXPECT_EQ(readError(text), "Input string must contain JSON object or array.") << text;
  }
  EXPECT_EQ(readJsonFromBuffer("\xEF\xBB\xBF[1]"), PropertyTree(List{1}));
  EXPECT_EQ(readJsonFromBuffer(" {} "), PropertyTree(Map{}));
}

// The s suffix keeps the bytes behind the NUL in the std::string; a plain literal would be cut
// there before the reader saw it. "[1\0,2]" is then read as "[1", which lacks its closing bracket
// at offset 2.
TEST(ReadJson, TextEndsAtFirstNulByte) {
  EXPECT_EQ(readJsonFromBuffer("{}\0garbage"s), PropertyTree(Map{}));
  EXPECT_EQ(readError("[1\0,2]"s), "Failed to parse JSON string, 7 (offset=2)");
}

// The spelling decides the alternative: "-0" is the integer 0, "-0.0" a real that keeps its sign,
// "1e2" the real 100.0. Underflow is no error, unlike overflow: 1e-330 becomes 0.0, while 3e-324
// lies above half of the smallest subnormal and rounds up to it.
TEST(ReadJson, ConvertsNumbers) {
  const long long max = std::numeric_limits<long long>::max();
  const long long min = std::numeric_limits<long long>::min();
  const struct {
    const char* text;
    PropertyTree value;
  } cases[] = {
      {"0", 0},
      {"-0", 0},
      {"42", 42},
      {"9223372036854775807", max},
      {"-9223372036854775808", min},
      // Beyond the signed range the sign must survive: reals, not wrapped integers.
      {"9223372036854775808", 9223372036854775808.0},
      {"18446744073709551615", 18446744073709551615.0},
      {"18446744073709551616", 18446744073709551616.0},
      {"-9223372036854775809", -9223372036854775808.0},
      {"1.0", 1.0},
      {"1e2", 100.0},
      {"-0.0", -0.0},
      {"0.1", 0.1},
      {"1e-400", 0.0},
      {"1e-330", 0.0},
      {"3e-324", 5e-324},
      {"0e100", 0.0},
      {"0.000e50", 0.0},
      {"-0e300", -0.0},
      {"2.2250738585072011e-308", 2.2250738585072011e-308},
      {"4.9406564584124654e-324", 5e-324},
      {"1.7976931348623157e308", std::numeric_limits<double>::max()},
      {"123456789012345678901234567890", 1.2345678901234568e29},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const PropertyTree value = readElement(c.text);
    EXPECT_EQ(value, c.value);
    // Equality takes 0.0 and -0.0 as the same, so a lost sign would slip through the comparison
    // above.
    if (value.isScalar() && value.asScalar().isDouble()) {
      EXPECT_EQ(std::signbit(value.asScalar().toDouble()),
                std::signbit(c.value.asScalar().toDouble()));
    }
  }
}

// Each real is read from its own text, wherever it stands: first or last in a container, after a
// name, between other numbers, with or without white space around it.
TEST(ReadJson, ReadsRealsWhereverTheyStand) {
  const PropertyTree tree = readJsonFromBuffer(
      "{\"a\":0.1,\"b\":[ 1.5e1 ,-2.5E-3,7,0.30000000000000004],\"c\" :\t-0.0\n,\"d\":[1e22]}");
  const PropertyTree expected = Map{{"a", 0.1},
                                    {"b", List{15.0, -2.5e-3, 7, 0.30000000000000004}},
                                    {"c", -0.0},
                                    {"d", List{1e22}}};
  EXPECT_EQ(tree, expected);
  // The tree comparison would also accept 0.0 here.
  EXPECT_TRUE(std::signbit(tree.asMap().at("c").asScalar().toDouble()));
  EXPECT_EQ(readJsonFromBuffer("\xEF\xBB\xBF[2.5]"), PropertyTree(List{2.5}));
}

// glibc's strtod rounds correctly; the reader must agree on every decimal text, also on those
// with more digits than a double holds, where a quick parse is a unit in the last place off.
TEST(ReadJson, RealsAreCorrectlyRounded) {
  std::mt19937_64 rng(7);
  // The exponents reach past both ends of the double range, so the texts include subnormal
  // results, underflow to zero and overflow.
  std::uniform_int_distribution<int> digit(0, 9), length(1, 25), exponent(-330, 310);
  for (int round = 0; round < 100000; ++round) {
    // The part before the point runs from 1 to 10, and in each tenth round from 0 to 9, which
    // brings in texts with a leading zero such as "0.07e5".
    std::string text = std::to_string(digit(rng) + 1 - (round % 10 == 0 ? 1 : 0)) + ".";
    for (int i = length(rng); i > 0; --i) text += static_cast<char>('0' + digit(rng));
    text += "e" + std::to_string(exponent(rng));
    const double expected = std::strtod(text.c_str(), nullptr);
    // strtod gives infinity on overflow, where the reader throws, so there is no value to compare.
    if (!std::isfinite(expected)) continue;
    const PropertyTree value = readElement(text);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(value.asScalar().toDouble()),
              std::bit_cast<std::uint64_t>(expected))
        << text;
  }
}

TEST(ReadJson, ReadsStringsAndNamesWithEveryByte) {
  const PropertyTree tree = readJsonFromBuffer(
      R"({"a\u0000b": "x\u0000y", "a\u0000c": "\t\"\\\/\u00e9\ud83d\ude00", "raw": ")"
      "\xff\xc3\xa9\"}");
  EXPECT_EQ(tree, PropertyTree(Map{{"a\0b"s, "x\0y"s},
                                   {"a\0c"s, "\t\"\\/\xc3\xa9\xf0\x9f\x98\x80"},
                                   {"raw", "\xff\xc3\xa9"}}));
}

// A later value is applied onto the earlier one rather than simply replacing it. Maps unite, and
// lists take the new length while elements at the same index are applied onto each other:
// [{"x":1},2] followed by [{"y":2},3,4] gives [{"x":1,"y":2},3,4]. Scalars and null replace
// whatever was there, and a null stays as an entry instead of deleting it as in a merge patch. A
// map or list onto a value of another kind throws.
TEST(ReadJson, AppliesRepeatedNamesOntoTheSameEntry) {
  const std::string map = "Trying to convert varaint to map on non-empty variant";
  const std::string list = "Trying to convert varaint to list on non-empty variant";
  const struct {
    const char* text;
    PropertyTree value;  // when the read succeeds
    std::string error;   // otherwise
  } cases[] = {
      {R"({"a":1,"a":2})", Map{{"a", 2}}, ""},
      {R"({"a":{"x":1},"a":{"y":2}})", Map{{"a", Map{{"x", 1}, {"y", 2}}}}, ""},
      {R"({"a":{"x":1},"a":{"x":null}})", Map{{"a", Map{{"x", PropertyTree()}}}}, ""},
      {R"({"a":[1,2,3],"a":[4]})", Map{{"a", List{4}}}, ""},
      {R"({"a":[{"x":1},2],"a":[{"y":2},3,4]})", Map{{"a", List{Map{{"x", 1}, {"y", 2}}, 3, 4}}},
       ""},
      {R"({"a":{"x":1},"a":null})", Map{{"a", PropertyTree()}}, ""},
      {R"({"a":{"x":1},"a":3})", Map{{"a", 3}}, ""},
      {R"({"a":1,"a":{"y":2}})", {}, map},
      {R"({"a":[1],"a":{"y":2}})", {}, map},
      {R"({"a":{"x":1},"a":[1]})", {}, list},
      {R"([{"k":"v","k":[]}])", {}, list},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.error.empty()) {
      EXPECT_EQ(readJsonFromBuffer(c.text), c.value);
    } else {
      EXPECT_EQ(readError(c.text), c.error);
    }
  }
}

// Lists read inside another list are built at their final length, also below a map; the values
// come out right wherever a list stands, also read onto an earlier list of the same name.
TEST(ReadJson, ReadsNestedListsWithoutSpareCapacity) {
  const PropertyTree tree = readJsonFromBuffer(
      R"({"a":[[1,[2,3,[]]],[],{"b":[4,5,6]}],"c":[[1,2],3],"c":[[7],8,[9,10]]})");
  const PropertyTree expected =
      Map{{"a", List{List{1, List{2, 3, List{}}}, List{}, Map{{"b", List{4, 5, 6}}}}},
          {"c", List{List{7}, 8, List{9, 10}}}};
  // Stops the test on a mismatch, since the lines below index into the tree and rely on its shape.
  ASSERT_EQ(tree, expected);
  const List& a = tree.asMap().at("a").asList();
  const List& inner = a[0].asList();
  // The three lists are [1,[2,3,[]]], [2,3,[]] and [4,5,6]. Growth by push_back could leave a
  // capacity of 4 for three elements, which this check would notice.
  for (const List* list : {&inner, &inner[1].asList(), &a[2].asMap().at("b").asList()}) {
    EXPECT_EQ(list->capacity(), list->size());
  }
}

// The whole text is checked before its values are applied onto each other: a syntax error or a
// refused number after a conversion error is what gets reported.
TEST(ReadJson, ReportsParseErrorsBeforeConversionErrors) {
  // In the second case the map applied onto 1 would already fail to convert, yet the stray x at
  // offset 20 wins. The first case has no syntax error, so its conversion error does come out.
  const struct {
    const char* text;
    std::string error;
  } cases[] = {
      {R"({"a":1,"a":{"y":[1,{"z":2}]},"b":[3]})",
       "Trying to convert varaint to map on non-empty variant"},
      {R"({"a":1,"a":{"y":2}} x)", "Failed to parse JSON string, 2 (offset=20)"},
      {R"({"a":1,"a":[2],"b":[1e400]})", "Failed to parse JSON string, 13 (offset=20)"},
      {R"({"a":{},"a":[{"b":)", "Failed to parse JSON string, 3 (offset=18)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(readError(c.text), c.error);
  }
}

// `depth` containers, each but the innermost holding the next one.
std::string nested(std::size_t depth, const std::string& open, const std::string& close,
                   const std::string& innermost) {
  // The innermost text counts as one level, hence the loops from 1: depth 3 with brackets and "[]"
  // gives "[[[]]]".
  std::string text;
  for (std::size_t i = 1; i < depth; ++i) text += open;
  text += innermost;
  for (std::size_t i = 1; i < depth; ++i) text += close;
  return text;
}

// The offset lies just behind the bracket that goes too deep. With 512 levels allowed, the 513th
// "[" stands at index 512 and is reported as 513. Each {"k": takes five characters, so the 513th
// brace stands at 2560 and gives 2561. The texts with a million levels must be refused at the same
// place, before their depth can use up the stack.
TEST(ReadJson, RefusesNestingPastTheDepthLimit) {
  const std::size_t limit = PropertyTree::kMaxDepth;
  const PropertyTree atLimit = readJsonFromBuffer(nested(limit, "[", "]", "[]"));
  EXPECT_EQ(readJsonFromBuffer(writeJsonToBuffer(atLimit, false)), atLimit);
  EXPECT_NO_THROW(readJsonFromBuffer(nested(limit, R"({"k":)", "}", "{}")));

  const std::string error = "Failed to parse JSON string, nesting deeper than 512 levels";
  EXPECT_EQ(readError(nested(limit + 1, "[", "]", "[]")), error + " (offset=513)");
  EXPECT_EQ(readError(std::string(1'000'000, '[')), error + " (offset=513)");
  EXPECT_EQ(readError(nested(1'000'000, R"({"k":)", "}", "{}")), error + " (offset=2561)");
}

// Control characters without a short escape get uppercase hex digits, while 0x7f and UTF-8 bytes
// are copied as they are. Whole reals keep a ".0", so that they read back as reals and not as
// integers. Keys sort by unsigned byte, which puts "B" before "a" and the two-byte é last.
TEST(WriteJson, WritesCompactJson) {
  const struct {
    const char* name;
    PropertyTree tree;
    std::string text;
  } cases[] = {
      {"escapes", List{"q\"\\\b\f\n\r\t\x01\x1f\x7f\xc3\xa9"},
       "[\"q\\\"\\\\\\b\\f\\n\\r\\t\\u0001\\u001F\x7f\xc3\xa9\"]"},
      {"NUL bytes in keys and strings", Map{{"a\0b"s, "x\0y"s}, {"a\0c"s, 2}},
       R"({"a\u0000b":"x\u0000y","a\u0000c":2})"},
      {"scalars", List{1, -2, true, false, PropertyTree(), PropertyTreeScalar()},
       "[1,-2,true,false,null,null]"},
      {"integer limits",
       List{std::numeric_limits<long long>::max(), std::numeric_limits<long long>::min()},
       "[9223372036854775807,-9223372036854775808]"},
      {"reals", List{1.0, 1.5, 0.1, -0.0, 1234567.0, 1e300, 5e-324, 2.2250738585072014e-308},
       "[1.0,1.5,0.1,-0.0,1234567.0,1e300,5e-324,2.2250738585072014e-308]"},
      {"keys in byte order", Map{{"b", Map{}}, {"a", List{}}, {"\xc3\xa9", 1}, {"B", 0}},
       "{\"B\":0,\"a\":[],\"b\":{},\"\xc3\xa9\":1}"},
      {"scalar root", 5, "5"},
      {"string root", "x", "\"x\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(writeJsonToBuffer(c.tree, false), c.text);
  }
}

// What rapidjson's own writer makes of the tree, driven event by event.
void writeWithRapidjson(const PropertyTree& tree, rapidjson::Writer<rapidjson::StringBuffer>& w) {
  if (tree.isList()) {
    w.StartArray();
    for (const PropertyTree& element : tree.asList()) writeWithRapidjson(element, w);
    w.EndArray();
  } else if (tree.isMap()) {
    w.StartObject();
    for (const auto& [key, value] : tree.asMap()) {
      // The length is passed along because a key may hold NUL bytes, at which a C string would
      // end.
      w.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
      writeWithRapidjson(value, w);
    }
    w.EndObject();
  } else if (tree.isNullValue()) {
    // Nulls are handled before the scalar branches, whose last one takes what is left as a string.
    w.Null();
  } else if (const PropertyTreeScalar& scalar = tree.asScalar(); scalar.isBool()) {
    w.Bool(scalar.toBool());
  } else if (scalar.isInt()) {
    w.Int64(scalar.toInt());
  } else if (scalar.isDouble()) {
    w.Double(scalar.toDouble());
  } else {
    w.String(scalar.toString().data(), static_cast<rapidjson::SizeType>(scalar.toString().size()));
  }
}

// Both sides walk the map in the order asMap gives, so the comparison covers key order as well as
// escapes and number text. Each setting of anyBytes gets 1000 trees.
TEST(WriteJson, CompactTextIsWhatRapidjsonWrites) {
  std::mt19937_64 rng(17);
  for (const bool anyBytes : {false, true}) {
    RandomTreeShape shape;
    shape.anyBytes = anyBytes;
    for (int round = 0; round < 1000; ++round) {
      const PropertyTree tree = randomTree(rng, shape);
      rapidjson::StringBuffer expected;
      rapidjson::Writer<rapidjson::StringBuffer> writer(expected);
      writeWithRapidjson(tree, writer);
      ASSERT_EQ(writeJsonToBuffer(tree, false),
                std::string(expected.GetString(), expected.GetSize()));
    }
  }
}

// Strings are scanned for bytes to escape several bytes at a time: a byte to escape is found at
// every place of a longer string, next to bytes of every range that must stay as they are.
TEST(WriteJson, EscapesBytesWhereverTheyStand) {
  const struct {
    char byte;
    const char* compact;
    const char* readable;
  } escapes[] = {{'\0', "\\u0000", "\\u0000"}, {'\x01', "\\u0001", "\\u0001"},
                 {'\n', "\\n", "\\u000a"},     {'\x1f', "\\u001F", "\\u001f"},
                 {'"', "\\\"", "\\\""},        {'\\', "\\\\", "\\\\"}};
  // Mostly near misses: '!' and '#' surround the quote, '[' and ']' surround the backslash, the
  // space follows 0x1f, and 0xdc is the backslash with its top bit set. A scan that is off by one
  // or drops the top bit would escape one of them.
  const char kept[] = {' ', '!', '#', '[', ']', '\x7f', '\x80', '\xdc', '\xff'};
  // No multiple of 4, 8 or 16, so a scan in blocks of such a size meets the byte both inside a
  // full block and in the remainder.
  constexpr std::size_t kLength = 19;
  for (const auto& escape : escapes) {
    for (const char filler : kept) {
      for (std::size_t at = 0; at < kLength; ++at) {
        std::string text(kLength, filler);
        text[at] = escape.byte;
        const std::string before(at, filler), after(kLength - at - 1, filler);
        const PropertyTree tree = List{text};
        SCOPED_TRACE(testing::Message()
                     << "byte " << int(escape.byte) << " at " << at << " among " << int(filler));
        EXPECT_EQ(writeJsonToBuffer(tree, false), "[\"" + before + escape.compact + after + "\"]");
        EXPECT_EQ(writeJsonToBuffer(tree, true),
                  "[\"" + before + escape.readable + after + "\"]\n");
      }
    }
  }
}

// The readable form ends in a newline and accepts a null root, which the compact form refuses.
TEST(WriteJson, ReadableFormIsThePrintedTree) {
  const PropertyTree tree = Map{{"a", Map{{"b", 1}}}, {"c", List{1.5, "\""}}};
  std::ostringstream printed;
  PropertyTree::printReadableJson(printed, tree);
  EXPECT_EQ(writeJsonToBuffer(tree, true), printed.str());
  EXPECT_EQ(writeJsonToBuffer(PropertyTree(), true), "null\n");
}

// Both forms must refuse a NaN or infinite real even deep inside the tree, as JSON has no notation
// for them.
TEST(WriteJson, RefusesWhatJsonCannotHold) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::string nonFinite = "Failed to write JSON, PropertyTree holds a NaN or infinite real.";
  EXPECT_EQ(writeError(PropertyTree(), false), "Failed to write JSON, PropertyTree is NULL.");
  for (const double value : {nan, inf, -inf}) {
    const PropertyTree tree = Map{{"a", 1}, {"b", List{2, Map{{"c", value}}}}};
    for (const bool readable : {false, true}) {
      EXPECT_EQ(writeError(tree, readable), nonFinite) << value << readable;
    }
  }
  PropertyTree deep;
  // The loop includes kMaxDepth itself and so wraps the null in kMaxDepth + 1 lists, one more than
  // allowed. Moving avoids copying the growing tree at each step.
  for (std::size_t i = 0; i <= PropertyTree::kMaxDepth; ++i) {
    PropertyTree outer;
    outer.append(std::move(deep));
    deep = std::move(outer);
  }
  EXPECT_EQ(writeError(deep, false), PropertyTree::kDepthError);
  EXPECT_EQ(writeError(deep, true), PropertyTree::kDepthError);
}

// The random trees are made with nulls set to false; nulls get a fixed tree of their own, where
// they stand inside a list and a map and not at the root.
TEST(JsonRoundTrip, CompactTextReadsBackEqual) {
  std::mt19937_64 rng(99);
  RandomTreeShape shape;
  shape.anyBytes = true;
  shape.nulls = false;
  for (int round = 0; round < 2000; ++round) {
    const PropertyTree tree = randomTree(rng, shape);
    const std::string text = writeJsonToBuffer(tree, false);
    ASSERT_EQ(readJsonFromBuffer(text), tree) << text;
  }
  const PropertyTree nulls = List{PropertyTree(), Map{{"n", PropertyTree()}}};
  EXPECT_EQ(readJsonFromBuffer(writeJsonToBuffer(nulls, false)), nulls);
}

TEST(JsonRoundTrip, EveryFiniteRealReadsBackBitForBit) {
  std::mt19937_64 rng(3);
  PropertyTree::List reals;
  while (reals.size() < 200000) {
    // Random bit patterns spread over the whole exponent range, subnormals included, where a
    // uniform distribution would hardly reach small values. NaN and infinity are dropped because
    // the writer refuses them.
    const double d = std::bit_cast<double>(rng());
    if (std::isfinite(d)) reals.push_back(d);
  }
  const PropertyTree tree = reals;
  const PropertyTree read = readJsonFromBuffer(writeJsonToBuffer(tree, false));
  for (std::size_t i = 0; i < reals.size(); ++i) {
    // Comparing bits also tells -0.0 from 0.0.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(read.asList()[i].asScalar().toDouble()),
              std::bit_cast<std::uint64_t>(reals[i].asScalar().toDouble()));
  }
}

}  // namespace
}  // namespace Orvane
