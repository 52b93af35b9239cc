/*
 * Builds random property trees for tests and converts trees to and from nlohmann::json, so that
 * results can be compared with a second implementation. Generation starts with a container at
 * depth 0 and alternates between choosing a container's width and choosing its values, until the
 * depth limit leaves only scalars and nulls. The random engine belongs to the caller and advances
 * with each draw. Both conversions recurse once per nesting level.
 */
#include "tests/Keel/PropertyTree/RandomTrees.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

namespace Orvane::Test {
namespace {

// Keeps references to the engine and the shape, so it must not outlive them; randomTree uses it
// only as a temporary.
class Generator {
 public:
  Generator(std::mt19937_64& rng, const RandomTreeShape& shape) : rng_(rng), shape_(shape) {}

  PropertyTree container(int depth) {
    PropertyTree tree;
    // The width runs from 0 to maxWidth inclusive, so empty containers occur. A map may end up
    // smaller than its width, because a repeated key replaces the earlier entry.
    const std::size_t width = below(shape_.maxWidth + 1);
    if (below(2) == 0) {
      tree.convertToList();
      for (std::size_t i = 0; i < width; ++i) tree.append(value(depth + 1));
    } else {
      tree.convertToMap();
      for (std::size_t i = 0; i < width; ++i) tree.insert(key(), value(depth + 1));
    }
    return tree;
  }

 private:
  // Gives 0 to n - 1. The argument must be at least 1, as n - 1 would wrap around for zero.
  std::size_t below(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
  }

  PropertyTree value(int depth) {
    // Kinds 7 and 8 are the containers. Leaving them out at maxDepth is what ends the recursion:
    // with a maxDepth of 4, containers occur at depths 0 to 3.
    const std::size_t kinds = depth < shape_.maxDepth ? 9 : 7;
    switch (below(kinds)) {
      case 0:
        return shape_.nulls ? PropertyTree() : PropertyTree(true);
      case 1:
        return shape_.nulls ? PropertyTree(PropertyTreeScalar()) : PropertyTree(false);
      case 2:
        return below(2) == 0;
      case 3:
        return integer();
      case 4:
        return real();
      case 5:
      case 6:
        return text(12);
      default:
        return container(depth);
    }
  }

  long long integer() {
    if (!shape_.anyBytes) return static_cast<long long>(below(2001)) - 1000;
    return static_cast<long long>(rng_());
  }

  double real() {
    // Steps of one eighth from -125 to 125 are exact in binary; a draw of 1001 gives 0.125.
    if (!shape_.anyBytes) return (static_cast<double>(below(2001)) - 1000) / 8;
    // Random bits can also form an infinity or a NaN, so it draws again until the value is finite.
    for (;;) {
      const double d = std::bit_cast<double>(rng_());
      if (std::isfinite(d)) return d;
    }
  }

  std::string text(std::size_t maxLength) {
    std::string s(below(maxLength + 1), '\0');
    for (char& c : s) {
      c = shape_.anyBytes ? static_cast<char>(below(256)) : static_cast<char>('a' + below(26));
    }
    return s;
  }

  std::string key() {
    if (shape_.anyBytes) return text(6);
    return std::string(1, static_cast<char>('a' + below(5)));
  }

  std::mt19937_64& rng_;
  const RandomTreeShape& shape_;
};

}  // namespace

PropertyTree randomTree(std::mt19937_64& rng, const RandomTreeShape& shape) {
  return Generator(rng, shape).container(0);
}

nlohmann::json toNlohmann(const PropertyTree& tree) {
  if (tree.isList()) {
    nlohmann::json array = nlohmann::json::array();
    for (const PropertyTree& element : tree.asList()) array.push_back(toNlohmann(element));
    return array;
  }
  if (tree.isMap()) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, value] : tree.asMap()) object[key] = toNlohmann(value);
    return object;
  }
  // This has to come before asScalar(), which throws on a null tree.
  if (!tree.isScalar()) return nullptr;
  const PropertyTreeScalar& scalar = tree.asScalar();
  if (scalar.isBool()) return scalar.toBool();
  if (scalar.isInt()) return scalar.toInt();
  if (scalar.isDouble()) return scalar.toDouble();
  if (scalar.isString()) return scalar.toString();
  return nullptr;
}

PropertyTree fromNlohmann(const nlohmann::json& json) {
  switch (json.type()) {
    case nlohmann::json::value_t::array: {
      // Starting from an explicit list matters for an empty array: with no append, a default tree
      // would stay null. The map below starts the same way.
      PropertyTree list = PropertyTree::List();
      for (const nlohmann::json& element : json) list.append(fromNlohmann(element));
      return list;
    }
    case nlohmann::json::value_t::object: {
      PropertyTree map = PropertyTree::Map();
      for (const auto& [key, value] : json.items()) map.insert(key, fromNlohmann(value));
      return map;
    }
    case nlohmann::json::value_t::boolean:
      return json.get<bool>();
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return json.get<long long>();
    case nlohmann::json::value_t::number_float:
      return json.get<double>();
    case nlohmann::json::value_t::string:
      return json.get<std::string>();
    default:
      return PropertyTree();
  }
}

}  // namespace Orvane::Test
