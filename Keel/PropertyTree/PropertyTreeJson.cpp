#include "Keel/PropertyTree/PropertyTreeJson.h"

#include <locale.h>
#include <rapidjson/internal/dtoa.h>
#include <rapidjson/internal/itoa.h>
#include <rapidjson/reader.h>
#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Keel/PropertyTree/EscapeScan.h"
#include "Keel/PropertyTree/NestingDepth.h"
#include "Keel/PropertyTree/TextSink.h"
#include "Keel/PropertyTree/TreeText.h"

namespace Orvane {
namespace {

// Standard JSON as by default, read straight from the caller's text (a private copy would add the
// whole text to the peak memory). The parser's integers are exact and taken as they come; its
// reals are not: the quick conversion may be a few units in the last place off (reals would drift
// on every write and read), and the full-precision one turns a zero with a large exponent ("0e100")
// into garbage. Reals are converted again from their text below, with correct rounding.
constexpr unsigned kParseFlags = rapidjson::kParseDefaultFlags;
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// What stopped a parse besides a syntax error.
enum class Refusal { kNone, kTooDeep, kNumberTooBig };

// The C locale, for the rare numbers std::from_chars leaves out of range.
locale_t classicLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
  return locale;
}

// Converts a valid JSON number: integers from -2^63 to 2^63-1 to integers, every other number to
// the nearest real. False when the number is beyond the range of double.
bool readNumber(std::string_view text, PropertyTree& number) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (std::none_of(first, last, [](char c) { return c == '.' || c == 'e' || c == 'E'; })) {
    long long integer = 0;
    if (std::from_chars(first, last, integer).ec == std::errc()) {
      number = PropertyTree(integer);
      return true;
    }
  }
  double real = 0.0;
  if (std::from_chars(first, last, real).ec != std::errc()) {
    // Out of range: underflow reads as zero or a subnormal, overflow is an error.
    const std::string terminated(text);
    real = strtod_l(terminated.c_str(), nullptr, classicLocale());
    if (std::isinf(real)) return false;
  }
  number = PropertyTree(real);
  return true;
}

// Builds the tree straight from the parser's events, with no document in between. Each value lands
// on its place: the root, the next place of the list being read, or the entry of the member just
// named. A place may already hold a value from an earlier member of the same name, and the value is
// applied onto it: null or a scalar replaces it, an object adds and overrides members of a map, an
// array overrides a list place by place and then drops the places beyond its own length; an object
// or array onto another kind fails with the conversion error of PropertyTree.
//
// A conversion error is kept and the rest of the text parsed without building, so that syntax
// errors, refusals and a scalar root are reported first, as when converting after the parse.
// Parsing stops when containers nest deeper than PropertyTree::kMaxDepth, or at a number beyond
// the range of double.
class TreeBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TreeBuilder> {
 public:
  // `stream` is the one being parsed; its position tells where a real's text stands.
  TreeBuilder(PropertyTree& root, const rapidjson::StringStream& stream)
      : root_(root), stream_(stream) {}

  Refusal refusal() const { return refusal_; }
  // Whether the text's root value is an object or an array.
  bool containerRoot() const { return containerRoot_; }
  // Throws the conversion error met while building, if any.
  void rethrowConversionError() const {
    if (conversionError_) std::rethrow_exception(conversionError_);
  }

