/*
 * Pins down contracts that streams share: intrusive reference counting, the lock taken through
 * AutoLock, Cancel, and the facts an IOException carries. The tests make their streams through the
 * Create functions of DataInputFF and DataOutputFF, and each builds its own objects, so none
 * depends on another having run.
 */
#include <gtest/gtest.h>

#include <boost/exception/get_error_info.hpp>
#include <boost/intrusive_ptr.hpp>
#include <future>

#include "Keel/IO/AutoLock.h"
#include "Keel/IO/DataInputFF.h"
#include "Keel/IO/DataOutputFF.h"
#include "Keel/IO/IOException.h"
#include "Keel/IO/ThrowAt.h"

namespace Orvane::Core {
namespace {

TEST(StreamReferenceTest, CreateHandsOutTheOnlyReference) {
  boost::intrusive_ptr<IDataInput> input = DataInputFF::Create("any");
  EXPECT_EQ(input->GetRefCount(), 1u);

  // Any other interface of the stream is the same object with the same count.
  boost::intrusive_ptr<IByteDataInput> bytes = input;
  EXPECT_EQ(static_cast<IRefCountable*>(bytes.get()), static_cast<IRefCountable*>(input.get()));
  EXPECT_EQ(input->GetRefCount(), 2u);

  // AddRef keeps the object alive after both smart pointers let go: the count goes from 2 to 3,
  // the two resets bring it to 1, and Release returns 0. Without it, raw would dangle.
  IDataInput* raw = input.get();
  raw->AddRef();
  bytes.reset();
  input.reset();
  EXPECT_EQ(raw->GetRefCount(), 1u);
  EXPECT_EQ(raw->Release(), 0u);
}

// A guard holds the lock of the stream it is given for its scope, and a guard of no stream
// locks nothing.
TEST(StreamLockTest, AutoLockHoldsTheLockItIsGivenForItsScope) {
  auto output = DataOutputFF::Create("any");
  // The attempt runs on its own thread, so the result does not depend on whether the holder could
  // lock again. A lock it does take is released on that same thread.
  auto tryLockElsewhere = [&] {
    return std::async(std::launch::async, [&] {
      const bool taken = output->TryLock();
      if (taken) output->Unlock();
      return taken;
    });
  };
  {
    AutoLock guard(output.get());
    EXPECT_FALSE(tryLockElsewhere().get());
    EXPECT_FALSE(tryLockElsewhere().get()) << "a failed TryLock must leave the holder's lock held";
  }
  EXPECT_TRUE(tryLockElsewhere().get());
  {
    AutoLock none(nullptr);
    EXPECT_TRUE(tryLockElsewhere().get());
  }
  EXPECT_TRUE(tryLockElsewhere().get());
}

TEST(StreamCancelTest, CancelOfAStreamThatDoesNotOverrideItDoesNothing) {
  auto input = DataInputFF::Create("any");
  input->Cancel();
  // The marker 7 shows that a read returning 0 leaves the caller's buffer untouched.
  uint8_t byte = 7;
  EXPECT_EQ(input->Read(&byte, 1), 0u);
  EXPECT_EQ(byte, 7);
}

TEST(IOExceptionTest, CarriesItsFactsInTagsAndTheThrowingFunctionName) {
  try {
    ORVANE_THROW_AT(IOException() << IOException::TagSeek(12) << TagDescription("refused"),
                    "SetPosition");
  } catch (const Orvane::Exception& e) {
    EXPECT_STREQ(e.what(), std::exception().what());
    ASSERT_NE(boost::get_error_info<IOException::TagSeek>(e), nullptr);
    EXPECT_EQ(*boost::get_error_info<IOException::TagSeek>(e), 12u);
    EXPECT_EQ(GetErrorInfoText<TagDescription>(e), "refused");
    EXPECT_EQ(boost::get_error_info<TagDetails>(e), nullptr);
    ASSERT_NE(boost::get_error_info<boost::throw_function>(e), nullptr);
    EXPECT_STREQ(*boost::get_error_info<boost::throw_function>(e), "SetPosition");
    EXPECT_NE(dynamic_cast<const CoreException*>(&e), nullptr);
    // Returning here keeps a passing run away from FAIL below.
    return;
  }
  FAIL() << "nothing was thrown";
}

}  // namespace
}  // namespace Orvane::Core
