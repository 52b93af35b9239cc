/*
 * Checks the parsing of version text into 32-bit components and the way back, with separators of
 * one or more characters, and the padding of short versions.
 */
#include <gtest/gtest.h>

#include "platform/base/Version.h"

namespace Orvane::Core::Util {
namespace {

TEST(Version, ParsesAndWritesBack) {
  const struct {
    std::string text;
    std::string separator;
    std::vector<std::uint32_t> components;
  } cases[] = {
      {"2.0.0", ".", {2, 0, 0}}, {"1.2.3.4567", ".", {1, 2, 3, 4567}},
      {"12", ".", {12}},         {"10-4", "-", {10, 4}},
      {"1::2", "::", {1, 2}},    {"4294967295.0", ".", {4294967295u, 0}},
  };
  for (const auto& c : cases) {
    const auto version = VersionFromString(c.text, c.separator);
    EXPECT_EQ(version.components(), c.components) << c.text;
    // A minimum of 0 asks for no padding, so the text comes back unchanged.
    EXPECT_EQ(VersionToString(version, 0, c.separator), c.text);
  }
}

TEST(Version, RefusesMalformedText) {
  // Signs, spaces, empty components and suffixes are refused, and so is 4294967296, one more than
  // a 32-bit component can hold.
  for (const std::string text :
       {"", ".", "1.", ".1", "1..2", "1.a", "1.-2", " 1.2", "1.2 ", "4294967296", "1.2.3-beta"}) {
    EXPECT_THROW(VersionFromString(text, "."), std::invalid_argument) << text;
  }
  EXPECT_THROW(VersionFromString("1.2", ""), std::invalid_argument);
}

TEST(Version, PadsToTheMinimumComponentCount) {
  const Version version({6, 1});
  EXPECT_EQ(VersionToString(version, 0, "."), "6.1");
  EXPECT_EQ(VersionToString(version, 1, "."), "6.1");
  // Missing components are written as zeros, two of them here; an empty version with a minimum of
  // 1 likewise becomes "0".
  EXPECT_EQ(VersionToString(version, 4, "."), "6.1.0.0");
  EXPECT_EQ(VersionToString(Version(), 0, "."), "");
  EXPECT_EQ(VersionToString(Version(), 1, "."), "0");
}

}  // namespace
}  // namespace Orvane::Core::Util
