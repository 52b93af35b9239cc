#include "Keel/PropertyTree/GeneralReal.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace Orvane {
namespace {

constexpr int kMostDigits = 12;
// Powers of ten up to 10^22 are exact doubles: multiplying or dividing by one rounds only once.
constexpr int kLargestExactPower = 22;
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// |value| scaled by 10^power with a single rounding, or -1 when the power is out of reach.
double scaled(double magnitude, int power) {
  if (power > kLargestExactPower || power < -kLargestExactPower) return -1;
  return power >= 0 ? magnitude * kPowersOfTen[power] : magnitude / kPowersOfTen[-power];
}

// floor(log10(magnitude)) or one less, for a normal magnitude: the binary exponent times log10(2)
// (78913 / 2^18), without a logarithm.
int decimalExponentEstimate(double magnitude) {
  const int binaryExponent =
      static_cast<int>((std::bit_cast<std::uint64_t>(magnitude) >> 52) & 0x7ff) - 1023;
  return (binaryExponent * 78913) >> 18;
}

// Writes the exponent as printf does: a sign and at least two digits.
char* writeExponent(char* out, int exponent) {
  *out++ = 'e';
  *out++ = exponent < 0 ? '-' : '+';
  const int magnitude = exponent < 0 ? -exponent : exponent;
  if (magnitude >= 100) *out++ = static_cast<char>('0' + magnitude / 100);
  *out++ = static_cast<char>('0' + magnitude / 10 % 10);
  *out++ = static_cast<char>('0' + magnitude % 10);
  return out;
}

char* copy(char* out, const char* from, int count) {
  for (int i = 0; i < count; ++i) *out++ = from[i];
  return out;
}

char* repeat(char* out, char c, int count) {
  for (int i = 0; i < count; ++i) *out++ = c;
  return out;
}

}  // namespace

bool appendGeneralReal(TextSink& out, double value, int precision) {
  if (precision < 0 || precision > kMostDigits) return false;
  const int wanted = precision == 0 ? 1 : precision;
  const double magnitude = std::fabs(value);
  char* w = out.room(40);
  if (std::signbit(value)) *w++ = '-';
  if (magnitude == 0.0) {
    *w++ = '0';
    out.commit(w);
    return true;
  }
  if (std::fpclassify(value) != FP_NORMAL) return false;

  // Scale into [10^(wanted-1), 10^wanted); the estimated exponent may be one off either way.
  int exponent = decimalExponentEstimate(magnitude);
  double digitsValue = scaled(magnitude, wanted - 1 - exponent);
  if (digitsValue >= kPowersOfTen[wanted]) {
    digitsValue = scaled(magnitude, wanted - 1 - ++exponent);
  } else if (digitsValue >= 0 && digitsValue < kPowersOfTen[wanted - 1]) {
    digitsValue = scaled(magnitude, wanted - 1 - --exponent);
  }
  if (digitsValue < kPowersOfTen[wanted - 1] || digitsValue >= kPowersOfTen[wanted]) return false;

  // The scaling's error is below half a unit in the last place of a value under 10^12 (2^-13),
  // well inside this margin: only a fraction this close to a half could round the other way
  // exactly.
  const double whole = std::floor(digitsValue);
  const double fraction = digitsValue - whole;
  if (std::fabs(fraction - 0.5) < 1e-3) return false;
  auto rounded = static_cast<std::uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
  if (rounded == static_cast<std::uint64_t>(kPowersOfTen[wanted])) {
    rounded /= 10;
    ++exponent;
  }

  char digits[kMostDigits];
  for (int i = wanted - 1; i >= 0; --i, rounded /= 10)
    digits[i] = static_cast<char>('0' + rounded % 10);
  int count = wanted;
  while (count > 1 && digits[count - 1] == '0') --count;

  if (exponent < -4 || exponent >= wanted) {
    *w++ = digits[0];
    if (count > 1) {
      *w++ = '.';
      w = copy(w, digits + 1, count - 1);
    }
    w = writeExponent(w, exponent);
  } else if (exponent < 0) {
    *w++ = '0';
    *w++ = '.';
    w = repeat(w, '0', -exponent - 1);
    w = copy(w, digits, count);
  } else if (count <= exponent + 1) {
    w = copy(w, digits, count);
    w = repeat(w, '0', exponent + 1 - count);
  } else {
    w = copy(w, digits, exponent + 1);
    *w++ = '.';
    w = copy(w, digits + exponent + 1, count - exponent - 1);
  }
  out.commit(w);
  return true;
}

}  // namespace Orvane
