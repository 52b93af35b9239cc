#include "platform/base/Exception.h"

#include <boost/stacktrace.hpp>
#include <sstream>

namespace Orvane {

std::string GetCallStack() {
  std::ostringstream text;
  // Skip this function's own frame.
  text << boost::stacktrace::stacktrace(1, static_cast<std::size_t>(-1));
  return text.str();
}

}  // namespace Orvane
