#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <random>

#include "Keel/PropertyTree/PropertyTree.h"

namespace Orvane::Test {

struct RandomTreeShape {
  int maxDepth = 4;
  std::size_t maxWidth = 5;
  // Keys and strings of any bytes (NUL, control and high bytes) and reals of any finite bit
  // pattern; otherwise short keys from a five-letter alphabet, so that trees share keys, and
  // small reals.
  bool anyBytes = false;
  // Null trees and null scalars among the values.
  bool nulls = true;
};

// A random tree whose root is a map or a list; the same generator state gives the same tree.
PropertyTree randomTree(std::mt19937_64& rng, const RandomTreeShape& shape);

// Conversions to and from an independent JSON implementation; both kinds of null become null.
nlohmann::json toNlohmann(const PropertyTree& tree);
PropertyTree fromNlohmann(const nlohmann::json& json);

}  // namespace Orvane::Test
