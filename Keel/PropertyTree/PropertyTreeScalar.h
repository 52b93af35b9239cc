#pragma once

#include <concepts>
#include <cstddef>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>

namespace Orvane {

class PropertyTree;

// One leaf value of a property tree: null, Boolean, integer, real or string (any bytes).
// A value type of 16 bytes (a string lives on the heap); distinct scalars may be used on different
// threads at once.
class PropertyTreeScalar {
 public:
  // The alternatives in their fixed order; a default-constructed scalar is null.
  using Value = std::variant<std::monostate, bool, long long, double, std::string>;

  PropertyTreeScalar() noexcept = default;
  PropertyTreeScalar(std::nullptr_t) noexcept {}
  PropertyTreeScalar(bool value) noexcept : kind_(Kind::Bool) { payload_.boolean = value; }
  // Integers that do not fit a signed 64-bit integer (unsigned values from 2^63) become reals
  // rather than wrapping to negative numbers.
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>) PropertyTreeScalar(T value)
  noexcept : kind_(Kind::Int) {
    if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(long long)) {
      if (value > static_cast<T>(std::numeric_limits<long long>::max())) {
        kind_ = Kind::Double;
        payload_.real = static_cast<double>(value);
        return;
      }
    }
    payload_.integer = static_cast<long long>(value);
  }
  PropertyTreeScalar(double value) noexcept : kind_(Kind::Double) { payload_.real = value; }
  PropertyTreeScalar(std::string value);
  PropertyTreeScalar(std::string_view value) : PropertyTreeScalar(std::string(value)) {}
  PropertyTreeScalar(const char* value) : PropertyTreeScalar(std::string(value)) {}

  PropertyTreeScalar(const PropertyTreeScalar& other);
  // A moved-from scalar is null.
  PropertyTreeScalar(PropertyTreeScalar&& other) noexcept
      : payload_(other.payload_), kind_(other.kind_) {
    other.kind_ = Kind::Null;
  }
  PropertyTreeScalar& operator=(const PropertyTreeScalar& other);
  PropertyTreeScalar& operator=(PropertyTreeScalar&& other) noexcept;
  ~PropertyTreeScalar() {
    if (kind_ == Kind::String) delete payload_.string;
  }

  bool isNull() const { return kind_ == Kind::Null; }
  bool isBool() const { return kind_ == Kind::Bool; }
  bool isInt() const { return kind_ == Kind::Int; }
  bool isDouble() const { return kind_ == Kind::Double; }
  bool isString() const { return kind_ == Kind::String; }
  // A copy of the held alternative.
  Value value() const;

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

  friend bool operator==(const PropertyTreeScalar& a, const PropertyTreeScalar& b);

 private:
  // A tree keeps its own alternative in the same 16 bytes as its scalar, so that asScalar can hand
  // out the scalar in place: the kinds from Absent on are a tree's and never seen by a scalar.
  friend class PropertyTree;
  enum class Kind : unsigned char { Null, Bool, Int, Double, String, Absent, List, Map };
  union Payload {
    bool boolean;
    long long integer;
    double real;
    std::string* string;
    void* container;
  };

  Payload payload_{.integer = 0};
  Kind kind_ = Kind::Null;
};

// Writes `text` as a string of a property tree: optionally between double quotes, optionally
// escaped (bytes below 0x20 as \u00xx with lower-case hex, backslash and double quote escaped,
// every other byte unchanged).
void printPropertyTreeString(std::ostream& os, std::string_view text, bool quote, bool escape);

}  // namespace Orvane
