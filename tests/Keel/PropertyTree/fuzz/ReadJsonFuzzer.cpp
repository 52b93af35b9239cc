// Fuzz target for the JSON reader: any input either reads or fails with std::runtime_error, and
// what reads survives the other operations and a compact write/read round trip unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

#include "Keel/PropertyTree/PropertyTreeJson.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using Orvane::PropertyTree;
  PropertyTree tree;
  try {
    tree = Orvane::readJsonFromBuffer(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const std::runtime_error&) {
    return 0;
  }
  const std::string compact = Orvane::writeJsonToBuffer(tree, false);
  if (!(Orvane::readJsonFromBuffer(compact) == tree)) std::abort();
  Orvane::writeJsonToBuffer(tree, true);
  std::ostringstream debug;
  debug << tree;

  PropertyTree copy = tree;
  PropertyTree::mergePatch(copy, copy);
  PropertyTree::removeEqualValues(copy, tree);
  return 0;
}
