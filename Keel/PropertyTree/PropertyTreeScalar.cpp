#include "Keel/PropertyTree/PropertyTreeScalar.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "Keel/PropertyTree/GeneralReal.h"
#include "Keel/PropertyTree/TreeText.h"

namespace Orvane {
namespace {

// Streams may carry a comma-decimal or digit-grouping locale (GUI toolkits set the process locale
// from the environment), which would turn numbers into text no JSON reader accepts; so numbers
// are formatted with std::to_chars, never through the stream's locale.
void appendInteger(std::string& out, long long value) {
  std::array<char, 24> buffer;
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  out.append(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
}

// Formats `value` as the float field and precision ask, without a locale. Flags that to_chars
// cannot honour (hexfloat, showpoint, showpos, uppercase) take the slower path through a private
// stream in the classic locale.
void appendReal(std::string& out, double value, const RealFormat& real) {
  if (real.nonFiniteError && !std::isfinite(value)) throw std::runtime_error(real.nonFiniteError);
  const std::ios_base::fmtflags flags = real.flags;
  const std::ios_base::fmtflags field = flags & std::ios_base::floatfield;
  const bool plain =
      (flags & (std::ios_base::showpoint | std::ios_base::showpos | std::ios_base::uppercase)) ==
          0 &&
      field != (std::ios_base::fixed | std::ios_base::scientific);
  if (!plain) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text.flags(flags);
    text.precision(real.precision);
    text << value;
    out += text.str();
    return;
  }
  const int precision = static_cast<int>(real.precision);
  if (field == std::ios_base::fmtflags() && appendGeneralReal(out, value, precision)) return;
  const std::chars_format format = field == std::ios_base::fixed ? std::chars_format::fixed
                                   : field == std::ios_base::scientific
                                       ? std::chars_format::scientific
                                       : std::chars_format::general;
  const auto write = [&](char* first, char* last) {
    const char* end = std::to_chars(first, last, value, format, precision).ptr;
    out.append(first, static_cast<std::size_t>(end - first));
  };
  // Fixed notation of the largest double needs 309 integer digits, then the decimals.
  const std::size_t needed = 320 + static_cast<std::size_t>(std::max(precision, 0));
  std::array<char, 384> buffer;
  if (needed <= buffer.size()) {
    write(buffer.data(), buffer.data() + buffer.size());
  } else {
    std::string large(needed, '\0');
    write(large.data(), large.data() + large.size());
  }
}

constexpr char kHexDigits[] = "0123456789abcdef";

}  // namespace

PropertyTreeScalar::PropertyTreeScalar(std::string value) : kind_(Kind::String) {
  payload_.string = new std::string(std::move(value));
}

PropertyTreeScalar::PropertyTreeScalar(const PropertyTreeScalar& other)
    : payload_(other.payload_), kind_(other.kind_) {
  if (kind_ == Kind::String) payload_.string = new std::string(*other.payload_.string);
}

PropertyTreeScalar& PropertyTreeScalar::operator=(const PropertyTreeScalar& other) {
  if (this != &other) *this = PropertyTreeScalar(other);
  return *this;
}

PropertyTreeScalar& PropertyTreeScalar::operator=(PropertyTreeScalar&& other) noexcept {
  if (this != &other) {
    if (kind_ == Kind::String) delete payload_.string;
    payload_ = other.payload_;
    kind_ = std::exchange(other.kind_, Kind::Null);
  }
  return *this;
}

PropertyTreeScalar::Value PropertyTreeScalar::value() const {
  switch (kind_) {
    case Kind::Bool:
      return payload_.boolean;
    case Kind::Int:
      return payload_.integer;
    case Kind::Double:
      return payload_.real;
    case Kind::String:
      return *payload_.string;
    default:
      return std::monostate();
  }
}

bool PropertyTreeScalar::toBool() const {
  switch (kind_) {
    case Kind::Bool:
      return payload_.boolean;
    case Kind::Int:
      return payload_.integer != 0;
    case Kind::Double:
      return payload_.real != 0.0;
    default:
      return false;
  }
}

long long PropertyTreeScalar::toInt() const {
  switch (kind_) {
    case Kind::Bool:
      return payload_.boolean ? 1 : 0;
    case Kind::Int:
      return payload_.integer;
    case Kind::Double: {
      // The cast is undefined outside the range of long long: saturate instead.
      constexpr double kLimit = 9223372036854775808.0;  // 2^63
      const double v = payload_.real;
      if (std::isnan(v)) return 0;
      if (v >= kLimit) return std::numeric_limits<long long>::max();
      if (v < -kLimit) return std::numeric_limits<long long>::min();
      return static_cast<long long>(v);
    }
    default:
      return 0;
  }
}

double PropertyTreeScalar::toDouble() const {
  switch (kind_) {
    case Kind::Bool:
      return payload_.boolean ? 1.0 : 0.0;
    case Kind::Int:
      return static_cast<double>(payload_.integer);
    case Kind::Double:
      return payload_.real;
    default:
      return 0.0;
  }
}

const std::string& PropertyTreeScalar::toString() const {
  static const std::string empty;
  return kind_ == Kind::String ? *payload_.string : empty;
}

const char* PropertyTreeScalar::toCString() const {
  return kind_ == Kind::String ? payload_.string->c_str() : nullptr;
}

std::string PropertyTreeScalar::dump() const {
  switch (kind_) {
    case Kind::Bool:
      return payload_.boolean ? "true" : "false";
    case Kind::Int:
      return std::to_string(payload_.integer);
    case Kind::Double: {
      // Six decimals as printf's %f, but without the process locale.
      std::array<char, 330> buffer;
      const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), payload_.real,
                                        std::chars_format::fixed, 6);
      return std::string(buffer.data(), result.ptr) + "f";
    }
    case Kind::String:
      return "'" + *payload_.string + "'";
    default:
      return "null";
  }
}

