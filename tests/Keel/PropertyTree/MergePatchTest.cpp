/*
 * Checks PropertyTree::mergePatch against fixed examples, against aliased arguments and against
 * nlohmann's merge_patch. The fixed cases build trees from JSON text or literals, merge through a
 * helper that works on a copy, and compare whole trees. The aliasing cases call mergePatch
 * directly on a reference into the target, with the copying helper supplying the expected result.
 * The random rounds convert both inputs to nlohmann values and compare the dumped results.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "Keel/PropertyTree/PropertyTree.h"
#include "tests/Keel/PropertyTree/RandomTrees.h"

namespace Orvane {
namespace {

using List = PropertyTree::List;
using Map = PropertyTree::Map;
using Test::fromNlohmann;
using Test::randomTree;
using Test::RandomTreeShape;
using Test::toNlohmann;

PropertyTree json(const char* text) { return fromNlohmann(nlohmann::json::parse(text)); }

// The target comes by value, so the caller's tree stays as it was, and one tree can serve as both
// target and patch without the two sharing storage.
PropertyTree merged(PropertyTree target, const PropertyTree& patch) {
  PropertyTree::mergePatch(target, patch);
  return target;
}

TEST(MergePatch, FollowsTheRfcExamples) {
  const struct {
    const char* target;
    const char* patch;
    const char* result;
  } examples[] = {
      {R"({"a":"b"})", R"({"a":"c"})", R"({"a":"c"})"},
      {R"({"a":"b"})", R"({"b":"c"})", R"({"a":"b","b":"c"})"},
      {R"({"a":"b"})", R"({"a":null})", R"({})"},
      {R"({"a":"b","b":"c"})", R"({"a":null})", R"({"b":"c"})"},
      {R"({"a":["b"]})", R"({"a":"c"})", R"({"a":"c"})"},
      {R"({"a":"c"})", R"({"a":["b"]})", R"({"a":["b"]})"},
      {R"({"a":{"b":"c"}})", R"({"a":{"b":"d","c":null}})", R"({"a":{"b":"d"}})"},
      {R"({"a":[{"b":"c"}]})", R"({"a":[1]})", R"({"a":[1]})"},
      {R"(["a","b"])", R"(["c","d"])", R"(["c","d"])"},
      {R"({"a":"b"})", R"(["c"])", R"(["c"])"},
      {R"({"a":"foo"})", R"(null)", R"(null)"},
      {R"({"a":"foo"})", R"("bar")", R"("bar")"},
      {R"({"e":null})", R"({"a":1})", R"({"e":null,"a":1})"},
      {R"([1,2])", R"({"a":"b","c":null})", R"({"a":"b"})"},
      {R"({})", R"({"a":{"bb":{"ccc":null}}})", R"({"a":{"bb":{}}})"},
  };
  // Only nulls in the patch delete: {"e":null} patched with {"a":1} keeps its own "e".
  for (const auto& e : examples) {
    SCOPED_TRACE(std::string(e.target) + " + " + e.patch);
    EXPECT_EQ(merged(json(e.target), json(e.patch)), json(e.result));
  }
}

// A target that is not a map counts as an empty map once the patch is a map. So 5 patched with
// {"a":1,"n":null} gives {"a":1}, and the null leaves no entry behind, also at inner levels.
TEST(MergePatch, ReplacesNonMapsAndMergesMaps) {
  EXPECT_EQ(merged(5, Map{{"a", 1}, {"n", PropertyTree()}}), PropertyTree(Map{{"a", 1}}));
  EXPECT_EQ(merged(List{1}, Map{{"a", Map{{"b", PropertyTree()}}}}),
            PropertyTree(Map{{"a", Map{}}}));
  EXPECT_EQ(merged(Map{{"a", 1}}, "text"), PropertyTree("text"));
  EXPECT_EQ(merged(Map{{"a", List{1, 2}}}, Map{{"a", Map{{"b", 1}, {"c", PropertyTree()}}}}),
            PropertyTree(Map{{"a", Map{{"b", 1}}}}));
  EXPECT_EQ(merged(Map{{"keep", 1}, {"drop", 2}}, Map{{"drop", PropertyTree()}}),
            PropertyTree(Map{{"keep", 1}}));
}

// A null can be held as an empty tree or as a tree around an empty scalar; both must delete an
// entry, and at the root both replace the target.
TEST(MergePatch, NullScalarDeletesLikeNullTree) {
  EXPECT_EQ(merged(Map{{"a", 1}, {"b", 2}}, Map{{"a", PropertyTreeScalar()}}),
            PropertyTree(Map{{"b", 2}}));
  EXPECT_EQ(merged(Map{{"a", 1}}, PropertyTreeScalar()), PropertyTree(PropertyTreeScalar()));
}

TEST(MergePatch, PatchMayLieInsideTheTarget) {
  const PropertyTree original =
      Map{{"a", Map{{"a", PropertyTree()}, {"b", Map{{"x", 1}}}}}, {"c", 2}};

  PropertyTree target = original;
  // The patch {"a":null,"b":{"x":1}} deletes the entry "a" it lives in, so the merge must not read
  // it from there afterwards. The result is {"b":{"x":1},"c":2}.
  PropertyTree::mergePatch(target, target.asMap()["a"]);
  EXPECT_EQ(target, merged(original, original.asMap().at("a")));

  PropertyTree self = original;
  // Merging a tree onto itself is not a no-op: the inner null deletes its own entry, leaving
  // {"a":{"b":{"x":1}},"c":2}.
  PropertyTree::mergePatch(self, self);
  EXPECT_EQ(self, merged(original, original));

  PropertyTree list = List{Map{{"k", 1}}};
  // The list is replaced by a map while the patch is still an element of that list.
  PropertyTree::mergePatch(list, list.asList()[0]);
  EXPECT_EQ(list, PropertyTree(Map{{"k", 1}}));
}

TEST(MergePatch, AgreesWithIndependentImplementationOnRandomTrees) {
  // The fixed seed makes a failing round repeat on the next run.
  std::mt19937_64 rng(20240611);
  const RandomTreeShape shape;
  for (int round = 0; round < 3000; ++round) {
    const PropertyTree target = randomTree(rng, shape);
    const PropertyTree patch = randomTree(rng, shape);
    nlohmann::json expected = toNlohmann(target);
    expected.merge_patch(toNlohmann(patch));
    // Dumped text tells 1 from 1.0, which nlohmann's own equality treats as the same number.
    const std::string result = toNlohmann(merged(target, patch)).dump();
    ASSERT_EQ(result, expected.dump())
        << "target " << toNlohmann(target).dump() << "\npatch " << toNlohmann(patch).dump();
  }
}

}  // namespace
}  // namespace Orvane
