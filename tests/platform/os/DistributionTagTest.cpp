/*
 * Checks the tag that a distributed file carries behind its program bytes: the JSON, then a footer
 * of its length in eight little-endian bytes and the magic "ORVTAG01". The tests build such files
 * in a temporary environment, name them in APPIMAGE and compare what the low-level inspection
 * finds with what ReadTagFromSignature returns, while the captured log tells a refused file from
 * one without a tag. Later tests run the stamping tool as a separate process and read its output
 * back through the same reader.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/os/DistributionTag.h"
#include "tests/support/FileContent.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempEnvironment.h"

namespace Orvane::Core {
namespace {

using Status = DistributionTag::Status;

// Least significant byte first and always eight bytes, whatever the host's byte order: 2 gives the
// byte 02 and seven zero bytes.
std::string LittleEndian(std::uint64_t value) {
  std::string bytes;
  for (int i = 0; i < 8; ++i, value >>= 8) bytes += static_cast<char>(value & 0xFF);
  return bytes;
}

// The length is passed apart from the tag so that a case can claim a length its content does not
// have.
std::string Footer(std::uint64_t length, const std::string& magic = "ORVTAG01") {
  return LittleEndian(length) + magic;
}

class DistributionTagTest : public testing::Test {
 protected:
  // A second call with the same name replaces the content, so the cases of a loop share one path.
  std::filesystem::path Write(const std::string& content, const std::string& name = "Setup.bin") {
    const auto file = environment_.tmp() / name;
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before its path is used.
    std::ofstream(file, std::ios::binary) << content;
    return file;
  }

  // Runs the stamping tool; its exit code.
  int Stamp(const std::string& arguments) {
    // The arguments pass through a shell, which is why callers put the JSON in single quotes.
    const std::string command =
        std::string(ORVANE_STAMP_TAG_TOOL) + " " + arguments + " 2>/dev/null";
    const int status = std::system(command.c_str());
    // std::system gives a wait status, not an exit code. The -1 for a tool that did not exit
    // normally matches none of the codes the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  Orvane::Test::TempEnvironment environment_;
  Orvane::Test::LogCapture log_;
};

TEST_F(DistributionTagTest, ReadsAWellFormedTrailer) {
  const std::string tag = R"({"config_url":"https://cdn.example/config.json","visitorid":"v1"})";
  const auto file = Write("program bytes" + tag + Footer(tag.size()));
  const auto trailer = DistributionTag::inspect(file);
  EXPECT_EQ(trailer.status, Status::Valid);
  EXPECT_EQ(trailer.json, tag);
  // The trailer starts at the JSON, not at the footer: 13 here.
  EXPECT_EQ(trailer.start, std::string("program bytes").size());

  environment_.set("APPIMAGE", file.string());
  EXPECT_EQ(ReadTagFromSignature("ignored"), tag);
}

TEST_F(DistributionTagTest, BrokenOrMissingTrailersReadAsNoTag) {
  const std::string object = R"({"a":"b"})";
  // Without the magic at the end there is no tag; with it, an impossible length makes the tag
  // broken. The 70000 spaces have room for the claimed 65537 bytes, so only the size bound can
  // refuse that case. For the length near 2^64, adding the 16 footer bytes would wrap round to 15
  // and seem to fit.
  const struct {
    const char* name;
    std::string content;
    Status status;
  } cases[] = {
      {"empty file", "", Status::None},
      {"shorter than the footer", "ORVTAG01", Status::None},
      {"no trailer", std::string(100, 'x'), Status::None},
      {"wrong magic", object + Footer(object.size(), "ORVTAG02"), Status::None},
      {"length larger than the file", object + Footer(1000), Status::Broken},
      {"length over the bound", std::string(70000, ' ') + Footer(65537), Status::Broken},
      {"length near 2^64", object + Footer(~0ull), Status::Broken},
  };
  for (const auto& c : cases) {
    const auto file = Write(c.content);
    EXPECT_EQ(DistributionTag::inspect(file).status, c.status) << c.name;
    environment_.set("APPIMAGE", file.string());
    // The path is the same in each case, so a line left from the case before would match below.
    log_.clear();
    EXPECT_EQ(ReadTagFromSignature(""), "") << c.name;
    EXPECT_EQ(log_.contains("Distribution tag of " + file.string() + " ignored: "),
              c.status == Status::Broken)
        << c.name;
  }
}

// Whether the bytes make a usable tag is the program's call: the reader passes them on unjudged.
TEST_F(DistributionTagTest, TrailerBytesAreHandedOverAsTheyAre) {
  // The tag with a zero byte inside counts 9 + 1 + 4 = 14 bytes and must come back whole, not cut
  // at the zero.
  const std::string object = R"({"a":"b"})";
  for (const std::string& tag :
       {std::string(), std::string("{\"a\":"), std::string("\"\xFF\""), std::string("[1,2]"),
        std::string("{}"), object + std::string(1, '\0') + "junk",
        object.substr(0, object.size() - 1)}) {
    const auto file = Write("program" + tag + Footer(tag.size()));
    const auto trailer = DistributionTag::inspect(file);
    // An empty tag is valid too. ReadTagFromSignature returns "" for it as for no tag, so only the
    // status tells them apart.
    EXPECT_EQ(trailer.status, Status::Valid) << tag;
    EXPECT_EQ(trailer.start, std::string("program").size()) << tag;
    environment_.set("APPIMAGE", file.string());
    log_.clear();
    EXPECT_EQ(ReadTagFromSignature(""), tag);
    EXPECT_FALSE(log_.contains("Distribution tag of")) << tag;
  }
}

TEST_F(DistributionTagTest, UnreadableDistributionFilesReadAsNoTag) {
  // Nothing ever writes to the fifo, so a reader that opened it in blocking mode would hang here.
  const auto fifo = environment_.tmp() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const auto& path : {environment_.tmp() / "missing", environment_.tmp(), fifo}) {
    environment_.set("APPIMAGE", path.string());
    EXPECT_EQ(ReadTagFromSignature(""), "") << path;
  }
}

// A root run must not take its settings from a file another user can write: such a file is
// passed over for the program itself.
TEST_F(DistributionTagTest, AppImageOthersCanWriteIsNotRead) {
  const std::string tag = R"({"config_url":"https://elsewhere/c.json"})";
  const struct {
    const char* name;
    uid_t owner;
    mode_t mode;
    bool read;
  } cases[] = {
      {"the user's, private", ::geteuid(), 0600, true},
      {"root's, readable by all", 0, 0755, true},
      {"another user's", 65534, 0644, false},
      {"writable by all", ::geteuid(), 0646, false},
      {"writable by the group", ::geteuid(), 0664, false},
  };
  for (const auto& c : cases) {
    const auto file = Write("program" + tag + Footer(tag.size()), "Setup.AppImage");
    // A group of -1 stays as it is. Without root the first case still runs, and the skip comes
    // when the file has to go to another owner.
    if (::chown(file.c_str(), c.owner, static_cast<gid_t>(-1)) != 0) {
      GTEST_SKIP() << "needs to give a file to another user";
    }
    // The mode is set explicitly because the one from creation depends on the umask, and later
    // cases inherit that of the case before.
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    environment_.set("APPIMAGE", file.string());
    log_.clear();
    EXPECT_EQ(ReadTagFromSignature(""), c.read ? tag : "") << c.name;
    // The fallback is the test program, which has no tag, so the refusal shows as "" and a log
    // line.
    EXPECT_EQ(log_.contains("Distribution file " + file.string() + " not read"), !c.read) << c.name;
  }
}

TEST_F(DistributionTagTest, WithoutAppImageTheRunningProgramIsRead) {
  environment_.set("APPIMAGE", std::nullopt);
  EXPECT_EQ(DistributionTag::distributionFile(), "/proc/self/exe");
  EXPECT_EQ(ReadTagFromSignature(""), "");
  // An empty value counts as unset.
  environment_.set("APPIMAGE", "");
  EXPECT_EQ(DistributionTag::distributionFile(), "/proc/self/exe");
}

TEST_F(DistributionTagTest, EncodeRefusesWhatTheReaderWouldRefuse) {
  // The markup adds 8 characters, so this is kMaxSize + 8 bytes long.
  const std::string huge = "{\"a\":\"" + std::string(DistributionTag::kMaxSize, 'x') + "\"}";
  EXPECT_THROW(DistributionTag::encode(huge), std::invalid_argument);
  EXPECT_EQ(DistributionTag::encode("{}"), "{}" + Footer(2));
}

TEST_F(DistributionTagTest, StampedCopyCarriesTheTagAndKeepsTheProgram) {
  const std::string program(100000, '\x7f');
  const auto input = Write(program, "Setup.AppImage");
  const auto output = environment_.tmp() / "Setup_W42_.AppImage";
  // The tool writes the JSON anew: the spaces go, and config_url comes first although it was given
  // second.
  ASSERT_EQ(Stamp(input.string() + " " + output.string() +
                  R"( '{ "visitorid" : "42", "config_url": "https://x/c.json" }')"),
            0);

  environment_.set("APPIMAGE", output.string());
  EXPECT_EQ(ReadTagFromSignature(""), R"({"config_url":"https://x/c.json","visitorid":"42"})");
  EXPECT_EQ(Orvane::Test::ReadFile(output).substr(0, program.size()), program);
  EXPECT_EQ(Orvane::Test::ReadFile(input), program);
}

TEST_F(DistributionTagTest, StampingAStampedFileNeedsReplaceAndKeepsOneTrailer) {
  const auto input = Write("program");
  const auto first = environment_.tmp() / "first";
  const auto second = environment_.tmp() / "second";
  ASSERT_EQ(Stamp(input.string() + " " + first.string() + R"( '{"visitorid":"1"}')"), 0);

  EXPECT_EQ(Stamp(first.string() + " " + second.string() + R"( '{"visitorid":"2"}')"), 1);
  EXPECT_FALSE(std::filesystem::exists(second));

  ASSERT_EQ(
      Stamp("--replace " + first.string() + " " + second.string() + R"( '{"visitorid":"2"}')"), 0);
  const std::string tag = R"({"visitorid":"2"})";
  // Comparing the whole file shows that the old trailer was dropped, not followed by a second one.
  EXPECT_EQ(Orvane::Test::ReadFile(second), "program" + tag + Footer(tag.size()));
}

TEST_F(DistributionTagTest, StampToolRefusesBadTagsAndUsage) {
  const auto input = Write("program");
  const auto output = environment_.tmp() / "out";
  // Code 1 is a refused tag or file, 2 a wrong command line. The third case names the input as its
  // own output, which the last check of the input's content covers.
  const struct {
    std::string arguments;
    int exitCode;
  } cases[] = {
      {input.string() + " " + output.string() + " '[1]'", 1},
      {input.string() + " " + output.string() + " 'not json'", 1},
      {input.string() + " " + input.string() + " '{}'", 1},
      {environment_.tmp().string() + "/missing " + output.string() + " '{}'", 1},
      {input.string() + " " + output.string(), 2},
      {"--force " + input.string() + " " + output.string() + " '{}'", 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Stamp(c.arguments), c.exitCode) << c.arguments;
    EXPECT_FALSE(std::filesystem::exists(output)) << c.arguments;
  }
  EXPECT_EQ(Orvane::Test::ReadFile(input), "program");
}

}  // namespace
}  // namespace Orvane::Core
