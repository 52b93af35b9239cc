/*
 * Checks that TrackException writes a report to two places: the log, and, once
 * SetCrashReportFolder has named a folder, exceptions.jsonl in it, with one JSON object on each
 * line. The folder is a setting that lives outside the fixture, so a test that wants the file sets
 * it first and the fixture clears it afterwards. Tests read the file back as lines and parse them,
 * which shows missing escapes, oversized texts and torn writes.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "platform/crash/CrashReportFolder.h"
#include "platform/crash/TrackException.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempEnvironment.h"

namespace Orvane::Core {
namespace {

class TrackExceptionTest : public testing::Test {
 protected:
  // Runs before the fixture's members are destroyed, so the setting is dropped while the temporary
  // folder still exists. Left set, it would lead later tests in the same process to a folder that
  // is gone.
  void TearDown() override { SetCrashReportFolder({}); }

  // A file that does not exist gives an empty list, because the stream fails to open and the loop
  // never runs. A raw newline inside a report would show as an extra line.
  std::vector<std::string> ReportLines() const {
    std::ifstream in(environment_.tmp() / "exceptions.jsonl");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  Orvane::Test::TempEnvironment environment_;
  Orvane::Test::LogCapture log_;
};

TEST_F(TrackExceptionTest, BeforeTheFolderIsSetOnlyLogs) {
  TrackException("std::runtime_error", "disk gone");
  EXPECT_EQ(log_.linesContaining("TrackException std::runtime_error: disk gone").size(), 1u);
  EXPECT_EQ(log_.linesContaining("TrackException")[0][0], 'E');
  EXPECT_FALSE(std::filesystem::exists(environment_.tmp() / "exceptions.jsonl"));
}

// Exception texts often quote outside values: the log line keeps them on one line, the report
// keeps them whole.
TEST_F(TrackExceptionTest, MessageCannotForgeALogLine) {
  SetCrashReportFolder(environment_.tmp());
  TrackException("std::runtime_error", "bad value a\nE20261217 forged");
  // The doubled backslash makes \x0A four literal characters, the hex form of a newline (10); the
  // E after it belongs to the message.
  EXPECT_EQ(log_.linesContaining("TrackException"),
            std::vector<std::string>{
                "E TrackException std::runtime_error: bad value a\\x0AE20261217 forged"});
  const auto lines = ReportLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(lines[0])["message"], "bad value a\nE20261217 forged");
}

TEST_F(TrackExceptionTest, AppendsOneJsonLinePerReport) {
  SetCrashReportFolder(environment_.tmp());
  TrackException("EventRelayException", "std::logic_error");
  TrackException("File error", "quote \" and\nnewline");

  const auto lines = ReportLines();
  ASSERT_EQ(lines.size(), 2u);
  const auto first = nlohmann::json::parse(lines[0]);
  EXPECT_EQ(first["type"], "EventRelayException");
  EXPECT_EQ(first["message"], "std::logic_error");
  EXPECT_TRUE(std::regex_match(first["time"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
  EXPECT_EQ(nlohmann::json::parse(lines[1])["message"], "quote \" and\nnewline");
  EXPECT_EQ(std::filesystem::status(environment_.tmp() / "exceptions.jsonl").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(TrackExceptionTest, InvalidUtf8AndHugeTextsStillMakeOneBoundedLine) {
  SetCrashReportFolder(environment_.tmp());
  // The byte FF never occurs in UTF-8, and 1 << 20 is 1,048,576 characters, so the message has to
  // be cut to keep the line under 65,536 bytes.
  TrackException("bad\xFF", std::string(1 << 20, 'x'));
  const auto lines = ReportLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_LT(lines[0].size(), 64u * 1024);
  const auto report = nlohmann::json::parse(lines[0]);
  EXPECT_EQ(report["type"], "bad\xEF\xBF\xBD");
}

TEST_F(TrackExceptionTest, ConcurrentReportsNeverInterleave) {
  SetCrashReportFolder(environment_.tmp());
  constexpr int kThreads = 8;
  constexpr int kReports = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kReports; ++i) {
        TrackException("T" + std::to_string(t), std::string(500, static_cast<char>('a' + t)));
      }
    });
  }
  for (auto& thread : threads) thread.join();

  const auto lines = ReportLines();
  // 8 * 50 = 400: two reports run together on one line would lower the count, and a report broken
  // up by another would fail to parse below.
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kReports));
  for (const auto& line : lines) EXPECT_TRUE(nlohmann::json::accept(line)) << line;
}

TEST_F(TrackExceptionTest, ReportsFromWorkerThreadsReachTheLog) {
  std::thread([] { TrackException("std::bad_alloc", "from a worker"); }).join();
  EXPECT_TRUE(log_.waitForLine("^E TrackException std::bad_alloc: from a worker$"));
}

TEST_F(TrackExceptionTest, AnUnwritableFolderIsLoggedNotThrown) {
  // A plain file in the folder's place makes the append fail for root too, whom permission bits
  // would not stop.
  const auto notAFolder = environment_.tmp() / "file";
  std::ofstream(notAFolder) << "x";
  SetCrashReportFolder(notAFolder);
  TrackException("T", "M");
  EXPECT_TRUE(log_.contains("Could not append to"));
  EXPECT_TRUE(log_.contains("TrackException T: M"));
}

}  // namespace
}  // namespace Orvane::Core
