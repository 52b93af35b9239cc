#pragma once

#include "platform/base/Exception.h"

namespace Orvane::Core {

// The stream library's base exception; its facts travel in error-info tags, what() is generic.
class CoreException : public virtual Orvane::Exception {};

}  // namespace Orvane::Core
