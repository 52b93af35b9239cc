#include "src/logic/tracker/json/OsInfoFiller.h"

#include <string>

#include "src/logic/tracker/json/FillerParams.h"
#include "src/utils/OsFacts.h"

namespace Orvane {
namespace {

struct OsFacts {
  std::string bits;
  std::string edition;
  std::string name;
  std::string version;
};

// The system does not change during a run, and events are filled on the window's thread too: the
// release files are read once.
const OsFacts& RunningSystem() {
  static const OsFacts facts{Util::OSBits(), Util::OSEdition(), Util::OSName(), Util::OSVersion()};
  return facts;
}

}  // namespace

void OsInfoFiller::appendParams(Tracking::Instant::Event& event) {
  const OsFacts& facts = RunningSystem();
  AddParamIfAbsent(event, "OS_BITS", facts.bits);
  AddParamIfAbsent(event, "OS_EDITION", facts.edition);
  AddParamIfAbsent(event, "OS_NAME", facts.name);
  AddParamIfAbsent(event, "OS_VERSION", facts.version);
}

}  // namespace Orvane
