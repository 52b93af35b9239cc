#pragma once

namespace Orvane::Core {

// What the handle (void*) forms of the pipe streams point at: an open descriptor. A pipe made over
// a handle copies the descriptor when it is made, never closes it, and does not keep the handle;
// whoever made the handle closes the descriptor once, after the pipes are gone.
struct PipeHandle {
  int descriptor = -1;
};

}  // namespace Orvane::Core
