/*
 * Checks that NotNull throws on a null pointer when constructed and otherwise gives access to the
 * pointer it holds.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/base/NotNull.h"

namespace Orvane {
namespace {

TEST(NotNull, RefusesNullAndForwardsAccess) {
  std::shared_ptr<int> empty;
  try {
    NotNull<std::shared_ptr<int>> refused(empty);
    FAIL() << "a null pointer was accepted";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "NotNull can not initialized by null");
  }
  NotNull<std::shared_ptr<int>> value(std::make_shared<int>(7));
  EXPECT_EQ(*value, 7);
  // A count of 1 shows that get() hands out no copy of the shared_ptr; a copy would make it 2.
  EXPECT_EQ(value.get().use_count(), 1);
}

}  // namespace
}  // namespace Orvane
