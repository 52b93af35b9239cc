#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <locale>
#include <optional>
#include <sstream>
#include <string>

#include "Keel/PropertyTree/PropertyTreeJson.h"
#include "tests/support/ScratchFolder.h"

namespace Orvane {
namespace {

using Orvane::Test::ScratchFolder;

// Comma as decimal point and dots between digit groups, as German number formatting has it.
class CommaNumpunct : public std::numpunct<char> {
 protected:
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

// Puts the process under comma-decimal number formatting: the C++ global locale always (a custom
// facet), and the C locale when a German locale exists or can be generated into a private folder
// (GUI toolkits switch the C locale to the user's at start-up).
class CommaDecimalLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    std::locale::global(std::locale(std::locale::classic(), new CommaNumpunct));
    cLocale_ = setCommaCLocale();
  }

  void TearDown() override {
    std::setlocale(LC_ALL, "C");
    std::locale::global(std::locale::classic());
    unsetenv("LOCPATH");
    localeFolder_.reset();
  }

  bool setCommaCLocale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8"}) {
      if (std::setlocale(LC_NUMERIC, name)) return true;
    }
    return generateGermanLocale() && std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  }

  bool generateGermanLocale() {
    const auto& folder = localeFolder_.emplace("propertytree-locale").path();
    const std::string command =
        "localedef -i de_DE -f UTF-8 " + folder.string() + "/de_DE.UTF-8 >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return false;
    setenv("LOCPATH", folder.c_str(), 1);
    return true;
  }

  bool cLocale_ = false;
  std::optional<ScratchFolder> localeFolder_;
};

const PropertyTree& sample() {
  static const PropertyTree tree =
      PropertyTree::Map{{"i", 1234567}, {"l", PropertyTree::List{0.25, 1e21}}, {"r", 1.5}};
  return tree;
}

TEST_F(CommaDecimalLocale, WritesAndReadsNumbersTheSameWay) {
  std::ostringstream probe;
  probe << 1234567 << ' ' << 1.5;
  ASSERT_EQ(probe.str(), "1.234.567 1,5") << "the locale of this test did not take effect";
  if (cLocale_) {
    ASSERT_EQ(std::to_string(1.5), "1,500000");
  } else {
    std::cout << "No comma-decimal C locale here; checked the C++ locale only.\n";
  }

  EXPECT_EQ(writeJsonToBuffer(sample(), false), R"({"i":1234567,"l":[0.25,1e21],"r":1.5})");
  EXPECT_EQ(writeJsonToBuffer(sample(), true),
            "{\"i\": 1234567, \"l\": [0.25, 1e+21], \"r\": 1.5}\n");
  EXPECT_EQ(readJsonFromBuffer(R"({"i":1234567,"l":[0.25,1e21],"r":1.5})"), sample());

  std::ostringstream debug;
  debug << sample();
  EXPECT_EQ(debug.str(),
            "{i: 1234567, l: [0.250000f, 1000000000000000000000.000000f], r: 1.500000f}\n");

  std::ostringstream readable;
  readable << std::setprecision(3) << std::scientific;
  PropertyTree::printReadableJson(readable, sample());
  EXPECT_EQ(readable.str(), "{\"i\": 1234567, \"l\": [2.500e-01, 1.000e+21], \"r\": 1.500e+00}\n");
}

}  // namespace
}  // namespace Orvane
