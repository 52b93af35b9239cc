#include "Keel/PropertyTree/PropertyTreeScalar.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <locale>
#include <sstream>

namespace Orvane {
namespace {

template <typename... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <typename... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

// Streams may carry a comma-decimal or digit-grouping locale (GUI toolkits set the process locale
// from the environment), which would turn numbers into text no JSON reader accepts; so numbers
// are formatted with std::to_chars, never through the stream's locale.
void writeChars(std::ostream& os, const char* first, const char* last) {
  os.write(first, last - first);
}

void writeInteger(std::ostream& os, long long value) {
  std::array<char, 24> buffer;
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  writeChars(os, buffer.data(), result.ptr);
}

// Formats `value` as the stream's float field and precision ask, without its locale. Flags that
// to_chars cannot honour (hexfloat, showpoint, showpos, uppercase) take the slower path through a
// private stream in the classic locale.
void writeReal(std::ostream& os, double value) {
  const std::ios_base::fmtflags flags = os.flags();
  const std::ios_base::fmtflags field = flags & std::ios_base::floatfield;
  const bool plain =
      (flags & (std::ios_base::showpoint | std::ios_base::showpos | std::ios_base::uppercase)) ==
          0 &&
      field != (std::ios_base::fixed | std::ios_base::scientific);
  if (!plain) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text.flags(flags);
    text.precision(os.precision());
    text << value;
    os << text.str();
    return;
  }
  const int precision = static_cast<int>(os.precision());
  const std::chars_format format = field == std::ios_base::fixed ? std::chars_format::fixed
                                   : field == std::ios_base::scientific
                                       ? std::chars_format::scientific
                                       : std::chars_format::general;
  const auto write = [&](char* first, char* last) {
    writeChars(os, first, std::to_chars(first, last, value, format, precision).ptr);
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

bool PropertyTreeScalar::toBool() const {
  return std::visit(
      Overloaded{[](std::monostate) { return false; }, [](bool v) { return v; },
                 [](long long v) { return v != 0; }, [](double v) { return v != 0.0; },
                 [](const std::string&) { return false; }},
      value_);
}

long long PropertyTreeScalar::toInt() const {
  return std::visit(Overloaded{[](std::monostate) { return 0LL; },
                               [](bool v) { return v ? 1LL : 0LL; }, [](long long v) { return v; },
                               [](double v) {
                                 // The cast is undefined outside the range of long long: saturate
                                 // instead.
                                 constexpr double kLimit = 9223372036854775808.0;  // 2^63
                                 if (std::isnan(v)) return 0LL;
                                 if (v >= kLimit) return std::numeric_limits<long long>::max();
                                 if (v < -kLimit) return std::numeric_limits<long long>::min();
                                 return static_cast<long long>(v);
                               },
                               [](const std::string&) { return 0LL; }},
                    value_);
}

double PropertyTreeScalar::toDouble() const {
  return std::visit(
      Overloaded{[](std::monostate) { return 0.0; }, [](bool v) { return v ? 1.0 : 0.0; },
                 [](long long v) { return static_cast<double>(v); }, [](double v) { return v; },
                 [](const std::string&) { return 0.0; }},
      value_);
}

const std::string& PropertyTreeScalar::toString() const {
  static const std::string empty;
  const std::string* held = std::get_if<std::string>(&value_);
  return held ? *held : empty;
}

const char* PropertyTreeScalar::toCString() const {
  const std::string* held = std::get_if<std::string>(&value_);
  return held ? held->c_str() : nullptr;
}

std::string PropertyTreeScalar::dump() const {
  return std::visit(Overloaded{[](std::monostate) { return std::string("null"); },
                               [](bool v) { return std::string(v ? "true" : "false"); },
                               [](long long v) { return std::to_string(v); },
                               [](double v) {
                                 // Six decimals as printf's %f, but without the process locale.
                                 std::array<char, 330> buffer;
                                 const auto result =
                                     std::to_chars(buffer.data(), buffer.data() + buffer.size(), v,
                                                   std::chars_format::fixed, 6);
                                 return std::string(buffer.data(), result.ptr) + "f";
                               },
                               [](const std::string& v) { return "'" + v + "'"; }},
                    value_);
}

void PropertyTreeScalar::print(std::ostream& os, bool quote, bool escape) const {
  std::visit(
      Overloaded{[&](std::monostate) { os << "null"; },
                 [&](bool v) { os << (v ? "true" : "false"); },
                 [&](long long v) { writeInteger(os, v); }, [&](double v) { writeReal(os, v); },
                 [&](const std::string& v) { printPropertyTreeString(os, v, quote, escape); }},
      value_);
}

void printPropertyTreeString(std::ostream& os, std::string_view text, bool quote, bool escape) {
  if (quote) os.put('"');
  if (!escape) {
    os.write(text.data(), static_cast<std::streamsize>(text.size()));
  } else {
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto byte = static_cast<unsigned char>(text[i]);
      if (byte >= 0x20 && byte != '\\' && byte != '"') continue;
      os.write(text.data() + runStart, static_cast<std::streamsize>(i - runStart));
      runStart = i + 1;
      if (byte < 0x20) {
        const char escaped[] = {'\\', 'u', '0', '0', kHexDigits[byte >> 4], kHexDigits[byte & 0xf]};
        os.write(escaped, sizeof escaped);
      } else {
        const char escaped[] = {'\\', static_cast<char>(byte)};
        os.write(escaped, sizeof escaped);
      }
    }
    os.write(text.data() + runStart, static_cast<std::streamsize>(text.size() - runStart));
  }
  if (quote) os.put('"');
}

}  // namespace Orvane
