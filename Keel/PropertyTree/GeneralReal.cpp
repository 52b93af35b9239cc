#include "Keel/PropertyTree/GeneralReal.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <string_view>

namespace Orvane {
namespace {

// Beyond this many digits the distance between the shortest digits and the exact value (below half
// a unit in the last place of a normal double, about 1.1e-16 relative) could reach a rounding
// decision.
constexpr int kMostDigits = 12;

void appendExponent(std::string& out, int exponent) {
  out += exponent < 0 ? "e-" : "e+";
  const int magnitude = exponent < 0 ? -exponent : exponent;
  if (magnitude < 10) out += '0';
  char digits[8];
  const char* end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
  out.append(digits, static_cast<std::size_t>(end - digits));
}

}  // namespace

bool appendGeneralReal(std::string& out, double value, int precision) {
  // Subnormals carry fewer bits, so their shortest digits may be far from the exact value.
  const bool regular = std::fpclassify(value) == FP_NORMAL || value == 0.0;
  if (precision < 0 || precision > kMostDigits || !regular) return false;
  const int wanted = precision == 0 ? 1 : precision;

  // Shortest digits in scientific form: [-]d[.ddd]e(+|-)xx.
  char text[40];
  const char* end =
      std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
  const std::string_view shortest(text, static_cast<std::size_t>(end - text));
  const bool negative = shortest.front() == '-';
  const std::size_t mark = shortest.find('e');
  char digits[24];
  int count = 0;
  for (std::size_t i = negative ? 1 : 0; i < mark; ++i) {
    if (shortest[i] != '.') digits[count++] = shortest[i];
  }
  int exponent = 0;
  const char* exponentText = shortest.data() + mark + (shortest[mark + 1] == '+' ? 2 : 1);
  std::from_chars(exponentText, shortest.data() + shortest.size(), exponent);

  if (count > wanted) {
    // The dropped digits, read as a fraction of the last kept digit, must be clearly off a half.
    const char first = digits[wanted];
    const char second = count > wanted + 1 ? digits[wanted + 1] : '0';
    if ((first == '4' && second == '9') || (first == '5' && second == '0')) return false;
    count = wanted;
    if (first >= '5') {
      int i = count - 1;
      while (i >= 0 && digits[i] == '9') digits[i--] = '0';
      if (i >= 0) {
        ++digits[i];
      } else {
        digits[0] = '1';
        ++exponent;
      }
    }
  }
  while (count > 1 && digits[count - 1] == '0') --count;

  if (negative) out += '-';
  if (exponent < -4 || exponent >= wanted) {
    out += digits[0];
    if (count > 1) {
      out += '.';
      out.append(digits + 1, static_cast<std::size_t>(count - 1));
    }
    appendExponent(out, exponent);
  } else if (exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out.append(digits, static_cast<std::size_t>(count));
  } else {
    const int whole = exponent + 1;
    if (count <= whole) {
      out.append(digits, static_cast<std::size_t>(count));
      out.append(static_cast<std::size_t>(whole - count), '0');
    } else {
      out.append(digits, static_cast<std::size_t>(whole));
      out += '.';
      out.append(digits + whole, static_cast<std::size_t>(count - whole));
    }
  }
  return true;
}

}  // namespace Orvane
