#pragma once

#include <filesystem>
#include <memory>

#include "App/HardwareInfo/IHardwareInfo.h"

namespace Orvane::App::Activation::HardwareInfoFactory {

// The older derivation (serial number, else a masked MAC address), read on every call. Reads the
// machine's own files under "/".
std::shared_ptr<IHardwareInfo> create();
// The same, reading every file under `root` instead of "/".
std::shared_ptr<IHardwareInfo> createHardwareInfoPrivate(const std::filesystem::path& root);

namespace V2 {

// The identifier of the analytics and the settings store: a chain of name-based UUIDs over the
// machine identifier and the MAC address of the first physical Ethernet interface, computed once.
std::shared_ptr<IHardwareInfo> create();
// The same, reading every file under `root` instead of "/".
std::shared_ptr<IHardwareInfo> createHardwareInfoPrivate(const std::filesystem::path& root);

}  // namespace V2
}  // namespace Orvane::App::Activation::HardwareInfoFactory
