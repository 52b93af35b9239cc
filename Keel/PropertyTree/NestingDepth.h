#pragma once

#include <cstddef>
#include <stdexcept>

#include "Keel/PropertyTree/PropertyTree.h"

namespace Orvane {

// The depth of a container whose parent container sits at `depth` (0 for a root). Throws
// PropertyTree::kDepthError past PropertyTree::kMaxDepth, so that no recursion over a tree can
// exhaust the stack.
inline std::size_t enterNestedContainer(std::size_t depth) {
  if (depth >= PropertyTree::kMaxDepth) throw std::runtime_error(PropertyTree::kDepthError);
  return depth + 1;
}

}  // namespace Orvane
