/*
 * Gives tests a loopback endpoint that answers posts to "/stat" with success and tallies the
 * events in them. The request handler updates a watched map; a test waits on that map with
 * waitForDistinctEvents() and then reads the tallies from received().
 */
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/Eventually.h"
#include "tests/support/LoopbackHttpServer.h"

namespace Orvane::Tracking::Instant::Testing {

inline constexpr const char* kAccepted = R"({"success":true,"disabled":false})";

// A statistics server that accepts every batch and counts each event by its "UNIQUE_ID" (or, when
// it has none, by its name and "N").
class StatisticsServer {
 public:
  StatisticsServer() {
    server.setHandler("/stat", [this](const Orvane::Test::RecordedRequest& request) {
      const auto body = nlohmann::json::parse(request.body);
      received_.change([&](std::map<std::string, int>& received) {
        for (const auto& event : body.at("events")) {
          const auto& params = event.at("params");
          // An event named "A" with "N" equal to "3" is counted as "A3"; without "N" it is plain
          // "A".
          const std::string id =
              params.contains("UNIQUE_ID")
                  ? params.at("UNIQUE_ID").get<std::string>()
                  : event.at("name").get<std::string>() + params.value("N", std::string());
          ++received[id];
        }
      });
      return Orvane::Test::Reply::text(200, kAccepted);
    });
  }

  // Looks at distinct ids, not deliveries: an event sent twice has a tally of 2 but adds one to
  // the size.
  bool waitForDistinctEvents(std::size_t count) const {
    return received_.waitUntil(
        [&](const std::map<std::string, int>& received) { return received.size() >= count; });
  }
  std::map<std::string, int> received() const { return received_.get(); }

  Orvane::Test::LoopbackHttpServer server;

 private:
  Orvane::Test::Watched<std::map<std::string, int>> received_;
};

}  // namespace Orvane::Tracking::Instant::Testing
