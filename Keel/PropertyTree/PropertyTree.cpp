/*
 * Does the recursive work behind PropertyTree: copying, comparing, merging, stripping, printing
 * and destroying trees. The walks that copy, compare, check or print pass their depth through
 * enterNestedContainer, so a tree nested too deeply throws instead of exhausting the stack.
 * Merging and stripping do not count depth themselves and rely on a copy or check made before they
 * start. Destruction must not throw, so it bounds its recursion by setting deep containers aside.
 * A node is one cell whose kind tells whether it holds a scalar or owns a list or map on the heap.
 */
#include "Keel/PropertyTree/PropertyTree.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "Keel/PropertyTree/NestingDepth.h"
#include "Keel/PropertyTree/TreeText.h"

namespace Orvane {

const char* const PropertyTree::kDepthError = "PropertyTree is nested deeper than 512 levels";
static_assert(PropertyTree::kMaxDepth == 512, "kDepthError names the limit");

// The values go by position, so they depend on the order in which DumpParams takes them.
const PropertyTree::DumpParams PropertyTree::kReadableJsonParams{4,    10,   false, true,
                                                                 true, true, true,  true};
const PropertyTree::DumpParams PropertyTree::kDebugParams{2,     10,    true, false,
                                                          false, false, true, true};

namespace {

using List = PropertyTree::List;
using Map = PropertyTree::Map;

// depth is the number of containers around the tree. A container at depth 511 is still copied, one
// at 512 throws; the source is untouched and the partial copy is discarded.
PropertyTree copyTree(const PropertyTree& tree, std::size_t depth) {
  if (tree.isList()) {
    const std::size_t inner = enterNestedContainer(depth);
    List copy;
    copy.reserve(tree.asList().size());
    for (const PropertyTree& element : tree.asList()) copy.push_back(copyTree(element, inner));
    return PropertyTree(std::move(copy));
  }
  if (tree.isMap()) {
    const std::size_t inner = enterNestedContainer(depth);
    Map copy;
    for (const auto& [key, value] : tree.asMap()) {
      // The keys arrive in the source map's order, so the end is the fitting hint for each new
      // entry.
      copy.emplace_hint(copy.end(), key, copyTree(value, inner));
    }
    return PropertyTree(std::move(copy));
  }
  if (tree.isScalar()) return PropertyTree(tree.asScalar());
  return PropertyTree();
}

bool equalTrees(const PropertyTree& a, const PropertyTree& b, std::size_t depth) {
  // One scalar settles the answer: both must be scalars, and equal.
  if (a.isScalar() || b.isScalar()) {
    return a.isScalar() && b.isScalar() && a.asScalar() == b.asScalar();
  }
  if (a.isList() != b.isList() || a.isMap() != b.isMap()) return false;
  if (a.isList()) {
    // Depth is counted before the sizes are compared, so lists past the limit throw even when
    // their sizes already differ.
    const std::size_t inner = enterNestedContainer(depth);
    const List& x = a.asList();
    const List& y = b.asList();
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (!equalTrees(x[i], y[i], inner)) return false;
    }
    return true;
  }
  if (a.isMap()) {
    const std::size_t inner = enterNestedContainer(depth);
    const Map& x = a.asMap();
    const Map& y = b.asMap();
    if (x.size() != y.size()) return false;
    // The equal sizes keep j in range. Walking in step works because equal maps yield their keys
    // in the same order.
    for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
      if (i->first != j->first || !equalTrees(i->second, j->second, inner)) return false;
    }
    return true;
  }
  return true;
}

// Changes nothing and returns nothing; its only effect is the exception for a tree that is too
// deep.
void checkDepth(const PropertyTree& tree, std::size_t depth) {
  if (tree.isList()) {
    const std::size_t inner = enterNestedContainer(depth);
    for (const PropertyTree& element : tree.asList()) checkDepth(element, inner);
  } else if (tree.isMap()) {
    const std::size_t inner = enterNestedContainer(depth);
    for (const auto& entry : tree.asMap()) checkDepth(entry.second, inner);
  }
}

// The tree must be a list, or asList throws. An empty list is flat.
bool isFlatList(const PropertyTree& tree) {
  for (const PropertyTree& element : tree.asList()) {
    if (element.isList() || element.isMap()) return false;
  }
  return true;
}

