#pragma once

#include "src/logic/logic/BaseEventLoop.h"

namespace Orvane {

// The controller's event loop, shared with the download adapter.
class EventLoop : public BaseEventLoop {};

}  // namespace Orvane
