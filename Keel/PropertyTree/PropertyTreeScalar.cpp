/*
 * Keeps one null, boolean, integer, real or string as a kind tag with a payload, and turns it into
 * text. The kind decides which payload member may be read, so copies, conversions and comparisons
 * look at it first; a string is held by pointer and owned by its scalar. Printing to a stream
 * first gathers the whole text in a TextSink, with appendScalarText choosing the formatter by
 * kind, and then writes it out at once.
 */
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

#include "Keel/PropertyTree/EscapeScan.h"
#include "Keel/PropertyTree/GeneralReal.h"
#include "Keel/PropertyTree/TreeText.h"

namespace Orvane {
namespace {

// Streams may carry a comma-decimal or digit-grouping locale (GUI toolkits set the process locale
// from the environment), which would turn numbers into text no JSON reader accepts; so numbers
// are formatted with std::to_chars, never through the stream's locale.
void appendInteger(TextSink& out, long long value) {
  // The lowest value, -9223372036854775808, fills all 20 bytes, so the conversion cannot run out
  // of room and its error code needs no check.
  constexpr std::size_t kRoom = 20;  // a sign and 19 digits
  char* const room = out.room(kRoom);
  out.commit(std::to_chars(room, room + kRoom, value).ptr);
}

// Formats `value` as the float field and precision ask, without a locale. Flags that to_chars
// cannot honour (hexfloat, showpoint, showpos, uppercase) take the slower path through a private
// stream in the classic locale.
void appendReal(TextSink& out, double value, const RealFormat& real) {
  // Tested before any text is produced. With nonFiniteError null, NaN and infinities are formatted
  // like other reals.
  if (real.nonFiniteError && !std::isfinite(value)) throw std::runtime_error(real.nonFiniteError);
  const std::ios_base::fmtflags flags = real.flags;
  const std::ios_base::fmtflags field = flags & std::ios_base::floatfield;
  const bool plain =
      (flags & (std::ios_base::showpoint | std::ios_base::showpos | std::ios_base::uppercase)) ==
          0 &&
      field != (std::ios_base::fixed | std::ios_base::scientific);
  if (!plain) {
    std::ostringstream text;
    // A new stream starts with the global locale, so the classic one must be set before the value
    // is inserted.
    text.imbue(std::locale::classic());
    text.flags(flags);
    text.precision(real.precision);
    text << value;
    out.put(text.str());
    return;
  }
  const int precision = static_cast<int>(real.precision);
  // No float field set means general notation, which has its own formatter; when that returns
  // false, std::to_chars does the work below.
  if (field == std::ios_base::fmtflags() && appendGeneralReal(out, value, precision)) return;
  const std::chars_format format = field == std::ios_base::fixed ? std::chars_format::fixed
                                   : field == std::ios_base::scientific
                                       ? std::chars_format::scientific
                                       : std::chars_format::general;
  // Fixed notation of the largest double needs 309 integer digits, then the decimals.
  const std::size_t needed = 320 + static_cast<std::size_t>(std::max(precision, 0));
  // The longest fixed text is a sign, 309 digits, a point and the decimals: 317 bytes at precision
  // 6, where 326 are asked for. A negative precision counts as 6 and still fits in 320. Requests
  // above kMaxRoom are formatted in a string of their own, then cut to length.
  if (needed <= TextSink::kMaxRoom) {
    char* const room = out.room(needed);
    out.commit(std::to_chars(room, room + needed, value, format, precision).ptr);
  } else {
    std::string large(needed, '\0');
    large.resize(static_cast<std::size_t>(
        std::to_chars(large.data(), large.data() + needed, value, format, precision).ptr -
        large.data()));
    out.put(large);
  }
}

constexpr char kHexDigits[] = "0123456789abcdef";

}  // namespace

PropertyTreeScalar::PropertyTreeScalar(std::string value) : kind_(Kind::String) {
  payload_.string = new std::string(std::move(value));
}

PropertyTreeScalar::PropertyTreeScalar(const PropertyTreeScalar& other)
    : payload_(other.payload_), kind_(other.kind_) {
  // The payload copied above still points at the other scalar's string; this replaces it so that
  // each scalar frees its own.
  if (kind_ == Kind::String) payload_.string = new std::string(*other.payload_.string);
}

PropertyTreeScalar& PropertyTreeScalar::operator=(const PropertyTreeScalar& other) {
  // The copy is complete before this scalar gives up its value, so a failed allocation leaves it
  // unchanged.
  if (this != &other) *this = PropertyTreeScalar(other);
  return *this;
}

PropertyTreeScalar& PropertyTreeScalar::operator=(PropertyTreeScalar&& other) noexcept {
  if (this != &other) {
    if (kind_ == Kind::String) delete payload_.string;
    payload_ = other.payload_;
    // Turning the source into null hands over ownership: its payload keeps the old pointer, but
    // under that kind nobody reads or deletes it.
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

// Text is not interpreted: a string gives false, even "true". NaN gives true, since it differs
// from zero.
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
      // NaN fails both range tests below, so it must be caught before the cast.
      if (std::isnan(v)) return 0;
      // 2^63 itself is already too big, hence >=, while -2^63 is a valid result and passes the
      // strict test below. Values in range lose their fraction: -2.7 gives -2.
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
      // Beyond 2^53 neighbouring integers can share a real: 9007199254740993 becomes
      // 9007199254740992.
      return static_cast<double>(payload_.integer);
    case Kind::Double:
      return payload_.real;
    default:
      return 0.0;
  }
}

const std::string& PropertyTreeScalar::toString() const {
  // Static, so the reference returned for other kinds stays valid after the call.
  static const std::string empty;
  return kind_ == Kind::String ? *payload_.string : empty;
}

const char* PropertyTreeScalar::toCString() const {
  // The null pointer tells another kind apart from an empty string, which toString does not.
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
      // At most 317 characters are needed, so the buffer always suffices; 1.5 comes out as
      // 1.500000f.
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
  const std::string text = collectText([&](TextSink& sink) {
    appendScalarText(sink, *this, quote, escape, {os.flags(), os.precision()});
  });
  // Unformatted output: the stream's flags and precision shape reals, but its width and fill are
  // ignored.
  os.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void appendScalarText(TextSink& out, const PropertyTreeScalar& scalar, bool quote, bool escape,
                      const RealFormat& format) {
  if (scalar.isBool()) {
    out.put(scalar.toBool() ? std::string_view("true") : std::string_view("false"));
  } else if (scalar.isInt()) {
    appendInteger(out, scalar.toInt());
  } else if (scalar.isDouble()) {
    appendReal(out, scalar.toDouble(), format);
  } else if (scalar.isString()) {
    appendPropertyTreeString(out, scalar.toString(), quote, escape);
  } else {
    out.put("null");
  }
}

bool operator==(const PropertyTreeScalar& a, const PropertyTreeScalar& b) {
  using Kind = PropertyTreeScalar::Kind;
  // Kinds are not converted: integer 1 and real 1.0 differ. Among reals, 0.0 equals -0.0 and NaN
  // does not equal itself.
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
  const std::string printed =
      collectText([&](TextSink& sink) { appendPropertyTreeString(sink, text, quote, escape); });
  os.write(printed.data(), static_cast<std::streamsize>(printed.size()));
}

void appendPropertyTreeString(TextSink& out, std::string_view text, bool quote, bool escape) {
  if (quote) out.put('"');
  if (!escape) {
    out.put(text);
  } else {
    const char* const last = text.data() + text.size();
    // Copies the stretch up to the next byte to escape in one piece, then that byte's escape; the
    // increment steps over it. Empty text ends in the first round.
    for (const char* run = text.data();; ++run) {
      const char* const stop = findByteToEscape(run, last);
      out.put(std::string_view(run, static_cast<std::size_t>(stop - run)));
      if (stop == last) break;
      const auto byte = static_cast<unsigned char>(*stop);
      if (byte < 0x20) {
        const char escaped[] = {'\\', 'u', '0', '0', kHexDigits[byte >> 4], kHexDigits[byte & 0xf]};
        out.put(std::string_view(escaped, sizeof escaped));
      } else {
        const char escaped[] = {'\\', static_cast<char>(byte)};
        out.put(std::string_view(escaped, sizeof escaped));
      }
      run = stop;
    }
  }
  if (quote) out.put('"');
}

}  // namespace Orvane
