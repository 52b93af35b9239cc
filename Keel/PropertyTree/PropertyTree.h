#pragma once

#include <cstddef>
#include <map>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Keel/PropertyTree/PropertyTreeScalar.h"

namespace Orvane {

// A JSON-like value tree: null, scalar, list or map (keys ordered byte-wise, each key once).
// Copying copies deeply, moving moves the content and leaves a null tree. A tree takes 16 bytes; a
// list, a map or a string lives on the heap.
//
// Depth: trees nested deeper than kMaxDepth containers (a list or map counts one level) are
// refused by every recursive operation with std::runtime_error (see kDepthError): copying,
// comparing, printing, mergePatch, removeEqualValues and the JSON functions. Destroying or moving a
// tree of any depth is safe: destruction recurses 64 levels at most.
//
// Failures are std::runtime_error (besides memory exhaustion); an operation that throws leaves its
// tree unchanged. Distinct trees may be used on different threads at once; a tree that one thread
// changes must not be used by another at the same time.
class PropertyTree {
 public:
  using List = std::vector<PropertyTree>;
  using Map = std::map<std::string, PropertyTree>;

  static constexpr std::size_t kMaxDepth = 512;
  static const char* const kDepthError;

  struct DumpParams {
    int indent;                     // spaces per nesting level
    std::size_t maxInlineListSize;  // largest list that still lets its map be written on one line
    bool debugScalars;              // scalars in debug form, a null tree as "NULL"
    bool quoteKeys;
    bool quoteStrings;
    bool escapeStrings;    // escape map keys and string scalars
    bool inlineFlatLists;  // a list without nested lists or maps on one line
    bool inlineFlatMaps;   // a map on one line when all its values allow it
  };
  static const DumpParams kReadableJsonParams;
  static const DumpParams kDebugParams;

  // A default-constructed tree is null.
  PropertyTree() noexcept { cell_.kind_ = Kind::Absent; }
  PropertyTree(std::nullptr_t) noexcept : PropertyTree() {}
  PropertyTree(PropertyTreeScalar scalar) noexcept : cell_(std::move(scalar)) {}
  // Any value a scalar is made from (bool, integers, double, strings) gives a scalar tree.
  template <typename T>
  requires(std::is_constructible_v<PropertyTreeScalar, T> &&
           !std::is_same_v<std::decay_t<T>, std::nullptr_t> &&
           !std::is_same_v<std::decay_t<T>, PropertyTreeScalar>) PropertyTree(T&& value)
      : cell_(std::forward<T>(value)) {}
  PropertyTree(List list);
  PropertyTree(Map map);

  PropertyTree(const PropertyTree& other);
  PropertyTree(PropertyTree&& other) noexcept : cell_(std::move(other.cell_)) {
    other.cell_.kind_ = Kind::Absent;
  }
  PropertyTree& operator=(const PropertyTree& other);
  PropertyTree& operator=(PropertyTree&& other) noexcept {
    if (this != &other) {
      // `other` may live inside this tree: the old content stays alive until the move is done.
      const PropertyTree old(std::move(*this));
      cell_.payload_ = other.cell_.payload_;
      cell_.kind_ = std::exchange(other.cell_.kind_, Kind::Absent);
    }
    return *this;
  }
  ~PropertyTree() {
    if (isContainer()) destroyContainer();
  }

  bool isNull() const { return cell_.kind_ == Kind::Absent; }
  bool isScalar() const { return cell_.kind_ < Kind::Absent; }
  bool isList() const { return cell_.kind_ == Kind::List; }
  bool isMap() const { return cell_.kind_ == Kind::Map; }
  // A null tree or a scalar holding null.
  bool isNullValue() const { return isNull() || cell_.kind_ == Kind::Null; }

  // The held alternative; throw "Invalid variant access, <kind> expected" for another one.
  PropertyTreeScalar& asScalar();
  const PropertyTreeScalar& asScalar() const;
  List& asList();
  const List& asList() const;
  Map& asMap();
  const Map& asMap() const;

  // A null tree becomes an empty list first; `value` is moved to the list's end. Throws "Trying to
  // convert varaint to list on non-empty variant" on a scalar or map.
  void append(PropertyTree value);
  void convertToList();
  // convertToMap(), then the entry under `key` is created or replaced (no merge) by `value`.
  // Throws "Trying to convert varaint to map on non-empty variant" on a scalar or list.
  void insert(const std::string& key, PropertyTree value);
  void convertToMap();

  // Writes the tree at nesting `level`, without a final newline. Numbers do not depend on locales.
  void dump(std::ostream& os, const DumpParams& params, int level) const;

  // JSON Merge Patch (RFC 7396). A null tree and a null scalar both count as null. The patch may
  // lie inside the target.
  static void mergePatch(PropertyTree& target, const PropertyTree& patch);
  // Removes from both trees what they have in common: equal trees both become null; maps recurse
  // into common keys and drop keys whose values both became null; lists recurse place by place.
  static void removeEqualValues(PropertyTree& first, PropertyTree& second);
  // dump() with the readable JSON preset at level 0, then a newline.
  static void printReadableJson(std::ostream& os, const PropertyTree& tree);

  friend bool operator==(const PropertyTree& a, const PropertyTree& b);

 private:
  using Kind = PropertyTreeScalar::Kind;

  bool isContainer() const { return cell_.kind_ > Kind::Absent; }
  List* list() const { return static_cast<List*>(cell_.payload_.container); }
  Map* map() const { return static_cast<Map*>(cell_.payload_.container); }
  // Frees the list or map, however deep it is, and leaves a null tree.
  void destroyContainer() noexcept;
  // Frees the list or map at `depth` of one release, recursing into its containers down to
  // kRecursiveReleaseDepth and moving those below into `deeper` for the caller to free.
  void releaseContainer(std::size_t depth, std::vector<PropertyTree>& deeper) noexcept;
  static constexpr std::size_t kRecursiveReleaseDepth = 64;

  // A scalar, or one of the tree's own kinds (Absent, List, Map) with the container's address.
  PropertyTreeScalar cell_;
};

// dump() with the debug preset at level 0, then a newline.
std::ostream& operator<<(std::ostream& os, const PropertyTree& tree);

}  // namespace Orvane
