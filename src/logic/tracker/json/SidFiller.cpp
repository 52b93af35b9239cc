#include "src/logic/tracker/json/SidFiller.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <string>

#include "src/logic/tracker/json/FillerParams.h"

namespace Orvane {
namespace {

const std::string& SessionId() {
  // Drawn from the system's random source, so that every process has its own.
  static const std::string sessionId = boost::uuids::to_string(boost::uuids::random_generator()());
  return sessionId;
}

}  // namespace

void SidFiller::appendParams(Tracking::Instant::Event& event) {
  AddParamIfAbsent(event, "SID", SessionId());
}

}  // namespace Orvane
