/*
 * Checks that details attached to an exception can be read back where it is caught, and that
 * AddStack works both on the project's Exception and on a standard error type.
 */
#include <gtest/gtest.h>

#include <boost/throw_exception.hpp>

#include "platform/base/Exception.h"

namespace Orvane {
namespace {

struct Failure : virtual Exception {};

TEST(Exception, TagsTravelAndAbsentTagsReadAsFallback) {
  try {
    BOOST_THROW_EXCEPTION(AddStack(Failure()) << TagDescription("broken") << TagSystemErrorCode(2));
  } catch (const Exception& e) {
    EXPECT_EQ(GetErrorInfoText<TagDescription>(e), "broken");
    EXPECT_EQ(GetErrorInfoText<TagSystemErrorCode>(e), "2");
    // TagDetails was not attached, so the caller's fallback comes back.
    EXPECT_EQ(GetErrorInfoText<TagDetails>(e, "?"), "?");
    EXPECT_FALSE(GetErrorInfoText<TagCallStack>(e).empty());
    EXPECT_STREQ(e.what(), std::exception().what());
  }
}

TEST(Exception, AddStackAppendsStackToStandardErrors) {
  const std::invalid_argument withStack = AddStack(std::invalid_argument("missing path"));
  const std::string text = withStack.what();
  ASSERT_GT(text.size(), std::string("missing path\n").size());
  // The message has 12 characters and the line break is the 13th; the length check above makes
  // sure that a stack follows.
  EXPECT_EQ(text.substr(0, 13), "missing path\n");
}

}  // namespace
}  // namespace Orvane
