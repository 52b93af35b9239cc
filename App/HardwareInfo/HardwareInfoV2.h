#pragma once

#include <string>

#include "App/HardwareInfo/IHardwareInfo.h"

namespace Orvane::App::Activation::HardwareInfoFactory::V2 {

// The hardware identifier as 36 lowercase characters (8-4-4-4-12), a version-5 UUID:
// UUIDv5(UUIDv5(UUIDv5(namespace, "macOS"), machine id), MAC text). Empty when both facts are
// empty, so that machines with nothing readable do not all share one identifier. Immutable.
class HardwareInfo : public IHardwareInfo {
 public:
  HardwareInfo(const std::string& machineId, const std::string& macAddress);
  std::string getHardwareId() const override;

 private:
  std::string id_;
};

}  // namespace Orvane::App::Activation::HardwareInfoFactory::V2
