/*
 * Reads small text files under the root and lets a value through only after checking its form,
 * except the serial number, which is returned as read. Unreadable files turn into empty texts or
 * missing numbers, which the callers treat as a reason to skip an entry or try the next source.
 * Nothing is cached, so each call reads the files again.
 */
#include "App/HardwareInfo/Impl/Linux/HardwareFacts.h"

#include <algorithm>
#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/trim.hpp>
#include <cctype>
#include <charconv>
#include <fstream>
#include <locale>
#include <optional>
#include <system_error>
#include <vector>

namespace Orvane::App::Activation::Linux {

namespace {

constexpr int kEthernetType = 1;      // ARPHRD_ETHER, also Wi-Fi
constexpr int kPermanentAddress = 0;  // NET_ADDR_PERM
constexpr std::size_t kMaxFactSize = 4096;

std::string ReadSmallFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::string text(kMaxFactSize, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A short read is normal here; gcount gives the bytes that really came, and the rest of the
  // buffer is cut off. Content past kMaxFactSize is ignored.
  text.resize(static_cast<std::size_t>(in.gcount()));
  return boost::algorithm::trim_copy(text, std::locale::classic());
}

std::optional<int> ReadNumber(const std::filesystem::path& file) {
  const std::string text = ReadSmallFile(file);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number: "1" passes, "1x" stops before the end and is refused.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

bool IsMacText(const std::string& text) {
  if (text.size() != 17) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Separators sit at positions 2, 5, 8, 11 and 14; the other twelve must be hexadecimal digits.
    const bool separator = i % 3 == 2;
    if (separator ? text[i] != ':' : !std::isxdigit(static_cast<unsigned char>(text[i]))) {
      return false;
    }
  }
  return text != "00:00:00:00:00:00";
}

// 32 lowercase hexadecimal digits, not all zero. An image not yet booted holds an empty file or
// "uninitialized", the same on every machine made from it.
bool IsMachineId(const std::string& text) {
  return text.size() == 32 &&
         std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }) &&
         text != std::string(32, '0');
}

struct Interface {
  int index;
  std::string address;
};

// A physical interface has a "device" link; lo, bridges, veth pairs and tunnels have none.
std::optional<Interface> ReadPhysicalEthernet(const std::filesystem::path& dir) {
  std::error_code ec;
  if (!std::filesystem::exists(dir / "device", ec)) return std::nullopt;
  // A missing number also differs from kEthernetType, so an unreadable type rules the interface
  // out.
  if (ReadNumber(dir / "type") != kEthernetType) return std::nullopt;
  // Here a missing number is accepted: only a known, non-permanent kind of address is refused.
  if (const auto assign = ReadNumber(dir / "addr_assign_type");
      assign && *assign != kPermanentAddress) {
    return std::nullopt;
  }
  std::string address = ReadSmallFile(dir / "address");
  // Identifiers are derived from this text, so letter case must not vary.
  boost::algorithm::to_lower(address, std::locale::classic());
  if (!IsMacText(address)) return std::nullopt;
  // An unreadable index counts as 0 and sorts ahead of real ones, which start at 1.
  return Interface{ReadNumber(dir / "ifindex").value_or(0), address};
}

}  // namespace

HardwareFacts::HardwareFacts(std::filesystem::path root) : root_(std::move(root)) {}

std::string HardwareFacts::machineId() const {
  for (const char* file : {"etc/machine-id", "var/lib/dbus/machine-id"}) {
    // The content decides, not the file's existence, so a malformed first file still leads to the
    // second.
    if (std::string id = ReadSmallFile(root_ / file); IsMachineId(id)) return id;
  }
  return {};
}

std::string HardwareFacts::primaryMacAddress() const {
  std::vector<Interface> found;
  std::error_code ec;
  // The error code overloads keep a missing folder or a failed step from throwing; the loop just
  // ends with what was found so far.
  for (std::filesystem::directory_iterator it(root_ / "sys/class/net", ec), end; !ec && it != end;
       it.increment(ec)) {
    if (auto interface = ReadPhysicalEthernet(it->path())) found.push_back(*interface);
  }
  // Directory order is unspecified, so the lowest index makes the choice repeatable: of indexes 3
  // and 2, the interface with 2 wins.
  const auto first = std::min_element(
      found.begin(), found.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
  return first == found.end() ? std::string() : first->address;
}

std::string HardwareFacts::serialNumber() const {
  return ReadSmallFile(root_ / "sys/class/dmi/id/product_serial");
}

}  // namespace Orvane::App::Activation::Linux
