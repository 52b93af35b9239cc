#include "Keel/PropertyTree/PropertyTreeJson.h"

#include <locale.h>
#include <rapidjson/document.h>
#include <rapidjson/reader.h>
#include <rapidjson/writer.h>
#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>

#include "Keel/PropertyTree/NestingDepth.h"

namespace Orvane {
namespace {

// Standard JSON as by default, with numbers handed over as text: rapidjson's quick conversion may
// be a few units in the last place off (reals would drift on every write and read), and its
// full-precision conversion turns a zero with a large exponent ("0e100") into garbage. Numbers are
// converted below with correct rounding instead.
constexpr unsigned kParseFlags = rapidjson::kParseNumbersAsStringsFlag;
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// What stopped a parse besides a syntax error.
enum class Refusal { kNone, kTooDeep, kNumberTooBig };

// The C locale, for the rare numbers std::from_chars leaves out of range.
locale_t classicLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
  return locale;
}

// Passes parse events on to the document, converting numbers and stopping the parse when
// containers nest deeper than PropertyTree::kMaxDepth: both the parser and the conversion into a
// tree recurse per level.
class ReadHandler {
 public:
  ReadHandler(rapidjson::Document& document, Refusal& refusal)
      : document_(document), refusal_(refusal) {}

  bool Null() { return document_.Null(); }
  bool Bool(bool b) { return document_.Bool(b); }
  bool Int(int i) { return document_.Int(i); }
  bool Uint(unsigned u) { return document_.Uint(u); }
  bool Int64(int64_t i) { return document_.Int64(i); }
  bool Uint64(uint64_t u) { return document_.Uint64(u); }
  bool Double(double d) { return document_.Double(d); }
  // `text` is a valid JSON number, terminated by a NUL byte.
  bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
    const char* end = text + length;
    if (std::find_if(text, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; }) == end) {
      int64_t integer = 0;
      if (std::from_chars(text, end, integer).ec == std::errc()) return document_.Int64(integer);
    }
    double real = 0.0;
    if (std::from_chars(text, end, real).ec != std::errc()) {
      // Out of range: underflow reads as zero or a subnormal, overflow is an error.
      real = strtod_l(text, nullptr, classicLocale());
      if (std::isinf(real)) return refuse(Refusal::kNumberTooBig);
    }
    return document_.Double(real);
  }
  bool String(const char* text, rapidjson::SizeType length, bool copy) {
    return document_.String(text, length, copy);
  }
  bool Key(const char* text, rapidjson::SizeType length, bool copy) {
    return document_.Key(text, length, copy);
  }
  bool StartObject() { return enter() && document_.StartObject(); }
  bool EndObject(rapidjson::SizeType members) {
    --depth_;
    return document_.EndObject(members);
  }
  bool StartArray() { return enter() && document_.StartArray(); }
  bool EndArray(rapidjson::SizeType elements) {
    --depth_;
    return document_.EndArray(elements);
  }

 private:
  bool enter() {
    if (depth_ == PropertyTree::kMaxDepth) return refuse(Refusal::kTooDeep);
    ++depth_;
    return true;
  }

  bool refuse(Refusal refusal) {
    refusal_ = refusal;
    return false;
  }

  rapidjson::Document& document_;
  Refusal& refusal_;
  std::size_t depth_ = 0;
};

// Converts into `tree`, which may already hold a value from an earlier member of the same name.
void jsonToPropery(const rapidjson::Value& json, PropertyTree& tree) {
  switch (json.GetType()) {
    case rapidjson::kNullType:
      tree = PropertyTree();
      break;
    case rapidjson::kFalseType:
    case rapidjson::kTrueType:
      tree = PropertyTree(json.GetBool());
      break;
    case rapidjson::kNumberType:
      // Unsigned integers from 2^63 do not fit: a real keeps their sign and magnitude.
      tree = json.IsInt64() ? PropertyTree(json.GetInt64()) : PropertyTree(json.GetDouble());
      break;
    case rapidjson::kStringType:
      tree = PropertyTree(std::string(json.GetString(), json.GetStringLength()));
      break;
    case rapidjson::kArrayType: {
      tree.convertToList();
      PropertyTree::List& list = tree.asList();
      list.resize(json.Size());
      for (rapidjson::SizeType i = 0; i < json.Size(); ++i) jsonToPropery(json[i], list[i]);
      break;
    }
    case rapidjson::kObjectType: {
      tree.convertToMap();
      PropertyTree::Map& map = tree.asMap();
      for (auto member = json.MemberBegin(); member != json.MemberEnd(); ++member) {
        std::string name(member->name.GetString(), member->name.GetStringLength());
        jsonToPropery(member->value, map.try_emplace(std::move(name)).first->second);
      }
      break;
    }
  }
}

[[noreturn]] void throwParseError(const std::string& reason, std::size_t offset) {
  throw std::runtime_error("Failed to parse JSON string, " + reason +
                           " (offset=" + std::to_string(offset) + ")");
}

