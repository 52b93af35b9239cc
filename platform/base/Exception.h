#pragma once

#include <boost/exception/all.hpp>
#include <exception>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace Orvane {

// The exception base of the project's libraries. Everything a catcher needs travels in error-info
// entries keyed by the tags below; what() stays std::exception's.
class Exception : public virtual std::exception, public virtual boost::exception {};

using TagFilename = boost::error_info<struct TagFilenameKey, std::string>;
using TagDescription = boost::error_info<struct TagDescriptionKey, std::string>;
using TagDetails = boost::error_info<struct TagDetailsKey, std::string>;
using TagCallStack = boost::error_info<struct TagCallStackKey, std::string>;
using TagSystemErrorCode = boost::error_info<struct TagSystemErrorCodeKey, int>;

// The calling thread's stack as text, one frame a line.
std::string GetCallStack();

// Attaches the current call stack: as a TagCallStack entry to a project exception, or appended
// after a line feed to what() of a standard logic or runtime error (returned as a new object).
template <typename E>
E AddStack(E e) {
  if constexpr (std::is_base_of_v<Exception, E>) {
    e << TagCallStack(GetCallStack());
    return e;
  } else {
    static_assert(
        std::is_base_of_v<std::logic_error, E> || std::is_base_of_v<std::runtime_error, E>,
        "AddStack takes project exceptions and standard logic or runtime errors");
    return E(std::string(e.what()) + "\n" + GetCallStack());
  }
}

// The text of an error-info entry, or the fallback when the throw site did not set it.
template <typename Tag>
std::string GetErrorInfoText(const boost::exception& e, const std::string& fallback = {}) {
  if (const auto* value = boost::get_error_info<Tag>(e)) {
    if constexpr (std::is_same_v<typename Tag::value_type, std::string>) {
      return *value;
    } else {
      return std::to_string(*value);
    }
  }
  return fallback;
}

}  // namespace Orvane
