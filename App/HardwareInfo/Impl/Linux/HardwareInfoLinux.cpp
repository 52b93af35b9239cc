/*
 * Gives the serial number as it stands, or else the MAC address XORed byte by byte with a fixed
 * mask. The facts are read in that order, and the address is not read when the serial will do.
 */
#include "App/HardwareInfo/Impl/Linux/HardwareInfoLinux.h"

#include <fmt/format.h>
#include <glog/logging.h>

#include <array>
#include <cstdint>

#include "App/HardwareInfo/Impl/Linux/HardwareFacts.h"

namespace Orvane::App::Activation {

namespace {

// Changing a byte here changes the identifier of every machine that falls back to its MAC address.
constexpr std::array<std::uint8_t, 6> kMask = {0x4e, 0xa1, 0x37, 0xd2, 0x08, 0x9b};
constexpr int kNoInterface = 5;

bool IsRealSerial(const std::string& serial) {
  return !serial.empty() && serial != "0" && serial.find("System Serial#") == std::string::npos;
}

std::string MaskedAddress(const std::string& mac) {
  std::string out;
  for (std::size_t i = 0; i < kMask.size(); ++i) {
    // Byte i starts at character i * 3. A first byte "52" gives 0x52 ^ 0x4e = 0x1c, written "1c".
    // The text must be a checked address, since stoul throws on anything that is not a number.
    const auto byte = static_cast<std::uint8_t>(std::stoul(mac.substr(i * 3, 2), nullptr, 16));
    out += fmt::format("{:02x}", static_cast<unsigned>(byte ^ kMask[i]));
  }
  return out;
}

}  // namespace

HardwareInfoLinux::HardwareInfoLinux(std::filesystem::path root) : root_(std::move(root)) {}

std::string HardwareInfoLinux::getHardwareId() const {
  const Linux::HardwareFacts facts(root_);
  if (std::string serial = facts.serialNumber(); IsRealSerial(serial)) return serial;
  const std::string mac = facts.primaryMacAddress();
  // This must come before MaskedAddress, which cannot parse an empty text.
  if (mac.empty()) {
    LOG(ERROR) << "GetMACAddress returned: " << kNoInterface;
    return {};
  }
  return MaskedAddress(mac);
}

}  // namespace Orvane::App::Activation