// The writer's output stream: appends every character to the result, through a small buffer
// (one append per block is much cheaper than one per character).
class JsonStreamOut {
 public:
  using Ch = char;
  explicit JsonStreamOut(std::string& out) : out_(out) {}
  void Put(char c) {
    if (used_ == sizeof buffer_) Flush();
    buffer_[used_++] = c;
  }
  void Flush() {
    out_.append(buffer_, used_);
    used_ = 0;
  }

 private:
  std::string& out_;
  char buffer_[4096];
  std::size_t used_ = 0;
};

using JsonWriter = rapidjson::Writer<JsonStreamOut>;

constexpr char kNullTreeError[] = "Failed to write JSON, PropertyTree is NULL.";
constexpr char kNonFiniteError[] =
    "Failed to write JSON, PropertyTree holds a NaN or infinite real.";

rapidjson::SizeType jsonLength(const std::string& text) {
  return static_cast<rapidjson::SizeType>(text.size());
}

void scalarToJson(const PropertyTreeScalar& scalar, JsonWriter& writer) {
  if (scalar.isBool()) {
    writer.Bool(scalar.toBool());
  } else if (scalar.isInt()) {
    writer.Int64(scalar.toInt());
  } else if (scalar.isDouble()) {
    // The writer refuses NaN and infinities; going on would return a truncated text.
    if (!writer.Double(scalar.toDouble())) throw std::runtime_error(kNonFiniteError);
  } else if (scalar.isString()) {
    writer.String(scalar.toCString(), jsonLength(scalar.toString()), true);
  } else {
    writer.Null();
  }
}

// Writes the tree as events straight to the writer; keys keep every byte, NUL bytes included,
// so distinct keys never collapse into duplicate names.
void propertyToJson(const PropertyTree& tree, JsonWriter& writer, std::size_t depth) {
  if (tree.isNull()) {
    writer.Null();
  } else if (tree.isScalar()) {
    scalarToJson(tree.asScalar(), writer);
  } else if (tree.isList()) {
    const std::size_t inner = enterNestedContainer(depth);
    writer.StartArray();
    for (const PropertyTree& element : tree.asList()) propertyToJson(element, writer, inner);
    writer.EndArray();
  } else {
    const std::size_t inner = enterNestedContainer(depth);
    writer.StartObject();
    for (const auto& [key, value] : tree.asMap()) {
      writer.Key(key.data(), jsonLength(key), true);
      propertyToJson(value, writer, inner);
    }
    writer.EndObject();
  }
}

bool holdsNonFiniteReal(const PropertyTree& tree, std::size_t depth) {
  if (tree.isScalar()) {
    return tree.asScalar().isDouble() && !std::isfinite(tree.asScalar().toDouble());
  }
  if (tree.isList()) {
    const std::size_t inner = enterNestedContainer(depth);
    for (const PropertyTree& element : tree.asList()) {
      if (holdsNonFiniteReal(element, inner)) return true;
    }
  } else if (tree.isMap()) {
    const std::size_t inner = enterNestedContainer(depth);
    for (const auto& entry : tree.asMap()) {
      if (holdsNonFiniteReal(entry.second, inner)) return true;
    }
  }
  return false;
}

std::string writeReadable(const PropertyTree& tree) {
  if (holdsNonFiniteReal(tree, 0)) throw std::runtime_error(kNonFiniteError);
  std::ostringstream text;
  text.imbue(std::locale::classic());
  PropertyTree::printReadableJson(text, tree);
  return std::move(text).str();
}

std::string writeCompact(const PropertyTree& tree) {
  if (tree.isNull()) throw std::runtime_error(kNullTreeError);
  std::string text;
  JsonStreamOut stream(text);
  JsonWriter writer(stream);
  propertyToJson(tree, writer, 0);
  stream.Flush();
  return text;
}

}  // namespace

PropertyTree readJsonFromBuffer(const std::string& text) {
  const char* start = text.c_str();
  if (text.size() >= 3 && text.compare(0, 3, kByteOrderMark) == 0) start += 3;

  rapidjson::Document document;
  rapidjson::Reader reader;
  rapidjson::StringStream stream(start);
  Refusal refusal = Refusal::kNone;
  auto parse = [&](rapidjson::Document& target) {
    ReadHandler handler(target, refusal);
    return !reader.Parse<kParseFlags>(stream, handler).IsError();
  };
  document.Populate(parse);
  if (reader.HasParseError()) {
    const int code = refusal == Refusal::kNumberTooBig ? rapidjson::kParseErrorNumberTooBig
                                                       : reader.GetParseErrorCode();
    throwParseError(
        refusal == Refusal::kTooDeep ? "nesting deeper than 512 levels" : std::to_string(code),
        reader.GetErrorOffset());
  }
  if (!document.IsObject() && !document.IsArray()) {
    throw std::runtime_error("Input string must contain JSON object or array.");
  }
  PropertyTree result;
  jsonToPropery(document, result);
  return result;
}

std::string writeJsonToBuffer(const PropertyTree& tree, bool readable) {
  return readable ? writeReadable(tree) : writeCompact(tree);
}

}  // namespace Orvane
