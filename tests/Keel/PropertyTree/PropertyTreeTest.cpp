/*
 * Pins down how PropertyTree behaves, from access errors and equality to text layout, value
 * removal and nesting depth. Many tests are tables: each row holds a starting tree and the
 * expected result, and a loop runs every row under its own trace name so that a failure tells
 * which row broke. Small helpers turn an exception or a printed tree into a string, which lets the
 * tables compare plain text. The last two tests build extremely deep lists through moves, to
 * separate what has to work at any depth from what has to refuse past a limit.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "Keel/PropertyTree/PropertyTree.h"

namespace Orvane {
namespace {

using List = PropertyTree::List;
using Map = PropertyTree::Map;

// Turns the outcome of an operation into a string that can be compared. A missing throw gives "no
// error", which then fails against the expected message, and an exception not derived from
// std::runtime_error escapes and fails the test by itself.
std::string errorOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "no error";
}

// Each row pairs a tree with an operation that its current alternative doesn't allow. Messages are
// compared character for character, so rewording one in the library means changing it here too.
// Note that even an empty list refuses to become a map: only the null tree may turn into either
// container.
TEST(PropertyTree, WrongAlternativeAccessThrowsAndChangesNothing) {
  const std::string list = "Trying to convert varaint to list on non-empty variant";
  const std::string map = "Trying to convert varaint to map on non-empty variant";
  struct Case {
    const char* name;
    PropertyTree tree;
    std::function<void(PropertyTree&)> operation;
    std::string error;
  };
  const Case cases[] = {
      {"scalar of null",
       {},
       [](PropertyTree& t) { t.asScalar(); },
       "Invalid variant access, scalar expected"},
      {"list of map", Map{{"a", 1}}, [](PropertyTree& t) { t.asList(); },
       "Invalid variant access, list expected"},
      {"map of list", List{1}, [](PropertyTree& t) { t.asMap(); },
       "Invalid variant access, map expected"},
      {"const map of scalar", 1, [](PropertyTree& t) { std::as_const(t).asMap(); },
       "Invalid variant access, map expected"},
      {"append to scalar", 1, [](PropertyTree& t) { t.append(2); }, list},
      {"append to map", Map{{"a", 1}}, [](PropertyTree& t) { t.append(2); }, list},
      {"list from scalar", "x", [](PropertyTree& t) { t.convertToList(); }, list},
      {"insert into list", List{1}, [](PropertyTree& t) { t.insert("a", 2); }, map},
      {"insert into scalar", 1.5, [](PropertyTree& t) { t.insert("a", 2); }, map},
      {"map from list", List{}, [](PropertyTree& t) { t.convertToMap(); }, map},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The operation runs on a copy, so that the row's own tree is left as the reference for
    // checking that a failed call changed nothing.
    PropertyTree tree = c.tree;
    EXPECT_EQ(errorOf([&] { c.operation(tree); }), c.error);
    EXPECT_EQ(tree, c.tree);
  }
}

// A null tree becomes a list at its first append and a map at its first insert, with no explicit
// conversion before.
TEST(PropertyTree, AppendAndInsertBuildContainers) {
  PropertyTree list;
  list.append(1);
  list.append(PropertyTree());
  EXPECT_EQ(list, PropertyTree(List{1, PropertyTree()}));

  PropertyTree map;
  map.insert("k", Map{{"old", 1}});
  // Inserting under a key that exists replaces the value whole and doesn't merge maps: "old" is
  // gone afterwards and only {"new": 2} is left.
  map.insert("k", Map{{"new", 2}});
  EXPECT_EQ(map, PropertyTree(Map{{"k", Map{{"new", 2}}}}));

  PropertyTree empty;
  empty.convertToMap();
  // Converting a map to a map again is accepted and leaves it as it is.
  empty.convertToMap();
  EXPECT_TRUE(empty.isMap() && empty.asMap().empty());
}

TEST(PropertyTree, EqualityIsDeepAndStrictAboutAlternatives) {
  EXPECT_EQ(PropertyTree(Map{{"a", List{1, "x"}}}), PropertyTree(Map{{"a", List{1, "x"}}}));
  EXPECT_NE(PropertyTree(Map{{"a", List{1, "x"}}}), PropertyTree(Map{{"a", List{1, "y"}}}));
  EXPECT_NE(PropertyTree(List{1, 2}), PropertyTree(List{1, 2, 3}));
  EXPECT_NE(PropertyTree(Map{{"a", 1}}), PropertyTree(Map{{"b", 1}}));
  // A null tree and a tree holding a null scalar are different values, although readable JSON
  // prints both as null. In the same way an empty list differs from an empty map, and the integer
  // 1 from the real 1.0.
  EXPECT_NE(PropertyTree(), PropertyTree(PropertyTreeScalar()));
  EXPECT_NE(PropertyTree(List{}), PropertyTree(Map{}));
  EXPECT_NE(PropertyTree(1), PropertyTree(1.0));
}

TEST(PropertyTree, CopiesAreDeepAndAssignmentFromOwnPartsWorks) {
  PropertyTree original = Map{{"a", List{Map{{"b", 1}}}}};
  PropertyTree copy = original;
  // The change is made three levels down, because a copy that shared inner nodes would look right
  // at the top and still alter the original here.
  copy.asMap()["a"].asList()[0].insert("b", 2);
  EXPECT_EQ(original.asMap()["a"].asList()[0].asMap()["b"], PropertyTree(1));

  PropertyTree moved = original;
  // The source lies inside the tree being assigned to. An assignment that dropped the old content
  // first would then read a destroyed value, so the part has to be taken out before the rest is
  // released. The copying form below has the same trap.
  moved = std::move(moved.asMap()["a"].asList()[0]);
  EXPECT_EQ(moved, PropertyTree(Map{{"b", 1}}));
  PropertyTree copied = original;
  copied = copied.asMap()["a"];
  EXPECT_EQ(copied, PropertyTree(List{Map{{"b", 1}}}));
}

std::string readable(const PropertyTree& tree) {
  std::ostringstream os;
  PropertyTree::printReadableJson(os, tree);
  return os.str();
}

std::string debug(const PropertyTree& tree) {
  std::ostringstream os;
  os << tree;
  return os.str();
}

// Counts from 1, so numbers(3) is [1, 2, 3] and numbers(0) is empty.
List numbers(int count) {
  List list;
  for (int i = 1; i <= count; ++i) list.push_back(i);
  return list;
}

TEST(PropertyTree, LaysOutReadableJson) {
  struct Case {
    const char* name;
    PropertyTree tree;
    const char* text;
  };
  const Case cases[] = {
      {"nested map and list", Map{{"a", Map{{"b", 1}}}, {"c", List{1, 2}}},
       "{\n    \"a\": \n        {\"b\": 1}, \n    \"c\": \n        [1, 2]\n}\n"},
      {"null tree", PropertyTree(), "null\n"},
      {"null scalar", PropertyTreeScalar(), "null\n"},
      {"empty list", List{}, "[]\n"},
      {"empty map", Map{}, "{}\n"},
      {"flat map", Map{{"s", "x"}, {"n", PropertyTree()}, {"r", 1.5}},
       "{\"n\": null, \"r\": 1.5, \"s\": \"x\"}\n"},
      {"map with ten-element list", Map{{"l", numbers(10)}},
       "{\"l\": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]}\n"},
      {"map with eleven-element list", Map{{"l", numbers(11)}},
       "{\n    \"l\": \n        [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]\n}\n"},
      {"list with containers", List{Map{{"a", 1}}, List{2}, 3},
       "[\n    {\"a\": 1}, \n    [2], \n    3\n]\n"},
      // The inner list spelled out: a braced list holding just one list is a copy of it for clang.
      {"map holding nested list", Map{{"k", List{PropertyTree(List{})}}, {"z", true}},
       "{\n    \"k\": \n        [\n            []\n        ], \n    \"z\": true\n}\n"},
      {"escaped key and string", Map{{"t\"ab", "\t\\\"\x1b"}},
       "{\"t\\\"ab\": \"\\u0009\\\\\\\"\\u001b\"}\n"},
      {"reals with six significant digits", List{0.1, 2.0, 1234567.0}, "[0.1, 2, 1.23457e+06]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readable(c.tree), c.text);
  }
}

// The debug form keeps apart what JSON merges: NULL is a null tree and null is a null scalar. Keys
// have no quotes, reals get six decimals and an f, and each level is indented by two spaces
// instead of four.
TEST(PropertyTree, LaysOutDebugText) {
  EXPECT_EQ(debug(PropertyTree()), "NULL\n");
  EXPECT_EQ(debug(List{}), "[]\n");
  EXPECT_EQ(debug(Map{}), "{}\n");
  EXPECT_EQ(
      debug(Map{{"a", 1.5}, {"b", "x y"}, {"c", PropertyTree()}, {"d", PropertyTreeScalar()}}),
      "{a: 1.500000f, b: 'x y', c: NULL, d: null}\n");
  EXPECT_EQ(debug(Map{{"a", Map{{"b", List{true}}}}}), "{\n  a: \n    {b: [true]}\n}\n");
}

TEST(PropertyTree, DumpStartsAtTheGivenLevel) {
  std::ostringstream os;
  // Level 1 shifts every line by four spaces, the first one included. Unlike the printing
  // functions above, dump adds no line break at the end.
  PropertyTree(List{Map{{"a", Map{}}}}).dump(os, PropertyTree::kReadableJsonParams, 1);
  EXPECT_EQ(os.str(),
            "    [\n        {\n            \"a\": \n                {}\n        }\n    ]");
}

// What is equal on both sides is taken out of both trees. Map entries are erased, but list
// elements are replaced by null trees so that the others keep their index: [1, 2, 3] against [1,
// 5] leaves [null, 2, 3] and [null, 5]. A nested map that is equal as a whole loses its key too,
// and values of different alternatives, such as 1 and 1.0, are left alone.
TEST(PropertyTree, RemovesEqualValues) {
  struct Case {
    const char* name;
    PropertyTree first, second;
    PropertyTree firstAfter, secondAfter;
  };
  const Case cases[] = {
      {"equal scalars", 1, 1, PropertyTree(), PropertyTree()},
      {"different scalars", 1, 2, 1, 2},
      {"different alternatives", 1, 1.0, 1, 1.0},
      {"maps", Map{{"a", 1}, {"b", 2}}, Map{{"a", 1}, {"b", 3}}, Map{{"b", 2}}, Map{{"b", 3}}},
      {"maps with own keys", Map{{"a", 1}, {"x", 0}}, Map{{"a", 1}, {"y", 0}}, Map{{"x", 0}},
       Map{{"y", 0}}},
      {"lists", List{1, 2, 3}, List{1, 5}, List{PropertyTree(), 2, 3}, List{PropertyTree(), 5}},
      {"nested maps", Map{{"m", Map{{"a", 1}, {"b", List{1, 2}}}}},
       Map{{"m", Map{{"a", 1}, {"b", List{1, 3}}}}},
       Map{{"m", Map{{"b", List{PropertyTree(), 2}}}}},
       Map{{"m", Map{{"b", List{PropertyTree(), 3}}}}}},
      {"equal nested maps vanish", Map{{"m", Map{{"a", 1}}}, {"k", 1}},
       Map{{"m", Map{{"a", 1}}}, {"k", 2}}, Map{{"k", 1}}, Map{{"k", 2}}},
      {"list against map", List{1}, Map{{"a", 1}}, List{1}, Map{{"a", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PropertyTree first = c.first;
    PropertyTree second = c.second;
    PropertyTree::removeEqualValues(first, second);
    EXPECT_EQ(first, c.firstAfter);
    EXPECT_EQ(second, c.secondAfter);
  }
}

// A list nested `depth` levels deep, built by moves only (no recursive operation involved).
PropertyTree nestedLists(std::size_t depth) {
  // Each round wraps the tree so far in a one-element list, so depth 0 gives a null tree and depth
  // 2 gives [[null]].
  PropertyTree tree;
  for (std::size_t i = 0; i < depth; ++i) {
    PropertyTree outer;
    outer.append(std::move(tree));
    tree = std::move(outer);
  }
  return tree;
}

// With a million levels, a destructor that called itself once per level would exhaust the stack.
// The blocks release such a tree in different ways: at the end of a scope, by assignment, by
// erasing a map entry and by a patch that replaces a list with a map.
TEST(PropertyTree, DestroysAndReplacesTreesOfAnyDepth) {
  constexpr std::size_t kDeep = 1'000'000;
  { const PropertyTree scoped = nestedLists(kDeep); }

  PropertyTree replaced = nestedLists(kDeep);
  replaced = PropertyTree(1);
  EXPECT_EQ(replaced, PropertyTree(1));

  PropertyTree holder;
  holder.insert("deep", nestedLists(kDeep));
  holder.asMap().erase("deep");
  EXPECT_EQ(holder, PropertyTree(Map{}));

  PropertyTree target = nestedLists(kDeep);
  PropertyTree::mergePatch(target, Map{{"a", 1}});
  EXPECT_EQ(target, PropertyTree(Map{{"a", 1}}));
}

TEST(PropertyTree, RecursiveOperationsRefuseTreesPastTheDepthLimit) {
  // The limit itself is still allowed: a tree of exactly kMaxDepth lists can be copied, compared
  // and printed, and one more level is refused.
  const PropertyTree atLimit = nestedLists(PropertyTree::kMaxDepth);
  const PropertyTree copy = atLimit;
  EXPECT_EQ(copy, atLimit);
  EXPECT_NO_THROW(readable(atLimit));

  PropertyTree past = nestedLists(PropertyTree::kMaxDepth + 1);
  PropertyTree other = Map{{"a", 1}};
  const PropertyTree otherBefore = other;
  // Every operation here walks the tree recursively and must give the depth error instead of
  // overflowing the stack. Both argument orders of removeEqualValues are listed, as either tree
  // may be the deep one.
  const std::function<void()> operations[] = {
      [&] { PropertyTree copy(past); },
      [&] {
        PropertyTree copy = atLimit;
        copy = past;
      },
      [&] { (void)(past == nestedLists(PropertyTree::kMaxDepth + 1)); },
      [&] { readable(past); },
      [&] { debug(past); },
      [&] { PropertyTree::mergePatch(other, past); },
      [&] { PropertyTree::removeEqualValues(other, past); },
      [&] { PropertyTree::removeEqualValues(past, other); },
  };
  for (const auto& operation : operations) {
    EXPECT_EQ(errorOf(operation), PropertyTree::kDepthError);
  }
  // The merge and the two removals were refused before they touched the shallow tree.
  EXPECT_EQ(other, otherBefore);
  EXPECT_EQ(PropertyTree::kDepthError,
            std::string("PropertyTree is nested deeper than 512 levels"));
}

}  // namespace
}  // namespace Orvane