bool isInlineMap(const Map& map, const PropertyTree::DumpParams& p) {
  if (!p.inlineFlatMaps) return false;
  for (const auto& entry : map) {
    const PropertyTree& value = entry.second;
    if (value.isMap()) return false;
    // With a maxInlineListSize of 10, a flat list of 11 scalars puts the map on several lines,
    // though dumpList still writes that list on one line.
    if (value.isList() &&
        !(p.inlineFlatLists && value.asList().size() <= p.maxInlineListSize && isFlatList(value))) {
      return false;
    }
  }
  return true;
}

// Writes a tree as dump() does. Leaves inside containers are written without a recursive call:
// they are most of a tree, and a call costs about as much as a short leaf.
class TreeDumper {
 public:
  TreeDumper(TextSink& out, const PropertyTree::DumpParams& p, const RealFormat& format)
      : out_(out), p_(p), format_(format) {}

  // level only sets the indentation and may start anywhere; depth counts the containers and guards
  // the stack. They drift apart, since a map's container values go two levels deeper but only one
  // container.
  void dump(const PropertyTree& tree, int level, std::size_t depth) {
    indent(level);
    if (tree.isList()) {
      dumpList(tree, level, enterNestedContainer(depth));
    } else if (tree.isMap()) {
      dumpMap(tree.asMap(), level, enterNestedContainer(depth));
    } else {
      dumpLeaf(tree);
    }
  }

 private:
  void dumpChild(const PropertyTree& child, int level, std::size_t depth) {
    // dump writes the indentation itself, so this must come before the indent below.
    if (child.isList() || child.isMap()) return dump(child, level, depth);
    indent(level);
    dumpLeaf(child);
  }

  void dumpLeaf(const PropertyTree& tree) {
    if (tree.isNull()) {
      out_.put(p_.debugScalars ? "NULL" : "null");
    } else if (p_.debugScalars) {
      // Debug output uses the scalar's own dump; the quoting and escaping flags and the real
      // format have no effect on it.
      out_.put(tree.asScalar().dump());
    } else {
      appendScalarText(out_, tree.asScalar(), p_.quoteStrings, p_.escapeStrings, format_);
    }
  }

  // `depth` is the list's own.
  void dumpList(const PropertyTree& tree, int level, std::size_t depth) {
    const List& list = tree.asList();
    const bool inlined = p_.inlineFlatLists && isFlatList(tree);
    out_.put(inlined ? "[" : "[\n");
    for (std::size_t i = 0; i < list.size(); ++i) {
      // Level 0 writes no indentation, which keeps an inlined list on one line.
      dumpChild(list[i], inlined ? 0 : level + 1, depth);
      if (i + 1 < list.size()) out_.put(", ");
      if (!inlined) out_.put('\n');
    }
    if (!inlined) indent(level);
    out_.put(']');
  }

  // `depth` is the map's own. Container values go two levels deeper than the map.
  void dumpMap(const Map& map, int level, std::size_t depth) {
    const bool inlined = isInlineMap(map, p_);
    out_.put(inlined ? "{" : "{\n");
    std::size_t remaining = map.size();
    for (const auto& [key, value] : map) {
      if (!inlined) indent(level + 1);
      appendPropertyTreeString(out_, key, p_.quoteKeys, p_.escapeStrings);
      out_.put(": ");
      if (!inlined && (value.isList() || value.isMap())) {
        out_.put('\n');
        // With an indent of 4 and a map at level 0, the key starts at column 4 and its container
        // value, on the next line, at column 8.
        dump(value, level + 2, depth);
      } else {
        // The value follows its key on the same line, hence level 0. A list gets here only in an
        // inlined map, where isInlineMap has made sure that it is flat and will be inlined too.
        dumpChild(value, 0, depth);
      }
      if (--remaining > 0) out_.put(", ");
      if (!inlined) out_.put('\n');
    }
    if (!inlined) indent(level);
    out_.put('}');
  }

  void indent(int level) {
    // Testing level also keeps a negative one from becoming a huge unsigned count.
    if (p_.indent > 0 && level > 0) out_.fill(' ', static_cast<std::size_t>(p_.indent) * level);
  }

