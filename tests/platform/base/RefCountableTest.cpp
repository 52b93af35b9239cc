/*
 * Follows the count of an intrusively counted object through smart pointers and manual calls until
 * the last release destroys it.
 */
#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "platform/base/RefCountable.h"

namespace Orvane {
namespace {

class Counted : public virtual IRefCountable {
 public:
  explicit Counted(bool* destroyed) : destroyed_(destroyed) {}
  // The flag lives outside the object, so it can still be read after the destruction.
  ~Counted() override { *destroyed_ = true; }
  ORVANE_IMPLEMENT_REFCOUNT(counter_)

 private:
  RefCountImpl counter_;
  bool* destroyed_;
};

TEST(RefCountable, LastReleaseDestroysAndReportsZero) {
  bool destroyed = false;
  boost::intrusive_ptr<Counted> first(new Counted(&destroyed));
  EXPECT_EQ(first->GetRefCount(), 1u);
  {
    // A pointer to the base interface shares the object's one counter.
    boost::intrusive_ptr<IRefCountable> second = first;
    EXPECT_EQ(first->GetRefCount(), 2u);
  }
  EXPECT_EQ(first->GetRefCount(), 1u);
  // A manual AddRef needs its own Release, which returns the count that remains.
  first->AddRef();
  EXPECT_EQ(first->Release(), 1u);
  EXPECT_FALSE(destroyed);
  first.reset();
  EXPECT_TRUE(destroyed);
}

}  // namespace
}  // namespace Orvane
