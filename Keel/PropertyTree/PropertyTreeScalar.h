#pragma once

#include <concepts>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>

namespace Orvane {

// One leaf value of a property tree: null, Boolean, integer, real or string (any bytes).
// A value type; distinct scalars may be used on different threads at once.
class PropertyTreeScalar {
 public:
  // The alternatives in their fixed order; a default-constructed scalar is null.
  using Value = std::variant<std::monostate, bool, long long, double, std::string>;

  PropertyTreeScalar() = default;
  PropertyTreeScalar(std::nullptr_t) {}
  PropertyTreeScalar(bool value) : value_(value) {}
  // Integers that do not fit a signed 64-bit integer (unsigned values from 2^63) become reals
  // rather than wrapping to negative numbers.
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>) PropertyTreeScalar(T value) {
    if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(long long)) {
      if (value > static_cast<T>(std::numeric_limits<long long>::max())) {
        value_ = static_cast<double>(value);
        return;
      }
    }
    value_ = static_cast<long long>(value);
  }
  PropertyTreeScalar(double value) : value_(value) {}
  PropertyTreeScalar(std::string value) : value_(std::move(value)) {}
  PropertyTreeScalar(std::string_view value) : value_(std::string(value)) {}
  PropertyTreeScalar(const char* value) : value_(std::string(value)) {}

  bool isNull() const { return std::holds_alternative<std::monostate>(value_); }
  bool isBool() const { return std::holds_alternative<bool>(value_); }
  bool isInt() const { return std::holds_alternative<long long>(value_); }
  bool isDouble() const { return std::holds_alternative<double>(value_); }
  bool isString() const { return std::holds_alternative<std::string>(value_); }
  const Value& value() const { return value_; }

  // Boolean: its value; integer: not zero; real: not 0.0 (NaN gives true); null, string: false.
  bool toBool() const;
  // Boolean: 0 or 1; integer: its value; real: truncated toward zero, saturated at the limits of
  // long long, NaN gives 0; null and string: 0.
  long long toInt() const;
  // Boolean: 1.0 or 0.0; integer: converted; real: its value; null and string: 0.0.
  double toDouble() const;
  // The held string, or a library-owned empty string that stays valid while the library is loaded.
  const std::string& toString() const;
  // The held string's terminated data, or nullptr for any other alternative.
  const char* toCString() const;

  // Debug text: true/false, decimal integer, real with six decimals and "f" (1.500000f), string in
  // single quotes unescaped, "null". Independent of the process locale.
  std::string dump() const;
  // Writes the value as JSON-like text. Reals follow the stream's precision and float field; no
  // number (real or integer) is affected by the stream's or the process's locale.
  void print(std::ostream& os, bool quote, bool escape) const;

  friend bool operator==(const PropertyTreeScalar&, const PropertyTreeScalar&) = default;

 private:
  Value value_;
};

// Writes `text` as a string of a property tree: optionally between double quotes, optionally
// escaped (bytes below 0x20 as \u00xx with lower-case hex, backslash and double quote escaped,
// every other byte unchanged).
void printPropertyTreeString(std::ostream& os, std::string_view text, bool quote, bool escape);

}  // namespace Orvane