  TextSink& out_;
  const PropertyTree::DumpParams& p_;
  const RealFormat& format_;
};

// Merges a patch that this call owns, so subtrees move into the target instead of being copied.
void mergeOwnedPatch(PropertyTree& target, PropertyTree&& patch) {
  // Anything but a map replaces the target whole.
  if (!patch.isMap()) {
    target = std::move(patch);
    return;
  }
  // A map patch on a target that is not a map drops the old value and starts from an empty map.
  if (!target.isMap()) target = PropertyTree(Map());
  Map& entries = target.asMap();
  for (auto& [key, value] : patch.asMap()) {
    // A null in the patch deletes: {a: 1, b: 2} patched with {a: null, c: 3} becomes {b: 2, c: 3}.
    // Erasing a key that the target lacks does nothing.
    if (value.isNullValue()) {
      entries.erase(key);
    } else {
      // A new key starts as an empty node and is merged like any other, so nulls inside a new
      // submap are dropped rather than stored.
      mergeOwnedPatch(entries[key], std::move(value));
    }
  }
}

// Empties what is equal on both sides and descends into pairs of maps or of lists that differ. {a:
// 1, b: 2} and {a: 1, b: 3} become {b: 2} and {b: 3}.
void removeEqual(PropertyTree& first, PropertyTree& second) {
  if (first == second) {
    first = PropertyTree();
    second = PropertyTree();
  } else if (first.isMap() && second.isMap()) {
    Map& a = first.asMap();
    Map& b = second.asMap();
    // The keys are collected first, since erasing entries while walking the map would invalidate
    // the iterator.
    std::vector<std::string> common;
    for (const auto& entry : a) {
      if (b.count(entry.first) != 0) common.push_back(entry.first);
    }
    for (const std::string& key : common) {
      PropertyTree& x = a.at(key);
      PropertyTree& y = b.at(key);
      removeEqual(x, y);
      // The key goes only when both sides ended up null. {p: 1} against {p: 1, q: 2} leaves {} and
      // {q: 2}, and both stay under their key.
      if (x.isNull() && y.isNull()) {
        a.erase(key);
        b.erase(key);
      }
    }
  } else if (first.isList() && second.isList()) {
    List& a = first.asList();
    List& b = second.asList();
    // Equal elements become null but keep their place, so later indexes do not shift: [1, 2] and
    // [1, 3] become [null, 2] and [null, 3]. Elements beyond the shorter list are left alone.
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) removeEqual(a[i], b[i]);
  }
}

[[noreturn]] void throwAccessError(const char* expected) {
  throw std::runtime_error(std::string("Invalid variant access, ") + expected + " expected");
}

constexpr const char* kListConversionError =
    "Trying to convert varaint to list on non-empty variant";
constexpr const char* kMapConversionError = "Trying to convert varaint to map on non-empty variant";

}  // namespace

PropertyTree::PropertyTree(List list) {
  // This node owns the heap container until releaseContainer deletes it. The kind is set
  // afterwards, so a node never claims a container it has not yet got.
  cell_.payload_.container = new List(std::move(list));
  cell_.kind_ = Kind::List;
}

PropertyTree::PropertyTree(Map map) {
  cell_.payload_.container = new Map(std::move(map));
  cell_.kind_ = Kind::Map;
}

PropertyTree::PropertyTree(const PropertyTree& other) : PropertyTree(copyTree(other, 0)) {}

PropertyTree& PropertyTree::operator=(const PropertyTree& other) {
  // The copy is complete before the old contents go, so a copy that throws leaves this tree as it
  // was, and other may lie inside it.
  if (this != &other) *this = PropertyTree(other);
  return *this;
}

// The node must be a container: whatever is not a list is deleted as a map.
void PropertyTree::releaseContainer(std::size_t depth, std::vector<PropertyTree>& deeper) noexcept {
  const auto release = [&](PropertyTree& child) {
    if (!child.isContainer()) return;
    if (depth < kRecursiveReleaseDepth) {
      child.releaseContainer(depth + 1, deeper);
    } else {
      deeper.push_back(std::move(child));
    }
  };
  if (isList()) {
    // Children are released before the container is deleted, so the delete finds no nested
    // containers and starts no recursion of its own.
    for (PropertyTree& child : *list()) release(child);
    delete list();
  } else {
    for (auto& entry : *map()) release(entry.second);
    delete map();
  }
  // Marks the node as empty, so that destroying it later does not release the container again.
  cell_.kind_ = Kind::Absent;
}

