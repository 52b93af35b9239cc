#pragma once

#include <string>

// Opening and closing the descriptor of a named pipe stream, with the log lines and failures the
// input and output sides share.
namespace Orvane::Core::PipeDescriptor {

enum class Side { Input, Output };

// Opens name read-only (Input) or write-only (Output), close-on-exec, repeating the call when a
// signal interrupts it; then ignores SIGPIPE process-wide. Throws IOException (function
// "DataInputPipe" or "DataOutputPipe") after logging the failure.
int Open(const std::string& name, Side side);

// Closes the descriptor, logging a warning when that fails.
void Close(int descriptor, Side side);

}  // namespace Orvane::Core::PipeDescriptor
