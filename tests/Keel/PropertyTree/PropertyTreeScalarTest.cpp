#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <iomanip>
#include <limits>
#include <random>
#include <sstream>
#include <string>

#include "Keel/PropertyTree/PropertyTreeScalar.h"

namespace Orvane {
namespace {

// One scalar with the answer expected from each conversion. A null dump means that the text is not
// checked, as for 1e300.
struct ConversionCase {
  const char* name;
  PropertyTreeScalar scalar;
  bool asBool;
  long long asInt;
  double asDouble;
  const char* dump;
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
const long long kMax = std::numeric_limits<long long>::max();
const long long kMin = std::numeric_limits<long long>::min();

// Reals outside the integer range saturate instead of overflowing: 1e300 gives kMax. The doubles
// next below 2^63 are 1024 apart, so 9223372036854774784 is the largest that still converts
// exactly. Strings are not parsed: "12" gives false, 0 and 0.0.
TEST(PropertyTreeScalar, ConvertsEveryAlternative) {
  const ConversionCase cases[] = {
      {"null", PropertyTreeScalar(), false, 0, 0.0, "null"},
      {"true", true, true, 1, 1.0, "true"},
      {"false", false, false, 0, 0.0, "false"},
      {"zero", 0, false, 0, 0.0, "0"},
      {"negative integer", -7, true, -7, -7.0, "-7"},
      {"largest integer", kMax, true, kMax, 9223372036854775807.0, "9223372036854775807"},
      {"real", 1.5, true, 1, 1.5, "1.500000f"},
      {"negative real truncates toward zero", -2.7, true, -2, -2.7, "-2.700000f"},
      {"negative zero", -0.0, false, 0, -0.0, "-0.000000f"},
      {"NaN is true and converts to 0", kNaN, true, 0, kNaN, "nanf"},
      {"huge real saturates", 1e300, true, kMax, 1e300, nullptr},
      {"2^63 saturates", 9223372036854775808.0, true, kMax, 9223372036854775808.0, nullptr},
      {"just below 2^63", 9223372036854774784.0, true, 9223372036854774784LL, 9223372036854774784.0,
       "9223372036854774784.000000f"},
      {"-2^63 is exact", -9223372036854775808.0, true, kMin, -9223372036854775808.0, nullptr},
      {"below -2^63 saturates", -1e19, true, kMin, -1e19, nullptr},
      {"infinity saturates", kInf, true, kMax, kInf, "inff"},
      {"minus infinity saturates", -kInf, true, kMin, -kInf, "-inff"},
      {"string", "12", false, 0, 0.0, "'12'"},
      {"empty string", "", false, 0, 0.0, "''"},
  };
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.scalar.toBool(), c.asBool);
    EXPECT_EQ(c.scalar.toInt(), c.asInt);
    // NaN is unequal even to itself, so it needs a test of its own.
    if (std::isnan(c.asDouble)) {
      EXPECT_TRUE(std::isnan(c.scalar.toDouble()));
    } else {
      EXPECT_EQ(c.scalar.toDouble(), c.asDouble);
      EXPECT_EQ(std::signbit(c.scalar.toDouble()), std::signbit(c.asDouble));
    }
    if (c.dump) {
      EXPECT_EQ(c.scalar.dump(), c.dump);
    }
  }
}

TEST(PropertyTreeScalar, StringAccessOnOtherAlternativesGivesLastingEmptyString) {
  const std::string* empty = nullptr;
  {
    const PropertyTreeScalar integer(42);
    // The reference is kept beyond the scalar's life on purpose: the empty string must not live
    // inside the scalar. The check against 1.5 below shows that different scalars share one string
    // object.
    empty = &integer.toString();
    EXPECT_EQ(integer.toCString(), nullptr);
  }
  EXPECT_EQ(*empty, "");
  EXPECT_EQ(empty, &PropertyTreeScalar(1.5).toString());

  const PropertyTreeScalar text(std::string("a\0b", 3));
  EXPECT_EQ(text.toString(), std::string("a\0b", 3));
  EXPECT_EQ(text.toCString(), text.toString().c_str());
}

// The limit is exact: 2^63 - 1 remains an integer, while 2^64 - 1 becomes a real, rounded to 2^64
// because a double holds only 53 significant bits.
TEST(PropertyTreeScalar, UnsignedValuesBeyondSignedRangeBecomeReals) {
  const PropertyTreeScalar fits(static_cast<unsigned long long>(kMax));
  ASSERT_TRUE(fits.isInt());
  EXPECT_EQ(fits.toInt(), kMax);

  const PropertyTreeScalar beyond(std::numeric_limits<unsigned long long>::max());
  ASSERT_TRUE(beyond.isDouble());
  EXPECT_EQ(beyond.toDouble(), 18446744073709551615.0);
}

// No conversion takes place between alternatives, so 1 differs from 1.0 and from true. Within
// reals the usual floating-point rules hold: 0.0 equals -0.0, and NaN equals nothing.
TEST(PropertyTreeScalar, EqualityNeedsSameAlternativeAndValue) {
  EXPECT_EQ(PropertyTreeScalar(0.0), PropertyTreeScalar(-0.0));
  EXPECT_NE(PropertyTreeScalar(kNaN), PropertyTreeScalar(kNaN));
  EXPECT_NE(PropertyTreeScalar(1), PropertyTreeScalar(1.0));
  EXPECT_NE(PropertyTreeScalar(true), PropertyTreeScalar(1));
  EXPECT_NE(PropertyTreeScalar(), PropertyTreeScalar(""));
  EXPECT_EQ(PropertyTreeScalar("x"), PropertyTreeScalar(std::string("x")));
}

std::string printed(const PropertyTreeScalar& scalar, bool quote, bool escape,
                    void (*format)(std::ostream&) = nullptr) {
  std::ostringstream os;
  // The format function must run before print, which reads the stream's settings; without one the
  // stream keeps its defaults, among them six significant digits.
  if (format) format(os);
  scalar.print(os, quote, escape);
  return os.str();
}

TEST(PropertyTreeScalar, PrintsRealsWithTheStreamsFormatting) {
  EXPECT_EQ(printed(1.5, false, false), "1.5");
  EXPECT_EQ(printed(0.1, false, false), "0.1");
  EXPECT_EQ(printed(2.0, false, false), "2");
  EXPECT_EQ(printed(1234567.0, false, false), "1.23457e+06");
  EXPECT_EQ(printed(1e-7, false, false), "1e-07");
  EXPECT_EQ(printed(kNaN, false, false), "nan");
  EXPECT_EQ(printed(-kInf, false, false), "-inf");
  EXPECT_EQ(printed(1234567.0, false, false, [](std::ostream& os) { os.precision(10); }),
            "1234567");
  EXPECT_EQ(printed(1.25, false, false, [](std::ostream& os) { os << std::fixed; }), "1.250000");
  EXPECT_EQ(printed(1.25, false, false, [](std::ostream& os) { os << std::scientific; }),
            "1.250000e+00");
  EXPECT_EQ(printed(1.5, false, false, [](std::ostream& os) { os << std::showpos; }), "+1.5");
  EXPECT_EQ(printed(1e10, false, false, [](std::ostream& os) { os << std::uppercase; }), "1E+10");
  // 1e300 has 301 digits before the point, then come the point and 60 decimals, 362 characters in
  // all, so a small fixed buffer would not hold it.
  EXPECT_EQ(printed(1e300, false, false,
                    [](std::ostream& os) { os << std::fixed << std::setprecision(60); })
                .size(),
            301u + 1 + 60);
}

// Reals are printed through a quick path where one scaling by a power of ten settles the rounding;
// the exact formatting must come out whatever the value, also for values close to a half, carries
// into a new digit, powers of ten and subnormals.
TEST(PropertyTreeScalar, PrintsRealsAsTheExactFormatterDoes) {
  std::mt19937_64 rng(11);
  std::uniform_int_distribution<int> precision(0, 14), exponent(-30, 30);
  // ASSERT_EQ returns only from this lambda, so after a mismatch the loops below go on with the
  // next value.
  const auto check = [](double value, int digits) {
    std::array<char, 400> buffer;
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                   std::chars_format::general, digits)
                         .ptr;
    std::ostringstream os;
    os.precision(digits);
    PropertyTreeScalar(value).print(os, false, false);
    ASSERT_EQ(os.str(), std::string(buffer.data(), end))
        << std::setprecision(17) << value << " with " << digits << " digits";
  };
  // 999999.5 with six digits is an exact tie that carries into a new digit and gives 1e+06; 2.5
  // with one digit is a tie that goes to the even 2.
  for (const double value :
       {0.0, -0.0, 0.5, 2.5, 999999.5, 9999995.0, 0.0009999995, 99999.95, 1e5, 1e-5, 1e22, 1e23,
        5e-324, 2.2250738585072014e-308, 1.7976931348623157e308}) {
    for (int digits = 0; digits <= 14; ++digits) check(value, digits);
  }
  for (int round = 0; round < 100000; ++round) {
    const double any = std::bit_cast<double>(rng());
    if (std::isfinite(any)) check(any, precision(rng));
    // Few digits, often ending in a 5 right behind the last printed digit.
    const std::string decimal =
        std::to_string(rng() % 10'000'000) + "5e" + std::to_string(exponent(rng));
    // For instance 123456 and exponent -3 make "1234565e-3", that is 1234.565, where with six
    // digits the final 5 decides the rounding. The nearest double lies slightly off that half, and
    // the side it lies on must settle the last digit.
    check(std::stod(decimal), 6);
    check(-std::stod(decimal), precision(rng));
  }
}

TEST(PropertyTreeScalar, PrintsOtherAlternatives) {
  EXPECT_EQ(printed(PropertyTreeScalar(), true, true), "null");
  EXPECT_EQ(printed(true, true, true), "true");
  EXPECT_EQ(printed(-12, true, true), "-12");
  EXPECT_EQ(printed(kMin, true, true), "-9223372036854775808");
  // Integers ignore the stream's base and sign flags, whereas reals follow showpos.
  EXPECT_EQ(printed(-12, true, true, [](std::ostream& os) { os << std::hex << std::showpos; }),
            "-12");
}

TEST(PropertyTreeScalar, PrintsStringsQuotedAndEscapedOnRequest) {
  const std::string text = std::string("\t\\\"\x1b\x7f\xc3\xa9", 7) + std::string(1, '\0');
  EXPECT_EQ(printed(text, false, false), text);
  EXPECT_EQ(printed(text, true, false), "\"" + text + "\"");
  EXPECT_EQ(printed(text, false, true), std::string("\\u0009\\\\\\\"\\u001b\x7f\xc3\xa9\\u0000"));
  EXPECT_EQ(printed("plain", true, true), "\"plain\"");
}

}  // namespace
}  // namespace Orvane
