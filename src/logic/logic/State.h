#pragma once

namespace Orvane {

// The controller's state; the value carried by StateChanged.
enum class State : int {
  LOADING = 0,       // visitor identifier, configuration download and parsing
  START_SCREEN = 1,  // the configuration is ready and the start page is shown
  INSTALLING = 2,    // the user has started the installation
  EXIT = 3,          // the installation is over; stops the event loop
};

}  // namespace Orvane
