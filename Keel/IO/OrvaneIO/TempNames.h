#pragma once

#include <string>

// Names for temporary files and named pipes.
namespace Orvane::Core {

// "<folder>/<uuid><6 letters or digits>": a random (version 4) UUID in 36 lowercase characters,
// in a folder below the temporary folder ($TMPDIR, else /tmp) that is private to this process and
// removed when it exits. Nothing exists at the name; nothing is created there. Throws
// CoreException (TagDescription "Failed to generate temp name", call stack; function
// "SafeTempName") when no such name can be made.
std::string GenerateTempFileName();

// What GenerateTempFileName returns.
std::string GeneratePipeName();

}  // namespace Orvane::Core