  bool Null() { return assign(PropertyTree()); }
  bool Bool(bool b) { return assign(PropertyTree(b)); }
  bool Int(int i) { return assign(PropertyTree(i)); }
  bool Uint(unsigned u) { return assign(PropertyTree(u)); }
  bool Int64(std::int64_t i) { return assign(PropertyTree(i)); }
  // From 2^63 on, the nearest real, as readNumber gives.
  bool Uint64(std::uint64_t u) { return assign(PropertyTree(u)); }
  bool Double(double) {
    PropertyTree number;
    if (!readNumber(numberText(), number)) return refuse(Refusal::kNumberTooBig);
    return assign(std::move(number));
  }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    return assign(PropertyTree(std::string(text, length)));
  }
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    if (building()) {
      Frame& frame = frames_.back();
      frame.member = &frame.map->try_emplace(std::string(text, length)).first->second;
    }
    return true;
  }
  bool StartObject() {
    return enter([this](PropertyTree& place) {
      place.convertToMap();
      frames_.push_back({&place.asMap(), nullptr, nullptr, 0, nullptr, 0});
    });
  }
  bool EndObject(rapidjson::SizeType) { return leave(); }
  bool StartArray() {
    return enter([this](PropertyTree& place) {
      if (!place.isNull()) {
        place.convertToList();
        frames_.push_back({nullptr, nullptr, &place.asList(), 0, nullptr, 0});
      } else if (inFreshList()) {
        frames_.push_back({nullptr, nullptr, nullptr, elements_.size(), nullptr, slotOf(place)});
      } else {
        frames_.push_back({nullptr, nullptr, nullptr, elements_.size(), &place, 0});
      }
    });
  }
  bool EndArray(rapidjson::SizeType) {
    if (building()) {
      const Frame& frame = frames_.back();
      if (frame.list) {
        frame.list->erase(frame.list->begin() + frame.next, frame.list->end());
      } else {
        closeFreshList(frame);
      }
    }
    return leave();
  }

 private:
  // A container being read: a map, a list read onto an earlier list place by place, or a fresh
  // list whose elements gather at the end of elements_ until it ends. Maps and earlier lists stay
  // in place while they are read, since the container holding them changes only after they end;
  // a fresh list's own place may lie in elements_, which grows meanwhile, so it is kept by index.
  struct Frame {
    PropertyTree::Map* map;
    PropertyTree* member;  // map: the entry of the member just named
    PropertyTree::List* list;
    std::size_t next;     // earlier list: the place of the next element; fresh list: its first
    PropertyTree* place;  // fresh list: where it goes, or null when that is elements_[slot]
    std::size_t slot;
  };

  bool inFreshList() const {
    return !frames_.empty() && !frames_.back().map && !frames_.back().list;
  }
  std::size_t slotOf(const PropertyTree& place) const {
    return static_cast<std::size_t>(&place - elements_.data());
  }

  // A list nested in another fresh list gets its elements moved into a list of exactly their
  // number: one allocation per list, and no unused capacity left behind. The outermost one takes
  // the gathered elements as they stand, so that a long list is never held twice.
  void closeFreshList(const Frame& frame) {
    if (frame.next == 0) {
      *frame.place = PropertyTree(std::exchange(elements_, {}));
      return;
    }
    const auto first = elements_.begin() + static_cast<std::ptrdiff_t>(frame.next);
    PropertyTree list(PropertyTree::List(std::make_move_iterator(first),
                                         std::make_move_iterator(elements_.end())));
    elements_.erase(first, elements_.end());
    (frame.place ? *frame.place : elements_[frame.slot]) = std::move(list);
  }

  bool building() const { return !conversionError_; }

  // The text of the number just parsed. The stream stands at its start or just past its end: no
  // character next to a number in valid JSON can belong to one, so the text is the run of number
  // characters around the stream's position.
  std::string_view numberText() const {
    const auto inNumber = [](char c) {
      return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
    };
    const char* first = stream_.src_;
    while (first != stream_.head_ && inNumber(first[-1])) --first;
    const char* last = stream_.src_;
    while (inNumber(*last)) ++last;
    return std::string_view(first, static_cast<std::size_t>(last - first));
  }

  PropertyTree& nextPlace() {
    if (frames_.empty()) return root_;
    Frame& frame = frames_.back();
    if (frame.map) return *frame.member;
    if (!frame.list) return elements_.emplace_back();
    if (frame.next == frame.list->size()) frame.list->emplace_back();
    return (*frame.list)[frame.next++];
  }

  bool assign(PropertyTree value) {
    if (building()) nextPlace() = std::move(value);
    return true;
  }

  template <typename Open>
  bool enter(const Open& open) {
    if (depth_ == PropertyTree::kMaxDepth) return refuse(Refusal::kTooDeep);
    if (depth_++ == 0) containerRoot_ = true;
    if (building()) {
      try {
        open(nextPlace());
      } catch (const std::runtime_error&) {
        conversionError_ = std::current_exception();
      }
    }
    return true;
  }

  bool leave() {
    --depth_;
    if (building()) frames_.pop_back();
    return true;
  }

  bool refuse(Refusal refusal) {
    refusal_ = refusal;
    return false;
  }

  PropertyTree& root_;
  const rapidjson::StringStream& stream_;
  std::vector<Frame> frames_;
  PropertyTree::List elements_;
  std::size_t depth_ = 0;
  bool containerRoot_ = false;
  Refusal refusal_ = Refusal::kNone;
  std::exception_ptr conversionError_;
};

[[noreturn]] void throwParseError(const std::string& reason, std::size_t offset) {
  throw std::runtime_error("Failed to parse JSON string, " + reason +
                           " (offset=" + std::to_string(offset) + ")");
}

constexpr char kNullTreeError[] = "Failed to write JSON, PropertyTree is NULL.";
constexpr char kNonFiniteError[] =
    "Failed to write JSON, PropertyTree holds a NaN or infinite real.";

// Writes compact JSON, byte for byte as rapidjson::Writer writes it by default (its own number
// formatting, Grisu2 reals with at most 324 decimals, and its escapes), without the writer's
// per-character output and per-value state checks.
class CompactWriter {
 public:
  explicit CompactWriter(TextSink& out) : out_(out) {}