void PropertyTree::destroyContainer() noexcept {
  // Recursion is bounded so that trees of any depth can be destroyed: containers nested deeper are
  // moved aside and taken apart afterwards, each from a depth of zero again.
  std::vector<PropertyTree> deeper;
  releaseContainer(0, deeper);
  while (!deeper.empty()) {
    // Moved out first, because releaseContainer may push to deeper and so invalidate references
    // into it.
    PropertyTree node = std::move(deeper.back());
    deeper.pop_back();
    node.releaseContainer(0, deeper);
  }
}

PropertyTreeScalar& PropertyTree::asScalar() {
  if (isScalar()) return cell_;
  throwAccessError("scalar");
}

const PropertyTreeScalar& PropertyTree::asScalar() const {
  if (isScalar()) return cell_;
  throwAccessError("scalar");
}

PropertyTree::List& PropertyTree::asList() {
  if (isList()) return *list();
  throwAccessError("list");
}

const PropertyTree::List& PropertyTree::asList() const {
  if (isList()) return *list();
  throwAccessError("list");
}

PropertyTree::Map& PropertyTree::asMap() {
  if (isMap()) return *map();
  throwAccessError("map");
}

const PropertyTree::Map& PropertyTree::asMap() const {
  if (isMap()) return *map();
  throwAccessError("map");
}

void PropertyTree::append(PropertyTree value) {
  // An empty node becomes a list here, so list() below is valid; a scalar or a map throws before
  // anything changes.
  convertToList();
  list()->push_back(std::move(value));
}

void PropertyTree::convertToList() {
  if (isNull()) {
    *this = PropertyTree(List());
  } else if (!isList()) {
    throw std::runtime_error(kListConversionError);
  }
}

void PropertyTree::insert(const std::string& key, PropertyTree value) {
  // Gives an empty node its map first; a value already under the key is then replaced.
  convertToMap();
  (*map())[key] = std::move(value);
}

void PropertyTree::convertToMap() {
  if (isNull()) {
    *this = PropertyTree(Map());
  } else if (!isMap()) {
    throw std::runtime_error(kMapConversionError);
  }
}

void PropertyTree::dump(std::ostream& os, const DumpParams& params, int level) const {
  // The text is complete before the stream is touched, so a tree that is too deep throws without
  // partial output. The stream's flags and precision are passed along for real numbers; its field
  // width has no effect on os.write.
  const std::string text = collectText([&](TextSink& sink) {
    appendTreeText(sink, *this, params, level, {os.flags(), os.precision()});
  });
  os.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void PropertyTree::mergePatch(PropertyTree& target, const PropertyTree& patch) {
  // The private copy checks the depth before the target changes, and keeps a patch that lies
  // inside the target intact while the target changes.
  mergeOwnedPatch(target, PropertyTree(patch));
}

void PropertyTree::removeEqualValues(PropertyTree& first, PropertyTree& second) {
  // Both trees are checked before either changes, so an exception leaves both intact, and
  // removeEqual can recurse without counting.
  checkDepth(first, 0);
  checkDepth(second, 0);
  removeEqual(first, second);
}

void PropertyTree::printReadableJson(std::ostream& os, const PropertyTree& tree) {
  tree.dump(os, kReadableJsonParams, 0);
  os << '\n';
}

void appendTreeText(TextSink& out, const PropertyTree& tree, const PropertyTree::DumpParams& p,
                    int level, const RealFormat& format) {
  // Depth starts at 0 whatever the level, so a deep starting indentation does not use up the
  // nesting limit.
  TreeDumper(out, p, format).dump(tree, level, 0);
}

bool operator==(const PropertyTree& a, const PropertyTree& b) { return equalTrees(a, b, 0); }

std::ostream& operator<<(std::ostream& os, const PropertyTree& tree) {
  tree.dump(os, PropertyTree::kDebugParams, 0);
  return os << '\n';
}

}  // namespace Orvane