void PropertyTreeScalar::print(std::ostream& os, bool quote, bool escape) const {
  std::string text;
  appendScalarText(text, *this, quote, escape, {os.flags(), os.precision()});
  os.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void appendScalarText(std::string& out, const PropertyTreeScalar& scalar, bool quote, bool escape,
                      const RealFormat& format) {
  if (scalar.isBool()) {
    out += scalar.toBool() ? "true" : "false";
  } else if (scalar.isInt()) {
    appendInteger(out, scalar.toInt());
  } else if (scalar.isDouble()) {
    appendReal(out, scalar.toDouble(), format);
  } else if (scalar.isString()) {
    appendPropertyTreeString(out, scalar.toString(), quote, escape);
  } else {
    out += "null";
  }
}

bool operator==(const PropertyTreeScalar& a, const PropertyTreeScalar& b) {
  using Kind = PropertyTreeScalar::Kind;
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case Kind::Bool:
      return a.payload_.boolean == b.payload_.boolean;
    case Kind::Int:
      return a.payload_.integer == b.payload_.integer;
    case Kind::Double:
      return a.payload_.real == b.payload_.real;
    case Kind::String:
      return *a.payload_.string == *b.payload_.string;
    default:
      return true;
  }
}

void printPropertyTreeString(std::ostream& os, std::string_view text, bool quote, bool escape) {
  std::string printed;
  appendPropertyTreeString(printed, text, quote, escape);
  os.write(printed.data(), static_cast<std::streamsize>(printed.size()));
}

void appendPropertyTreeString(std::string& out, std::string_view text, bool quote, bool escape) {
  if (quote) out += '"';
  if (!escape) {
    out += text;
  } else {
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto byte = static_cast<unsigned char>(text[i]);
      if (byte >= 0x20 && byte != '\\' && byte != '"') continue;
      out.append(text.data() + runStart, i - runStart);
      runStart = i + 1;
      if (byte < 0x20) {
        const char escaped[] = {'\\', 'u', '0', '0', kHexDigits[byte >> 4], kHexDigits[byte & 0xf]};
        out.append(escaped, sizeof escaped);
      } else {
        const char escaped[] = {'\\', static_cast<char>(byte)};
        out.append(escaped, sizeof escaped);
      }
    }
    out.append(text.data() + runStart, text.size() - runStart);
  }
  if (quote) out += '"';
}

}  // namespace Orvane