  // Keys keep every byte, NUL bytes included, so distinct keys never collapse into duplicate
  // names.
  void write(const PropertyTree& tree, std::size_t depth) {
    if (tree.isNull()) {
      out_.put("null");
    } else if (tree.isScalar()) {
      writeScalar(tree.asScalar());
    } else if (tree.isList()) {
      const std::size_t inner = enterNestedContainer(depth);
      out_.put('[');
      bool first = true;
      for (const PropertyTree& element : tree.asList()) {
        if (!std::exchange(first, false)) out_.put(',');
        write(element, inner);
      }
      out_.put(']');
    } else {
      const std::size_t inner = enterNestedContainer(depth);
      out_.put('{');
      bool first = true;
      for (const auto& [key, value] : tree.asMap()) {
        if (!std::exchange(first, false)) out_.put(',');
        writeString(key);
        out_.put(':');
        write(value, inner);
      }
      out_.put('}');
    }
  }

 private:
  // Room for the longest number rapidjson writes, 25 bytes: a sign, 17 digits, a point, and up to
  // six zeros before the digits or an exponent after them.
  static constexpr std::size_t kNumberRoom = 32;

  void writeScalar(const PropertyTreeScalar& scalar) {
    if (scalar.isBool()) {
      out_.put(scalar.toBool() ? std::string_view("true") : std::string_view("false"));
    } else if (scalar.isInt()) {
      out_.commit(rapidjson::internal::i64toa(scalar.toInt(), out_.room(kNumberRoom)));
    } else if (scalar.isDouble()) {
      // JSON has no text for NaN and infinities; going on would return a truncated text.
      if (!std::isfinite(scalar.toDouble())) throw std::runtime_error(kNonFiniteError);
      out_.commit(rapidjson::internal::dtoa(scalar.toDouble(), out_.room(kNumberRoom)));
    } else if (scalar.isString()) {
      writeString(scalar.toString());
    } else {
      out_.put("null");
    }
  }

  // The quote, the backslash and bytes below 0x20 are escaped (\b \t \n \f \r, else \u00XX
  // with upper-case hex); every other byte is copied unchanged.
  void writeString(std::string_view text) {
    out_.put('"');
    const char* const last = text.data() + text.size();
    for (const char* run = text.data();; ++run) {
      const char* const stop = findByteToEscape(run, last);
      out_.put(std::string_view(run, static_cast<std::size_t>(stop - run)));
      if (stop == last) break;
      writeEscape(static_cast<unsigned char>(*stop));
      run = stop;
    }
    out_.put('"');
  }

  void writeEscape(unsigned char byte) {
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    static constexpr char kShortEscapes[] = "uuuuuuuubtnufruu";
    const char escape = byte >= 0x20  ? static_cast<char>(byte)
                        : byte < 0x10 ? kShortEscapes[byte]
                                      : 'u';
    const char escaped[] = {'\\', escape, '0', '0', kHexDigits[byte >> 4], kHexDigits[byte & 0xf]};
    out_.put(std::string_view(escaped, escape == 'u' ? sizeof escaped : 2));
  }

  TextSink& out_;
};

std::string writeReadable(const PropertyTree& tree) {
  RealFormat format;
  format.nonFiniteError = kNonFiniteError;
  return collectText([&](TextSink& sink) {
    appendTreeText(sink, tree, PropertyTree::kReadableJsonParams, 0, format);
    sink.put('\n');
  });
}

std::string writeCompact(const PropertyTree& tree) {
  if (tree.isNull()) throw std::runtime_error(kNullTreeError);
  return collectText([&](TextSink& sink) { CompactWriter(sink).write(tree, 0); });
}

}  // namespace

PropertyTree readJsonFromBuffer(const std::string& text) {
  const bool marked = text.size() >= 3 && text.compare(0, 3, kByteOrderMark) == 0;

  PropertyTree result;
  rapidjson::StringStream stream(text.c_str() + (marked ? 3 : 0));
  TreeBuilder builder(result, stream);
  rapidjson::Reader reader;
  if (reader.Parse<kParseFlags>(stream, builder).IsError()) {
    const int code = builder.refusal() == Refusal::kNumberTooBig
                         ? rapidjson::kParseErrorNumberTooBig
                         : reader.GetParseErrorCode();
    throwParseError(builder.refusal() == Refusal::kTooDeep ? "nesting deeper than 512 levels"
                                                           : std::to_string(code),
                    reader.GetErrorOffset());
  }
  if (!builder.containerRoot()) {
    throw std::runtime_error("Input string must contain JSON object or array.");
  }
  builder.rethrowConversionError();
  return result;
}

std::string writeJsonToBuffer(const PropertyTree& tree, bool readable) {
  return readable ? writeReadable(tree) : writeCompact(tree);
}

}  // namespace Orvane
