/*
 * Checks the ring that keeps recent log lines for a crash report and the glog sink that fills it.
 * Log messages pass through a living sink into the ring, and the tests read them back with
 * snapshot or writeTo. The ring is shared by the whole process, so the fixture empties it around
 * the tests.
 */
#include <glog/logging.h>
#include <gtest/gtest.h>

#include "platform/crash/BreadcrumbLogSink.h"
#include "platform/crash/BreadcrumbRing.h"

namespace Orvane::CrashHandler {
namespace {

class BreadcrumbTest : public testing::Test {
 protected:
  void SetUp() override { BreadcrumbRing::clear(); }
  void TearDown() override { BreadcrumbRing::clear(); }

  // Looks for the text anywhere in a line, so the check does not depend on what else the line
  // holds.
  static bool Kept(const std::string& text) {
    for (const auto& line : BreadcrumbRing::snapshot()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

TEST_F(BreadcrumbTest, SinkKeepsOnlyTheRequestedSeverities) {
  BreadcrumbLogSink sink({google::GLOG_WARNING, google::GLOG_ERROR});
  LOG(INFO) << "info crumb";
  LOG(WARNING) << "warning crumb";
  LOG(ERROR) << "error crumb";
  EXPECT_FALSE(Kept("info crumb"));
  EXPECT_TRUE(Kept("warning crumb"));
  EXPECT_TRUE(Kept("error crumb"));
}

TEST_F(BreadcrumbTest, DestroyedSinkStopsCollecting) {
  {
    // The numbers are glog's severities from INFO to FATAL. The inner scope ends the sink's life
    // before the second message is logged.
    BreadcrumbLogSink sink({0, 1, 2, 3});
    LOG(INFO) << "while alive";
  }
  LOG(INFO) << "after destruction";
  EXPECT_TRUE(Kept("while alive"));
  EXPECT_FALSE(Kept("after destruction"));
}

TEST_F(BreadcrumbTest, RingKeepsTheNewestLinesInOrderAndCutsLongOnes) {
  const std::size_t total = BreadcrumbRing::kCapacity + 25;
  for (std::size_t i = 0; i < total; ++i) BreadcrumbRing::append("line " + std::to_string(i));
  const auto lines = BreadcrumbRing::snapshot();
  ASSERT_EQ(lines.size(), BreadcrumbRing::kCapacity);
  EXPECT_EQ(lines.front(), "line 25");
  EXPECT_EQ(lines.back(), "line " + std::to_string(total - 1));

  BreadcrumbRing::append(std::string(BreadcrumbRing::kLineSize * 2, 'x'));
  // A line of twice the size is cut to exactly kLineSize characters.
  EXPECT_EQ(BreadcrumbRing::snapshot().back().size(), BreadcrumbRing::kLineSize);
}

TEST_F(BreadcrumbTest, WritesTheLinesToADescriptor) {
  BreadcrumbRing::append("first");
  BreadcrumbRing::append("second");
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  BreadcrumbRing::writeTo(fileno(file));
  // Writing through the descriptor moved the file position to the end, so reading has to start
  // over from the front.
  std::rewind(file);
  char text[64] = {};
  const auto size = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  EXPECT_EQ(std::string(text, size), "first\nsecond\n");
}

}  // namespace
}  // namespace Orvane::CrashHandler
