#pragma once

#include <atomic>
#include <cstdint>

namespace Orvane {

// Intrusive reference count interface. Objects start at count 0; the first intrusive_ptr takes
// count 1 and the last Release destroys the object. Safe for concurrent use.
class IRefCountable {
 public:
  virtual ~IRefCountable() = default;
  virtual uint32_t AddRef() const = 0;
  virtual uint32_t GetRefCount() const = 0;
  // Returns the count after the decrement; destroys the object when it reaches 0.
  virtual uint32_t Release() const = 0;
};

// The counter a counted class holds as a member. Atomic; starts at 0.
class RefCountImpl {
 public:
  RefCountImpl() = default;
  RefCountImpl(const RefCountImpl&) = delete;
  RefCountImpl& operator=(const RefCountImpl&) = delete;

  uint32_t AddRefImpl() const { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
  uint32_t GetRefCountImpl() const { return count_.load(std::memory_order_acquire); }
  uint32_t ReleaseImpl() const { return count_.fetch_sub(1, std::memory_order_acq_rel) - 1; }

 private:
  mutable std::atomic<uint32_t> count_{0};
};

inline void intrusive_ptr_add_ref(const IRefCountable* object) { object->AddRef(); }
inline void intrusive_ptr_release(const IRefCountable* object) { object->Release(); }

}  // namespace Orvane

// Implements the three IRefCountable operations of a class that holds a RefCountImpl member named
// by the argument. The class must be destroyed only through its last Release.
#define ORVANE_IMPLEMENT_REFCOUNT(counter)                                    \
  uint32_t AddRef() const override { return counter.AddRefImpl(); }           \
  uint32_t GetRefCount() const override { return counter.GetRefCountImpl(); } \
  uint32_t Release() const override {                                         \
    const uint32_t remaining = counter.ReleaseImpl();                         \
    if (remaining == 0) delete this;                                          \
    return remaining;                                                         \
  }
