/*
 * Hashes the machine identifier and the MAC address into one repeatable UUID text. The constructor
 * does all the work through Derive, and getHardwareId hands back the stored result.
 */
#include "App/HardwareInfo/HardwareInfoV2.h"

#include <boost/uuid/name_generator_sha1.hpp>
#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

namespace Orvane::App::Activation::HardwareInfoFactory::V2 {

namespace {

// The root of the chain. Every identifier ever reported depends on it: never change it.
const char* const kNamespace = "7c3e91d4-52a8-4f06-b1e9-0d86a2f4c57b";
const char* const kFirstName = "macOS";

boost::uuids::uuid NameBased(const boost::uuids::uuid& space, const std::string& name) {
  return boost::uuids::name_generator_sha1(space)(name);
}

std::string Derive(const std::string& machineId, const std::string& macAddress) {
  // One fact is enough to go on: the missing one is hashed as an empty name and the result is
  // still a full UUID.
  if (machineId.empty() && macAddress.empty()) return {};
  const auto root = boost::uuids::string_generator()(kNamespace);
  const auto u0 = NameBased(root, kFirstName);
  // Each UUID is the namespace of the next step, so swapping the two facts would change the
  // identifiers.
  const auto u1 = NameBased(u0, machineId);
  return boost::uuids::to_string(NameBased(u1, macAddress));
}

}  // namespace

HardwareInfo::HardwareInfo(const std::string& machineId, const std::string& macAddress)
    : id_(Derive(machineId, macAddress)) {}

std::string HardwareInfo::getHardwareId() const { return id_; }

}  // namespace Orvane::App::Activation::HardwareInfoFactory::V2
