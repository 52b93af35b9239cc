#pragma once

#include <stdexcept>
#include <utility>

namespace Orvane {

// A pointer-like value that is never null: construction from a null pointer throws
// std::logic_error "NotNull can not initialized by null".
template <typename Pointer>
class NotNull {
 public:
  template <typename Other>
  NotNull(Other&& pointer)
      : pointer_(std::forward<Other>(pointer)) {  // NOLINT: implicit on purpose
    if (pointer_ == nullptr) throw std::logic_error("NotNull can not initialized by null");
  }
  NotNull(std::nullptr_t) = delete;

  template <typename Other>
  NotNull(const NotNull<Other>& other) : pointer_(other.get()) {}  // NOLINT

  const Pointer& get() const { return pointer_; }
  decltype(auto) operator->() const { return &*pointer_; }
  decltype(auto) operator*() const { return *pointer_; }
  operator const Pointer&() const { return pointer_; }  // NOLINT

 private:
  Pointer pointer_;
};

}  // namespace Orvane
