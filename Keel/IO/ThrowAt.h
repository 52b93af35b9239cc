#pragma once

#include <boost/assert/source_location.hpp>
#include <boost/throw_exception.hpp>

// Throws through boost::throw_exception with this file and line and the given plain function name,
// which catchers read back with boost::throw_function (the compiler's own name is a full
// signature).
#define ORVANE_THROW_AT(exception, function) \
  ::boost::throw_exception((exception), ::boost::source_location(__FILE__, __LINE__, (function)))
