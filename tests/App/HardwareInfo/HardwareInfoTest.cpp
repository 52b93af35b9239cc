/*
 * Checks the hardware identifiers derived from a machine's files by building a fake root folder
 * for each test and pointing the code at it. FakeMachine writes the files, and its v2() and v1()
 * derive an identifier from whatever the root holds at that moment, so a test has to write its
 * facts before it asks. A table of machines drives the V2 identifier and compares both the network
 * address that was picked and the final string. Separate tests cover the V2 format, its dependence
 * on the address, and the V1 serial number with its fallback.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <vector>

#include "App/HardwareInfo/HardwareInfoFactory.h"
#include "App/HardwareInfo/Impl/Linux/HardwareFacts.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScratchFolder.h"

namespace Orvane::App::Activation {
namespace {

// Some rows write this with a trailing newline and some without; both must give the same
// identifier.
const std::string kMachineId = "0123456789abcdef0123456789abcdef";
const std::string kMac = "52:54:00:ab:cd:ef";
// Computed with an independent UUIDv5 implementation over the same chain.
const std::string kIdWithBoth = "43949d1e-d3e6-5ca7-a645-8dcc122502a5";
// The two identifiers for a lone fact differ from each other and from the one for both facts, so a
// row that loses a fact cannot pass by accident.
const std::string kIdWithoutMac = "e952f032-900b-5a5b-b877-00d004a4d29d";
const std::string kIdWithoutMachineId = "4e92c1a1-74e5-5a5e-8147-3c357549d250";

// One network interface as the fake sys tree shows it. The defaults describe an adapter that gets
// picked, and rows override them by position, so the member order matters: {"eth0", kMac, 5}
// changes the index alone.
struct Nic {
  std::string name;
  std::string address;
  int ifindex = 2;
  bool physical = true;
  std::string type = "1";
  // Empty leaves the addr_assign_type file out, which must not rule the interface out: enp0s1 in
  // LowestIndexWins has none and is still picked.
  std::string assignType = "0";
};

// A machine root folder with etc/, var/lib/dbus/ and sys/ files made by the test.
class FakeMachine {
 public:
  FakeMachine& file(const std::string& relative, const std::string& content) {
    folder_.write(relative, content);
    return *this;
  }
  FakeMachine& nic(const Nic& nic) {
    const std::string dir = "sys/class/net/" + nic.name + "/";
    file(dir + "address", nic.address + "\n").file(dir + "type", nic.type + "\n");
    file(dir + "ifindex", std::to_string(nic.ifindex) + "\n");
    if (!nic.assignType.empty()) file(dir + "addr_assign_type", nic.assignType + "\n");
    // The device link is what sets a physical interface apart from a virtual one here. It comes
    // after the attribute files because a link can be made only in a folder that exists.
    if (nic.physical) {
      std::filesystem::create_directories(root() / "sys/devices/pci0" / nic.name);
      std::filesystem::create_directory_symlink(root() / "sys/devices/pci0" / nic.name,
                                                root() / dir / "device");
    }
    return *this;
  }
  const std::filesystem::path& root() const { return folder_.path(); }

  // Builds a new object for each call, so calling twice compares two derivations and not one
  // object's remembered answer.
  std::string v2() const {
    return HardwareInfoFactory::V2::createHardwareInfoPrivate(root())->getHardwareId();
  }
  std::string v1() const {
    return HardwareInfoFactory::createHardwareInfoPrivate(root())->getHardwareId();
  }

 private:
  Orvane::Test::ScratchFolder folder_{"hwinfo"};
};

// build receives an empty machine and adds its files. An empty expectedMac means that no interface
// qualifies, an empty expectedId that there is no fact to derive from.
struct MachineCase {
  const char* name;
  std::function<void(FakeMachine&)> build;
  std::string expectedMac;
  std::string expectedId;
};

// GoogleTest finds this by argument lookup and prints the row's name on a failure instead of the
// raw bytes of the struct.
void PrintTo(const MachineCase& value, std::ostream* out) { *out << value.name; }

class HardwareIdV2Test : public ::testing::TestWithParam<MachineCase> {};

TEST_P(HardwareIdV2Test, DerivesTheIdentifierFromTheMachineFacts) {
  FakeMachine machine;
  GetParam().build(machine);
  // Checked apart from the identifier, so a failing row shows whether the choice of interface or
  // the derivation went wrong.
  EXPECT_EQ(Linux::HardwareFacts(machine.root()).primaryMacAddress(), GetParam().expectedMac);
  EXPECT_EQ(machine.v2(), GetParam().expectedId);
  EXPECT_EQ(machine.v2(), GetParam().expectedId);  // the same on every run
}

INSTANTIATE_TEST_SUITE_P(
    Table, HardwareIdV2Test,
    ::testing::Values(
        MachineCase{"MachineIdAndEthernet",
                    [](FakeMachine& m) {
                      m.file("etc/machine-id", kMachineId + "\n").nic({"eth0", kMac});
                    },
                    kMac, kIdWithBoth},
        MachineCase{"DbusMachineIdFallback",
                    [](FakeMachine& m) {
                      m.file("var/lib/dbus/machine-id", kMachineId).nic({"eth0", kMac});
                    },
                    kMac, kIdWithBoth},
        MachineCase{"UpperCaseAddress",
                    [](FakeMachine& m) {
                      // The address must be brought to lower case before it enters the derivation,
                      // or the same adapter would give two identifiers.
                      m.file("etc/machine-id", kMachineId).nic({"eth0", "52:54:00:AB:CD:EF"});
                    },
                    kMac, kIdWithBoth},
        MachineCase{"NoInterface", [](FakeMachine& m) { m.file("etc/machine-id", kMachineId); }, "",
                    kIdWithoutMac},
        MachineCase{"OnlyVirtualInterfaces",
                    [](FakeMachine& m) {
                      // docker0 and veth1 have type 1 and non-zero addresses, so the lack of a
                      // device link is what rules them out. The identifier then rests on the
                      // machine id alone.
                      m.file("etc/machine-id", kMachineId)
                          .nic({"docker0", "02:42:ac:11:00:02", 3, false})
                          .nic({"veth1", "aa:bb:cc:dd:ee:ff", 4, false})
                          .nic({"lo", "00:00:00:00:00:00", 1, false, "772"});
                    },
                    "", kIdWithoutMac},
        MachineCase{"RandomAddressSkipped",
                    [](FakeMachine& m) {
                      // wlan0 has the lower index, 2 against 5, and would win if its assign type
                      // of 1 did not exclude it.
                      m.file("etc/machine-id", kMachineId)
                          .nic({"wlan0", "de:ad:be:ef:00:01", 2, true, "1", "1"})
                          .nic({"eth0", kMac, 5});
                    },
                    kMac, kIdWithBoth},
        MachineCase{"ZeroAddressAndOtherTypeSkipped",
                    [](FakeMachine& m) {
                      // Both rejected interfaces come before eth0 by index: eth9 (1) drops out for
                      // its zero address and ib0 (2) for its type, which leaves index 7.
                      m.file("etc/machine-id", kMachineId)
                          .nic({"eth9", "00:00:00:00:00:00", 1})
                          .nic({"ib0", "80:00:00:48:fe:80", 2, true, "32"})
                          .nic({"eth0", kMac, 7});
                    },
                    kMac, kIdWithBoth},
        MachineCase{"LowestIndexWins",
                    [](FakeMachine& m) {
                      // eth1 is written first but has index 3, so enp0s1 with index 2 is picked.
                      m.file("etc/machine-id", kMachineId)
                          .nic({"eth1", "52:54:00:99:99:99", 3})
                          .nic({"enp0s1", kMac, 2, true, "1", ""});
                    },
                    kMac, kIdWithBoth},
        MachineCase{"NoMachineId",
                    [](FakeMachine& m) {
                      m.nic({"eth0", kMac});
                    },
                    kMac, kIdWithoutMachineId},
        // An image that has not booted yet holds a placeholder shared by every copy of it.
        MachineCase{"PlaceholderMachineIdFallsBackToDbus",
                    [](FakeMachine& m) {
                      m.file("etc/machine-id", "uninitialized\n")
                          .file("var/lib/dbus/machine-id", kMachineId)
                          .nic({"eth0", kMac});
                    },
                    kMac, kIdWithBoth},
        MachineCase{"PlaceholderMachineIdIsNoFact",
                    [](FakeMachine& m) {
                      m.file("etc/machine-id", "uninitialized\n").nic({"eth0", kMac});
                    },
                    kMac, kIdWithoutMachineId},
        // Machines with nothing readable must not all share one identifier.
        MachineCase{"NothingReadable", [](FakeMachine& m) { m.file("etc/machine-id", " \n"); }, "",
                    ""},
        MachineCase{"ZeroMachineIdAndNoInterface",
                    [](FakeMachine& m) { m.file("etc/machine-id", std::string(32, '0')); }, "",
                    ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The third group must start with 5 for the version, and the fourth with 8, 9, a or b for the
// standard UUID variant.
TEST(HardwareIdV2FormatTest, IsALowercaseVersionFiveUuid) {
  FakeMachine machine;
  machine.file("etc/machine-id", kMachineId).nic({"eth0", kMac});
  const std::string id = machine.v2();
  ASSERT_TRUE(
      std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-5[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
                                      "[0-9a-f]{12}")))
      << id;
}

TEST(HardwareIdV2FormatTest, DifferentAddressGivesADifferentIdentifier) {
  FakeMachine one, two;
  one.file("etc/machine-id", kMachineId).nic({"eth0", kMac});
  two.file("etc/machine-id", kMachineId).nic({"eth0", "52:54:00:ab:cd:e0"});
  EXPECT_NE(one.v2(), two.v2());
}

TEST(HardwareIdV1Test, RealSerialIsReturnedUnchanged) {
  FakeMachine machine;
  machine.file("sys/class/dmi/id/product_serial", "PF2ABC12\n").nic({"eth0", kMac});
  EXPECT_EQ(machine.v1(), "PF2ABC12");
}

// Each of these serials counts as none, so all four rounds must end in the same twelve digits,
// derived from the one address of eth0.
TEST(HardwareIdV1Test, PlaceholderSerialFallsBackToTheMaskedAddress) {
  for (const char* serial : {"0", "System Serial# 1", "", "\n"}) {
    FakeMachine machine;
    machine.file("sys/class/dmi/id/product_serial", serial).nic({"eth0", kMac});
    EXPECT_EQ(machine.v1(), "1cf53779c574") << serial;
  }
}

// The log capture has to exist before v1() runs, since the failure is reported during that call.
// The whole log is compared, so a second line would fail the test too.
TEST(HardwareIdV1Test, NothingReadableGivesEmptyAndLogs) {
  FakeMachine machine;
  Orvane::Test::LogCapture log;
  EXPECT_EQ(machine.v1(), "");
  EXPECT_EQ(log.lines(), std::vector<std::string>{"E GetMACAddress returned: 5"});
}

}  // namespace
}  // namespace Orvane::App::Activation
