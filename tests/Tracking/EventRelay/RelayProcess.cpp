// A program that stores and sends events like an installer would, for tests with several
// processes. Modes:
//   track <statistics url> <count> <tag>  initialise the tracker, track <count> events, print
//                                         "tracked", and deinitialise when standard input ends;
//   push                                  write events into the store one by one without end,
//                                         printing each one's number once it is written.
#include <iostream>
#include <string>

#include "Tracking/EventRelay/Impl/IdGenerator.h"
#include "Tracking/EventRelay/Impl/JsonEventSerializer.h"
#include "Tracking/EventRelay/Impl/Storage.h"
#include "Tracking/EventRelay/Tracker.h"
#include "platform/base/ClockFactory.h"

namespace {

using namespace Orvane::Tracking;

void WaitForEndOfInput() {
  std::string ignored;
  while (std::getline(std::cin, ignored)) {
  }
}

int Track(const std::string& url, int count, const std::string& tag) {
  IApplicationTracker::Initializer initializer;
  initializer.initializationString = "#USER_ID=u#PRODUCT_NAME=p";
  initializer.moduleName = "relay";
  initializer.statisticsUrl = url;
  initializer.productVersion = "1.0";
  initializer.companyName = "Orvane";
  initializer.productName = "Product";
  const auto tracker = Instant::Tracker::GetInstance();
  if (!tracker->Initialize(initializer)) return 2;
  for (int i = 0; i < count; ++i)
    tracker->TrackEvent("Relay", {{"TAG", tag}, {"N", std::to_string(i)}});
  std::cout << "tracked" << std::endl;
  WaitForEndOfInput();
  tracker->Deinitialize();
  return 0;
}

int Push() {
  const auto clock = Orvane::Time::ClockFactory::CreateSystemClock();
  const auto serializer =
      std::make_shared<Instant::JsonEventSerializer>(Orvane::Core::Version({1}), clock);
  const auto storage = std::make_shared<Instant::Storage>(
      serializer, "Orvane", "Product", std::make_shared<Instant::IdGenerator>(clock), clock);
  const std::string payload(2000, 'p');
  for (int i = 0;; ++i) {
    storage->push(
        {"Pushed",
         {{"HUID", "h"}, {"PRODUCT_NAME", "p"}, {"N", std::to_string(i)}, {"PAYLOAD", payload}}});
    std::cout << i << std::endl;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "track" && argc == 5) return Track(argv[2], std::stoi(argv[3]), argv[4]);
  if (mode == "push") return Push();
  std::cerr << "usage: event_relay_process track URL COUNT TAG | push\n";
  return 64;
}
