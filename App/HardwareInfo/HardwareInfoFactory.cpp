/*
 * Builds the two kinds of hardware identifier objects over a chosen folder tree. The create
 * functions pass the real root to the private ones, which accept another folder, so both ways run
 * the same code.
 */
#include "App/HardwareInfo/HardwareInfoFactory.h"

#include "App/HardwareInfo/HardwareInfoV2.h"
#include "App/HardwareInfo/Impl/Linux/HardwareFacts.h"
#include "App/HardwareInfo/Impl/Linux/HardwareInfoLinux.h"

namespace Orvane::App::Activation::HardwareInfoFactory {

namespace {
const std::filesystem::path kMachineRoot = "/";
}  // namespace

std::shared_ptr<IHardwareInfo> create() { return createHardwareInfoPrivate(kMachineRoot); }

std::shared_ptr<IHardwareInfo> createHardwareInfoPrivate(const std::filesystem::path& root) {
  return std::make_shared<HardwareInfoLinux>(root);
}

namespace V2 {

std::shared_ptr<IHardwareInfo> create() { return createHardwareInfoPrivate(kMachineRoot); }

std::shared_ptr<IHardwareInfo> createHardwareInfoPrivate(const std::filesystem::path& root) {
  // The facts are read once, here, and the reader is then dropped, so the object keeps its
  // identifier even if the files change later.
  const Linux::HardwareFacts facts(root);
  return std::make_shared<HardwareInfo>(facts.machineId(), facts.primaryMacAddress());
}

}  // namespace V2
}  // namespace Orvane::App::Activation::HardwareInfoFactory
