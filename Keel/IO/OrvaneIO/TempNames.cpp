/*
 * Builds temporary names from a fresh random UUID and the process-wide PrivateTempNames.
 */
#include "Keel/IO/OrvaneIO/TempNames.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <optional>

#include "Keel/IO/CoreException.h"
#include "Keel/IO/ThrowAt.h"
#include "platform/filesystem/PrivateTempNames.h"

namespace Orvane::Core {

std::string GenerateTempFileName() {
  const std::string prefix = boost::uuids::to_string(boost::uuids::random_generator()());
  // The UUID is only the prefix: next supplies the folder and the ending, or no value when it
  // fails, which becomes the exception.
  std::optional<std::string> name = PrivateTempNames::Process().next(prefix);
  if (!name) {
    ORVANE_THROW_AT(AddStack(CoreException() << TagDescription("Failed to generate temp name")),
                    "SafeTempName");
  }
  return *name;
}

std::string GeneratePipeName() { return GenerateTempFileName(); }

}  // namespace Orvane::Core
