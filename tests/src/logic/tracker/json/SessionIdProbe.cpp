// Prints the session identifier that the fillers give an event in this process.
#include <iostream>

#include "src/logic/tracker/json/SidFiller.h"

int main() {
  Orvane::Tracking::Instant::Event event{"PROBE", {}};
  Orvane::SidFiller().appendParams(event);
  std::cout << event.params.at("SID") << '\n';
  return 0;
}
